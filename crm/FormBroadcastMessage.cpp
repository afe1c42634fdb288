/*
 * Builds a dialog that sends one text, with an optional attachment, as a separate message to
 * several employees. The caller sets TalkToName after construction and before showing; showEvent
 * copies it into the read-only memo. Sending reads TalkToName itself, not the memo, and closes the
 * dialog only after the last recipient.
 */
#include "crm/FormBroadcastMessage.h"

#include "core/DmGlobal.h"
#include "core/KvoCrmWeb.h"
#include "crm/FormViewOAMessage.h"
#include "platform/base/Errors.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

TFormBroadcastMessage::TFormBroadcastMessage(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormBroadcastMessage"_s);
    setWindowTitle(u"多人消息"_s);
    resize(480, 400);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(u"接收人"_s, this), 0, 0, Qt::AlignTop);
    m_memoTalkTo = Make<QPlainTextEdit>(u"MemoTalkTo"_s);
    m_memoTalkTo->setReadOnly(true);
    m_memoTalkTo->setStyleSheet(u"background-color: #f0f0f0; color: grey;"_s);
    m_memoTalkTo->setFixedHeight(60);
    grid->addWidget(m_memoTalkTo, 0, 1);
    grid->addWidget(new QLabel(u"消息内容"_s, this), 1, 0, Qt::AlignTop);
    m_memoMsg = Make<QPlainTextEdit>(u"MemoMsg"_s);
    grid->addWidget(m_memoMsg, 1, 1);
    grid->addWidget(new QLabel(u"附件"_s, this), 2, 0);
    auto* fileRow = new QHBoxLayout;
    m_editFile = Make<QLineEdit>(u"EditFile"_s);
    // Works on the line edit, which therefore has to be created first.
    m_attachment = new TAttachmentField(this, m_editFile);
    fileRow->addWidget(m_editFile, 1);
    fileRow->addWidget(MakeToolButton(u"ToolButtonAddFile"_s, u"＋"_s, [this] { m_attachment->Add(); }));
    fileRow->addWidget(MakeToolButton(u"ToolButtonDelFile"_s, u"－"_s, [this] { m_attachment->Clear(); }));
    grid->addLayout(fileRow, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonSend"_s, u"发送"_s, [this] { ButtonSendClick(); }));
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); }));
    grid->addLayout(buttons, 3, 0, 1, 2);
}

void TFormBroadcastMessage::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    // Filled here because TalkToName is still empty while the constructor runs.
    m_memoTalkTo->setPlainText(TalkToName);
    m_memoMsg->setFocus();
}

void TFormBroadcastMessage::ButtonSendClick() {
    const QString text = m_memoMsg->toPlainText().trimmed();
    // The trimmed text goes back into the memo, so the user sees exactly what is sent, and blanks
    // alone count as empty in the check below.
    m_memoMsg->setPlainText(text);
    if (text.isEmpty()) throw EKvoError(u"消息内容不能空白"_s);
    // Packed once before the loop, so the recipients all get the same bytes and a failure here
    // happens before any message has gone out.
    const QVariant packed = m_attachment->Packed();
    TDmGlobal* g = ::DmGlobal;
    // Empty parts are skipped and blanks around names removed: "A,, B" sends to "A" and then to
    // "B".
    for (const QString& name : TalkToName.split(u',', Qt::SkipEmptyParts))
        g->RIOCrmWeb()->NewMessage(g->LoginId(), name.trimmed(), text, QString(), QString(), QString(),
                                   m_attachment->FileName(), packed);
    // Reached only when no call threw; after an exception the dialog stays open with its text.
    accept();
}
