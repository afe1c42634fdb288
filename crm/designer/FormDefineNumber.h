#pragma once

// The base of "列宽" and "行高": one up-down within its range; OK takes its position.

#include "platform/ui/FormBase.h"

class QSpinBox;

class TFormDefineNumber : public TFormBase {
    Q_OBJECT
public:
    TFormDefineNumber(QWidget* Parent, const QString& Caption, int Minimum, int Maximum, int Start);
    int Value() const { return m_value; }
    void SetValue(int Value);
    QSpinBox* UpDown() const { return m_upDown; }
    void ButtonOkClick();

private:
    int m_value;
    QSpinBox* m_upDown;
};
