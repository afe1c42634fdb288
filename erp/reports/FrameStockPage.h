#pragma once

// What the pages of the real-time stock centre and of the channel stock centre share: they are
// built from the centre's module (batches in depots and in transit; the channel's records) and
// 刷新 repeats the centre's own query, shops and conditions included, before the page is built
// again. Ages are whole days from a date to the server's today. The channel's pages derive
// through TFrameChannelStockPage (erp/analyses).

#include "erp/reports/FrameReportPage.h"

#include <QDate>

#include <cstdint>
#include <functional>

class TDmReport;
class TDmStock;
class TDmStockReport;
class TField;
class TFieldValueReader;

class TFrameStockPage : public TFrameReportPage {
    Q_OBJECT
public:
    TFrameStockPage(QWidget* Owner, TReportPageSpec Spec);
    // Keeps the module and builds the page from its rows.
    void SetDmStock(TDmStockReport* Module);
    TDmStockReport* DmStockReport() const { return m_dmStockReport; }
    void ToolButtonRefreshClick() override;
    // The link 总部库龄大于库龄警戒线 of the lists DeclareStockDetail declares.
    void LabelLessLowQuantityClick();

    // The day number TFieldValueReader::Day gives a date (0001-01-01 is 1).
    static int64_t DayNumber(QDate Date) { return QDate(1, 1, 1).daysTo(Date) + 1; }

protected:
    // Keeps the centre's module, reads the server's today and builds the page from its rows.
    void BuildFrom(TDmReport* Module);
    // After the list is built: the chart, the page's own links.
    virtual void AfterBuild() {}
    // The stock centre's batches (not on the channel's pages).
    TDmStock* DmStock() const;
    // The server's today as a day number.
    int64_t Today() const { return m_today; }
    // The age in days of the date a reader or field reads (0 when empty; a later date gives less).
    int64_t AgeOf(const TFieldValueReader& Date) const;
    int64_t AgeOf(const TField* Date) const;
    // The fields and columns of the list FillStockDetail fills: the place (depot, customer) after
    // the shop, the labels of the shop's in-date and age; the link 总部库龄大于库龄警戒线, and rows
    // at or past the product's age ceiling drawn red (a product without one, 0, has none past it).
    void DeclareStockDetail(const TFieldSpec& Place, const char16_t* InDateLabel,
                            const char16_t* PeriodLabel);
    // The list made anew with a row per row of Records (batches, channel records): every field the
    // two share, the remaining unit prices (totals over the quantity, halves to even), the ages of
    // FirstInBillDate and InBillDate in FirstInPeriod and Period (empty without a date), then
    // PerRow on the new row with Source on its record.
    using TPerStockRow = std::function<void(TClientDataSet* Result, TClientDataSet* Source)>;
    void FillStockDetail(TClientDataSet* Records, const TPerStockRow& PerRow);
    // A cross table's (StockTables.h) sums, every quantity column and the two amounts, and its
    // pie of the total by brand.
    void ShowCrossTable();
    // The chart's category and value choices by label, its first category and value.
    void SetChart(const QStringList& Categories, const QStringList& Values, const QString& X,
                  const QString& Y);
    QColor RowColor() const override;

private:
    TDmReport* m_report = nullptr;
    TDmStockReport* m_dmStockReport = nullptr;
    int64_t m_today = 0;
    bool m_ageCeiling = false;
};
