/*
 * Asks for a column, a find text, a replacement and three options, and hands them back through
 * public members. The caller sets those members before showing the dialog; the first showing
 * copies them into the controls, and OK checks the input and writes it back. Cancel leaves the
 * members as they were.
 */
#include "toolkit/FormSetReplace.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormSetReplace::TFormSetReplace(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormSetReplace"_s);
    setWindowTitle(u"替换"_s);
    m_comboBoxFieldName = MakeNamed<QComboBox>(this, u"ComboBoxFieldName"_s);
    m_comboBoxFieldName->setEditable(false);
    m_comboBoxFieldName->setMaxVisibleItems(16);
    m_editOldValue = MakeNamed<QLineEdit>(this, u"EditOldValue"_s);
    m_editNewValue = MakeNamed<QLineEdit>(this, u"EditNewValue"_s);
    m_checkBoxFullMatch = MakeNamed<QCheckBox>(this, u"CheckBoxFullMatch"_s);
    m_checkBoxFullMatch->setText(u"完全匹配"_s);
    m_checkBoxNoCase = MakeNamed<QCheckBox>(this, u"CheckBoxNoCase"_s);
    m_checkBoxNoCase->setText(u"忽略大小写"_s);
    m_checkBoxConfirm = MakeNamed<QCheckBox>(this, u"CheckBoxConfirm"_s);
    m_checkBoxConfirm->setText(u"替换前进行确认"_s);
    // These ticks last only until FormShow, which sets the boxes from Options.
    for (QCheckBox* box : {m_checkBoxFullMatch, m_checkBoxNoCase, m_checkBoxConfirm})
        box->setChecked(true);
    m_speedButtonOk = MakeButton(u"SpeedButtonOk"_s, u"确定"_s, [this] { SpeedButtonOkClick(); });
    m_speedButtonOk->setDefault(true);
    m_speedButtonCancel = MakeButton(u"SpeedButtonCancel"_s, u"取消"_s, [this] { SpeedButtonCancelClick(); });

    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    AddRow(form, u"列名:"_s, m_comboBoxFieldName);
    AddRow(form, u"查找内容:"_s, m_editOldValue);
    AddRow(form, u"替换为:"_s, m_editNewValue);
    root->addLayout(form);
    root->addWidget(m_checkBoxFullMatch);
    root->addWidget(m_checkBoxNoCase);
    root->addWidget(m_checkBoxConfirm);
    root->addLayout(ButtonRow({m_speedButtonOk, m_speedButtonCancel}));
}

void TFormSetReplace::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // The controls are filled once, so hiding and showing the dialog again keeps what the user
    // entered.
    if (!m_shown) FormShow();
}

void TFormSetReplace::FormShow() {
    m_shown = true;
    m_comboBoxFieldName->clear();
    if (Dataset) {
        for (TField* f : *Dataset->Fields()) {
            // SpeedButtonOkClick repeats this same test to turn a label back into a field; change
            // both together.
            if (f->Visible() && !IsBlobType(f->DataType())) m_comboBoxFieldName->addItem(f->DisplayLabel());
        }
        // A combo box selects the first item added to it, so the selection is reset to make the
        // user choose a column when FieldName gives none.
        m_comboBoxFieldName->setCurrentIndex(-1);
        if (!FieldName.isEmpty()) {
            // A field that exists but isn't in the list makes findText return -1, which also
            // leaves nothing selected.
            if (const TField* f = Dataset->FindField(FieldName))
                m_comboBoxFieldName->setCurrentIndex(
                    m_comboBoxFieldName->findText(f->DisplayLabel(), Qt::MatchExactly));
        }
    }
    m_editOldValue->setText(OldValue);
    m_editNewValue->setText(NewValue);
    m_checkBoxNoCase->setChecked(Options.testFlag(roNoCase));
    m_checkBoxFullMatch->setChecked(Options.testFlag(roFullMatch));
    m_checkBoxConfirm->setChecked(Options.testFlag(roConfirm));
}

void TFormSetReplace::SpeedButtonOkClick() {
    const QString label =
        m_comboBoxFieldName->currentIndex() < 0 ? QString() : m_comboBoxFieldName->currentText();
    if (label.isEmpty()) {
        m_comboBoxFieldName->setFocus();
        throw EKvoError(u"列名不能空白"_s);
    }
    // Either text may be blank alone; only both together are refused.
    if (m_editOldValue->text().isEmpty() && m_editNewValue->text().isEmpty()) {
        m_editOldValue->setFocus();
        throw EKvoError(u"查找内容和替换后内容不能同时空白"_s);
    }
    QString name;
    if (Dataset) {
        for (TField* f : *Dataset->Fields()) {
            // Only the columns the list offers: a hidden field of the same label is never chosen.
            if (f->Visible() && !IsBlobType(f->DataType()) && f->DisplayLabel() == label) {
                // When two offered columns share a label, the first in field order wins.
                name = f->FieldName();
                break;
            }
        }
    }
    // The members are written only after both checks pass, so a refused OK leaves the caller's
    // values intact.
    FieldName = name;
    OldValue = m_editOldValue->text();
    NewValue = m_editNewValue->text();
    // An empty find text must match only empty values, never every value.
    if (OldValue.isEmpty()) m_checkBoxFullMatch->setChecked(true);
    // Built after the full match box may have been forced on, so that the option is included. All
    // three ticked give 1 | 2 | 4 = 7.
    TReplaceOptions o;
    if (m_checkBoxNoCase->isChecked()) o |= roNoCase;
    if (m_checkBoxFullMatch->isChecked()) o |= roFullMatch;
    if (m_checkBoxConfirm->isChecked()) o |= roConfirm;
    Options = o;
    accept();
}

void TFormSetReplace::SpeedButtonCancelClick() {
    reject();
}
