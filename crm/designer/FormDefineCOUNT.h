#pragma once

// "定义 COUNT 函数": the aggregate dialog of that kind.

#include "crm/designer/FormDefineAggregate.h"

class TFormDefineCOUNT : public TFormDefineAggregate {
    Q_OBJECT
public:
    explicit TFormDefineCOUNT(QWidget* Parent) : TFormDefineAggregate(Parent, Count) {}
};
