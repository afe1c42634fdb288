// The gift bills on the stand-in server, through raw SOAP calls that keep none of the client's
// rules: the bonus per unit is the gift list's whatever a client sends, an exchange takes its
// bonus off the member's ledger and issues its gifts (the gift exchange report reads them),
// executes the member's gift order and is reversed exactly; an exchange beyond the member's bonus
// is refused; two exchanges that the bonus covers only once, approved at once, take it once.

#include "tests/server/DemoServerFixture.h"

#include "server/DemoMembers.h"
#include "tests/server/BillClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;
namespace dm = kvo::server::demo_members;
using test::MainDepotId;

namespace {

// One detail line as the tests hand it to both save helpers. The order helper uses just the
// product, quantity and bonus; the unique code and depot matter to exchanges alone. Tests that
// leave the bonus at its default thereby check that 999 never reaches the stored bill.
struct GiftLine {
    QString productId;
    QString uniqueCode;
    int quantity = 1;
    QString bonuse = u"999"_s; // what a hostile client claims
    QString depotId = MainDepotId;
};

// Sends a new, unapproved exchange as a raw change packet and returns the serial number the server
// gives it, which the approve, un-approve and read calls take. A refusal surfaces as a fault from
// the last call, so callers expecting one wrap the whole helper in faultText. Passing an order's
// serial as indent ties the exchange to that order; the default leaves it standing alone.
QString SaveExchange(test::BillClient& b, const QString& memberId, const std::vector<GiftLine>& lines,
                     const QString& indent = QString()) {
    auto cds = test::openPacket(b.c.erp.GetGiftExchange(b.id, QString()));
    cds->Append();
    // The header bonus of 0.01 is deliberately wrong: it matches neither the lines' claims nor the
    // gift list, so a server that kept it would be caught by the total read back.
    for (const auto& [f, v] : {std::pair{u"BillType"_s, u"礼品兑换出库单"_s},
                               {u"NodeId"_s, dc::RootNodeId},
                               {u"MemberId"_s, memberId},
                               {u"IndentSerialNo"_s, indent},
                               {u"Handler"_s, u"admin"_s},
                               {u"State"_s, u"未审核"_s},
                               {u"Bonuse"_s, u"0.01"_s}})
        test::BillClient::Set(*cds, f, v);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl = test::BillClient::Lines(*cds, u"AdsGiftExchangeDtl"_s);
    for (const GiftLine& l : lines) {
        dtl->Append();
        test::BillClient::Set(*dtl, u"ProductId"_s, l.productId);
        test::BillClient::Set(*dtl, u"DepotId"_s, l.depotId);
        test::BillClient::Set(*dtl, u"UniqueCode"_s, l.uniqueCode);
        dtl->FieldByName(u"Quantity"_s)->setAsInteger(l.quantity);
        test::BillClient::Set(*dtl, u"Bonuse"_s, l.bonuse);
        // Each line is posted before the next Append, and the master row after all of them, so the
        // delta taken below holds the header and its lines together.
        dtl->Post();
    }
    cds->Post();
    return b.c.erp.SetGiftExchange(b.id, PackVariant(cds->Delta()));
}

// The order counterpart of SaveExchange. It writes no depot or unique code, and starts
// ExecuteQuantity at 0 because nothing has been issued against the order yet. The header claims a
// bonus of 0, which must likewise be replaced by the server.
QString SaveGiftOrder(test::BillClient& b, const QString& memberId, const std::vector<GiftLine>& lines) {
    auto cds = test::openPacket(b.c.erp.GetGiftExchangeIndent(b.id, QString()));
    cds->Append();
    for (const auto& [f, v] : {std::pair{u"BillType"_s, u"礼品兑换订单"_s},
                               {u"NodeId"_s, dc::RootNodeId},
                               {u"MemberId"_s, memberId},
                               {u"Handler"_s, u"admin"_s},
                               {u"State"_s, u"未审核"_s},
                               {u"Bonuse"_s, u"0"_s}})
        test::BillClient::Set(*cds, f, v);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl = test::BillClient::Lines(*cds, u"AdsGiftExchangeIndentDtl"_s);
    for (const GiftLine& l : lines) {
        dtl->Append();
        test::BillClient::Set(*dtl, u"ProductId"_s, l.productId);
        dtl->FieldByName(u"Quantity"_s)->setAsInteger(l.quantity);
        dtl->FieldByName(u"ExecuteQuantity"_s)->setAsInteger(0);
        test::BillClient::Set(*dtl, u"Bonuse"_s, l.bonuse);
        dtl->Post();
    }
    cds->Post();
    return b.c.erp.SetGiftExchangeIndent(b.id, PackVariant(cds->Delta()));
}

} // namespace

// Gives each test its own server with stock to issue, a member with bonus to spend and one product
// on the gift list. Ledger amounts are raw integers with four decimal places: 10000 is 1.00 and
// 100 is one cent.
struct Gifts : ::testing::Test {
    void SetUp() override {
        admin = std::make_unique<test::BillClient>(*server, dc::Admin, test::AdminPassword);
        phone = admin->PhoneId();
        part = admin->AccessoryId();
        const QString vendor = admin->AddPartner(u"上游供货商"_s, u"礼品测试供货商"_s);
        // Stock has to exist before an exchange can issue it: one phone under a unique code, which
        // a test can look for afterwards, and 20 accessories without codes, enough for every
        // quantity used below.
        admin->InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor,
                     {{phone, u"LP0000000001"_s, 1, u"800"_s}, {part, QString(), 20, u"5"_s}});
        // 100.00 more bonus for the known member.
        server->db().exec(u"INSERT INTO MemberBonuse (CompanyCode, MemberId, BillType, SerialNo, BillDate, "
                          "Bonuse) VALUES (?, ?, '奖励金调整单', 'JLTZ-TEST', '2026-01-01 00:00:00.000', "
                          "1000000)"_s,
                          {dc::CompanyCode, dm::KnownMemberId});
        // Only the accessory is made a gift here; the phone gets its bonus in the one test that
        // needs it.
        SetGift(part, u"12.5"_s);
    }
    // Sets the bonus per unit of a product through the server's own gift calls. It edits the row
    // if the product is already listed and appends one otherwise, so a test can reprice the
    // accessory from SetUp without creating a second entry.
    void SetGift(const QString& productId, const QString& bonuse) {
        auto gifts =
            test::openPacket(admin->c.erp.GetGift(admin->id, u"Gift.ProductId = '%1'"_s.arg(productId)));
        if (gifts->IsEmpty()) {
            gifts->Append();
            test::BillClient::Set(*gifts, u"ProductId"_s, productId);
        } else {
            gifts->Edit();
        }
        test::BillClient::Set(*gifts, u"Bonuse"_s, bonuse);
        gifts->Post();
        admin->c.erp.SetGift(admin->id, PackVariant(gifts->Delta()));
    }
    // Sums the member's ledger rows directly in the database, so the tests don't depend on a
    // balance reported by the server. COALESCE turns the NULL sum of an empty ledger into 0, and
    // NOCASE lets ids match whatever their letter case.
    Currency Balance() {
        return Currency::fromRaw(
            server->db()
                .scalar(u"SELECT COALESCE(SUM(Bonuse), 0) FROM MemberBonuse WHERE MemberId = ? "
                        "COLLATE NOCASE"_s,
                        {dm::KnownMemberId})
                .toLongLong());
    }
    // Declared before the client so that it is destroyed after it: members go in reverse order,
    // and the client must not outlive the server it talks to.
    test::DemoServer server;
    std::unique_ptr<test::BillClient> admin;
    QString phone, part;
};

namespace {

// Goes through BCD rather than a floating-point value, so amounts can be compared for exact
// equality.
Currency Money(TClientDataSet& cds, const QString& field) {
    return cds.FieldByName(field)->AsBCD().toCurrency();
}

} // namespace

TEST_F(Gifts, AnOrderAndItsExchangeArePricedByTheGiftListAndTheBonusLeavesTheLedger) {
    test::BillClient& a = *admin;
    const QString order = SaveGiftOrder(a, dm::KnownMemberId, {{part, QString(), 3}});
    EXPECT_TRUE(order.startsWith(u"LPDD"_s)) << order.toStdString();
    auto stored = test::openPacket(a.c.erp.GetGiftExchangeIndent(a.id, order));
    EXPECT_EQ(Money(*stored, u"Bonuse"_s), Currency::fromRaw(375000)) << "3 × 12.50, not the sheet's 999";
    EXPECT_EQ(Money(*test::BillClient::Lines(*stored, u"AdsGiftExchangeIndentDtl"_s), u"Bonuse"_s),
              Currency::fromRaw(125000));
    a.c.erp.ApproveGiftExchangeIndent(a.id, order);

    // Taken after the order's approval, so the difference checked below belongs to the exchange
    // alone.
    const Currency before = Balance();
    const QString exchange = SaveExchange(a, dm::KnownMemberId, {{part, QString(), 3}}, order);
    EXPECT_TRUE(exchange.startsWith(u"LPCK"_s));
    EXPECT_EQ(Money(*test::openPacket(a.c.erp.GetGiftExchange(a.id, exchange)), u"Bonuse"_s),
              Currency::fromRaw(375000));
    a.c.erp.ApproveGiftExchange(a.id, exchange);
    EXPECT_EQ(Balance(), before - Currency::fromRaw(375000));
    EXPECT_EQ(
        test::openPacket(a.c.erp.GetGiftExchangeIndent(a.id, order))->FieldByName(u"State"_s)->AsString(),
        u"已完成"_s);
    // The gift exchange report reads the issues: the member, the bonus per unit.
    auto report = test::openPacket(a.c.erp.GetGiftExchangeHistory(a.id, u"SerialNo = '%1'"_s.arg(exchange)));
    // Must be an ASSERT: the field checks below need a current row.
    ASSERT_EQ(report->RecordCount(), 1);
    EXPECT_EQ(report->FieldByName(u"Mobile"_s)->AsString(), dm::KnownMobile);
    EXPECT_EQ(Money(*report, u"TotalBonuse"_s), Currency::fromRaw(375000));
    // The bill lists find it among the stock bills, with the bonus it took as its amount.
    EXPECT_EQ(a.Listed(&IKvoErpWeb::GetStockBill, exchange), QStringList{u"礼品兑换出库单"_s});
    auto listed = test::openPacket(
        a.c.erp.GetStockBill(a.id, u"(SerialNo = '%1')"_s.arg(exchange), u"BillType,Sum(Total)"_s));
    EXPECT_EQ(Money(*listed, u"Total"_s), Currency::fromRaw(375000));

    // Un-approving gives the bonus and the gifts back and reopens the order.
    a.c.erp.UnApproveGiftExchange(a.id, exchange);
    EXPECT_EQ(Balance(), before);
    // The order returns to 未执行, still approved but with nothing executed, and not to the 未审核 it
    // was saved with.
    EXPECT_EQ(
        test::openPacket(a.c.erp.GetGiftExchangeIndent(a.id, order))->FieldByName(u"State"_s)->AsString(),
        u"未执行"_s);
    EXPECT_EQ(test::openPacket(a.c.erp.GetGiftExchangeHistory(a.id, u"SerialNo = '%1'"_s.arg(exchange)))
                  ->RecordCount(),
              0);
}

TEST_F(Gifts, TheServerRefusesAnExchangeBeyondTheBonusAndWhatIsNoGift) {
    test::BillClient& a = *admin;
    // The phone costs one cent more bonus than the member has.
    const Currency balance = Balance();
    // With a balance of 150.00, for example, the phone is priced at 150.01, the smallest excess
    // that two decimals can express.
    SetGift(phone, (balance + Currency::fromRaw(100)).toString(2));
    // Saving succeeds although the bonus is too small; the shortage is refused at approval.
    const QString tooMuch = SaveExchange(a, dm::KnownMemberId, {{phone, u"LP0000000001"_s}});
    EXPECT_TRUE(
        test::faultText([&] { a.c.erp.ApproveGiftExchange(a.id, tooMuch); }).startsWith(u"会员奖励金不足"_s));
    // A refused approval must leave no half-done work: the ledger is unchanged and the phone's
    // code is still in stock.
    EXPECT_EQ(Balance(), balance);
    EXPECT_EQ(a.CodesInStock(MainDepotId, u"LP%"_s), QStringList{u"LP0000000001"_s});

    // Picks a product without unique codes, so that a missing code can't be the cause of the
    // refusal, and leaves out the accessory because it is on the gift list.
    const QString noGift = a.Product(u"(HasUniqueCode = '无唯一码') and (ProductId <> '%1')"_s.arg(part));
    EXPECT_TRUE(test::faultText([&] {
                    SaveExchange(a, dm::KnownMemberId, {{noGift, QString(), 1}});
                }).startsWith(u"没有找到礼品的定义信息"_s));
    // Orders and exchanges are both refused on saving, before any approval.
    EXPECT_TRUE(test::faultText([&] {
                    SaveGiftOrder(a, dm::KnownMemberId, {{noGift, QString(), 1}});
                }).startsWith(u"没有找到礼品的定义信息"_s));
    const QString disabled =
        server->db()
            .scalar(u"SELECT MemberId FROM Member WHERE Mobile = ?"_s, {dm::DisabledMobile})
            .toString();
    EXPECT_EQ(test::faultText([&] {
                  SaveExchange(a, disabled, {{part, QString(), 1}});
              }),
              u"该会员已被禁用"_s);
    // Product, member and quantity are all acceptable here; only the depot differs, so the fault
    // can be put down to it.
    EXPECT_EQ(test::faultText([&] {
                  SaveExchange(a, dm::KnownMemberId, {{part, QString(), 1, u"1"_s, test::RootFaultyDepotId}});
              }),
              u"不能选择该仓库的商品: 保修坏品仓"_s);
}

// Races two approvals from separate sessions. One bill fits the balance and two don't, so exactly
// one may succeed whichever thread gets there first.
TEST_F(Gifts, TwoExchangesTheBonusCoversOnceApprovedAtOnceTakeItOnce) {
    test::BillClient& a = *admin;
    const Currency balance = Balance();
    // Each takes 60% of the member's bonus.
    SetGift(part, Currency::fromRaw(balance.raw() * 6 / 10 / 100 * 100).toString(2));
    constexpr int Clients = 2;
    QString bills[Clients];
    for (QString& b : bills)
        b = SaveExchange(a, dm::KnownMemberId, {{part, QString(), 1}});
    std::atomic<int> approved = 0;
    QString refusals[Clients];
    {
        std::latch start(Clients);
        std::vector<std::thread> clients;
        for (int t = 0; t < Clients; ++t)
            clients.emplace_back([&, t] {
                // Each thread logs in on its own before waiting at the latch, so login time
                // doesn't spread the two approvals apart.
                test::BillClient c(*server, dc::Admin, test::AdminPassword);
                start.arrive_and_wait();
                // Each thread writes only its own slot, so the array needs no lock; the shared
                // counter is atomic. Both are read after the joins.
                refusals[t] = test::faultText([&] { c.c.erp.ApproveGiftExchange(c.id, bills[t]); });
                if (refusals[t] == u"<no fault>"_s) ++approved;
            });
        for (std::thread& t : clients)
            t.join();
    }
    EXPECT_EQ(approved.load(), 1);
    for (const QString& r : refusals)
        if (r != u"<no fault>"_s) {
            // The loser has to fail for lack of bonus; any other fault, such as a database
            // conflict, would fail the test.
            EXPECT_TRUE(r.startsWith(u"会员奖励金不足"_s)) << r.toStdString();
        }
    // With 100.00 and bills of 60.00, one approval leaves 40.00, while taking both would leave
    // -20.00.
    EXPECT_GE(Balance(), Currency());
}

// A gift order is no shop's own: the demo's shop user, with the rights he is shipped with,
// approves, annotates and closes the head office's order; a user without them is refused.
TEST_F(Gifts, TheDemoShopApprovesAnotherShopsGiftOrderWithTheRightsItIsShippedWith) {
    test::BillClient& a = *admin;
    test::BillClient li(*server, dc::ShopAssistant, test::ShopPassword);
    // The shop is opened before its assistant logs in on the next line.
    test::OpenSegShop(*server);
    test::BillClient zhao(*server, dc::SegAssistant, test::SegPassword);
    const QString order = SaveGiftOrder(a, dm::KnownMemberId, {{part, QString(), 2}});
    // Comes first because the order must still be unapproved: the refusal has to leave it in a
    // state the shop user can then approve.
    EXPECT_EQ(test::faultText([&] { zhao.c.erp.ApproveGiftExchangeIndent(zhao.id, order); }),
              u"没有礼品兑换订单的权限"_s);
    li.c.erp.ApproveGiftExchangeIndent(li.id, order);
    li.c.erp.UpdateGiftExchangeIndentNote(li.id, order, u"门店代审"_s);
    li.c.erp.TerminateGiftExchangeIndent(li.id, order);
    auto stored = test::openPacket(a.c.erp.GetGiftExchangeIndent(a.id, order));
    EXPECT_EQ(stored->FieldByName(u"State"_s)->AsString(), u"已完成"_s);
    EXPECT_EQ(stored->FieldByName(u"Note"_s)->AsString(), u"门店代审"_s);
    // The approver recorded is the shop user who made the call, not the admin named as Handler on
    // the bill.
    EXPECT_EQ(stored->FieldByName(u"ApproveUser"_s)->AsString(), dc::ShopAssistant);
}

// Reading follows writing: the shop user who may edit and approve another shop's gift order opens
// it, lines and bonus as the head office reads them; another shop's user who may only view gift
// orders, or holds nothing, does not.
TEST_F(Gifts, AnotherShopsUserOpensTheGiftOrderHeMayWrite) {
    test::BillClient& a = *admin;
    test::BillClient li(*server, dc::ShopAssistant, test::ShopPassword);
    const QString order = SaveGiftOrder(a, dm::KnownMemberId, {{part, QString(), 2}});
    const auto bonuses = [](TClientDataSet& bill) {
        return test::columnValues(*test::BillClient::Lines(bill, u"AdsGiftExchangeIndentDtl"_s), u"Bonuse"_s);
    };
    auto asStored = test::openPacket(a.c.erp.GetGiftExchangeIndent(a.id, order));
    std::unique_ptr<TClientDataSet> read;
    // An ASSERT, because after a fault read would still be null and the lines below dereference
    // it.
    ASSERT_EQ(test::faultText([&] { read = test::openPacket(li.c.erp.GetGiftExchangeIndent(li.id, order)); }),
              u"<no fault>"_s);
    EXPECT_EQ(read->FieldByName(u"NodeId"_s)->AsString(), dc::RootNodeId);
    EXPECT_EQ(read->FieldByName(u"State"_s)->AsString(), u"未审核"_s);
    EXPECT_EQ(bonuses(*read), bonuses(*asStored));
    // Two empty lists would also compare equal, so this makes sure the comparison above had lines
    // to compare.
    ASSERT_FALSE(bonuses(*asStored).isEmpty());

    test::OpenSegShop(*server);
    // Replaces all the user's permission rows with a single one for gift orders, then logs in
    // afresh. The flags are read by position in the order of the INSERT's columns, from CanBrowse
    // to CanUnApprove: "1001100" grants browse, print and export.
    const auto zhao = [&](const char* flags) {
        server->db().exec(u"DELETE FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ?"_s,
                          {dc::CompanyCode, dc::SegAssistant});
        std::vector<QVariant> p{dc::CompanyCode, dc::SegAssistant};
        for (int i = 0; i < 7; ++i)
            p.push_back(flags[i] == '1');
        server->db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
                          "CanModify, CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) "
                          "VALUES (?, ?, '礼品兑换订单', ?, ?, ?, ?, ?, ?, ?)"_s,
                          p);
        return std::make_unique<test::BillClient>(*server, dc::SegAssistant, test::SegPassword);
    };
    // No rights, browse alone, and browse with print and export: none of them includes modify or
    // approve, so reading the other shop's order is refused each time.
    for (const char* flags : {"0000000", "1000000", "1001100"}) {
        SCOPED_TRACE(flags);
        const auto seg = zhao(flags);
        EXPECT_NE(test::faultText([&] { seg->c.erp.GetGiftExchangeIndent(seg->id, order); }),
                  u"<no fault>"_s);
    }
    // Who may approve it opens it too.
    const auto approver = zhao("1000010");
    EXPECT_EQ(test::faultText([&] { approver->c.erp.GetGiftExchangeIndent(approver->id, order); }),
              u"<no fault>"_s);
}
