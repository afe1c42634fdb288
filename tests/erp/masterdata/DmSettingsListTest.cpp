// The administrators' settings lists against the stand-in server: depots (the shared cache),
// bank accounts, pay types and finance categories: who may change them, the system's rows, their
// lookups and rules, and the save both ways.

#include "MasterDataFixture.h"

#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/DmBank.h"
#include "erp/masterdata/DmDepot.h"
#include "erp/masterdata/DmFinanceCategory.h"
#include "erp/masterdata/DmPayType.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "server/DemoMasterData.h"
#include "tests/support/DataSetText.h"

using namespace Qt::StringLiterals;
using kvo::test::Column;
using kvo::test::Set;
using kvo::test::Text;
using namespace kvo::test;

namespace dm = kvo::server::demo_masterdata;

class SettingsLists : public TMasterDataTest {};

// The same three actions run on all four lists for two users: the shop assistant is refused each
// time, while dc::Assistant passes as an administrator.
TEST_F(SettingsLists, OnlyAdministratorsInsertEditOrDelete) {
    for (const auto& [user, password, allowed] : {std::tuple{dc::ShopAssistant, ShopPassword, false},
                                                  std::tuple{dc::Assistant, AssistantPassword, true}}) {
        SCOPED_TRACE(user.toStdString());
        auto g = SignIn(user, password);
        // These three are built by the test on the login and opened here, while the depots come
        // from the login's own shared cache.
        TDmBank bank(g.get());
        bank.Open(QString());
        TDmPayType payType(g.get());
        payType.Open(QString());
        TDmFinanceCategory category(g.get());
        category.Open();
        // The row must be an ordinary one: editing a system depot or pay type is refused with a
        // text of its own, which would hide the result of the rights check.
        const std::tuple<TClientDataSet*, QString, QString> lists[] = {
            {g->DmDepot()->CdsDepot(), u"DepotName"_s, u"礼品仓"_s},
            {bank.CdsBank(), u"BankName"_s, u"总部现金"_s},
            {payType.CdsPayType(), u"PayType"_s, u"刷卡"_s},
            {category.CdsFinanceCategory(), u"Category"_s, u"其他"_s}};
        for (const auto& [cds, key, ordinary] : lists) {
            SCOPED_TRACE(cds->objectName().toStdString());
            const int rows = cds->RecordCount();
            ASSERT_GT(rows, 0) << "everybody reads the lists";
            ASSERT_TRUE(cds->Locate(key, ordinary)) << "none of the system's rows";
            // The init-capture copies the pointer out of the structured binding, which a plain
            // capture accepts only from C++20 on.
            const std::function<void()> actions[] = {
                [cds = cds] { cds->Append(); }, [cds = cds] { cds->Edit(); }, [cds = cds] { cds->Delete(); }};
            for (const auto& action : actions) {
                EXPECT_EQ(ErrorOf(action), allowed ? u"<no error>"_s : u"没有管理员的权限"_s);
                // An allowed Append or Edit leaves the set open, so it is cancelled before the
                // next action. Delete leaves it in browse and is not undone here.
                if (cds->State() != dsBrowse) cds->Cancel();
            }
            // Of the three allowed actions the delete alone is still in force, hence one row
            // fewer; a refused user must see the same count as before.
            EXPECT_EQ(cds->RecordCount(), allowed ? rows - 1 : rows);
            // Drops the pending delete; the test sends nothing to the server.
            cds->CancelUpdates();
        }
    }
}

// The two protections sit in different places: an edit is stopped before it starts, a delete goes
// through locally and fails when it is saved.
TEST_F(SettingsLists, TheSystemsDepotsAndPayTypesStayAsTheyAre) {
    TDmDepot* depots = Global->DmDepot();
    TClientDataSet* cds = depots->CdsDepot();
    TDmPayType payTypes(Global.get());
    payTypes.Open(QString());
    struct Case {
        TClientDataSet* dataSet;
        const char* key;
        QString name;
        QString editMessage;
        QString deleteMessage; // the server's refusal
    };
    const Case cases[] = {
        {cds, "DepotName", u"保修坏品仓"_s, u"不能更改系统仓库: 保修坏品仓"_s,
         u"不能删除系统仓库: 保修坏品仓"_s},
        {cds, "DepotName", u"非保坏品仓"_s, u"不能更改系统仓库: 非保坏品仓"_s,
         u"不能删除系统仓库: 非保坏品仓"_s},
        {payTypes.CdsPayType(), "PayType", u"现金"_s, u"不能更改系统支付方式: 现金"_s,
         u"不能删除系统支付方式: 现金"_s},
        {payTypes.CdsPayType(), "PayType", u"会员储蓄金"_s, u"不能更改系统支付方式: 会员储蓄金"_s,
         u"不能删除系统支付方式: 会员储蓄金"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TClientDataSet* ds = c.dataSet;
        const int rows = ds->RecordCount();
        ASSERT_TRUE(ds->Locate(QString::fromUtf8(c.key), c.name));
        EXPECT_EQ(ErrorOf([&] { ds->Edit(); }), c.editMessage) << "refused before the edit starts";
        EXPECT_EQ(ds->State(), dsBrowse);
        // Deleting is not refused here; the server refuses it and the delete is undone.
        ds->Delete();
        // Picks the save that belongs to the set under test. Both are called with true, so a
        // refusal takes back the delete, which the row count and change count below confirm.
        const auto save = ds == cds ? std::function<void()>([&] { depots->SetDepot(true); })
                                    : std::function<void()>([&] { payTypes.SetPayType(true); });
        EXPECT_EQ(ErrorOf(save), u"无法保存数据，错误："_s + c.deleteMessage);
        EXPECT_EQ(ds->RecordCount(), rows);
        EXPECT_EQ(ds->ChangeCount(), 0);
    }
    // An ordinary pay type and depot change as usual; inserting always works.
    ASSERT_TRUE(payTypes.CdsPayType()->Locate(u"PayType"_s, u"刷卡"_s));
    payTypes.CdsPayType()->Edit();
    Set(payTypes.CdsPayType(), "Note", u"银联"_s);
    payTypes.SetPayType(false);
    // Reopening replaces the local rows, so the note read afterwards is the one the server stored.
    payTypes.Open(QString());
    ASSERT_TRUE(payTypes.CdsPayType()->Locate(u"PayType"_s, u"刷卡"_s));
    EXPECT_EQ(Text(payTypes.CdsPayType(), "Note"), u"银联"_s);
}

TEST_F(SettingsLists, DepotLookupsNeverReload) {
    TDmDepot* depots = Global->DmDepot();
    EXPECT_EQ(Global->DmDepot(), depots);
    TClientDataSet* cds = depots->CdsDepot();
    // Comparing as sets ignores how many depots a shop has, but fails on a missing shop as well as
    // on an extra one.
    const QStringList nodes = Column(cds, "NodeName");
    EXPECT_EQ(QSet<QString>(nodes.begin(), nodes.end()),
              (QSet<QString>{dc::RootNodeName, dc::WalkNodeName, dc::SegNodeName}))
        << "the depots of every shop";
    // Both names occur in each shop, so a name alone does not identify a depot; the lookup needs
    // the shop's id too. Going from name to id and back shows that the id belongs to the right
    // kind of depot.
    for (const QString& shop : {dc::RootNodeId, dc::WalkNodeId, dc::SegNodeId})
        for (const QString& system : {u"保修坏品仓"_s, u"非保坏品仓"_s})
            EXPECT_EQ(depots->GetDepotName(depots->GetDepotId(shop, system)), system)
                << "every shop has both";

    ClearCalls();
    EXPECT_EQ(depots->GetDepotId(dc::RootNodeId, u"总仓"_s), dm::MainDepotId);
    EXPECT_EQ(depots->GetDepotName(dm::MainDepotId), u"总仓"_s);
    // This check takes the shop's name, whereas GetDepotId takes the shop's id; the two are easily
    // mixed up because both are strings.
    EXPECT_TRUE(depots->IsNameExists(dc::WalkNodeName, u"步行街店仓"_s));
    EXPECT_FALSE(depots->IsNameExists(dc::RootNodeName, u"步行街店仓"_s));
    EXPECT_EQ(ErrorOf([&] { depots->GetDepotId(dc::RootNodeId, u"步行街店仓"_s); }),
              u"门店没有仓库: 步行街店仓"_s)
        << "a depot of another shop";
    EXPECT_EQ(ErrorOf([&] { depots->GetDepotId(dc::RootNodeId, u"总仓 "_s); }), u"门店没有仓库: 总仓 "_s)
        << "exact";
    EXPECT_EQ(ErrorOf([&] { depots->GetDepotName(u"{00000000-0000-0000-0000-000000000000}"_s); }),
              u"仓库ID不存在: {00000000-0000-0000-0000-000000000000}"_s);
    // The log also covers the lookups that raised. Unlike the product cache, this one does not
    // fetch the list again before it reports a miss.
    EXPECT_TRUE(Calls().isEmpty()) << "no miss reloads";
}

TEST_F(SettingsLists, DepotAndBankRulesBeforePost) {
    TDmDepot* depots = Global->DmDepot();
    TClientDataSet* cds = depots->CdsDepot();
    TDataSource source;
    source.setDataSet(cds);
    QStringList focused;
    QObject::connect(&source, &TDataSource::focusControl, [&](TField* f) { focused << f->FieldName(); });

    // Renaming an ordinary depot to "在途" is refused when posting.
    ASSERT_TRUE(cds->Locate(u"DepotName"_s, u"礼品仓"_s));
    cds->Edit();
    // The blanks around the name do not get it past the rule: it is trimmed before it is compared.
    Set(cds, "DepotName", u" 在途 "_s);
    EXPECT_EQ(ErrorOf([&] { cds->Post(); }), u"仓库名称不能以 在途 命名"_s);
    EXPECT_EQ(focused, QStringList{u"DepotName"_s});
    EXPECT_EQ(cds->State(), dsEdit);
    // The row is still in edit with the refused name, so it now breaks two rules, and the message
    // shows which is tested first.
    Set(cds, "State", u"停"_s);
    EXPECT_EQ(ErrorOf([&] { cds->Post(); }), u"状态的值只能是 启用 或者 禁用"_s) << "the state first";
    cds->Cancel();

    // A row named by its shop only (as an import gives it) gets the shop's id; an unknown shop
    // raises the shop cache's text.
    cds->Append();
    Set(cds, "NodeName", dc::WalkNodeName);
    Set(cds, "DepotName", u"售后仓"_s);
    EXPECT_EQ(ErrorOf([&] { cds->Post(); }), u"<no error>"_s);
    EXPECT_EQ(Text(cds, "NodeId"), dc::WalkNodeId);
    cds->Append();
    Set(cds, "NodeName", u"华强北店"_s);
    Set(cds, "DepotName", u"售后仓"_s);
    EXPECT_EQ(ErrorOf([&] { cds->Post(); }), u"没有找到下属门店: 华强北店"_s);
    // The refused row has to go, or the save that follows would run into it again. The depot
    // posted before it stays pending and is what gets saved.
    cds->Cancel();
    depots->SetDepot(false);
    depots->Open();
    // After the reload the depot must be found under the id filled in from the shop's name, which
    // shows that the server stored the link.
    EXPECT_EQ(depots->GetDepotName(depots->GetDepotId(dc::WalkNodeId, u"售后仓"_s)), u"售后仓"_s);

    TDmBank bank(Global.get());
    bank.Open(QString());
    TClientDataSet* banks = bank.CdsBank();
    banks->Append();
    EXPECT_EQ(Text(banks, "BankId").size(), 38);
    EXPECT_EQ(Text(banks, "State"), u"启用"_s);
    Set(banks, "NodeName", dc::SegNodeName);
    // The post accepts this name because uniqueness is not checked there; it is unique across
    // shops and refused on saving.
    Set(banks, "BankName", u"农业银行（尾号611）"_s);
    EXPECT_EQ(ErrorOf([&] { banks->Post(); }), u"<no error>"_s);
    EXPECT_EQ(Text(banks, "NodeId"), dc::SegNodeId);
    // The same name under another shop: the server refuses; the dialog's save keeps the row.
    EXPECT_EQ(ErrorOf([&] { bank.SetBank(false); }),
              u"无法保存数据，错误：银行账户不能重复: 农业银行（尾号611）"_s);
    // The row had already been posted, so the refused save has to open it again for the user to
    // correct.
    EXPECT_EQ(banks->State(), dsEdit);
    EXPECT_EQ(Text(banks, "BankName"), u"农业银行（尾号611）"_s);
    // Set works without a new Edit because the row is open, and the second save posts the
    // correction itself.
    Set(banks, "BankName", u"农业银行（尾号612）"_s);
    EXPECT_EQ(ErrorOf([&] { bank.SetBank(false); }), u"<no error>"_s);
    EXPECT_EQ(banks->ChangeCount(), 0);
    EXPECT_EQ(bank.GetBankId(u"农业银行（尾号612）"_s), Text(banks, "BankId"));
}

TEST_F(SettingsLists, BankLookupsAndAFilteredOpen) {
    TDmBank bank(Global.get());
    // The condition limits what is loaded, so the lookups of this object know the accounts of this
    // one shop.
    bank.Open(u"(NodeId = '"_s + dc::WalkNodeId + u"')"_s);
    EXPECT_EQ(Column(bank.CdsBank(), "NodeName"), (QStringList{dc::WalkNodeName, dc::WalkNodeName}));
    ClearCalls();
    EXPECT_EQ(bank.GetBankId(dm::WalkBankName).size(), 38);
    EXPECT_TRUE(bank.IsNameExists(dm::WalkBankName));
    EXPECT_FALSE(bank.IsNameExists(u"总部现金"_s)) << "outside the filter";
    // The account exists, but outside the loaded rows; it is reported as not found rather than
    // looked up on the server.
    EXPECT_EQ(ErrorOf([&] { bank.GetBankId(u"总部现金"_s); }), u"没有找到银行账户"_s);
    EXPECT_TRUE(Calls().isEmpty()) << "no miss reloads";
}

TEST_F(SettingsLists, PayTypesAndFinanceCategoriesAreTheirNames) {
    TDmPayType payTypes(Global.get());
    payTypes.Open(u"(State = '启用')"_s);
    // The expected names are all pay types but 支票, which is not enabled. Both lists are sorted
    // because the order is not what is tested.
    QStringList enabled = dm::PayTypes();
    enabled.removeAll(u"支票"_s);
    QStringList listed = Column(payTypes.CdsPayType(), "PayType");
    std::sort(listed.begin(), listed.end());
    std::sort(enabled.begin(), enabled.end());
    EXPECT_EQ(listed, enabled);
    EXPECT_TRUE(payTypes.IsPayTypeExists(u"对公微信"_s));
    EXPECT_FALSE(payTypes.IsPayTypeExists(u"支票"_s));
    TClientDataSet* cds = payTypes.CdsPayType();
    // The flags decide how a change finds its row when it is saved: the name is the key, and the
    // note is kept out of the condition.
    EXPECT_FALSE(cds->FieldByName(u"Note"_s)->ProviderFlags().testFlag(pfInWhere));
    EXPECT_TRUE(cds->FieldByName(u"PayType"_s)->ProviderFlags().testFlag(pfInKey));
    cds->Append();
    // The name is stored trimmed, as the lookup after the save shows, so blanks cannot make a
    // second key out of the same word.
    Set(cds, "PayType", u"  数字人民币 "_s);
    payTypes.SetPayType(false);
    EXPECT_TRUE(payTypes.IsPayTypeExists(u"数字人民币"_s));
    cds->Append();
    Set(cds, "PayType", u"刷卡"_s);
    // The duplicate is refused on saving, and with true the appended row is removed, leaving no
    // pending change.
    EXPECT_EQ(ErrorOf([&] { payTypes.SetPayType(true); }), u"无法保存数据，错误：支付方式不能重复: 刷卡"_s);
    EXPECT_EQ(cds->ChangeCount(), 0);

    TDmFinanceCategory categories(Global.get());
    categories.Open();
    TClientDataSet* cat = categories.CdsFinanceCategory();
    EXPECT_EQ(cat->RecordCount(), dm::FinanceCategories().size());
    // FindField returns null for an unknown field where FieldByName would raise, so it can test
    // that the field is absent.
    EXPECT_EQ(cat->FindField(u"State"_s), nullptr) << "never disabled";
    cat->Append();
    EXPECT_EQ(Text(cat, "ModifyUser"), dc::Admin);
    EXPECT_EQ(ErrorOf([&] { cat->Post(); }), u"科目 不能空白"_s);
    // A refused new row stays in insert, so the user can fill in the name and save without
    // starting over.
    EXPECT_EQ(cat->State(), dsInsert);
    Set(cat, "Category", u"维修费"_s);
    categories.SetFinanceCategory(false);
    EXPECT_TRUE(categories.IsCategoryExists(u"维修费"_s));
    ASSERT_TRUE(cat->Locate(u"Category"_s, u"维修费"_s));
    cat->Delete();
    categories.SetFinanceCategory(true);
    // The reload makes sure that the category is gone from the server and not just from the local
    // rows.
    categories.Open();
    EXPECT_FALSE(categories.IsCategoryExists(u"维修费"_s));
}

// A saved category's or pay type's name is its key: renaming it is refused naming the field as the
// user knows it, and the row stays in edit with the name he typed.
TEST_F(SettingsLists, RenamingASavedNameIsRefusedInTheUsersWords) {
    TDmFinanceCategory categories(Global.get());
    categories.Open();
    // Takes the row that is current after opening, so the test does not depend on a particular
    // category.
    const QString category = Text(categories.CdsFinanceCategory(), "Category");
    TDmPayType payTypes(Global.get());
    payTypes.Open(QString());
    // The test adds a pay type of its own because a system one could not be edited. It is saved
    // first, since the name is fixed from the first save on.
    payTypes.CdsPayType()->Append();
    Set(payTypes.CdsPayType(), "PayType", u"数字人民币"_s);
    payTypes.SetPayType(false);
    const struct {
        const char* what;
        TClientDataSet* rows;
        const char* field;
        QString name, renamed;
        std::function<void()> save;
        QString refusal;
    } cases[] = {
        {"科目", categories.CdsFinanceCategory(), "Category", category, u"改名科目"_s,
         [&] { categories.SetFinanceCategory(false); }, u"无法保存数据，错误：科目 保存后不能更改"_s},
        {"支付方式", payTypes.CdsPayType(), "PayType", u"数字人民币"_s, u"数字货币"_s,
         [&] { payTypes.SetPayType(false); }, u"无法保存数据，错误：支付方式 保存后不能更改"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.name.isEmpty());
        ASSERT_TRUE(c.rows->Locate(QString::fromLatin1(c.field), c.name));
        // Opening the row for editing is allowed, and so is typing another name; the refusal comes
        // from the save.
        c.rows->Edit();
        Set(c.rows, c.field, c.renamed);
        EXPECT_EQ(ErrorOf(c.save), c.refusal);
        // Both saves are called with false, so the row must stay open, and the typed name is kept
        // rather than replaced by the old one.
        EXPECT_EQ(c.rows->State(), dsEdit);
        EXPECT_EQ(Text(c.rows, c.field), c.renamed);
        c.rows->Cancel();
    }
}
