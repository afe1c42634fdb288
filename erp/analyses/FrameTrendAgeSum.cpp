/*
 * Supplies the average age shown per item and month, and the makers of both age tabs. The summary
 * page gets its value through MonthValue, and the detail page calls the same AverageAge.
 */
#include "erp/analyses/FrameTrendAgeSum.h"

#include "erp/analyses/DmTrendAge.h"
#include "erp/analyses/FrameTrendAgeDetail.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

using namespace Qt::StringLiterals;

TFrameTrendAgeSum::TFrameTrendAgeSum(QWidget* Owner, const QString& Caption)
    : TFrameTrendSum(
          Owner,
          {.Caption = Caption, .ValueFormat = u"############0.0 天"_s, .HasSum = false, .GridSums = false}) {}

// Adds up before dividing, so the end of the month with more stock or receivables weighs more. The
// check on the sum also prevents a division by zero.
std::optional<Currency> TFrameTrendAgeSum::AverageAge(const TClientDataSet* Rows, const QString& StartField,
                                                      const QString& EndField) {
    const Currency quantity =
        Rows->FieldByName(StartField)->AsCurrency() + Rows->FieldByName(EndField)->AsCurrency();
    if (quantity <= Currency()) return std::nullopt;
    const Currency period =
        Rows->FieldByName(u"StartPeriod"_s)->AsCurrency() + Rows->FieldByName(u"EndPeriod"_s)->AsCurrency();
    return TDmTrend::Ratio(period, quantity, 1);
}

// The cast requires a TDmTrendAge; its field names let one page serve quantities and amounts.
std::optional<Currency> TFrameTrendAgeSum::MonthValue(const TClientDataSet* Rows) const {
    const auto* module = static_cast<const TDmTrendAge*>(DmTrend());
    return AverageAge(Rows, module->StartField(), module->EndField());
}

// The makers capture by value because they are stored in the tabs and called long after this
// function has returned. They set the label before Open, which builds the page.
std::vector<TTrendTab> AgeTrendTabs(const QString& Caption, bool Amounts) {
    const auto sum = [Caption](QWidget* sheet, TDmTrend* module, const TTrendTab&,
                               const QString& label) -> QWidget* {
        auto* page = new TFrameTrendAgeSum(sheet, Caption);
        page->SetDisplayLabel(label);
        page->Open(module);
        return page;
    };
    const auto detail = [Amounts](QWidget* sheet, TDmTrend* module, const TTrendTab&,
                                  const QString& label) -> QWidget* {
        auto* page = new TFrameTrendAgeDetail(sheet, Amounts);
        page->SetDisplayLabel(label);
        page->Open(module);
        return page;
    };
    return {{u"汇总"_s, {}, false, {}, sum}, {u"明细"_s, {}, false, {}, detail}};
}
