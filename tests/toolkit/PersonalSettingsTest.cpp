// Personal page settings: the grouping and the column order are read under the page's key when
// the page opens and written back when it closes; read errors stop the opening, write errors
// are ignored.

#include "ToolkitFixture.h"

#include "toolkit/DBTreeView.h"
#include "toolkit/PersonalSettings.h"
#include "toolkit/SumDBGrid.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "tests/server/DemoServerFixture.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

// A store kept in memory, as the server keeps it per user.
struct SettingsMemoryStore {
    QMap<QString, QString> values; // application + "/" + key
    // A call is logged before its handler can throw, so failed attempts show up too; the
    // write-error test needs this to see which writes were tried.
    QStringList calls;
    bool failReads = false;
    bool failWrites = false;

    // The returned handlers capture this, so the memory store must outlive them. A key that was
    // never written reads as empty text, as on a user's first opening.
    TPersonalStore Store() {
        TPersonalStore s;
        s.GetPersonal = [this](const QString& app, const QString& key) {
            calls << u"get "_s + app + u'/' + key;
            if (failReads) throw EKvoError(u"无法连接服务器。"_s);
            return values.value(app + u'/' + key);
        };
        s.SetPersonal = [this](const QString& app, const QString& key, const QString& value) {
            calls << u"set "_s + app + u'/' + key + u'=' + value;
            if (failWrites) throw EKvoError(u"无法连接服务器。"_s);
            values[app + u'/' + key] = value;
        };
        return s;
    }
};

// Members are destroyed in reverse order: grid and tree go first, then the source, then the
// dataset, so the views do not outlast what they are bound to.
struct SettingsPage {
    std::unique_ptr<TClientDataSet> ds = MakeProducts(StandardRows());
    TDataSource source;
    TDBTreeView tree;
    TSumDBGrid grid;

    SettingsPage() {
        source.setDataSet(ds.get());
        tree.setDataSource(&source);
        grid.setDataSource(&source);
    }
    QStringList Columns() {
        QStringList out;
        for (int i = 0; i < grid.ColumnCount(); ++i)
            out << grid.Columns(i)->FieldName();
        return out;
    }
};

} // namespace

TEST(PersonalSettings, DefaultsStoredValuesAndColumnOrder) {
    SettingsMemoryStore server;
    {
        SettingsPage page;
        personal_settings::LoadPageSettings(server.Store(), u"商品"_s, &page.tree,
                                            u"ProductType;ProductBrand"_s, &page.grid);
        EXPECT_EQ(server.calls, (QStringList{u"get GroupFields/商品"_s, u"get FieldsOrder/商品"_s}));
        // Nothing was stored yet, so the default passed to LoadPageSettings applies; its semicolon
        // comes back as a comma.
        EXPECT_EQ(page.tree.GroupFields(), u"ProductType,ProductBrand"_s);
        EXPECT_EQ(page.tree.Root()->childCount(), 2);
        page.tree.setGroupFields(u"ProductBrand"_s);
        page.grid.FindColumnByName(u"Quantity"_s)->setIndex(0);
        // Hiding Total keeps it out of the saved order, which is why the string expected below has
        // seven names although the grid has eight columns.
        page.grid.FindColumnByName(u"Total"_s)->setVisible(false);
        server.calls.clear();
        personal_settings::SavePageSettings(server.Store(), u"商品"_s, &page.tree, &page.grid);
    }
    EXPECT_EQ(server.values.value(u"GroupFields/商品"_s), u"ProductBrand"_s);
    EXPECT_EQ(server.values.value(u"FieldsOrder/商品"_s),
              u"Quantity,ProductType,ProductBrand,ShopProductName,CostPrice,BillDate,IsGift"_s);

    // The next opening gets what was stored; named columns come first, in the stored order.
    server.values[u"FieldsOrder/商品"_s] = u"ShopProductName, Missing ,ProductType"_s;
    SettingsPage page;
    personal_settings::LoadPageSettings(server.Store(), u"商品"_s, &page.tree, u"ProductType"_s, &page.grid);
    EXPECT_EQ(page.tree.GroupFields(), u"ProductBrand"_s);
    // The stored list has spaces and a name that matches no column: the spaces are trimmed and
    // Missing is skipped. The two known names take positions 0 and 1, and the six remaining
    // columns follow in their usual order.
    EXPECT_EQ(page.Columns(),
              (QStringList{u"ShopProductName"_s, u"ProductType"_s, u"ProductBrand"_s, u"Quantity"_s,
                           u"Total"_s, u"CostPrice"_s, u"BillDate"_s, u"IsGift"_s}));

    // An emptied grouping is never written.
    page.tree.setGroupFields(QString());
    server.calls.clear();
    // With a null grid there is no column order to save, and the grouping is empty, so no store
    // call at all is expected.
    personal_settings::SavePageSettings(server.Store(), u"商品"_s, &page.tree, nullptr);
    EXPECT_TRUE(server.calls.isEmpty());
}

TEST(PersonalSettings, ReadErrorsStopTheOpeningWriteErrorsAreIgnored) {
    SettingsMemoryStore server;
    SettingsPage page;
    server.failReads = true;
    EXPECT_THROW(personal_settings::LoadPageSettings(server.Store(), u"商品"_s, &page.tree, u"ProductType"_s,
                                                     &page.grid),
                 EKvoError);
    // The first read throws before the grouping is set, so neither a stored value nor the default
    // reaches the tree.
    EXPECT_TRUE(page.tree.GroupFields().isEmpty());

    server.failReads = false;
    server.failWrites = true;
    page.tree.setGroupFields(u"ProductType"_s);
    server.calls.clear();
    // A failed write must not escape from here, since an exception would fail the test. The error
    // from the first write ends the save before the column order is sent.
    personal_settings::SavePageSettings(server.Store(), u"商品"_s, &page.tree, &page.grid);
    // The failed first write skips the second.
    EXPECT_EQ(server.calls, QStringList{u"set GroupFields/商品=ProductType"_s});
}

// Against the stand-in server: per user, per application name and page key.
TEST(PersonalSettings, StoredOnTheServerPerUserAndPage) {
    namespace dc = kvo::server::demo_company;
    // Both sessions sign in to the same company on one server, so a difference in what they read
    // comes from the user, not from the server or the company.
    kvo::test::DemoServer server;
    TDmGlobal admin;
    ASSERT_TRUE(admin.Connect(server->serverIp()));
    admin.Login(dc::CompanyCode, dc::Admin, kvo::test::AdminPassword);
    TDmGlobal clerk;
    ASSERT_TRUE(clerk.Connect(server->serverIp()));
    clerk.Login(dc::CompanyCode, dc::ShopAssistant, kvo::test::ShopPassword);
    {
        // This page is destroyed at the end of the block, so the next one can get its layout just
        // from the server.
        SettingsPage page;
        personal_settings::LoadPageSettings(personal_settings::ErpStore(admin), u"商品"_s, &page.tree,
                                            u"ProductType,ProductBrand"_s, &page.grid);
        EXPECT_EQ(page.tree.GroupFields(), u"ProductType,ProductBrand"_s);
        page.tree.setGroupFields(u"ProductBrand"_s);
        page.grid.FindColumnByName(u"ShopProductName"_s)->setIndex(0);
        personal_settings::SavePageSettings(personal_settings::ErpStore(admin), u"商品"_s, &page.tree,
                                            &page.grid);
    }
    SettingsPage again;
    personal_settings::LoadPageSettings(personal_settings::ErpStore(admin), u"商品"_s, &again.tree,
                                        u"ProductType"_s, &again.grid);
    EXPECT_EQ(again.tree.GroupFields(), u"ProductBrand"_s);
    EXPECT_EQ(again.grid.Columns(0)->FieldName(), u"ShopProductName"_s);
    // Another user, and another page of the same user, keep their own.
    SettingsPage other;
    personal_settings::LoadPageSettings(personal_settings::ErpStore(clerk), u"商品"_s, &other.tree,
                                        u"ProductType"_s, &other.grid);
    // The clerk has stored nothing: the grouping is the default given here, and ProductType is
    // still the first column in spite of the admin's move of ShopProductName to the front.
    EXPECT_EQ(other.tree.GroupFields(), u"ProductType"_s);
    EXPECT_EQ(other.grid.Columns(0)->FieldName(), u"ProductType"_s);
    EXPECT_EQ(personal_settings::ErpStore(admin).GetPersonal(u"GroupFields"_s, u"事件提醒"_s), QString());
}
