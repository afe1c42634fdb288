#include "core/FormMain.h"

#include "core/DmGlobal.h"
#include "core/FormLogin.h"
#include "core/FrameAlertManager.h"
#include "core/FrameHelpDoc.h"
#include "core/FrameHelpDocManager.h"
#include "core/FrameMessagesManager.h"
#include "core/FrameUserManager.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/PageRegistry.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/system/FileVersion.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "platform/ui/WindowNotice.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kRootNodeId = QStringLiteral("{88888888-8888-8888-8888-888888888888}");

TFormMain*& instance() {
    static TFormMain* s = nullptr;
    return s;
}

std::function<TNodeFacts(TDmGlobal&, const QString&)>& nodeFactsProvider() {
    static std::function<TNodeFacts(TDmGlobal&, const QString&)> s;
    return s;
}

// The toolbar pictures: a rounded tile in the button's colour with the caption's first character.
QIcon makeTileIcon(const QString& Caption, const QColor& Color) {
    QIcon icon;
    for (int size : {32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
        p.fillPath(path, Color);
        QFont f = p.font();
        f.setPixelSize(size * 9 / 16);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, Caption.left(1));
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

void popupBelow(QToolButton* button, QMenu* menu) {
    // 10 pixels right of the button's left edge, at its bottom.
    menu->popup(button->mapToGlobal(QPoint(10, button->height())));
}

} // namespace

TFormMain* TFormMain::Instance() { return instance(); }

void TFormMain::SetNodeFactsProvider(std::function<TNodeFacts(TDmGlobal&, const QString&)> Provider) {
    nodeFactsProvider() = std::move(Provider);
}

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FormMain"));
    instance() = this;
    setMinimumSize(600, 300);
    setWindowTitle(ApplicationTitle() + QStringLiteral("  ") +
                   GetFileVersionText(QCoreApplication::applicationFilePath()));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("PanelMain"));
    setCentralWidget(central);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Title bar.
    PanelTitle = new QFrame(central);
    PanelTitle->setObjectName(QStringLiteral("PanelTitle"));
    PanelTitle->setStyleSheet(QStringLiteral("#PanelTitle { background: #2d6fb7; } #PanelTitle QLabel { color: white; }"
                                             " #PanelTitle QToolButton { color: white; border: none; padding: 2px 6px; }"
                                             " #PanelTitle QToolButton:hover { text-decoration: underline; }"
                                             " #PanelTitle QToolButton::menu-indicator { image: none; }"));
    auto* title = new QHBoxLayout(PanelTitle);
    title->setContentsMargins(10, 4, 10, 4);
    LabelLoginInfo = new QLabel(PanelTitle);
    LabelLoginInfo->setObjectName(QStringLiteral("LabelLoginInfo"));
    QFont bold = LabelLoginInfo->font();
    bold.setBold(true);
    LabelLoginInfo->setFont(bold);
    LabelUserNodeName = new QLabel(PanelTitle);
    LabelUserNodeName->setObjectName(QStringLiteral("LabelUserNodeName"));
    title->addWidget(LabelLoginInfo);
    title->addSpacing(16);
    title->addWidget(LabelUserNodeName);
    title->addStretch(1);
    SpeedButtonFeedBack = MakeTitleButton(QStringLiteral("SpeedButtonFeedBack"), QStringLiteral("意见反馈"));
    SpeedButtonQQ = MakeTitleButton(QStringLiteral("SpeedButtonQQ"), QStringLiteral("在线客服"));
    SpeedButtonHelpDoc = MakeTitleButton(QStringLiteral("SpeedButtonHelpDoc"), QStringLiteral("帮助文档"));
    SpeedButtonOther = MakeTitleButton(QStringLiteral("SpeedButtonOther"), QStringLiteral("其它功能"));
    SpeedButton1 = MakeTitleButton(QStringLiteral("SpeedButton1"), QStringLiteral("教学视频"));
    SpeedButtonPay = MakeTitleButton(QStringLiteral("SpeedButtonPay"), QStringLiteral("充值"));
    for (QToolButton* b : {SpeedButtonFeedBack, SpeedButtonQQ, SpeedButtonHelpDoc, SpeedButtonOther, SpeedButton1,
                           SpeedButtonPay})
        title->addWidget(b);

    PopupMenuOther = new QMenu(this);
    PopupMenuOther->setObjectName(QStringLiteral("PopupMenuOther"));
    MOnlineUser = PopupMenuOther->addAction(QStringLiteral("在线用户"));
    MOnlineUser->setObjectName(QStringLiteral("MOnlineUser"));
    MEventLog = PopupMenuOther->addAction(QStringLiteral("操作日志"));
    MEventLog->setObjectName(QStringLiteral("MEventLog"));
    PopupMenuOther->addSeparator();
    MChangePassword = PopupMenuOther->addAction(QStringLiteral("更改密码"));
    MChangePassword->setObjectName(QStringLiteral("MChangePassword"));
    MResetSaPassword = PopupMenuOther->addAction(QStringLiteral("重置管理员密码"));
    MResetSaPassword->setObjectName(QStringLiteral("MResetSaPassword"));
    PopupMenuPay = new QMenu(this);
    PopupMenuPay->setObjectName(QStringLiteral("PopupMenuPay"));
    MPaySms = PopupMenuPay->addAction(QStringLiteral("短信充值"));
    MPaySms->setObjectName(QStringLiteral("MPaySms"));

    // Toolbar.
    PanelToolBar = new QFrame(central);
    PanelToolBar->setObjectName(QStringLiteral("PanelToolBar"));
    PanelToolBar->setStyleSheet(QStringLiteral("#PanelToolBar { background: #f3f6fa; border-bottom: 1px solid #d5dde8; }"
                                               " #PanelToolBar QToolButton { border: none; padding: 4px 8px; }"
                                               " #PanelToolBar QToolButton:hover { background: #dfe9f5; }"));
    auto* tools = new QHBoxLayout(PanelToolBar);
    tools->setContentsMargins(8, 4, 8, 4);
    tools->setSpacing(2);
    SpeedButtonErpManager = MakeToolButton(QStringLiteral("SpeedButtonErpManager"), QStringLiteral("进销存"), QColor(0x2d, 0x6f, 0xb7));
    SpeedButtonMessageManager = MakeToolButton(QStringLiteral("SpeedButtonMessageManager"), QStringLiteral("消息"), QColor(0xe0, 0x8e, 0x0b));
    SpeedButtonPermissionManager = MakeToolButton(QStringLiteral("SpeedButtonPermissionManager"), QStringLiteral("用户权限"), QColor(0x6b, 0x4f, 0xbb));
    SpeedButtonCrmManager = MakeToolButton(QStringLiteral("SpeedButtonCrmManager"), QStringLiteral("自定义OA"), QColor(0x1a, 0x93, 0x6f));
    SpeedButtonShopManager = MakeToolButton(QStringLiteral("SpeedButtonShopManager"), QStringLiteral("微商城"), QColor(0xd9, 0x48, 0x3b));
    SpeedButtonCSManager = MakeToolButton(QStringLiteral("SpeedButtonCSManager"), QStringLiteral("售后维修"), QColor(0x8a, 0x6d, 0x3b));
    SpeedButtonWork = MakeToolButton(QStringLiteral("SpeedButtonWork"), QStringLiteral("Wifi 考勤"), QColor(0x00, 0x8b, 0xa3));
    SpeedButton2 = MakeToolButton(QStringLiteral("SpeedButton2"), QStringLiteral("手机星笺"), QColor(0x55, 0x8b, 0x2f));
    SpeedButtonAlterManager = MakeToolButton(QStringLiteral("SpeedButtonAlterManager"), QStringLiteral("事件提醒"), QColor(0xc2, 0x18, 0x5b));
    SpeedButtonCloudManager = MakeToolButton(QStringLiteral("SpeedButtonCloudManager"), QStringLiteral("大数据"), QColor(0x30, 0x3f, 0x9f));
    // "Wifi 考勤" shows its picture's letter in upper case.
    SpeedButtonWork->setIcon(makeTileIcon(QStringLiteral("W"), QColor(0x00, 0x8b, 0xa3)));
    for (QToolButton* b : {SpeedButtonErpManager, SpeedButtonMessageManager, SpeedButtonPermissionManager,
                           SpeedButtonCrmManager, SpeedButtonShopManager, SpeedButtonCSManager, SpeedButtonWork,
                           SpeedButton2, SpeedButtonAlterManager, SpeedButtonCloudManager})
        tools->addWidget(b);
    tools->addStretch(1);

    // Client area: the pages, and the messages page docked at the right.
    PanelClient = new QWidget(central);
    PanelClient->setObjectName(QStringLiteral("PanelClient"));
    auto* client = new QHBoxLayout(PanelClient);
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);
    FPageStack = new QStackedWidget(PanelClient);
    FPageStack->setObjectName(QStringLiteral("PanelPages"));
    PanelMessages = new QWidget(PanelClient);
    PanelMessages->setObjectName(QStringLiteral("PanelMessages"));
    PanelMessages->setMinimumWidth(360);
    PanelMessages->setMaximumWidth(420);
    PanelMessages->hide();
    client->addWidget(FPageStack, 1);
    client->addWidget(PanelMessages);

    root->addWidget(PanelTitle);
    root->addWidget(PanelToolBar);
    root->addWidget(PanelClient, 1);

    TimerFlashMessage = new QTimer(this);
    TimerFlashMessage->setObjectName(QStringLiteral("TimerFlashMessage"));
    TimerFlashMessage->setInterval(500);
    connect(TimerFlashMessage, &QTimer::timeout, this, &TFormMain::TimerFlashMessageTimer);

    ConnectGuarded(SpeedButtonErpManager, &QToolButton::clicked, this, &TFormMain::SpeedButtonErpManagerClick);
    ConnectGuarded(SpeedButtonMessageManager, &QToolButton::clicked, this, &TFormMain::SpeedButtonMessageManagerClick);
    ConnectGuarded(SpeedButtonPermissionManager, &QToolButton::clicked, this, &TFormMain::SpeedButtonPermissionManagerClick);
    ConnectGuarded(SpeedButtonCrmManager, &QToolButton::clicked, this, &TFormMain::SpeedButtonCrmManagerClick);
    ConnectGuarded(SpeedButtonShopManager, &QToolButton::clicked, this, &TFormMain::SpeedButtonShopManagerClick);
    ConnectGuarded(SpeedButtonCSManager, &QToolButton::clicked, this, &TFormMain::SpeedButtonCSManagerClick);
    ConnectGuarded(SpeedButtonWork, &QToolButton::clicked, this, &TFormMain::SpeedButtonWorkClick);
    ConnectGuarded(SpeedButton2, &QToolButton::clicked, this, &TFormMain::SpeedButton2Click);
    ConnectGuarded(SpeedButtonAlterManager, &QToolButton::clicked, this, &TFormMain::SpeedButtonAlterManagerClick);
    ConnectGuarded(SpeedButtonCloudManager, &QToolButton::clicked, this, &TFormMain::SpeedButtonCloudManagerClick);
    ConnectGuarded(SpeedButtonHelpDoc, &QToolButton::clicked, this, &TFormMain::SpeedButtonHelpDocClick);
    ConnectGuarded(SpeedButtonFeedBack, &QToolButton::clicked, this, &TFormMain::SpeedButtonFeedBackClick);
    ConnectGuarded(SpeedButtonQQ, &QToolButton::clicked, this, &TFormMain::SpeedButtonQQClick);
    ConnectGuarded(SpeedButton1, &QToolButton::clicked, this, &TFormMain::SpeedButton1Click);
    ConnectGuarded(SpeedButtonOther, &QToolButton::clicked, this, [this] { popupBelow(SpeedButtonOther, PopupMenuOther); });
    ConnectGuarded(SpeedButtonPay, &QToolButton::clicked, this, [this] { popupBelow(SpeedButtonPay, PopupMenuPay); });
    ConnectGuarded(MOnlineUser, &QAction::triggered, this, &TFormMain::MOnlineUserClick);
    ConnectGuarded(MEventLog, &QAction::triggered, this, &TFormMain::MEventLogClick);
    ConnectGuarded(MChangePassword, &QAction::triggered, this, &TFormMain::MChangePasswordClick);
    ConnectGuarded(MResetSaPassword, &QAction::triggered, this, &TFormMain::MResetSaPasswordClick);
    ConnectGuarded(MPaySms, &QAction::triggered, this, &TFormMain::MPaySmsClick);

    // FormCreate.
    TimerFlashMessage->stop();
    LabelLoginInfo->setText(QStringLiteral("未登录"));
    LabelUserNodeName->clear();
    FFirstPaint = true;
    FDmGlobal = new TDmGlobal(this);
}

TFormMain::~TFormMain() {
    TimerFlashMessage->stop();
    // Pages first, the last created first; an error while freeing one does not stop the others.
    for (auto it = FPages.rbegin(); it != FPages.rend(); ++it) {
        try {
            delete it->data();
        } catch (...) {
        }
    }
    FPages.clear();
    try {
        delete FDmGlobal;
    } catch (...) {
    }
    FDmGlobal = nullptr;
    if (instance() == this)
        instance() = nullptr;
}

QToolButton* TFormMain::MakeToolButton(const QString& Name, const QString& Caption, const QColor& Color) {
    auto* b = new QToolButton(PanelToolBar);
    b->setObjectName(Name);
    b->setText(Caption);
    b->setIcon(makeTileIcon(Caption, Color));
    b->setIconSize(QSize(36, 36));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    // Wide enough for the longest caption, so a flashing caption does not move the others.
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("Wifi 考勤")) + 24);
    return b;
}

QToolButton* TFormMain::MakeTitleButton(const QString& Name, const QString& Caption) {
    auto* b = new QToolButton(PanelTitle);
    b->setObjectName(Name);
    b->setText(Caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

TFrameMessagesManager* TFormMain::FrameMessagesManager() const {
    return qobject_cast<TFrameMessagesManager*>(FFrameMessagesManager.data());
}
TFrameUserManager* TFormMain::FrameUserManager() const {
    return qobject_cast<TFrameUserManager*>(FFrameUserManager.data());
}
TFrameAlertManager* TFormMain::FrameAlertManager() const {
    return qobject_cast<TFrameAlertManager*>(FFrameAlertManager.data());
}
TFrameHelpDoc* TFormMain::FrameHelpDoc() const { return qobject_cast<TFrameHelpDoc*>(FFrameHelpDoc.data()); }
TFrameHelpDocManager* TFormMain::FrameHelpDocManager() const {
    return qobject_cast<TFrameHelpDocManager*>(FFrameHelpDocManager.data());
}

void TFormMain::StartFlashMessageButton() {
    TimerFlashMessage->start();
    TimerFlashMessageTimer();
}

void TFormMain::StopFlashMessageButton() {
    TimerFlashMessage->stop();
    SpeedButtonMessageManager->setText(QStringLiteral("消息"));
}

void TFormMain::TimerFlashMessageTimer() {
    if (!SpeedButtonMessageManager->text().isEmpty())
        SpeedButtonMessageManager->setText(QString());
    else
        SpeedButtonMessageManager->setText(QStringLiteral("消息"));
    FlashWindow(this);
}

void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (FFirstPaint)
        QTimer::singleShot(0, this, [this] { RunGuarded([this] { FormPaint(); }); });
}

void TFormMain::FormPaint() {
    if (!FFirstPaint)
        return;
    FFirstPaint = false;
    bool signedIn = false;
    {
        TFormLogin login(FDmGlobal, this);
        signedIn = ExecModal(login) == QDialog::Accepted;
    }
    if (!signedIn) {
        close();
        return;
    }
    LabelLoginInfo->setText(FDmGlobal->EmployeeName() + QStringLiteral("  ") + FDmGlobal->CompanyName());
    if (!FFrameHelpDoc) {
        auto* page = new TFrameHelpDoc(FDmGlobal, FPageStack);
        FFrameHelpDoc = page;
        FPages.append(FFrameHelpDoc);
        FPageStack->addWidget(page);
        BringToFront(page);
        // A start page that cannot be fetched is reported; the workspace is there all the same.
        RunGuarded([page] { page->Open(QStringLiteral("首页")); });
    }
    BringToFront(FFrameHelpDoc);
}

void TFormMain::ToolbarAction(const std::function<void()>& Action) {
    THourGlass hourGlass({PanelToolBar});
    Action();
}

QWidget* TFormMain::CreatePage(const QString& ClassName) {
    QWidget* page = TPageRegistry::Create(ClassName, FPageStack);
    if (!page)
        throw EKvoError(QStringLiteral("本版本尚未提供该页面：") + ClassName);
    FPages.append(QPointer<QWidget>(page));
    FPageStack->addWidget(page);
    return page;
}

void TFormMain::BringToFront(QWidget* Page) {
    if (!Page)
        return;
    if (Page->parentWidget() == PanelMessages) {
        PanelMessages->show();
        Page->show();
        Page->raise();
    } else {
        FPageStack->setCurrentWidget(Page);
        Page->raise();
    }
    FFrontPage = Page;
}

void TFormMain::FreePage(QPointer<QWidget>& Page) {
    if (!Page)
        return;
    QWidget* old = Page.data();
    Page.clear();
    FPages.removeAll(QPointer<QWidget>(old));
    if (FFrontPage == old)
        FFrontPage.clear();
    delete old;
}

void TFormMain::ShowUserNode(bool CheckState) {
    const QString nodeId = FDmGlobal->NodeId();
    TNodeFacts facts;
    if (nodeFactsProvider()) {
        facts = nodeFactsProvider()(*FDmGlobal, nodeId);
    } else if (!nodeId.isEmpty()) {
        // Until the shop cache exists: the shop's row straight from the server.
        TClientDataSet cds;
        cds.setData(UnpackVariant(FDmGlobal->RIOErpWeb()->GetAddressBook(
                                      FDmGlobal->LoginId(), QStringLiteral("下属门店"),
                                      QStringLiteral("(AddressBookId = '") + QString(nodeId).replace(QStringLiteral("'"), QStringLiteral("''")) +
                                          QStringLiteral("')"),
                                      QString()))
                        .toByteArray());
        if (!cds.IsEmpty()) {
            facts.Name = cds.FieldByName(QStringLiteral("AddressBookName"))->AsString();
            facts.State = cds.FieldByName(QStringLiteral("State"))->AsString();
        }
    }
    LabelUserNodeName->setText(facts.Name);
    if (CheckState && nodeId.compare(kRootNodeId, Qt::CaseInsensitive) != 0 && facts.State != QStringLiteral("启用"))
        throw EKvoError(QStringLiteral("下属门店已被禁用: ") + facts.Name);
}

void TFormMain::RequireAdministrator() const {
    if (!FDmGlobal->IsSa() && !FDmGlobal->IsAssistant())
        throw EKvoError(QStringLiteral("没有管理员的权限"));
}

void TFormMain::ShowRegisteredDialog(const QString& ClassName) {
    if (!TPageRegistry::ShowDialog(ClassName, this))
        ShowMessage(QStringLiteral("本版本尚未提供该功能。"));
}

void TFormMain::SpeedButtonErpManagerClick() {
    ToolbarAction([this] {
        ShowUserNode(true);
        if (!FFrameErpManager)
            FFrameErpManager = CreatePage(QStringLiteral("TFrameErpManager"));
        BringToFront(FFrameErpManager);
        TPageRegistry::Open(QStringLiteral("TFrameErpManager"), FFrameErpManager);
    });
}

void TFormMain::SpeedButtonCSManagerClick() {
    ToolbarAction([this] {
        if (FDmGlobal->NodeId().isEmpty())
            throw EKvoError(QStringLiteral("请先让管理员为你设置售后的权限"));
        ShowUserNode(true);
        if (!FFrameCSManager)
            FFrameCSManager = CreatePage(QStringLiteral("TFrameCSManager"));
        BringToFront(FFrameCSManager);
    });
}

void TFormMain::SpeedButtonPermissionManagerClick() {
    ToolbarAction([this] {
        RequireAdministrator();
        if (!FFrameUserManager) {
            auto* page = new TFrameUserManager(FPageStack);
            FFrameUserManager = page;
            FPages.append(FFrameUserManager);
            FPageStack->addWidget(page);
        }
        FrameUserManager()->Open();
        BringToFront(FFrameUserManager);
    });
}

void TFormMain::SpeedButtonCrmManagerClick() {
    ToolbarAction([this] {
        if (!FFrameCrmManager)
            FFrameCrmManager = CreatePage(QStringLiteral("TFrameCrmManager"));
        BringToFront(FFrameCrmManager);
    });
}

void TFormMain::SpeedButtonShopManagerClick() {
    ToolbarAction([this] {
        if (!FFrameShopManager) {
            FFrameShopManager = CreatePage(QStringLiteral("TFrameShopManager"));
            TPageRegistry::Open(QStringLiteral("TFrameShopManager"), FFrameShopManager, QString());
        }
        BringToFront(FFrameShopManager);
    });
}

void TFormMain::SpeedButtonCloudManagerClick() {
    ToolbarAction([this] {
        if (!FFrameCloudManager) {
            FFrameCloudManager = CreatePage(QStringLiteral("TFrameCloudManager"));
            TPageRegistry::Open(QStringLiteral("TFrameCloudManager"), FFrameCloudManager);
        }
        BringToFront(FFrameCloudManager);
    });
}

void TFormMain::SpeedButtonWorkClick() {
    ToolbarAction([this] {
        FreePage(FFrameWorkManager);
        FFrameWorkManager = CreatePage(QStringLiteral("TFrameWorkManager"));
        BringToFront(FFrameWorkManager);
    });
}

void TFormMain::SpeedButtonAlterManagerClick() {
    ToolbarAction([this] {
        FreePage(FFrameAlertManager);
        auto* page = new TFrameAlertManager(FPageStack);
        FFrameAlertManager = page;
        FPages.append(FFrameAlertManager);
        FPageStack->addWidget(page);
        page->Open();
        BringToFront(page);
    });
}

void TFormMain::SpeedButtonMessageManagerClick() {
    ToolbarAction([this] {
        StopFlashMessageButton();
        FreePage(FFrameMessagesManager);
        auto* page = new TFrameMessagesManager(PanelMessages);
        page->hide();
        FFrameMessagesManager = page;
        FPages.append(FFrameMessagesManager);
        page->Open();
        bool withO2O = false;
        if (!FDmGlobal->LoginId().isEmpty())
            withO2O = FDmGlobal->RIOErpWeb()->GetO2OAssistant(FDmGlobal->LoginId())
                          .compare(FDmGlobal->EmployeeName(), Qt::CaseInsensitive) == 0;
        page->OpenUnreadConversations(withO2O);
        page->show();
        BringToFront(page);
    });
}

void TFormMain::SpeedButtonHelpDocClick() {
    ToolbarAction([this] {
        if (!FFrameHelpDocManager) {
            auto* page = new TFrameHelpDocManager(FDmGlobal, FPageStack);
            FFrameHelpDocManager = page;
            FPages.append(FFrameHelpDocManager);
            FPageStack->addWidget(page);
        }
        BringToFront(FFrameHelpDocManager);
    });
}

void TFormMain::SpeedButton2Click() { ShowRegisteredDialog(QStringLiteral("TFormMobileApp")); }
void TFormMain::SpeedButtonFeedBackClick() { ShowRegisteredDialog(QStringLiteral("TFormFeedBack")); }
void TFormMain::SpeedButtonQQClick() { ShowRegisteredDialog(QStringLiteral("TFormQQHelp")); }

void TFormMain::SpeedButton1Click() {
    // The tutorial-video site is a deployment setting; without one the help document of that
    // name is shown.
    const QString url = ReadConfig(QStringLiteral("KvoMain"), QStringLiteral("TutorialUrl"));
    if (!url.isEmpty() && (url.startsWith(u"http://") || url.startsWith(u"https://"))) {
        QDesktopServices::openUrl(QUrl(url));
        return;
    }
    ShowHelpDocDialog(*FDmGlobal, QStringLiteral("教学视频"));
}

void TFormMain::MOnlineUserClick() {
    RequireAdministrator();
    ShowRegisteredDialog(QStringLiteral("TFormOnlineUser"));
}

void TFormMain::MEventLogClick() {
    RequireAdministrator();
    ShowRegisteredDialog(QStringLiteral("TFormEventLog"));
}

void TFormMain::MChangePasswordClick() { ShowRegisteredDialog(QStringLiteral("TFormChangePassword")); }
void TFormMain::MResetSaPasswordClick() { ShowRegisteredDialog(QStringLiteral("TFormResetSaPassword")); }
void TFormMain::MPaySmsClick() { ShowRegisteredDialog(QStringLiteral("TFormPaySms")); }
