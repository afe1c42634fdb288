// The after-sales work orders on the stand-in server, through raw SOAP calls that keep none of
// the client's rules: the server numbers an order and alone moves its progress on the approvals
// of its steps; a repair's parts leave stock on approval and come back on un-approval; the
// pick-up's payments make up the fee; the manufacturer's bills move orders between 待返厂, 待返回
// and 待取机 and bring a swapped device's new code; every un-approval is refused once the order
// has moved on; two repairs approved at once never take one part twice.

#include "tests/server/DemoServerFixture.h"

#include "core/KvoSystemWeb.h"
#include "tests/server/BillClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <httplib.h>

#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;
using test::BillClient;
using test::BillLine;
using test::MainDepotId;
using test::RootFaultyDepotId;

namespace {

struct OrderFacts {
    QString code;
    QString mode = u"自修"_s;
    QString guarantee = u"保修"_s;
    QString node = dc::RootNodeId;
    QString seller;
    QString tester;
};

// A new work order as any caller could send it, claiming a progress the server must ignore.
QString SaveOrder(BillClient& b, const OrderFacts& o) {
    auto cds = test::openPacket(b.c.erp.GetCSFromCustom(b.id, QString()));
    cds->Append();
    BillClient::Set(*cds, u"BillType"_s, u"售后工单"_s);
    BillClient::Set(*cds, u"NodeId"_s, o.node);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    BillClient::Set(*cds, u"CustomName"_s, u"王芳"_s);
    BillClient::Set(*cds, u"CustomTel"_s, u"13912345678"_s);
    BillClient::Set(*cds, u"ProductType"_s, u"手机"_s);
    BillClient::Set(*cds, u"ProductBrand"_s, u"华为"_s);
    BillClient::Set(*cds, u"ProductName"_s, u"Mate 60"_s);
    BillClient::Set(*cds, u"UniqueCode"_s, o.code);
    BillClient::Set(*cds, u"Guarantee"_s, o.guarantee);
    BillClient::Set(*cds, u"ProcessMode"_s, o.mode);
    BillClient::Set(*cds, u"Progress"_s, u"已完成"_s);
    BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    if (!o.seller.isEmpty()) BillClient::Set(*cds, u"SellerId"_s, o.seller);
    if (!o.tester.isEmpty()) BillClient::Set(*cds, u"TestEngineer"_s, o.tester);
    cds->Post();
    return b.c.erp.SetCSFromCustom(b.id, PackVariant(cds->Delta()));
}

// The order's row of the joint list.
std::unique_ptr<TClientDataSet> Joint(BillClient& b, const QString& serial) {
    return test::openPacket(b.c.erp.GetCSBill(b.id, u"SerialNo = '%1'"_s.arg(serial), QString()));
}
QString Progress(BillClient& b, const QString& serial) {
    return Joint(b, serial)->FieldByName(u"Progress"_s)->AsString();
}

struct Part {
    QString depot;
    QString product;
    QString code;
    int quantity = 1;
    QString price = u"10"_s;
};

// The repair record of an order with its parts.
void SaveFix(BillClient& b, const QString& order, const std::vector<Part>& parts,
             const QString& labor = u"80"_s, const QString& engineer = u"admin"_s) {
    auto cds = test::openPacket(b.c.erp.GetCSFix(b.id, order));
    cds->Append();
    BillClient::Set(*cds, u"SerialNo"_s, order);
    BillClient::Set(*cds, u"NodeId"_s, dc::WalkNodeId); // the order's shop is the server's
    cds->FieldByName(u"FixDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    BillClient::Set(*cds, u"FixEngineer"_s, engineer);
    BillClient::Set(*cds, u"LaborFee"_s, labor);
    BillClient::Set(*cds, u"UsePartFee"_s, u"9999"_s);
    BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    TClientDataSet* dtl = BillClient::Lines(*cds, u"AdsCSFixDtl"_s);
    for (const Part& p : parts) {
        dtl->Append();
        BillClient::Set(*dtl, u"SerialNo"_s, order);
        BillClient::Set(*dtl, u"DepotId"_s, p.depot);
        BillClient::Set(*dtl, u"ProductId"_s, p.product);
        BillClient::Set(*dtl, u"UniqueCode"_s, p.code);
        dtl->FieldByName(u"Quantity"_s)->setAsInteger(p.quantity);
        BillClient::Set(*dtl, u"Price"_s, p.price);
        dtl->Post();
    }
    cds->Post();
    b.c.erp.SetCSFix(b.id, PackVariant(cds->Delta()));
}

struct PickUpPay {
    QString type;
    QString total;
};

void SaveToCustom(BillClient& b, const QString& order, const QString& fee, const std::vector<PickUpPay>& pays,
                  const QDate& day = QDate::currentDate()) {
    auto cds = test::openPacket(b.c.erp.GetCSToCustom(b.id, order));
    cds->Append();
    BillClient::Set(*cds, u"SerialNo"_s, order);
    BillClient::Set(*cds, u"NodeId"_s, dc::RootNodeId);
    cds->FieldByName(u"ToCustomDate"_s)->setAsDateTime(QDateTime(day, QTime(0, 0)));
    BillClient::Set(*cds, u"RealFee"_s, fee);
    BillClient::Set(*cds, u"Total"_s, u"1"_s);
    BillClient::Set(*cds, u"Handler"_s, u"admin"_s);
    BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    TClientDataSet* pay = BillClient::Lines(*cds, u"AdsCSToCustomPay"_s);
    for (const PickUpPay& p : pays) {
        pay->Append();
        BillClient::Set(*pay, u"SerialNo"_s, order);
        BillClient::Set(*pay, u"PayType"_s, p.type);
        BillClient::Set(*pay, u"PayTotal"_s, p.total);
        pay->Post();
    }
    cds->Post();
    b.c.erp.SetCSToCustom(b.id, PackVariant(cds->Delta()));
}

// A send (售后返厂单) or return (售后返回单) bill of the orders; returns its number.
struct Back {
    QString order;
    QString fee;
    QString newCode;
};
QString SaveFactoryBill(BillClient& b, const QString& billType, const QString& factory,
                        const std::vector<Back>& lines) {
    const bool send = billType == u"售后返厂单";
    auto cds = test::openPacket(send ? b.c.erp.GetCSToFactory(b.id, QString())
                                     : b.c.erp.GetCSFromFactory(b.id, QString()));
    cds->Append();
    BillClient::Set(*cds, u"BillType"_s, billType);
    BillClient::Set(*cds, u"NodeId"_s, dc::RootNodeId);
    BillClient::Set(*cds, u"FactoryId"_s, factory);
    BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl = BillClient::Lines(*cds, send ? u"AdsCSToFactoryDtl"_s : u"AdsCSFromFactoryDtl"_s);
    for (const Back& l : lines) {
        dtl->Append();
        BillClient::Set(*dtl, u"CSFromCustomSerialNo"_s, l.order);
        if (!send) {
            BillClient::Set(*dtl, u"FactoryFee"_s, l.fee);
            BillClient::Set(*dtl, u"NewUniqueCode"_s, l.newCode);
        }
        dtl->Post();
    }
    cds->Post();
    const QVariant delta = PackVariant(cds->Delta());
    return send ? b.c.erp.SetCSToFactory(b.id, delta) : b.c.erp.SetCSFromFactory(b.id, delta);
}

} // namespace

struct AfterSales : ::testing::Test {
    void SetUp() override {
        admin = std::make_unique<BillClient>(*server, dc::Admin, test::AdminPassword);
        phone = admin->PhoneId();
        part = admin->AccessoryId();
        vendor = admin->AddPartner(u"上游供货商"_s, u"售后测试厂家甲"_s);
        admin->InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor,
                     {{phone, u"CS0000000001"_s, 1, u"1000"_s},
                      {phone, u"CS0000000002"_s, 1, u"1000"_s},
                      {phone, u"CS0000000003"_s, 1, u"1000"_s},
                      {part, QString(), 10, u"20"_s}});
    }
    // The remaining quantity of the accessory in a depot.
    qint64 PartsIn(const QString& depot) {
        auto in = admin->InStock(u"(ProductId = '%1') and (DepotId = '%2')"_s.arg(part, depot));
        qint64 sum = 0;
        for (in->First(); !in->Eof(); in->Next())
            sum += in->FieldByName(u"InRemainQuantity"_s)->AsInteger();
        return sum;
    }
    test::DemoServer server;
    std::unique_ptr<BillClient> admin;
    QString phone, part, vendor;
};

TEST_F(AfterSales, ARepairTakesItsPartsOnApprovalAndGivesThemBackAndThePickUpFinishesTheOrder) {
    BillClient& a = *admin;
    const QString order = SaveOrder(a, {.code = u" dev-0001 "_s});
    EXPECT_TRUE(order.startsWith(u"SHGD"_s)) << order.toStdString();
    auto head = test::openPacket(a.c.erp.GetCSFromCustom(a.id, order));
    EXPECT_EQ(head->FieldByName(u"Progress"_s)->AsString(), u"待检测"_s)
        << "the client's progress is ignored";
    EXPECT_EQ(head->FieldByName(u"UniqueCode"_s)->AsString(), u"DEV-0001"_s);
    EXPECT_EQ(head->FieldByName(u"NodeName"_s)->AsString(), dc::RootNodeName);
    // No repair before the acceptance is approved; approving sends a 自修 order to repair.
    EXPECT_EQ(test::faultText([&] { SaveFix(a, order, {}); }),
              u"售后工单的进度必须是待维修，才能填写维修信息"_s);
    a.c.erp.ApproveCSFromCustom(a.id, order);
    EXPECT_EQ(Progress(a, order), u"待维修"_s);

    SaveFix(a, order,
            {{MainDepotId, phone, u"cs0000000001"_s, 1, u"15.5"_s},
             {MainDepotId, part, QString(), 2, u"15.5"_s}});
    auto fix = test::openPacket(a.c.erp.GetCSFix(a.id, order));
    EXPECT_EQ(fix->FieldByName(u"UsePartFee"_s)->AsBCD().toCurrency(), Currency::fromRaw(465000));
    EXPECT_EQ(fix->FieldByName(u"NodeId"_s)->AsString(), dc::RootNodeId);
    a.c.erp.ApproveCSFix(a.id, order);
    EXPECT_EQ(Progress(a, order), u"待取机"_s);
    EXPECT_EQ(a.CodesInStock(MainDepotId, u"CS%"_s), (QStringList{u"CS0000000002"_s, u"CS0000000003"_s}));
    EXPECT_EQ(PartsIn(MainDepotId), 8);
    EXPECT_EQ(PartsIn(RootFaultyDepotId), 2) << "the bad parts of a warranty repair";
    a.c.erp.UnApproveCSFix(a.id, order);
    EXPECT_EQ(Progress(a, order), u"待维修"_s);
    EXPECT_EQ(a.CodesInStock(MainDepotId, u"CS%"_s).size(), 3);
    EXPECT_EQ(PartsIn(MainDepotId), 10);
    EXPECT_EQ(PartsIn(RootFaultyDepotId), 0);
    a.c.erp.ApproveCSFix(a.id, order);

    // The pick-up: the payments never pass the fee; the total is the steps' (80 + 46.50).
    EXPECT_EQ(test::faultText([&] {
                  SaveToCustom(a, order, u"100"_s, {{u"现金"_s, u"60"_s}, {u"刷卡"_s, u"40.01"_s}});
              }),
              u"支付金额不能超过实收费用"_s);
    EXPECT_EQ(test::faultText([&] {
                  SaveToCustom(a, order, u"100"_s, {{u"现金"_s, u"30"_s}}, QDate::currentDate().addDays(-1));
              }),
              u"取机日期不能早于受理日期"_s);
    SaveToCustom(a, order, u"100"_s, {{u"现金"_s, u"60"_s}, {u"刷卡"_s, u"40"_s}});
    auto toCustom = test::openPacket(a.c.erp.GetCSToCustom(a.id, order));
    EXPECT_EQ(toCustom->FieldByName(u"Total"_s)->AsBCD().toCurrency(), Currency::fromRaw(1265000));
    EXPECT_EQ(test::faultText([&] { a.c.erp.UnApproveCSFix(a.id, order); }),
              u"售后工单已经有取机信息，不能反审核维修信息"_s);
    a.c.erp.ApproveCSToCustom(a.id, order);
    auto done = Joint(a, order);
    EXPECT_EQ(done->FieldByName(u"Progress"_s)->AsString(), u"已完成"_s);
    EXPECT_EQ(done->FieldByName(u"FixEngineer"_s)->AsString(), u"admin"_s);
    EXPECT_EQ(done->FieldByName(u"RealFee"_s)->AsBCD().toCurrency(), Currency::fromInt(100));
    a.c.erp.UnApproveCSToCustom(a.id, order);
    EXPECT_EQ(Progress(a, order), u"待取机"_s);
}

TEST_F(AfterSales, TheServerRefusesWhatTheClientWouldNotSend) {
    BillClient& a = *admin;
    const QString order = SaveOrder(a, {.code = u"DEV-0002"_s});
    a.c.erp.ApproveCSFromCustom(a.id, order);
    struct Case {
        const char* what;
        std::function<void()> call;
        QString error;
    };
    const Case cases[] = {
        {"the same unfinished code in the shop", [&] { SaveOrder(a, {.code = u"dev-0002"_s}); },
         u"已经存在相同唯一码的未完成的售后工单"_s},
        {"a dealer who is no wholesale customer",
         [&] { SaveOrder(a, {.code = u"DEV-0003"_s, .seller = vendor}); }, u"经销商必须是下游批发商"_s},
        {"a third coded part",
         [&] {
             SaveFix(a, order,
                     {{MainDepotId, phone, u"CS0000000001"_s},
                      {MainDepotId, phone, u"CS0000000002"_s},
                      {MainDepotId, phone, u"CS0000000003"_s}});
         },
         u"有唯一码的商品不能超过2条"_s},
        {"parts from the faulty goods",
         [&] {
             SaveFix(a, order, {{RootFaultyDepotId, part, QString()}});
         },
         u"不能选择该仓库的商品: 保修坏品仓"_s},
        {"a coded part twice",
         [&] {
             SaveFix(a, order,
                     {{MainDepotId, phone, u"CS0000000001"_s}, {MainDepotId, phone, u"cs0000000001"_s}});
         },
         u"唯一码不能重复：{CS0000000001}"_s},
        {"another shop's depot",
         [&] {
             SaveFix(a, order, {{test::WalkDepotId, part, QString()}});
         },
         u"仓库必须是售后工单所属门店的仓库"_s},
        {"a labour fee too high", [&] { SaveFix(a, order, {}, u"10000000.01"_s); }, u"人工费用 数值太大"_s},
        {"a pick-up before the repair", [&] { SaveToCustom(a, order, u"0"_s, {}); },
         u"售后工单的进度必须是待取机，才能填写取机信息"_s},
        {"a repair of an unknown order", [&] { SaveFix(a, u"SHGD-NONE"_s, {}); },
         u"没有找到单据：SHGD-NONE"_s},
    };
    for (const Case& k : cases)
        EXPECT_EQ(test::faultText(k.call), k.error) << k.what;

    // A shop assistant of another shop, with the rights, neither writes nor approves the head
    // office's order.
    server->db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
                      "CanModify, CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) "
                      "VALUES (?, ?, '售后工单', 1, 1, 1, 1, 1, 1, 1)"_s,
                      {dc::CompanyCode, dc::ShopAssistant});
    BillClient walk(*server, dc::ShopAssistant, test::ShopPassword);
    EXPECT_EQ(test::faultText([&] { SaveFix(walk, order, {}); }), u"不能编辑其它门店的单据"_s);
    EXPECT_EQ(test::faultText([&] { walk.c.erp.UnApproveCSFromCustom(walk.id, order); }),
              u"不能编辑其它门店的单据"_s);

    // Deleting the acceptance is refused while later steps exist, the latest named first. An
    // acceptance is not un-approved under its repair record; one stored so all the same is still not
    // deleted.
    SaveFix(a, order, {});
    EXPECT_EQ(test::faultText([&] { a.c.erp.UnApproveCSFromCustom(a.id, order); }),
              u"售后工单已经有维修信息，不能反审核受理信息"_s);
    server->db().exec(u"UPDATE CSFromCustom SET State = '未审核' WHERE CompanyCode = ? AND SerialNo = ?"_s,
                      {dc::CompanyCode, order});
    auto stored = test::openPacket(a.c.erp.GetCSFromCustom(a.id, order));
    stored->Delete();
    EXPECT_EQ(test::faultText([&] { a.c.erp.SetCSFromCustom(a.id, PackVariant(stored->Delta())); }),
              u"不能删除受理信息，除非先删除维修信息"_s);
}

TEST_F(AfterSales, TheManufacturerTakesOrdersOfItsOwnAndTheirNewCodesLeadTheHistoryBothWays) {
    BillClient& a = *admin;
    const QString other = a.AddPartner(u"上游供货商"_s, u"售后测试厂家乙"_s);
    const QString first = SaveOrder(a, {.code = u"SWAP-A"_s, .mode = u"返厂"_s});
    const QString late = SaveOrder(a, {.code = u"SWAP-X"_s, .mode = u"返厂"_s});
    // An order at 待检测 is not sent.
    EXPECT_EQ(test::faultText([&] { SaveFactoryBill(a, u"售后返厂单"_s, vendor, {{first}}); }),
              u"售后工单 %1 的进度不是待返厂"_s.arg(first));
    a.c.erp.ApproveCSFromCustom(a.id, first);
    a.c.erp.ApproveCSFromCustom(a.id, late);
    EXPECT_EQ(Progress(a, first), u"待返厂"_s);
    EXPECT_EQ(test::faultText([&] {
                  SaveFactoryBill(a, u"售后返厂单"_s, vendor, {{first}, {first}});
              }),
              u"商品不能重复"_s);
    const QString sent = SaveFactoryBill(a, u"售后返厂单"_s, vendor, {{first}});
    EXPECT_TRUE(sent.startsWith(u"SHFC"_s));
    EXPECT_EQ(test::faultText([&] { SaveFactoryBill(a, u"售后返厂单"_s, other, {{first}}); }),
              u"售后工单 %1 已经在单据 %2 中"_s.arg(first, sent));
    const QString lateSent = SaveFactoryBill(a, u"售后返厂单"_s, other, {{late}});
    a.c.erp.ApproveCSToFactory(a.id, sent);
    a.c.erp.ApproveCSToFactory(a.id, lateSent);
    auto joint = Joint(a, first);
    EXPECT_EQ(joint->FieldByName(u"Progress"_s)->AsString(), u"待返回"_s);
    EXPECT_EQ(joint->FieldByName(u"ToFactorySerialNo"_s)->AsString(), sent);
    EXPECT_EQ(joint->FieldByName(u"FactoryName"_s)->AsString(), u"售后测试厂家甲"_s);
    EXPECT_EQ(joint->FieldByName(u"ToFactoryState"_s)->AsString(), u"已完成"_s);

    // A return from factory A takes only its own orders; the fee is bounded.
    EXPECT_EQ(test::faultText([&] {
                  SaveFactoryBill(a, u"售后返回单"_s, vendor, {{late, u"1"_s}});
              }),
              u"售后工单 %1 不是返厂到该厂家的售后工单"_s.arg(late));
    EXPECT_EQ(test::faultText([&] {
                  SaveFactoryBill(a, u"售后返回单"_s, vendor, {{first, u"-1"_s}});
              }),
              u"厂家收费 不能小于零"_s);
    const QString back = SaveFactoryBill(a, u"售后返回单"_s, vendor, {{first, u"35"_s, u" swap-b "_s}});
    EXPECT_EQ(test::faultText([&] { a.c.erp.UnApproveCSToFactory(a.id, sent); }),
              u"售后工单 %1 已经有返回信息，不能反审核"_s.arg(first));
    a.c.erp.ApproveCSFromFactory(a.id, back);
    joint = Joint(a, first);
    EXPECT_EQ(joint->FieldByName(u"Progress"_s)->AsString(), u"待取机"_s);
    EXPECT_EQ(joint->FieldByName(u"NewUniqueCode"_s)->AsString(), u"SWAP-B"_s);
    EXPECT_EQ(joint->FieldByName(u"FactoryFee"_s)->AsBCD().toCurrency(), Currency::fromInt(35));

    // The device comes back later as B: both orders are found under either code.
    SaveToCustom(a, first, u"35"_s, {{u"现金"_s, u"35"_s}});
    a.c.erp.ApproveCSToCustom(a.id, first);
    const QString again = SaveOrder(a, {.code = u"SWAP-B"_s});
    auto rows = test::openPacket(
        a.c.erp.GetCSBill(a.id, u"(UniqueCode = 'swap-b') or (NewUniqueCode = 'swap-b')"_s, QString()));
    QStringList found = test::columnValues(*rows, u"SerialNo"_s);
    found.sort();
    QStringList expected{first, again};
    expected.sort();
    EXPECT_EQ(found, expected);
    // Un-approving the return is refused once the order was handed over.
    EXPECT_EQ(test::faultText([&] { a.c.erp.UnApproveCSFromFactory(a.id, back); }),
              u"售后工单 %1 已经有取机信息，不能反审核"_s.arg(first));
}

// A manufacturer's fee is kept in cents, rounded half to even as the client rounds it: the return
// bill stores it so and its approval hands the order that fee; one that rounds above the bound is
// refused.
TEST_F(AfterSales, AManufacturersFeeIsKeptInCentsAsTheClientRoundsIt) {
    BillClient& a = *admin;
    QStringList orders;
    for (const QString& code : {u"FEE-A"_s, u"FEE-B"_s, u"FEE-C"_s}) {
        orders << SaveOrder(a, {.code = code, .mode = u"返厂"_s});
        a.c.erp.ApproveCSFromCustom(a.id, orders.back());
    }
    a.c.erp.ApproveCSToFactory(
        a.id, SaveFactoryBill(a, u"售后返厂单"_s, vendor, {{orders[0]}, {orders[1]}, {orders[2]}}));
    EXPECT_EQ(test::faultText([&] {
                  SaveFactoryBill(a, u"售后返回单"_s, vendor, {{orders[2], u"10000000.0051"_s}});
              }),
              u"厂家收费 数值太大"_s);
    const QString back =
        SaveFactoryBill(a, u"售后返回单"_s, vendor,
                        {{orders[0], u"12.345"_s}, {orders[1], u"0.1251"_s}, {orders[2], u"10000000.005"_s}});
    auto stored = test::openPacket(a.c.erp.GetCSFromFactory(a.id, back));
    TClientDataSet* lines = BillClient::Lines(*stored, u"AdsCSFromFactoryDtl"_s);
    std::map<QString, QString> fees;
    for (lines->First(); !lines->Eof(); lines->Next())
        fees[lines->FieldByName(u"CSFromCustomSerialNo"_s)->AsString()] =
            lines->FieldByName(u"FactoryFee"_s)->AsBCD().toCurrency().toString(4);
    EXPECT_EQ(fees,
              (std::map<QString, QString>{
                  {orders[0], u"12.3400"_s}, {orders[1], u"0.1300"_s}, {orders[2], u"10000000.0000"_s}}));
    a.c.erp.ApproveCSFromFactory(a.id, back);
    EXPECT_EQ(Joint(a, orders[0])->FieldByName(u"FactoryFee"_s)->AsBCD().toCurrency().toString(4),
              u"12.3400"_s);
}

TEST_F(AfterSales, AWeixinPaymentIsCollectedOnlyOnASavedPickUpAndStaysWithTheOrder) {
    BillClient& a = *admin;
    const QString order = SaveOrder(a, {.code = u"DEV-WX"_s});
    a.c.erp.ApproveCSFromCustom(a.id, order);
    SaveFix(a, order, {});
    a.c.erp.ApproveCSFix(a.id, order);
    IKvoSystemWeb& sys = a.c.system;
    const QString auth = u"134567890123456789"_s;
    auto collect = [&](int amount) {
        return test::faultText([&] {
            sys.NewPayO2OIndent(a.id, auth, u"售后工单"_s, order, QString(), Currency::fromInt(amount), {});
        });
    };
    EXPECT_EQ(collect(50), u"没有找到单据：%1"_s.arg(order))
        << "nothing is collected before the pick-up is saved";
    // The fee paid in cash leaves nothing to collect: the customer would pay twice.
    SaveToCustom(a, order, u"80"_s, {{u"现金"_s, u"80"_s}});
    EXPECT_EQ(collect(81), u"支付金额不能超过单据金额"_s);
    EXPECT_EQ(collect(50), u"支付金额不能超过单据尚未支付的金额：0.00"_s);
    // With 30.00 in cash, 50.00 is left to collect.
    {
        auto saved = test::openPacket(a.c.erp.GetCSToCustom(a.id, order));
        TClientDataSet* cash = BillClient::Lines(*saved, u"AdsCSToCustomPay"_s);
        ASSERT_TRUE(cash->Locate(u"PayType"_s, u"现金"_s));
        cash->Edit();
        BillClient::Set(*cash, u"PayTotal"_s, u"30"_s);
        cash->Post();
        a.c.erp.SetCSToCustom(a.id, PackVariant(saved->Delta()));
    }
    EXPECT_EQ(collect(51), u"支付金额不能超过单据尚未支付的金额：50.00"_s);
    EXPECT_EQ(collect(50), u"<no fault>"_s);
    {
        // While it is open, the cash does not grow into what it collects.
        auto saved = test::openPacket(a.c.erp.GetCSToCustom(a.id, order));
        TClientDataSet* cash = BillClient::Lines(*saved, u"AdsCSToCustomPay"_s);
        ASSERT_TRUE(cash->Locate(u"PayType"_s, u"现金"_s));
        cash->Edit();
        BillClient::Set(*cash, u"PayTotal"_s, u"30.01"_s);
        cash->Post();
        EXPECT_EQ(test::faultText([&] { a.c.erp.SetCSToCustom(a.id, PackVariant(saved->Delta())); }),
                  u"支付金额加上正在处理的微信支付 50.00 不能超过实收费用"_s);
    }
    httplib::Client http("127.0.0.1", server->port());
    const auto r =
        http.Post("/admin/pay-o2o", {{"Authorization", "Bearer " + server->adminToken().toStdString()}},
                  QJsonDocument(QJsonObject{{u"CompanyCode"_s, dc::CompanyCode},
                                            {u"SerialNo"_s, order},
                                            {u"Result"_s, u"paid"_s}})
                      .toJson()
                      .toStdString(),
                  "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    // The payment is on the order's pick-up whatever the page does next, and stays there.
    auto stored = test::openPacket(a.c.erp.GetCSToCustom(a.id, order));
    TClientDataSet* pays = BillClient::Lines(*stored, u"AdsCSToCustomPay"_s);
    ASSERT_TRUE(pays->Locate(u"PayType"_s, u"对公微信"_s));
    EXPECT_EQ(pays->FieldByName(u"PayTotal"_s)->AsBCD().toCurrency(), Currency::fromInt(50));
    pays->Delete();
    EXPECT_EQ(test::faultText([&] { a.c.erp.SetCSToCustom(a.id, PackVariant(stored->Delta())); }),
              u"支付方式为对公微信的记录，由系统在微信支付时自动生成，不能被人工编辑"_s);
    a.c.erp.ApproveCSToCustom(a.id, order);
    EXPECT_EQ(Progress(a, order), u"已完成"_s);

    // A dealer's order is paid through his receivables, never at the counter.
    const QString dealer = a.AddPartner(u"下游批发商"_s, u"售后测试经销商"_s);
    const QString dealt = SaveOrder(a, {.code = u"DEV-DL"_s, .seller = dealer});
    a.c.erp.ApproveCSFromCustom(a.id, dealt);
    SaveFix(a, dealt, {});
    a.c.erp.ApproveCSFix(a.id, dealt);
    EXPECT_EQ(test::faultText([&] {
                  SaveToCustom(a, dealt, u"80"_s, {{u"现金"_s, u"80"_s}});
              }),
              u"经销商送修的售后工单，实收费用计入应收账款，不能有支付方式"_s);
    SaveToCustom(a, dealt, u"80"_s, {});
    EXPECT_EQ(test::faultText([&] {
                  sys.NewPayO2OIndent(a.id, auth, u"售后工单"_s, dealt, QString(), Currency::fromInt(10), {});
              }),
              u"经销商送修的售后工单，实收费用计入应收账款，不能使用对公微信收款"_s);
    a.c.erp.ApproveCSToCustom(a.id, dealt);
    auto owed = test::openPacket(
        a.c.erp.GetIncBalance(a.id, u"应收账款"_s, u"IncSerialNo = '%1'"_s.arg(dealt), QString()));
    ASSERT_EQ(owed->RecordCount(), 1);
    EXPECT_EQ(owed->FieldByName(u"IncRemainTotal"_s)->AsBCD().toCurrency(), Currency::fromInt(80));
    a.c.erp.UnApproveCSToCustom(a.id, dealt);
    EXPECT_EQ(test::openPacket(
                  a.c.erp.GetIncBalance(a.id, u"应收账款"_s, u"IncSerialNo = '%1'"_s.arg(dealt), QString()))
                  ->RecordCount(),
              0);
}

TEST_F(AfterSales, TwoRepairsApprovedAtOnceNeverTakeOnePartTwice) {
    BillClient& a = *admin;
    QStringList orders;
    for (const QString& code : {u"DEV-C1"_s, u"DEV-C2"_s}) {
        orders << SaveOrder(a, {.code = code});
        a.c.erp.ApproveCSFromCustom(a.id, orders.back());
        SaveFix(a, orders.back(),
                {{MainDepotId, phone, u"CS0000000001"_s}, {MainDepotId, part, QString(), 6}});
    }
    BillClient other(*server, dc::Admin, test::AdminPassword);
    std::latch start(2);
    QString errors[2];
    std::thread t1([&] {
        start.arrive_and_wait();
        errors[0] = test::faultText([&] { a.c.erp.ApproveCSFix(a.id, orders[0]); });
    });
    std::thread t2([&] {
        start.arrive_and_wait();
        errors[1] = test::faultText([&] { other.c.erp.ApproveCSFix(other.id, orders[1]); });
    });
    t1.join();
    t2.join();
    const int refused = int(errors[0] != u"<no fault>") + int(errors[1] != u"<no fault>");
    EXPECT_EQ(refused, 1) << errors[0].toStdString() << " / " << errors[1].toStdString();
    EXPECT_TRUE((errors[0] + errors[1]).contains(u"{CS0000000001}"_s));
    EXPECT_EQ(a.CodesInStock(MainDepotId, u"CS%"_s), (QStringList{u"CS0000000002"_s, u"CS0000000003"_s}));
    EXPECT_EQ(PartsIn(MainDepotId), 4);
    QStringList progress{Progress(a, orders[0]), Progress(a, orders[1])};
    progress.sort();
    EXPECT_EQ(progress, (QStringList{u"待取机"_s, u"待维修"_s}));
}

TEST(AfterSalesDemo, TheDemoHistoryHasWorkOrdersInEveryState) {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 3;
    test::DemoServer server(o);
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    auto all = test::openPacket(admin.c.erp.GetCSBill(admin.id, u"1 = 1"_s, QString()));
    QStringList progress = test::columnValues(*all, u"Progress"_s);
    progress.removeDuplicates();
    progress.sort();
    QStringList every{u"待检测"_s, u"待维修"_s, u"待返厂"_s, u"待返回"_s, u"待取机"_s, u"已完成"_s};
    every.sort();
    EXPECT_EQ(progress, every);
    auto products = test::openPacket(admin.c.erp.GetRecentCSProduct(admin.id));
    EXPECT_GE(products->RecordCount(), 5);
}

// A repair's replaced parts go into the faulty-goods depot of the order's warranty on approval,
// every one of them: parts without codes as they are, and the coded part taken out of the device
// (a new device, a main board) under the code the order names. Un-approval takes them out again.
TEST_F(AfterSales, ARepairBooksEveryReplacedPartIntoTheFaultyGoodsDepot) {
    BillClient& a = *admin;
    const QString outOfWarranty = u"{A1000000-0000-4000-8000-000000000003}"_s; // 总部 非保坏品仓
    const struct {
        const char* guarantee;
        QString code, newDevice, faulty;
    } cases[] = {
        {"保修", u"BAD-0001"_s, u"CS0000000001"_s, RootFaultyDepotId},
        {"非保", u"BAD-0002"_s, u"CS0000000002"_s, outOfWarranty},
    };
    for (const auto& k : cases) {
        const QString order = SaveOrder(a, {.code = k.code, .guarantee = QString::fromUtf8(k.guarantee)});
        a.c.erp.ApproveCSFromCustom(a.id, order);
        SaveFix(a, order, {{MainDepotId, phone, k.newDevice}, {MainDepotId, part, QString(), 2}});
        const qint64 parts = PartsIn(k.faulty);
        a.c.erp.ApproveCSFix(a.id, order);
        EXPECT_EQ(a.CodesInStock(k.faulty, u"BAD%"_s), QStringList{k.code}) << k.guarantee;
        EXPECT_EQ(PartsIn(k.faulty), parts + 2) << k.guarantee;
        EXPECT_TRUE(a.CodesInStock(MainDepotId, k.newDevice).isEmpty()) << k.guarantee;
        a.c.erp.UnApproveCSFix(a.id, order);
        EXPECT_TRUE(a.CodesInStock(k.faulty, u"BAD%"_s).isEmpty()) << k.guarantee;
        EXPECT_EQ(PartsIn(k.faulty), parts) << k.guarantee;
        EXPECT_EQ(a.CodesInStock(MainDepotId, k.newDevice), QStringList{k.newDevice}) << k.guarantee;
    }
}

// An acceptance is not taken back while the order has a repair record: switched to the
// manufacturer afterwards, the repair's fees would still count as the shop's income.
TEST_F(AfterSales, AnAcceptanceWithARepairRecordIsNotTakenBack) {
    BillClient& a = *admin;
    const QString order = SaveOrder(a, {.code = u"DEV-0088"_s});
    a.c.erp.ApproveCSFromCustom(a.id, order);
    SaveFix(a, order, {}, u"88"_s);
    EXPECT_EQ(test::faultText([&] { a.c.erp.UnApproveCSFromCustom(a.id, order); }),
              u"售后工单已经有维修信息，不能反审核受理信息"_s);
    EXPECT_EQ(Progress(a, order), u"待维修"_s);
    // Once the repair record is deleted, the acceptance goes back to be changed.
    auto fix = test::openPacket(a.c.erp.GetCSFix(a.id, order));
    fix->Delete();
    a.c.erp.SetCSFix(a.id, PackVariant(fix->Delta()));
    a.c.erp.UnApproveCSFromCustom(a.id, order);
    EXPECT_EQ(Progress(a, order), u"待检测"_s);
}

// What a repair saves it can approve, and every code stays in one place with a trail to the order:
// a coded part taken out of the device goes into the faulty goods under the device's code, a
// second one under the code of the part that replaced it; a device that is the company's own
// goods keeps its code in stock and its bad part goes in under its replacement's code.
// Un-approving puts every code back where it was.
TEST_F(AfterSales, ARepairWithCodedPartsIsApprovedAndKeepsEveryCodeInOnePlace) {
    BillClient& a = *admin;
    // The depots (by name) holding a code, and the bill that put it into the faulty goods.
    auto places = [&](const QString& code) {
        auto in = a.InStock(u"(InRemainQuantity > 0) and (UniqueCode = '%1')"_s.arg(code));
        QStringList out;
        for (in->First(); !in->Eof(); in->Next()) {
            out << in->FieldByName(u"DepotName"_s)->AsString();
            if (in->FieldByName(u"DepotName"_s)->AsString() == u"保修坏品仓")
                out.back() += u' ' + in->FieldByName(u"InBillType"_s)->AsString();
        }
        return out.join(u", "_s);
    };
    const QString CS1 = u"CS0000000001"_s, CS2 = u"CS0000000002"_s, CS3 = u"CS0000000003"_s;
    const QString bad = u"保修坏品仓 售后工单"_s, main = u"总仓"_s;
    struct Case {
        const char* what;
        QString device;
        std::vector<Part> parts;
        std::map<QString, QString> after; // code → where it is once approved
    };
    const Case cases[] = {
        {"two coded parts",
         u"DEV-TWO"_s,
         {{MainDepotId, phone, CS1}, {MainDepotId, phone, CS2}, {MainDepotId, part, QString(), 1}},
         {{u"DEV-TWO"_s, bad}, {CS1, QString()}, {CS2, bad}, {CS3, main}}},
        {"a device in the company's own stock",
         CS3,
         {{MainDepotId, phone, CS1}},
         {{CS1, bad}, {CS2, main}, {CS3, main}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const qint64 partsBefore = PartsIn(MainDepotId);
        const QString order = SaveOrder(a, {.code = k.device});
        a.c.erp.ApproveCSFromCustom(a.id, order);
        SaveFix(a, order, k.parts);
        EXPECT_EQ(test::faultText([&] { a.c.erp.ApproveCSFix(a.id, order); }), u"<no fault>"_s);
        EXPECT_EQ(Progress(a, order), u"待取机"_s);
        for (const auto& [code, where] : k.after)
            EXPECT_EQ(places(code), where) << code.toStdString();
        // Every record in the faulty goods is the order's.
        auto faulty = a.InStock(u"(InRemainQuantity > 0) and (DepotId = '%1')"_s.arg(RootFaultyDepotId));
        for (faulty->First(); !faulty->Eof(); faulty->Next())
            EXPECT_EQ(faulty->FieldByName(u"InSerialNo"_s)->AsString(), order);

        a.c.erp.UnApproveCSFix(a.id, order);
        EXPECT_EQ(Progress(a, order), u"待维修"_s);
        for (const QString& code : {CS1, CS2, CS3})
            EXPECT_EQ(places(code), main) << code.toStdString();
        EXPECT_EQ(places(u"DEV-TWO"_s), QString());
        EXPECT_EQ(PartsIn(MainDepotId), partsBefore);
        EXPECT_EQ(PartsIn(RootFaultyDepotId), 0);
    }
}

// A pick-up's fee is split over several pay types: each part is saved as it is added, the lines
// never pass the fee, and only a fee paid in full is approved.
TEST_F(AfterSales, APickUpFeeIsSplitOverPayTypesAndApprovedOnlyWhenPaidInFull) {
    BillClient& a = *admin;
    const QString order = SaveOrder(a, {.code = u"DEV-SPLIT"_s});
    a.c.erp.ApproveCSFromCustom(a.id, order);
    SaveFix(a, order, {}, u"120"_s);
    a.c.erp.ApproveCSFix(a.id, order);
    SaveToCustom(a, order, u"120"_s, {{u"现金"_s, u"50"_s}});
    EXPECT_EQ(test::faultText([&] { a.c.erp.ApproveCSToCustom(a.id, order); }), u"支付金额不等于实收费用"_s);
    auto addPay = [&](const QString& type, const QString& amount) {
        auto stored = test::openPacket(a.c.erp.GetCSToCustom(a.id, order));
        TClientDataSet* pays = BillClient::Lines(*stored, u"AdsCSToCustomPay"_s);
        pays->Append();
        BillClient::Set(*pays, u"SerialNo"_s, order);
        BillClient::Set(*pays, u"PayType"_s, type);
        BillClient::Set(*pays, u"PayTotal"_s, amount);
        pays->Post();
        return test::faultText([&] { a.c.erp.SetCSToCustom(a.id, PackVariant(stored->Delta())); });
    };
    EXPECT_EQ(addPay(u"刷卡"_s, u"70.01"_s), u"支付金额不能超过实收费用"_s);
    EXPECT_EQ(addPay(u"刷卡"_s, u"70"_s), u"<no fault>"_s);
    EXPECT_EQ(addPay(u"支付宝"_s, u"0.01"_s), u"支付金额不能超过实收费用"_s);
    a.c.erp.ApproveCSToCustom(a.id, order);
    EXPECT_EQ(Progress(a, order), u"已完成"_s);
    // The takings of the day count each part once.
    auto paid = test::openPacket(a.c.erp.GetPay(a.id, u"SerialNo = '%1'"_s.arg(order), QString()));
    QStringList lines;
    for (paid->First(); !paid->Eof(); paid->Next())
        lines << paid->FieldByName(u"PayType"_s)->AsString() + u' ' +
                     paid->FieldByName(u"PayTotal"_s)->AsBCD().toCurrency().toString(2);
    lines.sort();
    EXPECT_EQ(lines, (QStringList{u"刷卡 70.00"_s, u"现金 50.00"_s}));
}

// The engineer who tested a device and the one who repaired it are employees of the company still
// at work, refused as a bill's 经手人 is: a name nobody has and a departed employee alike. An
// engineer who leaves later stays on the orders he worked on, which are saved again as they are.
TEST_F(AfterSales, AnEngineerIsAnEmployeeAtWork) {
    BillClient& a = *admin;
    const QString departed = u"离职工程师"_s;
    a.c.erp.SetEmployee(a.id, dc::RootNodeId, departed, u"售后部"_s, QString(), QString(), false, true);
    const QString repaired = SaveOrder(a, {.code = u"ENG-0002"_s});
    a.c.erp.ApproveCSFromCustom(a.id, repaired);
    const struct {
        const char* what;
        std::function<void(const QString& engineer)> save;
        QString label;
    } columns[] = {
        {"the tester", [&](const QString& e) { SaveOrder(a, {.code = u"ENG-0001"_s, .tester = e}); },
         u"检测工程师"_s},
        {"the repairer", [&](const QString& e) { SaveFix(a, repaired, {}, u"80"_s, e); }, u"维修工程师"_s},
    };
    for (const auto& c : columns) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::faultText([&] { c.save(u"查无此人"_s); }), c.label + u"不是本企业的员工：查无此人"_s);
        EXPECT_EQ(test::faultText([&] { c.save(departed); }), c.label + u"已被禁用："_s + departed);
    }
    EXPECT_EQ(
        server->db()
            .scalar(u"SELECT COUNT(*) FROM CSFromCustom WHERE CompanyCode = ? AND UniqueCode = 'ENG-0001'"_s,
                    {dc::CompanyCode})
            .toInt(),
        0);
    EXPECT_EQ(Joint(a, repaired)->FieldByName(u"FixEngineer"_s)->AsString(), QString()) << "no repair saved";

    // Named while at work, kept after he leaves: the order is saved again with him.
    const QString worker = u"在职工程师"_s;
    a.c.erp.SetEmployee(a.id, dc::RootNodeId, worker, u"售后部"_s, QString(), QString(), false, false);
    const QString order = SaveOrder(a, {.code = u"ENG-0003"_s, .tester = worker});
    a.c.erp.SetEmployee(a.id, dc::RootNodeId, worker, u"售后部"_s, QString(), QString(), false, true);
    auto stored = test::openPacket(a.c.erp.GetCSFromCustom(a.id, order));
    stored->Edit();
    BillClient::Set(*stored, u"FaultDiscribe"_s, u"屏幕不亮"_s);
    stored->Post();
    EXPECT_EQ(test::faultText([&] { a.c.erp.SetCSFromCustom(a.id, PackVariant(stored->Delta())); }),
              u"<no fault>"_s);
    EXPECT_EQ(Joint(a, order)->FieldByName(u"TestEngineer"_s)->AsString(), worker);
}
