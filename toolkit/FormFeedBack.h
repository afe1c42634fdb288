#pragma once

// 意见反馈: a suggestion of at most 500 characters to the platform.

#include "platform/ui/FormBase.h"

#include <QString>

class QPlainTextEdit;
class TDmGlobal;

class TFormFeedBack : public TFormBase {
    Q_OBJECT
public:
    TFormFeedBack(QWidget* Parent, TDmGlobal& Global);
    void SetDefaultSuggestion(const QString& Text);
    void ButtonOkClick();

private:
    TDmGlobal& m_global;
    QPlainTextEdit* m_memoSuggestion;
};
