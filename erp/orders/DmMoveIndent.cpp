/*
 * Declares the head and line fields of a transfer order and supplies the steps in which it differs
 * from the shared bill base. Loading, saving, approving, noting and completing each pass straight
 * to one server call with the login id. What is decided here is which shop the bill belongs to,
 * how a new head is filled in for either kind of user, and the rule that goods cannot move within
 * one shop.
 */
#include "erp/orders/DmMoveIndent.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "erp/orders/OrderLines.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmMoveIndent::TDmMoveIndent(QObject* Owner) : TDmBillModule(Owner) {
    // The two shop names are marked fsNotSent and serve for display, so the hidden ids FromNodeId
    // and ToNodeId carry the choice. Code that changes an id must set its name too, or the dialog
    // shows the wrong shop.
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsMoveIndent"_s,
                       {{u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"FromNodeName", u"调出门店", ftWideString, 60, fsNotSent | fsRequired},
                        {u"ToNodeName", u"调入门店", ftWideString, 60, fsNotSent | fsRequired},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"ModifyUser", u"", ftWideString, 30, fsHidden},
                        {u"ModifyTime", u"", ftDateTime, 0, fsHidden},
                        {u"ApproveUser", u"", ftWideString, 30, fsHidden},
                        {u"ApproveTime", u"", ftDateTime, 0, fsHidden},
                        {u"FromNodeId", u"", ftGuid, 38, fsHidden},
                        {u"ToNodeId", u"", ftGuid, 38, fsHidden},
                        {u"Note", u"备注", ftWideString, 1000},
                        {u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"AdsMoveIndentDtl", u"", ftDataSet}});
    TClientDataSet* lines = DeclareOrderLines(this, u"CdsMoveIndentDtl"_s, false);
    // NodeField names the receiving shop, while BillNodeId below answers the sending one for
    // head-office users. TotalField is blank because the head declares no total.
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsMoveIndentDtl"_s,
                     .LineKeyFields = {u"ProductId"_s, u"ExecuteQuantity"_s},
                     .ShopTest = TBillShopTest::None,
                     .TotalField = QString(),
                     .StampOnLineEdit = true,
                     .NodeField = u"ToNodeId"_s,
                     .NodeNameField = u"ToNodeName"_s});
}

// Answers an empty id while no bill is loaded, so callers need not test the data set first. Ids
// are compared without regard to case.
QString TDmMoveIndent::BillNodeId() const {
    TClientDataSet* head = CdsHead();
    if (!head->Active() || head->IsEmpty()) return QString();
    const bool headOffice = Global().NodeId().compare(RootNodeId, Qt::CaseInsensitive) == 0;
    return head->FieldByName(headOffice ? u"FromNodeId"_s : u"ToNodeId"_s)->AsString();
}

QVariant TDmMoveIndent::FetchBill(const QString& SerialNo) {
    return Erp()->GetMoveIndent(LoginId(), SerialNo);
}

QString TDmMoveIndent::SendDelta(const QVariant& Delta) {
    return Erp()->SetMoveIndent(LoginId(), Delta);
}

void TDmMoveIndent::SendApprove(const QString& SerialNo) {
    Erp()->ApproveMoveIndent(LoginId(), SerialNo);
}

void TDmMoveIndent::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveMoveIndent(LoginId(), SerialNo);
}

void TDmMoveIndent::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateMoveIndentNote(LoginId(), SerialNo, Note);
}

void TDmMoveIndent::SendTerminate(const QString& SerialNo) {
    Erp()->TerminateMoveIndent(LoginId(), SerialNo);
}

// A shop orders from the head office; the head office sends to a shop it chooses.
void TDmMoveIndent::NewHead() {
    TClientDataSet* head = CdsHead();
    TDmGlobal& g = Global();
    const QString mine = g.NodeId();
    // Sets an id together with its name so the two cannot drift apart. An empty id clears the name
    // without looking one up.
    auto set = [&](const QString& id, const QString& name, const QString& node) {
        head->FieldByName(id)->setAsString(node);
        head->FieldByName(name)->setAsString(node.isEmpty() ? QString() : g.NodeName(node));
    };
    // A head-office user starts with the receiving shop blank and must choose it. For a shop user
    // both ends are already settled.
    if (mine.compare(RootNodeId, Qt::CaseInsensitive) == 0) {
        set(u"FromNodeId"_s, u"FromNodeName"_s, mine);
        set(u"ToNodeId"_s, u"ToNodeName"_s, QString());
    } else {
        set(u"FromNodeId"_s, u"FromNodeName"_s, RootNodeId);
        set(u"ToNodeId"_s, u"ToNodeName"_s, mine);
    }
}

// Nothing has been delivered on a new line, so its executed quantity starts at 0 and not at null.
void TDmMoveIndent::NewLine() {
    CdsLines()->FieldByName(u"ExecuteQuantity"_s)->setAsInteger(0);
}

// A blank sending shop never counts as equal, so a head with neither shop filled in is not
// reported as a clash.
bool TDmMoveIndent::SameShops() const {
    TClientDataSet* head = CdsHead();
    const QString from = head->FieldByName(u"FromNodeId"_s)->AsString();
    return !from.isEmpty() &&
           from.compare(head->FieldByName(u"ToNodeId"_s)->AsString(), Qt::CaseInsensitive) == 0;
}

// Serves both data sets: a head record has its shops compared, and any other record is taken as a
// line whose product must not be on another line.
void TDmMoveIndent::ChecksLast(TClientDataSet* DataSet) {
    if (DataSet == CdsHead()) {
        if (SameShops()) throw EKvoError(u"调入门店和调出门店不能相同"_s);
        return;
    }
    if (AnotherLineHas(DataSet, u"ProductId"_s, ProductOfLine(DataSet), true)) RefuseRepeatedProduct(DataSet);
}

// Repeats the shop test on the whole bill just before it is sent. It is skipped when the head
// holds no record, as there are then no shops to compare.
void TDmMoveIndent::BeforeSend(const QString& BillNode) {
    Q_UNUSED(BillNode)
    if (CdsHead()->RecordCount() > 0 && SameShops()) throw EKvoError(u"调出门店和调入门店不同相同"_s);
}
