#pragma once

// "销售周期": per product brand, the average days between a unit's purchase and its retail sale,
// the industry's and the company's own.

#include "shop/FrameCloudBrands.h"

class TFrameCloudSaleAge : public TFrameCloudBrands {
    Q_OBJECT
public:
    TFrameCloudSaleAge(QWidget* Owner, TDmGlobal& Global);

protected:
    QVariant Fetch(int Year, int Month, bool Own) override;
    std::pair<qint64, qint64> Parts(TClientDataSet& Row) const override;
    double Value(qint64 First, qint64 Second) const override { return double(First) / double(Second); }
};
