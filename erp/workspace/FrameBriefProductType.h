#pragma once

#include "erp/workspace/FrameBriefPanel.h"

// 类别占比: the month's sales per product type with their shares; the pie shows the four
// largest types and the rest as "其它".
class TFrameBriefProductType : public TFrameBriefPanel {
    Q_OBJECT
public:
    explicit TFrameBriefProductType(QWidget* Owner);
    void Open(int YY, int MM);
};
