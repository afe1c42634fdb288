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
        Db().exec(u"DELETE FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ?"_s,
                  {dc::CompanyCode, clerk});
        if (!right.module.isEmpty())
            Db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, %1) "
                      "VALUES (?, ?, ?, 1)"_s.arg(right.right),
                      {dc::CompanyCode, clerk, right.module});
        return C.login(clerk, ClerkPassword);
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
