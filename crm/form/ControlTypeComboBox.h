#pragma once

// "标准下拉框" (free text with a list) and "固定下拉框" (a pure list): a data-aware combo box with
// completion and 16 drop-down rows. Its items are the column's default value split at "|", each
// trimmed; an empty piece between two bars is an empty item. A read-only box is disabled.

#include "crm/form/ControlType.h"

#include <QStringList>

class TDBComboBox;

class TControlTypeComboBox : public TControlType {
    Q_OBJECT
public:
    explicit TControlTypeComboBox(QWidget* Owner);

    void SetReadOnly(bool Value) override;
    bool DropDownList() const { return m_dropDownList; }
    void SetDropDownList(bool Value);
    const QString& DefaultValue() const { return m_defaultValue; }
    void SetDefaultValue(const QString& Value);
    QStringList Items() const;

private:
    TDBComboBox* m_dbComboBox;
    QString m_defaultValue;
    bool m_dropDownList = false;
};
