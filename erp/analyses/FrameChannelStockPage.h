#pragma once

// The pages of the channel stock centre: stock pages (erp/reports/FrameStockPage.h) built from
// the centre's channel stock module; each carries a pie chart at its right edge.

#include "erp/reports/FrameStockPage.h"

class TDmChannelStockReport;
class TClientDataSet;

class TFrameChannelStockPage : public TFrameStockPage {
    Q_OBJECT
public:
    TFrameChannelStockPage(QWidget* Owner, TReportPageSpec Spec);
    // Keeps the module and builds the page from its rows.
    void SetDmChannelStock(TDmChannelStockReport* Module);
    TDmChannelStockReport* DmChannelStock() const { return m_dmChannelStock; }

protected:
    // The records held by the customers (the module's rows).
    TClientDataSet* Records() const;

private:
    TDmChannelStockReport* m_dmChannelStock = nullptr;
};
