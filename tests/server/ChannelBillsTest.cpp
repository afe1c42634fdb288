// The channel bills on the stand-in server, through raw SOAP calls that keep none of the client's
// rules: goods placed with a customer leave the depot for his channel stock, a return brings them
// back at the cost they left with, a settlement takes them out as sold at its prices, and every
// un-approval reverses exactly (refused once the goods moved on); the server refuses what the
// client would not send; two settlements of one code approved at once take it once.

#include "tests/server/DemoServerFixture.h"

#include "tests/server/BillClient.h"

#include <gtest/gtest.h>

#include <QSet>

#include <atomic>
#include <latch>
#include <map>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;
using test::BillLine;
using test::MainDepotId;

namespace {

// A channel bill as any caller could send it; its number. Settlements carry prices, the others
// quantities only.
QString SaveChannel(test::BillClient& b, const QString& billType, const QString& partnerId,
                    const std::vector<BillLine>& lines, const QString& indent = QString(),
                    const QString& depotId = MainDepotId) {
    const bool settlement = billType == u"渠道结算单";
    auto cds = test::openPacket(settlement ? b.c.erp.GetChannelSettlement(b.id, QString())
                                           : b.c.erp.GetChannelInout(b.id, QString()));
    cds->Append();
    test::BillClient::Set(*cds, u"BillType"_s, billType);
    test::BillClient::Set(*cds, u"NodeId"_s, dc::RootNodeId);
    test::BillClient::Set(*cds, u"PartnerId"_s, partnerId);
    test::BillClient::Set(*cds, u"Handler"_s, u"admin"_s);
    test::BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    if (!settlement) {
        test::BillClient::Set(*cds, u"DepotId"_s, depotId);
        test::BillClient::Set(*cds, u"IndentSerialNo"_s, indent);
    }
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl =
        test::BillClient::Lines(*cds, settlement ? u"AdsChannelSettlementDtl"_s : u"AdsChannelInOutDtl"_s);
    for (const BillLine& l : lines) {
        dtl->Append();
        test::BillClient::Set(*dtl, u"ProductId"_s, l.productId);
        test::BillClient::Set(*dtl, u"UniqueCode"_s, l.uniqueCode);
        dtl->FieldByName(u"Quantity"_s)->setAsInteger(l.quantity);
        if (settlement) test::BillClient::Set(*dtl, u"Price"_s, l.price);
        dtl->Post();
    }
    cds->Post();
    const QVariant delta = PackVariant(cds->Delta());
    return settlement ? b.c.erp.SetChannelSettlement(b.id, delta) : b.c.erp.SetChannelInout(b.id, delta);
}

std::unique_ptr<TClientDataSet> Held(test::BillClient& b, const QString& partnerId) {
    return test::openPacket(b.c.erp.GetChannelInStock(
        b.id, u"(InRemainQuantity > 0) and (PartnerId = '%1')"_s.arg(partnerId), QString()));
}

qint64 HeldQuantity(test::BillClient& b, const QString& partnerId, const QString& productId) {
    auto held = Held(b, partnerId);
    qint64 sum = 0;
    for (held->First(); !held->Eof(); held->Next())
        if (held->FieldByName(u"ProductId"_s)->AsString().compare(productId, Qt::CaseInsensitive) == 0)
            sum += held->FieldByName(u"InRemainQuantity"_s)->AsInteger();
    return sum;
}

// The customer's open receivable lines ("bill quantity remain"), as the settlement picker reads them.
QStringList Receivable(test::BillClient& b, const QString& partnerId) {
    auto cds = test::openPacket(b.c.erp.GetIncBalance(
        b.id, u"应收账款"_s, u"(IncRemainTotal <> 0) and (PartnerId = '%1')"_s.arg(partnerId), QString()));
    QStringList out;
    for (cds->First(); !cds->Eof(); cds->Next())
        out << u"%1 %2 %3"_s.arg(cds->FieldByName(u"IncSerialNo"_s)->AsString())
                   .arg(cds->FieldByName(u"IncQuantity"_s)->AsInteger())
                   .arg(cds->FieldByName(u"IncRemainTotal"_s)->AsBCD().toCurrency().toString(2));
    out.sort();
    return out;
}

} // namespace

struct Channel : ::testing::Test {
    void SetUp() override {
        admin = std::make_unique<test::BillClient>(*server, dc::Admin, test::AdminPassword);
        phone = admin->PhoneId();
        part = admin->AccessoryId();
        vendor = admin->AddPartner(u"上游供货商"_s, u"渠道测试供货商"_s);
        custom = admin->AddPartner(u"下游批发商"_s, u"渠道测试批发商"_s);
        admin->InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor,
                     {{phone, u"QD0000000001"_s, 1, u"1000"_s},
                      {phone, u"QD0000000002"_s, 1, u"1000"_s},
                      {part, QString(), 10, u"20"_s}});
    }
    test::DemoServer server;
    std::unique_ptr<test::BillClient> admin;
    QString phone, part, vendor, custom;
};

TEST_F(Channel, PlacedGoodsComeBackOrAreSettledAndEveryApprovalIsReversedExactly) {
    test::BillClient& a = *admin;
    const QString out =
        SaveChannel(a, u"渠道出库单"_s, custom,
                    {{phone, u"qd0000000001"_s}, {phone, u"QD0000000002"_s}, {part, QString(), 6}});
    EXPECT_TRUE(out.startsWith(u"QDCK"_s)) << out.toStdString();
    EXPECT_FALSE(a.OpenInOut(out)->RecordCount() > 0) << "a channel bill is no in/out bill";
    auto bill = test::openPacket(a.c.erp.GetChannelInout(a.id, out));
    EXPECT_EQ(test::BillClient::Lines(*bill, u"AdsChannelInOutDtl"_s)->RecordCount(), 3);
    a.c.erp.ApproveChannelInout(a.id, out);
    EXPECT_TRUE(a.CodesInStock(MainDepotId, u"QD%"_s).isEmpty());
    EXPECT_EQ(HeldQuantity(a, custom, phone), 2);
    EXPECT_EQ(HeldQuantity(a, custom, part), 6);
    // Un-approving takes everything back into the depot; approving again places it again.
    a.c.erp.UnApproveChannelInout(a.id, out);
    EXPECT_EQ(a.CodesInStock(MainDepotId, u"QD%"_s), (QStringList{u"QD0000000001"_s, u"QD0000000002"_s}));
    EXPECT_EQ(HeldQuantity(a, custom, part), 0);
    a.c.erp.ApproveChannelInout(a.id, out);

    // The customer hands back one code and two parts: into the depot at the cost they left with.
    const QString back =
        SaveChannel(a, u"渠道退货入库单"_s, custom, {{phone, u"QD0000000001"_s}, {part, QString(), 2}});
    a.c.erp.ApproveChannelInout(a.id, back);
    EXPECT_EQ(a.CodesInStock(MainDepotId, u"QD%"_s), QStringList{u"QD0000000001"_s});
    auto in = a.InStock(u"(UniqueCode = 'QD0000000001') and (InRemainQuantity > 0)"_s);
    EXPECT_EQ(in->FieldByName(u"FirstInPrice"_s)->AsBCD().toCurrency(), Currency::fromInt(1000));
    EXPECT_EQ(in->FieldByName(u"InSerialNo"_s)->AsString(), back);
    EXPECT_EQ(HeldQuantity(a, custom, part), 4);
    // The placement is not taken back while part of it came home.
    EXPECT_TRUE(
        test::faultText([&] { a.c.erp.UnApproveChannelInout(a.id, out); }).contains(u"{QD0000000001}"_s));

    // He settles the other code and three parts: the server's total, the settled prices.
    const QString sold =
        SaveChannel(a, u"渠道结算单"_s, custom,
                    {{phone, u"QD0000000002"_s, 1, u"1234.5"_s}, {part, QString(), 3, u"30"_s}});
    EXPECT_TRUE(sold.startsWith(u"QDJS"_s));
    auto head = test::openPacket(a.c.erp.GetChannelSettlement(a.id, sold));
    EXPECT_EQ(head->FieldByName(u"Total"_s)->AsBCD().toCurrency(), Currency::fromRaw(13245000));
    a.c.erp.ApproveChannelSettlement(a.id, sold);
    // Each is one of the stock bills the bill lists find.
    for (const auto& [serial, kind] :
         {std::pair{out, u"渠道出库单"_s}, {back, u"渠道退货入库单"_s}, {sold, u"渠道结算单"_s}})
        EXPECT_EQ(a.Listed(&IKvoErpWeb::GetStockBill, serial), QStringList{kind});
    EXPECT_EQ(HeldQuantity(a, custom, phone), 0);
    EXPECT_EQ(HeldQuantity(a, custom, part), 1);
    auto settled =
        test::openPacket(a.c.erp.GetChannelOutStock(a.id, u"(OutSerialNo = '%1')"_s.arg(sold), QString()));
    ASSERT_EQ(settled->RecordCount(), 2);
    EXPECT_EQ(test::columnValues(*settled, u"OutPrice"_s).size(), 2);
    // Only the settlement makes him owe: 1234.5 + 3 × 30, open in the ledger line by line.
    EXPECT_EQ(Receivable(a, custom), (QStringList{u"%1 1 1234.50"_s.arg(sold), u"%1 3 90.00"_s.arg(sold)}));

    // Every step goes back in order, and then nothing of it is left anywhere.
    a.c.erp.UnApproveChannelSettlement(a.id, sold);
    EXPECT_TRUE(Receivable(a, custom).isEmpty());
    EXPECT_EQ(HeldQuantity(a, custom, phone), 1);
    EXPECT_EQ(HeldQuantity(a, custom, part), 4);
    a.c.erp.UnApproveChannelInout(a.id, back);
    EXPECT_EQ(HeldQuantity(a, custom, phone), 2);
    EXPECT_EQ(HeldQuantity(a, custom, part), 6);
    EXPECT_TRUE(a.CodesInStock(MainDepotId, u"QD%"_s).isEmpty());
    a.c.erp.UnApproveChannelInout(a.id, out);
    EXPECT_EQ(a.CodesInStock(MainDepotId, u"QD%"_s), (QStringList{u"QD0000000001"_s, u"QD0000000002"_s}));
    EXPECT_EQ(Held(a, custom)->RecordCount(), 0);
    auto parts = a.InStock(
        u"(ProductId = '%1') and (DepotId = '%2') and (InRemainQuantity > 0)"_s.arg(part, MainDepotId));
    qint64 remain = 0;
    for (parts->First(); !parts->Eof(); parts->Next())
        remain += parts->FieldByName(u"InRemainQuantity"_s)->AsInteger();
    EXPECT_GE(remain, 10);
}

TEST_F(Channel, TheServerRefusesWhatTheClientWouldNotSend) {
    test::BillClient& a = *admin;
    struct TCase {
        const char* what;
        std::function<void()> save;
        QString refusal;
    } cases[] = {
        {"a return naming an order",
         [&] {
             SaveChannel(a, u"渠道退货入库单"_s, custom, {{part, QString(), 1}}, u"PFDD0001"_s);
         },
         u"单据不需要填写订单编号"_s},
        {"a vendor as the customer",
         [&] {
             SaveChannel(a, u"渠道出库单"_s, vendor, {{part, QString(), 1}});
         },
         u"往来单位必须是下游批发商"_s},
        {"the faulty goods depot",
         [&] {
             SaveChannel(a, u"渠道出库单"_s, custom, {{part, QString(), 1}}, QString(),
                         test::RootFaultyDepotId);
         },
         u"不能选择该仓库的商品: 保修坏品仓"_s},
        {"a phone without its code",
         [&] {
             SaveChannel(a, u"渠道出库单"_s, custom, {{phone, QString(), 1}});
         },
         u"商品需要填写唯一码：%1"_s},
        {"a negative price",
         [&] {
             SaveChannel(a, u"渠道结算单"_s, custom, {{part, QString(), 1, u"-1"_s}});
         },
         u"单价 不能小于零"_s},
    };
    const QString phoneCode =
        test::openPacket(a.c.erp.GetProduct(a.id, u"ProductId = '%1'"_s.arg(phone), QString()))
            ->FieldByName(u"ProductCode"_s)
            ->AsString();
    for (TCase& c : cases) {
        const QString refusal = c.refusal.contains(u"%1"_s) ? c.refusal.arg(phoneCode) : c.refusal;
        EXPECT_TRUE(test::faultText(c.save).startsWith(refusal))
            << c.what << ": " << test::faultText(c.save).toStdString();
    }
    // What the customer does not hold is neither settled nor taken back, naming the code.
    const QString settle = SaveChannel(a, u"渠道结算单"_s, custom, {{phone, u"QD0000000001"_s, 1, u"900"_s}});
    EXPECT_TRUE(test::faultText([&] {
                    a.c.erp.ApproveChannelSettlement(a.id, settle);
                }).contains(u"{QD0000000001}"_s));
    const QString back = SaveChannel(a, u"渠道退货入库单"_s, custom, {{part, QString(), 1}});
    EXPECT_EQ(test::faultText([&] { a.c.erp.ApproveChannelInout(a.id, back); }),
              u"商品 %1 的渠道库存不足"_s.arg(
                  test::openPacket(a.c.erp.GetProduct(a.id, u"ProductId = '%1'"_s.arg(part), QString()))
                      ->FieldByName(u"ProductCode"_s)
                      ->AsString()));
    // A shop's user edits only his shop's channel bills.
    test::BillClient li(*server, dc::ShopAssistant, test::ShopPassword);
    EXPECT_NE(test::faultText([&] {
                  SaveChannel(li, u"渠道出库单"_s, custom, {{part, QString(), 1}});
              }),
              u"<no fault>"_s);
}

TEST_F(Channel, AnOutBillExecutesTheCustomersWholesaleOrder) {
    test::BillClient& a = *admin;
    auto order = test::openPacket(a.c.erp.GetB2BIndent(a.id, QString()));
    order->Append();
    for (const auto& [f, v] : {std::pair{u"BillType"_s, u"批发订单"_s},
                               {u"NodeId"_s, dc::RootNodeId},
                               {u"DepotId"_s, MainDepotId},
                               {u"PartnerId"_s, custom},
                               {u"Handler"_s, u"admin"_s},
                               {u"State"_s, u"未审核"_s}})
        test::BillClient::Set(*order, f, v);
    order->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl = test::BillClient::Lines(*order, u"AdsB2BIndentDtl"_s);
    dtl->Append();
    test::BillClient::Set(*dtl, u"ProductId"_s, part);
    dtl->FieldByName(u"Quantity"_s)->setAsInteger(4);
    dtl->FieldByName(u"ExecuteQuantity"_s)->setAsInteger(0);
    test::BillClient::Set(*dtl, u"Price"_s, u"25"_s);
    dtl->Post();
    order->Post();
    const QString indent = a.c.erp.SetB2BIndent(a.id, PackVariant(order->Delta()));
    a.c.erp.ApproveB2BIndent(a.id, indent);

    const QString out = SaveChannel(a, u"渠道出库单"_s, custom, {{part, QString(), 4}}, indent);
    a.c.erp.ApproveChannelInout(a.id, out);
    EXPECT_EQ(test::openPacket(a.c.erp.GetB2BIndent(a.id, indent))->FieldByName(u"State"_s)->AsString(),
              u"已完成"_s);
    a.c.erp.UnApproveChannelInout(a.id, out);
    EXPECT_EQ(test::openPacket(a.c.erp.GetB2BIndent(a.id, indent))->FieldByName(u"State"_s)->AsString(),
              u"未执行"_s);
    // Another customer's bill may not execute it.
    const QString other = a.AddPartner(u"下游批发商"_s, u"另一批发商"_s);
    EXPECT_TRUE(test::faultText([&] {
                    SaveChannel(a, u"渠道出库单"_s, other, {{part, QString(), 1}}, indent);
                }).startsWith(u"没有找到该往来单位的批发订单"_s));
}

TEST_F(Channel, TwoSettlementsOfOneCodeApprovedAtOnceTakeItOnce) {
    test::BillClient& a = *admin;
    a.c.erp.ApproveChannelInout(a.id, SaveChannel(a, u"渠道出库单"_s, custom, {{phone, u"QD0000000001"_s}}));
    constexpr int Clients = 2;
    QString bills[Clients];
    for (QString& b : bills)
        b = SaveChannel(a, u"渠道结算单"_s, custom, {{phone, u"QD0000000001"_s, 1, u"1500"_s}});
    std::atomic<int> approved = 0;
    QString refusals[Clients];
    {
        std::latch start(Clients);
        std::vector<std::thread> clients;
        for (int t = 0; t < Clients; ++t)
            clients.emplace_back([&, t] {
                test::BillClient c(*server, dc::Admin, test::AdminPassword);
                start.arrive_and_wait();
                refusals[t] = test::faultText([&] { c.c.erp.ApproveChannelSettlement(c.id, bills[t]); });
                if (refusals[t] == u"<no fault>"_s) ++approved;
            });
        for (std::thread& t : clients)
            t.join();
    }
    EXPECT_EQ(approved.load(), 1);
    for (const QString& r : refusals)
        if (r != u"<no fault>"_s) {
            EXPECT_TRUE(r.contains(u"{QD0000000001}"_s)) << r.toStdString();
        }
    EXPECT_EQ(
        test::openPacket(a.c.erp.GetChannelOutStock(a.id, u"(UniqueCode = 'QD0000000001')"_s, QString()))
            ->RecordCount(),
        1);
    EXPECT_EQ(HeldQuantity(a, custom, phone), 0);
}

// Goods placed with a customer age against their product's ceiling as the depot's stock does:
// each channel record answers the ceiling the depot's records of that product answer (0 without
// one), so that "总部库龄大于库龄警戒线" finds the placed goods past it.
TEST_F(Channel, PlacedGoodsCarryTheirProductsAgeCeilingAsDepotStockDoes) {
    test::BillClient& a = *admin;
    const QString other = a.Product(u"(HasUniqueCode = '无唯一码') and (ProductId <> '%1')"_s.arg(part));
    ASSERT_FALSE(other.isEmpty());
    // Bought forty days ago.
    auto bought = a.NewInOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor,
                             {{phone, u"QD0000000011"_s, 1, u"1000"_s},
                              {phone, u"QD0000000012"_s, 1, u"1000"_s},
                              {other, QString(), 5, u"30"_s}});
    bought->Edit();
    bought->FieldByName(u"BillDate"_s)
        ->setAsDateTime(QDateTime(QDate::currentDate().addDays(-40), QTime(0, 0)));
    bought->Post();
    a.c.erp.ApproveInout(a.id, a.SaveInOut(*bought));
    // Ceilings: the phone 20 days (passed), the accessory 60 (not yet), the other product none.
    for (const auto& [product, days] : {std::pair{phone, 20}, std::pair{part, 60}})
        server->db().exec(u"INSERT INTO PeriodAlert (CompanyCode, ProductId, HighPeriod) VALUES (?, ?, ?)"_s,
                          {dc::CompanyCode, product, days});
    a.c.erp.ApproveChannelInout(
        a.id, SaveChannel(a, u"渠道出库单"_s, custom,
                          {{phone, u"QD0000000011"_s}, {part, QString(), 4}, {other, QString(), 2}}));

    const auto ceilings = [&](const QVariant& packet) {
        auto rows = test::openPacket(packet);
        std::map<QString, QSet<int>> out;
        for (rows->First(); !rows->Eof(); rows->Next())
            out[rows->FieldByName(u"ProductId"_s)->AsString().toUpper()].insert(
                rows->FieldByName(u"HighPeriod"_s)->AsInteger());
        return out;
    };
    const auto placed = ceilings(a.c.erp.GetChannelInStock(
        a.id, u"(InRemainQuantity > 0) and (PartnerId = '%1')"_s.arg(custom), QString()));
    const std::map<QString, QSet<int>> expected{
        {phone.toUpper(), {20}}, {part.toUpper(), {60}}, {other.toUpper(), {0}}};
    EXPECT_EQ(placed, expected);
    // As the depot's remaining stock of the same products answers.
    const auto depot = ceilings(a.c.erp.GetInStock(
        a.id,
        u"(InRemainQuantity > 0) and (DepotId = '%1') and ((ProductId = '%2') or (ProductId = '%3') or "
        "(ProductId = '%4'))"_s.arg(MainDepotId, phone, part, other),
        QString()));
    EXPECT_EQ(depot, expected);
    // Past the ceiling: the phone placed forty days after it was bought, nothing else.
    auto past = test::openPacket(a.c.erp.GetChannelInStock(
        a.id,
        u"(InRemainQuantity > 0) and (PartnerId = '%1') and (HighPeriod > 0) and (FirstInPeriod > HighPeriod)"_s
            .arg(custom),
        QString()));
    EXPECT_EQ(test::columnValues(*past, u"UniqueCode"_s), QStringList{u"QD0000000011"_s});
}

// A settlement's prices are what the customer owes: a clerk who may not open settlements reads
// the records of channel stock (the bill dialogs' cost tabs read them) without them, under every
// name and in filters; the return's record beside them keeps its own figures.
TEST_F(Channel, ASettlementsPricesGoOnlyToThoseWhoMayOpenIt) {
    test::BillClient& a = *admin;
    const QString out =
        SaveChannel(a, u"渠道出库单"_s, custom,
                    {{phone, u"QD0000000001"_s}, {phone, u"QD0000000002"_s}, {part, QString(), 6}});
    a.c.erp.ApproveChannelInout(a.id, out);
    const QString back = SaveChannel(a, u"渠道退货入库单"_s, custom, {{part, QString(), 2}});
    a.c.erp.ApproveChannelInout(a.id, back);
    const QString sold =
        SaveChannel(a, u"渠道结算单"_s, custom,
                    {{phone, u"QD0000000002"_s, 1, u"1234.5"_s}, {part, QString(), 3, u"30"_s}});
    a.c.erp.ApproveChannelSettlement(a.id, sold);

    const QString clerk = u"孙丽"_s;
    a.c.erp.SetEmployee(a.id, dc::RootNodeId, clerk, u"财务部"_s, QString(), QString(), false, false);
    a.c.system.ResetPassword(a.id, clerk, u"sl-pw-555"_s);
    const auto prices = [&](const QString& filter) {
        test::BillClient c(*server, clerk, u"sl-pw-555"_s);
        auto rows = test::openPacket(c.c.erp.GetChannelOutStock(c.id, filter, QString()));
        QStringList seen;
        for (rows->First(); !rows->Eof(); rows->Next())
            seen << u"%1 %2 %3"_s.arg(rows->FieldByName(u"OutBillType"_s)->AsString(),
                                      rows->FieldByName(u"OutPrice"_s)->AsString(),
                                      rows->FieldByName(u"OutTotal"_s)->AsString());
        seen.sort();
        return seen;
    };
    const QString settled = u"(OutSerialNo = '%1')"_s.arg(sold);
    EXPECT_EQ(prices(settled), (QStringList{u"渠道结算单  "_s, u"渠道结算单  "_s}));
    EXPECT_TRUE(prices(u"(OutPrice > 0) and "_s + settled).isEmpty())
        << "a filter finds by what he cannot see";
    EXPECT_TRUE(prices(u"(OutTotal = 90) and "_s + settled).isEmpty());
    EXPECT_EQ(prices(u"(OutSerialNo = '%1')"_s.arg(back)).size(), 1);
    EXPECT_FALSE(prices(u"(OutSerialNo = '%1')"_s.arg(back)).front().endsWith(u"  "_s))
        << "a return's record carries no settlement price";

    server->db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
                      "VALUES (?, ?, '渠道结算单', 1)"_s,
                      {dc::CompanyCode, clerk});
    EXPECT_EQ(prices(settled), (QStringList{u"渠道结算单 1234.5 1234.5"_s, u"渠道结算单 30 90"_s}));
}
