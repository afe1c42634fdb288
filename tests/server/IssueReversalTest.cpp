// Taking back an issue on the stand-in server, through raw SOAP calls that keep none of the
// client's rules: an un-approval goes through only while what the issue moved is still where it
// put it. A code that came back since (returned, or found by a stock-take) and moved on (sold
// again, delivered to another customer, swapped, shifted, sent to another shop, placed with a
// customer, or just back in stock) holds the issue of every family that issues through the stock
// book; goods without codes that any kind of return took back hold the issues that return counts
// against.

#include "tests/server/DemoServerFixture.h"

#include "server/DemoMembers.h"
#include "tests/server/BillClient.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;
using test::BillLine;
using test::Fields;
using test::MainDepotId;
using test::RootFaultyDepotId;
using test::SaveBill;

namespace {

// The text faultText gives when the call raised no fault. Comparing with it proves that an
// un-approval went through, and a failure prints the server's refusal instead.
const QString NotRefused = u"<no fault>"_s;
const QString NonWarrantyDepotId = u"{A1000000-0000-4000-8000-000000000003}"_s; // 总部 非保坏品仓
const QString Today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);

// Takes the demo options the other tests use and changes just the history length, so the bills
// that matter here are the ones each test makes itself.
server::ServerOptions reversalServerOptions() {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 0;
    return o;
}

// The demo company with a vendor, two wholesale customers, a member with bonus to spend and the
// phone on the gift list; every bill below is saved and approved by the administrator.
struct ReversalCompany {
    // Prepares what the steps below read from the members: partners, product ids, the member's
    // bonus and the gift row. All of it has to be in place before the first issue, because no step
    // creates its own partner or gift.
    ReversalCompany() : server(reversalServerOptions()), admin(*server, dc::Admin, test::AdminPassword) {
        vendor = admin.AddPartner(u"上游供货商"_s, u"反审核供货商"_s);
        custom = admin.AddPartner(u"下游批发商"_s, u"反审核批发商"_s);
        other = admin.AddPartner(u"下游批发商"_s, u"另一批发商"_s);
        phone = admin.PhoneId();
        part = admin.AccessoryId();
        // Written straight into the table, with no bill behind it. It goes to KnownMemberId, the
        // same member exchange() names; a different member there would have none of this bonus to
        // spend.
        server->db().exec(u"INSERT INTO MemberBonuse (CompanyCode, MemberId, BillType, SerialNo, BillDate, "
                          "Bonuse) VALUES (?, ?, '奖励金调整单', 'JLTZ-TEST', '2026-01-01 00:00:00.000', "
                          "100000000)"_s,
                          {dc::CompanyCode, server::demo_members::KnownMemberId});
        // The filter 1 = 0 matches no row, so the packet opens empty but with its fields, and the
        // delta sent back holds the one appended gift.
        auto gifts = test::openPacket(admin.c.erp.GetGift(admin.id, u"1 = 0"_s));
        gifts->Append();
        test::BillClient::Set(*gifts, u"ProductId"_s, phone);
        test::BillClient::Set(*gifts, u"Bonuse"_s, u"1"_s);
        gifts->Post();
        admin.c.erp.SetGift(admin.id, PackVariant(gifts->Delta()));
    }

    // The code decides the product: an empty one means the accessory counted by quantity, any
    // other means the phone tracked by its code. Callers add or erase fields where their bill type
    // differs, as till() adds a depot and channel() may drop the price.
    Fields line(const QString& code, int quantity = 1, const QString& price = u"100"_s) const {
        return {{u"ProductId"_s, code.isEmpty() ? part : phone},
                {u"UniqueCode"_s, code},
                {u"Quantity"_s, QString::number(quantity)},
                {u"Price"_s, price}};
    }
    // Follows the same rule as line(): an empty code selects the accessory. The price is fixed at
    // 100, and the serial number returned is what UnApproveInout later needs.
    QString inOut(const QString& billType, const QString& depot, const QString& partner, const QString& code,
                  int quantity = 1) {
        return admin.InOut(billType, dc::RootNodeId, depot, partner,
                           {{code.isEmpty() ? part : phone, code, quantity, u"100"_s}});
    }
    // A till bill of the head office from the main depot, paid in cash.
    QString till(const QString& billType, const QString& code, int quantity = 1) {
        // A retail bill names its depot on each line, not in its head, so the depot is added here.
        Fields l = line(code, quantity);
        l[u"DepotId"_s] = MainDepotId;
        // The payment has to match the lines because the debt is 0: line() prices a piece at 100,
        // so five pieces make 500 and the cash line pays 100 * 5 = 500. Changing the price in
        // line() means changing this product too.
        const QString serial =
            SaveBill(admin.c.erp.GetRetail(admin.id, QString()), u"AdsRetailDtl"_s,
                     {{u"BillType"_s, billType},
                      {u"NodeId"_s, dc::RootNodeId},
                      {u"Handler"_s, dc::Admin},
                      {u"Debt"_s, u"0"_s},
                      {u"State"_s, u"未审核"_s}},
                     {l}, [&](const QVariant& d) { return admin.c.erp.SetRetail(admin.id, d); },
                     {{u"AdsRetailPay"_s,
                       {{{u"PayType"_s, u"现金"_s}, {u"PayTotal"_s, QString::number(100 * quantity)}}}}});
        admin.c.erp.ApproveRetail(admin.id, serial);
        return serial;
    }
    // Serves both directions of a stock-take: the loss bill issues the code and the gain bill
    // brings it in, told apart by the bill type alone. It handles one piece per call, as line()
    // defaults to a quantity of 1.
    QString adjust(const QString& billType, const QString& code, const QString& depot = MainDepotId) {
        const QString serial = SaveBill(
            admin.c.erp.GetStockAdjust(admin.id, QString()), u"AdsStockAdjustDtl"_s,
            {{u"BillType"_s, billType},
             {u"NodeId"_s, dc::RootNodeId},
             {u"DepotId"_s, depot},
             {u"Handler"_s, dc::Admin},
             {u"State"_s, u"未审核"_s}},
            {line(code)}, [&](const QVariant& d) { return admin.c.erp.SetStockAdjust(admin.id, d); });
        admin.c.erp.ApproveStockAdjust(admin.id, serial);
        return serial;
    }
    // Renames a code within the main depot: the old code leaves stock and the new one takes its
    // place. The new code must not be one already in stock, so callers derive it from the old one
    // with a suffix of their own.
    QString swap(const QString& code, const QString& renamed) {
        const QString serial =
            SaveBill(admin.c.erp.GetAlterUniqueCode(admin.id, QString()), u"AdsAlterUniqueCodeDtl"_s,
                     {{u"BillType"_s, u"唯一码调整单"_s},
                      {u"NodeId"_s, dc::RootNodeId},
                      {u"DepotId"_s, MainDepotId},
                      {u"Handler"_s, dc::Admin},
                      {u"State"_s, u"未审核"_s}},
                     {{{u"ProductId"_s, phone}, {u"OldUniqueCode"_s, code}, {u"NewUniqueCode"_s, renamed}}},
                     [&](const QVariant& d) { return admin.c.erp.SetAlterUniqueCode(admin.id, d); });
        admin.c.erp.ApproveAlterUniqueCode(admin.id, serial);
        return serial;
    }
    // Moves the code between two depots of the head office, so it starts in the main depot and
    // stays within the same shop.
    QString shift(const QString& code) {
        const QString serial =
            SaveBill(admin.c.erp.GetShift(admin.id, QString()), u"AdsShiftDtl"_s,
                     {{u"BillType"_s, u"内部转仓单"_s},
                      {u"NodeId"_s, dc::RootNodeId},
                      {u"FromDepotId"_s, MainDepotId},
                      {u"ToDepotId"_s, NonWarrantyDepotId},
                      {u"Handler"_s, dc::Admin},
                      {u"State"_s, u"未审核"_s}},
                     {{{u"ProductId"_s, phone}, {u"UniqueCode"_s, code}, {u"Quantity"_s, u"1"_s}}},
                     [&](const QVariant& d) { return admin.c.erp.SetShift(admin.id, d); });
        admin.c.erp.ApproveShift(admin.id, serial);
        return serial;
    }
    // Only the sending side is approved and nothing here receives the goods, so the code is left
    // between the shops, where whereIs() looks for it in StockOnWay.
    QString send(const QString& code) {
        const QString serial =
            SaveBill(admin.c.erp.GetMove(admin.id, QString()), u"AdsMoveDtl"_s,
                     {{u"BillType"_s, u"外部调拨单"_s},
                      {u"FromNodeId"_s, dc::RootNodeId},
                      {u"FromDepotId"_s, MainDepotId},
                      {u"ToNodeId"_s, dc::WalkNodeId},
                      {u"Handler"_s, dc::Admin},
                      {u"State"_s, u"未审核"_s}},
                     {{{u"ProductId"_s, phone}, {u"UniqueCode"_s, code}, {u"Quantity"_s, u"1"_s}}},
                     [&](const QVariant& d) { return admin.c.erp.SetMove(admin.id, d); });
        admin.c.erp.ApproveMoveFrom(admin.id, serial);
        return serial;
    }
    // Covers two bill types with separate calls. The placement moves goods from the main depot to
    // the customer, and the settlement then takes them from what that customer holds, so a
    // settlement needs an earlier placement of the same code.
    QString channel(const QString& billType, const QString& code) {
        const bool settlement = billType == u"渠道结算单";
        Fields head{{u"BillType"_s, billType},
                    {u"NodeId"_s, dc::RootNodeId},
                    {u"PartnerId"_s, custom},
                    {u"Handler"_s, dc::Admin},
                    {u"State"_s, u"未审核"_s}};
        Fields l = line(code);
        // A placement names the depot the goods leave and carries no price; a settlement is the
        // reverse, priced and without a depot, since its goods are already with the customer.
        if (!settlement) {
            head[u"DepotId"_s] = MainDepotId;
            l.erase(u"Price"_s);
        }
        const QString serial =
            settlement
                ? SaveBill(admin.c.erp.GetChannelSettlement(admin.id, QString()),
                           u"AdsChannelSettlementDtl"_s, head, {l},
                           [&](const QVariant& d) { return admin.c.erp.SetChannelSettlement(admin.id, d); })
                : SaveBill(admin.c.erp.GetChannelInout(admin.id, QString()), u"AdsChannelInOutDtl"_s, head,
                           {l}, [&](const QVariant& d) { return admin.c.erp.SetChannelInout(admin.id, d); });
        if (settlement)
            admin.c.erp.ApproveChannelSettlement(admin.id, serial);
        else
            admin.c.erp.ApproveChannelInout(admin.id, serial);
        return serial;
    }
    // Needs both preparations of the constructor: the phone on the gift list and the bonus of
    // KnownMemberId. The depot stands on the line, as on a till bill.
    QString exchange(const QString& code) {
        const QString serial =
            SaveBill(admin.c.erp.GetGiftExchange(admin.id, QString()), u"AdsGiftExchangeDtl"_s,
                     {{u"BillType"_s, u"礼品兑换出库单"_s},
                      {u"NodeId"_s, dc::RootNodeId},
                      {u"MemberId"_s, server::demo_members::KnownMemberId},
                      {u"Handler"_s, dc::Admin},
                      {u"State"_s, u"未审核"_s}},
                     {{{u"ProductId"_s, phone},
                       {u"DepotId"_s, MainDepotId},
                       {u"UniqueCode"_s, code},
                       {u"Quantity"_s, u"1"_s}}},
                     [&](const QVariant& d) { return admin.c.erp.SetGiftExchange(admin.id, d); });
        admin.c.erp.ApproveGiftExchange(admin.id, serial);
        return serial;
    }
    // A work order repaired with the code as its part; its number.
    QString repair(const QString& code) {
        // The work order is a head without lines, hence the empty detail name and the empty list.
        // The customer's device gets the code with DEV- in front, so it can't be mistaken for the
        // part that is fitted under the plain code.
        const QString order =
            SaveBill(admin.c.erp.GetCSFromCustom(admin.id, QString()), QString(),
                     {{u"BillType"_s, u"售后工单"_s},
                      {u"NodeId"_s, dc::RootNodeId},
                      {u"CustomName"_s, u"王芳"_s},
                      {u"CustomTel"_s, u"13912345678"_s},
                      {u"ProductType"_s, u"手机"_s},
                      {u"ProductBrand"_s, u"华为"_s},
                      {u"ProductName"_s, u"Mate 60"_s},
                      {u"UniqueCode"_s, u"DEV-"_s + code},
                      {u"Guarantee"_s, u"保修"_s},
                      {u"ProcessMode"_s, u"自修"_s},
                      {u"State"_s, u"未审核"_s}},
                     {}, [&](const QVariant& d) { return admin.c.erp.SetCSFromCustom(admin.id, d); });
        // The order is approved before the repair is entered on it; the repair is a second bill
        // under the same number with its own approval.
        admin.c.erp.ApproveCSFromCustom(admin.id, order);
        Fields l = line(code);
        l[u"SerialNo"_s] = order;
        l[u"DepotId"_s] = MainDepotId;
        SaveBill(
            admin.c.erp.GetCSFix(admin.id, order), u"AdsCSFixDtl"_s,
            {{u"SerialNo"_s, order},
             {u"NodeId"_s, dc::RootNodeId},
             {u"FixEngineer"_s, dc::Admin},
             {u"LaborFee"_s, u"80"_s},
             {u"State"_s, u"未审核"_s}},
            {l},
            [&](const QVariant& d) {
                // The repair has no number of its own, so the callback hands back the order's
                // number as the serial of the saved bill.
                admin.c.erp.SetCSFix(admin.id, d);
                return order;
            },
            {}, u"FixDate"_s);
        admin.c.erp.ApproveCSFix(admin.id, order);
        return order;
    }

    // Where a code is and how often it left: its depots, customers and transfers, its issues.
    QString whereIs(const QString& code) {
        // Five queries joined into one list, with the single bound value serving every ?1. The two
        // counts yield a row even at zero, so a code bought into the main depot and not touched
        // since reads as that depot, then "issues 0" and "taken 0". Comparing two such texts shows
        // a change of place as well as an added or removed issue.
        server::Statement st(
            server->db(),
            u"SELECT 'depot ' || DepotId FROM StockIn WHERE UniqueCode = ?1 AND InRemainQuantity > 0 "
            "UNION ALL SELECT 'customer ' || PartnerId FROM ChannelStockIn WHERE UniqueCode = ?1 "
            "AND InRemainQuantity > 0 UNION ALL SELECT 'transit ' || NodeId FROM StockOnWay "
            "WHERE UniqueCode = ?1 UNION ALL SELECT 'issues ' || COUNT(*) FROM StockOut WHERE UniqueCode = "
            "?1 "
            "UNION ALL SELECT 'taken ' || COUNT(*) FROM ChannelStockOut WHERE UniqueCode = ?1"_s);
        st.bind(code);
        QStringList out;
        while (st.next())
            out << st.text(0);
        // The place comes first and the counts last, which the tests rely on when they cut out the
        // first entry. A code that is nowhere starts with "issues" and so can't match an expected
        // place.
        return out.join(u", "_s);
    }
    // Counts the accessory's remaining pieces directly in the database. COALESCE turns the null
    // sum of a depot without any rows into 0.
    qint64 partsIn(const QString& depot) {
        return server->db()
            .scalar(
                u"SELECT COALESCE(SUM(InRemainQuantity), 0) FROM StockIn WHERE ProductId = ? AND DepotId = ?"_s,
                {part, depot})
            .toLongLong();
    }

    // Declared before admin because members are built in declaration order and admin logs in to
    // *server; it also outlives admin, as members are destroyed in reverse.
    test::DemoServer server;
    test::BillClient admin;
    QString vendor, custom, other, phone, part;
};

using Step = std::function<void(ReversalCompany&, const QString& code)>;

// An issuing family: bringing the code into stock and issuing it; what takes the issue back.
struct Family {
    // Also the key into the map of returns in the test below, so the two texts must be identical.
    const char* name;
    // Does the issue at once and returns the un-approval for later, so the test can put other
    // steps between them. The returned function refers to the company and must not outlive it.
    std::function<std::function<void()>(ReversalCompany&, const QString& code)> issue;
    // Where a taken-back issue puts the code: a depot, or the customer it was placed with.
    std::function<QString(ReversalCompany&)> from = [](ReversalCompany&) {
        return u"depot "_s + MainDepotId;
    };
};

} // namespace

// Runs each family against each way back and each onward step, expecting a refusal that changes
// nothing; then runs each family once more with nothing in between, expecting success. The second
// part shows that the refusals come from the steps in between and not from the family itself.
TEST(IssueReversal, ACodeThatCameBackAndMovedOnHoldsItsIssueInEveryFamily) {
    ReversalCompany co;
    // Each family starts with a purchase, as a code must be in stock before it can be issued. The
    // depot can be chosen for the family that issues from the faulty depot.
    auto bought = [](ReversalCompany& c, const QString& code, const QString& depot = MainDepotId) {
        c.inOut(u"采购入库单"_s, depot, c.vendor, code);
    };
    const Family families[] = {
        {"sold at the till",
         [&](ReversalCompany& c, const QString& x) {
             bought(c, x);
             const QString s = c.till(u"零售出库单"_s, x);
             // The serial is copied because it is local to this call, while c refers to the test's
             // own company and stays valid after the call returns. The other families build their
             // un-approval the same way.
             return std::function<void()>([&c, s] { c.admin.c.erp.UnApproveRetail(c.admin.id, s); });
         }},
        {"delivered wholesale",
         [&](ReversalCompany& c, const QString& x) {
             bought(c, x);
             const QString s = c.inOut(u"批发出库单"_s, MainDepotId, c.custom, x);
             return std::function<void()>([&c, s] { c.admin.c.erp.UnApproveInout(c.admin.id, s); });
         }},
        {"returned to the vendor",
         [&](ReversalCompany& c, const QString& x) {
             bought(c, x);
             const QString s = c.inOut(u"采购退货出库单"_s, MainDepotId, c.vendor, x);
             return std::function<void()>([&c, s] { c.admin.c.erp.UnApproveInout(c.admin.id, s); });
         }},
        {"sent back to the factory faulty",
         [&](ReversalCompany& c, const QString& x) {
             // Bought straight into the faulty depot, since that is where the factory return
             // issues from. The family therefore overrides where the code is expected after
             // un-approval.
             bought(c, x, RootFaultyDepotId);
             const QString s = c.inOut(u"保修坏品返厂单"_s, RootFaultyDepotId, c.vendor, x);
             return std::function<void()>([&c, s] { c.admin.c.erp.UnApproveInout(c.admin.id, s); });
         },
         [](ReversalCompany&) { return u"depot "_s + RootFaultyDepotId; }},
        {"lost in a stock-take",
         [&](ReversalCompany& c, const QString& x) {
             bought(c, x);
             const QString s = c.adjust(u"库存盘亏单"_s, x);
             return std::function<void()>([&c, s] { c.admin.c.erp.UnApproveStockAdjust(c.admin.id, s); });
         }},
        {"exchanged for bonus",
         [&](ReversalCompany& c, const QString& x) {
             bought(c, x);
             const QString s = c.exchange(x);
             return std::function<void()>([&c, s] { c.admin.c.erp.UnApproveGiftExchange(c.admin.id, s); });
         }},
        {"used in a repair",
         [&](ReversalCompany& c, const QString& x) {
             bought(c, x);
             const QString s = c.repair(x);
             return std::function<void()>([&c, s] { c.admin.c.erp.UnApproveCSFix(c.admin.id, s); });
         }},
        {"settled by a customer",
         [&](ReversalCompany& c, const QString& x) {
             bought(c, x);
             // The placement is only the preparation; the settlement is the issue being tested.
             // Taking it back leaves the code placed with the customer, so the expected place is
             // the customer and not a depot.
             c.channel(u"渠道出库单"_s, x);
             const QString s = c.channel(u"渠道结算单"_s, x);
             return std::function<void()>(
                 [&c, s] { c.admin.c.erp.UnApproveChannelSettlement(c.admin.id, s); });
         },
         [](ReversalCompany& c) { return u"customer "_s + c.custom; }},
        {"renamed",
         [&](ReversalCompany& c, const QString& x) {
             bought(c, x);
             // The suffix R differs from the S of the onward swap. The renamed code is still in
             // stock when the old one is found again, so a second rename to the same code would
             // clash with it.
             const QString s = c.swap(x, x + u"R"_s);
             return std::function<void()>([&c, s] { c.admin.c.erp.UnApproveAlterUniqueCode(c.admin.id, s); });
         }},
    };
    // How the code comes back: the return of its kind where the family has one, or a stock-take
    // that finds it.
    const std::pair<const char*, Step> found{
        "found", [](ReversalCompany& c, const QString& x) { c.adjust(u"库存盘盈单"_s, x); }};
    // Only these two families have a return of their own kind here. A key that matched no family
    // would silently drop its seven cases, which the count after the loop would reveal.
    const std::map<std::string, std::pair<const char*, Step>> returned{
        {"sold at the till",
         {"returned at the till",
          [](ReversalCompany& c, const QString& x) { c.till(u"零售退货入库单"_s, x); }}},
        {"delivered wholesale",
         {"returned by the customer",
          [](ReversalCompany& c, const QString& x) {
              c.inOut(u"批发退货入库单"_s, MainDepotId, c.custom, x);
          }}},
    };
    // Each step starts from the main depot, which is where both the stock-take and the two returns
    // put the code. The empty first step checks that merely being back in stock is enough to hold
    // the issue.
    const std::pair<const char*, Step> onward[] = {
        {"and kept", [](ReversalCompany&, const QString&) {}},
        {"and sold again", [](ReversalCompany& c, const QString& x) { c.till(u"零售出库单"_s, x); }},
        {"and delivered to another customer",
         [](ReversalCompany& c, const QString& x) { c.inOut(u"批发出库单"_s, MainDepotId, c.other, x); }},
        {"and swapped", [](ReversalCompany& c, const QString& x) { c.swap(x, x + u"S"_s); }},
        {"and shifted", [](ReversalCompany& c, const QString& x) { c.shift(x); }},
        {"and sent to a shop", [](ReversalCompany& c, const QString& x) { c.send(x); }},
        {"and placed with a customer",
         [](ReversalCompany& c, const QString& x) { c.channel(u"渠道出库单"_s, x); }},
    };
    // Numbers the codes across both loops: the first case gets RV0001. A fresh code per case keeps
    // the cases apart although they share one company.
    int n = 0;
    for (const Family& f : families) {
        std::vector<std::pair<const char*, Step>> backs{found};
        if (auto it = returned.find(f.name); it != returned.end()) backs.push_back(it->second);
        for (const auto& [backName, back] : backs)
            for (const auto& [onName, on] : onward) {
                const QString what = u"%1, %2 %3"_s.arg(
                    QString::fromUtf8(f.name), QString::fromUtf8(backName), QString::fromUtf8(onName));
                const QString x = u"RV"_s + QString::number(++n).rightJustified(4, u'0');
                const std::function<void()> unapprove = f.issue(co, x);
                back(co, x);
                on(co, x);
                // Read after the last step and before the attempt, so that any difference
                // afterwards comes from the un-approval alone.
                const QString before = co.whereIs(x);
                // The refusal names the code that was issued. For a rename this is the old code,
                // as that is the one that left stock and came back.
                EXPECT_EQ(test::faultText(unapprove), u"唯一码 {%1} 已经重新入库，不能反审核"_s.arg(x))
                    << what.toStdString();
                // A refusal must leave no trace: a code put back in stock or an issue removed
                // before the fault would show here.
                EXPECT_EQ(co.whereIs(x), before) << what.toStdString();
            }
    }
    // Nine families found by a stock-take with seven onward steps make 63 cases, and the two
    // families with their own return add 14, so 77 in all. Adding a family or a step means
    // updating these factors.
    EXPECT_EQ(n, 9 * 7 + 2 * 7);

    // With nothing happened since, each takes its issue back and the code is where it was.
    for (const Family& f : families) {
        const QString x = u"RV"_s + QString::number(++n).rightJustified(4, u'0');
        const std::function<void()> unapprove = f.issue(co, x);
        EXPECT_EQ(test::faultText(unapprove), NotRefused) << f.name;
        // For the renamed family this also shows that the old code is back in stock under its own
        // name.
        EXPECT_EQ(co.whereIs(x).section(u", "_s, 0, 0), f.from(co)) << f.name;
    }
}

// Pieces without codes can't be told apart, so what counts is quantity: an issue can be taken back
// only while the remaining issues of its kind still cover what was returned.
TEST(IssueReversal, GoodsWithoutCodesThatAnyReturnTookBackHoldTheIssuesItCountsAgainst) {
    ReversalCompany co;
    // The refusal names the product by its ProductCode, while the bills use its id, so the code is
    // looked up once for the expected texts.
    const QString partCode = test::openPacket(co.admin.c.erp.GetProduct(
                                                  co.admin.id, u"ProductId = '%1'"_s.arg(co.part), QString()))
                                 ->FieldByName(u"ProductCode"_s)
                                 ->AsString();
    // Unlike a Family, a Kind does not buy its goods; the loop does that, so it can follow the
    // stock piece by piece. The return is a separate step with its own quantity.
    struct Kind {
        const char* name;
        std::function<std::function<void()>(ReversalCompany&, int quantity)> issue;
        std::function<void(ReversalCompany&, int quantity)> takeBack;
        QString refusal;
    } kinds[] = {
        {"the till",
         [](ReversalCompany& c, int q) {
             // The empty code makes till() use the accessory.
             const QString s = c.till(u"零售出库单"_s, QString(), q);
             return std::function<void()>([&c, s] { c.admin.c.erp.UnApproveRetail(c.admin.id, s); });
         },
         [](ReversalCompany& c, int q) { c.till(u"零售退货入库单"_s, QString(), q); },
         u"商品 %1 已经有零售退货，不能反审核"_s.arg(partCode)},
        {"wholesale",
         [](ReversalCompany& c, int q) {
             const QString s = c.inOut(u"批发出库单"_s, MainDepotId, c.custom, QString(), q);
             return std::function<void()>([&c, s] { c.admin.c.erp.UnApproveInout(c.admin.id, s); });
         },
         [](ReversalCompany& c, int q) { c.inOut(u"批发退货入库单"_s, MainDepotId, c.custom, QString(), q); },
         u"商品 %1 已经有批发退货，不能反审核"_s.arg(partCode)},
    };
    for (const Kind& k : kinds) {
        // Measured anew for each kind, because the previous one leaves its pieces in the depot;
        // the expectations below are all relative to this.
        const qint64 start = co.partsIn(MainDepotId);
        // Five bought, five issued, five back: taking the issue back would make five from nothing.
        co.inOut(u"采购入库单"_s, MainDepotId, co.vendor, QString(), 5);
        // Stock goes up by 5 with the purchase, back to start with the issue and to start + 5 with
        // the return. Without this issue, 0 issued would stand against 5 returned, so it is held.
        const auto first = k.issue(co, 5);
        k.takeBack(co, 5);
        EXPECT_EQ(test::faultText(first), k.refusal) << k.name;
        EXPECT_EQ(co.partsIn(MainDepotId), start + 5) << k.name;
        // Another five issued the same way still cover the five back: one issue comes back, the
        // other then holds the return.
        co.inOut(u"采购入库单"_s, MainDepotId, co.vendor, QString(), 5);
        // Now 10 are issued and 5 returned. Taking back the first leaves 5 against 5, which is
        // enough, and stock rises from start + 5 to start + 10. Taking back the second as well
        // would leave 0 against 5.
        const auto second = k.issue(co, 5);
        EXPECT_EQ(test::faultText(first), NotRefused) << k.name;
        EXPECT_EQ(co.partsIn(MainDepotId), start + 10) << k.name;
        EXPECT_EQ(test::faultText(second), k.refusal) << k.name;
        EXPECT_EQ(co.partsIn(MainDepotId), start + 10) << k.name;
        // Part of it back holds it too.
        const auto third = k.issue(co, 4);
        // With the second issue still standing, 9 are issued and 6 returned; without the third
        // only 5 would cover those 6. Stock goes from start + 10 down to start + 6 and up to start
        // + 7, where the refusal leaves it.
        k.takeBack(co, 1);
        EXPECT_EQ(test::faultText(third), k.refusal) << k.name;
        EXPECT_EQ(co.partsIn(MainDepotId), start + 7) << k.name;
    }
}
