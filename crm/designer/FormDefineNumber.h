#pragma once

// The base of "列宽" and "行高": one up-down within its range; OK takes its position. Below it a
// picture of a small form shows what the position would do, redrawn as it moves.

#include "crm/designer/LayoutSample.h"
#include "platform/ui/FormBase.h"

#include <functional>

class QSpinBox;

class TFormDefineNumber : public TFormBase {
    Q_OBJECT
public:
    TFormDefineNumber(QWidget* Parent, const QString& Caption, int Minimum, int Maximum, int Start,
                      std::function<TLayoutSample::TSpec(int Value)> SampleOf);
    int Value() const { return m_value; }
    void SetValue(int Value);
    QSpinBox* UpDown() const { return m_upDown; }
    TLayoutSample* Sample() const { return m_sample; }
    void ButtonOkClick();

private:
    int m_value;
    QSpinBox* m_upDown;
    TLayoutSample* m_sample;
};
