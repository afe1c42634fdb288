/*
 * Colours open balance lines and opens the bill behind the current one.
 */
#include "erp/reports/BalanceRows.h"

#include "erp/workspace/DmBill.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

namespace balance_rows {

QColor OpenLineColor(const TClientDataSet* Rows, const QString& BalanceType) {
    // An invalid colour stands for no special colour.
    if (!Rows->Active() || Rows->IsEmpty()) return {};
    const TField* remain = Rows->FieldByName(u"IncRemainTotal"_s);
    // Tested before the term: a receivable of -5.00 that is 10 days overdue turns fuchsia, not
    // red. An empty amount goes on to the overdue test.
    if (!remain->IsNull() && remain->AsCurrency().raw() < 0) return QColor(255, 0, 255);
    if (BalanceType == u"应收账款" && Rows->FieldByName(u"OverdueDays"_s)->AsInteger() > 0)
        return QColor(Qt::red);
    return {};
}

bool OpenSourceBill(QObject* Owner, const TClientDataSet* Rows) {
    TDmBill bill(Owner);
    return bill.OpenBill(Rows->FieldByName(u"IncBillType"_s)->AsString(),
                         Rows->FieldByName(u"IncSerialNo"_s)->AsString(), QString());
}

} // namespace balance_rows
