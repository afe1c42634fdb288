#pragma once

// "多项选择框": a data-aware edit with the button "∷" (22 pixels, no tab stop) at its right, which
// opens the multiple-choice dialog (TFormSetListBox) on the column's items (its default value split
// at "|", trimmed, empty pieces dropped) and the edit's text; OK puts the record into edit state
// and stores the chosen items joined by "; ". The button does nothing for a read-only box or one
// without a source or field.

#include "crm/form/ControlType.h"

#include <QStringList>

class QToolButton;
class TDBEdit;

class TControlTypeListBox : public TControlType {
    Q_OBJECT
public:
    explicit TControlTypeListBox(QWidget* Owner);

    void SetReadOnly(bool Value) override;
    const QString& DefaultValue() const { return m_defaultValue; }
    void SetDefaultValue(const QString& Value);
    const QStringList& Items() const { return m_items; }

    void ButtonClick();

private:
    TDBEdit* m_dbEdit;
    QToolButton* m_button;
    QStringList m_items;
    QString m_defaultValue;
};
