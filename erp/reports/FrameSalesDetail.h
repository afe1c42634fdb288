#pragma once

// The sales report's tab "明细": every sales line with its sale periods (days from the head
// office's and the shop's receipt to the sale) and, on a retail bill without member, the
// customer name typed on the bill (on its first line); returns drawn in fuchsia; 打开 opens the
// bill at the line's unique code.

#include "erp/reports/FrameReportPage.h"

class TDmSales;

class TFrameSalesDetail : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameSalesDetail(QWidget* Owner);
    // Builds the page from the module's rows.
    void SetDmSales(TDmSales* Module);

protected:
    void InnerBuildResult() override;

private:
    void FillCustomNames();

    TDmSales* m_dmSales = nullptr;
};
