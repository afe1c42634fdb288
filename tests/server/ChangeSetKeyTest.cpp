// The generic change-set path chooses rows by each table's own key, whatever key flags a client
// sends: a change or deletion without the declared key is refused, a key never changes by an
// update, and a row is found by its key before the family's rules look at it. One crafted change
// set per table family, each against a row a user must not reach that way.

#include "core/Global.h"
#include "platform/data/ClientDataSet.h"
#include "server/DemoMembers.h"
#include "server/DemoProducts.h"
#include "tests/server/BillClient.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;
namespace dp = kvo::server::demo_products;
namespace dmb = kvo::server::demo_members;

namespace {

using test::faultText;
using test::KeyFlags;
using test::RawField;

// Sends hand-built change sets to a demo server and checks both the fault text and what the
// database holds afterwards. The first test runs a table of cases: each opens a packet as its
// user, finds a row, turns it into a delta with chosen fields and flags, and passes it to the
// matching setter. All cases share one server and database, so they rely on each refusal leaving
// the rows as they were. The second test deletes a row between reading and saving, then sends an
// update that must succeed.
const QString HeadCallBackId = u"{CB000000-0000-4000-8000-000000000001}"_s;
// The id that two cases try to give to a bank account and to a member. The bank case expects no
// row to hold it afterwards, so it must not occur in the demo data.
const QString NewGuid = u"{0E0E0E0E-0000-4000-8000-0000000000E1}"_s;

// Refusal of a delta that does not carry the declared key at all, whichever other fields it flags
// as key. The whole text is compared, so the field named must be the missing one.
QString missingKey(const QString& key) {
    return u"提交的数据缺少主键字段："_s + key;
}
// Refusal of a delta that carries the key but gives it a new value. The finance category case
// writes its own text instead, since that family answers with 科目 where the others name the field.
QString fixedKey(const QString& key) {
    return u"字段 %1 保存后不能更改"_s.arg(key);
}

} // namespace

TEST(ChangeSetKeys, EveryFamilyChoosesItsRowsByItsOwnKey) {
    test::DemoServer server;
    server::ServerDb& db = server->db();
    const QString company = dc::CompanyCode;
    // Sorted by code so that the same customer is picked on each run; the credit limit inserted
    // below belongs to it.
    const QString customer = db.scalar(u"SELECT AddressBookId FROM AddressBook WHERE CompanyCode = ? AND "
                                       u"AddressBookType = '下游批发商' "
                                       "ORDER BY AddressBookCode LIMIT 1"_s,
                                       {company})
                                 .toString();
    const QString priced =
        db.scalar(u"SELECT ProductId FROM ProductTradePrice WHERE CompanyCode = ? LIMIT 1"_s, {company})
            .toString();
    // Differs from both products because it is the new key in two cases: the wholesale price moves
    // away from the priced product and the gift moves away from KnownPhoneId. If it equalled
    // either one, that case would change nothing and there would be no key change to refuse.
    const QString otherProduct =
        db.scalar(
              u"SELECT ProductId FROM Product WHERE CompanyCode = ? AND ProductId NOT IN (?, ?) LIMIT 1"_s,
              {company, priced, dp::KnownPhoneId})
            .toString();
    // Must not be the first customer, or moving the credit limit to it would leave the key as it
    // was.
    const QString otherCustomer = db.scalar(u"SELECT AddressBookId FROM AddressBook WHERE CompanyCode = ? "
                                            u"AND AddressBookType = '下游批发商' "
                                            "AND AddressBookId <> ? LIMIT 1"_s,
                                            {company, customer})
                                      .toString();
    // Rows of the lists no seed fills; a call-back of the head office.
    db.exec(u"INSERT INTO Gift (CompanyCode, ProductId, Bonuse) VALUES (?, ?, 500000)"_s,
            {company, dp::KnownPhoneId});
    db.exec(u"INSERT INTO BalanceLimit (CompanyCode, PartnerId, MaxBalance) VALUES (?, ?, 100000000)"_s,
            {company, customer});
    // The case on this row flags NodeId and DepotId as key and leaves out ProductId. Were the
    // client's flags obeyed, the deletion would reach whatever lines the depot has, not one
    // product's.
    db.exec(
        u"INSERT INTO StockAlert (CompanyCode, NodeId, DepotId, ProductId, LowQuantity) VALUES (?, ?, ?, ?, 2)"_s,
        {company, dc::RootNodeId, test::MainDepotId, dp::KnownPhoneId});
    db.exec(u"INSERT INTO AutoSms (CompanyCode, BizType, State) VALUES (?, '会员生日', '启用')"_s, {company});
    // The note 总部回访 is what the later check looks for: if the shop's change to 篡改 got through, the
    // count would drop from 1 to 0.
    db.exec(u"INSERT INTO MemberCommunication (CompanyCode, CommunicationId, MemberId, NodeId, "
            u"CommunicationDate, "
            "Note) VALUES (?, ?, ?, ?, '2026-12-01 00:00:00.000', '总部回访')"_s,
            {company, HeadCallBackId, dmb::KnownMemberId, dc::RootNodeId});
    // The walking-street assistant may write call-backs and members of his shop.
    for (const char16_t* module : {u"会员回访", u"会员"})
        db.exec(u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
                "CanModify, CanDelete) VALUES (?, ?, ?, 1, 1, 1)"_s,
                {company, dc::ShopAssistant, QString::fromUtf16(module)});

    // One client holds both logins. The id returned by each login is passed with every call and
    // decides which user is acting.
    test::ServerClient c(*server);
    const QString admin = c.login(dc::Admin, test::AdminPassword);
    const QString shop = c.login(dc::ShopAssistant, test::ShopPassword);
    auto& erp = c.erp;
    const QString shops = u"下属门店"_s;
    const QString customers = u"下游批发商"_s;

    // One attempt on one table. The read and send functions take the session id, so the same user
    // who opened the packet also sends the change.
    struct Case {
        const char* what;
        QString user;
        std::function<QVariant(const QString&)> read; // the packet holding the row
        QString keyField;                             // the row's declared key, to find it
        // An invalid value skips the search and stays on the row where the packet opens, for the
        // cases in which any row will do, such as the bank account.
        QVariant key;
        // The fields the delta declares, with the flags the client claims for them. Leaving the
        // declared key out of this list is how a case hides it from the server.
        std::vector<RawField> fields;
        std::vector<std::pair<QString, QVariant>> changes; // none: a deletion
        std::function<void(const QString&, const QVariant&)> send;
        QString refusal;
        // Two cases ask COUNT(*) = 0 for the new value instead; SQLite answers a true comparison
        // with 1, so the same check serves both forms.
        QString stillThere; // a count that stays 1: the row as it was
    };
    // Flags of an ordinary field: it may be updated and its old value is compared, but it is not
    // claimed as key.
    const TProviderFlags W = TProviderFlags(pfInUpdate) | pfInWhere;
    // The cases come in two kinds. In the first, the delta lacks the declared key: the head
    // office's deletion flags AddressBookCode as key and sends no AddressBookId, so the refusal
    // names AddressBookId. In the second, the key is there but gets a new value: the bank account
    // sends BankId with NewGuid as its change, and the refusal says BankId is fixed once saved.
    const Case cases[] = {
        {"the head office deleted by its code",
         admin,
         [&](const QString& id) { return erp.GetAddressBook(id, shops, QString(), QString()); },
         u"AddressBookId"_s,
         dc::RootNodeId,
         {{u"AddressBookCode"_s, KeyFlags}, {u"AddressBookName"_s, W}},
         {},
         [&](const QString& id, const QVariant& d) { erp.SetAddressBook(id, shops, d); },
         missingKey(u"AddressBookId"_s),
         u"SELECT COUNT(*) FROM AddressBook WHERE AddressBookId = '%1'"_s.arg(dc::RootNodeId)},
        {"the system depot deleted by its shop and name",
         admin,
         [&](const QString& id) { return erp.GetDepot(id, QString()); },
         u"DepotId"_s,
         test::RootFaultyDepotId,
         {{u"NodeId"_s, KeyFlags}, {u"DepotName"_s, KeyFlags}},
         {},
         [&](const QString& id, const QVariant& d) { erp.SetDepot(id, d); },
         missingKey(u"DepotId"_s),
         u"SELECT COUNT(*) FROM Depot WHERE DepotId = '%1' AND DepotName = '保修坏品仓'"_s.arg(
             test::RootFaultyDepotId)},
        {"a bank account given a new id",
         admin,
         [&](const QString& id) { return erp.GetBank(id, QString()); },
         u"BankName"_s,
         QVariant(),
         {{u"BankId"_s, KeyFlags}, {u"BankName"_s, W}},
         {{u"BankId"_s, NewGuid}},
         [&](const QString& id, const QVariant& d) { erp.SetBank(id, d); },
         fixedKey(u"BankId"_s),
         u"SELECT COUNT(*) = 0 FROM Bank WHERE BankId = '%1'"_s.arg(NewGuid)},
        {"the pay type 现金 deleted by its note",
         admin,
         [&](const QString& id) { return erp.GetPayType(id, QString()); },
         u"PayType"_s,
         u"现金"_s,
         {{u"Note"_s, KeyFlags}, {u"State"_s, W}},
         {},
         [&](const QString& id, const QVariant& d) { erp.SetPayType(id, d); },
         missingKey(u"PayType"_s),
         u"SELECT COUNT(*) FROM PayType WHERE PayType = '现金'"_s},
        {"a finance category renamed",
         admin,
         [&](const QString& id) { return erp.GetFinanceCategory(id); },
         u"Category"_s,
         QVariant(),
         {{u"Category"_s, KeyFlags}, {u"Note"_s, W}},
         {{u"Category"_s, u"改名科目"_s}},
         [&](const QString& id, const QVariant& d) { erp.SetFinanceCategory(id, d); },
         u"科目 保存后不能更改"_s,
         u"SELECT COUNT(*) = 0 FROM FinanceCategory WHERE Category = '改名科目'"_s},
        {"a wholesale price moved to a product of its choosing",
         admin,
         [&](const QString& id) { return erp.GetProductTradePrice(id, QString(), QString()); },
         u"ProductId"_s,
         priced,
         {{u"ProductId"_s, KeyFlags}, {u"TradePrice"_s, W}},
         {{u"ProductId"_s, otherProduct}},
         [&](const QString& id, const QVariant& d) { erp.SetProductTradePrice(id, d); },
         fixedKey(u"ProductId"_s),
         u"SELECT COUNT(*) FROM ProductTradePrice WHERE ProductId = '%1'"_s.arg(priced)},
        {"a shop's member given a new id",
         shop,
         [&](const QString& id) { return erp.GetMember(id, QString()); },
         u"MemberId"_s,
         dmb::WalkMemberId,
         {{u"MemberId"_s, KeyFlags}, {u"NodeId"_s, W}, {u"Mobile"_s, W}, {u"MemberName"_s, W}},
         {{u"MemberId"_s, NewGuid}},
         [&](const QString& id, const QVariant& d) { erp.SetMember(id, d); },
         fixedKey(u"MemberId"_s),
         u"SELECT COUNT(*) FROM Member WHERE MemberId = '%1'"_s.arg(dmb::WalkMemberId)},
        {"a member class deleted by its note",
         admin,
         [&](const QString& id) { return erp.GetMemberClass(id); },
         u"MemberClassName"_s,
         u"金卡会员"_s,
         {{u"Note"_s, KeyFlags}},
         {},
         [&](const QString& id, const QVariant& d) { erp.SetMemberClass(id, d); },
         missingKey(u"MemberClassName"_s),
         u"SELECT COUNT(*) FROM MemberClass WHERE MemberClassName = '金卡会员'"_s},
        {"the head office's call-back changed by a shop without its id",
         shop,
         [&](const QString& id) { return erp.GetMemberCommunication(id, QString()); },
         u"CommunicationId"_s,
         HeadCallBackId,
         {{u"MemberId"_s, KeyFlags}, {u"Note"_s, W}},
         {{u"Note"_s, u"篡改"_s}},
         [&](const QString& id, const QVariant& d) { erp.SetMemberCommunication(id, d); },
         missingKey(u"CommunicationId"_s),
         u"SELECT COUNT(*) FROM MemberCommunication WHERE CommunicationId = '%1' AND Note = '总部回访'"_s.arg(
             HeadCallBackId)},
        {"the head office's call-back deleted by a shop without its id",
         shop,
         [&](const QString& id) { return erp.GetMemberCommunication(id, QString()); },
         u"CommunicationId"_s,
         HeadCallBackId,
         {{u"MemberId"_s, KeyFlags}},
         {},
         [&](const QString& id, const QVariant& d) { erp.SetMemberCommunication(id, d); },
         missingKey(u"CommunicationId"_s),
         u"SELECT COUNT(*) FROM MemberCommunication WHERE CommunicationId = '%1'"_s.arg(HeadCallBackId)},
        {"a gift moved to another product",
         admin,
         [&](const QString& id) { return erp.GetGift(id, QString()); },
         u"ProductId"_s,
         dp::KnownPhoneId,
         {{u"ProductId"_s, KeyFlags}, {u"Bonuse"_s, W}},
         {{u"ProductId"_s, otherProduct}},
         [&](const QString& id, const QVariant& d) { erp.SetGift(id, d); },
         fixedKey(u"ProductId"_s),
         u"SELECT COUNT(*) FROM Gift WHERE ProductId = '%1'"_s.arg(dp::KnownPhoneId)},
        {"a credit limit moved to another customer",
         admin,
         [&](const QString& id) { return erp.GetBalanceLimit(id, QString()); },
         u"PartnerId"_s,
         customer,
         {{u"PartnerId"_s, KeyFlags}, {u"MaxBalance"_s, W}},
         {{u"PartnerId"_s, otherCustomer}},
         [&](const QString& id, const QVariant& d) { erp.SetBalanceLimit(id, d); },
         fixedKey(u"PartnerId"_s),
         u"SELECT COUNT(*) FROM BalanceLimit WHERE PartnerId = '%1'"_s.arg(customer)},
        {"a safety line deleted without its product",
         admin,
         [&](const QString& id) { return erp.GetStockAlert(id, QString()); },
         u"ProductId"_s,
         dp::KnownPhoneId,
         {{u"NodeId"_s, KeyFlags}, {u"DepotId"_s, KeyFlags}},
         {},
         [&](const QString& id, const QVariant& d) { erp.SetStockAlert(id, d); },
         missingKey(u"ProductId"_s),
         u"SELECT COUNT(*) FROM StockAlert WHERE ProductId = '%1'"_s.arg(dp::KnownPhoneId)},
        {"an automatic message deleted by its state",
         admin,
         [&](const QString& id) { return erp.GetAutoSms(id); },
         u"BizType"_s,
         u"会员生日"_s,
         {{u"State"_s, KeyFlags}},
         {},
         [&](const QString& id, const QVariant& d) { erp.SetAutoSms(id, d); },
         missingKey(u"BizType"_s),
         u"SELECT COUNT(*) FROM AutoSms WHERE BizType = '会员生日'"_s},
        // Last: the other lists show only rows of existing products.
        {"a product deleted by its code",
         admin,
         [&](const QString& id) { return erp.GetProduct(id, QString(), QString()); },
         u"ProductId"_s,
         dp::KnownPhoneId,
         {{u"ProductCode"_s, KeyFlags}},
         {},
         [&](const QString& id, const QVariant& d) { erp.SetProduct(id, d); },
         missingKey(u"ProductId"_s),
         u"SELECT COUNT(*) FROM Product WHERE ProductId = '%1'"_s.arg(dp::KnownPhoneId)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Opened afresh for each case, so the old values in the delta are those the database holds
        // now and a refusal cannot come from a stale row.
        auto read = test::openPacket(k.read(k.user));
        // Without a row there is nothing to build a delta from. A failed ASSERT leaves the whole
        // test, so the cases after it do not run either.
        ASSERT_GT(read->RecordCount(), 0);
        if (k.key.isValid()) {
            ASSERT_TRUE(read->Locate(k.keyField, k.key));
        }
        // Built from the row the packet stands on, which is why the search has to come first.
        const QVariant delta = test::rawChange(*read, k.fields, k.changes);
        // A call that succeeds yields the text <no fault>, so a change that is wrongly accepted
        // fails here too.
        EXPECT_EQ(faultText([&] { k.send(k.user, delta); }), k.refusal);
        // Asked of the database directly, because a fault alone does not prove that nothing was
        // written before it was raised.
        EXPECT_EQ(db.scalar(k.stillThere).toInt(), 1) << k.stillThere.toStdString();
    }
}

TEST(ChangeSetKeys, ARowIsFoundByItsKeyBeforeTheFamilysRules) {
    test::DemoServer server;
    test::ServerClient c(*server);
    const QString admin = c.login(dc::Admin, test::AdminPassword);
    // A depot someone else deleted meanwhile: the change is refused as changed, not judged by
    // the rules on the row the client says it read (a name repeated in its shop).
    auto depots = test::openPacket(c.erp.GetDepot(admin, QString()));
    // The row must be found before it is deleted below; the open packet keeps its old values, and
    // the delta is made from them.
    ASSERT_TRUE(depots->Locate(u"DepotId"_s, test::WalkDepotId));
    // Goes straight to the database, past the service, so the client's packet knows nothing of the
    // deletion.
    server->db().exec(u"DELETE FROM Depot WHERE DepotId = ?"_s, {test::WalkDepotId});
    // The key is present and unchanged, so neither key refusal applies. Two faults remain
    // possible, the missing row and the repeated name, and the text expected below shows which
    // check comes first.
    const QVariant delta =
        test::rawChange(*depots, {{u"DepotId"_s, KeyFlags}, {u"NodeId"_s}, {u"DepotName"_s}},
                        {{u"DepotName"_s, u"非保坏品仓"_s}});
    EXPECT_EQ(faultText([&] { c.erp.SetDepot(admin, delta); }),
              u"数据已被其他用户修改或删除，请重新打开后再保存"_s);

    // An update names its row by the key alone; the client's other key flags only compare.
    auto own = test::openPacket(c.erp.GetDepot(admin, QString()));
    // The main depot was not touched by the deletion above, so it can still be found and saved.
    ASSERT_TRUE(own->Locate(u"DepotId"_s, test::MainDepotId));
    // NodeId is flagged as key although DepotId alone is the declared one. Since DepotId is sent
    // too and neither value changes, the extra flag must not cause a refusal.
    const QVariant note = test::rawChange(
        *own, {{u"DepotId"_s, KeyFlags}, {u"NodeId"_s, KeyFlags}, {u"Note"_s}}, {{u"Note"_s, u"改了备注"_s}});
    EXPECT_EQ(faultText([&] { c.erp.SetDepot(admin, note); }), u"<no fault>"_s);
    // Having no fault is not enough: an update that matched no row could also pass quietly, so the
    // stored note is read back.
    EXPECT_EQ(
        server->db().scalar(u"SELECT Note FROM Depot WHERE DepotId = ?"_s, {test::MainDepotId}).toString(),
        u"改了备注"_s);
}
