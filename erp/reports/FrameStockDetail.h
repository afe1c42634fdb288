#pragma once

// The stock centre's tab "库存明细": one row per batch still held, with its cost and assessment
// prices, its ages since the head office's and the shop's in-date, the product's age ceiling
// (batches at or past it drawn red) and the in-bill it came with, which 打开 opens. Its rows are
// those the centre's statistics and pivot read.

#include "erp/reports/FrameStockPage.h"

class TFrameStockDetail : public TFrameStockPage {
    Q_OBJECT
public:
    explicit TFrameStockDetail(QWidget* Owner);

protected:
    void InnerBuildResult() override;
    void AfterBuild() override;
    bool InnerOpen() override;
};
