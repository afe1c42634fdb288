/*
 * Joins a caption and a multi-line memo registered as the data editor; read-only is passed on to
 * the memo instead of disabling it.
 */
#include "crm/form/ControlTypeMemo.h"

#include "platform/dbctrls/DBMemo.h"

using namespace Qt::StringLiterals;

TControlTypeMemo::TControlTypeMemo(QWidget* Owner) : TControlType(Owner) {
    MakeCaptionLabel();
    m_dbMemo = new TDBMemo(this);
    m_dbMemo->setObjectName(u"DBMemo"_s);
    m_dbMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    AddPart(m_dbMemo);
    SetDataEditor(m_dbMemo);
}

void TControlTypeMemo::SetReadOnly(bool Value) {
    TControlType::SetReadOnly(Value);
    m_dbMemo->setReadOnly(Value);
}
