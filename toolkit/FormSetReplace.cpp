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
    ComboBoxFieldName = MakeNamed<QComboBox>(this, u"ComboBoxFieldName"_s);
    ComboBoxFieldName->setEditable(false);
    ComboBoxFieldName->setMaxVisibleItems(16);
    EditOldValue = MakeNamed<QLineEdit>(this, u"EditOldValue"_s);
    EditNewValue = MakeNamed<QLineEdit>(this, u"EditNewValue"_s);
    CheckBoxFullMatch = MakeNamed<QCheckBox>(this, u"CheckBoxFullMatch"_s);
    CheckBoxFullMatch->setText(u"完全匹配"_s);
    CheckBoxNoCase = MakeNamed<QCheckBox>(this, u"CheckBoxNoCase"_s);
    CheckBoxNoCase->setText(u"忽略大小写"_s);
    CheckBoxConfirm = MakeNamed<QCheckBox>(this, u"CheckBoxConfirm"_s);
    CheckBoxConfirm->setText(u"替换前进行确认"_s);
    for (QCheckBox* box : {CheckBoxFullMatch, CheckBoxNoCase, CheckBoxConfirm})
        box->setChecked(true);
    SpeedButtonOk = MakeButton(u"SpeedButtonOk"_s, u"确定"_s, [this] { SpeedButtonOkClick(); });
    SpeedButtonOk->setDefault(true);
    SpeedButtonCancel = MakeButton(u"SpeedButtonCancel"_s, u"取消"_s, [this] { SpeedButtonCancelClick(); });

    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    AddRow(form, u"列名:"_s, ComboBoxFieldName);
    AddRow(form, u"查找内容:"_s, EditOldValue);
    AddRow(form, u"替换为:"_s, EditNewValue);
    root->addLayout(form);
    root->addWidget(CheckBoxFullMatch);
    root->addWidget(CheckBoxNoCase);
    root->addWidget(CheckBoxConfirm);
    root->addLayout(ButtonRow({SpeedButtonOk, SpeedButtonCancel}));
}

void TFormSetReplace::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (!m_shown) FormShow();
}

void TFormSetReplace::FormShow() {
    m_shown = true;
    ComboBoxFieldName->clear();
    if (Dataset) {
        for (TField* f : *Dataset->Fields()) {
            if (f->Visible() && !IsBlobType(f->DataType())) ComboBoxFieldName->addItem(f->DisplayLabel());
        }
        ComboBoxFieldName->setCurrentIndex(-1);
        if (!FieldName.isEmpty()) {
            if (const TField* f = Dataset->FindField(FieldName))
                ComboBoxFieldName->setCurrentIndex(
                    ComboBoxFieldName->findText(f->DisplayLabel(), Qt::MatchExactly));
        }
    }
    EditOldValue->setText(OldValue);
    EditNewValue->setText(NewValue);
    CheckBoxNoCase->setChecked(Options.testFlag(roNoCase));
    CheckBoxFullMatch->setChecked(Options.testFlag(roFullMatch));
    CheckBoxConfirm->setChecked(Options.testFlag(roConfirm));
}

void TFormSetReplace::SpeedButtonOkClick() {
    const QString label =
        ComboBoxFieldName->currentIndex() < 0 ? QString() : ComboBoxFieldName->currentText();
    if (label.isEmpty()) {
        ComboBoxFieldName->setFocus();
        throw EKvoError(u"列名不能空白"_s);
    }
    if (EditOldValue->text().isEmpty() && EditNewValue->text().isEmpty()) {
        EditOldValue->setFocus();
        throw EKvoError(u"查找内容和替换后内容不能同时空白"_s);
    }
    QString name;
    if (Dataset) {
        for (TField* f : *Dataset->Fields()) {
            // Only the columns the list offers: a hidden field of the same label is never chosen.
            if (f->Visible() && !IsBlobType(f->DataType()) && f->DisplayLabel() == label) {
                name = f->FieldName();
                break;
            }
        }
    }
    FieldName = name;
    OldValue = EditOldValue->text();
    NewValue = EditNewValue->text();
    // An empty find text must match only empty values, never every value.
    if (OldValue.isEmpty()) CheckBoxFullMatch->setChecked(true);
    TReplaceOptions o;
    if (CheckBoxNoCase->isChecked()) o |= roNoCase;
    if (CheckBoxFullMatch->isChecked()) o |= roFullMatch;
    if (CheckBoxConfirm->isChecked()) o |= roConfirm;
    Options = o;
    accept();
}

void TFormSetReplace::SpeedButtonCancelClick() {
    reject();
}
