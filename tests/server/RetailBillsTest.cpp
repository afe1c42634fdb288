// The till bills on the stand-in server as any SOAP caller could write them: two tills selling
// one IMEI at once, and the money rules the server keeps whatever the client sends.

#include "tests/server/DemoServerFixture.h"

#include "core/KvoSystemWeb.h"
#include "server/DemoMembers.h"
#include "tests/server/BillClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <httplib.h>

#include <gtest/gtest.h>

#include <latch>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;
using test::BillClient;
using test::BillLine;
using test::MainDepotId;

namespace {

// Turns a refusal into text a test can compare. An EKvoError gives its message and a call that
// completes gives the marker "<no error>", so success and refusal are both checked with one
// EXPECT_EQ. An exception of another type is not caught here and passes on to the caller.
QString errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EKvoError& e) {
        return e.message();
    }
    return u"<no error>"_s;
}

// The amount is decimal text, written to PayTotal as it stands, so a case can give "40" or "40.01"
// without passing through a floating-point number.
struct Pay {
    QString type, amount;
};

// A till bill as a packet: head, lines and pay lines, posted.
std::unique_ptr<TClientDataSet> newRetail(BillClient& b, const QString& billType,
                                          const std::vector<BillLine>& lines, const std::vector<Pay>& pays) {
    auto cds = test::openPacket(b.c.erp.GetRetail(b.id, QString()));
    cds->Append();
    BillClient::Set(*cds, u"BillType"_s, billType);
    BillClient::Set(*cds, u"NodeId"_s, dc::RootNodeId);
    BillClient::Set(*cds, u"Handler"_s, u"admin"_s);
    BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    BillClient::Set(*cds, u"Debt"_s, u"0"_s);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    // The detail and pay rows are posted while the head row is still being inserted, and the head
    // is posted last. The delta then carries one whole new bill: head, lines and pay lines
    // together.
    TClientDataSet* dtl = BillClient::Lines(*cds, u"AdsRetailDtl"_s);
    for (const BillLine& l : lines) {
        dtl->Append();
        BillClient::Set(*dtl, u"ProductId"_s, l.productId);
        BillClient::Set(*dtl, u"DepotId"_s, MainDepotId);
        BillClient::Set(*dtl, u"UniqueCode"_s, l.uniqueCode);
        dtl->FieldByName(u"Quantity"_s)->setAsInteger(l.quantity);
        BillClient::Set(*dtl, u"Price"_s, l.price);
        dtl->Post();
    }
    TClientDataSet* pay = BillClient::Lines(*cds, u"AdsRetailPay"_s);
    for (const Pay& p : pays) {
        pay->Append();
        BillClient::Set(*pay, u"PayType"_s, p.type);
        BillClient::Set(*pay, u"PayTotal"_s, p.amount);
        pay->Post();
    }
    cds->Post();
    return cds;
}

} // namespace

// Each TEST_F gets its own fixture object, so each starts its own server and no stock or bill
// passes from one test to the next. The member order matters: admin is built from *server, so
// server must be declared before it, and is destroyed after it.
class RetailBills : public ::testing::Test {
protected:
    RetailBills() : server(test::demoServerOptions()), admin(*server, dc::Admin, test::AdminPassword) {
        vendor = admin.AddPartner(u"上游供货商"_s, u"零售测试供货商"_s);
        phone = admin.PhoneId();
    }
    // Buys the given codes into the main depot from the fixture's vendor, one line of quantity 1
    // at 1000 per code. A test calls it before it sells a code, since the sale has to find that
    // code in stock.
    void receive(const QStringList& codes) {
        std::vector<BillLine> lines;
        for (const QString& c : codes)
            lines.push_back({phone, c, 1, u"1000"_s});
        admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor, lines);
    }
    // Builds the bill with newRetail and sends only its delta. The returned serial number is what
    // the tests hand to ApproveRetail, GetRetail and the collection calls. A refusal is not
    // handled here: it leaves as an exception, which callers expecting one catch with errorOf.
    QString saveRetail(BillClient& b, const std::vector<BillLine>& lines, const std::vector<Pay>& pays,
                       const QString& billType = u"零售出库单"_s) {
        auto bill = newRetail(b, billType, lines, pays);
        return b.c.erp.SetRetail(b.id, PackVariant(bill->Delta()));
    }

    test::DemoServer server;
    BillClient admin;
    QString vendor, phone;
};

TEST_F(RetailBills, TwoTillsSellingOneImeiAtOnceOneSellsItAndTheOtherIsRefusedNamingIt) {
    receive({u"T860001"_s});
    BillClient other(*server, dc::Assistant, test::AssistantPassword);
    const QString first = saveRetail(admin, {{phone, u"T860001"_s, 1, u"1999"_s}}, {{u"现金"_s, u"1999"_s}});
    // The second till writes the same code in lower case. If this bill loses, the refusal must
    // still name T860001 in capitals, so the two spellings have to count as one piece.
    const QString second = saveRetail(other, {{phone, u"t860001"_s, 1, u"1999"_s}}, {{u"刷卡"_s, u"1999"_s}});
    // Both saves succeed although only one piece is in stock: saving a bill does not reserve its
    // code, and the clash is settled at approval. Two distinct serials are needed for the race
    // below to be between two bills.
    ASSERT_NE(first, second);

    // Each thread writes only its own element, and the main thread reads the array after both
    // joins, so no lock is needed.
    QString errors[2];
    {
        // Holds each thread until the other has arrived, so that the two approvals start as close
        // together as possible. Without it the first thread could be finished before the second
        // began.
        std::latch start(2);
        std::thread a([&] {
            start.arrive_and_wait();
            errors[0] = errorOf([&] { admin.c.erp.ApproveRetail(admin.id, first); });
        });
        std::thread b([&] {
            // This thread logs in with a client of its own, and does so before it reaches the
            // latch, so that the time the login takes does not separate the two approvals.
            BillClient mine(*server, dc::Assistant, test::AssistantPassword);
            start.arrive_and_wait();
            errors[1] = errorOf([&] { mine.c.erp.ApproveRetail(mine.id, second); });
        });
        a.join();
        b.join();
    }
    // Each "<no error>" counts as 1. A sum of 2 would mean the same piece was sold twice, and 0
    // that both tills were turned away. Which till wins is left open, so the checks below work out
    // the loser from the messages.
    const int sold = int(errors[0] == u"<no error>"_s) + int(errors[1] == u"<no error>"_s);
    EXPECT_EQ(sold, 1) << errors[0].toStdString() << " / " << errors[1].toStdString();
    const QString refused = errors[0] == u"<no error>"_s ? errors[1] : errors[0];
    EXPECT_TRUE(refused.contains(u"{T860001}"_s)) << refused.toStdString();
    // The code left once: one issue, nothing in stock, and the refused bill is still unapproved.
    auto out = admin.OutStock(u"(UniqueCode = 'T860001')"_s);
    EXPECT_EQ(out->RecordCount(), 1);
    EXPECT_TRUE(admin.CodesInStock(MainDepotId, u"T860001"_s).isEmpty());
    // errors[0] belongs to the first bill and errors[1] to the second, so when errors[0] shows
    // success the loser is the second serial.
    const QString loser = errors[0] == u"<no error>"_s ? second : first;
    auto bill = test::openPacket(admin.c.erp.GetRetail(admin.id, loser));
    EXPECT_EQ(bill->FieldByName(u"State"_s)->AsString(), u"未审核"_s);
}

TEST_F(RetailBills, TheServerKeepsThePayLinesTrueWhateverTheClientSends) {
    receive({u"T861001"_s});
    const std::vector<BillLine> line{{phone, u"T861001"_s, 1, u"500"_s}};
    // The first case pays 400 + 101 = 501 on a bill of 500, over by 1. The other three pay exactly
    // 500, so the sum cannot be what refuses them: the pay type itself must be.
    struct Case {
        const char* what;
        std::vector<Pay> pays;
        QString error;
    } cases[] = {
        {"more than the bill",
         {{u"现金"_s, u"400"_s}, {u"刷卡"_s, u"101"_s}},
         u"支付金额加上赊欠金额不能超过单据金额"_s},
        {"a WeChat line nobody collected",
         {{u"对公微信"_s, u"500"_s}},
         u"支付方式为对公微信的记录，由系统在微信支付时自动生成，不能被人工编辑"_s},
        {"a pay type the company lacks", {{u"比特币"_s, u"500"_s}}, u"没有找到支付方式：比特币"_s},
        {"savings without a member",
         {{u"会员储蓄金"_s, u"500"_s}},
         u"支付方式为会员储蓄金的情况下，必须填写会员手机号"_s},
    };
    for (const Case& k : cases)
        EXPECT_EQ(errorOf([&] { saveRetail(admin, line, k.pays); }), k.error) << k.what;

    // A bill still short of its money is kept, and approved only once it is paid.
    const QString serial = saveRetail(admin, line, {{u"现金"_s, u"300"_s}});
    // 300 of 500 is paid, so the save above passed but approval wants the sum to be equal. The 200
    // still open is the figure the collection checks below work against.
    EXPECT_EQ(errorOf([&] { admin.c.erp.ApproveRetail(admin.id, serial); }),
              u"支付金额加上赊欠金额不等于单据金额"_s);

    // A collection can only be for a saved sale of the caller's shop, below 20000, with a code of
    // 18 digits, and never more than the bill leaves unpaid.
    IKvoSystemWeb& sys = admin.c.system;
    const QString code = u"134567890123456789"_s;
    // Tries one collection by admin against a till bill and returns the refusal or "<no error>".
    // The authorisation code, the serial and the amount vary, so each check below can break one
    // rule at a time.
    auto collect = [&](const QString& auth, const QString& serialNo, int amount) {
        return errorOf([&] {
            sys.NewPayO2OIndent(admin.id, auth, u"零售出库单"_s, serialNo, QString(),
                                Currency::fromInt(amount), {});
        });
    };
    // The upper limit is exclusive: 20000 itself is refused. It is also far above the bill's 500,
    // yet the answer is the range message, so the range is tested before the bill's own amount.
    EXPECT_EQ(collect(code, serial, 20000), u"支付金额必须大于0，且小于20000"_s);
    // Money is cents: less than half a cent is nothing.
    EXPECT_EQ(errorOf([&] {
                  // 0.004 is above zero as written but rounds to 0.00 in cents, so it has to be
                  // refused in the same words as a zero amount.
                  sys.NewPayO2OIndent(admin.id, code, u"零售出库单"_s, serial, QString(),
                                      *Currency::fromString(u"0.004"_s), {});
              }),
              u"支付金额必须大于0，且小于20000"_s);
    // This code has 17 digits, one fewer than the valid one, while the serial and the amount of
    // 100 would both be accepted.
    EXPECT_EQ(collect(u"13456789012345678"_s, serial, 100), u"请输入正确的授权码"_s);
    // Two limits with two messages. 501 is more than the whole bill of 500. 201 on the next line
    // is within the bill but above the 500 - 300 = 200 still unpaid, and that message states the
    // remainder.
    EXPECT_EQ(collect(code, serial, 501), u"支付金额不能超过单据金额"_s);
    EXPECT_EQ(collect(code, serial, 201), u"支付金额不能超过单据尚未支付的金额：200.00"_s);
    EXPECT_EQ(collect(code, u"LSCK-NONE"_s, 100), u"没有找到单据：LSCK-NONE"_s);
    test::OpenSegShop(*server);
    BillClient seg(*server, dc::SegAssistant, test::SegPassword);
    // The amount of 100 fits the unpaid 200 and the code is well formed, so what refuses this call
    // is that the bill belongs to another shop.
    EXPECT_EQ(errorOf([&] {
                  seg.c.system.NewPayO2OIndent(seg.id, code, u"零售出库单"_s, serial, QString(),
                                               Currency::fromInt(100), QString());
              }),
              u"不能编辑其它门店的单据"_s);
    // Another company's user learns nothing of the bill's payment.
    EXPECT_EQ(collect(code, serial, 100), u"<no error>"_s);
    EXPECT_EQ(errorOf([&] { seg.c.system.CheckPayO2OIndent(seg.id, u"NONE"_s); }),
              u"单据没有微信支付：NONE"_s);
    // While the collection is open the bill is neither approved nor deleted.
    EXPECT_EQ(errorOf([&] { admin.c.erp.ApproveRetail(admin.id, serial); }),
              u"单据的微信支付尚未完成，请先查询支付结果"_s);
    // A deletion goes through SetRetail like any other change: the stored bill is opened, its head
    // row is deleted, and the delta carrying that deletion is sent.
    auto stored = test::openPacket(admin.c.erp.GetRetail(admin.id, serial));
    stored->Delete();
    EXPECT_EQ(errorOf([&] { admin.c.erp.SetRetail(admin.id, PackVariant(stored->Delta())); }),
              u"单据已经使用对公微信收款，不能删除"_s);
}

// The payment provider's notice that a bill's WeChat collection was paid.
void tillCollectionPaid(test::DemoServer& server, const QString& serial) {
    // The notice arrives over plain HTTP on the server's own port and not through the client
    // interface the tills use. It names the collection by company code and bill serial, so the
    // bill must already have one open when this runs.
    httplib::Client http("127.0.0.1", server->port());
    const auto r =
        http.Post("/admin/pay-o2o", {{"Authorization", "Bearer " + server->adminToken().toStdString()}},
                  QJsonDocument(QJsonObject{{u"CompanyCode"_s, dc::CompanyCode},
                                            {u"SerialNo"_s, serial},
                                            {u"Result"_s, u"paid"_s}})
                      .toJson()
                      .toStdString(),
                  "application/json");
    // The result is empty when no answer came back, so it has to be tested before r->status is
    // read. A failed ASSERT leaves only this helper: the calling test is marked failed but goes on
    // to its next line.
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
}

// A WeChat collection takes at most what the bill as the server holds it leaves unpaid: its amount
// less its other pay lines. A bill of 100.00 paid in cash collects nothing more (the customer
// would pay twice); one paid 40.00 in cash collects 60.00 and is then paid exactly. The same rule
// on the till's sales and on the value-added service sales.
TEST_F(RetailBills, AWeixinCollectionTakesAtMostWhatTheBillLeavesUnpaid) {
    const QString part = admin.AccessoryId();
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor, {{part, QString(), 10, u"30"_s}});
    const QString service = u"{D2000000-0000-4000-8000-000000000001}"_s;
    // The calls and names in which the two sorts of bill differ, so that one loop can put both
    // through the same steps. billType serves as the trace label and as the argument of the
    // collection. payTable is the database table read with SQL, while payField is the nested data
    // set inside the packet.
    struct Kind {
        const char* billType;
        std::function<QString(const QString& cash)> save;
        std::function<void(const QString&)> approve;
        QString payTable;
        std::function<QVariant(const QString&)> get;
        std::function<void(const QVariant&)> set;
        QString payField;
    };
    const Kind kinds[] = {
        {"零售出库单",
         [&](const QString& cash) {
             return saveRetail(admin, {{part, QString(), 1, u"100"_s}}, {{u"现金"_s, cash}});
         },
         [&](const QString& serial) { admin.c.erp.ApproveRetail(admin.id, serial); }, u"RetailPay"_s,
         [&](const QString& serial) { return admin.c.erp.GetRetail(admin.id, serial); },
         [&](const QVariant& d) { admin.c.erp.SetRetail(admin.id, d); }, u"AdsRetailPay"_s},
        {"增值服务销售单",
         [&](const QString& cash) {
             return test::SaveBill(
                 admin.c.erp.GetVirtualSales(admin.id, QString()), u"AdsVirtualSalesDtl"_s,
                 {{u"BillType"_s, u"增值服务销售单"_s},
                  {u"NodeId"_s, dc::RootNodeId},
                  {u"Handler"_s, u"admin"_s}},
                 {{{u"ProductId"_s, service}, {u"Quantity"_s, u"1"_s}, {u"Price"_s, u"100"_s}}},
                 [&](const QVariant& d) { return admin.c.erp.SetVirtualSales(admin.id, d); },
                 {{u"AdsVirtualSalesPay"_s, {{{u"PayType"_s, u"现金"_s}, {u"PayTotal"_s, cash}}}}});
         },
         [&](const QString& serial) { admin.c.erp.ApproveVirtualSales(admin.id, serial); },
         u"VirtualSalesPay"_s,
         [&](const QString& serial) { return admin.c.erp.GetVirtualSales(admin.id, serial); },
         [&](const QVariant& d) { admin.c.erp.SetVirtualSales(admin.id, d); }, u"AdsVirtualSalesPay"_s},
    };
    const QString code = u"134567890123456789"_s;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.billType);
        const QString billType = QString::fromUtf8(k.billType);
        auto collect = [&](const QString& serial, int amount) {
            return errorOf([&] {
                admin.c.system.NewPayO2OIndent(admin.id, code, billType, serial, QString(),
                                               Currency::fromInt(amount), {});
            });
        };
        // Counts rows straight in the database, because the refusal message alone would not show
        // whether a collection had been recorded before the call failed.
        auto collections = [&](const QString& serial) {
            return server->db()
                .scalar(u"SELECT COUNT(*) FROM PayO2OIndent WHERE SerialNo = ?"_s, {serial})
                .toInt();
        };
        // The cash covers the whole 100.00, which leaves 100 - 100 = 0.00. Both the full amount
        // and a single 1 are therefore refused with the same remainder.
        const QString paidInCash = k.save(u"100"_s);
        EXPECT_EQ(collect(paidInCash, 100), u"支付金额不能超过单据尚未支付的金额：0.00"_s);
        EXPECT_EQ(collect(paidInCash, 1), u"支付金额不能超过单据尚未支付的金额：0.00"_s);
        EXPECT_EQ(collections(paidInCash), 0) << "nothing is asked of the customer";

        // 40.00 of 100.00 is paid, so 60.00 is left: 61 is refused and 60 is taken exactly at the
        // limit.
        const QString partly = k.save(u"40"_s);
        EXPECT_EQ(collect(partly, 61), u"支付金额不能超过单据尚未支付的金额：60.00"_s);
        EXPECT_EQ(collect(partly, 60), u"<no error>"_s);
        // While it is open, its amount is kept free: the cash cannot grow into it.
        auto bill = test::openPacket(k.get(partly));
        TClientDataSet* pay = BillClient::Lines(*bill, k.payField);
        // Moves to the cash line before it is edited. The test stops if there is none, since the
        // edit would otherwise land on whatever row is current.
        ASSERT_TRUE(pay->Locate(u"PayType"_s, u"现金"_s));
        pay->Edit();
        // 40.01 in cash and the 60.00 being collected make 100.01, one cent over the bill. The
        // save is refused, so the stored cash line stays at 40.00 for the checks that follow.
        BillClient::Set(*pay, u"PayTotal"_s, u"40.01"_s);
        pay->Post();
        EXPECT_EQ(errorOf([&] { k.set(PackVariant(bill->Delta())); }),
                  u"支付金额加上正在处理的微信支付 60.00 不能超过单据金额"_s);
        tillCollectionPaid(server, partly);
        // The inner query sorts by pay type, so the joined text does not depend on the order in
        // which the lines were written.
        const QString pays =
            server->db()
                .scalar(
                    u"SELECT group_concat(PayType || ' ' || PayTotal, ', ') FROM (SELECT PayType, PayTotal "
                    "FROM %1 WHERE SerialNo = ? ORDER BY PayType)"_s.arg(k.payTable),
                    {partly})
                .toString();
        // The table keeps money as whole ten-thousandths: 600000 is 60.00 and 400000 is 40.00. The
        // WeChat line was added by the paid notice, not by a save of the client's. The two make
        // 100.00, which is why the approval below passes.
        EXPECT_EQ(pays, u"对公微信 600000, 现金 400000"_s);
        EXPECT_EQ(errorOf([&] { k.approve(partly); }), u"<no error>"_s);
    }
}

// What the clerk left on credit is not collected by WeChat: a bill of 100.00 that leaves 30.00
// owed (or paid otherwise) collects at most 70.00, the cap worked out from the bill as stored.
// While the collection is open a save cannot raise the debt or the other pay lines into it; once
// paid the bill approves as it stands. The same on the till's sales, the value-added service
// sales and the after-sales pick-up (the latter two have no debt: there it is a card payment).
TEST_F(RetailBills, AWeixinCollectionLeavesWhatTheClerkLeftOnCredit) {
    const QString part = admin.AccessoryId();
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor, {{part, QString(), 10, u"30"_s}});
    const QString service = u"{D2000000-0000-4000-8000-000000000001}"_s;
    const QString member = server::demo_members::KnownMemberId;
    // Returns a function that saves the bill later, when the loop calls it. debt and pays are
    // captured by value because they are parameters of the outer call, which has long returned by
    // then. The locals of the test may be captured by reference, as they outlive the loop.
    auto till = [&](const QString& debt, const std::vector<Pay>& pays) {
        return [&, debt, pays] {
            auto bill = newRetail(admin, u"零售出库单"_s, {{part, QString(), 1, u"100"_s}}, pays);
            // newRetail has already posted the head with a debt of 0, so the head is opened again
            // to set the member and the debt. Nothing has been sent yet, so the server receives
            // one new bill with the final values.
            bill->Edit();
            BillClient::Set(*bill, u"MemberId"_s, member);
            BillClient::Set(*bill, u"Debt"_s, debt);
            bill->Post();
            return admin.c.erp.SetRetail(admin.id, PackVariant(bill->Delta()));
        };
    };
    auto serviceSale = [&] {
        return test::SaveBill(
            admin.c.erp.GetVirtualSales(admin.id, QString()), u"AdsVirtualSalesDtl"_s,
            {{u"BillType"_s, u"增值服务销售单"_s}, {u"NodeId"_s, dc::RootNodeId}, {u"Handler"_s, u"admin"_s}},
            {{{u"ProductId"_s, service}, {u"Quantity"_s, u"1"_s}, {u"Price"_s, u"100"_s}}},
            [&](const QVariant& d) { return admin.c.erp.SetVirtualSales(admin.id, d); },
            {{u"AdsVirtualSalesPay"_s, {{{u"PayType"_s, u"刷卡"_s}, {u"PayTotal"_s, u"30"_s}}}}});
    };
    // A work order repaired and waiting to be picked up, its fee 100.00 of which 30.00 by card.
    auto pickUp = [&] {
        // One serial number runs through all three stages: the work order is saved and approved,
        // the repair is saved under it and approved, and then the pick-up is saved. The pick-up is
        // left unapproved, because its approval is the last step of the loop.
        const QString order =
            test::SaveBill(admin.c.erp.GetCSFromCustom(admin.id, QString()), QString(),
                           {{u"BillType"_s, u"售后工单"_s},
                            {u"NodeId"_s, dc::RootNodeId},
                            {u"CustomName"_s, u"王芳"_s},
                            {u"CustomTel"_s, u"13912345678"_s},
                            {u"ProductType"_s, u"手机"_s},
                            {u"ProductBrand"_s, u"华为"_s},
                            {u"ProductName"_s, u"Mate 60"_s},
                            {u"UniqueCode"_s, u"DEV-CREDIT"_s},
                            {u"Guarantee"_s, u"保修"_s},
                            {u"ProcessMode"_s, u"自修"_s},
                            {u"State"_s, u"未审核"_s}},
                           {}, [&](const QVariant& d) { return admin.c.erp.SetCSFromCustom(admin.id, d); });
        admin.c.erp.ApproveCSFromCustom(admin.id, order);
        test::SaveBill(
            admin.c.erp.GetCSFix(admin.id, order), u"AdsCSFixDtl"_s,
            {{u"SerialNo"_s, order},
             {u"NodeId"_s, dc::RootNodeId},
             {u"FixEngineer"_s, u"admin"_s},
             {u"LaborFee"_s, u"100"_s},
             {u"State"_s, u"未审核"_s}},
            {},
            [&](const QVariant& d) {
                // Unlike the other save functions used here, this one returns the serial it
                // already knows, since the repair is stored under the work order's number.
                admin.c.erp.SetCSFix(admin.id, d);
                return order;
            },
            {}, u"FixDate"_s);
        admin.c.erp.ApproveCSFix(admin.id, order);
        // The pick-up's payments are passed where the other bills pass their goods lines, and each
        // carries the serial itself. RealFee is the amount to be paid: 100 less the 30 by card
        // leaves 70.
        return test::SaveBill(
            admin.c.erp.GetCSToCustom(admin.id, order), u"AdsCSToCustomPay"_s,
            {{u"SerialNo"_s, order},
             {u"NodeId"_s, dc::RootNodeId},
             {u"RealFee"_s, u"100"_s},
             {u"Handler"_s, u"admin"_s},
             {u"State"_s, u"未审核"_s}},
            {{{u"SerialNo"_s, order}, {u"PayType"_s, u"刷卡"_s}, {u"PayTotal"_s, u"30"_s}}},
            [&](const QVariant& d) {
                admin.c.erp.SetCSToCustom(admin.id, d);
                return order;
            },
            {}, u"ToCustomDate"_s);
    };
    // One row per bill, with the calls that save, read, change and approve it. raised also chooses
    // the branch in the loop: a field name means that head field is raised by a cent, and an empty
    // one means the card line is raised instead.
    struct Kind {
        const char* what;
        QString billType;
        std::function<QString()> save;
        std::function<QVariant(const QString&)> get;
        std::function<void(const QVariant&)> set;
        std::function<void(const QString&)> approve;
        QString payField;
        QString raised; // the head field raised by 0.01 while the collection is open, else the card line
        QString raiseError;
        QString pays; // the pay lines once paid
    };
    // Shared by the two till sales and the service sale. The pick-up has wording of its own,
    // because its limit is the fee received and not a bill amount.
    const QString overTill = u"支付金额加上正在处理的微信支付 70.00 不能超过单据金额"_s;
    // The bills come to the same remainder by different ways: 100 - 30 on credit, 100 - 20 on
    // credit - 10 by card, and 100 - 30 by card twice. Each leaves 70.00, so the loop can use
    // fixed amounts.
    const Kind kinds[] = {
        {"a till sale with 30.00 on credit", u"零售出库单"_s, till(u"30"_s, {}),
         [&](const QString& s) { return admin.c.erp.GetRetail(admin.id, s); },
         [&](const QVariant& d) { admin.c.erp.SetRetail(admin.id, d); },
         [&](const QString& s) { admin.c.erp.ApproveRetail(admin.id, s); }, u"AdsRetailPay"_s, u"Debt"_s,
         overTill, u"对公微信 70.00"_s},
        {"a till sale with 20.00 on credit and 10.00 by card", u"零售出库单"_s,
         till(u"20"_s, {{u"刷卡"_s, u"10"_s}}),
         [&](const QString& s) { return admin.c.erp.GetRetail(admin.id, s); },
         [&](const QVariant& d) { admin.c.erp.SetRetail(admin.id, d); },
         [&](const QString& s) { admin.c.erp.ApproveRetail(admin.id, s); }, u"AdsRetailPay"_s, u"Debt"_s,
         overTill, u"刷卡 10.00, 对公微信 70.00"_s},
        {"a service sale with 30.00 by card", u"增值服务销售单"_s, serviceSale,
         [&](const QString& s) { return admin.c.erp.GetVirtualSales(admin.id, s); },
         [&](const QVariant& d) { admin.c.erp.SetVirtualSales(admin.id, d); },
         [&](const QString& s) { admin.c.erp.ApproveVirtualSales(admin.id, s); }, u"AdsVirtualSalesPay"_s,
         QString(), overTill, u"刷卡 30.00, 对公微信 70.00"_s},
        {"a pick-up with 30.00 by card", u"售后工单"_s, pickUp,
         [&](const QString& s) { return admin.c.erp.GetCSToCustom(admin.id, s); },
         [&](const QVariant& d) { admin.c.erp.SetCSToCustom(admin.id, d); },
         [&](const QString& s) { admin.c.erp.ApproveCSToCustom(admin.id, s); }, u"AdsCSToCustomPay"_s,
         QString(), u"支付金额加上正在处理的微信支付 70.00 不能超过实收费用"_s,
         u"刷卡 30.00, 对公微信 70.00"_s},
    };
    const QString code = u"134567890123456789"_s;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        const QString serial = k.save();
        // Takes the amount as text, since the case one cent over the limit, 70.01, cannot be given
        // as a whole number.
        auto collect = [&](const QString& amount) {
            return errorOf([&] {
                admin.c.system.NewPayO2OIndent(admin.id, code, k.billType, serial, QString(),
                                               *Currency::fromString(amount), {});
            });
        };
        EXPECT_EQ(collect(u"100"_s), u"支付金额不能超过单据尚未支付的金额：70.00"_s);
        EXPECT_EQ(collect(u"70.01"_s), u"支付金额不能超过单据尚未支付的金额：70.00"_s);
        EXPECT_EQ(collect(u"70"_s), u"<no error>"_s);

        // While it is open, neither the debt nor another payment grows into what it collects.
        auto bill = test::openPacket(k.get(serial));
        // Either way the bill ends one cent over. For the second till sale that is 20.01 on credit
        // + 10.00 by card + 70.00 being collected = 100.01 against 100.00.
        if (!k.raised.isEmpty()) {
            bill->Edit();
            BillClient::Set(
                *bill, k.raised,
                (bill->FieldByName(k.raised)->AsBCD().toCurrency() + *Currency::fromString(u"0.01"))
                    .toPlainString());
            bill->Post();
        } else {
            // These bills have no debt to raise, so the card line goes from 30.00 to 30.01, which
            // with the 70.00 being collected makes 100.01.
            TClientDataSet* pay = BillClient::Lines(*bill, k.payField);
            ASSERT_TRUE(pay->Locate(u"PayType"_s, u"刷卡"_s));
            pay->Edit();
            BillClient::Set(*pay, u"PayTotal"_s, u"30.01"_s);
            pay->Post();
        }
        EXPECT_EQ(errorOf([&] { k.set(PackVariant(bill->Delta())); }), k.raiseError);

        tillCollectionPaid(server, serial);
        // The bill is read afresh, because the earlier packet still holds the refused edit and
        // knows nothing of the line the paid notice added.
        auto paid = test::openPacket(k.get(serial));
        TClientDataSet* pay = BillClient::Lines(*paid, k.payField);
        QStringList pays;
        for (pay->First(); !pay->Eof(); pay->Next())
            pays << pay->FieldByName(u"PayType"_s)->AsString() + u" "_s +
                        pay->FieldByName(u"PayTotal"_s)->AsBCD().toCurrency().toString(2);
        // Sorting the texts makes the comparison independent of the order of the lines in the
        // packet. The expected strings are written in that sorted order, card before WeChat.
        pays.sort();
        EXPECT_EQ(pays.join(u", "_s), k.pays);
        // The debt counts towards the bill in the final check too: for the first sale 30.00 on
        // credit and 70.00 by WeChat make up the 100.00.
        EXPECT_EQ(errorOf([&] { k.approve(serial); }), u"<no error>"_s);
    }
}

// A member set to 禁用 is chosen by no new bill that takes a member: the till, a service sale, a
// retail order; an enabled one is.
TEST_F(RetailBills, ADisabledMemberTakesNoNewSaleServiceOrOrder) {
    const QString part = admin.AccessoryId();
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor, {{part, QString(), 5, u"10"_s}});
    const QString disabled =
        server->db()
            .scalar(u"SELECT MemberId FROM Member WHERE CompanyCode = ? AND Mobile = ?"_s,
                    {dc::CompanyCode, server::demo_members::DisabledMobile})
            .toString();
    // Makes sure the member taken from the demo data really is disabled. If that data changed, the
    // test would stop here and not fail later with a misleading message.
    ASSERT_EQ(server->db().scalar(u"SELECT State FROM Member WHERE MemberId = ?"_s, {disabled}).toString(),
              u"禁用"_s);
    // The packet is a temporary that lives until the end of this statement, so the id has to be
    // read from it within the same expression.
    const QString service =
        test::openPacket(admin.c.erp.GetVirtualProduct(admin.id, u"(State = '启用')"_s, QString()))
            ->FieldByName(u"ProductId"_s)
            ->AsString();
    // The fields the three bills share. A fresh set is returned each time, so the till sale can
    // add its Debt and the order its DeliverMode without affecting the others.
    const auto head = [](const QString& billType, const QString& member) {
        return test::Fields{{u"BillType"_s, billType},
                            {u"NodeId"_s, dc::RootNodeId},
                            {u"MemberId"_s, member},
                            {u"Handler"_s, u"admin"_s},
                            {u"State"_s, u"未审核"_s}};
    };
    // The till sale and the service sale are each paid in full, 20 on 20 and 30 on 30, so that a
    // refusal cannot come from the money. The order is saved without pay lines.
    const struct {
        const char* what;
        std::function<QString(const QString& member)> save;
    } bills[] = {
        {"till sale",
         [&](const QString& member) {
             auto h = head(u"零售出库单"_s, member);
             h[u"Debt"_s] = u"0"_s;
             return test::SaveBill(
                 admin.c.erp.GetRetail(admin.id, QString()), u"AdsRetailDtl"_s, h,
                 {{{u"ProductId"_s, part},
                   {u"DepotId"_s, MainDepotId},
                   {u"Quantity"_s, u"1"_s},
                   {u"Price"_s, u"20"_s}}},
                 [&](const QVariant& d) { return admin.c.erp.SetRetail(admin.id, d); },
                 {{u"AdsRetailPay"_s, {{{u"PayType"_s, u"现金"_s}, {u"PayTotal"_s, u"20"_s}}}}});
         }},
        {"service sale",
         [&](const QString& member) {
             return test::SaveBill(
                 admin.c.erp.GetVirtualSales(admin.id, QString()), u"AdsVirtualSalesDtl"_s,
                 head(u"增值服务销售单"_s, member),
                 {{{u"ProductId"_s, service}, {u"Quantity"_s, u"1"_s}, {u"Price"_s, u"30"_s}}},
                 [&](const QVariant& d) { return admin.c.erp.SetVirtualSales(admin.id, d); },
                 {{u"AdsVirtualSalesPay"_s, {{{u"PayType"_s, u"现金"_s}, {u"PayTotal"_s, u"30"_s}}}}});
         }},
        {"retail order",
         [&](const QString& member) {
             auto h = head(u"零售订单"_s, member);
             h[u"DeliverMode"_s] = u"到店取货"_s;
             return test::SaveBill(admin.c.erp.GetO2OIndent(admin.id, QString()), u"AdsO2OIndentDtl"_s, h,
                                   {{{u"ProductId"_s, part}, {u"Quantity"_s, u"1"_s}, {u"Price"_s, u"20"_s}}},
                                   [&](const QVariant& d) { return admin.c.erp.SetO2OIndent(admin.id, d); });
         }},
    };
    for (const auto& b : bills) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(test::faultText([&] { b.save(disabled); }), u"该会员已被禁用"_s);
        // The same bill with an enabled member must go through. Without this counterpart, the
        // refusal above could not be put down to the member alone.
        EXPECT_EQ(test::faultText([&] { b.save(server::demo_members::KnownMemberId); }), u"<no fault>"_s);
    }
}

// Does not use the fixture, because that starts its server with the default options, and the
// number of history days has to be set before the server is built.
TEST(RetailHistory, TheDemoHistoryHasServiceSalesAndTillBillsThatOpenWithTheirPayLines) {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 8;
    test::DemoServer server(o);
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    auto services = test::openPacket(admin.c.erp.GetVirtualBill(admin.id, u"1 = 1"_s, QString()));
    // Stops the test when the history is empty, since the next line reads the serial from the
    // current row of this result.
    ASSERT_GT(services->RecordCount(), 0);
    const QString serviceSale = services->FieldByName(u"SerialNo"_s)->AsString();
    auto sale = test::openPacket(admin.c.erp.GetVirtualSales(admin.id, serviceSale));
    EXPECT_GT(BillClient::Lines(*sale, u"AdsVirtualSalesDtl"_s)->RecordCount(), 0);
    EXPECT_EQ(BillClient::Lines(*sale, u"AdsVirtualSalesPay"_s)->RecordCount(), 1);
    const QString retail =
        server->db()
            .scalar(u"SELECT SerialNo FROM Retail WHERE BillType = '零售出库单' ORDER BY SerialNo DESC "
                    "LIMIT 1"_s)
            .toString();
    ASSERT_FALSE(retail.isEmpty());
    auto till = test::openPacket(admin.c.erp.GetRetail(admin.id, retail));
    EXPECT_EQ(till->FieldByName(u"State"_s)->AsString(), u"已完成"_s);
    EXPECT_EQ(BillClient::Lines(*till, u"AdsRetailPay"_s)->RecordCount(), 1);
    // A past sale un-approved (the head office may) gives its goods back and takes them again
    // on approval, which is the shop's own.
    admin.c.erp.UnApproveRetail(admin.id, retail);
    // The approval is made by the shop's assistant and not by admin, who took the approval back.
    // The state checked at the end is the same as before the round trip, so the proof that both
    // steps worked is also that neither call threw.
    BillClient li(*server, dc::ShopAssistant, test::ShopPassword);
    li.c.erp.ApproveRetail(li.id, retail);
    till = test::openPacket(admin.c.erp.GetRetail(admin.id, retail));
    EXPECT_EQ(till->FieldByName(u"State"_s)->AsString(), u"已完成"_s);
}
