#pragma once

// The 分享模板 tab of the CRM home page: the catalogue of module templates in three views, 官方模板
// (the platform's own, by field of application), 我的模板 (the company's own, which it may
// withdraw; rebuilt at every visit) and 第三方模板 (other companies', searchable).

#include <QPointer>
#include <QWidget>

class QStackedWidget;
class QTabBar;
class TFramePublishModules;

class TFramePublishCenter : public QWidget {
    Q_OBJECT
public:
    explicit TFramePublishCenter(QWidget* Owner);

    QTabBar* TabControl1() const { return m_tabControl1; }
    TFramePublishModules* OfficalView() const;
    TFramePublishModules* MyView() const;
    TFramePublishModules* OtherView() const;

    void OpenOfficalPublish();
    void OpenMyPublish();
    void OpenOtherPublish();
    void TabControl1Change();

private:
    void Show(QWidget* View);

    QTabBar* m_tabControl1;
    QStackedWidget* m_views;
    QPointer<TFramePublishModules> m_offical;
    QPointer<TFramePublishModules> m_my;
    QPointer<TFramePublishModules> m_other;
};
