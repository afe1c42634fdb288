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
class TFrameAlertManager;
class TFrameHelpDoc;
class TFrameHelpDocManager;
class TFrameMessagesManager;
class TFrameUserManager;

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

    TDmGlobal* DmGlobal() const { return FDmGlobal; }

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
    QWidget* FrameErpManager() const { return FFrameErpManager; }
    TFrameMessagesManager* FrameMessagesManager() const;
    TFrameUserManager* FrameUserManager() const;
    QWidget* FrameCrmManager() const { return FFrameCrmManager; }
    QWidget* FrameShopManager() const { return FFrameShopManager; }
    QWidget* FrameCSManager() const { return FFrameCSManager; }
    QWidget* FrameWorkManager() const { return FFrameWorkManager; }
    TFrameAlertManager* FrameAlertManager() const;
    QWidget* FrameCloudManager() const { return FFrameCloudManager; }
    TFrameHelpDoc* FrameHelpDoc() const;
    TFrameHelpDocManager* FrameHelpDocManager() const;
    // The page most recently brought to the front.
    QWidget* FrontPage() const { return FFrontPage; }

    void StartFlashMessageButton();
    void StopFlashMessageButton();
    void TimerFlashMessageTimer();

    // The first paint: the login dialog, then the start page; a cancelled login closes the window.
    void FormPaint();
    // False until the window has been painted (the login dialog was offered).
    bool Painted() const { return !FFirstPaint; }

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

protected:
    void showEvent(QShowEvent* event) override;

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

    TDmGlobal* FDmGlobal = nullptr;
    bool FFirstPaint = true;
    QStackedWidget* FPageStack = nullptr;
    QList<QPointer<QWidget>> FPages; // creation order
    QPointer<QWidget> FFrontPage;
    QPointer<QWidget> FFrameErpManager;
    QPointer<QWidget> FFrameMessagesManager;
    QPointer<QWidget> FFrameUserManager;
    QPointer<QWidget> FFrameCrmManager;
    QPointer<QWidget> FFrameShopManager;
    QPointer<QWidget> FFrameCSManager;
    QPointer<QWidget> FFrameWorkManager;
    QPointer<QWidget> FFrameAlertManager;
    QPointer<QWidget> FFrameCloudManager;
    QPointer<QWidget> FFrameHelpDoc;
    QPointer<QWidget> FFrameHelpDocManager;
};
