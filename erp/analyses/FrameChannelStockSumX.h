#pragma once

// The channel stock centre's tab "横向汇总": a cross table of the quantities held, one row per
// product and one column per shop and customer (a two-level title: the shop's band over its
// customers), with the totals and average prices. Its columns are made anew on every build.

#include "erp/analyses/FrameChannelStockPage.h"

class TFrameChannelStockSumX : public TFrameChannelStockPage {
    Q_OBJECT
public:
    explicit TFrameChannelStockSumX(QWidget* Owner);

protected:
    void InnerBuildResult() override;
    void AfterBuild() override;
};
