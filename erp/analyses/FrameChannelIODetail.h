#pragma once

// The channel in/out report's tab "明细": every placement (positive), return and settlement
// (negative) of the range; a disabled product's row is red, any other return or settlement
// fuchsia; 打开 shows the row's bill.

#include "erp/reports/FrameReportPage.h"

class TDmChannelIO;

class TFrameChannelIODetail : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameChannelIODetail(QWidget* Owner);
    void SetDmChannelIO(TDmChannelIO* Module);

protected:
    void InnerBuildResult() override;
    QColor RowColor() const override;

private:
    TDmChannelIO* m_dmChannelIO = nullptr;
};
