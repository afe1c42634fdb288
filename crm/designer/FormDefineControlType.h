#pragma once

// "编辑类型": the control types valid for a column's data type (ValidItems, comma-separated), each
// with its description.

#include "crm/designer/FormDefineChoice.h"

class TFormDefineControlType : public TFormDefineChoice {
    Q_OBJECT
public:
    explicit TFormDefineControlType(QWidget* Parent);
    QString ControlType() const { return Selected(); }
    void SetControlType(const QString& Value) { Select(Value); }
    // Offers these items (in order) and keeps the selection when it is among them.
    void SetValidItems(const QString& Value);
};
