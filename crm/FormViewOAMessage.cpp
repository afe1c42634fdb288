/*
 * Shows the employee's conversation with one partner, whose name is both key and title, and
 * handles sending, receiving, deleting and attachments. Open loads the rows, reports unread ones
 * as read and decides whether the send area is visible; the other operations rely on the key it
 * set. Loaded and pushed rows both pass through ItemOfRow, while a sent message becomes an item
 * directly. TAttachmentField keeps nothing but the path in its line edit and reads the file when
 * the message is sent.
 */
#include "crm/FormViewOAMessage.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoCrmWeb.h"
#include "crm/MessageLinks.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/ModalSeam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TAttachmentField::TAttachmentField(QWidget* Owner, QLineEdit* Edit)
    : QObject(Owner), m_owner(Owner), m_edit(Edit) {
    // Read-only, so a path enters only through the file dialog in Add.
    m_edit->setReadOnly(true);
}

void TAttachmentField::Add() {
    // The question appears only if a file would be replaced; declining it, or an empty answer from
    // the dialog, keeps the current path.
    if (!m_edit->text().isEmpty() && !MessageBoxQuestion(u"消息只能带一个附件，确定要替换当前的附件吗?"_s))
        return;
    const QString path = ChooseOpenFile(u"选择附件"_s, QString(), u"所有文件 (*)"_s);
    if (!path.isEmpty()) m_edit->setText(QDir::toNativeSeparators(path));
}

void TAttachmentField::Clear() {
    m_edit->clear();
}

QString TAttachmentField::Path() const {
    return m_edit->text();
}

QString TAttachmentField::FileName() const {
    return Path().isEmpty() ? QString() : QFileInfo(Path()).fileName();
}

// Reads the whole file at the moment of the call, so a file removed since it was chosen, a folder
// or an unreadable file throws here. Without a path the result is an invalid QVariant.
QVariant TAttachmentField::Packed() const {
    if (Path().isEmpty()) return {};
    QFile f(Path());
    if (!QFileInfo(Path()).isFile() || !f.open(QIODevice::ReadOnly))
        throw EKvoError(u"文件不存在: "_s + Path());
    return PackVariant(QVariant(f.readAll()));
}

TFormViewOAMessage::TFormViewOAMessage(QWidget* Parent) : TFormViewMessageBase(Parent) {
    setObjectName(u"FormViewOAMessage"_s);
    auto* fileRow = new QHBoxLayout;
    m_editFile = Make<QLineEdit>(u"EditFile"_s, PanelSend);
    m_editFile->setPlaceholderText(u"附件"_s);
    m_attachment = new TAttachmentField(this, m_editFile);
    fileRow->addWidget(m_editFile, 1);
    fileRow->addWidget(MakeToolButton(
        u"ToolButtonAddFile"_s, u"＋"_s, [this] { m_attachment->Add(); }, PanelSend));
    fileRow->addWidget(MakeToolButton(
        u"ToolButtonDelFile"_s, u"－"_s, [this] { m_attachment->Clear(); }, PanelSend));
    // Index 1 puts the file row directly after the first entry of the send layout.
    SendLayout->insertLayout(1, fileRow);
}

QString TFormViewOAMessage::OwnName() const {
    return ::DmGlobal->EmployeeName();
}

// Open and ReceiveNewOAMsg request the same fields, so rows added by AppendRows have the columns
// of those already loaded. ItemOfRow reads all of them except Readed, which Open evaluates itself.
QString TFormViewOAMessage::SelectFields() {
    return u"Direction,AppendTime,Readed,Id,AppName,ModuleName,PositionId,Msg,FileName"_s;
}

// The caller decides Unread: Open derives it from Readed, ReceiveNewOAMsg passes true.
TMessageItem TFormViewOAMessage::ItemOfRow(TClientDataSet* Row, bool Unread) const {
    TMessageItem m;
    m.Direction = Row->FieldByName(u"Direction"_s)->AsString();
    m.Id = Row->FieldByName(u"Id"_s)->AsInteger();
    m.Unread = Unread;
    m.FileName = Row->FieldByName(u"FileName"_s)->AsString();
    m.AppName = Row->FieldByName(u"AppName"_s)->AsString();
    m.ModuleName = Row->FieldByName(u"ModuleName"_s)->AsString();
    m.PositionId = Row->FieldByName(u"PositionId"_s)->AsString();
    m.Text = Row->FieldByName(u"Msg"_s)->AsString();
    m.Time = Row->FieldByName(u"AppendTime"_s)->AsDateTime();
    return m;
}

void TFormViewOAMessage::Open(const QString& TalkToName) {
    SetKey(TalkToName, TalkToName);
    TDmGlobal* g = ::DmGlobal;
    ResetItems(g->RIOCrmWeb()->GetMessage(g->LoginId(),
                                          FilterEquals(u"OwnerName"_s, OwnName()) + u" and "_s +
                                              FilterEquals(u"TalkToName"_s, TalkToName),
                                          SelectFields()));
    bool unread = false;
    TClientDataSet* cds = CdsMsg();
    if (cds->Active())
        for (cds->First(); !cds->Eof(); cds->Next()) {
            const bool u = !cds->FieldByName(u"Readed"_s)->AsBoolean();
            unread = unread || u;
            AddMessageItem(ItemOfRow(cds, u));
        }
    if (unread) {
        g->RIOCrmWeb()->SetMessageReaded(g->LoginId(), TalkToName);
        MarkChanged();
    }
    // Evaluated on each Open. The partner is compared with the own name regardless of case, so
    // "Anna" talking to "anna" gets no send area.
    PanelSend->setVisible(TalkToName != u"系统通知" &&
                          TalkToName.compare(OwnName(), Qt::CaseInsensitive) != 0);
}

QString TFormViewOAMessage::HeaderName(const TMessageItem& Item) const {
    return Item.Direction == u"发送" ? OwnName() : TalkToName();
}

QString TFormViewOAMessage::ExportWriter() const {
    return CdsMsg()->FieldByName(u"Direction"_s)->AsString() == u"发送" ? OwnName() : TalkToName();
}

void TFormViewOAMessage::ButtonSendClick() {
    const QString text = MemoMsg->toPlainText().trimmed();
    MemoMsg->setPlainText(text);
    // Text or file alone is enough to send; only when both are missing does nothing happen.
    if (text.isEmpty() && m_attachment->Path().isEmpty()) return;
    // Packed before the service is called: if the file cannot be read, the exception leaves
    // nothing sent, and text and path stay in place for another try.
    const QVariant packed = m_attachment->Packed();
    TDmGlobal* g = ::DmGlobal;
    const int id = g->RIOCrmWeb()->NewMessage(g->LoginId(), TalkToName(), text, QString(), QString(),
                                              QString(), m_attachment->FileName(), packed);
    TMessageItem m;
    m.Direction = u"发送"_s;
    m.Id = id;
    // Has to be read before the attachment is cleared below, or the item would lose its file name.
    m.FileName = m_attachment->FileName();
    m.Text = text;
    m.Time = QDateTime::currentDateTime();
    AddMessageItem(m);
    ScrollToBottom();
    m_attachment->Clear();
    MemoMsg->clear();
    MemoMsg->setFocus();
}

void TFormViewOAMessage::ReceiveNewOAMsg(int Id) {
    TDmGlobal* g = ::DmGlobal;
    // Direction belongs to the filter because a message is addressed by direction and Id together,
    // as in DeleteItem. No matching row means nothing is shown and nothing is reported as read.
    const QVariant packed = g->RIOCrmWeb()->GetMessage(
        g->LoginId(),
        FilterEquals(u"OwnerName"_s, OwnName()) + u" and "_s + FilterEquals(u"TalkToName"_s, TalkToName()) +
            u" and (Direction = '接收') and (Id = %1)"_s.arg(Id),
        SelectFields());
    TClientDataSet row;
    const QVariant data = UnpackVariant(packed);
    if (!data.isNull()) row.setData(data.toByteArray());
    if (!row.Active() || row.IsEmpty()) return;
    TMessageItem m = ItemOfRow(&row, true);
    m.Time = QDateTime::currentDateTime();
    AddMessageItem(m);
    ScrollToBottom();
    AppendRows(packed);
    g->RIOCrmWeb()->SetMessageReaded(g->LoginId(), TalkToName());
    MarkChanged();
}

// The service deletes first, so an exception there leaves row and label untouched. The label is
// not removed but struck out in red and flagged with the "Deleted" property.
void TFormViewOAMessage::DeleteItem(QLabel* Item) {
    const TMessageItem m = ItemOf(Item);
    TDmGlobal* g = ::DmGlobal;
    g->RIOCrmWeb()->DeleteMessage(g->LoginId(), m.Direction, m.Id);
    TClientDataSet* cds = CdsMsg();
    if (cds->Active() && cds->Locate(u"Direction;Id"_s, QVariantList{m.Direction, m.Id})) {
        cds->Delete();
        // Folds the deletion into the base data, so it does not linger as a pending change.
        cds->MergeChangeLog();
    }
    QFont f = Item->font();
    f.setStrikeOut(true);
    Item->setFont(f);
    Item->setStyleSheet(u"color: red;"_s);
    Item->setProperty("Deleted", true);
}

void TFormViewOAMessage::ClearConversation() {
    TDmGlobal* g = ::DmGlobal;
    g->RIOCrmWeb()->ClearMessage(g->LoginId(), TalkToName());
}

void TFormViewOAMessage::OpenLink(const TMessageItem& Item) {
    TMessageLinks::Open(this, Item.AppName, Item.ModuleName, Item.PositionId);
}

void TFormViewOAMessage::SaveAttachment(const TMessageItem& Item) {
    const QString safe = SafeFileName(Item.FileName);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Cuts at the first dot: "report.tar.gz" has it at 6 and gives "*.tar.gz (*.tar.gz)". With no
    // dot (-1) or a leading one (0) the filter offers all files.
    const int dot = safe.indexOf(u'.');
    const QString filter =
        dot > 0 ? u"*."_s + safe.mid(dot + 1) + u" (*."_s + safe.mid(dot + 1) + u")"_s : u"所有文件 (*)"_s;
    const QString chosen = ChooseSaveFile(u"保存附件"_s, QDir(desktop).filePath(safe), filter);
    if (chosen.isEmpty()) return;
    // Whatever the dialog answered, the file goes into the chosen folder under a safe name.
    const QFileInfo info(chosen);
    const QString path = QDir(info.absolutePath()).filePath(SafeFileName(info.fileName()));
    TDmGlobal* g = ::DmGlobal;
    // Fetched only after a target was chosen, so cancelling costs no download.
    const QVariant data =
        UnpackVariant(g->RIOCrmWeb()->GetMessageAttachment(g->LoginId(), Item.Direction, Item.Id));
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data.toByteArray()) < 0 || !f.commit())
        throw EKvoError(u"无法写入文件: "_s + path);
    // Opens the folder, not the attachment itself.
    ShellOpen()(info.absolutePath());
}
