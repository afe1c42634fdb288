#pragma once

// "数据类型": the nine data types of a column with their descriptions.

#include "crm/designer/FormDefineChoice.h"

class TFormDefineDataType : public TFormDefineChoice {
    Q_OBJECT
public:
    explicit TFormDefineDataType(QWidget* Parent);
    QString DataType() const { return Selected(); }
    void SetDataType(const QString& Value) { Select(Value); }
};
