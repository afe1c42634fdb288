// The report-centre base on the sales report, against the stand-in server with a month of the demo
// company's bills: the condition rules, the shops a user may pick, the summary's sums and rates,
// the detail's lines, the customer flow, statistics presets and the pivot's values by right.

#include "tests/erp/reports/ReportsFixture.h"

#include "core/DmErpPermission.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/FormMultiSelectAddressBook.h"
#include "erp/reports/DmSales.h"
#include "erp/reports/FrameSalesCenter.h"
#include "erp/reports/FrameSalesCustomFlow.h"
#include "erp/reports/FrameSalesDetail.h"
#include "erp/reports/FrameSalesSum.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "tests/support/Widgets.h"
#include "toolkit/DatasetToExcel.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FormExportData.h"
#include "toolkit/FrameCustomDataSum.h"
#include "toolkit/FrameTwoDimData.h"
#include "toolkit/PersonalSettings.h"
#include "toolkit/SumDBGrid.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QTabWidget>
#include <QToolButton>

#include <map>

using namespace kvo::test;

// Checks the sales report from the condition dialog down to the exported sheet. Some tests query
// the demo's month of bills and compare the pages with sums taken from the lines or from the
// server's own tables; others fill a TDmSales by hand with FillLines and hand it to a single page,
// so that rounding and empty values can be worked out exactly. A centre needs its shops before its
// query, and the statistics and pivot tabs need the detail tab shown first. Tests that change the
// user do so before building the centre they examine, because signing in replaces Global.
class SalesReport : public TReportsTest {
protected:
    // A centre that queried the last Days of every shop.
    std::unique_ptr<TFrameSalesCenter> QueriedCentre(int Days = 30) {
        auto centre = std::make_unique<TFrameSalesCenter>(nullptr);
        // The shops are set before the query, which reports on them. The row set is a temporary
        // that is freed when this statement ends, so the centre can read it only during the call.
        centre->NodeSelected(Shops().get());
        centre->InnerQuery(LastDays(Days));
        return centre;
    }
    // Every enabled shop of the company as the picker hands them over.
    std::unique_ptr<TClientDataSet> Shops() {
        auto rows = std::make_unique<TClientDataSet>();
        rows->setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(Global->LoginId(), u"下属门店"_s,
                                                                        u"State = '启用'"_s, QString()))
                          .toByteArray());
        return rows;
    }
    static QString Personal(TDmGlobal& g, const QString& app, const QString& key) {
        // Reads back what is stored on the server for the signed-in user, so a test sees what was
        // really saved and not what a page holds.
        return g.RIOErpWeb()->GetPersonal(g.LoginId(), app, key);
    }
};

namespace {

// Lines put straight into a sales module (the pages compute only from its rows).
struct TLine {
    const char16_t* type;
    const char16_t* code;
    int quantity;
    // Totals of the whole line, not unit prices. Returns are entered with negative quantity and
    // totals, as in {-1, -90, -90, -100}.
    int firstIn, in, out;
};
void FillLines(TDmSales& dm, std::initializer_list<TLine> lines) {
    TClientDataSet* ds = dm.CdsSalesStock();
    // Creates the empty set locally from its fields; no query is sent to the server.
    ds->CreateDataSet();
    int serial = 0;
    for (const TLine& l : lines) {
        ds->Append();
        ds->FieldByName(u"BillType"_s)->setAsString(QString::fromUtf16(l.type));
        // Every line gets a number of its own, X-1, X-2 and so on, so each counts as a separate
        // bill.
        ds->FieldByName(u"SerialNo"_s)->setAsString(u"X-%1"_s.arg(++serial));
        ds->FieldByName(u"BillDate"_s)->setAsDate(QDate(2024, 3, 1));
        ds->FieldByName(u"ProductCode"_s)->setAsString(QString::fromUtf16(l.code));
        ds->FieldByName(u"ShopProductName"_s)->setAsString(u"商品 "_s + QString::fromUtf16(l.code));
        ds->FieldByName(u"ProductType"_s)->setAsString(u"手机"_s);
        ds->FieldByName(u"Quantity"_s)->setAsInteger(l.quantity);
        ds->FieldByName(u"FirstInTotal"_s)->setAsCurrency(Currency::fromInt(l.firstIn));
        ds->FieldByName(u"InTotal"_s)->setAsCurrency(Currency::fromInt(l.in));
        ds->FieldByName(u"OutTotal"_s)->setAsCurrency(Currency::fromInt(l.out));
        ds->Post();
    }
}

bool Locate(TClientDataSet* ds, const QString& field, const QString& value) {
    // Stops on the first match and leaves the cursor there for the reads that follow; a miss
    // leaves it at the end.
    for (ds->First(); !ds->Eof(); ds->Next())
        if (ds->FieldByName(field)->AsString() == value) return true;
    return false;
}

} // namespace

TEST_F(SalesReport, FirstQueryReportsTodayOfTheOwnShopAndTheRangeIsAtMostAYear) {
    TFrameSalesCenter centre(nullptr);
    const QDate today = Global->RapidServerTime().date();
    // The condition shown to the user has unpadded months and days, unlike the yyyy-MM-dd form
    // checked in the query text below.
    const QString t = today.toString(u"yyyy-M-d"_s);
    EXPECT_EQ(centre.UserFilter(), u"(BillDate >= '%1') and (BillDate <= '%1')"_s.arg(t));
    EXPECT_EQ(centre.NodeId(), Global->NodeId());
    EXPECT_TRUE(centre.PageControl()->isHidden());

    // 获取报表 accepted unchanged: today's lines of the own shop, the first tab built.
    AcceptConditions();
    // The button opens the condition dialog, so the answer to it had to be installed first.
    centre.ButtonOkClick();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    // The shop condition comes first, then the date range, each in its own brackets.
    EXPECT_TRUE(
        centre.QueryText().startsWith(u"((NodeId = '%1')) and ((BillDate >= '"_s.arg(Global->NodeId())))
        << centre.QueryText().toStdString();
    EXPECT_TRUE(centre.QueryText().contains(today.toString(u"yyyy-MM-dd"_s)));
    EXPECT_FALSE(centre.PageControl()->isHidden());
    EXPECT_EQ(centre.PageControl()->currentIndex(), 0);
    // Pages are built when first shown: the query makes the summary, and the detail is still
    // missing.
    EXPECT_NE(qobject_cast<TFrameSalesSum*>(centre.Page(u"TabSheetSum"_s)), nullptr);
    EXPECT_EQ(centre.Page(u"TabSheetDetail"_s), nullptr);

    // The limit is 366 days between the two dates. 2016 is a leap year, so its range just fits,
    // while 2017-01-01 to 2018-01-03 is 367 days and is refused. A reversed range gives a negative
    // distance and passes.
    struct Case {
        const char16_t* filter;
        const char16_t* error;
    } cases[] = {
        {u"(BillDate >= '2016-01-01') and (BillDate <= '2017-01-01')", u"<no error>"}, // 366 days
        {u"(BillDate >= '2017-01-01') and (BillDate <= '2018-01-03')",
         u"开始日期和结束日期之间不能超过一年。"},
        {u"(BillDate >= '2017-3-1') and (BillDate <= '2017-1-1')", u"<no error>"}, // the user's to send
        {u"(BillDate <= '2017-01-01')", u"查询条件欠缺开始日期"},
        {u"(BillDate >= '2017-01-01') and (Note like '%a%')", u"查询条件欠缺结束日期"},
    };
    // All cases run on the same centre, so a refused condition must not keep the next one from
    // being accepted.
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { centre.InnerQuery(QString::fromUtf16(c.filter)); }),
                  QString::fromUtf16(c.error))
            << QString::fromUtf16(c.filter).toStdString();

    // Nothing ticked in the picker: no shop, and 获取报表 says so.
    Dialogs = [](QDialog& d) {
        // The cast to a reference throws if another dialog appears, so the test cannot answer the
        // wrong one unnoticed.
        auto& picker = dynamic_cast<TFormMultiSelectAddressBook&>(d);
        picker.UnCheckAll();
        picker.BitBtnOkClick();
        return picker.result();
    };
    centre.ButtonSelectNodeClick();
    // Clearing the selection also hides the pages that the earlier queries had filled.
    EXPECT_TRUE(centre.NodeId().isEmpty());
    EXPECT_TRUE(centre.PageControl()->isHidden());
    EXPECT_EQ(ErrorOf([&] { centre.ButtonOkClick(); }), u"请选择门店"_s);
}

TEST_F(SalesReport, AShopUserPicksOnlyHisShopsAndReadsOnlyTheirLines) {
    // Taken under the first login for comparison. This centre is gone at the end of the statement,
    // before the sign-in below replaces Global.
    const QStringList all = TFrameSalesCenter(nullptr).PickableShops();
    EXPECT_GE(all.size(), 2);
    EXPECT_TRUE(all.contains(WalkNodeId));
    SignInAs(dc::ShopAssistant, ShopPassword);
    TFrameSalesCenter centre(nullptr);
    EXPECT_EQ(centre.PickableShops(), QStringList{WalkNodeId});
    // The server keeps to his shops whatever shops the condition names.
    centre.NodeSelected(Shops().get());
    centre.InnerQuery(LastDays(30));
    // Read from the module itself, so the check is on what the server answered and not on what a
    // page chose to show.
    TClientDataSet* lines = centre.DmSales()->CdsSalesStock();
    ASSERT_GT(lines->RecordCount(), 0);
    for (lines->First(); !lines->Eof(); lines->Next())
        ASSERT_EQ(lines->FieldByName(u"NodeId"_s)->AsString(), WalkNodeId);
    // Without 查看 on 成本价 and 考核价 the figures are not answered, nor offered by the pivot.
    EXPECT_FALSE(Global->DmErpPermission()->CheckPermission(u"成本价"_s, u"查看"_s, QString(), false));
    // The loop above ended behind the last line, so the cursor is put back on a row before its
    // fields are read.
    lines->First();
    EXPECT_TRUE(lines->FieldByName(u"FirstInTotal"_s)->IsNull());
    EXPECT_TRUE(lines->FieldByName(u"InProfitTotal"_s)->IsNull());
    // Only cost and assessment figures are withheld; the sales amount stays readable.
    EXPECT_FALSE(lines->FieldByName(u"OutTotal"_s)->IsNull());
    // Besides checking the mask, showing the detail makes the pivot below available.
    centre.ShowTab(u"TabSheetDetail"_s);
    auto* detail = qobject_cast<TFrameSalesDetail*>(centre.Page(u"TabSheetDetail"_s));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->CdsResult()->FieldByName(u"FirstInTotal"_s)->DisplayFormat(), u"*"_s);
    centre.ShowTab(u"TabSheetTwoDim"_s);
    auto* pivot = qobject_cast<TFrameTwoDimData*>(centre.Page(u"TabSheetTwoDim"_s));
    ASSERT_NE(pivot, nullptr);
    QStringList values;
    for (int i = 0; i < Child<QComboBox>(pivot, "ComboBoxValue")->count(); ++i)
        values << Child<QComboBox>(pivot, "ComboBoxValue")->itemText(i);
    // The administrator is offered six values; without the two rights only quantity and sales
    // amount remain.
    EXPECT_EQ(values, (QStringList{u"数量"_s, u"销售金额"_s}));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

// The report's own right reads its lines with their members, without the member right; without
// the report's right the server answers no line.
TEST_F(SalesReport, TheReportsRightReadsItsMembersAndNoRightReadsNoLine) {
    // The old row is deleted before another is written, so a user never ends up with two rows for
    // one module.
    const auto rightOf = [&](const QString& module, bool held) {
        (*Server)->db().exec(u"DELETE FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ? AND "
                             "ModuleName = ?"_s,
                             {dc::CompanyCode, dc::ShopAssistant, module});
        if (held)
            (*Server)->db().exec(
                u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
                "VALUES (?, ?, ?, 1)"_s,
                {dc::CompanyCode, dc::ShopAssistant, module});
    };
    // Removed before the sign-in, so the session starts without the member right.
    rightOf(u"会员"_s, false);
    SignInAs(dc::ShopAssistant, ShopPassword);
    {
        // The inner block destroys the centre before the report's right is taken away.
        TFrameSalesCenter centre(nullptr);
        // No shops are picked here, so the query runs on the user's own shop, which is the
        // centre's initial choice.
        centre.InnerQuery(LastDays(30));
        ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
        TClientDataSet* lines = centre.DmSales()->CdsSalesStock();
        int members = 0;
        // Retail sales without a member have no mobile number, so the lines are counted and one
        // with a number is enough.
        for (lines->First(); !lines->Eof(); lines->Next())
            members += lines->FieldByName(u"Mobile"_s)->AsString().isEmpty() ? 0 : 1;
        EXPECT_GT(members, 0) << "the lines name their members";
        centre.ShowTab(u"TabSheetDetail"_s);
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    }
    // There is no new sign-in after this: the running session must lose access as soon as its row
    // is gone. A fresh module is used so that no earlier lines are at hand.
    rightOf(u"销售报表"_s, false);
    TDmSales dm(Global.get());
    EXPECT_EQ(ErrorOf([&] { dm.Open(LastDays(30)); }), u"没有销售报表的权限"_s);
}

TEST_F(SalesReport, TheSummaryKeepsReturnsApartAsAbsoluteValuesAndTheDetailDrawsThemInFuchsia) {
    auto centre = QueriedCentre();
    TClientDataSet* lines = centre->DmSales()->CdsSalesStock();
    // What the summary must hold, summed here from the lines.
    int retailReturned = 0;
    Currency net;
    for (lines->First(); !lines->Eof(); lines->Next()) {
        const QString type = lines->FieldByName(u"BillType"_s)->AsString();
        // Return lines carry negative quantities, so the absolute value gives the figure the
        // summary should show.
        if (type == u"零售退货入库单")
            retailReturned += std::abs(lines->FieldByName(u"Quantity"_s)->AsInteger());
        // Returns are negative here as well, so the plain sum over all lines is already net of
        // them.
        net += lines->FieldByName(u"OutTotal"_s)->AsCurrency();
    }
    // With no return in the data the comparison of the two counts would prove nothing.
    ASSERT_GT(retailReturned, 0) << "the demo month has retail returns";
    auto* sum = qobject_cast<TFrameSalesSum*>(centre->Page(u"TabSheetSum"_s));
    ASSERT_NE(sum, nullptr);
    TClientDataSet* products = sum->CdsResult();
    int returned = 0;
    Currency sumOut;
    // The summary has a row per product, so its columns are added up to compare with totals over
    // all lines. A returned piece raises RetailRtnQuantity by 1 and lowers SumOutTotal by its
    // amount.
    for (products->First(); !products->Eof(); products->Next()) {
        for (const char16_t* f : {u"BatchRtnQuantity", u"RetailRtnQuantity", u"RetailRtnOutTotal"})
            EXPECT_GE(products->FieldByName(QString::fromUtf16(f))->AsFloat(), 0.0);
        returned += products->FieldByName(u"RetailRtnQuantity"_s)->AsInteger();
        sumOut += products->FieldByName(u"SumOutTotal"_s)->AsCurrency();
    }
    EXPECT_EQ(returned, retailReturned);
    EXPECT_EQ(sumOut, net);

    centre->ShowTab(u"TabSheetDetail"_s);
    auto* detail = qobject_cast<TFrameSalesDetail*>(centre->Page(u"TabSheetDetail"_s));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->CdsResult()->RecordCount(), lines->RecordCount());
    // Moves the detail to a bill of the given kind and draws that row. EXPECT is used because
    // ASSERT cannot stand in a lambda that returns a value.
    const auto colourOf = [&](const QString& type) {
        EXPECT_TRUE(Locate(detail->CdsResult(), u"BillType"_s, type)) << type.toStdString();
        return RowColour(detail);
    };
    EXPECT_EQ(colourOf(u"零售退货入库单"_s), QColor(Qt::magenta));
    // Black is the colour RowColour sets beforehand, so it means the page left the row as it was.
    EXPECT_EQ(colourOf(u"零售出库单"_s), QColor(Qt::black));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(SalesReport, MarginsRoundHalfToEvenAndProductsWithoutSalesKeepEmptyAmounts) {
    TDmSales dm(Global.get());
    // 49 on 400 is 12.25 %, shown 12.20%; 51 on 400 is 12.75 %, shown 12.80%.
    FillLines(dm, {{u"零售出库单", u"P1", 2, 351, 349, 400},
                   {u"批发出库单", u"P2", 1, 90, 90, 100},
                   {u"批发退货入库单", u"P2", -1, -90, -90, -100},
                   {u"采购入库单", u"P3", 5, 50, 50, 0}});
    TFrameSalesSum page(nullptr);
    // The page computes from the module's rows when it receives the module, so they must be filled
    // before this call.
    page.SetDmSales(&dm);
    TClientDataSet* r = page.CdsResult();
    // Four lines give three rows, because the sale and the return of P2 fall together.
    ASSERT_EQ(r->RecordCount(), 3);
    ASSERT_TRUE(Locate(r, u"ProductCode"_s, u"P1"_s));
    // 400 - 351 = 49, and 49 / 400 is 12.25 %, exactly halfway. Half to even gives 12.2 where
    // ordinary rounding would give 12.3. The second rate, (400 - 349) / 400 = 12.75 %, becomes
    // 12.8 either way, so only the first tells the two rules apart.
    EXPECT_DOUBLE_EQ(r->FieldByName(u"FirstInProfitRate"_s)->AsFloat(), 12.2);
    EXPECT_EQ(r->FieldByName(u"FirstInProfitRate"_s)->DisplayText(), u"12.20%"_s);
    EXPECT_EQ(r->FieldByName(u"InProfitRate"_s)->DisplayText(), u"12.80%"_s);
    EXPECT_EQ(r->FieldByName(u"RetailQuantity"_s)->AsInteger(), 2);
    // Sold and taken back alike: nothing sold in sum, no rate; the return counts positive.
    ASSERT_TRUE(Locate(r, u"ProductCode"_s, u"P2"_s));
    EXPECT_EQ(r->FieldByName(u"BatchRtnQuantity"_s)->AsInteger(), 1);
    EXPECT_EQ(r->FieldByName(u"BatchRtnOutTotal"_s)->AsCurrency(), Currency::fromInt(100));
    // 100 - 100 is a real zero, not an empty value. A rate on it would divide by zero, so the rate
    // stays null.
    EXPECT_EQ(r->FieldByName(u"SumOutTotal"_s)->AsCurrency(), Currency());
    EXPECT_TRUE(r->FieldByName(u"FirstInProfitRate"_s)->IsNull());
    // A product with only lines of other kinds is listed, every amount empty.
    ASSERT_TRUE(Locate(r, u"ProductCode"_s, u"P3"_s));
    // P3 has only a purchase line. Its empty fields differ from the zero of P2: nothing was sold,
    // as against sold and taken back.
    for (const char16_t* f : {u"BatchQuantity", u"RetailOutTotal", u"SumOutTotal", u"InProfitRate"})
        EXPECT_TRUE(r->FieldByName(QString::fromUtf16(f))->IsNull()) << QString::fromUtf16(f).toStdString();
}

TEST_F(SalesReport, TheDetailNamesTheCustomerOnABillsFirstLineAndLeavesAPeriodWithoutInDateEmpty) {
    // A retail bill of the demo without member, made out to "散客", given a second line here.
    const QStringList bills =
        ServerColumn(u"SELECT SerialNo || '|' || substr(BillDate, 1, 10) FROM Retail WHERE CompanyCode = ? "
                     "AND BillType = '零售出库单' AND MemberId IS NULL ORDER BY SerialNo LIMIT 1"_s,
                     {dc::CompanyCode});
    // Number and date come joined by a bar because ServerColumn returns only the first column. A
    // real bill is needed: the lines built below name no customer, so the page has to find the
    // name through the number.
    ASSERT_EQ(bills.size(), 1);
    const QString serial = bills[0].section(u'|', 0, 0);
    const QDate day = QDate::fromString(bills[0].section(u'|', 1, 1), u"yyyy-MM-dd"_s);
    TDmSales dm(Global.get());
    TClientDataSet* ds = dm.CdsSalesStock();
    ds->CreateDataSet();
    // Both lines carry the same number and so form one bill. Only the first has an arrival date,
    // three days before the sale.
    for (int line = 0; line < 2; ++line) {
        ds->Append();
        ds->FieldByName(u"BillType"_s)->setAsString(u"零售出库单"_s);
        ds->FieldByName(u"SerialNo"_s)->setAsString(serial);
        ds->FieldByName(u"BillDate"_s)->setAsDate(day);
        ds->FieldByName(u"ProductCode"_s)->setAsString(u"P%1"_s.arg(line));
        if (line == 0) ds->FieldByName(u"InBillDate"_s)->setAsDate(day.addDays(-3));
        ds->Post();
    }
    TFrameSalesDetail page(nullptr);
    page.SetDmSales(&dm);
    TClientDataSet* r = page.CdsResult();
    ASSERT_TRUE(Locate(r, u"ProductCode"_s, u"P0"_s));
    // The name stands on the bill's first line only; the second line, P1, leaves it blank.
    EXPECT_EQ(r->FieldByName(u"MemberName"_s)->AsString(), u"散客"_s);
    // The period is the bill date minus the arrival date, 3 days. The unit is added by the display
    // and is not part of the stored number.
    EXPECT_EQ(r->FieldByName(u"SalePeriod"_s)->AsInteger(), 3);
    EXPECT_EQ(r->FieldByName(u"SalePeriod"_s)->DisplayText(), u"3 天"_s);
    ASSERT_TRUE(Locate(r, u"ProductCode"_s, u"P1"_s));
    EXPECT_TRUE(r->FieldByName(u"MemberName"_s)->AsString().isEmpty());
    // Null, because a 0 would read as sold on the day it arrived.
    EXPECT_TRUE(r->FieldByName(u"SalePeriod"_s)->IsNull());
    EXPECT_TRUE(r->FieldByName(u"FirstSalePeriod"_s)->IsNull());
}

TEST_F(SalesReport, CustomerFlowCountsEachRetailBillOncePerDayAndMinute) {
    auto centre = QueriedCentre();
    // Unlike statistics and pivot, this tab opens without the detail having been shown.
    centre->ShowTab(u"TabSheetCustomFlow"_s);
    auto* flow = qobject_cast<TFrameSalesCustomFlow*>(centre->Page(u"TabSheetCustomFlow"_s));
    ASSERT_NE(flow, nullptr);
    // The retail bills of the demo month, counted from the server's own tables.
    const QDate today = Global->RapidServerTime().date();
    // Sales take their time from the outgoing stock lines, returns from the incoming ones.
    // Grouping by number with the earliest time gives one row per bill however many lines it has.
    // UNION ALL keeps equal rows, so two bills of the same day and minute are not merged into one.
    const QStringList rows = ServerColumn(
        u"SELECT r.BillDate || '|' || strftime('%H:%M', MIN(o.AppendTime)) FROM Retail r "
        "JOIN StockOut o ON o.CompanyCode = r.CompanyCode AND o.OutSerialNo = r.SerialNo "
        "WHERE r.CompanyCode = ? AND r.BillType = '零售出库单' AND r.BillDate >= ? GROUP BY r.SerialNo "
        "UNION ALL SELECT r.BillDate || '|' || strftime('%H:%M', MIN(i.AppendTime)) FROM Retail r "
        "JOIN StockIn i ON i.CompanyCode = r.CompanyCode AND i.InSerialNo = r.SerialNo "
        "WHERE r.CompanyCode = ? AND r.BillType = '零售退货入库单' AND r.BillDate >= ? GROUP BY r.SerialNo"_s,
        {dc::CompanyCode, today.addDays(-30).toString(u"yyyy-MM-dd"_s), dc::CompanyCode,
         today.addDays(-30).toString(u"yyyy-MM-dd"_s)});
    ASSERT_GT(rows.size(), 30);
    // The maps sort by key and so give the expected order of the points. Days are keyed by date,
    // not by label, because as text 10月1日 would come before 9月1日.
    std::map<QDate, int> perDay;
    std::map<QString, int> perMinute;
    for (const QString& row : rows) {
        ++perDay[QDate::fromString(row.section(u'|', 0, 0).left(10), u"yyyy-MM-dd"_s)];
        // Minutes are gathered over all days: two bills at 10:05 on different dates make one point
        // of 2.
        ++perMinute[row.section(u'|', 1, 1)];
    }
    // The first list starts empty and is filled below with labels; the second is built straight
    // from the map.
    TFrameSalesCustomFlow::TPoints days, minutes(perMinute.begin(), perMinute.end());
    for (const auto& [day, n] : perDay)
        days.emplace_back(u"%1月%2日"_s.arg(day.month()).arg(day.day()), n);
    // The comparison covers order and labels too. A day without a bill is missing from the
    // expected list, so the page may not add a zero for it.
    EXPECT_EQ(flow->BillDatePoints(), days);
    EXPECT_EQ(flow->AppendTimePoints(), minutes);
}

TEST_F(SalesReport, StatisticsAndPivotNeedTheDetailAndPresetsAreWrittenOnlyOverNothingOrTheLastOne) {
    auto centre = QueriedCentre();
    // After the query only the summary is built. Both tabs work on the detail's rows and must
    // refuse until these are there.
    EXPECT_EQ(ErrorOf([&] { centre->ShowTab(u"TabSheetCustomSum"_s); }),
              u"请先切换到明细页面，获取明细数据"_s);
    EXPECT_EQ(ErrorOf([&] { centre->ShowTab(u"TabSheetTwoDim"_s); }), u"请先切换到明细页面，获取明细数据"_s);
    // Something to know, not a fault: the handler shows it as a notice, not as an error.
    EXPECT_THROW(centre->ShowTab(u"TabSheetCustomSum"_s), ENotice);
    EXPECT_THROW(centre->ShowTab(u"TabSheetTwoDim"_s), ENotice);
    centre->ShowTab(u"TabSheetDetail"_s);

    // The names of the ready-made statistics, joined by commas as the shortcut list is stored.
    const QString names =
        u"门店汇总,下游批发商汇总,商品品牌汇总,商品类别汇总,商品全称汇总,经手人汇总,单据日期汇总,区域汇总"_s;
    // A list of the user's own is kept. An entry holding only the last statistics, or nothing at
    // all, is replaced by the ready-made names.
    for (const auto& [stored, kept] :
         {std::pair{u"我的统计"_s, true}, {u"上一次"_s, false}, {QString(), false}}) {
        // Stored anew in each round, since the round before may have replaced it. The tab is
        // already built by the second round, so the list must be checked on every visit.
        Global->RIOErpWeb()->SetPersonal(Global->LoginId(), u"SumShortcut"_s, u"销售报表"_s, stored);
        centre->ShowTab(u"TabSheetCustomSum"_s);
        EXPECT_EQ(Personal(*Global, u"SumShortcut"_s, u"销售报表"_s), kept ? stored : names)
            << stored.toStdString();
    }
    // A preset's content lies under the report's name, a dot and the preset's name. It holds the
    // grouping field and the summed columns, then the chart settings after the semicolon.
    EXPECT_EQ(
        Personal(*Global, u"SumShortcut"_s, u"销售报表.门店汇总"_s),
        u"门店,数量(合计),成本金额(合计),考核金额(合计),销售金额(合计),成本毛利金额(合计),考核毛利金额(合计);"
        "饼型图,,"_s);
    auto* stats = qobject_cast<TFrameCustomDataSum*>(centre->Page(u"TabSheetCustomSum"_s));
    ASSERT_NE(stats, nullptr);
    // The statistics use the detail page's own data set, not a copy, so the pointers are compared.
    EXPECT_EQ(stats->DataSet(), centre->DetailPage()->CdsResult());

    // The administrator sees every value; products down, shops across, quantities in the cells.
    centre->ShowTab(u"TabSheetTwoDim"_s);
    auto* pivot = qobject_cast<TFrameTwoDimData*>(centre->Page(u"TabSheetTwoDim"_s));
    ASSERT_NE(pivot, nullptr);
    EXPECT_EQ(Child<QComboBox>(pivot, "ComboBoxValue")->count(), 6);
    EXPECT_EQ(Child<QComboBox>(pivot, "ComboBoxRow")->count(), 15);
    EXPECT_EQ(pivot->RowFieldName(), u"ShopProductName"_s);
    // Rows are there without a call to Calculate, so showing the tab already computes the pivot.
    EXPECT_GT(pivot->CdsDest()->RecordCount(), 0);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(SalesReport, ASecondQueryWhileOneRunsIsIgnored) {
    // A module whose query asks the centre again before it answers.
    class TReentrant : public TDmSales {
    public:
        using TDmSales::TDmSales;
        // Null at first, because the centre takes the module in its constructor and so cannot
        // exist before it. It must be set before the first query, as Fetch uses it.
        TFrameReportCentre* Centre = nullptr;
        int Fetches = 0;

    protected:
        QVariant Fetch(const QString& Filter) override {
            ++Fetches;
            // Only the first fetch asks again. Should the centre let the inner query through, the
            // count would reach 2 and the test would fail instead of recursing without end.
            if (Fetches == 1) Centre->InnerQuery(Filter);
            return TDmSales::Fetch(Filter);
        }
    };
    auto* module = new TReentrant(nullptr);
    TFrameReportCentre centre(nullptr, {.ReportName = u"销售报表"_s}, module);
    module->Centre = &centre;
    centre.InnerQuery(LastDays(1));
    // The inner call returned without fetching, and the outer query still ran to its end.
    EXPECT_EQ(module->Fetches, 1);
}

// The summary's rates go to the sheet as numbers in a percent format, in both file kinds, as the
// amounts beside them do: each row's rate and the sum line's rate of the sums.
TEST_F(SalesReport, ExportedRatesAreNumbersInAPercentFormat) {
    // The export button depends on these hooks, so they are installed before it is clicked.
    InstallExcelHooks(*Global);
    TDmSales dm(Global.get());
    // P1: 49 on 400 (12.20%), P2: 30 on 200 (15.00%); both: 79 on 600 (13.20%).
    FillLines(dm, {{u"零售出库单", u"P1", 2, 351, 349, 400},
                   {u"批发出库单", u"P2", 1, 170, 160, 200},
                   {u"采购入库单", u"P3", 5, 50, 50, 0}});
    TFrameSalesSum page(nullptr);
    page.SetDmSales(&dm);
    const QString dir = makeTempDir();
    Dialogs = [&](QDialog& d) {
        auto* form = qobject_cast<TFormExportData*>(&d);
        if (!form) return 0;
        // The handler stands in for showing the form, so FormShow is called by hand. The file name
        // is entered after it, so that nothing FormShow fills in can replace it.
        form->TargetFolder = dir;
        form->FormShow();
        Child<QLineEdit>(form, "EditFileName")->setText(u"汇总"_s);
        form->ButtonOkClick();
        return d.result();
    };
    Child<QToolButton>(&page, "ToolButtonExport")->click();
    // The handler refers to local variables and is dropped once the export is done.
    Dialogs = nullptr;
    ASSERT_EQ(Errors, QStringList());
    // The click wrote the .xls file; the .xlsx file is written here from the same grid without the
    // dialog, so both must show the same figures.
    TDatasetToExcel xlsx;
    xlsx.SumDBGrid = page.Grid();
    xlsx.FileName = dir + u"/汇总.xlsx"_s;
    xlsx.Execute();

    for (const QString& file : {u"汇总.xls"_s, u"汇总.xlsx"_s}) {
        SCOPED_TRACE(file.toStdString());
        auto book = TSpreadsheetWorkbook::open(dir + u'/' + file);
        const TSpreadsheetSheet& sheet = book->sheet(book->activeSheetIndex());
        // Rows and columns count from 1, so 0 can mean that a heading was not found. The headings
        // stand in row 1.
        int rateColumn = 0, codeColumn = 0, last = 1;
        for (int c = 1; c <= sheet.usedRange().lastColumn; ++c) {
            if (sheet.text(1, c) == u"成本毛利率") rateColumn = c;
            if (sheet.text(1, c) == u"商品编码") codeColumn = c;
        }
        ASSERT_GT(rateColumn, 0);
        ASSERT_GT(codeColumn, 0);
        // Walks down the first column to its last filled cell, which must belong to the sum line.
        while (!sheet.text(last + 1, 1).isEmpty())
            ++last;
        ASSERT_EQ(sheet.text(last, 1), u"合计"_s);
        // Cells hold fractions, so the page's 12.2 becomes 0.122 and the percent format shows it
        // as 12.20%. P3 is left out because it has no sales and no rate.
        const std::map<QString, double> rates{{u"P1"_s, 0.122}, {u"P2"_s, 0.15}};
        int seen = 0;
        // Type, value, format and shown text are checked separately, since a text cell reading
        // "12.20%" would look right and still be useless for calculation.
        const auto expectRate = [&](int row, double value, const QString& shown) {
            EXPECT_EQ(sheet.cellType(row, rateColumn), TSpreadsheetCellType::Number) << row;
            EXPECT_NEAR(sheet.value(row, rateColumn).toDouble(), value, 1e-9) << row;
            EXPECT_TRUE(book->styles()
                            .style(sheet.style(row, rateColumn))
                            .numberFormat.value_or(QString())
                            .endsWith(u'%'))
                << row;
            EXPECT_EQ(sheet.text(row, rateColumn), shown) << row;
        };
        // Runs from below the headings to above the sum line. Rows without an expected rate are
        // passed over, and the count afterwards makes sure both products were met.
        for (int r = 2; r < last; ++r) {
            const auto rate = rates.find(sheet.text(r, codeColumn));
            if (rate == rates.end()) continue;
            ++seen;
            expectRate(r, rate->second, u"%1%"_s.arg(rate->second * 100, 0, 'f', 2));
        }
        EXPECT_EQ(seen, 2);
        // The rate comes from the sums: 351 + 170 = 521 cost on 600 sold leaves 79, and 79 / 600 =
        // 13.17 % rounds to 13.2. Averaging the two rates would give 13.6. The cost of P3's
        // purchase must not enter.
        expectRate(last, 0.132, u"13.20%"_s);
    }
}
