#pragma once

// The unique-code adjustment report's tab "明细": each replaced code with its new one; 打开 opens
// the adjustment bill at the old code.

#include "erp/reports/FrameReportPage.h"

class TDmAlterUniqueCodeHistory;

class TFrameAlterUniqueCodeHistoryDetail : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameAlterUniqueCodeHistoryDetail(QWidget* Owner);
    void SetDmAlterUniqueCodeHistory(TDmAlterUniqueCodeHistory* Module);

protected:
    void InnerBuildResult() override;
    bool InnerOpen() override;

private:
    TDmAlterUniqueCodeHistory* m_dmAlterUniqueCodeHistory = nullptr;
};
