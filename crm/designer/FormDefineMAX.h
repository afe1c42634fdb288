#pragma once

// "定义 MAX 函数": the aggregate dialog of that kind.

#include "crm/designer/FormDefineAggregate.h"

class TFormDefineMAX : public TFormDefineAggregate {
    Q_OBJECT
public:
    explicit TFormDefineMAX(QWidget* Parent) : TFormDefineAggregate(Parent, Max) {}
};
