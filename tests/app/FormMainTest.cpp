/*
 * Drives the main window through real clicks against a shared demo server and checks what the user
 * would see. Tests that need a user sign in through the fixture, press toolbar buttons or trigger
 * menu actions, then read the window's pages, captions and flags. Errors raised during a click
 * collect in the fixture's Errors list, so an empty list at the end of a test means that its
 * actions ran without one. Dialogs and message boxes are answered by scoped responders, which must
 * exist before the action that opens them. Several tests change process-wide settings and put them
 * back before they end.
 */
#include "core/FormMain.h"
#include "aftersales/AfterSalesPages.h"
#include "aftersales/FrameCSManager.h"
#include "core/DmGlobal.h"
#include "core/FormLogin.h"
#include "core/FormShowException.h"
#include "core/FrameHelpDoc.h"
#include "core/FrameHelpDocManager.h"
#include "core/FrameMessagesManager.h"
#include "core/PageRegistry.h"
#include "crm/CrmPages.h"
#include "crm/DmAlert.h"
#include "crm/FrameAlertManager.h"
#include "crm/FrameCrmPermissionCenter.h"
#include "crm/form/CrmForms.h"
#include "crm/form/FrameCrmManager.h"
#include "erp/reports/ReportPages.h"
#include "erp/workspace/FormUserEdit.h"
#include "erp/workspace/FrameErpManager.h"
#include "erp/workspace/FrameUserManager.h"
#include "platform/data/ClientDataSet.h"
#include "platform/office/OfficeConvert.h"
#include "shop/FrameCloudManager.h"
#include "shop/FrameShopManager.h"
#include "shop/FrameWorkManager.h"
#include "shop/ShopPages.h"
#include "tests/support/WorkspaceFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

using namespace kvo::test;
namespace demo = kvo::server::demo_company;

namespace {

// The pages as the program entry registers them: each folder its own.
void RegisterPages() {
    // Runs before each test, so these four calls are repeated within one process and must tolerate
    // being made again.
    RegisterReportPages();
    RegisterCrmForms();
    RegisterAfterSalesPages();
    RegisterShopPages();
}

// The text a guarded action raises, or empty when it ends normally.
template <class F> QString raised(F&& f) {
    // Only EKvoError is turned into text; another exception type passes through and fails the
    // test. An error with an empty message would look like a normal end.
    try {
        f();
    } catch (const EKvoError& e) {
        return e.message();
    }
    return QString();
}

} // namespace

// The fixture's name becomes the suite name of the tests, while the window under test is
// TFormMain. Pages are registered before a test body runs, so a window built there finds them.
class FormMain : public TWorkspaceTest {
protected:
    void SetUp() override {
        TWorkspaceTest::SetUp();
        RegisterPages();
    }
};

TEST_F(FormMain, CancelAtLoginClosesTheWindowWithoutServiceCalls) {
    // Built directly and not through SignedIn, because here the login must not succeed.
    TFormMain main;
    // Six characters and two spaces make the 8 compared; whatever the title holds after them is
    // left unchecked.
    EXPECT_EQ(main.windowTitle().left(8), u"榕岫星笺平台  "_s);
    EXPECT_EQ(main.LabelLoginInfo->text(), u"未登录"_s);
    main.show();
    {
        // The empty first argument supplies no message handler, only one for dialogs. The cast to
        // a reference throws if a dialog other than the login form appears, so a wrong dialog
        // can't pass unnoticed.
        TScopedModalResponder answer({}, [](QDialog& d) {
            kvo::test::Child<QPushButton>(&dynamic_cast<TFormLogin&>(d), "ButtonCancel")->click();
            return d.result();
        });
        // Called directly instead of waiting for a paint event, so that the login dialog opens
        // while the responder is in scope.
        main.FormPaint();
    }
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(main.Painted());
    EXPECT_TRUE(main.DmGlobal()->LoginId().isEmpty());
    // Cancelling must not have cost a single service call; on failure the calls made are printed.
    EXPECT_TRUE(SharedDemoServer().callLog().isEmpty())
        << SharedDemoServer().callLog().join(u',').toStdString();
    EXPECT_EQ(main.FrontPage(), nullptr);
}

TEST_F(FormMain, SignInShowsTheLoginFactsAndTheStartPage) {
    auto main = SignedIn(demo::ShopAssistant, kLiPw);
    EXPECT_EQ(main->LabelLoginInfo->text(), demo::ShopAssistant + u"  "_s + demo::CompanyName);
    ASSERT_NE(main->FrameHelpDoc(), nullptr);
    EXPECT_EQ(main->FrontPage(), main->FrameHelpDoc());
    EXPECT_EQ(main->FrameHelpDoc()->CurrentTitle, u"首页"_s);
    // Every toolbar caption fits its button.
    for (QToolButton* b : main->PanelToolBar->findChildren<QToolButton*>())
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->objectName().toStdString();
}

// Once signed in, the client starts its office program in the background (the program keeps one
// for its print previews): the first preview does not wait for its start, it goes to that one.
TEST_F(FormMain, TheOfficeStartsInTheBackgroundOnceSignedIn) {
    // The skip returns from the test before the setting below is touched.
    if (!TOfficeConvert::isAvailable()) GTEST_SKIP() << "LibreOffice is not installed";
    TOfficeConvert::setResident(true);
    // The destructor undoes the process-wide setting even when an ASSERT returns early. Being
    // declared before the window, it is destroyed after it, so the office is stopped last.
    struct TStop {
        ~TStop() {
            TOfficeConvert::stopResident();
            TOfficeConvert::setResident(false);
        }
    } stop;
    // Zero means that no office is running yet; without this baseline a process left from
    // elsewhere could satisfy the check after sign-in.
    ASSERT_EQ(TOfficeConvert::residentProcessId(), 0);
    auto main = SignedIn(demo::ShopAssistant, kLiPw);
    // Gives work that sign-in left in the event queue a chance to run before the process id is
    // read.
    QCoreApplication::processEvents();
    const qint64 office = TOfficeConvert::residentProcessId();
    EXPECT_GT(office, 0) << "started before any print";
    const QDir work(makeTempDir());
    QFile sheet(work.filePath(u"sheet.csv"_s));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly) && sheet.write("a,b\n1,2\n") > 0);
    // Closing flushes the buffered bytes, which the converter needs because it opens the sheet by
    // name.
    sheet.close();
    TOfficeConvert::convert(sheet.fileName(), work.filePath(u"sheet.pdf"_s), u"pdf"_s);
    EXPECT_GT(QFileInfo(work.filePath(u"sheet.pdf"_s)).size(), 0);
    // An unchanged process id proves that the conversion neither replaced nor restarted the office
    // started at sign-in.
    EXPECT_EQ(TOfficeConvert::residentProcessId(), office) << "the first preview went to it";
}

TEST_F(FormMain, KeptPagesKeepTheirStateAndRecreatedPagesStartAfresh) {
    auto main = SignedIn(demo::ShopAssistant, kLiPw);
    // Kept: the same page each time, "进销存" opened on every click.
    main->SpeedButtonErpManager->click();
    QWidget* erp = main->FrameErpManager();
    ASSERT_NE(erp, nullptr);
    // A dynamic property serves as a marker: it lives on this one widget, so finding 42 later
    // shows that the page was kept and not rebuilt.
    erp->setProperty("state", 42);
    main->SpeedButtonCrmManager->click();
    QWidget* crm = main->FrameCrmManager();
    crm->setProperty("state", 7);
    EXPECT_EQ(main->FrontPage(), crm);
    main->SpeedButtonErpManager->click();
    EXPECT_EQ(main->FrameErpManager(), erp);
    EXPECT_EQ(erp->property("state").toInt(), 42);
    // Two clicks on the ERP button so far, one creating the page and one returning to it; the CRM
    // click between them doesn't count.
    EXPECT_EQ(static_cast<TFrameErpManager*>(erp)->OpenCount, 2);
    EXPECT_EQ(main->FrontPage(), erp);
    main->SpeedButtonCrmManager->click();
    EXPECT_EQ(main->FrameCrmManager(), crm);
    EXPECT_EQ(crm->property("state").toInt(), 7);
    EXPECT_TRUE(erp->objectName().startsWith(u"TFrameErpManager"_s));

    // "微商城" and "大数据" are opened once, right after creation.
    main->SpeedButtonShopManager->click();
    QWidget* shop = main->FrameShopManager();
    main->SpeedButtonShopManager->click();
    EXPECT_EQ(main->FrameShopManager(), shop);
    // Opened with an empty text: no entry chosen, nothing beside the tree.
    EXPECT_EQ(static_cast<TFrameShopManager*>(shop)->TreeViewModuleName()->currentItem(), nullptr);
    EXPECT_EQ(static_cast<TFrameShopManager*>(shop)->CurrentPage(), nullptr);
    main->SpeedButtonCloudManager->click();
    QWidget* cloud = main->FrameCloudManager();
    main->SpeedButtonCloudManager->click();
    EXPECT_EQ(main->FrameCloudManager(), cloud);
    // Opened on its first tab, whose page is made then.
    EXPECT_EQ(static_cast<TFrameCloudManager*>(cloud)->PageControl()->currentIndex(), 0);
    EXPECT_NE(static_cast<TFrameCloudManager*>(cloud)->FrameCloudPriceRange(), nullptr);

    // Recreated: a fresh page each time, with a new name.
    main->SpeedButtonAlterManager->click();
    // QPointer turns null when its widget is destroyed. Comparing raw addresses would not do,
    // since a new page may be allocated where the old one was.
    QPointer<QWidget> alert = main->FrameAlertManager();
    ASSERT_TRUE(alert);
    alert->setProperty("state", 1);
    // Copied now, because the next click destroys the page that owns the name.
    const QString firstName = alert->objectName();
    main->SpeedButtonAlterManager->click();
    // The old page must be gone by the time click returns, not merely scheduled for deletion.
    EXPECT_TRUE(alert.isNull());
    ASSERT_NE(main->FrameAlertManager(), nullptr);
    // Reading a dynamic property that was never set gives an invalid QVariant, so the marker
    // didn't carry over.
    EXPECT_FALSE(main->FrameAlertManager()->property("state").isValid());
    EXPECT_NE(main->FrameAlertManager()->objectName(), firstName);
    auto* alerts = qobject_cast<TFrameAlertManager*>(main->FrameAlertManager());
    ASSERT_NE(alerts, nullptr);
    EXPECT_TRUE(alerts->DmAlert()->CdsAlert()->Active()); // opened
    // The comma operator clicks first and reads the page afterwards, so the pointer holds the page
    // made by this click.
    QPointer<QWidget> work = (main->SpeedButtonWork->click(), main->FrameWorkManager());
    main->SpeedButtonWork->click();
    EXPECT_TRUE(work.isNull());
    EXPECT_EQ(main->FrontPage(), main->FrameWorkManager());
    // The toolbar is enabled again after every action.
    EXPECT_TRUE(main->PanelToolBar->isEnabled());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(FormMain, DisabledBranchShopIsRefusedWhileHeadOfficeAndOpenShopsPass) {
    {
        auto main = SignedIn(demo::SegAssistant, kZhaoPw);
        main->SpeedButtonErpManager->click();
        main->SpeedButtonCSManager->click();
        // One refusal for each of the two clicks, with the same text, and neither page gets
        // created.
        EXPECT_EQ(Errors, (QStringList{u"下属门店已被禁用: "_s + demo::SegNodeName,
                                       u"下属门店已被禁用: "_s + demo::SegNodeName}));
        EXPECT_EQ(main->FrameErpManager(), nullptr);
        EXPECT_EQ(main->FrameCSManager(), nullptr);
        EXPECT_EQ(main->LabelUserNodeName->text(), demo::SegNodeName);
        EXPECT_TRUE(main->PanelToolBar->isEnabled());
    }
    // The block above has already destroyed the first window. Clearing Errors keeps its two
    // expected refusals out of the check on the second user.
    TSignInMarker::ReleaseAll();
    Errors.clear();
    {
        auto main = SignedIn(demo::ShopAssistant, kLiPw);
        main->SpeedButtonCSManager->click();
        EXPECT_NE(main->FrameCSManager(), nullptr);
        EXPECT_EQ(main->LabelUserNodeName->text(), demo::WalkNodeName);
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    }
}

TEST_F(FormMain, AdministratorOnlyFunctions) {
    auto main = SignedIn(demo::ShopAssistant, kLiPw);
    main->SpeedButtonPermissionManager->click();
    main->MOnlineUser->trigger();
    main->MEventLog->trigger();
    // Three copies of the text, one for each refused function above.
    EXPECT_EQ(Errors, QStringList(3, u"没有管理员的权限"_s));
    EXPECT_EQ(main->FrameUserManager(), nullptr);
    // Emptied so that the later check speaks only for the password change.
    Errors.clear();
    QStringList shown;
    TScopedModalResponder answer(
        [this](const TMessageRequest& r) {
            Notices.append(r.Text);
            return QMessageBox::Ok;
        },
        [&shown](QDialog& d) {
            // Records which dialog opened and then answers as if the user had cancelled it.
            shown << d.objectName();
            return int(QDialog::Rejected);
        });
    main->MChangePassword->trigger();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(shown, QStringList{u"FormChangePassword"_s}) << "every user changes his own password";
}

TEST_F(FormMain, AdministratorOpensUserManagementOnEveryClick) {
    auto main = SignedIn(demo::Assistant, kZhangPw);
    main->SpeedButtonPermissionManager->click();
    main->SpeedButtonPermissionManager->click();
    // Read after the second click, so the pointer refers to the page now in place; a page of
    // another type gives null and stops the test.
    auto* page = qobject_cast<TFrameUserManager*>(main->FrameUserManager());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Users()->CdsResult()->RecordCount(), 3) << "every user but the registered administrator";
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(FormMain, TheUserEditorHostsTheCrmRightCentreOnItsTab) {
    auto main = SignedIn(demo::Admin, kAdminPw);
    // Declared after the window, so the dialog is destroyed before it. The leading :: selects the
    // global object of that name.
    TFormUserEdit dialog(nullptr, *::DmGlobal);
    dialog.Open(demo::ShopAssistant);
    // Tabs count from zero, so 4 is the fifth; the permission centre is looked up only after this
    // tab is shown.
    dialog.ShowTab(4);
    EXPECT_EQ(dialog.PageControl()->currentIndex(), 4);
    auto* centre = dialog.findChild<TFrameCrmPermissionCenter*>();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->UserName(), demo::ShopAssistant);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(FormMain, FlashingMessageButtonStopsOnItsClick) {
    auto main = SignedIn(demo::ShopAssistant, kLiPw);
    main->StartFlashMessageButton();
    EXPECT_TRUE(main->TimerFlashMessage->isActive());
    EXPECT_EQ(main->TimerFlashMessage->interval(), 500);
    EXPECT_EQ(main->SpeedButtonMessageManager->text(), QString());
    // The tick is called by hand, which needs no 500 ms wait. The caption goes from blank to "消息"
    // and back to blank.
    main->TimerFlashMessageTimer();
    EXPECT_EQ(main->SpeedButtonMessageManager->text(), u"消息"_s);
    main->TimerFlashMessageTimer();
    EXPECT_EQ(main->SpeedButtonMessageManager->text(), QString());
    // Clicked during the blank phase on purpose: the caption found afterwards must have been
    // restored by the click, not left over from a tick.
    main->SpeedButtonMessageManager->click();
    EXPECT_FALSE(main->TimerFlashMessage->isActive());
    EXPECT_EQ(main->SpeedButtonMessageManager->text(), u"消息"_s);
    // The messages page docks at the right edge, beside the page in front.
    ASSERT_NE(main->FrameMessagesManager(), nullptr);
    EXPECT_EQ(main->FrameMessagesManager()->parentWidget(), main->PanelMessages);
    EXPECT_TRUE(main->PanelMessages->isVisible());
    QPointer<TFrameMessagesManager> first = main->FrameMessagesManager();
    main->SpeedButtonMessageManager->click();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(FormMain, LapsedLoginEndsTheProgramAfterItsNotice) {
    auto main = SignedIn(demo::ShopAssistant, kLiPw);
    // Ends the session on the server only; the client learns of it from its next call.
    SharedDemoServer().sessions().expire(main->DmGlobal()->LoginId());
    // The real error dialog handles it: notice, then the program is told to end.
    SetApplicationErrorHandler({});
    InstallShowExceptionHandler();
    int ended = 0;
    // Counts the request to end instead of carrying it out, so the test process lives on.
    SetTerminateApplication([&] { ++ended; });
    Notices.clear();
    {
        TScopedModalResponder answer([this](const TMessageRequest& r) {
            Notices.append(r.Text);
            return QMessageBox::Ok;
        });
        main->SpeedButtonMessageManager->click(); // asks the server for the shop's chat assistant
    }
    // The handler holds a reference to the local counter and must be removed before that goes out
    // of scope.
    SetTerminateApplication({});
    EXPECT_EQ(
        Notices,
        QStringList{u"登录信息错误，可能同名账户在别的电脑上登录，或者被管理员强制下线，请尝试重新登录。"_s});
    EXPECT_EQ(ended, 1);
}

// Tabbing to a title-bar or toolbar button shows where the keyboard is.
TEST_F(FormMain, KeyboardFocusIsVisibleOnTitleAndToolbarButtons) {
    auto main = SignedIn(demo::ShopAssistant, kLiPw);
    QApplication::setActiveWindow(main.get());
    // A widget has focus only in the active window, so without this wait the hasFocus check below
    // could fail.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    for (QToolButton* b : {main->SpeedButtonHelpDoc, main->SpeedButtonPay, main->SpeedButtonErpManager,
                           main->SpeedButtonCloudManager}) {
        // Removes focus the button may already have, so that the first picture shows it without.
        b->clearFocus();
        const QImage plain = b->grab().toImage();
        // The Tab reason matters, as styles may draw a focus frame only for focus that came from
        // the keyboard.
        b->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(b->hasFocus()) << b->objectName().toStdString();
        const QImage focused = b->grab().toImage();
        // Images of different size are unequal anyway; equal sizes make the next check prove a
        // difference in the drawing itself.
        EXPECT_EQ(plain.size(), focused.size()) << b->objectName().toStdString();
        EXPECT_NE(plain, focused) << b->objectName().toStdString();
    }
}

// On a 800×600 screen at 150 % text every title-bar and toolbar button stays on the screen: the
// login facts shrink and the buttons wrap.
TEST_F(FormMain, TitleAndToolbarFitASmallScreenWithLargeText) {
    const QFont normal = QApplication::font();
    QFont large = normal;
    // A 10 point font would become 15 point. It is set before sign-in so that the window is built
    // with it.
    large.setPointSizeF(normal.pointSizeF() * 1.5);
    QApplication::setFont(large);
    auto main = SignedIn(demo::ShopAssistant, kLiPw);
    main->setGeometry(0, 0, 800, 600);
    QApplication::processEvents();
    // Qt won't shrink a window below its minimum size, so this fails when the contents demand more
    // than 800 pixels.
    EXPECT_LE(main->width(), 800);
    QList<QToolButton*> buttons = main->PanelTitle->findChildren<QToolButton*>();
    buttons += main->PanelToolBar->findChildren<QToolButton*>();
    // Title bar and toolbar together; the count guards against a lookup that finds too few, and
    // must follow when a button is added or removed.
    EXPECT_EQ(buttons.size(), 16);
    for (QToolButton* b : buttons) {
        // Maps the button into window coordinates. The whole rectangle must fit: one starting at x
        // 760 and 50 wide would end beyond 800 and fail.
        const QRect onWindow(b->mapTo(main.get(), QPoint(0, 0)), b->size());
        EXPECT_TRUE(QRect(0, 0, 800, 600).contains(onWindow)) << b->objectName().toStdString();
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->objectName().toStdString();
    }
    // The font belongs to the application, so later tests would inherit it. The checks above are
    // EXPECT, which carry on after a failure and still reach this line.
    QApplication::setFont(normal);
}

TEST_F(FormMain, HelpPageSearchShowsTheFoundDocumentsInItsViewer) {
    auto main = SignedIn(demo::ShopAssistant, kLiPw);
    main->SpeedButtonHelpDoc->click();
    TFrameHelpDocManager* page = main->FrameHelpDocManager();
    ASSERT_NE(page, nullptr);
    auto* input = Child<QLineEdit>(page, "EditUserInput");
    auto* viewer = Child<QTextBrowser>(page, "WebBrowser1");
    // The start page is found too (it links to everything) but is no result of its own.
    input->setText(u" 登录与密码 "_s);
    Child<QToolButton>(page, "SpeedButtonSearch")->click();
    EXPECT_TRUE(viewer->toPlainText().contains(u"登录与密码"_s)) << viewer->toPlainText().toStdString();
    EXPECT_FALSE(viewer->toPlainText().contains(u"首页"_s)) << viewer->toPlainText().toStdString();
    // Kept as the reference for the refused searches below, which must leave the viewer as it is.
    const QString shown = viewer->toPlainText();
    struct {
        const char* Input;
        // Two blanks count as no keyword at all, while the second input is a real keyword that
        // matches nothing; each has its own message.
        const char* Message;
    } refused[] = {{"  ", "请输入查询关键字"}, {"没有的词", "没有搜索到相应的帮助文档"}};
    for (const auto& c : refused) {
        input->setText(QString::fromUtf8(c.Input));
        // The handler is called directly, so its exception reaches raised() without having to pass
        // through Qt's signal dispatch.
        EXPECT_EQ(raised([&] { page->SpeedButtonSearchClick(); }), QString::fromUtf8(c.Message)) << c.Input;
        EXPECT_EQ(viewer->toPlainText(), shown) << "the results shown stay";
    }
}
