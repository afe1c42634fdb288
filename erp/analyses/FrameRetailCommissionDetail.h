#pragma once

// The commission report's tab "明细": the lines with what each earns; lines of a negative
// profit fuchsia; 打开 shows the line's bill on its unit.

#include "erp/reports/FrameReportPage.h"

class TDmRetailCommission;

class TFrameRetailCommissionDetail : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameRetailCommissionDetail(QWidget* Owner);
    TDmRetailCommission* DmRetailCommission() const { return m_dmRetailCommission; }
    void SetDmRetailCommission(TDmRetailCommission* Module);

protected:
    void InnerBuildResult() override;
    QColor RowColor() const override;

private:
    TDmRetailCommission* m_dmRetailCommission = nullptr;
};
