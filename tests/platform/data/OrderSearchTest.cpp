// Order, search, filter and clone cursors over one table of rows with Chinese text, nulls,
// money, dates and exact decimals.

#include "DataTestUtil.h"

#include "platform/base/Errors.h"
#include "platform/base/TextCollation.h"
#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One record of the shared table as plain literals: table() posts each one into a fresh data set,
// the tests then sort, search, filter or clone it, and ids() reads back the shown ids as one
// string to compare. Amounts and targets are held as text, so the fields parse the decimals
// themselves instead of receiving a rounded double.
struct Row {
    int id;
    const char* name; // null: NULL
    const char* amount;
    int qty; // -1: NULL
    // An invalid QDate() stands for NULL, since table() then leaves the field unset.
    QDate day;
    const char* target;
};

// The ids run 1 to 8 in the order of adding, so an id list also shows how ties were settled. Rows
// 2, 6 and 7 tie at 12 and rows 1 and 3 at 30.5; row 4 has no name, row 2 no quantity and row 3 no
// day. The expected lists in the tests below are worked out from these values, so changing a row
// means working them out again.
const Row kRows[] = {
    {1, "张三", "30.5", 3, QDate(2024, 1, 3), "30"}, {2, "李四", "12", -1, QDate(2024, 1, 1), "15"},
    {3, "王五", "30.5", 1, QDate(), "30.5"},         {4, nullptr, "7", 2, QDate(2024, 1, 2), "1"},
    {5, "阿明", "100", 5, QDate(2024, 1, 5), "200"}, {6, "apple", "12", 4, QDate(2024, 1, 4), "12"},
    {7, "Apple", "12", 6, QDate(2024, 1, 6), "11"},  {8, "白云", "0.01", 0, QDate(2024, 1, 7), "0"},
};

// Each call builds a new data set, so a test can edit, delete and index without touching the next
// one.
std::unique_ptr<TClientDataSet> table() {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(u"Id"_s, ftInteger);
    ds->FieldDefs()->Add(u"Name"_s, ftWideString, 20);
    ds->FieldDefs()->Add(u"Amount"_s, ftCurrency);
    ds->FieldDefs()->Add(u"Qty"_s, ftInteger);
    ds->FieldDefs()->Add(u"Day"_s, ftDate);
    ds->FieldDefs()->Add(u"Target"_s, ftBCD, 4)->setPrecision(19);
    ds->CreateDataSet();
    for (const Row& r : kRows) {
        ds->Append();
        ds->FieldByName(u"Id"_s)->setAsInteger(r.id);
        // Skipping the setter is what makes the field NULL; an empty text is not used in its
        // place.
        if (r.name) ds->FieldByName(u"Name"_s)->setAsString(QString::fromUtf8(r.name));
        ds->FieldByName(u"Amount"_s)->setAsString(QString::fromUtf8(r.amount));
        if (r.qty >= 0) ds->FieldByName(u"Qty"_s)->setAsInteger(r.qty);
        if (r.day.isValid()) ds->FieldByName(u"Day"_s)->setAsDate(r.day);
        ds->FieldByName(u"Target"_s)->setAsString(QString::fromUtf8(r.target));
        ds->Post();
    }
    // Folds the eight inserts into the data, so that ChangeCount() afterwards counts just what a
    // test does itself. The Clone test depends on this when it expects exactly 3.
    ds->MergeChangeLog();
    return ds;
}

// Gives the ids in shown order, so one string checks order, filter and row count together; an
// empty view gives an empty string. The walk leaves the cursor at the end, so a test that checks
// the position must do so before calling this, and must Locate again before it edits.
QString ids(TClientDataSet* ds) {
    QStringList out;
    for (ds->First(); !ds->Eof(); ds->Next())
        out << ds->FieldByName(u"Id"_s)->AsString();
    return out.join(u' ');
}

} // namespace

// Descending applies to the named fields alone: "Amount;Id" with Amount descending gives 5 1 3 2 6
// 7 4 8, where ids still rise among equal amounts. Descending also moves nulls to the end, as row
// 4 shows for Name and row 3 for Day. Target sorts as a number: 30 (row 1) comes before 200 (row
// 5), which text order would reverse.
TEST(Order, IndexesOverTextNumbersDatesAndNulls) {
    struct Case {
        const char* fields;
        const char* desc;
        const char* caseIns;
        const char* expected;
    };
    // Nulls first; Chinese in pinyin order (阿 a, 白 bai, 李 li, 王 wang, 张 zhang) ahead of
    // Latin text, lower case before upper; ties keep the order the rows were added in.
    const Case cases[] = {
        {"Name", "", "", "4 5 8 2 3 1 6 7"},
        {"Name", "", "Name", "4 5 8 2 3 1 6 7"},
        {"Name", "Name", "", "7 6 1 3 2 8 5 4"},
        {"Amount;Name", "", "", "8 4 2 6 7 3 1 5"},
        {"Amount;Id", "Amount", "", "5 1 3 2 6 7 4 8"},
        {"Qty", "", "", "2 8 3 4 1 6 5 7"},
        {"Day", "Day", "", "8 7 5 6 1 4 2 3"},
        {"Target;Qty", "", "", "8 4 7 6 2 1 3 5"},
    };
    auto ds = table();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // The cases share one data set and their indexes pile up in it, so the count before the
        // add goes into the name to keep the names distinct.
        TIndexDef* def =
            ds->IndexDefs()->Add(u"Ix%1"_s.arg(ds->IndexDefs()->Count()), QString::fromUtf8(c.fields));
        def->setDescFields(QString::fromUtf8(c.desc));
        def->setCaseInsFields(QString::fromUtf8(c.caseIns));
        // The index is made current after its descending and case options are set, so the sort
        // sees them.
        ds->setIndexName(def->Name());
        EXPECT_EQ(ids(ds.get()), QString::fromUtf8(c.expected));
    }
    ds->setIndexFieldNames(u"Amount;Name"_s);
    EXPECT_EQ(ids(ds.get()), u"8 4 2 6 7 3 1 5"_s);
    // Clearing the field names goes back to the order of adding, not to the last named index,
    // which would start with 8 4.
    ds->setIndexFieldNames(QString());
    EXPECT_EQ(ids(ds.get()), u"1 2 3 4 5 6 7 8"_s);
}

// Posting moves a row to its sorted place and the cursor goes with it. Row 9 (sun) lands between
// li and wang; row 5, renamed to zhou, moves from second place to just after zhang.
TEST(Order, PostedRowsTakeTheirPlaceInTheIndex) {
    auto ds = table();
    ds->setIndexFieldNames(u"Name"_s);
    ds->Append();
    ds->FieldByName(u"Id"_s)->setAsInteger(9);
    ds->FieldByName(u"Name"_s)->setAsString(u"孙七"_s);
    ds->Post();
    EXPECT_EQ(ds->FieldByName(u"Id"_s)->AsInteger(), 9); // the cursor stays on it
    EXPECT_EQ(ids(ds.get()), u"4 5 8 2 9 3 1 6 7"_s);
    // ids() has left the cursor at the end, so the row to edit has to be found again.
    ASSERT_TRUE(ds->Locate(u"Id"_s, 5));
    ds->Edit();
    ds->FieldByName(u"Name"_s)->setAsString(u"周八"_s);
    ds->Post();
    EXPECT_EQ(ds->FieldByName(u"Id"_s)->AsInteger(), 5);
    // RecNo counts from 1: row 5 is seventh in 4 8 2 9 3 1 5 6 7.
    EXPECT_EQ(ds->RecNo(), 7);
    EXPECT_EQ(ids(ds.get()), u"4 8 2 9 3 1 5 6 7"_s);
}

TEST(Search, LocateLookupFindKey) {
    struct Case {
        const char* fields;
        QVariant values;
        TLocateOptions options;
        int expected; // 0: not found
    };
    // A null value matches a NULL field, so 12 with a null quantity picks row 2 and not 6 or 7,
    // which have the same amount. Numbers given as text compare by value: "30.50" finds 30.5.
    // Where several rows match, the first shown one wins, so 30.5 gives row 1, not row 3.
    const Case cases[] = {
        {"Name", u"李四"_s, {}, 2},
        {"Name", u"王"_s, loPartialKey, 3},
        {"Name", u"王"_s, {}, 0},
        {"Name", u"APPLE"_s, loCaseInsensitive, 6},
        {"Name", u"Apple"_s, {}, 7},
        {"Name", QVariant(), {}, 4},
        {"Amount;Qty", QVariantList{12, QVariant()}, {}, 2},
        {"Amount", 30.5, {}, 1},
        {"Amount", u"30.50"_s, {}, 1},
        {"Target", u"0.0"_s, {}, 8},
        {"Day", QDate(2024, 1, 2), {}, 4},
        {"Qty;Name", QVariantList{6, u"apple"_s}, loCaseInsensitive, 7},
        {"Name", u"赵"_s, loPartialKey, 0},
    };
    auto ds = table();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // Starts every case from row 8, so that a failed Locate can be seen to leave the cursor
        // where it was.
        ASSERT_TRUE(ds->Locate(u"Id"_s, 8));
        const bool found = ds->Locate(QString::fromUtf8(c.fields), c.values, c.options);
        EXPECT_EQ(found, c.expected != 0);
        EXPECT_EQ(ds->FieldByName(u"Id"_s)->AsInteger(), c.expected ? c.expected : 8);
    }
    ASSERT_TRUE(ds->Locate(u"Id"_s, 1));
    // Asking for two result fields returns a list holding their values in the order they were
    // named.
    const QVariant v = ds->Lookup(u"Name"_s, u"王五"_s, u"Amount;Qty"_s);
    ASSERT_EQ(v.toList().size(), 2);
    EXPECT_EQ(v.toList()[0].value<Currency>(), Currency::fromString(u"30.5").value());
    EXPECT_EQ(v.toList()[1].toInt(), 1);
    EXPECT_TRUE(ds->Lookup(u"Name"_s, u"赵"_s, u"Id"_s).isNull());
    EXPECT_EQ(ds->FieldByName(u"Id"_s)->AsInteger(), 1); // Lookup does not move

    // FindKey searches by the current index and accepts fewer values than it has fields, so a name
    // alone is enough here. A text must match whole: "李" is no key, though FindNearest with it
    // stops at 李四, the first row not below it.
    ds->setIndexFieldNames(u"Name;Qty"_s);
    EXPECT_TRUE(ds->FindKey({u"李四"_s}));
    EXPECT_EQ(ds->FieldByName(u"Id"_s)->AsInteger(), 2);
    EXPECT_TRUE(ds->FindKey({u"apple"_s, 4}));
    EXPECT_EQ(ds->FieldByName(u"Id"_s)->AsInteger(), 6);
    EXPECT_FALSE(ds->FindKey({u"李"_s}));
    ds->FindNearest({u"李"_s});
    EXPECT_EQ(ds->FieldByName(u"Id"_s)->AsInteger(), 2);
    ds->setIndexFieldNames(u"Amount"_s);
    // No amount equals 20, so the search stops at the next one up, 30.5, and at row 1, the first
    // of the two rows that hold it.
    ds->FindNearest({u"20"_s});
    EXPECT_EQ(ds->FieldByName(u"Id"_s)->AsInteger(), 1);
}

TEST(Filter, ExpressionsAndCallbacks) {
    struct Case {
        const char* filter;
        bool caseInsensitive;
        const char* expected;
    };
    // A comparison with NULL does not hold, even for "not equal": "Qty <> 3" leaves out row 2
    // along with row 1. Fields can be compared with each other across types, as Amount with
    // Target. An empty filter shows every row although filtering is on.
    const Case cases[] = {
        {"Name = '张三'", false, "1"},
        {"Name like '%五'", false, "3"},
        {"Amount > 12", false, "1 3 5"},
        {"Qty is null", false, "2"},
        {"Name is null or Day is null", false, "3 4"},
        {"Qty <> 3", false, "3 4 5 6 7 8"},
        {"Amount > Target", false, "1 4 7 8"},
        {"Amount = Target and Qty > 0", false, "3 6"},
        {"Name = 'APPLE'", false, ""},
        {"Name = 'APPLE'", true, "6 7"},
        {"Name like 'a%'", true, "6 7"},
        {"Day >= '2024-1-4' and not (Name like '白%')", false, "5 6 7"},
        {"", false, "1 2 3 4 5 6 7 8"},
    };
    auto ds = table();
    ds->setFiltered(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        ds->setFilterOptions(c.caseInsensitive ? TFilterOptions(foCaseInsensitive) : TFilterOptions());
        ds->setFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(ids(ds.get()), QString::fromUtf8(c.expected));
        // Without SkipEmptyParts an empty expected list would split into one empty part and ask
        // for 1 row instead of 0.
        EXPECT_EQ(ds->RecordCount(),
                  int(QString::fromUtf8(c.expected).split(u' ', Qt::SkipEmptyParts).size()));
    }
    // A callback narrows further; a row posted outside the filter leaves the view.
    ds->setFilter(u"Amount >= 12"_s);
    // The expression and the callback must both accept a row. "Amount >= 12" leaves 1 2 3 5 6 7,
    // and even quantities then leave 2 6 7; row 2 passes because its NULL quantity reads as 0.
    ds->OnFilterRecord = [](TDataSet* d, bool& accept) {
        accept = d->FieldByName(u"Qty"_s)->AsInteger() % 2 == 0;
    };
    // Runs the rows through the callback just set, before they are read.
    ds->Refresh();
    EXPECT_EQ(ids(ds.get()), u"2 6 7"_s);
    ASSERT_TRUE(ds->Locate(u"Id"_s, 6));
    ds->Edit();
    ds->FieldByName(u"Amount"_s)->setAsInteger(1);
    ds->Post();
    EXPECT_EQ(ids(ds.get()), u"2 7"_s);
    ds->setFiltered(false);
    EXPECT_EQ(ds->RecordCount(), 8);
    // The expression is checked when it is set, even with filtering off, so a broken one throws
    // here and not at the next walk.
    EXPECT_THROW(ds->setFilter(u"Name = "_s), EDatabaseError);
    EXPECT_THROW(ds->setFilter(u"NoSuchField = 1"_s), EDatabaseError);
}

// Both cursors work on the same records and the same change log, while index, filter and position
// belong to each cursor.
TEST(Clone, SecondCursorOnTheSameRows) {
    auto ds = table();
    ASSERT_TRUE(ds->Locate(u"Id"_s, 3));
    ds->Edit();
    ds->FieldByName(u"Name"_s)->setAsString(u"王五五"_s);
    ds->Post(); // unsaved: in the change log only
    TClientDataSet clone;
    clone.CloneCursor(ds.get(), true);
    EXPECT_EQ(clone.RecordCount(), 8);
    clone.setIndexFieldNames(u"Amount;Id"_s);
    clone.setFilter(u"Amount >= 12"_s);
    clone.setFiltered(true);
    EXPECT_EQ(ids(&clone), u"2 6 7 1 3 5"_s);
    ASSERT_TRUE(clone.Locate(u"Id"_s, 3));
    EXPECT_EQ(clone.FieldByName(u"Name"_s)->AsString(), u"王五五"_s);
    // The source keeps its own order, filter and position.
    EXPECT_EQ(ds->FieldByName(u"Id"_s)->AsInteger(), 3);
    EXPECT_EQ(ids(ds.get()), u"1 2 3 4 5 6 7 8"_s);
    // Rows added or removed through one cursor show in the other.
    ds->Append();
    ds->FieldByName(u"Id"_s)->setAsInteger(9);
    ds->FieldByName(u"Amount"_s)->setAsInteger(13);
    ds->Post();
    EXPECT_EQ(ids(&clone), u"2 6 7 9 1 3 5"_s);
    ASSERT_TRUE(clone.Locate(u"Id"_s, 2));
    clone.Delete();
    EXPECT_EQ(ids(ds.get()), u"1 3 4 5 6 7 8 9"_s);
    // The three changes are the edit of row 3, the insert of row 9 and the delete of row 2. The
    // delete was made through the clone, yet both cursors report the same count.
    EXPECT_EQ(ds->ChangeCount(), 3);
    EXPECT_EQ(clone.ChangeCount(), 3);
    // A clone that takes over the source's settings.
    TClientDataSet same;
    // Passing false hands over the index fields and filter of the cursor being cloned, here itself
    // a clone.
    same.CloneCursor(&clone, false);
    EXPECT_EQ(same.IndexFieldNames(), u"Amount;Id"_s);
    EXPECT_TRUE(same.Filtered());
    EXPECT_EQ(same.RecordCount(), clone.RecordCount());
}

// Two text fields and a number over rows where the first field repeats a lot (the later fields
// decide among the rows it ties): every row is in order with the next, by the collation order of
// the texts, descending numbers, and the order the rows were added in where everything ties.
TEST(Order, LaterFieldsDecideAmongTheRowsTheFirstTies) {
    // The null QString at the end of each list stands for NULL: the loop below skips the setter
    // for it.
    const QStringList names = {u"张三"_s, u"李四"_s, u"apple"_s, u"Apple"_s, QString()};
    const QStringList brands = {u"华为"_s, u"小米"_s, u"苹果"_s, QString()};
    TClientDataSet ds;
    ds.FieldDefs()->Add(u"Id"_s, ftInteger);
    ds.FieldDefs()->Add(u"Name"_s, ftWideString, 20);
    ds.FieldDefs()->Add(u"Brand"_s, ftWideString, 20);
    ds.FieldDefs()->Add(u"Qty"_s, ftInteger);
    ds.CreateDataSet();
    for (int i = 0; i < 600; ++i) {
        ds.Append();
        ds.FieldByName(u"Id"_s)->setAsInteger(i);
        const QString& name = names[(i * 7) % names.size()];
        const QString& brand = brands[(i * 5 / 3) % brands.size()];
        if (!name.isNull()) ds.FieldByName(u"Name"_s)->setAsString(name);
        if (!brand.isNull()) ds.FieldByName(u"Brand"_s)->setAsString(brand);
        // Every eleventh row, from row 0 on, has no quantity; the others hold 0 to 3, so many rows
        // tie on all three fields and fall back to the order of adding.
        if (i % 11) ds.FieldByName(u"Qty"_s)->setAsInteger(i % 4);
        ds.Post();
    }
    struct Key {
        QVariant name, brand, qty;
        int id;
    };
    // Nulls first; Qty descending.
    auto textOrder = [](const QVariant& a, const QVariant& b) {
        if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
        return kvo::TextCollation::compare(a.toString(), b.toString());
    };
    // Descending reverses nulls too, so a NULL quantity goes last. For 3 and 1 the result is 1 - 3
    // = -2, putting 3 first; with values of 0 to 3 the subtraction cannot overflow.
    auto qtyOrder = [](const QVariant& a, const QVariant& b) {
        if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? 1 : -1);
        return b.toInt() - a.toInt();
    };
    TIndexDef* def = ds.IndexDefs()->Add(u"ByNameBrandQty"_s, u"Name;Brand;Qty"_s);
    def->setDescFields(u"Qty"_s);
    ds.setIndexName(def->Name());
    std::vector<Key> seen;
    for (ds.First(); !ds.Eof(); ds.Next())
        seen.push_back({ds.FieldByName(u"Name"_s)->AsVariant(), ds.FieldByName(u"Brand"_s)->AsVariant(),
                        ds.FieldByName(u"Qty"_s)->AsVariant(), ds.FieldByName(u"Id"_s)->AsInteger()});
    ASSERT_EQ(seen.size(), 600u);
    int wrong = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
        const Key &a = seen[i - 1], &b = seen[i];
        int c = textOrder(a.name, b.name);
        if (c == 0) c = textOrder(a.brand, b.brand);
        if (c == 0) c = qtyOrder(a.qty, b.qty);
        // Ids rise in the order of adding, so they settle full ties. Equal ids give 1 and count as
        // wrong, so a row shown twice in succession is caught.
        if (c == 0) c = a.id < b.id ? -1 : 1;
        wrong += c < 0 ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
}

// Many distinct texts are ordered by their characters' places, or (where those would mislead:
// accents weigh after every character, "æ" as "ae") by keys made on a few threads at once: the
// order is the collation's all the same, every row once, ascending and descending.
TEST(OrderSearch, ManyDistinctTextsSortInCollationOrder) {
    for (const bool misleading : {false, true}) {
        SCOPED_TRACE(misleading ? "with accents and expansions" : "names");
        TClientDataSet ds;
        ds.FieldDefs()->Add(u"Name"_s, ftWideString, 40);
        ds.CreateDataSet();
        // Keeps the 40000 inserts out of the change log, which this test does not look at.
        ds.setLogChanges(false);
        const QString parts[] = {u"华为"_s, u"小米"_s,     u"Apple"_s, u"荣耀"_s,
                                 u"oppo"_s, u"阿尔卡特"_s, u"中兴"_s};
        const QString odd[] = {u"éb"_s, u"ea"_s, u"æb"_s, u"af"_s};
        uint32_t seed = 7;
        for (int i = 0; i < 40000; ++i) {
            // A fixed seed and unsigned wraparound give the same texts on every run. The part is
            // picked from the upper bits because the low bits of such a generator repeat after a
            // short cycle.
            seed = seed * 1103515245u + 12345u;
            ds.Append();
            const QString& part = misleading && i % 5 == 0 ? odd[(seed >> 16) % 4] : parts[(seed >> 16) % 7];
            ds.FieldByName(u"Name"_s)->setAsString(part + u" "_s + QString::number(seed % 100000));
            ds.Post();
        }
        ds.IndexDefs()->Add(u"Name"_s, u"Name"_s);
        ds.IndexDefs()->Add(u"Name desc"_s, u"Name"_s)->setDescFields(u"Name"_s);
        for (const char* order : {"Name", "Name desc"}) {
            SCOPED_TRACE(order);
            ds.setIndexName(QString::fromUtf8(order));
            // Multiplying by -1 turns the comparison round, so one assertion serves both
            // directions. It allows 0, since equal texts may stand side by side.
            const int sign = QByteArray(order).endsWith("desc") ? -1 : 1;
            int rows = 0;
            QString previous;
            for (ds.First(); !ds.Eof(); ds.Next(), ++rows) {
                const QString name = ds.FieldByName(u"Name"_s)->AsString();
                if (rows > 0) {
                    ASSERT_LE(sign * kvo::TextCollation::compare(previous, name), 0) << rows;
                }
                previous = name;
            }
            // Neighbours in order would not reveal lost rows, so the number of rows is checked as
            // well.
            EXPECT_EQ(rows, 40000);
        }
    }
}
