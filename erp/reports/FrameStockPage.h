#pragma once

// What the pages of the real-time stock centre share: they are built from the centre's stock
// module (batches in depots, batches in transit) and 刷新 repeats the centre's own query, shops
// and conditions included, before the page is built again. Ages are whole days from a date to the
// server's today.

#include "erp/reports/FrameReportPage.h"

#include <QDate>

#include <cstdint>

class TDmStock;
class TDmStockReport;
class TFieldValueReader;

class TFrameStockPage : public TFrameReportPage {
    Q_OBJECT
public:
    TFrameStockPage(QWidget* Owner, TReportPageSpec Spec);
    // Keeps the module and builds the page from its rows.
    void SetDmStock(TDmStockReport* Module);
    TDmStockReport* DmStockReport() const { return m_dmStockReport; }
    void ToolButtonRefreshClick() override;

    // The day number TFieldValueReader::Day gives a date (0001-01-01 is 1).
    static int64_t DayNumber(QDate Date) { return QDate(1, 1, 1).daysTo(Date) + 1; }

protected:
    // After the list is built: the chart, the page's own links.
    virtual void AfterBuild() {}
    TDmStock* DmStock() const;
    // The server's today as a day number.
    int64_t Today() const { return m_today; }
    // The age in days of the date a reader reads (0 when empty).
    int64_t AgeOf(const TFieldValueReader& Date) const;
    // The chart's category and value choices by label, its first category and value.
    void SetChart(const QStringList& Categories, const QStringList& Values, const QString& X,
                  const QString& Y);

private:
    TDmStockReport* m_dmStockReport = nullptr;
    int64_t m_today = 0;
};
