#pragma once

// The data module of a trend analysis: one row per item (the value of the chosen dimension, as
// text) and month of one year, ItemName and M first, the measures after. A trend declares its
// rows and its Open(Y, FieldName), which replaces them; the summary and detail pages pivot them.
//
//   TDmTrendSales::TDmTrendSales(QObject* Owner) : TDmTrend(Owner) {
//       SetRows(DeclareTrendRows(u"CdsSalesStock"_s, {Amount(u"OutTotal", u"销售金额"), ...}));
//   }
//   void TDmTrendSales::Open(int Y, const QString& FieldName) { RestartRows(); ... }

#include "platform/base/Currency.h"
#include "toolkit/DataModule.h"
#include "toolkit/FieldSpec.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TClientDataSet;
class TField;

class TDmTrend : public TDataModule {
    Q_OBJECT
public:
    explicit TDmTrend(QObject* Owner);

    TClientDataSet* Rows() const { return m_rows; }
    // Replaces the rows by those of year Y, items taken from the data field FieldName.
    virtual void Open(int Y, const QString& FieldName) = 0;
    void Reload() override { Open(m_year, m_fieldName); }

    // "yyyy-mm-dd", as the filters write dates.
    static QString Day(const QDate& Date);
    // Num / Den rounded half to even to Decimals (0..4); Den must not be 0.
    static Currency Ratio(Currency Num, Currency Den, int Decimals);
    // An answer packet as a data set.
    static std::unique_ptr<TClientDataSet> Answer(const QVariant& Packed);
    // Whether the measure carries a figure the user may not see (or one derived from it).
    bool Hidden(const QString& Field) const;

protected:
    // The rows: ItemName (100) and M, then the measures, owned by the module.
    TClientDataSet* DeclareTrendRows(const QString& Name, const std::vector<TFieldSpec>& Measures);
    void SetRows(TClientDataSet* Rows) { m_rows = Rows; }
    // Measures that carry a figure of a right (成本价, 考核价) or are computed from one: for a user
    // without 查看 on it they are shown "*" wherever they go (months, sums, exports) and charted
    // nowhere; what is computed from them is left empty, never computed from nothing.
    void DeclareFigures(const QString& Module, const QStringList& Fields);
    // The rows made anew, empty, without change log, indexed on Index; remembers the choice for
    // Reload; the figures the user may not see are masked.
    void RestartRows(int Y, const QString& FieldName, const QString& Index = QString());
    // The row (Item, M) current and in edit: found through the index "ItemName;M", else appended.
    void EditItemMonth(const QString& Item, int M);
    // Appends the row (Item, M), left in insert.
    void AppendItemMonth(const QString& Item, int M);
    // One appended row per answer row, in the answer's order: ItemName := column 0 as text, M :=
    // column 1, Measures[i] := column 2 + i; then PerRow on the new row, then posted.
    void CopyMonths(const TClientDataSet& Answer, const QStringList& Measures,
                    const std::function<void(TClientDataSet* Rows)>& PerRow = {});
    // Each answer row added into its row (Item, M), found through the index "ItemName;M" or
    // appended: Measures[i] += Sign × column 2 + i (a null column changes nothing). What one
    // measure gathers from two answers (receipts less returns).
    void AddMonths(const TClientDataSet& Answer, const QStringList& Measures, int Sign);
    // Rate := Profit / Cost in percent, 1 decimal, only when both are above 0 (else empty).
    static void SetProfitRate(TClientDataSet* Rows);
    // The formats of the trends' figures.
    static constexpr const char16_t* MoneyFormat = u"#,###,###,###,##0.00";
    static constexpr const char16_t* RateFormat = u"#######0.0 %";
    QString SendDelta(const QVariant& Delta) override;

private:
    TClientDataSet* m_rows = nullptr;
    std::vector<std::pair<QString, QStringList>> m_figures;
    int m_year = 0;
    QString m_fieldName;
};
