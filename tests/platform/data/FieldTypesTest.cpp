// Every field kind through the binary and XML packets, 8-bit text encodings, field and data-set
// parameters, and the texts fields show.

#include "DataTestUtil.h"
#include "tests/support/TestSupport.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace kvo::test;

namespace {

// The size is the length for text kinds, the number of decimals for the two decimal kinds and 0
// where the type settles it.
struct Def {
    const char* name;
    TFieldType type;
    int size;
};

// The order is relied on: the auto-increment field is read by its position, index 8, in the rows.
const Def kDefs[] = {
    {"Str", ftString, 20},    {"Wide", ftWideString, 10}, {"Guid", ftGuid, 38},     {"I8", ftShortint, 0},
    {"I16", ftSmallint, 0},   {"I32", ftInteger, 0},      {"I64", ftLargeint, 0},   {"W16", ftWord, 0},
    {"Auto", ftAutoInc, 0},   {"Flag", ftBoolean, 0},     {"Real", ftFloat, 0},     {"Money", ftCurrency, 0},
    {"Dec", ftBCD, 4},        {"Fmt", ftFMTBcd, 4},       {"Day", ftDate, 0},       {"Clock", ftTime, 0},
    {"Stamp", ftDateTime, 0}, {"Memo", ftMemo, 0},        {"WMemo", ftWideMemo, 0}, {"Blob", ftBlob, 0},
    {"Pic", ftGraphic, 0},    {"Kids", ftDataSet, 0},
};

// Builds one row with a value in every field and one of nulls, so a packet has to carry both for
// each kind. Auto is not set in either row; it numbers itself 1 and 2.
std::unique_ptr<TClientDataSet> everyKind() {
    auto ds = std::make_unique<TClientDataSet>();
    for (const Def& d : kDefs) {
        TFieldDef* fd = ds->FieldDefs()->Add(QString::fromUtf8(d.name), d.type, d.size);
        // The columns of the nested set must be defined before CreateDataSet builds the layout.
        if (d.type == ftDataSet) {
            fd->ChildDefs()->Add(u"N"_s, ftInteger);
            fd->ChildDefs()->Add(u"T"_s, ftString, 10);
        }
    }
    ds->CreateDataSet();
    // Goes through each field's own conversion; the decimals are given as text so that no double
    // rounds them.
    auto set = [&](const char* f, const QVariant& v) {
        ds->FieldByName(QString::fromUtf8(f))->setAsVariant(v);
    };
    ds->Append();
    set("Str", u"中文ABC"_s);
    set("Wide", u"宽字符𠀀"_s);
    set("Guid", u"{88888888-8888-8888-8888-888888888888}"_s);
    set("I8", -7);
    set("I16", -32000);
    set("I32", 2000000000);
    set("I64", qlonglong(-9000000000000000000LL));
    set("W16", 65535);
    set("Flag", true);
    set("Real", 0.1);
    set("Money", QVariant::fromValue(Currency::fromString(u"-1234.5678").value()));
    set("Dec", u"123456789012345.6789"_s);
    set("Fmt", u"-0.0001"_s);
    set("Day", QDate(1999, 12, 31));
    set("Clock", QTime(23, 59, 58, 123));
    set("Stamp", QDateTime(QDate(2024, 2, 29), QTime(8, 5, 0, 7)));
    set("Memo", u"第一行\r\n第二行 \"引号\" & <尖括号>"_s);
    set("WMemo", u"宽备注\t制表"_s);
    set("Blob", QByteArray("\x00\x01\xFE\xFF", 4));
    set("Pic", QByteArrayLiteral("GIF89a"));
    ds->Post();
    TClientDataSet* kids = static_cast<TDataSetField*>(ds->FieldByName(u"Kids"_s))->NestedDataSet();
    // The parent row is already posted but still current, so these rows go into its nested set.
    for (int i = 1; i <= 2; ++i) {
        kids->Append();
        kids->FieldByName(u"N"_s)->setAsInteger(i);
        kids->FieldByName(u"T"_s)->setAsString(u"子%1"_s.arg(i));
        kids->Post();
    }
    ds->Append(); // a row of nulls
    ds->FieldByName(u"Str"_s)->Clear();
    ds->Post();
    // Leaves the rows as plain unchanged data, so the packets compared later carry no log of
    // inserts.
    ds->MergeChangeLog();
    return ds;
}

} // namespace

// Sends the same set through the binary form, the XML form and real files, and compares structure,
// values and finally bytes.
TEST(FieldKinds, EveryKindThroughBothPacketForms) {
    auto ds = everyKind();
    const Rows rows = rowsOf(ds.get());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][8].toInt(), 1); // auto-increment
    EXPECT_EQ(rows[1][8].toInt(), 2);
    // Reading the rows left the cursor at the end, beyond the record checked next.
    ds->First();
    // Nineteen significant digits, more than a double can hold, so the value must never have
    // passed through one.
    EXPECT_EQ(ds->FieldByName(u"Dec"_s)->AsBCD().toString(), u"123456789012345.6789"_s);

    const QByteArray bin = ds->Data();
    TClientDataSet a;
    a.setData(bin);
    EXPECT_EQ(structureOf(&a), structureOf(ds.get()));
    EXPECT_EQ(compareRows(rowsOf(&a), rows), QString());
    EXPECT_EQ(a.Data(), bin); // our own packets re-encode to the same bytes

    const QByteArray xml = ds->SaveToBytes(dfXML);
    TClientDataSet b;
    b.setData(xml);
    EXPECT_EQ(structureOf(&b), structureOf(ds.get()));
    EXPECT_EQ(compareRows(rowsOf(&b), rows), QString());
    EXPECT_EQ(b.SaveToBytes(dfXML), xml);
    // The set read from XML gives the same binary packet as the original, so the XML form lost
    // nothing the binary one carries.
    EXPECT_EQ(b.Data(), bin);

    // Module files: both forms through real files.
    const QString dir = kvo::test::makeTempDir();
    for (TDataPacketFormat fmt : {dfBinary, dfXML}) {
        const QString file = dir + (fmt == dfBinary ? u"/m.cds"_s : u"/m.xml"_s);
        ds->SaveToFile(file, fmt);
        TClientDataSet loaded;
        // No format is passed, so the loader has to tell the two forms apart by itself.
        loaded.LoadFromFile(file);
        EXPECT_EQ(compareRows(rowsOf(&loaded), rows), QString());
    }
    EXPECT_THROW(a.LoadFromFile(dir + u"/missing.cds"_s), EDatabaseError);
    // The failed load left the set open with the rows it had.
    EXPECT_EQ(a.RecordCount(), 2);

    // Exact values where doubles would not be.
    a.First();
    // The raw value counts ten-thousandths: -1234.5678 is -12345678.
    EXPECT_EQ(a.FieldByName(u"Money"_s)->AsCurrency().raw(), -12345678);
    EXPECT_EQ(a.FieldByName(u"Fmt"_s)->AsBCD().toString(), u"-0.0001"_s);
    EXPECT_EQ(a.FieldByName(u"Clock"_s)->AsDateTime().time(), QTime(23, 59, 58, 123));
    // The last character lies outside the 16-bit range and takes two code units, so this also
    // checks that the pair is not split.
    EXPECT_EQ(a.FieldByName(u"Wide"_s)->AsString(), u"宽字符𠀀"_s);
    EXPECT_EQ(a.FieldByName(u"Str"_s)->Size(), 20);
    // This is why the row builder gives Auto no value.
    EXPECT_EQ(a.FieldByName(u"Auto"_s)->ReadOnly(), true);
}

TEST(FieldKinds, EightBitTextIsUtf8OrGbk) {
    TClientDataSet ds;
    ds.FieldDefs()->Add(u"Name"_s, ftString, 100);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(u"Name"_s)->setAsString(u"中文"_s);
    ds.Post();
    ds.Append();
    // More bytes than a one-byte length could count, which forces the wider prefix.
    ds.FieldByName(u"Name"_s)->setAsString(QString(100, QChar(0x4E2D))); // 300 bytes of UTF-8
    ds.Post();
    QByteArray packet = ds.Data();
    // Written as UTF-8 with a length prefix wide enough for it.
    const QByteArray utf8 = QByteArrayLiteral("\x06\x00\xE4\xB8\xAD\xE6\x96\x87");
    // The replacement below would silently do nothing if these bytes were absent. They are a
    // two-byte length, low byte first, of 6, then two characters of three bytes each.
    ASSERT_TRUE(packet.contains(utf8));
    TClientDataSet back;
    back.setData(packet);
    back.Last();
    // The size counts characters, not the 300 bytes they took in the packet.
    EXPECT_EQ(back.FieldByName(u"Name"_s)->AsString().size(), 100);
    // The same text in GBK (the original platform's code page) reads the same.
    packet.replace(utf8, QByteArrayLiteral("\x04\x00\xD6\xD0\xCE\xC4"));
    TClientDataSet gbk;
    // Each of the two characters takes two bytes in GBK, hence the length of 4. The second row is
    // still UTF-8, so one packet holds both encodings.
    gbk.setData(packet);
    gbk.First();
    EXPECT_EQ(gbk.FieldByName(u"Name"_s)->AsString(), u"中文"_s);
}

// Parameters the program knows must turn into field properties, and the others must survive
// unread. The path is XML to data set, to binary, to a second set and back to XML, so both forms
// have to carry them.
TEST(FieldKinds, ParamsTravelAndUnknownOnesAreKept) {
    const QByteArray xml =
        u"<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"SerialNo\" fieldtype=\"string\" WIDTH=\"30\"><PARAM Name=\"PROVFLAGS\" "
        "Value=\"7\" Type=\"i4\"/>"
        "<PARAM Name=\"MYPARAM\" Value=\"abc\"/></FIELD>"
        "<FIELD attrname=\"Note\" fieldtype=\"string\" WIDTH=\"300\"><PARAM Name=\"ORIGIN\" "
        "Value=\"Bill.Note\"/></FIELD>"
        "</FIELDS><PARAMS LCID=\"2052\" TABLE_NAME=\"Bill\"><PARAM Name=\"X_ROUND\" Value=\"7\" Type=\"i4\" "
        "Roundtrip=\"True\"/></PARAMS>"
        "</METADATA><ROWDATA><ROW SerialNo=\"B1\" Note=\"n\"/></ROWDATA></DATAPACKET>"_s.toUtf8();
    TClientDataSet ds;
    ds.setData(xml);
    TField* serial = ds.FieldByName(u"SerialNo"_s);
    // The 7 in the packet stands for these three flags together.
    EXPECT_EQ(serial->ProviderFlags(), TProviderFlags(pfInUpdate | pfInWhere | pfInKey));
    EXPECT_EQ(ds.FieldByName(u"Note"_s)->Origin(), u"Bill.Note"_s);
    TClientDataSet bin;
    bin.setData(ds.Data());
    const QByteArray again = bin.SaveToBytes(dfXML);
    EXPECT_TRUE(again.contains("MYPARAM")) << again.constData();
    // Either spelling will do, as an attribute or as a PARAM element; what counts is that the name
    // is kept.
    EXPECT_TRUE(again.contains("TABLE_NAME=\"Bill\"") || again.contains("Name=\"TABLE_NAME\""))
        << again.constData();
    EXPECT_TRUE(again.contains("X_ROUND"));
    // A provider flag set on the field travels in the delta; round-trip params go with it.
    bin.FieldByName(u"Note"_s)->setProviderFlags(TProviderFlags());
    bin.First();
    bin.Edit();
    bin.FieldByName(u"Note"_s)->setAsString(u"m"_s);
    bin.Post();
    TClientDataSet delta;
    // The delta is read as a data set of its own, to see what whoever receives it would get.
    delta.setData(bin.Delta());
    EXPECT_EQ(delta.FieldByName(u"SerialNo"_s)->ProviderFlags(),
              TProviderFlags(pfInUpdate | pfInWhere | pfInKey));
    // Cleared flags must arrive as empty, not fall back to a default.
    EXPECT_EQ(delta.FieldByName(u"Note"_s)->ProviderFlags(), TProviderFlags());
    const QByteArray deltaXml = delta.SaveToBytes(dfXML);
    EXPECT_TRUE(deltaXml.contains("X_ROUND")) << deltaXml.constData();
    EXPECT_TRUE(deltaXml.contains("DATASET_DELTA=\"1\"")) << deltaXml.constData();
    // Only X_ROUND carries the round-trip mark, so TABLE_NAME stays with the data and is left out
    // of the delta.
    EXPECT_FALSE(deltaXml.contains("TABLE_NAME")) << deltaXml.constData();
}

TEST(FieldKinds, DisplayAndEditTexts) {
    struct Case {
        TFieldType type;
        const char* format;
        QVariant value;
        const char* display;
    };
    // Formats group and pad digits, so 1234567.5 gains commas and a second decimal, and 12.25 with
    // one decimal rounds up to 12.3. A leading asterisk hides the value entirely. Without a format
    // trailing zeros go, and a memo shows a fixed word instead of its text.
    const Case cases[] = {
        {ftBCD, "###,###,###,##0.00", u"1234567.5"_s, "1,234,567.50"},
        {ftCurrency, "######0.0%", u"12.25"_s, "12.3%"},
        {ftInteger, "#########0 天", 5, "5 天"},
        {ftDateTime, "yyyy-mm-dd hh:nn", QDateTime(QDate(2024, 1, 3), QTime(9, 5)), "2024-01-03 09:05"},
        {ftCurrency, "*###,##0.00", u"88"_s, "*"},
        {ftFloat, "", 0.1, "0.1"},
        {ftBCD, "", u"-0.50"_s, "-0.5"},
        {ftMemo, "", u"长文本"_s, "(MEMO)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        TClientDataSet ds;
        // Only the decimal type needs a size, here four decimals.
        ds.FieldDefs()->Add(u"F"_s, c.type, c.type == ftBCD ? 4 : 0);
        ds.CreateDataSet();
        TField* f = ds.FieldByName(u"F"_s);
        f->setDisplayFormat(QString::fromUtf8(c.format));
        ds.Append();
        f->setAsVariant(c.value);
        ds.Post();
        EXPECT_EQ(f->DisplayText(), QString::fromUtf8(c.display));
    }
    // OnGetText and OnSetText replace the texts.
    TClientDataSet ds;
    ds.FieldDefs()->Add(u"State"_s, ftInteger);
    ds.CreateDataSet();
    TField* state = ds.FieldByName(u"State"_s);
    // Replaces the text to show while the stored number stays as it is.
    state->OnGetText = [](TField* f, QString& text, bool) {
        text = f->AsInteger() ? u"已完成"_s : u"未审核"_s;
    };
    state->OnSetText = [](TField* f, const QString& text) { f->setAsInteger(text == u"已完成"_s ? 1 : 0); };
    ds.Append();
    // Goes through OnSetText, which stores 1 for this text and 0 for any other.
    state->setText(u"已完成"_s);
    ds.Post();
    EXPECT_EQ(state->AsInteger(), 1);
    EXPECT_EQ(state->DisplayText(), u"已完成"_s);
    // Bad text is refused with a conversion error and changes nothing.
    ds.Edit();
    // With the handler in place "abc" would be stored as 0; without it the field converts the text
    // itself and has to refuse it.
    state->OnSetText = nullptr;
    EXPECT_THROW(state->setText(u"abc"_s), EConvertError);
    EXPECT_EQ(state->AsInteger(), 1);
    // An integer field refuses a fraction instead of rounding it.
    EXPECT_THROW(state->setAsString(u"1.5"_s), EConvertError);
    ds.Cancel();
}
