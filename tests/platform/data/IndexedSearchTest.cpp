// Locate and Lookup through an index (the current one when it starts with the key fields, or the
// one a data set keeps for fields it is searched by again and again) find exactly the row a walk
// over the shown rows finds: the first match in the shown order, whatever the index, filter,
// case option and edits in between.

#include "DataTestUtil.h"

#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;

namespace {

const char* const kNames[] = {"张三",  "李四",   "王五", "apple", "Apple",
                              "APPLE", "banana", "阿明", "白云",  ""};

std::unique_ptr<TClientDataSet> people(int rows, uint32_t seed) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(u"Id"_s, ftInteger);
    ds->FieldDefs()->Add(u"Name"_s, ftWideString, 20);
    ds->FieldDefs()->Add(u"Code"_s, ftInteger);
    ds->FieldDefs()->Add(u"Amount"_s, ftCurrency);
    ds->FieldDefs()->Add(u"Day"_s, ftDate);
    ds->CreateDataSet();
    std::mt19937 rng(seed);
    for (int i = 1; i <= rows; ++i) {
        ds->Append();
        ds->FieldByName(u"Id"_s)->setAsInteger(i);
        if (rng() % 12) ds->FieldByName(u"Name"_s)->setAsString(QString::fromUtf8(kNames[rng() % 10]));
        if (rng() % 9) ds->FieldByName(u"Code"_s)->setAsInteger(int(rng() % 200));
        // Some amounts differ only past the fourth decimal: they are equal as money.
        ds->FieldByName(u"Amount"_s)->setAsFloat(double(rng() % 40) / 4 + (rng() % 3 == 0 ? 0.00001 : 0));
        ds->FieldByName(u"Day"_s)->setAsDate(QDate(2024, 1, 1).addDays(int(rng() % 30)));
        ds->Post();
    }
    ds->MergeChangeLog();
    return ds;
}

// The first shown row whose fields hold the values (as Locate compares them), by a plain walk.
int walkFor(TClientDataSet* ds, const QStringList& fields, const QVariantList& values, TLocateOptions opts) {
    const Qt::CaseSensitivity cs = opts.testFlag(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int row = 0; row < ds->RecordCount(); ++row) {
        bool all = true;
        ds->WithDisplayRow(row, [&] {
            for (qsizetype i = 0; i < fields.size() && all; ++i) {
                TField* f = ds->FieldByName(fields[i]);
                const QVariant& v = values[i];
                if (v.isNull() || f->IsNull()) {
                    all = v.isNull() && f->IsNull();
                } else if (f->DataType() == ftWideString) {
                    all = f->AsString().compare(v.toString(), cs) == 0;
                } else if (f->DataType() == ftCurrency) {
                    all = f->AsCurrency() == v.value<Currency>();
                } else if (f->DataType() == ftDate) {
                    all = f->AsDateTime().date() == v.toDate();
                } else {
                    all = f->AsLargeInt() == v.toLongLong();
                }
            }
        });
        if (all) return row;
    }
    return -1;
}

QVariant valueOf(TField* f) {
    if (f->IsNull()) return QVariant();
    if (f->DataType() == ftCurrency) return QVariant::fromValue(f->AsCurrency());
    if (f->DataType() == ftDate) return f->AsDateTime().date();
    return f->AsVariant();
}

// Locates the values of a random row (or values no row holds) and compares with the walk.
void checkSearches(TClientDataSet* ds, const QStringList& fields, std::mt19937& rng, int searches,
                   TLocateOptions opts) {
    for (int k = 0; k < searches; ++k) {
        QVariantList values;
        if (ds->RecordCount() > 0 && rng() % 8) {
            ds->setRecNo(1 + int(rng() % uint32_t(ds->RecordCount())));
            for (const QString& f : fields)
                values << valueOf(ds->FieldByName(f));
            if (opts.testFlag(loCaseInsensitive) && values[0].metaType().id() == QMetaType::QString)
                values[0] = values[0].toString().toUpper();
        } else {
            for (const QString& f : fields) {
                if (f == u"Name"_s)
                    values << u"无此人"_s;
                else if (f == u"Amount"_s)
                    values << QVariant::fromValue(Currency::fromInt(9999));
                else if (f == u"Day"_s)
                    values << QDate(1999, 1, 1);
                else
                    values << 9999;
            }
        }
        const int expected = walkFor(ds, fields, values, opts);
        const QVariant key = values.size() == 1 ? values[0] : QVariant(values);
        const bool found = ds->Locate(fields.join(u';'), key, opts);
        ASSERT_EQ(found, expected >= 0)
            << qPrintable(fields.join(u';')) << " " << qPrintable(kvo::test::show(key));
        if (found) {
            ASSERT_EQ(ds->RecNo(), expected + 1)
                << qPrintable(fields.join(u';')) << " " << qPrintable(kvo::test::show(key));
            if (!opts.testFlag(loCaseInsensitive)) {
                const QVariant id = ds->Lookup(fields.join(u';'), key, u"Id"_s);
                ASSERT_EQ(id.toInt(), ds->FieldByName(u"Id"_s)->AsInteger());
            }
        }
    }
}

} // namespace

TEST(IndexedSearch, FindsWhatAWalkFinds) {
    struct Case {
        const char* index;
        const char* descFields;
        const char* caseInsFields;
        const char* search;
        bool caseInsensitive;
        bool filtered;
    };
    const Case cases[] = {
        {"Name", "", "", "Name", false, false},
        {"Name", "", "", "Name", true, false},
        {"Name", "", "Name", "Name", true, false},
        {"Name", "Name", "", "Name", false, false},
        {"Name;Code", "", "", "Code;Name", false, false},
        {"Amount;Name", "Amount", "", "Amount", false, false},
        {"Day;Code", "Day", "", "Day;Code", false, true},
        {"Code", "", "", "Name", false, false},    // index does not fit: kept lookup index
        {"", "", "", "Code;Amount", false, true},  // natural order, filtered
        {"Day", "", "", "Name;Day", true, false},  // sorted view, kept lookup index
        {"Name;Day", "", "", "Day", false, false}, // not the leading field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.index) + " / " + c.search + (c.caseInsensitive ? " ci" : ""));
        auto ds = people(1500, 7);
        if (*c.index) {
            TIndexDef* ix = ds->IndexDefs()->Add(u"Ix"_s, QString::fromUtf8(c.index));
            ix->setDescFields(QString::fromUtf8(c.descFields));
            ix->setCaseInsFields(QString::fromUtf8(c.caseInsFields));
            ds->setIndexName(u"Ix"_s);
        }
        if (c.filtered) {
            ds->setFilter(u"Code > 50 or Code is null"_s);
            ds->setFiltered(true);
        }
        std::mt19937 rng(99);
        checkSearches(ds.get(), QString::fromUtf8(c.search).split(u';'), rng, 60,
                      c.caseInsensitive ? TLocateOptions(loCaseInsensitive) : TLocateOptions());
    }
}

// Searching by the same fields between edits (as an import does for each row): the index kept for
// those fields follows every insert, edit and delete.
TEST(IndexedSearch, KeptIndexFollowsEditsBetweenSearches) {
    for (const char* index : {"", "Name;Id"}) {
        SCOPED_TRACE(index);
        auto ds = people(800, 3);
        ds->setIndexFieldNames(QString::fromUtf8(index));
        TClientDataSet clone; // a second cursor changing the same records
        clone.CloneCursor(ds.get(), true);
        std::mt19937 rng(5);
        for (int round = 0; round < 150; ++round) {
            checkSearches(ds.get(), {u"Code"_s}, rng, 2, {});
            switch (rng() % 4) {
            case 0:
                ds->Append();
                ds->FieldByName(u"Id"_s)->setAsInteger(10000 + round);
                ds->FieldByName(u"Code"_s)->setAsInteger(int(rng() % 200));
                ds->Post();
                break;
            case 1:
                ds->setRecNo(1 + int(rng() % uint32_t(ds->RecordCount())));
                ds->Edit();
                ds->FieldByName(u"Code"_s)->setAsInteger(int(rng() % 200));
                ds->Post();
                break;
            case 2:
                clone.setRecNo(1 + int(rng() % uint32_t(clone.RecordCount())));
                clone.Edit();
                clone.FieldByName(u"Code"_s)->setAsInteger(int(rng() % 200));
                clone.FieldByName(u"Name"_s)->setAsString(QString::fromUtf8(kNames[rng() % 10]));
                clone.Post();
                break;
            default:
                ds->setRecNo(1 + int(rng() % uint32_t(ds->RecordCount())));
                ds->Delete();
                break;
            }
        }
        ds->CancelUpdates();
        checkSearches(ds.get(), {u"Code"_s}, rng, 20, {});
    }
}
