/*
 * Queries the bank ledger twice through GetBankHistory: OpenPrior asks for sums by shop and
 * account, OpenDetail for the bookings of the period. The server does the adding, and no sign is
 * changed here. Both methods depend on the dates the base class stores before calling them.
 */
#include "erp/reports/DmBankHistory.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TDmBankHistory::TDmBankHistory(QObject* Owner) : TDmHistoryReport(Owner) {
    SetRows(DeclareDataSet(this, u"CdsDetail"_s,
                           {Text(u"NodeName", u"门店", 60, fsRequired), Text(u"BankName", u"银行账户", 30),
                            Amount(u"Total", u"金额"), Text(u"BillType", u"单据类别", 30),
                            Date(u"BillDate", u"单据日期"), Text(u"SerialNo", u"单据编号", 30),
                            Text(u"PartnerName", u"往来单位", 60), Text(u"Category", u"科目", 30),
                            Text(u"Note", u"备注", 300), Text(u"Handler", u"经手人", 30),
                            Text(u"Remark", u"明细摘要", 300)}));
    SetPrior(DeclareDataSet(
        this, u"CdsPrior"_s,
        {Text(u"NodeName", u"门店", 60, fsRequired), Text(u"BankName", u"", 30), Amount(u"Total", u"金额")}));
}

void TDmBankHistory::OpenPrior(const QString& Rest) {
    // For a period from 2017-03-01 this covers everything up to and including 2017-02-28.
    CopyRowsInto(CdsPrior(), Global().RIOErpWeb()->GetBankHistory(
                                 Global().LoginId(),
                                 u"(BillDate <= '%1')"_s.arg(Day(FromDate().addDays(-1))) + AndRest(Rest),
                                 u"NodeName,BankName,Sum(Total)"_s));
}

void TDmBankHistory::OpenDetail(const QString& Rest) {
    // Both limits are inclusive; with the same first and last day, the condition still admits that
    // day.
    CopyRowsInto(CdsDetail(),
                 Global().RIOErpWeb()->GetBankHistory(
                     Global().LoginId(),
                     u"(BillDate >= '%1') and (BillDate <= '%2')"_s.arg(Day(FromDate()), Day(ToDate())) +
                         AndRest(Rest),
                     QString()));
}
