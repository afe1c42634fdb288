#pragma once

// "选择列的统计方式": how a combined report shows a chosen number or date column: 无, 合计, 平均,
// 最大, 最小 for numbers; 无, 最大, 最小 for dates; only 无 otherwise. However it closes, CalcType
// is the item selected.

#include "crm/designer/FormDefineChoice.h"
#include "platform/data/DataTypes.h"

class TFormDefineCalculateType : public TFormDefineChoice {
    Q_OBJECT
public:
    explicit TFormDefineCalculateType(QWidget* Parent);
    void SetFieldType(TFieldType Value);
    QString CalcType() const { return Selected(); }
};
