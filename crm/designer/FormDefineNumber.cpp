#include "crm/designer/FormDefineNumber.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormDefineNumber::TFormDefineNumber(QWidget* Parent, const QString& Caption, int Minimum, int Maximum,
                                     int Start)
    : TFormBase(Parent), m_value(Start) {
    setWindowTitle(Caption);
    m_upDown = Make<QSpinBox>(u"UpDown1"_s);
    m_upDown->setRange(Minimum, Maximum);
    m_upDown->setValue(Start);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_upDown);
    layout->addLayout(buttons);
}

void TFormDefineNumber::SetValue(int Value) {
    m_upDown->setValue(Value);
    m_value = m_upDown->value();
}

void TFormDefineNumber::ButtonOkClick() {
    m_value = m_upDown->value();
    accept();
}
