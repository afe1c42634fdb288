/*
 * Edits one bill that adds to or takes from members' bonus, with signed amounts. The constructor
 * declares head and lines and hands them to the member bill base, naming the nested line field and
 * the amount field. That base drives the work: it calls the Fetch and Send overrides, which go to
 * the server under the current login, and asks NewLine for a starting amount and AmountRefusal for
 * a verdict on an amount.
 */
#include "erp/finance/DmBonuseAdjust.h"

#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmBonuseAdjust::TDmBonuseAdjust(QObject* Owner) : TDmMemberBillModule(Owner) {
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"###########0.00";
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsBonuseAdjust"_s,
                       {{u"Note", u"备注", ftWideString, 300},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"ModifyUser", u"制单人", ftWideString, 30},
                        {u"ModifyTime", u"制单时间", ftDateTime},
                        {u"ApproveUser", u"审核人", ftWideString, 30},
                        {u"Approvetime", u"审核时间", ftDateTime},
                        {u"AdsBonuseAdjustDtl", u"", ftDataSet},
                        {u"BillType", u"单据类别", ftWideString, 30},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"NodeId", u"", ftGuid, 38, fsHidden},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent},
                        {u"Bonuse", u"奖励金", ftBCD, 4, 0, money, moneyEdit}});
    // A line is keyed by bill and member. Mobile is marked as not sent, so MemberId is what ties
    // the line to the member when the bill is saved.
    TClientDataSet* lines = DeclareDataSet(this, u"CdsBonuseAdjustDtl"_s,
                                           {{u"Bonuse", u"奖励金", ftBCD, 4, 0, money, moneyEdit},
                                            {u"SerialNo", u"单据编号", ftWideString, 30, fsKey | fsHidden},
                                            {u"MemberId", u"", ftGuid, 38, fsKey | fsHidden},
                                            {u"Mobile", u"会员手机号", ftWideString, 20, fsNotSent},
                                            {u"Remark", u"明细摘要", ftWideString, 300},
                                            {u"MemberName", u"会员姓名", ftWideString, 60}});
    // The amount field has the same name, Bonuse, in head and lines, so renaming it means changing
    // both declarations, this call and NewLine together.
    SetMemberDataSets(head, lines, u"AdsBonuseAdjustDtl"_s, u"Bonuse"_s);
}

QVariant TDmBonuseAdjust::FetchBill(const QString& SerialNo) {
    return Erp()->GetBonuseAdjust(LoginId(), SerialNo);
}

QString TDmBonuseAdjust::SendDelta(const QVariant& Delta) {
    return Erp()->SetBonuseAdjust(LoginId(), Delta);
}

void TDmBonuseAdjust::SendApprove(const QString& SerialNo) {
    Erp()->ApproveBonuseAdjust(LoginId(), SerialNo);
}

void TDmBonuseAdjust::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveBonuseAdjust(LoginId(), SerialNo);
}

void TDmBonuseAdjust::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateBonuseAdjustNote(LoginId(), SerialNo, Note);
}

// Starts the line at 1.00, a value AmountRefusal accepts; an untouched zero would be refused.
void TDmBonuseAdjust::NewLine() {
    SetFieldMoney(CdsLines()->FieldByName(u"Bonuse"_s), Currency::fromInt(1));
}

// Signed: -0.004 is rounded to 0.00 before this test and refused as 0.
QString TDmBonuseAdjust::AmountRefusal(Currency Amount) const {
    // An empty result means the amount is accepted, any other text is the reason for refusing it.
    // So 5.00 and -5.00 both pass and 0.00 does not.
    return Amount.isZero() ? u"奖励金不能等于零"_s : QString();
}
