// The data-set routines of the common unit: sort text, top shares, packets of a cursor.

#include "DataTestUtil.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSetRoutines.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace kvo::test;

namespace {

// Feeds small sales tables to the sort, top-share and packet routines and compares whole columns
// as text. sales builds the source rows, and column walks a data set and joins one field with
// spaces. Packets are loaded into a second TClientDataSet before they are read. The steps of the
// first sort test share one data set, each relying on the indexes and rows the earlier ones left.
std::unique_ptr<TClientDataSet> sales(const std::vector<std::pair<QString, const char*>>& rows) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(u"Name"_s, ftString, 20);
    ds->FieldDefs()->Add(u"Total"_s, ftCurrency);
    ds->FieldDefs()->Add(u"Photo"_s, ftGraphic);
    ds->CreateDataSet();
    for (const auto& [name, total] : rows) {
        ds->Append();
        ds->FieldByName(u"Name"_s)->setAsString(name);
        ds->FieldByName(u"Total"_s)->setAsString(QString::fromUtf8(total));
        // The same bytes in every row, so the packet test can tell a blob that was carried from
        // one left null.
        ds->FieldByName(u"Photo"_s)->setAsBytes(QByteArrayLiteral("\x89PNG"));
        ds->Post();
    }
    return ds;
}

// Leaves the cursor at the end, so a test must check RecNo before calling this and go back to a
// row before reading its fields.
QString column(TClientDataSet* ds, const char* field) {
    QStringList out;
    for (ds->First(); !ds->Eof(); ds->Next())
        out << ds->FieldByName(QString::fromUtf8(field))->AsString();
    return out.join(u' ');
}

} // namespace

TEST(Routines, SortDataSetBySortText) {
    // Totals descending give c (9), then a and b, tied at 2 and settled by name, then d (1).
    auto ds = sales({{u"b"_s, "2"}, {u"a"_s, "2"}, {u"c"_s, "9"}, {u"d"_s, "1"}});
    kvo::data::sortDataSet(ds.get(), u"Total Desc; Name Asc"_s);
    EXPECT_EQ(ds->IndexName(), u"TempIndex0"_s);
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(column(ds.get(), "Name"), u"c a b d"_s);
    // A text without a direction adds no field: the order stays as it was.
    kvo::data::sortDataSet(ds.get(), u"Name"_s);
    // Two definitions exist by now although TempIndex0 is still in force; the next index made is
    // TempIndex2.
    EXPECT_EQ(ds->IndexDefs()->Count(), 2);
    EXPECT_EQ(ds->IndexName(), u"TempIndex0"_s);
    EXPECT_EQ(column(ds.get(), "Name"), u"c a b d"_s);
    // Unknown fields are skipped; any word but "desc" ascends; "," and ";" both separate.
    kvo::data::sortDataSet(ds.get(), u"Nope desc, Total up;Name DESC"_s);
    EXPECT_EQ(ds->IndexName(), u"TempIndex2"_s);
    // Total ascends and Name descends: d (1), then b before a at 2, then c (9).
    EXPECT_EQ(column(ds.get(), "Name"), u"d b a c"_s);
    // The order in force asked again (a page opened once more on a cache it sorted before):
    // nothing is added or sorted again, and rows posted since stand in their places.
    ds->Append();
    // Ties with d at 1, and the descending name puts e in front of it.
    ds->FieldByName(u"Name"_s)->setAsString(u"e"_s);
    ds->FieldByName(u"Total"_s)->setAsString(u"1"_s);
    ds->Post();
    const int defs = ds->IndexDefs()->Count();
    // Worded differently from the text that made TempIndex2, yet it comes to the same fields and
    // directions, so that index is kept.
    kvo::data::sortDataSet(ds.get(), u"Total asc; Name desc"_s);
    EXPECT_EQ(ds->IndexDefs()->Count(), defs);
    EXPECT_EQ(ds->IndexName(), u"TempIndex2"_s);
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(column(ds.get(), "Name"), u"e d b a c"_s);
    kvo::data::sortDataSet(ds.get(), u"Total asc; Name asc"_s);
    EXPECT_EQ(ds->IndexDefs()->Count(), defs + 1);
    EXPECT_EQ(column(ds.get(), "Name"), u"d e a b c"_s);
}

TEST(Routines, SortTextItems) {
    // Every item in order, each as field, direction and whether a direction was written.
    const struct {
        QString text;
        // The sign is - for descending and + for ascending, with d after it when a direction was
        // written. A bare + is an item with no field name, as between the two commas or after the
        // last semicolon, while blank text gives no items at all. A third word, as in "a desc x",
        // is ignored.
        QString items;
    } cases[] = {
        {u""_s, u""_s},
        {u"  "_s, u""_s},
        {u"Total Desc; Name Asc"_s, u"Total-d Name+d"_s},
        {u"Name"_s, u"Name+"_s},
        {u" Qty   DESC ,,Price up;"_s, u"Qty-d + Price+d +"_s},
        {u"a desc x"_s, u"a+d"_s},
    };
    for (const auto& c : cases) {
        QStringList shown;
        for (const auto& item : kvo::data::parseSortText(c.text))
            shown << item.fieldName + (item.descending ? u"-"_s : u"+"_s) +
                         (item.directionGiven ? u"d"_s : u""_s);
        EXPECT_EQ(shown.join(u' '), c.items) << c.text.toStdString();
    }
}

TEST(Routines, TopShareKeepsTheLargestAndSumsTheRest) {
    // 甲 occurs twice and sums to 20 + 30 = 50. The four largest are named, and 戊 and 己 fold into
    // 其它 as 5 + 3 = 8. The shares are of the grand total 148: 50 / 148 gives 33.8.
    auto ds = sales({{u"甲"_s, "20"},
                     {u"乙"_s, "40"},
                     {u"丙"_s, "30"},
                     {u"甲"_s, "30"},
                     {u"丁"_s, "20"},
                     {u"戊"_s, "5"},
                     {u"己"_s, "3"}});
    TClientDataSet share;
    share.setData(kvo::data::buildTopShare(ds.get(), u"Name"_s, u"Total"_s, 4));
    EXPECT_EQ(column(&share, "ItemName"), u"甲 乙 丙 丁 其它"_s);
    EXPECT_EQ(column(&share, "ItemValue"), u"50 40 30 20 8"_s);
    EXPECT_EQ(column(&share, "Percent"), u"33.8 27 20.3 13.5 5.4"_s);
    EXPECT_EQ(share.FieldByName(u"ItemName"_s)->Size(), 300);
    EXPECT_EQ(share.FieldByName(u"Percent"_s)->DataType(), ftCurrency);
    // Fewer names than the top count: no "其它".
    TClientDataSet few;
    few.setData(kvo::data::buildTopShare(ds.get(), u"Name"_s, u"Total"_s, 10));
    EXPECT_EQ(few.RecordCount(), 6);
    EXPECT_FALSE(few.Locate(u"ItemName"_s, u"其它"_s));
}

// Equal shares are named together or folded together, never split by "其它": names as large as
// the last of the largest stay beside it.
TEST(Routines, TopShareNamesEqualSharesTogether) {
    const struct {
        const char* what;
        std::vector<std::pair<QString, const char*>> rows;
        // In the first case the fourth largest value is 9, so all four nines are named, six names
        // in all, and 2 + 1 = 3 is left over. In the second every name ties, so nothing remains to
        // fold. In the third both threes fall below 40 and fold into 6.
        int top;
        QString names, values;
    } cases[] = {
        {"a tie across the last place",
         {{u"苹果"_s, "9"},
          {u"荣耀"_s, "9"},
          {u"小米"_s, "20"},
          {u"vivo"_s, "9"},
          {u"华为"_s, "9"},
          {u"OPPO"_s, "30"},
          {u"三星"_s, "2"},
          {u"诺基亚"_s, "1"}},
         4,
         u"OPPO 小米 华为 荣耀 苹果 vivo 其它"_s,
         u"30 20 9 9 9 9 3"_s},
        {"every name alike", {{u"甲"_s, "5"}, {u"乙"_s, "5"}, {u"丙"_s, "5"}}, 2, u"丙 乙 甲"_s, u"5 5 5"_s},
        {"a tie below the last place",
         {{u"甲"_s, "50"}, {u"乙"_s, "40"}, {u"丙"_s, "3"}, {u"丁"_s, "3"}},
         2,
         u"甲 乙 其它"_s,
         u"50 40 6"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto ds = sales(c.rows);
        TClientDataSet share;
        share.setData(kvo::data::buildTopShare(ds.get(), u"Name"_s, u"Total"_s, c.top));
        EXPECT_EQ(column(&share, "ItemValue"), c.values);
        // Sorted on both sides because the order among names of equal value is left open; the
        // values above are compared in order.
        QStringList names = column(&share, "ItemName").split(u' ');
        QStringList expected = c.names.split(u' ');
        names.sort();
        expected.sort();
        EXPECT_EQ(names, expected);
    }
}

TEST(Routines, PacketOfTheVisibleRows) {
    auto ds = sales({{u"a"_s, "1"}, {u"b"_s, "5"}, {u"c"_s, "3"}});
    ds->setFilter(u"Total > 2"_s);
    ds->setFiltered(true);
    ds->setIndexFieldNames(u"Total"_s);
    // Stands on the second of the two visible rows, so the RecNo check below shows that making a
    // packet ends on the first.
    ds->Last();
    TClientDataSet withBlobs, onDemand;
    withBlobs.setData(kvo::data::dataSetToPacket(ds.get(), true));
    EXPECT_EQ(ds->RecNo(), 1);
    onDemand.setData(kvo::data::dataSetToPacket(ds.get(), false));
    EXPECT_EQ(column(&withBlobs, "Name"), u"c b"_s);
    // The rows arrive as original data, not as logged inserts.
    EXPECT_EQ(withBlobs.ChangeCount(), 0);
    withBlobs.First();
    EXPECT_EQ(withBlobs.FieldByName(u"Photo"_s)->AsBytes(), QByteArrayLiteral("\x89PNG"));
    onDemand.First();
    // Without blobs the field is still there but null, while the plain fields keep their values.
    EXPECT_TRUE(onDemand.FieldByName(u"Photo"_s)->IsNull());
    EXPECT_EQ(column(&onDemand, "Total"), u"3 5"_s);
}
