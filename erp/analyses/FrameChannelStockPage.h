#pragma once

// What the pages of the channel stock centre share: they are built from the centre's channel
// stock module, 刷新 repeats the centre's own query (shops and conditions included) before the
// page is built again, ages are whole days from a date to the server's today, and each carries
// a pie chart at its right edge.

#include "erp/reports/FrameReportPage.h"

#include <QDate>

#include <cstdint>

class TDmChannelStockReport;
class TClientDataSet;
class TField;

class TFrameChannelStockPage : public TFrameReportPage {
    Q_OBJECT
public:
    TFrameChannelStockPage(QWidget* Owner, TReportPageSpec Spec);
    // Keeps the module and builds the page from its rows.
    void SetDmChannelStock(TDmChannelStockReport* Module);
    TDmChannelStockReport* DmChannelStock() const { return m_dmChannelStock; }
    void ToolButtonRefreshClick() override;

protected:
    // After the list is built: the chart.
    virtual void AfterBuild() {}
    // The records held by the customers (the module's rows).
    TClientDataSet* Records() const;
    // Days from the field's date to the server's today (0 when empty; a later date gives less).
    int64_t AgeOf(const TField* Date) const;
    // A pie over the list: category and value choices by label, first category and value.
    void SetChart(const QStringList& Categories, const QStringList& Values, const QString& X,
                  const QString& Y);

private:
    TDmChannelStockReport* m_dmChannelStock = nullptr;
    QDate m_today;
};
