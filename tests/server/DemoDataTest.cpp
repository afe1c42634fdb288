// The demo company's data keeps the rules a user's data is held to: the commission bands end where
// the server's own rule ends them, and goods moved between shops keep their additional codes.

#include "core/Global.h"
#include "platform/data/ClientDataSet.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;

namespace {

class DemoData : public ::testing::Test {
protected:
    static server::ServerOptions withHistory() {
        server::ServerOptions o = test::demoServerOptions();
        o.demoHistoryDays = 30;
        return o;
    }
    QStringList Column(const QString& sql) {
        QStringList out;
        server::Statement st(Server->db(), sql);
        while (st.next())
            out << st.text(0);
        return out;
    }
    test::DemoServer Server{withHistory()};
    test::ServerClient C{*Server};
};

} // namespace

TEST_F(DemoData, CommissionBandsEndWhereTheServerEndsAUsersBands) {
    const QString id = C.login(dc::Admin, test::AdminPassword);
    auto bands = test::openPacket(C.erp.GetCommissionProfit(id));
    ASSERT_EQ(bands->RecordCount(), 2);
    QStringList ends;
    for (bands->First(); !bands->Eof(); bands->Next())
        ends << bands->FieldByName(u"FromProfit"_s)->AsCurrency().toString(2) + u".."_s +
                    bands->FieldByName(u"ToProfit"_s)->AsCurrency().toString(2);
    EXPECT_EQ(ends, (QStringList{u"0.00..499.99"_s, u"500.00..9999999.00"_s}));
}

TEST_F(DemoData, GoodsTransferredBetweenShopsArriveWithTheirAdditionalCodes) {
    // Every receipt of a transfer against the issue that sent it: the same code, the same
    // additional code, and one where the product asks for one.
    const QStringList receipts =
        Column(u"SELECT i.UniqueCode || '|' || i.AuxCode || '|' || o.AuxCode || '|' || p.HasAuxCode "
               "FROM StockIn i JOIN StockOut o ON o.CompanyCode = i.CompanyCode "
               "AND o.OutSerialNo = i.InSerialNo AND o.UniqueCode = i.UniqueCode "
               "JOIN Product p ON p.CompanyCode = i.CompanyCode AND p.ProductId = i.ProductId "
               "WHERE i.CompanyCode = '10000' AND i.InBillType = '外部调拨单' AND i.UniqueCode <> ''"_s);
    ASSERT_FALSE(receipts.isEmpty());
    int withAux = 0;
    for (const QString& r : receipts) {
        const QStringList f = r.split(u'|');
        EXPECT_EQ(f[1], f[2]) << r.toStdString();
        if (f[3] == u"有附加码") {
            ++withAux;
            EXPECT_FALSE(f[1].isEmpty()) << r.toStdString();
        }
    }
    EXPECT_GT(withAux, 0) << "the month moved goods that carry additional codes";
}
