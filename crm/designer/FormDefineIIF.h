#pragma once

// "定义 IIF 函数": condition, value 1 and value 2 make "IIF(condition, value 1, value 2)"; each is
// required, tested in that order.

#include "platform/ui/FormBase.h"

class QLineEdit;

class TFormDefineIIF : public TFormBase {
    Q_OBJECT
public:
    explicit TFormDefineIIF(QWidget* Parent);

    const QString& Formula() const { return m_formula; }
    void ButtonOkClick();

private:
    QString m_formula;
    QLineEdit* m_editCondition;
    QLineEdit* m_editValue1;
    QLineEdit* m_editValue2;
};
