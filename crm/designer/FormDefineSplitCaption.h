#pragma once

// "分隔名": the caption of a page or a separator line, one line.

#include "platform/ui/FormBase.h"

class QLineEdit;

class TFormDefineSplitCaption : public TFormBase {
    Q_OBJECT
public:
    explicit TFormDefineSplitCaption(QWidget* Parent);
    const QString& SplitCaption() const { return m_splitCaption; }
    void SetSplitCaption(const QString& Value);
    void ButtonOkClick();

private:
    QString m_splitCaption;
    QLineEdit* m_memo;
};
