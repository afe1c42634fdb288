/*
 * Builds the main window, signs the user in when it is first shown and hosts the work pages. The
 * constructor only prepares widgets, connections and the TDmGlobal object; showEvent then posts
 * FormPaint, which runs the sign-in dialog and either closes the window or opens the start page.
 * Buttons that show a page run inside ToolbarAction, create or reuse the page and hand it to
 * BringToFront. Pages are listed in m_pages in creation order: closing asks them about unsaved
 * work, and the destructor frees them in reverse, before the TDmGlobal object that some of them
 * were given. Handlers refuse by throwing EKvoError, so their signals are connected through
 * ConnectGuarded.
 */
#include "core/FormMain.h"

#include "core/DmGlobal.h"
#include "core/FormLogin.h"
#include "core/FrameHelpDoc.h"
#include "core/FrameHelpDocManager.h"
#include "core/FrameMessagesManager.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/PageRegistry.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/office/OfficeConvert.h"
#include "platform/system/FileVersion.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FlowLayout.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "platform/ui/UnsavedWork.h"
#include "platform/ui/WindowNotice.h"

#include <QAction>
#include <QCloseEvent>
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

using namespace Qt::StringLiterals;

namespace {

// Returned by reference so that the constructor and destructor can assign through the call; the
// pointer starts as null.
TFormMain*& instance() {
    static TFormMain* s = nullptr;
    return s;
}

// Holds the optional source of shop facts for ShowUserNode. Until one is set the function is empty
// and tests false, which selects the server query there.
std::function<TNodeFacts(TDmGlobal&, const QString&)>& nodeFactsProvider() {
    static std::function<TNodeFacts(TDmGlobal&, const QString&)> s;
    return s;
}

// The toolbar pictures: a rounded tile in the button's colour with the caption's first character.
QIcon makeTileIcon(const QString& Caption, const QColor& Color) {
    QIcon icon;
    // Three sizes let QIcon choose a pixmap near the wanted size on normal and high-density
    // screens, instead of stretching a single small one.
    for (int size : {32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The one-pixel inset leaves room for the smoothed edge. At size 48 the tile is 46 by 46
        // with a corner radius of 9.6.
        path.addRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
        p.fillPath(path, Color);
        QFont f = p.font();
        // A pixel size, not a point size, ties the letter to the tile whatever the screen's
        // density: 32, 48 and 64 give letters of 18, 27 and 36 pixels.
        f.setPixelSize(size * 9 / 16);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, Caption.left(1));
        // The painter has to let go of the pixmap before the icon takes it over.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// popup returns at once, so the button's click handler ends before an entry is chosen; the entry's
// own triggered connection does the work later.
void popupBelow(QToolButton* button, QMenu* menu) {
    // 10 pixels right of the button's left edge, at its bottom.
    menu->popup(button->mapToGlobal(QPoint(10, button->height())));
}

} // namespace

// Null before a window is constructed and again after it is destroyed, so callers running at
// program start or end must expect null.
TFormMain* TFormMain::Instance() {
    return instance();
}

// Takes effect at the next ShowUserNode call. Passing an empty function brings back the server
// query.
void TFormMain::SetNodeFactsProvider(std::function<TNodeFacts(TDmGlobal&, const QString&)> Provider) {
    nodeFactsProvider() = std::move(Provider);
}

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(u"FormMain"_s);
    // Set before the widgets exist, so code reached from this constructor can already get a window
    // whose fields are still being filled.
    instance() = this;
    setMinimumSize(600, 300);
    setWindowTitle(ApplicationTitle() + u"  "_s +
                   GetFileVersionText(QCoreApplication::applicationFilePath()));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* central = new QWidget(this);
    central->setObjectName(u"PanelMain"_s);
    setCentralWidget(central);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Title bar.
    PanelTitle = new QFrame(central);
    // The style sheet finds the frame by this object name. Renaming one without the other drops
    // the colours with no error; the same holds for PanelToolBar.
    PanelTitle->setObjectName(u"PanelTitle"_s);
    // The transparent border keeps the place of the focus frame, so focus moves nothing.
    PanelTitle->setStyleSheet(u"#PanelTitle { background: #2d6fb7; } #PanelTitle QLabel { color: white; }"
                              " #PanelTitle QToolButton { color: white; border: 1px solid transparent;"
                              " padding: 1px 5px; }"
                              " #PanelTitle QToolButton:hover { text-decoration: underline; }"
                              " #PanelTitle QToolButton:focus { border: 1px dotted white; }"
                              " #PanelTitle QToolButton::menu-indicator { image: none; }"_s);
    auto* title = new QHBoxLayout(PanelTitle);
    title->setContentsMargins(10, 4, 10, 4);
    LabelLoginInfo = new QLabel(PanelTitle);
    LabelLoginInfo->setObjectName(u"LabelLoginInfo"_s);
    QFont bold = LabelLoginInfo->font();
    bold.setBold(true);
    LabelLoginInfo->setFont(bold);
    LabelUserNodeName = new QLabel(PanelTitle);
    LabelUserNodeName->setObjectName(u"LabelUserNodeName"_s);
    // On a narrow screen the login facts give way first and the buttons wrap onto a second row.
    for (QLabel* l : {LabelLoginInfo, LabelUserNodeName})
        l->setMinimumWidth(1);
    title->addWidget(LabelLoginInfo);
    title->addSpacing(16);
    title->addWidget(LabelUserNodeName);
    title->addStretch(1);
    // Created without a parent because PanelTitle already has its layout; addLayout below makes it
    // a child of that one.
    auto* titleButtons = new TFlowLayout(nullptr, Qt::AlignRight);
    titleButtons->setSpacing(0);
    title->addLayout(titleButtons);
    SpeedButtonFeedBack = MakeTitleButton(u"SpeedButtonFeedBack"_s, u"意见反馈"_s);
    SpeedButtonQQ = MakeTitleButton(u"SpeedButtonQQ"_s, u"在线客服"_s);
    SpeedButtonHelpDoc = MakeTitleButton(u"SpeedButtonHelpDoc"_s, u"帮助文档"_s);
    SpeedButtonOther = MakeTitleButton(u"SpeedButtonOther"_s, u"其它功能"_s);
    SpeedButton1 = MakeTitleButton(u"SpeedButton1"_s, u"教学视频"_s);
    SpeedButtonPay = MakeTitleButton(u"SpeedButtonPay"_s, u"充值"_s);
    for (QToolButton* b : {SpeedButtonFeedBack, SpeedButtonQQ, SpeedButtonHelpDoc, SpeedButtonOther,
                           SpeedButton1, SpeedButtonPay})
        titleButtons->addWidget(b);

    PopupMenuOther = new QMenu(this);
    PopupMenuOther->setObjectName(u"PopupMenuOther"_s);
    MOnlineUser = PopupMenuOther->addAction(u"在线用户"_s);
    MOnlineUser->setObjectName(u"MOnlineUser"_s);
    MEventLog = PopupMenuOther->addAction(u"操作日志"_s);
    MEventLog->setObjectName(u"MEventLog"_s);
    PopupMenuOther->addSeparator();
    MChangePassword = PopupMenuOther->addAction(u"更改密码"_s);
    MChangePassword->setObjectName(u"MChangePassword"_s);
    MResetSaPassword = PopupMenuOther->addAction(u"重置管理员密码"_s);
    MResetSaPassword->setObjectName(u"MResetSaPassword"_s);
    PopupMenuPay = new QMenu(this);
    PopupMenuPay->setObjectName(u"PopupMenuPay"_s);
    MPaySms = PopupMenuPay->addAction(u"短信充值"_s);
    MPaySms->setObjectName(u"MPaySms"_s);

    // Toolbar.
    PanelToolBar = new QFrame(central);
    PanelToolBar->setObjectName(u"PanelToolBar"_s);
    PanelToolBar->setStyleSheet(
        u"#PanelToolBar { background: #f3f6fa; border-bottom: 1px solid #d5dde8; }"
        " #PanelToolBar QToolButton { border: 1px solid transparent; padding: 3px 7px; }"
        " #PanelToolBar QToolButton:hover { background: #dfe9f5; }"
        " #PanelToolBar QToolButton:focus { border: 1px solid #2d6fb7; }"_s);
    auto* tools = new TFlowLayout(PanelToolBar);
    tools->setContentsMargins(8, 4, 8, 4);
    tools->setSpacing(2);
    SpeedButtonErpManager = MakeToolButton(u"SpeedButtonErpManager"_s, u"进销存"_s, QColor(0x2d, 0x6f, 0xb7));
    SpeedButtonMessageManager =
        MakeToolButton(u"SpeedButtonMessageManager"_s, u"消息"_s, QColor(0xe0, 0x8e, 0x0b));
    SpeedButtonPermissionManager =
        MakeToolButton(u"SpeedButtonPermissionManager"_s, u"用户权限"_s, QColor(0x6b, 0x4f, 0xbb));
    SpeedButtonCrmManager =
        MakeToolButton(u"SpeedButtonCrmManager"_s, u"自定义OA"_s, QColor(0x1a, 0x93, 0x6f));
    SpeedButtonShopManager =
        MakeToolButton(u"SpeedButtonShopManager"_s, u"微商城"_s, QColor(0xd9, 0x48, 0x3b));
    SpeedButtonCSManager = MakeToolButton(u"SpeedButtonCSManager"_s, u"售后维修"_s, QColor(0x8a, 0x6d, 0x3b));
    SpeedButtonWork = MakeToolButton(u"SpeedButtonWork"_s, u"Wifi 考勤"_s, QColor(0x00, 0x8b, 0xa3));
    SpeedButton2 = MakeToolButton(u"SpeedButton2"_s, u"手机星笺"_s, QColor(0x55, 0x8b, 0x2f));
    SpeedButtonAlterManager =
        MakeToolButton(u"SpeedButtonAlterManager"_s, u"事件提醒"_s, QColor(0xc2, 0x18, 0x5b));
    SpeedButtonCloudManager =
        MakeToolButton(u"SpeedButtonCloudManager"_s, u"大数据"_s, QColor(0x30, 0x3f, 0x9f));
    // "Wifi 考勤" shows its picture's letter in upper case.
    SpeedButtonWork->setIcon(makeTileIcon(u"W"_s, QColor(0x00, 0x8b, 0xa3)));
    for (QToolButton* b : {SpeedButtonErpManager, SpeedButtonMessageManager, SpeedButtonPermissionManager,
                           SpeedButtonCrmManager, SpeedButtonShopManager, SpeedButtonCSManager,
                           SpeedButtonWork, SpeedButton2, SpeedButtonAlterManager, SpeedButtonCloudManager})
        tools->addWidget(b);

    // Client area: the pages, and the messages page docked at the right.
    PanelClient = new QWidget(central);
    PanelClient->setObjectName(u"PanelClient"_s);
    auto* client = new QHBoxLayout(PanelClient);
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);
    m_pageStack = new QStackedWidget(PanelClient);
    m_pageStack->setObjectName(u"PanelPages"_s);
    // Kept outside the page stack so that messages can stay visible beside a work page.
    // BringToFront recognises a messages page by this parent.
    PanelMessages = new QWidget(PanelClient);
    PanelMessages->setObjectName(u"PanelMessages"_s);
    PanelMessages->setMinimumWidth(360);
    PanelMessages->setMaximumWidth(420);
    PanelMessages->hide();
    // The stretch factor gives spare width to the pages, while the messages panel stays between
    // 360 and 420 pixels.
    client->addWidget(m_pageStack, 1);
    client->addWidget(PanelMessages);

    root->addWidget(PanelTitle);
    root->addWidget(PanelToolBar);
    root->addWidget(PanelClient, 1);

    TimerFlashMessage = new QTimer(this);
    TimerFlashMessage->setObjectName(u"TimerFlashMessage"_s);
    // Each tick switches between caption and blank, so a full blink takes two ticks, which is one
    // second.
    TimerFlashMessage->setInterval(500);
    connect(TimerFlashMessage, &QTimer::timeout, this, &TFormMain::TimerFlashMessageTimer);

    // Qt does not support exceptions that leave a slot, and these handlers throw to refuse an
    // action; a plain connect must not be used for them.
    ConnectGuarded(SpeedButtonErpManager, &QToolButton::clicked, this,
                   &TFormMain::SpeedButtonErpManagerClick);
    ConnectGuarded(SpeedButtonMessageManager, &QToolButton::clicked, this,
                   &TFormMain::SpeedButtonMessageManagerClick);
    ConnectGuarded(SpeedButtonPermissionManager, &QToolButton::clicked, this,
                   &TFormMain::SpeedButtonPermissionManagerClick);
    ConnectGuarded(SpeedButtonCrmManager, &QToolButton::clicked, this,
                   &TFormMain::SpeedButtonCrmManagerClick);
    ConnectGuarded(SpeedButtonShopManager, &QToolButton::clicked, this,
                   &TFormMain::SpeedButtonShopManagerClick);
    ConnectGuarded(SpeedButtonCSManager, &QToolButton::clicked, this, &TFormMain::SpeedButtonCSManagerClick);
    ConnectGuarded(SpeedButtonWork, &QToolButton::clicked, this, &TFormMain::SpeedButtonWorkClick);
    ConnectGuarded(SpeedButton2, &QToolButton::clicked, this, &TFormMain::SpeedButton2Click);
    ConnectGuarded(SpeedButtonAlterManager, &QToolButton::clicked, this,
                   &TFormMain::SpeedButtonAlterManagerClick);
    ConnectGuarded(SpeedButtonCloudManager, &QToolButton::clicked, this,
                   &TFormMain::SpeedButtonCloudManagerClick);
    ConnectGuarded(SpeedButtonHelpDoc, &QToolButton::clicked, this, &TFormMain::SpeedButtonHelpDocClick);
    ConnectGuarded(SpeedButtonFeedBack, &QToolButton::clicked, this, &TFormMain::SpeedButtonFeedBackClick);
    ConnectGuarded(SpeedButtonQQ, &QToolButton::clicked, this, &TFormMain::SpeedButtonQQClick);
    ConnectGuarded(SpeedButton1, &QToolButton::clicked, this, &TFormMain::SpeedButton1Click);
    ConnectGuarded(SpeedButtonOther, &QToolButton::clicked, this,
                   [this] { popupBelow(SpeedButtonOther, PopupMenuOther); });
    ConnectGuarded(SpeedButtonPay, &QToolButton::clicked, this,
                   [this] { popupBelow(SpeedButtonPay, PopupMenuPay); });
    ConnectGuarded(MOnlineUser, &QAction::triggered, this, &TFormMain::MOnlineUserClick);
    ConnectGuarded(MEventLog, &QAction::triggered, this, &TFormMain::MEventLogClick);
    ConnectGuarded(MChangePassword, &QAction::triggered, this, &TFormMain::MChangePasswordClick);
    ConnectGuarded(MResetSaPassword, &QAction::triggered, this, &TFormMain::MResetSaPasswordClick);
    ConnectGuarded(MPaySms, &QAction::triggered, this, &TFormMain::MPaySmsClick);

    // FormCreate.
    TimerFlashMessage->stop();
    LabelLoginInfo->setText(u"未登录"_s);
    LabelUserNodeName->clear();
    // Arms the sign-in: showEvent posts FormPaint only while this is true, and FormPaint clears
    // it.
    m_firstPaint = true;
    // Must exist before the window is first shown, because FormPaint passes it to the sign-in
    // dialog and to the start page.
    m_dmGlobal = new TDmGlobal(this);
}

TFormMain::~TFormMain() {
    TimerFlashMessage->stop();
    // Pages first, the last created first; an error while freeing one does not stop the others.
    for (auto it = m_pages.rbegin(); it != m_pages.rend(); ++it) {
        // Pages are deleted here by hand, because left to Qt's child cleanup they would go only
        // after this body, when m_dmGlobal is already gone. An entry whose page was destroyed
        // elsewhere reads as null, and deleting null does nothing.
        try {
            delete it->data();
        } catch (...) {
        }
    }
    m_pages.clear();
    try {
        // Comes after the pages, since the help pages were constructed with this pointer and may
        // still use it while they are being freed.
        delete m_dmGlobal;
    } catch (...) {
    }
    m_dmGlobal = nullptr;
    // The comparison keeps the pointer of a window constructed later from being wiped by the end
    // of an earlier one.
    if (instance() == this) instance() = nullptr;
}

// PanelToolBar must already exist: it becomes the parent, and its style sheet styles the button.
// The caller still has to add the result to the layout and connect it.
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
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(u"Wifi 考勤"_s) + 24);
    return b;
}

// Needs PanelTitle first for the same reasons; these buttons carry text only, so they get no icon
// and no minimum width.
QToolButton* TFormMain::MakeTitleButton(const QString& Name, const QString& Caption) {
    auto* b = new QToolButton(PanelTitle);
    b->setObjectName(Name);
    b->setText(Caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The field is a guarded pointer to a plain QWidget, so the result is null before the page is made
// and after it is freed. The page is rebuilt on each click of its button, so callers should fetch
// it anew rather than keep the pointer.
TFrameMessagesManager* TFormMain::FrameMessagesManager() const {
    return qobject_cast<TFrameMessagesManager*>(m_frameMessagesManager.data());
}
QWidget* TFormMain::FrameUserManager() const {
    return m_frameUserManager.data();
}
QWidget* TFormMain::FrameAlertManager() const {
    return m_frameAlertManager.data();
}
TFrameHelpDoc* TFormMain::FrameHelpDoc() const {
    return qobject_cast<TFrameHelpDoc*>(m_frameHelpDoc.data());
}
TFrameHelpDocManager* TFormMain::FrameHelpDocManager() const {
    return qobject_cast<TFrameHelpDocManager*>(m_frameHelpDocManager.data());
}

// The direct call makes the first change at once instead of 500 ms later. Calling this while the
// button already flashes restarts the interval and switches the caption one extra time.
void TFormMain::StartFlashMessageButton() {
    TimerFlashMessage->start();
    TimerFlashMessageTimer();
}

// The timer may stop during the blank half of a blink, so the caption is put back explicitly.
// Calling this when nothing flashes is harmless.
void TFormMain::StopFlashMessageButton() {
    TimerFlashMessage->stop();
    SpeedButtonMessageManager->setText(u"消息"_s);
}

// The caption itself is the blink state, with no separate flag: starting from "消息", the ticks give
// blank, "消息", blank and so on. Setting another text on this button elsewhere would be overwritten
// within two ticks.
void TFormMain::TimerFlashMessageTimer() {
    if (!SpeedButtonMessageManager->text().isEmpty())
        SpeedButtonMessageManager->setText(QString());
    else
        SpeedButtonMessageManager->setText(u"消息"_s);
    FlashWindow(this);
}

void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The zero timer lets the show event finish before the modal dialog starts. Two shows in quick
    // succession can post two calls; FormPaint's own test of m_firstPaint lets only the first one
    // work. RunGuarded is needed because a timer callback does not pass through ConnectGuarded.
    if (m_firstPaint) QTimer::singleShot(0, this, [this] { RunGuarded([this] { FormPaint(); }); });
}

bool TFormMain::CanClosePages() {
    // The loop walks a copy because a question to the user can let other events run, and those may
    // add or free pages. A page freed meanwhile turns null in the copy and is skipped.
    const QList<QPointer<QWidget>> pages = m_pages;
    // The first refusal ends the questions, so pages after it are not asked. With no pages the
    // answer is true.
    for (const QPointer<QWidget>& page : pages)
        if (page && !AskUnsavedWork(page)) return false;
    return true;
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (!CanClosePages()) {
        // Ignoring the event is what keeps the window open; returning alone would not do it.
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TFormMain::FormPaint() {
    if (!m_firstPaint) return;
    // Cleared before the dialog opens, since its event loop can deliver another show event, which
    // would otherwise post a second sign-in.
    m_firstPaint = false;
    bool signedIn = false;
    {
        // The inner block destroys the dialog before the outcome is acted on, so it no longer
        // exists when the window closes or the start page is built.
        TFormLogin login(m_dmGlobal, this);
        signedIn = ExecModal(login) == QDialog::Accepted;
    }
    if (!signedIn) {
        // This passes through closeEvent as well, but no page has been created yet on the normal
        // path, so no question about unsaved work appears.
        close();
        return;
    }
    LabelLoginInfo->setText(m_dmGlobal->EmployeeName() + u"  "_s + m_dmGlobal->CompanyName());
    if (!m_frameHelpDoc) {
        // The page is stored, listed and put in front before its document is opened, so a failed
        // fetch leaves a usable page that is still freed in order.
        auto* page = new TFrameHelpDoc(m_dmGlobal, m_pageStack);
        m_frameHelpDoc = page;
        m_pages.append(m_frameHelpDoc);
        m_pageStack->addWidget(page);
        BringToFront(page);
        // A start page that cannot be fetched is reported; the workspace is there all the same.
        RunGuarded([page] { page->Open(u"首页"_s); });
    }
    BringToFront(m_frameHelpDoc);
    // The office program makes every print preview: started now, in the background, the first
    // preview finds it started instead of waiting for its start.
    QTimer::singleShot(0, this, [] { TOfficeConvert::startResident(); });
}

void TFormMain::ToolbarAction(const std::function<void()>& Action) {
    // The object lives until Action returns or throws, so its destructor runs either way and the
    // exception still reaches the guard around the click.
    THourGlass hourGlass({PanelToolBar});
    Action();
}

QWidget* TFormMain::CreatePage(const QString& ClassName) {
    QWidget* page = TPageRegistry::Create(ClassName, m_pageStack);
    // Thrown before anything is recorded. The caller's assignment then does not take place, its
    // field stays null, and the next click tries again.
    if (!page) throw EKvoError(u"本版本尚未提供该页面："_s + ClassName);
    // Listing the page is what includes it in the unsaved-work question and in the ordered
    // freeing. Pages built without this method must be appended by their creator, as the help and
    // messages handlers do.
    m_pages.append(QPointer<QWidget>(page));
    m_pageStack->addWidget(page);
    return page;
}

// A null page changes nothing. Other pages must already sit in m_pageStack, or in PanelMessages as
// parent, because this method only shows a page and does not insert it.
void TFormMain::BringToFront(QWidget* Page) {
    if (!Page) return;
    if (Page->parentWidget() == PanelMessages) {
        PanelMessages->show();
        Page->show();
        Page->raise();
    } else {
        // Only the stack's current page is switched; a messages panel that is open at the right
        // stays open.
        m_pageStack->setCurrentWidget(Page);
        Page->raise();
    }
    m_frontPage = Page;
}

// Page is a reference to the caller's field, so the field itself becomes null. A null field is
// accepted, which lets handlers call this before the first page exists.
void TFormMain::FreePage(QPointer<QWidget>& Page) {
    if (!Page) return;
    QWidget* old = Page.data();
    // References are dropped before the delete, so code that runs during the page's destruction
    // finds no pointer to it in the field, in m_pages or in m_frontPage. The raw pointer saved
    // above is what remains to delete.
    Page.clear();
    m_pages.removeAll(QPointer<QWidget>(old));
    if (m_frontPage == old) m_frontPage.clear();
    delete old;
}

// Shows the current shop's name in the title bar and, with CheckState, throws unless the shop may
// be used. The facts come from the provider when one is set, otherwise from a server query; with
// neither a provider nor a node id, no query is made.
void TFormMain::ShowUserNode(bool CheckState) {
    const QString nodeId = m_dmGlobal->NodeId();
    TNodeFacts facts;
    if (nodeFactsProvider()) {
        facts = nodeFactsProvider()(*m_dmGlobal, nodeId);
    } else if (!nodeId.isEmpty()) {
        // Until the shop cache exists: the shop's row straight from the server.
        TClientDataSet cds;
        // The id goes into a quoted filter text, so a quote within it is doubled: A'1 is sent as
        // 'A''1' and remains one literal.
        cds.setData(
            UnpackVariant(m_dmGlobal->RIOErpWeb()->GetAddressBook(
                              m_dmGlobal->LoginId(), u"下属门店"_s,
                              u"(AddressBookId = '"_s + QString(nodeId).replace(u"'"_s, u"''"_s) + u"')"_s,
                              QString()))
                .toByteArray());
        // An unknown id gives no row, and facts then keeps the values it was constructed with.
        if (!cds.IsEmpty()) {
            facts.Name = cds.FieldByName(u"AddressBookName"_s)->AsString();
            facts.State = cds.FieldByName(u"State"_s)->AsString();
        }
    }
    // Set before the state is tested, so the title bar already shows the refused shop's name when
    // the error is reported.
    LabelUserNodeName->setText(facts.Name);
    // The root node passes whatever its state, and its id is compared without regard to case. For
    // other nodes the state must be exactly "启用": an empty or different text is refused.
    if (CheckState && nodeId.compare(RootNodeId, Qt::CaseInsensitive) != 0 && facts.State != u"启用"_s)
        throw EKvoError(u"下属门店已被禁用: "_s + facts.Name);
}

// Either role is enough. It must come first in a handler, since the exception is what stops the
// lines after it.
void TFormMain::RequireAdministrator() const {
    if (!m_dmGlobal->IsSa() && !m_dmGlobal->IsAssistant()) throw EKvoError(u"没有管理员的权限"_s);
}

// A name missing from the registry ends in a message rather than an exception, unlike in
// CreatePage, so lines after a call to this still run.
void TFormMain::ShowRegisteredDialog(const QString& ClassName) {
    if (!TPageRegistry::ShowDialog(ClassName, this)) ShowMessage(u"本版本尚未提供该功能。"_s);
}

void TFormMain::SpeedButtonErpManagerClick() {
    ToolbarAction([this] {
        // Checked on every click, before the page is created or shown, so a shop disabled since
        // the last click is refused even though its page exists.
        ShowUserNode(true);
        if (!m_frameErpManager) m_frameErpManager = CreatePage(u"TFrameErpManager"_s);
        BringToFront(m_frameErpManager);
        // Runs on every click, also for a reused page, and after the page is in front.
        TPageRegistry::Open(u"TFrameErpManager"_s, m_frameErpManager);
    });
}

void TFormMain::SpeedButtonCSManagerClick() {
    ToolbarAction([this] {
        // Tested before ShowUserNode so that a user with no shop is told to ask for permission,
        // not that a shop is disabled.
        if (m_dmGlobal->NodeId().isEmpty()) throw EKvoError(u"请先让管理员为你设置售后的权限"_s);
        ShowUserNode(true);
        if (!m_frameCSManager) m_frameCSManager = CreatePage(u"TFrameCSManager"_s);
        BringToFront(m_frameCSManager);
    });
}

void TFormMain::SpeedButtonPermissionManagerClick() {
    ToolbarAction([this] {
        RequireAdministrator();
        if (!m_frameUserManager) m_frameUserManager = CreatePage(u"TFrameUserManager"_s);
        // Opened on every click while the former page is still in front; if this throws, the
        // former page stays there and the created one is reused next time.
        TPageRegistry::Open(u"TFrameUserManager"_s, m_frameUserManager);
        BringToFront(m_frameUserManager);
    });
}

// The page is created once and then only brought back, as the user left it; no Open call is made
// for it.
void TFormMain::SpeedButtonCrmManagerClick() {
    ToolbarAction([this] {
        if (!m_frameCrmManager) m_frameCrmManager = CreatePage(u"TFrameCrmManager"_s);
        BringToFront(m_frameCrmManager);
    });
}

void TFormMain::SpeedButtonShopManagerClick() {
    ToolbarAction([this] {
        if (!m_frameShopManager) {
            m_frameShopManager = CreatePage(u"TFrameShopManager"_s);
            // Belongs to creation only, so later clicks return to the page without opening it
            // again. The cloud page works the same way.
            TPageRegistry::Open(u"TFrameShopManager"_s, m_frameShopManager, QString());
        }
        BringToFront(m_frameShopManager);
    });
}

void TFormMain::SpeedButtonCloudManagerClick() {
    ToolbarAction([this] {
        if (!m_frameCloudManager) {
            m_frameCloudManager = CreatePage(u"TFrameCloudManager"_s);
            TPageRegistry::Open(u"TFrameCloudManager"_s, m_frameCloudManager);
        }
        BringToFront(m_frameCloudManager);
    });
}

void TFormMain::SpeedButtonWorkClick() {
    ToolbarAction([this] {
        // Unlike the pages above, this one is built anew on each click. Freeing first keeps the
        // old page from staying in the stack and in m_pages once the field is overwritten.
        FreePage(m_frameWorkManager);
        m_frameWorkManager = CreatePage(u"TFrameWorkManager"_s);
        BringToFront(m_frameWorkManager);
    });
}

void TFormMain::SpeedButtonAlterManagerClick() {
    ToolbarAction([this] {
        // Also rebuilt on each click, and opened before it is shown.
        FreePage(m_frameAlertManager);
        m_frameAlertManager = CreatePage(u"TFrameAlertManager"_s);
        TPageRegistry::Open(u"TFrameAlertManager"_s, m_frameAlertManager);
        BringToFront(m_frameAlertManager);
    });
}

void TFormMain::SpeedButtonMessageManagerClick() {
    ToolbarAction([this] {
        StopFlashMessageButton();
        FreePage(m_frameMessagesManager);
        // PanelMessages as parent, not the stack, is what makes BringToFront use the right-hand
        // panel. As CreatePage is bypassed, the page is appended to m_pages by hand.
        auto* page = new TFrameMessagesManager(PanelMessages);
        // On a later click the panel is already visible; explicit hiding keeps the new page out of
        // sight until its conversations are loaded.
        page->hide();
        m_frameMessagesManager = page;
        m_pages.append(m_frameMessagesManager);
        page->Open();
        bool withO2O = false;
        // Without a login id the server is not asked and withO2O stays false. Otherwise it is true
        // when the returned name equals the employee's, ignoring case: "LI" matches "Li".
        if (!m_dmGlobal->LoginId().isEmpty())
            withO2O = m_dmGlobal->RIOErpWeb()
                          ->GetO2OAssistant(m_dmGlobal->LoginId())
                          .compare(m_dmGlobal->EmployeeName(), Qt::CaseInsensitive) == 0;
        page->OpenUnreadConversations(withO2O);
        page->show();
        BringToFront(page);
    });
}

void TFormMain::SpeedButtonHelpDocClick() {
    ToolbarAction([this] {
        if (!m_frameHelpDocManager) {
            // Constructed directly because it takes m_dmGlobal, so the listing and stacking that
            // CreatePage would do are repeated here.
            auto* page = new TFrameHelpDocManager(m_dmGlobal, m_pageStack);
            m_frameHelpDocManager = page;
            m_pages.append(m_frameHelpDocManager);
            m_pageStack->addWidget(page);
        }
        BringToFront(m_frameHelpDocManager);
    });
}

// Dialogs are opened outside ToolbarAction, so no THourGlass object is created for them.
void TFormMain::SpeedButton2Click() {
    ShowRegisteredDialog(u"TFormMobileApp"_s);
}
void TFormMain::SpeedButtonFeedBackClick() {
    ShowRegisteredDialog(u"TFormFeedBack"_s);
}
void TFormMain::SpeedButtonQQClick() {
    ShowRegisteredDialog(u"TFormQQHelp"_s);
}

void TFormMain::SpeedButton1Click() {
    // The tutorial-video site is a deployment setting; without one the help document of that
    // name is shown.
    const QString url = ReadConfig(u"KvoMain"_s, u"TutorialUrl"_s);
    if (!url.isEmpty() && (url.startsWith(u"http://") || url.startsWith(u"https://"))) {
        QDesktopServices::openUrl(QUrl(url));
        return;
    }
    ShowHelpDocDialog(*m_dmGlobal, u"教学视频"_s);
}

void TFormMain::MOnlineUserClick() {
    // Checked here on each click, since the menu entry stays enabled for users who are not
    // administrators.
    RequireAdministrator();
    ShowRegisteredDialog(u"TFormOnlineUser"_s);
}

void TFormMain::MEventLogClick() {
    RequireAdministrator();
    ShowRegisteredDialog(u"TFormEventLog"_s);
}

void TFormMain::MChangePasswordClick() {
    ShowRegisteredDialog(u"TFormChangePassword"_s);
}
void TFormMain::MResetSaPasswordClick() {
    ShowRegisteredDialog(u"TFormResetSaPassword"_s);
}
void TFormMain::MPaySmsClick() {
    ShowRegisteredDialog(u"TFormPaySms"_s);
}
