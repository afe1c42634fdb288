#pragma once

// The after-sales home page "售后维修": a fixed tree of the repair desk's entries at the left and,
// beside it, the pages they open. The dashboard shows first; the bill query centre and the two
// report centres are made on first use and kept (with their filters and data) until the home page
// goes. The bill entries open a new bill of their type in its dialog. Entries the user may not
// view are greyed once, when the page is built, and cannot be chosen.

#include <QPointer>
#include <QString>
#include <QWidget>

class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
#include "erp/reports/FrameBillCenter.h"

class TFrameCSManager : public QWidget {
    Q_OBJECT
public:
    explicit TFrameCSManager(QWidget* Owner);
    ~TFrameCSManager() override;

    // Runs the entry with that caption as a click on it would and returns the page brought to the
    // front (null for the bill dialogs). An unknown caption raises "没有找到功能模块：" + caption;
    // a refused right raises its message and opens nothing.
    QWidget* OpenEntry(const QString& Caption);
    // Whether the entry can be chosen (false: greyed for want of the view right).
    bool EntryEnabled(const QString& Caption) const;

    QWidget* FrameCSBriefReport() const { return m_frameCSBriefReport; }
    TFrameBillCenter* FrameBillCenter() const { return m_frameBillCenter; }
    QWidget* FrameCSReportCenter() const { return m_frameCSReportCenter; }
    QWidget* FramePayCenter() const { return m_framePayCenter; }
    // The page in front.
    QWidget* CurrentPage() const;

private:
    void TreeViewModuleNameClick(QTreeWidgetItem* Item);
    void UpdateNodesEnabled();
    QWidget* ShowPage(QWidget* Page);
    void ShowBillCenter();

    QWidget* m_panelTreeViewContainer;
    QTreeWidget* m_treeViewModuleName;
    QStackedWidget* m_panelClient;
    QPointer<QWidget> m_frameCSBriefReport;
    QPointer<TFrameBillCenter> m_frameBillCenter;
    QPointer<QWidget> m_frameCSReportCenter;
    QPointer<QWidget> m_framePayCenter;
};
