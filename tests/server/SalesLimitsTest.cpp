// What the stored prices and credit limits do when wholesale deliveries and till sales are
// approved on the stand-in server, through raw SOAP calls that keep none of the client's rules: a
// line below its product's floor needs the right 最低价 审核 for the bill's shop; a delivery that
// would take its customer's receivables above his credit limit is refused, also when several are
// approved at once.

#include "tests/server/DemoServerFixture.h"

#include "tests/server/BillClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;
using test::BillClient;
using test::BillLine;
using test::MainDepotId;
using test::WalkDepotId;

namespace sales_limits {

// Gives a user every right on a module, approving as said.
void Grant(server::ServerDb& db, const QString& user, const QString& module, bool approve) {
    db.exec(u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
            "CanModify, CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) "
            "VALUES (?, ?, ?, 1, 1, 1, 1, 1, ?, 1)"_s,
            {dc::CompanyCode, user, module, approve});
}

// A product's quoted prices and floors in both price lists, through their pages' methods.
void SetPrices(BillClient& admin, const QString& productId, const QString& trade, const QString& minTrade,
               const QString& retail, const QString& minRetail) {
    const QString filter = u"(ProductId = '%1')"_s.arg(productId);
    auto prices = test::openPacket(admin.c.erp.GetProductTradePrice(admin.id, filter, QString()));
    if (prices->RecordCount() == 0) {
        prices->Append();
        BillClient::Set(*prices, u"ProductId"_s, productId);
        BillClient::Set(*prices, u"B2BVisible"_s, u"发布"_s);
    } else {
        prices->Edit();
    }
    BillClient::Set(*prices, u"TradePrice"_s, trade);
    BillClient::Set(*prices, u"MinTradePrice"_s, minTrade);
    prices->Post();
    admin.c.erp.SetProductTradePrice(admin.id, PackVariant(prices->Delta()));
    prices = test::openPacket(admin.c.erp.GetProductRetailPrice(admin.id, filter, QString()));
    if (prices->RecordCount() == 0) {
        prices->Append();
        BillClient::Set(*prices, u"ProductId"_s, productId);
        BillClient::Set(*prices, u"O2OVisible"_s, u"发布"_s);
    } else {
        prices->Edit();
    }
    BillClient::Set(*prices, u"RetailPrice"_s, retail);
    BillClient::Set(*prices, u"MinRetailPrice"_s, minRetail);
    prices->Post();
    admin.c.erp.SetProductRetailPrice(admin.id, PackVariant(prices->Delta()));
}

// A till sale of a shop, paid in cash; saved, not approved; its number.
QString SaveTill(BillClient& b, const QString& nodeId, const QString& depotId,
                 const std::vector<BillLine>& lines) {
    Currency total;
    std::vector<test::Fields> rows;
    for (const BillLine& l : lines) {
        total += *Currency::fromString(l.price) * Currency::fromInt(l.quantity);
        rows.push_back({{u"ProductId"_s, l.productId},
                        {u"DepotId"_s, depotId},
                        {u"Quantity"_s, QString::number(l.quantity)},
                        {u"Price"_s, l.price}});
    }
    return test::SaveBill(
        b.c.erp.GetRetail(b.id, QString()), u"AdsRetailDtl"_s,
        {{u"BillType"_s, u"零售出库单"_s},
         {u"NodeId"_s, nodeId},
         {u"Handler"_s, u"admin"_s},
         {u"State"_s, u"未审核"_s},
         {u"Debt"_s, u"0"_s}},
        rows, [&](const QVariant& d) { return b.c.erp.SetRetail(b.id, d); },
        {{u"AdsRetailPay"_s, {{{u"PayType"_s, u"现金"_s}, {u"PayTotal"_s, total.toString(2)}}}}});
}

// The goods left in a depot of the products given.
qint64 StockOf(BillClient& admin, const QString& depotId, const QStringList& products) {
    qint64 n = 0;
    for (const QString& p : products) {
        auto rows = admin.InStock(u"(DepotId = '%1') and (ProductId = '%2')"_s.arg(depotId, p));
        for (rows->First(); !rows->Eof(); rows->Next())
            n += rows->FieldByName(u"InRemainQuantity"_s)->AsInteger();
    }
    return n;
}

// Enabled products without codes: their ids and codes.
std::vector<std::pair<QString, QString>> Accessories(BillClient& admin, int count) {
    auto rows = test::openPacket(
        admin.c.erp.GetProduct(admin.id, u"(HasUniqueCode = '无唯一码') and (State = '启用')"_s, QString()));
    std::vector<std::pair<QString, QString>> out;
    for (rows->First(); !rows->Eof() && int(out.size()) < count; rows->Next())
        out.emplace_back(rows->FieldByName(u"ProductId"_s)->AsString(),
                         rows->FieldByName(u"ProductCode"_s)->AsString());
    return out;
}

// A line below its product's floor (最低批发价 of a wholesale delivery, 最低零售价 of a till sale)
// is approved only by a holder of 最低价 审核 for the bill's shop, else refused naming the product,
// its price and the floor; a price at the floor passes, a product without one too.
TEST(PriceFloors, ALineBelowItsFloorNeedsTheRightForTheBillsShop) {
    test::DemoServer server;
    server::ServerDb& db = server->db();
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    for (const QString& module : {u"采购入库单"_s, u"批发出库单"_s})
        Grant(db, dc::ShopAssistant, module, true);
    // He views both price lists, so a refusal names the floor.
    for (const QString& module : {u"批发价"_s, u"零售价"_s})
        Grant(db, dc::ShopAssistant, module, false);
    BillClient shop(*server, dc::ShopAssistant, test::ShopPassword);
    const auto goods = Accessories(admin, 3);
    ASSERT_EQ(goods.size(), 3U);
    QStringList ids;
    for (const auto& g : goods)
        ids << g.first;
    // Floors of the wholesale and the retail list differ, so a floor read from the wrong list
    // shows; the third product has none.
    SetPrices(admin, ids[0], u"70"_s, u"54"_s, u"80"_s, u"60"_s);
    SetPrices(admin, ids[1], u"40"_s, u"30"_s, u"45"_s, u"35"_s);
    SetPrices(admin, ids[2], u"40"_s, u"0"_s, u"45"_s, u"0"_s);
    const QString vendor = admin.AddPartner(u"上游供货商"_s, u"底价供货商"_s);
    const QString customer = admin.AddPartner(u"下游批发商"_s, u"底价批发商"_s);
    std::vector<BillLine> stock;
    for (const QString& id : ids)
        stock.push_back({id, QString(), 100, u"20"_s});
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor, stock);
    shop.InOut(u"采购入库单"_s, dc::WalkNodeId, WalkDepotId, vendor, stock);

    struct Line {
        int product;
        QString trade, retail; // its price on a wholesale delivery and on a till sale
    };
    struct Case {
        const char* what;
        std::vector<Line> lines;
        bool right = false;       // 李明 holds 最低价 审核
        bool ownShopOnly = false; // the company keeps that right to the user's own shop
        bool headOffice = false;  // the head office's bill (else his shop's), approved by him
        int refusedTrade = -1;    // the line refused on a wholesale delivery (-1: approved, -2: the
                                  // bill is not his shop's to approve, whatever its prices)
        int refusedRetail = -1;   // … and on a till sale
    };
    const Case cases[] = {
        {"below the floor, without the right",
         {{1, u"45"_s, u"45"_s}, {0, u"1"_s, u"1"_s}},
         false,
         false,
         false,
         0,
         0},
        {"the second product below its floor",
         {{0, u"54"_s, u"60"_s}, {1, u"29.99"_s, u"34.99"_s}},
         false,
         false,
         false,
         1,
         1},
        {"at the floors", {{0, u"54"_s, u"60"_s}, {1, u"30"_s, u"35"_s}}},
        {"above the wholesale floor, below the retail one",
         {{0, u"55"_s, u"55"_s}},
         false,
         false,
         false,
         -1,
         0},
        {"a product without a floor", {{2, u"1"_s, u"1"_s}}},
        {"below the floor, with the right", {{0, u"1"_s, u"1"_s}}, true},
        {"the right kept to his own shop, on the head office's bill",
         {{0, u"1"_s, u"1"_s}},
         true,
         true,
         true,
         -2,
         -2},
        {"… and on his own shop's", {{0, u"1"_s, u"1"_s}}, true, true},
    };
    for (const QString& kind : {u"批发出库单"_s, u"零售出库单"_s}) {
        const bool trade = kind == u"批发出库单";
        for (const Case& k : cases) {
            SCOPED_TRACE(kind.toStdString() + ": " + k.what);
            Grant(db, dc::ShopAssistant, u"最低价"_s, k.right);
            db.exec(u"UPDATE ErpPermissionMask SET CanApprove = ? WHERE ModuleName = '最低价'"_s,
                    {k.ownShopOnly ? u"Owner"_s : u"Custom"_s});
            // Here a shop's user may approve the head office's bills at all.
            db.exec(u"UPDATE ErpPermissionMask SET CanApprove = ? WHERE ModuleName = ?"_s,
                    {k.headOffice ? u"Custom"_s : u"Owner"_s, kind});
            BillClient& maker = k.headOffice ? admin : shop;
            const QString node = k.headOffice ? dc::RootNodeId : dc::WalkNodeId;
            const QString depot = k.headOffice ? MainDepotId : WalkDepotId;
            std::vector<BillLine> lines;
            for (const Line& l : k.lines)
                lines.push_back({ids[l.product], QString(), 1, trade ? l.trade : l.retail});
            const QString bill = trade ? maker.SaveInOut(*maker.NewInOut(kind, node, depot, customer, lines))
                                       : SaveTill(maker, node, depot, lines);
            const qint64 before = StockOf(admin, depot, ids);
            const QString fault = test::faultText([&] {
                trade ? shop.c.erp.ApproveInout(shop.id, bill) : shop.c.erp.ApproveRetail(shop.id, bill);
            });
            const int refused = trade ? k.refusedTrade : k.refusedRetail;
            if (refused == -2) {
                EXPECT_EQ(fault, u"不能编辑其它门店的单据"_s);
                EXPECT_EQ(StockOf(admin, depot, ids), before);
                continue;
            }
            if (refused < 0) {
                EXPECT_EQ(fault, u"<no fault>"_s);
                EXPECT_EQ(StockOf(admin, depot, ids), before - qint64(lines.size()));
                continue;
            }
            const Line& l = *std::find_if(k.lines.begin(), k.lines.end(),
                                          [&](const Line& x) { return x.product == refused; });
            const QString floor =
                trade ? (refused == 0 ? u"54.00"_s : u"30.00"_s) : (refused == 0 ? u"60.00"_s : u"35.00"_s);
            EXPECT_EQ(fault,
                      u"商品 %1 的销售价格 %2 低于%3 %4，只有具备【最低价审核权限】的账号才能审核该%5"_s.arg(
                          goods[size_t(refused)].second,
                          Currency::fromString(trade ? l.trade : l.retail)->toString(2),
                          trade ? u"最低批发价"_s : u"最低零售价"_s, floor, kind));
            EXPECT_EQ(StockOf(admin, depot, ids), before);
            const QString state = test::openPacket(trade ? admin.c.erp.GetInout(admin.id, bill)
                                                         : admin.c.erp.GetRetail(admin.id, bill))
                                      ->FieldByName(u"State"_s)
                                      ->AsString();
            EXPECT_EQ(state, u"未审核"_s);
        }
    }
}

// Sets a customer's credit limit through the credit-limit page's method.
void SetLimit(BillClient& admin, const QString& customer, const QString& limit) {
    auto cds = test::openPacket(admin.c.erp.GetBalanceLimit(admin.id, u"1 = 0"_s));
    cds->Append();
    BillClient::Set(*cds, u"PartnerId"_s, customer);
    BillClient::Set(*cds, u"MaxBalance"_s, limit);
    cds->Post();
    admin.c.erp.SetBalanceLimit(admin.id, PackVariant(cds->Delta()));
}

// What each customer with a limit owes, as the credit-limit page reads it: "name amount" in the
// order given.
QString Owed(BillClient& admin, const QStringList& names) {
    auto rows = test::openPacket(admin.c.erp.GetBalanceLimitHistory(admin.id, QString()));
    QStringList out;
    for (const QString& name : names) {
        QString owed = u"-"_s;
        for (rows->First(); !rows->Eof(); rows->Next())
            if (rows->FieldByName(u"PartnerName"_s)->AsString() == name)
                owed = rows->FieldByName(u"SumBalance"_s)->AsBCD().toCurrency().toString(2);
        out << name + u' ' + owed;
    }
    return out.join(u", "_s);
}

QString OverLimit(const QString& name, const char* owed, const char* bill, const char* limit) {
    return u"往来单位“%1”的应收账款 %2 加上本单金额 %3 超过了信用额度 %4，不能审核该批发出库单"_s.arg(
        name, QString::fromLatin1(owed), QString::fromLatin1(bill), QString::fromLatin1(limit));
}

// A wholesale delivery whose customer's receivables (every shop's, returns taken off), with what
// it leaves unpaid, would be above his credit limit is refused naming him, what he owes and his
// limit; reaching the limit exactly passes, and a customer without a limit is never refused.
TEST(CreditLimits, ADeliveryThatWouldTakeTheCustomerAboveHisLimitIsRefused) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    for (const QString& module : {u"采购入库单"_s, u"批发出库单"_s})
        Grant(server->db(), dc::ShopAssistant, module, true);
    BillClient shop(*server, dc::ShopAssistant, test::ShopPassword);
    const auto goods = Accessories(admin, 2);
    ASSERT_EQ(goods.size(), 2U);
    const QString a = goods[0].first, b = goods[1].first;
    const QString vendor = admin.AddPartner(u"上游供货商"_s, u"额度供货商"_s);
    const QString x = admin.AddPartner(u"下游批发商"_s, u"额度批发商甲"_s);
    const QString w = admin.AddPartner(u"下游批发商"_s, u"额度批发商乙"_s);
    const QString y = admin.AddPartner(u"下游批发商"_s, u"无额度批发商"_s);
    SetLimit(admin, x, u"1000"_s);
    SetLimit(admin, w, u"500"_s);
    // No floors: the shop's user approves deliveries at any price.
    SetPrices(admin, a, u"100"_s, u"0"_s, u"120"_s, u"0"_s);
    SetPrices(admin, b, u"100"_s, u"0"_s, u"120"_s, u"0"_s);
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor,
                {{a, QString(), 100, u"20"_s}, {b, QString(), 100, u"20"_s}});
    shop.InOut(u"采购入库单"_s, dc::WalkNodeId, WalkDepotId, vendor, {{a, QString(), 100, u"20"_s}});
    const QStringList names{u"额度批发商甲"_s, u"额度批发商乙"_s};

    struct Step {
        const char* what;
        bool shopsBill; // 李明's bill of his shop, else the head office's
        QString billType;
        QString customer;
        std::vector<BillLine> lines;
        QString refusal;  // empty: approved
        const char* owed; // what the two customers with limits owe after it
    };
    const Step steps[] = {
        {"within the limit",
         false,
         u"批发出库单"_s,
         x,
         {{a, QString(), 5, u"80"_s}, {b, QString(), 2, u"100"_s}},
         QString(),
         "600.00 0.00"},
        {"above it with this bill",
         false,
         u"批发出库单"_s,
         x,
         {{b, QString(), 5, u"100"_s}},
         OverLimit(u"额度批发商甲"_s, "600.00", "500.00", "1000.00"),
         "600.00 0.00"},
        {"at the limit exactly",
         false,
         u"批发出库单"_s,
         x,
         {{a, QString(), 5, u"80"_s}},
         QString(),
         "1000.00 0.00"},
        {"a cent above it",
         false,
         u"批发出库单"_s,
         x,
         {{b, QString(), 1, u"0.01"_s}},
         OverLimit(u"额度批发商甲"_s, "1000.00", "0.01", "1000.00"),
         "1000.00 0.00"},
        {"a return makes room",
         false,
         u"批发退货入库单"_s,
         x,
         {{a, QString(), 2, u"80"_s}},
         QString(),
         "840.00 0.00"},
        {"which a delivery takes",
         false,
         u"批发出库单"_s,
         x,
         {{b, QString(), 1, u"160"_s}},
         QString(),
         "1000.00 0.00"},
        {"another customer's delivery from the shop",
         true,
         u"批发出库单"_s,
         w,
         {{a, QString(), 3, u"100"_s}},
         QString(),
         "1000.00 300.00"},
        {"his receivables of every shop count",
         false,
         u"批发出库单"_s,
         w,
         {{b, QString(), 3, u"100"_s}},
         OverLimit(u"额度批发商乙"_s, "300.00", "300.00", "500.00"),
         "1000.00 300.00"},
        {"a customer without a limit",
         false,
         u"批发出库单"_s,
         y,
         {{a, QString(), 10, u"5000"_s}},
         QString(),
         "1000.00 300.00"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        BillClient& who = s.shopsBill ? shop : admin;
        const QString bill = who.InOut(s.billType, s.shopsBill ? dc::WalkNodeId : dc::RootNodeId,
                                       s.shopsBill ? WalkDepotId : MainDepotId, s.customer, s.lines, false);
        EXPECT_EQ(test::faultText([&] { who.c.erp.ApproveInout(who.id, bill); }),
                  s.refusal.isEmpty() ? u"<no fault>"_s : s.refusal);
        EXPECT_EQ(who.OpenInOut(bill)->FieldByName(u"State"_s)->AsString(),
                  s.refusal.isEmpty() ? u"已完成"_s : u"未审核"_s);
        const QStringList owed = QString::fromLatin1(s.owed).split(u' ');
        EXPECT_EQ(Owed(admin, names), names[0] + u' ' + owed[0] + u", "_s + names[1] + u' ' + owed[1]);
    }
}

// Deliveries to one customer approved at once never take him above his limit between them: each
// sees what the others booked.
TEST(CreditLimits, DeliveriesApprovedAtOnceStayWithinTheLimitBetweenThem) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    const QString part = Accessories(admin, 1).at(0).first;
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId,
                admin.AddPartner(u"上游供货商"_s, u"并发额度供货商"_s), {{part, QString(), 100, u"20"_s}});
    const QString customer = admin.AddPartner(u"下游批发商"_s, u"并发额度批发商"_s);
    SetLimit(admin, customer, u"1000"_s);
    constexpr int Clients = 4;
    QStringList bills;
    for (int i = 0; i < Clients; ++i)
        bills << admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, customer,
                             {{part, QString(), 5, u"80"_s}}, false);
    std::atomic<int> approved = 0;
    {
        std::latch start(Clients);
        std::vector<std::thread> clients;
        for (int t = 0; t < Clients; ++t)
            clients.emplace_back([&, t] {
                BillClient c(*server, dc::Admin, test::AdminPassword);
                start.arrive_and_wait();
                const QString fault = test::faultText([&] { c.c.erp.ApproveInout(c.id, bills[t]); });
                if (fault == u"<no fault>"_s)
                    ++approved;
                else
                    EXPECT_TRUE(fault.contains(u"加上本单金额 400.00 超过了信用额度 1000.00"_s))
                        << qPrintable(fault);
            });
        for (std::thread& t : clients)
            t.join();
    }
    // Two of 400.00 fit in 1,000.00; a third would not.
    EXPECT_EQ(approved.load(), 2);
    EXPECT_EQ(Owed(admin, {u"并发额度批发商"_s}), u"并发额度批发商 800.00"_s);
}

// A refusal names the product or the customer and the rule to every approver, and each figure
// only to one who may view it where the pages read it: a floor to a holder of 查看 on its price list
// (the other list's right shows nothing), what the customer owes on 应收账款, his limit on 信用额度,
// 下游批发商 or 应收账款. The bill's own amount is the approver's. The shop's user approves, with and
// without each right.
TEST(RefusalFigures, ARefusalNamesAFigureOnlyToAUserWhoMayViewIt) {
    test::DemoServer server;
    server::ServerDb& db = server->db();
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    for (const QString& module : {u"采购入库单"_s, u"批发出库单"_s})
        Grant(db, dc::ShopAssistant, module, true);
    BillClient shop(*server, dc::ShopAssistant, test::ShopPassword);
    const auto goods = Accessories(admin, 3);
    ASSERT_EQ(goods.size(), 3U);
    const QString a = goods[0].first, b = goods[1].first, plain = goods[2].first;
    // Each floor differs by product and list, so a figure read from the wrong row shows.
    SetPrices(admin, a, u"70"_s, u"54"_s, u"80"_s, u"60"_s);
    SetPrices(admin, b, u"40"_s, u"30"_s, u"45"_s, u"35"_s);
    SetPrices(admin, plain, u"100"_s, u"0"_s, u"120"_s, u"0"_s);
    const QString vendor = admin.AddPartner(u"上游供货商"_s, u"看价供货商"_s);
    const QString open = admin.AddPartner(u"下游批发商"_s, u"无额度看价批发商"_s);
    const QString limited = admin.AddPartner(u"下游批发商"_s, u"额度看价批发商"_s);
    const QString other = admin.AddPartner(u"下游批发商"_s, u"另一额度批发商"_s);
    SetLimit(admin, limited, u"1000"_s);
    SetLimit(admin, other, u"3000"_s);
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor, {{plain, QString(), 100, u"20"_s}});
    shop.InOut(u"采购入库单"_s, dc::WalkNodeId, WalkDepotId, vendor,
               {{a, QString(), 10, u"20"_s}, {b, QString(), 10, u"20"_s}, {plain, QString(), 10, u"20"_s}});
    // He owes 600.00 of the head office's deliveries, the other customer 2,000.00.
    admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, limited, {{plain, QString(), 6, u"100"_s}});
    admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, other, {{plain, QString(), 20, u"100"_s}});

    // His shop's bills, refused as long as they stand: below the floors of b (a's are kept), and
    // 500.00 on top of the 600.00 owed.
    const QString delivery = shop.InOut(u"批发出库单"_s, dc::WalkNodeId, WalkDepotId, open,
                                        {{a, QString(), 1, u"54"_s}, {b, QString(), 1, u"1"_s}}, false);
    const QString sale =
        SaveTill(shop, dc::WalkNodeId, WalkDepotId, {{a, QString(), 1, u"60"_s}, {b, QString(), 1, u"2"_s}});
    const QString credit = shop.InOut(u"批发出库单"_s, dc::WalkNodeId, WalkDepotId, limited,
                                      {{plain, QString(), 5, u"100"_s}}, false);
    const QString code = goods[1].second;
    const auto tradeFloor = [&](const QString& floor) {
        return u"商品 %1 的销售价格 1.00 低于最低批发价%2，只有具备【最低价审核权限】的账号才能审核该批发出库单"_s
            .arg(code, floor);
    };
    const auto retailFloor = [&](const QString& floor) {
        return u"商品 %1 的销售价格 2.00 低于最低零售价%2，只有具备【最低价审核权限】的账号才能审核该零售出库单"_s
            .arg(code, floor);
    };
    const auto overLimit = [](const QString& owed, const QString& limit) {
        return u"往来单位“额度看价批发商”的应收账款%1加上本单金额 500.00 超过了信用额度%2，不能审核该批发出库单"_s
            .arg(owed, limit);
    };
    enum Kind { Delivery, Sale, Credit };
    struct Case {
        const char* what;
        Kind bill;
        QStringList rights; // 查看 on these modules
        QString refusal;
    };
    const Case cases[] = {
        {"a wholesale floor, no right", Delivery, {}, tradeFloor({})},
        {"… the retail list's right", Delivery, {u"零售价"_s}, tradeFloor({})},
        {"… the wholesale list's", Delivery, {u"批发价"_s}, tradeFloor(u" 30.00"_s)},
        {"a retail floor, no right", Sale, {}, retailFloor({})},
        {"… the wholesale list's right", Sale, {u"批发价"_s}, retailFloor({})},
        {"… the retail list's", Sale, {u"零售价"_s}, retailFloor(u" 35.00"_s)},
        {"a credit limit, no right", Credit, {}, overLimit({}, {})},
        {"… the price lists' rights", Credit, {u"批发价"_s, u"零售价"_s}, overLimit({}, {})},
        {"… the credit limits'", Credit, {u"信用额度"_s}, overLimit({}, u" 1000.00"_s)},
        {"… the wholesale customers'", Credit, {u"下游批发商"_s}, overLimit({}, u" 1000.00"_s)},
        {"… the receivables'", Credit, {u"应收账款"_s}, overLimit(u" 600.00 "_s, u" 1000.00"_s)},
        {"… the receivables' and the credit limits'",
         Credit,
         {u"应收账款"_s, u"信用额度"_s},
         overLimit(u" 600.00 "_s, u" 1000.00"_s)},
    };
    const QStringList shown{u"批发价"_s, u"零售价"_s, u"信用额度"_s, u"下游批发商"_s, u"应收账款"_s};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (const QString& module : shown)
            db.exec(u"DELETE FROM ErpPermission WHERE EmployeeName = ? AND ModuleName = ?"_s,
                    {dc::ShopAssistant, module});
        for (const QString& module : k.rights)
            Grant(db, dc::ShopAssistant, module, false);
        const qint64 before = StockOf(admin, WalkDepotId, {a, b, plain});
        EXPECT_EQ(test::faultText([&] {
                      switch (k.bill) {
                      case Delivery:
                          shop.c.erp.ApproveInout(shop.id, delivery);
                          break;
                      case Sale:
                          shop.c.erp.ApproveRetail(shop.id, sale);
                          break;
                      case Credit:
                          shop.c.erp.ApproveInout(shop.id, credit);
                          break;
                      }
                  }),
                  k.refusal);
        EXPECT_EQ(StockOf(admin, WalkDepotId, {a, b, plain}), before);
    }
    EXPECT_EQ(Owed(admin, {u"额度看价批发商"_s, u"另一额度批发商"_s}),
              u"额度看价批发商 600.00, 另一额度批发商 2000.00"_s);
}

} // namespace sales_limits

namespace sales_limits {

QString BankOf(BillClient& b, const QString& name) {
    return test::openPacket(b.c.erp.GetBank(b.id, u"(BankName = '%1')"_s.arg(name)))
        ->FieldByName(u"BankId"_s)
        ->AsString();
}

// A receipt of the head office settling one open line of a delivery, approved.
void Receive(BillClient& b, const QString& customer, const QString& bankId, const QString& delivery,
             const QString& productId, const QString& amount) {
    auto cds = test::openPacket(b.c.erp.GetPayment(b.id, QString()));
    cds->Append();
    for (const auto& [f, v] : {std::pair{u"BillType"_s, u"收款单"_s},
                               {u"NodeId"_s, dc::RootNodeId},
                               {u"PartnerId"_s, customer},
                               {u"BankId"_s, bankId},
                               {u"Handler"_s, u"admin"_s},
                               {u"State"_s, u"未审核"_s}})
        BillClient::Set(*cds, f, v);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl = BillClient::Lines(*cds, u"AdsPaymentDtl"_s);
    dtl->Append();
    BillClient::Set(*dtl, u"IncSerialNo"_s, delivery);
    BillClient::Set(*dtl, u"ProductId"_s, productId);
    BillClient::Set(*dtl, u"DecTotal"_s, amount);
    dtl->Post();
    cds->Post();
    b.c.erp.ApprovePayment(b.id, b.c.erp.SetPayment(b.id, PackVariant(cds->Delta())));
}

// An advance (预收单) of a customer into the head office's account, approved.
void Advance(BillClient& b, const QString& customer, const QString& bankId, const QString& amount) {
    auto cds = test::openPacket(b.c.erp.GetBalanceAdjust(b.id, QString()));
    cds->Append();
    for (const auto& [f, v] : {std::pair{u"BillType"_s, u"预收单"_s},
                               {u"NodeId"_s, dc::RootNodeId},
                               {u"BankId"_s, bankId},
                               {u"Handler"_s, u"admin"_s},
                               {u"State"_s, u"未审核"_s}})
        BillClient::Set(*cds, f, v);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl = BillClient::Lines(*cds, u"AdsBalanceAdjustDtl"_s);
    dtl->Append();
    BillClient::Set(*dtl, u"PartnerId"_s, customer);
    BillClient::Set(*dtl, u"Total"_s, amount);
    dtl->Post();
    cds->Post();
    b.c.erp.ApproveBalanceAdjust(b.id, b.c.erp.SetBalanceAdjust(b.id, PackVariant(cds->Delta())));
}

// What a customer's open receivable lines leave, as the balance dialog sums them.
QString Receivable(BillClient& b, const QString& customer) {
    auto cds = test::openPacket(b.c.erp.GetIncBalance(
        b.id, u"应收账款"_s, u"(PartnerId = '%1')"_s.arg(customer), u"PartnerId,Sum(IncRemainTotal)"_s));
    return (cds->IsEmpty() ? Currency() : cds->FieldByName(u"IncRemainTotal"_s)->AsBCD().toCurrency())
        .toString(2);
}

// Receipts take off what they settled, an advance and a return what they owe back to the
// customer: the receivables a delivery is judged by (and the credit-limit page shows) are his open
// lines as the ledger leaves them, and another customer's money makes no room for him.
TEST(CreditLimits, ReceiptsAdvancesAndReturnsMakeRoomByTheOpenLinesTheyLeave) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    const auto goods = Accessories(admin, 2);
    ASSERT_EQ(goods.size(), 2U);
    const QString a = goods[0].first, b = goods[1].first;
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId,
                admin.AddPartner(u"上游供货商"_s, u"收款额度供货商"_s),
                {{a, QString(), 100, u"10"_s}, {b, QString(), 100, u"10"_s}});
    const QString x = admin.AddPartner(u"下游批发商"_s, u"收款额度批发商甲"_s);
    const QString y = admin.AddPartner(u"下游批发商"_s, u"收款额度批发商乙"_s);
    SetLimit(admin, x, u"1000"_s);
    SetLimit(admin, y, u"1000"_s);
    const QString bank = BankOf(admin, u"工商银行（尾号730）"_s);
    QString firstDelivery;
    enum Kind { Deliver, Return, Receipt, Prepay };
    struct Step {
        const char* what;
        Kind kind;
        QString customer;
        std::vector<BillLine> lines; // a delivery's or return's
        QString amount;              // a receipt's (of the first delivery's first line) or an advance's
        QString refusal;
        const char* owed; // by the two customers after it
    };
    const QString name = u"收款额度批发商甲"_s;
    const Step steps[] = {
        {"within the limit",
         Deliver,
         x,
         {{a, QString(), 5, u"80"_s}, {b, QString(), 2, u"100"_s}},
         {},
         {},
         "600.00 0.00"},
        {"above it",
         Deliver,
         x,
         {{b, QString(), 5, u"100"_s}},
         {},
         OverLimit(name, "600.00", "500.00", "1000.00"),
         "600.00 0.00"},
        {"the other customer's advance", Prepay, y, {}, u"500"_s, {}, "600.00 -500.00"},
        {"makes no room for him",
         Deliver,
         x,
         {{b, QString(), 5, u"100"_s}},
         {},
         OverLimit(name, "600.00", "500.00", "1000.00"),
         "600.00 -500.00"},
        {"a receipt of part of his first delivery", Receipt, x, {}, u"300"_s, {}, "300.00 -500.00"},
        {"makes room for it", Deliver, x, {{b, QString(), 5, u"100"_s}}, {}, {}, "800.00 -500.00"},
        {"an advance of his own", Prepay, x, {}, u"200"_s, {}, "600.00 -500.00"},
        {"a return of his", Return, x, {{a, QString(), 1, u"80"_s}}, {}, {}, "520.00 -500.00"},
        {"up to the limit exactly", Deliver, x, {{a, QString(), 6, u"80"_s}}, {}, {}, "1000.00 -500.00"},
        {"a cent above it",
         Deliver,
         x,
         {{b, QString(), 1, u"0.01"_s}},
         {},
         OverLimit(name, "1000.00", "0.01", "1000.00"),
         "1000.00 -500.00"},
        {"the other customer's advance and limit together",
         Deliver,
         y,
         {{a, QString(), 15, u"100"_s}},
         {},
         {},
         "1000.00 1000.00"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        QString fault = u"<no fault>"_s;
        if (s.kind == Deliver || s.kind == Return) {
            const QString bill = admin.InOut(s.kind == Deliver ? u"批发出库单"_s : u"批发退货入库单"_s,
                                             dc::RootNodeId, MainDepotId, s.customer, s.lines, false);
            fault = test::faultText([&] { admin.c.erp.ApproveInout(admin.id, bill); });
            if (firstDelivery.isEmpty()) firstDelivery = bill;
        } else if (s.kind == Receipt) {
            Receive(admin, s.customer, bank, firstDelivery, a, s.amount);
        } else {
            Advance(admin, s.customer, bank, s.amount);
        }
        EXPECT_EQ(fault, s.refusal.isEmpty() ? u"<no fault>"_s : s.refusal);
        EXPECT_EQ(Receivable(admin, x) + u' ' + Receivable(admin, y), QString::fromLatin1(s.owed));
        // The credit-limit page's 欠款总额 is the same figure.
        const QStringList owed = QString::fromLatin1(s.owed).split(u' ');
        EXPECT_EQ(Owed(admin, {name, u"收款额度批发商乙"_s}),
                  name + u' ' + owed[0] + u", 收款额度批发商乙 "_s + owed[1]);
    }
}

// A delivery and a till sale refused for a line below its floor are judged again as they are
// stored once edited: a price kept to the cent at the floor passes, a price a tenth of a cent
// short of the cent below it does not, naming the product the edit added.
TEST(PriceFloors, ABillEditedAfterARefusalIsJudgedAsStoredToTheCent) {
    test::DemoServer server;
    server::ServerDb& db = server->db();
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    for (const QString& module : {u"采购入库单"_s, u"批发出库单"_s, u"零售出库单"_s})
        Grant(db, dc::ShopAssistant, module, true);
    for (const QString& module : {u"批发价"_s, u"零售价"_s})
        Grant(db, dc::ShopAssistant, module, false);
    BillClient shop(*server, dc::ShopAssistant, test::ShopPassword);
    const auto goods = Accessories(admin, 2);
    ASSERT_EQ(goods.size(), 2U);
    const QString a = goods[0].first, b = goods[1].first;
    SetPrices(admin, a, u"70"_s, u"54"_s, u"80"_s, u"60"_s);
    SetPrices(admin, b, u"40"_s, u"30"_s, u"45"_s, u"35"_s);
    shop.InOut(u"采购入库单"_s, dc::WalkNodeId, WalkDepotId,
               admin.AddPartner(u"上游供货商"_s, u"改单底价供货商"_s),
               {{a, QString(), 20, u"20"_s}, {b, QString(), 20, u"20"_s}});
    const QString customer = admin.AddPartner(u"下游批发商"_s, u"改单底价批发商"_s);
    const auto below = [&](int product, const char* price, const char* floor, const QString& kind) {
        return u"商品 %1 的销售价格 %2 低于%3 %4，只有具备【最低价审核权限】的账号才能审核该%5"_s.arg(
            goods[size_t(product)].second, QString::fromLatin1(price),
            kind == u"批发出库单" ? u"最低批发价"_s : u"最低零售价"_s, QString::fromLatin1(floor), kind);
    };
    const QString delivery = shop.InOut(u"批发出库单"_s, dc::WalkNodeId, WalkDepotId, customer,
                                        {{a, QString(), 2, u"50"_s}}, false);
    const auto approve = [&] { return test::faultText([&] { shop.c.erp.ApproveInout(shop.id, delivery); }); };
    EXPECT_EQ(approve(), below(0, "50.00", "54.00", u"批发出库单"_s));
    // Raised to the floor, with a line of the other product added a tenth of a cent short of 29.99.
    auto edited = shop.OpenInOut(delivery);
    TClientDataSet* lines = BillClient::Lines(*edited);
    ASSERT_TRUE(lines->Locate(u"ProductId"_s, a));
    lines->Edit();
    BillClient::Set(*lines, u"Price"_s, u"54"_s);
    lines->Post();
    lines->Append();
    BillClient::Set(*lines, u"ProductId"_s, b);
    lines->FieldByName(u"Quantity"_s)->setAsInteger(1);
    BillClient::Set(*lines, u"Price"_s, u"29.994"_s);
    lines->Post();
    shop.SaveInOut(*edited);
    EXPECT_EQ(approve(), below(1, "29.99", "30.00", u"批发出库单"_s));
    // 29.995 is kept as 30.00: at the floor.
    edited = shop.OpenInOut(delivery);
    lines = BillClient::Lines(*edited);
    ASSERT_TRUE(lines->Locate(u"ProductId"_s, b));
    lines->Edit();
    BillClient::Set(*lines, u"Price"_s, u"29.995"_s);
    lines->Post();
    shop.SaveInOut(*edited);
    EXPECT_EQ(approve(), u"<no fault>"_s);
    EXPECT_EQ(StockOf(admin, WalkDepotId, {a, b}), 37);

    const QString sale = SaveTill(shop, dc::WalkNodeId, WalkDepotId, {{a, QString(), 1, u"59.99"_s}});
    EXPECT_EQ(test::faultText([&] { shop.c.erp.ApproveRetail(shop.id, sale); }),
              below(0, "59.99", "60.00", u"零售出库单"_s));
    auto till = test::openPacket(shop.c.erp.GetRetail(shop.id, sale));
    for (const auto& [set, field] :
         {std::pair{u"AdsRetailDtl"_s, u"Price"_s}, {u"AdsRetailPay"_s, u"PayTotal"_s}}) {
        TClientDataSet* rows = BillClient::Lines(*till, set);
        rows->First();
        rows->Edit();
        BillClient::Set(*rows, field, u"60"_s);
        rows->Post();
    }
    shop.c.erp.SetRetail(shop.id, PackVariant(till->Delta()));
    EXPECT_EQ(test::faultText([&] { shop.c.erp.ApproveRetail(shop.id, sale); }), u"<no fault>"_s);
    EXPECT_EQ(StockOf(admin, WalkDepotId, {a, b}), 36);
}

} // namespace sales_limits
