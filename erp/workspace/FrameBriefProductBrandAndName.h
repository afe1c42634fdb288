#pragma once

#include "erp/workspace/FrameBriefPanel.h"

// 热销商品: per product type of the month (a tab each, the best selling first), the 20 models
// sold most; the first six as bars.
class TFrameBriefProductBrandAndName : public TFrameBriefPanel {
    Q_OBJECT
public:
    explicit TFrameBriefProductBrandAndName(QWidget* Owner);
    void Open(int YY, int MM);

protected:
    void TabChanged(int Index) override;

private:
    int m_yy = 0, m_mm = 0;
};
