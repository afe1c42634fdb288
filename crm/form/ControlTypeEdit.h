#pragma once

// "单行文本框" (and every control type the builder does not know): a one-line data-aware edit.

#include "crm/form/ControlType.h"

class TDBEdit;

class TControlTypeEdit : public TControlType {
    Q_OBJECT
public:
    explicit TControlTypeEdit(QWidget* Owner);

    void SetReadOnly(bool Value) override;

private:
    TDBEdit* m_dbEdit;
};
