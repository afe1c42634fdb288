/*
 * Splits members' bonus movements at the first day of the period: OpenPrior has the server sum
 * what came before by mobile number and name, OpenDetail loads the single movements. One service
 * call answers both, told apart by the date condition and the columns asked for. The base class
 * must have stored the dates first.
 */
#include "erp/reports/DmBonuseHistory.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TDmBonuseHistory::TDmBonuseHistory(QObject* Owner) : TDmHistoryReport(Owner) {
    SetRows(DeclareDataSet(this, u"CdsDetail"_s,
                           {Text(u"Mobile", u"会员手机号", 30), Text(u"MemberName", u"会员姓名", 30),
                            Text(u"BillType", u"单据类别", 30), Date(u"BillDate", u"单据日期"),
                            Text(u"SerialNo", u"单据编号", 30), Text(u"Note", u"备注", 300),
                            Text(u"Remark", u"明细摘要", 300), Amount(u"Bonuse", u"奖励金"),
                            Text(u"NodeName", u"门店", 60), Id(u"NodeId"), Text(u"Source", u"来源", 20),
                            Text(u"SubMemberName", u"下级会员姓名", 60),
                            Text(u"SubMemberMobile", u"下级会员手机号", 30)}));
    SetPrior(
        DeclareDataSet(this, u"CdsPrior"_s,
                       {Text(u"Mobile", u"", 30), Text(u"MemberName", u"", 60), Amount(u"Bonuse", u"")}));
}

void TDmBonuseHistory::OpenPrior(const QString& Rest) {
    // The limit is the day before the period: for a start on 2017-03-01 it is 2017-02-28, so the
    // first day counts only as movement.
    CopyRowsInto(CdsPrior(), Global().RIOErpWeb()->GetBonuseHistory(
                                 Global().LoginId(),
                                 u"(BillDate <= '%1')"_s.arg(Day(FromDate().addDays(-1))) + AndRest(Rest),
                                 u"Mobile, MemberName, Sum(Bonuse)"_s));
}

void TDmBonuseHistory::OpenDetail(const QString& Rest) {
    // The first and last day both belong to the period; the other conditions repeat those of the
    // opening, so both sets are narrowed alike.
    CopyRowsInto(CdsDetail(),
                 Global().RIOErpWeb()->GetBonuseHistory(
                     Global().LoginId(),
                     u"(BillDate >= '%1') and (BillDate <= '%2')"_s.arg(Day(FromDate()), Day(ToDate())) +
                         AndRest(Rest),
                     QString()));
}
