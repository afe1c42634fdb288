#pragma once

// The channel in/out report's tab "汇总": per shop, customer and product the channel stock at the
// start of the range, what was placed, returned and settled in it, and the stock at its end
// (start + placed − returned − settled), in quantity and cost; movement columns that stay 0 on
// every row are hidden.

#include "erp/reports/FrameReportPage.h"

class TDmChannelIO;

class TFrameChannelIOSum : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameChannelIOSum(QWidget* Owner);
    void SetDmChannelIO(TDmChannelIO* Module);
    // The sums of the opening stock and the movements into a list of the page's fields.
    static void SumMovements(TDmChannelIO* Module, TClientDataSet* Result);

protected:
    void InnerBuildResult() override;

private:
    void HideEmptyColumns();
    TDmChannelIO* m_dmChannelIO = nullptr;
};
