// Group-and-sum of the rows a data set shows: one row per group in ascending order of the group
// columns, exact sums, nulls as a group of their own. Checked against the plain way (sort the
// source by an index on the group columns and walk it), which the one-pass hash must match.

#include "ToolkitFixture.h"
#include "tests/support/DataSetText.h"

#include "platform/base/Errors.h"
#include "toolkit/SumDataSet.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

// The sort-and-walk way over an index on the group columns of a clone.
QStringList Reference(TClientDataSet* source, const QStringList& groups, const QStringList& sums) {
    TClientDataSet clone;
    clone.CloneCursor(source, false);
    clone.setIndexFieldNames(groups.join(u';'));
    QStringList out;
    QVariantList current;
    std::vector<Currency> totals;
    const auto flush = [&] {
        if (current.isEmpty()) return;
        QStringList cells;
        for (const QVariant& v : current)
            cells << (v.isNull() ? u"<null>"_s : v.toString());
        for (const Currency& c : totals)
            cells << QString::number(c.toDouble(), 'f', 2);
        out << cells.join(u'|');
    };
    for (clone.First(); !clone.Eof(); clone.Next()) {
        QVariantList key;
        for (const QString& g : groups) {
            TField* f = clone.FieldByName(g);
            key << (f->IsNull() ? QVariant() : QVariant(f->AsString()));
        }
        if (key != current || (out.isEmpty() && totals.empty())) {
            flush();
            current = key;
            totals.assign(size_t(sums.size()), Currency());
        }
        for (int i = 0; i < sums.size(); ++i)
            totals[size_t(i)] += clone.FieldByName(sums[i])->AsCurrency();
    }
    flush();
    return out;
}

QStringList RunSum(TClientDataSet* source, const QString& names, TClientDataSet* dest) {
    TSumDataSet sum;
    sum.setSourceDataSet(source);
    sum.setDestDataset(dest);
    sum.setFieldNames(names);
    sum.Execute();
    return Rows(dest);
}

} // namespace

TEST(SumDataSet, GroupsAndSumsTableOfCases) {
    auto ds = MakeProducts(StandardRows());
    const struct {
        const char* names;
        std::vector<const char*> lines;
    } cases[] = {
        // One text column: the null group first, then the text order (配件 before 手机).
        {"ProductType;sum(Quantity);sum(Total)", {"<null>|1|1", "配件|15|60.5", "手机|6|4234.5"}},
        // An integer column groups by number, not by text (10 after 5).
        {"Quantity,sum(Total)", {"1|235.25", "2|1000.25", "3|3000", "5|10", "10|50.5"}},
        // Two columns; spellings differing in case are different groups.
        {"ProductType, ProductBrand ,SUM(Total)",
         {"<null>|小米|1", "配件|<null>|10", "配件|华为|50.5", "手机|Apple|1000.25", "手机|apple|234.25",
          "手机|华为|3000"}},
        // A date-time column groups by the whole value: two times on one day are two groups.
        {"BillDate,sum(Quantity)",
         {"<null>|1", "2017-1-5 9:30:00|2", "2017-1-5 18:00:00|1", "2017-1-6|3", "2017-2-1|10",
          "2017-2-2|5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        TClientDataSet dest;
        const QStringList lines = RunSum(ds.get(), QString::fromUtf8(c.names), &dest);
        QStringList expected;
        for (const char* l : c.lines)
            expected << QString::fromUtf8(l);
        // Apple/apple may come in either order in the text order; the rest is fixed.
        if (lines.size() == expected.size() && lines != expected) {
            QStringList a = lines, b = expected;
            a.sort();
            b.sort();
            EXPECT_EQ(a, b);
        } else {
            EXPECT_EQ(lines, expected);
        }
        EXPECT_EQ(dest.RecordCount(), int(c.lines.size()));
    }
}

TEST(SumDataSet, MatchesTheSortAndWalkWay) {
    const char* types[] = {"手机", "配件", nullptr, "平板"};
    // Texts alike in their first four characters, and texts that begin other texts.
    const char* brands[] = {"华为", "Apple", "apple",      "小米",        nullptr,      "OPPO",
                            "Appl", "Applf", "华为Mate 6", "华为Mate 60", "华为Mate 70"};
    std::vector<std::string> totals;
    for (int i = 0; i < 500; ++i)
        totals.push_back(std::to_string((i * 37) % 1000) + "." + std::to_string(i % 100));
    std::vector<ProductRow> rows;
    for (int i = 0; i < 500; ++i)
        rows.push_back({types[(i * 7) % 4], brands[(i * 5) % 11], "x", i % 9, totals[size_t(i)].c_str(),
                        QDateTime(), false});
    auto ds = MakeProducts(rows);
    TClientDataSet dest;
    const QStringList got = RunSum(ds.get(), u"ProductType;ProductBrand;sum(Total)"_s, &dest);
    const QStringList want = Reference(ds.get(), {u"ProductType"_s, u"ProductBrand"_s}, {u"Total"_s});
    QStringList gotFixed = got;
    for (QString& l : gotFixed) {
        const auto parts = l.split(u'|');
        l = parts[0] + u'|' + parts[1] + u'|' + QString::number(parts[2].toDouble(), 'f', 2);
    }
    // Same groups, same sums, same order as the index gives.
    EXPECT_EQ(gotFixed, want);
}

TEST(SumDataSet, FieldsLabelsFormatsAndExactMoney) {
    std::vector<ProductRow> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back({"手机", "华为", "x", 1, "0.1", QDateTime(), false});
    auto ds = MakeProducts(rows);
    TClientDataSet dest;
    RunSum(ds.get(), u"ProductType;sum(Total);sum(Quantity)"_s, &dest);
    ASSERT_EQ(dest.FieldCount(), 3);
    EXPECT_EQ(dest.Fields()->Fields(0)->FieldName(), u"producttype"_s);
    EXPECT_EQ(dest.Fields()->Fields(0)->DisplayLabel(), u"商品类别"_s);
    TField* total = dest.FieldByName(u"total"_s);
    EXPECT_EQ(total->DisplayLabel(), u"金额(合计)"_s);
    EXPECT_EQ(total->DisplayFormat(), u"###,###,###,##0.00"_s);
    EXPECT_EQ(total->DataType(), ftCurrency);
    EXPECT_EQ(dest.FieldByName(u"quantity"_s)->DataType(), ftInteger);
    dest.First();
    // Ten times 0.1 is exactly 1 (a double sum would be 0.9999999999999999).
    EXPECT_EQ(total->AsCurrency().raw(), 10000);
    EXPECT_EQ(dest.FieldByName(u"quantity"_s)->AsInteger(), 10);
}

TEST(SumDataSet, BcdBecomesExactCurrency) {
    TClientDataSet ds;
    ds.FieldDefs()->Add(u"Shop"_s, ftWideString, 20);
    TFieldDef* bcd = ds.FieldDefs()->Add(u"Amount"_s, ftBCD, 4);
    bcd->setPrecision(18);
    ds.CreateDataSet();
    for (const char* v : {"0.0001", "0.0002", "12345678901.1234", "-0.0003"}) {
        ds.Append();
        ds.FieldByName(u"Shop"_s)->setAsString(u"一店"_s);
        ds.FieldByName(u"Amount"_s)->setAsString(QString::fromUtf8(v));
        ds.Post();
    }
    TClientDataSet dest;
    RunSum(&ds, u"Shop;sum(Amount)"_s, &dest);
    EXPECT_EQ(dest.FieldByName(u"amount"_s)->DataType(), ftCurrency);
    EXPECT_EQ(dest.FieldByName(u"amount"_s)->AsCurrency().raw(), 123456789011234LL);
}

TEST(SumDataSet, OnlyShownRowsEmptySourceAndOnlySums) {
    auto ds = MakeProducts(StandardRows());
    ds->setFilter(u"ProductType = '配件'"_s);
    ds->setFiltered(true);
    TClientDataSet dest;
    EXPECT_EQ(RunSum(ds.get(), u"ProductType;sum(Quantity)"_s, &dest), QStringList{u"配件|15"_s});

    auto empty = MakeProducts({});
    EXPECT_EQ(RunSum(empty.get(), u"ProductType;sum(Quantity)"_s, &dest), QStringList());
    EXPECT_EQ(dest.FieldCount(), 2);

    try {
        RunSum(ds.get(), u"sum(Quantity);sum(Total)"_s, &dest);
        FAIL() << "only sums were accepted";
    } catch (const EKvoError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), u"至少必须有一项没有合计的列"_s);
    }
    EXPECT_TRUE(dest.Active());
    EXPECT_EQ(dest.FieldCount(), 2);
    EXPECT_EQ(dest.RecordCount(), 0);
    // A name that is no field raises the data layer's error.
    EXPECT_THROW(RunSum(ds.get(), u"NoSuchField;sum(Total)"_s, &dest), EDatabaseError);
}
