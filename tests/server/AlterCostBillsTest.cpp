// The price adjustments on the stand-in server, through raw SOAP calls that keep none of the
// client's rules: the record's old price, quantity and the bill's total are the server's; only
// the head office approves and only with the right to see the price; approving re-prices the
// record and un-approving restores it exactly; two bills re-pricing one record approved at once
// change it once.

#include "tests/server/DemoServerFixture.h"

#include "tests/server/BillClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;
using test::MainDepotId;

namespace {

struct PriceLine {
    qint64 record;
    QString productId;
    QString newPrice;
};

QString SaveAlterCost(test::BillClient& b, const QString& billType, const std::vector<PriceLine>& lines,
                      const QString& node = dc::RootNodeId) {
    auto cds = test::openPacket(b.c.erp.GetAlterCost(b.id, QString()));
    cds->Append();
    for (const auto& [f, v] : {std::pair{u"BillType"_s, billType},
                               {u"NodeId"_s, node},
                               {u"Handler"_s, u"admin"_s},
                               {u"State"_s, u"未审核"_s},
                               {u"Total"_s, u"123"_s}})
        test::BillClient::Set(*cds, f, v);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl = test::BillClient::Lines(*cds, u"AdsAlterCostDtl"_s);
    for (const PriceLine& l : lines) {
        dtl->Append();
        dtl->FieldByName(u"InStockId"_s)->setAsInteger(int(l.record));
        test::BillClient::Set(*dtl, u"ProductId"_s, l.productId);
        // What a hostile client claims about the record.
        dtl->FieldByName(u"Quantity"_s)->setAsInteger(99);
        test::BillClient::Set(*dtl, u"OldPrice"_s, u"1"_s);
        test::BillClient::Set(*dtl, u"NewPrice"_s, l.newPrice);
        dtl->Post();
    }
    cds->Post();
    return b.c.erp.SetAlterCost(b.id, PackVariant(cds->Delta()));
}

struct AlterCost : ::testing::Test {
    void SetUp() override {
        admin = std::make_unique<test::BillClient>(*server, dc::Admin, test::AdminPassword);
        phone = admin->PhoneId();
        part = admin->AccessoryId();
        const QString vendor = admin->AddPartner(u"上游供货商"_s, u"调价测试供货商"_s);
        admin->InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor,
                     {{phone, u"TJ0000000001"_s, 1, u"800"_s}, {part, QString(), 10, u"5"_s}});
        auto in = admin->InStock(u"(UniqueCode = 'TJ0000000001')"_s);
        phoneRecord = in->FieldByName(u"Id"_s)->AsInteger();
        auto parts = admin->InStock(u"(ProductId = '%1') and (InRemainQuantity = 10)"_s.arg(part));
        partRecord = parts->FieldByName(u"Id"_s)->AsInteger();
    }
    Currency Price(const QString& field, qint64 record) {
        return admin->InStock(u"(Id = %1)"_s.arg(record))->FieldByName(field)->AsBCD().toCurrency();
    }
    test::DemoServer server;
    std::unique_ptr<test::BillClient> admin;
    QString phone, part;
    qint64 phoneRecord = 0, partRecord = 0;
};

} // namespace

TEST_F(AlterCost, TheServerPricesTheLinesAndApprovalRepricesTheRecordExactlyOnce) {
    test::BillClient& a = *admin;
    const QString bill =
        SaveAlterCost(a, u"成本价调整单"_s, {{phoneRecord, phone, u"700"_s}, {partRecord, part, u"4.5"_s}});
    EXPECT_TRUE(bill.startsWith(u"CBTZ"_s)) << bill.toStdString();
    auto stored = test::openPacket(a.c.erp.GetAlterCost(a.id, bill));
    // (700 − 800) × 1 + (4.5 − 5) × 10: the record's quantity and old price, not the client's.
    EXPECT_EQ(stored->FieldByName(u"Total"_s)->AsBCD().toCurrency(), Currency::fromInt(-105));
    TClientDataSet* lines = test::BillClient::Lines(*stored, u"AdsAlterCostDtl"_s);
    lines->First();
    EXPECT_EQ(lines->FieldByName(u"OldPrice"_s)->AsBCD().toCurrency(), Currency::fromInt(800));
    EXPECT_EQ(lines->FieldByName(u"Quantity"_s)->AsInteger(), 1);
    EXPECT_EQ(lines->FieldByName(u"DepotName"_s)->AsString(), u"总仓"_s);

    a.c.erp.ApproveAlterCost(a.id, bill);
    EXPECT_EQ(Price(u"FirstInPrice"_s, phoneRecord), Currency::fromInt(700));
    EXPECT_EQ(Price(u"InPrice"_s, phoneRecord), Currency::fromInt(800)) << "the assessment price stays";
    EXPECT_EQ(Price(u"FirstInPrice"_s, partRecord), Currency::fromRaw(45000));
    a.c.erp.UnApproveAlterCost(a.id, bill);
    EXPECT_EQ(Price(u"FirstInPrice"_s, phoneRecord), Currency::fromInt(800));
    EXPECT_EQ(Price(u"FirstInPrice"_s, partRecord), Currency::fromInt(5));

    // An assessment price adjustment changes the other price.
    const QString assess = SaveAlterCost(a, u"考核价调整单"_s, {{phoneRecord, phone, u"850"_s}});
    EXPECT_TRUE(assess.startsWith(u"KHTZ"_s));
    a.c.erp.ApproveAlterCost(a.id, assess);
    EXPECT_EQ(Price(u"InPrice"_s, phoneRecord), Currency::fromInt(850));
    EXPECT_EQ(Price(u"FirstInPrice"_s, phoneRecord), Currency::fromInt(800));
}

TEST_F(AlterCost, RefusalsOfTheServer) {
    test::BillClient& a = *admin;
    struct TCase {
        const char* what;
        std::vector<PriceLine> lines;
        QString refusal;
    } cases[] = {
        {"one record twice",
         {{partRecord, part, u"4"_s}, {partRecord, part, u"3"_s}},
         u"门店、仓库、入库批次、唯一码不能都相同"_s},
        {"a new price too high", {{partRecord, part, u"100000.01"_s}}, u"新单价 数值太大"_s},
        {"no such record", {{999999, part, u"4"_s}}, u"库存批次已经没有库存：999999"_s},
    };
    for (TCase& c : cases)
        EXPECT_EQ(test::faultText([&] { SaveAlterCost(a, u"成本价调整单"_s, c.lines); }), c.refusal)
            << c.what;
    // 100000.00 is the highest new price.
    EXPECT_EQ(test::faultText([&] {
                  SaveAlterCost(a, u"成本价调整单"_s, {{partRecord, part, u"100000"_s}});
              }),
              u"<no fault>"_s);
    const QString same = SaveAlterCost(a, u"成本价调整单"_s, {{partRecord, part, u"5"_s}});
    EXPECT_EQ(test::faultText([&] { a.c.erp.ApproveAlterCost(a.id, same); }), u"新单价和原单价不能相同"_s);
    // A shop's user: another shop's bill is not his, and he approves none.
    test::BillClient li(*server, dc::ShopAssistant, test::ShopPassword);
    EXPECT_NE(test::faultText([&] {
                  SaveAlterCost(li, u"成本价调整单"_s, {{partRecord, part, u"4"_s}});
              }),
              u"<no fault>"_s);
    EXPECT_NE(test::faultText([&] { li.c.erp.ApproveAlterCost(li.id, same); }), u"<no fault>"_s);
}

TEST_F(AlterCost, TwoBillsRepricingOneRecordApprovedAtOnceChangeItOnce) {
    test::BillClient& a = *admin;
    constexpr int Clients = 2;
    QString bills[Clients] = {SaveAlterCost(a, u"成本价调整单"_s, {{phoneRecord, phone, u"700"_s}}),
                              SaveAlterCost(a, u"成本价调整单"_s, {{phoneRecord, phone, u"600"_s}})};
    std::atomic<int> approved = 0;
    QString refusals[Clients];
    {
        std::latch start(Clients);
        std::vector<std::thread> clients;
        for (int t = 0; t < Clients; ++t)
            clients.emplace_back([&, t] {
                test::BillClient c(*server, dc::Admin, test::AdminPassword);
                start.arrive_and_wait();
                refusals[t] = test::faultText([&] { c.c.erp.ApproveAlterCost(c.id, bills[t]); });
                if (refusals[t] == u"<no fault>"_s) ++approved;
            });
        for (std::thread& t : clients)
            t.join();
    }
    EXPECT_EQ(approved.load(), 1);
    const Currency now = Price(u"FirstInPrice"_s, phoneRecord);
    EXPECT_TRUE(now == Currency::fromInt(700) || now == Currency::fromInt(600));
    // The winner's un-approval restores exactly the price it found.
    a.c.erp.UnApproveAlterCost(a.id, refusals[0] == u"<no fault>"_s ? bills[0] : bills[1]);
    EXPECT_EQ(Price(u"FirstInPrice"_s, phoneRecord), Currency::fromInt(800));
}
