// The ERP home page: its fixed tree, pages registered by their own folders opened by caption,
// kept or made anew, rights asked first, greyed entries, bills and placeholders.

#include "tests/erp/masterdata/MasterDataFixture.h"
#include "tests/support/Widgets.h"

#include "core/FramePlaceholder.h"
#include "erp/masterdata/FrameProductBrowse.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/ErpPages.h"
#include "erp/workspace/FrameErpManager.h"
#include "toolkit/FormPrintStyle.h"
#include "toolkit/FrameBrowseBase.h"
#include "toolkit/PageEntries.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace kvo::test;

// Opens entries of the ERP home page in two ways and compares what comes back. OpenEntry called
// directly returns the page, or null when a dialog was opened instead, and throws a refusal that
// ErrorOf turns into text; a click on the tree goes the same way but leaves its refusal in Errors.
// Page looks a page up by caption without opening it. Pages are registered before the home page is
// built. Rights follow the signed-in user, so tests about them replace Global with a shop
// assistant's session.
class FrameErpManager : public TMasterDataTest {};

TEST_F(FrameErpManager, OpensTheProductPageFromItsEntryAndKeepsIt) {
    RegisterErpPages();
    TFrameErpManager home(nullptr);
    home.Open();
    home.Open();
    EXPECT_EQ(home.OpenCount, 2);
    auto* tree = home.findChild<QTreeWidget*>(u"TreeViewModuleName"_s);
    ASSERT_NE(tree, nullptr);
    // Entries are children of group items, so the search has to be recursive. Exactly one hit also
    // proves that the caption isn't listed twice.
    const auto items = tree->findItems(u"商品"_s, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->parent()->text(0), u"基础数据"_s);

    // The signal is emitted directly, so no mouse position or visible window is needed.
    Q_EMIT tree->itemClicked(items[0], 0);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    QWidget* page = home.Page(u"商品"_s);
    ASSERT_NE(dynamic_cast<TFrameProductBrowse*>(page), nullptr);
    EXPECT_TRUE(page->objectName().startsWith(u"TFrameProductBrowse"_s));
    // The same pointer means that the page was brought forward again, not rebuilt.
    EXPECT_EQ(home.OpenEntry(u"商品"_s), page) << "kept and opened again";
    EXPECT_EQ(ErrorOf([&] { home.OpenEntry(u"无此功能"_s); }), u"没有找到功能模块：无此功能"_s);
}

// ------------------------------------------------------------------------------- the home page

TEST_F(FrameErpManager, OpensEveryMasterDataList) {
    RegisterErpPages();
    TFrameErpManager home(nullptr);
    home.Open();
    auto* tree = home.findChild<QTreeWidget*>(u"TreeViewModuleName"_s);
    for (const QString& caption : {u"上游供货商"_s, u"下游批发商"_s, u"下属门店"_s, u"仓库"_s, u"银行账户"_s,
                                   u"支付方式"_s, u"科目"_s}) {
        SCOPED_TRACE(caption.toStdString());
        EXPECT_EQ(tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
        auto* page = dynamic_cast<TFrameBrowseBase*>(home.OpenEntry(caption));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->Spec().Caption, caption);
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    }
    // The loop went on to other lists after the shops, and their page is still there. A QPointer
    // turns null when its widget is destroyed, whereas a plain pointer could equal a new page
    // built at the same address.
    QPointer<QWidget> shops = home.Page(u"下属门店"_s);
    home.OpenEntry(u"下属门店"_s);
    EXPECT_TRUE(shops.isNull()) << "the partner pages are made anew";
    QWidget* banks = home.Page(u"银行账户"_s);
    EXPECT_EQ(home.OpenEntry(u"银行账户"_s), banks) << "the settings lists are kept";
}

TEST_F(FrameErpManager, PrintStyleLibraryIsAModalDialogAfterTheRightsToSeeAndEdit) {
    RegisterErpPages();
    TFrameErpManager home(nullptr);
    QStringList shown;
    // Notes the title of each print style dialog that comes up, so the length of the list tells
    // whether a refused attempt got that far.
    Dialogs = [&](QDialog& d) {
        if (auto* form = dynamic_cast<TFormPrintStyle*>(&d)) shown << form->windowTitle();
        return 0;
    };
    // A modal entry has no page to return, so null means success here, not failure.
    EXPECT_EQ(home.OpenEntry(u"单据打印样式"_s), nullptr);
    EXPECT_EQ(shown, QStringList{u"单据打印样式"_s});
    EXPECT_EQ(home.Page(u"单据打印样式"_s), nullptr) << "freed, not kept";

    // A shop assistant needs both rights, asked in order.
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    EXPECT_TRUE(
        ErrorOf([&] { home.OpenEntry(u"单据打印样式"_s); }).startsWith(u"没有单据打印样式的查看权限"_s));
    (*Server)->db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
                         "VALUES (?, ?, '单据打印样式', 1)"_s,
                         {dc::CompanyCode, dc::ShopAssistant});
    // The new row grants viewing only. After a fresh sign-in the refusal moves on from the view
    // right to the edit right, which shows the order in which they are asked.
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    EXPECT_TRUE(
        ErrorOf([&] { home.OpenEntry(u"单据打印样式"_s); }).startsWith(u"没有单据打印样式的编辑权限"_s));
    // The one title is from the first user; neither refused attempt showed the dialog.
    EXPECT_EQ(shown.size(), 1);
}

// ------------------------------------------------------------------------------- the fixed tree

TEST_F(FrameErpManager, TreeHoldsEveryGroupAndEntryInOrderAndRegistrationsAgreeWithIt) {
    RegisterErpPages();
    TFrameErpManager home(nullptr);
    // Open is never called in this test: the constructor alone fills the tree.
    auto* tree = home.findChild<QTreeWidget*>(u"TreeViewModuleName"_s);
    ASSERT_NE(tree, nullptr);
    QStringList groups, expanded;
    int entries = 0;
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        groups << tree->topLevelItem(g)->text(0);
        if (tree->topLevelItem(g)->isExpanded()) expanded << groups.last();
        entries += tree->topLevelItem(g)->childCount();
    }
    EXPECT_EQ(groups,
              (QStringList{u"基础数据"_s, u"价格定义"_s, u"预警控制"_s, u"提成方案"_s, u"绩效考核"_s,
                           u"期初设置"_s, u"订单开单"_s, u"出入库开单"_s, u"增值服务开单"_s, u"财务开单"_s,
                           u"会员服务"_s, u"短信服务"_s, u"常用查询"_s, u"统计报表"_s, u"运营趋势"_s}));
    // Counts the entries below the 15 groups, not the groups themselves.
    EXPECT_EQ(entries, 110);
    EXPECT_EQ(expanded, QStringList{u"常用查询"_s});
    // Index 6 is 订单开单, the seventh name in the list of groups above.
    const QTreeWidgetItem* orders = tree->topLevelItem(6);
    EXPECT_EQ(orders->child(0)->text(0), u"采购订单"_s);
    EXPECT_EQ(orders->child(4)->text(0), u"礼品兑换订单"_s);

    // Every bill entry is a bill type the bill services know; every registered page is an entry
    // of the tree, in its group, asking its rights and opening the same way.
    using K = TFrameErpManager::TOpenKind;
    for (const auto& e : TFrameErpManager::Entries()) {
        const QString caption = QString::fromUtf16(e.Caption);
        SCOPED_TRACE(caption.toStdString());
        if (e.Kind == K::Bill) {
            EXPECT_TRUE(TDmBill::BillTypes().contains(caption));
        }
        const TPageEntry* registered = TPageEntries::Find(u"进销存"_s, caption);
        // Not every entry has a registered page, and those without one are skipped. The comparison
        // applies where both sides know the caption.
        if (!registered) continue;
        EXPECT_EQ(registered->Group, QString::fromUtf16(e.Group));
        // Rights is a set of bits, so each right is tested on its own against the matching flag of
        // the registration.
        EXPECT_EQ(registered->AskBrowseRight, bool(e.Rights & TFrameErpManager::Browse));
        EXPECT_EQ(registered->AskEditRight, bool(e.Rights & TFrameErpManager::Edit));
        EXPECT_EQ(bool(registered->RunModal), e.Kind == K::Modal);
        // A modal dialog is freed after use, so whether to recreate it has no meaning and isn't
        // compared.
        if (e.Kind != K::Modal) {
            EXPECT_EQ(registered->Recreate, e.Kind == K::Recreated);
        }
    }
    // The loop above starts from the tree and can't notice a registered page whose caption is
    // missing there. This one goes the other way round.
    for (const TPageEntry& registered : TPageEntries::Of(u"进销存"_s)) {
        bool found = false;
        for (const auto& e : TFrameErpManager::Entries())
            found = found || registered.Caption == QStringView(e.Caption);
        EXPECT_TRUE(found) << registered.Caption.toStdString() << " is on no branch of the tree";
    }
}

TEST_F(FrameErpManager, KeptPagesStayRecreatedOnesAreNewAndGroupsOpenNothing) {
    RegisterErpPages();
    TFrameErpManager home(nullptr);
    home.Open();
    // The page is found without opening an entry first, so Open itself must have made it.
    QWidget* brief = home.Page(u"运营简报"_s);
    ASSERT_NE(brief, nullptr) << "the start page is the operations brief";
    home.Open();
    EXPECT_EQ(home.Page(u"运营简报"_s), brief) << "a second Open keeps it";

    QWidget* prices = home.OpenEntry(u"批发价"_s);
    EXPECT_EQ(home.OpenEntry(u"批发价"_s), prices);
    // A page still to come stands as a placeholder, made anew like the page it stands for.
    QPointer<QWidget> stock = home.OpenEntry(u"资产及负债"_s);
    auto* placeholder = dynamic_cast<TFramePlaceholder*>(stock.data());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(kvo::test::Child<QLabel>(placeholder, "LabelCaption")->text(), u"资产及负债"_s);
    EXPECT_EQ(home.OpenEntry(u"资产及负债"_s), stock.data()) << "kept";
    QPointer<QWidget> onway = home.OpenEntry(u"在途营业款"_s);
    home.OpenEntry(u"在途营业款"_s);
    EXPECT_TRUE(onway.isNull()) << "made anew";

    // One partner page at a time: the other kind's page goes.
    QPointer<QWidget> vendors = home.OpenEntry(u"上游供货商"_s);
    home.OpenEntry(u"下属门店"_s);
    EXPECT_TRUE(vendors.isNull());

    auto* tree = home.findChild<QTreeWidget*>(u"TreeViewModuleName"_s);
    auto* client = home.findChild<QStackedWidget*>(u"PanelClient"_s);
    // Remembers the page in front and the number of pages, so that the click on a group can be
    // shown to change neither.
    QWidget* front = client->currentWidget();
    const int pages = client->count();
    // Groups are top-level items, so this search is not recursive.
    const auto group = tree->findItems(u"统计报表"_s, Qt::MatchExactly);
    ASSERT_EQ(group.size(), 1);
    Q_EMIT tree->itemClicked(group[0], 0);
    EXPECT_EQ(client->currentWidget(), front);
    EXPECT_EQ(client->count(), pages);
    EXPECT_TRUE(group[0]->isExpanded());
    // 常用查询 is the group that starts out expanded; opening 统计报表 has closed it.
    EXPECT_FALSE(tree->findItems(u"常用查询"_s, Qt::MatchExactly)[0]->isExpanded());

    // A refused entry leaves the tree usable and the page in front.
    Global.reset();
    // The home page was built under the earlier user. The refusal below shows that rights are
    // asked when an entry is opened, from the session then current.
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    const auto vendorItem = tree->findItems(u"上游供货商"_s, Qt::MatchExactly | Qt::MatchRecursive);
    Errors.clear();
    Q_EMIT tree->itemClicked(vendorItem[0], 0);
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].startsWith(u"没有上游供货商的查看权限"_s)) << Errors[0].toStdString();
    // A refusal must leave nothing of the opening behind: the tree's container accepts input and
    // no override cursor remains.
    EXPECT_TRUE(home.findChild<QWidget*>(u"PanelTreeViewContainer"_s)->isEnabled());
    EXPECT_EQ(client->currentWidget(), front);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The shop list asks no right.
    EXPECT_NE(home.OpenEntry(u"下属门店"_s), nullptr);
}

TEST_F(FrameErpManager, RightsAreAskedOnTheirModuleAndEntriesGreyOnlyWhereTheMaskLeavesItToTheUser) {
    RegisterErpPages();
    // Rewrites the company's mask word for one module. It is an update, so a module without a mask
    // row would stay as it was.
    const auto mask = [&](const QString& module, const QString& word) {
        (*Server)->db().exec(
            u"UPDATE ErpPermissionMask SET CanBrowse = ? WHERE CompanyCode = ? AND ModuleName = ?"_s,
            {word, dc::CompanyCode, module});
    };
    mask(u"销售报表"_s, u"Unused"_s);
    mask(u"采购报表"_s, u"Custom"_s);
    // The masks are changed first, then the assistant signs in, then the home page is built, so
    // its greying is worked out from the new masks.
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    TFrameErpManager home(nullptr);
    EXPECT_TRUE(home.EntryEnabled(u"销售报表"_s)) << "an unused mask greys nothing";
    // Custom leaves the right to the individual user, and this one doesn't have it, so the entry
    // is grey. Under Unused the same user's entry stays enabled.
    EXPECT_FALSE(home.EntryEnabled(u"采购报表"_s));
    EXPECT_TRUE(home.EntryEnabled(u"商品"_s));
    // The payable report asks the view right of the payables.
    EXPECT_TRUE(ErrorOf([&] { home.OpenEntry(u"应付报表"_s); }).startsWith(u"没有应付账款的查看权限"_s));
    // A greyed entry still answers; its opener's test refuses.
    EXPECT_TRUE(ErrorOf([&] { home.OpenEntry(u"采购报表"_s); }).startsWith(u"没有采购报表的查看权限"_s));
}

TEST_F(FrameErpManager, BillEntriesOpenANewBillAfterBothRightsOrAPlaceholderUntilTheirDialogComes) {
    RegisterErpPages();
    QStringList opened;
    TDmBill::RegisterBillDialog(
        {u"库存盘盈单"_s}, [&](QObject*, const QString& type, const QString& serial, const QString& code) {
            // Joins type, serial number and code. A new bill has neither of the last two, so the
            // expected text is 库存盘盈单//.
            opened << type + u'/' + serial + u'/' + code;
            return true;
        });
    TFrameErpManager home(nullptr);
    // The registered dialog takes the bill, so there is no page to return.
    EXPECT_EQ(home.OpenEntry(u"库存盘盈单"_s), nullptr);
    EXPECT_EQ(opened, QStringList{u"库存盘盈单//"_s});
    // No dialog is registered in this test for this type, so the entry falls back to a placeholder
    // page.
    auto* later = dynamic_cast<TFramePlaceholder*>(home.OpenEntry(u"银行转账单"_s));
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(kvo::test::Child<QLabel>(later, "LabelCaption")->text(), u"银行转账单"_s);

    // A shop assistant who may see the stock-gain bills but not make them is refused before
    // anything opens.
    (*Server)->db().exec(u"DELETE FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ? AND "
                         "ModuleName = '库存盘盈单'"_s,
                         {dc::CompanyCode, dc::ShopAssistant});
    (*Server)->db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
                         "VALUES (?, ?, '库存盘盈单', 1)"_s,
                         {dc::CompanyCode, dc::ShopAssistant});
    // The assistant's rows for this module have been deleted and replaced by one that grants
    // viewing only; the new session starts with exactly that.
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    opened.clear();
    EXPECT_TRUE(ErrorOf([&] { home.OpenEntry(u"库存盘盈单"_s); }).startsWith(u"没有库存盘盈单的编辑权限"_s));
    // The opener was never called, so both rights are asked before the bill dialog is reached.
    EXPECT_TRUE(opened.isEmpty());
}

// The keyboard reaches every entry the mouse does: the arrows move through the tree, Enter on a
// group opens it as a click does, Enter or Space on an entry opens the entry.
TEST_F(FrameErpManager, EnterAndSpaceOpenAnEntryAsAClickDoes) {
    RegisterErpPages();
    QStringList opened;
    TDmBill::RegisterBillDialog({u"零售出库单"_s, u"零售退货入库单"_s},
                                [&](QObject*, const QString& type, const QString&, const QString&) {
                                    opened << type;
                                    return true;
                                });
    TFrameErpManager home(nullptr);
    // The window is shown and the tree focused because this test sends real key presses, not
    // signals.
    home.show();
    auto* tree = home.findChild<QTreeWidget*>(u"TreeViewModuleName"_s);
    ASSERT_NE(tree, nullptr);
    tree->setFocus();
    // Down until the current row reads Text (the rows the tree shows, at most once each).
    const auto downTo = [&](const QString& text) {
        // 300 steps are more than the 125 rows of the tree, 15 groups and 110 entries, so a
        // missing caption ends in false and not in an endless loop. The row is tested before the
        // key is sent, so a row that is already current needs no step.
        for (int i = 0; i < 300; ++i) {
            if (tree->currentItem() && tree->currentItem()->text(0) == text) return true;
            QTest::keyClick(tree, Qt::Key_Down);
        }
        return false;
    };
    ASSERT_TRUE(downTo(u"出入库开单"_s));
    QTest::keyClick(tree, Qt::Key_Return);
    // Expanding matters for what follows too: the down arrow reaches the entries of a group only
    // while it is open.
    EXPECT_TRUE(tree->currentItem()->isExpanded());
    EXPECT_TRUE(opened.isEmpty()) << "a group opens nothing";

    const struct {
        const char16_t* entry;
        Qt::Key key;
    } cases[] = {{u"零售出库单", Qt::Key_Return}, {u"零售退货入库单", Qt::Key_Space}};
    // The cases must stand in the tree's order, because downTo only moves down and starts from the
    // row the last case ended on.
    for (const auto& c : cases) {
        const QString entry = QString::fromUtf16(c.entry);
        SCOPED_TRACE(entry.toStdString());
        opened.clear();
        ASSERT_TRUE(downTo(entry));
        EXPECT_TRUE(opened.isEmpty()) << "the arrows only move";
        QTest::keyClick(tree, c.key);
        // One element means that the key opened the bill once, not twice.
        EXPECT_EQ(opened, QStringList{entry});
    }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}
