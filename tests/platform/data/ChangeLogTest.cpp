// Change log, Delta and nested lines: a sequence of edits on bills (heads with nested lines)
// gives exactly the delta rows the server expects, and merge / cancel leave the data set as the
// platform does.

#include "DataTestUtil.h"
#include "tests/support/TestSupport.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace kvo::test;

namespace {

// The returned set belongs to the field and follows the head's current record, so one pointer
// taken early serves for every bill. The cast is unchecked: the set must have a "Lines" field of
// type ftDataSet.
TClientDataSet* linesOf(TClientDataSet* head) {
    return static_cast<TDataSetField*>(head->FieldByName(u"Lines"_s))->NestedDataSet();
}

// Adds and posts one line under the bill the head stands on, so the caller must position the head
// first. The head itself may still be in insert state, as LinesOfAHeadNotYetPosted relies on.
void addLine(TClientDataSet* lines, const char* product, int qty, const char* price, const char* remark) {
    lines->Append();
    lines->FieldByName(u"ProductId"_s)->setAsString(QString::fromUtf8(product));
    lines->FieldByName(u"Quantity"_s)->setAsInteger(qty);
    lines->FieldByName(u"Price"_s)->setAsString(QString::fromUtf8(price));
    lines->FieldByName(u"Remark"_s)->setAsString(QString::fromUtf8(remark));
    lines->Post();
}

// Leaves the head on the new bill, so addLine calls right after it attach there. A null note
// leaves the field untouched and therefore null, which dump prints as "~".
void addBill(TClientDataSet* head, const char* serial, const char* total, const char* note) {
    head->Append();
    head->FieldByName(u"SerialNo"_s)->setAsString(QString::fromUtf8(serial));
    head->FieldByName(u"State"_s)->setAsString(u"未审核"_s);
    head->FieldByName(u"Total"_s)->setAsString(QString::fromUtf8(total));
    if (note) head->FieldByName(u"Note"_s)->setAsString(QString::fromUtf8(note));
    head->Post();
}

// Four saved bills: B001 (lines P1, P2), B002 (P3), B003 (P4), B004 (P5).
std::unique_ptr<TClientDataSet> savedBills() {
    auto head = std::make_unique<TClientDataSet>();
    TFieldDefs* defs = head->FieldDefs();
    // The last argument makes SerialNo required; RequiredFieldNamesItsLabel depends on this.
    defs->Add(u"SerialNo"_s, ftString, 30, true);
    defs->Add(u"State"_s, ftString, 10);
    defs->Add(u"Total"_s, ftBCD, 4)->setPrecision(19);
    defs->Add(u"Note"_s, ftMemo);
    // The line fields must be defined on the child definitions before CreateDataSet builds the
    // head and its nested set together.
    TFieldDefs* line = defs->Add(u"Lines"_s, ftDataSet)->ChildDefs();
    line->Add(u"ProductId"_s, ftGuid, 38);
    line->Add(u"Quantity"_s, ftInteger);
    line->Add(u"Price"_s, ftBCD, 4)->setPrecision(19);
    line->Add(u"Remark"_s, ftWideString, 300);
    head->CreateDataSet();
    TClientDataSet* lines = linesOf(head.get());
    addBill(head.get(), "B001", "10.5", "备注一");
    addLine(lines, "P1", 1, "3.5", "甲");
    addLine(lines, "P2", 2, "3.5", "乙");
    addBill(head.get(), "B002", "20", "备注二");
    addLine(lines, "P3", 5, "4", "丙");
    addBill(head.get(), "B003", "30", nullptr);
    addLine(lines, "P4", 1, "30", "丁");
    addBill(head.get(), "B004", "40", nullptr);
    addLine(lines, "P5", 4, "10", "戊");
    // Without this merge every bill and line above would still count as a pending insert, and the
    // tests could not start from a change count of 0.
    head->MergeChangeLog();
    return head;
}

// Every row: its status byte, then each field ("=" unchanged, "~" null); nested rows indented.
QStringList dump(TClientDataSet* ds, const QString& indent = QString()) {
    // Walks the set with its own cursor, so the caller's position is lost and the set ends at Eof.
    // The recursion works because the nested set shows the lines of the row just printed. One
    // nested field per row is supported: a second would replace the first.
    QStringList out;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        QStringList cells;
        TClientDataSet* nested = nullptr;
        for (TField* f : *ds->Fields()) {
            if (auto* nf = dynamic_cast<TDataSetField*>(f)) {
                nested = nf->NestedDataSet();
                continue;
            }
            // IsUnchanged is asked first because an unchanged field of a modified row reads as the
            // original's value; asked later, it would print that value instead of "=".
            cells << (f->IsUnchanged() ? u"="_s : f->IsNull() ? u"~"_s : f->AsString());
        }
        out << indent + QString::number(ds->RowState()) + u':' + cells.join(u',');
        if (nested) out << dump(nested, indent + u' ');
    }
    return out;
}

// Moves the head, and with it the nested lines, to the bill; false means that no such bill is in
// the current rows.
bool locateBill(TClientDataSet* head, const char* serial) {
    return head->Locate(u"SerialNo"_s, QString::fromUtf8(serial));
}

// The edits of the scenario; returns the number of change-log entries they make.
int editBills(TClientDataSet* head) {
    TClientDataSet* lines = linesOf(head);
    EXPECT_TRUE(locateBill(head, "B001"));
    head->Edit();
    head->FieldByName(u"State"_s)->setAsString(u"已完成"_s);
    head->Post();
    // Searches only the lines of the current bill, so the head has to be on B001 already.
    EXPECT_TRUE(lines->Locate(u"ProductId"_s, u"P2"_s));
    lines->Edit();
    lines->FieldByName(u"Quantity"_s)->setAsInteger(3);
    lines->Post();

    EXPECT_TRUE(locateBill(head, "B002"));
    // B002 gets one new line and loses one while its own fields stay as they are. Its delta row
    // therefore has status 64, there only to carry the lines.
    addLine(lines, "P6", 1, "1.25", "己");
    EXPECT_TRUE(lines->Locate(u"ProductId"_s, u"P3"_s));
    lines->Delete();

    addBill(head, "B005", "15", "备注五");
    addLine(lines, "P7", 7, "1", "庚");
    addLine(lines, "P8", 8, "2", "辛");

    EXPECT_TRUE(locateBill(head, "B004"));
    // Deleting the head takes its line P5 along: the delta lists both as deleted, but the log
    // counts a single entry.
    head->Delete();

    addBill(head, "B006", "60", nullptr);
    // The new bill is still current, so this deletes B006. Insert and delete stay in the log as
    // two entries, yet the delta has no row for a bill the server never saw.
    head->Delete();

    // An edit taken back leaves nothing.
    EXPECT_TRUE(locateBill(head, "B003"));
    lines->Edit();
    lines->FieldByName(u"Remark"_s)->setAsString(u"丁丁"_s);
    lines->Post();
    EXPECT_EQ(lines->UpdateStatus(), usModified);
    // Takes the posted edit out of the log again, so B003 adds nothing to the count and does not
    // appear in the delta.
    EXPECT_TRUE(lines->RevertRecord());
    EXPECT_EQ(lines->FieldByName(u"Remark"_s)->AsString(), u"丁"_s);
    // B001 and P2 edited make 2, P6 added and P3 deleted 2, B005 with P7 and P8 3, B004 deleted 1,
    // B006 added and deleted 2: 10 in all.
    return 10;
}

// Status 1 is the original of a modified row and 8 its new values, 4 an insert, 2 a delete, 64 a
// head changed only in its lines. Both P2 rows hang under the head's original row, and untouched
// lines such as P1 are left out. The memo of B001 is null in the original row although the bill
// has a note, while the 64 row of B002 does carry its note.
const QStringList kExpectedDelta = {
    u"1:B001,未审核,10.5,~"_s,
    u" 1:P2,2,3.5,乙"_s,
    u" 8:=,3,=,="_s,
    u"8:=,已完成,=,="_s,
    u"4:B005,未审核,15,备注五"_s,
    u" 4:P7,7,1,庚"_s,
    u" 4:P8,8,2,辛"_s,
    u"2:B004,未审核,40,~"_s,
    u" 2:P5,4,10,戊"_s,
    u"64:B002,未审核,20,备注二"_s,
    u" 4:P6,1,1.25,己"_s,
    u" 2:P3,5,4,丙"_s,
};

} // namespace

TEST(ChangeLog, DeltaOfEditsOnHeadsAndNestedLines) {
    auto head = savedBills();
    EXPECT_EQ(head->ChangeCount(), 0);
    const int entries = editBills(head.get());
    EXPECT_EQ(head->ChangeCount(), entries);

    // Loaded into a set of its own, the delta becomes ordinary rows whose RowState tells what
    // happened to each.
    const QByteArray delta = head->Delta();
    TClientDataSet d;
    d.setData(delta);
    EXPECT_EQ(dump(&d), kExpectedDelta);

    // Unchanged fields of a modified row read (and sort) as the original's values.
    d.setIndexFieldNames(u"SerialNo;Total"_s);
    QStringList order;
    for (d.First(); !d.Eof(); d.Next())
        order << u"%1/%2"_s.arg(d.RowState()).arg(d.FieldByName(u"SerialNo"_s)->AsString());
    // The 8 row holds neither SerialNo nor Total itself; it lands beside its 1 row because both
    // sort as B001 and 10.5.
    EXPECT_EQ(order.join(u' '), u"1/B001 8/B001 64/B002 2/B004 4/B005"_s);
    // Only the 8 row can match: the serial number comes from the original, the state from the
    // row's own new value.
    ASSERT_TRUE(d.Locate(u"SerialNo;State"_s, QVariantList{u"B001"_s, u"已完成"_s}));
    EXPECT_TRUE(d.FieldByName(u"SerialNo"_s)->IsUnchanged());
    // An invalid NewValue is how a reader of the delta tells "not changed" from a value that was
    // set.
    EXPECT_FALSE(d.FieldByName(u"SerialNo"_s)->NewValue().isValid());
    EXPECT_EQ(d.FieldByName(u"State"_s)->OldValue().toString(), u"未审核"_s);
    d.setIndexFieldNames(QString());

    // The same rows through the XML form of the delta.
    TClientDataSet viaXml;
    viaXml.setData(d.SaveToBytes(dfXMLUTF8));
    EXPECT_EQ(dump(&viaXml), kExpectedDelta);

    // Old and new values of the modified line.
    TClientDataSet* lines = linesOf(head.get());
    ASSERT_TRUE(locateBill(head.get(), "B001"));
    ASSERT_TRUE(lines->Locate(u"ProductId"_s, u"P2"_s));
    EXPECT_EQ(lines->FieldByName(u"Quantity"_s)->OldValue().toInt(), 2);
    EXPECT_EQ(lines->FieldByName(u"Quantity"_s)->NewValue().toInt(), 3);
    EXPECT_EQ(head->UpdateStatus(), usModified);
    EXPECT_EQ(lines->UpdateStatus(), usModified);
    ASSERT_TRUE(locateBill(head.get(), "B005"));
    EXPECT_EQ(head->UpdateStatus(), usInserted);
    EXPECT_TRUE(head->FieldByName(u"State"_s)->OldValue().isNull());
}

TEST(ChangeLog, DataWithPendingChangesReloadsWithItsLog) {
    auto head = savedBills();
    editBills(head.get());
    TClientDataSet copy;
    copy.setData(head->Data());
    EXPECT_EQ(copy.ChangeCount(), head->ChangeCount());
    // Compares the packets byte for byte, so the order of the log entries must survive the reload
    // too, not just the values.
    EXPECT_EQ(copy.Delta(), head->Delta());
    EXPECT_EQ(copy.Data(), head->Data());
    // And through the XML file form.
    TClientDataSet viaXml;
    viaXml.setData(head->SaveToBytes(dfXML));
    EXPECT_EQ(viaXml.Delta(), head->Delta());
}

TEST(ChangeLog, MergeMakesTheEditsTheSavedState) {
    auto head = savedBills();
    editBills(head.get());
    head->MergeChangeLog();
    EXPECT_EQ(head->ChangeCount(), 0);
    // Four saved bills, less B004, plus B005; B006 came and went.
    EXPECT_EQ(head->RecordCount(), 4);
    TClientDataSet empty;
    // With nothing pending, Delta still gives a packet that loads, with no rows in it.
    empty.setData(head->Delta());
    EXPECT_EQ(empty.RecordCount(), 0);
    const QStringList rows = dump(head.get());
    EXPECT_EQ(rows, (QStringList{u"0:B001,已完成,10.5,备注一"_s, u" 0:P1,1,3.5,甲"_s, u" 0:P2,3,3.5,乙"_s,
                                 u"0:B002,未审核,20,备注二"_s, u" 0:P6,1,1.25,己"_s, u"0:B003,未审核,30,~"_s,
                                 u" 0:P4,1,30,丁"_s, u"0:B005,未审核,15,备注五"_s, u" 0:P7,7,1,庚"_s,
                                 u" 0:P8,8,2,辛"_s}));
    TClientDataSet* lines = linesOf(head.get());
    // Moving the head switches the lines, so the inner loop checks each bill's own lines. First is
    // needed because dump left the head at Eof.
    for (head->First(); !head->Eof(); head->Next()) {
        EXPECT_EQ(head->UpdateStatus(), usUnmodified);
        for (lines->First(); !lines->Eof(); lines->Next())
            EXPECT_EQ(lines->UpdateStatus(), usUnmodified);
    }
    // Merged data carries no change log.
    TClientDataSet copy;
    copy.setData(head->Data());
    EXPECT_EQ(copy.ChangeCount(), 0);
    EXPECT_EQ(dump(&copy), rows);
}

TEST(ChangeLog, CancelUpdatesRestoresTheSavedState) {
    auto head = savedBills();
    const QStringList saved = dump(head.get());
    editBills(head.get());
    head->CancelUpdates();
    EXPECT_EQ(head->ChangeCount(), 0);
    EXPECT_EQ(head->State(), dsBrowse);
    EXPECT_EQ(dump(head.get()), saved);
    // Also on a copy that came through a packet with its log.
    auto other = savedBills();
    editBills(other.get());
    TClientDataSet copy;
    copy.setData(other->Data());
    // The packet must bring the old values along with the log, since the copy has never seen the
    // saved state by itself.
    copy.CancelUpdates();
    EXPECT_EQ(dump(&copy), saved);
}

TEST(ChangeLog, UndoLastChangeStepsBack) {
    auto head = savedBills();
    ASSERT_TRUE(locateBill(head.get(), "B003"));
    head->Edit();
    head->FieldByName(u"Total"_s)->setAsString(u"31"_s);
    head->Post();
    // A second edit of the same record makes an entry of its own instead of joining the first, so
    // 31 and 32 can be undone one at a time.
    head->Edit();
    head->FieldByName(u"Total"_s)->setAsString(u"32"_s);
    head->Post();
    head->Delete();
    EXPECT_EQ(head->RecordCount(), 3);
    EXPECT_EQ(head->ChangeCount(), 3);
    // Passing true moves the cursor to the record whose change was undone: the delete had left
    // B003, and the checks below read it without locating it again.
    ASSERT_TRUE(head->UndoLastChange(true));
    EXPECT_EQ(head->RecordCount(), 4);
    EXPECT_EQ(head->FieldByName(u"SerialNo"_s)->AsString(), u"B003"_s);
    EXPECT_EQ(head->FieldByName(u"Total"_s)->AsString(), u"32"_s);
    ASSERT_TRUE(head->UndoLastChange(true));
    EXPECT_EQ(head->FieldByName(u"Total"_s)->AsString(), u"31"_s);
    ASSERT_TRUE(head->UndoLastChange(true));
    EXPECT_EQ(head->FieldByName(u"Total"_s)->AsString(), u"30"_s);
    EXPECT_EQ(head->UpdateStatus(), usUnmodified);
    // An empty log is reported by false, not by an exception.
    EXPECT_FALSE(head->UndoLastChange(true));
    EXPECT_EQ(head->ChangeCount(), 0);
}

TEST(ChangeLog, WithoutLoggingNothingIsPending) {
    auto head = savedBills();
    head->setLogChanges(false);
    ASSERT_TRUE(locateBill(head.get(), "B002"));
    head->Edit();
    head->FieldByName(u"Total"_s)->setAsString(u"22"_s);
    head->Post();
    addBill(head.get(), "B009", "9", nullptr);
    // The lines follow the head's log setting: this insert through the nested set leaves the count
    // at 0 as well.
    addLine(linesOf(head.get()), "P9", 9, "9", "壬");
    EXPECT_EQ(head->ChangeCount(), 0);
    EXPECT_EQ(head->RecordCount(), 5);
    // Switching logging back on does not log earlier edits afterwards; B002 keeps 22 and counts as
    // unmodified.
    head->setLogChanges(true);
    ASSERT_TRUE(locateBill(head.get(), "B002"));
    EXPECT_EQ(head->FieldByName(u"Total"_s)->AsString(), u"22"_s);
    EXPECT_EQ(head->UpdateStatus(), usUnmodified);
}

TEST(ChangeLog, ChangeLogOfTheOriginalPlatformFile) {
    KVO_REQUIRE_SHARED_TESTDATA(dir);
    const QByteArray bytes = readFile(dir + u"/cds/products-changelog.cds"_s);
    TClientDataSet ds;
    ds.setData(bytes);
    // 17 products inserted, 189 edits, 9 of them deleted again.
    EXPECT_EQ(ds.ChangeCount(), 215);
    EXPECT_EQ(ds.RecordCount(), 8);
    QStringList names;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        // A row inserted and then edited within the same log is still an insert, so its delta is a
        // single row with status 4 and no pair of 1 and 8.
        EXPECT_EQ(ds.UpdateStatus(), usInserted);
        names << ds.FieldByName(u"ProductName"_s)->AsString();
    }
    EXPECT_EQ(names.join(u','), u"DiegoE,DiegoN,JoseP,JorgeA,JulianM,AntonioT,IvanG,JuanR"_s);
    TClientDataSet delta;
    delta.setData(ds.Delta());
    EXPECT_EQ(delta.RecordCount(), 8);
    for (delta.First(); !delta.Eof(); delta.Next())
        EXPECT_EQ(delta.RowState(), 4);
    TClientDataSet cancelled;
    cancelled.setData(bytes);
    // All rows came from logged inserts, so cancelling leaves none. This runs on a second set
    // because ds still needs its log for the merge below.
    cancelled.CancelUpdates();
    EXPECT_EQ(cancelled.RecordCount(), 0);
    ds.MergeChangeLog();
    EXPECT_EQ(ds.ChangeCount(), 0);
    TClientDataSet merged;
    merged.setData(ds.Data());
    EXPECT_EQ(merged.RecordCount(), 8);
    EXPECT_EQ(merged.ChangeCount(), 0);
}

TEST(Editing, RequiredFieldNamesItsLabel) {
    auto head = savedBills();
    head->FieldByName(u"SerialNo"_s)->setDisplayLabel(u"单据编号"_s);
    head->Append();
    head->FieldByName(u"State"_s)->setAsString(u"未审核"_s);
    try {
        head->Post();
        FAIL() << "posted without a required value";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(u"单据编号"_s)) << e.what();
    }
    // The refused post keeps the record in insert state, so the user could still fill in the
    // value; Cancel is what removes it without a trace in rows or log.
    EXPECT_EQ(head->State(), dsInsert);
    head->Cancel();
    EXPECT_EQ(head->RecordCount(), 4);
    EXPECT_EQ(head->ChangeCount(), 0);
}

TEST(NestedLines, LinesOfAHeadNotYetPosted) {
    auto head = savedBills();
    TClientDataSet* lines = linesOf(head.get());
    // A new bill: lines go in before the head is posted.
    head->Append();
    head->FieldByName(u"SerialNo"_s)->setAsString(u"B007"_s);
    // The lines already belong to the unposted bill, so those of the bill that was current before
    // are out of view.
    EXPECT_EQ(lines->RecordCount(), 0);
    addLine(lines, "P70", 1, "7", "新");
    addLine(lines, "P71", 2, "7", "新");
    EXPECT_EQ(lines->RecordCount(), 2);
    // Posting a line does not post its head.
    EXPECT_EQ(head->State(), dsInsert);
    head->Post();
    EXPECT_EQ(head->FieldByName(u"SerialNo"_s)->AsString(), u"B007"_s);
    EXPECT_EQ(lines->RecordCount(), 2);
    TClientDataSet d;
    d.setData(head->Delta());
    EXPECT_EQ(dump(&d), (QStringList{u"4:B007,~,~,~"_s, u" 4:P70,1,7,新"_s, u" 4:P71,2,7,新"_s}));

    // A head cancelled takes its lines with it.
    head->Append();
    head->FieldByName(u"SerialNo"_s)->setAsString(u"B008"_s);
    addLine(lines, "P80", 1, "8", "弃");
    const int before = head->ChangeCount();
    head->Cancel();
    // The three entries for B007 and its two lines stay; only the one made since then is gone.
    EXPECT_EQ(head->ChangeCount(), before - 1);
    EXPECT_EQ(head->RecordCount(), 5);
    EXPECT_FALSE(locateBill(head.get(), "B008"));

    // Moving the head posts the line being edited first.
    ASSERT_TRUE(locateBill(head.get(), "B001"));
    lines->First();
    lines->Edit();
    lines->FieldByName(u"Quantity"_s)->setAsInteger(9);
    // No Post is called on the line; leaving the bill does it, and the 9 is found again after
    // coming back to B001.
    head->Next();
    EXPECT_EQ(lines->State(), dsBrowse);
    ASSERT_TRUE(locateBill(head.get(), "B001"));
    lines->First();
    EXPECT_EQ(lines->FieldByName(u"Quantity"_s)->AsInteger(), 9);
    EXPECT_EQ(lines->UpdateStatus(), usModified);
    // Lines cannot be added without a head.
    TClientDataSet empty;
    empty.FieldDefs()->Add(u"Id"_s, ftInteger);
    empty.FieldDefs()->Add(u"Lines"_s, ftDataSet)->ChildDefs()->Add(u"N"_s, ftInteger);
    empty.CreateDataSet();
    TClientDataSet* none = static_cast<TDataSetField*>(empty.FieldByName(u"Lines"_s))->NestedDataSet();
    // The nested set exists even though the head has no rows, but a new line would have no record
    // to belong to.
    EXPECT_THROW(none->Append(), EDatabaseError);
}
