/*
 * Joins a caption and a one-line edit; the base class gets the edit as data editor, and read-only
 * is passed on to it.
 */
#include "crm/form/ControlTypeEdit.h"

#include "platform/dbctrls/DBEdit.h"

using namespace Qt::StringLiterals;

TControlTypeEdit::TControlTypeEdit(QWidget* Owner) : TControlType(Owner) {
    MakeCaptionLabel();
    m_dbEdit = new TDBEdit(this);
    m_dbEdit->setObjectName(u"DBEdit"_s);
    AddPart(m_dbEdit);
    SetDataEditor(m_dbEdit);
}

void TControlTypeEdit::SetReadOnly(bool Value) {
    TControlType::SetReadOnly(Value);
    m_dbEdit->setReadOnly(Value);
}
