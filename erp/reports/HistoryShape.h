#pragma once

// The balance-history shape shared by the receivable/payable, bank and member bonus reports:
// opening sums per key (CdsPrior) and the period's signed movements (CdsDetail) become
//   - a summary: one row per key with start, increase, decrease and end;
//   - detail rows: one opening row per key (no bill; the note "yyyy-mm-dd 结余" of the day
//     before the period), the period's rows with their increase or decrease, and a running
//     balance per key in the order of an index (key, date, number, …).
// A positive amount increases the balance, anything else decreases it by its absolute value.

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class TClientDataSet;

using namespace Qt::StringLiterals;

struct THistoryShape {
    // The key's fields (the same names in CdsPrior, CdsDetail and the result).
    QStringList Key;
    // Fields copied with the key when its row is made (the partner's area, the member's name).
    QStringList Described;
    // The opening balance in CdsPrior and the signed amount in CdsDetail.
    QString PriorAmount = u"Total"_s;
    QString Amount = u"Total"_s;
    // The result's columns.
    QString Start = u"StartTotal"_s;
    QString Inc = u"IncTotal"_s;
    QString Dec = u"DecTotal"_s;
    QString End = u"EndTotal"_s;
};

namespace history_shape {

// One row per key: the prior keys first, then those met only in the period (Result created,
// empty, by the caller).
void BuildSummary(const THistoryShape& Shape, TClientDataSet* Prior, TClientDataSet* Detail,
                  TClientDataSet* Result);
// The opening rows: one per prior key with its balance, then a zero one per key of the period
// without one; the note names the day before the period.
void AddOpenings(const THistoryShape& Shape, TClientDataSet* Prior, TClientDataSet* Detail,
                 TClientDataSet* Result, const QDate& FromDate);
// One row per movement: every field the result has copied, the amount as increase or decrease;
// PerRow (may be empty) completes each row before it is posted.
void AddMovements(const THistoryShape& Shape, TClientDataSet* Detail, TClientDataSet* Result,
                  const std::function<void()>& PerRow = {});
// The end column of every row in the order of IndexFields (left set): the first row of a key
// is its opening row, every further one its predecessor's end plus increase less decrease.
void RunBalance(const THistoryShape& Shape, TClientDataSet* Result, const QString& IndexFields);

} // namespace history_shape
