#pragma once

// "排班计划": for one month, one row per shop and employee with the days of each shift and the
// total, built from the month's roster rows. The month is loaded when the page is opened, on
// 刷新 and on every step of the month bar (never on a paint); 打开 shows the current row's shop
// in the roster dialog, 新建 the user's shop in the month after the server's.

#include "toolkit/FrameBrowseBase.h"

class TClientDataSet;
class TDmWorkPlan;
class TMonthBar;

class TFrameWorkPlanBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFrameWorkPlanBrowse(QWidget* Owner);
    TDmWorkPlan* DmWorkPlan() const { return m_dmWorkPlan; }
    TClientDataSet* CdsResult() const { return m_cdsResult; }
    TMonthBar* MonthBar() const { return m_monthBar; }

    // Loads the page's month (the home page runs it on every click of its entry).
    void Open();
    void ToolButtonNewClick() override;
    // The month summary built anew from the server's rows.
    void InnerBuildResult();

protected:
    TFormEditBase* CreateEditDialog() override { return nullptr; }
    bool InnerExecEditDialog() override;
    void InnerReload() override { InnerBuildResult(); }
    // 导出 asks its right on 排班计划.
    void CheckRight(const QString& Operation) override;

private:
    // Shows the roster dialog on a shop's month; true when it saved or deleted.
    bool ExecRoster(int Y, int M, const QString& NodeId);

    TDmWorkPlan* m_dmWorkPlan;
    TClientDataSet* m_cdsResult;
    TMonthBar* m_monthBar;
    bool m_opened = false;
};
