// Every answer of a reader during a walk is the walked row's, whether the walk goes through the
// store directly or row by row, and whatever row the cursor stands on meanwhile.

#include "toolkit/FieldValueReader.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct TReaderRow {
    const char* name;
    int count;
    qint64 large;
    double rate;
    const char* money; // currency
    const char* cost;  // BCD
    QDate day;
    QDateTime stamp;
    bool nulls; // every field but the name left null
};

const std::vector<TReaderRow> ReaderRows = {
    {"闪迪TF存储卡", 3, 5000000001LL, 1.25, "12.5", "3.1416", QDate(2024, 1, 31),
     QDateTime(QDate(2024, 2, 1), QTime(8, 30)), false},
    {"华为畅享 70", -7, -42LL, -0.5, "5192", "-0.0001", QDate(2023, 12, 1),
     QDateTime(QDate(2023, 6, 30), QTime(23, 59, 59)), false},
    {"iPhone 14", 11, 7LL, 1e6, "-0.01", "8848.8", QDate(1999, 9, 9),
     QDateTime(QDate(2000, 1, 1), QTime(0, 0)), false},
    {"无数值", 0, 0, 0, "0", "0", QDate(), QDateTime(), true},
};

std::unique_ptr<TClientDataSet> ReaderTable() {
    auto cds = std::make_unique<TClientDataSet>();
    cds->FieldDefs()->Add(u"Name"_s, ftWideString, 40);
    cds->FieldDefs()->Add(u"Count"_s, ftInteger, 0);
    cds->FieldDefs()->Add(u"Large"_s, ftLargeint, 0);
    cds->FieldDefs()->Add(u"Rate"_s, ftFloat, 0);
    cds->FieldDefs()->Add(u"Money"_s, ftCurrency, 0);
    cds->FieldDefs()->Add(u"Cost"_s, ftBCD, 4)->setPrecision(19);
    cds->FieldDefs()->Add(u"Day"_s, ftDate, 0);
    cds->FieldDefs()->Add(u"Stamp"_s, ftDateTime, 0);
    cds->CreateDataSet();
    cds->setLogChanges(false);
    for (const TReaderRow& r : ReaderRows) {
        cds->Append();
        cds->FieldByName(u"Name"_s)->setAsString(QString::fromUtf8(r.name));
        if (!r.nulls) {
            cds->FieldByName(u"Count"_s)->setAsInteger(r.count);
            cds->FieldByName(u"Large"_s)->setAsLargeInt(r.large);
            cds->FieldByName(u"Rate"_s)->setAsFloat(r.rate);
            cds->FieldByName(u"Money"_s)->setAsString(QString::fromUtf8(r.money));
            cds->FieldByName(u"Cost"_s)->setAsString(QString::fromUtf8(r.cost));
            cds->FieldByName(u"Day"_s)->setAsDateTime(QDateTime(r.day, QTime(0, 0)));
            cds->FieldByName(u"Stamp"_s)->setAsDateTime(r.stamp);
        }
        cds->Post();
    }
    return cds;
}

// Every answer a reader gives on the row it reads, as one text; the visit also reads the field
// itself, as the pages do beside their readers.
QString EveryAnswer(const TFieldValueReader& r) {
    using Kind = TFieldValueReader::Kind;
    QStringList a;
    a << (r.IsNull() ? u"null"_s : u"set"_s) << r.AsString() << r.Field()->AsString();
    QString buffer;
    a << r.Text(buffer).toString();
    QStringView inPlace;
    if (r.TextInPlace())
        a << (r.TextIfSet(inPlace) ? inPlace.toString() : u"-"_s) << r.TextAt(r.CurrentSlot()).toString();
    if (r.GroupKind() == Kind::Text) return a.join(u'|');
    // Integer() reads the store as it stands: callers ask IsNull first.
    a << QString::number(r.CurrencyRaw()) << (r.IsNull() ? u"-"_s : QString::number(r.Integer()))
      << QString::number(r.Ordinal()) << QString::number(r.Float(), 'g', 17);
    if (r.GroupKind() == Kind::Day) a << QString::number(r.IsNull() ? 0 : r.Day());
    return a.join(u'|');
}

struct TWalked {
    bool direct = false;
    std::vector<QStringList> rows; // per row, per field
};

TWalked WalkEveryReader(TClientDataSet* Cds, bool AllowStore) {
    std::vector<std::unique_ptr<TFieldValueReader>> owned;
    std::vector<TFieldValueReader*> readers;
    for (TField* f : *Cds->Fields()) {
        owned.push_back(std::make_unique<TFieldValueReader>(f));
        readers.push_back(owned.back().get());
    }
    TWalked walked;
    walked.direct = TFieldValueReader::ForEachShownRow(
        Cds, readers,
        [&] {
            QStringList row;
            for (const TFieldValueReader* r : readers)
                row << EveryAnswer(*r);
            walked.rows.push_back(row);
        },
        AllowStore);
    return walked;
}

} // namespace

TEST(FieldValueReader, EveryAccessorOfAWalkAnswersTheWalkedRowOnEveryFieldType) {
    auto cds = ReaderTable();
    // What the rows hold, read by moving the cursor.
    std::vector<QStringList> expected;
    {
        std::vector<std::unique_ptr<TFieldValueReader>> owned;
        for (TField* f : *cds->Fields())
            owned.push_back(std::make_unique<TFieldValueReader>(f));
        for (cds->First(); !cds->Eof(); cds->Next()) {
            QStringList row;
            for (const auto& r : owned)
                row << EveryAnswer(*r);
            expected.push_back(row);
        }
    }
    ASSERT_EQ(expected.size(), ReaderRows.size());
    // The rows differ in every field, so an answer read from another row shows.
    for (int f = 0; f < cds->FieldCount(); ++f)
        for (size_t a = 0; a < 3; ++a)
            for (size_t b = a + 1; b < 3; ++b)
                EXPECT_NE(expected[a][f], expected[b][f]) << (*cds->Fields())[f]->FieldName().toStdString();
    EXPECT_EQ(expected[0][0].section(u'|', 1, 1), u"闪迪TF存储卡"_s);
    EXPECT_EQ(expected[1][4].section(u'|', 0, 0), u"set"_s);
    EXPECT_EQ(expected[3][4].section(u'|', 0, 0), u"null"_s);

    // The cursor on each row in turn: no walk may answer the cursor's row instead.
    for (int at = 1; at <= cds->RecordCount(); ++at) {
        cds->setRecNo(at);
        const TWalked direct = WalkEveryReader(cds.get(), true);
        EXPECT_TRUE(direct.direct);
        EXPECT_EQ(direct.rows, expected) << "cursor on row " << at;
        const TWalked byRow = WalkEveryReader(cds.get(), false);
        EXPECT_FALSE(byRow.direct);
        EXPECT_EQ(byRow.rows, expected) << "cursor on row " << at;
        EXPECT_EQ(cds->RecNo(), at);
        EXPECT_EQ(cds->FieldByName(u"Name"_s)->AsString(),
                  QString::fromUtf8(ReaderRows[size_t(at - 1)].name));
    }
}

TEST(FieldValueReader, AnOrderedOrFilteredSetIsWalkedAsShown) {
    auto cds = ReaderTable();
    cds->setIndexFieldNames(u"Count"_s);
    cds->setFilter(u"Name <> '闪迪TF存储卡'"_s);
    cds->setFiltered(true);
    cds->Last();
    TFieldValueReader name(cds->FieldByName(u"Name"_s));
    TFieldValueReader count(cds->FieldByName(u"Count"_s));
    QStringList walked;
    EXPECT_FALSE(TFieldValueReader::ForEachShownRow(cds.get(), {&name, &count}, [&] {
        walked << name.AsString() + u':' + QString::number(count.Integer());
    }));
    EXPECT_EQ(walked, (QStringList{u"无数值:0"_s, u"华为畅享 70:-7"_s, u"iPhone 14:11"_s}));
}
