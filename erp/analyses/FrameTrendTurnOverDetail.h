#pragma once

// The turnover trend's tab "明细": start, end and average stock, sales cost and turnover per item
// and month, as the module computed them.

#include "erp/analyses/FrameTrendDetail.h"

class TFrameTrendTurnOverDetail : public TFrameTrendDetail {
    Q_OBJECT
public:
    explicit TFrameTrendTurnOverDetail(QWidget* Owner);
};
