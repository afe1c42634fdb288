// Change log, Delta and nested lines: a sequence of edits on bills (heads with nested lines)
// gives exactly the delta rows the server expects, and merge / cancel leave the data set as the
// platform does.

#include "DataTestUtil.h"
#include "tests/support/TestSupport.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

using namespace kvo::test;

namespace {

TClientDataSet* linesOf(TClientDataSet* head) {
    return static_cast<TDataSetField*>(head->FieldByName(QStringLiteral("Lines")))->NestedDataSet();
}

void addLine(TClientDataSet* lines, const char* product, int qty, const char* price, const char* remark) {
    lines->Append();
    lines->FieldByName(QStringLiteral("ProductId"))->setAsString(QString::fromUtf8(product));
    lines->FieldByName(QStringLiteral("Quantity"))->setAsInteger(qty);
    lines->FieldByName(QStringLiteral("Price"))->setAsString(QString::fromUtf8(price));
    lines->FieldByName(QStringLiteral("Remark"))->setAsString(QString::fromUtf8(remark));
    lines->Post();
}

void addBill(TClientDataSet* head, const char* serial, const char* total, const char* note) {
    head->Append();
    head->FieldByName(QStringLiteral("SerialNo"))->setAsString(QString::fromUtf8(serial));
    head->FieldByName(QStringLiteral("State"))->setAsString(QStringLiteral("未审核"));
    head->FieldByName(QStringLiteral("Total"))->setAsString(QString::fromUtf8(total));
    if (note)
        head->FieldByName(QStringLiteral("Note"))->setAsString(QString::fromUtf8(note));
    head->Post();
}

// Four saved bills: B001 (lines P1, P2), B002 (P3), B003 (P4), B004 (P5).
std::unique_ptr<TClientDataSet> savedBills() {
    auto head = std::make_unique<TClientDataSet>();
    TFieldDefs* defs = head->FieldDefs();
    defs->Add(QStringLiteral("SerialNo"), ftString, 30, true);
    defs->Add(QStringLiteral("State"), ftString, 10);
    defs->Add(QStringLiteral("Total"), ftBCD, 4)->setPrecision(19);
    defs->Add(QStringLiteral("Note"), ftMemo);
    TFieldDefs* line = defs->Add(QStringLiteral("Lines"), ftDataSet)->ChildDefs();
    line->Add(QStringLiteral("ProductId"), ftGuid, 38);
    line->Add(QStringLiteral("Quantity"), ftInteger);
    line->Add(QStringLiteral("Price"), ftBCD, 4)->setPrecision(19);
    line->Add(QStringLiteral("Remark"), ftWideString, 300);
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
    head->MergeChangeLog();
    return head;
}

// Every row: its status byte, then each field ("=" unchanged, "~" null); nested rows indented.
QStringList dump(TClientDataSet* ds, const QString& indent = QString()) {
    QStringList out;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        QStringList cells;
        TClientDataSet* nested = nullptr;
        for (TField* f : *ds->Fields()) {
            if (auto* nf = dynamic_cast<TDataSetField*>(f)) {
                nested = nf->NestedDataSet();
                continue;
            }
            cells << (f->IsUnchanged() ? QStringLiteral("=") : f->IsNull() ? QStringLiteral("~") : f->AsString());
        }
        out << indent + QString::number(ds->RowState()) + u':' + cells.join(u',');
        if (nested)
            out << dump(nested, indent + u' ');
    }
    return out;
}

bool locateBill(TClientDataSet* head, const char* serial) {
    return head->Locate(QStringLiteral("SerialNo"), QString::fromUtf8(serial));
}

// The edits of the scenario; returns the number of change-log entries they make.
int editBills(TClientDataSet* head) {
    TClientDataSet* lines = linesOf(head);
    EXPECT_TRUE(locateBill(head, "B001"));
    head->Edit();
    head->FieldByName(QStringLiteral("State"))->setAsString(QStringLiteral("已完成"));
    head->Post();
    EXPECT_TRUE(lines->Locate(QStringLiteral("ProductId"), QStringLiteral("P2")));
    lines->Edit();
    lines->FieldByName(QStringLiteral("Quantity"))->setAsInteger(3);
    lines->Post();

    EXPECT_TRUE(locateBill(head, "B002"));
    addLine(lines, "P6", 1, "1.25", "己");
    EXPECT_TRUE(lines->Locate(QStringLiteral("ProductId"), QStringLiteral("P3")));
    lines->Delete();

    addBill(head, "B005", "15", "备注五");
    addLine(lines, "P7", 7, "1", "庚");
    addLine(lines, "P8", 8, "2", "辛");

    EXPECT_TRUE(locateBill(head, "B004"));
    head->Delete();

    addBill(head, "B006", "60", nullptr);
    head->Delete();

    // An edit taken back leaves nothing.
    EXPECT_TRUE(locateBill(head, "B003"));
    lines->Edit();
    lines->FieldByName(QStringLiteral("Remark"))->setAsString(QStringLiteral("丁丁"));
    lines->Post();
    EXPECT_EQ(lines->UpdateStatus(), usModified);
    EXPECT_TRUE(lines->RevertRecord());
    EXPECT_EQ(lines->FieldByName(QStringLiteral("Remark"))->AsString(), QStringLiteral("丁"));
    return 10;
}

const QStringList kExpectedDelta = {
    QStringLiteral("1:B001,未审核,10.5,~"),   QStringLiteral(" 1:P2,2,3.5,乙"), QStringLiteral(" 8:=,3,=,="),
    QStringLiteral("8:=,已完成,=,="),         QStringLiteral("4:B005,未审核,15,备注五"), QStringLiteral(" 4:P7,7,1,庚"),
    QStringLiteral(" 4:P8,8,2,辛"),           QStringLiteral("2:B004,未审核,40,~"),      QStringLiteral(" 2:P5,4,10,戊"),
    QStringLiteral("64:B002,未审核,20,备注二"), QStringLiteral(" 4:P6,1,1.25,己"),       QStringLiteral(" 2:P3,5,4,丙"),
};

} // namespace

TEST(ChangeLog, DeltaOfEditsOnHeadsAndNestedLines) {
    auto head = savedBills();
    EXPECT_EQ(head->ChangeCount(), 0);
    const int entries = editBills(head.get());
    EXPECT_EQ(head->ChangeCount(), entries);

    const QByteArray delta = head->Delta();
    TClientDataSet d;
    d.setData(delta);
    EXPECT_EQ(dump(&d), kExpectedDelta);

    // Unchanged fields of a modified row read (and sort) as the original's values.
    d.setIndexFieldNames(QStringLiteral("SerialNo;Total"));
    QStringList order;
    for (d.First(); !d.Eof(); d.Next())
        order << QStringLiteral("%1/%2").arg(d.RowState()).arg(d.FieldByName(QStringLiteral("SerialNo"))->AsString());
    EXPECT_EQ(order.join(u' '), QStringLiteral("1/B001 8/B001 64/B002 2/B004 4/B005"));
    ASSERT_TRUE(d.Locate(QStringLiteral("SerialNo;State"), QVariantList{QStringLiteral("B001"), QStringLiteral("已完成")}));
    EXPECT_TRUE(d.FieldByName(QStringLiteral("SerialNo"))->IsUnchanged());
    EXPECT_FALSE(d.FieldByName(QStringLiteral("SerialNo"))->NewValue().isValid());
    EXPECT_EQ(d.FieldByName(QStringLiteral("State"))->OldValue().toString(), QStringLiteral("未审核"));
    d.setIndexFieldNames(QString());

    // The same rows through the XML form of the delta.
    TClientDataSet viaXml;
    viaXml.setData(d.SaveToBytes(dfXMLUTF8));
    EXPECT_EQ(dump(&viaXml), kExpectedDelta);

    // Old and new values of the modified line.
    TClientDataSet* lines = linesOf(head.get());
    ASSERT_TRUE(locateBill(head.get(), "B001"));
    ASSERT_TRUE(lines->Locate(QStringLiteral("ProductId"), QStringLiteral("P2")));
    EXPECT_EQ(lines->FieldByName(QStringLiteral("Quantity"))->OldValue().toInt(), 2);
    EXPECT_EQ(lines->FieldByName(QStringLiteral("Quantity"))->NewValue().toInt(), 3);
    EXPECT_EQ(head->UpdateStatus(), usModified);
    EXPECT_EQ(lines->UpdateStatus(), usModified);
    ASSERT_TRUE(locateBill(head.get(), "B005"));
    EXPECT_EQ(head->UpdateStatus(), usInserted);
    EXPECT_TRUE(head->FieldByName(QStringLiteral("State"))->OldValue().isNull());
}

TEST(ChangeLog, DataWithPendingChangesReloadsWithItsLog) {
    auto head = savedBills();
    editBills(head.get());
    TClientDataSet copy;
    copy.setData(head->Data());
    EXPECT_EQ(copy.ChangeCount(), head->ChangeCount());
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
    EXPECT_EQ(head->RecordCount(), 4);
    TClientDataSet empty;
    empty.setData(head->Delta());
    EXPECT_EQ(empty.RecordCount(), 0);
    const QStringList rows = dump(head.get());
    EXPECT_EQ(rows, (QStringList{QStringLiteral("0:B001,已完成,10.5,备注一"), QStringLiteral(" 0:P1,1,3.5,甲"),
                                 QStringLiteral(" 0:P2,3,3.5,乙"), QStringLiteral("0:B002,未审核,20,备注二"),
                                 QStringLiteral(" 0:P6,1,1.25,己"), QStringLiteral("0:B003,未审核,30,~"),
                                 QStringLiteral(" 0:P4,1,30,丁"), QStringLiteral("0:B005,未审核,15,备注五"),
                                 QStringLiteral(" 0:P7,7,1,庚"), QStringLiteral(" 0:P8,8,2,辛")}));
    TClientDataSet* lines = linesOf(head.get());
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
    copy.CancelUpdates();
    EXPECT_EQ(dump(&copy), saved);
}

TEST(ChangeLog, UndoLastChangeStepsBack) {
    auto head = savedBills();
    ASSERT_TRUE(locateBill(head.get(), "B003"));
    head->Edit();
    head->FieldByName(QStringLiteral("Total"))->setAsString(QStringLiteral("31"));
    head->Post();
    head->Edit();
    head->FieldByName(QStringLiteral("Total"))->setAsString(QStringLiteral("32"));
    head->Post();
    head->Delete();
    EXPECT_EQ(head->RecordCount(), 3);
    EXPECT_EQ(head->ChangeCount(), 3);
    ASSERT_TRUE(head->UndoLastChange(true));
    EXPECT_EQ(head->RecordCount(), 4);
    EXPECT_EQ(head->FieldByName(QStringLiteral("SerialNo"))->AsString(), QStringLiteral("B003"));
    EXPECT_EQ(head->FieldByName(QStringLiteral("Total"))->AsString(), QStringLiteral("32"));
    ASSERT_TRUE(head->UndoLastChange(true));
    EXPECT_EQ(head->FieldByName(QStringLiteral("Total"))->AsString(), QStringLiteral("31"));
    ASSERT_TRUE(head->UndoLastChange(true));
    EXPECT_EQ(head->FieldByName(QStringLiteral("Total"))->AsString(), QStringLiteral("30"));
    EXPECT_EQ(head->UpdateStatus(), usUnmodified);
    EXPECT_FALSE(head->UndoLastChange(true));
    EXPECT_EQ(head->ChangeCount(), 0);
}

TEST(ChangeLog, WithoutLoggingNothingIsPending) {
    auto head = savedBills();
    head->setLogChanges(false);
    ASSERT_TRUE(locateBill(head.get(), "B002"));
    head->Edit();
    head->FieldByName(QStringLiteral("Total"))->setAsString(QStringLiteral("22"));
    head->Post();
    addBill(head.get(), "B009", "9", nullptr);
    addLine(linesOf(head.get()), "P9", 9, "9", "壬");
    EXPECT_EQ(head->ChangeCount(), 0);
    EXPECT_EQ(head->RecordCount(), 5);
    head->setLogChanges(true);
    ASSERT_TRUE(locateBill(head.get(), "B002"));
    EXPECT_EQ(head->FieldByName(QStringLiteral("Total"))->AsString(), QStringLiteral("22"));
    EXPECT_EQ(head->UpdateStatus(), usUnmodified);
}

TEST(ChangeLog, ChangeLogOfTheOriginalPlatformFile) {
    KVO_REQUIRE_SHARED_TESTDATA(dir);
    const QByteArray bytes = readFile(dir + QStringLiteral("/cds/products-changelog.cds"));
    TClientDataSet ds;
    ds.setData(bytes);
    // 17 products inserted, 189 edits, 9 of them deleted again.
    EXPECT_EQ(ds.ChangeCount(), 215);
    EXPECT_EQ(ds.RecordCount(), 8);
    QStringList names;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        EXPECT_EQ(ds.UpdateStatus(), usInserted);
        names << ds.FieldByName(QStringLiteral("ProductName"))->AsString();
    }
    EXPECT_EQ(names.join(u','), QStringLiteral("DiegoE,DiegoN,JoseP,JorgeA,JulianM,AntonioT,IvanG,JuanR"));
    TClientDataSet delta;
    delta.setData(ds.Delta());
    EXPECT_EQ(delta.RecordCount(), 8);
    for (delta.First(); !delta.Eof(); delta.Next())
        EXPECT_EQ(delta.RowState(), 4);
    TClientDataSet cancelled;
    cancelled.setData(bytes);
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
    head->FieldByName(QStringLiteral("SerialNo"))->setDisplayLabel(QStringLiteral("单据编号"));
    head->Append();
    head->FieldByName(QStringLiteral("State"))->setAsString(QStringLiteral("未审核"));
    try {
        head->Post();
        FAIL() << "posted without a required value";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("单据编号"))) << e.what();
    }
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
    head->FieldByName(QStringLiteral("SerialNo"))->setAsString(QStringLiteral("B007"));
    EXPECT_EQ(lines->RecordCount(), 0);
    addLine(lines, "P70", 1, "7", "新");
    addLine(lines, "P71", 2, "7", "新");
    EXPECT_EQ(lines->RecordCount(), 2);
    EXPECT_EQ(head->State(), dsInsert);
    head->Post();
    EXPECT_EQ(head->FieldByName(QStringLiteral("SerialNo"))->AsString(), QStringLiteral("B007"));
    EXPECT_EQ(lines->RecordCount(), 2);
    TClientDataSet d;
    d.setData(head->Delta());
    EXPECT_EQ(dump(&d), (QStringList{QStringLiteral("4:B007,~,~,~"), QStringLiteral(" 4:P70,1,7,新"), QStringLiteral(" 4:P71,2,7,新")}));

    // A head cancelled takes its lines with it.
    head->Append();
    head->FieldByName(QStringLiteral("SerialNo"))->setAsString(QStringLiteral("B008"));
    addLine(lines, "P80", 1, "8", "弃");
    const int before = head->ChangeCount();
    head->Cancel();
    EXPECT_EQ(head->ChangeCount(), before - 1);
    EXPECT_EQ(head->RecordCount(), 5);
    EXPECT_FALSE(locateBill(head.get(), "B008"));

    // Moving the head posts the line being edited first.
    ASSERT_TRUE(locateBill(head.get(), "B001"));
    lines->First();
    lines->Edit();
    lines->FieldByName(QStringLiteral("Quantity"))->setAsInteger(9);
    head->Next();
    EXPECT_EQ(lines->State(), dsBrowse);
    ASSERT_TRUE(locateBill(head.get(), "B001"));
    lines->First();
    EXPECT_EQ(lines->FieldByName(QStringLiteral("Quantity"))->AsInteger(), 9);
    EXPECT_EQ(lines->UpdateStatus(), usModified);
    // Lines cannot be added without a head.
    TClientDataSet empty;
    empty.FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
    empty.FieldDefs()->Add(QStringLiteral("Lines"), ftDataSet)->ChildDefs()->Add(QStringLiteral("N"), ftInteger);
    empty.CreateDataSet();
    TClientDataSet* none = static_cast<TDataSetField*>(empty.FieldByName(QStringLiteral("Lines")))->NestedDataSet();
    EXPECT_THROW(none->Append(), EDatabaseError);
}
