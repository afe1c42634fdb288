#pragma once

// The member trend "会员趋势": the members each shop, handler or source registered by month.

#include "erp/analyses/FrameTrendCentre.h"

class TDmTrendMember;

class TFrameTrendMemberCenter : public TFrameTrendCentre {
    Q_OBJECT
public:
    explicit TFrameTrendMemberCenter(QWidget* Owner);
    TDmTrendMember* DmTrendMember() const;
};
