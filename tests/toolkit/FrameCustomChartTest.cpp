// The chart panel: categories are whole values labelled by their first five characters, the five
// largest are drawn and the rest gathered into "【其它】", pie shares add up to 100.0, and the
// chart really draws (rendered offscreen to an image).

#include "ToolkitFixture.h"

#include "platform/base/Errors.h"
#include "platform/ui/ModalSeam.h"
#include "tests/support/Widgets.h"
#include "toolkit/ChartParts.h"
#include "toolkit/FrameCustomChart.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPieSeries>
#include <QPieSlice>
#include <QSet>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QToolTip>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

// A result as statistics give it: a name, a count and an amount.
std::unique_ptr<TClientDataSet> MakeSums(const std::vector<std::pair<const char*, const char*>>& rows) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(u"shopproductname"_s, ftWideString, 100);
    ds->FieldDefs()->Add(u"quantity"_s, ftInteger);
    ds->FieldDefs()->Add(u"total"_s, ftCurrency);
    ds->FieldDefs()->Add(u"note"_s, ftWideString, 20);
    ds->CreateDataSet();
    ds->FieldByName(u"shopproductname"_s)->setDisplayLabel(u"商品全称"_s);
    ds->FieldByName(u"quantity"_s)->setDisplayLabel(u"数量(合计)"_s);
    ds->FieldByName(u"total"_s)->setDisplayLabel(u"金额(合计)"_s);
    ds->FieldByName(u"note"_s)->setDisplayLabel(u"备注(计数)"_s);
    int q = 1;
    for (const auto& [name, total] : rows) {
        ds->Append();
        ds->FieldByName(u"shopproductname"_s)->setAsString(QString::fromUtf8(name));
        ds->FieldByName(u"quantity"_s)->setAsInteger(q++);
        ds->FieldByName(u"total"_s)->setAsString(QString::fromUtf8(total));
        ds->Post();
    }
    ds->MergeChangeLog();
    return ds;
}

QStringList DestRows(TFrameCustomChart& chart) {
    QStringList out;
    TClientDataSet* d = chart.CdsDest();
    for (d->First(); !d->Eof(); d->Next())
        out << d->Fields()->Fields(0)->AsString() + u'=' + d->Fields()->Fields(1)->AsString();
    return out;
}

QStringList Items(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

TEST(FrameCustomChart, ListsDefaultsAndChoices) {
    auto ds = MakeSums({{"华为", "10"}});
    TFrameCustomChart chart;
    EXPECT_EQ(chart.width(), TFrameCustomChart::ShrunkWidth);
    EXPECT_EQ(Child<QLabel>(&chart, "LabelVisible")->text(), u"展开图表"_s);
    chart.setDataset(ds.get());
    // Summary marks are no categories; numeric sums are values.
    EXPECT_EQ(Items(Child<QComboBox>(&chart, "ComboBoxX")), QStringList{u"商品全称"_s});
    EXPECT_EQ(Items(Child<QComboBox>(&chart, "ComboBoxY")), (QStringList{u"数量(合计)"_s, u"金额(合计)"_s}));
    chart.Calculate();
    EXPECT_EQ(chart.XFieldName(), u"shopproductname"_s);
    EXPECT_EQ(chart.YFieldName(), u"quantity"_s);
    // X and Y never name the same column.
    chart.setXFieldName(u"quantity"_s);
    EXPECT_EQ(chart.YFieldName(), QString());
    EXPECT_EQ(Child<QComboBox>(&chart, "ComboBoxY")->currentIndex(), -1);
    EXPECT_THROW(chart.setYFieldName(u"NoSuchColumn"_s), EDatabaseError);
    chart.setChartType(u"折线图"_s);
    EXPECT_EQ(Child<QComboBox>(&chart, "ComboBoxType")->currentText(), u"饼型图"_s);
    chart.LabelVisibleClick();
    EXPECT_EQ(chart.width(), TFrameCustomChart::ExpandedWidth);
    EXPECT_EQ(Child<QLabel>(&chart, "LabelVisible")->text(), u"收缩图表"_s);
    // Expanded, each axis box shows its column's title whole ("数量(合计)", not "数量(合计").
    chart.resize(TFrameCustomChart::ExpandedWidth, 400);
    chart.show();
    QApplication::processEvents();
    Child<QComboBox>(&chart, "ComboBoxY")->setCurrentIndex(0);
    for (const char* name : {"ComboBoxX", "ComboBoxY"}) {
        auto* box = Child<QComboBox>(&chart, name);
        QStyleOptionComboBox option;
        option.initFrom(box);
        const QRect field =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(box->currentText()) + 2)
            << box->currentText().toStdString();
    }
    chart.hide();
    // A closed data set leaves everything empty.
    TClientDataSet closed;
    chart.setDataset(&closed);
    EXPECT_EQ(Child<QComboBox>(&chart, "ComboBoxX")->count(), 0);
    chart.Calculate();
    EXPECT_TRUE(chart.PointLabels().isEmpty());
}

TEST(FrameCustomChart, CategoriesAreWholeValuesAndTopFivePlusOthers) {
    const struct {
        std::vector<std::pair<const char*, const char*>> rows;
        std::vector<const char*> expected; // by category
    } cases[] = {
        // Same first five characters: still two categories; the same value twice is one, summed.
        {{{"iPhone 15 Pro", "100"}, {"iPhone 14", "50"}, {"Mate 60", "30"}, {"iPhone 14", "5"}},
         {"iPhone 15 Pro=100", "iPhone 14=55", "Mate 60=30"}},
        // Exactly five: all kept, no others.
        {{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}}, {"a=1", "b=2", "c=3", "d=4", "e=5"}},
        // Seven: the five largest, the two smallest gathered.
        {{{"a", "1"}, {"b", "2"}, {"c", "30"}, {"d", "4"}, {"e", "5"}, {"f", "60"}, {"g", "7"}},
         {"c=30", "d=4", "e=5", "f=60", "g=7", "【其它】=3"}},
        // Equal amounts across the fifth place stay together: none falls into "【其它】".
        {{{"a", "9"}, {"b", "9"}, {"c", "30"}, {"d", "9"}, {"e", "9"}, {"f", "60"}, {"g", "2"}, {"h", "1"}},
         {"a=9", "b=9", "c=30", "d=9", "e=9", "f=60", "【其它】=3"}},
        // All alike: nothing to gather.
        {{{"a", "4"}, {"b", "4"}, {"c", "4"}, {"d", "4"}, {"e", "4"}, {"f", "4"}},
         {"a=4", "b=4", "c=4", "d=4", "e=4", "f=4"}},
    };
    for (const auto& c : cases) {
        auto ds = MakeSums(c.rows);
        TFrameCustomChart chart;
        chart.setDataset(ds.get());
        chart.setXFieldName(u"shopproductname"_s);
        chart.setYFieldName(u"total"_s);
        chart.Calculate();
        QStringList expected;
        for (const char* e : c.expected)
            expected << QString::fromUtf8(e);
        QStringList got = DestRows(chart);
        // Ordered by category text; compare as sets where "【其它】" falls in that order.
        got.sort();
        expected.sort();
        EXPECT_EQ(got, expected);
        EXPECT_EQ(chart.PointLabels().size(), expected.size());
    }
    // The caller's rows are untouched (the chart works on a copy).
    auto ds = MakeSums({{"b", "1"}, {"a", "2"}});
    TFrameCustomChart chart;
    chart.setDataset(ds.get());
    chart.Calculate();
    ds->First();
    EXPECT_EQ(ds->FieldByName(u"shopproductname"_s)->AsString(), u"b"_s);
    EXPECT_TRUE(ds->IndexFieldNames().isEmpty());
}

// Two models that share their first five characters are two slices and two bars, each labelled
// by as many characters as tell them apart; their amounts are never merged.
TEST(FrameCustomChart, ModelsSharingTheirFirstCharactersStayApart) {
    auto ds =
        MakeSums({{"小米Redmi K70", "2000"}, {"小米Redmi Note 13 Pro", "2000"}, {"华为 Mate 60", "4000"}});
    TFrameCustomChart chart;
    chart.setDataset(ds.get());
    chart.setXFieldName(u"shopproductname"_s);
    chart.setYFieldName(u"total"_s);
    chart.Calculate();
    QStringList labels = chart.PointLabels();
    labels.sort();
    EXPECT_EQ(labels, (QStringList{u"华为 Ma 50.0%"_s, u"小米Redmi K 25.0%"_s, u"小米Redmi N 25.0%"_s}));
    QChart* drawn = chart.findChild<QChartView*>()->chart();
    auto* pie = qobject_cast<QPieSeries*>(drawn->series().value(0));
    ASSERT_NE(pie, nullptr);
    EXPECT_EQ(pie->count(), 3);
    chart.setChartType(u"直方图"_s);
    chart.Calculate();
    auto* axis = qobject_cast<QBarCategoryAxis*>(drawn->axes(Qt::Horizontal).value(0));
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->count(), 3) << "a bar each";
    labels = chart.PointLabels();
    labels.sort();
    EXPECT_EQ(labels,
              (QStringList{u"华为 Ma 4000.00"_s, u"小米Redmi K 2000.00"_s, u"小米Redmi N 2000.00"_s}));
}

TEST(FrameCustomChart, PieSharesAddUpToOneHundred) {
    const struct {
        std::vector<int64_t> values;
        std::vector<int> tenths;
    } cases[] = {
        {{1, 1, 1}, {334, 333, 333}},
        {{1, 2}, {333, 667}},
        {{5, 0, 5}, {500, 0, 500}},
        {{0, 0}, {0, 0}},
        {{1, 1, 1, 1, 1, 1}, {167, 167, 167, 167, 166, 166}},
    };
    for (const auto& c : cases) {
        const std::vector<int> got = TFrameCustomChart::PercentTenths(c.values);
        EXPECT_EQ(got, c.tenths);
    }
    auto ds = MakeSums({{"一店", "1"}, {"二店", "1"}, {"三店", "1"}});
    TFrameCustomChart chart;
    chart.setDataset(ds.get());
    chart.setYFieldName(u"total"_s);
    chart.Calculate();
    double sum = 0;
    for (const QString& label : chart.PointLabels())
        sum += label.section(u' ', -1).chopped(1).toDouble();
    EXPECT_DOUBLE_EQ(sum, 100.0);
}

TEST(FrameCustomChart, DrawsPieAndBarIntoAnImageAndSavesIt) {
    auto ds =
        MakeSums({{"华为 Mate 60", "3000"}, {"Apple iPhone", "5000"}, {"小米 14", "1200"}, {"OPPO", "800"}});
    TFrameCustomChart chart;
    chart.setDataset(ds.get());
    chart.setYFieldName(u"total"_s);
    for (const QString& type : {u"饼型图"_s, u"直方图"_s}) {
        SCOPED_TRACE(type.toStdString());
        chart.setChartType(type);
        chart.Calculate();
        const QImage image = chart.ChartImage(QSize(400, 300));
        ASSERT_EQ(image.size(), QSize(400, 300));
        // Many pixels that are neither the white nor the yellow of the background, in several colours.
        int drawn = 0;
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) {
                const QColor c = image.pixelColor(x, y);
                if (c.saturation() > 60 && !(c.red() > 240 && c.green() > 240)) {
                    ++drawn;
                    colours.insert(c.rgb() & 0xF0F0F0);
                }
            }
        EXPECT_GT(drawn, 500);
        EXPECT_GE(colours.size(), type == u"饼型图"_s ? 4 : 1);
    }
    EXPECT_TRUE(chart.PointLabels().contains(u"Apple 5000.00"_s));
    // Names that fit under their bars stand there; wider ones lay the bars down and are written
    // whole on them.
    auto* axis = qobject_cast<QBarCategoryAxis*>(
        chart.findChild<QChartView*>()->chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->labelsAngle(), 0) << "four short names fit";
    EXPECT_TRUE(axis->labelsVisible());
    auto many = MakeSums({{"华为畅享七十", "1"},
                          {"荣耀畅玩五十", "2"},
                          {"小米红米十三", "3"},
                          {"欧珀雷诺十一", "4"},
                          {"维沃依酷十二", "5"},
                          {"真我真我十二", "6"}});
    chart.setMaxLabelLength(6);
    chart.setDataset(many.get());
    chart.setYFieldName(u"total"_s);
    chart.setChartType(u"直方图"_s);
    chart.Calculate();
    QChart* laid = chart.findChild<QChartView*>()->chart();
    axis = qobject_cast<QBarCategoryAxis*>(laid->axes(Qt::Vertical).value(0));
    ASSERT_NE(axis, nullptr);
    QStringList onBars = BarNames(laid);
    onBars.sort();
    EXPECT_EQ(onBars,
              (QStringList{u"【其它】  1.00"_s, u"小米红米十三  3.00"_s, u"欧珀雷诺十一  4.00"_s,
                           u"真我真我十二  6.00"_s, u"维沃依酷十二  5.00"_s, u"荣耀畅玩五十  2.00"_s}));
    QTemporaryDir dir;
    TScopedModalResponder answer({}, {}, [&](const TFileRequest&) { return dir.filePath(u"图表"_s); });
    chart.ButtonSaveBmpClick();
    const QImage saved(dir.filePath(u"图表.png"_s));
    EXPECT_FALSE(saved.isNull());
    EXPECT_TRUE(chart.SaveChart(dir.filePath(u"图表.bmp"_s)));
    EXPECT_FALSE(QImage(dir.filePath(u"图表.bmp"_s)).isNull());
}

// The stock-age pie: bands named by their lower title level and whole ("181天及以上", not cut at
// ten characters of "库存数量|181天及以上"), the bands of nothing without a label (their labels
// would lie on each other), and a pie of nothing saying so.
// A statistic not chosen yet draws nothing: the panel says so, as a chart of nothing does, before
// any calculation and after a clear.
TEST(FrameCustomChart, BeforeAStatisticIsChosenItSaysThereIsNothing) {
    TFrameCustomChart chart;
    chart.Expand();
    QChart* drawn = chart.findChild<QChartView*>()->chart();
    EXPECT_EQ(NoDataNote(drawn), u"暂无数据"_s);
    EXPECT_TRUE(drawn->axes().isEmpty());
    auto ds = MakeSums({{"a", "1"}, {"b", "2"}});
    chart.setDataset(ds.get());
    chart.Calculate();
    EXPECT_EQ(NoDataNote(drawn), QString());
    chart.setDataset(nullptr);
    EXPECT_EQ(NoDataNote(drawn), u"暂无数据"_s);
    EXPECT_TRUE(drawn->series().isEmpty());
}

// A smoothed line goes through every point and, between two of them, never leaves their values:
// no dip below 0 between days of sales beside a day without, no swing past a peak or a flat run.
TEST(ChartParts, ASmoothCurvePassesItsPointsAndStaysWithinEachStep) {
    const struct {
        const char* what;
        std::vector<double> values;
    } cases[] = {
        {"days without sales between days with", {3000, 0, 0, 10000, 2000, 0, 5000}},
        {"a peak", {100, 200, 10000, 300, 280}},
        {"a steady rise", {1, 2, 3, 4, 5}},
        {"a flat run", {500, 500, 500, 900, 900}},
        {"below zero and back", {1200, -1664, 2392, 1872, 0}},
        {"two points", {0, 700}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<QPointF> points;
        for (size_t i = 0; i < c.values.size(); ++i)
            points.append({double(i + 1), c.values[i]});
        const QList<QPointF> curve = SmoothCurve(points);
        ASSERT_GE(curve.size(), points.size());
        for (const QPointF& p : points)
            EXPECT_TRUE(curve.contains(p)) << p.x();
        for (qsizetype k = 1; k < curve.size(); ++k)
            EXPECT_LE(curve[k - 1].x(), curve[k].x());
        for (qsizetype i = 0; i + 1 < points.size(); ++i) {
            const double low = std::min(points[i].y(), points[i + 1].y());
            const double high = std::max(points[i].y(), points[i + 1].y());
            for (const QPointF& p : curve)
                if (p.x() >= points[i].x() && p.x() <= points[i + 1].x()) {
                    EXPECT_GE(p.y(), low) << p.x();
                    EXPECT_LE(p.y(), high) << p.x();
                }
        }
    }
}

TEST(FrameCustomChart, APieLabelsOnlyItsSlicesAndAChartOfNothingSaysSo) {
    auto bands = std::make_unique<TClientDataSet>();
    bands->FieldDefs()->Add(u"Period"_s, ftWideString, 20);
    bands->FieldDefs()->Add(u"Quantity"_s, ftInteger);
    bands->CreateDataSet();
    const std::pair<const char*, int> rows[] = {{"库存数量|0-30天", 6},     {"库存数量|31-60天", 0},
                                                {"库存数量|61-90天", 0},    {"库存数量|91-120天", 0},
                                                {"库存数量|121-150天", 0},  {"库存数量|151-180天", 0},
                                                {"库存数量|181天及以上", 2}};
    for (const auto& [period, quantity] : rows) {
        bands->Append();
        bands->FieldByName(u"Period"_s)->setAsString(QString::fromUtf8(period));
        bands->FieldByName(u"Quantity"_s)->setAsInteger(quantity);
        bands->Post();
    }
    TFrameCustomChart chart;
    chart.setMaxLabelLength(10);
    chart.setDataset(bands.get());
    chart.setXFieldName(u"Period"_s);
    chart.setYFieldName(u"Quantity"_s);
    chart.Calculate();
    QChart* drawn = chart.findChild<QChartView*>()->chart();
    auto* pie = qobject_cast<QPieSeries*>(drawn->series().value(0));
    ASSERT_NE(pie, nullptr);
    ASSERT_EQ(pie->count(), 6) << "five largest and 【其它】";
    ASSERT_EQ(chart.PointLabels().size(), 6);
    QStringList shown;
    for (int i = 0; i < pie->count(); ++i)
        if (pie->slices()[i]->isLabelVisible()) {
            shown << chart.PointLabels()[i];
            // The name over its share, so that a slice at the pie's side keeps its label whole.
            EXPECT_EQ(pie->slices()[i]->label(), chart.PointLabels()[i].replace(u' ', u"<br>"_s));
        }
    shown.sort();
    EXPECT_EQ(shown, (QStringList{u"0-30天 75.0%"_s, u"181天及以上 25.0%"_s}));
    EXPECT_EQ(NoDataNote(drawn), QString());

    for (const char* type : {"饼型图", "直方图"}) {
        SCOPED_TRACE(type);
        for (bands->First(); !bands->Eof(); bands->Next()) {
            bands->Edit();
            bands->FieldByName(u"Quantity"_s)->setAsInteger(0);
            bands->Post();
        }
        chart.setDataset(bands.get());
        chart.setChartType(QString::fromUtf8(type));
        chart.Calculate();
        drawn = chart.findChild<QChartView*>()->chart();
        EXPECT_EQ(NoDataNote(drawn), u"暂无数据"_s);
        EXPECT_TRUE(drawn->axes().isEmpty()) << "no scale of nothing";
    }
    TClientDataSet none;
    none.FieldDefs()->Add(u"Period"_s, ftWideString, 20);
    none.FieldDefs()->Add(u"Quantity"_s, ftInteger);
    none.CreateDataSet();
    chart.setDataset(&none);
    chart.Calculate();
    EXPECT_EQ(NoDataNote(drawn), u"暂无数据"_s);
}

// A bar chart's scale ticks whole numbers only, however small the values (a scale 0 … 1.15 split
// in four read "0 0 1 1 1").
TEST(FrameCustomChart, BarScalesTickWholeNumbers) {
    for (const char* total : {"1", "3", "7", "5000"}) {
        SCOPED_TRACE(total);
        auto ds = MakeSums({{"华为", total}, {"小米", "1"}});
        TFrameCustomChart chart;
        chart.setDataset(ds.get());
        chart.setYFieldName(u"total"_s);
        chart.setChartType(u"直方图"_s);
        chart.Calculate();
        auto* axis =
            qobject_cast<QValueAxis*>(chart.findChild<QChartView*>()->chart()->axes(Qt::Vertical).value(0));
        ASSERT_NE(axis, nullptr);
        const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
        EXPECT_GE(step, 1.0);
        EXPECT_DOUBLE_EQ(step, std::round(step));
        EXPECT_DOUBLE_EQ(axis->min(), std::round(axis->min()));
        EXPECT_GE(axis->max(), QString::fromUtf8(total).toDouble());
        EXPECT_LE(axis->tickCount(), 6);
        EXPECT_EQ(axis->labelFormat(), u"%.0f"_s);
    }
}

// 商品全称汇总 of a shop's phones, several of one series (华为畅享 70 in two memories, 苹果iPhone 15 in
// two): at the panel's width every slice and every bar carries a name no other carries, a leading
// part of its product's name, written where it fits; hovered, each tells its whole name.
TEST(FrameCustomChart, EveryBarAndSliceIsNamedApartAtThePanelsWidth) {
    auto ds = MakeSums({{"华为畅享 70 8+128G", "9000"},
                        {"华为畅享 70 8+256G", "8000"},
                        {"苹果iPhone 15 128G", "7000"},
                        {"苹果iPhone 15 256G", "6500"},
                        {"小米14 12+256G", "5000"},
                        {"OPPO Reno11 5G", "1200"},
                        {"荣耀X50 8+256G", "1100"},
                        {"华为畅享 70 8+128G", "500"}});
    TFrameCustomChart chart;
    chart.Expand();
    chart.resize(TFrameCustomChart::ExpandedWidth, 420);
    chart.show();
    QApplication::processEvents();
    chart.setDataset(ds.get());
    chart.setXFieldName(u"shopproductname"_s);
    chart.setYFieldName(u"total"_s);
    QChart* drawn = chart.findChild<QChartView*>()->chart();
    const QStringList whole = {u"华为畅享 70 8+128G 9500.00"_s, u"华为畅享 70 8+256G 8000.00"_s,
                               u"苹果iPhone 15 128G 7000.00"_s, u"苹果iPhone 15 256G 6500.00"_s,
                               u"小米14 12+256G 5000.00"_s,     u"【其它】 2300.00"_s};
    for (const char* type : {"饼型图", "直方图"}) {
        SCOPED_TRACE(type);
        chart.setChartType(QString::fromUtf8(type));
        chart.Calculate();
        QApplication::processEvents();
        QStringList names = chart.PointNames();
        QStringList sorted = names;
        sorted.sort();
        QStringList expected = whole;
        expected.sort();
        EXPECT_EQ(sorted, expected);
        // Each label a leading part of its own name, and no two alike.
        QSet<QString> seen;
        ASSERT_EQ(chart.PointLabels().size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            const QString label = chart.PointLabels()[i].section(u' ', 0, -2);
            EXPECT_TRUE(names[i].startsWith(label))
                << label.toStdString() << " of " << names[i].toStdString();
            EXPECT_FALSE(seen.contains(label)) << label.toStdString();
            seen.insert(label);
        }
        // What is written stands whole within the chart: under upright bars each name in its
        // bar's share of the width, on laid bars the whole names with their amounts.
        if (QString::fromUtf8(type) == u"直方图") {
            const QStringList onBars = BarNames(drawn);
            if (onBars.isEmpty()) {
                auto* axis = qobject_cast<QBarCategoryAxis*>(drawn->axes(Qt::Horizontal).value(0));
                ASSERT_NE(axis, nullptr);
                const QFontMetrics fm(axis->labelsFont());
                for (const QString& l : axis->categories())
                    EXPECT_LE(fm.horizontalAdvance(l), int(drawn->plotArea().width()) / axis->count());
            } else {
                EXPECT_EQ(onBars.size(), names.size());
                for (const QString& n : onBars) {
                    EXPECT_FALSE(n.contains(u"…"_s)) << n.toStdString();
                    EXPECT_LE(QFontMetrics(drawn->font()).horizontalAdvance(n),
                              int(drawn->plotArea().width()));
                }
            }
        }
        // Hovered, a point tells its whole name.
        for (int i = 0; i < names.size(); ++i) {
            chart.ShowPointToolTip(true, i);
            EXPECT_EQ(QToolTip::text(), names[i]);
        }
        chart.ShowPointToolTip(false, 0);
    }
}
