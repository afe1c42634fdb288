/*
 * Lets the user pick one integer in a spin box while a sample picture follows it. SampleOf turns a
 * number into the picture's spec, once for the start value and again on each change. Value() keeps
 * the last committed number, so moving the spin box has no effect on it until OK.
 */
#include "crm/designer/FormDefineNumber.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormDefineNumber::TFormDefineNumber(QWidget* Parent, const QString& Caption, int Minimum, int Maximum,
                                     int Start, std::function<TLayoutSample::TSpec(int Value)> SampleOf)
    : TFormBase(Parent), m_value(Start) {
    setWindowTitle(Caption);
    m_upDown = Make<QSpinBox>(u"UpDown1"_s);
    // The range must come first, because setValue clamps to the current one; the default ends at
    // 99.
    m_upDown->setRange(Minimum, Maximum);
    m_upDown->setValue(Start);
    m_sample = new TLayoutSample(this);
    m_sample->SetSpec(SampleOf(Start));
    // SampleOf is moved into the handler, so the direct call above has to come earlier.
    connect(m_upDown, &QSpinBox::valueChanged, this,
            [this, SampleOf = std::move(SampleOf)](int V) { m_sample->SetSpec(SampleOf(V)); });
    // The tallest picture (20 rows) scrolls rather than stretch the dialog off the screen.
    auto* sampleArea = new QScrollArea(this);
    sampleArea->setObjectName(u"ScrollBoxSample"_s);
    sampleArea->setWidget(m_sample);
    sampleArea->setMinimumWidth(m_sample->sizeHint().width() + 24);
    // A sample 120 high gives 124; one 700 high is capped at 204 and scrolls.
    sampleArea->setMinimumHeight(std::min(m_sample->sizeHint().height(), 200) + 4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_upDown);
    layout->addWidget(sampleArea, 1);
    layout->addLayout(buttons);
}

void TFormDefineNumber::SetValue(int Value) {
    m_upDown->setValue(Value);
    // Read back because the spin box clamps: 25 in a range of 1 to 20 is stored as 20.
    m_value = m_upDown->value();
}

void TFormDefineNumber::ButtonOkClick() {
    m_value = m_upDown->value();
    accept();
}
