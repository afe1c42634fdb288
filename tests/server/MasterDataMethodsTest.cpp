// The stand-in server's master-data methods re-check what protects the company's data, whatever
// change set a client sends: the kind of partner, another company's rows, the system's rows, the
// administrators' lists and the floor of a price. A refused change set leaves everything as it was.

#include "core/Global.h"
#include "platform/data/ClientDataSet.h"
#include "server/DemoMasterData.h"
#include "server/PasswordHash.h"
#include "tests/server/BillClient.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"
#include "tests/server/TakingsClient.h"

#include <QCryptographicHash>

#include <map>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;
namespace dmd = kvo::server::demo_masterdata;

namespace {

using test::faultText;

} // namespace

// The demo company and a second one ("20000") with a shop of its own.
class MasterDataMethods : public ::testing::Test {
protected:
    // The options come in as a parameter so that a derived fixture can start the same tests on
    // another server: MasterDataInUse passes options with a longer history, while plain
    // MasterDataMethods tests take the default demo options. They are moved into Server in the
    // initializer list, because C below needs a finished server.
    explicit MasterDataMethods(server::ServerOptions Options = test::demoServerOptions())
        : Server(std::move(Options)) {}
    // The second company is written straight into the database, since no session belongs to it.
    // Its shop has a fixed id that tests can name in a change set. The rows go in before a test
    // takes its first Snapshot, so they are part of the state that must stay as it was.
    void SetUp() override {
        server::ServerDb& db = Db();
        db.exec(u"INSERT INTO Company (CompanyCode, CompanyName) VALUES ('20000', '别家公司')"_s);
        db.exec(
            u"INSERT INTO AddressBook (CompanyCode, AddressBookId, AddressBookType, AddressBookName, State) "
            "VALUES ('20000', ?, '下属门店', '别家总店', '启用')"_s,
            {OtherShopId});
        // Id is the administrator's session, which the tests pass as first argument to the
        // methods. A test that needs another user logs in for a second id and keeps using Id
        // beside it.
        Id = C.login(dc::Admin, test::AdminPassword);
    }
    // Direct access goes past the methods' checks. Tests use it to prepare rows, rights and
    // states, and to read back what was really stored instead of relying on what a method answers.
    server::ServerDb& Db() { return Server->db(); }
    // A digest of every row of the tables these methods write, to show nothing changed.
    QByteArray Snapshot() {
        // Cells are appended row by row with a bar after each one, so a changed value, an added
        // row or a missing row gives another text and with it another digest. There is no filter
        // on the company, so the rows of company 20000 count as well.
        QString all;
        // A test that writes to a table outside this list, such as Product, Member or Employee,
        // learns nothing about that table from an equal digest and has to read the row itself. The
        // tests below that delete or change products do so.
        for (const char* table : {"AddressBook", "Depot", "Bank", "PayType", "FinanceCategory",
                                  "ProductTradePrice", "ProductRetailPrice"}) {
            // Sorting by the first two columns keeps the digest from depending on the order in
            // which the database happens to return the rows. The table name goes in as text
            // because SQL cannot bind an identifier.
            server::Statement st(Db(), u"SELECT * FROM %1 ORDER BY 1, 2"_s.arg(QString::fromLatin1(table)));
            while (st.next())
                for (int i = 0; i < st.columnCount(); ++i)
                    all += st.value(i).toString() + u'|';
        }
        return QCryptographicHash::hash(all.toUtf8(), QCryptographicHash::Sha256).toHex();
    }

    // The id has the form of the demo ids but belongs to company 20000 alone. SetUp stores a shop
    // under it, and the tests put it into change sets sent in the demo company's session.
    const QString OtherShopId = u"{0E0E0E0E-0000-4000-8000-000000000001}"_s;
    test::DemoServer Server;
    // Members are built in the order of their declaration and destroyed in reverse. C takes a
    // reference to *Server, so it has to stay below Server: moved above it, it would be bound to a
    // server that does not exist yet.
    test::ServerClient C{*Server};
    QString Id;
};

// A kind is tried on the read and on the write, because both take it from the caller. The two
// refusals are worded differently: the read names a wrong kind of partner, the write names the
// field AddressBookType and lists the three words it accepts.
TEST_F(MasterDataMethods, TheKindOfPartnerIsOneOfTheThreeWords) {
    const QByteArray before = Snapshot();
    // The packet is read under a correct kind, so the change set built from it is a good one. What
    // is refused further down is the kind passed along with it, not the row.
    auto vendors = test::openPacket(C.erp.GetAddressBook(Id, u"上游供货商"_s, QString(), QString()));
    EXPECT_EQ(vendors->RecordCount(), dmd::VendorCount());
    vendors->Edit();
    vendors->FieldByName(u"Note"_s)->setAsString(u"x"_s);
    vendors->Post();
    // The four words are a shortened form, the empty text, a correct word with a blank at its end
    // and an English word. The third shows that the server compares the text as it stands: "下属门店 "
    // is not trimmed into "下属门店".
    for (const QString& kind : {u"供货商"_s, QString(), u"下属门店 "_s, u"Employee"_s}) {
        SCOPED_TRACE(kind.toStdString());
        EXPECT_EQ(faultText([&] { C.erp.GetAddressBook(Id, kind, QString(), QString()); }),
                  u"错误的往来单位类别："_s + kind);
        // The faulty word is quoted in the message even when it is empty, in which case the text
        // ends in “”. The same change set is packed again for each kind, as a refusal leaves the
        // data set on the client side untouched.
        EXPECT_EQ(faultText([&] { C.erp.SetAddressBook(Id, kind, PackVariant(vendors->Delta())); }),
                  u"字段 AddressBookType 的值只能是 上游供货商、下游批发商、下属门店：“"_s + kind + u"”"_s);
    }
    EXPECT_EQ(Snapshot(), before);
}

// Two ways into another company's data are tried: a change set whose row carries the foreign key,
// and rows of the own company that point at the foreign shop through NodeId. The faults speak of
// another user or of a shop that does not exist, and give away nothing but the id the caller sent.
TEST_F(MasterDataMethods, AnotherCompanysShopIsNeitherWrittenNorNamed) {
    const QByteArray before = Snapshot();
    const QString shops = u"下属门店"_s;
    // A shop row of the other company, as a crafted change set would carry it.
    auto theirs = test::openPacket(C.erp.GetAddressBook(Id, shops, QString(), QString()));
    ASSERT_TRUE(theirs->Locate(u"AddressBookId"_s, dc::WalkNodeId));
    // Builds the change set a client would send if it had opened the foreign row. It reads the
    // walking-street shop, disguises that row as the one with the given id and then changes or
    // deletes it, so that the delta's old values carry the foreign key. It answers the text of the
    // fault.
    auto rename = [&](const QString& id, bool remove) {
        auto cds = test::openPacket(
            C.erp.GetAddressBook(Id, shops, u"(AddressBookId = '"_s + dc::WalkNodeId + u"')"_s, QString()));
        // The packet's row made to look like theirs: its key and the values it had.
        cds->setLogChanges(false);
        cds->Edit();
        cds->FieldByName(u"AddressBookId"_s)->setAsString(id);
        cds->FieldByName(u"AddressBookName"_s)->setAsString(u"别家总店"_s);
        cds->Post();
        // From here on changes count again. The delta then holds one step, a new name or a
        // deletion, on a row that seems to have been the other company's from the start.
        cds->setLogChanges(true);
        if (remove) {
            cds->Delete();
        } else {
            cds->Edit();
            cds->FieldByName(u"AddressBookName"_s)->setAsString(u"被改了"_s);
            cds->Post();
        }
        return faultText([&] { C.erp.SetAddressBook(Id, shops, PackVariant(cds->Delta())); });
    };
    // A part of the message is compared here, not the whole text. The rename and the deletion take
    // different branches in the lambda and must both end in this refusal.
    EXPECT_TRUE(rename(OtherShopId, false).contains(u"其他用户"_s));
    EXPECT_TRUE(rename(OtherShopId, true).contains(u"其他用户"_s));

    // A depot or bank account of this company cannot be put into the other company's shop.
    auto depots = test::openPacket(C.erp.GetDepot(Id, QString()));
    // The depot row is the company's own and may be edited, so its new NodeId is the one thing the
    // server can object to.
    ASSERT_TRUE(depots->Locate(u"DepotName"_s, u"礼品仓"_s));
    depots->Edit();
    depots->FieldByName(u"NodeId"_s)->setAsString(OtherShopId);
    depots->Post();
    // One template serves the depot and the bank account: %1 is filled with the id that was sent.
    // A shop of another company and an id that belongs to no shop therefore read the same to the
    // caller.
    const QString noShop = u"字段 NodeId 引用的门店不存在：“%1”"_s;
    EXPECT_EQ(faultText([&] { C.erp.SetDepot(Id, PackVariant(depots->Delta())); }), noShop.arg(OtherShopId));
    auto banks = test::openPacket(C.erp.GetBank(Id, QString()));
    // For bank accounts a new row is tried instead of a changed one, so the check of NodeId is
    // seen on an insert as well as on the depot's update.
    banks->Append();
    banks->FieldByName(u"BankId"_s)->setAsString(u"{0E0E0E0E-0000-4000-8000-000000000002}"_s);
    banks->FieldByName(u"NodeId"_s)->setAsString(OtherShopId);
    banks->FieldByName(u"BankName"_s)->setAsString(u"别家的账户"_s);
    banks->FieldByName(u"State"_s)->setAsString(u"启用"_s);
    banks->Post();
    EXPECT_EQ(faultText([&] { C.erp.SetBank(Id, PackVariant(banks->Delta())); }), noShop.arg(OtherShopId));
    // A vendor's id is no shop either.
    banks->Edit();
    // The row refused above is still pending in this data set, so it is edited in place and not
    // appended a second time. The delta is the same new account with another NodeId. The vendor
    // does exist in the address book of this company, which shows that the kind of the partner is
    // checked and not just its presence.
    banks->FieldByName(u"NodeId"_s)->setAsString(dmd::KnownVendorId);
    banks->Post();
    EXPECT_EQ(faultText([&] { C.erp.SetBank(Id, PackVariant(banks->Delta())); }),
              noShop.arg(dmd::KnownVendorId));

    // The head office stays.
    auto own = test::openPacket(C.erp.GetAddressBook(Id, shops, QString(), QString()));
    // This row is the company's own and of the right kind, so neither the foreign key nor the kind
    // can be the reason of the refusal. The rule about the head office is what stops the deletion.
    ASSERT_TRUE(own->Locate(u"AddressBookId"_s, dc::RootNodeId));
    own->Delete();
    EXPECT_EQ(faultText([&] { C.erp.SetAddressBook(Id, shops, PackVariant(own->Delta())); }),
              u"不能删除企业的总部"_s);
    EXPECT_EQ(Snapshot(), before);
}

// Some depots and pay types belong to the system, and a client may neither change nor delete them.
// The table also holds two cases on an ordinary depot, where the new name is what is refused: a
// reserved word, and a name its shop already has.
TEST_F(MasterDataMethods, TheSystemsRowsAreNotWritable) {
    const QByteArray before = Snapshot();
    struct Case {
        const char* name;
        // The request is kept as a function and runs inside the loop, under the SCOPED_TRACE of
        // its case, and not while the table is being built.
        std::function<QString()> send;
        QString message;
    };
    // Opens a fresh copy of the depots, applies one change to the named depot of the
    // walking-street shop and sends it. As a fresh packet is read for each call, no pending change
    // of one case reaches the delta of the next.
    auto depotChange = [&](const QString& name, const std::function<void(TClientDataSet&)>& change) {
        auto cds = test::openPacket(C.erp.GetDepot(Id, QString()));
        // A depot is looked up by shop and name together, because the name has to be unique within
        // a shop and not across the company. EXPECT is used here since the ASSERT macros return
        // without a value and cannot stand in a lambda that answers a QString.
        EXPECT_TRUE(cds->Locate(u"NodeId;DepotName"_s, QVariantList{dc::WalkNodeId, name}));
        change(*cds);
        return faultText([&] { C.erp.SetDepot(Id, PackVariant(cds->Delta())); });
    };
    auto payTypeChange = [&](const QString& name, const std::function<void(TClientDataSet&)>& change) {
        auto cds = test::openPacket(C.erp.GetPayType(Id, QString()));
        EXPECT_TRUE(cds->Locate(u"PayType"_s, name));
        change(*cds);
        return faultText([&] { C.erp.SetPayType(Id, PackVariant(cds->Delta())); });
    };
    // Answers a function that runs after edit itself has returned, so the field and the value are
    // captured by copy. Captured by reference, both would refer to parameters that are gone by the
    // time the case is sent.
    auto edit = [](const char* field, const QString& value) {
        return [=](TClientDataSet& cds) {
            cds.Edit();
            cds.FieldByName(QString::fromLatin1(field))->setAsString(value);
            cds.Post();
        };
    };
    auto remove = [](TClientDataSet& cds) { cds.Delete(); };
    // The messages quote the name the row had before the change: renaming 非保坏品仓 to 普通仓 is refused
    // with 非保坏品仓. The last case gives 步行街店仓 the name 保修坏品仓, which the first case finds in the same
    // shop, so the pair of shop and name would occur twice.
    const Case cases[] = {
        {"depot note", [&] { return depotChange(u"保修坏品仓"_s, edit("Note", u"x"_s)); },
         u"不能更改系统仓库: 保修坏品仓"_s},
        {"depot renamed", [&] { return depotChange(u"非保坏品仓"_s, edit("DepotName", u"普通仓"_s)); },
         u"不能更改系统仓库: 非保坏品仓"_s},
        {"depot deleted", [&] { return depotChange(u"保修坏品仓"_s, remove); },
         u"不能删除系统仓库: 保修坏品仓"_s},
        {"cash renamed", [&] { return payTypeChange(u"现金"_s, edit("PayType", u"现钞"_s)); },
         u"不能更改系统支付方式: 现金"_s},
        {"savings disabled", [&] { return payTypeChange(u"会员储蓄金"_s, edit("State", u"禁用"_s)); },
         u"不能更改系统支付方式: 会员储蓄金"_s},
        {"cash deleted", [&] { return payTypeChange(u"现金"_s, remove); }, u"不能删除系统支付方式: 现金"_s},
        {"depot named 在途", [&] { return depotChange(u"步行街店仓"_s, edit("DepotName", u"在途"_s)); },
         u"仓库名称不能以 在途 命名"_s},
        {"second depot of one name",
         [&] { return depotChange(u"步行街店仓"_s, edit("DepotName", u"保修坏品仓"_s)); },
         u"所属门店+仓库名称的组合不能重复: 保修坏品仓"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.send(), c.message);
    }
    EXPECT_EQ(Snapshot(), before);
}

// Depots, bank accounts, pay types and finance categories can be read by a shop assistant, but a
// save needs the administrator's right. The read and the write are made with the same session, so
// the refusal belongs to the user and not to a session that has run out.
TEST_F(MasterDataMethods, TheAdministratorsListsRefuseOthers) {
    const QByteArray before = Snapshot();
    const QString shopId = C.login(dc::ShopAssistant, test::ShopPassword);
    auto depots = test::openPacket(C.erp.GetDepot(shopId, QString()));
    auto banks = test::openPacket(C.erp.GetBank(shopId, QString()));
    auto payTypes = test::openPacket(C.erp.GetPayType(shopId, QString()));
    auto categories = test::openPacket(C.erp.GetFinanceCategory(shopId));
    // Each list is paired with the method that saves it. The pointers do not own the data sets:
    // the four variables above do, and they live to the end of the test.
    const std::pair<TClientDataSet*, std::function<void(const QVariant&)>> lists[] = {
        {depots.get(), [&](const QVariant& d) { C.erp.SetDepot(shopId, d); }},
        {banks.get(), [&](const QVariant& d) { C.erp.SetBank(shopId, d); }},
        {payTypes.get(), [&](const QVariant& d) { C.erp.SetPayType(shopId, d); }},
        {categories.get(), [&](const QVariant& d) { C.erp.SetFinanceCategory(shopId, d); }},
    };
    for (const auto& [cds, save] : lists) {
        // A list without rows would leave nothing to edit, and the loop would then prove nothing
        // about the save. The count also shows that this user is allowed to read the list.
        ASSERT_GT(cds->RecordCount(), 0) << "read by everybody";
        cds->Last();
        cds->Edit();
        cds->FieldByName(u"Note"_s)->setAsString(u"改"_s);
        cds->Post();
        // The captures with an initializer give the lambda ordinary variables for the two
        // structured bindings, which a lambda could not capture by name before C++20.
        EXPECT_EQ(faultText([&, &save = save, cds = cds] { save(PackVariant(cds->Delta())); }),
                  u"没有管理员的权限"_s);
    }
    EXPECT_EQ(Snapshot(), before);
}

// Three wrong edits of an existing price come first, then two wrong new rows. The data set is
// shared by all five attempts, so each one ends by dropping its pending change.
TEST_F(MasterDataMethods, APriceKeepsItsFloorAndNamesAProductOfTheCompany) {
    const QByteArray before = Snapshot();
    auto prices = test::openPacket(C.erp.GetProductTradePrice(Id, QString(), QString()));
    prices->First();
    struct Case {
        const char* name;
        std::function<void(TClientDataSet&)> change;
        QString message;
    };
    // Each case breaks one rule on the same first row. A floor of 999999 stands above the row's
    // price, a price of -1 is below zero, and 是 is neither of the two words the field B2BVisible
    // accepts.
    const Case cases[] = {
        {"floor above the price",
         [](TClientDataSet& cds) { cds.FieldByName(u"MinTradePrice"_s)->setAsString(u"999999"_s); },
         u"最低批发价不能大于批发价"_s},
        {"negative price",
         [](TClientDataSet& cds) { cds.FieldByName(u"TradePrice"_s)->setAsString(u"-1"_s); },
         u"批发报价 不能小于零"_s},
        {"publishing word",
         [](TClientDataSet& cds) { cds.FieldByName(u"B2BVisible"_s)->setAsString(u"是"_s); },
         u"字段 B2BVisible 的值只能是 发布、不发布：“是”"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prices->Edit();
        c.change(*prices);
        prices->Post();
        EXPECT_EQ(faultText([&] { C.erp.SetProductTradePrice(Id, PackVariant(prices->Delta())); }),
                  c.message);
        // The refused change is taken back before the next case. Otherwise the floor of 999999
        // would still be in the delta when the price of -1 is sent, and the fault could come from
        // the wrong rule.
        prices->CancelUpdates();
    }
    // A new price row must name a product of the company, and only once.
    const QString existing = prices->FieldByName(u"ProductId"_s)->AsString();
    // The first id belongs to no product and must not be found. The second is a real product, and
    // a second price row for it must be refused with the advice to open the list again.
    for (const auto& [productId, message] :
         {std::pair{u"{0E0E0E0E-0000-4000-8000-000000000003}"_s, u"没有找到商品"_s},
          std::pair{existing, u"批发价已存在，请重新打开后再保存"_s}}) {
        prices->Append();
        prices->FieldByName(u"ProductId"_s)->setAsString(productId);
        prices->FieldByName(u"TradePrice"_s)->setAsString(u"10"_s);
        // A floor of 9 under a price of 10 and an accepted publishing word keep the new row
        // correct in everything else, so the product is the one thing left to refuse.
        prices->FieldByName(u"MinTradePrice"_s)->setAsString(u"9"_s);
        prices->FieldByName(u"B2BVisible"_s)->setAsString(u"发布"_s);
        prices->Post();
        EXPECT_EQ(faultText([&] { C.erp.SetProductTradePrice(Id, PackVariant(prices->Delta())); }), message);
        prices->CancelUpdates();
    }
    // The online shop's clicks are its own.
    auto retail = test::openPacket(C.erp.GetProductRetailPrice(Id, QString(), QString()));
    retail->First();
    // The field arrives in the packet without the flag pfInUpdate, which marks it as not to be
    // written back with an update. The test looks at this flag alone and sends no change of the
    // click count.
    EXPECT_FALSE(retail->FieldByName(u"ClickCount"_s)->ProviderFlags().testFlag(pfInUpdate));
    EXPECT_EQ(Snapshot(), before);
}

// The demo company as the program seeds it: months of bills, stock and ledgers.
class MasterDataInUse : public MasterDataMethods {
protected:
    MasterDataInUse() : MasterDataMethods(withHistory()) {}
    // The function is static because it is called while the arguments of the base class
    // constructor are put together, at a time when no part of this object exists yet.
    static server::ServerOptions withHistory() {
        server::ServerOptions o = test::demoServerOptions();
        // The demo company is seeded with 120 days of business. The cases that expect a row to be
        // held by stock, bank bookings or sales rest on this history, so a shorter one could leave
        // such a row without any record naming it.
        o.demoHistoryDays = 120;
        return o;
    }
};

// Runs the same steps over eight lists: read, find the row, delete it, send the change set. A row
// that some record names is refused with a message naming the row, and a row without records is
// gone afterwards. Both outcomes are also checked in the table itself.
TEST_F(MasterDataInUse, ARowThatRecordsNameIsNotDeletedButOneNobodyNamesIs) {
    // A category named by a bank entry not yet approved: the bill names it already.
    test::BillClient bills(*Server, dc::Admin, test::AdminPassword);
    // The bank entry is saved by a BillClient with its own session and stays 未审核 throughout. It
    // has one line, which names the category 差旅费 and the bank account ending in 6. Two cases below
    // depend on it.
    auto adjust = test::openPacket(bills.c.erp.GetBankAdjust(bills.id, QString()));
    adjust->Append();
    test::BillClient::Set(*adjust, u"BillType"_s, u"银行记账单"_s);
    test::BillClient::Set(*adjust, u"NodeId"_s, dc::WalkNodeId);
    test::BillClient::Set(*adjust, u"Handler"_s, dc::Admin);
    test::BillClient::Set(*adjust, u"State"_s, u"未审核"_s);
    adjust->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    // The lines are a data set nested in the bill, reached by the name of its field. The line is
    // posted first and the head after it, and the head's delta then carries both to the server.
    TClientDataSet* entry = test::BillClient::Lines(*adjust, u"AdsBankAdjustDtl"_s);
    entry->Append();
    test::BillClient::Set(*entry, u"BankId"_s, u"{C1000000-0000-4000-8000-000000000006}"_s);
    test::BillClient::Set(*entry, u"Category"_s, u"差旅费"_s);
    test::BillClient::Set(*entry, u"Handler"_s, dc::Admin);
    test::BillClient::Set(*entry, u"Total"_s, u"-80"_s);
    entry->Post();
    adjust->Post();
    bills.c.erp.SetBankAdjust(bills.id, PackVariant(adjust->Delta()));

    // Deletes the row as the list's 删除 does: read, deleted, the change set sent.
    struct Family {
        // The table and key field are used twice: the key to find the row in the packet, and both
        // to ask the database afterwards whether the row is still there. In pay types the table
        // and its key field share one name.
        QString table, keyField;
        std::function<QVariant()> read;
        std::function<void(const QVariant&)> save;
    };
    const auto partners = [&](const QString& kind) {
        // The three kinds of partner share one table and one pair of methods and differ in the
        // kind they pass. The inner functions copy kind, because the parameter refers to a
        // temporary text that ends with the statement calling partners.
        return Family{u"AddressBook"_s, u"AddressBookId"_s,
                      [=, this] { return C.erp.GetAddressBook(Id, kind, QString(), QString()); },
                      [=, this](const QVariant& d) { C.erp.SetAddressBook(Id, kind, d); }};
    };
    const Family vendors = partners(u"上游供货商"_s), customers = partners(u"下游批发商"_s),
                 shops = partners(u"下属门店"_s);
    const Family depots{u"Depot"_s, u"DepotId"_s, [&] { return C.erp.GetDepot(Id, QString()); },
                        [&](const QVariant& d) { C.erp.SetDepot(Id, d); }};
    const Family banks{u"Bank"_s, u"BankId"_s, [&] { return C.erp.GetBank(Id, QString()); },
                       [&](const QVariant& d) { C.erp.SetBank(Id, d); }};
    const Family payTypes{u"PayType"_s, u"PayType"_s, [&] { return C.erp.GetPayType(Id, QString()); },
                          [&](const QVariant& d) { C.erp.SetPayType(Id, d); }};
    const Family categories{u"FinanceCategory"_s, u"Category"_s, [&] { return C.erp.GetFinanceCategory(Id); },
                            [&](const QVariant& d) { C.erp.SetFinanceCategory(Id, d); }};
    const Family products{u"Product"_s, u"ProductId"_s,
                          [&] { return C.erp.GetProduct(Id, QString(), QString()); },
                          [&](const QVariant& d) { C.erp.SetProduct(Id, d); }};
    const Family services{u"VirtualProduct"_s, u"ProductId"_s,
                          [&] { return C.erp.GetVirtualProduct(Id, QString(), QString()); },
                          [&](const QVariant& d) { C.erp.SetVirtualProduct(Id, d); }};
    // Builds the common refusal from the word for the kind of row and the row's name. The cases of
    // the category and of the head office spell out their own text, because their messages do not
    // follow this pattern.
    const auto stays = [](const char* what, const QString& name) {
        return QString::fromUtf8(what) + u"已经存在业务数据，不能删除。如果不再使用，请把它设置为禁用: "_s +
               name;
    };
    // This is what faultText answers when the call throws nothing. The loop compares with it to
    // learn whether the row should have survived.
    const auto gone = u"<no fault>"_s;
    struct Case {
        const char* name;
        // A reference is enough, as the families are locals declared before the table and outlive
        // it.
        const Family& family;
        QString key;
        QString fault;
    };
    // The rows that must stay come first, then those that must go, and all run against one
    // database, so a row deleted by one case is missing for those after it. The bank entry saved
    // above names the account ending in 6 and the category 差旅费, so an unapproved bill already
    // holds a row.
    const Case cases[] = {
        {"customer with bills and a payment", customers, dmd::KnownCustomId,
         stays("批发商", dmd::KnownCustomName)},
        {"vendor that first delivered stock", vendors, u"{B1000000-0000-4000-8000-000000000006}"_s,
         stays("供货商", u"华为客户服务中心（深圳华强北）"_s)},
        {"shop with depots and employees, no bills", shops, dc::SegNodeId, stays("门店", dc::SegNodeName)},
        {"depot holding stock", depots, test::WalkDepotId, stays("仓库", u"步行街店仓"_s)},
        {"bank account with bank-book entries", banks, u"{C1000000-0000-4000-8000-000000000003}"_s,
         stays("银行账户", u"农业银行（尾号611）"_s)},
        {"bank account named by a bill's line", banks, u"{C1000000-0000-4000-8000-000000000006}"_s,
         stays("银行账户", dmd::WalkBankName)},
        {"pay type of service sales", payTypes, u"刷卡"_s, stays("支付方式", u"刷卡"_s)},
        {"category of a bank entry", categories, u"差旅费"_s, u"科目已经存在业务数据，不能删除: 差旅费"_s},
        {"product with stock", products, u"{D1000000-0000-4000-8000-000000000002}"_s,
         stays("商品", u"华为Mate 60 Pro雅川青(12G+512G)"_s)},
        {"service sold", services, u"{D2000000-0000-4000-8000-000000000001}"_s,
         stays("增值服务", u"平安碎屏险一年期"_s)},
        // The head office's own rule speaks first.
        {"head office", shops, dc::RootNodeId, u"不能删除企业的总部"_s},
        // Rows nobody names go, whatever settings lists describe them.
        {"disabled vendor", vendors, u"{B1000000-0000-4000-8000-000000000007}"_s, gone},
        {"closed customer", customers, u"{B2000000-0000-4000-8000-000000000006}"_s, gone},
        {"empty depot", depots, u"{A1000000-0000-4000-8000-000000000007}"_s, gone},
        {"unused bank account", banks, u"{C1000000-0000-4000-8000-000000000004}"_s, gone},
        {"unused pay type", payTypes, u"支票"_s, gone},
        {"unused category", categories, u"广告费"_s, gone},
        {"product with prices only", products, u"{D1000000-0000-4000-8000-000000000003}"_s, gone},
        {"service never sold", services, u"{D2000000-0000-4000-8000-000000000002}"_s, gone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, because the successful deletions do change the tables. One
        // digest from the start of the test would no longer match after the first of them.
        const QByteArray before = Snapshot();
        auto cds = test::openPacket(c.family.read());
        ASSERT_TRUE(cds->Locate(c.family.keyField, c.key));
        cds->Delete();
        EXPECT_EQ(faultText([&] { c.family.save(PackVariant(cds->Delta())); }), c.fault);
        // Asks the table whether the row is there. The query yields 1 for an existing row and no
        // value at all for a missing one, which isValid tells apart. For products and services
        // this is the real proof, as their tables are not part of Snapshot.
        const bool kept = Db().scalar(u"SELECT 1 FROM %1 WHERE CompanyCode = ? AND %2 = ?"_s.arg(
                                          c.family.table, c.family.keyField),
                                      {dc::CompanyCode, c.key})
                              .isValid();
        // Ties the two outcomes together: a fault must leave the row and success must remove it. A
        // method that reported a refusal after deleting, or success without deleting, would fail
        // here.
        EXPECT_EQ(kept, c.fault != gone);
        if (kept) {
            EXPECT_EQ(Snapshot(), before) << "a refused delete changes nothing";
        }
    }
}

// What a row is stays while records name it: a depot or bank account does not move to another
// shop under its stock, bills or bookings (the stock would be sold by the other shop's till, the
// balance counted under it), and a product with stock or bills keeps whether it has unique codes.
// Rows nobody names change freely, and a used row still takes a new name.
TEST_F(MasterDataInUse, WhatARowIsStaysWhileRecordsNameIt) {
    // Picks one product of the company for a condition on the alias p. Sorting by product code
    // makes the choice the same in each run on the same data. If nothing matches, the answer is an
    // empty text, which is why the two ids are asserted before use.
    auto productWhere = [&](const QString& condition) {
        return Db()
            .scalar(u"SELECT p.ProductId FROM Product p WHERE p.CompanyCode = ? AND %1 "
                    "ORDER BY p.ProductCode LIMIT 1"_s.arg(condition),
                    {dc::CompanyCode})
            .toString();
    };
    // A row in StockIn is enough, whatever quantity remains in it. What counts is that the product
    // has once come into stock, not that pieces of it are there now.
    const QString withStock = u"EXISTS (SELECT 1 FROM StockIn s WHERE s.CompanyCode = p.CompanyCode "
                              "AND s.ProductId = p.ProductId)"_s;
    // The additional code is required to be absent, so the case below can switch the unique code
    // on its own and the row holds no second kind of code to consider.
    const QString codedInStock =
        productWhere(u"p.HasUniqueCode = '有唯一码' AND p.HasAuxCode = '无附加码' AND "_s + withStock);
    const QString uncodedInStock = productWhere(u"p.HasUniqueCode = '无唯一码' AND "_s + withStock);
    const QString unused = u"{D1000000-0000-4000-8000-000000000003}"_s; // prices only
    ASSERT_FALSE(codedInStock.isEmpty());
    ASSERT_FALSE(uncodedInStock.isEmpty());
    auto productName = [&](const QString& id) {
        return Db().scalar(u"SELECT ShopProductName FROM Product WHERE ProductId = ?"_s, {id}).toString();
    };
    // Answers the opposite of what is stored, so the case with the unused product makes a real
    // change whichever kind the seed gave it. Sending the present value again would pass without
    // testing anything.
    auto otherKind = [&](const QString& id) {
        return Db().scalar(u"SELECT HasUniqueCode FROM Product WHERE ProductId = ?"_s, {id}).toString() ==
                       u"有唯一码"
                   ? u"无唯一码"_s
                   : u"有唯一码"_s;
    };

    struct Family {
        QString table, keyField;
        std::function<QVariant()> read;
        std::function<void(const QVariant&)> save;
    };
    const Family depots{u"Depot"_s, u"DepotId"_s, [&] { return C.erp.GetDepot(Id, QString()); },
                        [&](const QVariant& d) { C.erp.SetDepot(Id, d); }};
    const Family banks{u"Bank"_s, u"BankId"_s, [&] { return C.erp.GetBank(Id, QString()); },
                       [&](const QVariant& d) { C.erp.SetBank(Id, d); }};
    const Family products{u"Product"_s, u"ProductId"_s,
                          [&] { return C.erp.GetProduct(Id, QString(), QString()); },
                          [&](const QVariant& d) { C.erp.SetProduct(Id, d); }};
    const QString ok = u"<no fault>"_s;
    struct Case {
        const char* name;
        const Family& family;
        QString key;
        // A case may set several fields at once. The unused product needs this: its kind of unique
        // code is switched and its additional code is set to 无附加码 in the same change.
        std::map<QString, QString> set; // field → new value
        QString fault;
    };
    const QString heldDepot = test::WalkDepotId;                            // 步行街店仓, with stock
    const QString bookedBank = u"{C1000000-0000-4000-8000-000000000003}"_s; // 农业银行, with bookings
    // Four refused changes are followed by five that must pass. In one of these the depot gets the
    // id of its own shop in small letters, which is not a move, so ids have to be compared without
    // regard to case. The product names in the expected faults are read while this table is built,
    // before a case runs.
    const Case cases[] = {
        {"depot with stock to another shop",
         depots,
         heldDepot,
         {{u"NodeId"_s, dc::SegNodeId}},
         u"仓库已经存在业务数据，不能更改所属门店: 步行街店仓"_s},
        {"bank account with bookings to another shop",
         banks,
         bookedBank,
         {{u"NodeId"_s, dc::SegNodeId}},
         u"银行账户已经存在业务数据，不能更改所属门店: 农业银行（尾号611）"_s},
        {"coded product with stock made uncoded",
         products,
         codedInStock,
         {{u"HasUniqueCode"_s, u"无唯一码"_s}},
         u"商品已经存在业务数据，不能更改有无唯一码: "_s + productName(codedInStock)},
        {"uncoded product with stock made coded",
         products,
         uncodedInStock,
         {{u"HasUniqueCode"_s, u"有唯一码"_s}},
         u"商品已经存在业务数据，不能更改有无唯一码: "_s + productName(uncodedInStock)},
        // What does not say what the row is changes; rows nobody names change freely.
        {"depot with stock renamed", depots, heldDepot, {{u"DepotName"_s, u"步行街店主仓"_s}}, ok},
        {"depot with stock under its own shop",
         depots,
         heldDepot,
         {{u"NodeId"_s, dc::WalkNodeId.toLower()}},
         ok},
        {"empty depot to another shop",
         depots,
         u"{A1000000-0000-4000-8000-000000000007}"_s,
         {{u"NodeId"_s, dc::SegNodeId}},
         ok},
        {"unused bank account to another shop",
         banks,
         u"{C1000000-0000-4000-8000-000000000004}"_s,
         {{u"NodeId"_s, dc::WalkNodeId}},
         ok},
        {"product with prices only",
         products,
         unused,
         {{u"HasUniqueCode"_s, otherKind(unused)}, {u"HasAuxCode"_s, u"无附加码"_s}},
         ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = Snapshot();
        auto cds = test::openPacket(c.family.read());
        ASSERT_TRUE(cds->Locate(c.family.keyField, c.key));
        cds->Edit();
        // The fields are set between one Edit and one Post, so the server sees them as a single
        // change of the row and can judge them together.
        for (const auto& [field, value] : c.set)
            cds->FieldByName(field)->setAsString(value);
        cds->Post();
        EXPECT_EQ(faultText([&] { c.family.save(PackVariant(cds->Delta())); }), c.fault);
        for (const auto& [field, value] : c.set) {
            // Reads back each field that was sent. The names of columns and table are put into the
            // text, as they cannot be bound, while the company and the key are bound as values.
            const QString stored = Db().scalar(u"SELECT %1 FROM %2 WHERE CompanyCode = ? AND %3 = ?"_s.arg(
                                                   field, c.family.table, c.family.keyField),
                                               {dc::CompanyCode, c.key})
                                       .toString();
            // An accepted change must be stored, compared in capitals because the shop id in small
            // letters may be kept in either form. After a refusal the field must not hold the new
            // value, which works because the refused cases send a value the row did not have.
            if (c.fault == ok)
                EXPECT_EQ(stored.toUpper(), value.toUpper()) << field.toStdString();
            else
                EXPECT_NE(stored, value) << field.toStdString();
        }
        if (c.fault != ok) {
            EXPECT_EQ(Snapshot(), before) << "a refused change changes nothing";
        }
    }
}

// Members, dealers and employees are named by more than the ledgers: orders, work orders,
// call-backs, WeChat bindings, bills not yet approved and the people who made, approved or
// handled a bill. Each such row stays, to be disabled; one nobody names goes.
TEST_F(MasterDataMethods, MembersDealersAndEmployeesThatAnythingNamesAreNotDeleted) {
    // A second administrator client, used for what BillClient offers beyond the raw methods:
    // finding an accessory to put on the lines and adding a dealer.
    test::BillClient admin(*Server, dc::Admin, test::AdminPassword);
    const QString part = admin.AccessoryId();
    const auto stays = [](const char* what, const QString& name) {
        return QString::fromUtf8(what) + u"已经存在业务数据，不能删除。如果不再使用，请把它设置为禁用: "_s +
               name;
    };
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // Completes the head of a bill and saves it. The state 未审核 and the head office are added with
    // emplace, which leaves a field alone if the case has set it. None of the bills saved through
    // it is approved here, so they show that an unapproved bill already holds the row it names.
    const auto save = [&](const QVariant& empty, const QString& lineField, const test::Fields& head,
                          const std::vector<test::Fields>& lines, auto send) {
        test::Fields h = head;
        h.emplace(u"State"_s, u"未审核"_s);
        h.emplace(u"NodeId"_s, dc::RootNodeId);
        return test::SaveBill(empty, lineField, h, lines, send);
    };

    // A new member of the head office; his id.
    int members = 0;
    // Creates a member through the server's own method and answers the id. The filter "1 = 0"
    // matches no row, so the packet brings just the columns to append to. The members share one
    // name, and the mobile number tells them apart.
    const auto newMember = [&] {
        const QString id = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        auto cds = test::openPacket(C.erp.GetMember(Id, u"1 = 0"_s));
        cds->Append();
        for (const auto& [f, v] : {std::pair{u"MemberId"_s, id},
                                   {u"Mobile"_s, u"137%1"_s.arg(++members, 8, 10, QLatin1Char('0'))},
                                   {u"MemberName"_s, u"待删会员"_s},
                                   {u"NodeId"_s, dc::RootNodeId},
                                   {u"State"_s, u"启用"_s}})
            cds->FieldByName(f)->setAsString(v);
        cds->Post();
        C.erp.SetMember(Id, PackVariant(cds->Delta()));
        return id;
    };
    // The binding is written straight to its table. An empty parent is stored as NULL, meaning
    // that nobody introduced this follower, so that the case of the bound member is held by
    // MemberId alone.
    const auto bind = [&](const QString& member, const QString& parent) {
        Db().exec(
            u"INSERT INTO WeiXinFans (CompanyCode, OpenId, MemberId, ParentMemberId) VALUES (?, ?, ?, ?)"_s,
            {dc::CompanyCode, QUuid::createUuid().toString(), member,
             parent.isEmpty() ? QVariant() : parent});
    };
    // A new employee of the walking-street shop with the rights of its service sales; his name.
    int employees = 0;
    // The order matters: the employee must exist before a password and rights can be given to him.
    // He needs both, since the cases below log in under his name to save or approve a service
    // sale. The counter keeps the names apart, and the name is also the key by which he is
    // deleted.
    const auto newEmployee = [&] {
        const QString name = u"离职员工%1"_s.arg(++employees);
        C.erp.SetEmployee(Id, dc::WalkNodeId, name, u"销售部"_s, QString(), QString(), false, false);
        C.system.ResetPassword(Id, name, u"lz-pw-123"_s);
        C.erp.SetPermission(Id, name, test::fullRights({u"增值服务销售单"_s}));
        return name;
    };
    // A service sale of the walking-street shop that one employee saves and another may approve.
    const auto walkServiceSale = [&](const QString& maker) {
        test::BillClient b(*Server, maker, u"lz-pw-123"_s);
        auto services = test::openPacket(b.c.erp.GetVirtualProduct(b.id, u"(State = '启用')"_s, QString()));
        return test::SaveBill(
            b.c.erp.GetVirtualSales(b.id, QString()), u"AdsVirtualSalesDtl"_s,
            {{u"BillType"_s, u"增值服务销售单"_s},
             {u"NodeId"_s, dc::WalkNodeId},
             {u"Handler"_s, dc::Admin},
             {u"State"_s, u"未审核"_s}},
            {{{u"ProductId"_s, services->FieldByName(u"ProductId"_s)->AsString()},
              {u"Quantity"_s, u"1"_s},
              {u"Price"_s, u"30"_s}}},
            [&](const QVariant& d) { return b.c.erp.SetVirtualSales(b.id, d); },
            {{u"AdsVirtualSalesPay"_s, {{{u"PayType"_s, u"现金"_s}, {u"PayTotal"_s, u"30"_s}}}}});
    };
    auto gifts = test::openPacket(C.erp.GetGift(Id, u"Gift.ProductId = '%1'"_s.arg(part)));
    // The gift order below needs the accessory to be on the list of gifts. It is added if the seed
    // has not done so, and a second row for the same product is avoided.
    if (gifts->IsEmpty()) {
        gifts->Append();
        gifts->FieldByName(u"ProductId"_s)->setAsString(part);
        gifts->FieldByName(u"Bonuse"_s)->setAsString(u"5"_s);
        gifts->Post();
        C.erp.SetGift(Id, PackVariant(gifts->Delta()));
    }

    int dealers = 0;
    // The kind decides how the new row is created, deleted and looked up in the loop. The cases
    // differ only in what they do to name it.
    enum Kind { Member, Dealer, Employee };
    struct Case {
        const char* what;
        Kind kind;
        std::function<void(const QString&)> name; // names the new row by its key
        // True unless a case says otherwise, so a case that names the row needs no word about it.
        // The cases in which nothing names the row pass false and serve as the counterpart: they
        // show that the deletion itself works.
        bool stays = true;
    };
    // Each function receives the key of a row created just for its case and makes one record that
    // names it. No two cases share a row, so a refusal can be traced to the one record its case
    // has made.
    const Case cases[] = {
        {"member of a service sale", Member,
         [&](const QString& m) {
             test::takings::ServiceSale(C.erp, Id, u"增值服务销售单"_s, dc::RootNodeId,
                                        {{u"现金"_s, u"30"_s}}, m);
         }},
        {"member of a retail order", Member,
         [&](const QString& m) {
             save(C.erp.GetO2OIndent(Id, QString()), u"AdsO2OIndentDtl"_s,
                  {{u"BillType"_s, u"零售订单"_s},
                   {u"Handler"_s, dc::Admin},
                   {u"MemberId"_s, m},
                   {u"DeliverMode"_s, u"到店取货"_s},
                   {u"PayState"_s, u"未支付"_s}},
                  {{{u"ProductId"_s, part}, {u"Quantity"_s, u"1"_s}, {u"Price"_s, u"25"_s}}},
                  [&](const QVariant& d) { return C.erp.SetO2OIndent(Id, d); });
         }},
        {"member of a work order", Member,
         [&](const QString& m) {
             // A work order has no lines, so the name of the line field and the list of lines are
             // both empty. The member stands in the head.
             save(C.erp.GetCSFromCustom(Id, QString()), QString(),
                  {{u"BillType"_s, u"售后工单"_s},
                   {u"MemberId"_s, m},
                   {u"CustomName"_s, u"王芳"_s},
                   {u"CustomTel"_s, u"13912345678"_s},
                   {u"ProductType"_s, u"手机"_s},
                   {u"ProductBrand"_s, u"华为"_s},
                   {u"ProductName"_s, u"Mate 60"_s},
                   {u"UniqueCode"_s, u"SC0000000001"_s},
                   {u"Guarantee"_s, u"保修"_s},
                   {u"ProcessMode"_s, u"自修"_s}},
                  {}, [&](const QVariant& d) { return C.erp.SetCSFromCustom(Id, d); });
         }},
        {"member of a gift order", Member,
         [&](const QString& m) {
             save(C.erp.GetGiftExchangeIndent(Id, QString()), u"AdsGiftExchangeIndentDtl"_s,
                  {{u"BillType"_s, u"礼品兑换订单"_s},
                   {u"Handler"_s, dc::Admin},
                   {u"MemberId"_s, m},
                   {u"Bonuse"_s, u"0"_s}},
                  {{{u"ProductId"_s, part},
                    {u"Quantity"_s, u"1"_s},
                    {u"ExecuteQuantity"_s, u"0"_s},
                    {u"Bonuse"_s, u"5"_s}}},
                  [&](const QVariant& d) { return C.erp.SetGiftExchangeIndent(Id, d); });
         }},
        {"member of a savings deposit not yet approved", Member,
         [&](const QString& m) {
             // Here the member stands in a line and not in the head. The check before a deletion
             // has to look into the lines of unapproved bills too, because the ledger knows
             // nothing of the deposit yet.
             save(C.erp.GetFundsAdjust(Id, QString()), u"AdsFundsAdjustDtl"_s,
                  {{u"BillType"_s, u"会员缴费单"_s}, {u"Handler"_s, dc::Admin}},
                  {{{u"MemberId"_s, m}, {u"Funds"_s, u"100"_s}, {u"PayType"_s, u"现金"_s}}},
                  [&](const QVariant& d) { return C.erp.SetFundsAdjust(Id, d); });
         }},
        {"member of a bonus adjustment not yet approved", Member,
         [&](const QString& m) {
             save(C.erp.GetBonuseAdjust(Id, QString()), u"AdsBonuseAdjustDtl"_s,
                  {{u"BillType"_s, u"奖励金调整单"_s}, {u"Handler"_s, dc::Admin}},
                  {{{u"MemberId"_s, m}, {u"Bonuse"_s, u"10"_s}}},
                  [&](const QVariant& d) { return C.erp.SetBonuseAdjust(Id, d); });
         }},
        {"member of a mobile change", Member,
         [&](const QString& m) {
             save(C.erp.GetAlterMemberMobile(Id, QString()), QString(),
                  {{u"BillType"_s, u"会员手机变更单"_s},
                   {u"Handler"_s, dc::Admin},
                   {u"MemberId"_s, m},
                   {u"NewMobile"_s, u"13699999999"_s}},
                  {}, [&](const QVariant& d) { return C.erp.SetAlterMemberMobile(Id, d); });
         }},
        {"member of a call-back", Member,
         [&](const QString& m) {
             // A call-back is not a bill, so it is appended to an empty packet and saved directly.
             // It has no state and no approval and still keeps the member from being deleted.
             auto cds = test::openPacket(C.erp.GetMemberCommunication(Id, u"1 = 0"_s));
             cds->Append();
             cds->FieldByName(u"CommunicationId"_s)
                 ->setAsString(QUuid::createUuid().toString(QUuid::WithBraces));
             cds->FieldByName(u"MemberId"_s)->setAsString(m);
             cds->FieldByName(u"NodeId"_s)->setAsString(dc::RootNodeId);
             // A valid date with a null time gives midnight, so the call-back is dated to the
             // start of today.
             cds->FieldByName(u"CommunicationDate"_s)
                 ->setAsDateTime(QDateTime(QDate::currentDate(), QTime()));
             cds->FieldByName(u"Note"_s)->setAsString(u"问候"_s);
             cds->Post();
             C.erp.SetMemberCommunication(Id, PackVariant(cds->Delta()));
         }},
        // The online shop's bindings: the follower, and the member whose code he followed.
        {"member bound to a WeChat follower", Member, [&](const QString& m) { bind(m, QString()); }},
        {"member who introduced another", Member, [&](const QString& m) { bind(newMember(), m); }},
        {"member nobody names", Member, [](const QString&) {}, false},
        {"dealer of a work order", Dealer,
         [&](const QString& dealer) {
             // The same kind of bill as in the member's case, but the head names the dealer in
             // SellerId and no member at all, so the dealer is held through that field.
             save(C.erp.GetCSFromCustom(Id, QString()), QString(),
                  {{u"BillType"_s, u"售后工单"_s},
                   {u"SellerId"_s, dealer},
                   {u"CustomName"_s, u"王芳"_s},
                   {u"CustomTel"_s, u"13912345678"_s},
                   {u"ProductType"_s, u"手机"_s},
                   {u"ProductBrand"_s, u"华为"_s},
                   {u"ProductName"_s, u"Mate 60"_s},
                   {u"UniqueCode"_s, u"SC0000000002"_s},
                   {u"Guarantee"_s, u"保修"_s},
                   {u"ProcessMode"_s, u"自修"_s}},
                  {}, [&](const QVariant& d) { return C.erp.SetCSFromCustom(Id, d); });
         }},
        {"dealer nobody names", Dealer, [](const QString&) {}, false},
        {"employee who handled a bill", Employee,
         [&](const QString& e) {
             // The employee appears as handler of a bill that the administrator saves. The member
             // on the line is a new one, which keeps this case apart from those that delete
             // members.
             save(C.erp.GetFundsAdjust(Id, QString()), u"AdsFundsAdjustDtl"_s,
                  {{u"BillType"_s, u"会员缴费单"_s}, {u"Handler"_s, e}},
                  {{{u"MemberId"_s, newMember()}, {u"Funds"_s, u"100"_s}, {u"PayType"_s, u"现金"_s}}},
                  [&](const QVariant& d) { return C.erp.SetFundsAdjust(Id, d); });
         }},
        {"employee who made a bill", Employee, [&](const QString& e) { walkServiceSale(e); }},
        {"employee who approved a bill", Employee,
         [&](const QString& e) {
             // The sale is made by a second new employee and approved by the one under test. He is
             // thereby named as the approver alone, not as the maker or the handler.
             const QString bill = walkServiceSale(newEmployee());
             test::BillClient approver(*Server, e, u"lz-pw-123"_s);
             approver.c.erp.ApproveVirtualSales(approver.id, bill);
         }},
        {"employee who has done nothing yet", Employee, [](const QString&) {}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // These are declared outside the switch because the two functions capture them by
        // reference and run after the switch is left. A key declared inside one of the branches
        // would be gone by then.
        QString key, name, fault;
        std::function<void()> remove;
        std::function<bool()> exists;
        switch (k.kind) {
        case Member:
            key = newMember();
            // Members are reported by mobile number, not by the name they all share, so the
            // expected fault is built from the number as it was stored.
            name = Db().scalar(u"SELECT Mobile FROM Member WHERE MemberId = ?"_s, {key}).toString();
            fault = stays("会员", name);
            remove = [&] {
                auto cds = test::openPacket(C.erp.GetMember(Id, u"(MemberId = '%1')"_s.arg(key)));
                cds->Delete();
                C.erp.SetMember(Id, PackVariant(cds->Delta()));
            };
            exists = [&] {
                return Db().scalar(u"SELECT 1 FROM Member WHERE MemberId = ?"_s, {key}).isValid();
            };
            break;
        case Dealer:
            name = u"送修经销商%1"_s.arg(++dealers);
            key = admin.AddPartner(u"下游批发商"_s, name);
            fault = stays("批发商", name);
            remove = [&] {
                auto cds = test::openPacket(C.erp.GetAddressBook(
                    Id, u"下游批发商"_s, u"(AddressBookId = '%1')"_s.arg(key), QString()));
                cds->Delete();
                C.erp.SetAddressBook(Id, u"下游批发商"_s, PackVariant(cds->Delta()));
            };
            exists = [&] {
                return Db().scalar(u"SELECT 1 FROM AddressBook WHERE AddressBookId = ?"_s, {key}).isValid();
            };
            break;
        case Employee:
            key = name = newEmployee();
            fault = stays("员工", name);
            // Employees are deleted by name through a method of their own, and not by a change set
            // as members and dealers are.
            remove = [&] { C.erp.DeleteEmployee(Id, key); };
            exists = [&] {
                return Db().scalar(u"SELECT 1 FROM Employee WHERE EmployeeName = ?"_s, {key}).isValid();
            };
            break;
        }
        // The record is made first and the deletion tried afterwards. For the cases that name
        // nothing this call does nothing, and the deletion must go through.
        k.name(key);
        EXPECT_EQ(faultText(remove), k.stays ? fault : u"<no fault>"_s);
        // A refused row must still be in its table and an accepted deletion must have removed it,
        // so the answer of the method alone is not relied upon.
        EXPECT_EQ(exists(), k.stays);
    }
}

// A row set to "禁用" is one new bills no longer choose: whatever a raw caller sends, a new bill,
// or a changed head or line, naming a disabled shop, depot, supplier, customer, product, service
// or pay type is refused in words and nothing is stored.
TEST_F(MasterDataMethods, ANewBillChoosesNoDisabledRow) {
    // The bills are built from one good purchase, stock gain or till sale in which a single part
    // is swapped for a disabled row. The same bills with rows in use are saved at the end, which
    // shows that the disabled row was the cause.
    test::BillClient admin(*Server, dc::Admin, test::AdminPassword);
    const QString part = admin.AccessoryId();
    const QString vendor = u"{B1000000-0000-4000-8000-000000000001}"_s; // 华为终端有限公司
    const QString closedVendor = u"{B1000000-0000-4000-8000-000000000007}"_s;
    const QString closedCustomer = u"{B2000000-0000-4000-8000-000000000006}"_s;
    const QString closedDepot = u"{A1000000-0000-4000-8000-000000000007}"_s; // 总部 旧货仓
    const QString segDepot = u"{A1000000-0000-4000-8000-000000000005}"_s;    // 赛格店仓
    const QString service = u"{D2000000-0000-4000-8000-000000000007}"_s;     // 星笺贴膜
    // The service and the product are disabled here directly in the database. The vendor, the
    // customer, the depot, the shop and the pay type used below are expected to be disabled in the
    // demo data already.
    Db().exec(u"UPDATE VirtualProduct SET State = '禁用' WHERE CompanyCode = ? AND ProductId = ?"_s,
              {dc::CompanyCode, service});
    // A product without codes nobody sells any more.
    const QString closedProduct =
        Db().scalar(u"SELECT ProductId FROM Product WHERE CompanyCode = ? AND HasUniqueCode = '无唯一码' "
                    "AND ProductId <> ? ORDER BY ProductCode LIMIT 1"_s,
                    {dc::CompanyCode, part})
            .toString();
    ASSERT_FALSE(closedProduct.isEmpty());
    Db().exec(u"UPDATE Product SET State = '禁用' WHERE ProductId = ?"_s, {closedProduct});
    const QString closedCode =
        Db().scalar(u"SELECT ProductCode FROM Product WHERE ProductId = ?"_s, {closedProduct}).toString();
    const test::Fields line{{u"ProductId"_s, part}, {u"Quantity"_s, u"1"_s}, {u"Price"_s, u"10"_s}};
    const test::Fields moved{{u"ProductId"_s, part}, {u"Quantity"_s, u"1"_s}}; // transfers carry no price
    const auto withProduct = [&](const QString& product) {
        test::Fields l = line;
        l[u"ProductId"_s] = product;
        return l;
    };
    // Fills in the handler and the state that the bills share. The fields given by the caller are
    // assigned afterwards and so win over these two.
    const auto head = [](std::initializer_list<std::pair<const QString, QString>> fields) {
        test::Fields h{{u"Handler"_s, dc::Admin}, {u"State"_s, u"未审核"_s}};
        for (const auto& [k, v] : fields)
            h[k] = v;
        return h;
    };
    // Saves a purchase for the head office. The depot, the supplier and the line are parameters,
    // so three cases can each replace one of them and leave the other two in use.
    const auto inOut = [&](const QString& depot, const QString& partner, const test::Fields& l) {
        return test::SaveBill(admin.c.erp.GetInout(admin.id, QString()), u"AdsInOutDtl"_s,
                              head({{u"BillType"_s, u"采购入库单"_s},
                                    {u"NodeId"_s, dc::RootNodeId},
                                    {u"DepotId"_s, depot},
                                    {u"PartnerId"_s, partner}}),
                              {l}, [&](const QVariant& d) { return admin.c.erp.SetInout(admin.id, d); });
    };
    const auto stockGain = [&](const QString& node, const QString& depot, const test::Fields& l) {
        return test::SaveBill(
            admin.c.erp.GetStockAdjust(admin.id, QString()), u"AdsStockAdjustDtl"_s,
            head({{u"BillType"_s, u"库存盘盈单"_s}, {u"NodeId"_s, node}, {u"DepotId"_s, depot}}), {l},
            [&](const QVariant& d) { return admin.c.erp.SetStockAdjust(admin.id, d); });
    };
    // In a till sale the depot stands on the line and not in the head. One piece at 10 is paid
    // with 10 and the debt is 0, so the pay type is all that can be refused.
    const auto tillSale = [&](const QString& payType) {
        test::Fields l = line;
        l[u"DepotId"_s] = test::MainDepotId;
        return test::SaveBill(
            admin.c.erp.GetRetail(admin.id, QString()), u"AdsRetailDtl"_s,
            head({{u"BillType"_s, u"零售出库单"_s}, {u"NodeId"_s, dc::RootNodeId}, {u"Debt"_s, u"0"_s}}), {l},
            [&](const QVariant& d) { return admin.c.erp.SetRetail(admin.id, d); },
            {{u"AdsRetailPay"_s, {{{u"PayType"_s, payType}, {u"PayTotal"_s, u"10"_s}}}}});
    };
    // This message has an ordinary colon and a blank, while those for the other rows have the
    // full-width colon. The texts are compared whole, so the difference has to be kept.
    const auto bannedShop = u"下属门店已被禁用: "_s + dc::SegNodeName;

    struct Case {
        const char* what;
        QString table; // the bill's head table: no bill more in it after a refusal
        std::function<QString()> save;
        QString fault;
    };
    // Disabled rows are tried in the head, in a line and in the payments. The messages name a
    // partner, depot, shop, service or pay type by its name but a product by its product code,
    // which is why closedCode was read above.
    const Case cases[] = {
        {"supplier of a purchase", u"InOut"_s, [&] { return inOut(test::MainDepotId, closedVendor, line); },
         u"供货商已被禁用：诺基亚通信（停止合作）"_s},
        {"depot of a purchase", u"InOut"_s, [&] { return inOut(closedDepot, vendor, line); },
         u"仓库已被禁用：旧货仓"_s},
        {"product of a purchase", u"InOut"_s,
         [&] { return inOut(test::MainDepotId, vendor, withProduct(closedProduct)); },
         u"商品已被禁用："_s + closedCode},
        {"customer of a wholesale order", u"B2BIndent"_s,
         [&] {
             // A line of a wholesale order also carries the quantity already delivered, which is 0
             // for a new order.
             test::Fields l = line;
             l[u"ExecuteQuantity"_s] = u"0"_s;
             return test::SaveBill(admin.c.erp.GetB2BIndent(admin.id, QString()), u"AdsB2BIndentDtl"_s,
                                   head({{u"BillType"_s, u"批发订单"_s},
                                         {u"NodeId"_s, dc::RootNodeId},
                                         {u"DepotId"_s, test::MainDepotId},
                                         {u"PartnerId"_s, closedCustomer}}),
                                   {l},
                                   [&](const QVariant& d) { return admin.c.erp.SetB2BIndent(admin.id, d); });
         },
         u"批发商已被禁用：坂田手机店（已关闭）"_s},
        {"customer of a receivable adjustment", u"BalanceAdjust"_s,
         [&] {
             // The customer of an adjustment stands in the line, so this case shows that partners
             // are checked there as well as in the head.
             return test::SaveBill(
                 admin.c.erp.GetBalanceAdjust(admin.id, QString()), u"AdsBalanceAdjustDtl"_s,
                 head({{u"BillType"_s, u"应收调账单"_s}, {u"NodeId"_s, dc::RootNodeId}}),
                 {{{u"PartnerId"_s, closedCustomer}, {u"Total"_s, u"10"_s}}},
                 [&](const QVariant& d) { return admin.c.erp.SetBalanceAdjust(admin.id, d); });
         },
         u"批发商已被禁用：坂田手机店（已关闭）"_s},
        {"shop of a stock gain", u"StockAdjust"_s, [&] { return stockGain(dc::SegNodeId, segDepot, line); },
         bannedShop},
        {"product of a stock gain", u"StockAdjust"_s,
         [&] { return stockGain(dc::RootNodeId, test::MainDepotId, withProduct(closedProduct)); },
         u"商品已被禁用："_s + closedCode},
        {"receiving depot of a depot transfer", u"Shift"_s,
         [&] {
             // The sending depot is in use and the receiving one is disabled, so the refusal shows
             // that both ends of a transfer are checked.
             return test::SaveBill(admin.c.erp.GetShift(admin.id, QString()), u"AdsShiftDtl"_s,
                                   head({{u"BillType"_s, u"内部转仓单"_s},
                                         {u"NodeId"_s, dc::RootNodeId},
                                         {u"FromDepotId"_s, test::MainDepotId},
                                         {u"ToDepotId"_s, closedDepot}}),
                                   {moved},
                                   [&](const QVariant& d) { return admin.c.erp.SetShift(admin.id, d); });
         },
         u"仓库已被禁用：旧货仓"_s},
        {"receiving shop of a shop transfer", u"Move"_s,
         [&] {
             // The head names the receiving shop without a depot, because that shop chooses the
             // depot when it confirms the transfer. What can be refused at this point is the shop.
             return test::SaveBill(admin.c.erp.GetMove(admin.id, QString()), u"AdsMoveDtl"_s,
                                   head({{u"BillType"_s, u"外部调拨单"_s},
                                         {u"FromNodeId"_s, dc::RootNodeId},
                                         {u"FromDepotId"_s, test::MainDepotId},
                                         {u"ToNodeId"_s, dc::SegNodeId}}),
                                   {moved},
                                   [&](const QVariant& d) { return admin.c.erp.SetMove(admin.id, d); });
         },
         bannedShop},
        {"pay type of a till sale", u"Retail"_s, [&] { return tillSale(u"支票"_s); },
         u"支付方式已被禁用：支票"_s},
        {"service of a service sale", u"VirtualSales"_s,
         [&] {
             return test::SaveBill(
                 admin.c.erp.GetVirtualSales(admin.id, QString()), u"AdsVirtualSalesDtl"_s,
                 head({{u"BillType"_s, u"增值服务销售单"_s}, {u"NodeId"_s, dc::RootNodeId}}),
                 {{{u"ProductId"_s, service}, {u"Quantity"_s, u"1"_s}, {u"Price"_s, u"30"_s}}},
                 [&](const QVariant& d) { return admin.c.erp.SetVirtualSales(admin.id, d); },
                 {{u"AdsVirtualSalesPay"_s, {{{u"PayType"_s, u"现金"_s}, {u"PayTotal"_s, u"30"_s}}}}});
         },
         u"增值服务已被禁用：星笺贴膜"_s},
    };
    const auto count = [&](const QString& table) {
        return Db()
            .scalar(u"SELECT COUNT(*) FROM %1 WHERE CompanyCode = ?"_s.arg(table), {dc::CompanyCode})
            .toInt();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count is taken per case from the table of the bill's head. A bill stored in spite of
        // the fault would raise it by one.
        const int before = count(c.table);
        EXPECT_EQ(faultText(c.save), c.fault);
        EXPECT_EQ(count(c.table), before) << "a refused bill is not stored";
    }
    // The same bills with rows in use are taken: what refused them was the state alone.
    EXPECT_EQ(faultText([&] { inOut(test::MainDepotId, vendor, line); }), u"<no fault>"_s);
    // The till sale with cash differs from the refused one in the pay type alone, so the rest of
    // that bill is shown to be acceptable.
    EXPECT_EQ(faultText([&] { tillSale(u"现金"_s); }), u"<no fault>"_s);
    // Opening bills record what stood at the start, closed customers and products too.
    EXPECT_EQ(faultText([&] {
                  // The same customer and the same total were refused above as 应收调账单. As 应收初始化单
                  // the bill is taken, so the type of the bill decides whether a closed customer
                  // may appear.
                  test::SaveBill(
                      admin.c.erp.GetBalanceAdjust(admin.id, QString()), u"AdsBalanceAdjustDtl"_s,
                      head({{u"BillType"_s, u"应收初始化单"_s}, {u"NodeId"_s, dc::RootNodeId}}),
                      {{{u"PartnerId"_s, closedCustomer}, {u"Total"_s, u"10"_s}}},
                      [&](const QVariant& d) { return admin.c.erp.SetBalanceAdjust(admin.id, d); });
              }),
              u"<no fault>"_s);
    EXPECT_EQ(faultText([&] {
                  // Likewise for stock: the closed product is refused in 库存盘盈单 and accepted in
                  // 库存初始化单, with the same depot and the same kind of line.
                  test::SaveBill(admin.c.erp.GetStockAdjust(admin.id, QString()), u"AdsStockAdjustDtl"_s,
                                 head({{u"BillType"_s, u"库存初始化单"_s},
                                       {u"NodeId"_s, dc::RootNodeId},
                                       {u"DepotId"_s, test::MainDepotId}}),
                                 {withProduct(closedProduct)},
                                 [&](const QVariant& d) { return admin.c.erp.SetStockAdjust(admin.id, d); });
              }),
              u"<no fault>"_s);
    // Goods of a closed product that are there still go back to the supplier and are written off.
    EXPECT_EQ(faultText([&] {
                  // The bill brings goods out of the company, unlike the purchase refused above,
                  // so a closed product is accepted on it. The supplier is one still in use. The
                  // bill is saved here and not approved.
                  test::SaveBill(admin.c.erp.GetInout(admin.id, QString()), u"AdsInOutDtl"_s,
                                 head({{u"BillType"_s, u"采购退货出库单"_s},
                                       {u"NodeId"_s, dc::RootNodeId},
                                       {u"DepotId"_s, test::MainDepotId},
                                       {u"PartnerId"_s, vendor}}),
                                 {withProduct(closedProduct)},
                                 [&](const QVariant& d) { return admin.c.erp.SetInout(admin.id, d); });
              }),
              u"<no fault>"_s);
    EXPECT_EQ(faultText([&] {
                  test::SaveBill(admin.c.erp.GetStockAdjust(admin.id, QString()), u"AdsStockAdjustDtl"_s,
                                 head({{u"BillType"_s, u"库存盘亏单"_s},
                                       {u"NodeId"_s, dc::RootNodeId},
                                       {u"DepotId"_s, test::MainDepotId}}),
                                 {withProduct(closedProduct)},
                                 [&](const QVariant& d) { return admin.c.erp.SetStockAdjust(admin.id, d); });
              }),
              u"<no fault>"_s);
    // ... but not to a closed supplier.
    EXPECT_EQ(faultText([&] {
                  // The closed product, accepted a moment ago, stands on this bill too. The
                  // supplier is the one thing that has changed, and the fault names him and not
                  // the product.
                  test::SaveBill(admin.c.erp.GetInout(admin.id, QString()), u"AdsInOutDtl"_s,
                                 head({{u"BillType"_s, u"采购退货出库单"_s},
                                       {u"NodeId"_s, dc::RootNodeId},
                                       {u"DepotId"_s, test::MainDepotId},
                                       {u"PartnerId"_s, closedVendor}}),
                                 {withProduct(closedProduct)},
                                 [&](const QVariant& d) { return admin.c.erp.SetInout(admin.id, d); });
              }),
              u"供货商已被禁用：诺基亚通信（停止合作）"_s);
    // The head office is the company itself: its own state stops nothing.
    Db().exec(u"UPDATE AddressBook SET State = '禁用' WHERE CompanyCode = ? AND AddressBookId = ?"_s,
              {dc::CompanyCode, dc::RootNodeId});
    // The stock gain for the disabled shop was refused, while the same bill for the disabled head
    // office is taken. The rule about disabled shops therefore has to leave out the head office.
    EXPECT_EQ(faultText([&] { stockGain(dc::RootNodeId, test::MainDepotId, line); }), u"<no fault>"_s);
}

// A bill keeps the rows it named when they are disabled afterwards: it is still edited, and
// approved, as long as it names no disabled row anew; a change to a disabled row is refused.
TEST_F(MasterDataMethods, ABillSavedBeforeARowWasDisabledKeepsIt) {
    // A bill is saved while its rows are in use, then its supplier, product and depot are
    // disabled. The server has to tell a row the bill already names from one it is being given
    // now, and refuse the second kind alone.
    test::BillClient admin(*Server, dc::Admin, test::AdminPassword);
    const QString part = admin.AccessoryId();
    const QString vendor = u"{B1000000-0000-4000-8000-000000000001}"_s;
    const QString closedVendor = u"{B1000000-0000-4000-8000-000000000007}"_s;
    // The last argument leaves the purchase unapproved, so it can still be edited. It has one line
    // of 3 pieces at 12, and the approval follows at the end of the test.
    const QString serial = admin.InOut(u"采购入库单"_s, dc::RootNodeId, test::MainDepotId, vendor,
                                       {{part, QString(), 3, u"12"_s}}, false);
    // Each of the three statements runs with each of the three ids. An id that is not in the table
    // changes nothing there, so the supplier, the product and the depot each end up disabled in
    // their own table.
    for (const char* sql :
         {"UPDATE AddressBook SET State = '禁用' WHERE CompanyCode = ? AND AddressBookId = ?",
          "UPDATE Product SET State = '禁用' WHERE CompanyCode = ? AND ProductId = ?",
          "UPDATE Depot SET State = '禁用' WHERE CompanyCode = ? AND DepotId = ?"})
        for (const QString& key : {vendor, part, test::MainDepotId})
            Db().exec(QString::fromLatin1(sql), {dc::CompanyCode, key});

    // A change of the note and of the quantity names nothing anew.
    auto bill = admin.OpenInOut(serial);
    bill->Edit();
    test::BillClient::Set(*bill, u"Note"_s, u"停用前开的单"_s);
    bill->Post();
    TClientDataSet* lines = test::BillClient::Lines(*bill);
    lines->First();
    lines->Edit();
    // The quantity goes from 3 to 4 on a line whose product is now disabled. The line is changed,
    // but its product is not, so the save must pass.
    lines->FieldByName(u"Quantity"_s)->setAsInteger(4);
    lines->Post();
    EXPECT_EQ(faultText([&] { admin.SaveInOut(*bill); }), u"<no fault>"_s);

    // Naming another disabled row is refused, in the head and in a line.
    bill = admin.OpenInOut(serial);
    bill->Edit();
    test::BillClient::Set(*bill, u"PartnerId"_s, closedVendor);
    bill->Post();
    EXPECT_EQ(faultText([&] { admin.SaveInOut(*bill); }), u"供货商已被禁用：诺基亚通信（停止合作）"_s);
    // The accessory is in use just while a phone is looked up. Both are disabled before the next
    // save, so the bill again has an old line with a disabled product when the new line is added.
    Db().exec(u"UPDATE Product SET State = '启用' WHERE CompanyCode = ? AND ProductId = ?"_s,
              {dc::CompanyCode, part});
    const QString phone = admin.PhoneId();
    Db().exec(u"UPDATE Product SET State = '禁用' WHERE CompanyCode = ? AND ProductId IN (?, ?)"_s,
              {dc::CompanyCode, part, phone});
    // Reopening drops the refused supplier from the data set. The new line then is the one change
    // that is sent.
    bill = admin.OpenInOut(serial);
    lines = test::BillClient::Lines(*bill);
    lines->Append();
    test::BillClient::Set(*lines, u"ProductId"_s, phone);
    // The phone is entered with a code of its own and a quantity of 1, so the line is complete and
    // its disabled product is what remains to be refused.
    test::BillClient::Set(*lines, u"UniqueCode"_s, u"DIS0000001"_s);
    lines->FieldByName(u"Quantity"_s)->setAsInteger(1);
    test::BillClient::Set(*lines, u"Price"_s, u"100"_s);
    lines->Post();
    const QString phoneCode =
        Db().scalar(u"SELECT ProductCode FROM Product WHERE ProductId = ?"_s, {phone}).toString();
    // Both products on the bill are disabled, yet the fault names the phone. The accessory's line
    // was there before and is not questioned again.
    EXPECT_EQ(faultText([&] { admin.SaveInOut(*bill); }), u"商品已被禁用："_s + phoneCode);

    // The bill as it stands is approved into the depot it named.
    EXPECT_EQ(faultText([&] { admin.c.erp.ApproveInout(admin.id, serial); }), u"<no fault>"_s);
    // The stock shows 4, the quantity from the accepted edit. It would be 3 if that edit had been
    // lost, and 5 if the refused line with the phone had been stored after all.
    EXPECT_EQ(
        Db().scalar(u"SELECT SUM(InRemainQuantity) FROM StockIn WHERE CompanyCode = ? AND InSerialNo = ?"_s,
                    {dc::CompanyCode, serial})
            .toInt(),
        4);
    EXPECT_EQ(Db().scalar(u"SELECT Note FROM InOut WHERE SerialNo = ?"_s, {serial}).toString(),
              u"停用前开的单"_s);
}

// The receiving shop confirms a transfer into a depot it still uses, never into a disabled one.
TEST_F(MasterDataMethods, ATransferIsNotConfirmedIntoADisabledDepot) {
    test::BillClient admin(*Server, dc::Admin, test::AdminPassword);
    // The right is granted before the shop assistant's client is created, so he holds it from the
    // moment he logs in and can confirm the transfer for his shop.
    C.erp.SetPermission(Id, dc::ShopAssistant, test::fullRights({u"外部调拨单"_s}));
    test::BillClient walk(*Server, dc::ShopAssistant, test::ShopPassword);
    const QString part = admin.AccessoryId();
    // Brings 2 pieces into the main depot, so that the transfer of 2 pieces below has goods to
    // send.
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, test::MainDepotId,
                u"{B1000000-0000-4000-8000-000000000001}"_s, {{part, QString(), 2, u"12"_s}});
    // The transfer names the receiving shop but no receiving depot. That one is handed over with
    // the confirmation, which is therefore the first moment at which a disabled depot can be
    // noticed.
    const QString move = test::SaveBill(admin.c.erp.GetMove(admin.id, QString()), u"AdsMoveDtl"_s,
                                        {{u"BillType"_s, u"外部调拨单"_s},
                                         {u"FromNodeId"_s, dc::RootNodeId},
                                         {u"FromDepotId"_s, test::MainDepotId},
                                         {u"ToNodeId"_s, dc::WalkNodeId},
                                         {u"Handler"_s, dc::Admin},
                                         {u"State"_s, u"未审核"_s}},
                                        {{{u"ProductId"_s, part}, {u"Quantity"_s, u"2"_s}}},
                                        [&](const QVariant& d) { return admin.c.erp.SetMove(admin.id, d); });
    // The sending side approves first. The transfer then waits in the state 未确认 for the receiving
    // shop.
    admin.c.erp.ApproveMoveFrom(admin.id, move);
    const QString closed = u"{A1000000-0000-4000-8000-0000000000F1}"_s;
    // The depot is inserted directly and already disabled. It belongs to the receiving shop, so
    // the state is the one thing wrong with it.
    Db().exec(u"INSERT INTO Depot (CompanyCode, DepotId, NodeId, DepotName, State, ModifyUser, ModifyTime) "
              "VALUES (?, ?, ?, '步行街旧仓', '禁用', 'admin', '2024-01-01 00:00:00.000')"_s,
              {dc::CompanyCode, closed, dc::WalkNodeId});
    EXPECT_EQ(
        faultText([&] { walk.c.erp.ApproveMoveTo(walk.id, move, closed, QDateTime::currentDateTime()); }),
        u"仓库已被禁用：步行街旧仓"_s);
    // The refusal must leave the transfer waiting. Had the state moved on before the depot was
    // checked, the second attempt below could not succeed.
    EXPECT_EQ(Db().scalar(u"SELECT State FROM Move WHERE SerialNo = ?"_s, {move}).toString(), u"未确认"_s);
    EXPECT_EQ(faultText([&] {
                  // The same transfer is confirmed into a depot in use, by the same user. This
                  // shows that the first attempt failed because of the depot, and that it did no
                  // harm to the transfer.
                  walk.c.erp.ApproveMoveTo(walk.id, move, test::WalkDepotId, QDateTime::currentDateTime());
              }),
              u"<no fault>"_s);
}

namespace {

// A price list as the server answers it, the right that opens it and the bill whose lines take
// their default price from it (none: no bill reads it).
struct PriceList {
    const char* method;
    QString module;
    QString table;
    QString price;
    QString minPrice;
    QStringList takers; // the first granted, all taken away first
    // The interface is passed in as an argument because this structure is declared outside the
    // test and has no access to the fixture's client.
    std::function<QVariant(IKvoErpWeb&, const QString& id, const QString& filter)> read;
};

} // namespace

// A price list and its floors need the list's view right (批发价, 零售价), for every method that
// answers them. Without it, a clerk who writes a bill that takes the list's default price reads
// the price of the one product a line takes, the floor hidden; anyone else reads nothing.
TEST_F(MasterDataMethods, PriceListsAndTheirFloorsNeedTheirViewRight) {
    // The retail price and its history share the right, the table and both price fields. The
    // history has no takers, so no bill opens it and writing bills gives no access to it.
    const PriceList lists[] = {
        {"GetProductTradePrice",
         u"批发价"_s,
         u"ProductTradePrice"_s,
         u"TradePrice"_s,
         u"MinTradePrice"_s,
         {u"批发出库单"_s, u"批发退货入库单"_s, u"采购订单"_s, u"批发订单"_s, u"渠道结算单"_s},
         [](IKvoErpWeb& e, const QString& id, const QString& f) {
             return e.GetProductTradePrice(id, f, QString());
         }},
        {"GetProductRetailPrice",
         u"零售价"_s,
         u"ProductRetailPrice"_s,
         u"RetailPrice"_s,
         u"MinRetailPrice"_s,
         {u"零售出库单"_s, u"零售退货入库单"_s, u"零售订单"_s, u"售后工单"_s},
         [](IKvoErpWeb& e, const QString& id, const QString& f) {
             return e.GetProductRetailPrice(id, f, QString());
         }},
        {"GetProductRetailPriceHistory",
         u"零售价"_s,
         u"ProductRetailPrice"_s,
         u"RetailPrice"_s,
         u"MinRetailPrice"_s,
         {},
         [](IKvoErpWeb& e, const QString& id, const QString& f) {
             return e.GetProductRetailPriceHistory(id, f);
         }},
    };
    // Sets one right and leaves the user's other rights on that module as they are. The row is
    // first created if it is missing, because an UPDATE alone would change nothing for a user
    // without a row.
    const auto setRight = [&](const QString& user, const QString& module, const QString& field, bool may) {
        Db().exec(
            u"INSERT OR IGNORE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName) VALUES (?, ?, ?)"_s,
            {dc::CompanyCode, user, module});
        Db().exec(
            u"UPDATE ErpPermission SET %1 = ? WHERE CompanyCode = ? AND EmployeeName = ? AND ModuleName = ?"_s
                .arg(field),
            {may, dc::CompanyCode, user, module});
    };
    for (const PriceList& l : lists) {
        SCOPED_TRACE(l.method);
        // The base rows: two products whose floor is set, and how many rows the list holds.
        std::vector<std::tuple<QString, QString, QString>> base; // id, price, floor
        // Takes the two dearest products in use that have a floor above zero. A floor of zero
        // would be of no use here, as the test has to tell a hidden floor from a visible one.
        server::Statement st(
            Db(), u"SELECT p.ProductId, p.%1, p.%2 FROM %3 p JOIN Product r ON r.CompanyCode = "
                  "p.CompanyCode AND r.ProductId = p.ProductId WHERE p.CompanyCode = ? AND p.%2 > 0 "
                  "AND r.State = '启用' ORDER BY p.%1 DESC LIMIT 2"_s.arg(l.price, l.minPrice, l.table));
        st.bind(dc::CompanyCode);
        while (st.next())
            base.emplace_back(st.text(0), Currency::fromRaw(st.integer(1)).toString(4),
                              Currency::fromRaw(st.integer(2)).toString(4));
        ASSERT_EQ(base.size(), 2u);
        // With equal prices an answer for the wrong product would look correct, so the two must
        // differ.
        ASSERT_NE(std::get<1>(base[0]), std::get<1>(base[1]));
        const QString one = u"(%1.ProductId = '%2')"_s.arg(l.table, std::get<0>(base[1]));
        const QString refused = u"没有%1的权限"_s.arg(l.module);
        // Logs in anew for each question, so the answer belongs to the user named and to the
        // rights he has at that moment. The counterpart below returns the fault in place of the
        // rows.
        const auto answer = [&](const QString& user, const QString& password, const QString& filter) {
            const QString id = C.login(user, password);
            return test::openPacket(l.read(C.erp, id, filter));
        };
        const auto fault = [&](const QString& user, const QString& password, const QString& filter) {
            const QString id = C.login(user, password);
            return faultText([&] { l.read(C.erp, id, filter); });
        };

        // 赵强 (his shop open) views retail bills and writes none: no list, no price.
        test::OpenSegShop(*Server);
        // The list and the single product are both tried, as a filter for one product must not
        // open the price to someone without a bill that needs it.
        for (const QString& filter : {QString(), one})
            EXPECT_EQ(fault(dc::SegAssistant, test::SegPassword, filter), refused);
        // 李明 without the bill that takes the price: none either.
        for (const QString& bill : l.takers)
            setRight(dc::ShopAssistant, bill, u"CanModify"_s, false);
        EXPECT_EQ(fault(dc::ShopAssistant, test::ShopPassword, one), refused);
        // Writing that bill he reads the price of the one product a line takes, its floor hidden.
        if (!l.takers.isEmpty()) {
            // One bill out of the takers is enough. The others stay withdrawn, so it is this right
            // that opens the price.
            setRight(dc::ShopAssistant, l.takers.front(), u"CanModify"_s, true);
            auto row = answer(dc::ShopAssistant, test::ShopPassword, one);
            // Exactly one row comes back, with the price of the product asked for. The floor is
            // NULL, so the field is still in the packet but its value is withheld.
            ASSERT_EQ(row->RecordCount(), 1);
            EXPECT_EQ(row->FieldByName(l.price)->AsCurrency().toString(4), std::get<1>(base[1]));
            EXPECT_TRUE(row->FieldByName(l.minPrice)->IsNull());
            // The other product is asked for without the table name in the filter. Both ways of
            // writing the condition have to be recognised as a request for one product.
            EXPECT_EQ(answer(dc::ShopAssistant, test::ShopPassword,
                             u"(ProductId = '%1')"_s.arg(std::get<0>(base[0])))
                          ->FieldByName(l.price)
                          ->AsCurrency()
                          .toString(4),
                      std::get<1>(base[0]));
        }
        // Never the list, whatever the filter says.
        for (const QString& filter :
             {QString(),
              u"(ProductId = '%1') or (ProductId = '%2')"_s.arg(std::get<0>(base[0]), std::get<0>(base[1])),
              u"(ProductId = '%1') or (1 = 1)"_s.arg(std::get<0>(base[0])),
              u"(ProductId <> '%1')"_s.arg(std::get<0>(base[0]))})
            EXPECT_EQ(fault(dc::ShopAssistant, test::ShopPassword, filter), refused) << filter.toStdString();
        if (l.takers.isEmpty()) {
            // This is the round of the history. The rounds before it ended by giving 零售出库单 and
            // 零售退货入库单 back to the clerk, so he can write retail bills here and is refused all the
            // same.
            EXPECT_EQ(fault(dc::ShopAssistant, test::ShopPassword, one), refused);
        }

        // With the view right: the whole list, floors as stored.
        setRight(dc::ShopAssistant, l.module, u"CanBrowse"_s, true);
        auto all = answer(dc::ShopAssistant, test::ShopPassword, QString());
        // The administrator's answer gives the size of the full list, so the clerk must see as
        // many rows as he does.
        EXPECT_EQ(all->RecordCount(), test::openPacket(l.read(C.erp, Id, QString()))->RecordCount());
        for (const auto& [productId, price, floor] : base) {
            ASSERT_TRUE(all->Locate(u"ProductId"_s, productId));
            EXPECT_EQ(all->FieldByName(l.price)->AsCurrency().toString(4), price);
            EXPECT_EQ(all->FieldByName(l.minPrice)->AsCurrency().toString(4), floor);
        }
        // The right is withdrawn again because the retail price and its history share the module
        // 零售价. Left in place, it would open the history before that round has made its refusals.
        // The two retail bills are given back in the same step.
        setRight(dc::ShopAssistant, l.module, u"CanBrowse"_s, false);
        for (const QString& bill : {u"零售出库单"_s, u"零售退货入库单"_s})
            setRight(dc::ShopAssistant, bill, u"CanModify"_s, true);
    }
}

// A price list is written only with the right each change needs on its own module, on the
// server: a change or a new row 编辑, a deletion 删除; viewing the list writes nothing.
TEST_F(MasterDataMethods, APriceListIsWrittenOnlyWithTheRightEachChangeNeeds) {
    // The session is a parameter of both functions, so one user can read a row and another can
    // send the change made to it.
    struct List {
        QString module, table, price;
        std::function<QVariant(const QString& id, const QString& filter)> read;
        std::function<void(const QString& id, const QVariant& delta)> save;
    };
    const List lists[] = {
        {u"批发价"_s, u"ProductTradePrice"_s, u"TradePrice"_s,
         [&](const QString& id, const QString& f) { return C.erp.GetProductTradePrice(id, f, QString()); },
         [&](const QString& id, const QVariant& d) { C.erp.SetProductTradePrice(id, d); }},
        {u"零售价"_s, u"ProductRetailPrice"_s, u"RetailPrice"_s,
         [&](const QString& id, const QString& f) { return C.erp.GetProductRetailPrice(id, f, QString()); },
         [&](const QString& id, const QVariant& d) { C.erp.SetProductRetailPrice(id, d); }},
    };
    const auto grant = [&](const QString& module, bool view, bool edit, bool remove) {
        // REPLACE writes the whole row anew, so the clerk has exactly the three rights passed in
        // and nothing left over from the demo data or from the grant before.
        Db().exec(u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
                  "CanModify, CanDelete) VALUES (?, ?, ?, ?, ?, ?)"_s,
                  {dc::CompanyCode, dc::ShopAssistant, module, view, edit, remove});
    };
    // The clerk logs in once, before the grants are made. The cases change his rights while this
    // session is open and expect the next call to follow them, so a right must be looked up at the
    // time of the save.
    const QString li = C.login(dc::ShopAssistant, test::ShopPassword);
    for (const List& l : lists) {
        SCOPED_TRACE(l.module.toStdString());
        const QString product =
            Db().scalar(u"SELECT ProductId FROM %1 WHERE CompanyCode = ? ORDER BY ProductId LIMIT 1"_s.arg(
                            l.table),
                        {dc::CompanyCode})
                .toString();
        const QString filter = u"(ProductId = '%1')"_s.arg(product);
        // Answers the stored price as text, or an empty text once the row is deleted. The last
        // check of the test relies on this.
        const auto stored = [&] {
            return Db()
                .scalar(u"SELECT %1 FROM %2 WHERE CompanyCode = ? AND ProductId = ?"_s.arg(l.price, l.table),
                        {dc::CompanyCode, product})
                .toString();
        };
        // The administrator's copy of the row, changed or deleted by the clerk.
        const auto change = [&] {
            // The administrator reads the row and the clerk sends it. Even without the right to
            // view the list there is a correct change set to send, so the refusal comes from the
            // save and not from the read.
            auto row = test::openPacket(l.read(Id, filter));
            row->Edit();
            // The price is raised by 1 from whatever is stored, so the change is a real one each
            // time it is sent and the floor stays below the price.
            row->FieldByName(l.price)->setAsCurrency(row->FieldByName(l.price)->AsCurrency() +
                                                     Currency::fromInt(1));
            row->Post();
            return faultText([&] { l.save(li, PackVariant(row->Delta())); });
        };
        const auto remove = [&] {
            auto row = test::openPacket(l.read(Id, filter));
            row->Delete();
            return faultText([&] { l.save(li, PackVariant(row->Delta())); });
        };
        const QString refused = u"没有%1的权限"_s.arg(l.module);
        // In these rows the right to edit is missing. Viewing alone writes nothing, and with the
        // right to delete the change is still refused while the deletion passes.
        const struct {
            bool view, edit, remove;
            QString changed, deleted; // the faults
        } cases[] = {
            {false, false, false, refused, refused},
            {true, false, false, refused, refused},
            {true, false, true, refused, u"<no fault>"_s},
        };
        // The rights that write: a change with 编辑 only.
        grant(l.module, true, true, false);
        const QString before = stored();
        EXPECT_EQ(change(), u"<no fault>"_s);
        EXPECT_NE(stored(), before);
        EXPECT_EQ(remove(), refused);
        // The row that may delete has to stay last. It removes the price, and the cases after it
        // would find no row left to edit.
        for (const auto& k : cases) {
            SCOPED_TRACE(u"%1%2%3"_s.arg(k.view).arg(k.edit).arg(k.remove).toStdString());
            grant(l.module, k.view, k.edit, k.remove);
            // The price is read again for each case, after the new grant, and must be the same
            // once the change has been refused.
            const QString kept = stored();
            EXPECT_EQ(change(), k.changed);
            EXPECT_EQ(stored(), kept);
            EXPECT_EQ(remove(), k.deleted);
        }
        EXPECT_TRUE(stored().isEmpty()) << "deleted by the holder of 删除";
    }
}
