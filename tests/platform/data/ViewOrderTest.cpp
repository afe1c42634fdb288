// The order of rows as the data set keeps it while it is edited: the chunked row lists, the
// natural order of inserts and deletes (and of their undoing), rows that stay where they are when
// a post keeps their key, bookmarks, and the record number of a record being inserted.

#include "DataTestUtil.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSetListener.h"
#include "platform/data/RecordStore.h"
#include "platform/data/RowList.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;

using kvo::data::ColumnVector;
using kvo::data::RowList;

namespace {

// Ids of the Id field over every row, as text.
QString viewIds(TClientDataSet* ds) {
    QStringList out;
    for (ds->First(); !ds->Eof(); ds->Next())
        out << ds->FieldByName(u"Id"_s)->AsString();
    return out.join(u' ');
}

std::unique_ptr<TClientDataSet> numbered(int rows) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(u"Id"_s, ftInteger);
    ds->FieldDefs()->Add(u"Name"_s, ftWideString, 20);
    ds->FieldDefs()->Add(u"Price"_s, ftCurrency);
    ds->CreateDataSet();
    for (int i = 1; i <= rows; ++i) {
        ds->Append();
        ds->FieldByName(u"Id"_s)->setAsInteger(i);
        ds->FieldByName(u"Name"_s)->setAsString(u"N%1"_s.arg(i % 7));
        ds->FieldByName(u"Price"_s)->setAsCurrency(Currency::fromInt(i % 5));
        ds->Post();
    }
    ds->MergeChangeLog();
    return ds;
}

struct ViewRecorder : TDataSetListener {
    QStringList events;
    void RowChanged(TClientDataSet*, int row) override { events << u"changed %1"_s.arg(row); }
    void RowsInserted(TClientDataSet*, int first, int) override { events << u"inserted %1"_s.arg(first); }
    void RowsRemoved(TClientDataSet*, int first, int) override { events << u"removed %1"_s.arg(first); }
};

} // namespace

TEST(RowList, AgreesWithAVectorUnderMixedEdits) {
    struct Case {
        const char* name;
        size_t start; // ids assigned up front
        int operations;
        int insertWeight; // of 10: inserts, the rest erases
        bool oneSpot;     // inserts and erases near one position
    };
    const Case cases[] = {
        {"grow from empty", 0, 6000, 10, false},
        {"shrink to empty", 5000, 5000, 0, false},
        {"mixed", 20000, 20000, 5, false},
        {"one spot", 3000, 8000, 7, true},
        {"small", 10, 200, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(42);
        std::vector<uint32_t> model(c.start);
        for (size_t i = 0; i < c.start; ++i)
            model[i] = uint32_t(i);
        RowList list;
        list.assign(model);
        uint32_t next = uint32_t(c.start);
        for (int op = 0; op < c.operations; ++op) {
            const bool insert = model.empty() || int(rng() % 10) < c.insertWeight;
            const size_t span = insert ? model.size() + 1 : model.size();
            size_t pos = c.oneSpot ? std::min(span - 1, span / 2 + rng() % 3) : rng() % span;
            if (insert) {
                model.insert(model.begin() + std::ptrdiff_t(pos), next);
                list.insert(pos, next++);
            } else {
                model.erase(model.begin() + std::ptrdiff_t(pos));
                list.erase(pos);
            }
            ASSERT_EQ(list.size(), model.size());
            // A list that says its ids run on one from another does (walks trust it unread).
            if (list.consecutive()) {
                for (size_t i = 1; i < model.size(); ++i)
                    ASSERT_EQ(model[i], model[i - 1] + 1) << "after operation " << op;
            }
            if (!model.empty()) {
                const size_t probe = rng() % model.size();
                ASSERT_EQ(list[probe], model[probe]) << "at " << probe << " after operation " << op;
            }
        }
        EXPECT_EQ(list.toVector(), model);
        std::vector<uint32_t> walked(list.begin(), list.end());
        EXPECT_EQ(walked, model);
        // Walking by position (the cached chunk) gives the same.
        for (size_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(list[i], model[i]);
        // A sorted list is searched by partition.
        std::vector<uint32_t> sorted = model;
        std::sort(sorted.begin(), sorted.end());
        list.assign(sorted);
        for (uint32_t probe : {0u, 1u, next / 2, next, next + 5}) {
            const size_t expected =
                size_t(std::lower_bound(sorted.begin(), sorted.end(), probe) - sorted.begin());
            EXPECT_EQ(list.partitionPoint([&](uint32_t v) { return v < probe; }), expected);
        }
    }
}

// A column keeps every value as it grows: one by one past whole chunks (the last chunk moves
// into a whole one), and after a reserve that leaves the last chunk part-filled, as opening a
// packet does.
TEST(ColumnVector, KeepsItsValuesGrowingPastWholeChunks) {
    using Col = ColumnVector<int64_t>;
    for (const uint32_t reserved : {0u, Col::ChunkSize + 100}) {
        SCOPED_TRACE(reserved);
        Col col;
        col.reserve(reserved);
        const uint32_t n = 2 * Col::ChunkSize + 1000;
        for (uint32_t i = 0; i < n; ++i) {
            col.resize(i + 1);
            col[i] = int64_t(i) * 7 - 3;
        }
        ASSERT_EQ(col.size(), n);
        EXPECT_LE(col.capacity(), size_t(3) * Col::ChunkSize);
        uint32_t bad = 0;
        for (uint32_t i = 0; i < n; ++i)
            bad += col[i] != int64_t(i) * 7 - 3 ? 1 : 0;
        EXPECT_EQ(bad, 0u);
        uint32_t run = 0;
        const int64_t* v = col.run(Col::ChunkSize - 2, run);
        EXPECT_EQ(run, 2u);
        EXPECT_EQ(v[1], int64_t(Col::ChunkSize - 1) * 7 - 3);
    }
}

// Inserting again and again before one record, with deletes in between and everything undone
// at the end: the natural order is always the expected one (labels are spread out again when
// they run out, deleted records keep their place for the undo), and bookmarks stay valid.
TEST(NaturalOrder, RepeatedInsertsAtOnePlaceKeepTheirOrderAndUndoRestoresIt) {
    auto ds = numbered(50);
    const QString original = viewIds(ds.get());
    ds->setRecNo(20);
    const TBookmark twenty = ds->GetBookmark();
    std::vector<int> expected;
    for (int i = 1; i <= 50; ++i)
        expected.push_back(i);
    ds->setRecNo(30);
    int current = 30;
    int id = 1000;
    for (int round = 0; round < 300; ++round) {
        // Insert before the current record: the one inserted last, so always the same place.
        ds->Insert();
        ds->FieldByName(u"Id"_s)->setAsInteger(++id);
        ds->Post();
        ASSERT_EQ(ds->FieldByName(u"Id"_s)->AsInteger(), id);
        expected.insert(std::find(expected.begin(), expected.end(), current), id);
        current = id;
        if (round % 50 == 49) {
            // Delete the record just before the insert place, then go back to it.
            const TBookmark here = ds->GetBookmark();
            ds->Prior();
            const int gone = ds->FieldByName(u"Id"_s)->AsInteger();
            ds->Delete();
            expected.erase(std::find(expected.begin(), expected.end(), gone));
            ds->GotoBookmark(here);
        }
    }
    QStringList want;
    for (int v : expected)
        want << QString::number(v);
    EXPECT_EQ(viewIds(ds.get()), want.join(u' '));
    ASSERT_TRUE(ds->BookmarkValid(twenty));
    ds->GotoBookmark(twenty);
    EXPECT_EQ(ds->FieldByName(u"Id"_s)->AsInteger(), 20);
    ds->CancelUpdates();
    EXPECT_EQ(viewIds(ds.get()), original);
}

TEST(NaturalOrder, UndoingADeleteAmongInsertsPutsTheRecordBack) {
    auto ds = numbered(5);
    ds->setRecNo(3);
    ds->Delete(); // 1 2 4 5, on 4
    for (int i = 0; i < 70; ++i) {
        ds->Insert(); // before 4, where 3 was
        ds->FieldByName(u"Id"_s)->setAsInteger(100 + i);
        ds->Post();
    }
    ASSERT_EQ(ds->ChangeCount(), 71);
    // Undo the inserts one by one, then the delete.
    for (int i = 0; i < 70; ++i)
        ASSERT_TRUE(ds->UndoLastChange(false));
    ASSERT_TRUE(ds->UndoLastChange(true));
    EXPECT_EQ(viewIds(ds.get()), u"1 2 3 4 5"_s);
}

// A set large enough for several chunks of records, edited at random places in its natural
// order (inserts, deletes, undoing the last change), without and with the change log: the order
// always matches a plain list of the ids, and cancelling every update brings back the original.
TEST(NaturalOrder, RandomEditsInALargeSetAgreeWithAList) {
    for (const bool logged : {true, false}) {
        SCOPED_TRACE(logged ? "logged" : "not logged");
        auto ds = numbered(6000);
        ds->setLogChanges(logged);
        const QString original = viewIds(ds.get());
        std::vector<int> model(6000);
        for (int i = 0; i < 6000; ++i)
            model[size_t(i)] = i + 1;
        struct Step {
            int rec;      // the record inserted or deleted
            int position; // where it was in the list
            bool insert;
        };
        std::vector<Step> steps;
        std::mt19937 rng(7);
        int id = 100000;
        for (int op = 0; op < 3000; ++op) {
            const int kind = int(rng() % 10);
            if (logged && kind == 0 && !steps.empty()) {
                ASSERT_TRUE(ds->UndoLastChange(false));
                const Step s = steps.back();
                steps.pop_back();
                if (s.insert)
                    model.erase(model.begin() + s.position);
                else
                    model.insert(model.begin() + s.position, s.rec);
                continue;
            }
            const int pos = int(rng() % model.size());
            ds->setRecNo(pos + 1);
            if (kind < 6) {
                ds->Insert();
                ds->FieldByName(u"Id"_s)->setAsInteger(++id);
                ds->Post();
                model.insert(model.begin() + pos, id);
                steps.push_back({id, pos, true});
            } else {
                ASSERT_EQ(ds->FieldByName(u"Id"_s)->AsInteger(), model[size_t(pos)]);
                ds->Delete();
                steps.push_back({model[size_t(pos)], pos, false});
                model.erase(model.begin() + pos);
            }
        }
        // Then inserts again and again at one place: its labels run out and are spread again.
        ds->setRecNo(int(model.size() / 2));
        size_t at = model.size() / 2 - 1;
        for (int i = 0; i < 400; ++i) {
            ds->Insert();
            ds->FieldByName(u"Id"_s)->setAsInteger(++id);
            ds->Post();
            model.insert(model.begin() + std::ptrdiff_t(at), id);
            if (i % 40 == 39) {
                // Delete the record just after, in another chunk's reach, then come back.
                ds->Next();
                ds->Delete();
                model.erase(model.begin() + std::ptrdiff_t(at) + 1);
                ds->setRecNo(int(at) + 1);
            }
        }
        QStringList want;
        for (int v : model)
            want << QString::number(v);
        ASSERT_EQ(viewIds(ds.get()), want.join(u' '));
        if (logged) {
            ds->CancelUpdates();
            EXPECT_EQ(viewIds(ds.get()), original);
        }
    }
}

// Inserting again and again where one chunk of a large set's records begins, until the labels
// there are spread again more than once: the natural order stays the inserted one.
TEST(NaturalOrder, RepeatedInsertsAtAChunkBoundaryOfALargeSet) {
    for (const int place : {768, 769, 1536}) {
        SCOPED_TRACE(place);
        auto ds = numbered(3000);
        std::vector<int> model(3000);
        for (int i = 0; i < 3000; ++i)
            model[size_t(i)] = i + 1;
        ds->setRecNo(place + 1);
        int id = 100000;
        for (int i = 0; i < 600; ++i) {
            ds->Insert();
            ds->FieldByName(u"Id"_s)->setAsInteger(++id);
            ds->Post();
            model.insert(model.begin() + place, id);
        }
        QStringList want;
        for (int v : model)
            want << QString::number(v);
        ASSERT_EQ(viewIds(ds.get()), want.join(u' '));
    }
}

TEST(Posting, ARowWhoseKeyStaysPutStaysWhereItIs) {
    struct Case {
        const char* index;
        const char* field;
        QVariant value;
        int startRow;     // 1-based
        const char* told; // what a view is told
        int endRow;
    };
    const Case cases[] = {
        {"", "Price", 99, 4, "changed 3", 4},          // natural order never moves
        {"Name;Id", "Price", 99, 4, "changed 3", 4},   // not an index field
        {"Price;Id", "Price", 0.5, 4, "changed 3", 4}, // new value, same place
        {"Name;Id", "Name", u"N9"_s, 1, "removed 0|inserted 19", 20},
        {"Price;Id", "Price", -1, 20, "removed 19|inserted 0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.index) + " " + c.field);
        auto ds = numbered(20);
        ds->setIndexFieldNames(QString::fromUtf8(c.index));
        TClientDataSet clone;
        clone.CloneCursor(ds.get(), false);
        ViewRecorder seen, cloneSeen;
        ds->AddListener(&seen);
        clone.AddListener(&cloneSeen);
        ds->setRecNo(c.startRow);
        const int id = ds->FieldByName(u"Id"_s)->AsInteger();
        ds->Edit();
        ds->FieldByName(QString::fromUtf8(c.field))->setAsVariant(c.value);
        seen.events.clear();
        ds->Post();
        EXPECT_EQ(seen.events.join(u'|'), QString::fromUtf8(c.told));
        EXPECT_EQ(cloneSeen.events.join(u'|'), QString::fromUtf8(c.told));
        EXPECT_EQ(ds->RecNo(), c.endRow);
        EXPECT_EQ(ds->FieldByName(u"Id"_s)->AsInteger(), id);
        ds->RemoveListener(&seen);
        clone.RemoveListener(&cloneSeen);
    }
}

// A record being inserted has no record number, wherever it shows; once posted it has its
// place's number.
TEST(RecNo, IsMinusOneWhileInserting) {
    auto ds = numbered(5);
    ds->setRecNo(3);
    ds->Insert();
    EXPECT_EQ(ds->RecNo(), -1);
    EXPECT_EQ(ds->CurrentDisplayRow(), 2);
    ds->FieldByName(u"Id"_s)->setAsInteger(9);
    ds->Post();
    EXPECT_EQ(ds->RecNo(), 3);
    ds->Append();
    EXPECT_EQ(ds->RecNo(), -1);
    ds->Cancel();
    EXPECT_EQ(ds->RecNo(), 3);
    // A clone walking the lines while its source inserts: the line being posted is told apart
    // from every other line by record number.
    ds->Insert();
    TClientDataSet lines;
    lines.CloneCursor(ds.get(), true);
    int sameNumber = 0;
    for (lines.First(); !lines.Eof(); lines.Next())
        sameNumber += lines.RecNo() == ds->RecNo() ? 1 : 0;
    EXPECT_EQ(sameNumber, 0);
    ds->Cancel();
}

// Deleting a good share of a large set's rows through an index (the natural order takes the
// deleted records out in one pass later), then whatever reads or changes the natural order next:
// a natural-order clone, inserts, undoing, cancelling, merging and inserting again. The natural
// order always agrees with a plain list of the ids.
TEST(NaturalOrder, ManyDeletesInIndexOrderThenTheNaturalOrderIsRead) {
    enum class Then { Nothing, Insert, Undo, Cancel, MergeThenAppend };
    for (const Then then : {Then::Nothing, Then::Insert, Then::Undo, Then::Cancel, Then::MergeThenAppend}) {
        SCOPED_TRACE(int(then));
        auto ds = numbered(3000);
        TClientDataSet natural;
        natural.CloneCursor(ds.get(), false);
        const QString original = viewIds(&natural);
        ds->setIndexFieldNames(u"Name;Id"_s);
        std::vector<int> deleted;
        const int deletes = ds->RecordCount() / 3;
        ds->First();
        for (int i = 0; i < deletes; ++i) {
            ds->MoveBy(2);
            deleted.push_back(ds->FieldByName(u"Id"_s)->AsInteger());
            ds->Delete();
        }
        std::vector<bool> gone(3001, false);
        for (int id : deleted)
            gone[size_t(id)] = true;
        std::vector<int> added;
        switch (then) {
        case Then::Nothing:
            break;
        case Then::Insert: // an indexed insert goes to the end of the natural order
            for (int i = 0; i < 3; ++i) {
                ds->Insert();
                ds->FieldByName(u"Id"_s)->setAsInteger(5000 + i);
                ds->Post();
                added.push_back(5000 + i);
            }
            break;
        case Then::Undo:
            for (int i = 0; i < 40; ++i) {
                ASSERT_TRUE(ds->UndoLastChange(false));
                gone[size_t(deleted.back())] = false;
                deleted.pop_back();
            }
            break;
        case Then::Cancel:
            ds->CancelUpdates();
            std::fill(gone.begin(), gone.end(), false);
            break;
        case Then::MergeThenAppend: // the deleted records' ids are taken again
            ds->MergeChangeLog();
            for (int i = 0; i < 50; ++i) {
                ds->Append();
                ds->FieldByName(u"Id"_s)->setAsInteger(6000 + i);
                ds->Post();
                added.push_back(6000 + i);
            }
            break;
        }
        QStringList want;
        for (int id = 1; id <= 3000; ++id)
            if (!gone[size_t(id)]) want << QString::number(id);
        for (int id : added)
            want << QString::number(id);
        EXPECT_EQ(viewIds(&natural), want.join(u' '));
        ds->setIndexFieldNames(QString());
        EXPECT_EQ(viewIds(ds.get()), want.join(u' '));
        if (then != Then::MergeThenAppend) {
            ds->CancelUpdates();
            EXPECT_EQ(viewIds(ds.get()), original);
        }
    }
}
