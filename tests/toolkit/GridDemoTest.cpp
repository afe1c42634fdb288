// A list page as the toolkit builds it, over 100,000 rows: group tree at the left, keyword
// search above the grid, sums under it. Shown offscreen, driven as a user would.

#include "ToolkitFixture.h"

#include "tests/support/Widgets.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/SumDBGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

// Builds a list page over a large generated data set and checks that tree, search box, grid and
// sum line agree at each step. Selecting a tree node or running a search narrows the shared data
// set, and the page's callbacks then refresh the sums and the row count. Expected sums are
// recomputed by walking the rows the data set currently shows, so they follow whatever filter is
// in force. Row values are derived from the row number by remainders, which makes the size of each
// group known in advance.
constexpr int RowCount = 100000;

std::unique_ptr<TClientDataSet> BigProducts() {
    auto ds = MakeProducts({});
    // Turned off before the first append, so that no change log is built up for 100,000 new rows.
    ds->setLogChanges(false);
    // The fields are looked up once here rather than by name for each row.
    TField* type = ds->FieldByName(u"ProductType"_s);
    TField* brand = ds->FieldByName(u"ProductBrand"_s);
    TField* name = ds->FieldByName(u"ShopProductName"_s);
    TField* quantity = ds->FieldByName(u"Quantity"_s);
    TField* total = ds->FieldByName(u"Total"_s);
    TField* date = ds->FieldByName(u"BillDate"_s);
    ds->DisableControls();
    for (int i = 0; i < RowCount; ++i) {
        ds->Append();
        type->setAsString(u"类别%1"_s.arg(i % 20));
        brand->setAsString(u"品牌%1"_s.arg(i % 50));
        name->setAsString(u"商品%1"_s.arg(i));
        quantity->setAsInteger(i % 7);
        // Raw values have four decimals, so the amounts rise in steps of 0.25, from 0.00 to
        // 249.75, and start again every 1000 rows.
        total->setAsCurrency(Currency::fromRaw(int64_t(i % 1000) * 2500));
        // UTC: the wall-clock reading without a time-zone lookup per row.
        date->setAsDateTime(QDateTime(QDate(2017, 1, 1).addDays(i % 365), QTime(9, 30), Qt::UTC));
        ds->Post();
    }
    ds->EnableControls();
    ds->First();
    return ds;
}

// The widgets belong to page, which is declared after the data set and source and so is destroyed
// before them. The callbacks hold this object's address.
struct ListPage {
    std::unique_ptr<TClientDataSet> ds = BigProducts();
    TDataSource source;
    QWidget page;
    TDBTreeView* tree = new TDBTreeView(&page);
    TFrameFastFilter* search = new TFrameFastFilter(&page);
    TSumDBGrid* grid = new TSumDBGrid(&page);
    QFrame* panelSum = new QFrame(&page);
    QLabel* panelInfo = new QLabel(&page);

    ListPage() {
        auto* outer = new QHBoxLayout(&page);
        auto* left = new QVBoxLayout;
        left->addWidget(tree);
        left->addWidget(panelInfo);
        auto* right = new QVBoxLayout;
        right->addWidget(search);
        right->addWidget(grid);
        right->addWidget(panelSum);
        panelSum->setFixedHeight(22);
        outer->addLayout(left, 1);
        outer->addLayout(right, 4);
        source.setDataSet(ds.get());
        grid->setDataSource(&source);
        grid->setDisplayPanel(panelSum);
        grid->setReadOnly(true);
        tree->setDataSource(&source);
        // The page's wiring: the search filters through the tree, both refresh the sums.
        tree->OnChange = [this](TDBTreeView*, QTreeWidgetItem*) { Refreshed(); };
        // The search does not filter the data set itself: its condition goes to the tree, which
        // combines it with the selected node. Setting it elsewhere would lose one of the two.
        search->OnExecute = [this](TFrameFastFilter* s) {
            tree->setDatasetFilter(s->Sql());
            Refreshed();
        };
        search->SetDataset(ds.get());
        search->SetDefaultField(QString());
        tree->setGroupFields(u"ProductType,ProductBrand"_s);
        grid->setSumFields(u"Quantity;Total"_s);
        page.resize(1200, 700);
        page.show();
        (void)QTest::qWaitForWindowExposed(&page);
    }
    void Refreshed() {
        grid->Refresh();
        panelInfo->setText(u"共 %1 条数据"_s.arg(ds->RecordCount()));
    }
    // The sums computed the plain way over the rows the data set shows.
    std::pair<int64_t, Currency> Expected() {
        // 64 bits match the grid's sum; notifications are off during the walk so the grid does not
        // follow each row. The cursor is left on the first row, so a caller's position is lost.
        int64_t quantity = 0;
        Currency total;
        ds->DisableControls();
        for (ds->First(); !ds->Eof(); ds->Next()) {
            quantity += ds->FieldByName(u"Quantity"_s)->AsInteger();
            total += ds->FieldByName(u"Total"_s)->AsCurrency();
        }
        ds->First();
        ds->EnableControls();
        return {quantity, total};
    }
};

} // namespace

TEST(GridDemo, HundredThousandRowsWithGroupTreeAndKeywordSearch) {
    ListPage p;
    EXPECT_EQ(p.grid->model()->rowCount(), RowCount);
    EXPECT_EQ(p.tree->Root()->childCount(), 20);
    auto [quantity, total] = p.Expected();
    // Over all rows the quantities make 14285 full cycles of 0 to 6, worth 21 each, plus 0+1+2+3+4
    // for the last five rows: 299995.
    EXPECT_EQ(p.grid->SumValueAsInteger(u"Quantity"_s), quantity);
    EXPECT_EQ(p.grid->SumValueAsCurrency(u"Total"_s), total);

    // Scroll to the end and back, as a user does.
    p.grid->scrollToBottom();
    (void)p.grid->grab();
    p.grid->setFocus();
    QTest::keyClick(p.grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(p.ds->RecNo(), RowCount);
    QTest::keyClick(p.grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(p.ds->RecNo(), 1);

    // One type, then one brand under it.
    QTreeWidgetItem* type = p.tree->Root()->child(3);
    p.tree->setCurrentItem(type);
    EXPECT_EQ(p.ds->RecordCount(), RowCount / 20);
    EXPECT_EQ(p.grid->model()->rowCount(), RowCount / 20);
    EXPECT_EQ(p.panelInfo->text(), u"共 5000 条数据"_s);
    // Type and brand numbers share their last digit, so type 3 meets brands 3, 13, 23, 33 and 43.
    EXPECT_EQ(type->childCount(), 5); // brands i % 50 that meet type i % 20
    type->setExpanded(true);
    p.tree->setCurrentItem(type->child(0));
    // A pair of type and brand comes round every 100 rows, the least common multiple of 20 and 50,
    // which gives 1000 rows.
    EXPECT_EQ(p.ds->RecordCount(), 1000);
    std::tie(quantity, total) = p.Expected();
    EXPECT_EQ(p.grid->SumValueAsInteger(u"Quantity"_s), quantity);

    // Keyword search: combined with the selected node, the tree follows the matching rows.
    const QStringList path = p.tree->SelectedPath();
    ASSERT_EQ(path.size(), 2);
    Child<QLineEdit>(p.search, "EditContent")->setText(u"商品1"_s);
    // Return runs the search, and its callback hands the condition to the tree. The selected path
    // must survive that, or the counts below would cover other rows.
    QTest::keyClick(Child<QLineEdit>(p.search, "EditContent"), Qt::Key_Return);
    EXPECT_EQ(p.tree->DatasetFilter(), p.search->Sql());
    EXPECT_EQ(p.tree->SelectedPath(), path);
    const int matching = p.ds->RecordCount();
    EXPECT_GT(matching, 0);
    // Fewer rows than the node holds proves that the keyword narrowed it; the loop below checks
    // that the node's type still applies.
    EXPECT_LT(matching, 1000);
    p.ds->DisableControls();
    for (p.ds->First(); !p.ds->Eof(); p.ds->Next()) {
        EXPECT_TRUE(p.ds->FieldByName(u"ShopProductName"_s)->AsString().contains(u"商品1"_s));
        EXPECT_EQ(p.ds->FieldByName(u"ProductType"_s)->AsString(), path[0]);
    }
    p.ds->EnableControls();
    std::tie(quantity, total) = p.Expected();
    EXPECT_EQ(p.grid->SumValueAsInteger(u"Quantity"_s), quantity);
    EXPECT_EQ(p.grid->SumValueAsCurrency(u"Total"_s), total);

    // "所有数据": the search ends, every row is back.
    p.search->SetDefaultContent(QString());
    // Emptied on the tree directly, not through the search callback. The selected node restricts
    // the rows as well, so the root has to be selected too before all of them return.
    p.tree->setDatasetFilter(QString());
    p.tree->setCurrentItem(p.tree->Root());
    p.grid->Refresh();
    EXPECT_EQ(p.grid->model()->rowCount(), RowCount);
    (void)p.grid->grab();
}
