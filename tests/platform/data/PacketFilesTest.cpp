// The original platform's packet files: each binary file decodes to the same fields and rows as
// its XML twin, re-encodes to itself, and the change-log file shows its pending changes.

#include "DataTestUtil.h"
#include "tests/support/TestSupport.h"

#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace Qt::StringLiterals;

using namespace kvo::test;

namespace {

// Sorted by name, so the files are taken in the same order on every run.
QStringList packetFiles(const QString& dir) {
    return QDir(dir + u"/cds"_s).entryList({u"*.cds"_s}, QDir::Files, QDir::Name);
}

} // namespace

TEST(CdsPacketFiles, BinaryMatchesXmlTwin) {
    KVO_REQUIRE_SHARED_TESTDATA(dir);
    int checked = 0;
    for (const QString& name : packetFiles(dir)) {
        // Cuts the four characters of ".cds", leaving the base name that the binary file and its
        // XML twin share.
        const QString base = dir + u"/cds/"_s + name.chopped(4);
        const QByteArray xml = readFile(base + u".xml"_s);
        // A file whose twin is absent or empty is passed over and not counted.
        if (xml.isEmpty()) continue;
        SCOPED_TRACE(name.toStdString());
        TClientDataSet bin, fromXml;
        bin.setData(readFile(base + u".cds"_s));
        fromXml.setData(xml);
        EXPECT_EQ(structureOf(&bin), structureOf(&fromXml));
        // Two sets without rows would compare as equal, so the binary one must have some.
        EXPECT_GT(bin.RecordCount(), 0);
        // compareRows answers with an empty text when the rows agree, so a failure prints the
        // difference.
        EXPECT_EQ(compareRows(rowsOf(&bin), rowsOf(&fromXml)), QString());
        ++checked;
    }
    // Skipped files could otherwise let the test pass without having compared anything.
    EXPECT_GE(checked, 7);
}

TEST(CdsPacketFiles, ReencodingKeepsEveryByte) {
    KVO_REQUIRE_SHARED_TESTDATA(dir);
    for (const QString& name : packetFiles(dir)) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray original = readFile(dir + u"/cds/"_s + name);
        TClientDataSet ds;
        ds.setData(original);
        // Read before Data() is called: these rows are the reference for both round trips, and
        // walking them must not alter the bytes written next.
        const Rows rows = rowsOf(&ds);
        const QByteArray again = ds.Data();
        // Compared as hex so that a mismatch in binary data prints as readable text.
        EXPECT_EQ(again.toHex(), original.toHex());
        TClientDataSet ds2;
        ds2.setData(again);
        EXPECT_EQ(compareRows(rowsOf(&ds2), rows), QString());
        EXPECT_EQ(ds2.Data(), again);
        // Through XML and back: the same rows.
        TClientDataSet viaXml;
        viaXml.setData(ds.SaveToBytes(dfXMLUTF8));
        EXPECT_EQ(structureOf(&viaXml), structureOf(&ds));
        EXPECT_EQ(compareRows(rowsOf(&viaXml), rows), QString());
    }
}

// Packets of the same fields opened one after another (a list asked again and again): each set
// has the fields and rows of its own packet, its own change log, and its own nested lines, and a
// packet whose fields differ by one name or size opens with its own fields.
TEST(CdsPacketFiles, PacketsOfTheSameFieldsOpenEachAsItsOwn) {
    // Builds one packet: each name becomes a row numbered from 1 with a single nested line, so 甲
    // gets the code 甲-1. With logged set, the packet also carries one pending change, the first
    // row's number going from 1 to 99.
    const auto make = [](const QString& qtyName, int nameSize, const QStringList& names, bool logged) {
        TClientDataSet ds;
        ds.FieldDefs()->Add(u"Name"_s, ftWideString, nameSize);
        ds.FieldDefs()->Add(qtyName, ftInteger);
        ds.FieldDefs()->Add(u"Lines"_s, ftDataSet)->ChildDefs()->Add(u"Code"_s, ftWideString, 30);
        ds.CreateDataSet();
        TClientDataSet* lines = static_cast<TDataSetField*>(ds.FieldByName(u"Lines"_s))->NestedDataSet();
        // Logging is off while the rows are built, so the edit made below after turning it on is
        // the only change in the packet.
        ds.setLogChanges(false);
        for (int i = 0; i < names.size(); ++i) {
            ds.Append();
            ds.FieldByName(u"Name"_s)->setAsString(names[i]);
            ds.FieldByName(qtyName)->setAsInteger(i + 1);
            // The row is posted before its line is added, because the nested set adds to the
            // current row of the outer one.
            ds.Post();
            lines->Append();
            lines->FieldByName(u"Code"_s)->setAsString(names[i] + u"-1"_s);
            lines->Post();
        }
        if (logged) {
            ds.setLogChanges(true);
            ds.First();
            ds.Edit();
            ds.FieldByName(qtyName)->setAsInteger(99);
            ds.Post();
        }
        return ds.Data();
    };
    const QByteArray first = make(u"Qty"_s, 20, {u"甲"_s, u"乙"_s}, false);
    const QByteArray second = make(u"Qty"_s, 20, {u"丙"_s}, false);
    const QByteArray logged = make(u"Qty"_s, 20, {u"丁"_s, u"戊"_s, u"己"_s}, true);
    const QByteArray renamed = make(u"Count"_s, 20, {u"庚"_s}, false);
    const QByteArray wider = make(u"Qty"_s, 40, {u"辛"_s}, false);
    struct Case {
        const QByteArray* packet;
        QString qty;
        int nameSize;
        QStringList names;
        int changes;
    };
    // The logged packet is opened three times running and then the first one again, so a change
    // log left over from an earlier opening would show up as a wrong count. The renamed and wider
    // packets come last, after the fields they nearly share have been opened several times.
    const Case cases[] = {{&first, u"Qty"_s, 20, {u"甲"_s, u"乙"_s}, 0},
                          {&second, u"Qty"_s, 20, {u"丙"_s}, 0},
                          {&logged, u"Qty"_s, 20, {u"丁"_s, u"戊"_s, u"己"_s}, 1},
                          {&logged, u"Qty"_s, 20, {u"丁"_s, u"戊"_s, u"己"_s}, 1},
                          {&logged, u"Qty"_s, 20, {u"丁"_s, u"戊"_s, u"己"_s}, 1},
                          {&first, u"Qty"_s, 20, {u"甲"_s, u"乙"_s}, 0},
                          {&renamed, u"Count"_s, 20, {u"庚"_s}, 0},
                          {&wider, u"Qty"_s, 40, {u"辛"_s}, 0}};
    // All the sets stay open until every packet is loaded and are checked only then, so a later
    // opening that disturbed an earlier set would be noticed.
    std::vector<std::unique_ptr<TClientDataSet>> open;
    for (const Case& c : cases) {
        auto ds = std::make_unique<TClientDataSet>();
        ds->setData(*c.packet);
        open.push_back(std::move(ds));
    }
    for (size_t i = 0; i < open.size(); ++i) {
        SCOPED_TRACE(i);
        TClientDataSet* ds = open[i].get();
        const Case& c = cases[i];
        ASSERT_NE(ds->FindField(c.qty), nullptr);
        EXPECT_EQ(ds->FieldCount(), 3);
        EXPECT_EQ(ds->FieldByName(u"Name"_s)->Size(), c.nameSize);
        EXPECT_EQ(ds->ChangeCount(), c.changes);
        QStringList names, codes;
        // One nested set is enough: it follows the outer cursor and shows the lines of whichever
        // row is current.
        TClientDataSet* lines = static_cast<TDataSetField*>(ds->FieldByName(u"Lines"_s))->NestedDataSet();
        for (ds->First(); !ds->Eof(); ds->Next()) {
            names << ds->FieldByName(u"Name"_s)->AsString();
            for (lines->First(); !lines->Eof(); lines->Next())
                codes << lines->FieldByName(u"Code"_s)->AsString();
        }
        EXPECT_EQ(names, c.names);
        QStringList expectedCodes;
        for (const QString& n : c.names)
            expectedCodes << n + u"-1"_s;
        EXPECT_EQ(codes, expectedCodes);
        if (c.changes) {
            ds->First();
            // 99 and not the 1 the row was added with: the pending edit is part of what the opened
            // set shows.
            EXPECT_EQ(ds->FieldByName(c.qty)->AsInteger(), 99);
        }
    }
}
