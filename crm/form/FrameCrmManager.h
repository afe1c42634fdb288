#pragma once

// The CRM home page (the toolbar's 自定义OA): a tab strip over the centres, each made on its first
// visit — 数据管理 (the data centre), 模板设计, 审批流程 (administrators only) and 分享模板. Entering
// the design tab throws the data and flow centres away and entering the flow tab the data centre,
// so they show the design as changed. The module last opened is kept for the user on the server.

#include "crm/form/FrameDataCenter.h"
#include "crm/form/FrameFlowCenter.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QStackedWidget;
class QTabBar;

class TFrameCrmManager : public QWidget {
    Q_OBJECT
public:
    explicit TFrameCrmManager(QWidget* Owner);
    ~TFrameCrmManager() override;

    QTabBar* TabSet1() const { return m_tabSet1; }
    TFrameDataCenter* FrameDataCenter() const { return m_frameDataCenter; }
    QWidget* FrameDesignCenter() const { return m_frameDesignCenter; }
    TFrameFlowCenter* FrameFlowCenter() const { return m_frameFlowCenter; }
    QWidget* FramePublishCenter() const { return m_framePublishCenter; }

    // Opens the centre of the tab NewTab (by its caption); a refusal leaves the tab as it was.
    void TabSet1Change(int NewTab);
    // Selects a tab and opens its centre (also the tab already selected, as on the first paint).
    void SelectTab(int Index);
    const QString& LastActiveNodeText() const { return m_lastActiveNodeText; }
    // Kept in the page; a name (not an empty one) is also stored for the user.
    void SetLastActiveNodeText(const QString& Value);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QString StoredNodeText();
    void CheckAdministrator();
    void Show(QWidget* Centre);

    QTabBar* m_tabSet1;
    QStackedWidget* m_centres;
    QPointer<TFrameDataCenter> m_frameDataCenter;
    QPointer<QWidget> m_frameDesignCenter;
    QPointer<TFrameFlowCenter> m_frameFlowCenter;
    QPointer<QWidget> m_framePublishCenter;
    QString m_lastActiveNodeText;
    bool m_firstPaint = true;
    bool m_changing = false;
};
