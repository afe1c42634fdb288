// The till bills on the stand-in server as any SOAP caller could write them: two tills selling
// one IMEI at once, and the money rules the server keeps whatever the client sends.

#include "tests/server/DemoServerFixture.h"

#include "core/KvoSystemWeb.h"
#include "tests/server/BillClient.h"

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

QString errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EKvoError& e) {
        return e.message();
    }
    return u"<no error>"_s;
}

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

class RetailBills : public ::testing::Test {
protected:
    RetailBills() : server(test::demoServerOptions()), admin(*server, dc::Admin, test::AdminPassword) {
        vendor = admin.AddPartner(u"上游供货商"_s, u"零售测试供货商"_s);
        phone = admin.PhoneId();
    }
    void receive(const QStringList& codes) {
        std::vector<BillLine> lines;
        for (const QString& c : codes)
            lines.push_back({phone, c, 1, u"1000"_s});
        admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor, lines);
    }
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
    const QString second = saveRetail(other, {{phone, u"t860001"_s, 1, u"1999"_s}}, {{u"刷卡"_s, u"1999"_s}});
    ASSERT_NE(first, second);

    QString errors[2];
    {
        std::latch start(2);
        std::thread a([&] {
            start.arrive_and_wait();
            errors[0] = errorOf([&] { admin.c.erp.ApproveRetail(admin.id, first); });
        });
        std::thread b([&] {
            BillClient mine(*server, dc::Assistant, test::AssistantPassword);
            start.arrive_and_wait();
            errors[1] = errorOf([&] { mine.c.erp.ApproveRetail(mine.id, second); });
        });
        a.join();
        b.join();
    }
    const int sold = int(errors[0] == u"<no error>"_s) + int(errors[1] == u"<no error>"_s);
    EXPECT_EQ(sold, 1) << errors[0].toStdString() << " / " << errors[1].toStdString();
    const QString refused = errors[0] == u"<no error>"_s ? errors[1] : errors[0];
    EXPECT_TRUE(refused.contains(u"{T860001}"_s)) << refused.toStdString();
    // The code left once: one issue, nothing in stock, and the refused bill is still unapproved.
    auto out = admin.OutStock(u"(UniqueCode = 'T860001')"_s);
    EXPECT_EQ(out->RecordCount(), 1);
    EXPECT_TRUE(admin.CodesInStock(MainDepotId, u"T860001"_s).isEmpty());
    const QString loser = errors[0] == u"<no error>"_s ? second : first;
    auto bill = test::openPacket(admin.c.erp.GetRetail(admin.id, loser));
    EXPECT_EQ(bill->FieldByName(u"State"_s)->AsString(), u"未审核"_s);
}

TEST_F(RetailBills, TheServerKeepsThePayLinesTrueWhateverTheClientSends) {
    receive({u"T861001"_s});
    const std::vector<BillLine> line{{phone, u"T861001"_s, 1, u"500"_s}};
    struct Case {
        const char* what;
        std::vector<Pay> pays;
        QString error;
    } cases[] = {
        {"short of the bill", {{u"现金"_s, u"400"_s}}, u"支付金额加上赊欠金额不等于单据金额"_s},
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

    // A collection can only be for a saved sale of the caller's shop, below 20000, with a code of
    // 18 digits, and never more than the bill.
    const QString serial = saveRetail(admin, line, {{u"现金"_s, u"500"_s}});
    IKvoSystemWeb& sys = admin.c.system;
    const QString code = u"134567890123456789"_s;
    auto collect = [&](const QString& auth, const QString& serialNo, int amount) {
        return errorOf([&] {
            sys.NewPayO2OIndent(admin.id, auth, u"零售出库单"_s, serialNo, QString(),
                                Currency::fromInt(amount), {});
        });
    };
    EXPECT_EQ(collect(code, serial, 20000), u"支付金额必须大于0，且小于20000"_s);
    EXPECT_EQ(collect(u"13456789012345678"_s, serial, 100), u"请输入正确的授权码"_s);
    EXPECT_EQ(collect(code, serial, 501), u"支付金额不能超过单据金额"_s);
    EXPECT_EQ(collect(code, u"LSCK-NONE"_s, 100), u"没有找到单据：LSCK-NONE"_s);
    BillClient seg(*server, dc::SegAssistant, test::SegPassword);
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
    auto stored = test::openPacket(admin.c.erp.GetRetail(admin.id, serial));
    stored->Delete();
    EXPECT_EQ(errorOf([&] { admin.c.erp.SetRetail(admin.id, PackVariant(stored->Delta())); }),
              u"单据已经使用对公微信收款，不能删除"_s);
}

TEST(RetailHistory, TheDemoHistoryHasServiceSalesAndTillBillsThatOpenWithTheirPayLines) {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 8;
    test::DemoServer server(o);
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    auto services = test::openPacket(admin.c.erp.GetVirtualBill(admin.id, u"1 = 1"_s, QString()));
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
    // A past sale un-approved gives its goods back and takes them again on approval.
    admin.c.erp.UnApproveRetail(admin.id, retail);
    admin.c.erp.ApproveRetail(admin.id, retail);
    till = test::openPacket(admin.c.erp.GetRetail(admin.id, retail));
    EXPECT_EQ(till->FieldByName(u"State"_s)->AsString(), u"已完成"_s);
}
