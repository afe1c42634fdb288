// Every entry of the ERP home page, read from its tree, opened as the demo company's administrator
// with every folder's pages registered as the program registers them: nothing raised, a page of
// a known kind, rows where a list of the demo company has them, no English in what a user reads;
// on list pages 新建 and 打开 open their dialogs; an entry whose page is still to come shows its
// placeholder. KVO_SCREENSHOT_DIR, when set, receives a picture of every page and dialog.

#include "tests/app/ScreenChecks.h"
#include "tests/app/TypeInto.h"
#include "tests/erp/masterdata/MasterDataFixture.h"
#include "tests/support/Widgets.h"

#include "aftersales/AfterSalesPages.h"
#include "aftersales/FrameCSManager.h"
#include "core/DmModules.h"
#include "core/FramePlaceholder.h"
#include "core/PageRegistry.h"
#include "crm/designer/CrmDesigner.h"
#include "crm/designer/FrameDesignCenter.h"
#include "crm/designer/FrameDesignModuleR.h"
#include "crm/designer/FrameDesignModuleT.h"
#include "crm/form/FrameCrmManager.h"
#include "erp/analyses/AnalysisPages.h"
#include "erp/channel/ChannelPages.h"
#include "erp/gifts/GiftPages.h"
#include "erp/orders/OrderPages.h"
#include "erp/workspace/FrameErpManager.h"
#include "erp/workspace/FrameSmsHistory.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/FormBase.h"
#include "platform/ui/UnsavedWork.h"
#include "toolkit/FormEditBase.h"
#include "toolkit/FrameBrowseBase.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPointer>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

// Entries whose list stays empty even with the settings below made.
const QSet<QString> ExpectedEmpty = {};

int ShownRows(QWidget* Page) {
    int rows = 0;
    for (QTableView* v : Page->findChildren<QTableView*>())
        if (v->isVisibleTo(Page) && v->model()) rows = std::max(rows, v->model()->rowCount());
    return rows;
}

class EveryPage : public TMasterDataTest {
protected:
    // The shop's desktop keeps its panel.
    void SetUp() override {
        TMasterDataTest::SetUp();
        SetScreenPanel(TaskBar);
    }
    void TearDown() override {
        SetScreenPanel(0);
        TMasterDataTest::TearDown();
    }
    // What a shop sets up once it works with the demo company: the settings lists, gifts and
    // call-backs it keeps, an SMS signature and a message sent this month.
    void MakeSettings() {
        const auto exec = [&](const QString& sql, const std::vector<QVariant>& args = {}) {
            (*Server)->db().exec(sql, args.empty() ? std::vector<QVariant>{dc::CompanyCode} : args);
        };
        const QString products = u" FROM Product WHERE CompanyCode = ? ORDER BY ProductCode LIMIT 3"_s;
        exec(u"INSERT INTO Gift (CompanyCode, ProductId, Bonuse) SELECT CompanyCode, ProductId, 1000000"_s +
             products);
        exec(u"INSERT INTO ProductInPrice (CompanyCode, ProductId, DiffPrice) "
             "SELECT CompanyCode, ProductId, 200000"_s +
             products);
        exec(
            u"INSERT INTO PeriodAlert (CompanyCode, ProductId, HighPeriod) SELECT CompanyCode, ProductId, 60"_s +
            products);
        exec(u"INSERT INTO StockAlert (CompanyCode, NodeId, DepotId, ProductId, LowQuantity) "
             "SELECT d.CompanyCode, d.NodeId, d.DepotId, p.ProductId, 2 FROM Depot d "
             "JOIN Product p ON p.CompanyCode = d.CompanyCode WHERE d.CompanyCode = ? "
             "ORDER BY d.DepotName, p.ProductCode LIMIT 3"_s);
        const QString customers =
            u" FROM AddressBook WHERE CompanyCode = ? AND AddressBookType = '下游批发商'"_s;
        exec(u"INSERT INTO BalanceLimit (CompanyCode, PartnerId, MaxBalance) "
             "SELECT CompanyCode, AddressBookId, 500000000"_s +
             customers);
        exec(
            u"INSERT INTO PartnerPayDays (CompanyCode, PartnerId, PayDays) SELECT CompanyCode, AddressBookId, 15"_s +
            customers);
        const QDateTime now = QDateTime::currentDateTime();
        exec(u"INSERT INTO MemberCommunication (CompanyCode, CommunicationId, MemberId, NodeId, "
             "CommunicationDate, Note) SELECT CompanyCode, ?, MemberId, ?, ?, '购机一周回访' FROM Member "
             "WHERE CompanyCode = ? ORDER BY Mobile LIMIT 1"_s,
             {QUuid::createUuid().toString().toUpper(), dc::RootNodeId, QDateTime(now.date(), QTime()),
              dc::CompanyCode});
        exec(u"INSERT INTO SmsPreSign (CompanyCode, PreSign) VALUES (?, '星笺')"_s);
        exec(u"INSERT INTO SmsOutbox (CompanyCode, Mobile, Msg, EmployeeName, SubmitTime, SendTime) "
             "VALUES (?, '13900000060', '【星笺】新品到店，欢迎选购', ?, ?, ?)"_s,
             {dc::CompanyCode, dc::Admin, now, now});
    }

    // The dialogs shown since the last call: their class names; each checked and pictured.
    QStringList TakeDialogs() { return std::exchange(m_dialogs, {}); }

    void WatchDialogs(const QString& Prefix) {
        Dialogs = [this, Prefix](QDialog& d) {
            const QString name = QString::fromLatin1(d.metaObject()->className());
            m_dialogs << name;
            SCOPED_TRACE(name.toStdString());
            EXPECT_NE(dynamic_cast<TFormBase*>(&d), nullptr) << "a dialog on the forms' base";
            d.show();
            QApplication::processEvents(); // the layout settles as before the first paint
            ExpectDialogReadsWhole(d);
            // An edit dialog without 新建 F1 does not show it.
            if (auto* e = dynamic_cast<TFormEditBase*>(&d); e && !e->AppendVisible()) {
                EXPECT_FALSE(Child<QToolButton>(&d, "ToolButtonAppend")->isVisibleTo(&d)) << "新建 F1 hidden";
            }
            Shoot(&d, Prefix + u"-"_s + name);
            // Closed as a user closes it: not saved, and the changes dropped when asked.
            Answers = {QMessageBox::No, QMessageBox::Yes};
            d.reject();
            Answers.clear();
            EXPECT_FALSE(d.isVisible()) << "closes";
            return d.result();
        };
    }

    // A page opened: of a known kind, in Chinese, nothing cut off, rows where the company has
    // them; a list's 打开 on its first row and 新建 show their dialogs. Shown is pictured.
    void CheckPage(QWidget* Shown, const QString& Caption, QWidget* Page) {
        const bool browse = dynamic_cast<TFrameBrowseBase*>(Page);
        const bool lists = browse || dynamic_cast<TFrameSmsHistory*>(Page);
        EXPECT_EQ(EnglishIn(Page), QStringList());
        QApplication::processEvents(); // the layout settles as before the first paint
        EXPECT_EQ(Clipped(Page), QStringList());
        EXPECT_EQ(CutCells(Page), QStringList());
        EXPECT_EQ(Spread(Page), QStringList());
        EXPECT_EQ(Squeezed(Page), QStringList());
        EXPECT_EQ(OutOfReach(Page), QStringList());
        EXPECT_EQ(CutWithRoomLeft(Page), QStringList());
        // A page read at a glance keeps every column of its grids in view.
        if (Caption == u"运营简报") {
            EXPECT_EQ(CutAtTheRight(Page), QStringList());
        }
        if (auto* placeholder = dynamic_cast<TFramePlaceholder*>(Page)) {
            EXPECT_EQ(kvo::test::Child<QLabel>(placeholder, "LabelCaption")->text(), Caption)
                << "a page still to come";
        }
        // Query pages and report centres show rows once asked; lists show them on opening.
        if (!lists) {
            Shoot(Shown, Caption);
            return;
        }
        const int rows = ShownRows(Page);
        if (ExpectedEmpty.contains(Caption))
            EXPECT_EQ(rows, 0) << "it has rows now: take it off the list";
        else
            EXPECT_GT(rows, 0) << "the company has rows here";
        Shoot(Shown, Caption);
        if (!browse) return;

        auto* list = static_cast<TFrameBrowseBase*>(Page);
        // A command the page does not offer is not on screen.
        const std::pair<TBrowseCommand, const char*> commands[] = {
            {TBrowseCommand::Refresh, "ToolButtonRefresh"}, {TBrowseCommand::Open, "ToolButtonOpen"},
            {TBrowseCommand::New, "ToolButtonNew"},         {TBrowseCommand::Delete, "ToolButtonDelete"},
            {TBrowseCommand::Sort, "ToolButtonSort"},       {TBrowseCommand::Import, "ToolButtonImport"},
            {TBrowseCommand::Export, "ToolButtonExport"},   {TBrowseCommand::Group, "SpeedButtonGroup"}};
        for (const auto& [command, name] : commands)
            if (!list->CommandVisible(command)) {
                EXPECT_FALSE(Child<QToolButton>(list, name)->isVisibleTo(list)) << name << " hidden";
            }
        const auto button = [&](const QString& name) {
            auto* b = list->findChild<QToolButton*>(name);
            return b && b->isVisibleTo(list) && b->isEnabled();
        };
        if (rows > 0 && button(u"ToolButtonOpen"_s)) {
            WatchDialogs(Caption + u"-打开"_s);
            list->ToolButtonOpenClick();
            EXPECT_EQ(Errors, QStringList()) << "打开";
            EXPECT_FALSE(TakeDialogs().isEmpty()) << "打开 shows its dialog";
        }
        if (button(u"ToolButtonNew"_s)) {
            WatchDialogs(Caption + u"-新建"_s);
            const int before = ShownRows(Page);
            list->ToolButtonNewClick();
            EXPECT_EQ(Errors, QStringList()) << "新建";
            EXPECT_FALSE(TakeDialogs().isEmpty()) << "新建 shows its dialog";
            EXPECT_EQ(ShownRows(Page), before) << "a cancelled 新建 leaves no row";
        }
    }

private:
    QStringList m_dialogs;
};

TEST_F(EveryPage, OpensReadsRightAndOffersItsDialogs) {
    QElapsedTimer timer;
    timer.start();
    RegisterAnalysisPages();
    RegisterChannelPages();
    RegisterGiftPages();
    RegisterOrderPages();
    RegisterAfterSalesPages();
    TFrameErpManager home(nullptr);
    home.Open();
    home.resize(PageArea);
    home.show();
    auto* tree = home.findChild<QTreeWidget*>(u"TreeViewModuleName"_s);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(EnglishIn(&home), QStringList());

    QStringList captions;
    for (int g = 0; g < tree->topLevelItemCount(); ++g)
        for (int i = 0; i < tree->topLevelItem(g)->childCount(); ++i)
            captions << tree->topLevelItem(g)->child(i)->text(0);
    EXPECT_EQ(captions.size(), int(TFrameErpManager::Entries().size()));
    // Before a signature is set, 自动短信 says what is missing.
    EXPECT_EQ(ErrorOf([&] { home.OpenEntry(u"自动短信"_s); }), u"请先设置短信签名"_s);
    MakeSettings();

    for (const QString& caption : captions) {
        SCOPED_TRACE(caption.toStdString());
        Errors.clear();
        Questions.clear();
        WatchDialogs(caption);
        QWidget* page = nullptr;
        const QString raised = ErrorOf([&] { page = home.OpenEntry(caption); });
        EXPECT_EQ(Errors, QStringList());
        const QStringList shown = TakeDialogs();
        EXPECT_EQ(raised, u"<no error>"_s);
        if (!page) {
            EXPECT_EQ(shown.size(), 1) << "an entry without a page runs one dialog";
            continue;
        }
        CheckPage(&home, caption, page);
    }
    // The user manager opens from the main window's toolbar on the same terms.
    {
        SCOPED_TRACE("TFrameUserManager");
        Errors.clear();
        WatchDialogs(u"用户权限"_s);
        std::unique_ptr<QWidget> users(TPageRegistry::Create(u"TFrameUserManager"_s, nullptr));
        ASSERT_NE(users, nullptr);
        users->resize(PageArea);
        users->show();
        TPageRegistry::Open(u"TFrameUserManager"_s, users.get());
        EXPECT_EQ(Errors, QStringList());
        CheckPage(users.get(), u"用户权限"_s, users.get());
    }
    // The after-sales home opens every entry of its tree on the same terms, its dashboard first.
    {
        SCOPED_TRACE("TFrameCSManager");
        Errors.clear();
        TFrameCSManager cs(nullptr);
        cs.resize(PageArea);
        cs.show();
        EXPECT_EQ(Errors, QStringList());
        CheckPage(&cs, u"售后简报"_s, cs.CurrentPage());
        auto* csTree = cs.findChild<QTreeWidget*>(u"TreeViewModuleName"_s);
        ASSERT_NE(csTree, nullptr);
        for (int g = 0; g < csTree->topLevelItemCount(); ++g)
            for (int i = 0; i < csTree->topLevelItem(g)->childCount(); ++i) {
                const QString caption = csTree->topLevelItem(g)->child(i)->text(0);
                SCOPED_TRACE(caption.toStdString());
                Errors.clear();
                WatchDialogs(u"售后-"_s + caption);
                // The work-order dialog is the after-sales dialogs' own test's: it keeps a new order
                // open until saved or cancelled and is taller than the dialog room.
                QStringList counted;
                if (caption == u"售后工单")
                    Dialogs = [&counted](QDialog& d) {
                        counted << QString::fromLatin1(d.metaObject()->className());
                        return 0;
                    };
                QWidget* page = nullptr;
                EXPECT_EQ(ErrorOf([&] { page = cs.OpenEntry(caption); }), u"<no error>"_s);
                EXPECT_EQ(Errors, QStringList());
                const QStringList shown = TakeDialogs() + counted;
                if (!page) {
                    EXPECT_EQ(shown.size(), 1) << "a bill entry runs its dialog";
                    continue;
                }
                CheckPage(&cs, caption, page);
            }
    }
    // Every page opened still fits the 1024 pixels of a till's screen.
    EXPECT_LE(home.minimumSizeHint().width(), 1024);
    Dialogs = nullptr;
    std::cout << "[ every page ] " << captions.size() << " entries in " << timer.elapsed() << " ms\n";
}

// Every page of the home page and every dialog it opens goes with a field being typed into, as
// the program's end takes them: nothing the field writes as it loses the focus reaches the page
// or dialog that goes (nor its buttons, nor its check lists).
TEST_F(EveryPage, EveryPageAndDialogGoesWithAFieldBeingTyped) {
    RegisterAnalysisPages();
    RegisterChannelPages();
    RegisterGiftPages();
    RegisterOrderPages();
    RegisterAfterSalesPages();
    MakeSettings();
    TFrameErpManager home(nullptr);
    home.Open();
    home.resize(PageArea);
    home.show();
    QApplication::setActiveWindow(&home);
    auto* tree = home.findChild<QTreeWidget*>(u"TreeViewModuleName"_s);
    ASSERT_NE(tree, nullptr);
    QStringList captions;
    for (int g = 0; g < tree->topLevelItemCount(); ++g)
        for (int i = 0; i < tree->topLevelItem(g)->childCount(); ++i)
            captions << tree->topLevelItem(g)->child(i)->text(0);
    int typed = 0;
    // A dialog is typed into and left shown: it goes from where its caller drops it.
    // (What the typing itself is refused, a locked row's field, is the dialog's to say; only what
    // comes once it goes counts.)
    Dialogs = [this, &typed](QDialog& d) {
        d.show();
        QApplication::setActiveWindow(&d);
        QApplication::processEvents();
        if (TypeIntoAField(&d, u"7"_s)) ++typed;
        Errors.clear();
        return int(QDialog::Rejected);
    };
    for (const QString& caption : captions) {
        SCOPED_TRACE(caption.toStdString());
        Errors.clear();
        QPointer<QWidget> page;
        (void)ErrorOf([&] { page = home.OpenEntry(caption); });
        EXPECT_EQ(Errors, QStringList()) << "a dialog that went";
        if (!page) continue;
        QApplication::processEvents();
        if (auto* list = dynamic_cast<TFrameBrowseBase*>(page.data())) {
            // Its dialogs too, each left with a field typed.
            auto* open = list->findChild<QToolButton*>(u"ToolButtonOpen"_s);
            if (open && open->isVisibleTo(list) && open->isEnabled() && ShownRows(list) > 0)
                (void)ErrorOf([&] { list->ToolButtonOpenClick(); });
            auto* add = list->findChild<QToolButton*>(u"ToolButtonNew"_s);
            if (add && add->isVisibleTo(list) && add->isEnabled())
                (void)ErrorOf([&] { list->ToolButtonNewClick(); });
        }
        EXPECT_EQ(Errors, QStringList()) << "a dialog that went";
        if (TypeIntoAField(page, u"7"_s)) ++typed;
        Errors.clear();
        delete page.data();
        QApplication::processEvents();
        EXPECT_EQ(Errors, QStringList());
    }
    EXPECT_GE(typed, 40);
    Dialogs = nullptr;
}

// The walker: every page of the ERP home, the user rights, the after-sales home and the CRM home
// with its designers, and every dialog they open (打开, 新建, a tree's entries), as a user ends
// them. Each tab of a dialog is clicked, a field or cell typed into, and the dialog ended by a
// click on another tab, by Esc and by the window's X; each page and designer holding typing is
// left by the main window's X. Whatever a form counted as unsaved after the typing is still held
// after each ending, or was asked about: nothing typed goes without a word, and nothing crashes.
TEST_F(EveryPage, EveryWayOfEndingAFormKeepsOrAsksAboutWhatWasTyped) {
    RegisterAnalysisPages();
    RegisterChannelPages();
    RegisterGiftPages();
    RegisterOrderPages();
    RegisterAfterSalesPages();
    RegisterCrmDesigner();
    MakeSettings();
    struct {
        int pages = 0, dialogs = 0, tabs = 0, subPages = 0, typed = 0, endings = 0;
    } seen;
    QStringList lost;
    QSet<QString> dialogKinds;
    // What the user typed is held: in an editor not handed over yet, or in a record it changed.
    const auto typingHeld = [](const QObject* form) {
        for (const TDataSource* s : form->findChildren<TDataSource*>()) {
            const TClientDataSet* ds = s->DataSet();
            if (s->HoldsTyped() ||
                (ds && ds->Active() && (ds->State() == dsEdit || ds->State() == dsInsert) && ds->Modified()))
                return true;
        }
        return false;
    };
    // An ending tried on a form holding typing: the typing is still held, or a question came.
    const auto ended = [&](const QString& what, QWidget* form, bool unsaved,
                           const std::function<void()>& end) {
        ++seen.endings;
        Questions.clear();
        Answers = {QMessageBox::No, QMessageBox::Yes, QMessageBox::No, QMessageBox::Yes};
        const QPointer<QWidget> watched(form);
        end();
        QApplication::processEvents();
        Answers.clear();
        const bool held = watched && watched->isVisible() && typingHeld(watched);
        if (unsaved && Questions.isEmpty() && !held) lost << what;
    };
    Dialogs = [&](QDialog& d) -> int {
        const QString kind = QString::fromLatin1(d.metaObject()->className());
        ++seen.dialogs;
        dialogKinds << kind;
        d.show();
        QApplication::setActiveWindow(&d);
        QApplication::processEvents();
        // Every tab, as a click on it shows it.
        QList<QTabBar*> bars;
        for (QTabWidget* t : d.findChildren<QTabWidget*>())
            if (t->isVisibleTo(&d)) bars << t->tabBar();
        for (QTabBar* bar : bars)
            for (int i = 0; i < bar->count(); ++i) {
                if (!bar->isTabVisible(i) || !bar->isTabEnabled(i) || !bar->isVisible()) continue;
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                QApplication::processEvents();
                ++seen.tabs;
            }
        for (QTabBar* bar : bars)
            if (bar->isVisible() && bar->currentIndex() != 0 && bar->isTabVisible(0))
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        QApplication::processEvents();
        const bool typed = TypeIntoAField(&d, u"7"_s);
        seen.typed += typed ? 1 : 0;
        Errors.clear();
        const bool unsaved = typed && typingHeld(&d);
        // A click on another tab.
        for (QTabBar* bar : bars) {
            if (!bar->isVisible()) continue;
            for (int i = 1; i < bar->count(); ++i)
                if (bar->isTabVisible(i) && bar->isTabEnabled(i)) {
                    ended(kind + u" 切换页面"_s, &d, unsaved,
                          [&] { QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center()); });
                    break;
                }
            break;
        }
        if (d.isVisible())
            ended(kind + u" Esc"_s, &d, unsaved && typingHeld(&d), [&] {
                QWidget* focus = QApplication::focusWidget();
                QTest::keyClick(focus && d.isAncestorOf(focus) ? focus : static_cast<QWidget*>(&d),
                                Qt::Key_Escape);
            });
        if (d.isVisible()) ended(kind + u" 关闭窗口"_s, &d, unsaved && typingHeld(&d), [&] { d.close(); });
        // Whatever is left goes as 否 and dropping it leave it.
        if (d.isVisible()) {
            Answers = {QMessageBox::No, QMessageBox::Yes, QMessageBox::No, QMessageBox::Yes};
            d.reject();
            Answers.clear();
            if (d.isVisible()) d.hide();
        }
        Errors.clear();
        return int(QDialog::Rejected);
    };
    // A page holding typing, left by the main window's X: asked about, or nothing lost.
    const auto leftByTheMainWindow = [&](const QString& what, QWidget* page) {
        const bool unsaved = typingHeld(page);
        ended(what + u" 主窗口关闭"_s, page, unsaved, [&] {
            if (!AskUnsavedWork(page)) return;
            // Gone as the program ends: nothing of it may be held any more.
            if (typingHeld(page)) lost << what + u" 主窗口关闭后仍未保存"_s;
        });
    };

    TFrameErpManager home(nullptr);
    home.Open();
    home.resize(PageArea);
    home.show();
    QApplication::setActiveWindow(&home);
    auto* tree = home.findChild<QTreeWidget*>(u"TreeViewModuleName"_s);
    ASSERT_NE(tree, nullptr);
    for (int g = 0; g < tree->topLevelItemCount(); ++g)
        for (int i = 0; i < tree->topLevelItem(g)->childCount(); ++i) {
            const QString caption = tree->topLevelItem(g)->child(i)->text(0);
            SCOPED_TRACE(caption.toStdString());
            QPointer<QWidget> page;
            (void)ErrorOf([&] { page = home.OpenEntry(caption); });
            if (!page) continue;
            ++seen.pages;
            QApplication::processEvents();
            if (auto* list = dynamic_cast<TFrameBrowseBase*>(page.data())) {
                auto* open = list->findChild<QToolButton*>(u"ToolButtonOpen"_s);
                if (open && open->isVisibleTo(list) && open->isEnabled() && ShownRows(list) > 0)
                    (void)ErrorOf([&] { list->ToolButtonOpenClick(); });
                auto* add = list->findChild<QToolButton*>(u"ToolButtonNew"_s);
                if (add && add->isVisibleTo(list) && add->isEnabled())
                    (void)ErrorOf([&] { list->ToolButtonNewClick(); });
            }
            if (page && TypeIntoAField(page, u"7"_s)) ++seen.typed;
            Errors.clear();
            if (page) leftByTheMainWindow(caption, page);
        }
    // The user rights: its dialog's tabs, the CRM modules of 自定义OA权限 among them.
    {
        std::unique_ptr<QWidget> users(TPageRegistry::Create(u"TFrameUserManager"_s, nullptr));
        ASSERT_NE(users, nullptr);
        users->resize(PageArea);
        users->show();
        TPageRegistry::Open(u"TFrameUserManager"_s, users.get());
        ++seen.pages;
        auto* list = dynamic_cast<TFrameBrowseBase*>(users.get());
        ASSERT_NE(list, nullptr);
        (void)ErrorOf([&] { list->ToolButtonOpenClick(); });
    }
    // The after-sales home: every entry of its tree.
    {
        TFrameCSManager cs(nullptr);
        cs.resize(PageArea);
        cs.show();
        auto* csTree = cs.findChild<QTreeWidget*>(u"TreeViewModuleName"_s);
        ASSERT_NE(csTree, nullptr);
        for (int g = 0; g < csTree->topLevelItemCount(); ++g)
            for (int i = 0; i < csTree->topLevelItem(g)->childCount(); ++i) {
                const QString caption = csTree->topLevelItem(g)->child(i)->text(0);
                SCOPED_TRACE(caption.toStdString());
                QPointer<QWidget> page;
                (void)ErrorOf([&] { page = cs.OpenEntry(caption); });
                ++seen.subPages;
                if (page && TypeIntoAField(page, u"7"_s)) ++seen.typed;
                Errors.clear();
                if (page) leftByTheMainWindow(u"售后-"_s + caption, page);
            }
    }
    // The CRM home: each of its tabs, and in 模板设计 each module's designer typed into.
    {
        QWidget host;
        host.setProperty("DmGlobal", QVariant::fromValue<QObject*>(Global.get()));
        host.resize(PageArea);
        auto* manager = new TFrameCrmManager(&host);
        host.show();
        QApplication::setActiveWindow(&host);
        QTabBar* tabs = manager->TabSet1();
        for (int t = 0; t < tabs->count(); ++t) {
            SCOPED_TRACE(tabs->tabText(t).toStdString());
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(t).center());
            QApplication::processEvents();
            ++seen.subPages;
            if (tabs->tabText(t) != u"模板设计"_s) continue;
            auto* centre = qobject_cast<TFrameDesignCenter*>(manager->FrameDesignCenter());
            ASSERT_NE(centre, nullptr);
            QStringList modules;
            TClientDataSet list;
            list.CloneCursor(Global->DmModules()->CdsModules(), true);
            for (list.First(); !list.Eof(); list.Next())
                modules << list.FieldByName(u"ModuleName"_s)->AsString();
            for (const QString& module : modules) {
                SCOPED_TRACE(module.toStdString());
                (void)ErrorOf([&] { centre->Open(module); });
                ++seen.subPages;
                QWidget* designer = centre->FrameDesignModuleT();
                if (!designer) designer = centre->findChild<TFrameDesignModuleR*>();
                if (designer && TypeIntoAField(designer, u"7"_s)) ++seen.typed;
                Errors.clear();
                leftByTheMainWindow(u"模板设计-"_s + module, manager);
            }
        }
    }
    Dialogs = nullptr;
    EXPECT_EQ(lost, QStringList()) << lost.join(u'\n').toStdString();
    EXPECT_GE(seen.pages, 60);
    EXPECT_GE(seen.dialogs, 60);
    EXPECT_GE(seen.endings, 150);
    std::cout << "[ walker ] " << seen.pages << " pages, " << seen.dialogs << " dialogs ("
              << dialogKinds.size() << " kinds), " << seen.tabs << " tabs, " << seen.subPages
              << " sub-pages, " << seen.typed << " typed, " << seen.endings << " endings tried\n";
}

} // namespace
