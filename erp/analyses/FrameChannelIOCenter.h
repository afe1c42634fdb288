#pragma once

// The channel in/out report centre "渠道进销存报表": for the chosen shops and a range, the channel
// stock at the start, placed, returned, settled and at the end per shop, customer and product,
// with the movements, statistics and a pivot.

#include "erp/reports/FrameReportCentre.h"

class TDmChannelIO;

class TFrameChannelIOCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameChannelIOCenter(QWidget* Owner);
    TDmChannelIO* DmChannelIO() const { return m_dmChannelIO; }

private:
    TDmChannelIO* m_dmChannelIO;
};
