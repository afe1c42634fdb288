/*
 * Lists accounts with their balance from one GetBankTotal call under the current login and the
 * caller's filter, with no date range and no opening.
 */
#include "erp/reports/DmBankTotal.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/StockFields.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TDmBankTotal::TDmBankTotal(QObject* Owner) : TDmReport(Owner) {
    // Total is written out as a full specification: read-only, with one pattern that groups
    // thousands and one that does not.
    SetRows(
        DeclareDataSet(this, u"CdsBankTotal"_s,
                       {Text(u"NodeName", u"所属门店", 60, fsRequired),
                        Text(u"BankName", u"银行账户", 30, fsRequired),
                        {u"Total", u"金额", ftBCD, 4, fsReadOnly, u"###,###,###,##0.00", u"###########0.00"},
                        Text(u"Note", u"备注", 300),
                        Text(u"State", u"启用状态", 10, fsRequired)}));
}

QVariant TDmBankTotal::Fetch(const QString& Filter) {
    return Global().RIOErpWeb()->GetBankTotal(Global().LoginId(), Filter, QString());
}
