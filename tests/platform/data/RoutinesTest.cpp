// The data-set routines of the common unit: sort text, top shares, packets of a cursor.

#include "DataTestUtil.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSetRoutines.h"

#include <gtest/gtest.h>

using namespace kvo::test;

namespace {

std::unique_ptr<TClientDataSet> sales(const std::vector<std::pair<QString, const char*>>& rows) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
    ds->FieldDefs()->Add(QStringLiteral("Total"), ftCurrency);
    ds->FieldDefs()->Add(QStringLiteral("Photo"), ftGraphic);
    ds->CreateDataSet();
    for (const auto& [name, total] : rows) {
        ds->Append();
        ds->FieldByName(QStringLiteral("Name"))->setAsString(name);
        ds->FieldByName(QStringLiteral("Total"))->setAsString(QString::fromUtf8(total));
        ds->FieldByName(QStringLiteral("Photo"))->setAsBytes(QByteArrayLiteral("\x89PNG"));
        ds->Post();
    }
    return ds;
}

QString column(TClientDataSet* ds, const char* field) {
    QStringList out;
    for (ds->First(); !ds->Eof(); ds->Next())
        out << ds->FieldByName(QString::fromUtf8(field))->AsString();
    return out.join(u' ');
}

} // namespace

TEST(Routines, SortDataSetBySortText) {
    auto ds = sales({{QStringLiteral("b"), "2"}, {QStringLiteral("a"), "2"}, {QStringLiteral("c"), "9"}, {QStringLiteral("d"), "1"}});
    kvo::data::sortDataSet(ds.get(), QStringLiteral("Total Desc; Name Asc"));
    EXPECT_EQ(ds->IndexName(), QStringLiteral("TempIndex0"));
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(column(ds.get(), "Name"), QStringLiteral("c a b d"));
    // A text without a direction adds no field: the order stays as it was.
    kvo::data::sortDataSet(ds.get(), QStringLiteral("Name"));
    EXPECT_EQ(ds->IndexDefs()->Count(), 2);
    EXPECT_EQ(ds->IndexName(), QStringLiteral("TempIndex0"));
    EXPECT_EQ(column(ds.get(), "Name"), QStringLiteral("c a b d"));
    // Unknown fields are skipped; any word but "desc" ascends; "," and ";" both separate.
    kvo::data::sortDataSet(ds.get(), QStringLiteral("Nope desc, Total up;Name DESC"));
    EXPECT_EQ(ds->IndexName(), QStringLiteral("TempIndex2"));
    EXPECT_EQ(column(ds.get(), "Name"), QStringLiteral("d b a c"));
}

TEST(Routines, TopShareKeepsTheLargestAndSumsTheRest) {
    auto ds = sales({{QStringLiteral("甲"), "20"},
                     {QStringLiteral("乙"), "40"},
                     {QStringLiteral("丙"), "30"},
                     {QStringLiteral("甲"), "30"},
                     {QStringLiteral("丁"), "20"},
                     {QStringLiteral("戊"), "5"},
                     {QStringLiteral("己"), "3"}});
    TClientDataSet share;
    share.setData(kvo::data::buildTopShare(ds.get(), QStringLiteral("Name"), QStringLiteral("Total"), 4));
    EXPECT_EQ(column(&share, "ItemName"), QStringLiteral("甲 乙 丙 丁 其它"));
    EXPECT_EQ(column(&share, "ItemValue"), QStringLiteral("50 40 30 20 8"));
    EXPECT_EQ(column(&share, "Percent"), QStringLiteral("33.8 27 20.3 13.5 5.4"));
    EXPECT_EQ(share.FieldByName(QStringLiteral("ItemName"))->Size(), 300);
    EXPECT_EQ(share.FieldByName(QStringLiteral("Percent"))->DataType(), ftCurrency);
    // Fewer names than the top count: no "其它".
    TClientDataSet few;
    few.setData(kvo::data::buildTopShare(ds.get(), QStringLiteral("Name"), QStringLiteral("Total"), 10));
    EXPECT_EQ(few.RecordCount(), 6);
    EXPECT_FALSE(few.Locate(QStringLiteral("ItemName"), QStringLiteral("其它")));
}

TEST(Routines, PacketOfTheVisibleRows) {
    auto ds = sales({{QStringLiteral("a"), "1"}, {QStringLiteral("b"), "5"}, {QStringLiteral("c"), "3"}});
    ds->setFilter(QStringLiteral("Total > 2"));
    ds->setFiltered(true);
    ds->setIndexFieldNames(QStringLiteral("Total"));
    ds->Last();
    TClientDataSet withBlobs, onDemand;
    withBlobs.setData(kvo::data::dataSetToPacket(ds.get(), true));
    EXPECT_EQ(ds->RecNo(), 1);
    onDemand.setData(kvo::data::dataSetToPacket(ds.get(), false));
    EXPECT_EQ(column(&withBlobs, "Name"), QStringLiteral("c b"));
    EXPECT_EQ(withBlobs.ChangeCount(), 0);
    withBlobs.First();
    EXPECT_EQ(withBlobs.FieldByName(QStringLiteral("Photo"))->AsBytes(), QByteArrayLiteral("\x89PNG"));
    onDemand.First();
    EXPECT_TRUE(onDemand.FieldByName(QStringLiteral("Photo"))->IsNull());
    EXPECT_EQ(column(&onDemand, "Total"), QStringLiteral("3 5"));
}
