#pragma once

#include "erp/workspace/FrameBriefPanel.h"

// 品牌占比: per product type of the month (a tab each, the best selling first), the units sold
// per brand with their shares; the pie shows the four largest brands and the rest as "其它".
class TFrameBriefProductBrand : public TFrameBriefPanel {
    Q_OBJECT
public:
    explicit TFrameBriefProductBrand(QWidget* Owner);
    void Open(int YY, int MM);

protected:
    void TabChanged(int Index) override;

private:
    int m_yy = 0, m_mm = 0;
};
