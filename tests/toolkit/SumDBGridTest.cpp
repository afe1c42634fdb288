// The summing grid on a real data set: sorting by title clicks and sort texts, sums of the
// filtered rows under their columns, masked amounts, keys, check boxes, titles of two levels
// and column widths; a cell being typed into belongs to its row.

#include "ToolkitFixture.h"

#include "toolkit/GridTitleHeader.h"
#include "toolkit/SumDBGrid.h"

#include "platform/base/Errors.h"
#include "platform/dbctrls/DataSetModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

struct SumGridPage {
    std::unique_ptr<TClientDataSet> ds;
    TDataSource source;
    QWidget page;
    TSumDBGrid* grid = new TSumDBGrid(&page);
    QFrame* panelSum = new QFrame(&page);

    explicit SumGridPage(const std::vector<ProductRow>& rows = StandardRows()) : ds(MakeProducts(rows)) {
        auto* layout = new QVBoxLayout(&page);
        layout->addWidget(grid);
        layout->addWidget(panelSum);
        panelSum->setFixedHeight(22);
        grid->setDataSource(&source);
        grid->setDisplayPanel(panelSum);
        source.setDataSet(ds.get());
        page.resize(900, 400);
        page.show();
        (void)QTest::qWaitForWindowExposed(&page);
    }
    TColumn* Col(const char* name) { return grid->FindColumnByName(QString::fromUtf8(name)); }
};

} // namespace

TEST(SumDBGrid, TitleClicksSortAscendingDescendingAscending) {
    SumGridPage p;
    TColumn* quantity = p.Col("Quantity");
    ASSERT_NE(quantity, nullptr);
    QStringList titles;
    p.grid->OnTitleClick = [&](TSumDBGrid*, TColumn* c) { titles << c->FieldName(); };

    p.grid->TitleClick(quantity);
    EXPECT_EQ(p.grid->SortFields(), u"Quantity asc"_s);
    EXPECT_EQ(Names(p.ds.get()).first(), u"iPhone 14"_s);
    EXPECT_EQ(p.ds->RecNo(), 1);
    p.grid->TitleClick(quantity);
    EXPECT_EQ(p.grid->SortFields(), u"Quantity desc"_s);
    EXPECT_EQ(Names(p.ds.get()).first(), u"充电器"_s);
    p.grid->TitleClick(quantity);
    EXPECT_EQ(p.grid->SortFields(), u"Quantity asc"_s);
    EXPECT_EQ(Names(p.ds.get()).first(), u"iPhone 14"_s);
    p.grid->TitleClick(p.Col("Total"));
    EXPECT_EQ(p.grid->SortFields(), u"Total asc"_s);
    EXPECT_EQ(titles.size(), 4);
    // Each sort added its own index definition.
    EXPECT_EQ(p.ds->IndexDefs()->Count(), 4);
    EXPECT_EQ(p.ds->IndexName(), u"TempIndex3"_s);

    // A real click on the title row goes the same way.
    QHeaderView* header = p.grid->horizontalHeader();
    const int x = header->sectionViewportPosition(quantity->Index()) + 5;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    EXPECT_EQ(p.grid->SortFields(), u"Quantity asc"_s);

    // Sorting off, or a single record: nothing moves.
    p.grid->AutoSort = false;
    p.grid->TitleClick(quantity);
    EXPECT_EQ(p.grid->SortFields(), u"Quantity asc"_s);
    p.grid->AutoSort = true;
    p.ds->setFilter(u"Quantity = 10"_s);
    p.ds->setFiltered(true);
    p.grid->TitleClick(quantity);
    EXPECT_EQ(p.grid->SortFields(), u"Quantity asc"_s);
}

TEST(SumDBGrid, TheSortedColumnsTitleShowsItsDirection) {
    SumGridPage p;
    QHeaderView* header = p.grid->horizontalHeader();
    TColumn* quantity = p.Col("Quantity");
    const auto title = [&](TColumn* c) {
        return header->grab(QRect(header->sectionViewportPosition(c->Index()), 0,
                                  header->sectionSize(c->Index()), header->height()));
    };
    const QImage plain = title(quantity).toImage();
    EXPECT_FALSE(header->isSortIndicatorShown());
    struct Case {
        std::function<void()> sort;
        TColumn* column;
        Qt::SortOrder order;
    };
    const Case cases[] = {
        {[&] { p.grid->TitleClick(quantity); }, quantity, Qt::AscendingOrder},
        {[&] { p.grid->TitleClick(quantity); }, quantity, Qt::DescendingOrder},
        {[&] { p.grid->setSortFields(u"Total desc;Quantity"_s); }, p.Col("Total"), Qt::DescendingOrder},
    };
    QList<QImage> drawn;
    for (const Case& c : cases) {
        c.sort();
        EXPECT_TRUE(header->isSortIndicatorShown());
        EXPECT_EQ(header->sortIndicatorSection(), c.column->Index());
        EXPECT_EQ(header->sortIndicatorOrder(), c.order);
        drawn << title(c.column).toImage();
    }
    EXPECT_NE(drawn[0], plain) << "an arrow on the title";
    EXPECT_NE(drawn[1], drawn[0]) << "the other way round";
    EXPECT_EQ(title(quantity).toImage(), plain) << "no arrow left on a column no longer sorted";
    p.grid->setSortFields(QString());
    EXPECT_FALSE(header->isSortIndicatorShown());
}

TEST(SumDBGrid, SortTextsNameFieldsAndDirections) {
    SumGridPage p;
    p.grid->setSortFields(u"ProductType DESC; Quantity"_s);
    EXPECT_EQ(p.grid->SortFields(), u"ProductType DESC, Quantity"_s);
    // Pinyin order descending (shou before pei), nulls last; then quantity ascending.
    EXPECT_EQ(Names(p.ds.get()), (QStringList{u"iPhone 14"_s, u"iPhone 15"_s, u"Mate 60"_s, u"数据线"_s,
                                              u"充电器"_s, u"未分类"_s}));
    const TIndexDef* def = p.ds->IndexDefs()->Items(0);
    EXPECT_EQ(def->Name(), u"TempIndex0"_s);
    EXPECT_EQ(def->Fields(), u"ProductType;Quantity"_s);
    EXPECT_EQ(def->DescFields(), u"ProductType"_s);
    EXPECT_EQ(def->CaseInsFields(), u"ProductType;Quantity"_s);
    // Unknown fields are skipped; any word but desc sorts ascending.
    p.grid->setSortFields(u"Missing desc,Quantity up"_s);
    EXPECT_EQ(Names(p.ds.get()).first(), u"iPhone 14"_s);
    // No field at all: the index is added, the order stays.
    p.grid->setSortFields(u"Missing"_s);
    EXPECT_EQ(p.ds->IndexDefs()->Count(), 3);
    EXPECT_EQ(Names(p.ds.get()).first(), u"iPhone 14"_s);
}

TEST(SumDBGrid, SumsCoverTheFilteredRowsAndMaskedColumnsShowStars) {
    SumGridPage p;
    p.grid->setSumFields(u"Quantity;Total;CostPrice;Missing"_s);
    EXPECT_EQ(p.grid->SumFields(), u"Quantity,Total,CostPrice,Missing"_s);
    ASSERT_NE(p.grid->SumLabel(u"Quantity"_s), nullptr);
    EXPECT_EQ(p.grid->SumLabel(u"Missing"_s), nullptr);
    EXPECT_EQ(p.grid->SumLabel(u"Quantity"_s)->text(), u"22"_s);
    EXPECT_EQ(p.grid->SumLabel(u"Total"_s)->text(), u"4,296.00"_s);
    EXPECT_EQ(p.grid->SumLabel(u"CostPrice"_s)->text(), u"*"_s);
    EXPECT_EQ(p.grid->SumValueAsInteger(u"Quantity"_s), 22);
    EXPECT_EQ(p.grid->SumValueAsCurrency(u"Total"_s), Currency::fromInt(4296));
    EXPECT_EQ(p.grid->SumValueAsInteger(u"ProductType"_s), 0);
    EXPECT_THROW(p.grid->SumValueAsCurrency(u"CostPrice"_s), EConvertError);

    // Filters do not recompute; Refresh does, over the remaining rows only.
    p.ds->setFilter(u"ProductType = '手机'"_s);
    p.ds->setFiltered(true);
    EXPECT_EQ(p.grid->SumLabel(u"Quantity"_s)->text(), u"22"_s);
    p.grid->Refresh();
    EXPECT_EQ(p.grid->SumLabel(u"Quantity"_s)->text(), u"6"_s);
    EXPECT_EQ(p.grid->SumLabel(u"Total"_s)->text(), u"4,234.50"_s);

    // Outside browse state a new sum text is ignored.
    p.ds->Edit();
    p.grid->setSumFields(u"Quantity"_s);
    EXPECT_EQ(p.grid->SumFields(), u"Quantity,Total,CostPrice,Missing"_s);
    p.ds->Cancel();

    // Without a panel or with the data set closed the values read -1.
    p.ds->Close();
    EXPECT_EQ(p.grid->SumValueAsInteger(u"Quantity"_s), -1);
}

TEST(SumDBGrid, SumLabelsFollowTheColumnsAcrossScrolling) {
    SumGridPage p;
    p.grid->setSumFields(u"Quantity,Total"_s);
    QLabel* quantity = p.grid->SumLabel(u"Quantity"_s);
    QLabel* total = p.grid->SumLabel(u"Total"_s);
    const int col = p.Col("Quantity")->Index();
    const QPoint cell = p.grid->viewport()->mapTo(&p.page, QPoint(p.grid->columnViewportPosition(col), 0));
    const QPoint label = quantity->mapTo(&p.page, QPoint(0, 0));
    EXPECT_EQ(label.x(), cell.x() + 4);
    EXPECT_EQ(quantity->width(), p.grid->columnWidth(col) - 4);

    // Widening a column moves the labels to its right.
    const int before = total->x();
    p.Col("Quantity")->setWidth(p.Col("Quantity")->Width() + 50);
    EXPECT_EQ(total->x(), before + 50);

    // Scrolled so that the quantity column is out of view at the left, the total's the first.
    p.page.resize(300, 400);
    QApplication::processEvents();
    p.grid->horizontalScrollBar()->setValue(p.grid->columnViewportPosition(col) +
                                            p.grid->horizontalScrollBar()->value() +
                                            p.grid->columnWidth(col));
    EXPECT_EQ(quantity->x(), -1000);
    EXPECT_GT(total->x(), -1000);
}

TEST(SumDBGrid, IntegerAndDecimalSumsUseTheirFieldsFormats) {
    SumGridPage p(
        {{"a", "b", "x", 7, "1234.5", QDateTime(), false}, {"a", "b", "y", 5, "0", QDateTime(), false}});
    p.ds->FieldByName(u"CostPrice"_s)->setDisplayFormat(QString());
    p.grid->setSumFields(u"Quantity,Total,CostPrice"_s);
    EXPECT_EQ(p.grid->SumLabel(u"Quantity"_s)->text(), u"12"_s);
    EXPECT_EQ(p.grid->SumLabel(u"Total"_s)->text(), u"1,234.50"_s);
    EXPECT_EQ(p.grid->SumLabel(u"CostPrice"_s)->text(), u"20"_s);
}

TEST(SumDBGrid, KeysNeverInsertAppendOrDeleteRows) {
    SumGridPage p;
    p.grid->setFocus();
    int pageKeys = 0;
    // The page sees every key the grid lets through (the Control key itself included).
    p.grid->OnKeyDown = [&](TSumDBGrid*, int& key, Qt::KeyboardModifiers) {
        if (key != Qt::Key_Control) ++pageKeys;
    };
    p.ds->Last();
    QTest::keyClick(p.grid, Qt::Key_Down);
    QTest::keyClick(p.grid, Qt::Key_Insert);
    QTest::keyClick(p.grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(pageKeys, 0);
    EXPECT_EQ(p.ds->State(), dsBrowse);
    EXPECT_EQ(p.ds->RecordCount(), 6);
    EXPECT_EQ(p.ds->RecNo(), 6);
    QTest::keyClick(p.grid, Qt::Key_Up);
    EXPECT_EQ(pageKeys, 1);
    EXPECT_EQ(p.ds->RecNo(), 5);

    // The page may swallow a key.
    p.grid->OnKeyDown = [&](TSumDBGrid*, int& key, Qt::KeyboardModifiers) { key = 0; };
    QTest::keyClick(p.grid, Qt::Key_Up);
    EXPECT_EQ(p.ds->RecNo(), 5);

    // Nothing at all on an empty data set.
    p.grid->OnKeyDown = [&](TSumDBGrid*, int&, Qt::KeyboardModifiers) { ++pageKeys; };
    p.ds->EmptyDataSet();
    pageKeys = 0;
    QTest::keyClick(p.grid, Qt::Key_A);
    QTest::keyClick(p.grid, Qt::Key_Down);
    EXPECT_EQ(pageKeys, 0);
    EXPECT_EQ(p.ds->State(), dsBrowse);
}

TEST(SumDBGrid, SpaceAndClicksFlipBooleanCellsOfEditableGridsOnly) {
    SumGridPage p;
    TColumn* gift = p.Col("IsGift");
    ASSERT_NE(gift, nullptr);
    p.grid->setFocus();
    p.grid->setSelectedIndex(gift->Index());
    ASSERT_EQ(p.grid->SelectedField(), p.ds->FieldByName(u"IsGift"_s));
    QTest::keyClick(p.grid, Qt::Key_Space);
    EXPECT_EQ(p.ds->State(), dsEdit);
    EXPECT_TRUE(p.ds->FieldByName(u"IsGift"_s)->AsBoolean());
    p.grid->CellClick(gift);
    EXPECT_FALSE(p.ds->FieldByName(u"IsGift"_s)->AsBoolean());
    p.ds->Post();

    p.grid->setReadOnly(true);
    QTest::keyClick(p.grid, Qt::Key_Space);
    EXPECT_EQ(p.ds->State(), dsBrowse);
    EXPECT_FALSE(p.ds->FieldByName(u"IsGift"_s)->AsBoolean());
    p.grid->setReadOnly(false);
    gift->setReadOnly(true);
    p.grid->CellClick(gift);
    EXPECT_EQ(p.ds->State(), dsBrowse);
}

TEST(SumDBGrid, MovingTheCurrentCellMovesTheDataSetAndPostsTheRowLeft) {
    SumGridPage p;
    int posts = 0;
    p.ds->BeforePost = [&](TDataSet*) { ++posts; };
    QAbstractItemModel* m = p.grid->model();
    const int qty = p.Col("Quantity")->Index();
    ASSERT_TRUE(m->setData(m->index(1, qty), u"8"_s));
    EXPECT_EQ(p.ds->State(), dsEdit);
    p.grid->setCurrentIndex(m->index(3, qty));
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(p.ds->RecNo(), 4);
    p.ds->Prior();
    EXPECT_EQ(p.grid->currentIndex().row(), 2);
}

TEST(SumDBGrid, TwoLevelTitlesShareBandsAndWidthsFitTheirContents) {
    SumGridPage p;
    p.grid->AddColumn(u"ShopProductName"_s);
    p.grid->AddColumn(u"Quantity"_s)->setTitleCaption(u"数据|数据长度"_s);
    p.grid->AddColumn(u"Total"_s)->setTitleCaption(u"数据|数据类型"_s);
    p.grid->AddColumn(u"Note"_s);
    EXPECT_TRUE(p.grid->HasPersistentColumns());
    ASSERT_EQ(p.grid->ColumnCount(), 4);
    TGridTitleHeader* header = p.grid->TitleHeader();
    EXPECT_EQ(header->LevelCount(), 2);
    const QFontMetrics fm(header->font());
    EXPECT_GE(header->sizeHint().height(), 2 * (fm.height() + fm.leading() + 3));
    const QRect band = header->TitleBandRect(1, 0);
    const QRect lower = header->TitleBandRect(1, 1);
    EXPECT_EQ(band, header->TitleBandRect(2, 0));
    EXPECT_EQ(band.left(), header->sectionViewportPosition(1));
    EXPECT_EQ(band.right(), header->sectionViewportPosition(2) + header->sectionSize(2) - 1);
    EXPECT_EQ(lower.width(), header->sectionSize(1));
    EXPECT_EQ(p.grid->FindColumnByTitle(u"数据|数据类型"_s), p.grid->Columns(2));
    EXPECT_EQ(p.grid->FindColumnByName(u" total "_s), p.grid->Columns(2));
    EXPECT_EQ(p.grid->FindColumnByName(u""_s), nullptr);

    // Contents cap at 300, a title does not.
    p.ds->First();
    p.ds->Edit();
    p.ds->FieldByName(u"ShopProductName"_s)->setAsString(QString(80, u'W'));
    p.ds->Post();
    p.grid->Columns(3)->setTitleCaption(QString(60, u'M'));
    p.grid->AutoColWidth();
    EXPECT_EQ(p.grid->Columns(0)->Width(), 300);
    EXPECT_GT(p.grid->Columns(3)->Width(), 300);
    EXPECT_GE(p.grid->Columns(1)->Width(), fm.horizontalAdvance(u"数据长度"_s) + 24);
    EXPECT_EQ(p.grid->columnWidth(0), 300);
}

TEST(SumDBGrid, PagesPaintCellsOfTheRowBeingDrawn) {
    SumGridPage p;
    QStringList drawn;
    p.grid->OnDrawColumnCell = [&](TSumDBGrid* g, const QRect&, int, TColumn* c, int) {
        if (c->FieldName() != u"ShopProductName"_s) return;
        const QString name = g->DataSource()->DataSet()->FieldByName(u"ShopProductName"_s)->AsString();
        drawn << name;
        if (name == u"Mate 60"_s) g->Canvas().FontColor = Qt::magenta;
    };
    p.ds->Next();
    (void)p.grid->grab();
    EXPECT_TRUE(drawn.contains(u"Mate 60"_s));
    EXPECT_TRUE(drawn.contains(u"未分类"_s));
    // Drawing never moved the cursor.
    EXPECT_EQ(p.ds->RecNo(), 2);
}

TEST(SumDBGrid, MovedColumnsStayMovedThroughReloads) {
    SumGridPage p;
    const QByteArray data = p.ds->Data();
    p.grid->Columns(0)->setWidth(123);
    p.grid->MoveColumn(p.Col("Quantity")->Index(), 0);
    EXPECT_EQ(p.grid->Columns(0)->FieldName(), u"Quantity"_s);
    p.ds->Close();
    p.ds->setData(data);
    EXPECT_EQ(p.grid->Columns(0)->FieldName(), u"Quantity"_s);
    EXPECT_EQ(p.grid->Model()->FieldAt(0), p.ds->FieldByName(u"Quantity"_s));
    EXPECT_EQ(p.grid->columnWidth(1), 123);
}

// Widths follow the content up to the limit: the rows first shown and a sample spread over the
// rest are measured (never every row), columns are fitted once their first rows arrive unless a
// width was chosen, and a text cut at the limit is offered whole as the cell's tooltip.
TEST(SumDBGrid, WidthsFollowASampleOfTheContentAndCutTextsOfferTooltips) {
    const struct {
        int rows;
        size_t sampled;
    } samples[] = {{0, 0},
                   {10, 10},
                   {TSumDBGrid::KSampleRows, size_t(TSumDBGrid::KSampleRows)},
                   {1000000, size_t(TSumDBGrid::KSampleRows)}};
    for (const auto& s : samples) {
        const std::vector<int> rows = TSumDBGrid::SampleRows(s.rows);
        EXPECT_EQ(rows.size(), s.sampled) << s.rows;
        EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
        if (!rows.empty()) {
            EXPECT_EQ(rows.front(), 0);
            EXPECT_LT(rows.back(), s.rows);
            EXPECT_EQ(rows.back(), s.rows - 1) << "spread to the end";
            EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end()) << "each row once";
        }
    }

    // A grid shown before its rows come: the columns fit them when they arrive.
    auto ds = MakeProducts({});
    TDataSource source;
    QWidget page;
    auto* grid = new TSumDBGrid(&page);
    auto* layout = new QVBoxLayout(&page);
    layout->addWidget(grid);
    grid->setDataSource(&source);
    source.setDataSet(ds.get());
    page.resize(900, 400);
    page.show();
    TColumn* brand = grid->AddColumn(u"ProductBrand"_s);
    TColumn* name = grid->AddColumn(u"ShopProductName"_s);
    grid->AddColumn(u"Quantity"_s);
    brand->setWidth(50); // the page's choice stays
    const QString longName = u"华为 Mate 60 Pro+ 典藏版"_s;
    const QString longest = longName + u" 卫星通话 双卡双待 官方标配 "_s + QString(30, u'长');
    ds->Close();
    {
        auto filled = MakeProducts({{"手机", "华为", "Mate 60", 1, "1", {}, false}});
        filled->setLogChanges(false);
        for (int i = 0; i < 3000; ++i) {
            filled->Append();
            filled->FieldByName(u"ShopProductName"_s)
                ->setAsString(i == 10     ? longName
                              : i == 2999 ? longest
                                          : u"小米 14"_s);
            filled->Post();
        }
        ds->setData(filled->Data());
    }
    const QFontMetrics fm(grid->font());
    EXPECT_GE(name->Width(), fm.horizontalAdvance(longName) + 4) << "fitted to the rows once they came";
    EXPECT_EQ(brand->Width(), 50);
    // The last row lies in the sample: its text reaches the limit and is offered whole.
    EXPECT_EQ(name->Width(), TSumDBGrid::KMaxAutoWidth);
    const int column = name->Index();
    EXPECT_EQ(grid->CellToolTip(grid->model()->index(3000, column)), longest);
    EXPECT_EQ(grid->CellToolTip(grid->model()->index(0, column)), QString()) << "shown whole";
    // Fitted once: rows coming later leave the width alone.
    const int fitted = name->Width();
    ds->First();
    ds->Edit();
    ds->FieldByName(u"ShopProductName"_s)->setAsString(u"短"_s);
    ds->Post();
    EXPECT_EQ(name->Width(), fitted);
}

namespace {

// A cell as a user opens it, with a double click, and types over what it shows; it stays open.
void TypeOverCell(TSumDBGrid* Grid, int Row, const TColumn* Column, const QString& Text) {
    const QPoint at = Grid->visualRect(Grid->model()->index(Row, Column->Index())).center();
    QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(Grid->viewport(), Qt::LeftButton, {}, at);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && Grid->isAncestorOf(editor));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, Text);
}

} // namespace

// A cell being typed into is part of its row: the first key puts the row into edit (a dialog's
// 保存 wakes), a post asked by anyone takes what the cell shows, a value the field refuses stops
// the post and stays in the cell, a cancel drops it for good, and a cell opened and left untouched
// changes nothing.
TEST(SumDBGrid, ACellBeingTypedIntoIsPartOfItsRow) {
    SumGridPage p;
    QApplication::setActiveWindow(&p.page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.page));
    const TColumn* quantity = p.Col("Quantity");
    const auto quantityOf = [&](int row) {
        int q = -1;
        p.ds->WithDisplayRow(row, [&] { q = p.ds->FieldByName(u"Quantity"_s)->AsInteger(); });
        return q;
    };

    TypeOverCell(p.grid, 2, quantity, QString());
    TypeOverCell(p.grid, 3, quantity, QString());
    EXPECT_EQ(p.ds->State(), dsBrowse) << "opened, nothing typed";

    TypeOverCell(p.grid, 0, quantity, u"7"_s);
    EXPECT_EQ(p.ds->State(), dsEdit);
    p.ds->CheckBrowseMode();
    EXPECT_EQ(p.ds->State(), dsBrowse);
    EXPECT_EQ(quantityOf(0), 7);

    TypeOverCell(p.grid, 1, quantity, u"x7"_s);
    EXPECT_ANY_THROW(p.ds->Post());
    EXPECT_EQ(p.ds->State(), dsEdit);
    ASSERT_TRUE(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget())->text(), u"x7"_s);
    p.ds->Cancel();
    EXPECT_FALSE(p.grid->HoldsTyped());
    // Moving on afterwards writes nothing back.
    QTest::mouseClick(p.grid->viewport(), Qt::LeftButton, {},
                      p.grid->visualRect(p.grid->model()->index(4, quantity->Index())).center());
    EXPECT_EQ(p.ds->State(), dsBrowse);
    EXPECT_EQ(quantityOf(1), 1);
    EXPECT_EQ(p.ds->ChangeCount(), 1);
}
