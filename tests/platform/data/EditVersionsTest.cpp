// Versions made by edits: an edit holds only the fields it sets and reads the others from the
// version it was made from. Whatever reads the versions (the rows, OldValue, the update status,
// Delta, the data with its change log in both formats, a clone) after edits, undo, revert, cancel
// and merge gives exactly what it gives when every edit copies the whole version, even where the
// version an edit under way reads from goes away meanwhile (its slot then taken by a new row).

#include "DataTestUtil.h"

#include "platform/base/Currency.h"
#include "platform/data/Bcd.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/RecordStore.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

using namespace kvo::test;

namespace {

// Eight records whose values follow from their number, so two calls build equal sets and the tests
// can work out what a record held. Record 5, for instance, costs 15 and has the serial 5000015.
// Some cells are left null on purpose: Total in records 3 and 6, Rate in the even ones, Note in 4
// and 8.
std::unique_ptr<TClientDataSet> goods() {
    auto ds = std::make_unique<TClientDataSet>();
    TFieldDefs* d = ds->FieldDefs();
    d->Add(u"Id"_s, ftInteger);
    d->Add(u"Name"_s, ftWideString, 20);
    d->Add(u"Price"_s, ftCurrency);
    d->Add(u"Total"_s, ftBCD, 4)->setPrecision(19);
    d->Add(u"At"_s, ftDateTime);
    d->Add(u"Serial"_s, ftLargeint);
    d->Add(u"Rate"_s, ftFloat);
    d->Add(u"Note"_s, ftMemo);
    ds->CreateDataSet();
    for (int i = 1; i <= 8; ++i) {
        ds->Append();
        ds->FieldByName(u"Id"_s)->setAsInteger(i);
        ds->FieldByName(u"Name"_s)->setAsString(u"商品%1"_s.arg(i));
        ds->FieldByName(u"Price"_s)->setAsCurrency(Currency::fromInt(i * 3));
        if (i % 3) ds->FieldByName(u"Total"_s)->setAsString(u"%1.25"_s.arg(i));
        ds->FieldByName(u"At"_s)->setAsDateTime(QDateTime(QDate(2024, 5, i), QTime(9, 0), Qt::UTC));
        ds->FieldByName(u"Serial"_s)->setAsLargeInt(qint64(i) * 1000003);
        if (i % 2) ds->FieldByName(u"Rate"_s)->setAsFloat(i / 7.0);
        if (i % 4) ds->FieldByName(u"Note"_s)->setAsString(u"备注%1"_s.arg(i));
        ds->Post();
    }
    // Empties the change log of the eight inserts, so the scripts start from unchanged records and
    // later counts hold only their own edits.
    ds->MergeChangeLog();
    return ds;
}

// Everything that can be read of the versions, as text.
QString everything(TClientDataSet* ds) {
    QStringList out;
    // Base64 turns the packet into text that can be joined with the other lines and still differs
    // if a single byte does.
    out << QString::fromLatin1(ds->SaveToBytes(dfBinary).toBase64());
    out << QString::fromUtf8(ds->SaveToBytes(dfXML));
    out << QString::fromLatin1(ds->Delta().toBase64());
    // This walk moves the cursor of the data set to its end.
    for (ds->First(); !ds->Eof(); ds->Next()) {
        QStringList row;
        row << QString::number(int(ds->UpdateStatus()));
        for (TField* f : *ds->Fields())
            row << show(f->AsVariant()) + u" / "_s + show(f->OldValue());
        out << row.join(u"; ");
    }
    // The clone has a cursor of its own over the same records, so its rows show what a second
    // reader gets.
    TClientDataSet clone;
    clone.CloneCursor(ds, true);
    for (const auto& r : rowsOf(&clone)) {
        QStringList cells;
        for (const QVariant& v : r)
            cells << show(v);
        out << cells.join(u',');
    }
    out << QString::number(ds->ChangeCount());
    return out.join(u'\n');
}

// One way of working through the script: with `whole`, every edit copies the whole version.
struct Editor {
    TClientDataSet* ds;
    // Takes effect through begin, so both runs of a script differ only in how their edits are
    // stored.
    bool whole;
    void begin(int recNo) {
        // Set before Edit, which is where the new version is made.
        ds->level()->setWholeEditCopies(whole);
        ds->setRecNo(recNo);
        ds->Edit();
    }
    // A new row at the end (it takes the slot of a version freed just before).
    void append(int id) {
        // Adds the row without going through begin, so the copying mode stays as it was.
        ds->Append();
        set("Id", id);
        set("Name", u"新行%1"_s.arg(id));
        set("Price", id * 11);
        set("Note", u"新备注"_s);
        ds->Post();
    }
    // An invalid variant clears the field; any other value is converted by the field itself.
    void set(const char* field, const QVariant& v) {
        TField* f = ds->FieldByName(QString::fromLatin1(field));
        if (!v.isValid())
            f->Clear();
        else
            f->setAsVariant(v);
    }
    void edit(int recNo, std::initializer_list<std::pair<const char*, QVariant>> values) {
        begin(recNo);
        // Fields are set in the order listed and posted together, so one call makes one change in
        // the log.
        for (const auto& [field, v] : values)
            set(field, v);
        ds->Post();
    }
};

// The function is run twice, on two separate data sets, and so must do the same each time and keep
// nothing between runs.
struct Script {
    const char* name;
    std::function<void(Editor&)> run;
};

// Default-constructed and therefore invalid, which is what Editor::set takes as a request to clear
// the field.
const QVariant Null;

} // namespace

// Each script runs on two equal sets, once with whole copies and once with edits that hold only
// their own fields, and all that can be read afterwards must match. The whole copies serve as the
// expected result, so a script needs no expected values of its own.
TEST(EditVersions, ReadAsWhenEveryEditCopiesTheWholeVersion) {
    const std::vector<Script> scripts = {
        {"several fields, twice, then undo",
         [](Editor& e) {
             e.edit(2, {{"Price", 99}, {"Name", u"改名"_s}});
             // The second edit leaves Price alone, so its 99 has to be read from the first edit,
             // and fields set by neither from the original record.
             e.edit(2, {{"Name", u"再改"_s}, {"Note", Null}, {"Total", u"7.5"_s}});
             e.edit(5, {{"Total", u"1.5"_s}, {"At", Null}});
             // Takes back the edit of record 5 only, the last one made; both edits of record 2
             // stay.
             e.ds->UndoLastChange(false);
         }},
        {"undo every edit",
         [](Editor& e) {
             e.edit(1, {{"Rate", 2.5}});
             e.edit(1, {{"Rate", 3.5}, {"Serial", 7}});
             e.edit(8, {{"Note", u"新备注"_s}});
             // Ends when there is nothing left to undo and the call returns false.
             while (e.ds->UndoLastChange(false)) {
             }
         }},
        {"revert a record edited twice",
         [](Editor& e) {
             e.edit(3, {{"Price", 1}});
             e.edit(3, {{"Price", 2}, {"Serial", 42}});
             e.edit(4, {{"Name", u"四"_s}});
             // RevertRecord works on the current record, and the last edit left the cursor on
             // record 4.
             e.ds->setRecNo(3);
             e.ds->RevertRecord();
         }},
        {"edits, a delete and an insert, cancelled",
         [](Editor& e) {
             for (int r = 1; r <= 4; ++r)
                 e.edit(r, {{"Price", r * 100}});
             e.ds->setRecNo(6);
             e.ds->Delete();
             e.ds->Append();
             e.set("Id", 9);
             e.set("Name", u"九"_s);
             e.ds->Post();
             // Drops all three kinds of change at once: four edits, the delete and the insert.
             e.ds->CancelUpdates();
         }},
        {"setting the same values",
         [](Editor& e) {
             // Price 6 and this name are what goods() gave record 2, so the edit sets fields
             // without changing their values.
             e.edit(2, {{"Price", 6}, {"Name", u"商品2"_s}});
             e.edit(4, {{"Name", u"别名"_s}});
             // The second edit puts back the original name, so the latest version equals the first
             // while the one between differs.
             e.edit(4, {{"Name", u"商品4"_s}});
         }},
        {"edits, merge, edits",
         [](Editor& e) {
             e.edit(1, {{"Name", u"一"_s}, {"Note", u"甲"_s}});
             // After the merge the edited values are the base, and the next edits must read from
             // that and take their old values from it.
             e.ds->MergeChangeLog();
             e.edit(1, {{"Price", 12}});
             e.edit(1, {{"Name", u"壹"_s}});
         }},
        {"an edited record deleted, the delete undone",
         [](Editor& e) {
             e.edit(2, {{"Rate", Null}, {"Total", u"3"_s}});
             e.ds->setRecNo(2);
             e.ds->Delete();
             // The delete is the latest change, so only it is undone and the record comes back as
             // edited.
             e.ds->UndoLastChange(false);
         }},
        {"an edit cancelled, then another",
         [](Editor& e) {
             e.begin(7);
             e.set("Price", 1);
             e.ds->Cancel();
             // Starts from the record as it was before the cancelled edit; the price of 1 must not
             // show up here.
             e.edit(7, {{"Note", Null}});
         }},
        {"a clone posts the same record meanwhile",
         [](Editor& e) {
             TClientDataSet clone;
             clone.CloneCursor(e.ds, true);
             e.begin(2);
             e.set("Price", 77);
             clone.setRecNo(2);
             clone.Edit();
             clone.FieldByName(u"Name"_s)->setAsString(u"克隆"_s);
             // The clone posts a new version of record 2 while the other cursor still edits the
             // one before it, so the Post below finishes an edit whose source is no longer the
             // latest.
             clone.Post();
             e.ds->Post();
         }},
        {"in an index on an edited field",
         [](Editor& e) {
             e.ds->setIndexFieldNames(u"Name"_s);
             // Changing the indexed field can move the row, so the record numbers used here count
             // in index order, not in the order of creation.
             e.edit(1, {{"Name", u"啊"_s}});
             e.edit(8, {{"Price", 5}});
             e.ds->setIndexFieldNames(QString());
         }},
        {"a clone deletes the record under edit without the change log, then adds rows",
         [](Editor& e) {
             TClientDataSet clone;
             clone.CloneCursor(e.ds, true);
             e.begin(3);
             e.set("Price", 31);
             // Turned off only once the edit is open, so that the clone's delete is not logged and
             // the version being read from really goes away.
             e.ds->setLogChanges(false);
             clone.setRecNo(3);
             clone.Delete();
             // The new rows take the freed slot. An edit that still read from that slot would now
             // find the name of row 20 instead of that of record 3.
             Editor{&clone, e.whole}.append(20);
             Editor{&clone, e.whole}.append(21);
             // What the edit under way reads: its own value, and the record as it was.
             e.set("Note", e.ds->FieldByName(u"Name"_s)->AsString() +
                               e.ds->FieldByName(u"Note"_s)->AsString() +
                               e.ds->FieldByName(u"Price"_s)->AsString());
             // Kept before Cancel throws the edit away; it joins the name and note of record 3
             // with the new price of 31.
             const QString seen = e.ds->FieldByName(u"Note"_s)->AsString();
             e.ds->Cancel();
             Editor{e.ds, e.whole}.append(22);
             // Stores the text in a record that remains, so the comparison at the end covers what
             // the open edit saw.
             e.edit(1, {{"Note", seen}});
         }},
        {"a clone edits, merges and adds rows while an edit is under way",
         [](Editor& e) {
             TClientDataSet clone;
             clone.CloneCursor(e.ds, true);
             // Makes the next edit read from a version that is itself an edit, and so one that the
             // clone's merge does away with.
             e.edit(2, {{"Rate", 4.5}});
             e.begin(2);
             e.set("Price", 55);
             clone.setRecNo(2);
             clone.Edit();
             clone.FieldByName(u"Name"_s)->setAsString(u"克隆改"_s);
             clone.Post();
             clone.MergeChangeLog();
             // Three rows are added so that slots freed by the merge are in use again before the
             // open edit is posted.
             Editor{&clone, e.whole}.append(30);
             Editor{&clone, e.whole}.append(31);
             Editor{&clone, e.whole}.append(32);
             e.ds->Post();
             // One more edit on top, which must read correctly through whatever the late Post left
             // behind.
             e.edit(2, {{"Serial", 5}});
         }},
        {"without the change log",
         [](Editor& e) {
             // With the log off from the start, edits leave no older versions to undo or to report
             // as old values.
             e.ds->setLogChanges(false);
             e.edit(3, {{"Name", u"三"_s}, {"Rate", 9.25}});
             e.edit(3, {{"Serial", Null}});
             e.edit(6, {{"Total", u"8"_s}});
         }},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        auto complete = goods();
        auto derived = goods();
        Editor a{complete.get(), true}, b{derived.get(), false};
        complete->level()->setWholeEditCopies(true);
        s.run(a);
        s.run(b);
        EXPECT_EQ(everything(derived.get()), everything(complete.get()));
    }
}

// The values a reader sees after many edits of the same records without reading between them:
// the last ones set, the old values as last merged, and undoing walks back through every version.
TEST(EditVersions, RepeatedEditsThenOldValuesAndUndo) {
    auto ds = goods();
    // Serial grows with the record number and is never edited here, so the order is that of
    // creation and no Post moves a row during the loop.
    ds->setIndexFieldNames(u"Serial"_s);
    for (int round = 1; round <= 3; ++round) {
        for (ds->First(); !ds->Eof(); ds->Next()) {
            ds->Edit();
            // The price tells both round and record: record 5 gets 1005, 2005 and then 3005.
            ds->FieldByName(u"Price"_s)->setAsCurrency(Currency::fromInt(round * 1000 + ds->RecNo()));
            if (round == 2) ds->FieldByName(u"Name"_s)->setAsString(u"第二轮"_s);
            ds->Post();
        }
    }
    // Three rounds over eight records, each Post being one change.
    ASSERT_EQ(ds->ChangeCount(), 24);
    ds->setRecNo(5);
    EXPECT_EQ(ds->FieldByName(u"Price"_s)->AsCurrency(), Currency::fromInt(3005));
    EXPECT_EQ(ds->FieldByName(u"Name"_s)->AsString(), u"第二轮"_s);
    // The old value skips the prices of rounds one and two and goes back to the merged 5 * 3.
    EXPECT_EQ(ds->FieldByName(u"Price"_s)->OldValue().value<Currency>(), Currency::fromInt(15));
    EXPECT_EQ(ds->FieldByName(u"Name"_s)->OldValue().toString(), u"商品5"_s);
    // No round sets Note, so it is read through three edits from the original record.
    EXPECT_EQ(ds->FieldByName(u"Note"_s)->AsString(), u"备注5"_s);
    // Eight undos take back exactly round three, one for each record.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(ds->UndoLastChange(false));
    ds->setRecNo(5);
    EXPECT_EQ(ds->FieldByName(u"Price"_s)->AsCurrency(), Currency::fromInt(2005));
    // The name was set in round two, which is still in place.
    EXPECT_EQ(ds->FieldByName(u"Name"_s)->AsString(), u"第二轮"_s);
    // Drops the sixteen changes of rounds one and two together.
    ds->CancelUpdates();
    ds->setRecNo(5);
    EXPECT_EQ(ds->FieldByName(u"Price"_s)->AsCurrency(), Currency::fromInt(15));
    EXPECT_EQ(ds->FieldByName(u"Name"_s)->AsString(), u"商品5"_s);
}
