/*
 * Builds the data sets of a transfer between two shops and sets the bill base up for the sending
 * side. Editing and the sending shop's approval run through the base, which calls back into the
 * short overrides here. The receiving shop's two steps bypass it: they ask the right on ToNodeId,
 * call the server and open the bill again. The shop ids in the head decide which side the user
 * stands on and whose right a note needs, and ids are compared without regard to case.
 */
#include "erp/retail/DmMove.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

// The head holds two parallel sets of shop, depot, user and time fields, one with the prefix From
// and one with To. The methods below pick the side by field name, so the prefixes must stay as
// they are.
TDmMove::TDmMove(QObject* Owner) : TDmBillModule(Owner) {
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsMove"_s,
                       {{u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"FromNodeId", u"", ftGuid, 38},
                        {u"FromDepotId", u"", ftGuid, 38},
                        {u"Note", u"备注", ftWideString, 300},
                        {u"ToNodeId", u"", ftGuid, 38},
                        {u"ToDepotId", u"", ftGuid, 38},
                        {u"ConfirmDate", u"调入日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                        {u"FromModifyUser", u"制单人", ftWideString, 30},
                        {u"FromModifyTime", u"制单时间", ftDateTime},
                        {u"FromApproveUser", u"审核人", ftWideString, 30},
                        {u"FromApproveTime", u"审核时间", ftDateTime},
                        {u"ToModifyUser", u"", ftWideString, 30},
                        {u"ToModifyTime", u"", ftDateTime},
                        {u"ToApproveUser", u"", ftWideString, 30},
                        {u"ToApproveTime", u"", ftDateTime},
                        {u"FromNodeName", u"调出门店", ftWideString, 60, fsNotSent | fsRequired},
                        {u"FromDepotName", u"调出仓库", ftWideString, 30, fsNotSent | fsRequired},
                        {u"ToNodeName", u"调入门店", ftWideString, 60, fsNotSent | fsRequired},
                        {u"ToDepotName", u"调入仓库", ftWideString, 30, fsNotSent},
                        {u"ToNodeAddr", u"地址", ftWideString, 60, fsNotSent},
                        {u"ToNodeFax", u"传真", ftWideString, 30, fsNotSent},
                        {u"ToNodeTel", u"电话", ftWideString, 30, fsNotSent},
                        {u"LinkMan", u"仓库联系人", ftWideString, 30, fsNotSent},
                        {u"Mobile", u"仓库手机", ftWideString, 30, fsNotSent},
                        {u"IndentSerialNo", u"订单编号", ftWideString, 30, fsHidden},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"AdsMoveDtl", u"", ftDataSet}});
    TClientDataSet* lines =
        DeclareDataSet(this, u"CdsMoveDtl"_s,
                       {{u"ProductType", u"商品类别", ftWideString, 30, fsNotSent},
                        {u"ShopProductName", u"商品全称", ftWideString, 100, fsNotSent},
                        {u"ProductCode", u"商品编码", ftWideString, 30, fsNotSent | fsRequired},
                        {u"ProductUnit", u"单位", ftWideString, 10, fsNotSent},
                        {u"Quantity", u"数量", ftInteger, 0, fsRequired, u"###,###,###,##0", u"###########0"},
                        {u"UniqueCode", u"唯一码", ftWideString, 30, fsKey},
                        {u"SerialNo", u"", ftWideString, 30, fsKey | fsHidden},
                        {u"ProductId", u"", ftGuid, 38, fsKey | fsHidden},
                        {u"Remark", u"明细摘要", ftWideString, 300}});
    // This head has no plain NodeId, NodeName, ModifyUser or ModifyTime, so the last four options
    // point the base at the From fields. Designated initialisers must follow the order in which
    // the option struct declares its members, so a new option cannot simply be added at the end.
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsMoveDtl"_s,
                     .LineKeyFields = {u"ProductId"_s, u"UniqueCode"_s},
                     .ShopTest = TBillShopTest::EveryUser,
                     .AuxCodeBillTypes = {},
                     .TotalField = QString(),
                     .StampOnLineEdit = false,
                     .NodeField = u"FromNodeId"_s,
                     .NodeNameField = u"FromNodeName"_s,
                     .ModifyUserField = u"FromModifyUser"_s,
                     .ModifyTimeField = u"FromModifyTime"_s});
}

// Answers with an empty text while no bill is loaded, so the side tests can be asked at any time
// without touching a closed data set.
QString TDmMove::HeadValue(const QString& Field) const {
    TClientDataSet* head = CdsHead();
    if (!head->Active() || head->IsEmpty()) return QString();
    return head->FieldByName(Field)->AsString();
}

// The test for an empty id comes first because two empty ids would compare as equal, and a user
// without a shop would then pass as the sender of an unloaded bill.
bool TDmMove::AtSendingShop() const {
    const QString node = HeadValue(u"FromNodeId"_s);
    return !node.isEmpty() && node.compare(Global().NodeId(), Qt::CaseInsensitive) == 0;
}

// Mirrors AtSendingShop on the other id. Both are false when no bill is loaded and for the users
// of a third shop, so a false answer here does not mean that the user is at the sending shop.
bool TDmMove::AtReceivingShop() const {
    const QString node = HeadValue(u"ToNodeId"_s);
    return !node.isEmpty() && node.compare(Global().NodeId(), Qt::CaseInsensitive) == 0;
}

QVariant TDmMove::FetchBill(const QString& SerialNo) {
    return Erp()->GetMove(LoginId(), SerialNo);
}

QString TDmMove::SendDelta(const QVariant& Delta) {
    return Erp()->SetMove(LoginId(), Delta);
}

// The sending shop's step and its withdrawal go through the base (the right on FromNodeId, a
// refused code's line made current).
void TDmMove::SendApprove(const QString& SerialNo) {
    Erp()->ApproveMoveFrom(LoginId(), SerialNo);
}

// UnApproveMoveFrom does not come through here but makes the same server call itself, so a change
// to this call belongs in both places.
void TDmMove::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveMoveFrom(LoginId(), SerialNo);
}

void TDmMove::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateMoveNote(LoginId(), SerialNo, Note);
}

// The base's approval arrives at SendApprove, which turns it into the server's ApproveMoveFrom.
void TDmMove::ApproveMoveFrom() {
    Approve();
}

// Asks the right before the server is called and loads the bill again only after success.
void TDmMove::UnApproveMoveFrom() {
    CheckBillRight(u"反审核"_s, BillNodeId());
    // When the server refuses, the code named in braces in its message is searched among the
    // lines, ignoring case, so that the user sees the line concerned. Without such a code the
    // current line stays. The bare throw passes the same exception on, so the reload below is not
    // reached.
    try {
        Erp()->UnApproveMoveFrom(LoginId(), SerialNo());
    } catch (const EKvoError& e) {
        const QString code = CodeInBraces(e.message());
        if (!code.isEmpty()) CdsLines()->Locate(u"UniqueCode"_s, code, loCaseInsensitive);
        throw;
    }
    // The state and the approval stamps are changed on the server, so the loaded copy is out of
    // date until the bill is fetched again.
    Open(BillType(), SerialNo());
}

// The receiving shop's steps ask its own right.
void TDmMove::ApproveMoveTo(const QString& ToDepotId, const QDate& ConfirmDate) {
    // BillNodeId would lead to the sending shop here, because NodeField is set to FromNodeId; the
    // receiving shop has to be named explicitly.
    CheckBillRight(u"审核"_s, HeadValue(u"ToNodeId"_s));
    // The day of arrival travels as a date with the time 00:00, so confirming on 5 March sends 5
    // March 00:00 and not the moment of the click.
    Erp()->ApproveMoveTo(LoginId(), SerialNo(), ToDepotId, QDateTime(ConfirmDate, QTime(0, 0)));
    Open(BillType(), SerialNo());
}

void TDmMove::UnApproveMoveTo() {
    CheckBillRight(u"反审核"_s, HeadValue(u"ToNodeId"_s));
    // A refusal leaves through the exception before Open, and the bill stays on screen as it was
    // loaded.
    Erp()->UnApproveMoveTo(LoginId(), SerialNo());
    Open(BillType(), SerialNo());
}

// A note is annotated for the side the user stands on: the receiving shop for its users, else
// the sending shop (the head office's user passes the shop conditions of the head office).
QString TDmMove::NoteNodeId() const {
    // Users of the sending shop, of a third shop and of the head office all get BillNodeId; only
    // the receiving shop's users are asked about their own shop.
    return AtReceivingShop() ? HeadValue(u"ToNodeId"_s) : BillNodeId();
}

// Lines pass untouched, as the rule concerns the head alone. Two empty ids also compare as equal,
// so a head with neither shop filled in is refused too.
void TDmMove::ChecksLast(TClientDataSet* DataSet) {
    if (DataSet != CdsHead()) return;
    if (DataSet->FieldByName(u"FromNodeId"_s)
            ->AsString()
            .compare(DataSet->FieldByName(u"ToNodeId"_s)->AsString(), Qt::CaseInsensitive) == 0)
        throw EKvoError(u"调入门店和调出门店不能相同"_s);
}

// Applies the rule of ChecksLast directly to the head, without a data set parameter; a change to
// the rule has to be made in both methods.
void TDmMove::BeforeHeadPost() {
    TClientDataSet* head = CdsHead();
    if (head->FieldByName(u"FromNodeId"_s)
            ->AsString()
            .compare(head->FieldByName(u"ToNodeId"_s)->AsString(), Qt::CaseInsensitive) == 0)
        throw EKvoError(u"调出门店和调入门店不同相同"_s);
}
