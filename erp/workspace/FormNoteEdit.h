#pragma once

// "单据备注": the note of a bill that can no longer be edited otherwise; OK only when the note
// changed.

#include "platform/ui/FormBase.h"

class QPlainTextEdit;
class QPushButton;

class TFormNoteEdit : public TFormBase {
    Q_OBJECT
public:
    explicit TFormNoteEdit(QWidget* Parent = nullptr);
    const QString& Note() const { return m_note; }
    void SetNote(const QString& Value) { m_note = Value; }
    // The memo as the user left it (tests type into it).
    QPlainTextEdit* Memo() const { return MemoNote; }
    void ButtonOkClick();

protected:
    void showEvent(QShowEvent* Event) override;
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) override;

private:
    QString m_note;
    QPlainTextEdit* MemoNote;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;
};
