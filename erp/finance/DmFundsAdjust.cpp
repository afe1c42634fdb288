/*
 * Edits one bill of member savings, paid in or paid back, with a pay type and a positive amount on
 * each line. The constructor declares head and lines and registers them with the member bill base,
 * which then works through the overrides: loading, saving, approving and annotating go to the
 * server under the current login. NewLine gives a fresh line values that pass the rules, and
 * AmountRefusal judges the amount. The direction of the money lies in the bill type, not in the
 * sign.
 */
#include "erp/finance/DmFundsAdjust.h"

#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmFundsAdjust::TDmFundsAdjust(QObject* Owner) : TDmMemberBillModule(Owner) {
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"###########0.00";
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsFundsAdjust"_s,
                       {{u"Note", u"备注", ftWideString, 300},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"ModifyUser", u"制单人", ftWideString, 30},
                        {u"ModifyTime", u"制单时间", ftDateTime},
                        {u"ApproveUser", u"审核人", ftWideString, 30},
                        {u"Approvetime", u"审核时间", ftDateTime},
                        {u"AdsFundsAdjustDtl", u"", ftDataSet},
                        {u"BillType", u"单据类别", ftWideString, 30},
                        {u"Funds", u"金额", ftBCD, 4, 0, money, moneyEdit},
                        {u"NodeId", u"", ftGuid, 38, fsHidden},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent}});
    // PayType belongs to the line key next to the bill and the member, so a row is found again by
    // all three. It is also required, which is why NewLine fills it in. Mobile is not sent back;
    // MemberId identifies the member.
    TClientDataSet* lines = DeclareDataSet(this, u"CdsFundsAdjustDtl"_s,
                                           {{u"PayType", u"支付方式", ftWideString, 30, fsKey | fsRequired},
                                            {u"Funds", u"金额", ftBCD, 4, 0, money, moneyEdit},
                                            {u"SerialNo", u"单据编号", ftWideString, 30, fsKey | fsHidden},
                                            {u"MemberId", u"", ftGuid, 38, fsKey | fsHidden},
                                            {u"Mobile", u"会员手机号", ftWideString, 20, fsNotSent},
                                            {u"Remark", u"明细摘要", ftWideString, 300},
                                            {u"MemberName", u"会员姓名", ftWideString, 60}});
    // Funds names the amount in the head as well as in the lines; both declarations, this call and
    // NewLine depend on that one name.
    SetMemberDataSets(head, lines, u"AdsFundsAdjustDtl"_s, u"Funds"_s);
}

QVariant TDmFundsAdjust::FetchBill(const QString& SerialNo) {
    return Erp()->GetFundsAdjust(LoginId(), SerialNo);
}

QString TDmFundsAdjust::SendDelta(const QVariant& Delta) {
    return Erp()->SetFundsAdjust(LoginId(), Delta);
}

void TDmFundsAdjust::SendApprove(const QString& SerialNo) {
    Erp()->ApproveFundsAdjust(LoginId(), SerialNo);
}

void TDmFundsAdjust::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveFundsAdjust(LoginId(), SerialNo);
}

void TDmFundsAdjust::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateFundsAdjustNote(LoginId(), SerialNo, Note);
}

void TDmFundsAdjust::NewLine() {
    // Cash is just the proposal and can be changed; without a value the line would lack a required
    // key field.
    CdsLines()->FieldByName(u"PayType"_s)->setAsString(u"现金"_s);
    SetFieldMoney(CdsLines()->FieldByName(u"Funds"_s), Currency::fromInt(1));
}

// Both bill types carry positive amounts: the server knows which way the money goes.
QString TDmFundsAdjust::AmountRefusal(Currency Amount) const {
    // Returns the reason for refusal, or an empty text when the amount is fine: 0.00 and -1.00 are
    // refused, 1.00 passes. A refund of 50 is therefore entered as 50.00 on a refund bill, never
    // as -50.00.
    return Amount <= Currency() ? u"金额必须大于零"_s : QString();
}
