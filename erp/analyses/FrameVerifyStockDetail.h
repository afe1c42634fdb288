#pragma once

// The stock-take page's tab "明细": the comparison's rows grouped by state, differences drawn red,
// with 排序 and 导出.

#include "erp/reports/FrameReportPage.h"

class TDmVerifyStock;

class TFrameVerifyStockDetail : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameVerifyStockDetail(QWidget* Owner);
    void SetDmVerifyStock(TDmVerifyStock* Module);

protected:
    void InnerBuildResult() override;
    QColor RowColor() const override;

private:
    TDmVerifyStock* m_dmVerifyStock = nullptr;
};
