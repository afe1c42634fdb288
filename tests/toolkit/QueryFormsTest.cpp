// The keyword search box and the condition, sort and group dialogs on a real data set.

#include "ToolkitFixture.h"

#include "toolkit/DateTimePicker.h"
#include "toolkit/FormSetFilter.h"
#include "toolkit/FormSetGroup.h"
#include "toolkit/FormSetSort.h"
#include "toolkit/FrameFastFilter.h"

#include "platform/base/Errors.h"
#include "tests/support/Widgets.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

// Gives the message of the EKvoError that f throws, or an empty text if it throws nothing, so
// comparing with a message also proves that the call was refused. Exceptions of other types pass
// through and fail the test.
QString ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EKvoError& e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST(FrameFastFilter, BuildsTheConditionAndFiresOnExecute) {
    auto ds = MakeProducts(StandardRows());
    TFrameFastFilter frame;
    // The frame gets a bare pointer, so the data set is declared first and outlives it.
    frame.SetDataset(ds.get());
    QStringList fired;
    // Each search stores its condition as it fires; the first is applied to the data set at the
    // end, after the frame's own text has changed.
    frame.OnExecute = [&](TFrameFastFilter* sender) { fired << sender->Sql(); };
    // The field box lists the searchable fields of the listed kinds (no Boolean, no hidden).
    QStringList offered;
    for (int i = 0; i < Child<QComboBox>(&frame, "ComboBoxKeyField")->count(); ++i)
        offered << Child<QComboBox>(&frame, "ComboBoxKeyField")->itemText(i);
    EXPECT_EQ(offered, (QStringList{u"商品类别"_s, u"品牌"_s, u"商品全称"_s, u"数量"_s, u"金额"_s,
                                    u"成本价"_s, u"单据日期"_s}));
    // The box is filled but stays hidden while no default field is set. The frame itself is never
    // shown here, so isVisible would be false in either case and prove nothing.
    EXPECT_TRUE(Child<QComboBox>(&frame, "ComboBoxKeyField")->isHidden());

    Child<QLineEdit>(&frame, "EditContent")->setText(u"   "_s);
    // Blank content is passed over without an error and without firing.
    frame.Execute();
    EXPECT_TRUE(fired.isEmpty());
    Child<QLineEdit>(&frame, "EditContent")->setText(u" a "_s);
    EXPECT_EQ(ErrorOf([&] { frame.Execute(); }), u"查询时需要输入2个以上的字符"_s);
    // The blanks are trimmed before the length is checked, leaving one character, and the trimmed
    // text stays in the edit after the refusal.
    EXPECT_EQ(Child<QLineEdit>(&frame, "EditContent")->text(), u"a"_s);

    // Enter in the edit runs the search.
    Child<QLineEdit>(&frame, "EditContent")->setText(u"华为"_s);
    QTest::keyClick(Child<QLineEdit>(&frame, "EditContent"), Qt::Key_Return);
    ASSERT_EQ(fired.size(), 1);
    // "华为" is neither a number nor a date, so the quantity, amount, cost and date fields add
    // nothing to the condition.
    EXPECT_EQ(fired[0], u"((ProductType Like '%华为%') or (ProductBrand Like '%华为%') or "
                        u"(ShopProductName Like '%华为%'))"_s);

    // A default field limits the search and shows the field box.
    frame.SetDefaultField(u"Quantity"_s);
    EXPECT_FALSE(Child<QComboBox>(&frame, "ComboBoxKeyField")->isHidden());
    EXPECT_EQ(Child<QComboBox>(&frame, "ComboBoxKeyField")->currentText(), u"数量"_s);
    Child<QLineEdit>(&frame, "EditContent")->setText(u"10"_s);
    frame.Execute();
    // A whole number on an integer field is compared exactly, not by a pattern.
    EXPECT_EQ(frame.Sql(), u"((Quantity = 10))"_s);
    Child<QLineEdit>(&frame, "EditContent")->setText(u"ab"_s);
    EXPECT_EQ(ErrorOf([&] { frame.Execute(); }), u"请输入正确的查询关键字"_s);
    // The refused keyword leaves the last valid condition in force.
    EXPECT_EQ(frame.Sql(), u"((Quantity = 10))"_s);
    frame.SetDefaultField(QString());
    EXPECT_TRUE(Child<QComboBox>(&frame, "ComboBoxKeyField")->isHidden());
    frame.SetDefaultContent(u"  x y "_s);
    // Only the outer blanks go; the one between the two keywords stays.
    EXPECT_EQ(Child<QLineEdit>(&frame, "EditContent")->text(), u"x y"_s);

    // The condition is one the data set takes.
    ds->setFilter(fired[0]);
    ds->setFilterOptions(TFilterOptions(foCaseInsensitive));
    ds->setFiltered(true);
    // Neither product name contains the keyword, so both rows are found through the type or brand
    // field.
    EXPECT_EQ(Names(ds.get()), (QStringList{u"Mate 60"_s, u"充电器"_s}));
}

// The field box shows the field searched whole, however long its name.
TEST(FrameFastFilter, TheFieldBoxShowsALongFieldNameWhole) {
    auto ds = MakeProducts(StandardRows());
    // The long label is set before the frame sees the data set, so it is in place when the field
    // box is filled.
    ds->FieldByName(u"ShopProductName"_s)->setDisplayLabel(u"商品全称（含品牌型号颜色）"_s);
    TFrameFastFilter frame;
    frame.SetDataset(ds.get());
    frame.SetDefaultField(u"ShopProductName"_s);
    // Showing the frame gives its widgets their real sizes, which the measurements below rely on.
    frame.show();
    QComboBox* box = Child<QComboBox>(&frame, "ComboBoxKeyField");
    ASSERT_EQ(box->currentText(), u"商品全称（含品牌型号颜色）"_s);
    // The style is asked for the text part of the box alone. The full width would also count the
    // border and the arrow and could hide a name that is cut off.
    QStyleOptionComboBox option;
    option.initFrom(box);
    const QRect field =
        box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(box->currentText()));
    // The frame is exactly as wide as its three parts, so a wider field box must widen the frame
    // and not squeeze the edit.
    EXPECT_EQ(frame.width(), box->width() + Child<QLineEdit>(&frame, "EditContent")->width() +
                                 Child<QToolButton>(&frame, "SpeedButtonOk")->width());
}

TEST(FormSetFilter, BuildsTheConditionReadsItBackAndChecksRows) {
    auto ds = MakeProducts(StandardRows());
    TErrorCatcher errors;
    TFormSetFilter form;
    form.SetDataset(ds.get());
    // Required rows are named by display label and operator, not by field name.
    form.AddRequired(u"单据日期"_s, u"大于或等于"_s);
    form.AddRequired(u"单据日期"_s, u"小于或等于"_s);
    // The menu offers the filterable columns with their operators.
    const QStringList entries = form.MenuEntries();
    EXPECT_TRUE(entries.contains(u"商品全称/不包含"_s));
    EXPECT_TRUE(entries.contains(u"数量/大于或等于"_s));
    EXPECT_TRUE(entries.contains(u"单据日期/等于"_s));
    EXPECT_FALSE(entries.contains(u"单据日期/大于"_s));
    // The entries are joined so that one search covers every column and operator for the label.
    EXPECT_FALSE(entries.join(u',').contains(u"赠品"_s));

    form.SetFilter(u"(BillDate >= '2017-1-1') AND (BillDate <= '2017-1-31')"_s);
    // Cell takes the column first, then the row: column 0 is the field label, 1 the operator and 2
    // the content.
    EXPECT_EQ(form.Cell(0, 0), u"单据日期"_s);
    EXPECT_EQ(form.Cell(1, 1), u"小于或等于"_s);
    // The content is shown as it was stored, without padding; only the condition built on OK
    // writes "2017-01-31".
    EXPECT_EQ(form.Cell(2, 1), u"2017-1-31"_s);
    EXPECT_EQ(form.CNFilter(), u"(单据日期 大于或等于 2017-1-1) 而且 (单据日期 小于或等于 2017-1-31)"_s);

    // A required row cannot be deleted; a chosen operator of a date column gets today.
    EXPECT_FALSE(form.ChooseMenuEntry(0, u"删除行"_s));
    EXPECT_TRUE(form.ChooseMenuEntry(2, u"单据日期/等于"_s));
    EXPECT_EQ(form.Cell(2, 2), QDate::currentDate().toString(u"yyyy-MM-dd"_s));
    EXPECT_TRUE(form.ChooseMenuEntry(2, u"删除行"_s));
    EXPECT_TRUE(form.Cell(0, 2).isEmpty());

    EXPECT_TRUE(form.ChooseMenuEntry(2, u"商品全称/包含"_s));
    form.SetCell(2, 2, u"O'Neil"_s);
    EXPECT_EQ(ErrorOf([&] { form.ButtonOkClick(); }), u"内容不能包含特殊字符 '"_s);
    // The refusal also moves the grid to the faulty content cell, so the user lands on what has to
    // be corrected.
    EXPECT_EQ(Child<QTableWidget>(&form, "StringGrid1")->currentRow(), 2);
    EXPECT_EQ(Child<QTableWidget>(&form, "StringGrid1")->currentColumn(), 2);
    form.SetCell(2, 2, u"Mate"_s);
    form.ButtonOkClick();
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    EXPECT_EQ(
        form.Filter(),
        u"(BillDate >= '2017-01-01') and (BillDate <= '2017-01-31') and (ShopProductName like '%Mate%')"_s);

    // The condition dialog's text is one the data set takes, and it reads back to the same rows.
    ds->setFilter(form.Filter());
    ds->setFiltered(true);
    EXPECT_EQ(Names(ds.get()), QStringList{u"Mate 60"_s});
    // A second form starts from the text alone, so nothing kept by the first one can help the
    // round trip.
    TFormSetFilter again;
    again.SetDataset(ds.get());
    again.SetFilter(form.Filter());
    EXPECT_EQ(query_text::BuildConditionFilter(again.Fields(), again.ConditionRows()), form.Filter());

    // Clearing brings the required rows back with today's date.
    again.AddRequired(u"单据日期"_s, u"大于或等于"_s);
    again.ButtonClearClick();
    EXPECT_EQ(again.Cell(0, 0), u"单据日期"_s);
    // Clearing fills in today's date without padding, as in "2017-3-5", whereas choosing an
    // operator above gave "2017-03-05". Both are compared as text.
    EXPECT_EQ(again.Cell(2, 0), QDate::currentDate().toString(u"yyyy-M-d"_s));
    EXPECT_TRUE(again.Cell(0, 1).isEmpty());

    // A stored condition naming a field the data set lacks is refused before showing.
    EXPECT_EQ(ErrorOf([&] { again.SetFilter(u"(Missing = 1)"_s); }), u"字段名不存在: Missing"_s);
    // A keyword condition leaves the rows empty.
    again.SetFilter(u"((ShopProductName Like '%a%'))"_s);
    // Alternatives joined by "or" have no form as rows, so they are dropped without an error.
    EXPECT_TRUE(again.Cell(0, 0).isEmpty());
    EXPECT_TRUE(again.Filter().isEmpty());
    EXPECT_TRUE(errors.Errors.isEmpty()) << errors.Errors.join(u'\n').toStdString();
}

TEST(FormSetFilter, TheDatePickerFillsTheContentCellOfItsRow) {
    auto ds = MakeProducts(StandardRows());
    TFormSetFilter form;
    form.SetDataset(ds.get());
    // The picker can only report itself visible inside a shown form.
    form.show();
    EXPECT_TRUE(form.ChooseMenuEntry(1, u"单据日期/等于"_s));
    form.SetCell(2, 1, u"2017/3/5"_s);
    // The table takes the row first, so this is the content cell of row 1, the one the form calls
    // Cell(2, 1).
    Child<QTableWidget>(&form, "StringGrid1")->setCurrentCell(1, 2);
    EXPECT_TRUE(Child<TDateTimePicker>(&form, "DateTimePicker1")->isVisible());
    // The picker starts from the date already in the cell, here written with slashes.
    EXPECT_EQ(Child<TDateTimePicker>(&form, "DateTimePicker1")->Date(), QDate(2017, 3, 5));
    Child<TDateTimePicker>(&form, "DateTimePicker1")->Pick(QDate(2018, 10, 9));
    EXPECT_EQ(form.Cell(2, 1), u"2018-10-9"_s);
    Child<QTableWidget>(&form, "StringGrid1")->setCurrentCell(1, 0);
    EXPECT_FALSE(Child<TDateTimePicker>(&form, "DateTimePicker1")->isVisible());
    // Content cells are editable only in rows with a column.
    EXPECT_TRUE(Child<QTableWidget>(&form, "StringGrid1")->item(1, 2)->flags() & Qt::ItemIsEditable);
    // Row 4 has no column chosen, so there is nothing its content could apply to.
    EXPECT_FALSE(Child<QTableWidget>(&form, "StringGrid1")->item(4, 2)->flags() & Qt::ItemIsEditable);

    // Text typed into a cell counts even while its editor is still open when OK is clicked.
    EXPECT_TRUE(form.ChooseMenuEntry(0, u"数量/大于"_s));
    Child<QTableWidget>(&form, "StringGrid1")->setCurrentCell(0, 2);
    Child<QTableWidget>(&form, "StringGrid1")
        ->editItem(Child<QTableWidget>(&form, "StringGrid1")->item(0, 2));
    QLineEdit* editor = nullptr;
    // The table puts its cell editor in the viewport as a line edit; only the visible one is the
    // editor now open.
    for (QLineEdit* e : Child<QTableWidget>(&form, "StringGrid1")->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, u"7"_s);
    // No Enter was pressed, so the 7 exists only in the open editor, and OK has to take it over
    // before building the condition.
    form.ButtonOkClick();
    EXPECT_EQ(form.Filter(), u"(Quantity > 7) and (BillDate = '2018-10-09')"_s);
}

TEST(FormSetSortAndGroup, ReadAndWriteTheirTexts) {
    auto ds = MakeProducts(StandardRows());
    TFormSetSort sort;
    sort.SetDataset(ds.get());
    sort.SetSortFields(u"ShopProductName Asc,Quantity desc"_s);
    EXPECT_EQ(sort.Cell(0, 0), u"商品全称"_s);
    EXPECT_EQ(sort.Cell(1, 0), u"从小到大"_s);
    EXPECT_EQ(sort.Cell(1, 1), u"从大到小"_s);
    EXPECT_TRUE(sort.ChooseMenuEntry(2, u"金额/从大到小"_s));
    // Deleting the middle row removes Quantity; the first row and the newly added Total stay, in
    // that order.
    EXPECT_TRUE(sort.ChooseMenuEntry(1, u"删除行"_s));
    sort.BitBtnOkClick();
    // The direction is written in lower case however it was read: "Asc" comes back as "asc".
    EXPECT_EQ(sort.SortFields(), u"ShopProductName asc,Total desc"_s);

    TFormSetGroup group;
    group.SetDataset(ds.get());
    const QStringList offered = group.MenuEntries();
    // The amount and cost columns, which the keyword search offers, are missing here.
    EXPECT_EQ(offered, (QStringList{u"商品类别"_s, u"品牌"_s, u"商品全称"_s, u"数量"_s, u"单据日期"_s}));
    group.SetGroupFields(u"ProductType,ProductBrand"_s);
    EXPECT_EQ(group.Cell(0, 1), u"品牌"_s);
    EXPECT_TRUE(group.ChooseMenuEntry(0, u"删除行"_s));
    // Row 3 is filled although rows before it are empty; the gap leaves no trace in the text.
    EXPECT_TRUE(group.ChooseMenuEntry(3, u"数量"_s));
    group.BitBtnOkClick();
    EXPECT_EQ(group.GroupFields(), u"ProductBrand,Quantity"_s);
    group.ButtonClearClick();
    group.BitBtnOkClick();
    // OK accepts an empty grid and gives an empty text, which is how a grouping is removed.
    EXPECT_TRUE(group.GroupFields().isEmpty());
}
