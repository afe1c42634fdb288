// Who reads what: every read method of the three services is declared in the method table with
// its readers, and the table is what the server asks. A clerk of the head office and one of a
// shop, each holding nothing or exactly one of a method's rights, call it by raw SOAP. And a shop
// that is closed keeps its users out of the work of a shop, whatever their rights, until it opens
// again.

#include "platform/soap/SoapClient.h"
#include "server/MethodGuards.h"
#include "tests/server/BillClient.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;

namespace {

const QString HeadClerk = u"钱芳"_s, ShopClerk = u"孙丽"_s, ClerkPassword = u"clerk-pw-12"_s;
const QString SegDepotId = u"{A1000000-0000-4000-8000-000000000005}"_s; // 赛格店仓

struct Clerk {
    QString name;
    QString node;
};
const Clerk Clerks[] = {{HeadClerk, dc::RootNodeId}, {ShopClerk, dc::WalkNodeId}};

} // namespace

class ReadRights : public ::testing::Test {
protected:
    explicit ReadRights(server::ServerOptions options = test::demoServerOptions())
        : Server(std::move(options)) {}
    void SetUp() override {
        const QString admin = C.login(dc::Admin, test::AdminPassword);
        for (const Clerk& k : Clerks) {
            C.erp.SetEmployee(admin, k.node, k.name, u"财务部"_s, QString(), QString(), false, false);
            C.system.ResetPassword(admin, k.name, ClerkPassword);
        }
    }
    server::ServerDb& Db() { return Server->db(); }
    // The clerk holds exactly this right (none when empty) and signs in anew.
    QString Holding(const QString& clerk, const server::PageRight& right) {
        return HoldingAll(clerk, right.module.isEmpty() ? std::vector<server::PageRight>{}
                                                        : std::vector<server::PageRight>{right});
    }
    // The user holds exactly these rights and signs in anew.
    QString HoldingAll(const QString& user, const std::vector<server::PageRight>& rights,
                       const QString& password = ClerkPassword) {
        Db().exec(u"DELETE FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ?"_s,
                  {dc::CompanyCode, user});
        for (const server::PageRight& right : rights)
            Db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, %1) "
                      "VALUES (?, ?, ?, 1) ON CONFLICT (CompanyCode, EmployeeName, ModuleName) "
                      "DO UPDATE SET %1 = 1"_s.arg(right.right),
                      {dc::CompanyCode, user, right.module});
        return C.login(user, password);
    }
    // The fault of a raw call of the rule's method with every parameter but the login empty.
    QString Call(const server::ReadRule& rule, const QString& loginId) {
        const std::optional<server::KvoServer::MethodEntry> m = Entry(rule);
        if (!m || !m->params) return u"<no such method>"_s;
        soap::SoapClient client(rule.service->url(Server->serverIp()), rule.service->nameSpace());
        soap::SoapParams params;
        for (const QString& p : m->params->in)
            params.push_back({p, soap::toSoap(p == u"LoginId" ? loginId : QString())});
        return test::faultText([&] { client.call(rule.method, params); });
    }
    std::optional<server::KvoServer::MethodEntry> Entry(const server::ReadRule& rule) {
        for (const server::KvoServer::MethodEntry& m : Server->methods())
            if (m.service == rule.service->name() && m.method == rule.method) return m;
        return std::nullopt;
    }

    test::DemoServer Server;
    test::ServerClient C{*Server};
};

// A read that names rights answers nobody without one of them, and each one of them alone opens
// it, to a clerk of the head office and to one of a shop alike: the credit limits, payment terms
// and commission plans as the settings lists and reports read them, and every other list.
TEST_F(ReadRights, EachListAnswersOnlyTheHoldersOfOneOfItsRights) {
    int asked = 0;
    for (const server::ReadRule& rule : server::ReadRules()) {
        if (rule.rights.empty()) continue;
        SCOPED_TRACE(rule.method.toStdString());
        for (const Clerk& k : Clerks) {
            SCOPED_TRACE(k.name.toStdString());
            const QString refused = Call(rule, Holding(k.name, {}));
            if (rule.reader == server::Reader::OneOf)
                EXPECT_EQ(refused, u"没有%1的权限"_s.arg(rule.rights.front().module));
            else
                EXPECT_TRUE(refused.startsWith(u"没有"_s)) << refused.toStdString();
            for (const server::PageRight& right : rule.rights) {
                SCOPED_TRACE((right.module + u' ' + right.right).toStdString());
                EXPECT_EQ(Call(rule, Holding(k.name, right)), u"<no fault>"_s);
                ++asked;
            }
        }
    }
    EXPECT_GT(asked, 50);
}

// What every signed-in user reads (the caches every bill uses, the brief, his own settings) asks
// no right of a clerk who holds none.
TEST_F(ReadRights, WhatEveryUserReadsAsksNoRight) {
    const QString none = Holding(ShopClerk, {});
    int read = 0;
    for (const server::ReadRule& rule : server::ReadRules()) {
        // Signing out would end the session the others are asked with.
        if (rule.reader != server::Reader::SignedIn || rule.method == u"Logout") continue;
        SCOPED_TRACE(rule.method.toStdString());
        const QString fault = Call(rule, none);
        EXPECT_NE(fault, server::LoginErrorText());
        EXPECT_FALSE(fault.startsWith(u"没有"_s)) << fault.toStdString();
        EXPECT_FALSE(fault.startsWith(u"下属门店"_s)) << fault.toStdString();
        ++read;
    }
    EXPECT_GT(read, 40);
}

// The lists of the issue by name, as their pages read them: the credit limit in the order
// dialog (下游批发商), the receivables page (应收账款) and its own list; payment terms; the
// commission plans on their pages and in the commission report.
TEST_F(ReadRights, CreditLimitsTermsAndCommissionPlansAnswerTheirPagesOnly) {
    const auto limits = [](IKvoErpWeb& e, const QString& id) { return e.GetBalanceLimit(id, QString()); };
    const auto terms = [](IKvoErpWeb& e, const QString& id) { return e.GetPartnerPayDays(id, QString()); };
    const auto perProduct = [](IKvoErpWeb& e, const QString& id) {
        return e.GetCommissionProduct(id, QString());
    };
    const auto bands = [](IKvoErpWeb& e, const QString& id) { return e.GetCommissionProfit(id); };
    const struct {
        const char* what;
        std::function<QVariant(IKvoErpWeb&, const QString&)> read;
        QString right; // empty: none
        bool answered;
    } cases[] = {
        {"limits, no right", limits, QString(), false},
        {"limits, a till's clerk", limits, u"零售出库单"_s, false},
        {"limits, their list", limits, u"信用额度"_s, true},
        {"limits, the customers", limits, u"下游批发商"_s, true},
        {"limits, the receivables", limits, u"应收账款"_s, true},
        {"terms, no right", terms, QString(), false},
        {"terms, the limits' list", terms, u"信用额度"_s, false},
        {"terms, their list", terms, u"账期"_s, true},
        {"per product, no right", perProduct, QString(), false},
        {"per product, the bands' page", perProduct, u"毛利提成方案"_s, false},
        {"per product, its page", perProduct, u"单品提成方案"_s, true},
        {"per product, the report", perProduct, u"提成报表"_s, true},
        {"bands, no right", bands, QString(), false},
        {"bands, the sales report", bands, u"销售报表"_s, false},
        {"bands, their page", bands, u"毛利提成方案"_s, true},
        {"bands, the report", bands, u"提成报表"_s, true},
    };
    const QString admin = C.login(dc::Admin, test::AdminPassword);
    // A customer with a credit limit (1234.56) and payment terms (30 days).
    for (const auto& [list, value] :
         {std::pair{u"BalanceLimit (CompanyCode, PartnerId, MaxBalance"_s, 12345600},
          std::pair{u"PartnerPayDays (CompanyCode, PartnerId, PayDays"_s, 30}})
        Db().exec(u"INSERT OR IGNORE INTO %1, ModifyUser, ModifyTime) SELECT CompanyCode, AddressBookId, ?, "
                  "'admin', datetime('now') FROM AddressBook WHERE CompanyCode = ? AND "
                  "AddressBookType = '下游批发商' LIMIT 1"_s.arg(list),
                  {value, dc::CompanyCode});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int all = test::openPacket(c.read(C.erp, admin))->RecordCount();
        ASSERT_GT(all, 0) << "rows to read";
        const QString id = Holding(ShopClerk, {c.right});
        std::unique_ptr<TClientDataSet> rows;
        const QString fault = test::faultText([&] { rows = test::openPacket(c.read(C.erp, id)); });
        if (!c.answered) {
            EXPECT_TRUE(fault.startsWith(u"没有"_s)) << fault.toStdString();
            continue;
        }
        ASSERT_EQ(fault, u"<no fault>"_s);
        EXPECT_EQ(rows->RecordCount(), all);
    }
}

// A method that reads must be declared: a read without a rule stops the server at start.
TEST(ReadRightsTable, AReadWithoutARuleIsAMistakeOfTheServer) {
    EXPECT_THROW(server::GuardOf(soap::ErpWebService, u"GetSomethingNew"_s, false), std::logic_error);
    EXPECT_THROW(server::GuardOf(soap::CrmWebService, u"ListAnything"_s, true), std::logic_error);
    EXPECT_NO_THROW(server::GuardOf(soap::ErpWebService, u"SetSomethingNew"_s, false));
    EXPECT_TRUE(server::GuardOf(soap::ErpWebService, u"GetBalanceLimit"_s, true).shopWork);
    EXPECT_FALSE(server::GuardOf(soap::ErpWebService, u"GetEmployee"_s, true).shopWork);
    EXPECT_FALSE(server::GuardOf(soap::CrmWebService, u"GetData"_s, true).shopWork);
}

// 赛格店 is closed: its clerk, whatever his rights, neither approves nor un-approves a bill of his
// shop nor reads its stock, and the money and stock stay as they are; the pages outside 进销存
// and 售后维修 still work for him. Opened again, he does it all. The head office is never closed.
TEST_F(ReadRights, AClosedShopsUsersDoNoShopWorkUntilItOpens) {
    server::ServerDb& db = Db();
    const QString admin = C.login(dc::Admin, test::AdminPassword);
    C.erp.SetPermission(admin, dc::SegAssistant, test::fullRights({u"零售出库单"_s, u"实时库存"_s}));
    const auto setShop = [&](const QString& node, const char* state) {
        db.exec(u"UPDATE AddressBook SET State = ? WHERE CompanyCode = ? AND AddressBookId = ?"_s,
                {QString::fromUtf8(state), dc::CompanyCode, node});
    };
    // Goods in the shop's depot: an accessory at its retail price.
    QString part, price;
    {
        server::Statement pick(db,
                               u"SELECT p.ProductId, r.RetailPrice FROM Product p JOIN ProductRetailPrice r "
                               "ON r.CompanyCode = p.CompanyCode AND r.ProductId = p.ProductId WHERE "
                               "p.CompanyCode = ? AND p.HasUniqueCode = '无唯一码' AND p.State = '启用' AND "
                               "r.RetailPrice > 0 ORDER BY p.ProductCode LIMIT 1"_s);
        pick.bind(dc::CompanyCode);
        ASSERT_TRUE(pick.next());
        part = pick.text(0);
        price = Currency::fromRaw(pick.integer(1)).toString(2);
    }
    db.exec(u"INSERT INTO StockIn (CompanyCode, NodeId, DepotId, ProductId, UniqueCode, AuxCode, InBillType, "
            "InSerialNo, InBillDate, FirstInBillDate, Handler, InQuantity, InRemainQuantity, FirstInPrice, "
            "InPrice, AppendTime) VALUES (?, ?, ?, ?, '', '', '采购入库单', 'CGRK-SEG-1', "
            "'2026-01-05 00:00:00.000', '2026-01-05 00:00:00.000', 'admin', 5, 5, 10000, 10000, "
            "'2026-01-05 00:00:00.000')"_s,
            {dc::CompanyCode, dc::SegNodeId, SegDepotId, part});
    const auto remaining = [&] {
        return db
            .scalar(u"SELECT SUM(InRemainQuantity) FROM StockIn WHERE CompanyCode = ? AND DepotId = ?"_s,
                    {dc::CompanyCode, SegDepotId})
            .toInt();
    };
    const auto state = [&](const QString& serial) {
        return db
            .scalar(u"SELECT State FROM Retail WHERE CompanyCode = ? AND SerialNo = ?"_s,
                    {dc::CompanyCode, serial})
            .toString();
    };

    // While the shop is open its clerk sells one and leaves a second sale saved.
    setShop(dc::SegNodeId, "启用");
    std::optional<test::BillClient> zhao(std::in_place, *Server, dc::SegAssistant, test::SegPassword);
    const QString sold =
        zhao->Till(u"零售出库单"_s, dc::SegNodeId, SegDepotId, {{part, QString(), 1, price}});
    const QString saved = zhao->Till(u"零售出库单"_s, dc::SegNodeId, SegDepotId,
                                     {{part, QString(), 1, price}}, QString(), QDate::currentDate(), false);
    ASSERT_EQ(state(sold), u"已完成"_s);
    ASSERT_EQ(remaining(), 4);

    setShop(dc::SegNodeId, "禁用");
    zhao.emplace(*Server, dc::SegAssistant, test::SegPassword); // signed in again
    const QString closed = u"下属门店已被禁用: "_s + dc::SegNodeName;
    IKvoErpWeb& erp = zhao->c.erp;
    const QString id = zhao->id;
    const struct {
        const char* what;
        std::function<void()> call;
    } work[] = {
        {"un-approve his sale", [&] { erp.UnApproveRetail(id, sold); }},
        {"approve the saved one", [&] { erp.ApproveRetail(id, saved); }},
        {"read the stock", [&] { erp.GetInStock(id, QString(), QString()); }},
        {"read a bill", [&] { erp.GetRetail(id, sold); }},
        {"read the bill list", [&] { erp.GetStockBill(id, QString(), QString()); }},
        {"open a new bill", [&] { erp.GetRetail(id, QString()); }},
        {"read the products", [&] { erp.GetProduct(id, QString(), QString()); }},
        {"open a work order", [&] { erp.GetCSFromCustom(id, QString()); }},
        {"collect a WeChat payment",
         [&] {
             zhao->c.system.NewPayO2OIndent(id, u"134567890123456789"_s, u"零售出库单"_s, saved, QString(),
                                            Currency::fromInt(1), QString());
         }},
        {"ask a collection", [&] { zhao->c.system.CheckPayO2OIndent(id, saved); }},
    };
    for (const auto& w : work)
        EXPECT_EQ(test::faultText(w.call), closed) << w.what;
    EXPECT_EQ(state(sold), u"已完成"_s);
    EXPECT_EQ(state(saved), u"未审核"_s);
    EXPECT_EQ(remaining(), 4);
    // What he does outside 进销存 and 售后维修 stays his.
    const struct {
        const char* what;
        std::function<void()> call;
    } outside[] = {
        {"the employees", [&] { erp.GetEmployee(id, QString()); }},
        {"his rights", [&] { erp.GetPermission(id, dc::SegAssistant); }},
        {"the shops", [&] { erp.GetAddressBook(id, u"下属门店"_s, QString(), QString()); }},
        {"his page settings", [&] { erp.SetPersonal(id, u"X"_s, u"Y"_s, u"Z"_s); }},
        {"the shifts", [&] { erp.GetWorkClass(id); }},
        {"the wholesale shop", [&] { erp.GetB2BShop(id); }},
        {"the login facts", [&] { zhao->c.system.IsSa(id); }},
        {"the heartbeat", [&] { zhao->c.system.SetLastActiveTime(id); }},
    };
    for (const auto& o : outside)
        EXPECT_EQ(test::faultText(o.call), u"<no fault>"_s) << o.what;

    // Open again: the same calls do their work.
    setShop(dc::SegNodeId, "启用");
    erp.UnApproveRetail(id, sold);
    EXPECT_EQ(state(sold), u"未审核"_s);
    EXPECT_EQ(remaining(), 5);
    erp.ApproveRetail(id, saved);
    EXPECT_EQ(state(saved), u"已完成"_s);
    EXPECT_EQ(remaining(), 4);
    EXPECT_GT(test::openPacket(erp.GetInStock(id, QString(), QString()))->RecordCount(), 0);

    // The head office is the company itself: closing it in the list stops nobody of it.
    setShop(dc::RootNodeId, "禁用");
    const QString head = Holding(HeadClerk, {u"实时库存"_s});
    EXPECT_EQ(test::faultText([&] { C.erp.GetInStock(head, QString(), QString()); }), u"<no fault>"_s);
    EXPECT_EQ(test::faultText([&] { C.erp.GetInStock(admin, QString(), QString()); }), u"<no fault>"_s);
}

namespace {

using TList = QVariant (IKvoErpWeb::*)(const QString&, const QString&, const QString&);

// Each row's value of a column, with its bill's number, in a stable order; nulls as "<null>".
QStringList ValuesOf(TClientDataSet& rows, const QString& column) {
    QStringList out;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const TField* f = rows.FieldByName(column);
        out << rows.FieldByName(u"SerialNo"_s)->AsString() + u'\t' +
                   (f->IsNull() ? u"<null>"_s : f->AsString());
    }
    out.sort();
    return out;
}

} // namespace

// The demo company with a month of bills of every kind: purchases, deliveries, payments, service
// sales, member bills and work orders of both shops.
class ReadRightsOfLists : public ReadRights {
protected:
    ReadRightsOfLists() : ReadRights(withHistory()) {}
    static server::ServerOptions withHistory() {
        server::ServerOptions o = test::demoServerOptions();
        o.demoHistoryDays = 30;
        return o;
    }
};

// The bill lists every user reads keep their rows for him, as the operations brief counts them;
// a row's figures, and whom they concern, are his only with 查看 on its bill type (or a right
// whose work reads such rows: the report of the list, a bill executing an order through its
// picker), and a purchase's prices only with 成本价 too. A clerk of the head office, who reads
// every shop's rows, against the administrator's reading of the same rows and the stored prices.
TEST_F(ReadRightsOfLists, TheBillListsShowARowsFiguresOnlyToThoseWhoMayOpenItsBill) {
    const QString admin = C.login(dc::Admin, test::AdminPassword);
    const server::PageRight cost{u"成本价"_s};
    const TList indent = &IKvoErpWeb::GetIndentBill, finance = &IKvoErpWeb::GetFinanceBill,
                stock = &IKvoErpWeb::GetStockBill, services = &IKvoErpWeb::GetVirtualBill,
                members = &IKvoErpWeb::GetMemberBill, repairs = &IKvoErpWeb::GetCSBill;
    const QString purchases = u"(BillType = '采购订单')"_s, wholesale = u"(BillType = '批发订单')"_s,
                  payments = u"(BillType = '付款单')"_s, deliveries = u"(BillType = '批发出库单')"_s,
                  savings = u"(BillType = '会员缴费单')"_s;
    const struct {
        const char* what;
        TList list;
        QString filter;
        std::vector<server::PageRight> held;
        QStringList shown;  // as the administrator reads them
        QStringList hidden; // null
    } cases[] = {
        {"a purchase order, no right",
         indent,
         purchases,
         {},
         {u"BillType"_s, u"NodeName"_s, u"State"_s},
         {u"Price"_s, u"Total"_s, u"PartnerName"_s, u"ShopProductName"_s, u"Quantity"_s}},
        {"a purchase order, its view without the cost",
         indent,
         purchases,
         {{u"采购订单"_s}},
         {u"PartnerName"_s, u"ShopProductName"_s, u"Quantity"_s},
         {u"Price"_s, u"Total"_s}},
        {"a purchase order, its view and the cost",
         indent,
         purchases,
         {{u"采购订单"_s}, cost},
         {u"Price"_s, u"Total"_s, u"PartnerName"_s},
         {}},
        {"a purchase order, the order report and the cost",
         indent,
         purchases,
         {{u"订单报表"_s}, cost},
         {u"Price"_s, u"Total"_s},
         {}},
        {"a purchase order, a receipt's writer picking its lines",
         indent,
         purchases,
         {{u"采购入库单"_s, u"CanModify"_s}, cost},
         {u"Price"_s, u"Quantity"_s},
         {}},
        {"a wholesale order, another kind's view",
         indent,
         wholesale,
         {{u"采购订单"_s}},
         {},
         {u"Price"_s, u"Total"_s, u"PartnerName"_s}},
        {"a wholesale order, its view",
         indent,
         wholesale,
         {{u"批发订单"_s}},
         {u"Price"_s, u"Total"_s, u"PartnerName"_s},
         {}},
        {"a payment, no right",
         finance,
         payments,
         {},
         {u"NodeName"_s},
         {u"Total"_s, u"PartnerName"_s, u"BankName"_s, u"ReferSerialNo"_s}},
        {"a payment, the receipts' view",
         finance,
         payments,
         {{u"收款单"_s}},
         {},
         {u"Total"_s, u"PartnerName"_s}},
        {"a payment, its view",
         finance,
         payments,
         {{u"付款单"_s}},
         {u"Total"_s, u"PartnerName"_s, u"BankName"_s, u"ReferSerialNo"_s},
         {}},
        {"a delivery, no right",
         stock,
         deliveries,
         {},
         {u"State"_s},
         {u"Total"_s, u"Price"_s, u"PartnerName"_s}},
        {"a delivery, its view",
         stock,
         deliveries,
         {{u"批发出库单"_s}},
         {u"Total"_s, u"Price"_s, u"PartnerName"_s},
         {}},
        {"a service sale, no right",
         services,
         QString(),
         {},
         {u"BillType"_s},
         {u"Total"_s, u"Price"_s, u"ShopProductName"_s}},
        {"a service sale, the service report",
         services,
         QString(),
         {{u"增值服务报表"_s}},
         {u"Total"_s, u"Price"_s},
         {}},
        {"a member bill, the query centre alone",
         members,
         savings,
         {{u"单据查询"_s}},
         {u"BillType"_s},
         {u"Bonuse"_s}},
        {"a member bill, the query centre and its view",
         members,
         savings,
         {{u"单据查询"_s}, {u"会员缴费单"_s}},
         {u"Bonuse"_s},
         {}},
        {"a work order, no right",
         repairs,
         QString(),
         {},
         {u"Progress"_s, u"FixEngineer"_s, u"Guarantee"_s, u"ProductName"_s},
         {u"LaborFee"_s, u"RealFee"_s, u"FaultDiscribe"_s}},
        {"a work order, the after-sales report",
         repairs,
         QString(),
         {{u"售后报表"_s}},
         {u"LaborFee"_s, u"RealFee"_s},
         {}},
        {"a work order, its view", repairs, QString(), {{u"售后工单"_s}}, {u"LaborFee"_s, u"RealFee"_s}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto base = test::openPacket((C.erp.*c.list)(admin, c.filter, QString()));
        ASSERT_GT(base->RecordCount(), 1) << "rows to read";
        const QString clerk = HoldingAll(HeadClerk, c.held);
        auto read = test::openPacket((C.erp.*c.list)(clerk, c.filter, QString()));
        EXPECT_EQ(read->RecordCount(), base->RecordCount()) << "every row is his to count";
        for (const QString& column : c.shown) {
            const QStringList values = ValuesOf(*base, column);
            ASSERT_FALSE(values.filter(u"\t<null>"_s).size() == values.size()) << column.toStdString();
            EXPECT_EQ(ValuesOf(*read, column), values) << column.toStdString();
        }
        for (const QString& column : c.hidden) {
            ASSERT_NE(ValuesOf(*base, column).filter(u"\t<null>"_s).size(), base->RecordCount())
                << column.toStdString() << " holds something to hide";
            for (const QString& v : ValuesOf(*read, column))
                EXPECT_TRUE(v.endsWith(u"\t<null>"_s)) << column.toStdString() << ": " << v.toStdString();
        }
    }
    // What the administrator reads is what is stored: the purchase order's prices.
    auto orders = test::openPacket(C.erp.GetIndentBill(admin, purchases, QString()));
    std::map<QString, qint64> stored;
    {
        server::Statement st(Db(),
                             u"SELECT SerialNo || ProductId, Price FROM B2BIndentDtl WHERE CompanyCode = ? "
                             "AND SerialNo LIKE 'CGDD%'"_s);
        st.bind(dc::CompanyCode);
        while (st.next())
            stored[st.text(0).toUpper()] = st.integer(1);
    }
    ASSERT_EQ(int(stored.size()), orders->RecordCount());
    for (orders->First(); !orders->Eof(); orders->Next())
        EXPECT_EQ(orders->FieldByName(u"Price"_s)->AsBCD().toCurrency(),
                  Currency::fromRaw(stored[(orders->FieldByName(u"SerialNo"_s)->AsString() +
                                            orders->FieldByName(u"ProductId"_s)->AsString())
                                               .toUpper()]));
    // The operations brief's count of the unfinished bills is every clerk's.
    const QString none = HoldingAll(HeadClerk, {});
    for (TList list : {indent, finance, stock}) {
        const QString unfinished = u"(State <> '已完成')"_s;
        auto all = test::openPacket((C.erp.*list)(admin, unfinished, u"BillType,SerialNo"_s));
        auto his = test::openPacket((C.erp.*list)(none, unfinished, u"BillType,SerialNo"_s));
        EXPECT_EQ(test::columnValues(*his, u"SerialNo"_s), test::columnValues(*all, u"SerialNo"_s));
    }
    // His filters find nothing by what he may not see.
    auto found = test::openPacket(C.erp.GetIndentBill(none, u"(Price > 0)"_s, QString()));
    EXPECT_EQ(found->RecordCount(), 0);
}

// For a user outside the head office a transfer order is his shop's when his shop ordered it: 李明
// of 步行街店 finds the orders from the head office to his shop in the order lists (today's, the
// unfinished, by number), reopens them, and reads what was sent against them (the delivery
// records); another shop's clerk with the same rights finds none of them, and neither reads the
// head office's issues by any other filter.
TEST_F(ReadRightsOfLists, AShopClerkFindsTheTransferOrdersToHisShopAndTheirDeliveries) {
    const QString admin = C.login(dc::Admin, test::AdminPassword);
    test::OpenSegShop(*Server);
    const std::vector<server::PageRight> orders{
        {u"调拨订单"_s}, {u"调拨订单"_s, u"CanModify"_s}, {u"调拨订单"_s, u"CanApprove"_s}};
    const QString li = HoldingAll(dc::ShopAssistant, orders, test::ShopPassword);
    const QString zhao = HoldingAll(dc::SegAssistant, orders, test::SegPassword);
    const auto serials = [&](const QString& id, const QString& filter) {
        QStringList s =
            test::columnValues(*test::openPacket(C.erp.GetIndentBill(id, filter, QString())), u"SerialNo"_s);
        s.removeDuplicates();
        s.sort();
        return s;
    };
    const QString moves = u"(BillType = '调拨订单')"_s;
    // The demo's orders to 步行街店, in every state.
    QStringList toWalk;
    {
        server::Statement st(Db(), u"SELECT SerialNo FROM MoveIndent WHERE CompanyCode = ? AND ToNodeId = ? "
                                   "ORDER BY SerialNo"_s);
        st.bindAll({dc::CompanyCode, dc::WalkNodeId});
        while (st.next())
            toWalk << st.text(0);
    }
    ASSERT_GE(toWalk.size(), 3);

    // He orders from the head office himself and approves it; the head office sends part of it.
    test::BillClient a(*Server, dc::Admin, test::AdminPassword);
    const QString part = a.AccessoryId();
    a.InOut(u"采购入库单"_s, dc::RootNodeId, test::MainDepotId,
            a.AddPartner(u"上游供货商"_s, u"调拨测试供货商"_s), {{part, QString(), 10, u"30"_s}});
    const auto order = [&](const QString& id, const QString& to) {
        return test::SaveBill(
            C.erp.GetMoveIndent(id, QString()), u"AdsMoveIndentDtl"_s,
            {{u"BillType"_s, u"调拨订单"_s},
             {u"FromNodeId"_s, dc::RootNodeId},
             {u"ToNodeId"_s, to},
             {u"Handler"_s, dc::ShopAssistant}},
            {{{u"ProductId"_s, part}, {u"Quantity"_s, u"6"_s}, {u"ExecuteQuantity"_s, u"0"_s}}},
            [&](const QVariant& d) { return C.erp.SetMoveIndent(id, d); });
    };
    const QString his = order(li, dc::WalkNodeId);
    C.erp.ApproveMoveIndent(li, his);
    const QString toSeg = order(admin, dc::SegNodeId);
    const QString sent = test::SaveBill(C.erp.GetMove(admin, QString()), u"AdsMoveDtl"_s,
                                        {{u"BillType"_s, u"外部调拨单"_s},
                                         {u"FromNodeId"_s, dc::RootNodeId},
                                         {u"FromDepotId"_s, test::MainDepotId},
                                         {u"ToNodeId"_s, dc::WalkNodeId},
                                         {u"Handler"_s, dc::Admin},
                                         {u"IndentSerialNo"_s, his}},
                                        {{{u"ProductId"_s, part}, {u"Quantity"_s, u"4"_s}}},
                                        [&](const QVariant& d) { return C.erp.SetMove(admin, d); });
    C.erp.ApproveMoveFrom(admin, sent);
    toWalk << his;
    toWalk.sort();

    const QString today =
        u"(BillDate >= '%1') and (BillDate <= '%1')"_s.arg(QDate::currentDate().toString(u"yyyy-MM-dd"_s));
    EXPECT_EQ(serials(li, moves), toWalk);
    QStringList todays;
    {
        server::Statement st(Db(), u"SELECT SerialNo FROM MoveIndent WHERE CompanyCode = ? AND ToNodeId = ? "
                                   "AND date(BillDate) = date('now', 'localtime') ORDER BY SerialNo"_s);
        st.bindAll({dc::CompanyCode, dc::WalkNodeId});
        while (st.next())
            todays << st.text(0);
    }
    ASSERT_TRUE(todays.contains(his));
    EXPECT_EQ(serials(li, today + u" and "_s + moves), todays);
    EXPECT_EQ(serials(li, u"(SerialNo = '%1')"_s.arg(his)), QStringList{his});
    EXPECT_TRUE(serials(li, u"(State <> '已完成') and "_s + moves).contains(his));
    EXPECT_TRUE(serials(zhao, moves) == QStringList{toSeg}) << serials(zhao, moves).join(u' ').toStdString();
    // His order's lines are his to read; he reopens it and notes it.
    auto lines = test::openPacket(C.erp.GetIndentBill(li, u"(SerialNo = '%1')"_s.arg(his), QString()));
    EXPECT_EQ(lines->FieldByName(u"ExecuteQuantity"_s)->AsInteger(), 4);
    EXPECT_EQ(lines->FieldByName(u"PartnerName"_s)->AsString(), dc::WalkNodeName);
    EXPECT_EQ(test::openPacket(C.erp.GetMoveIndent(li, his))->FieldByName(u"State"_s)->AsString(),
              u"未执行"_s);
    C.erp.UpdateMoveIndentNote(li, his, u"收到四件"_s);

    // What was sent against his order, as the head office reads it.
    const QString deliveries = u"(IndentSerialNo = '%1')"_s.arg(his);
    auto base = test::openPacket(C.erp.GetOutStock(admin, deliveries, QString()));
    ASSERT_EQ(base->RecordCount(), 1);
    auto read = test::openPacket(C.erp.GetOutStock(li, deliveries, QString()));
    EXPECT_EQ(test::columnValues(*read, u"OutSerialNo"_s), QStringList{sent});
    EXPECT_EQ(test::columnValues(*read, u"OutQuantity"_s), test::columnValues(*base, u"OutQuantity"_s));
    EXPECT_EQ(test::openPacket(C.erp.GetOutStock(zhao, deliveries, QString()))->RecordCount(), 0);
    EXPECT_EQ(test::openPacket(C.erp.GetOutStock(li, u"(OutSerialNo = '%1')"_s.arg(sent), QString()))
                  ->RecordCount(),
              0)
        << "the head office's issues by any other filter stay the head office's";
}

// Whether a sale was paid by WeChat is learnt by the sale's shop and the head office only: bill
// numbers follow each other, and another shop's clerk asking them one after the other would read
// the shop's takings.
TEST_F(ReadRightsOfLists, AWeixinPaymentsStateIsAnsweredToTheBillsShopAndTheHeadOffice) {
    const QString sale = Db().scalar(u"SELECT SerialNo FROM Retail WHERE CompanyCode = ? AND NodeId = ? "
                                     "AND BillType = '零售出库单' ORDER BY SerialNo LIMIT 1"_s,
                                     {dc::CompanyCode, dc::WalkNodeId})
                             .toString();
    ASSERT_FALSE(sale.isEmpty());
    Db().exec(
        u"INSERT INTO PayO2OIndent (CompanyCode, BillType, SerialNo, AuthCodeTail, Total, State, Collector, "
        "CollectTime, PaidTime) VALUES (?, '零售出库单', ?, '6789', 100000, '已支付', ?, "
        "'2026-01-05 10:00:00.000', '2026-01-05 10:00:05.000')"_s,
        {dc::CompanyCode, sale, dc::ShopAssistant});
    test::OpenSegShop(*Server);
    const server::PageRight sales{u"零售出库单"_s};
    const struct {
        const char* who;
        QString user, password;
        std::vector<server::PageRight> held;
        QString answer; // "<no fault>" when answered
    } cases[] = {
        {"the shop's clerk", dc::ShopAssistant, test::ShopPassword, {sales}, u"<no fault>"_s},
        {"the head office's clerk", HeadClerk, ClerkPassword, {sales}, u"<no fault>"_s},
        {"the head office's clerk without the right",
         HeadClerk,
         ClerkPassword,
         {},
         u"没有零售出库单的权限"_s},
        {"another shop's clerk",
         dc::SegAssistant,
         test::SegPassword,
         {sales},
         u"没有查看其它门店单据的权限"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        const QString id = HoldingAll(c.user, c.held, c.password);
        bool paid = false;
        EXPECT_EQ(test::faultText([&] { paid = C.system.CheckPayO2OIndent(id, sale); }), c.answer);
        EXPECT_EQ(paid, c.answer == u"<no fault>"_s);
    }
}
