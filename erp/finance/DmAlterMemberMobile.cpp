/*
 * Supplies the head record, server calls and last checks of the bill that changes a member's
 * mobile number. The bill has no lines: MemberSelected fills in the member and his old number, the
 * user enters the new one, and ChecksLast tests the pair. The Send methods and FetchBill each pass
 * one request to the server under the current login and catch nothing, so a failure goes straight
 * to the caller.
 */
#include "erp/finance/DmAlterMemberMobile.h"

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmAlterMemberMobile::TDmAlterMemberMobile(QObject* Owner) : TDmBillModule(Owner) {
    // MemberId carries no required flag, but MemberName does, and MemberSelected fills both
    // together. A bill without a member is therefore caught by the empty name. The names and
    // OldMobile are marked as not sent; the ids and NewMobile are not.
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsAlterMemberMobile"_s,
                       {{u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"NodeId", u"", ftGuid, 38, fsHidden},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent | fsRequired},
                        {u"MemberId", u"", ftGuid, 38, fsHidden},
                        {u"MemberName", u"会员姓名", ftWideString, 30, fsNotSent | fsRequired},
                        {u"OldMobile", u"原手机号", ftWideString, 20, fsNotSent | fsRequired},
                        {u"NewMobile", u"新手机号", ftWideString, 20, fsRequired},
                        {u"Note", u"备注", ftWideString, 300},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"ModifyUser", u"制单人", ftWideString, 30},
                        {u"ModifyTime", u"制单时间", ftDateTime},
                        {u"ApproveUser", u"审核人", ftWideString, 30},
                        {u"Approvetime", u"审核时间", ftDateTime},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired}});
    // The null pointer stands for the missing line data set, and the empty TotalField for a bill
    // that has no total.
    SetBillDataSets(head, nullptr, {.ShopTest = TBillShopTest::EveryUser, .TotalField = QString()});
}

QVariant TDmAlterMemberMobile::FetchBill(const QString& SerialNo) {
    return Erp()->GetAlterMemberMobile(LoginId(), SerialNo);
}

// The server's answer is returned unchanged for the caller to interpret.
QString TDmAlterMemberMobile::SendDelta(const QVariant& Delta) {
    return Erp()->SetAlterMemberMobile(LoginId(), Delta);
}

void TDmAlterMemberMobile::SendApprove(const QString& SerialNo) {
    Erp()->ApproveAlterMemberMobile(LoginId(), SerialNo);
}

void TDmAlterMemberMobile::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveAlterMemberMobile(LoginId(), SerialNo);
}

// The note has a call of its own with just the number and the text, so changing it does not need
// the head's delta.
void TDmAlterMemberMobile::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateAlterMemberMobileNote(LoginId(), SerialNo, Note);
}

// Member must stand on the chosen record. Id, old number and name are taken from it together, so
// they cannot belong to different members. NewMobile is left alone, so choosing another member
// keeps a number already typed.
void TDmAlterMemberMobile::MemberSelected(TClientDataSet* Member) {
    TClientDataSet* head = CdsHead();
    // Edit is called only when the head is not already being edited or inserted. Nothing is posted
    // here, so the head stays in edit state afterwards.
    if (!IsEditing(head)) head->Edit();
    head->FieldByName(u"MemberId"_s)->setAsString(Member->FieldByName(u"MemberId"_s)->AsString());
    head->FieldByName(u"OldMobile"_s)->setAsString(Member->FieldByName(u"Mobile"_s)->AsString());
    head->FieldByName(u"MemberName"_s)->setAsString(Member->FieldByName(u"MemberName"_s)->AsString());
}

// After the required fields, so a bill without member says so before any mobile test.
void TDmAlterMemberMobile::ChecksLast(TClientDataSet* DataSet) {
    TField* newMobile = DataSet->FieldByName(u"NewMobile"_s);
    // The format comes first: if both fields hold the same malformed text, the user is told about
    // the format and not about the equality.
    if (!IsMobile(newMobile->AsString())) {
        DataSet->FocusControl(newMobile);
        throw EKvoError(u"新手机号格式不正确"_s);
    }
    // Compared as plain text. The focus goes to the new number, because the old one comes from the
    // member's record, and it must be set before the throw ends the method.
    if (DataSet->FieldByName(u"OldMobile"_s)->AsString() == newMobile->AsString()) {
        DataSet->FocusControl(newMobile);
        throw EKvoError(u"原手机号和新手机号不能相同"_s);
    }
}
