// Cost (成本价) and assessment (考核价) figures reach only a user who may view them: without the
// 查看 right the stand-in server answers them as null, in the rows, in sums and in filters, so
// neither a grid nor a filter of the client shows them; with the right the values come.

#include "core/Global.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "tests/server/BillClient.h"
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

} // namespace

class FigureRights : public ::testing::Test {
protected:
    void SetUp() override {
        AdminId = C.login(dc::Admin, test::AdminPassword);
        // A markup of the first product, so the markup list has a figure.
        Db().exec(u"INSERT INTO ProductInPrice (CompanyCode, ProductId, DiffPrice, ModifyUser, ModifyTime) "
                  "SELECT CompanyCode, ProductId, 500000, ?, datetime('now') FROM Product "
                  "WHERE CompanyCode = ? ORDER BY ProductCode LIMIT 1"_s,
                  {dc::Admin, dc::CompanyCode});
        // The shop assistant also reads the transfer lines, as the in/out/stock report does.
        Db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
                  "VALUES (?, ?, '进销存报表', 1)"_s,
                  {dc::CompanyCode, dc::ShopAssistant});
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

namespace {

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
     {u"OutQuantity"_s}},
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

// The same list asked again and again while the right comes and goes: each answer follows the
// right the user holds at that moment, never a list worked out for an earlier one.
TEST_F(FigureRights, TheSameListFollowsTheRightAsItComesAndGoes) {
    const auto costs = [&] {
        auto rows = test::openPacket(C.erp.GetInStock(ShopId, u"(InRemainQuantity > 0)"_s, QString()));
        EXPECT_GT(rows->RecordCount(), 0);
        return Filled(*rows, Cost);
    };
    for (const bool may : {true, false, true, false}) {
        SetView(may);
        for (int again = 0; again < 3; ++again) {
            if (may) {
                EXPECT_GT(costs(), 0) << again;
            } else {
                EXPECT_EQ(costs(), 0) << again;
            }
        }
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
    // He views the retail price list, not the costs beside it.
    Db().exec(
        u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) VALUES (?, ?, '零售价', 1)"_s,
        {dc::CompanyCode, dc::ShopAssistant});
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

// ------------------------------------------------- every cost and assessment figure, every name

namespace {

const QString CostRight = u"成本价"_s;
const QString AssessRight = u"考核价"_s;
const QString Clerk = u"孙丽"_s;

using TCarrierCall = std::function<QVariant(IKvoErpWeb&, const QString& LoginId, const QString& Argument,
                                            const QString& SelectFields)>;

// A figure a method answers: its right's module, its columns, and the argument that reads rows
// carrying it (a filter; a bill's number or a code for the methods that read one).
struct Figure {
    QString module;
    QStringList columns;
    QString rows;
};

struct Carrier {
    QString method;
    TCarrierCall call;
    std::vector<Figure> figures;
    // Rows where the same columns carry no such figure (a sale's price): shown to everyone.
    QString plainRows;
    QStringList plainColumns;
    bool filters = true; // the argument is a filter, which may name the figure
    bool sums = true;    // the method takes a select list
    // A bill the right to its figure opens (a price adjustment): refused whole without it.
    bool opensWithFigure = false;
};

TCarrierCall query(QVariant (IKvoErpWeb::*method)(const QString&, const QString&, const QString&)) {
    return [method](IKvoErpWeb& e, const QString& id, const QString& filter, const QString& select) {
        return (e.*method)(id, filter, select);
    };
}
TCarrierCall read(QVariant (IKvoErpWeb::*method)(const QString&, const QString&)) {
    return [method](IKvoErpWeb& e, const QString& id, const QString& argument, const QString&) {
        return (e.*method)(id, argument);
    };
}

// How many cells of the columns hold a value, in the rows and in their nested lines.
int FilledDeep(TClientDataSet& cds, const QStringList& columns) {
    int n = 0;
    for (cds.First(); !cds.Eof(); cds.Next())
        for (TField* f : *cds.Fields()) {
            if (f->DataType() == ftDataSet)
                n += FilledDeep(*static_cast<TDataSetField*>(f)->NestedDataSet(), columns);
            else if (columns.contains(f->FieldName(), Qt::CaseInsensitive) && !f->IsNull())
                ++n;
        }
    return n;
}

bool HasFieldDeep(TClientDataSet& cds, const QString& name) {
    if (cds.FindField(name)) return true;
    for (TField* f : *cds.Fields())
        if (f->DataType() == ftDataSet &&
            HasFieldDeep(*static_cast<TDataSetField*>(f)->NestedDataSet(), name))
            return true;
    return false;
}

QString both(const QString& a, const QString& b) {
    return a.isEmpty() ? b : a + u" and "_s + b;
}

} // namespace

// The demo company with a head-office clerk who is no administrator, and one of every bill that
// carries a figure: a purchase and its return, a code renamed, a stock gain, both price
// adjustments, an assessment markup.
class FigureCarriers : public ::testing::Test {
protected:
    void SetUp() override {
        test::BillClient& a = Admin;
        a.c.erp.SetEmployee(a.id, dc::RootNodeId, Clerk, u"财务部"_s, QString(), QString(), false, false);
        a.c.system.ResetPassword(a.id, Clerk, u"sl-pw-555"_s);
        // The bills whose lines the bill list shows him are his to open.
        for (const char* module : {"销售报表", "采购报表", "调价报表", "实时库存", "进销存报表", "采购入库单",
                                   "采购退货出库单", "批发出库单", "零售出库单", "外部调拨单", "库存盘盈单",
                                   "成本价调整单", "考核价调整单", "零售价", "渠道结算单"})
            Db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
                      "VALUES (?, ?, ?, 1)"_s,
                      {dc::CompanyCode, Clerk, QString::fromUtf8(module)});

        const QString vendor = a.AddPartner(u"上游供货商"_s, u"成本测试供货商"_s);
        const QString phone = a.PhoneId();
        Part = a.AccessoryId();
        Purchase = a.InOut(u"采购入库单"_s, dc::RootNodeId, test::MainDepotId, vendor,
                           {{phone, u"FR0000000001"_s, 1, u"900"_s},
                            {phone, u"FR0000000002"_s, 1, u"910"_s},
                            {Part, QString(), 5, u"7"_s}});
        a.InOut(u"采购退货出库单"_s, dc::RootNodeId, test::MainDepotId, vendor,
                {{phone, u"FR0000000001"_s, 1, u"900"_s}});
        const QString renamed =
            test::SaveBill(a.c.erp.GetAlterUniqueCode(a.id, QString()), u"AdsAlterUniqueCodeDtl"_s,
                           {{u"BillType"_s, u"唯一码调整单"_s},
                            {u"NodeId"_s, dc::RootNodeId},
                            {u"DepotId"_s, test::MainDepotId},
                            {u"Handler"_s, u"admin"_s},
                            {u"State"_s, u"未审核"_s}},
                           {{{u"ProductId"_s, phone},
                             {u"OldUniqueCode"_s, u"FR0000000002"_s},
                             {u"NewUniqueCode"_s, u"FR0000000003"_s}}},
                           [&](const QVariant& d) { return a.c.erp.SetAlterUniqueCode(a.id, d); });
        a.c.erp.ApproveAlterUniqueCode(a.id, renamed);
        Gain = test::SaveBill(a.c.erp.GetStockAdjust(a.id, QString()), u"AdsStockAdjustDtl"_s,
                              {{u"BillType"_s, u"库存盘盈单"_s},
                               {u"NodeId"_s, dc::RootNodeId},
                               {u"DepotId"_s, test::MainDepotId},
                               {u"Handler"_s, u"admin"_s},
                               {u"State"_s, u"未审核"_s}},
                              {{{u"ProductId"_s, Part}, {u"Quantity"_s, u"2"_s}, {u"Price"_s, u"6"_s}}},
                              [&](const QVariant& d) { return a.c.erp.SetStockAdjust(a.id, d); });
        a.c.erp.ApproveStockAdjust(a.id, Gain);
        // Goods on their way to the walking-street shop.
        const QString sent = test::SaveBill(a.c.erp.GetMove(a.id, QString()), u"AdsMoveDtl"_s,
                                            {{u"BillType"_s, u"外部调拨单"_s},
                                             {u"FromNodeId"_s, dc::RootNodeId},
                                             {u"FromDepotId"_s, test::MainDepotId},
                                             {u"ToNodeId"_s, dc::WalkNodeId},
                                             {u"Handler"_s, u"admin"_s},
                                             {u"State"_s, u"未审核"_s}},
                                            {{{u"ProductId"_s, Part}, {u"Quantity"_s, u"1"_s}}},
                                            [&](const QVariant& d) { return a.c.erp.SetMove(a.id, d); });
        a.c.erp.ApproveMoveFrom(a.id, sent);
        for (const auto& [type, price] :
             {std::pair{u"成本价调整单"_s, u"6.5"_s}, {u"考核价调整单"_s, u"8"_s}}) {
            // What is left of the purchase's line: an adjustment brings it back as a record of its own.
            const QString record = a.InStock(u"(ProductId = '%1') and (InRemainQuantity = 4)"_s.arg(Part))
                                       ->FieldByName(u"Id"_s)
                                       ->AsString();
            const QString serial =
                test::SaveBill(a.c.erp.GetAlterCost(a.id, QString()), u"AdsAlterCostDtl"_s,
                               {{u"BillType"_s, type},
                                {u"NodeId"_s, dc::RootNodeId},
                                {u"Handler"_s, u"admin"_s},
                                {u"State"_s, u"未审核"_s}},
                               {{{u"InStockId"_s, record}, {u"ProductId"_s, Part}, {u"NewPrice"_s, price}}},
                               [&](const QVariant& d) { return a.c.erp.SetAlterCost(a.id, d); });
            a.c.erp.ApproveAlterCost(a.id, serial);
            (type == u"成本价调整单" ? CostAdjust : AssessAdjust) = serial;
        }
        Wholesale = test::openPacket(a.c.erp.GetStockBill(a.id, u"(BillType = '批发出库单')"_s, QString()))
                        ->FieldByName(u"SerialNo"_s)
                        ->AsString();
        Db().exec(u"INSERT INTO ProductInPrice (CompanyCode, ProductId, DiffPrice, ModifyUser, ModifyTime) "
                  "VALUES (?, ?, 500000, ?, datetime('now'))"_s,
                  {dc::CompanyCode, Part, dc::Admin});
    }
    server::ServerDb& Db() { return Server->db(); }
    // The clerk's rights on the two figures; he signs in anew.
    QString ClerkWith(bool cost, bool assess) {
        for (const auto& [module, may] : {std::pair{CostRight, cost}, {AssessRight, assess}}) {
            Db().exec(
                u"DELETE FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ? AND ModuleName = ?"_s,
                {dc::CompanyCode, Clerk, module});
            Db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
                      "VALUES (?, ?, ?, ?)"_s,
                      {dc::CompanyCode, Clerk, module, may});
        }
        return Admin.c.login(Clerk, u"sl-pw-555"_s);
    }

    std::vector<Carrier> Carriers() const {
        const std::vector<Figure> inStock{
            {CostRight, {u"FirstInPrice"_s, u"FirstInTotal"_s, u"FirstInRemainTotal"_s}, QString()},
            {AssessRight, {u"InPrice"_s, u"InTotal"_s, u"InRemainTotal"_s}, QString()}};
        const std::vector<Figure> issued{{CostRight, {u"FirstInPrice"_s, u"FirstInTotal"_s}, QString()},
                                         {AssessRight, {u"InPrice"_s, u"InTotal"_s}, QString()}};
        const QStringList out{u"OutPrice"_s, u"OutTotal"_s};
        const QStringList line{u"Price"_s, u"Total"_s};
        std::vector<Figure> outStock = issued;
        outStock.push_back({CostRight, out, u"(OutBillType = '采购退货出库单')"_s});
        outStock.push_back({AssessRight, out, u"(OutBillType = '外部调拨单')"_s});
        outStock.push_back({AssessRight, out, u"(OutBillType = '唯一码调整单')"_s});
        return {
            {u"GetInStock"_s, query(&IKvoErpWeb::GetInStock), inStock},
            {u"GetChannelInStock"_s, query(&IKvoErpWeb::GetChannelInStock), inStock},
            {u"GetOutStock"_s, query(&IKvoErpWeb::GetOutStock), outStock, u"(OutBillType = '零售出库单')"_s,
             out},
            {u"GetChannelOutStock"_s, query(&IKvoErpWeb::GetChannelOutStock), issued, u"(OutQuantity > 0)"_s,
             out},
            {u"GetOnWayStock"_s,
             query(&IKvoErpWeb::GetOnWayStock),
             {{CostRight, {u"FirstInPrice"_s, u"FirstInTotal"_s}, QString()},
              {AssessRight, {u"OnWayPrice"_s, u"OnwayTotal"_s}, QString()}}},
            {u"GetMoveStock"_s,
             query(&IKvoErpWeb::GetMoveStock),
             {{CostRight, {u"FirstInPrice"_s, u"FirstInTotal"_s}, QString()},
              {AssessRight, line, QString()}}},
            {u"GetStockBill"_s,
             query(&IKvoErpWeb::GetStockBill),
             {{CostRight, line, u"(BillType = '采购入库单')"_s},
              {CostRight, line, u"(BillType = '采购退货出库单')"_s},
              {CostRight, line, u"(BillType = '库存盘盈单')"_s},
              {AssessRight, line, u"(BillType = '外部调拨单')"_s}},
             u"(BillType = '零售出库单')"_s,
             line},
            {u"GetSalesStock"_s,
             query(&IKvoErpWeb::GetSalesStock),
             {{CostRight, {u"FirstInPrice"_s, u"FirstInTotal"_s, u"FirstInProfitTotal"_s}, QString()},
              {AssessRight, {u"InPrice"_s, u"InTotal"_s, u"InProfitTotal"_s}, QString()}},
             u"(Quantity > 0)"_s,
             out},
            {u"GetPurchaseStock"_s, query(&IKvoErpWeb::GetPurchaseStock), {{CostRight, line, QString()}}},
            {u"GetAlterCostHistory"_s,
             read(&IKvoErpWeb::GetAlterCostHistory),
             {{CostRight, {u"NewPrice"_s, u"OldPrice"_s}, u"(BillType = '成本价调整单')"_s},
              {AssessRight, {u"NewPrice"_s, u"OldPrice"_s}, u"(BillType = '考核价调整单')"_s}},
             QString(),
             {},
             true,
             false},
            {u"GetProductRetailPriceHistory"_s,
             read(&IKvoErpWeb::GetProductRetailPriceHistory),
             {{CostRight, {u"AvgFirstInPrice"_s, u"LastPurchasePrice"_s, u"LastPurchaseDate"_s}, QString()},
              {AssessRight, {u"AvgInPrice"_s}, QString()}},
             QString(),
             {},
             true,
             false},
            {u"GetProductInPrice"_s,
             read(&IKvoErpWeb::GetProductInPrice),
             {{AssessRight, {u"DiffPrice"_s}, QString()}},
             QString(),
             {},
             true,
             false},
            {u"GetUniqueCodeState"_s,
             read(&IKvoErpWeb::GetUniqueCodeState),
             {{CostRight, {u"FirstInPrice"_s}, u"FR0000000001"_s},
              {AssessRight, {u"InPrice"_s}, u"FR0000000001"_s},
              {CostRight, {u"OutPrice"_s}, u"FR0000000001"_s},
              {AssessRight, {u"OutPrice"_s}, u"FR0000000002"_s}},
             QString(),
             {},
             false,
             false},
            {u"GetInout"_s,
             read(&IKvoErpWeb::GetInout),
             {{CostRight, line, Purchase}},
             Wholesale,
             line,
             false,
             false},
            {u"GetStockAdjust"_s,
             read(&IKvoErpWeb::GetStockAdjust),
             {{CostRight, line, Gain}},
             QString(),
             {},
             false,
             false},
            {u"GetAlterCost"_s,
             read(&IKvoErpWeb::GetAlterCost),
             {{CostRight, {u"NewPrice"_s, u"OldPrice"_s, u"Total"_s}, CostAdjust},
              {AssessRight, {u"NewPrice"_s, u"OldPrice"_s, u"Total"_s}, AssessAdjust}},
             QString(),
             {},
             false,
             false,
             true},
        };
    }

    test::DemoServer Server{withHistory()};
    test::BillClient Admin{*Server, dc::Admin, test::AdminPassword};
    QString Part, Purchase, Gain, CostAdjust, AssessAdjust, Wholesale;
};

// Every method that answers a cost (成本价) or assessment (考核价) figure, under every name the
// figure travels by: null for a user without that one right, in rows, nested lines, filters and
// sums, while the other right's figures of the same rows and the prices that are no such figure
// stay; the administrator sees them all. A price adjustment is not opened at all without the right
// to the price it adjusts.
TEST_F(FigureCarriers, EveryFigureIsHiddenUnderEveryNameWithoutItsRight) {
    for (const Carrier& m : Carriers()) {
        SCOPED_TRACE(m.method.toStdString());
        for (const Figure& f : m.figures) {
            SCOPED_TRACE((f.module + u' ' + f.columns.join(u',') + u' ' + f.rows).toStdString());
            auto rows = test::openPacket(m.call(Admin.c.erp, Admin.id, f.rows, QString()));
            ASSERT_GT(rows->RecordCount(), 0);
            for (const QString& column : f.columns)
                EXPECT_TRUE(HasFieldDeep(*rows, column)) << column.toStdString();
            EXPECT_GT(FilledDeep(*rows, f.columns), 0) << "the administrator sees it";
        }
        for (const QString& lacking : {CostRight, AssessRight}) {
            SCOPED_TRACE((u"without "_s + lacking).toStdString());
            const QString clerk = ClerkWith(lacking != CostRight, lacking != AssessRight);
            for (const Figure& f : m.figures) {
                SCOPED_TRACE((f.module + u' ' + f.columns.join(u',') + u' ' + f.rows).toStdString());
                if (m.opensWithFigure && f.module == lacking) {
                    EXPECT_EQ(test::faultText([&] { m.call(Admin.c.erp, clerk, f.rows, QString()); }),
                              u"没有%1的权限"_s.arg(lacking));
                    continue;
                }
                auto rows = test::openPacket(m.call(Admin.c.erp, clerk, f.rows, QString()));
                ASSERT_GT(rows->RecordCount(), 0) << "the rows still come";
                if (f.module != lacking) {
                    EXPECT_GT(FilledDeep(*rows, f.columns), 0) << "another right's figure stays";
                    continue;
                }
                EXPECT_EQ(FilledDeep(*rows, f.columns), 0);
                const QString first = f.columns.front();
                if (m.filters) {
                    const QString named = both(f.rows, u"(%1 <> 0)"_s.arg(first));
                    EXPECT_GT(
                        test::openPacket(m.call(Admin.c.erp, Admin.id, named, QString()))->RecordCount(), 0);
                    EXPECT_EQ(test::openPacket(m.call(Admin.c.erp, clerk, named, QString()))->RecordCount(),
                              0)
                        << "a filter does not tell it";
                }
                if (m.sums) {
                    const QString sum = u"Sum(%1)"_s.arg(first);
                    auto all = test::openPacket(m.call(Admin.c.erp, Admin.id, f.rows, sum));
                    auto hidden = test::openPacket(m.call(Admin.c.erp, clerk, f.rows, sum));
                    ASSERT_EQ(hidden->RecordCount(), 1);
                    EXPECT_FALSE(all->FieldByName(first)->IsNull());
                    EXPECT_TRUE(hidden->FieldByName(first)->IsNull()) << "a sum does not tell it";
                }
            }
            if (!m.plainColumns.isEmpty()) {
                auto plain = test::openPacket(m.call(Admin.c.erp, clerk, m.plainRows, QString()));
                EXPECT_GT(FilledDeep(*plain, m.plainColumns), 0) << "a selling price is no cost";
            }
        }
    }
}

// A purchase's prices came to a user without 成本价 as null: saving his change of the bill neither
// compares them nor writes his empty copy over them; a line he adds takes the price he types.
TEST_F(FigureCarriers, ABillsHiddenPricesAreNeitherComparedNorOverwrittenByItsEditor) {
    Db().exec(u"UPDATE ErpPermission SET CanModify = 1 WHERE CompanyCode = ? AND EmployeeName = ? "
              "AND ModuleName = '采购入库单'"_s,
              {dc::CompanyCode, Clerk});
    const QString vendor = Admin.AddPartner(u"上游供货商"_s, u"未审核供货商"_s);
    const QString draft = Admin.InOut(u"采购入库单"_s, dc::RootNodeId, test::MainDepotId, vendor,
                                      {{Part, QString(), 3, u"12.5"_s}}, false);
    const QString clerk = ClerkWith(false, true);
    auto bill = test::openPacket(Admin.c.erp.GetInout(clerk, draft));
    TClientDataSet* lines = test::BillClient::Lines(*bill);
    ASSERT_TRUE(lines->FieldByName(u"Price"_s)->IsNull());
    // His client leaves the empty price empty as it posts (a price he types is his change, and
    // saved), and he adds a line of his own.
    lines->First();
    lines->Edit();
    lines->FieldByName(u"Quantity"_s)->setAsInteger(4);
    lines->Post();
    lines->Append();
    test::BillClient::Set(*lines, u"ProductId"_s, Admin.PhoneId());
    test::BillClient::Set(*lines, u"UniqueCode"_s, u"FR0000000009"_s);
    lines->FieldByName(u"Quantity"_s)->setAsInteger(1);
    test::BillClient::Set(*lines, u"Price"_s, u"880"_s);
    lines->Post();
    EXPECT_EQ(test::faultText([&] { Admin.c.erp.SetInout(clerk, PackVariant(bill->Delta())); }),
              u"<no fault>"_s);

    auto stored = Admin.OpenInOut(draft);
    TClientDataSet* saved = test::BillClient::Lines(*stored);
    ASSERT_TRUE(saved->Locate(u"ProductId"_s, Part, {}));
    EXPECT_EQ(saved->FieldByName(u"Quantity"_s)->AsInteger(), 4) << "his change is saved";
    EXPECT_EQ(saved->FieldByName(u"Price"_s)->AsBCD().toCurrency(), Currency::fromRaw(125000))
        << "the price stays";
    ASSERT_TRUE(saved->Locate(u"UniqueCode"_s, u"FR0000000009"_s, {}));
    EXPECT_EQ(saved->FieldByName(u"Price"_s)->AsBCD().toCurrency(), Currency::fromInt(880));
    EXPECT_EQ(stored->FieldByName(u"Total"_s)->AsBCD().toCurrency(), Currency::fromInt(930));
}

// A price a clerk without 成本价 cannot see is still his to correct: on every kind of bill whose
// prices are costs, a clerk changes a line of 2 × 10.00 to 12.00 and the bill keeps 12.00 and the
// total with it; the line he leaves empty (his copy of a price he may not see) keeps 5.00 while
// its quantity changes. Approved, his purchase books the cost he gave: 12.00, assessed at 17.00
// with the product's markup of 5, and a payable of 24.00.
TEST(HiddenPrices, AClerksChangeOfAPriceHeCannotSeeIsSavedOnEveryBillOfCosts) {
    test::DemoServer server;
    test::BillClient admin(*server, dc::Admin, test::AdminPassword);
    const QString part = admin.AccessoryId();
    const QString other = admin.Product(u"(HasUniqueCode = '无唯一码') and (ProductId <> '%1')"_s.arg(part));
    ASSERT_FALSE(other.isEmpty());
    const QString vendor = admin.AddPartner(u"上游供货商"_s, u"改价供货商"_s);
    server->db().exec(
        u"INSERT INTO ProductInPrice (CompanyCode, ProductId, DiffPrice, ModifyUser, ModifyTime) "
        "VALUES (?, ?, 50000, ?, datetime('now'))"_s,
        {dc::CompanyCode, part, dc::Admin});
    const QStringList inOut{u"采购入库单"_s, u"采购退货出库单"_s, u"保修坏品返厂单"_s};
    const QStringList adjust{u"库存初始化单"_s, u"库存盘盈单"_s, u"库存盘亏单"_s};
    // A clerk of the head office, no administrator, with every right of these bills and none on
    // 成本价.
    const QString name = u"店员甲"_s;
    admin.c.erp.SetEmployee(admin.id, dc::RootNodeId, name, u"采购部"_s, QString(), QString(), false, false);
    admin.c.system.ResetPassword(admin.id, name, u"dy-pw-555"_s);
    admin.c.erp.SetPermission(admin.id, name, test::fullRights(inOut + adjust));
    test::BillClient clerk(*server, name, u"dy-pw-555"_s);
    ASSERT_TRUE(test::openPacket(clerk.c.erp.GetInStock(clerk.id, QString(), QString()))
                    ->FieldByName(u"FirstInPrice"_s)
                    ->IsNull())
        << "he may not see costs";

    const std::vector<test::BillLine> drafted{{part, QString(), 2, u"10"_s}, {other, QString(), 1, u"5"_s}};
    for (const QString& type : inOut + adjust) {
        SCOPED_TRACE(type.toStdString());
        const bool isInOut = inOut.contains(type);
        const QString depot = type == u"保修坏品返厂单" ? test::RootFaultyDepotId : test::MainDepotId;
        std::unique_ptr<TClientDataSet> draft;
        if (isInOut) {
            draft = clerk.NewInOut(type, dc::RootNodeId, depot, vendor, drafted);
        } else {
            draft = test::openPacket(clerk.c.erp.GetStockAdjust(clerk.id, QString()));
            draft->Append();
            for (const auto& [field, value] : {std::pair{u"BillType"_s, type},
                                               {u"NodeId"_s, dc::RootNodeId},
                                               {u"DepotId"_s, depot},
                                               {u"Handler"_s, name},
                                               {u"State"_s, u"未审核"_s}})
                test::BillClient::Set(*draft, field, value);
            draft->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
            TClientDataSet* dtl = test::BillClient::Lines(*draft, u"AdsStockAdjustDtl"_s);
            for (const test::BillLine& l : drafted) {
                dtl->Append();
                test::BillClient::Set(*dtl, u"ProductId"_s, l.productId);
                dtl->FieldByName(u"Quantity"_s)->setAsInteger(l.quantity);
                test::BillClient::Set(*dtl, u"Price"_s, l.price);
                dtl->Post();
            }
            draft->Post();
        }
        const auto get = [&](test::BillClient& b, const QString& serial) {
            return test::openPacket(isInOut ? b.c.erp.GetInout(b.id, serial)
                                            : b.c.erp.GetStockAdjust(b.id, serial));
        };
        const auto set = [&](const QVariant& delta) {
            return isInOut ? clerk.c.erp.SetInout(clerk.id, delta)
                           : clerk.c.erp.SetStockAdjust(clerk.id, delta);
        };
        const QString lineField = isInOut ? u"AdsInOutDtl"_s : u"AdsStockAdjustDtl"_s;
        const QString serial = set(PackVariant(draft->Delta()));

        auto bill = get(clerk, serial);
        TClientDataSet* lines = test::BillClient::Lines(*bill, lineField);
        ASSERT_TRUE(lines->Locate(u"ProductId"_s, part, {}));
        ASSERT_TRUE(lines->FieldByName(u"Price"_s)->IsNull());
        lines->Edit();
        lines->FieldByName(u"Price"_s)->setAsString(u"12"_s);
        lines->Post();
        ASSERT_TRUE(lines->Locate(u"ProductId"_s, other, {}));
        lines->Edit();
        lines->FieldByName(u"Quantity"_s)->setAsInteger(2);
        lines->Post();
        EXPECT_EQ(test::faultText([&] { set(PackVariant(bill->Delta())); }), u"<no fault>"_s);

        auto stored = get(admin, serial);
        TClientDataSet* saved = test::BillClient::Lines(*stored, lineField);
        ASSERT_TRUE(saved->Locate(u"ProductId"_s, part, {}));
        EXPECT_EQ(saved->FieldByName(u"Price"_s)->AsBCD().toCurrency(), Currency::fromInt(12))
            << "his change";
        ASSERT_TRUE(saved->Locate(u"ProductId"_s, other, {}));
        EXPECT_EQ(saved->FieldByName(u"Price"_s)->AsBCD().toCurrency(), Currency::fromInt(5)) << "left alone";
        EXPECT_EQ(saved->FieldByName(u"Quantity"_s)->AsInteger(), 2);
        EXPECT_EQ(stored->FieldByName(u"Total"_s)->AsBCD().toCurrency(), Currency::fromInt(34));

        if (type != u"采购入库单") continue;
        clerk.c.erp.ApproveInout(clerk.id, serial);
        auto records = admin.InStock(u"(InSerialNo = '%1') and (ProductId = '%2')"_s.arg(serial, part));
        EXPECT_EQ(records->FieldByName(u"FirstInPrice"_s)->AsBCD().toCurrency(), Currency::fromInt(12));
        EXPECT_EQ(records->FieldByName(u"InPrice"_s)->AsBCD().toCurrency(), Currency::fromInt(17));
        EXPECT_EQ(
            server->db()
                .scalar(u"SELECT SUM(IncTotal) FROM IncBalance WHERE CompanyCode = ? AND IncSerialNo = ? "
                        "AND ProductId = ?"_s,
                        {dc::CompanyCode, serial, part})
                .toLongLong(),
            Currency::fromInt(24).raw());
    }
}
