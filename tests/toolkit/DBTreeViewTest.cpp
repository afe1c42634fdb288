// The group tree on a real data set: levels, lazy filling, the filter of a node combined with
// the keyword condition, dates by day, values differing in case, and the restore of the data
// set's events after a bad condition.

#include "ToolkitFixture.h"

#include "toolkit/DBTreeView.h"
#include "toolkit/QueryText.h"

#include "platform/base/Errors.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

struct TreePage {
    std::unique_ptr<TClientDataSet> ds;
    TDataSource source;
    TDBTreeView tree;

    explicit TreePage(const std::vector<ProductRow>& rows = StandardRows()) : ds(MakeProducts(rows)) {
        source.setDataSet(ds.get());
        tree.setDataSource(&source);
    }
    QStringList Children(QTreeWidgetItem* node) {
        QStringList out;
        for (int i = 0; i < node->childCount(); ++i)
            out << node->child(i)->text(0);
        return out;
    }
    QTreeWidgetItem* Child(QTreeWidgetItem* node, const QString& text) {
        for (int i = 0; i < node->childCount(); ++i)
            if (node->child(i)->text(0) == text) return node->child(i);
        return nullptr;
    }
};

} // namespace

TEST(DBTreeView, BuildsLevelsLazilyAndFiltersToTheSelectedNode) {
    TreePage p;
    int changes = 0;
    p.tree.OnChange = [&](TDBTreeView*, QTreeWidgetItem*) { ++changes; };
    // Writing the data source only stores it.
    EXPECT_EQ(p.tree.topLevelItemCount(), 0);

    p.tree.setGroupFields(u"ProductType;ProductBrand;ShopProductName"_s);
    EXPECT_EQ(p.tree.GroupFields(), u"ProductType,ProductBrand,ShopProductName"_s);
    EXPECT_EQ(changes, 0);
    QTreeWidgetItem* root = p.tree.Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), u"所有数据"_s);
    EXPECT_EQ(p.tree.Selected(), root);
    // Empty values make no node; pinyin order (pei before shou).
    EXPECT_EQ(p.Children(root), (QStringList{u"配件"_s, u"手机"_s}));
    QTreeWidgetItem* phones = p.Child(root, u"手机"_s);
    // One level ahead of what is open: brands are there, product names not yet.
    // Chinese in pinyin order ahead of Latin text.
    EXPECT_EQ(p.Children(phones), (QStringList{u"华为"_s, u"Apple"_s}));
    EXPECT_EQ(p.Child(phones, u"Apple"_s)->childCount(), 0);
    EXPECT_EQ(p.ds->RecordCount(), 6);

    // Expanding a node that is not selected fills the next level and leaves the rows alone.
    phones->setExpanded(true);
    EXPECT_EQ(p.Children(p.Child(phones, u"Apple"_s)), (QStringList{u"iPhone 14"_s, u"iPhone 15"_s}));
    EXPECT_EQ(p.ds->RecordCount(), 6);
    EXPECT_EQ(changes, 0);

    // Choosing a node filters the data set; values differing in case are one node.
    p.tree.setCurrentItem(p.Child(phones, u"Apple"_s));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(p.tree.NodeCondition(p.tree.Selected()),
              u"(ProductBrand = 'Apple') and (ProductType = '手机')"_s);
    EXPECT_EQ(Names(p.ds.get()), (QStringList{u"iPhone 15"_s, u"iPhone 14"_s}));
    EXPECT_TRUE(p.ds->FilterOptions().testFlag(foCaseInsensitive));
    EXPECT_EQ(p.ds->RecNo(), 1);
    EXPECT_EQ(p.tree.SelectedPath(), (QStringList{u"手机"_s, u"Apple"_s}));

    // The root with no keyword condition shows every row.
    p.tree.setCurrentItem(root);
    EXPECT_EQ(p.ds->RecordCount(), 6);
    EXPECT_TRUE(p.ds->Filtered());
}

TEST(DBTreeView, KeywordConditionIsCombinedByAndAndTheTreeFollowsIt) {
    TreePage p;
    p.tree.setGroupFields(u"ProductType,ProductBrand"_s);
    QTreeWidgetItem* phones = p.Child(p.tree.Root(), u"手机"_s);
    p.tree.setCurrentItem(p.Child(phones, u"华为"_s));
    EXPECT_EQ(Names(p.ds.get()), QStringList{u"Mate 60"_s});

    // A keyword condition rebuilds the tree from the matching rows and keeps the path.
    p.tree.setDatasetFilter(u"  (ShopProductName Like '%a%')  "_s);
    EXPECT_EQ(p.tree.DatasetFilter(), u"(ShopProductName Like '%a%')"_s);
    EXPECT_EQ(p.Children(p.tree.Root()), QStringList{u"手机"_s});
    EXPECT_EQ(p.tree.SelectedPath(), (QStringList{u"手机"_s, u"华为"_s}));
    EXPECT_EQ(p.ds->Filter(),
              u"((ProductBrand = '华为') and (ProductType = '手机')) and ((ShopProductName Like '%a%'))"_s);
    EXPECT_EQ(Names(p.ds.get()), QStringList{u"Mate 60"_s});

    // A path that no longer exists selects as far as it goes.
    p.tree.setDatasetFilter(u"(ShopProductName Like '%phone%')"_s);
    EXPECT_EQ(p.tree.SelectedPath(), QStringList{u"手机"_s});
    EXPECT_EQ(Names(p.ds.get()), (QStringList{u"iPhone 15"_s, u"iPhone 14"_s}));

    // Selecting nothing shows every row under the keyword condition.
    p.tree.setSelected(nullptr);
    EXPECT_EQ(p.ds->Filter(), u"(ShopProductName Like '%phone%')"_s);
    p.tree.setDatasetFilter(QString());
    p.tree.setSelected(p.tree.Root());
    EXPECT_EQ(p.ds->RecordCount(), 6);
}

TEST(DBTreeView, TheSpellingMetFirstInTheShownOrderNamesTheNode) {
    TreePage p;
    p.tree.setGroupFields(u"ProductBrand"_s);
    EXPECT_EQ(p.Children(p.tree.Root()), (QStringList{u"华为"_s, u"小米"_s, u"Apple"_s}));
    // Sorted by name, the row spelt "apple" (iPhone 14) comes first.
    p.ds->setIndexFieldNames(u"ShopProductName"_s);
    p.tree.Refresh();
    EXPECT_EQ(p.Children(p.tree.Root()), (QStringList{u"华为"_s, u"小米"_s, u"apple"_s}));
    // The same values whichever way the rows are read: with a condition that keeps them all.
    p.tree.setDatasetFilter(u"Quantity > 0"_s);
    EXPECT_EQ(p.Children(p.tree.Root()), (QStringList{u"华为"_s, u"小米"_s, u"apple"_s}));
}

TEST(DBTreeView, DateTimesGroupByDayAndQuotesInValuesAreSafe) {
    TreePage p({{"手机", "O'Neil", "a", 1, "1", At(2017, 1, 5, 9, 30), false},
                {"手机", "O'Neil", "b", 1, "1", At(2017, 1, 5, 18, 0), false},
                {"手机", "x", "c", 1, "1", QDateTime(QDate(2017, 1, 5), QTime(23, 59, 59, 500)), false},
                {"手机", "x", "d", 1, "1", At(2017, 1, 6), false}});
    p.tree.setGroupFields(u"BillDate"_s);
    EXPECT_EQ(p.Children(p.tree.Root()), (QStringList{u"2017-01-05"_s, u"2017-01-06"_s}));
    p.tree.setCurrentItem(p.Child(p.tree.Root(), u"2017-01-05"_s));
    EXPECT_EQ(Names(p.ds.get()), (QStringList{u"a"_s, u"b"_s, u"c"_s}));

    p.tree.setGroupFields(u"ProductBrand"_s);
    p.tree.setCurrentItem(p.Child(p.tree.Root(), u"O'Neil"_s));
    EXPECT_EQ(p.tree.NodeCondition(p.tree.Selected()), u"(ProductBrand = 'O''Neil')"_s);
    EXPECT_EQ(Names(p.ds.get()), (QStringList{u"a"_s, u"b"_s}));
}

TEST(DBTreeView, FieldsThatCannotGroupAndLimits) {
    TreePage p;
    // A float field or a missing one gives no level, and none below it.
    p.tree.setGroupFields(u"Total,ProductType"_s);
    EXPECT_EQ(p.tree.Root()->childCount(), 0);
    p.tree.setGroupFields(u"Missing"_s);
    EXPECT_EQ(p.tree.Root()->childCount(), 0);
    p.tree.setGroupFields(QString());
    EXPECT_EQ(p.tree.Root()->childCount(), 0);
    EXPECT_EQ(p.ds->RecordCount(), 6);

    p.tree.setMaxLimit(1);
    p.tree.setGroupFields(u"ShopProductName"_s);
    EXPECT_EQ(p.tree.Root()->childCount(), 2);
    p.tree.setMaxLimit(0);
    p.tree.Refresh();
    EXPECT_EQ(p.tree.Root()->childCount(), 6);

    // Integers group as text.
    p.tree.setGroupFields(u"Quantity"_s);
    EXPECT_EQ(p.Children(p.tree.Root()), (QStringList{u"1"_s, u"10"_s, u"2"_s, u"3"_s, u"5"_s}));
    p.tree.setCurrentItem(p.Child(p.tree.Root(), u"1"_s));
    EXPECT_EQ(p.tree.NodeCondition(p.tree.Selected()), u"(Quantity = 1)"_s);
    EXPECT_EQ(p.ds->RecordCount(), 2);
}

TEST(DBTreeView, BadConditionRaisesAndPutsTheDataSetBack) {
    TreePage p;
    int scrolls = 0;
    p.ds->AfterScroll = [&](TDataSet*) { ++scrolls; };
    p.tree.setGroupFields(u"ProductType"_s);
    EXPECT_THROW(p.tree.setDatasetFilter(u"(ShopProductName Like"_s), EDatabaseError);
    EXPECT_FALSE(p.ds->ControlsDisabled());
    ASSERT_TRUE(p.ds->AfterScroll);
    EXPECT_TRUE(p.tree.updatesEnabled());
    scrolls = 0;
    p.ds->Next();
    EXPECT_EQ(scrolls, 1);

    // Written while the data set is closed, a condition is only stored.
    p.ds->Close();
    p.tree.setDatasetFilter(u"(Quantity > 1)"_s);
    EXPECT_EQ(p.tree.DatasetFilter(), u"(Quantity > 1)"_s);
}

// Every kind of field the group dialog offers makes tree nodes, and a node keeps its rows.
TEST(DBTreeView, GroupsEveryKindTheGroupDialogOffers) {
    struct Case {
        TFieldType Type;
        std::vector<QVariant> Values; // none for an auto-increment field: it numbers itself
        QStringList Nodes;
        QString Selected;
        int SelectedRows;
    } cases[] = {
        {ftSmallint, {-3, 7, 7}, {u"-3"_s, u"7"_s}, u"7"_s, 2},
        {ftShortint, {1, 2, 2}, {u"1"_s, u"2"_s}, u"2"_s, 2},
        {ftByte, {200, 9, 9}, {u"200"_s, u"9"_s}, u"9"_s, 2},
        {ftWord, {60000, 5, 5}, {u"5"_s, u"60000"_s}, u"5"_s, 2},
        {ftInteger, {10, 10, 20}, {u"10"_s, u"20"_s}, u"10"_s, 2},
        {ftAutoInc, {}, {u"1"_s, u"2"_s, u"3"_s}, u"2"_s, 1},
        {ftLargeint, {qint64(5000000000), qint64(-1), qint64(-1)}, {u"-1"_s, u"5000000000"_s}, u"-1"_s, 2},
        {ftLongWord, {qint64(4000000000), qint64(4), qint64(4)}, {u"4"_s, u"4000000000"_s}, u"4"_s, 2},
        {ftDate,
         {QDate(2024, 1, 2), QDate(2024, 1, 1), QDate(2024, 1, 2)},
         {u"2024-01-01"_s, u"2024-01-02"_s},
         u"2024-01-02"_s,
         2},
        {ftDateTime,
         {QDateTime(QDate(2024, 3, 1), QTime(8, 0)), QDateTime(QDate(2024, 3, 1), QTime(23, 0)),
          QDateTime(QDate(2024, 3, 2), QTime(0, 0))},
         {u"2024-03-01"_s, u"2024-03-02"_s},
         u"2024-03-01"_s,
         2},
        {ftWideString, {u"乙"_s, u"甲"_s, u"甲"_s}, {u"甲"_s, u"乙"_s}, u"甲"_s, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Type));
        TClientDataSet ds;
        ds.FieldDefs()->Add(u"Name"_s, ftWideString, 20);
        ds.FieldDefs()->Add(u"Value"_s, c.Type, c.Type == ftWideString ? 20 : 0);
        ds.CreateDataSet();
        for (int i = 0; i < 3; ++i) {
            ds.Append();
            ds.FieldByName(u"Name"_s)->setAsString(QString::number(i));
            if (!c.Values.empty()) ds.FieldByName(u"Value"_s)->setValue(c.Values[size_t(i)]);
            ds.Post();
        }
        const TQueryFields fields = query_text::FieldsOf(ds);
        const auto value = std::find_if(fields.begin(), fields.end(),
                                        [](const TQueryField& f) { return f.FieldName == u"Value"_s; });
        ASSERT_NE(value, fields.end());
        EXPECT_TRUE(query_text::IsOfferedForGroup(*value));

        TDataSource source;
        source.setDataSet(&ds);
        TDBTreeView tree;
        tree.setDataSource(&source);
        tree.setGroupFields(u"Value"_s);
        QStringList nodes;
        QTreeWidgetItem* selected = nullptr;
        for (int i = 0; i < tree.Root()->childCount(); ++i) {
            nodes << tree.Root()->child(i)->text(0);
            if (nodes.last() == c.Selected) selected = tree.Root()->child(i);
        }
        EXPECT_EQ(nodes, c.Nodes);
        ASSERT_NE(selected, nullptr);
        tree.setCurrentItem(selected);
        EXPECT_EQ(ds.RecordCount(), c.SelectedRows) << tree.NodeCondition(selected).toStdString();
    }
}
