#pragma once

// The attendance home page "Wifi 考勤", made anew at every press of its button: a tree of the
// entries 初始化 (考勤区域, 班次) and 考勤 (排班计划, 考勤申请单, 考勤报表) on the left; an entry opens
// its page (made on its first click and kept while the home page lives) or the clock-in area
// dialog. No right is asked here: the pages ask theirs where they change or export data.

#include "toolkit/FrameHomeTree.h"

class TFrameWorkClassBrowse;
class TFrameWorkExceptionBrowse;
class TFrameWorkPlanBrowse;
class TFrameWorkStatisticCenter;

class TFrameWorkManager : public TFrameHomeTree {
    Q_OBJECT
public:
    explicit TFrameWorkManager(QWidget* Owner);

    TFrameWorkClassBrowse* FrameWorkClassBrowse() const { return m_frameWorkClassBrowse; }
    TFrameWorkPlanBrowse* FrameWorkPlanBrowse() const { return m_frameWorkPlanBrowse; }
    TFrameWorkExceptionBrowse* FrameWorkExceptionBrowse() const { return m_frameWorkExceptionBrowse; }
    TFrameWorkStatisticCenter* FrameWorkStatisticCenter() const { return m_frameWorkStatisticCenter; }

protected:
    void ShowEntry(const QString& Text) override;

private:
    void ShowWorkHostEdit();
    void ShowWorkClassBrowse();
    void ShowWorkPlanBrowse();
    void ShowWorkExceptionBrowse();
    void ShowWorkStatisticCenter();

    TFrameWorkClassBrowse* m_frameWorkClassBrowse = nullptr;
    TFrameWorkPlanBrowse* m_frameWorkPlanBrowse = nullptr;
    TFrameWorkExceptionBrowse* m_frameWorkExceptionBrowse = nullptr;
    TFrameWorkStatisticCenter* m_frameWorkStatisticCenter = nullptr;
};
