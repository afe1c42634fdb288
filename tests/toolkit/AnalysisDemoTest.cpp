// The three analysis frames side by side over a realistic sales set, as a report centre shows
// them: statistics by shop and employee with the chart beside it, the cross table of products
// by month, a bar chart of brands. With KVO_SCREENSHOT_DIR set, each tab is saved there as a
// picture (run under a display or offscreen) for a person to look at.

#include "ToolkitFixture.h"

#include "toolkit/FrameCustomChart.h"
#include "toolkit/FrameCustomDataSum.h"
#include "toolkit/FrameTwoDimData.h"

#include <QDir>
#include <QMap>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Sales lines of a chain of phone shops over a year.
std::unique_ptr<TClientDataSet> SalesLines(int rows) {
    auto ds = std::make_unique<TClientDataSet>();
    // The order of this table matters: the rows further down are filled by field position, so f[7]
    // there has to remain the Total entry here.
    const struct {
        const char16_t* name;
        const char16_t* label;
        TFieldType type;
        int size;
    } fields[] = {
        {u"ShopName", u"门店", ftWideString, 30},
        {u"Employee", u"经手人", ftWideString, 20},
        {u"BillMonth", u"月份", ftWideString, 7},
        {u"ProductType", u"商品类别", ftWideString, 20},
        {u"ProductBrand", u"商品品牌", ftWideString, 20},
        {u"ShopProductName", u"商品全称", ftWideString, 60},
        {u"Quantity", u"数量", ftInteger, 0},
        {u"Total", u"金额", ftCurrency, 0},
        {u"CostTotal", u"成本金额", ftCurrency, 0},
    };
    for (const auto& f : fields)
        ds->FieldDefs()->Add(QString::fromUtf16(f.name), f.type, f.size);
    ds->CreateDataSet();
    ds->setLogChanges(false);
    // The fields exist only after CreateDataSet. These labels are more than captions: the saved
    // definitions in the test name their columns by them, such as 门店 and 金额, so a label changed
    // here must be changed there too.
    for (const auto& f : fields)
        ds->FieldByName(QString::fromUtf16(f.name))->setDisplayLabel(QString::fromUtf16(f.label));
    ds->FieldByName(u"Total"_s)->setDisplayFormat(u"###,###,###,##0.00"_s);
    ds->FieldByName(u"CostTotal"_s)->setDisplayFormat(u"*"_s); // no right to see costs
    const QString shops[] = {u"深圳华强北店"_s, u"广州天河店"_s, u"东莞南城店"_s, u"佛山禅城店"_s,
                             u"珠海香洲店"_s,   u"惠州江北店"_s, u"中山石岐店"_s};
    const QString employees[] = {u"张敏"_s, u"李强"_s, u"王芳"_s, u"陈伟"_s, u"刘洋"_s, u"赵丽"_s};
    const struct {
        const char16_t* type;
        const char16_t* brand;
        const char16_t* name;
        int price;
    } products[] = {
        {u"手机", u"华为", u"华为 Mate 60 Pro 12+512G", 6999},
        {u"手机", u"华为", u"华为 nova 12 8+256G", 2699},
        {u"手机", u"Apple", u"iPhone 15 Pro 256G", 8999},
        {u"手机", u"Apple", u"iPhone 15 128G", 5999},
        {u"手机", u"小米", u"小米 14 16+512G", 4599},
        {u"手机", u"OPPO", u"OPPO Reno11 12+256G", 2999},
        {u"手机", u"vivo", u"vivo X100 16+512G", 4999},
        {u"平板", u"Apple", u"iPad Air 5 64G", 4399},
        {u"配件", u"华为", u"华为 66W 充电器", 149},
        {u"配件", u"Apple", u"AirPods Pro 2", 1899},
        {u"配件", u"小米", u"小米 移动电源 20000", 129},
        {u"手表", u"华为", u"华为 WATCH GT 4", 1488},
    };
    TField* f[9];
    for (int i = 0; i < 9; ++i)
        f[i] = ds->Fields()->Fields(i);
    ds->DisableControls();
    uint32_t seed = 12345;
    // The seed is fixed and unsigned arithmetic wraps at 32 bits, so the sequence of draws repeats
    // from run to run. The shift drops the lowest bits, which repeat quickly in this kind of
    // generator and would show in the small remainders taken here.
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < rows; ++i) {
        // Phones are made commoner than the rest. About two rows in three take the draw modulo 7,
        // the number of phones heading the table, so a draw of 9 becomes product 2; otherwise 9
        // stays 9, an accessory. New phones belong at the top, with the 7 raised to match.
        const auto& p = products[next(12) % (next(3) == 0 ? 12 : 7)];
        // About one row in ten has quantity -1, which makes its total and cost negative as well;
        // the others sell 1, or 2 about a third of the time.
        const int q = next(10) == 0 ? -1 : 1 + int(next(3) == 0);
        ds->Append();
        f[0]->setAsString(shops[next(7)]);
        f[1]->setAsString(employees[next(6)]);
        // The month is padded to two digits, as in 2024-03, so it fits the field's 7 characters
        // and sorts as text in calendar order.
        f[2]->setAsString(u"2024-%1"_s.arg(int(next(12)) + 1, 2, 10, QChar(u'0')));
        f[3]->setAsString(QString::fromUtf16(p.type));
        f[4]->setAsString(QString::fromUtf16(p.brand));
        f[5]->setAsString(QString::fromUtf16(p.name));
        f[6]->setAsInteger(q);
        f[7]->setAsCurrency(Currency::fromInt(int64_t(p.price) * q));
        // Integer division cuts toward zero: a price of 149 with quantity -1 gives -12665 / 100 =
        // -126.
        f[8]->setAsCurrency(Currency::fromInt(int64_t(p.price) * q * 85 / 100));
        ds->Post();
    }
    ds->EnableControls();
    ds->First();
    return ds;
}

struct MemoryStore {
    QMap<QString, QString> values;
    // The callbacks point back to this object instead of copying the map, so everything given a
    // Store() shares the same values, and the MemoryStore must outlive its users. A key never
    // written reads as an empty string.
    TPersonalStore Store() {
        TPersonalStore s;
        s.GetPersonal = [this](const QString& app, const QString& key) {
            return values.value(app + u'/' + key);
        };
        s.SetPersonal = [this](const QString& app, const QString& key, const QString& value) {
            values[app + u'/' + key] = value;
        };
        return s;
    }
};

// Counts strongly coloured pixels, so white background and grey or black text add nothing. Looking
// at every third pixel both ways keeps it quick: a 1400 by 820 picture needs 467 * 274 = 127958
// looks.
int DrawnPixels(const QImage& image) {
    int drawn = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixelColor(x, y).saturation() > 80) ++drawn;
    return drawn;
}

} // namespace

TEST(AnalysisDemo, ThreeFramesOverASalesSet) {
    // The data and the store are declared before the window, so they are destroyed after the
    // frames that refer to them.
    auto sales = SalesLines(20000);
    MemoryStore server;
    // A definition lists columns by display label, then after the semicolon the chart type and the
    // two field names for its axes. The module name must equal the one given to the frame below,
    // or its shortcuts will not be these.
    TFrameCustomDataSum::WritePresets(
        server.Store(), u"销售报表"_s,
        {{u"门店汇总"_s, u"门店,数量(合计),金额(合计);饼型图,shopname,total"_s},
         {u"经手人汇总"_s, u"门店,经手人,数量(合计),金额(合计);直方图,employee,total"_s}});
    QTabWidget window;
    window.resize(1400, 820);
    auto* statsSheet = new QWidget;
    window.addTab(statsSheet, u"自定义统计"_s);
    auto* stats = new TFrameCustomDataSum(statsSheet);
    stats->PersonalStore = server.Store();
    stats->setCanExport(true);
    stats->setDataSet(sales.get());
    stats->setModuleName(u"销售报表"_s);
    stats->FrameCustomChart()->Expand();
    auto* pivotSheet = new QWidget;
    window.addTab(pivotSheet, u"明细二维表"_s);
    auto* pivot = new TFrameTwoDimData(pivotSheet);
    pivot->setDataSet(sales.get());
    pivot->setRowFieldName(u"ShopProductName"_s);
    pivot->setColFieldName(u"BillMonth"_s);
    pivot->setValueFieldName(u"Quantity"_s);
    pivot->Calculate();
    auto* chartSheet = new QWidget;
    window.addTab(chartSheet, u"品牌图表"_s);
    auto* chartLayout = new QVBoxLayout(chartSheet);
    auto* chart = new TFrameCustomChart(chartSheet);
    chartLayout->addWidget(chart);
    chart->setDataset(sales.get());
    chart->setChartType(u"直方图"_s);
    chart->setXFieldName(u"ProductBrand"_s);
    chart->setYFieldName(u"Total"_s);
    chart->Calculate();
    chart->Expand();
    chart->setFixedWidth(1380);
    window.show();
    (void)window.grab(); // the first paint (loads "上一次": none yet)

    stats->LoadDefinition(u"门店汇总"_s);
    // One row for each of the seven shops.
    EXPECT_EQ(stats->CdsDest()->RecordCount(), 7);
    EXPECT_EQ(stats->ShortcutLabels(), (QStringList{u"门店汇总"_s, u"经手人汇总"_s}));
    EXPECT_EQ(stats->FrameCustomChart()->PointLabels().size(), 6); // five shops and 【其它】
    // The product column, twelve months and one further column. The twelve rows need every product
    // to turn up; the rarest are expected in about 1 row of 36, some 550 of the 20000.
    EXPECT_EQ(pivot->CdsDest()->FieldCount(), 1 + 12 + 1);
    EXPECT_EQ(pivot->CdsDest()->RecordCount(), 12);

    // Unset, this is empty: the pictures are still drawn and checked, but none is saved.
    const QString dir = qEnvironmentVariable("KVO_SCREENSHOT_DIR");
    for (int tab = 0; tab < window.count(); ++tab) {
        // A tab page is painted only while it is the current one, so each is brought forward
        // before the grab.
        window.setCurrentIndex(tab);
        const QImage shot = window.grab().toImage();
        EXPECT_GT(DrawnPixels(shot), 200) << tab;
        if (!dir.isEmpty()) shot.save(QDir(dir).filePath(u"analysis-%1.png"_s.arg(tab + 1)));
    }
    // An extra picture of the second definition, numbered after the three tabs. The loop ended on
    // the last tab, so the first has to be chosen again.
    if (!dir.isEmpty()) {
        stats->LoadDefinition(u"经手人汇总"_s);
        window.setCurrentIndex(0);
        window.grab().toImage().save(QDir(dir).filePath(u"analysis-4.png"_s));
    }
}
