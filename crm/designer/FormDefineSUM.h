#pragma once

// "定义 SUM 函数": the aggregate dialog of that kind.

#include "crm/designer/FormDefineAggregate.h"

class TFormDefineSUM : public TFormDefineAggregate {
    Q_OBJECT
public:
    explicit TFormDefineSUM(QWidget* Parent) : TFormDefineAggregate(Parent, Sum) {}
};
