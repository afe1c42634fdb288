#pragma once

// "选择唯一码": a code typed or scanned into a bill matched several codes in stock; the user
// chooses one. "单据备注" (TFormNoteEdit): the note of a bill that can no longer be edited
// otherwise; OK only when the note changed.

#include "platform/ui/FormBase.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TFormPickUniqueCode : public TFormBase {
    Q_OBJECT
public:
    explicit TFormPickUniqueCode(QWidget* Parent = nullptr);
    // The chosen code; empty after cancel.
    const QString& UniqueCode() const { return m_uniqueCode; }
    // Adds the trimmed code unless the list holds it.
    void AddUniqueCode(const QString& Code);
    QStringList Codes() const;
    // Chooses the code (tests; a user clicks it).
    void Choose(const QString& Code);
    void ButtonOkClick();
    void ButtonCancelClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QString m_uniqueCode;
    QListWidget* ListBoxCode;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;
};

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
