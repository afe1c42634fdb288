// The operations brief against the stand-in server with a month and more of the demo company's
// history: the panels laid out by the user's rights, each filled from its server-side sums.

#include "tests/erp/masterdata/MasterDataFixture.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/BriefCharts.h"
#include "erp/workspace/ErpPages.h"
#include "erp/workspace/FrameBriefHandler.h"
#include "erp/workspace/FrameBriefHighPeriodAlert.h"
#include "erp/workspace/FrameBriefLowQuantityAlert.h"
#include "erp/workspace/FrameBriefMember.h"
#include "erp/workspace/FrameBriefPerformNode.h"
#include "erp/workspace/FrameBriefProductBrand.h"
#include "erp/workspace/FrameBriefProductBrandAndName.h"
#include "erp/workspace/FrameBriefProductType.h"
#include "erp/workspace/FrameBriefTotalAndProfit.h"
#include "erp/workspace/FrameErpBriefReport.h"
#include "erp/workspace/FrameErpManager.h"
#include "platform/base/Currency.h"
#include "platform/base/DisplayFormat.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "server/ServerDb.h"
#include "tests/support/SalesLedger.h"
#include "tests/support/Widgets.h"
#include "toolkit/ChartParts.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QApplication>
#include <QChart>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QMap>
#include <QPieSeries>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplineSeries>
#include <QTabBar>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;
using namespace kvo::test;

class BriefReport : public TMasterDataTest {
protected:
    kvo::server::ServerOptions Options() const override {
        kvo::server::ServerOptions o = demoServerOptions();
        o.demoHistoryDays = 40;
        return o;
    }
    template <typename T> T* Panel(TFrameErpBriefReport& Page) {
        for (TFrameBriefPanel* p : Page.Panels())
            if (auto* t = dynamic_cast<T*>(p)) return t;
        return nullptr;
    }
    static QList<int> RowTops(TFrameErpBriefReport& Page) {
        QList<int> tops;
        for (TFrameBriefPanel* p : Page.Panels())
            if (!tops.contains(p->y())) tops << p->y();
        return tops;
    }
    static QStringList Column(TClientDataSet* ds, const QString& field) {
        QStringList out;
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldByName(field)->AsString();
        return out;
    }
};

// The board takes the window's width, whatever it is: two panels share a row (the members' ten
// columns three fifths of theirs beside the unfinished bills' two), one takes it whole, and
// nothing needs a sideways scroll bar.
TEST_F(BriefReport, ThePanelsShareTheWindowsWidth) {
    for (const int width : {1366 - 190, 1920 - 190}) {
        SCOPED_TRACE(width);
        TFrameErpBriefReport page(nullptr);
        page.resize(width, 620);
        page.show();
        page.Open();
        QApplication::processEvents();
        const auto* area = Child<QScrollArea>(&page, "ScrollBox1");
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
        const int room = area->viewport()->width();
        QMap<int, QList<QRect>> rows;
        for (TFrameBriefPanel* p : page.Panels())
            rows[p->y()] << p->geometry();
        ASSERT_EQ(rows.size(), 6);
        const auto* member = page.findChild<TFrameBriefMember*>();
        ASSERT_NE(member, nullptr);
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            const QList<QRect>& row = it.value();
            EXPECT_EQ(row.first().left(), 0);
            EXPECT_EQ(row.last().right(), room - 1);
            if (row.size() != 2) continue;
            if (it.key() == member->y()) {
                EXPECT_EQ(row.last().width(), (room - 20) * 2 / 5);
            } else {
                EXPECT_EQ(row.first().width(), row.last().width());
            }
        }
    }
}

TEST_F(BriefReport, MonthFilterRunsFromTheFirstToTheLastDay) {
    EXPECT_EQ(TFrameBriefPanel::MonthFilter(2017, 2, u"')"_s),
              u"(BillDate >= '2017-02-01') and  (BillDate <= '2017-02-28')"_s);
    EXPECT_EQ(TFrameBriefPanel::MonthFilter(2016, 12, u"') "_s),
              u"(BillDate >= '2016-12-01') and  (BillDate <= '2016-12-31') "_s);
}

TEST_F(BriefReport, ShowsItsTenPanelsFromTheDemoHistory) {
    // The history's open orders were made today; the purchase order is left waiting a week.
    (*Server)->db().exec(
        u"UPDATE B2BIndent SET BillDate = ? WHERE CompanyCode = ? AND BillType = '采购订单'"_s,
        {QDateTime(QDate::currentDate().addDays(-7), QTime()), dc::CompanyCode});
    TFrameErpBriefReport page(nullptr);
    page.resize(1366, 620);
    page.Open();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    ASSERT_EQ(page.Panels().size(), 10);
    EXPECT_EQ(RowTops(page), (QList<int>{20, 249, 495, 724, 990, 1256}));
    QStringList titles;
    for (TFrameBriefPanel* p : page.Panels())
        titles << p->Title();
    EXPECT_EQ(titles,
              (QStringList{u"缺货商品"_s, u"积压商品"_s, u"会员"_s, u"超过3天未完成单据"_s, u"门店绩效"_s,
                           u"每日销售汇总"_s, u"业务员业绩"_s, u"类别占比"_s, u"热销商品"_s, u"品牌占比"_s}));
    for (TFrameBriefPanel* p : page.Panels()) {
        SCOPED_TRACE(p->Title().toStdString());
        // What the history gives every panel but the salespeople's (the head office sells no
        // retail), the members' (nobody owes money) and the bills' first tab (the history leaves
        // only its last days' in/out bills unapproved).
        if (p->Title() == u"业务员业绩" || p->Title() == u"会员" || p->Title() == u"超过3天未完成单据")
            continue;
        EXPECT_GT(p->CdsResult()->RecordCount(), 0) << p->Title().toStdString();
    }

    // Unfinished for more than three days: the purchase order, counted by its kind.
    TFrameBriefPanel* bills = page.Panels().at(3);
    bills->TabSet1()->setCurrentIndex(2);
    EXPECT_EQ(bills->TabSet1()->tabText(2), u"订单单据"_s);
    EXPECT_EQ(Column(bills->CdsResult(), u"BillType"_s), QStringList{u"采购订单"_s});
    EXPECT_GT(bills->CdsResult()->FieldByName(u"Quantity"_s)->AsInteger(), 0);

    // Work orders unfinished for more than three days, counted as their kind; a finished one and
    // one taken in today are not.
    for (const auto& [serial, days, progress] :
         {std::tuple{u"CS-OLD-1"_s, -5, u"待检测"_s}, std::tuple{u"CS-OLD-2"_s, -9, u"维修中"_s},
          std::tuple{u"CS-DONE"_s, -9, u"已完成"_s}, std::tuple{u"CS-NEW"_s, 0, u"待检测"_s}})
        (*Server)->db().exec(
            u"INSERT INTO CSFromCustom (CompanyCode, SerialNo, BillType, NodeId, BillDate, "
            "ProductType, ProductBrand, ProductName, UniqueCode, Guarantee, ProcessMode, "
            "Progress, State) VALUES (?, ?, '售后工单', ?, ?, '手机', '苹果', 'iPhone', ?, '保内', "
            "'店内维修', ?, '已审核')"_s,
            {dc::CompanyCode, serial, dc::RootNodeId, QDateTime(QDate::currentDate().addDays(days), QTime()),
             serial, progress});
    Errors.clear();
    bills->TabSet1()->setCurrentIndex(4);
    EXPECT_EQ(bills->TabSet1()->tabText(4), u"售后单据"_s);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(Column(bills->CdsResult(), u"BillType"_s), QStringList{u"售后工单"_s});
    // The history's own work orders of every shop count beside them.
    kvo::server::Statement open((*Server)->db(),
                                u"SELECT COUNT(*) FROM CSFromCustom WHERE CompanyCode = ? AND "
                                "Progress <> '已完成' AND date(BillDate) <= ?"_s);
    open.bind(dc::CompanyCode).bind(QDate::currentDate().addDays(-3).toString(u"yyyy-MM-dd"_s));
    ASSERT_TRUE(open.next());
    EXPECT_GE(open.integer(0), 2);
    EXPECT_EQ(bills->CdsResult()->FieldByName(u"Quantity"_s)->AsInteger(), open.integer(0));

    // The safety lines are above the stock, and only stock above zero is compared.
    auto* low = Panel<TFrameBriefLowQuantityAlert>(page);
    for (low->CdsResult()->First(); !low->CdsResult()->Eof(); low->CdsResult()->Next())
        EXPECT_LT(low->CdsResult()->FieldByName(u"Quantity"_s)->AsInteger(),
                  low->CdsResult()->FieldByName(u"LowQuantity"_s)->AsInteger());

    // Targets: the rate is the finished share of the goal, to one decimal.
    TClientDataSet* targets = Panel<TFrameBriefPerformNode>(page)->CdsResult();
    for (targets->First(); !targets->Eof(); targets->Next()) {
        const Currency goal = targets->FieldByName(u"GoalTotal"_s)->AsCurrency();
        const Currency finish = targets->FieldByName(u"FinishTotal"_s)->AsCurrency();
        EXPECT_EQ(targets->FieldByName(u"RateTotal"_s)->AsCurrency(), RoundRate(finish * 100 / goal));
    }

    // The daily sums and the margin under the curves.
    auto* daily = Panel<TFrameBriefTotalAndProfit>(page);
    EXPECT_TRUE(daily->AverageText().startsWith(u"平均考核毛利率："_s));
    EXPECT_NE(daily->AverageText(), u"平均考核毛利率：0.0 %"_s);
    EXPECT_EQ(daily->Chart1()->series().size(), 2);
    const QStringList days = Column(daily->CdsResult(), u"Day"_s);
    for (int i = 1; i < days.size(); ++i)
        EXPECT_GT(days[i - 1].toInt(), days[i].toInt()) << "the newest day first, one row a day";

    // Shares: the grid lists every type, the pie at most four and "其它".
    TClientDataSet* types = Panel<TFrameBriefProductType>(page)->CdsResult();
    auto* pie = qobject_cast<QPieSeries*>(Panel<TFrameBriefProductType>(page)->Chart1()->series().value(0));
    ASSERT_NE(pie, nullptr);
    EXPECT_EQ(pie->count(), std::min(types->RecordCount(), 4) + (types->RecordCount() > 4 ? 1 : 0));
    // The model and brand panels' tabs are the month's types, the best selling first.
    auto* brand = Panel<TFrameBriefProductBrand>(page);
    ASSERT_GT(brand->TabSet1()->count(), 0);
    EXPECT_EQ(brand->TabSet1()->tabText(0), Column(types, u"ProductType"_s).first());

    // The best sellers' bars carry their names whole (beside them, the axis cut them to "…"), the
    // best on top: the axis lists from the bottom up.
    auto* hot = Panel<TFrameBriefProductBrandAndName>(page);
    QStringList best = Column(hot->CdsResult(), u"ProductBrandAndName"_s).mid(0, 6);
    ASSERT_FALSE(best.isEmpty());
    std::reverse(best.begin(), best.end());
    EXPECT_EQ(BarNames(hot->Chart1()), best);
}

TEST_F(BriefReport, SalespeopleAreTheShopsFiguresAndRightsDecideTheRows) {
    // The head office's salespeople are those of its sales of the month, its wholesale deliveries
    // among them, each with the assessed profit the ledger gives him.
    {
        const QDate today = QDate::currentDate();
        std::map<QString, Currency> people;
        for (const TSaleLine& l : SaleLines((*Server)->db(), dc::CompanyCode))
            if (l.node.compare(Global->NodeId(), Qt::CaseInsensitive) == 0 && l.day.year() == today.year() &&
                l.day.month() == today.month())
                people[l.handler] += l.profit;
        ASSERT_FALSE(people.empty()) << "the head office delivers wholesale this month";
        TFrameErpBriefReport office(nullptr);
        office.Open();
        TClientDataSet* rows = Panel<TFrameBriefHandler>(office)->CdsResult();
        ASSERT_EQ(rows->RecordCount(), int(people.size()));
        for (rows->First(); !rows->Eof(); rows->Next())
            EXPECT_EQ(rows->FieldByName(u"ProfitTotal"_s)->AsCurrency(),
                      people.at(rows->FieldByName(u"Handler"_s)->AsString()));
        QChart* chart = Panel<TFrameBriefHandler>(office)->Chart1();
        EXPECT_EQ(chart->series().size(), 1);
        EXPECT_EQ(NoDataNote(chart), QString());
    }
    // A shop assistant without the rights to view targets and the sales report: eight panels in
    // four rows, and his shop's salespeople.
    // He may see the assessed figures the salespeople are measured by.
    (*Server)->db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
                         "VALUES (?, ?, '考核价', 1)"_s,
                         {dc::CompanyCode, dc::ShopAssistant});
    for (const char* module : {"门店绩效考核", "销售报表"})
        (*Server)->db().exec(
            u"DELETE FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ? AND ModuleName = ?"_s,
            {dc::CompanyCode, dc::ShopAssistant, QString::fromUtf8(module)});
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    TFrameErpBriefReport page(nullptr);
    page.Open();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(page.Panels().size(), 8);
    EXPECT_EQ(RowTops(page), (QList<int>{20, 249, 495, 761}));
    TClientDataSet* handlers = Panel<TFrameBriefHandler>(page)->CdsResult();
    EXPECT_GT(handlers->RecordCount(), 0);
    double percent = 0;
    for (handlers->First(); !handlers->Eof(); handlers->Next())
        percent += handlers->FieldByName(u"Percent"_s)->AsFloat();
    EXPECT_NEAR(percent, 100.0, 0.5);
    QChart* chart = Panel<TFrameBriefHandler>(page)->Chart1();
    EXPECT_EQ(chart->series().size(), 1);
    EXPECT_EQ(NoDataNote(chart), QString());
    // The amounts' scale ticks whole numbers.
    auto* scale = qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal).value(0));
    ASSERT_NE(scale, nullptr);
    const double step = (scale->max() - scale->min()) / (scale->tickCount() - 1);
    EXPECT_GE(step, 1.0);
    EXPECT_DOUBLE_EQ(step, std::round(step));
    // Mass SMS needs its own right.
    EXPECT_TRUE(ErrorOf([&] {
                    Panel<TFrameBriefMember>(page)->LabelSmsClick();
                }).startsWith(u"没有零售短信群发的编辑权限"_s));
}

// The member panel lists members with their money: a clerk without the member right sees the
// board without them (the panel titled all the same), and no error; a user with it sees the
// members who owe.
TEST_F(BriefReport, TheMemberPanelShowsMembersToThoseWhoMayViewThem) {
    const auto titles = [](TFrameBriefMember* Panel) {
        QStringList out;
        const TSumDBGrid* grid = Panel->SumDBGrid1();
        for (int c = 0; c < grid->ColumnCount(); ++c)
            out << grid->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    };
    const QStringList titled{u"会员级别"_s, u"会员手机号"_s, u"会员姓名"_s, u"累计消费金额"_s, u"奖励金"_s,
                             u"储蓄金"_s,   u"门店"_s,       u"注册日期"_s, u"其它电话"_s,     u"生日"_s};
    Global.reset();
    kvo::test::OpenSegShop(**Server); // a shop's clerk without the member right
    Global = SignIn(dc::SegAssistant, SegPassword);
    {
        TFrameErpBriefReport page(nullptr);
        page.Open();
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
        EXPECT_EQ(Panel<TFrameBriefMember>(page)->CdsResult()->RecordCount(), 0);
        EXPECT_EQ(titles(Panel<TFrameBriefMember>(page)), titled);
        EXPECT_GT(page.Panels().size(), 2) << "the panels after the member panel are filled too";
    }
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    TFrameErpBriefReport page(nullptr);
    page.Open();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    TClientDataSet* owing = Panel<TFrameBriefMember>(page)->CdsResult();
    EXPECT_EQ(titles(Panel<TFrameBriefMember>(page)), titled);
    ASSERT_GT(owing->RecordCount(), 0);
    for (owing->First(); !owing->Eof(); owing->Next())
        EXPECT_LT(owing->FieldByName(u"Funds"_s)->AsCurrency(), Currency());
}

TEST_F(BriefReport, IsTheHomePagesStartPage) {
    RegisterErpPages();
    TFrameErpManager home(nullptr);
    home.Open();
    auto* brief = dynamic_cast<TFrameErpBriefReport*>(home.Page(u"运营简报"_s));
    ASSERT_NE(brief, nullptr);
    EXPECT_EQ(brief->Panels().size(), 10);
    home.Open();
    EXPECT_EQ(home.Page(u"运营简报"_s), brief);
    QPointer<QWidget> first = brief;
    home.OpenEntry(u"运营简报"_s);
    EXPECT_TRUE(first.isNull()) << "the entry makes it anew";
}

// The daily lines of a month of sales go through every day's figures and between two days stay
// within them: drawn as straight pieces of a monotone curve, not as a spline of the chart's own,
// which swings past its points (below 0 beside a day without sales).
TEST_F(BriefReport, TheDailyLinesNeverSwingPastTheDaysFigures) {
    TFrameErpBriefReport page(nullptr);
    page.Open();
    auto* daily = Panel<TFrameBriefTotalAndProfit>(page);
    ASSERT_NE(daily, nullptr);
    // Last month: every day of it the history reaches.
    const QDate month = QDate::currentDate().addMonths(-1);
    daily->Open(month.year(), month.month());
    TClientDataSet* days = daily->CdsResult();
    ASSERT_GE(days->RecordCount(), 8);
    const QList<QAbstractSeries*> series = daily->Chart1()->series();
    ASSERT_EQ(series.size(), 2);
    for (QAbstractSeries* s : series) {
        SCOPED_TRACE(s->name().toStdString());
        EXPECT_EQ(qobject_cast<QSplineSeries*>(s), nullptr) << "a spline swings past its points";
        auto* line = qobject_cast<QLineSeries*>(s);
        ASSERT_NE(line, nullptr);
        const QString field = s->name() == u"销售金额" ? u"Total"_s : u"Profit"_s;
        QMap<double, double> figures;
        for (days->First(); !days->Eof(); days->Next())
            figures.insert(days->FieldByName(u"Day"_s)->AsInteger(),
                           days->FieldByName(field)->AsCurrency().toDouble());
        const QList<QPointF> drawn = line->points();
        for (auto it = figures.cbegin(); it != figures.cend(); ++it)
            EXPECT_TRUE(drawn.contains(QPointF(it.key(), it.value()))) << "day " << it.key();
        for (const QPointF& p : drawn) {
            auto after = figures.lowerBound(p.x());
            ASSERT_NE(after, figures.cend()) << p.x();
            if (after.key() == p.x()) continue;
            ASSERT_NE(after, figures.cbegin()) << p.x();
            const auto before = std::prev(after);
            EXPECT_GE(p.y(), std::min(before.value(), after.value()) - 1e-6)
                << "between days " << before.key();
            EXPECT_LE(p.y(), std::max(before.value(), after.value()) + 1e-6)
                << "between days " << before.key();
        }
    }
}

// Bars of nothing are no chart: rows that all come to 0.00 (a salesperson of the month without
// gross profit) say "暂无数据" without a scale, as no row does; a loss is drawn below 0.
TEST_F(BriefReport, BarsOfNothingSayThereIsNothingToShow) {
    const struct {
        const char* what;
        std::vector<std::pair<const char*, const char*>> rows;
        bool drawn;
        double low;
    } cases[] = {
        {"no row", {}, false, 0},
        {"one salesperson of 0.00", {{"李明", "0"}}, false, 0},
        {"two of 0.00", {{"李明", "0"}, {"张敏", "0.00"}}, false, 0},
        {"a profit", {{"李明", "120"}, {"张敏", "0"}}, true, 0},
        {"a loss", {{"李明", "-50"}, {"张敏", "80"}}, true, -50},
    };
    QChart chart;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TClientDataSet rows;
        rows.FieldDefs()->Add(u"Handler"_s, ftWideString, 30);
        rows.FieldDefs()->Add(u"ProfitTotal"_s, ftCurrency);
        rows.CreateDataSet();
        for (const auto& [name, profit] : c.rows) {
            rows.Append();
            rows.FieldByName(u"Handler"_s)->setAsString(QString::fromUtf8(name));
            rows.FieldByName(u"ProfitTotal"_s)->setAsString(QString::fromUtf8(profit));
            rows.Post();
        }
        ShowBars(&chart, &rows, u"Handler"_s, u"ProfitTotal"_s, 6);
        EXPECT_EQ(NoDataNote(&chart), c.drawn ? QString() : u"暂无数据"_s);
        EXPECT_EQ(chart.series().size(), c.drawn ? 1 : 0);
        EXPECT_EQ(chart.axes().isEmpty(), !c.drawn);
        if (!c.drawn) continue;
        auto* scale = qobject_cast<QValueAxis*>(chart.axes(Qt::Horizontal).value(0));
        ASSERT_NE(scale, nullptr);
        EXPECT_LE(scale->min(), c.low);
    }
}

// A clerk's aged stock at the room a 1366 × 768 screen leaves the board: every column in view,
// the figures at the right whole, a long product name cut instead (whole in its tooltip).
TEST_F(BriefReport, AgedStockKeepsEveryColumnInViewAtAShopsScreen) {
    // Every product with a short age ceiling, as the company may set it; one of the shop's
    // products named at length.
    (*Server)->db().exec(u"INSERT OR REPLACE INTO PeriodAlert (CompanyCode, ProductId, HighPeriod) "
                         "SELECT CompanyCode, ProductId, 1 FROM Product WHERE CompanyCode = ?"_s,
                         {dc::CompanyCode});
    const QString longName = u"华为畅享 70 Pro 曜金黑 限量典藏版礼盒套装（含原装快充与保护壳）(8G+256G)"_s;
    (*Server)->db().exec(
        u"UPDATE Product SET ShopProductName = ? WHERE CompanyCode = ? AND ProductId = "
        "(SELECT ProductId FROM StockIn WHERE CompanyCode = ? AND DepotId = ? "
        "AND InRemainQuantity > 0 ORDER BY Id LIMIT 1)"_s,
        {longName, dc::CompanyCode, dc::CompanyCode, u"{A1000000-0000-4000-8000-000000000004}"_s});
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    // The board's room in the main window at 1366 × 768, beside the home page's tree.
    TFrameErpBriefReport page(nullptr);
    page.resize(1166, 658);
    page.show();
    page.Open();
    QApplication::processEvents();
    auto* aged = Panel<TFrameBriefHighPeriodAlert>(page);
    ASSERT_NE(aged, nullptr);
    TSumDBGrid* grid = aged->SumDBGrid1();
    TClientDataSet* rows = aged->CdsResult();
    ASSERT_TRUE(rows->Locate(u"ShopProductName"_s, longName));
    int columns = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c)) columns += grid->columnWidth(c);
    EXPECT_LE(columns, grid->viewport()->width());
    const TColumn* quantity = grid->FindColumnByName(u"Quantity"_s);
    ASSERT_NE(quantity, nullptr);
    EXPECT_LE(grid->columnViewportPosition(quantity->Index()) + grid->columnWidth(quantity->Index()),
              grid->viewport()->width());
    // The figures whole; the name's cell cut, offered whole.
    for (const char* field : {"HighPeriod", "FirstInPeriod", "Quantity"}) {
        const TColumn* c = grid->FindColumnByName(QString::fromLatin1(field));
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            EXPECT_EQ(grid->CellToolTip(grid->model()->index(r, c->Index())), QString())
                << field << " row " << r;
    }
    const TColumn* name = grid->FindColumnByName(u"ShopProductName"_s);
    bool offered = false;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        offered = offered || grid->CellToolTip(grid->model()->index(r, name->Index())) == longName;
    EXPECT_TRUE(offered);
}

namespace {

// What a field's cells show, top to bottom, and its sum under the grid when it has one.
QStringList Shown(TFrameBriefPanel* Panel, const QString& Field) {
    QStringList out;
    TClientDataSet* rows = Panel->CdsResult();
    for (rows->First(); !rows->Eof(); rows->Next())
        out << rows->FieldByName(Field)->DisplayText();
    if (QLabel* sum = Panel->SumDBGrid1()->SumLabel(Field)) out << u"sum "_s + sum->text();
    return out;
}

} // namespace

// The brief's assessed figures (the daily profit, its sum, curve and average margin; the
// salespeople's profits, shares and bars; the targets' assessed profit and its rate) are the
// ledger's to a user who may view 考核价, and "*" in every cell, sum, label and chart to one who
// may not, never 0; the figures beside them stay. Two salespeople at the shop, the head office's
// wholesale and the shop's retail, each shop's targets.
TEST_F(BriefReport, AssessedFiguresAreTheLedgersOrStarsWithoutTheirRight) {
    kvo::server::ServerDb& db = (*Server)->db();
    db.exec(u"UPDATE StockOut SET Handler = '张敏' WHERE CompanyCode = ? AND NodeId = ? "
            "AND OutBillType = '零售出库单' AND Id % 3 = 0"_s,
            {dc::CompanyCode, dc::WalkNodeId});
    // The clerk sees the targets; whether he sees assessment figures is the case's.
    db.exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
            "VALUES (?, ?, '门店绩效考核', 1)"_s,
            {dc::CompanyCode, dc::ShopAssistant});
    const std::vector<TSaleLine> ledger = SaleLines(db, dc::CompanyCode);
    const QDate month = QDate::currentDate().addMonths(-1);
    const struct {
        const char* who;
        QString user, password;
        bool assessed;     // may view 考核价
        QStringList shops; // the shops whose sales he reads (empty: every shop)
    } cases[] = {
        {"李明 as the demo has him", dc::ShopAssistant, ShopPassword, false, {dc::WalkNodeId}},
        {"李明 granted 考核价", dc::ShopAssistant, ShopPassword, true, {dc::WalkNodeId}},
        {"the administrator", dc::Admin, AdminPassword, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        db.exec(
            u"DELETE FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ? AND ModuleName = '考核价'"_s,
            {dc::CompanyCode, dc::ShopAssistant});
        if (c.assessed)
            db.exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
                    "VALUES (?, ?, '考核价', 1)"_s,
                    {dc::CompanyCode, dc::ShopAssistant});
        Global.reset();
        Global = SignIn(c.user, c.password);
        TFrameErpBriefReport page(nullptr);
        page.Open();
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
        auto* daily = Panel<TFrameBriefTotalAndProfit>(page);
        auto* handlers = Panel<TFrameBriefHandler>(page);
        auto* targets = Panel<TFrameBriefPerformNode>(page);
        ASSERT_TRUE(daily && handlers && targets);
        // Last month: every day of it in the history.
        daily->Open(month.year(), month.month());
        handlers->Open(month.year(), month.month());

        // What the ledger gives the month, per day and per salesperson of the user's shop.
        std::map<int, std::pair<Currency, Currency>> days;
        std::map<QString, Currency> people;
        Currency monthTotal, monthProfit, peopleProfit;
        for (const TSaleLine& l : ledger) {
            if (l.day.year() != month.year() || l.day.month() != month.month()) continue;
            if (!c.shops.isEmpty() && !c.shops.contains(l.node, Qt::CaseInsensitive)) continue;
            days[l.day.day()].first += l.total;
            days[l.day.day()].second += l.profit;
            monthTotal += l.total;
            monthProfit += l.profit;
            if (l.node.compare(Global->NodeId(), Qt::CaseInsensitive) == 0) {
                people[l.handler] += l.profit;
                peopleProfit += l.profit;
            }
        }
        ASSERT_GE(days.size(), 8u);
        TClientDataSet* dayRows = daily->CdsResult();
        ASSERT_EQ(dayRows->RecordCount(), int(days.size()));
        for (dayRows->First(); !dayRows->Eof(); dayRows->Next()) {
            const auto& [total, profit] = days.at(dayRows->FieldByName(u"Day"_s)->AsInteger());
            EXPECT_EQ(dayRows->FieldByName(u"Total"_s)->AsCurrency(), total) << "the sales are shown to all";
            if (c.assessed) {
                EXPECT_EQ(dayRows->FieldByName(u"Profit"_s)->AsCurrency(), profit);
            }
        }
        const QLabel* totalSum = daily->SumDBGrid1()->SumLabel(u"Total"_s);
        ASSERT_NE(totalSum, nullptr) << "the days are summed under the grid";
        EXPECT_EQ(totalSum->text(), kvo::FormatCurrency(MoneyDisplayFormat, monthTotal));
        QStringList lines;
        for (QAbstractSeries* s : daily->Chart1()->series())
            lines << s->name();

        TClientDataSet* personRows = handlers->CdsResult();
        if (!c.shops.isEmpty()) {
            ASSERT_EQ(people.size(), 2u) << "two salespeople at the shop";
        }
        ASSERT_EQ(personRows->RecordCount(), int(people.size()));
        for (personRows->First(); !personRows->Eof(); personRows->Next())
            if (c.assessed) {
                const Currency profit = people.at(personRows->FieldByName(u"Handler"_s)->AsString());
                EXPECT_EQ(personRows->FieldByName(u"ProfitTotal"_s)->AsCurrency(), profit);
                EXPECT_EQ(personRows->FieldByName(u"Percent"_s)->AsCurrency(),
                          PercentRate(profit, peopleProfit));
            }

        // The targets' assessed profit reached: the shop's sales of the period and sale type.
        TClientDataSet* goals = targets->CdsResult();
        ASSERT_EQ(
            goals->RecordCount(),
            db.scalar(u"SELECT COUNT(*) FROM PerformNode WHERE CompanyCode = ? AND (? = '' OR NodeId = ?)"_s,
                      {dc::CompanyCode, c.shops.value(0), c.shops.value(0)})
                .toInt())
            << "a retail and a wholesale target a shop";
        if (c.assessed)
            for (goals->First(); !goals->Eof(); goals->Next()) {
                const QString node =
                    db.scalar(u"SELECT AddressBookId FROM AddressBook WHERE CompanyCode = ? "
                              "AND AddressBookType = '下属门店' AND AddressBookName = ?"_s,
                              {dc::CompanyCode, goals->FieldByName(u"NodeName"_s)->AsString()})
                        .toString();
                const bool retail = goals->FieldByName(u"SaleType"_s)->AsString() == u"零售";
                Currency reached;
                for (const TSaleLine& l : ledger)
                    if (l.node.compare(node, Qt::CaseInsensitive) == 0 &&
                        l.day >= goals->FieldByName(u"FromDate"_s)->AsDateTime().date() &&
                        l.day <= goals->FieldByName(u"ToDate"_s)->AsDateTime().date() &&
                        l.billType.startsWith(retail ? u"零售" : u"批发"))
                        reached += l.profit;
                EXPECT_EQ(goals->FieldByName(u"FinishProfit"_s)->AsCurrency(), reached);
                EXPECT_EQ(goals->FieldByName(u"RateProfit"_s)->AsCurrency(),
                          PercentRate(reached, goals->FieldByName(u"GoalProfit"_s)->AsCurrency()));
            }

        if (c.assessed) {
            EXPECT_EQ(daily->AverageText(),
                      u"平均考核毛利率："_s +
                          QLocale::c().toString(PercentRate(monthProfit, monthTotal).toDouble(), 'f', 1) +
                          u" %"_s);
            EXPECT_EQ(lines, (QStringList{u"销售金额"_s, u"考核毛利金额"_s}));
            // The head office's salespeople are those of its wholesale.
            if (c.shops.isEmpty()) {
                EXPECT_FALSE(people.empty());
            }
            EXPECT_EQ(handlers->Chart1()->series().size(), people.empty() ? 0 : 1);
            EXPECT_EQ(NoDataNote(handlers->Chart1()), people.empty() ? u"暂无数据"_s : QString());
            continue;
        }
        // Without the right: every cell and sum of what is made of the assessment price is "*".
        const std::pair<TFrameBriefPanel*, QStringList> hidden[] = {
            {daily, {u"Profit"_s}},
            {handlers, {u"ProfitTotal"_s, u"Percent"_s}},
            {targets, {u"GoalProfit"_s, u"FinishProfit"_s, u"RateProfit"_s}},
        };
        for (const auto& [panel, fields] : hidden)
            for (const QString& field : fields) {
                SCOPED_TRACE((panel->Title() + u' ' + field).toStdString());
                const QStringList texts = Shown(panel, field);
                ASSERT_FALSE(texts.isEmpty());
                for (const QString& text : texts)
                    EXPECT_TRUE(text == u"*" || text == u"sum *") << text.toStdString();
            }
        EXPECT_EQ(daily->AverageText(), u"平均考核毛利率：*"_s);
        EXPECT_EQ(lines, QStringList{u"销售金额"_s}) << "no curve of a hidden figure";
        EXPECT_TRUE(handlers->Chart1()->series().isEmpty()) << "no bars of a hidden figure";
        EXPECT_EQ(NoDataNote(handlers->Chart1()), u"*"_s);
        // The figures beside them stay.
        for (goals->First(); !goals->Eof(); goals->Next())
            EXPECT_NE(goals->FieldByName(u"RateTotal"_s)->DisplayText(), u"*"_s);
    }
}
