// The replenishment and clearance plan against the stand-in server: the examples of cover short
// and in excess, the window ending yesterday, the centre's conditions applied to all three
// queries, and the numbers' bounds. Its stock and sales lie in a shop the demo's history leaves
// alone.

#include "tests/erp/reports/ReportsFixture.h"

#include "core/KvoErpWeb.h"
#include "erp/reports/DmSupplyAnalyse.h"
#include "erp/reports/FrameSupplyAnalyseCenter.h"
#include "erp/reports/FrameSupplyAnalyseDetail.h"

#include "toolkit/SumDBGrid.h"

#include <QDateTime>
#include <QSpinBox>
#include <QTabWidget>

using namespace kvo::test;

class SupplyPlan : public TReportsTest {
protected:
    void SetUp() override {
        TReportsTest::SetUp();
        Depot = ServerColumn(u"SELECT DepotId FROM Depot WHERE CompanyCode = '10000' AND NodeId = ?"_s,
                             {dc::SegNodeId})
                    .value(0);
        DepotName = ServerColumn(u"SELECT DepotName FROM Depot WHERE DepotId = ?"_s, {Depot}).value(0);
        Other =
            ServerColumn(u"SELECT ProductCode FROM Product WHERE CompanyCode = '10000' AND ProductCode <> ? "
                         "AND State = '启用' AND HasUniqueCode = '无唯一码' ORDER BY ProductCode"_s,
                         {Part})
                .value(0);
        OtherId =
            ServerColumn(u"SELECT ProductId FROM Product WHERE CompanyCode = '10000' AND ProductCode = ?"_s,
                         {Other})
                .value(0);
    }
    static QString At(QDate Day) { return Day.toString(u"yyyy-MM-dd"_s) + u" 00:00:00.000"_s; }
    // A receipt into the shop's depot: its record id.
    qint64 StockIn(const QString& ProductId, int Quantity, int Remain, QDate Day) {
        kvo::server::ServerDb& db = (*Server)->db();
        db.exec(u"INSERT INTO StockIn (CompanyCode, NodeId, DepotId, ProductId, InBillType, InSerialNo, "
                u"InBillDate, "
                "FirstInBillDate, InQuantity, InRemainQuantity, FirstInPrice, InPrice, AppendTime) "
                "VALUES ('10000', ?, ?, ?, '采购入库单', ?, ?, ?, ?, ?, 100000, 120000, ?)"_s,
                {dc::SegNodeId, Depot, ProductId, u"T-%1"_s.arg(++m_serial), At(Day), At(Day), Quantity,
                 Remain, At(Day)});
        return db.scalar(u"SELECT last_insert_rowid()"_s).toLongLong();
    }
    // A wholesale sale (or another issue) out of that receipt on the day.
    qint64 Sale(qint64 InId, const QString& ProductId, int Quantity, QDate Day,
                const QString& Type = u"批发出库单"_s) {
        kvo::server::ServerDb& db = (*Server)->db();
        db.exec(
            u"INSERT INTO StockOut (CompanyCode, InId, NodeId, DepotId, ProductId, OutBillType, OutSerialNo, "
            "OutBillDate, OutQuantity, OutPrice, AppendTime) VALUES ('10000', ?, ?, ?, ?, ?, ?, ?, ?, "
            "150000, ?)"_s,
            {InId, dc::SegNodeId, Depot, ProductId, Type, u"S-%1"_s.arg(++m_serial), At(Day), Quantity,
             At(Day)});
        return db.scalar(u"SELECT last_insert_rowid()"_s).toLongLong();
    }
    void OnWay(qint64 OutId, const QString& ProductId, int Quantity, QDate Day) {
        (*Server)->db().exec(
            u"INSERT INTO StockOnWay (CompanyCode, OutId, NodeId, PartnerId, ProductId, OnWayBillType, "
            u"OnWaySerialNo, "
            "OnWayBillDate, OnWayQuantity, OnWayPrice, FirstInPrice, FirstInBillDate, AppendTime) "
            "VALUES ('10000', ?, ?, ?, ?, '外部调拨单', ?, ?, ?, 120000, 100000, ?, ?)"_s,
            {OutId, dc::SegNodeId, dc::RootNodeId, ProductId, u"W-%1"_s.arg(++m_serial), At(Day), Quantity,
             At(Day), At(Day)});
    }
    QString Depot, DepotName, Other, OtherId;

private:
    int m_serial = 0;
};

namespace {

bool LocateProduct(TClientDataSet* ds, const QString& code) {
    for (ds->First(); !ds->Eof(); ds->Next())
        if (ds->FieldByName(u"ProductCode"_s)->AsString() == code) return true;
    return false;
}

} // namespace

TEST_F(SupplyPlan, CoverShortAndInExcessOfThreeDaysOnFifteenDaysOfSales) {
    const QDate today = Global->RapidServerTime().date();
    // The part: 30 sold in the window, 2 in stock and 1 on its way: 1.5 days.
    const qint64 sold = StockIn(PartId, 30, 0, today.addDays(-20));
    Sale(sold, PartId, 30, today.addDays(-3));
    StockIn(PartId, 2, 2, today.addDays(-2));
    OnWay(Sale(StockIn(PartId, 1, 0, today.addDays(-2)), PartId, 1, today.addDays(-2), u"外部调拨单"_s),
          PartId, 1, today);
    // The other: 30 sold (15 of them on the window's first day), 20 in stock: 10.0 days; today's
    // and older sales do not count.
    const qint64 otherSold = StockIn(OtherId, 200, 0, today.addDays(-40));
    Sale(otherSold, OtherId, 15, today.addDays(-16));
    Sale(otherSold, OtherId, 15, today.addDays(-1));
    Sale(otherSold, OtherId, 100, today);
    Sale(otherSold, OtherId, 70, today.addDays(-17));
    StockIn(OtherId, 20, 20, today.addDays(-5));

    TFrameSupplyAnalyseCenter centre(nullptr);
    EXPECT_EQ(centre.UpDownPeriod()->value(), 15);
    EXPECT_EQ(centre.UpDownExpectDays()->value(), 3);
    TClientDataSet shop;
    shop.setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(
                                   Global->LoginId(), u"下属门店"_s,
                                   u"AddressBookId = '%1'"_s.arg(dc::SegNodeId), QString()))
                     .toByteArray());
    centre.NodeSelected(&shop);
    EXPECT_EQ(centre.NodeId(), dc::SegNodeId);
    centre.InnerQuery(QString());
    auto* page = qobject_cast<TFrameSupplyAnalyseDetail*>(centre.Page(u"TabSheetDetail"_s));
    ASSERT_NE(page, nullptr);
    TClientDataSet* r = page->CdsResult();
    EXPECT_EQ(r->RecordCount(), 2);
    ASSERT_TRUE(LocateProduct(r, Part));
    EXPECT_DOUBLE_EQ(r->FieldByName(u"AvgSaleQuantity"_s)->AsFloat(), 2.0);
    EXPECT_EQ(r->FieldByName(u"InStockQuantity"_s)->AsInteger(), 2);
    EXPECT_EQ(r->FieldByName(u"OnWayQuantity"_s)->AsInteger(), 1);
    EXPECT_DOUBLE_EQ(r->FieldByName(u"ValidSaleDays"_s)->AsFloat(), 1.5);
    EXPECT_DOUBLE_EQ(r->FieldByName(u"IncDays"_s)->AsFloat(), 1.5);
    EXPECT_EQ(r->FieldByName(u"IncQuantity"_s)->AsInteger(), 3);
    EXPECT_TRUE(r->FieldByName(u"DecQuantity"_s)->IsNull());
    // The units to order drawn bold blue, those in excess red.
    TSumDBGrid* grid = page->Grid();
    for (const auto& [field, colour, bold] :
         {std::tuple{u"IncQuantity", QColor(Qt::blue), true}, {u"DecQuantity", QColor(Qt::red), false}}) {
        grid->Canvas() = {};
        grid->OnDrawColumnCell(grid, QRect(), 0, grid->FindColumnByName(QString::fromUtf16(field)), 0);
        EXPECT_EQ(grid->Canvas().FontColor, colour);
        EXPECT_EQ(grid->Canvas().Font.bold(), bold);
    }
    ASSERT_TRUE(LocateProduct(r, Other));
    EXPECT_EQ(r->FieldByName(u"SumSaleQuantity"_s)->AsInteger(), 30);
    EXPECT_DOUBLE_EQ(r->FieldByName(u"ValidSaleDays"_s)->AsFloat(), 10.0);
    EXPECT_DOUBLE_EQ(r->FieldByName(u"DecDays"_s)->AsFloat(), 7.0);
    EXPECT_EQ(r->FieldByName(u"DecQuantity"_s)->AsInteger(), 14);
    EXPECT_TRUE(r->FieldByName(u"IncQuantity"_s)->IsNull());

    // The conditions narrow every query: a product, and a depot that holds goods in transit back
    // in no way.
    centre.InnerQuery(u"(ProductCode = '%1') and (DepotName = '%2')"_s.arg(Part, DepotName));
    page = qobject_cast<TFrameSupplyAnalyseDetail*>(centre.Page(u"TabSheetDetail"_s));
    r = page->CdsResult();
    ASSERT_EQ(r->RecordCount(), 1);
    EXPECT_EQ(r->FieldByName(u"ProductCode"_s)->AsString(), Part);
    EXPECT_EQ(r->FieldByName(u"IncQuantity"_s)->AsInteger(), 3);
    centre.InnerQuery(u"(DepotName = 'no such depot')"_s);
    EXPECT_EQ(qobject_cast<TFrameSupplyAnalyseDetail*>(centre.Page(u"TabSheetDetail"_s))
                  ->CdsResult()
                  ->RecordCount(),
              0);

    // Cover equal to the wish is no suggestion; a change of the numbers hides the result.
    centre.UpDownExpectDays()->setValue(10);
    EXPECT_TRUE(centre.PageControl()->isHidden());
    centre.InnerQuery(QString());
    r = qobject_cast<TFrameSupplyAnalyseDetail*>(centre.Page(u"TabSheetDetail"_s))->CdsResult();
    EXPECT_FALSE(LocateProduct(r, Other));
    EXPECT_TRUE(LocateProduct(r, Part));
    centre.UpDownPeriod()->setValue(200);
    EXPECT_EQ(centre.UpDownPeriod()->value(), 90);
    centre.UpDownExpectDays()->setValue(0);
    EXPECT_EQ(centre.UpDownExpectDays()->value(), 1);
}
