/*
 * Declares a dialog that keeps a module's description apart from the memo in which it is edited.
 */
#pragma once

// "模板说明": the description of a module; OK sends it.

#include "platform/ui/FormBase.h"

class QPlainTextEdit;

class TFormDefineModuleDiscribe : public TFormBase {
    Q_OBJECT
public:
    explicit TFormDefineModuleDiscribe(QWidget* Parent);

    void SetModuleName(const QString& Value) { m_moduleName = Value; }
    const QString& Discribe() const { return m_discribe; }
    void SetDiscribe(const QString& Value);
    QPlainTextEdit* Memo() const { return m_memo; }
    void ButtonOkClick();

private:
    QString m_moduleName;
    // Holds the text exactly as given to SetDiscribe until OK replaces it with the trimmed memo
    // text.
    QString m_discribe;
    QPlainTextEdit* m_memo;
};
