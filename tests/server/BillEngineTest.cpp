// The stand-in server's bill and stock engine over real SOAP and HTTP: numbers, states, stock
// moved per unique code on approval and back exactly on un-approval, and what the server refuses
// whatever the client sent.

#include "tests/server/DemoServerFixture.h"

#include "tests/server/BillClient.h"

#include "server/DemoHistory.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;
using test::BillLine;
using test::faultText;
using test::MainDepotId;
using test::WalkDepotId;

namespace {

// A fresh demo company with a vendor and a wholesale customer, signed in as the administrator.
server::ServerOptions withoutHistory() {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 0; // the tests' own bills only
    return o;
}

// The order of the members matters: the server is built before the client that signs in to it, and
// is destroyed after it. The constructor's body then uses the signed-in client to add the two
// partners and pick one product with unique codes and one without.
struct Company {
    Company() : server(withoutHistory()), admin(*server, dc::Admin, test::AdminPassword) {
        vendor = admin.AddPartner(u"上游供货商"_s, u"测试供货商"_s);
        custom = admin.AddPartner(u"下游批发商"_s, u"测试批发商"_s);
        phone = admin.PhoneId();
        part = admin.AccessoryId();
    }
    test::DemoServer server;
    test::BillClient admin;
    QString vendor, custom, phone, part;

    QString codeOf(const QString& productId) {
        return test::openPacket(
                   admin.c.erp.GetProduct(admin.id, u"ProductId = '%1'"_s.arg(productId), QString()))
            ->FieldByName(u"ProductCode"_s)
            ->AsString();
    }

    // An approved purchase order of the vendor (the executed quantities the client claims are the
    // server's to count); returns its number.
    QString approvedPurchaseOrder(const std::vector<std::pair<QString, int>>& products) {
        // Asked for with an empty number, the order comes as a packet to append a new record to;
        // the same way is used for the other bill families in these tests.
        auto order = test::openPacket(admin.c.erp.GetB2BIndent(admin.id, QString()));
        order->Append();
        test::BillClient::Set(*order, u"BillType"_s, u"采购订单"_s);
        test::BillClient::Set(*order, u"NodeId"_s, dc::RootNodeId);
        test::BillClient::Set(*order, u"DepotId"_s, MainDepotId);
        test::BillClient::Set(*order, u"PartnerId"_s, vendor);
        test::BillClient::Set(*order, u"Handler"_s, dc::Admin);
        order->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        TClientDataSet* lines = test::BillClient::Lines(*order, u"AdsB2BIndentDtl"_s);
        for (const auto& [product, quantity] : products) {
            lines->Append();
            test::BillClient::Set(*lines, u"ProductId"_s, product);
            lines->FieldByName(u"Quantity"_s)->setAsInteger(quantity);
            // A false claim that 7 are already delivered. If the server kept it, the order of 2
            // phones would count as overdelivered and its line would be missing from the open
            // lines that the order test counts.
            lines->FieldByName(u"ExecuteQuantity"_s)->setAsInteger(7);
            test::BillClient::Set(*lines, u"Price"_s, u"9"_s);
            lines->Post();
        }
        order->Post();
        const QString orderNo = admin.c.erp.SetB2BIndent(admin.id, PackVariant(order->Delta()));
        admin.c.erp.ApproveB2BIndent(admin.id, orderNo);
        return orderNo;
    }
    // Makes a saved in/out bill execute the order, and approves it.
    void executeOrder(const QString& serial, const QString& orderNo) {
        // The bill must have been saved without approval. The order number is added as an edit,
        // and the server refuses edits of an approved bill, so saving has to come before the
        // approval that counts the goods into the order.
        auto bill = admin.OpenInOut(serial);
        bill->Edit();
        test::BillClient::Set(*bill, u"IndentSerialNo"_s, orderNo);
        bill->Post();
        admin.SaveInOut(*bill);
        admin.c.erp.ApproveInout(admin.id, serial);
    }

    // One line per code with quantity 1, since the server refuses any other quantity on a product
    // with unique codes.
    std::vector<BillLine> phones(const QStringList& codes, const QString& price = u"1999.5"_s) const {
        std::vector<BillLine> out;
        for (const QString& c : codes)
            out.push_back({phone, c, 1, price});
        return out;
    }
    // The in-stock records of the test's codes and parts, as a comparable text.
    QString stockSnapshot() {
        // Records with nothing remaining are not filtered out. A row reads
        // depot/code/remaining/cost, such as 总仓/T2001/1/1000, and the rows are sorted so that two
        // snapshots compare equal whatever order the server answers in. Bill numbers and dates are
        // not part of it.
        auto cds = admin.InStock(u"(ProductId = '%1') or (UniqueCode Like 'T%')"_s.arg(part));
        QStringList rows;
        for (cds->First(); !cds->Eof(); cds->Next())
            rows << cds->FieldByName(u"DepotName"_s)->AsString() + u'/' +
                        cds->FieldByName(u"UniqueCode"_s)->AsString() + u'/' +
                        cds->FieldByName(u"InRemainQuantity"_s)->AsString() + u'/' +
                        cds->FieldByName(u"FirstInPrice"_s)->AsString();
        rows.sort();
        return rows.join(u"; "_s);
    }
};

} // namespace

TEST(BillEngine, APurchaseGetsTheServersNumberAndTotalAndItsApprovalPutsEveryCodeInStock) {
    Company co;
    // The codes are sent with blanks and in lower case on purpose: " t1001 " and "t1002" must come
    // back as T1001 and T1002, which shows that the server itself trims and upper-cases them.
    auto bill = co.admin.NewInOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                                  {{co.phone, u" t1001 "_s, 1, u"1999.5"_s},
                                   {co.phone, u"t1002"_s, 1, u"1999.5"_s},
                                   {co.part, QString(), 30, u"12.25"_s}});
    // What the client says about the number, state, total and approver is not taken.
    bill->Edit();
    test::BillClient::Set(*bill, u"SerialNo"_s, u"MINE-1"_s);
    test::BillClient::Set(*bill, u"Total"_s, u"1"_s);
    test::BillClient::Set(*bill, u"State"_s, u"已完成"_s);
    test::BillClient::Set(*bill, u"ApproveUser"_s, u"我"_s);
    bill->Post();
    const QString serial = co.admin.SaveInOut(*bill);
    // The server's number is CGRK0001, then six digits, then four digits, so the MINE-1 sent by
    // the client could not pass.
    EXPECT_TRUE(QRegularExpression(u"^CGRK0001-\\d{6}-\\d{4}$"_s).match(serial).hasMatch())
        << serial.toStdString();

    auto saved = co.admin.OpenInOut(serial);
    ASSERT_EQ(saved->RecordCount(), 1);
    EXPECT_EQ(saved->FieldByName(u"State"_s)->AsString(), u"未审核"_s);
    // The server counts the total from the lines: 2 × 1999.5 + 30 × 12.25 = 3999 + 367.5 = 4366.5,
    // and not the 1 that the client wrote.
    EXPECT_EQ(saved->FieldByName(u"Total"_s)->AsCurrency(), Currency::fromDouble(2 * 1999.5 + 30 * 12.25));
    EXPECT_TRUE(saved->FieldByName(u"ApproveUser"_s)->AsString().isEmpty());
    EXPECT_EQ(saved->FieldByName(u"NodeName"_s)->AsString(), dc::RootNodeName);
    EXPECT_EQ(saved->FieldByName(u"PartnerName"_s)->AsString(), u"测试供货商"_s);
    TClientDataSet* lines = test::BillClient::Lines(*saved);
    EXPECT_EQ(lines->RecordCount(), 3);
    // The lines come back in the order they were sent, and the accessory's line keeps an empty
    // code.
    EXPECT_EQ(test::columnValues(*lines, u"UniqueCode"_s), (QStringList{u"T1001"_s, u"T1002"_s, QString()}));
    // Nothing is in stock before the approval.
    EXPECT_TRUE(co.admin.CodesInStock(MainDepotId).isEmpty());

    co.admin.c.erp.ApproveInout(co.admin.id, serial);
    // Opened anew, because the copy in hand was read before the approval and does not follow what
    // the server changes.
    saved = co.admin.OpenInOut(serial);
    EXPECT_EQ(saved->FieldByName(u"State"_s)->AsString(), u"已完成"_s);
    EXPECT_EQ(saved->FieldByName(u"ApproveUser"_s)->AsString(), dc::Admin);
    EXPECT_EQ(co.admin.CodesInStock(MainDepotId), (QStringList{u"T1001"_s, u"T1002"_s}));
    auto parts = co.admin.InStock(u"(ProductId = '%1') and (DepotId = '%2')"_s.arg(co.part, MainDepotId));
    ASSERT_EQ(parts->RecordCount(), 1);
    EXPECT_EQ(parts->FieldByName(u"InRemainQuantity"_s)->AsInteger(), 30);
    // 30 pieces at 12.25 are worth 367.5; the stock record carries the value of what remains, not
    // only the quantity.
    EXPECT_EQ(parts->FieldByName(u"FirstInRemainTotal"_s)->AsCurrency(), Currency::fromDouble(367.5));
    EXPECT_EQ(parts->FieldByName(u"InSerialNo"_s)->AsString(), serial);
    EXPECT_EQ(parts->FieldByName(u"FirstPartnerName"_s)->AsString(), u"测试供货商"_s);

    // A second approval would book the same goods into stock twice, so the state is asked before
    // anything moves.
    EXPECT_EQ(faultText([&] { co.admin.c.erp.ApproveInout(co.admin.id, serial); }),
              u"单据已经审核，不能重复审核"_s);
    // This copy is read after the approval, so its state is current and the refusal comes from the
    // bill being approved, not from stale data.
    auto again = co.admin.OpenInOut(serial);
    again->Edit();
    test::BillClient::Set(*again, u"Note"_s, u"改"_s);
    again->Post();
    EXPECT_EQ(faultText([&] { co.admin.SaveInOut(*again); }),
              u"不能编辑已审核的单据，如要附加备注信息，请点击添加备注"_s);
    // The note of an approved bill has its own call, which goes past the ban on editing. The
    // blanks around the text are dropped before it is stored.
    co.admin.c.erp.UpdateInoutNote(co.admin.id, serial, u"  已到货  "_s);
    EXPECT_EQ(co.admin.OpenInOut(serial)->FieldByName(u"Note"_s)->AsString(), u"已到货"_s);

    // Taking the approval back is the exact reverse: both codes leave the stock and the state
    // returns to 未审核, although a note was added in between.
    co.admin.c.erp.UnApproveInout(co.admin.id, serial);
    EXPECT_TRUE(co.admin.CodesInStock(MainDepotId).isEmpty());
    EXPECT_EQ(co.admin.OpenInOut(serial)->FieldByName(u"State"_s)->AsString(), u"未审核"_s);
}

TEST(BillEngine, AnOutBillTakesOnlyWhatTheDepotHoldsAndUnApprovingRestoresTheStockExactly) {
    Company co;
    co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                   {{co.phone, u"T2001"_s, 1, u"1000"_s},
                    {co.phone, u"T2002"_s, 1, u"1000"_s},
                    {co.part, QString(), 10, u"10"_s}});
    // A second receipt of the same part at another cost. The depot now holds 15 pieces in two
    // records, 10 at cost 10 and 5 at cost 11, and the costs tell later which record a sale took
    // from.
    co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                   {{co.part, QString(), 5, u"11"_s}});
    // The state that each refused approval must leave untouched and that un-approving the sale
    // must bring back.
    const QString before = co.stockSnapshot();

    const QString partCode = co.codeOf(co.part);
    // The second case takes another depot of the same shop, so the rule that a depot belongs to
    // the bill's shop is met and the missing stock alone decides. The third asks for 16 against
    // the 10 + 5 = 15 received, so the stock is summed over both receipts before it is compared.
    struct Case {
        const char* what;
        std::vector<BillLine> lines;
        QString depot;
        QString fault;
    } cases[] = {
        {"a code never received",
         {{co.phone, u"T2999"_s}},
         MainDepotId,
         u"唯一码 {T2999} 不在仓库“总仓”的库存中"_s},
        {"a code held by another depot",
         {{co.phone, u"T2001"_s}},
         test::RootFaultyDepotId,
         u"唯一码 {T2001} 不在仓库“保修坏品仓”的库存中"_s},
        {"more than the depot holds",
         {{co.part, QString(), 16}},
         MainDepotId,
         u"商品 %1 在仓库“总仓”的库存不足：库存 15，需要 16"_s.arg(partCode)},
    };
    for (const Case& k : cases) {
        // Saved without approval and outside faultText: saving does not look at the stock, so a
        // bill asking for too much is still stored, and it is the approval that must fail.
        const QString serial =
            co.admin.InOut(u"批发出库单"_s, dc::RootNodeId, k.depot, co.custom, k.lines, false);
        // A refused approval changes nothing: not the state, not the stock.
        EXPECT_EQ(faultText([&] { co.admin.c.erp.ApproveInout(co.admin.id, serial); }), k.fault) << k.what;
        EXPECT_EQ(co.admin.OpenInOut(serial)->FieldByName(u"State"_s)->AsString(), u"未审核"_s) << k.what;
        EXPECT_EQ(co.stockSnapshot(), before) << k.what;
    }

    // The code goes out, the parts from the oldest receipt first, and everything comes back.
    const QString sale =
        co.admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, co.custom,
                       {{co.phone, u"t2001"_s, 1, u"1500"_s}, {co.part, QString(), 12, u"20"_s}});
    // The sale named the code as t2001, and still it is T2001 that left the depot.
    EXPECT_EQ(co.admin.CodesInStock(MainDepotId), QStringList{u"T2002"_s});
    auto out = co.admin.OutStock(u"OutSerialNo Like '%1'"_s.arg(sale));
    QStringList taken;
    for (out->First(); !out->Eof(); out->Next())
        taken << out->FieldByName(u"UniqueCode"_s)->AsString() + u':' +
                     out->FieldByName(u"OutQuantity"_s)->AsString() + u'@' +
                     out->FieldByName(u"FirstInPrice"_s)->AsString();
    taken.sort();
    // One line of 12 parts becomes two out records: all 10 from the first receipt at cost 10, then
    // 2 from the second at cost 11. The phone leaves at its cost of 1000, and the selling prices
    // 1500 and 20 appear nowhere. Rows without a code sort first because ':' comes before 'T'.
    EXPECT_EQ(taken, (QStringList{u":10@10"_s, u":2@11"_s, u"T2001:1@1000"_s}));
    // The code has just been sold. The bill is saved and then refused at approval, in the same
    // words as for a code that was never received.
    EXPECT_EQ(
        faultText([&] {
            co.admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, co.custom, {{co.phone, u"T2001"_s}});
        }),
        u"唯一码 {T2001} 不在仓库“总仓”的库存中"_s);

    co.admin.c.erp.UnApproveInout(co.admin.id, sale);
    // For the snapshot to match, the 10 and the 2 pieces must go back to the two records they came
    // from, at their own costs, and not into one new record.
    EXPECT_EQ(co.stockSnapshot(), before);
    EXPECT_EQ(co.admin.OutStock(u"OutSerialNo Like '%1'"_s.arg(sale))->RecordCount(), 0);
}

TEST(BillEngine, AReturnedCodeKeepsItsCostAndAReceiptAlreadyIssuedCannotBeUnApproved) {
    Company co;
    const QString purchase = co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                                            co.phones({u"T3001"_s}, u"800"_s));
    const QString sale = co.admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, co.custom,
                                        co.phones({u"T3001"_s}, u"950"_s));
    // The receipt's goods have already moved on. Taking it back now would leave the sale without
    // the stock record it was filled from.
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveInout(co.admin.id, purchase); }),
              u"唯一码 {T3001} 已经出库，不能反审核"_s);
    const QString back = co.admin.InOut(u"批发退货入库单"_s, dc::RootNodeId, MainDepotId, co.custom,
                                        co.phones({u"T3001"_s}, u"950"_s));
    auto in = co.admin.InStock(u"(UniqueCode = 'T3001') and (InRemainQuantity > 0)"_s);
    ASSERT_EQ(in->RecordCount(), 1);
    // The return is written at 950, but the record takes cost 800 and the first vendor from the
    // original purchase. The bill number is the return's own, so origin and latest receipt are
    // kept apart.
    EXPECT_EQ(in->FieldByName(u"FirstInPrice"_s)->AsCurrency(), Currency::fromInt(800));
    EXPECT_EQ(in->FieldByName(u"FirstPartnerName"_s)->AsString(), u"测试供货商"_s);
    EXPECT_EQ(in->FieldByName(u"InSerialNo"_s)->AsString(), back);
    // The code is in stock again, so the sale cannot be taken back a second time.
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveInout(co.admin.id, sale); }),
              u"唯一码 {T3001} 已经重新入库，不能反审核"_s);
    // T3001 is also in stock already, yet the answer is about the depot: a head office bill naming
    // a shop's depot fails on that rule before its codes are compared with the stock.
    EXPECT_EQ(faultText([&] {
                  co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, WalkDepotId, co.vendor,
                                 co.phones({u"T3001"_s}));
              }),
              u"仓库必须是单据所属门店的仓库"_s);
    // With the depot right, the duplicate comes to light. A code may lie in stock once, whichever
    // bill brought it in.
    EXPECT_EQ(faultText([&] {
                  co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                                 co.phones({u"T3001"_s}));
              }),
              u"唯一码 {T3001} 已经在仓库“总仓”的库存中，不能重复入库"_s);
}

TEST(BillEngine, ACustomerReturnsOnlyWhatWasDeliveredToHimAtTheCostItLeftWith) {
    Company co;
    const QString other = co.admin.AddPartner(u"下游批发商"_s, u"另一批发商"_s);
    co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                   {{co.phone, u"T6001"_s, 1, u"800"_s},
                    {co.phone, u"T6002"_s, 1, u"800"_s},
                    {co.part, QString(), 20, u"10"_s}});
    // T6001 and 5 of the 20 parts go to the customer, and T6002 stays in the depot. These amounts
    // are the limits that the returns below are measured against.
    const QString delivery =
        co.admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, co.custom,
                       {{co.phone, u"T6001"_s, 1, u"950"_s}, {co.part, QString(), 5, u"15"_s}});
    const QString before = co.stockSnapshot();
    const QString partCode = co.codeOf(co.part);

    // Answers with the approval's fault only. The bill is saved outside faultText, so a return
    // that could not even be saved would fail the test instead of passing for the expected
    // refusal.
    auto returning = [&](const QString& partner, const std::vector<BillLine>& lines) {
        const QString serial =
            co.admin.InOut(u"批发退货入库单"_s, dc::RootNodeId, MainDepotId, partner, lines, false);
        return faultText([&] { co.admin.c.erp.ApproveInout(co.admin.id, serial); });
    };
    // What may be returned is counted per partner: the same 5 parts are returnable for the
    // customer who got them and 0 for the other one. The price of 5 on these lines plays no part
    // in the refusals.
    struct Case {
        const char* what;
        QString partner;
        std::vector<BillLine> lines;
        QString fault;
    } cases[] = {
        {"a code the company never had",
         co.custom,
         {{co.phone, u"T6009"_s, 1, u"5"_s}},
         u"唯一码 {T6009} 不是批发给该往来单位的商品，不能退货"_s},
        {"a code still in stock",
         co.custom,
         {{co.phone, u"T6002"_s, 1, u"5"_s}},
         u"唯一码 {T6002} 不是批发给该往来单位的商品，不能退货"_s},
        {"a code delivered to another customer",
         other,
         {{co.phone, u"T6001"_s, 1, u"5"_s}},
         u"唯一码 {T6001} 不是批发给该往来单位的商品，不能退货"_s},
        {"more parts than were delivered",
         co.custom,
         {{co.part, QString(), 6, u"5"_s}},
         u"商品 %1 的退货数量超过了批发给该往来单位的数量：可退 5，退货 6"_s.arg(partCode)},
        {"parts delivered to another customer",
         other,
         {{co.part, QString(), 1, u"5"_s}},
         u"商品 %1 的退货数量超过了批发给该往来单位的数量：可退 0，退货 1"_s.arg(partCode)},
    };
    // The refused returns stay behind as saved, unapproved bills. They must not use up what can be
    // returned, because the full 5 parts are still accepted after the loop.
    for (const Case& k : cases) {
        EXPECT_EQ(returning(k.partner, k.lines), k.fault) << k.what;
        EXPECT_EQ(co.stockSnapshot(), before) << k.what;
    }

    // What the customer got comes back at the cost it left with, whatever price the bill says.
    EXPECT_EQ(returning(co.custom, {{co.phone, u"T6001"_s, 1, u"5"_s}, {co.part, QString(), 5, u"5"_s}}),
              u"<no fault>"_s);
    // Filtering by the type of the receiving bill leaves out the purchase, so just the records
    // made by the accepted return are compared.
    auto back = co.admin.InStock(u"(InBillType = '批发退货入库单')"_s);
    QStringList costs;
    for (back->First(); !back->Eof(); back->Next())
        costs << back->FieldByName(u"UniqueCode"_s)->AsString() + u'@' +
                     back->FieldByName(u"FirstInPrice"_s)->AsString();
    costs.sort();
    // The phone is back at 800 and the parts at 10, their purchase costs; neither the return price
    // of 5 nor the delivery prices 950 and 15 are used. A part has no code, so its row starts with
    // '@'.
    EXPECT_EQ(costs, (QStringList{u"@10"_s, u"T6001@800"_s}));
    // Nothing is left to return, and the delivery cannot be taken back over its returns.
    EXPECT_EQ(returning(co.custom, {{co.part, QString(), 1, u"5"_s}}),
              u"商品 %1 的退货数量超过了批发给该往来单位的数量：可退 0，退货 1"_s.arg(partCode));
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveInout(co.admin.id, delivery); }),
              u"唯一码 {T6001} 已经重新入库，不能反审核"_s);
    // A delivery of parts alone. The earlier one was refused on its unique code, and without a
    // code the server has to find the return by product and quantity. The 5 returned before are
    // settled against the first delivery, so 2 are returnable now.
    const QString parts = co.admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, co.custom,
                                         {{co.part, QString(), 2, u"15"_s}});
    EXPECT_EQ(returning(co.custom, {{co.part, QString(), 2, u"5"_s}}), u"<no fault>"_s);
    // Both delivered pieces have been returned, so taking the delivery back would restore stock
    // that is already there again.
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveInout(co.admin.id, parts); }),
              u"商品 %1 已经有批发退货，不能反审核"_s.arg(partCode));
}

TEST(BillEngine, ACodeHeldByACustomerOrInTransitIsReceivedNowhereElse) {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 13; // the last day's transfer is still on its way
    test::DemoServer server(o);
    server::ServerDb& db = server->db();
    test::BillClient admin(*server, dc::Admin, test::AdminPassword);
    const QString vendor = admin.AddPartner(u"上游供货商"_s, u"测试供货商"_s);
    // Each query finds one code of the demo history that is outside the depots but still accounted
    // for. Products that need an additional code are left out, because the purchase below sends
    // none and would be refused for that reason instead. The fault's two places take the code and
    // the name of whoever holds it.
    struct Held {
        const char* where;
        QString sql; // code, product, the place's name
        QString fault;
    } places[] = {
        {"with a customer",
         u"SELECT c.UniqueCode, c.ProductId, a.AddressBookName FROM ChannelStockIn c JOIN AddressBook a "
         "ON a.CompanyCode = c.CompanyCode AND a.AddressBookId = c.PartnerId JOIN Product p "
         "ON p.CompanyCode = c.CompanyCode AND p.ProductId = c.ProductId "
         "WHERE c.UniqueCode <> '' AND c.InRemainQuantity > 0 AND p.HasAuxCode = '无附加码' LIMIT 1"_s,
         u"唯一码 {%1} 在往来单位“%2”的渠道库存中，不能重复入库"_s},
        {"in transit",
         u"SELECT w.UniqueCode, w.ProductId, a.AddressBookName FROM StockOnWay w JOIN AddressBook a "
         "ON a.CompanyCode = w.CompanyCode AND a.AddressBookId = w.NodeId JOIN Product p "
         "ON p.CompanyCode = w.CompanyCode AND p.ProductId = w.ProductId "
         "WHERE w.UniqueCode <> '' AND p.HasAuxCode = '无附加码' LIMIT 1"_s,
         u"唯一码 {%1} 正在调往“%2”的途中，不能重复入库"_s},
    };
    for (const Held& h : places) {
        QString code, product, place;
        {
            // The statement lives in a block of its own, so no half-read query is open on the
            // database when the purchase is booked.
            server::Statement st(db, h.sql);
            // The case depends on the history holding such a code. Without one the test stops here
            // rather than trying a purchase with empty values.
            ASSERT_TRUE(st.next()) << h.where;
            code = st.text(0);
            product = st.text(1);
            place = st.text(2);
        }
        EXPECT_EQ(faultText([&] {
                      admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor,
                                  {{product, code, 1, u"1"_s}});
                  }),
                  h.fault.arg(code, place))
            << h.where;
        // The refusal has to come with no stock record left behind: a check made after the booking
        // would show up here.
        EXPECT_EQ(admin.InStock(u"(UniqueCode = '%1') and (InRemainQuantity > 0)"_s.arg(code))->RecordCount(),
                  0)
            << h.where;
        // The tables themselves refuse a second place, whoever writes them.
        QString refusal;
        // Writes the stock record straight into the database, past the bill engine. The text
        // starts with 数据库错误, which tells this refusal from the engine's own. Should the insert go
        // through, the refusal stays empty and the comparison below fails.
        try {
            db.exec(u"INSERT INTO StockIn (CompanyCode, NodeId, DepotId, ProductId, UniqueCode, InBillType, "
                    "InSerialNo, InBillDate, FirstInBillDate, InQuantity, InRemainQuantity, FirstInPrice, "
                    "InPrice, "
                    "AppendTime) VALUES (?, ?, ?, ?, ?, '采购入库单', 'X', '2026-01-01', '2026-01-01', 1, 1, "
                    "0, 0, "
                    "'2026-01-01')"_s,
                    {dc::CompanyCode, dc::RootNodeId, MainDepotId, product, code});
        } catch (const EKvoError& e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, u"数据库错误：唯一码已经在渠道库存或调拨途中，不能入库"_s) << h.where;
    }
}

TEST(BillEngine, TheServerRefusesWhatTheClientsRulesWouldHaveRefused) {
    Company co;
    // The one case that leaves out the additional code needs a product that asks for it; the phone
    // used elsewhere is picked from those that do not.
    const QString phoneWithAux =
        co.admin.Product(u"(HasUniqueCode = '有唯一码') and (HasAuxCode = '有附加码')"_s);
    const QString phoneCode = co.codeOf(co.phone);
    const QString partCode = co.codeOf(co.part);
    // A case breaks one rule and expects that rule's words. For the total, 6000000 passes as a
    // single price, but two of them make 12000000, which is refused. The pair T9001 and t9001 is a
    // duplicate because codes are compared in upper case, and the message names the upper-case
    // form.
    struct Case {
        const char* what;
        QString billType;
        QString depot;
        std::function<QString(Company&)> partner;
        std::vector<BillLine> lines;
        QString fault;
    } cases[] = {
        {"same code twice, other case",
         u"采购入库单"_s,
         MainDepotId,
         [](Company& c) { return c.vendor; },
         {{co.phone, u"T9001"_s}, {co.phone, u"t9001"_s}},
         u"唯一码不能重复：{T9001}"_s},
        {"a unique code of quantity 2",
         u"采购入库单"_s,
         MainDepotId,
         [](Company& c) { return c.vendor; },
         {{co.phone, u"T9002"_s, 2}},
         u"有唯一码的商品其数量必须等于1：{T9002}"_s},
        {"a unique product without code",
         u"采购入库单"_s,
         MainDepotId,
         [](Company& c) { return c.vendor; },
         {{co.phone, QString()}},
         u"商品需要填写唯一码："_s + phoneCode},
        {"a code on a product without codes",
         u"采购入库单"_s,
         MainDepotId,
         [](Company& c) { return c.vendor; },
         {{co.part, u"T9003"_s}},
         u"商品不需要填写唯一码：{T9003}"_s},
        {"a product without codes twice",
         u"采购入库单"_s,
         MainDepotId,
         [](Company& c) { return c.vendor; },
         {{co.part, QString(), 2}, {co.part, QString(), 3}},
         u"不需要唯一码的商品不能重复："_s + partCode},
        {"quantity 10001",
         u"采购入库单"_s,
         MainDepotId,
         [](Company& c) { return c.vendor; },
         {{co.part, QString(), 10001}},
         u"数量 数值太大："_s + partCode},
        {"price 10000000.01",
         u"采购入库单"_s,
         MainDepotId,
         [](Company& c) { return c.vendor; },
         {{co.part, QString(), 1, u"10000000.01"_s}},
         u"单价 数值太大："_s + partCode},
        {"a negative price",
         u"采购入库单"_s,
         MainDepotId,
         [](Company& c) { return c.vendor; },
         {{co.part, QString(), 1, u"-1"_s}},
         u"单价 不能小于零："_s + partCode},
        {"a total beyond the bound",
         u"采购入库单"_s,
         MainDepotId,
         [](Company& c) { return c.vendor; },
         {{co.part, QString(), 2, u"6000000"_s}},
         u"金额 数值太大"_s},
        {"an additional code on a return",
         u"采购退货出库单"_s,
         MainDepotId,
         [](Company& c) { return c.vendor; },
         {{co.phone, u"T9004"_s, 1, u"1"_s, u"X1"_s}},
         u"商品不需要填写附加码：{T9004}"_s},
        {"a purchase without the additional code",
         u"采购入库单"_s,
         MainDepotId,
         [](Company& c) { return c.vendor; },
         {{phoneWithAux, u"T9005"_s}},
         u"商品需要填写附加码：{T9005}"_s},
        {"a customer on a purchase",
         u"采购入库单"_s,
         MainDepotId,
         [](Company& c) { return c.custom; },
         {{co.part, QString()}},
         u"往来单位必须是上游供货商"_s},
        {"a shop's depot",
         u"批发出库单"_s,
         WalkDepotId,
         [](Company& c) { return c.custom; },
         {{co.part, QString()}},
         u"仓库必须是单据所属门店的仓库"_s},
        {"a faulty-goods return from the main depot",
         u"保修坏品返厂单"_s,
         MainDepotId,
         [](Company& c) { return c.vendor; },
         {{co.part, QString()}},
         u"保修坏品返厂单的仓库必须是: 保修坏品仓"_s},
        {"an unknown bill type",
         u"盘点单"_s,
         MainDepotId,
         [](Company& c) { return c.vendor; },
         {{co.part, QString()}},
         u"单据类别错误：盘点单"_s},
        {"no lines",
         u"采购入库单"_s,
         MainDepotId,
         [](Company& c) { return c.vendor; },
         {},
         u"明细数据不能空白"_s},
        {"a product of nobody",
         u"采购入库单"_s,
         MainDepotId,
         [](Company& c) { return c.vendor; },
         {{u"{00000000-0000-4000-8000-000000000000}"_s, QString()}},
         u"没有找到商品：{00000000-0000-4000-8000-000000000000}"_s},
    };
    for (const Case& k : cases) {
        // The packet is built before faultText, and no approval is ever asked for. These rules
        // therefore have to hold on saving, unlike the stock checks, which wait for the approval.
        auto bill = co.admin.NewInOut(k.billType, dc::RootNodeId, k.depot, k.partner(co), k.lines);
        const QString fault = faultText([&] { co.admin.SaveInOut(*bill); });
        EXPECT_EQ(fault, k.fault) << k.what;
    }
    // Nothing of the refused bills was kept.
    EXPECT_EQ(test::openPacket(co.admin.c.erp.GetStockBill(co.admin.id, QString(), QString()))->RecordCount(),
              0);
}

TEST(BillEngine, OnlyTheBillsShopEditsItAndTheRightsAreAskedOnItsShop) {
    Company co;
    // Gives the assistant rights on bills first, so that the refusals that follow come from the
    // shop a bill belongs to and not from missing rights.
    server::demo_history::SeedBillRights(co.server->db(), dc::CompanyCode, dc::ShopAssistant);
    test::BillClient li(*co.server, dc::ShopAssistant, test::ShopPassword);
    // The head office's bill: the shop assistant neither edits nor approves nor reads it.
    const QString root = co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                                        {{co.part, QString(), 2}}, false);
    // The assistant's new bill names the head office and its depot. The node in the bill's head is
    // what counts, and it is not his shop.
    auto bill =
        li.NewInOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor, {{co.part, QString(), 1}});
    EXPECT_EQ(faultText([&] { li.SaveInOut(*bill); }), u"不能编辑其它门店的单据"_s);
    // Reading is refused in other words than changing: opening asks for the right to view other
    // shops' bills, while saving and approving say that the bill cannot be edited.
    EXPECT_EQ(faultText([&] { li.OpenInOut(root); }), u"没有查看其它门店单据的权限"_s);
    EXPECT_EQ(faultText([&] { li.c.erp.ApproveInout(li.id, root); }), u"不能编辑其它门店的单据"_s);
    // Not even the administrator edits a shop's bill: in/out bills belong to their shop.
    const QString walk =
        li.InOut(u"采购入库单"_s, dc::WalkNodeId, WalkDepotId, co.vendor, {{co.part, QString(), 1}}, false);
    // The administrator may open the shop's bill and change his copy; the refusal comes when the
    // copy is saved.
    auto walkBill = co.admin.OpenInOut(walk);
    walkBill->Edit();
    test::BillClient::Set(*walkBill, u"Note"_s, u"总部改"_s);
    walkBill->Post();
    EXPECT_EQ(faultText([&] { co.admin.SaveInOut(*walkBill); }), u"不能编辑其它门店的单据"_s);
    // The shop's own user approves it; un-approving is a right he was not given.
    li.c.erp.ApproveInout(li.id, walk);
    // The bill is approved by now, so its state would allow un-approval and the missing right is
    // the reason left for refusing.
    EXPECT_EQ(faultText([&] { li.c.erp.UnApproveInout(li.id, walk); }), u"没有采购入库单的权限"_s);
    // Lists show a shop user his own shop only.
    EXPECT_EQ(test::columnValues(*test::openPacket(li.c.erp.GetStockBill(li.id, QString(), QString())),
                                 u"SerialNo"_s),
              QStringList{walk});
}

TEST(BillEngine, ChangesAreAppliedLineByLineAndAConcurrentChangeRefusesTheWholeSave) {
    Company co;
    const QString serial = co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                                          co.phones({u"T4001"_s, u"T4002"_s, u"T4003"_s}, u"100"_s), false);
    // Both copies are read before anything changes. The second goes on showing T4002 after the
    // first has deleted it on the server.
    auto first = co.admin.OpenInOut(serial);
    auto second = co.admin.OpenInOut(serial);
    // One save carries all three kinds of change: T4002 is deleted, T4003 becomes T4013 at a new
    // price, and a line of parts is added. T4001 is not touched and must survive.
    TClientDataSet* lines = test::BillClient::Lines(*first);
    ASSERT_TRUE(lines->Locate(u"UniqueCode"_s, u"T4002"_s));
    lines->Delete();
    ASSERT_TRUE(lines->Locate(u"UniqueCode"_s, u"T4003"_s));
    lines->Edit();
    test::BillClient::Set(*lines, u"UniqueCode"_s, u"t4013"_s);
    test::BillClient::Set(*lines, u"Price"_s, u"120"_s);
    lines->Post();
    lines->Append();
    test::BillClient::Set(*lines, u"ProductId"_s, co.part);
    lines->FieldByName(u"Quantity"_s)->setAsInteger(4);
    test::BillClient::Set(*lines, u"Price"_s, u"5"_s);
    lines->Post();
    // The same number comes back, so the packet was taken as a change of the stored bill and not
    // as a new one.
    EXPECT_EQ(co.admin.SaveInOut(*first), serial);
    auto saved = co.admin.OpenInOut(serial);
    EXPECT_EQ(test::columnValues(*test::BillClient::Lines(*saved), u"UniqueCode"_s),
              (QStringList{u"T4001"_s, u"T4013"_s, QString()}));
    // The total is counted again from the lines that are left: 100 for T4001, 120 for T4013 and 4
    // × 5 = 20 for the parts, 240 in all. The deleted line's 100 is gone.
    EXPECT_EQ(saved->FieldByName(u"Total"_s)->AsCurrency(), Currency::fromInt(100 + 120 + 20));

    // The second copy was read before: its change of a line that is gone refuses everything.
    TClientDataSet* stale = test::BillClient::Lines(*second);
    ASSERT_TRUE(stale->Locate(u"UniqueCode"_s, u"T4002"_s));
    stale->Edit();
    test::BillClient::Set(*stale, u"Price"_s, u"1"_s);
    stale->Post();
    // The changed line no longer exists on the server. The save is refused with a request to
    // reopen the bill, rather than passing over the missing line or bringing it back.
    EXPECT_EQ(faultText([&] { co.admin.SaveInOut(*second); }),
              u"数据已被其他用户修改或删除，请重新打开后再保存"_s);

    // Deleting the bill sends the head's deletion; its lines go with it.
    auto gone = co.admin.OpenInOut(serial);
    gone->Delete();
    co.admin.SaveInOut(*gone);
    EXPECT_EQ(co.admin.OpenInOut(serial)->RecordCount(), 0);
}

TEST(BillEngine, AnExecutingBillCountsIntoItsOrderAndCompletesIt) {
    Company co;
    const QString orderNo = co.approvedPurchaseOrder({{co.phone, 2}, {co.part, 10}});
    // Asks the server anew at each call for the order's open lines. A line drops out once its
    // executed quantity reaches the ordered one, and the whole order drops out when its state is
    // no longer 未执行.
    auto open = [&] {
        return test::openPacket(co.admin.c.erp.GetIndentBill(
            co.admin.id,
            u"(SerialNo = '%1') and (State = '未执行') and (Quantity > ExecuteQuantity) and (NodeId = '%2')"_s
                .arg(orderNo, FormatGuid(dc::RootNodeId, false)),
            QString()));
    };
    EXPECT_EQ(open()->RecordCount(), 2);

    // Saved unapproved, since executeOrder still has to write the order's number into it. It
    // delivers 1 of the 2 phones and all 10 parts, so one line stays open.
    co.executeOrder(co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                                   {{co.phone, u"T5001"_s, 1, u"9"_s}, {co.part, QString(), 10, u"9"_s}},
                                   false),
                    orderNo);
    auto left = open();
    ASSERT_EQ(left->RecordCount(), 1);
    EXPECT_EQ(left->FieldByName(u"ProductId"_s)->AsString(), co.phone);
    // Counted by the server from the approved receipt: 1 delivered of 2 ordered. The 7 that the
    // client claimed when it wrote the order is not in it.
    EXPECT_EQ(left->FieldByName(u"ExecuteQuantity"_s)->AsInteger(), 1);

    const QString rest = co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                                        {{co.phone, u"T5002"_s, 1, u"9"_s}}, false);
    // The second phone brings the line to 2 of 2. Nothing is open any more, and the server
    // completes the order without being asked.
    co.executeOrder(rest, orderNo);
    auto done = test::openPacket(co.admin.c.erp.GetB2BIndent(co.admin.id, orderNo));
    EXPECT_EQ(done->FieldByName(u"State"_s)->AsString(), u"已完成"_s);
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveB2BIndent(co.admin.id, orderNo); }),
              u"单据已经完成，不能反审核"_s);

    // Taking back the last receipt lowers the phones to 1 of 2, so an order that completed itself
    // opens again. The parts stay at 10 of 10, which is why one line is listed and not two.
    co.admin.c.erp.UnApproveInout(co.admin.id, rest);
    EXPECT_EQ(test::openPacket(co.admin.c.erp.GetB2BIndent(co.admin.id, orderNo))
                  ->FieldByName(u"State"_s)
                  ->AsString(),
              u"未执行"_s);
    EXPECT_EQ(open()->RecordCount(), 1);
}

TEST(BillEngine, AnOrderCompletedByHandStaysCompletedWhenItsBillsAreTakenBack) {
    Company co;
    const QString orderNo = co.approvedPurchaseOrder({{co.phone, 3}});
    const QString receipt = co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                                           {{co.phone, u"T7001"_s, 1, u"9"_s}}, false);
    // Delivers 1 of the 3 phones, so the order is still unfinished when it is closed by hand on
    // the next line. Its completed state cannot have come from the quantities.
    co.executeOrder(receipt, orderNo);
    co.admin.c.erp.TerminateB2BIndent(co.admin.id, orderNo);
    auto state = [&] {
        return test::openPacket(co.admin.c.erp.GetB2BIndent(co.admin.id, orderNo))
            ->FieldByName(u"State"_s)
            ->AsString();
    };
    EXPECT_EQ(state(), u"已完成"_s);

    // Taking the receipt back takes back what it delivered, and the order stays completed.
    co.admin.c.erp.UnApproveInout(co.admin.id, receipt);
    EXPECT_EQ(state(), u"已完成"_s);
    // Read from the table, since the order's state no longer shows whether the quantity went down.
    // The order has a single line, so one value answers: 1 delivered, less the 1 taken back, is 0.
    EXPECT_EQ(co.server->db()
                  .scalar(u"SELECT ExecuteQuantity FROM B2BIndentDtl WHERE SerialNo = ?"_s, {orderNo})
                  .toInt(),
              0);
    // The receipt still names the order. Approving it again would deliver into an order that is
    // closed, so it is refused although the receipt itself is merely unapproved.
    EXPECT_EQ(faultText([&] { co.admin.c.erp.ApproveInout(co.admin.id, receipt); }),
              u"订单 %1 不是未执行的订单"_s.arg(orderNo));
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveB2BIndent(co.admin.id, orderNo); }),
              u"单据已经完成，不能反审核"_s);
}

TEST(BillEngine, ANoteGoesOnAnApprovedBillOfAShopTheUserMayAnnotate) {
    Company co;
    server::ServerDb& db = co.server->db();
    // The company leaves the shops to the rights alone: the server still keeps to the bills' rules.
    db.exec(
        u"UPDATE ErpPermissionMask SET CanModify = 'Custom', CanApprove = 'Custom', CanUnApprove = 'Custom' "
        "WHERE ModuleName = '采购入库单'"_s);
    // All seven rights of this module are granted to the assistant. Whatever is refused below is
    // refused for the bill's shop or its state.
    db.exec(
        u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, CanModify, "
        "CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) VALUES (?, ?, '采购入库单', 1, 1, 1, 1, 1, 1, 1)"_s,
        {dc::CompanyCode, dc::ShopAssistant});
    test::BillClient shop(*co.server, dc::ShopAssistant, test::ShopPassword);
    auto note = [&](test::BillClient& who, const QString& serial, const QString& text) {
        return faultText([&] { who.c.erp.UpdateInoutNote(who.id, serial, text); });
    };
    // Reads the stored note directly, so the check does not depend on which user may open the
    // bill.
    auto noteOf = [&](const QString& serial) {
        return db.scalar(u"SELECT Note FROM InOut WHERE SerialNo = ?"_s, {serial}).toString();
    };
    const QString headOffice =
        co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor, co.phones({u"T8001"_s}));
    // The bill is approved and the right is granted, so the shop it belongs to is the reason left
    // for the refusal.
    EXPECT_EQ(note(shop, headOffice, u"改"_s), u"不能编辑其它门店的单据"_s);
    EXPECT_EQ(noteOf(headOffice), QString());

    // Left unapproved to try the other condition first: on the user's own shop this call still
    // takes notes for approved bills alone, and a bill that is not approved yet can simply be
    // edited.
    const QString own =
        shop.InOut(u"采购入库单"_s, dc::WalkNodeId, WalkDepotId, co.vendor, co.phones({u"T8002"_s}), false);
    EXPECT_EQ(note(shop, own, u"未审核"_s), u"单据尚未审核，不能添加备注"_s);
    shop.c.erp.ApproveInout(shop.id, own);
    EXPECT_EQ(note(shop, own, u"本店备注"_s), u"<no fault>"_s);
    EXPECT_EQ(noteOf(own), u"本店备注"_s);
    // The head office annotates every shop's bills.
    EXPECT_EQ(note(co.admin, own, u"总部备注"_s), u"<no fault>"_s);
    // The new note takes the place of the shop's text; it is not added to it.
    EXPECT_EQ(noteOf(own), u"总部备注"_s);
}

TEST(BillEngine, TheDemoHistoryHoldsStockThatApprovalsWouldHaveMade) {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 30;
    test::DemoServer server(o);
    test::BillClient admin(*server, dc::Admin, test::AdminPassword);
    auto in = admin.InStock(u"(InRemainQuantity > 0) and (UniqueCode Like '86%')"_s);
    // Stops the test if the history made too little stock, because the loop below would prove
    // nothing on an empty set.
    ASSERT_GT(in->RecordCount(), 10);
    QSet<QString> codes;
    for (in->First(); !in->Eof(); in->Next()) {
        const QString code = in->FieldByName(u"UniqueCode"_s)->AsString();
        // A code met twice among the records with stock remaining would mean one device lying in
        // two places.
        EXPECT_FALSE(codes.contains(code)) << code.toStdString();
        codes.insert(code);
        // A real-looking IMEI: 15 digits with its Luhn check digit.
        ASSERT_EQ(code.size(), 15);
        int sum = 0;
        // The check digit is the last of the 15, so counting from 0 the digits at odd places are
        // doubled, inside the condition itself. A result above 9 loses 9: 6 becomes 12 and counts
        // as 3. The sum with the check digit must be a multiple of 10.
        for (int i = 0; i < 15; ++i) {
            int v = code[i].digitValue();
            if (i % 2 == 1 && (v *= 2) > 9) v -= 9;
            sum += v;
        }
        EXPECT_EQ(sum % 10, 0) << code.toStdString();
    }
    // Sold codes are out of stock, and the bills list shows approved and open work.
    auto out = admin.OutStock(u"UniqueCode Like '86%'"_s);
    EXPECT_GT(out->RecordCount(), 0);
    // Looks at no more than 20 sold codes, as every one costs a request to the server. Receipts
    // dated on the day of sale or later are left out of the query, because a sold device may
    // rightly have been returned since.
    int checked = 0;
    for (out->First(); !out->Eof() && checked < 20; out->Next(), ++checked)
        EXPECT_EQ(
            admin
                .InStock(u"(UniqueCode = '%1') and (InRemainQuantity > 0) and (InBillDate < '%2')"_s.arg(
                    out->FieldByName(u"UniqueCode"_s)->AsString(),
                    out->FieldByName(u"OutBillDate"_s)->AsDateTime().toString(u"yyyy-MM-dd"_s)))
                ->RecordCount(),
            0);
    auto bills = test::openPacket(admin.c.erp.GetStockBill(admin.id, u"State = '未审核'"_s, QString()));
    // The history must also leave some bills unapproved, not just finished ones.
    EXPECT_GT(bills->RecordCount(), 0);
}

TEST(BillEngine, TheDemoHistoryHoldsChannelStockWithWholesaleCustomersAndWhatTheySold) {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 12;
    test::DemoServer server(o);
    test::BillClient admin(*server, dc::Admin, test::AdminPassword);
    auto held =
        test::openPacket(admin.c.erp.GetChannelInStock(admin.id, u"InRemainQuantity > 0"_s, QString()));
    // Makes sure there is something to loop over; the checks inside would pass unseen on an empty
    // answer.
    ASSERT_GE(held->RecordCount(), 4);
    QSet<QString> customers;
    for (held->First(); !held->Eof(); held->Next()) {
        // Goods get to a customer's channel stock by a 渠道出库单, so any other type here would mean a
        // record that no such delivery made.
        EXPECT_EQ(held->FieldByName(u"InBillType"_s)->AsString(), u"渠道出库单"_s);
        EXPECT_FALSE(held->FieldByName(u"PartnerName"_s)->AsString().isEmpty());
        EXPECT_FALSE(held->FieldByName(u"ProductCode"_s)->AsString().isEmpty());
        EXPECT_GT(held->FieldByName(u"FirstInPrice"_s)->AsCurrency(), Currency());
        customers.insert(held->FieldByName(u"PartnerId"_s)->AsString());
        // Goods a customer holds left the depot: the code is in no depot's stock.
        const QString code = held->FieldByName(u"UniqueCode"_s)->AsString();
        // Parts have no code. Looking for an empty code would match the depots' own parts and fail
        // without cause.
        if (!code.isEmpty()) {
            EXPECT_EQ(
                admin.InStock(u"(UniqueCode = '%1') and (InRemainQuantity > 0)"_s.arg(code))->RecordCount(),
                0)
                << code.toStdString();
        }
    }
    EXPECT_EQ(customers.size(), 2);
    // Looks one holder up among the 下游批发商, to show that the id in the channel stock belongs to a
    // real partner of that kind and not just to some text.
    const auto partner = test::openPacket(admin.c.erp.GetAddressBook(
        admin.id, u"下游批发商"_s, u"AddressBookId = '%1'"_s.arg(*customers.begin()), QString()));
    EXPECT_EQ(partner->RecordCount(), 1);

    // What a customer sold left his channel stock, from the record it was placed with.
    auto sold = test::openPacket(admin.c.erp.GetChannelOutStock(admin.id, QString(), QString()));
    ASSERT_GE(sold->RecordCount(), 1);
    for (sold->First(); !sold->Eof(); sold->Next()) {
        EXPECT_EQ(sold->FieldByName(u"OutBillType"_s)->AsString(), u"渠道结算单"_s);
        EXPECT_TRUE(sold->FieldByName(u"InSerialNo"_s)->AsString().startsWith(u"QDCK"_s));
        const QString code = sold->FieldByName(u"UniqueCode"_s)->AsString();
        if (code.isEmpty()) continue;
        // The code may still have its channel record, but with nothing remaining: a sale uses the
        // record up.
        EXPECT_EQ(test::openPacket(
                      admin.c.erp.GetChannelInStock(
                          admin.id, u"(UniqueCode = '%1') and (InRemainQuantity > 0)"_s.arg(code), QString()))
                      ->RecordCount(),
                  0);
    }
    // The settlement is open in the customer's receivables at its total, as its approval books it.
    const QString settled = sold->FieldByName(u"OutSerialNo"_s)->AsString();
    auto bill = test::openPacket(admin.c.erp.GetChannelSettlement(admin.id, settled));
    // The last argument asks for the sum per settlement number, which gives one row to compare
    // however many entries the settlement has.
    auto owed = test::openPacket(admin.c.erp.GetIncBalance(
        admin.id, u"应收账款"_s, u"IncSerialNo = '%1'"_s.arg(settled), u"IncSerialNo,Sum(IncTotal)"_s));
    ASSERT_EQ(owed->RecordCount(), 1);
    EXPECT_EQ(owed->FieldByName(u"IncTotal"_s)->AsBCD().toCurrency(),
              bill->FieldByName(u"Total"_s)->AsBCD().toCurrency());
    // A shop's users read only their own shop's channel stock.
    test::BillClient shop(*server, dc::ShopAssistant, test::ShopPassword);
    EXPECT_EQ(test::openPacket(shop.c.erp.GetChannelInStock(shop.id, QString(), QString()))->RecordCount(),
              0);
}

// A bill is dated from 2000-01-01 up to a week after the server's today, in every family that takes
// a date; the first day, today and the last day are fine, a day outside is refused in words that
// name the window, and nothing is saved.
TEST(BillEngine, EveryFamilyDatesItsBillsWithinTheWindow) {
    Company co;
    test::BillClient& a = co.admin;
    using Fields = std::map<QString, QString>;
    // Holds the calls that open and save one family of bills, with the head fields it needs to get
    // as far as the date check. No lines are given, so a bill here need not be complete enough to
    // be stored.
    struct Family {
        const char* billType;
        std::function<QVariant()> get;
        std::function<QString(const QVariant&)> set;
        Fields fields;
    };
    const Fields shop{{u"NodeId"_s, dc::RootNodeId}, {u"Handler"_s, u"admin"_s}};
    // Inserting into a map leaves existing keys alone, so a family's own value would win over the
    // shared one. The transfer and the service order list their fields themselves: the first has a
    // sending and a receiving shop instead of NodeId, the second sends no Handler.
    const auto with = [&](Fields more) {
        more.insert(shop.begin(), shop.end());
        return more;
    };
    int devices = 0;
    const Family families[] = {
        {"零售出库单", [&] { return a.c.erp.GetRetail(a.id, QString()); },
         [&](const QVariant& d) { return a.c.erp.SetRetail(a.id, d); }, with({{u"Debt"_s, u"0"_s}})},
        {"增值服务销售单", [&] { return a.c.erp.GetVirtualSales(a.id, QString()); },
         [&](const QVariant& d) { return a.c.erp.SetVirtualSales(a.id, d); }, shop},
        {"采购入库单", [&] { return a.c.erp.GetInout(a.id, QString()); },
         [&](const QVariant& d) { return a.c.erp.SetInout(a.id, d); },
         with({{u"DepotId"_s, MainDepotId}, {u"PartnerId"_s, co.vendor}})},
        {"采购订单", [&] { return a.c.erp.GetB2BIndent(a.id, QString()); },
         [&](const QVariant& d) { return a.c.erp.SetB2BIndent(a.id, d); },
         with({{u"DepotId"_s, MainDepotId}, {u"PartnerId"_s, co.vendor}})},
        {"外部调拨单",
         [&] { return a.c.erp.GetMove(a.id, QString()); },
         [&](const QVariant& d) { return a.c.erp.SetMove(a.id, d); },
         {{u"FromNodeId"_s, dc::RootNodeId},
          {u"FromDepotId"_s, MainDepotId},
          {u"ToNodeId"_s, dc::WalkNodeId},
          {u"Handler"_s, u"admin"_s}}},
        {"会员缴费单", [&] { return a.c.erp.GetFundsAdjust(a.id, QString()); },
         [&](const QVariant& d) { return a.c.erp.SetFundsAdjust(a.id, d); }, shop},
        {"营业款日结单", [&] { return a.c.erp.GetIncomeDayEnd(a.id, QString()); },
         [&](const QVariant& d) { return a.c.erp.SetIncomeDayEnd(a.id, d); }, shop},
        {"售后工单",
         [&] { return a.c.erp.GetCSFromCustom(a.id, QString()); },
         [&](const QVariant& d) { return a.c.erp.SetCSFromCustom(a.id, d); },
         {{u"NodeId"_s, dc::RootNodeId},
          {u"ProductType"_s, u"手机"_s},
          {u"ProductBrand"_s, u"华为"_s},
          {u"ProductName"_s, u"Mate 60"_s},
          {u"Guarantee"_s, u"保修"_s},
          {u"ProcessMode"_s, u"自修"_s}}},
    };
    const QDate today = QDate::currentDate();
    // The words name both ends of the window, and the upper end moves with the day the test runs,
    // so the text is built rather than fixed.
    const QString refusal = u"单据日期必须在2000-01-01至%1之间"_s.arg(today.addDays(7).toString(Qt::ISODate));
    // The days stand close on both sides of each limit: 1999-12-31 against 2000-01-01, and 8 days
    // ahead against 7. The far days on either side are there so that no extreme value slips
    // through the comparison.
    const struct {
        QDate day;
        bool fine;
    } days[] = {{QDate(1, 1, 1), false},
                {QDate(1752, 9, 14), false},
                {QDate(1999, 12, 31), false},
                {QDate(9999, 12, 31), false},
                {today.addDays(8), false},
                {QDate(2000, 1, 1), true},
                {today, true},
                {today.addDays(7), true}};
    for (const Family& f : families)
        for (const auto& d : days) {
            // A fresh packet for each try, so nothing of a refused bill is carried into the next
            // one.
            auto cds = test::openPacket(f.get());
            cds->Append();
            test::BillClient::Set(*cds, u"BillType"_s, QString::fromUtf8(f.billType));
            test::BillClient::Set(*cds, u"State"_s, u"未审核"_s);
            for (const auto& [name, value] : f.fields)
                test::BillClient::Set(*cds, name, value);
            // Only some families have this field in their head. The counter runs over all tries
            // (DW1, DW2 and so on), so no bill is refused for repeating an earlier device's code.
            if (cds->FindField(u"UniqueCode"_s))
                test::BillClient::Set(*cds, u"UniqueCode"_s, u"DW%1"_s.arg(++devices));
            cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(d.day, QTime(0, 0)));
            cds->Post();
            const QString fault = faultText([&] { f.set(PackVariant(cds->Delta())); });
            const std::string what = f.billType + (u" "_s + d.day.toString(Qt::ISODate)).toStdString();
            // For a good day it is enough that the date is not what was refused, since these bills
            // have no lines and may fail on that. For a bad day the date's own words are demanded,
            // so the server has to check the date before it complains about missing lines.
            if (d.fine)
                EXPECT_NE(fault, refusal) << what;
            else
                EXPECT_EQ(fault, refusal) << what;
        }
    // A refused bill left nothing behind.
    auto listed = test::openPacket(a.c.erp.GetStockBill(
        a.id, u"(BillDate < '2000-01-01') or (BillDate > '%1')"_s.arg(today.addDays(7).toString(Qt::ISODate)),
        QString()));
    // The filter asks for bills on either side of the window, so the good days that may have been
    // stored do not count.
    EXPECT_EQ(listed->RecordCount(), 0);
}

// A bill's date is a day: a time of day the client sends is dropped on every save, so the day's
// movements (what the in/out/stock report reads) hold the bill.
TEST(BillEngine, ABillsDateIsKeptAsADayWhateverTimeTheClientSends) {
    Company co;
    test::BillClient& a = co.admin;
    const QDate today = QDate::currentDate();
    // Reads the column itself, because a client could hide a stored time when it shows the date.
    // The first 19 characters are the day and the time to the second; fractions are cut off.
    const auto storedDate = [&](const QString& serial) {
        return co.server->db()
            .scalar(u"SELECT BillDate FROM InOut WHERE CompanyCode = ? AND SerialNo = ?"_s,
                    {dc::CompanyCode, serial})
            .toString()
            .left(19);
    };
    auto bill = a.NewInOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                           {{co.part, QString(), 2, u"10"_s}});
    bill->Edit();
    // NewInOut dates the bill at midnight, so a time has to be put in by hand to see it dropped.
    bill->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(today, QTime(15, 30, 20)));
    bill->Post();
    const QString serial = a.SaveInOut(*bill);
    EXPECT_EQ(storedDate(serial), today.toString(Qt::ISODate) + u" 00:00:00"_s);
    // Changed to another day at another time.
    auto saved = a.OpenInOut(serial);
    saved->Edit();
    // This goes the other way into the table, as a change of a stored bill and not a new one. Day
    // and time both change, and just the day may get through.
    saved->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(today.addDays(-1), QTime(9, 15)));
    saved->Post();
    a.SaveInOut(*saved);
    EXPECT_EQ(storedDate(serial), today.addDays(-1).toString(Qt::ISODate) + u" 00:00:00"_s);
    a.c.erp.ApproveInout(a.id, serial);
    const QString day = today.addDays(-1).toString(Qt::ISODate);
    // Both limits are the same day, as a report on one day would ask. The stock record must have
    // taken the bill's day at approval, yesterday and not the day of the approval, to be found.
    EXPECT_EQ(
        a.InStock(u"(InSerialNo = '%1') and (InBillDate >= '%2') and (InBillDate <= '%2')"_s.arg(serial, day))
            ->RecordCount(),
        1);
}

// The demo history the run command makes (three years of bills, thinly, before four months of
// daily ones) is dated within the window, and its transfers arrived between their sending day and
// today.
TEST(BillEngine, TheDemoHistoryIsDatedWithinTheWindow) {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 120;
    test::DemoServer server(o);
    server::ServerDb& db = server->db();
    // Written as yyyy-MM-dd, where comparing text gives the same order as comparing days. The
    // queries below rely on that.
    const QString last = QDate::currentDate().addDays(7).toString(Qt::ISODate);
    QStringList tables;
    // Asks the database's own schema which tables have a BillDate column, so a bill table added
    // later is checked without a change here.
    server::Statement st(db, u"SELECT m.name FROM sqlite_master m, pragma_table_info(m.name) c "
                             "WHERE m.type = 'table' AND c.name = 'BillDate'"_s);
    while (st.next())
        tables << st.text(0);
    // A guard for the loop: if the schema query found nothing, no table would be checked and the
    // test would pass all the same.
    ASSERT_TRUE(tables.contains(u"Retail"_s)) << tables.join(u' ').toStdString();
    // The table's name is put into the text, as SQL takes no parameter for a name, while the last
    // day is bound. Cutting to 10 characters compares days alone, so a time on the last day does
    // not count as beyond it.
    for (const QString& t : tables)
        EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM %1 WHERE substr(BillDate, 1, 10) < '2000-01-01' OR "
                            "substr(BillDate, 1, 10) > ?"_s.arg(t),
                            {last})
                      .toInt(),
                  0)
            << t.toStdString();
    // A transfer without a confirmation date has not arrived and is left out. The others must not
    // have arrived before the day they were sent, nor later than today, which is a tighter limit
    // than the week allowed for a bill's own date.
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM Move WHERE ConfirmDate IS NOT NULL AND "
                        "(substr(ConfirmDate, 1, 10) < substr(BillDate, 1, 10) OR "
                        "substr(ConfirmDate, 1, 10) > ?)"_s,
                        {QDate::currentDate().toString(Qt::ISODate)})
                  .toInt(),
              0);
    // Some transfers must have arrived, or the zero above would say nothing.
    EXPECT_GT(db.scalar(u"SELECT COUNT(*) FROM Move WHERE ConfirmDate IS NOT NULL"_s).toInt(), 0);
}
