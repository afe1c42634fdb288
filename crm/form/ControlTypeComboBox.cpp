/*
 * Fills a data-bound combo box from the column's default value and switches it between free text
 * and a pure list. The constructor starts with free text; SetDropDownList changes that later, and
 * SetDefaultValue replaces the items.
 */
#include "crm/form/ControlTypeComboBox.h"

#include "core/Global.h"
#include "platform/dbctrls/DBComboBox.h"

#include <QCompleter>

using namespace Qt::StringLiterals;

TControlTypeComboBox::TControlTypeComboBox(QWidget* Owner) : TControlType(Owner) {
    MakeCaptionLabel();
    m_dbComboBox = new TDBComboBox(this);
    m_dbComboBox->setObjectName(u"DBComboBox"_s);
    m_dbComboBox->setMaxVisibleItems(16);
    m_dbComboBox->setInsertPolicy(QComboBox::NoInsert);
    SetDropDownList(false);
    AddPart(m_dbComboBox);
    SetDataEditor(m_dbComboBox);
}

void TControlTypeComboBox::SetReadOnly(bool Value) {
    TControlType::SetReadOnly(Value);
    m_dbComboBox->setEnabled(!Value);
}

void TControlTypeComboBox::SetDropDownList(bool Value) {
    m_dropDownList = Value;
    m_dbComboBox->setFreeText(!Value);
    // QComboBox has a completer only while it is editable, so the pointer can be null for a pure
    // list.
    if (QCompleter* c = m_dbComboBox->completer()) c->setCompletionMode(QCompleter::InlineCompletion);
}

void TControlTypeComboBox::SetDefaultValue(const QString& Value) {
    m_defaultValue = Value;
    QStringList pieces;
    // For example "A | B||C" gives the items "A", "B", an empty one and "C".
    SplitToList(u"|"_s, Value, pieces);
    for (QString& p : pieces)
        p = p.trimmed();
    m_dbComboBox->setItems(pieces);
}

QStringList TControlTypeComboBox::Items() const {
    QStringList items;
    for (int i = 0; i < m_dbComboBox->count(); ++i)
        items << m_dbComboBox->itemText(i);
    return items;
}
