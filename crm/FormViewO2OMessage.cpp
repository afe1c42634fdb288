/*
 * Runs a chat with one shop member, identified by the key that Open stores; sending, receiving and
 * clearing all read the member from it, so Open comes first. Open loads the stored rows and
 * ReceiveNewO2OMsg a single pushed one, and both turn rows into display items through ItemOfRow.
 * ButtonSendClick builds its item by hand around the id the service returns. Whenever unread
 * messages have been shown, the service is told so and the view is marked as changed.
 */
#include "crm/FormViewO2OMessage.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoCrmWeb.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/FormMemberOverView.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/ModalSeam.h"

#include <QPlainTextEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

TFormViewO2OMessage::TFormViewO2OMessage(QWidget* Parent) : TFormViewMessageBase(Parent) {
    setObjectName(u"FormViewO2OMessage"_s);
    AddToolButton(MakeToolButton(u"ToolButtonMember"_s, u"会员信息"_s, [this] { ToolButtonMemberClick(); }));
}

void TFormViewO2OMessage::ToolButtonMemberClick() {
    TFormMemberOverView dialog(this);
    dialog.Open(MemberId());
    ExecModal(dialog);
}

TMessageItem TFormViewO2OMessage::ItemOfRow(TClientDataSet* Row) {
    TMessageItem m;
    // A shop answer is the shop's own side; a member's message is received.
    const bool reply = Row->FieldByName(u"IsCSReply"_s)->AsBoolean();
    // These exact words matter: HeaderName and IsOwnSide compare Direction with "发送" to choose
    // name and side.
    m.Direction = reply ? u"发送"_s : u"接收"_s;
    m.Id = Row->FieldByName(u"Id"_s)->AsInteger();
    // A shop reply never counts as unread, even with Readed false, so Open does not report a
    // conversation as read because of the shop's own lines.
    m.Unread = !reply && !Row->FieldByName(u"Readed"_s)->AsBoolean();
    m.Text = Row->FieldByName(u"Msg"_s)->AsString();
    m.Time = Row->FieldByName(u"AppendTime"_s)->AsDateTime();
    return m;
}

void TFormViewO2OMessage::Open(const QString& MemberId) {
    TDmGlobal* g = ::DmGlobal;
    TClientDataSet member;
    const QVariant overview = UnpackVariant(
        g->RIOErpWeb()->GetMemberOverView(g->LoginId(), FilterEquals(u"MemberId"_s, MemberId), QString()));
    // A null answer leaves the data set inactive; known is then false, the title stays empty and
    // the chat still opens.
    if (!overview.isNull()) member.setData(overview.toByteArray());
    const bool known = member.Active() && !member.IsEmpty();
    SetKey(MemberId, known ? member.FieldByName(u"Mobile"_s)->AsString() + u" "_s +
                                 member.FieldByName(u"MemberName"_s)->AsString()
                           : QString());
    ResetItems(g->RIOCrmWeb()->GetO2OChat(g->LoginId(), FilterEquals(u"MemberId"_s, MemberId), QString()));
    TClientDataSet* cds = CdsMsg();
    bool unread = false;
    if (cds->Active())
        for (cds->First(); !cds->Eof(); cds->Next()) {
            const TMessageItem m = ItemOfRow(cds);
            unread = unread || m.Unread;
            AddMessageItem(m);
        }
    if (unread) {
        g->RIOCrmWeb()->SetO2OChatReaded(g->LoginId(), MemberId);
        MarkChanged();
    }
}

QString TFormViewO2OMessage::HeaderName(const TMessageItem& Item) const {
    return Item.Direction == u"发送" ? u"客服"_s : u"会员"_s;
}

QString TFormViewO2OMessage::ExportWriter() const {
    // Judges the row the message data set stands on, not an item, so the answer changes with the
    // cursor.
    return CdsMsg()->FieldByName(u"IsCSReply"_s)->AsBoolean() ? u"客服"_s : u"会员"_s;
}

void TFormViewO2OMessage::ButtonSendClick() {
    const QString text = MemoMsg->toPlainText().trimmed();
    MemoMsg->setPlainText(text);
    if (text.isEmpty()) return;
    TDmGlobal* g = ::DmGlobal;
    // Asked anew on every send, before anything is stored; a refusal leaves the typed text in the
    // box.
    if (g->RIOErpWeb()->GetO2OAssistant(g->LoginId()).compare(g->EmployeeName(), Qt::CaseInsensitive) != 0)
        throw EKvoError(u"只有指定的零售商城客服人员才能发送消息"_s);
    const int id = g->RIOCrmWeb()->NewO2OChat(g->LoginId(), MemberId(), text);
    TMessageItem m;
    m.Direction = u"发送"_s;
    m.Id = id;
    m.Text = text;
    m.Time = QDateTime::currentDateTime();
    AddMessageItem(m);
    ScrollToBottom();
    MemoMsg->clear();
    MemoMsg->setFocus();
}

void TFormViewO2OMessage::CheckClearRight() {
    if (!::DmGlobal->IsSa() && !::DmGlobal->IsAssistant()) throw EKvoError(u"没有管理员的权限"_s);
}

void TFormViewO2OMessage::ClearConversation() {
    TDmGlobal* g = ::DmGlobal;
    g->RIOCrmWeb()->ClearO2OChat(g->LoginId(), MemberId());
}

void TFormViewO2OMessage::ReceiveNewO2OMsg(int Id) {
    TDmGlobal* g = ::DmGlobal;
    // The arg call binds tighter than +, so %1 is replaced only in the literal: Id 7 adds " and
    // (Id = 7)". A message of another member yields no row and is dropped below.
    const QVariant packed = g->RIOCrmWeb()->GetO2OChat(
        g->LoginId(), FilterEquals(u"MemberId"_s, MemberId()) + u" and (Id = %1)"_s.arg(Id), QString());
    TClientDataSet row;
    const QVariant data = UnpackVariant(packed);
    if (!data.isNull()) row.setData(data.toByteArray());
    if (!row.Active() || row.IsEmpty()) return;
    TMessageItem m = ItemOfRow(&row);
    // The message counts as new and carries the local arrival time, whatever the row says.
    m.Unread = true;
    m.Time = QDateTime::currentDateTime();
    AddMessageItem(m);
    ScrollToBottom();
    AppendRows(packed);
    g->RIOCrmWeb()->SetO2OChatReaded(g->LoginId(), MemberId());
    MarkChanged();
}
