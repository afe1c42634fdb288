// The business receipts narrowed by goods, through raw SOAP calls: a condition on the goods
// (full name, type, sub-type, code, alone or with conditions on the bill) answers the pay lines
// of the bills that have such a line, each pay line once whatever number of lines met it, as the
// base rows say, in the demo history of both shops and in till bills of several lines and pay
// types made here.

#include "server/ServerDb.h"
#include "tests/server/BillClient.h"
#include "tests/server/DemoServerFixture.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QSet>

#include <algorithm>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;
using test::BillClient;
using test::BillLine;
using test::MainDepotId;

namespace {

server::ServerOptions historyOptions() {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 20;
    return o;
}

// A goods line of a bill as the base tables hold it (a bill without goods once, its goods empty).
struct BaseLine {
    QString serial, billType, handler, name, type, subType, code;
};

// A pay line as "number|pay type|paid|bill total|debt".
QStringList payRows(TClientDataSet& rows) {
    QStringList out;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        QStringList cells;
        for (const char* f : {"SerialNo", "PayType", "PayTotal", "Total", "Debt"}) {
            const TField* field = rows.FieldByName(QString::fromLatin1(f));
            cells << (field->IsNull() ? QString() : field->AsString());
        }
        out << cells.join(u'|');
    }
    out.sort();
    return out;
}

} // namespace

class PayByGoods : public ::testing::Test {
protected:
    PayByGoods() : server(historyOptions()), admin(*server, dc::Admin, test::AdminPassword) {}

    // A till sale of the head office, saved and approved; its number.
    QString Sell(const std::vector<BillLine>& lines, const std::vector<std::pair<QString, QString>>& pays) {
        std::vector<test::Fields> dtl, pay;
        for (const BillLine& l : lines)
            dtl.push_back({{u"ProductId"_s, l.productId},
                           {u"DepotId"_s, MainDepotId},
                           {u"UniqueCode"_s, l.uniqueCode},
                           {u"Quantity"_s, QString::number(l.quantity)},
                           {u"Price"_s, l.price}});
        for (const auto& [type, amount] : pays)
            pay.push_back({{u"PayType"_s, type}, {u"PayTotal"_s, amount}});
        const QString serial =
            test::SaveBill(admin.c.erp.GetRetail(admin.id, QString()), u"AdsRetailDtl"_s,
                           {{u"BillType"_s, u"零售出库单"_s},
                            {u"NodeId"_s, dc::RootNodeId},
                            {u"Handler"_s, u"admin"_s},
                            {u"State"_s, u"未审核"_s},
                            {u"Debt"_s, u"0"_s}},
                           dtl, [&](const QVariant& delta) { return admin.c.erp.SetRetail(admin.id, delta); },
                           {{u"AdsRetailPay"_s, pay}});
        admin.c.erp.ApproveRetail(admin.id, serial);
        return serial;
    }

    // Every approved bill that takes payment with its goods lines, from the base tables.
    std::vector<BaseLine> BaseLines() {
        std::vector<BaseLine> out;
        server::Statement st(
            server->db(),
            u"SELECT r.SerialNo, r.BillType, r.Handler, p.ShopProductName, p.ProductType, p.ProductSubType, "
            "p.ProductCode FROM Retail r LEFT JOIN RetailDtl l ON l.CompanyCode = r.CompanyCode AND "
            "l.SerialNo = r.SerialNo LEFT JOIN Product p ON p.CompanyCode = l.CompanyCode AND p.ProductId = "
            "l.ProductId WHERE r.CompanyCode = ?1 AND r.State <> '未审核' "
            "UNION ALL SELECT v.SerialNo, v.BillType, v.Handler, p.ShopProductName, p.ProductType, NULL, "
            "p.ProductCode FROM VirtualSales v LEFT JOIN VirtualSalesDtl l ON l.CompanyCode = v.CompanyCode "
            "AND l.SerialNo = v.SerialNo LEFT JOIN VirtualProduct p ON p.CompanyCode = l.CompanyCode AND "
            "p.ProductId = l.ProductId WHERE v.CompanyCode = ?1 AND v.State <> '未审核' "
            "UNION ALL SELECT SerialNo, BillType, Handler, NULL, NULL, NULL, NULL FROM FundsAdjust "
            "WHERE CompanyCode = ?1 AND State <> '未审核'"_s);
        st.bind(dc::CompanyCode);
        while (st.next())
            out.push_back(
                {st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.text(6)});
        return out;
    }

    QString ProductText(const QString& productId, const QString& field) {
        auto p =
            test::openPacket(admin.c.erp.GetProduct(admin.id, u"(ProductId = '%1')"_s.arg(productId), {}));
        return p->FieldByName(field)->AsString();
    }

    test::DemoServer server;
    BillClient admin;
};

TEST_F(PayByGoods, AGoodsConditionAnswersEachPayLineOfTheBillsThatHaveSuchALineOnce) {
    const QString vendor = admin.AddPartner(u"上游供货商"_s, u"收款报表测试供货商"_s);
    const QString phone = admin.PhoneId(), part = admin.AccessoryId();
    ASSERT_NE(ProductText(phone, u"ProductType"_s), ProductText(part, u"ProductType"_s));
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor,
                {{phone, u"PG000001"_s, 1, u"2000"_s},
                 {phone, u"PG000002"_s, 1, u"2000"_s},
                 {phone, u"PG000003"_s, 1, u"2000"_s},
                 {part, QString(), 10, u"20"_s}});
    // Two lines of the phone and one of the part, paid in two ways: a phone condition meets the
    // bill twice over each of its pay lines.
    const QString both = Sell({{phone, u"PG000001"_s, 1, u"3000"_s},
                               {phone, u"PG000002"_s, 1, u"3000"_s},
                               {part, QString(), 2, u"50"_s}},
                              {{u"现金"_s, u"4000"_s}, {u"刷卡"_s, u"2100"_s}});
    Sell({{part, QString(), 1, u"50"_s}}, {{u"现金"_s, u"50"_s}});
    Sell({{phone, u"PG000003"_s, 1, u"2900"_s}}, {{u"刷卡"_s, u"2900"_s}});

    const QDate today = QDate::currentDate();
    const QString period =
        u"((NodeId = '%1') OR (NodeId = '%2')) and (BillDate >= '%3') and (BillDate <= '%4')"_s.arg(
            dc::RootNodeId, dc::WalkNodeId, today.addDays(-30).toString(Qt::ISODate),
            today.toString(Qt::ISODate));
    const QStringList all = payRows(*test::openPacket(admin.c.erp.GetPay(admin.id, period, QString())));
    const std::vector<BaseLine> base = BaseLines();
    const QString phoneCode = ProductText(phone, u"ProductCode"_s);
    const QString phoneName = ProductText(phone, u"ShopProductName"_s);
    const QString phoneSubType = ProductText(phone, u"ProductSubType"_s);
    const QString partType = ProductText(part, u"ProductType"_s);
    auto services = test::openPacket(admin.c.erp.GetVirtualProduct(admin.id, u"(State = '启用')"_s, {}));
    const QString serviceCode = services->FieldByName(u"ProductCode"_s)->AsString();
    const QString fragment = phoneName.left(4);

    struct Case {
        QString condition;
        std::function<bool(const BaseLine&)> meets;
    };
    const Case cases[] = {
        {u"(ShopProductName Like '%%1%')"_s.arg(fragment),
         [&](const BaseLine& l) { return l.name.contains(fragment, Qt::CaseInsensitive); }},
        {u"(ProductType = '%1')"_s.arg(partType), [&](const BaseLine& l) { return l.type == partType; }},
        {u"(ProductCode = '%1') and (Handler = 'admin')"_s.arg(phoneCode),
         [&](const BaseLine& l) { return l.code == phoneCode && l.handler == u"admin"; }},
        {u"(ProductSubType = '%1')"_s.arg(phoneSubType),
         [&](const BaseLine& l) { return l.subType == phoneSubType; }},
        {u"(ProductCode = '%1')"_s.arg(serviceCode),
         [&](const BaseLine& l) { return l.code == serviceCode; }},
        {u"(ProductCode = '%1') or (BillType = '会员缴费单')"_s.arg(phoneCode),
         [&](const BaseLine& l) { return l.code == phoneCode || l.billType == u"会员缴费单"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition.toStdString());
        QSet<QString> bills;
        for (const BaseLine& l : base)
            if (c.meets(l)) bills.insert(l.serial);
        QStringList expected;
        for (const QString& row : all)
            if (bills.contains(row.section(u'|', 0, 0))) expected << row;
        ASSERT_FALSE(expected.isEmpty());
        ASSERT_LT(expected.size(), all.size());
        const QStringList got = payRows(*test::openPacket(
            admin.c.erp.GetPay(admin.id, period + u" and ("_s + c.condition + u')', QString())));
        EXPECT_EQ(got, expected);
    }
    // The bill of two phone lines: each of its pay lines once, at the bill's figures.
    const QStringList phoneRows = payRows(*test::openPacket(
        admin.c.erp.GetPay(admin.id, period + u" and (ProductCode = '%1')"_s.arg(phoneCode), QString())));
    EXPECT_EQ(phoneRows.filter(both),
              (QStringList{both + u"|刷卡|2100|6100|0"_s, both + u"|现金|4000|6100|0"_s}));
    // Sums of the select list are the pay lines' own.
    auto sums = test::openPacket(admin.c.erp.GetPay(
        admin.id, u"(SerialNo = '%1') and (ProductCode = '%2')"_s.arg(both, phoneCode), u"Sum(PayTotal)"_s));
    EXPECT_EQ(sums->FieldByName(u"PayTotal"_s)->AsString(), u"6100"_s);
    // A column of neither the pay lines nor the goods is still refused.
    EXPECT_TRUE(test::faultText([&] {
                    admin.c.erp.GetPay(admin.id, u"(ProductBrand = 'x')"_s, QString());
                }).contains(u"不能用于查询"_s));
}

// A goods condition ORed with a condition of the pay line itself keeps to the lines that meet it:
// the members' lines of one savings deposit, paid the same way, are answered each on its own.
TEST_F(PayByGoods, AGoodsConditionOrALinesOwnConditionAnswersOnlyTheLinesThatMeetIt) {
    // Three members of one deposit: two paid cash, one by card.
    QStringList members, mobiles;
    {
        server::Statement st(server->db(), u"SELECT MemberId, Mobile FROM Member WHERE CompanyCode = ? AND "
                                           "State = '启用' ORDER BY Mobile LIMIT 3"_s);
        st.bind(dc::CompanyCode);
        while (st.next()) {
            members << st.text(0);
            mobiles << st.text(1);
        }
    }
    ASSERT_EQ(members.size(), 3);
    const std::pair<QString, QString> paid[] = {
        {u"现金"_s, u"50"_s}, {u"现金"_s, u"200"_s}, {u"刷卡"_s, u"200"_s}};
    std::vector<test::Fields> lines;
    for (int i = 0; i < 3; ++i)
        lines.push_back(
            {{u"MemberId"_s, members[i]}, {u"PayType"_s, paid[i].first}, {u"Funds"_s, paid[i].second}});
    const QString deposit =
        test::SaveBill(admin.c.erp.GetFundsAdjust(admin.id, QString()), u"AdsFundsAdjustDtl"_s,
                       {{u"BillType"_s, u"会员缴费单"_s},
                        {u"NodeId"_s, dc::RootNodeId},
                        {u"Handler"_s, u"admin"_s},
                        {u"State"_s, u"未审核"_s}},
                       lines, [&](const QVariant& d) { return admin.c.erp.SetFundsAdjust(admin.id, d); });
    admin.c.erp.ApproveFundsAdjust(admin.id, deposit);
    const auto line = [&](int i) { return mobiles[i] + u'|' + paid[i].first + u'|' + paid[i].second; };
    const QString none = u"(ProductCode = '没有这种商品')"_s;
    const struct {
        QString condition;
        QStringList expected;
    } cases[] = {
        {none + u" or (PayTotal > 100)"_s, {line(1), line(2)}},
        {none + u" or (Mobile = '%1')"_s.arg(mobiles[0]), {line(0)}},
        {none + u" or ((PayType = '现金') and (PayTotal < 100))"_s, {line(0)}},
        {none + u" or (BillType = '会员缴费单')"_s, {line(0), line(1), line(2)}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.condition.toStdString());
        auto rows = test::openPacket(admin.c.erp.GetPay(
            admin.id, u"(SerialNo = '%1') and (%2)"_s.arg(deposit, k.condition), QString()));
        QStringList got;
        for (rows->First(); !rows->Eof(); rows->Next())
            got << rows->FieldByName(u"Mobile"_s)->AsString() + u'|' +
                       rows->FieldByName(u"PayType"_s)->AsString() + u'|' +
                       rows->FieldByName(u"PayTotal"_s)->AsString();
        got.sort();
        QStringList expected = k.expected;
        expected.sort();
        EXPECT_EQ(got, expected);
    }
}
