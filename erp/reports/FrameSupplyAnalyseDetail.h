#pragma once

// The replenishment plan's tab "汇总": the plan's rows per shop and product, the units to order
// and the units in excess summed.

#include "erp/reports/FrameReportPage.h"

class TDmSupplyAnalyse;

class TFrameSupplyAnalyseDetail : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameSupplyAnalyseDetail(QWidget* Owner);
    void SetDmSupplyAnalyse(TDmSupplyAnalyse* Module);

protected:
    void InnerBuildResult() override;
    // The units to order in bold blue, the units in excess in red.
    void StyleCell(TGridCanvas& Canvas, const TColumn* Column) const override;

private:
    TDmSupplyAnalyse* m_dmSupplyAnalyse = nullptr;
};
