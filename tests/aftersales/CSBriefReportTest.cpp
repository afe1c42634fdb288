// The after-sales dashboard over the demo work orders of a shop: the overdue list, the progress
// chart and the income hidden from a user without the report's view right.

#include "tests/aftersales/AfterSalesFixture.h"

#include "aftersales/DmCSFix.h"
#include "aftersales/DmCSToCustom.h"
#include "aftersales/FrameCSBriefReport.h"
#include "server/AfterSalesBills.h"
#include "toolkit/ChartParts.h"

#include <QAbstractBarSeries>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QSet>
#include <QTableWidget>

using namespace Qt::StringLiterals;
using namespace kvo::test;

class CSBriefReport : public TAfterSalesTest {};

namespace {

// The bars of a chart as "name count", read from the marks the user reads beside the bars, once
// each bar was found drawn as it should be: a bar per set in a colour no other bar has, its
// count at its own place alone, the mark's text its set's name and count, and no axis shown.
QStringList Bars(QChart* Chart) {
    auto* series = qobject_cast<QAbstractBarSeries*>(Chart->series().value(0));
    if (!series) return {u"no bars"_s};
    for (QAbstractAxis* a : Chart->axes())
        if (a->isVisible()) return {u"an axis is shown"_s};
    QStringList marks;
    for (QGraphicsItem* item : Chart->childItems())
        if (QGraphicsObject* o = item->toGraphicsObject();
            o && o->objectName() == u"BarMark" && o->isVisible())
            marks << static_cast<QGraphicsTextItem*>(item)->toPlainText();
    QStringList out;
    QSet<QRgb> colours;
    const QList<QBarSet*> sets = series->barSets();
    for (int i = 0; i < sets.size(); ++i) {
        QBarSet* set = sets[i];
        for (int j = 0; j < set->count(); ++j)
            if (j != i && set->at(j) != 0) return {u"bar %1 is not at its own place"_s.arg(i)};
        colours.insert(set->color().rgb());
        out << u"%1 %2"_s.arg(set->label()).arg(set->at(i));
    }
    if (colours.size() != sets.size()) return {u"two bars share a colour"_s};
    if (marks != out) return {u"marks: "_s + marks.join(u',')};
    return out;
}

QStringList Row(QTableWidget* Grid, int Row) {
    QStringList out;
    for (int c = 0; c < Grid->columnCount(); ++c)
        out << (Grid->item(Row, c) ? Grid->item(Row, c)->text() : QString());
    return out;
}

} // namespace

TEST_F(CSBriefReport, OverdueListHoldsTheUnfinishedOrdersAcceptedThreeOrMoreDaysAgo) {
    kvo::server::after_sales::SeedDemo((*Server)->db(), dc::CompanyCode);
    const QString shop =
        (*Server)->db().scalar(u"SELECT NodeId FROM CSFromCustom WHERE CustomName = '王芳'"_s).toString();
    ASSERT_FALSE(shop.isEmpty());
    // A user of that shop without the report's view right.
    Sql(u"UPDATE Employee SET NodeId = ? WHERE EmployeeName = ?"_s, {shop, dc::ShopAssistant});
    Sql(u"DELETE FROM ErpPermission WHERE EmployeeName = ? AND ModuleName = '售后报表'"_s,
        {dc::ShopAssistant});
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);

    TFrameCSBriefReport page(nullptr);
    page.Open();
    for (int panel = 0; panel < 5; ++panel)
        EXPECT_EQ(page.PanelError(panel), QString()) << panel;

    const QDate today = Global->RapidServerTime().date();
    const auto ago = [&](int days) { return today.addDays(-days).toString(u"yyyy-MM-dd"_s); };
    QTableWidget* overdue = page.StringGridStockAge();
    QList<QStringList> rows;
    for (int r = 0; r < overdue->rowCount(); ++r)
        rows << Row(overdue, r);
    // Accepted one day ago (待检测) and the finished order are not overdue; three days ago is.
    EXPECT_EQ(rows, (QList<QStringList>{{u"受理日期"_s, u"商品品牌"_s, u"商品名称"_s, u"进度"_s},
                                        {ago(12), u"荣耀"_s, u"Magic6"_s, u"待取机"_s},
                                        {ago(9), u"OPPO"_s, u"Find X7"_s, u"待返回"_s},
                                        {ago(5), u"苹果"_s, u"iPhone 15"_s, u"待返厂"_s},
                                        {ago(4), u"vivo"_s, u"X100"_s, u"待取机"_s},
                                        {ago(3), u"小米"_s, u"14 Pro"_s, u"待维修"_s}}));

    // The income is hidden; the charts still fill.
    QTableWidget* income = page.StringGridRecentSale();
    for (int r : {0, 1, 3, 4})
        EXPECT_EQ(income->item(r, 1)->text(), u"*"_s) << r;
    EXPECT_EQ(income->item(0, 0)->text(), u"今天人工费收入"_s);
    ASSERT_EQ(page.ChartShopProductName()->series().size(), 1);
    const QStringList bars = Bars(page.ChartShopProductName());
    ASSERT_EQ(bars.size(), 5) << bars.join(u',').toStdString();
    EXPECT_EQ(bars.last(), u"待取机 2"_s) << "the least frequent first";
    ASSERT_EQ(page.ChartProductBrand()->series().size(), 1);

    // Whole at 1366 × 768 beside the after-sales tree: every overdue cell fits its column or
    // offers itself whole; the shares are named in the legend, not around a pie too small for them.
    page.resize(1366 - 180, 620);
    page.show();
    QApplication::processEvents();
    for (int r = 0; r < overdue->rowCount(); ++r)
        for (int c = 0; c < overdue->columnCount(); ++c) {
            const QTableWidgetItem* item = overdue->item(r, c);
            const bool fits =
                overdue->fontMetrics().horizontalAdvance(item->text()) + 4 <= overdue->columnWidth(c);
            EXPECT_TRUE(fits || (c == 2 && item->toolTip() == item->text())) << item->text().toStdString();
        }
    auto* pie = qobject_cast<QPieSeries*>(page.ChartProductBrand()->series()[0]);
    ASSERT_NE(pie, nullptr);
    QStringList shares;
    for (QPieSlice* slice : pie->slices()) {
        EXPECT_FALSE(slice->isLabelVisible()) << slice->label().toStdString();
        shares << slice->label();
    }
    EXPECT_FALSE(shares.isEmpty());
    EXPECT_TRUE(page.ChartProductBrand()->legend()->isVisible());
    QStringList legend;
    for (QLegendMarker* marker : page.ChartProductBrand()->legend()->markers(pie))
        legend << marker->label();
    EXPECT_EQ(legend, shares);
}

TEST_F(CSBriefReport, TodaysPickUpCountsInTodaysIncomeAndItsEngineerRanks) {
    Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 2}});
    const QString dealer = AddDealer();
    const QString serial = SaveOrder({.code = u"WO-BRIEF-0001"_s, .seller = dealer});
    Approve(serial);
    {
        TDmCSFix fix(Global.get());
        NewFix(fix, serial, u"30"_s);
        AddPart(fix, Part, QString(), u"20"_s);
        fix.SetCSFix(false);
        fix.ApproveCSFix();
    }
    {
        TDmCSToCustom pick(Global.get());
        pick.Open(dc::RootNodeId, CSWorkOrder, serial);
        pick.CdsCSToCustom()->Append();
        Set(pick.CdsCSToCustom(), u"Handler"_s, u"admin"_s);
        Set(pick.CdsCSToCustom(), u"RealFee"_s, u"50"_s);
        pick.SetCSToCustom(false);
        pick.ApproveCSToCustom();
    }
    TFrameCSBriefReport page(nullptr);
    page.Open();
    for (int panel = 0; panel < 5; ++panel)
        EXPECT_EQ(page.PanelError(panel), QString()) << panel;
    QTableWidget* income = page.StringGridRecentSale();
    QStringList figures;
    for (int r : {0, 1, 3, 4})
        figures << income->item(r, 1)->text();
    EXPECT_EQ(figures, (QStringList{u"30.00"_s, u"20.00"_s, u"0.00"_s, u"0.00"_s}));
    ASSERT_EQ(page.ChartFixEngineer()->series().size(), 1);
    EXPECT_EQ(Bars(page.ChartFixEngineer()), QStringList{u"admin 1"_s});
    // Nothing overdue: the heading row only.
    EXPECT_EQ(page.StringGridStockAge()->rowCount(), 1);
}

// A shop without work orders: each chart says there is nothing to show, rather than an empty
// frame; once orders are there, the charts that have them draw them without the note.
TEST_F(CSBriefReport, ChartsOfNothingSaySo) {
    const auto notes = [](TFrameCSBriefReport& Page) {
        QStringList out;
        for (QChart* chart : {Page.ChartShopProductName(), Page.ChartProductBrand(), Page.ChartFixEngineer()})
            out << NoDataNote(chart);
        return out;
    };
    {
        TFrameCSBriefReport page(nullptr);
        page.Open();
        for (int panel = 0; panel < 5; ++panel)
            EXPECT_EQ(page.PanelError(panel), QString()) << panel;
        EXPECT_EQ(notes(page), (QStringList{u"暂无数据"_s, u"暂无数据"_s, u"暂无数据"_s}));
        EXPECT_TRUE(page.ChartShopProductName()->series().isEmpty());
    }
    kvo::server::after_sales::SeedDemo((*Server)->db(), dc::CompanyCode);
    const QString shop =
        (*Server)->db().scalar(u"SELECT NodeId FROM CSFromCustom WHERE CustomName = '王芳'"_s).toString();
    Sql(u"UPDATE Employee SET NodeId = ? WHERE EmployeeName = ?"_s, {shop, dc::ShopAssistant});
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    TFrameCSBriefReport page(nullptr);
    page.Open();
    EXPECT_EQ(notes(page).mid(0, 2), (QStringList{QString(), QString()}));
    EXPECT_EQ(page.ChartShopProductName()->series().size(), 1);
}
