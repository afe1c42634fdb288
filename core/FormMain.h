#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QMenu;
class QAction;
class QStackedWidget;
class QTimer;
class QToolButton;
class TDmGlobal;
class TFrameHelpDoc;
class TFrameHelpDocManager;
class TFrameMessagesManager;

// Name and state ("启用"/"禁用") of a shop, as the shop cache knows it.
struct TNodeFacts {
    QString Name;
    QString State;
};

// The main window: a title bar with the login facts and small text buttons, a toolbar of large
// buttons that each bring a page to the front, and the pages below it (the messages page docks at
// the right edge beside them).
class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    // FormCreate: creates the global login object.
    explicit TFormMain(QWidget* parent = nullptr);
    // FormDestroy: frees the pages (last created first), then the global login object.
    ~TFormMain() override;

    // The main window while it exists (the push channel and the tray reach it through this).
    static TFormMain* Instance();

    // How the "进销存" and "售后维修" buttons learn the user's shop name and state; the program
    // entry sets it to the shop cache. Without it the shop counts as "启用" with an empty name.
    static void SetNodeFactsProvider(std::function<TNodeFacts(TDmGlobal&, const QString& NodeId)> Provider);

    TDmGlobal* DmGlobal() const { return m_dmGlobal; }

    // Title bar.
    QFrame* PanelTitle = nullptr;
    QLabel* LabelLoginInfo = nullptr;
    QLabel* LabelUserNodeName = nullptr;
    QToolButton* SpeedButtonFeedBack = nullptr;
    QToolButton* SpeedButtonQQ = nullptr;
    QToolButton* SpeedButtonHelpDoc = nullptr;
    QToolButton* SpeedButtonOther = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButtonPay = nullptr;
    QMenu* PopupMenuOther = nullptr;
    QAction* MOnlineUser = nullptr;
    QAction* MEventLog = nullptr;
    QAction* MChangePassword = nullptr;
    QAction* MResetSaPassword = nullptr;
    QMenu* PopupMenuPay = nullptr;
    QAction* MPaySms = nullptr;

    // Toolbar.
    QFrame* PanelToolBar = nullptr;
    QToolButton* SpeedButtonErpManager = nullptr;
    QToolButton* SpeedButtonMessageManager = nullptr;
    QToolButton* SpeedButtonPermissionManager = nullptr;
    QToolButton* SpeedButtonCrmManager = nullptr;
    QToolButton* SpeedButtonShopManager = nullptr;
    QToolButton* SpeedButtonCSManager = nullptr;
    QToolButton* SpeedButtonWork = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButtonAlterManager = nullptr;
    QToolButton* SpeedButtonCloudManager = nullptr;

    // The client area the pages fill, and the right edge the messages page docks at.
    QWidget* PanelClient = nullptr;
    QWidget* PanelMessages = nullptr;

    QTimer* TimerFlashMessage = nullptr;

    // The pages (null until created).
    QWidget* FrameErpManager() const { return m_frameErpManager; }
    TFrameMessagesManager* FrameMessagesManager() const;
    QWidget* FrameUserManager() const;
    QWidget* FrameCrmManager() const { return m_frameCrmManager; }
    QWidget* FrameShopManager() const { return m_frameShopManager; }
    QWidget* FrameCSManager() const { return m_frameCSManager; }
    QWidget* FrameWorkManager() const { return m_frameWorkManager; }
    QWidget* FrameAlertManager() const;
    QWidget* FrameCloudManager() const { return m_frameCloudManager; }
    TFrameHelpDoc* FrameHelpDoc() const;
    TFrameHelpDocManager* FrameHelpDocManager() const;
    // The page most recently brought to the front.
    QWidget* FrontPage() const { return m_frontPage; }

    void StartFlashMessageButton();
    void StopFlashMessageButton();
    void TimerFlashMessageTimer();

    // The first paint: the login dialog, then the start page; a cancelled login closes the window.
    void FormPaint();
    // False until the window has been painted (the login dialog was offered).
    bool Painted() const { return !m_firstPaint; }

    void SpeedButtonErpManagerClick();
    void SpeedButtonMessageManagerClick();
    void SpeedButtonPermissionManagerClick();
    void SpeedButtonCrmManagerClick();
    void SpeedButtonShopManagerClick();
    void SpeedButtonCSManagerClick();
    void SpeedButtonWorkClick();
    void SpeedButton2Click();
    void SpeedButtonAlterManagerClick();
    void SpeedButtonCloudManagerClick();
    void SpeedButtonHelpDocClick();
    void SpeedButtonFeedBackClick();
    void SpeedButtonQQClick();
    void SpeedButton1Click();
    void MOnlineUserClick();
    void MEventLogClick();
    void MChangePasswordClick();
    void MResetSaPasswordClick();
    void MPaySmsClick();

    // Every open page holding unsaved work is asked about it, as a dialog's close asks; false
    // when the user stays (the window's X, and whatever else leaves the pages, asks this first).
    bool CanClosePages();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QToolButton* MakeToolButton(const QString& Name, const QString& Caption, const QColor& Color);
    QToolButton* MakeTitleButton(const QString& Name, const QString& Caption);
    // Hourglass and a disabled toolbar around a page action, restored on every way out.
    void ToolbarAction(const std::function<void()>& Action);
    QWidget* CreatePage(const QString& ClassName);
    void BringToFront(QWidget* Page);
    void FreePage(QPointer<QWidget>& Page);
    void ShowUserNode(bool CheckState);
    void RequireAdministrator() const;
    void ShowRegisteredDialog(const QString& ClassName);

    TDmGlobal* m_dmGlobal = nullptr;
    bool m_firstPaint = true;
    QStackedWidget* m_pageStack = nullptr;
    QList<QPointer<QWidget>> m_pages; // creation order
    QPointer<QWidget> m_frontPage;
    QPointer<QWidget> m_frameErpManager;
    QPointer<QWidget> m_frameMessagesManager;
    QPointer<QWidget> m_frameUserManager;
    QPointer<QWidget> m_frameCrmManager;
    QPointer<QWidget> m_frameShopManager;
    QPointer<QWidget> m_frameCSManager;
    QPointer<QWidget> m_frameWorkManager;
    QPointer<QWidget> m_frameAlertManager;
    QPointer<QWidget> m_frameCloudManager;
    QPointer<QWidget> m_frameHelpDoc;
    QPointer<QWidget> m_frameHelpDocManager;
};
