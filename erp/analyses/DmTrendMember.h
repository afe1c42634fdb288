#pragma once

// The member trend ("会员趋势"): per item and month of a year the members registered, counted here
// from the members themselves.

#include "erp/analyses/DmTrend.h"

class TDmTrendMember : public TDmTrend {
    Q_OBJECT
public:
    explicit TDmTrendMember(QObject* Owner);
    TClientDataSet* CdsResult() const { return Rows(); }
    void Open(int Y, const QString& FieldName) override;
};
