#pragma once

// "毛利率": the retail gross profit rate per product brand, the industry's and the company's own
// (shown only to a user who may view both 销售报表 and 成本价).

#include "shop/FrameCloudBrands.h"

class TFrameCloudProfitRate : public TFrameCloudBrands {
    Q_OBJECT
public:
    TFrameCloudProfitRate(QWidget* Owner, TDmGlobal& Global);

protected:
    QVariant Fetch(int Year, int Month, bool Own) override;
    std::pair<qint64, qint64> Parts(TClientDataSet& Row) const override;
    double Value(qint64 First, qint64 Second) const override {
        return double(First) / double(Second) * 100.0;
    }
    bool OwnShown() const override;
};
