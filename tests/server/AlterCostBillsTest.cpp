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
                      const QString& node = dc::RootNodeId, const QDate& day = QDate::currentDate()) {
    auto cds = test::openPacket(b.c.erp.GetAlterCost(b.id, QString()));
    cds->Append();
    for (const auto& [f, v] : {std::pair{u"BillType"_s, billType},
                               {u"NodeId"_s, node},
                               {u"Handler"_s, u"admin"_s},
                               {u"State"_s, u"未审核"_s},
                               {u"Total"_s, u"123"_s}})
        test::BillClient::Set(*cds, f, v);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(day, QTime(0, 0)));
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

} // namespace

struct AlterCost : ::testing::Test {
    void SetUp() override {
        admin = std::make_unique<test::BillClient>(*server, dc::Admin, test::AdminPassword);
        phone = admin->PhoneId();
        part = admin->AccessoryId();
        const QString vendor = admin->AddPartner(u"上游供货商"_s, u"调价测试供货商"_s);
        purchase = admin->InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor,
                                {{phone, u"TJ0000000001"_s, 1, u"800"_s}, {part, QString(), 10, u"5"_s}});
        auto in = admin->InStock(u"(UniqueCode = 'TJ0000000001')"_s);
        phoneRecord = in->FieldByName(u"Id"_s)->AsInteger();
        auto parts = admin->InStock(u"(ProductId = '%1') and (InRemainQuantity = 10)"_s.arg(part));
        partRecord = parts->FieldByName(u"Id"_s)->AsInteger();
    }
    Currency Price(const QString& field, qint64 record) {
        return admin->InStock(u"(Id = %1)"_s.arg(record))->FieldByName(field)->AsBCD().toCurrency();
    }
    int Remain(qint64 record) {
        return admin->InStock(u"(Id = %1)"_s.arg(record))->FieldByName(u"InRemainQuantity"_s)->AsInteger();
    }
    // A price of the one record now holding the goods the filter names.
    Currency OnHand(const QString& field, const QString& filter) {
        auto in = admin->InStock(u"(InRemainQuantity > 0) and "_s + filter);
        EXPECT_EQ(in->RecordCount(), 1) << filter.toStdString();
        return in->FieldByName(field)->AsBCD().toCurrency();
    }
    const QString PhoneOnHand = u"(UniqueCode = 'TJ0000000001')"_s;
    test::DemoServer server;
    std::unique_ptr<test::BillClient> admin;
    QString phone, part, purchase;
    qint64 phoneRecord = 0, partRecord = 0;
};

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
    // The goods on hand carry the new cost, all of them, in the records of the purchase that
    // brought them.
    const QString partsOnHand = u"(ProductId = '%1') and (InSerialNo = '%2')"_s.arg(part, purchase);
    EXPECT_EQ(OnHand(u"FirstInPrice"_s, PhoneOnHand), Currency::fromInt(700));
    EXPECT_EQ(OnHand(u"InPrice"_s, PhoneOnHand), Currency::fromInt(800)) << "the assessment price stays";
    EXPECT_EQ(OnHand(u"FirstInPrice"_s, partsOnHand), Currency::fromRaw(45000));
    EXPECT_EQ(OnHand(u"InRemainQuantity"_s, partsOnHand), Currency::fromInt(10));
    EXPECT_EQ(Price(u"FirstInPrice"_s, phoneRecord), Currency::fromInt(700));
    EXPECT_EQ(Remain(phoneRecord), 1);
    a.c.erp.UnApproveAlterCost(a.id, bill);
    // Back in their own records at their own cost, and nothing of the bill is left in stock.
    EXPECT_EQ(Remain(phoneRecord), 1);
    EXPECT_EQ(Price(u"FirstInPrice"_s, phoneRecord), Currency::fromInt(800));
    EXPECT_EQ(Remain(partRecord), 10);
    EXPECT_EQ(Price(u"FirstInPrice"_s, partRecord), Currency::fromInt(5));
    EXPECT_EQ(a.InStock(u"InSerialNo = '%1'"_s.arg(bill))->RecordCount(), 0);

    // An assessment price adjustment changes the other price.
    const QString assess = SaveAlterCost(a, u"考核价调整单"_s, {{phoneRecord, phone, u"850"_s}});
    EXPECT_TRUE(assess.startsWith(u"KHTZ"_s));
    a.c.erp.ApproveAlterCost(a.id, assess);
    EXPECT_EQ(OnHand(u"InPrice"_s, PhoneOnHand), Currency::fromInt(850));
    EXPECT_EQ(OnHand(u"FirstInPrice"_s, PhoneOnHand), Currency::fromInt(800));
    // Both kinds are stock bills the bill lists find.
    for (const auto& [serial, kind] : {std::pair{bill, u"成本价调整单"_s}, {assess, u"考核价调整单"_s}})
        EXPECT_EQ(a.Listed(&IKvoErpWeb::GetStockBill, serial), QStringList{kind});
}

TEST_F(AlterCost, WhatLeftBeforeKeepsItsCostLaterIssuesLeaveAtTheNewOneAndTheChangeIsAMovement) {
    test::BillClient& a = *admin;
    const QString custom = a.AddPartner(u"下游批发商"_s, u"调价测试批发商"_s);
    const QString partCode =
        test::openPacket(a.c.erp.GetProduct(a.id, u"ProductId = '%1'"_s.arg(part), QString()))
            ->FieldByName(u"ProductCode"_s)
            ->AsString();
    auto deliver = [&](int quantity) {
        return a.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, custom,
                       {{part, QString(), quantity, u"9"_s}});
    };
    // A bill's movements as "quantity@cost amount", out-lines negative.
    auto moved = [&](const QString& serial) {
        QStringList rows;
        auto out = a.OutStock(u"OutSerialNo = '%1'"_s.arg(serial));
        for (out->First(); !out->Eof(); out->Next())
            rows << u"-%1@%2"_s.arg(out->FieldByName(u"OutQuantity"_s)->AsString(),
                                    out->FieldByName(u"FirstInTotal"_s)->AsString());
        auto in = a.InStock(u"InSerialNo = '%1'"_s.arg(serial));
        for (in->First(); !in->Eof(); in->Next())
            rows << u"%1@%2"_s.arg(in->FieldByName(u"InQuantity"_s)->AsString(),
                                   in->FieldByName(u"FirstInTotal"_s)->AsString());
        return rows.join(u' ');
    };
    auto valueOnHand = [&] {
        Currency sum;
        auto in = a.InStock(u"(ProductId = '%1') and (InRemainQuantity > 0)"_s.arg(part));
        for (in->First(); !in->Eof(); in->Next())
            sum += in->FieldByName(u"FirstInRemainTotal"_s)->AsBCD().toCurrency();
        return sum;
    };
    const QString before = deliver(3);
    ASSERT_EQ(moved(before), u"-3@15"_s);
    const QString bill = SaveAlterCost(a, u"成本价调整单"_s, {{partRecord, part, u"6"_s}});
    EXPECT_EQ(
        test::openPacket(a.c.erp.GetAlterCost(a.id, bill))->FieldByName(u"Total"_s)->AsBCD().toCurrency(),
        Currency::fromInt(7));
    a.c.erp.ApproveAlterCost(a.id, bill);
    EXPECT_EQ(moved(before), u"-3@15"_s) << "what left before keeps the cost it left with";
    // The change of value is a movement of the bill's own: out at the old cost, in at the new.
    EXPECT_EQ(moved(bill), u"-7@35 7@42"_s);
    const QString after = deliver(2);
    EXPECT_EQ(moved(after), u"-2@12"_s);
    EXPECT_EQ(valueOnHand(), Currency::fromInt(30));

    // Taken back only while the re-priced goods are all on hand.
    EXPECT_EQ(test::faultText([&] { a.c.erp.UnApproveAlterCost(a.id, bill); }),
              u"商品 %1 已经有出库，不能反审核"_s.arg(partCode));
    a.c.erp.UnApproveInout(a.id, after);
    // An issue from before comes back at its own cost, beside the re-priced batch: no value from
    // nothing.
    a.c.erp.UnApproveInout(a.id, before);
    EXPECT_EQ(Remain(partRecord), 7);
    EXPECT_EQ(valueOnHand(), Currency::fromInt(3 * 5 + 7 * 6));
    a.c.erp.UnApproveAlterCost(a.id, bill);
    EXPECT_EQ(Remain(partRecord), 10);
    EXPECT_EQ(valueOnHand(), Currency::fromInt(50));
    EXPECT_EQ(moved(bill), QString());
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
    // Goods are re-priced from the day they arrived on, never before (both prices alike).
    for (const QString& billType : {u"成本价调整单"_s, u"考核价调整单"_s})
        EXPECT_TRUE(test::faultText([&] {
                        SaveAlterCost(a, billType, {{partRecord, part, u"4"_s}}, dc::RootNodeId,
                                      QDate::currentDate().addDays(-1));
                    }).startsWith(u"单据日期不能早于库存批次的入库日期"_s))
            << billType.toStdString();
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
    const Currency now = OnHand(u"FirstInPrice"_s, PhoneOnHand);
    EXPECT_TRUE(now == Currency::fromInt(700) || now == Currency::fromInt(600));
    // The winner's un-approval restores exactly the record and price it found.
    a.c.erp.UnApproveAlterCost(a.id, refusals[0] == u"<no fault>"_s ? bills[0] : bills[1]);
    EXPECT_EQ(Remain(phoneRecord), 1);
    EXPECT_EQ(OnHand(u"FirstInPrice"_s, PhoneOnHand), Currency::fromInt(800));
}

// A re-priced batch keeps its place: moved into 步行街店 four days ago at 20.00 (assessed 25.00),
// partly sold, and re-assessed today at 27.00, it still names the transfer as the bill that
// brought it and that day as its shop in-date, ages from it, and goes out before a batch bought
// there yesterday at 30.00 (assessed 35.00); what it sold before keeps the 25.00 it left at. The
// batch bought yesterday, re-costed at 28.00, keeps its purchase and day too. Un-approved (a
// second re-assessment first), every stock record is again exactly as before.
TEST_F(AlterCost, ARepricedBatchKeepsItsInDateItsSourceAndItsTurn) {
    test::BillClient& a = *admin;
    const QDate today = QDate::currentDate();
    const QString other = a.Product(u"(HasUniqueCode = '无唯一码') and (ProductId <> '%1')"_s.arg(part));
    ASSERT_FALSE(other.isEmpty());
    server->db().exec(
        u"INSERT INTO ProductInPrice (CompanyCode, ProductId, DiffPrice, ModifyUser, ModifyTime) "
        "VALUES (?, ?, 50000, ?, datetime('now'))"_s,
        {dc::CompanyCode, other, dc::Admin});
    a.c.erp.SetPermission(
        a.id, dc::ShopAssistant,
        test::fullRights({u"零售出库单"_s, u"外部调拨单"_s, u"采购入库单"_s, u"单据日期"_s}));
    test::BillClient walk(*server, dc::ShopAssistant, test::ShopPassword);
    const QString vendor = a.AddPartner(u"上游供货商"_s, u"批次日期供货商"_s);
    a.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor, {{other, QString(), 10, u"20"_s}}, true,
            today.addDays(-5));
    const QString moved = test::SaveBill(a.c.erp.GetMove(a.id, QString()), u"AdsMoveDtl"_s,
                                         {{u"BillType"_s, u"外部调拨单"_s},
                                          {u"FromNodeId"_s, dc::RootNodeId},
                                          {u"FromDepotId"_s, MainDepotId},
                                          {u"ToNodeId"_s, dc::WalkNodeId},
                                          {u"Handler"_s, u"admin"_s},
                                          {u"State"_s, u"未审核"_s},
                                          {u"BillDate"_s, today.addDays(-4).toString(Qt::ISODate)}},
                                         {{{u"ProductId"_s, other}, {u"Quantity"_s, u"6"_s}}},
                                         [&](const QVariant& d) { return a.c.erp.SetMove(a.id, d); });
    a.c.erp.ApproveMoveFrom(a.id, moved);
    walk.c.erp.ApproveMoveTo(walk.id, moved, test::WalkDepotId, QDateTime(today.addDays(-4), QTime(10, 0)));
    const QString soldBefore = walk.Till(u"零售出库单"_s, dc::WalkNodeId, test::WalkDepotId,
                                         {{other, QString(), 1, u"100"_s}}, QString(), today.addDays(-3));
    const QString bought = walk.InOut(u"采购入库单"_s, dc::WalkNodeId, test::WalkDepotId, vendor,
                                      {{other, QString(), 3, u"30"_s}}, true, today.addDays(-1));
    const auto recordOf = [&](const QString& inSerial) {
        return a
            .InStock(u"(ProductId = '%1') and (InSerialNo = '%2') and (InRemainQuantity > 0)"_s.arg(other,
                                                                                                    inSerial))
            ->FieldByName(u"Id"_s)
            ->AsInteger();
    };
    // Every stock record of the company, as it stands.
    const auto records = [&] {
        QStringList rows;
        for (const QString& table : {u"StockIn"_s, u"StockOut"_s}) {
            server::Statement st(server->db(), u"SELECT * FROM %1 ORDER BY Id"_s.arg(table));
            while (st.next()) {
                QStringList cells;
                for (int i = 0; i < st.columnCount(); ++i)
                    cells << st.value(i).toString();
                rows << table + u": "_s + cells.join(u'|');
            }
        }
        return rows;
    };
    const QStringList before = records();

    const QString assess = SaveAlterCost(a, u"考核价调整单"_s, {{recordOf(moved), other, u"27"_s}});
    a.c.erp.ApproveAlterCost(a.id, assess);
    // Sold today, the older batch goes first; sold before, it left at what it was then.
    const QString soldNow =
        walk.Till(u"零售出库单"_s, dc::WalkNodeId, test::WalkDepotId, {{other, QString(), 2, u"100"_s}});
    const auto issued = [&](const QString& serial) {
        QStringList rows;
        auto out = a.OutStock(u"OutSerialNo = '%1'"_s.arg(serial));
        for (out->First(); !out->Eof(); out->Next())
            rows << u"%1 %2 %3/%4"_s.arg(
                out->FieldByName(u"InSerialNo"_s)->AsString(), out->FieldByName(u"OutQuantity"_s)->AsString(),
                out->FieldByName(u"FirstInPrice"_s)->AsBCD().toCurrency().toString(2),
                out->FieldByName(u"InPrice"_s)->AsBCD().toCurrency().toString(2));
        return rows;
    };
    EXPECT_EQ(issued(soldNow), QStringList{u"%1 2 20.00/27.00"_s.arg(moved)});
    EXPECT_EQ(issued(soldBefore), QStringList{u"%1 1 20.00/25.00"_s.arg(moved)});

    const QString cost = SaveAlterCost(a, u"成本价调整单"_s, {{recordOf(bought), other, u"28"_s}});
    a.c.erp.ApproveAlterCost(a.id, cost);
    auto stock = a.InStock(
        u"(ProductId = '%1') and (NodeId = '%2') and (InRemainQuantity > 0)"_s.arg(other, dc::WalkNodeId));
    QStringList shown;
    for (stock->First(); !stock->Eof(); stock->Next())
        shown << u"%1 %2 %3 %4天 %5 %6/%7"_s.arg(
            stock->FieldByName(u"InBillType"_s)->AsString(), stock->FieldByName(u"InSerialNo"_s)->AsString(),
            stock->FieldByName(u"InBillDate"_s)->AsDateTime().date().toString(Qt::ISODate),
            stock->FieldByName(u"InPeriod"_s)->AsString(),
            stock->FieldByName(u"InRemainQuantity"_s)->AsString(),
            stock->FieldByName(u"FirstInPrice"_s)->AsBCD().toCurrency().toString(2),
            stock->FieldByName(u"InPrice"_s)->AsBCD().toCurrency().toString(2));
    EXPECT_EQ(
        shown,
        (QStringList{
            u"外部调拨单 %1 %2 4天 3 20.00/27.00"_s.arg(moved, today.addDays(-4).toString(Qt::ISODate)),
            u"采购入库单 %1 %2 1天 3 28.00/35.00"_s.arg(bought, today.addDays(-1).toString(Qt::ISODate))}));

    // Re-assessed again (26.00), what left before keeps its price, and the first re-assessment
    // is taken back only after the second.
    const QString again = SaveAlterCost(a, u"考核价调整单"_s, {{recordOf(moved), other, u"26"_s}});
    a.c.erp.ApproveAlterCost(a.id, again);
    EXPECT_EQ(issued(soldNow), QStringList{u"%1 2 20.00/27.00"_s.arg(moved)});
    EXPECT_EQ(test::faultText([&] { a.c.erp.UnApproveAlterCost(a.id, assess); }),
              u"库存批次的单价已经再次调整，不能反审核：%1"_s.arg(again));
    a.c.erp.UnApproveAlterCost(a.id, again);

    // Taken back only while the re-priced goods are all on hand; then exactly.
    EXPECT_TRUE(test::faultText([&] {
                    a.c.erp.UnApproveAlterCost(a.id, assess);
                }).endsWith(u"已经有出库，不能反审核"_s));
    EXPECT_TRUE(test::faultText([&] {
                    walk.c.erp.UnApproveMoveTo(walk.id, moved);
                }).startsWith(u"库存批次的单价已经调整"_s));
    walk.c.erp.UnApproveRetail(walk.id, soldNow);
    a.c.erp.UnApproveAlterCost(a.id, cost);
    a.c.erp.UnApproveAlterCost(a.id, assess);
    EXPECT_EQ(records(), before);
}

// A head-office user holding every right on a price adjustment but not the right to see the price
// it adjusts opens no such bill at all: he neither reads one, nor deletes an unapproved one, nor
// annotates an approved one, and the bills stay as they were. Given that right he reads them.
TEST_F(AlterCost, WithoutTheRightToSeeItsPriceNobodyReadsDeletesOrAnnotatesAnAdjustment) {
    test::BillClient& a = *admin;
    const QString clerk = u"钱芳"_s, password = u"clerk-pw-12"_s;
    a.c.erp.SetEmployee(a.id, dc::RootNodeId, clerk, u"财务部"_s, QString(), QString(), false, false);
    a.c.system.ResetPassword(a.id, clerk, password);
    const auto holding = [&](const QStringList& modules) {
        a.c.erp.SetPermission(a.id, clerk, test::fullRights(modules));
        return std::make_unique<test::BillClient>(*server, clerk, password);
    };
    const auto note = [&](const QString& serial) {
        return server->db()
            .scalar(u"SELECT Note FROM AlterCost WHERE CompanyCode = ? AND SerialNo = ?"_s,
                    {dc::CompanyCode, serial})
            .toString();
    };
    for (const auto& [billType, figure] :
         {std::pair{u"成本价调整单"_s, u"成本价"_s}, std::pair{u"考核价调整单"_s, u"考核价"_s}}) {
        SCOPED_TRACE(billType.toStdString());
        const QString saved = SaveAlterCost(a, billType, {{partRecord, part, u"4"_s}});
        const QString approved = SaveAlterCost(a, billType, {{phoneRecord, phone, u"790"_s}});
        a.c.erp.ApproveAlterCost(a.id, approved);
        a.c.erp.UpdateAlterCostNote(a.id, approved, u"原备注"_s);

        const auto q = holding({billType});
        const QString refused = u"没有%1的权限"_s.arg(figure);
        EXPECT_EQ(test::faultText([&] { q->c.erp.GetAlterCost(q->id, saved); }), refused);
        EXPECT_EQ(test::faultText([&] { q->c.erp.GetAlterCost(q->id, approved); }), refused);
        auto stored = test::openPacket(a.c.erp.GetAlterCost(a.id, saved));
        stored->Delete();
        EXPECT_EQ(test::faultText([&] { q->c.erp.SetAlterCost(q->id, PackVariant(stored->Delta())); }),
                  refused);
        EXPECT_EQ(test::faultText([&] { q->c.erp.UpdateAlterCostNote(q->id, approved, u"他的备注"_s); }),
                  refused);
        EXPECT_EQ(test::openPacket(a.c.erp.GetAlterCost(a.id, saved))->RecordCount(), 1) << "still there";
        EXPECT_EQ(note(approved), u"原备注"_s);

        // The right to see the price opens the bill to him.
        const auto seeing = holding({billType, figure});
        auto read = test::openPacket(seeing->c.erp.GetAlterCost(seeing->id, saved));
        EXPECT_EQ(test::BillClient::Lines(*read, u"AdsAlterCostDtl"_s)
                      ->FieldByName(u"OldPrice"_s)
                      ->AsBCD()
                      .toCurrency(),
                  Price(billType == u"成本价调整单" ? u"FirstInPrice"_s : u"InPrice"_s, partRecord));
        seeing->c.erp.UpdateAlterCostNote(seeing->id, approved, u"他的备注"_s);
        EXPECT_EQ(note(approved), u"他的备注"_s);
    }
}

// Goods given back to a re-priced batch keep its turn. Bought the same day: A 5 at 10.00 and B 5
// at 25.00 (and, beside them, another product and the same product at another shop); a wholesale
// takes 2 of A, A's 3 left are re-costed at 12.00 (the 2 issued go to a part of A at 10.00), the
// wholesale is taken back (the 2 come back into that part), and a second wholesale takes 5. The
// stock list shows A 3 at 12.00, A's part 2 at 10.00, then B: the sale takes them in that order,
// costs 56.00 and makes 44.00 on 100.00, as its sales rows say.
TEST_F(AlterCost, GoodsGivenBackToARepricedBatchGoOutInTheOrderTheStockListShows) {
    test::BillClient& a = *admin;
    const QString other = a.Product(u"(HasUniqueCode = '无唯一码') and (ProductId <> '%1')"_s.arg(part));
    ASSERT_FALSE(other.isEmpty());
    const QString vendor = a.AddPartner(u"上游供货商"_s, u"同日批次供货商"_s);
    const QString custom = a.AddPartner(u"下游批发商"_s, u"同日批次批发商"_s);
    const QString batchA = a.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor,
                                   {{other, QString(), 5, u"10"_s}, {part, QString(), 4, u"7"_s}});
    a.c.erp.SetPermission(a.id, dc::ShopAssistant, test::fullRights({u"采购入库单"_s}));
    test::BillClient walk(*server, dc::ShopAssistant, test::ShopPassword);
    walk.InOut(u"采购入库单"_s, dc::WalkNodeId, test::WalkDepotId, vendor, {{other, QString(), 5, u"1"_s}});
    const QString batchB =
        a.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor, {{other, QString(), 5, u"25"_s}});
    const QString first = a.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, custom,
                                  {{other, QString(), 2, u"30"_s}, {part, QString(), 1, u"9"_s}});
    const qint64 recordA = a.InStock(u"(ProductId = '%1') and (InSerialNo = '%2')"_s.arg(other, batchA))
                               ->FieldByName(u"Id"_s)
                               ->AsInteger();
    a.c.erp.ApproveAlterCost(a.id, SaveAlterCost(a, u"成本价调整单"_s, {{recordA, other, u"12"_s}}));
    a.c.erp.UnApproveInout(a.id, first);

    const QString here =
        u"(ProductId = '%1') and (NodeId = '%2') and (InRemainQuantity > 0)"_s.arg(other, dc::RootNodeId);
    const auto listed = [&] {
        QStringList rows;
        auto in = a.InStock(here);
        for (in->First(); !in->Eof(); in->Next())
            rows << u"%1 %2@%3"_s.arg(in->FieldByName(u"InSerialNo"_s)->AsString(),
                                      in->FieldByName(u"InRemainQuantity"_s)->AsString(),
                                      in->FieldByName(u"FirstInPrice"_s)->AsBCD().toCurrency().toString(2));
        return rows;
    };
    ASSERT_EQ(listed(),
              (QStringList{batchA + u" 3@12.00"_s, batchA + u" 2@10.00"_s, batchB + u" 5@25.00"_s}));

    const QString second =
        a.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, custom, {{other, QString(), 5, u"20"_s}});
    QStringList issued;
    auto out = a.OutStock(u"OutSerialNo = '%1'"_s.arg(second));
    for (out->First(); !out->Eof(); out->Next())
        issued << u"%1 %2@%3"_s.arg(out->FieldByName(u"InSerialNo"_s)->AsString(),
                                    out->FieldByName(u"OutQuantity"_s)->AsString(),
                                    out->FieldByName(u"FirstInPrice"_s)->AsBCD().toCurrency().toString(2));
    issued.sort();
    EXPECT_EQ(issued, (QStringList{batchA + u" 2@10.00"_s, batchA + u" 3@12.00"_s}));
    EXPECT_EQ(listed(), QStringList{batchB + u" 5@25.00"_s});
    // What the sale is worth downstream: its cost and profit as the sales rows sum them.
    Currency cost, profit, sold;
    auto sales = test::openPacket(a.c.erp.GetSalesStock(a.id, u"SerialNo = '%1'"_s.arg(second), QString()));
    for (sales->First(); !sales->Eof(); sales->Next()) {
        cost += sales->FieldByName(u"FirstInTotal"_s)->AsBCD().toCurrency();
        profit += sales->FieldByName(u"FirstInProfitTotal"_s)->AsBCD().toCurrency();
        sold += sales->FieldByName(u"OutTotal"_s)->AsBCD().toCurrency();
    }
    EXPECT_EQ(cost.toString(2), u"56.00"_s) << "3 × 12.00 + 2 × 10.00";
    EXPECT_EQ(sold.toString(2), u"100.00"_s);
    EXPECT_EQ(profit.toString(2), u"44.00"_s);
}
