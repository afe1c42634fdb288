// The cross table: one row per row value, one column per column value (letter case ignored),
// a total; zero sums empty; masked amounts never offered; the formats by value type.

#include "ToolkitFixture.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "tests/support/Widgets.h"
#include "toolkit/FrameTwoDimData.h"
#include "toolkit/SumDBGrid.h"

#include <QComboBox>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

QStringList ComboItems(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

QStringList Titles(TClientDataSet* ds) {
    QStringList out;
    for (TField* f : *ds->Fields())
        out << f->FieldName() + u':' + f->DisplayLabel();
    return out;
}

QStringList Lines(TClientDataSet* ds) {
    QStringList out;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        QStringList cells;
        for (TField* f : *ds->Fields())
            cells << (f->IsNull() ? u"-"_s : f->DisplayText());
        out << cells.join(u'|');
    }
    return out;
}

QString Refusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const EKvoError& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

TEST(FrameTwoDimData, ListsLeaveOutMaskedAndHiddenColumns) {
    auto ds = MakeProducts(StandardRows());
    TFrameTwoDimData frame;
    frame.setDataSet(ds.get());
    const QStringList rowCol{u"商品类别"_s, u"品牌"_s, u"商品全称"_s, u"数量"_s, u"单据日期"_s};
    EXPECT_EQ(ComboItems(Child<QComboBox>(&frame, "ComboBoxRow")), rowCol);
    EXPECT_EQ(ComboItems(Child<QComboBox>(&frame, "ComboBoxCol")), rowCol);
    // The cost price is masked ("*") for this user: in no list, and no choice.
    EXPECT_EQ(ComboItems(Child<QComboBox>(&frame, "ComboBoxValue")), (QStringList{u"数量"_s, u"金额"_s}));
    EXPECT_THROW(frame.setValueFieldName(u"CostPrice"_s), EDatabaseError);
    EXPECT_THROW(frame.setRowFieldName(u"Note"_s), EDatabaseError);
    EXPECT_EQ(frame.FieldNameOfLabel(u"成本价"_s), QString());
}

TEST(FrameTwoDimData, LayoutTotalsAndCaseOfColumns) {
    auto ds = MakeProducts(StandardRows());
    TFrameTwoDimData frame;
    frame.setDataSet(ds.get());
    frame.setRowFieldName(u"ProductBrand"_s);
    frame.setColFieldName(u"ProductType"_s);
    frame.setValueFieldName(u"Total"_s);
    frame.Calculate();
    TClientDataSet* d = frame.CdsDest();
    // The empty type gets a column titled with one blank.
    EXPECT_EQ(Titles(d), (QStringList{u"ProductBrand:品牌"_s, u"Col0: "_s, u"Col1:配件"_s, u"Col2:手机"_s,
                                      u"ColSum:合计"_s}));
    EXPECT_EQ(d->FieldByName(u"Col1"_s)->DisplayFormat(), u"#,###,###,###,###,##0.00"_s);
    QStringList lines = Lines(d);
    // Brands differing in case are separate rows.
    EXPECT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines.contains(u"|-|10.00|-|10.00"_s)) << lines.join(u"\n"_s).toStdString();
    EXPECT_TRUE(lines.contains(u"华为|-|50.50|3,000.00|3,050.50"_s));
    EXPECT_TRUE(lines.contains(u"Apple|-|-|1,000.25|1,000.25"_s));
    EXPECT_TRUE(lines.contains(u"apple|-|-|234.25|234.25"_s));
    EXPECT_EQ(Child<TSumDBGrid>(&frame, "SumDBGrid1")->SumFields().split(QRegularExpression(u"[,;]"_s)),
              (QStringList{u"Col0"_s, u"Col1"_s, u"Col2"_s, u"ColSum"_s}));
    EXPECT_EQ(Child<TSumDBGrid>(&frame, "SumDBGrid1")->SumValueAsCurrency(u"ColSum"_s),
              Currency::fromRaw(42960000));

    // As columns, the two spellings share one column; an integer value shows whole numbers.
    frame.setRowFieldName(u"ProductType"_s);
    frame.setColFieldName(u"ProductBrand"_s);
    frame.setValueFieldName(u"Quantity"_s);
    frame.Calculate();
    const QStringList titles = Titles(d);
    EXPECT_EQ(titles.size(), 1 + 4 + 1) << titles.join(u","_s).toStdString();
    EXPECT_EQ(d->FieldByName(u"ColSum"_s)->DisplayFormat(), u"###############0"_s);
    EXPECT_TRUE(titles.contains(u"Col0: "_s)) << titles.join(u","_s).toStdString();
    TField* apple = nullptr;
    for (TField* f : *d->Fields())
        if (f->DisplayLabel().toLower() == u"apple"_s) apple = f;
    ASSERT_NE(apple, nullptr);
    d->First();
    EXPECT_TRUE(d->Locate(u"ProductType"_s, u"手机"_s));
    EXPECT_EQ(apple->AsInteger(), 3);
    EXPECT_EQ(d->FieldByName(u"ColSum"_s)->DisplayText(), u"6"_s);
    // The page's data set is untouched.
    EXPECT_EQ(Names(ds.get()).first(), u"iPhone 15"_s);
    EXPECT_TRUE(ds->IndexFieldNames().isEmpty());
}

TEST(FrameTwoDimData, CancellingSumsShowEmpty) {
    std::vector<ProductRow> rows = StandardRows();
    rows.push_back({"手机", "华为", "Mate 60 退货", -3, "-3000", At(2017, 1, 7), false});
    auto ds = MakeProducts(rows);
    TFrameTwoDimData frame;
    frame.setDataSet(ds.get());
    frame.setRowFieldName(u"ProductBrand"_s);
    frame.setColFieldName(u"ProductType"_s);
    frame.setValueFieldName(u"Total"_s);
    frame.Calculate();
    TClientDataSet* d = frame.CdsDest();
    ASSERT_TRUE(d->Locate(u"ProductBrand"_s, u"华为"_s));
    EXPECT_TRUE(d->FieldByName(u"Col2"_s)->IsNull());
    EXPECT_EQ(d->FieldByName(u"ColSum"_s)->AsCurrency(), Currency::fromRaw(505000));
    frame.setValueFieldName(u"Quantity"_s);
    frame.setColFieldName(u"ShopProductName"_s);
    frame.setRowFieldName(u"ProductType"_s);
    frame.Calculate();
    ASSERT_TRUE(d->Locate(u"ProductType"_s, u"手机"_s));
    // 2 + 1 + 3 - 3 = 3; the Mate 60 sale and its return are separate columns.
    EXPECT_EQ(d->FieldByName(u"ColSum"_s)->AsInteger(), 3);
    TClientDataSet only;
    std::vector<ProductRow> cancel = {{"手机", "华为", "A", 2, "1", QDateTime(), false},
                                      {"手机", "华为", "A", -2, "-1", QDateTime(), false}};
    auto zero = MakeProducts(cancel);
    frame.setDataSet(zero.get());
    frame.setRowFieldName(u"ProductType"_s);
    frame.setColFieldName(u"ProductBrand"_s);
    frame.setValueFieldName(u"Total"_s);
    frame.Calculate();
    EXPECT_EQ(Lines(d), QStringList{u"手机|-|-"_s});
}

TEST(FrameTwoDimData, ChoicesExclusiveRefusalsAndExport) {
    auto ds = MakeProducts(StandardRows());
    TFrameTwoDimData frame;
    frame.setDataSet(ds.get());
    frame.setRowFieldName(u"ProductType"_s);
    frame.setColFieldName(u"ProductType"_s); // empties the row choice
    EXPECT_EQ(frame.RowFieldName(), QString());
    EXPECT_EQ(Child<QComboBox>(&frame, "ComboBoxRow")->currentIndex(), -1);
    EXPECT_EQ(Child<QComboBox>(&frame, "ComboBoxCol")->currentText(), u"商品类别"_s);
    frame.setValueFieldName(u"Quantity"_s);
    EXPECT_EQ(Refusal([&] { frame.ButtonCalcClick(); }), u"请先设置: 行、列和值"_s);
    EXPECT_EQ(Refusal([&] { frame.ToolButtonExportDataClick(); }), u"没有数据可以导出"_s);
    // Choosing from the list sets the field and closes the result.
    Child<QComboBox>(&frame, "ComboBoxRow")
        ->setCurrentIndex(Child<QComboBox>(&frame, "ComboBoxRow")->findText(u"品牌"_s));
    frame.ComboBoxRowChange();
    EXPECT_EQ(frame.RowFieldName(), u"ProductBrand"_s);
    frame.ButtonCalcClick();
    EXPECT_TRUE(frame.CdsDest()->Active());
    EXPECT_EQ(Refusal([&] { frame.ToolButtonExportDataClick(); }), u"没有导出数据的权限"_s);
    TDmGlobal global;
    QString exported;
    global.Hooks.ExportData = [&](TDmGlobal&, QWidget* grid, const QString& name) {
        exported = name + u'@' + grid->objectName();
        return true;
    };
    frame.Global = &global;
    frame.setCanExport(true);
    EXPECT_EQ(Refusal([&] { frame.ToolButtonExportDataClick(); }), QString());
    EXPECT_EQ(exported, u"二维表@SumDBGrid1"_s);
    Child<QComboBox>(&frame, "ComboBoxValue")
        ->setCurrentIndex(Child<QComboBox>(&frame, "ComboBoxValue")->findText(u"金额"_s));
    frame.ComboBoxValueChange();
    EXPECT_FALSE(frame.CdsDest()->Active());
}

// A page's fixed lists name a figure the user may not see (成本价 masked): it is offered in no list,
// a preset naming it gives way to the first value offered, and the boxes always show what 运算
// takes: the cross table is that value's, and a list filled anew keeps showing the choice.
TEST(FrameTwoDimData, APresetOfAMaskedFigureTakesWhatTheBoxesShow) {
    auto ds = MakeProducts(StandardRows());
    TFrameTwoDimData frame;
    frame.setDataSet(ds.get());
    frame.SetChoices({u"商品类别"_s, u"品牌"_s, u"成本价"_s}, {u"成本价"_s, u"数量"_s, u"金额"_s});
    auto* row = Child<QComboBox>(&frame, "ComboBoxRow");
    auto* col = Child<QComboBox>(&frame, "ComboBoxCol");
    auto* value = Child<QComboBox>(&frame, "ComboBoxValue");
    EXPECT_EQ(ComboItems(row), (QStringList{u"商品类别"_s, u"品牌"_s}));
    EXPECT_EQ(ComboItems(value), (QStringList{u"数量"_s, u"金额"_s}));
    // Nothing chosen yet: nothing shown.
    EXPECT_EQ(value->currentIndex(), -1);
    EXPECT_EQ(Refusal([&] { frame.ButtonCalcClick(); }), u"请先设置: 行、列和值"_s);

    EXPECT_EQ(Refusal([&] { frame.Preset(u"ProductType"_s, u"ProductBrand"_s, u"CostPrice"_s); }), QString());
    EXPECT_EQ(row->currentText(), u"商品类别"_s);
    EXPECT_EQ(col->currentText(), u"品牌"_s);
    EXPECT_EQ(value->currentText(), u"数量"_s);
    EXPECT_EQ(frame.ValueFieldName(), u"Quantity"_s);
    ASSERT_TRUE(frame.CdsDest()->Active());
    // 手机: 2 + 1 + 3 units over Apple, apple and 华为; 配件: 10 + 5.
    TClientDataSet* d = frame.CdsDest();
    ASSERT_TRUE(d->Locate(u"ProductType"_s, u"手机"_s));
    EXPECT_EQ(d->FieldByName(u"ColSum"_s)->AsInteger(), 6);
    ASSERT_TRUE(d->Locate(u"ProductType"_s, u"配件"_s));
    EXPECT_EQ(d->FieldByName(u"ColSum"_s)->AsInteger(), 15);
    EXPECT_EQ(Refusal([&] { frame.ButtonCalcClick(); }), QString());

    // The lists filled again keep showing the choices 运算 takes.
    frame.SetChoices({u"商品类别"_s, u"品牌"_s}, {u"金额"_s, u"数量"_s});
    EXPECT_EQ(value->currentText(), u"数量"_s);
    EXPECT_EQ(row->currentText(), u"商品类别"_s);
    // A list that no longer offers the choice shows none, and 运算 asks for it.
    frame.SetChoices({u"商品类别"_s, u"品牌"_s}, {u"金额"_s});
    EXPECT_EQ(value->currentIndex(), -1);
    EXPECT_EQ(frame.ValueFieldName(), QString());
    EXPECT_EQ(Refusal([&] { frame.ButtonCalcClick(); }), u"请先设置: 行、列和值"_s);
}
