// The real-time stock centre against the stand-in server with a month of the demo company's bills:
// who picks which shops and what the server gives him, 刷新 repeating the centre's own query, the
// transit query without depot conditions, and what the pages compute from the batches.

#include "tests/erp/reports/ReportsFixture.h"

#include "core/KvoErpWeb.h"
#include "erp/reports/DmStockReport.h"
#include "erp/reports/FrameStockAge.h"
#include "erp/reports/FrameStockCenter.h"
#include "erp/reports/FrameStockDetail.h"
#include "erp/reports/FrameStockOnway.h"
#include "erp/reports/FrameStockSumX.h"
#include "erp/reports/FrameStockSumY.h"
#include "erp/workspace/DmStock.h"
#include "tests/support/Widgets.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FormExportData.h"
#include "toolkit/FrameTwoDimData.h"
#include "toolkit/SumDBGrid.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QToolButton>

using namespace kvo::test;

// Fixture for the stock centre's tests. It adds to TReportsTest the shop list as the signed-in
// user gets it, a reader for the distinct values of a column, a way to open a centre page, and the
// permission row for other shops. Some tests query the server through the centre; others fill a
// stock module by hand and check the arithmetic of the pages.
class StockReport : public TReportsTest {
protected:
    // Asks the server for the enabled shops under the login that is current at the time of the
    // call, so the result depends on the last SignInAs. The caller owns the dataset. In
    // NodeSelected(Shops().get()) it lives only until the end of that statement.
    std::unique_ptr<TClientDataSet> Shops() {
        auto rows = std::make_unique<TClientDataSet>();
        rows->setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(Global->LoginId(), u"下属门店"_s,
                                                                        u"State = '启用'"_s, QString()))
                          .toByteArray());
        return rows;
    }
    // Distinct values of one column, upper-cased so that ids compare whatever their case; expected
    // values must be upper-cased too. The scan leaves the cursor at the end, so locate a row again
    // before reading fields from it.
    static QSet<QString> Values(TClientDataSet* ds, const QString& field) {
        QSet<QString> out;
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldByName(field)->AsString().toUpper();
        return out;
    }
    // Shows the tab before asking for its page, so the page has been visited when it is returned.
    // The result is null if the sheet holds another type, which is why callers assert on it before
    // use.
    template <class T> static T* PageOf(TFrameStockCenter& c, const QString& sheet) {
        c.ShowTab(sheet);
        return qobject_cast<T*>(c.Page(sheet));
    }
    // Writes browse permission straight into the server's database. The test signs in again and
    // builds a new centre afterwards, so that both start with the grant in place.
    void GrantOtherShops(const QString& user) {
        (*Server)->db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
                             "CanModify, CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) "
                             "VALUES ('10000', ?, '其它门店库存', 1, 0, 0, 0, 0, 0, 0)"_s,
                             {user});
    }
};

namespace {

// Batches put straight into a stock module (the pages compute only from its rows).
struct TBatch {
    const char16_t* node;
    const char16_t* depot; // null: in transit
    const char16_t* product;
    int quantity;
    // Totals of the whole batch, not unit prices: 3 pieces at 110 are written as 330.
    int firstInTotal, inTotal;
    // A negative age puts the date after today. inAge is not used for a batch in transit, which
    // gets no InBillDate.
    int firstAge, inAge; // days before today
    // Decides the NodeId alone. The shop name comes from node, so a head-office batch needs both
    // set to match.
    bool headOffice = false;
};
// Creates both datasets and then appends, so call it once on a module whose datasets are not yet
// open. A null depot sends the batch to the transit dataset, whose quantity and total fields have
// other names.
void FillBatches(TDmStock& dm, QDate today, std::initializer_list<TBatch> batches) {
    dm.CdsIn()->CreateDataSet();
    dm.CdsOnWay()->CreateDataSet();
    for (const TBatch& b : batches) {
        TClientDataSet* ds = b.depot ? dm.CdsIn() : dm.CdsOnWay();
        ds->Append();
        ds->FieldByName(u"NodeName"_s)->setAsString(QString::fromUtf16(b.node));
        ds->FieldByName(u"ShopProductName"_s)->setAsString(QString::fromUtf16(b.product));
        ds->FieldByName(u"ProductType"_s)->setAsString(u"手机"_s);
        ds->FieldByName(u"State"_s)->setAsString(u"启用"_s);
        // Ages become dates counted back from today: with 2026-06-30 and an age of 10 the batch
        // came in on 20 June.
        ds->FieldByName(u"FirstInBillDate"_s)->setAsDate(today.addDays(-b.firstAge));
        ds->FieldByName(u"NodeId"_s)->setAsString(b.headOffice ? dc::RootNodeId : WalkNodeId);
        if (b.depot) {
            ds->FieldByName(u"DepotName"_s)->setAsString(QString::fromUtf16(b.depot));
            ds->FieldByName(u"InRemainQuantity"_s)->setAsInteger(b.quantity);
            ds->FieldByName(u"FirstInRemainTotal"_s)->setAsCurrency(Currency::fromInt(b.firstInTotal));
            ds->FieldByName(u"InRemainTotal"_s)->setAsCurrency(Currency::fromInt(b.inTotal));
            ds->FieldByName(u"InBillDate"_s)->setAsDate(today.addDays(-b.inAge));
        } else {
            ds->FieldByName(u"OnWayQuantity"_s)->setAsInteger(b.quantity);
            ds->FieldByName(u"FirstInTotal"_s)->setAsCurrency(Currency::fromInt(b.firstInTotal));
            ds->FieldByName(u"OnwayTotal"_s)->setAsCurrency(Currency::fromInt(b.inTotal));
        }
        ds->Post();
    }
}

// Stops on the first row where every key matches and leaves the cursor there; the field reads and
// RowColour calls after it depend on that position. Values are compared as exact text. Without a
// match the cursor stands at the end, so callers assert on the result.
bool LocateRow(TClientDataSet* ds, std::initializer_list<std::pair<const char16_t*, QString>> keys) {
    for (ds->First(); !ds->Eof(); ds->Next()) {
        bool all = true;
        for (const auto& [f, v] : keys)
            all = all && ds->FieldByName(QString::fromUtf16(f))->AsString() == v;
        if (all) return true;
    }
    return false;
}

} // namespace

TEST_F(StockReport, AUserWithoutOtherShopsSeesHisOwnShopOnlyAlsoAfterRefresh) {
    SignInAs(dc::ShopAssistant, ShopPassword);
    // Built after the sign-in, because the centre's picker and shop name are checked for this user
    // right after construction.
    TFrameStockCenter centre(nullptr);
    auto* picker = centre.findChild<QPushButton*>(u"ButtonSelectNode"_s);
    auto* shop = centre.findChild<QLineEdit*>(u"EditNodeName"_s);
    EXPECT_TRUE(picker->isHidden());
    EXPECT_TRUE(shop->styleSheet().contains(u"rgb(255, 255, 217)"_s));
    EXPECT_EQ(shop->text(), dc::WalkNodeName);
    EXPECT_EQ(centre.findChild<QPushButton*>(u"ButtonOk"_s)->text(), u"获取库存"_s);

    // 获取库存 with the empty condition: the own shop's stock, nothing else.
    AcceptConditions();
    centre.ButtonOkClick();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(centre.DmStock()->InFilter(),
              u"(InRemainQuantity > 0) and ((NodeId = '%1'))"_s.arg(WalkNodeId));
    // Points at the module's own dataset, not a snapshot, so the same pointer shows the rows of
    // later queries and is read again after the refresh.
    TClientDataSet* in = centre.DmStock()->DmStock()->CdsIn();
    ASSERT_GT(in->RecordCount(), 0);
    EXPECT_EQ(Values(in, u"NodeId"_s), QSet<QString>{WalkNodeId.toUpper()});

    // Even asked for every shop, the server answers his.
    EXPECT_EQ(ErrorOf([&] { centre.InnerQuery(QString()); }), u"<no error>"_s);
    {
        // A separate module sends a filter naming head office, bypassing the one the centre
        // builds. No rows come back, so the restriction holds on the server and does not rest on
        // the page's filter.
        TDmStock direct(nullptr);
        direct.OpenIn(u"(InRemainQuantity > 0) and (NodeId = '%1')"_s.arg(dc::RootNodeId));
        EXPECT_EQ(direct.CdsIn()->RecordCount(), 0);
    }

    // 刷新 repeats the centre's query: still his shop only.
    auto* sum = qobject_cast<TFrameStockSumY*>(centre.Page(u"TabSheetSumY"_s));
    ASSERT_NE(sum, nullptr);
    sum->ToolButtonRefreshClick();
    EXPECT_EQ(Values(sum->CdsResult(), u"NodeName"_s), QSet<QString>{dc::WalkNodeName.toUpper()});
    EXPECT_EQ(Values(in, u"NodeId"_s), QSet<QString>{WalkNodeId.toUpper()});

    // Given "其它门店库存", he picks any shop and reads its stock.
    GrantOtherShops(dc::ShopAssistant);
    // The first centre was built before the grant. A new sign-in and a second centre are needed to
    // see the picker appear.
    SignInAs(dc::ShopAssistant, ShopPassword);
    TFrameStockCenter wider(nullptr);
    EXPECT_FALSE(wider.findChild<QPushButton*>(u"ButtonSelectNode"_s)->isHidden());
    EXPECT_TRUE(wider.PickableShops().contains(dc::RootNodeId));
    wider.NodeSelected(Shops().get());
    wider.InnerQuery(QString());
    EXPECT_TRUE(Values(wider.DmStock()->DmStock()->CdsIn(), u"NodeId"_s).contains(dc::RootNodeId));
}

// Runs one query with a depot and a product type through the centre, then checks that each
// refreshed page comes back with the same rows, and that the transit filter keeps the shops and
// the product type but loses the depot.
TEST_F(StockReport, RefreshRepeatsTheShopsAndConditionsAndTransitIgnoresTheDepot) {
    TFrameStockCenter centre(nullptr);
    centre.NodeSelected(Shops().get());
    const QString condition = u"(DepotName = '总仓') and (ProductType = '手机')"_s;
    centre.InnerQuery(condition);
    TDmStockReport* dm = centre.DmStock();
    EXPECT_TRUE(dm->InFilter().contains(u"(DepotName = '总仓')"_s));
    // Goods in transit are in no depot: that condition is left out, the rest sent as written.
    EXPECT_FALSE(dm->OnWayFilter().contains(u"DepotName"_s, Qt::CaseInsensitive))
        << dm->OnWayFilter().toStdString();
    EXPECT_TRUE(dm->OnWayFilter().contains(u"(ProductType = '手机')"_s)) << dm->OnWayFilter().toStdString();
    EXPECT_TRUE(dm->OnWayFilter().contains(WalkNodeId)) << dm->OnWayFilter().toStdString();

    auto* sum = qobject_cast<TFrameStockSumY*>(centre.Page(u"TabSheetSumY"_s));
    ASSERT_NE(sum, nullptr);
    const QSet<QString> depots = Values(sum->CdsResult(), u"DepotName"_s);
    ASSERT_FALSE(depots.isEmpty());
    // Depots named 总仓 and rows in transit (the walk shop receives goods on their way).
    for (const QString& d : depots)
        EXPECT_TRUE(d == u"总仓"_s || d == u"在途"_s) << d.toStdString();
    // Row count, depots and product types are compared before and after, so a refresh that dropped
    // the conditions or appended to the old rows would show up here.
    const int rows = sum->CdsResult()->RecordCount();
    sum->ToolButtonRefreshClick();
    EXPECT_EQ(sum->CdsResult()->RecordCount(), rows);
    EXPECT_EQ(Values(sum->CdsResult(), u"DepotName"_s), depots);
    EXPECT_EQ(Values(sum->CdsResult(), u"ProductType"_s), QSet<QString>{u"手机"_s});

    // The cross table is built anew, columns included.
    auto* cross = PageOf<TFrameStockSumX>(centre, u"TabSheetSumX"_s);
    ASSERT_NE(cross, nullptr);
    const int products = cross->CdsResult()->RecordCount();
    // The cross table makes its depot columns from the data. A rebuild that kept the old fields
    // would raise this count even with the same number of products.
    const int columns = cross->CdsResult()->FieldCount();
    ASSERT_GT(products, 0);
    cross->ToolButtonRefreshClick();
    EXPECT_EQ(cross->CdsResult()->RecordCount(), products);
    EXPECT_EQ(cross->CdsResult()->FieldCount(), columns);
    EXPECT_TRUE(cross->Grid()->FindColumnByName(u"Depot0"_s) != nullptr);

    // The batches in transit of the demo's unconfirmed transfers, with their days on the way.
    auto* onWay = PageOf<TFrameStockOnway>(centre, u"TabSheetOnWay"_s);
    ASSERT_NE(onWay, nullptr);
    ASSERT_GT(onWay->CdsResult()->RecordCount(), 0);
    EXPECT_EQ(Values(onWay->CdsResult(), u"NodeName"_s), QSet<QString>{dc::WalkNodeName.toUpper()});
    EXPECT_FALSE(onWay->CdsResult()->FieldByName(u"Period"_s)->IsNull());
    // Set up before the click, so that the bill the page opens lands in Opened.
    RecordOpenedBills({u"外部调拨单"_s});
    onWay->ToolButtonOpenClick();
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_TRUE(Opened.front().startsWith(u"外部调拨单/WBDB"_s)) << Opened.front().toStdString();

    // Statistics and the pivot read the batch page: refused before it was visited.
    EXPECT_EQ(ErrorOf([&] { centre.ShowTab(u"TabSheetTwoDim"_s); }), u"请先切换到明细页面，获取明细数据"_s);
    // Visiting the batch page is what makes the pivot available: the same ShowTab call that was
    // refused above succeeds after this line.
    auto* detail = PageOf<TFrameStockDetail>(centre, u"TabSheetDetail"_s);
    ASSERT_NE(detail, nullptr);
    centre.ShowTab(u"TabSheetTwoDim"_s);
    auto* pivot = qobject_cast<TFrameTwoDimData*>(centre.Page(u"TabSheetTwoDim"_s));
    ASSERT_NE(pivot, nullptr);
    EXPECT_EQ(Child<QComboBox>(pivot, "ComboBoxValue")->count(), 3);
    EXPECT_EQ(Child<QComboBox>(pivot, "ComboBoxRow")->itemText(8), u"供货商"_s);
}

TEST_F(StockReport, TheVerticalSummaryWeighsAgesAndPricesByQuantity) {
    // A fixed date works here because SumBatches is handed the day as an argument. The batches and
    // the day number must come from the same date, or the expected ages shift.
    const QDate today(2026, 6, 30);
    const int64_t day = TFrameStockPage::DayNumber(today);
    TDmStock dm(Global.get());
    // The first two batches share shop, depot and product and must merge. The others each differ
    // in one of these, are in transit, or have no quantity left.
    FillBatches(dm, today,
                {{u"步行街店", u"总仓", u"P1", 1, 100, 120, 10, 4},
                 {u"步行街店", u"总仓", u"P1", 3, 330, 390, 30, 8},
                 {u"步行街店", u"副仓", u"P1", 2, 200, 240, 0, 0},
                 {u"总部", u"总仓", u"P1", 2, 200, 200, 5, 5, true},
                 {u"步行街店", nullptr, u"P1", 4, 400, 480, 20, 0},
                 {u"步行街店", u"总仓", u"P2", 0, 0, 0, 3, 3}});
    TClientDataSet alerts;
    alerts.FieldDefs()->Add(u"NodeName"_s, ftWideString, 60);
    alerts.FieldDefs()->Add(u"DepotName"_s, ftWideString, 30);
    alerts.FieldDefs()->Add(u"ShopProductName"_s, ftWideString, 100);
    alerts.FieldDefs()->Add(u"LowQuantity"_s, ftInteger);
    alerts.CreateDataSet();
    // One limit above the stock (5 against 4), one below it (1 against 2), and one for a product
    // that has no batch.
    for (const auto& [depot, product, low] :
         {std::tuple{u"总仓", u"P1", 5}, {u"副仓", u"P1", 1}, {u"总仓", u"P9", 3}}) {
        alerts.Append();
        alerts.FieldByName(u"NodeName"_s)->setAsString(u"步行街店"_s);
        alerts.FieldByName(u"DepotName"_s)->setAsString(QString::fromUtf16(depot));
        alerts.FieldByName(u"ShopProductName"_s)->setAsString(QString::fromUtf16(product));
        alerts.FieldByName(u"LowQuantity"_s)->setAsInteger(low);
        alerts.Post();
    }
    TFrameStockSumY page(nullptr);
    TFrameStockSumY::SumBatches(&dm, &alerts, page.CdsResult(), day);
    TClientDataSet* r = page.CdsResult();
    // Six batches give five rows, since the two P1 batches in the walk shop's 总仓 fall together.
    EXPECT_EQ(r->RecordCount(), 5); // the alert without stock adds none

    ASSERT_TRUE(LocateRow(
        r, {{u"DepotName", u"总仓"_s}, {u"NodeName", u"步行街店"_s}, {u"ShopProductName", u"P1"_s}}));
    EXPECT_EQ(r->FieldByName(u"SumQuantity"_s)->AsInteger(), 4);
    EXPECT_EQ(r->FieldByName(u"SumFirstInTotal"_s)->AsCurrency(), Currency::fromInt(430));
    // Raw currency counts ten-thousandths: 107.5 is 1075000.
    EXPECT_EQ(r->FieldByName(u"AvgFirstInPrice"_s)->AsCurrency(), Currency::fromRaw(1075000)); // 430 / 4
    EXPECT_EQ(r->FieldByName(u"AvgInPrice"_s)->AsCurrency(), Currency::fromRaw(1275000));      // 510 / 4
    // Each age counts once per piece: 1 piece of 10 days and 3 of 30 give 100 / 4 = 25, where a
    // plain mean of the two batches would give 20.
    EXPECT_DOUBLE_EQ(r->FieldByName(u"AvgFirstPeriod"_s)->AsFloat(), 25.0); // (10 + 90) / 4
    EXPECT_DOUBLE_EQ(r->FieldByName(u"AvgPeriod"_s)->AsFloat(), 7.0);       // (4 + 24) / 4
    EXPECT_EQ(r->FieldByName(u"LowQuantity"_s)->AsInteger(), 5);
    // Four pieces are below the limit of 5, so the row is red. RowColour is read for the row that
    // LocateRow has just found.
    EXPECT_EQ(TReportsTest::RowColour(&page), QColor(Qt::red));
    ASSERT_TRUE(LocateRow(r, {{u"DepotName", u"副仓"_s}}));
    EXPECT_EQ(TReportsTest::RowColour(&page), QColor(Qt::black)); // 2, not below 1

    // Head office: no shop age; in transit: its own row without a shop age.
    ASSERT_TRUE(LocateRow(r, {{u"NodeName", u"总部"_s}}));
    // The batch was given a shop in-date 5 days back, so the empty value comes from the row being
    // head office's and not from a missing date.
    EXPECT_TRUE(r->FieldByName(u"AvgPeriod"_s)->IsNull());
    EXPECT_DOUBLE_EQ(r->FieldByName(u"AvgFirstPeriod"_s)->AsFloat(), 5.0);
    ASSERT_TRUE(LocateRow(r, {{u"DepotName", u"在途"_s}}));
    EXPECT_EQ(r->FieldByName(u"SumQuantity"_s)->AsInteger(), 4);
    EXPECT_TRUE(r->FieldByName(u"AvgPeriod"_s)->IsNull());
    EXPECT_DOUBLE_EQ(r->FieldByName(u"AvgFirstPeriod"_s)->AsFloat(), 20.0);
    // Nothing left: the averages stay empty, nothing is divided by zero.
    ASSERT_TRUE(LocateRow(r, {{u"ShopProductName", u"P2"_s}}));
    EXPECT_EQ(r->FieldByName(u"SumQuantity"_s)->AsInteger(), 0);
    for (const char16_t* f : {u"AvgFirstInPrice", u"AvgInPrice", u"AvgFirstPeriod", u"AvgPeriod"})
        EXPECT_TRUE(r->FieldByName(QString::fromUtf16(f))->IsNull()) << QString::fromUtf16(f).toStdString();

    // The cross table: one row per product, each shop's transit column its last.
    TClientDataSet x;
    // The target starts without any fields; Pivot creates them, one Depot column for each shop and
    // depot it meets.
    TFrameStockSumX::Pivot(&dm, &x);
    EXPECT_EQ(x.RecordCount(), 2);
    QStringList labels;
    for (const TField* f : *x.Fields())
        if (f->FieldName().startsWith(u"Depot"_s) && f->DisplayLabel().startsWith(u"步行街店|"_s))
            labels << f->DisplayLabel();
    // 总仓 comes before 副仓 in the batches yet after it here, so the columns do not follow the order
    // of the rows.
    EXPECT_EQ(labels, (QStringList{u"步行街店|副仓"_s, u"步行街店|总仓"_s, u"步行街店|在途"_s}))
        << labels.join(u',').toStdString();
    ASSERT_TRUE(LocateRow(&x, {{u"ShopProductName", u"P1"_s}}));
    // P1 over both shops, with transit: 1 + 3 + 2 + 2 + 4 = 12.
    EXPECT_EQ(x.FieldByName(u"SumQuantity"_s)->AsInteger(), 12);
    EXPECT_EQ(x.FieldByName(u"AvgFirstInPrice"_s)->AsCurrency(), Currency::fromRaw(1025000)); // 1230 / 12
    ASSERT_TRUE(LocateRow(&x, {{u"ShopProductName", u"P2"_s}}));
    int empty = 0;
    for (const TField* f : *x.Fields())
        if (f->FieldName().startsWith(u"Depot"_s) && f->IsNull()) ++empty;
    // There are four Depot columns, three of the walk shop and one of head office. The cell for
    // P2's own depot holds 0 and is not null, which leaves three empty.
    EXPECT_EQ(empty, 3); // P2 lies only in 步行街店|总仓
    EXPECT_TRUE(x.FieldByName(u"AvgFirstInPrice"_s)->IsNull());
}

// The quantities are powers of two, so a sum tells which batches went into it. The ages sit on
// both sides of two band edges: 30 and 31, 180 and 181.
TEST_F(StockReport, AgesFallInTheirBucketsAndBatchesPastTheirCeilingAreRed) {
    TFrameStockCenter centre(nullptr);
    TDmStock* dm = centre.DmStock()->DmStock();
    // SetDmStock takes no day, so the batches are dated from the server's date instead of a fixed
    // one.
    const QDate today = Global->RapidServerTime().date();
    FillBatches(*dm, today,
                {{u"总部", u"总仓", u"A", 1, 10, 10, 30, 0, true},
                 {u"总部", u"总仓", u"A", 2, 10, 10, 31, 0, true},
                 {u"总部", u"总仓", u"A", 4, 10, 10, 180, 0, true},
                 {u"总部", u"总仓", u"A", 8, 10, 10, 181, 0, true},
                 {u"总部", u"总仓", u"B", 16, 10, 10, -2, 0, true}});
    TFrameStockAge age(nullptr);
    // Handing over the module is enough to compute the page; the result rows are read straight
    // after.
    age.SetDmStock(centre.DmStock());
    TClientDataSet* r = age.CdsResult();
    ASSERT_TRUE(LocateRow(r, {{u"ShopProductName", u"A"_s}}));
    EXPECT_EQ(r->FieldByName(u"Age1"_s)->AsInteger(), 1);
    EXPECT_EQ(r->FieldByName(u"Age2"_s)->AsInteger(), 2);
    EXPECT_EQ(r->FieldByName(u"Age6"_s)->AsInteger(), 4);
    EXPECT_EQ(r->FieldByName(u"Age7"_s)->AsInteger(), 8);
    // A band without goods stays null and is not written as 0.
    EXPECT_TRUE(r->FieldByName(u"Age3"_s)->IsNull());
    EXPECT_EQ(r->FieldByName(u"AgeSum"_s)->AsInteger(), 15);
    // Weighted by quantity: 30×1 + 31×2 + 180×4 + 181×8 = 2260, divided by 15 pieces and kept to
    // one decimal.
    EXPECT_DOUBLE_EQ(r->FieldByName(u"PeriodAvg"_s)->AsFloat(), 150.7); // 2260 / 15 = 150.67
    ASSERT_TRUE(LocateRow(r, {{u"ShopProductName", u"B"_s}}));
    EXPECT_EQ(r->FieldByName(u"Age1"_s)->AsInteger(), 16); // after today: the first bucket
    TClientDataSet* chart = age.CdsChart();
    int total = 0;
    for (chart->First(); !chart->Eof(); chart->Next())
        total += chart->FieldByName(u"Quantity"_s)->AsInteger();
    // The chart has a row for each of the seven bands, though only four hold goods. The total is
    // 15 pieces of A and 16 of B.
    EXPECT_EQ(chart->RecordCount(), 7);
    EXPECT_EQ(total, 31);
    // The footer sums every band and the 合计 column, which is their total.
    int bands = 0;
    for (int b = 1; b <= 7; ++b)
        bands += age.Grid()->SumValueAsInteger(u"Age"_s + QString::number(b));
    EXPECT_EQ(bands, 31);
    EXPECT_EQ(age.Grid()->SumValueAsInteger(u"AgeSum"_s), 31);
    chart->First();
    EXPECT_EQ(chart->FieldByName(u"Period"_s)->AsString(), u"库存数量|0-30天"_s);

    // The batch page: head-office batches without a shop in-date; red from the ceiling on.
    dm->CdsIn()->First();
    dm->CdsIn()->Edit();
    // Only the first batch, 30 days old, gets a ceiling. The older ones have none, which the last
    // check of this test relies on.
    dm->CdsIn()->FieldByName(u"HighPeriod"_s)->setAsInteger(30);
    dm->CdsIn()->Post();
    TFrameStockDetail detail(nullptr);
    detail.SetDmStock(centre.DmStock());
    TClientDataSet* d = detail.CdsResult();
    ASSERT_TRUE(LocateRow(d, {{u"FirstInPeriod", u"30"_s}}));
    // FillBatches wrote today's date here, so the page itself leaves out the shop in-date for head
    // office.
    EXPECT_TRUE(d->FieldByName(u"InBillDate"_s)->IsNull());
    EXPECT_TRUE(d->FieldByName(u"Period"_s)->IsNull());
    EXPECT_EQ(d->FieldByName(u"FirstInRemainPrice"_s)->AsCurrency(), Currency::fromInt(10));
    EXPECT_EQ(TReportsTest::RowColour(&detail), QColor(Qt::red)); // at its ceiling
    detail.LabelLessLowQuantityClick();
    // The colour and the filter differ at the edge: 30 days against a ceiling of 30 is red but not
    // kept. The batches of 31, 180 and 181 days have no ceiling and are left out as well.
    EXPECT_EQ(detail.CdsResult()->RecordCount(), 0); // not past it
}

// "总部库龄大于库龄警戒线" keeps the batches past a ceiling their product has: a product without
// one (0, as the server answers it) has none past it, however old; each page exports under its
// own name.
TEST_F(StockReport, OnlyBatchesPastARealCeilingAreKeptAndEachPageExportsUnderItsName) {
    InstallExcelHooks(*Global);
    TFrameStockCenter centre(nullptr);
    TDmStock* dm = centre.DmStock()->DmStock();
    const QDate today = Global->RapidServerTime().date();
    // One batch for each case: no ceiling, one day past it, exactly at it, well under it, and one
    // in transit so that the transit page has a row to export.
    FillBatches(*dm, today,
                {{u"总部", u"总仓", u"无警戒线", 1, 10, 10, 400, 0, true},
                 {u"步行街店", u"店仓", u"超过警戒线", 2, 10, 10, 31, 5},
                 {u"步行街店", u"店仓", u"等于警戒线", 3, 10, 10, 30, 5},
                 {u"总部", u"总仓", u"未到警戒线", 4, 10, 10, 10, 0, true},
                 {u"步行街店", nullptr, u"在途", 5, 10, 10, 3, 0}});
    const std::pair<const char16_t*, int> ceilings[] = {
        {u"无警戒线", 0}, {u"超过警戒线", 30}, {u"等于警戒线", 30}, {u"未到警戒线", 30}};
    TClientDataSet* in = dm->CdsIn();
    for (const auto& [product, high] : ceilings) {
        ASSERT_TRUE(LocateRow(in, {{u"ShopProductName", QString::fromUtf16(product)}}));
        // Edits the row LocateRow stopped on, so the lookup and the edit must stay together.
        in->Edit();
        in->FieldByName(u"HighPeriod"_s)->setAsInteger(high);
        in->Post();
    }
    TFrameStockDetail detail(nullptr);
    detail.SetDmStock(centre.DmStock());
    detail.LabelLessLowQuantityClick();
    // 31 days against 30 is kept, 30 against 30 and 10 against 30 are not, and 400 days against 0
    // is not, because 0 counts as no ceiling.
    EXPECT_EQ(Values(detail.CdsResult(), u"ShopProductName"_s), QSet<QString>{u"超过警戒线"_s});
    // The footer follows the filtered rows: 2 pieces, not the 10 of the four depot batches.
    EXPECT_EQ(detail.Grid()->SumValueAsInteger(u"InRemainQuantity"_s), 2);

    TFrameStockOnway onWay(nullptr);
    onWay.SetDmStock(centre.DmStock());
    TFrameStockAge age(nullptr);
    age.SetDmStock(centre.DmStock());
    const std::pair<TFrameReportPage*, QString> pages[] = {
        {&detail, u"库存明细"_s}, {&onWay, u"在途明细"_s}, {&age, u"库龄"_s}};
    for (const auto& [page, name] : pages) {
        QString proposed;
        // The handler holds a reference to proposed, which ends with this pass of the loop. It is
        // therefore cleared below, before the variable goes out of scope.
        Dialogs = [&proposed](QDialog& d) {
            auto* form = qobject_cast<TFormExportData*>(&d);
            // Any other dialog is turned away and leaves proposed empty, so the name check below
            // fails.
            if (!form) return int(QDialog::Rejected);
            // Runs before the name is read, so that whatever it fills into the form is already
            // there.
            form->FormShow();
            proposed = Child<QLineEdit>(form, "EditFileName")->text();
            // The test needs just the proposed name, so the export is declined once that has been
            // read.
            return int(QDialog::Rejected);
        };
        Child<QToolButton>(page, "ToolButtonExport")->click();
        Dialogs = nullptr;
        EXPECT_EQ(Errors, QStringList()) << name.toStdString();
        EXPECT_EQ(proposed, name);
    }
}
