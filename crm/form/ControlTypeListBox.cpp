/*
 * Pairs a data-bound edit with a button that opens a choice dialog. SetDefaultValue prepares the
 * items, and ButtonClick hands them over with the current text and writes the answer to the field.
 */
#include "crm/form/ControlTypeListBox.h"

#include "crm/form/FormSetListBox.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/ModalSeam.h"

using namespace Qt::StringLiterals;

TControlTypeListBox::TControlTypeListBox(QWidget* Owner) : TControlType(Owner) {
    MakeCaptionLabel();
    m_dbEdit = new TDBEdit(this);
    m_dbEdit->setObjectName(u"DBEdit"_s);
    AddPart(m_dbEdit);
    m_button = MakeToolButton(this, u"ButtonSelect"_s, u"∷"_s, this, [this] { ButtonClick(); });
    m_button->setFocusPolicy(Qt::NoFocus);
    AddPart(m_button, 22);
    SetDataEditor(m_dbEdit);
}

void TControlTypeListBox::SetReadOnly(bool Value) {
    TControlType::SetReadOnly(Value);
    m_dbEdit->setReadOnly(Value);
}

void TControlTypeListBox::SetDefaultValue(const QString& Value) {
    m_defaultValue = Value;
    m_items.clear();
    // For example "A| |B" gives only "A" and "B".
    for (const QString& piece : Value.split(u'|')) {
        const QString item = piece.trimmed();
        if (!item.isEmpty()) m_items << item;
    }
}

void TControlTypeListBox::ButtonClick() {
    if (!DataSource() || DataField().trimmed().isEmpty() || ReadOnly()) return;
    TField* f = Field();
    if (!f) return;
    TFormSetListBox dialog(this);
    dialog.SetItems(m_items);
    // The edit's text is used, not the field's value, so typing not yet stored is taken along.
    dialog.SetSelected(m_dbEdit->text());
    if (ExecModal(dialog) != QDialog::Accepted) return;
    // Edit state is asked for only after OK, so a cancelled dialog leaves the record alone.
    if (!EditDataSet()) return;
    f->setAsString(dialog.Selected());
}
