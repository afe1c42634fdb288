#pragma once

// The in/out/stock report's tab "明细": every movement line of the range (out-lines negative,
// goods in transit in the depot "在途"); 打开 opens the line's bill. Lines of disabled products
// are red, out-lines fuchsia, goods in transit blue.

#include "erp/reports/FrameReportPage.h"

class TDmIO;

class TFrameIODetail : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameIODetail(QWidget* Owner);
    void SetDmIO(TDmIO* Module);

protected:
    void InnerBuildResult() override;
    QColor RowColor() const override;

private:
    TDmIO* m_dmIO = nullptr;
};
