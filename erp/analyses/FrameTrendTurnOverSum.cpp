/*
 * Specialises the summary page for turnover: a fixed format, the yearly sum column kept, and no
 * sums under the grid.
 */
#include "erp/analyses/FrameTrendTurnOverSum.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

using namespace Qt::StringLiterals;

TFrameTrendTurnOverSum::TFrameTrendTurnOverSum(QWidget* Owner)
    : TFrameTrendSum(
          Owner, {.Caption = u"周转率趋势"_s, .ValueFormat = u"############0.0 次"_s, .GridSums = false}) {}

// Needed because this page is opened without SetFieldName; the base would otherwise ask about the
// right to an empty field name.
QString TFrameTrendTurnOverSum::MeasureField() const {
    return u"TurnOver"_s;
}

// Stricter than the base: negative turnovers are left blank as well as zeros, so they do not enter
// the yearly sum either.
std::optional<Currency> TFrameTrendTurnOverSum::MonthValue(const TClientDataSet* Rows) const {
    const TField* turnOver = Rows->FieldByName(u"TurnOver"_s);
    if (turnOver->IsNull() || turnOver->AsCurrency() <= Currency()) return std::nullopt;
    return turnOver->AsCurrency();
}
