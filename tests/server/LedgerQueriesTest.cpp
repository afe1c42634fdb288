// The receivable ledger asked by a partner's name: the server reads it through the partner's
// ids, and answers exactly the lines the name's conditions select — partners sharing a name,
// a name in another case, a line whose partner is gone, and another company's partner alike.

#include "core/Global.h"
#include "platform/data/ClientDataSet.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;

namespace {

struct Partner {
    QString company;
    QString id;
    QString name;
};

struct Line {
    QString serial;
    QString partnerId;
    QString date;
};

} // namespace

class LedgerQueries : public ::testing::Test {
protected:
    void SetUp() override {
        const Partner partners[] = {
            {dc::CompanyCode, u"{1D000000-0000-4000-8000-000000000001}"_s, u"台账甲"_s},
            {dc::CompanyCode, u"{1D000000-0000-4000-8000-000000000002}"_s, u"台账甲"_s},
            {dc::CompanyCode, u"{1D000000-0000-4000-8000-000000000003}"_s, u"Ledger Alpha"_s},
            {dc::CompanyCode, u"{1D000000-0000-4000-8000-000000000004}"_s, u"台账乙"_s},
            {u"OTHERCO"_s, u"{1D000000-0000-4000-8000-000000000005}"_s, u"台账甲"_s},
        };
        for (const Partner& p : partners)
            Server->db().exec(
                u"INSERT INTO AddressBook (CompanyCode, AddressBookId, AddressBookType, "
                "AddressBookName, Area, State) VALUES (?, ?, '下游批发商', ?, '华南', '启用')"_s,
                {p.company, p.id, p.name});
        const Line lines[] = {
            {u"LQ-1"_s, partners[0].id, u"2026-01-01"_s},
            {u"LQ-2"_s, partners[0].id, u"2026-01-03"_s},
            {u"LQ-3"_s, partners[1].id, u"2026-01-05"_s},
            {u"LQ-4"_s, partners[2].id, u"2026-01-02"_s},
            {u"LQ-5"_s, partners[3].id, u"2026-01-04"_s},
            // A partner no longer in the address book: the line has no name.
            {u"LQ-6"_s, u"{1D000000-0000-4000-8000-0000000000FF}"_s, u"2026-01-06"_s},
        };
        for (const Line& l : lines)
            addLine(dc::CompanyCode, l);
        addLine(u"OTHERCO"_s, {u"LQ-7"_s, partners[4].id, u"2026-01-01"_s});
        admin = C.login(dc::Admin, test::AdminPassword);
    }

    void addLine(const QString& company, const Line& l) {
        Server->db().exec(
            u"INSERT INTO IncBalance (CompanyCode, BalanceType, PartnerId, NodeId, IncBillType, IncSerialNo, "
            "IncBillDate, ProductId, IncQuantity, IncTotal, IncRemainTotal, Handler) VALUES (?, '应收账款', "
            "?, ?, "
            "'批发出库单', ?, ?, '{00000000-0000-0000-0000-000000000000}', 1, 1000000, 1000000, 'admin')"_s,
            {company, l.partnerId, dc::RootNodeId, l.serial, l.date + u" 00:00:00.000"_s});
    }

    // The serials of this fixture's lines the filter answers, in the ledger's order.
    QStringList serials(const QString& filter) {
        auto rows = test::openPacket(C.erp.GetIncBalance(
            admin, u"应收账款"_s, u"(%1) and (IncSerialNo like 'LQ-%')"_s.arg(filter), u"IncSerialNo"_s));
        QStringList out;
        for (rows->First(); !rows->Eof(); rows->Next())
            out << rows->FieldByName(u"IncSerialNo"_s)->AsString();
        out.sort();
        return out;
    }

    test::DemoServer Server{test::demoServerOptions()};
    test::ServerClient C{*Server};
    QString admin;
};

TEST_F(LedgerQueries, APartnersNameSelectsTheLinesOfEveryPartnerOfThatNameAndNoOthers) {
    const struct {
        const char16_t* filter;
        QStringList expected;
    } cases[] = {
        {u"PartnerName = '台账甲'", {u"LQ-1"_s, u"LQ-2"_s, u"LQ-3"_s}},
        {u"(IncBillDate >= '2026-01-02') and (PartnerName = '台账甲')", {u"LQ-2"_s, u"LQ-3"_s}},
        {u"PartnerName = 'ledger alpha'", {u"LQ-4"_s}},
        {u"PartnerName like '%alpha'", {u"LQ-4"_s}},
        {u"PartnerName <> '台账甲'", {u"LQ-4"_s, u"LQ-5"_s}},
        {u"(PartnerName = '台账甲') or (PartnerName = '台账乙')",
         {u"LQ-1"_s, u"LQ-2"_s, u"LQ-3"_s, u"LQ-5"_s}},
        {u"PartnerName is null", {u"LQ-6"_s}},
        {u"not (PartnerName = '台账乙')", {u"LQ-1"_s, u"LQ-2"_s, u"LQ-3"_s, u"LQ-4"_s}},
        {u"(PartnerName = '台账甲') and (PartnerName = '台账乙')", {}},
    };
    for (const auto& c : cases) {
        const QString filter = QString::fromUtf16(c.filter);
        EXPECT_EQ(serials(filter), c.expected) << filter.toStdString();
        // Asked so that no condition stands alone, the server reads the ledger line by line.
        EXPECT_EQ(serials(u"(%1) or (1 = 0)"_s.arg(filter)), c.expected) << filter.toStdString();
    }
}
