#pragma once

// "多行文本框": a data-aware memo with a vertical scroll bar; Enter starts a new line in it.

#include "crm/form/ControlType.h"

class TDBMemo;

class TControlTypeMemo : public TControlType {
    Q_OBJECT
public:
    explicit TControlTypeMemo(QWidget* Owner);

    void SetReadOnly(bool Value) override;

private:
    TDBMemo* m_dbMemo;
};
