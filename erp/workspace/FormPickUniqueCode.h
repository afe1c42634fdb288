#pragma once

// "选择唯一码": a code typed or scanned into a bill matched several codes in stock; the user
// chooses one.

#include "platform/ui/FormBase.h"

class QListWidget;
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
