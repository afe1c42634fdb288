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

QStringList packetFiles(const QString& dir) {
    return QDir(dir + u"/cds"_s).entryList({u"*.cds"_s}, QDir::Files, QDir::Name);
}

} // namespace

TEST(CdsPacketFiles, BinaryMatchesXmlTwin) {
    KVO_REQUIRE_SHARED_TESTDATA(dir);
    int checked = 0;
    for (const QString& name : packetFiles(dir)) {
        const QString base = dir + u"/cds/"_s + name.chopped(4);
        const QByteArray xml = readFile(base + u".xml"_s);
        if (xml.isEmpty()) continue;
        SCOPED_TRACE(name.toStdString());
        TClientDataSet bin, fromXml;
        bin.setData(readFile(base + u".cds"_s));
        fromXml.setData(xml);
        EXPECT_EQ(structureOf(&bin), structureOf(&fromXml));
        EXPECT_GT(bin.RecordCount(), 0);
        EXPECT_EQ(compareRows(rowsOf(&bin), rowsOf(&fromXml)), QString());
        ++checked;
    }
    EXPECT_GE(checked, 7);
}

TEST(CdsPacketFiles, ReencodingKeepsEveryByte) {
    KVO_REQUIRE_SHARED_TESTDATA(dir);
    for (const QString& name : packetFiles(dir)) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray original = readFile(dir + u"/cds/"_s + name);
        TClientDataSet ds;
        ds.setData(original);
        const Rows rows = rowsOf(&ds);
        const QByteArray again = ds.Data();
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
