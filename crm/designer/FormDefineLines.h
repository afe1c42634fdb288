#pragma once

// The base of "设定下拉框内容" and "设定复选框内容": a memo with one item per line, read from and
// written to a default value whose items are joined by " | ". A drop-down list keeps empty lines
// (an empty first line means no default for new records); a check list drops them.

#include "platform/ui/FormBase.h"

class QPlainTextEdit;

class TFormDefineLines : public TFormBase {
    Q_OBJECT
public:
    struct TSpec {
        QString Caption;
        QString Text;
        bool KeepEmpty = true;
        QString EmptyRefusal;
    };
    TFormDefineLines(QWidget* Parent, TSpec Spec);

    const QString& DefaultValue() const { return m_defaultValue; }
    void SetDefaultValue(const QString& Value);
    QPlainTextEdit* Memo() const { return m_memo; }
    void ButtonOkClick();

private:
    TSpec m_spec;
    QString m_defaultValue;
    QPlainTextEdit* m_memo;
};
