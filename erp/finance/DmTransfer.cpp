/*
 * Declares a transfer between two bank accounts as a bill with a head only and answers the bill
 * base's hooks with the transfer calls of the web service. The bill has two shops, and the code
 * keeps them apart: the paying one is given to the base as the bill's node field and as the own
 * shop, the receiving one as the shop of the bill. Both are read from the head as it stands, so a
 * change of shop takes effect at once. The final check covers the amount and the two accounts.
 */
#include "erp/finance/DmTransfer.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

// Shops and accounts each come as a pair, a hidden id and a visible name. The names are required
// but not sent, so whoever fills in a name must set the id beside it: the id is what the save and
// the checks below go by.
TDmTransfer::TDmTransfer(QObject* Owner) : TDmBillModule(Owner) {
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsTransfer"_s,
                       {{u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"FromNodeId", u"", ftGuid, 38, fsHidden},
                        {u"FromNodeName", u"转出门店", ftWideString, 60, fsNotSent | fsRequired},
                        {u"ToNodeId", u"", ftGuid, 38, fsHidden},
                        {u"ToNodeName", u"转入门店", ftWideString, 60, fsNotSent | fsRequired},
                        {u"FromBankId", u"", ftGuid, 38, fsHidden},
                        {u"FromBankName", u"转出账户", ftWideString, 30, fsNotSent | fsRequired},
                        {u"ToBankId", u"", ftGuid, 38, fsHidden},
                        {u"ToBankName", u"转入账户", ftWideString, 30, fsNotSent | fsRequired},
                        {u"Note", u"备注", ftWideString, 300},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"ModifyUser", u"制单人", ftWideString, 30},
                        {u"ModifyTime", u"制单时间", ftDateTime},
                        {u"ApproveUser", u"审核人", ftWideString, 30},
                        {u"Approvetime", u"审核时间", ftDateTime},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"Total", u"金额", ftBCD, 4, 0, u"###,###,###,##0.00", u"###########0.00"}});
    // The amount is the user's: no total from lines.
    SetBillDataSets(head, nullptr,
                    {.ShopTest = TBillShopTest::EveryUser,
                     .TotalField = QString(),
                     .NodeField = u"FromNodeId"_s,
                     .NodeNameField = u"FromNodeName"_s});
}

QVariant TDmTransfer::FetchBill(const QString& SerialNo) {
    return Erp()->GetTransfer(LoginId(), SerialNo);
}

QString TDmTransfer::SendDelta(const QVariant& Delta) {
    return Erp()->SetTransfer(LoginId(), Delta);
}

void TDmTransfer::SendApprove(const QString& SerialNo) {
    Erp()->ApproveTransfer(LoginId(), SerialNo);
}

void TDmTransfer::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveTransfer(LoginId(), SerialNo);
}

void TDmTransfer::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateTransferNote(LoginId(), SerialNo, Note);
}

// The receiving shop, for which the rights are asked. Empty while no bill is open, so a caller
// must be ready for an empty id.
QString TDmTransfer::BillNodeId() const {
    TClientDataSet* head = CdsHead();
    if (!head->Active() || head->IsEmpty()) return QString();
    return head->FieldByName(u"ToNodeId"_s)->AsString();
}

// The paying shop, whose users may edit the bill. Swapping this with BillNodeId would hand editing
// to the receiving side.
QString TDmTransfer::OwnShopNodeId() const {
    TClientDataSet* head = CdsHead();
    if (!head->Active() || head->IsEmpty()) return QString();
    return head->FieldByName(u"FromNodeId"_s)->AsString();
}

void TDmTransfer::ChecksLast(TClientDataSet* DataSet) {
    if (DataSet != CdsHead()) return;
    // Zero is refused as well as negative amounts, so 0.01 passes and 0 does not. To move money
    // the other way the two accounts change places; the sign cannot do it.
    if (FieldMoney(DataSet->FieldByName(u"Total"_s)) <= Currency()) throw EKvoError(u"金额必须大于0"_s);
    // Accounts are compared by id, not by name, so two accounts with the same name in different
    // shops are still different. Case is ignored because the same id may be written in upper or
    // lower case.
    if (DataSet->FieldByName(u"FromBankId"_s)
            ->AsString()
            .compare(DataSet->FieldByName(u"ToBankId"_s)->AsString(), Qt::CaseInsensitive) == 0)
        throw EKvoError(u"转出账户和转入账户不能相同"_s);
}
