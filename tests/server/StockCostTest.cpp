// What stock costs on the stand-in server, through raw SOAP calls that keep none of the client's
// rules: a purchase is assessed at its price plus the product's markup of that moment, and what
// is read from the assessment price follows (the sales report, the members' rebates); goods
// without codes that customers bring back come back at what they left with, taken from the issues
// of the return's scope newest first, each for no more than is still out of it, cost and
// assessment price alike, so that the stock is worth what was paid for it and the sales report's
// cost and profit are those of the goods still sold.

#include "tests/server/DemoServerFixture.h"

#include "server/DemoHistory.h"
#include "server/DemoMembers.h"
#include "server/ServerDb.h"
#include "server/StockBook.h"
#include "tests/server/BillClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;
namespace dm = kvo::server::demo_members;
using test::BillClient;
using test::BillLine;
using test::faultText;
using test::MainDepotId;
using test::WalkDepotId;

namespace {

const QString GoesThrough = u"<no fault>"_s;

Currency amount(const QString& text) {
    return *Currency::fromString(text);
}

server::ServerOptions costServerOptions() {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 0;
    return o;
}

// The demo company with a vendor, two wholesale customers, two phones and two products without
// codes; the shop assistant of 步行街店 may work his shop's purchases and till bills.
struct CostCompany {
    CostCompany()
        : server(costServerOptions()), admin(*server, dc::Admin, test::AdminPassword), walkMay(grantWalk()),
          walk(*server, dc::ShopAssistant, test::ShopPassword) {
        vendor = admin.AddPartner(u"上游供货商"_s, u"成本供货商"_s);
        first = admin.AddPartner(u"下游批发商"_s, u"成本批发商甲"_s);
        second = admin.AddPartner(u"下游批发商"_s, u"成本批发商乙"_s);
        const QString phones = u"(HasUniqueCode = '有唯一码') and (HasAuxCode = '无附加码')"_s;
        phone = admin.Product(phones);
        otherPhone = admin.Product(phones + u" and (ProductId <> '%1')"_s.arg(phone));
        part = admin.AccessoryId();
        otherPart = admin.Product(u"(HasUniqueCode = '无唯一码') and (ProductId <> '%1')"_s.arg(part));
    }
    bool grantWalk() {
        server::demo_history::SeedBillRights(server->db(), dc::CompanyCode, dc::ShopAssistant);
        admin.c.erp.SetPermission(admin.id, dc::ShopAssistant,
                                  test::fullRights({u"零售出库单"_s, u"零售退货入库单"_s}));
        return true;
    }

    // The product's markup set (or changed) through the markup list.
    void setMarkup(const QString& productId, const QString& markup) {
        auto list =
            test::openPacket(admin.c.erp.GetProductInPrice(admin.id, u"(ProductId = '%1')"_s.arg(productId)));
        if (list->RecordCount() == 0) {
            list->Append();
            BillClient::Set(*list, u"ProductId"_s, productId);
        } else {
            list->Edit();
        }
        BillClient::Set(*list, u"DiffPrice"_s, markup);
        list->Post();
        admin.c.erp.SetProductInPrice(admin.id, PackVariant(list->Delta()));
    }

    // A till bill of a shop's main depot, paid in cash in full, dated the day (today unless given),
    // saved; its number.
    static QString till(BillClient& b, const QString& billType, const QString& nodeId, const QString& depotId,
                        const QString& memberId, const std::vector<BillLine>& lines,
                        const QDate& day = QDate()) {
        std::vector<test::Fields> rows;
        Currency total;
        for (const BillLine& l : lines) {
            rows.push_back({{u"ProductId"_s, l.productId},
                            {u"DepotId"_s, depotId},
                            {u"UniqueCode"_s, l.uniqueCode},
                            {u"Quantity"_s, QString::number(l.quantity)},
                            {u"Price"_s, l.price}});
            total += amount(l.price) * Currency::fromInt(l.quantity);
        }
        test::Fields head{{u"BillType"_s, billType},
                          {u"NodeId"_s, nodeId},
                          {u"Handler"_s, nodeId == dc::WalkNodeId ? dc::ShopAssistant : dc::Admin},
                          {u"State"_s, u"未审核"_s},
                          {u"Debt"_s, u"0"_s}};
        if (!memberId.isEmpty()) head[u"MemberId"_s] = memberId;
        if (day.isValid()) head[u"BillDate"_s] = day.toString(Qt::ISODate);
        return test::SaveBill(
            b.c.erp.GetRetail(b.id, QString()), u"AdsRetailDtl"_s, head, rows,
            [&](const QVariant& d) { return b.c.erp.SetRetail(b.id, d); },
            {{u"AdsRetailPay"_s, {{{u"PayType"_s, u"现金"_s}, {u"PayTotal"_s, total.toString(2)}}}}});
    }

    // The stock records a bill made, as "code-or-quantity cost/assessment", sorted.
    QStringList records(const QString& serial) {
        auto cds = admin.InStock(u"(InSerialNo = '%1')"_s.arg(serial));
        QStringList out;
        for (cds->First(); !cds->Eof(); cds->Next()) {
            const QString code = cds->FieldByName(u"UniqueCode"_s)->AsString();
            out << (code.isEmpty() ? cds->FieldByName(u"InQuantity"_s)->AsString() : code) + u' ' +
                       cds->FieldByName(u"FirstInPrice"_s)->AsBCD().toCurrency().toString(2) + u'/' +
                       cds->FieldByName(u"InPrice"_s)->AsBCD().toCurrency().toString(2);
        }
        out.sort();
        return out;
    }

    // What a product's stock left in a depot is worth, at cost and assessed, as "cost/assessment".
    QString stockValue(const QString& productId, const QString& depotId) {
        auto cds = admin.InStock(
            u"(ProductId = '%1') and (DepotId = '%2') and (InRemainQuantity > 0)"_s.arg(productId, depotId));
        Currency cost, assessed;
        for (cds->First(); !cds->Eof(); cds->Next()) {
            cost += cds->FieldByName(u"FirstInRemainTotal"_s)->AsBCD().toCurrency();
            assessed += cds->FieldByName(u"InRemainTotal"_s)->AsBCD().toCurrency();
        }
        return cost.toString(2) + u'/' + assessed.toString(2);
    }

    // The sales report's rows of a filter summed: "quantity sales cost/assessed profit/assessed profit".
    QString report(const QString& filter) {
        auto cds = test::openPacket(admin.c.erp.GetSalesStock(admin.id, filter, QString()));
        qint64 quantity = 0;
        Currency sales, cost, assessed, profit, assessedProfit;
        for (cds->First(); !cds->Eof(); cds->Next()) {
            quantity += cds->FieldByName(u"Quantity"_s)->AsInteger();
            sales += cds->FieldByName(u"OutTotal"_s)->AsBCD().toCurrency();
            cost += cds->FieldByName(u"FirstInTotal"_s)->AsBCD().toCurrency();
            assessed += cds->FieldByName(u"InTotal"_s)->AsBCD().toCurrency();
            profit += cds->FieldByName(u"FirstInProfitTotal"_s)->AsBCD().toCurrency();
            assessedProfit += cds->FieldByName(u"InProfitTotal"_s)->AsBCD().toCurrency();
        }
        return QString::number(quantity) + u' ' + sales.toString(2) + u' ' + cost.toString(2) + u'/' +
               assessed.toString(2) + u' ' + profit.toString(2) + u'/' + assessedProfit.toString(2);
    }

    // How many of a product a depot holds.
    qint64 held(const QString& productId, const QString& depotId) {
        auto cds = admin.InStock(
            u"(ProductId = '%1') and (DepotId = '%2') and (InRemainQuantity > 0)"_s.arg(productId, depotId));
        qint64 n = 0;
        for (cds->First(); !cds->Eof(); cds->Next())
            n += cds->FieldByName(u"InRemainQuantity"_s)->AsInteger();
        return n;
    }

    // The issues of a filter as the out-stock list sums them: "quantity out-total cost/assessed".
    QString outStock(const QString& filter) {
        auto cds = admin.OutStock(filter);
        qint64 quantity = 0;
        Currency out, cost, assessed;
        for (cds->First(); !cds->Eof(); cds->Next()) {
            quantity += cds->FieldByName(u"OutQuantity"_s)->AsInteger();
            out += cds->FieldByName(u"OutTotal"_s)->AsBCD().toCurrency();
            cost += cds->FieldByName(u"FirstInTotal"_s)->AsBCD().toCurrency();
            assessed += cds->FieldByName(u"InTotal"_s)->AsBCD().toCurrency();
        }
        return QString::number(quantity) + u' ' + out.toString(2) + u' ' + cost.toString(2) + u'/' +
               assessed.toString(2);
    }

    // What a partner's open lines of a kind ("应收账款", "应付账款") leave, summed by the server.
    Currency open(const QString& balanceType, const QString& partnerId) {
        auto cds = test::openPacket(admin.c.erp.GetIncBalance(admin.id, balanceType,
                                                              u"(PartnerId = '%1')"_s.arg(partnerId),
                                                              u"PartnerId,Sum(IncRemainTotal)"_s));
        return cds->IsEmpty() ? Currency() : cds->FieldByName(u"IncRemainTotal"_s)->AsBCD().toCurrency();
    }

    // A member's sales total and bonus as the overview reads them: "sales/bonus".
    QString member(const QString& memberId) {
        auto cds = test::openPacket(
            admin.c.erp.GetMemberOverView(admin.id, u"(MemberId = '%1')"_s.arg(memberId), QString()));
        return cds->FieldByName(u"SalesTotal"_s)->AsBCD().toCurrency().toString(2) + u'/' +
               cds->FieldByName(u"Bonuse"_s)->AsBCD().toCurrency().toString(2);
    }

    // A price adjustment (成本价调整单, 考核价调整单) of one stock record, saved; its number.
    QString adjust(const QString& billType, qint64 record, const QString& productId,
                   const QString& newPrice) {
        auto cds = test::openPacket(admin.c.erp.GetAlterCost(admin.id, QString()));
        cds->Append();
        BillClient::Set(*cds, u"BillType"_s, billType);
        BillClient::Set(*cds, u"NodeId"_s, dc::RootNodeId);
        BillClient::Set(*cds, u"Handler"_s, dc::Admin);
        BillClient::Set(*cds, u"State"_s, u"未审核"_s);
        cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        TClientDataSet* dtl = BillClient::Lines(*cds, u"AdsAlterCostDtl"_s);
        dtl->Append();
        dtl->FieldByName(u"InStockId"_s)->setAsInteger(int(record));
        BillClient::Set(*dtl, u"ProductId"_s, productId);
        BillClient::Set(*dtl, u"NewPrice"_s, newPrice);
        dtl->Post();
        cds->Post();
        return admin.c.erp.SetAlterCost(admin.id, PackVariant(cds->Delta()));
    }

    Currency bonus(const QString& memberId) {
        auto cds = test::openPacket(
            admin.c.erp.GetMemberOverView(admin.id, u"(MemberId = '%1')"_s.arg(memberId), QString()));
        return cds->FieldByName(u"Bonuse"_s)->AsBCD().toCurrency();
    }

    QString codeOf(const QString& productId) {
        return test::openPacket(
                   admin.c.erp.GetProduct(admin.id, u"(ProductId = '%1')"_s.arg(productId), QString()))
            ->FieldByName(u"ProductCode"_s)
            ->AsString();
    }

    test::DemoServer server;
    BillClient admin;
    bool walkMay; // his rights, given before he signs in
    BillClient walk;
    QString vendor, first, second, phone, otherPhone, part, otherPart;
};

} // namespace

// Each record a purchase makes on approval keeps the line's price as its cost and is assessed at
// that price plus the product's markup of that moment; a product without one is assessed at its
// price. A later change of the markup leaves what was received as it came; un-approving takes the
// records away and approving again assesses at the markup of then. The sales report's 考核金额 and
// 考核毛利 and the member's rebates are read from those assessment prices.
TEST(StockCost, APurchaseIsAssessedAtItsPricePlusTheProductsMarkupOfThatMoment) {
    CostCompany co;
    const QString phone = co.phone, otherPhone = co.otherPhone, part = co.part, otherPart = co.otherPart;
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QString>> markups; // set before the purchase
        std::vector<BillLine> lines;
        QStringList records;
    };
    const Case cases[] = {
        {"no product has a markup",
         {},
         {{otherPhone, u"MK0000000001"_s, 1, u"1500"_s}, {otherPart, QString(), 5, u"8"_s}},
         {u"5 8.00/8.00"_s, u"MK0000000001 1500.00/1500.00"_s}},
        {"a phone and goods without codes with a markup, the others without",
         {{phone, u"50"_s}, {part, u"3"_s}},
         {{phone, u"MK0000000002"_s, 1, u"2000"_s},
          {otherPhone, u"MK0000000003"_s, 1, u"1500"_s},
          {part, QString(), 10, u"24"_s},
          {otherPart, QString(), 2, u"8"_s}},
         {u"10 24.00/27.00"_s, u"2 8.00/8.00"_s, u"MK0000000002 2000.00/2050.00"_s,
          u"MK0000000003 1500.00/1500.00"_s}},
        {"the markup changed between two purchases",
         {{phone, u"80"_s}},
         {{phone, u"MK0000000004"_s, 1, u"2000"_s}, {part, QString(), 4, u"25.5"_s}},
         {u"4 25.50/28.50"_s, u"MK0000000004 2000.00/2080.00"_s}},
    };
    QStringList bills;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (const auto& [product, markup] : k.markups)
            co.setMarkup(product, markup);
        bills << co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor, k.lines);
        EXPECT_EQ(co.records(bills.last()), k.records);
    }
    // Received stock keeps the markup it came with.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(co.records(bills[qsizetype(i)]), cases[i].records) << cases[i].what;

    // Un-approved, the records are gone; approved again, assessed at the markup of then.
    co.admin.c.erp.UnApproveInout(co.admin.id, bills.last());
    EXPECT_EQ(co.records(bills.last()), QStringList());
    EXPECT_EQ(co.stockValue(part, MainDepotId), u"240.00/270.00"_s);
    co.setMarkup(phone, u"100"_s);
    co.admin.c.erp.ApproveInout(co.admin.id, bills.last());
    EXPECT_EQ(co.records(bills.last()), (QStringList{u"4 25.50/28.50"_s, u"MK0000000004 2000.00/2100.00"_s}));
    EXPECT_EQ(co.stockValue(part, MainDepotId), u"342.00/384.00"_s);

    // A member's sale: the phone assessed at 2,050.00 and 4 parts of the first receipt at 27.00.
    co.admin.c.erp.SetProfitRebate(co.admin.id, amount(u"0.01"_s), amount(u"0.005"_s));
    const Currency own = co.bonus(dm::ChildMemberId), shared = co.bonus(dm::KnownMemberId);
    const QString sale =
        CostCompany::till(co.admin, u"零售出库单"_s, dc::RootNodeId, MainDepotId, dm::ChildMemberId,
                          {{phone, u"MK0000000002"_s, 1, u"2300"_s}, {part, QString(), 4, u"30"_s}});
    co.admin.c.erp.ApproveRetail(co.admin.id, sale);
    // 2,420.00 sold: cost 2,096.00, assessed 2,158.00; the assessed profit of 262.00 earns 2.62 and 1.31.
    EXPECT_EQ(co.report(u"(SerialNo = '%1')"_s.arg(sale)), u"5 2420.00 2096.00/2158.00 324.00/262.00"_s);
    EXPECT_EQ(co.bonus(dm::ChildMemberId) - own, amount(u"2.62"_s));
    EXPECT_EQ(co.bonus(dm::KnownMemberId) - shared, amount(u"1.31"_s));
    // A markup changed after the sale changes neither the sale nor the stock.
    co.setMarkup(part, u"9"_s);
    EXPECT_EQ(co.report(u"(SerialNo = '%1')"_s.arg(sale)), u"5 2420.00 2096.00/2158.00 324.00/262.00"_s);
    EXPECT_EQ(co.stockValue(part, MainDepotId), u"246.00/276.00"_s);
}

// Goods without codes come back at what they left with: each return takes back from the issues of
// its scope (the till's of its shop, the wholesale deliveries to its customer), newest first, each
// issue for no more than it sent out less what returns took back of it before, at its cost and
// assessment price, a record per cost. Once everything sold came back the stock is worth what was
// paid for it, and the sales report's net cost is that of the goods still out.
TEST(StockCost, ReturnedGoodsWithoutCodesComeBackAtWhatTheyLeftWith) {
    CostCompany co;
    const QString part = co.part, otherPart = co.otherPart;
    const QString partCode = co.codeOf(part), otherCode = co.codeOf(otherPart);
    // The till's goods: 10 at 24.00 (assessed 26.00), 1 at 100.00 and 5 at 30.00 (markup 10.00).
    co.setMarkup(part, u"2"_s);
    co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor, {{part, QString(), 10, u"24"_s}});
    co.setMarkup(part, u"10"_s);
    co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor, {{part, QString(), 1, u"100"_s}});
    co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor, {{part, QString(), 5, u"30"_s}});
    // The wholesale goods: 6 at 10.00 and 4 at 16.00, no markup.
    co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                   {{otherPart, QString(), 6, u"10"_s}});
    co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                   {{otherPart, QString(), 4, u"16"_s}});
    // The other shop's own goods, sold last: 4 at 60.00 (assessed 70.00).
    co.walk.InOut(u"采购入库单"_s, dc::WalkNodeId, WalkDepotId, co.vendor, {{part, QString(), 4, u"60"_s}});

    const auto sell = [&](BillClient& b, const QString& node, const QString& depot, const QString& member,
                          int quantity, const QString& price) {
        const QString s =
            CostCompany::till(b, u"零售出库单"_s, node, depot, member, {{part, QString(), quantity, price}});
        b.c.erp.ApproveRetail(b.id, s);
        return s;
    };
    // The till: 10 leave at 24.00, then 1 at 100.00, then 3 at 30.00.
    const QString tenAt24 = sell(co.admin, dc::RootNodeId, MainDepotId, dm::ChildMemberId, 10, u"50"_s);
    const QString oneAt100 = sell(co.admin, dc::RootNodeId, MainDepotId, QString(), 1, u"150"_s);
    const QString threeAt30 = sell(co.admin, dc::RootNodeId, MainDepotId, dm::KnownMemberId, 3, u"60"_s);
    sell(co.walk, dc::WalkNodeId, WalkDepotId, QString(), 4, u"80"_s);
    // Wholesale: 5 to the first customer at 10.00; 1 at 10.00 and 2 at 16.00 to the second; 2 at
    // 16.00 to the first.
    co.admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, co.first,
                   {{otherPart, QString(), 5, u"20"_s}});
    co.admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, co.second,
                   {{otherPart, QString(), 3, u"22"_s}});
    co.admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, co.first,
                   {{otherPart, QString(), 2, u"25"_s}});

    enum Kind { Till, WalkTill, Wholesale };
    struct Case {
        const char* what;
        Kind kind;
        QString partner; // of a wholesale return
        int quantity;
        QString price;
        QStringList records; // the return's stock records: quantity cost/assessment
        QString report;      // its rows in the sales report
        QString refusal;
    };
    const Case cases[] = {
        {"part of the newest till issue",
         Till,
         {},
         2,
         u"60"_s,
         {u"2 30.00/40.00"_s},
         u"-2 -120.00 -60.00/-80.00 -60.00/-40.00"_s},
        {"the rest of it and two older issues",
         Till,
         {},
         3,
         u"55"_s,
         {u"1 100.00/110.00"_s, u"1 24.00/26.00"_s, u"1 30.00/40.00"_s},
         u"-3 -165.00 -154.00/-176.00 -11.00/11.00"_s},
        {"the rest of the oldest",
         Till,
         {},
         9,
         u"50"_s,
         {u"9 24.00/26.00"_s},
         u"-9 -450.00 -216.00/-234.00 -234.00/-216.00"_s},
        {"nothing left out at this shop, whatever the other shop sold",
         Till,
         {},
         1,
         u"50"_s,
         {},
         {},
         u"商品 %1 的退货数量超过了零售出库的数量：可退 0，退货 1"_s.arg(partCode)},
        {"the other shop's own sale",
         WalkTill,
         {},
         1,
         u"80"_s,
         {u"1 60.00/70.00"_s},
         u"-1 -80.00 -60.00/-70.00 -20.00/-10.00"_s},
        {"a customer's two deliveries at two costs",
         Wholesale,
         co.first,
         3,
         u"20"_s,
         {u"1 10.00/10.00"_s, u"2 16.00/16.00"_s},
         u"-3 -60.00 -42.00/-42.00 -18.00/-18.00"_s},
        {"the other customer's delivery of two records, the newest first",
         Wholesale,
         co.second,
         2,
         u"22"_s,
         {u"2 16.00/16.00"_s},
         u"-2 -44.00 -32.00/-32.00 -12.00/-12.00"_s},
        {"the rest of the first customer's",
         Wholesale,
         co.first,
         4,
         u"20"_s,
         {u"4 10.00/10.00"_s},
         u"-4 -80.00 -40.00/-40.00 -40.00/-40.00"_s},
        {"more than the other customer still has",
         Wholesale,
         co.second,
         2,
         u"22"_s,
         {},
         {},
         u"商品 %1 的退货数量超过了批发给该往来单位的数量：可退 1，退货 2"_s.arg(otherCode)},
    };
    QString spanning;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QString bill;
        QString fault;
        if (k.kind == Wholesale) {
            bill = co.admin.InOut(u"批发退货入库单"_s, dc::RootNodeId, MainDepotId, k.partner,
                                  {{otherPart, QString(), k.quantity, k.price}}, false);
            fault = faultText([&] { co.admin.c.erp.ApproveInout(co.admin.id, bill); });
        } else {
            BillClient& b = k.kind == Till ? co.admin : co.walk;
            bill = CostCompany::till(b, u"零售退货入库单"_s, k.kind == Till ? dc::RootNodeId : dc::WalkNodeId,
                                     k.kind == Till ? MainDepotId : WalkDepotId, QString(),
                                     {{part, QString(), k.quantity, k.price}});
            fault = faultText([&] { b.c.erp.ApproveRetail(b.id, bill); });
        }
        EXPECT_EQ(fault, k.refusal.isEmpty() ? GoesThrough : k.refusal);
        EXPECT_EQ(co.records(bill), k.records);
        if (!k.report.isEmpty()) {
            EXPECT_EQ(co.report(u"(SerialNo = '%1')"_s.arg(bill)), k.report);
        }
        if (k.records.size() == 3) spanning = bill;
    }

    // Everything the till sold is back: the stock is worth what was paid for it, and the report
    // nets to nothing sold. The first customer has everything back, the second keeps 1 at 10.00.
    EXPECT_EQ(co.stockValue(part, MainDepotId), u"490.00/570.00"_s);
    EXPECT_EQ(co.report(u"(ProductCode = '%1') and (NodeId = '%2')"_s.arg(partCode, dc::RootNodeId)),
              u"0 95.00 0.00/0.00 95.00/95.00"_s);
    EXPECT_EQ(co.stockValue(part, WalkDepotId), u"60.00/70.00"_s);
    EXPECT_EQ(co.stockValue(otherPart, MainDepotId), u"114.00/114.00"_s);
    EXPECT_EQ(co.report(u"(ProductCode = '%1')"_s.arg(otherCode)), u"1 32.00 10.00/10.00 22.00/22.00"_s);

    // A return un-approved and approved again makes the same records; a sale a return took back
    // from is not un-approved while no other issue of its cost can stand for it.
    ASSERT_FALSE(spanning.isEmpty());
    co.admin.c.erp.UnApproveRetail(co.admin.id, spanning);
    EXPECT_EQ(co.records(spanning), QStringList());
    co.admin.c.erp.ApproveRetail(co.admin.id, spanning);
    EXPECT_EQ(co.records(spanning),
              (QStringList{u"1 100.00/110.00"_s, u"1 24.00/26.00"_s, u"1 30.00/40.00"_s}));
    for (const QString& sale : {tenAt24, oneAt100, threeAt30})
        EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveRetail(co.admin.id, sale); }),
                  u"商品 %1 已经有零售退货，不能反审核"_s.arg(partCode));
    EXPECT_EQ(co.stockValue(part, MainDepotId), u"490.00/570.00"_s);
}

// An issue that returns took back goods from is un-approved only where another issue of the same
// kind and scope that left at the same cost, assessment price and first receipt has room for what
// they took back; the returned records keep their cost, and everything still adds up.
TEST(StockCost, AnIssueAReturnTookBackFromGoesOnlyWhereAnotherOfItsCostStandsForIt) {
    CostCompany co;
    const QString part = co.part, partCode = co.codeOf(part);
    // 5 at 20.00 assessed at 20.00, then 5 at 20.00 assessed at 25.00.
    co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor, {{part, QString(), 5, u"20"_s}});
    co.setMarkup(part, u"5"_s);
    co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor, {{part, QString(), 5, u"20"_s}});
    const auto till = [&](const QString& billType, int quantity, const QString& price) {
        const QString s = CostCompany::till(co.admin, billType, dc::RootNodeId, MainDepotId, QString(),
                                            {{part, QString(), quantity, price}});
        co.admin.c.erp.ApproveRetail(co.admin.id, s);
        return s;
    };
    const QString first = till(u"零售出库单"_s, 5, u"30"_s);
    const QString back = till(u"零售退货入库单"_s, 2, u"30"_s);
    EXPECT_EQ(co.records(back), QStringList{u"2 20.00/20.00"_s});
    // Four leave from the second receipt: the stock would allow the first sale's un-approval, but
    // what the return took back left at another assessment price.
    till(u"零售出库单"_s, 4, u"30"_s);
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveRetail(co.admin.id, first); }),
              u"商品 %1 已经有零售退货，不能反审核"_s.arg(partCode));
    // Three more leave: the second receipt's last, and the two that came back, with the first
    // receipt's prices: they stand for the return, and the first sale goes.
    const QString third = till(u"零售出库单"_s, 3, u"30"_s);
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveRetail(co.admin.id, first); }), GoesThrough);
    EXPECT_EQ(co.stockValue(part, MainDepotId), u"100.00/100.00"_s);
    // 7 out: 5 at 20.00/25.00 and 2 at 20.00/20.00, the return of 2 at 20.00/20.00 against them.
    EXPECT_EQ(co.report(u"(ProductCode = '%1')"_s.arg(partCode)), u"5 150.00 100.00/125.00 50.00/25.00"_s);
    // The return now holds the third sale.
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveRetail(co.admin.id, third); }),
              u"商品 %1 已经有零售退货，不能反审核"_s.arg(partCode));
}

// Returns approved before it was kept which issue they took back get it on the upgrade: each
// counts against the issues of its scope made by then, newest first, so that a later return takes
// back the goods still out, not those that came back already, nor does an issue made after a
// return stand for it.
TEST(StockCost, ReturnsApprovedBeforeTheirIssuesWereKeptGetThemOnTheUpgrade) {
    CostCompany co;
    const QString part = co.part;
    for (const QString& price : {u"24"_s, u"100"_s, u"30"_s})
        co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                       {{part, QString(), price == u"24" ? 10 : 1, price}});
    const auto till = [&](const QString& billType, int quantity) {
        const QString s = CostCompany::till(co.admin, billType, dc::RootNodeId, MainDepotId, QString(),
                                            {{part, QString(), quantity, u"120"_s}});
        co.admin.c.erp.ApproveRetail(co.admin.id, s);
        return s;
    };
    till(u"零售出库单"_s, 10);                           // 10 at 24.00
    till(u"零售出库单"_s, 1);                            // 1 at 100.00
    const QString before = till(u"零售退货入库单"_s, 1); // back at 100.00
    till(u"零售出库单"_s, 1);                            // 1 at 30.00, made after it
    server::ServerDb& db = co.server->db();
    db.exec(u"DELETE FROM StockReturnTake"_s);
    server::stock_book::LinkStoredReturns(db);
    EXPECT_EQ(co.records(before), QStringList{u"1 100.00/100.00"_s});
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM StockReturnTake t JOIN StockOut o ON o.Id = t.OutId "
                        "JOIN StockIn i ON i.Id = o.InId WHERE i.FirstInPrice = 1000000"_s)
                  .toInt(),
              1);
    // The sale made after it is still out, then the oldest.
    EXPECT_EQ(co.records(till(u"零售退货入库单"_s, 3)),
              (QStringList{u"1 30.00/30.00"_s, u"2 24.00/24.00"_s}));
    // Run again, it links nothing twice.
    server::stock_book::LinkStoredReturns(db);
    EXPECT_EQ(db.scalar(u"SELECT SUM(Quantity) FROM StockReturnTake"_s).toInt(), 4);
}

// A wholesale return takes back from a customer's deliveries at several costs; a delivery it took
// back from is un-approved only where another delivery to him of the same cost stands for it, and
// the customer's receivables, the stock and the sales report follow each step.
TEST(StockCost, ADeliveryAReturnTookBackFromGoesOnlyWhereAnotherOfItsCostStandsForIt) {
    CostCompany co;
    const QString p = co.otherPart;
    const QString held = u"商品 %1 已经有批发退货，不能反审核"_s.arg(co.codeOf(p));
    co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor, {{p, QString(), 6, u"10"_s}});
    co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor, {{p, QString(), 4, u"16"_s}});
    const auto deliver = [&](int quantity, const QString& price) {
        return co.admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, co.first,
                              {{p, QString(), quantity, price}});
    };
    const auto unapprove = [&](const QString& bill) {
        return faultText([&] { co.admin.c.erp.UnApproveInout(co.admin.id, bill); });
    };
    // 5 at 10.00; 1 at 10.00 and 2 at 16.00; the return of 4 takes the second delivery and 1 of the first.
    const QString first = deliver(5, u"20"_s), second = deliver(3, u"25"_s);
    const QString back = co.admin.InOut(u"批发退货入库单"_s, dc::RootNodeId, MainDepotId, co.first,
                                        {{p, QString(), 4, u"22"_s}});
    EXPECT_EQ(co.records(back), (QStringList{u"2 10.00/10.00"_s, u"2 16.00/16.00"_s}));
    EXPECT_EQ(co.report(u"(SerialNo = '%1')"_s.arg(back)), u"-4 -88.00 -52.00/-52.00 -36.00/-36.00"_s);
    EXPECT_EQ(co.open(u"应收账款"_s, co.first), amount(u"87"_s));
    EXPECT_EQ(co.stockValue(p, MainDepotId), u"84.00/84.00"_s);
    EXPECT_EQ(unapprove(second), held);
    EXPECT_EQ(unapprove(first), held);
    // A third delivery of the 16.00 goods stands for the second, which then goes; the first stays
    // held by what the return took of it.
    const QString third = deliver(2, u"25"_s);
    EXPECT_EQ(co.outStock(u"(OutSerialNo = '%1')"_s.arg(third)), u"2 50.00 32.00/32.00"_s);
    EXPECT_EQ(unapprove(second), GoesThrough);
    EXPECT_EQ(co.stockValue(p, MainDepotId), u"94.00/94.00"_s);
    EXPECT_EQ(co.report(u"(PartnerName = '成本批发商甲')"_s), u"3 62.00 30.00/30.00 32.00/32.00"_s);
    EXPECT_EQ(co.open(u"应收账款"_s, co.first), amount(u"62"_s));
    EXPECT_EQ(unapprove(first), held);
    EXPECT_EQ(unapprove(third), held);
    // The return undone, the deliveries go, and the stock is what was bought.
    EXPECT_EQ(unapprove(back), GoesThrough);
    EXPECT_EQ(unapprove(third), GoesThrough);
    EXPECT_EQ(unapprove(first), GoesThrough);
    EXPECT_EQ(co.stockValue(p, MainDepotId), u"124.00/124.00"_s);
    EXPECT_EQ(co.open(u"应收账款"_s, co.first), Currency());
}

// Marked-up stock sent back to the supplier leaves at its cost and assessment price, whatever the
// markup is by then; what is owed to the supplier moves by the bill's prices.
TEST(StockCost, APurchaseReturnOfMarkedUpStockLeavesAtItsCostAndAssessmentPrice) {
    CostCompany co;
    co.setMarkup(co.phone, u"50"_s);
    co.setMarkup(co.part, u"3"_s);
    const QString in = co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                                      {{co.phone, u"MR0000000001"_s, 1, u"2000"_s},
                                       {co.phone, u"MR0000000002"_s, 1, u"2000"_s},
                                       {co.part, QString(), 10, u"24"_s}});
    EXPECT_EQ(co.open(u"应付账款"_s, co.vendor), amount(u"4240"_s));
    const QString back =
        co.admin.InOut(u"采购退货出库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                       {{co.phone, u"MR0000000001"_s, 1, u"2000"_s}, {co.part, QString(), 4, u"24"_s}});
    const auto leftAsBought = [&] {
        EXPECT_EQ(co.open(u"应付账款"_s, co.vendor), amount(u"2144"_s));
        EXPECT_EQ(co.stockValue(co.part, MainDepotId), u"144.00/162.00"_s);
        EXPECT_EQ(co.stockValue(co.phone, MainDepotId), u"2000.00/2050.00"_s);
        EXPECT_EQ(co.outStock(u"(OutSerialNo = '%1')"_s.arg(back)), u"5 2096.00 2096.00/2158.00"_s);
    };
    leftAsBought();
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveInout(co.admin.id, in); }),
              u"唯一码 {MR0000000001} 已经出库，不能反审核"_s);
    co.admin.c.erp.UnApproveInout(co.admin.id, back);
    EXPECT_EQ(co.stockValue(co.part, MainDepotId), u"240.00/270.00"_s);
    EXPECT_EQ(co.open(u"应付账款"_s, co.vendor), amount(u"4240"_s));
    // A markup changed since moves nothing on the way out either.
    co.setMarkup(co.part, u"7"_s);
    co.admin.c.erp.ApproveInout(co.admin.id, back);
    leftAsBought();
}

// An assessment adjustment of marked-up stock starts from the marked-up price; what is sold of it
// afterwards is assessed, rebated and reported at the adjusted price, comes back at it, and each
// step undoes exactly.
TEST(StockCost, AnAssessmentAdjustmentOfMarkedUpStockStartsFromItsMarkedUpPrice) {
    CostCompany co;
    co.setMarkup(co.phone, u"50"_s);
    co.setMarkup(co.part, u"3"_s);
    const QString in =
        co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                       {{co.phone, u"MA0000000001"_s, 1, u"2000"_s}, {co.part, QString(), 10, u"24"_s}});
    const auto recordOf = [&](const QString& filter) {
        return co.admin.InStock(filter + u" and (InSerialNo = '%1')"_s.arg(in))
            ->FieldByName(u"Id"_s)
            ->AsInteger();
    };
    const QString phoneBill =
        co.adjust(u"考核价调整单"_s, recordOf(u"(UniqueCode = 'MA0000000001')"_s), co.phone, u"2100"_s);
    const QString partBill =
        co.adjust(u"考核价调整单"_s, recordOf(u"(ProductId = '%1')"_s.arg(co.part)), co.part, u"25"_s);
    struct Stored {
        QString bill, oldPrice, total;
    };
    for (const Stored& k :
         {Stored{phoneBill, u"2050.00"_s, u"50.00"_s}, Stored{partBill, u"27.00"_s, u"-20.00"_s}}) {
        auto stored = test::openPacket(co.admin.c.erp.GetAlterCost(co.admin.id, k.bill));
        EXPECT_EQ(BillClient::Lines(*stored, u"AdsAlterCostDtl"_s)
                      ->FieldByName(u"OldPrice"_s)
                      ->AsBCD()
                      .toCurrency()
                      .toString(2),
                  k.oldPrice);
        EXPECT_EQ(stored->FieldByName(u"Total"_s)->AsBCD().toCurrency().toString(2), k.total);
        co.admin.c.erp.ApproveAlterCost(co.admin.id, k.bill);
    }
    EXPECT_EQ(co.stockValue(co.phone, MainDepotId), u"2000.00/2100.00"_s);
    EXPECT_EQ(co.stockValue(co.part, MainDepotId), u"240.00/250.00"_s);

    co.admin.c.erp.SetProfitRebate(co.admin.id, amount(u"0.01"_s), amount(u"0.005"_s));
    const QString before = co.member(dm::ChildMemberId);
    const std::vector<BillLine> lines{{co.phone, u"MA0000000001"_s, 1, u"2300"_s},
                                      {co.part, QString(), 4, u"30"_s}};
    const QString sale =
        CostCompany::till(co.admin, u"零售出库单"_s, dc::RootNodeId, MainDepotId, dm::ChildMemberId, lines);
    co.admin.c.erp.ApproveRetail(co.admin.id, sale);
    // 2,420.00 sold, cost 2,096.00, assessed 2,200.00: 220.00 of assessed profit earns 2.20 (2.00 of
    // it the phone's).
    EXPECT_EQ(co.report(u"(SerialNo = '%1')"_s.arg(sale)), u"5 2420.00 2096.00/2200.00 324.00/220.00"_s);
    EXPECT_EQ(co.bonus(dm::ChildMemberId) - *Currency::fromString(before.section(u'/', 1)), amount(u"2.2"_s));
    // Back on a walk-in return: the phone's rebate and price come off its buyer; the goods come
    // back at the adjusted prices.
    const QString back =
        CostCompany::till(co.admin, u"零售退货入库单"_s, dc::RootNodeId, MainDepotId, QString(), lines);
    co.admin.c.erp.ApproveRetail(co.admin.id, back);
    EXPECT_EQ(co.records(back), (QStringList{u"4 24.00/25.00"_s, u"MA0000000001 2000.00/2100.00"_s}));
    const auto moved = [&] {
        const QString now = co.member(dm::ChildMemberId);
        return (*Currency::fromString(now.section(u'/', 0, 0)) -
                *Currency::fromString(before.section(u'/', 0, 0)))
                   .toString(2) +
               u'/' +
               (*Currency::fromString(now.section(u'/', 1)) - *Currency::fromString(before.section(u'/', 1)))
                   .toString(2);
    };
    EXPECT_EQ(moved(), u"120.00/0.20"_s);
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveAlterCost(co.admin.id, phoneBill); }),
              u"唯一码 {MA0000000001} 已经出库，不能反审核"_s);
    for (const QString& bill : {back, sale})
        co.admin.c.erp.UnApproveRetail(co.admin.id, bill);
    for (const QString& bill : {phoneBill, partBill})
        co.admin.c.erp.UnApproveAlterCost(co.admin.id, bill);
    EXPECT_EQ(co.stockValue(co.phone, MainDepotId), u"2000.00/2050.00"_s);
    EXPECT_EQ(co.stockValue(co.part, MainDepotId), u"240.00/270.00"_s);
    EXPECT_EQ(co.member(dm::ChildMemberId), before);
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveInout(co.admin.id, in); }), GoesThrough);
}

// A phone sold at the head office to a member, dated two days ahead, comes back today at the other
// shop on a bill naming his introducer: it comes back at the cost it left with, the buyer and his
// introducer give back what the sale earned them and the buyer his sales total, the introducer's
// own total is not touched; the sale stays while the return holds the phone, and un-approving the
// return gives everything back.
TEST(StockCost, ACodeSoldAtOneShopComesBackAtTheOtherBeforeItsSaleDate) {
    CostCompany co;
    co.admin.c.erp.SetProfitRebate(co.admin.id, amount(u"0.01"_s), amount(u"0.005"_s));
    co.setMarkup(co.phone, u"100"_s);
    co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                   {{co.phone, u"XS0000000001"_s, 1, u"2000"_s}});
    const QString buyer = co.member(dm::ChildMemberId), introducer = co.member(dm::KnownMemberId);
    const std::vector<BillLine> phone{{co.phone, u"XS0000000001"_s, 1, u"2600"_s}};
    const QString sale = CostCompany::till(co.admin, u"零售出库单"_s, dc::RootNodeId, MainDepotId,
                                           dm::ChildMemberId, phone, QDate::currentDate().addDays(2));
    co.admin.c.erp.ApproveRetail(co.admin.id, sale);
    // 500.00 of assessed profit: 5.00 and 2.50.
    const QString sold = co.member(dm::ChildMemberId), shared = co.member(dm::KnownMemberId);
    EXPECT_EQ(co.bonus(dm::ChildMemberId) - *Currency::fromString(buyer.section(u'/', 1)), amount(u"5"_s));
    EXPECT_EQ(co.bonus(dm::KnownMemberId) - *Currency::fromString(introducer.section(u'/', 1)),
              amount(u"2.5"_s));
    const QString back = CostCompany::till(co.walk, u"零售退货入库单"_s, dc::WalkNodeId, WalkDepotId,
                                           dm::KnownMemberId, phone);
    EXPECT_EQ(faultText([&] { co.walk.c.erp.ApproveRetail(co.walk.id, back); }), GoesThrough);
    EXPECT_EQ(co.records(back), QStringList{u"XS0000000001 2000.00/2100.00"_s});
    EXPECT_EQ(co.member(dm::ChildMemberId), buyer);
    EXPECT_EQ(co.member(dm::KnownMemberId), introducer);
    EXPECT_EQ(co.report(u"(SerialNo = '%1')"_s.arg(back)),
              u"-1 -2600.00 -2000.00/-2100.00 -600.00/-500.00"_s);
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveRetail(co.admin.id, sale); }),
              u"唯一码 {XS0000000001} 已经重新入库，不能反审核"_s);
    co.walk.c.erp.UnApproveRetail(co.walk.id, back);
    EXPECT_EQ(co.member(dm::ChildMemberId), sold);
    EXPECT_EQ(co.member(dm::KnownMemberId), shared);
}

// A varied history of both shops, dated either side of today at the head office: purchases at
// changing markups, till sales and returns of phones and goods without codes to three members and
// walk-in customers (a code coming back on a bill naming anyone), deliveries to two customers and
// their returns, price adjustments, goods sent back to the supplier, returns un-approved, and bills
// un-approved and approved again. After every step no sales total is below zero and whatever a
// shop or customer has nothing left of nets to no cost; un-approving and approving again leaves the
// stock and the open balances as they were. Once everything sold or delivered is back, each
// member's sales total and bonus are what they were, and the sales report nets to no cost.
TEST(StockCost, AVariedHistoryNetsToNothingOnceEverythingIsBack) {
    for (const quint64 seed : {7919ULL, 55439ULL}) {
        SCOPED_TRACE(seed);
        CostCompany co;
        // Below the demo's floors too: the shop's user holds the right.
        co.server->db().exec(
            u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, "
            "CanBrowse, CanModify, CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) "
            "VALUES (?, ?, '最低价', 1, 1, 1, 1, 1, 1, 1)"_s,
            {dc::CompanyCode, dc::ShopAssistant});
        co.admin.c.erp.SetProfitRebate(co.admin.id, amount(u"0.03"_s), amount(u"0.01"_s));
        const QString memberB = u"{C1000000-0000-4000-8000-000000000007}"_s;
        const QString memberC = u"{C1000000-0000-4000-8000-000000000011}"_s;
        const QStringList buyers{dm::ChildMemberId, memberB, memberC, QString()};
        const QStringList watched{dm::ChildMemberId, memberB, memberC, dm::KnownMemberId};
        const QStringList phones{co.phone, co.otherPhone}, parts{co.part, co.otherPart};
        const QStringList customers{co.first, co.second};
        const QStringList customerNames{u"成本批发商甲"_s, u"成本批发商乙"_s};
        struct Shop {
            BillClient* who;
            QString node, depot;
        };
        const Shop shops[] = {{&co.admin, dc::RootNodeId, MainDepotId},
                              {&co.walk, dc::WalkNodeId, WalkDepotId}};
        const auto members = [&] {
            QStringList out;
            for (const QString& m : watched)
                out << co.member(m);
            return out;
        };
        const QStringList before = members();
        const auto heldAndOwed = [&] {
            QStringList out;
            for (const Shop& s : shops)
                for (const QString& p : phones + parts)
                    out << QString::number(co.held(p, s.depot));
            for (const QString& c : customers)
                out << co.open(u"应收账款"_s, c).toString(2);
            out << co.open(u"应付账款"_s, co.vendor).toString(2);
            return out;
        };
        const auto netsToNothing = [&](const std::string& when) {
            for (const Shop& s : shops)
                for (const QString& p : parts) {
                    const QString r = co.report(
                        u"(NodeId = '%1') and (ProductCode = '%2') and (BillType Like '零售%%')"_s.arg(
                            s.node, co.codeOf(p)));
                    if (r.startsWith(u"0 "_s)) {
                        EXPECT_TRUE(r.contains(u" 0.00/0.00 "_s)) << when << ' ' << r.toStdString();
                    }
                }
            for (const QString& c : customerNames)
                for (const QString& p : parts) {
                    const QString r =
                        co.report(u"(PartnerName = '%1') and (ProductCode = '%2')"_s.arg(c, co.codeOf(p)));
                    if (r.startsWith(u"0 "_s)) {
                        EXPECT_TRUE(r.contains(u" 0.00/0.00 "_s)) << when << ' ' << r.toStdString();
                    }
                }
            for (const QString& m : watched)
                EXPECT_FALSE(co.member(m).startsWith(u'-')) << when;
        };
        const auto codesIn = [&](const QString& depot) {
            std::vector<std::pair<QString, QString>> out;
            auto cds = co.admin.InStock(
                u"(InRemainQuantity > 0) and (DepotId = '%1') and (UniqueCode Like 'VH%%')"_s.arg(depot));
            for (cds->First(); !cds->Eof(); cds->Next())
                out.emplace_back(cds->FieldByName(u"ProductId"_s)->AsString(),
                                 cds->FieldByName(u"UniqueCode"_s)->AsString());
            return out;
        };

        quint64 state = seed;
        const auto next = [&](int n) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return int((state >> 33) % quint64(n));
        };
        const auto price = [&](int from, int span) { return QString::number(from + next(span)); };
        int codes = 0;
        QStringList again; // approved sales, returns and deliveries: "kind serial"
        std::map<QString, QString> soldTo, productOf, deliveredTo; // by code
        std::map<QString, int> tillOut;                            // shop|product|member: net sold
        std::map<QString, int> delivered;                          // customer|product: net delivered
        std::map<QString, std::function<bool()>> undo;             // a return: un-approves it
        const auto key = [](const QString& a, const QString& b, const QString& c = QString()) {
            return a + u'|' + b + u'|' + c;
        };
        for (int step = 0; step < 160; ++step) {
            const int op = next(100);
            const Shop& shop = shops[size_t(next(2))];
            const QDate day = QDate::currentDate().addDays(shop.node == dc::RootNodeId ? next(7) - 3 : 0);
            std::string what;
            if (op < 18) {
                what = "purchase";
                if (next(3) == 0) co.setMarkup((phones + parts)[next(4)], price(1, 30));
                std::vector<BillLine> lines{{parts[next(2)], QString(), 2 + next(6), price(10, 30)}};
                const QString phone = phones[next(2)];
                for (int k = 0, n = next(3); k < n; ++k) {
                    const QString code = u"VH%1"_s.arg(++codes, 4, 10, QLatin1Char('0'));
                    productOf[code] = phone;
                    lines.push_back({phone, code, 1, price(1000, 500)});
                }
                shop.who->InOut(u"采购入库单"_s, shop.node, shop.depot, co.vendor, lines);
            } else if (op < 45) {
                what = "sale";
                const QString m = buyers[next(4)];
                std::vector<BillLine> lines;
                const auto inStock = codesIn(shop.depot);
                QString code;
                if (!inStock.empty() && next(2) == 0) {
                    code = inStock[size_t(next(int(inStock.size())))].second;
                    lines.push_back({productOf[code], code, 1, price(1200, 800)});
                }
                const QString p = parts[next(2)];
                const qint64 have = co.held(p, shop.depot);
                const int q = have > 0 ? 1 + next(int(std::min<qint64>(have, 4))) : 0;
                if (q > 0) lines.push_back({p, QString(), q, price(15, 40)});
                if (lines.empty()) continue;
                const QString s =
                    CostCompany::till(*shop.who, u"零售出库单"_s, shop.node, shop.depot, m, lines, day);
                ASSERT_EQ(faultText([&] { shop.who->c.erp.ApproveRetail(shop.who->id, s); }), GoesThrough)
                    << step;
                again << u"till "_s + s;
                if (!code.isEmpty()) soldTo[code] = m;
                tillOut[key(shop.node, p, m)] += q;
            } else if (op < 62) {
                // Paid back at least what the goods sold for, so their buyers' totals come back whole.
                what = "till return";
                const QString m = buyers[next(4)];
                std::vector<BillLine> lines;
                QString code;
                if (!soldTo.empty() && next(2) == 0) {
                    code = std::next(soldTo.begin(), next(int(soldTo.size())))->first;
                    lines.push_back({productOf[code], code, 1, price(2000, 1000)});
                }
                const QString p = parts[next(2)];
                const int have = tillOut[key(shop.node, p, m)];
                const int q = have > 0 ? 1 + next(have) : 0;
                if (q > 0) lines.push_back({p, QString(), q, price(55, 50)});
                if (lines.empty()) continue;
                const QString s =
                    CostCompany::till(*shop.who, u"零售退货入库单"_s, shop.node, shop.depot, m, lines, day);
                ASSERT_EQ(faultText([&] { shop.who->c.erp.ApproveRetail(shop.who->id, s); }), GoesThrough)
                    << step;
                again << u"till "_s + s;
                const QString buyer = code.isEmpty() ? QString() : soldTo[code];
                if (!code.isEmpty()) soldTo.erase(code);
                tillOut[key(shop.node, p, m)] -= q;
                undo[s] = [&, who = shop.who, code, buyer, k = key(shop.node, p, m), q, s] {
                    if (faultText([&] { who->c.erp.UnApproveRetail(who->id, s); }) != GoesThrough)
                        return false;
                    if (!code.isEmpty()) soldTo[code] = buyer;
                    tillOut[k] += q;
                    return true;
                };
            } else if (op < 72) {
                what = "delivery";
                const QString c = customers[next(2)];
                std::vector<BillLine> lines;
                const auto inStock = codesIn(MainDepotId);
                QString code;
                if (!inStock.empty() && next(2) == 0) {
                    code = inStock[size_t(next(int(inStock.size())))].second;
                    lines.push_back({productOf[code], code, 1, price(1100, 600)});
                }
                const QString p = parts[next(2)];
                const qint64 have = co.held(p, MainDepotId);
                const int q = have > 0 ? 1 + next(int(std::min<qint64>(have, 5))) : 0;
                if (q > 0) lines.push_back({p, QString(), q, price(12, 30)});
                if (lines.empty()) continue;
                again << u"inout "_s + co.admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, c, lines,
                                                      true, day);
                if (!code.isEmpty()) deliveredTo[code] = c;
                delivered[key(c, p)] += q;
            } else if (op < 80) {
                what = "wholesale return";
                const QString c = customers[next(2)];
                std::vector<BillLine> lines;
                QString code;
                for (const auto& [k, v] : deliveredTo)
                    if (v == c && next(2) == 0) {
                        code = k;
                        break;
                    }
                if (!code.isEmpty()) lines.push_back({productOf[code], code, 1, price(1000, 600)});
                const QString p = parts[next(2)];
                const int have = delivered[key(c, p)];
                const int q = have > 0 ? 1 + next(have) : 0;
                if (q > 0) lines.push_back({p, QString(), q, price(12, 30)});
                if (lines.empty()) continue;
                const QString s =
                    co.admin.InOut(u"批发退货入库单"_s, dc::RootNodeId, MainDepotId, c, lines, false, day);
                ASSERT_EQ(faultText([&] { co.admin.c.erp.ApproveInout(co.admin.id, s); }), GoesThrough)
                    << step;
                again << u"inout "_s + s;
                if (!code.isEmpty()) deliveredTo.erase(code);
                delivered[key(c, p)] -= q;
                undo[s] = [&, code, c, k = key(c, p), q, s] {
                    if (faultText([&] { co.admin.c.erp.UnApproveInout(co.admin.id, s); }) != GoesThrough)
                        return false;
                    if (!code.isEmpty()) deliveredTo[code] = c;
                    delivered[k] += q;
                    return true;
                };
            } else if (op < 84) {
                what = "adjustment";
                auto cds =
                    co.admin.InStock(u"(InRemainQuantity > 0) and (DepotId = '%1')"_s.arg(MainDepotId));
                if (cds->RecordCount() == 0) continue;
                cds->First();
                for (int k = next(cds->RecordCount()); k > 0; --k)
                    cds->Next();
                // Goods are re-priced from a day they were in stock.
                if (cds->FieldByName(u"InBillDate"_s)->AsDateTime().date() > QDate::currentDate()) continue;
                const bool cost = next(2) == 0;
                const QString s = co.adjust(
                    cost ? u"成本价调整单"_s : u"考核价调整单"_s, cds->FieldByName(u"Id"_s)->AsInteger(),
                    cds->FieldByName(u"ProductId"_s)->AsString(),
                    (cds->FieldByName(cost ? u"FirstInPrice"_s : u"InPrice"_s)->AsBCD().toCurrency() +
                     Currency::fromInt(1 + next(9)))
                        .toString(2));
                co.admin.c.erp.ApproveAlterCost(co.admin.id, s);
            } else if (op < 88) {
                what = "purchase return";
                const QString p = parts[next(2)];
                const qint64 have = co.held(p, MainDepotId);
                if (have == 0) continue;
                co.admin.InOut(u"采购退货出库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                               {{p, QString(), 1 + next(int(std::min<qint64>(have, 3))), price(10, 30)}},
                               true, day);
            } else if (op < 92) {
                what = "return undone";
                if (undo.empty()) continue;
                const auto it = std::next(undo.begin(), next(int(undo.size())));
                if (!it->second()) continue;
                again.removeAll(u"till "_s + it->first);
                again.removeAll(u"inout "_s + it->first);
                undo.erase(it);
            } else {
                // A purchase approved again is assessed at the markup of then: not among these.
                what = "again";
                if (again.isEmpty()) continue;
                const QStringList bill = again[next(int(again.size()))].split(u' ');
                const bool till = bill[0] == u"till";
                BillClient* who = &co.admin;
                if (till && test::openPacket(co.admin.c.erp.GetRetail(co.admin.id, bill[1]))
                                    ->FieldByName(u"NodeId"_s)
                                    ->AsString()
                                    .compare(dc::WalkNodeId, Qt::CaseInsensitive) == 0)
                    who = &co.walk;
                const QStringList held = heldAndOwed();
                if (faultText([&] {
                        till ? who->c.erp.UnApproveRetail(who->id, bill[1])
                             : who->c.erp.UnApproveInout(who->id, bill[1]);
                    }) != GoesThrough)
                    continue;
                ASSERT_EQ(faultText([&] {
                              till ? who->c.erp.ApproveRetail(who->id, bill[1])
                                   : who->c.erp.ApproveInout(who->id, bill[1]);
                          }),
                          GoesThrough)
                    << step << ' ' << bill[1].toStdString();
                EXPECT_EQ(heldAndOwed(), held) << step << ' ' << bill[1].toStdString();
            }
            netsToNothing(std::to_string(step) + ' ' + what);
            if (HasFatalFailure()) return;
        }

        // Everything comes back, paid back at least what it sold for.
        for (const auto& [code, m] : soldTo) {
            const QString s = CostCompany::till(co.admin, u"零售退货入库单"_s, dc::RootNodeId, MainDepotId,
                                                QString(), {{productOf[code], code, 1, u"3000"_s}});
            EXPECT_EQ(faultText([&] { co.admin.c.erp.ApproveRetail(co.admin.id, s); }), GoesThrough)
                << code.toStdString();
        }
        for (const auto& [k, q] : tillOut) {
            if (q == 0) continue;
            const QStringList f = k.split(u'|');
            const Shop& s = f[0] == dc::RootNodeId ? shops[0] : shops[1];
            const QString r = CostCompany::till(*s.who, u"零售退货入库单"_s, s.node, s.depot, f[2],
                                                {{f[1], QString(), q, u"100"_s}});
            EXPECT_EQ(faultText([&] { s.who->c.erp.ApproveRetail(s.who->id, r); }), GoesThrough)
                << k.toStdString();
        }
        for (const auto& [code, c] : deliveredTo)
            co.admin.InOut(u"批发退货入库单"_s, dc::RootNodeId, MainDepotId, c,
                           {{productOf[code], code, 1, u"1000"_s}});
        for (const auto& [k, q] : delivered)
            if (q > 0)
                co.admin.InOut(u"批发退货入库单"_s, dc::RootNodeId, MainDepotId, k.section(u'|', 0, 0),
                               {{k.section(u'|', 1, 1), QString(), q, u"20"_s}});
        netsToNothing("at the end");
        EXPECT_EQ(members(), before);
        for (const QString& p : phones + parts)
            EXPECT_EQ(co.report(u"(ProductCode = '%1')"_s.arg(co.codeOf(p))).section(u' ', 0, 0) + u' ' +
                          co.report(u"(ProductCode = '%1')"_s.arg(co.codeOf(p))).section(u' ', 2, 2),
                      u"0 0.00/0.00"_s);
    }
}
