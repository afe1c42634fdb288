// Cost (成本价) and assessment (考核价) figures reach only a user who may view them: without the
// 查看 right the stand-in server answers them as null, in the rows, in sums and in filters, so
// neither a grid nor a filter of the client shows them; with the right the values come.

#include "core/Global.h"
#include "platform/data/ClientDataSet.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;

namespace {

// The demo company with a few days of bills: stock in every shop, sold, moved and on its way.
server::ServerOptions withHistory() {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 12;
    return o;
}

class FigureRights : public ::testing::Test {
protected:
    void SetUp() override {
        AdminId = C.login(dc::Admin, test::AdminPassword);
        // A markup of the first product, so the markup list has a figure.
        Db().exec(u"INSERT INTO ProductInPrice (CompanyCode, ProductId, DiffPrice, ModifyUser, ModifyTime) "
                  "SELECT CompanyCode, ProductId, 500000, ?, datetime('now') FROM Product "
                  "WHERE CompanyCode = ? ORDER BY ProductCode LIMIT 1"_s,
                  {dc::Admin, dc::CompanyCode});
        SetView(false);
    }
    server::ServerDb& Db() { return Server->db(); }
    // The shop assistant's 查看 right on both modules, given or taken; he signs in anew.
    void SetView(bool may) {
        for (const QString& module : {u"成本价"_s, u"考核价"_s}) {
            Db().exec(
                u"DELETE FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ? AND ModuleName = ?"_s,
                {dc::CompanyCode, dc::ShopAssistant, module});
            Db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
                      "VALUES (?, ?, ?, ?)"_s,
                      {dc::CompanyCode, dc::ShopAssistant, module, may});
        }
        ShopId = C.login(dc::ShopAssistant, test::ShopPassword);
    }
    // How many cells of the columns hold a value.
    static int Filled(TClientDataSet& cds, const QStringList& columns) {
        int n = 0;
        for (cds.First(); !cds.Eof(); cds.Next())
            for (const QString& c : columns)
                if (!cds.FieldByName(c)->IsNull()) ++n;
        return n;
    }

    test::DemoServer Server{withHistory()};
    test::ServerClient C{*Server};
    QString AdminId;
    QString ShopId;
};

using TCall = std::function<QVariant(IKvoErpWeb&, const QString& LoginId)>;

struct Case {
    const char* method;
    TCall call;
    QStringList masked; // cost and assessment figures
    QStringList kept;   // figures of the same rows any reader sees
};

const QStringList Cost{u"FirstInPrice"_s, u"FirstInTotal"_s};
const QStringList Assessment{u"InPrice"_s, u"InTotal"_s};

const Case Cases[] = {
    {"GetProductInPrice",
     [](IKvoErpWeb& e, const QString& id) { return e.GetProductInPrice(id, QString()); },
     {u"DiffPrice"_s},
     {}},
    {"GetInStock",
     [](IKvoErpWeb& e, const QString& id) { return e.GetInStock(id, QString(), QString()); },
     Cost + Assessment + QStringList{u"FirstInRemainTotal"_s, u"InRemainTotal"_s},
     {u"InRemainQuantity"_s}},
    {"GetInStock summed",
     [](IKvoErpWeb& e, const QString& id) {
         return e.GetInStock(id, QString(),
                             u"ProductId;Sum(InRemainQuantity);Sum(FirstInRemainTotal);Sum(InRemainTotal)"_s);
     },
     {u"FirstInRemainTotal"_s, u"InRemainTotal"_s},
     {u"InRemainQuantity"_s}},
    {"GetOutStock",
     [](IKvoErpWeb& e, const QString& id) { return e.GetOutStock(id, QString(), QString()); },
     Cost + Assessment,
     {u"OutPrice"_s}},
    {"GetMoveStock",
     [](IKvoErpWeb& e, const QString& id) { return e.GetMoveStock(id, QString(), QString()); },
     Cost,
     {u"Quantity"_s}},
};

} // namespace

TEST_F(FigureRights, FiguresComeOnlyToAUserWhoMayViewThem) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.method);
        auto admin = test::openPacket(c.call(C.erp, AdminId));
        ASSERT_GT(admin->RecordCount(), 0);
        EXPECT_GT(Filled(*admin, c.masked), 0) << "the administrator views every figure";

        SetView(false);
        auto hidden = test::openPacket(c.call(C.erp, ShopId));
        ASSERT_GT(hidden->RecordCount(), 0) << "the rows still come";
        EXPECT_EQ(Filled(*hidden, c.masked), 0);
        if (!c.kept.isEmpty()) {
            EXPECT_GT(Filled(*hidden, c.kept), 0) << "other figures stay";
        }

        SetView(true);
        auto shown = test::openPacket(c.call(C.erp, ShopId));
        EXPECT_EQ(shown->RecordCount(), hidden->RecordCount());
        EXPECT_GT(Filled(*shown, c.masked), 0);
    }
}

TEST_F(FigureRights, AFilterOnAHiddenFigureFindsNothing) {
    // A filter must not tell a hidden figure by the rows it finds.
    const QString filter = u"(FirstInPrice > 0)"_s;
    auto admin = test::openPacket(C.erp.GetInStock(AdminId, filter, QString()));
    ASSERT_GT(admin->RecordCount(), 0);
    auto hidden = test::openPacket(C.erp.GetInStock(ShopId, filter, QString()));
    EXPECT_EQ(hidden->RecordCount(), 0);
    SetView(true);
    auto shown = test::openPacket(C.erp.GetInStock(ShopId, filter, QString()));
    EXPECT_GT(shown->RecordCount(), 0);
}

TEST_F(FigureRights, TheRetailPriceHistoryHidesWhatTheUserMayNotView) {
    auto admin = test::openPacket(C.erp.GetProductRetailPriceHistory(AdminId, QString()));
    ASSERT_GT(admin->RecordCount(), 0);
    const QStringList figures{u"AvgFirstInPrice"_s, u"AvgInPrice"_s};
    EXPECT_GT(Filled(*admin, figures), 0);
    auto hidden = test::openPacket(C.erp.GetProductRetailPriceHistory(ShopId, QString()));
    EXPECT_EQ(Filled(*hidden, figures), 0);
}

TEST_F(FigureRights, ABillLinesPriceIsACostUnlessTheLineIsASale) {
    const QStringList prices{u"Price"_s, u"Total"_s};
    auto lines = [&](const QString& loginId, const QString& filter) {
        return test::openPacket(C.erp.GetStockBill(loginId, filter, QString()));
    };
    const QString transfers = u"(BillType = '外部调拨单')"_s;
    const QString sales = u"(BillType = '零售出库单')"_s;
    // The walking-street shop's incoming transfers carry the goods' cost; its sales their price.
    auto moved = lines(ShopId, transfers);
    ASSERT_GT(moved->RecordCount(), 0);
    EXPECT_EQ(Filled(*moved, prices), 0);
    auto sold = lines(ShopId, sales);
    ASSERT_GT(sold->RecordCount(), 0);
    EXPECT_GT(Filled(*sold, prices), 0);
    // Neither a filter nor a sum tells the hidden costs.
    EXPECT_EQ(lines(ShopId, transfers + u" and (Price > 0)"_s)->RecordCount(), 0);
    auto sum = test::openPacket(C.erp.GetStockBill(ShopId, transfers, u"BillType;Sum(Price)"_s));
    ASSERT_EQ(sum->RecordCount(), 1);
    EXPECT_TRUE(sum->FieldByName(u"Price"_s)->IsNull());

    SetView(true);
    EXPECT_GT(Filled(*lines(ShopId, transfers), prices), 0);
    EXPECT_GT(lines(ShopId, transfers + u" and (Price > 0)"_s)->RecordCount(), 0);
}
