/*
 * Shows a set of radio buttons and, beside them, the description of the checked one. SetItems
 * builds the buttons and selects the first; later clicks and Select() both refresh the description
 * and then call SelectionChanged(), where a derived dialog can react. The button id ties a button
 * to its item and its description.
 */
#include "crm/designer/FormDefineChoice.h"

#include "core/DmGlobal.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormDefineChoice::TFormDefineChoice(QWidget* Parent, TSpec Spec) : TFormBase(Parent) {
    setWindowTitle(Spec.Caption);
    m_panelItems = Make<QGroupBox>(u"RadioGroup1"_s);
    new QVBoxLayout(m_panelItems);
    m_radioGroup = new QButtonGroup(this);
    // idClicked reports only clicks, not setChecked(), which is why Select() makes the same two
    // calls itself.
    ConnectGuarded(m_radioGroup, &QButtonGroup::idClicked, this, [this](int) {
        ShowDescription();
        SelectionChanged();
    });
    auto* describe = Make<QGroupBox>(u"GroupBoxDiscribe"_s);
    describe->setTitle(u"描述"_s);
    m_memoDiscribe = Make<QPlainTextEdit>(u"MemoDiscribe"_s, describe);
    m_memoDiscribe->setReadOnly(true);
    m_sampleArea = new QVBoxLayout;
    auto* describeLayout = new QVBoxLayout(describe);
    describeLayout->addWidget(m_memoDiscribe);
    describeLayout->addLayout(m_sampleArea);
    auto* buttons = new QHBoxLayout;
    if (!Spec.HelpTitle.isEmpty())
        buttons->addWidget(MakeButton(u"SpeedButtonShowHelp"_s, u"使用帮助"_s, [this, help = Spec.HelpTitle] {
            OwningGlobal(this)->ShowHelpDoc(help);
        }));
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    if (Spec.CanCancel) buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); }));
    auto* body = new QHBoxLayout;
    body->addWidget(m_panelItems);
    body->addWidget(describe, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
}

void TFormDefineChoice::SetItems(const QStringList& Items, const QStringList& Descriptions) {
    // buttons() returns a list of its own, so buttons can be removed and deleted during the loop.
    // Deleting a radio button also takes it out of the layout.
    for (QAbstractButton* b : m_radioGroup->buttons()) {
        m_radioGroup->removeButton(b);
        delete b;
    }
    m_items = Items;
    m_descriptions = Descriptions;
    for (int i = 0; i < Items.size(); ++i) {
        auto* radio = new QRadioButton(Items[i], m_panelItems);
        radio->setObjectName(u"Radio%1"_s.arg(i));
        // The id is the index into m_items and m_descriptions, so all three must be replaced
        // together.
        m_radioGroup->addButton(radio, i);
        m_panelItems->layout()->addWidget(radio);
    }
    Select(QString());
}

QString TFormDefineChoice::Selected() const {
    // With no button checked the id is -1, and value() gives an empty string for an index out of
    // range.
    return m_items.value(m_radioGroup->checkedId());
}

void TFormDefineChoice::Select(const QString& Value) {
    // An unknown value gives -1, raised to 0, the first item; with no items there is no button 0
    // and nothing is checked.
    const int index = std::max<int>(0, int(m_items.indexOf(Value)));
    if (QAbstractButton* b = m_radioGroup->button(index)) b->setChecked(true);
    ShowDescription();
    // Also called when the selection stays the same, so an override must cope with repeats.
    SelectionChanged();
}

QString TFormDefineChoice::Description() const {
    return m_memoDiscribe->toPlainText();
}

void TFormDefineChoice::ShowDescription() {
    m_memoDiscribe->setPlainText(m_descriptions.value(m_radioGroup->checkedId()));
}

void TFormDefineChoice::ButtonOkClick() {
    accept();
}
