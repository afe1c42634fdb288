/*
 * Loads the takings not yet fully booked into a read-only list. The caller's filter is narrowed to
 * rows with something left and sent to the server, and the raw filter is kept so that a reload
 * repeats the same question. Changes are refused on sending.
 */
#include "erp/finance/DmOnwayIncome.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

std::vector<TFieldSpec> TDmOnwayIncome::Fields() {
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"############0.00";
    return {{u"NodeId", u"", ftGuid, 38, fsHidden},
            {u"NodeName", u"门店", ftWideString, 60},
            {u"IncSerialNo", u"单据编号", ftWideString, 30},
            {u"IncBillType", u"单据类别", ftWideString, 30},
            {u"IncBillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
            {u"PayType", u"支付方式", ftWideString, 30},
            {u"IncTotal", u"金额", ftBCD, 4, 0, money, moneyEdit},
            {u"IncRemainTotal", u"未入账金额", ftBCD, 4, 0, money, moneyEdit},
            {u"Handler", u"经手人", ftWideString, 30},
            {u"Note", u"备注", ftWideString, 300},
            {u"Remark", u"明细摘要", ftWideString, 300}};
}

TDmOnwayIncome::TDmOnwayIncome(QObject* Owner) : TDataModule(Owner) {
    m_cdsDetail = DeclareDataSet(this, u"CdsDetail"_s, Fields());
}

void TDmOnwayIncome::Open(const QString& Filter) {
    // Kept without the added condition, since a reload passes it through here again and would
    // otherwise add the condition twice.
    m_filter = Filter;
    // Takings booked whole are never listed.
    QString filter = u"(IncRemainTotal <> 0)"_s;
    // The brackets hold the caller's filter together: "A or B" becomes "(IncRemainTotal <> 0) and
    // (A or B)", so the "or" cannot bring back rows with nothing left. A filter of blanks counts
    // as none, as empty brackets would not be a valid condition.
    if (!Filter.trimmed().isEmpty()) filter += u" and ("_s + Filter + u')';
    LoadPacket(m_cdsDetail, Global().RIOErpWeb()->GetIncIncome(Global().LoginId(), filter, QString()));
}

QString TDmOnwayIncome::SendDelta(const QVariant&) {
    throw EKvoError(u"在途营业款不能在这里修改"_s);
}
