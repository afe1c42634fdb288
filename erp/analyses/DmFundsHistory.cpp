/*
 * Answers one query about member funds with two server calls: the sums up to the day before the
 * range, and the single movements inside it. Query takes the two BillDate limits out of the
 * filter, stores them as days and hands the remaining conditions to OpenPrior and OpenDetail. Each
 * of these builds its own date condition from the stored days, so the days must be set before
 * either fetch runs.
 */
#include "erp/analyses/DmFundsHistory.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

QString Day(const QDateTime& Date) {
    return Date.date().toString(u"yyyy-MM-dd"_s);
}

} // namespace

TDmFundsHistory::TDmFundsHistory(QObject* Owner) : TDmReport(Owner) {
    m_cdsPrior = DeclareDataSet(this, u"CdsPrior"_s,
                                {Text(u"Mobile", u"会员手机号", 30), Text(u"MemberName", u"会员姓名", 60),
                                 Amount(u"Funds", u"金额")});
    SetRows(DeclareDataSet(this, u"CdsDetail"_s,
                           {Text(u"Mobile", u"会员手机号", 30), Text(u"MemberName", u"会员姓名", 30),
                            Text(u"BillType", u"单据类别", 30), Date(u"BillDate", u"单据日期"),
                            Text(u"SerialNo", u"单据编号", 30), Amount(u"Funds", u"金额"),
                            Text(u"NodeName", u"门店", 60), Text(u"Note", u"备注", 300),
                            Text(u"Remark", u"明细摘要", 300), Id(u"NodeId")}));
}

void TDmFundsHistory::Query(const QString& Filter) {
    const QString from = GetFilterValue(Filter, u"BillDate"_s, u">="_s);
    if (from.isEmpty()) throw EKvoError(u"查询条件欠缺开始日期"_s);
    const QString to = GetFilterValue(Filter, u"BillDate"_s, u"<="_s);
    if (to.isEmpty()) throw EKvoError(u"查询条件欠缺结束日期"_s);
    // The time of day is dropped, so both limits are stored as midnight of their day.
    m_fromDate = QDateTime(ParseDateTimeText(from).date(), QTime());
    m_toDate = QDateTime(ParseDateTimeText(to).date(), QTime());
    // The user's other conditions keep their case: a mobile number or a name is compared as
    // written.
    const QString rest = WithoutFilterCondition(Filter, u"BillDate"_s);
    OpenPrior(rest);
    OpenDetail(rest);
}

void TDmFundsHistory::OpenPrior(const QString& Condition) {
    // A range starting on 2024-03-01 asks for sums up to 2024-02-29, so the prior sums and the
    // detail rows meet without sharing a day.
    QString filter = u"(BillDate <= '"_s + Day(m_fromDate.addDays(-1)) + u"')"_s;
    // The parentheses keep an "or" in the user's conditions from widening the date limit.
    if (!Condition.trimmed().isEmpty()) filter += u" And ("_s + Condition + u')';
    TClientDataSet answer;
    answer.setData(UnpackVariant(Global().RIOErpWeb()->GetFundsHistory(Global().LoginId(), filter,
                                                                       u"Mobile, MemberName, Sum(Funds)"_s))
                       .toByteArray());
    if (m_cdsPrior->Active()) m_cdsPrior->Close();
    m_cdsPrior->CreateDataSet();
    // With the change log off, the copied rows do not count as edits waiting to be saved.
    m_cdsPrior->setLogChanges(false);
    for (answer.First(); !answer.Eof(); answer.Next()) {
        m_cdsPrior->Append();
        for (const QString& f : {u"Mobile"_s, u"MemberName"_s, u"Funds"_s})
            m_cdsPrior->FieldByName(f)->setValue(answer.FieldByName(f)->Value());
        m_cdsPrior->Post();
    }
    m_cdsPrior->First();
}

void TDmFundsHistory::OpenDetail(const QString& Condition) {
    QString filter =
        u"(BillDate >= '"_s + Day(m_fromDate) + u"') and (BillDate <= '"_s + Day(m_toDate) + u"')"_s;
    if (!Condition.trimmed().isEmpty()) filter += u" And ("_s + Condition + u')';
    CopyRows(Global().RIOErpWeb()->GetFundsHistory(Global().LoginId(), filter, QString()));
    CdsDetail()->setLogChanges(false);
    CdsDetail()->First();
}
