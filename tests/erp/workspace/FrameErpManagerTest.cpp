// The ERP home page: entries registered by their own folders, opened by caption, kept.

#include "tests/erp/masterdata/MasterDataFixture.h"

#include "erp/masterdata/FrameProductBrowse.h"
#include "erp/workspace/ErpPages.h"
#include "erp/workspace/FrameErpManager.h"
#include "toolkit/FormPrintStyle.h"
#include "toolkit/FrameBrowseBase.h"

#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace kvo::test;

class FrameErpManager : public TMasterDataTest {};

TEST_F(FrameErpManager, OpensTheProductPageFromItsEntryAndKeepsIt) {
    RegisterErpPages();
    TFrameErpManager home(nullptr);
    home.Open();
    home.Open();
    EXPECT_EQ(home.OpenCount, 2);
    auto* tree = home.findChild<QTreeWidget*>(u"TreeViewModule"_s);
    ASSERT_NE(tree, nullptr);
    const auto items = tree->findItems(u"商品"_s, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->parent()->text(0), u"基础资料"_s);

    Q_EMIT tree->itemClicked(items[0], 0);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    QWidget* page = home.Page(u"商品"_s);
    ASSERT_NE(dynamic_cast<TFrameProductBrowse*>(page), nullptr);
    EXPECT_TRUE(page->objectName().startsWith(u"TFrameProductBrowse"_s));
    EXPECT_EQ(home.OpenEntry(u"商品"_s), page) << "kept and opened again";
    EXPECT_EQ(ErrorOf([&] { home.OpenEntry(u"无此功能"_s); }), u"没有找到功能模块：无此功能"_s);
}

// ------------------------------------------------------------------------------- the home page

TEST_F(FrameErpManager, OpensEveryMasterDataList) {
    RegisterErpPages();
    TFrameErpManager home(nullptr);
    home.Open();
    auto* tree = home.findChild<QTreeWidget*>(u"TreeViewModule"_s);
    for (const QString& caption : {u"上游供货商"_s, u"下游批发商"_s, u"下属门店"_s, u"仓库"_s, u"银行账户"_s,
                                   u"支付方式"_s, u"科目"_s}) {
        SCOPED_TRACE(caption.toStdString());
        EXPECT_EQ(tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
        auto* page = dynamic_cast<TFrameBrowseBase*>(home.OpenEntry(caption));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->Spec().Caption, caption);
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    }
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
    Dialogs = [&](QDialog& d) {
        if (auto* form = dynamic_cast<TFormPrintStyle*>(&d)) shown << form->windowTitle();
        return 0;
    };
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
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    EXPECT_TRUE(
        ErrorOf([&] { home.OpenEntry(u"单据打印样式"_s); }).startsWith(u"没有单据打印样式的编辑权限"_s));
    EXPECT_EQ(shown.size(), 1);
}
