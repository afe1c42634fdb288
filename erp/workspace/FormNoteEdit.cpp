/*
 * Lets the user change a bill's note and accepts only a real change. SetNote must come before the
 * dialog is shown, since showEvent copies the note into the memo; the OK handler trims the text
 * and either stores it and accepts or, if it equals the note, rejects.
 */
#include "erp/workspace/FormNoteEdit.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormNoteEdit::TFormNoteEdit(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormNoteEdit"_s);
    setWindowTitle(u"单据备注"_s);
    MemoNote = Make<QPlainTextEdit>(u"MemoNote"_s);
    ButtonOk = MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); });
    ButtonCancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); });
    auto* root = new QVBoxLayout(this);
    root->addWidget(MemoNote, 1);
    root->addLayout(ButtonRow({ButtonOk, ButtonCancel}));
    BindKey(Qt::Key_Escape, ButtonCancel);
    resize(420, 220);
}

bool TFormNoteEdit::FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
    // A note is one paragraph: Enter breaks no line.
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && MemoNote->hasFocus()) return true;
    return TFormBase::FormKeyDown(Key, Modifiers);
}

void TFormNoteEdit::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    // Refilled on every show, so text left from a cancelled round disappears.
    MemoNote->setPlainText(m_note.trimmed());
    MemoNote->setFocus();
    MemoNote->moveCursor(QTextCursor::End);
}

void TFormNoteEdit::ButtonOkClick() {
    const QString text = MemoNote->toPlainText().trimmed();
    if (text == m_note) {
        reject(); // unchanged: the caller sends nothing
        return;
    }
    // Stored before accept, so the caller reads the new text from Note().
    m_note = text;
    accept();
}
