// Lists of lines that name members beside what they list (sales lines, stock issues, pay lines,
// member bills) answer their rows to a user who holds the right of a page that reads them, and
// the members' ids, mobiles and names only with the member right or the right of a page that
// shows them; the operations brief, which every user opens, reads their figures without the
// members. Raw SOAP calls of a head-office user given exactly the rights of each case.

#include "platform/data/ClientDataSet.h"
#include "platform/soap/ServiceInfo.h"
#include "platform/soap/SoapClient.h"
#include "server/DemoMembers.h"
#include "server/ServerDb.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;
namespace dm = kvo::server::demo_members;

namespace {

const QString LinesReader = u"钱芳"_s, LinesReaderPassword = u"qf-pw-123"_s;

using TLinesCall = std::function<QVariant(IKvoErpWeb&, const QString& LoginId, const QString& Filter,
                                          const QString& SelectFields)>;
// One row as text, field by field in the answer's order.
using TRowText = std::function<QString(TClientDataSet&, bool Hidden)>;

struct LinesMethod {
    const char* name;
    TLinesCall call;
    QString report;         // the right of a page that reads the rows and shows the members
    QString withoutMembers; // the right of a page that reads the rows without them
    QStringList members;    // the columns that name a member on every row
    // Columns that name him on some rows only, and how to tell those rows.
    QStringList namesOnSome;
    std::function<bool(TClientDataSet&)> memberRow;
    // A bill list: of a bill its reader may not open he reads only which bill it is.
    bool billList = false;
};

// What every user of the shops reads of a bill he may not open.
const QStringList BillIdentity{u"BillType"_s, u"SerialNo"_s, u"BillDate"_s,
                               u"State"_s,    u"NodeId"_s,   u"NodeName"_s};

// Every field of the current row; the member's columns empty when hidden, and on a bill list
// everything but the bill's identity when its type is not among those the reader opens.
QString lineRowText(TClientDataSet& rows, const LinesMethod& m, bool hidden, const QStringList* opens) {
    QStringList cells;
    const bool memberRow = m.memberRow && m.memberRow(rows);
    const bool closed = m.billList && opens && !opens->contains(rows.FieldByName(u"BillType"_s)->AsString());
    for (TField* f : *rows.Fields()) {
        const bool his =
            m.members.contains(f->FieldName()) || (m.namesOnSome.contains(f->FieldName()) && memberRow);
        const bool unseen = (hidden && his) || (closed && !BillIdentity.contains(f->FieldName()));
        cells << (unseen || f->IsNull() ? u"<null>"_s : f->AsString());
    }
    return cells.join(u'|');
}

QStringList lineRowTexts(TClientDataSet& rows, const LinesMethod& m, bool hidden,
                         const QStringList* opens = nullptr) {
    QStringList out;
    for (rows.First(); !rows.Eof(); rows.Next())
        out << lineRowText(rows, m, hidden, opens);
    std::sort(out.begin(), out.end());
    return out;
}

// Empty when both hold the same rows; else the first row one holds and the other does not.
QString firstDifference(const QStringList& got, const QStringList& expected) {
    if (got == expected) return QString();
    for (const QString& row : got)
        if (!expected.contains(row)) return u"answered: "_s + row;
    for (const QString& row : expected)
        if (!got.contains(row)) return u"missing: "_s + row;
    return u"%1 rows for %2"_s.arg(got.size()).arg(expected.size());
}

int memberNamedRows(TClientDataSet& rows, const QString& column) {
    int n = 0;
    for (rows.First(); !rows.Eof(); rows.Next())
        n += rows.FieldByName(column)->IsNull() ? 0 : 1;
    return n;
}

const LinesMethod LinesMethods[] = {
    {"GetSalesStock",
     [](IKvoErpWeb& e, const QString& id, const QString& f, const QString& s) {
         return e.GetSalesStock(id, f, s);
     },
     u"销售报表"_s,
     u"销售趋势"_s,
     {u"MemberId"_s, u"Mobile"_s, u"MemberName"_s},
     {},
     {}},
    // The issues name the member by his mobile; no page that reads them shows him.
    {"GetOutStock",
     [](IKvoErpWeb& e, const QString& id, const QString& f, const QString& s) {
         return e.GetOutStock(id, f, s);
     },
     QString(),
     u"进销存报表"_s,
     {u"MemberId"_s, u"MemberName"_s},
     {},
     {}},
    // A till bill's customer is its member's name when it has one.
    {"GetPay",
     [](IKvoErpWeb& e, const QString& id, const QString& f, const QString& s) { return e.GetPay(id, f, s); },
     u"营业收款报表"_s,
     u"营业款日结单"_s,
     {u"MemberId"_s, u"Mobile"_s, u"MemberName"_s},
     {u"CustomName"_s},
     [](TClientDataSet& r) { return !r.FieldByName(u"MemberId"_s)->IsNull(); }},
    // A mobile change lists the old and new numbers as its remark.
    {"GetMemberBill",
     [](IKvoErpWeb& e, const QString& id, const QString& f, const QString& s) {
         return e.GetMemberBill(id, f, s);
     },
     u"单据查询"_s,
     QString(),
     {u"MemberId"_s, u"Mobile"_s, u"MemberName"_s},
     {u"Remark"_s},
     [](TClientDataSet& r) { return r.FieldByName(u"BillType"_s)->AsString() == u"会员手机变更单"; },
     true},
};

// The demo company with a few weeks of bills: members buy at both shops and save at the head
// office.
server::ServerOptions memberLinesServerOptions() {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 20;
    return o;
}

} // namespace

class MemberLines : public ::testing::Test {
protected:
    void SetUp() override {
        const QString admin = C.login(dc::Admin, test::AdminPassword);
        C.erp.SetEmployee(admin, dc::RootNodeId, LinesReader, u"财务部"_s, QString(), QString(), false,
                          false);
        C.system.ResetPassword(admin, LinesReader, LinesReaderPassword);
        // A mobile change of a member, approved.
        Db().exec(
            u"INSERT INTO AlterMemberMobile (CompanyCode, SerialNo, BillType, BillDate, NodeId, "
            "MemberId, OldMobile, NewMobile, State, Handler) VALUES (?, 'SJBG-TEST-1', '会员手机变更单', ?, "
            "?, ?, '13900000009', ?, '已完成', 'admin')"_s,
            {dc::CompanyCode, QDate::currentDate().toString(u"yyyy-MM-dd 00:00:00.000"_s), dc::RootNodeId,
             dm::WalkMemberId, dm::WalkMobile});
    }
    server::ServerDb& Db() { return Server->db(); }
    // As the till writes them: a member's name as his bill's customer; and a gift he took, a
    // WeChat collection from him.
    void AddMemberRecords() {
        Db().exec(u"UPDATE Retail SET CustomName = (SELECT MemberName FROM Member m WHERE m.CompanyCode = "
                  "Retail.CompanyCode AND m.MemberId = Retail.MemberId) WHERE MemberId IS NOT NULL"_s);
        Db().exec(
            u"INSERT INTO StockOut (CompanyCode, InId, NodeId, DepotId, ProductId, UniqueCode, AuxCode, "
            "OutBillType, OutSerialNo, OutBillDate, MemberId, Handler, OutQuantity, OutPrice, AppendTime) "
            "SELECT CompanyCode, InId, NodeId, DepotId, ProductId, UniqueCode, AuxCode, '礼品兑换出库单', "
            "'LPCK-TEST-1', OutBillDate, MemberId, Handler, 1, 100, AppendTime FROM StockOut "
            "WHERE OutBillType = '零售出库单' AND MemberId IS NOT NULL AND UniqueCode = '' LIMIT 1"_s);
        Db().exec(
            u"INSERT INTO PayO2OIndent (CompanyCode, BillType, SerialNo, MemberId, AuthCodeTail, Total, "
            "State, Collector, CollectTime) SELECT CompanyCode, BillType, SerialNo, MemberId, '1234', "
            "Total, '已支付', Handler, BillDate FROM Retail WHERE MemberId IS NOT NULL LIMIT 1"_s);
    }
    // 钱芳 of the head office holds exactly these rights (查看), with the cost and assessment
    // figures when she holds any, so that her rows compare with the administrator's.
    QString Holding(QStringList modules) {
        Db().exec(u"DELETE FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ?"_s,
                  {dc::CompanyCode, LinesReader});
        if (!modules.isEmpty()) modules << u"成本价"_s << u"考核价"_s;
        modules.removeDuplicates();
        for (const QString& m : modules)
            Db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
                      "VALUES (?, ?, ?, 1)"_s,
                      {dc::CompanyCode, LinesReader, m});
        return C.login(LinesReader, LinesReaderPassword);
    }

    test::DemoServer Server{memberLinesServerOptions()};
    test::ServerClient C{*Server};
};

// Each list, whole, to each kind of reader: nothing without a page's right (the member right
// alone opens no list), the same rows to every page's reader, the members only where allowed.
TEST_F(MemberLines, ListsAnswerTheirPagesAndTheMembersOnlyWithTheRightToSeeThem) {
    const QString admin = C.login(dc::Admin, test::AdminPassword);
    for (const LinesMethod& m : LinesMethods) {
        SCOPED_TRACE(m.name);
        auto all = test::openPacket(m.call(C.erp, admin, QString(), QString()));
        ASSERT_GT(all->RecordCount(), 0);
        ASSERT_GT(memberNamedRows(*all, m.members.last()), 0) << "rows that name a member";
        if (!m.namesOnSome.isEmpty()) {
            int some = 0;
            for (all->First(); !all->Eof(); all->Next())
                some += m.memberRow(*all) && !all->FieldByName(m.namesOnSome.front())->IsNull() ? 1 : 0;
            ASSERT_GT(some, 0) << m.namesOnSome.front().toStdString() << " names a member somewhere";
        }
        enum Answer { Refused, Hidden, Shown };
        struct Reading {
            const char* who;
            QStringList rights;
            Answer answer;
        };
        std::vector<Reading> readings{
            {"no right", {}, Refused},
            {"a till's clerk", {u"零售出库单"_s}, m.name == std::string("GetOutStock") ? Hidden : Refused},
            {"the member right alone", {u"会员"_s}, Refused},
            {"a page without the members", {m.withoutMembers}, Hidden},
            {"that page and the member right", {m.withoutMembers, u"会员"_s}, Shown},
        };
        if (!m.report.isEmpty()) {
            readings.push_back({"the report's own right", {m.report}, Shown});
            // A bill list's reader who may open its bills reads them whole.
            if (m.billList)
                readings.push_back(
                    {"the report's right and the bills'",
                     {m.report, u"会员缴费单"_s, u"会员退款单"_s, u"奖励金调整单"_s, u"会员手机变更单"_s},
                     Shown});
        }
        for (const Reading& r : readings) {
            if (r.rights.contains(QString())) continue;
            SCOPED_TRACE(r.who);
            const QString id = Holding(r.rights);
            std::unique_ptr<TClientDataSet> rows;
            const QString fault =
                test::faultText([&] { rows = test::openPacket(m.call(C.erp, id, QString(), {})); });
            if (r.answer == Refused) {
                EXPECT_TRUE(fault.startsWith(u"没有"_s)) << fault.toStdString();
                continue;
            }
            ASSERT_EQ(fault, u"<no fault>"_s);
            EXPECT_EQ(firstDifference(lineRowTexts(*rows, m, false),
                                      lineRowTexts(*all, m, r.answer == Hidden, &r.rights)),
                      QString());
        }
    }
}

// The operations brief sums the sales lines and counts the unfinished member bills for every
// user, the members hidden even in its filter; a member's card reads his own lines.
TEST_F(MemberLines, TheBriefReadsFiguresWithoutMembersAndACardItsMember) {
    const QString admin = C.login(dc::Admin, test::AdminPassword);
    const QString none = Holding({}); // her rights are read on every call
    const auto sales = [&](const QString& id, const QString& filter, const QString& select) {
        return test::openPacket(C.erp.GetSalesStock(id, filter, select));
    };
    const QString month =
        u"(BillDate >= '%1')"_s.arg(QDate::currentDate().addDays(-30).toString(u"yyyy-MM-dd"_s));
    const LinesMethod& lines = LinesMethods[0];
    for (const QString& select :
         {u"ProductType,Sum(OutTotal)"_s, u"BillDate,Sum(OutTotal),Sum(InProfitTotal)"_s,
          u"Handler,Sum(InProfitTotal)"_s, u"ProductBrand,ProductName,Sum(Quantity)"_s}) {
        SCOPED_TRACE(select.toStdString());
        auto everyone = sales(none, month, select);
        ASSERT_GT(everyone->RecordCount(), 0);
        EXPECT_EQ(everyone->RecordCount(), sales(admin, month, select)->RecordCount());
    }
    // A member who bought this month.
    auto bought = sales(admin, month + u" and (Mobile Is Not Null)"_s, u"MemberId,Mobile,MemberName"_s);
    ASSERT_GT(bought->RecordCount(), 0);
    const QString memberId = bought->FieldByName(u"MemberId"_s)->AsString();
    const QString mobile = bought->FieldByName(u"Mobile"_s)->AsString();
    const QString name = bought->FieldByName(u"MemberName"_s)->AsString();
    // A filter naming a member narrows nothing to him: his columns are null for her.
    const QString his = u"(Mobile = '%1')"_s.arg(mobile);
    ASSERT_GT(sales(admin, his, u"ProductType,Sum(OutTotal)"_s)->RecordCount(), 0);
    EXPECT_EQ(sales(none, his, u"ProductType,Sum(OutTotal)"_s)->RecordCount(), 0);
    EXPECT_EQ(sales(none, u"(MemberName Like '%%1%')"_s.arg(name), u"Sum(OutTotal)"_s)
                  ->FieldByName(u"OutTotal"_s)
                  ->IsNull(),
              true);
    // The brief's own columns only: the lines themselves, or by member, are refused.
    for (const QString& select : {QString(), u"Mobile,Sum(OutTotal)"_s, u"SerialNo,MemberName"_s,
                                  u"ProductType,Sum(FirstInTotal),Sum(OutTotal)"_s})
        EXPECT_EQ(test::faultText([&] { sales(none, QString(), select); }), u"没有销售报表的权限"_s)
            << select.toStdString();
    // The unfinished member bills counted by kind and number; their members refused.
    const QString open = u"(State <> '已完成') and (BillDate <= '2999-01-01')"_s;
    EXPECT_EQ(test::faultText([&] { C.erp.GetMemberBill(none, open, u"BillType,SerialNo"_s); }),
              u"<no fault>"_s);
    EXPECT_EQ(test::faultText([&] { C.erp.GetMemberBill(none, open, u"BillType,SerialNo,Mobile"_s); }),
              u"没有单据查询的权限"_s);
    EXPECT_EQ(test::faultText([&] { C.erp.GetPay(none, QString(), u"BillType,PayType,Sum(PayTotal)"_s); }),
              u"没有营业收款报表的权限"_s);

    // The card a till opens on its member: his lines and his name, as the administrator reads them.
    const QString card = u"(MemberId = '%1')"_s.arg(memberId);
    auto whole = sales(admin, card, QString());
    ASSERT_GT(whole->RecordCount(), 0);
    const QString clerk = Holding({u"零售出库单"_s});
    EXPECT_EQ(firstDifference(lineRowTexts(*sales(clerk, card, QString()), lines, false),
                              lineRowTexts(*whole, lines, false)),
              QString());
    EXPECT_EQ(test::faultText([&] { sales(clerk, card + u" or (Quantity > 0)"_s, QString()); }),
              u"没有销售报表的权限"_s);
    Holding({});
    EXPECT_EQ(test::faultText([&] { sales(none, card, QString()); }), u"没有销售报表的权限"_s);
}

// Every list method of every service, called by a head-office user without any right with
// nothing but his login: none answers a member's mobile or name.
TEST_F(MemberLines, NoListAnswersAMemberToAUserWithoutRights) {
    // Names no walk-in customer shares.
    Db().exec(u"UPDATE Member SET MemberName = '会员' || substr(Mobile, 6)"_s);
    QSet<QString> names, mobiles;
    {
        server::Statement st(Db(), u"SELECT Mobile, MemberName FROM Member WHERE CompanyCode = ?"_s);
        st.bind(dc::CompanyCode);
        while (st.next()) {
            mobiles << st.text(0);
            names << st.text(1);
        }
    }
    static const QRegularExpression mobile(u"1[0-9]{10}"_s);
    const auto named = [&](const QString& text) {
        if (names.contains(text)) return true;
        for (auto it = mobile.globalMatch(text); it.hasNext();)
            if (mobiles.contains(it.next().captured(0))) return true;
        return false;
    };
    AddMemberRecords();
    const QString id = Holding({});
    QStringList leaks;
    int read = 0;
    for (const server::KvoServer::MethodEntry& m : Server->methods()) {
        if (!m.method.startsWith(u"Get"_s) || !m.params || !m.params->in.contains(u"LoginId"_s)) continue;
        const soap::ServiceInfo& service = m.service == soap::ErpWebService.name() ? soap::ErpWebService
                                           : m.service == soap::SystemWebService.name()
                                               ? soap::SystemWebService
                                               : soap::CrmWebService;
        soap::SoapClient client(service.url(Server->serverIp()), service.nameSpace());
        soap::SoapParams params;
        for (const QString& p : m.params->in)
            params.push_back({p, soap::toSoap(p == u"LoginId" ? id : QString())});
        soap::SoapResponse answer;
        try {
            answer = client.call(m.method, params);
        } catch (const soap::ESoapFault&) {
            continue; // refused, or asked for what an empty parameter does not name
        }
        for (const soap::SoapParam& v : answer.values) {
            if (v.value.type == soap::XsdType::VariantBytes || v.value.type == soap::XsdType::Base64) {
                std::unique_ptr<TClientDataSet> rows;
                try {
                    rows = test::openPacket(QVariant(v.value.bytes));
                } catch (const std::exception&) {
                    continue; // a picture or a file, no packet
                }
                ++read;
                for (rows->First(); !rows->Eof(); rows->Next())
                    for (TField* f : *rows->Fields())
                        if (named(f->AsString())) {
                            leaks << m.method + u'.' + f->FieldName();
                            break;
                        }
            } else if (named(v.value.text)) {
                leaks << m.method + u'.' + v.name;
            }
        }
    }
    EXPECT_GT(read, 50);
    leaks.removeDuplicates();
    EXPECT_EQ(leaks.join(u", "_s), QString());
}

// The bill lists keep their rows for every user of the shops, the members of their retail and
// gift rows for those who may see them; the gift exchanges and WeChat collections are read on
// their pages.
TEST_F(MemberLines, BillListsHideTheirMembersAndTheGiftAndWeChatListsAnswerTheirPages) {
    AddMemberRecords();
    const auto partnerIsMember = [](TClientDataSet& r) {
        const QString type = r.FieldByName(u"BillType"_s)->AsString();
        return !r.FieldByName(u"PartnerId"_s)->IsNull() &&
               (type == u"零售出库单" || type == u"零售退货入库单" || type == u"礼品兑换出库单" ||
                type == u"零售订单" || type == u"礼品兑换订单");
    };
    const LinesMethod stockBills{"GetStockBill",
                                 [](IKvoErpWeb& e, const QString& id, const QString& f, const QString& s) {
                                     return e.GetStockBill(id, f, s);
                                 },
                                 u"单据查询"_s,
                                 QString(),
                                 {},
                                 {u"PartnerId"_s, u"PartnerName"_s},
                                 partnerIsMember,
                                 true};
    const LinesMethod gifts{"GetGiftExchangeHistory",
                            [](IKvoErpWeb& e, const QString& id, const QString& f, const QString&) {
                                return e.GetGiftExchangeHistory(id, f);
                            },
                            u"礼品兑换报表"_s,
                            QString(),
                            {u"MemberId"_s, u"Mobile"_s, u"MemberName"_s},
                            {},
                            {}};
    test::ServerClient& c = C;
    const LinesMethod weixin{"GetPayO2OIndent",
                             [&c](IKvoErpWeb&, const QString& id, const QString& f, const QString&) {
                                 return c.system.GetPayO2OIndent(id, f);
                             },
                             u"对公微信支付"_s,
                             QString(),
                             {u"MemberId"_s},
                             {},
                             {}};
    const QString admin = C.login(dc::Admin, test::AdminPassword);
    struct Reading {
        const LinesMethod* method;
        const char* who;
        QStringList rights;
        int answer; // 0: refused, 1: the members hidden, 2: shown
    };
    const Reading readings[] = {
        {&stockBills, "only the figures' rights", {u"成本价"_s}, 1},
        {&stockBills, "the bill query centre", {u"单据查询"_s}, 2},
        {&stockBills, "a till's clerk", {u"零售出库单"_s}, 2},
        {&stockBills, "a purchaser", {u"采购入库单"_s}, 1},
        {&gifts, "no right", {}, 0},
        {&gifts, "a till's clerk", {u"零售出库单"_s}, 0},
        {&gifts, "the gift report", {u"礼品兑换报表"_s}, 2},
        {&weixin, "no right", {}, 0},
        {&weixin, "the collections' page", {u"对公微信支付"_s}, 2},
    };
    for (const Reading& r : readings) {
        SCOPED_TRACE(std::string(r.method->name) + ", " + r.who);
        auto all = test::openPacket(r.method->call(C.erp, admin, QString(), QString()));
        ASSERT_GT(all->RecordCount(), 0);
        const QString id = Holding(r.rights);
        std::unique_ptr<TClientDataSet> rows;
        const QString fault = test::faultText(
            [&] { rows = test::openPacket(r.method->call(C.erp, id, QString(), QString())); });
        if (r.answer == 0) {
            EXPECT_EQ(fault, u"没有%1的权限"_s.arg(r.method->report));
            continue;
        }
        ASSERT_EQ(fault, u"<no fault>"_s);
        EXPECT_EQ(firstDifference(lineRowTexts(*rows, *r.method, false),
                                  lineRowTexts(*all, *r.method, r.answer == 1, &r.rights)),
                  QString());
    }
}
