#pragma once

// The attendance home page "Wifi 考勤", made anew at every press of its button: a tree of the
// entries 初始化 (考勤区域, 班次) and 考勤 (排班计划, 考勤申请单, 考勤报表) on the left; an entry opens
// its page (made on its first click and kept while the home page lives) or the clock-in area
// dialog. No right is asked here: the pages ask theirs where they change or export data.

#include <QWidget>

class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TFrameWorkClassBrowse;
class TFrameWorkExceptionBrowse;
class TFrameWorkPlanBrowse;
class TFrameWorkStatisticCenter;

class TFrameWorkManager : public QWidget {
    Q_OBJECT
public:
    explicit TFrameWorkManager(QWidget* Owner);

    // Selects the entry of that text (letter case aside) and runs it; a group only selected, an
    // unknown text changes nothing.
    void Open(const QString& NodeText);
    // Runs the selected entry.
    void TreeViewModuleNameClick();

    QTreeWidget* TreeViewModuleName() const { return m_tree; }
    QWidget* CurrentPage() const;
    TFrameWorkClassBrowse* FrameWorkClassBrowse() const { return m_frameWorkClassBrowse; }
    TFrameWorkPlanBrowse* FrameWorkPlanBrowse() const { return m_frameWorkPlanBrowse; }
    TFrameWorkExceptionBrowse* FrameWorkExceptionBrowse() const { return m_frameWorkExceptionBrowse; }
    TFrameWorkStatisticCenter* FrameWorkStatisticCenter() const { return m_frameWorkStatisticCenter; }

private:
    void ShowWorkHostEdit();
    void ShowWorkClassBrowse();
    void ShowWorkPlanBrowse();
    void ShowWorkExceptionBrowse();
    void ShowWorkStatisticCenter();
    void BringToFront(QWidget* Page);

    QWidget* m_panelTreeViewContainer;
    QTreeWidget* m_tree;
    QStackedWidget* m_pages;
    TFrameWorkClassBrowse* m_frameWorkClassBrowse = nullptr;
    TFrameWorkPlanBrowse* m_frameWorkPlanBrowse = nullptr;
    TFrameWorkExceptionBrowse* m_frameWorkExceptionBrowse = nullptr;
    TFrameWorkStatisticCenter* m_frameWorkStatisticCenter = nullptr;
};
