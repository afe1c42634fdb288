// Every field kind through the binary and XML packets, 8-bit text encodings, field and data-set
// parameters, and the texts fields show.

#include "DataTestUtil.h"
#include "tests/support/TestSupport.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

using namespace kvo::test;

namespace {

struct Def {
    const char* name;
    TFieldType type;
    int size;
};

const Def kDefs[] = {
    {"Str", ftString, 20},     {"Wide", ftWideString, 10}, {"Guid", ftGuid, 38},       {"I8", ftShortint, 0},
    {"I16", ftSmallint, 0},    {"I32", ftInteger, 0},      {"I64", ftLargeint, 0},     {"W16", ftWord, 0},
    {"Auto", ftAutoInc, 0},    {"Flag", ftBoolean, 0},     {"Real", ftFloat, 0},       {"Money", ftCurrency, 0},
    {"Dec", ftBCD, 4},         {"Fmt", ftFMTBcd, 4},       {"Day", ftDate, 0},         {"Clock", ftTime, 0},
    {"Stamp", ftDateTime, 0},  {"Memo", ftMemo, 0},        {"WMemo", ftWideMemo, 0},   {"Blob", ftBlob, 0},
    {"Pic", ftGraphic, 0},     {"Kids", ftDataSet, 0},
};

std::unique_ptr<TClientDataSet> everyKind() {
    auto ds = std::make_unique<TClientDataSet>();
    for (const Def& d : kDefs) {
        TFieldDef* fd = ds->FieldDefs()->Add(QString::fromUtf8(d.name), d.type, d.size);
        if (d.type == ftDataSet) {
            fd->ChildDefs()->Add(QStringLiteral("N"), ftInteger);
            fd->ChildDefs()->Add(QStringLiteral("T"), ftString, 10);
        }
    }
    ds->CreateDataSet();
    auto set = [&](const char* f, const QVariant& v) { ds->FieldByName(QString::fromUtf8(f))->setAsVariant(v); };
    ds->Append();
    set("Str", QStringLiteral("中文ABC"));
    set("Wide", QStringLiteral("宽字符𠀀"));
    set("Guid", QStringLiteral("{88888888-8888-8888-8888-888888888888}"));
    set("I8", -7);
    set("I16", -32000);
    set("I32", 2000000000);
    set("I64", qlonglong(-9000000000000000000LL));
    set("W16", 65535);
    set("Flag", true);
    set("Real", 0.1);
    set("Money", QVariant::fromValue(Currency::fromString(u"-1234.5678").value()));
    set("Dec", QStringLiteral("123456789012345.6789"));
    set("Fmt", QStringLiteral("-0.0001"));
    set("Day", QDate(1999, 12, 31));
    set("Clock", QTime(23, 59, 58, 123));
    set("Stamp", QDateTime(QDate(2024, 2, 29), QTime(8, 5, 0, 7)));
    set("Memo", QStringLiteral("第一行\r\n第二行 \"引号\" & <尖括号>"));
    set("WMemo", QStringLiteral("宽备注\t制表"));
    set("Blob", QByteArray("\x00\x01\xFE\xFF", 4));
    set("Pic", QByteArrayLiteral("GIF89a"));
    ds->Post();
    TClientDataSet* kids = static_cast<TDataSetField*>(ds->FieldByName(QStringLiteral("Kids")))->NestedDataSet();
    for (int i = 1; i <= 2; ++i) {
        kids->Append();
        kids->FieldByName(QStringLiteral("N"))->setAsInteger(i);
        kids->FieldByName(QStringLiteral("T"))->setAsString(QStringLiteral("子%1").arg(i));
        kids->Post();
    }
    ds->Append(); // a row of nulls
    ds->FieldByName(QStringLiteral("Str"))->Clear();
    ds->Post();
    ds->MergeChangeLog();
    return ds;
}

} // namespace

TEST(FieldKinds, EveryKindThroughBothPacketForms) {
    auto ds = everyKind();
    const Rows rows = rowsOf(ds.get());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][8].toInt(), 1);  // auto-increment
    EXPECT_EQ(rows[1][8].toInt(), 2);
    ds->First();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Dec"))->AsBCD().toString(), QStringLiteral("123456789012345.6789"));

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
    EXPECT_EQ(b.Data(), bin);

    // Module files: both forms through real files.
    const QString dir = kvo::test::makeTempDir();
    for (TDataPacketFormat fmt : {dfBinary, dfXML}) {
        const QString file = dir + (fmt == dfBinary ? QStringLiteral("/m.cds") : QStringLiteral("/m.xml"));
        ds->SaveToFile(file, fmt);
        TClientDataSet loaded;
        loaded.LoadFromFile(file);
        EXPECT_EQ(compareRows(rowsOf(&loaded), rows), QString());
    }
    EXPECT_THROW(a.LoadFromFile(dir + QStringLiteral("/missing.cds")), EDatabaseError);
    EXPECT_EQ(a.RecordCount(), 2);

    // Exact values where doubles would not be.
    a.First();
    EXPECT_EQ(a.FieldByName(QStringLiteral("Money"))->AsCurrency().raw(), -12345678);
    EXPECT_EQ(a.FieldByName(QStringLiteral("Fmt"))->AsBCD().toString(), QStringLiteral("-0.0001"));
    EXPECT_EQ(a.FieldByName(QStringLiteral("Clock"))->AsDateTime().time(), QTime(23, 59, 58, 123));
    EXPECT_EQ(a.FieldByName(QStringLiteral("Wide"))->AsString(), QStringLiteral("宽字符𠀀"));
    EXPECT_EQ(a.FieldByName(QStringLiteral("Str"))->Size(), 20);
    EXPECT_EQ(a.FieldByName(QStringLiteral("Auto"))->ReadOnly(), true);
}

TEST(FieldKinds, EightBitTextIsUtf8OrGbk) {
    TClientDataSet ds;
    ds.FieldDefs()->Add(QStringLiteral("Name"), ftString, 100);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(QStringLiteral("Name"))->setAsString(QStringLiteral("中文"));
    ds.Post();
    ds.Append();
    ds.FieldByName(QStringLiteral("Name"))->setAsString(QString(100, QChar(0x4E2D))); // 300 bytes of UTF-8
    ds.Post();
    QByteArray packet = ds.Data();
    // Written as UTF-8 with a length prefix wide enough for it.
    const QByteArray utf8 = QByteArrayLiteral("\x06\x00\xE4\xB8\xAD\xE6\x96\x87");
    ASSERT_TRUE(packet.contains(utf8));
    TClientDataSet back;
    back.setData(packet);
    back.Last();
    EXPECT_EQ(back.FieldByName(QStringLiteral("Name"))->AsString().size(), 100);
    // The same text in GBK (the original platform's code page) reads the same.
    packet.replace(utf8, QByteArrayLiteral("\x04\x00\xD6\xD0\xCE\xC4"));
    TClientDataSet gbk;
    gbk.setData(packet);
    gbk.First();
    EXPECT_EQ(gbk.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("中文"));
}

TEST(FieldKinds, ParamsTravelAndUnknownOnesAreKept) {
    const QByteArray xml = QStringLiteral(
                               "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                               "<FIELD attrname=\"SerialNo\" fieldtype=\"string\" WIDTH=\"30\"><PARAM Name=\"PROVFLAGS\" Value=\"7\" Type=\"i4\"/>"
                               "<PARAM Name=\"MYPARAM\" Value=\"abc\"/></FIELD>"
                               "<FIELD attrname=\"Note\" fieldtype=\"string\" WIDTH=\"300\"><PARAM Name=\"ORIGIN\" Value=\"Bill.Note\"/></FIELD>"
                               "</FIELDS><PARAMS LCID=\"2052\" TABLE_NAME=\"Bill\"><PARAM Name=\"X_ROUND\" Value=\"7\" Type=\"i4\" Roundtrip=\"True\"/></PARAMS>"
                               "</METADATA><ROWDATA><ROW SerialNo=\"B1\" Note=\"n\"/></ROWDATA></DATAPACKET>")
                               .toUtf8();
    TClientDataSet ds;
    ds.setData(xml);
    TField* serial = ds.FieldByName(QStringLiteral("SerialNo"));
    EXPECT_EQ(serial->ProviderFlags(), TProviderFlags(pfInUpdate | pfInWhere | pfInKey));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Note"))->Origin(), QStringLiteral("Bill.Note"));
    TClientDataSet bin;
    bin.setData(ds.Data());
    const QByteArray again = bin.SaveToBytes(dfXML);
    EXPECT_TRUE(again.contains("MYPARAM")) << again.constData();
    EXPECT_TRUE(again.contains("TABLE_NAME=\"Bill\"") || again.contains("Name=\"TABLE_NAME\"")) << again.constData();
    EXPECT_TRUE(again.contains("X_ROUND"));
    // A provider flag set on the field travels in the delta; round-trip params go with it.
    bin.FieldByName(QStringLiteral("Note"))->setProviderFlags(TProviderFlags());
    bin.First();
    bin.Edit();
    bin.FieldByName(QStringLiteral("Note"))->setAsString(QStringLiteral("m"));
    bin.Post();
    TClientDataSet delta;
    delta.setData(bin.Delta());
    EXPECT_EQ(delta.FieldByName(QStringLiteral("SerialNo"))->ProviderFlags(), TProviderFlags(pfInUpdate | pfInWhere | pfInKey));
    EXPECT_EQ(delta.FieldByName(QStringLiteral("Note"))->ProviderFlags(), TProviderFlags());
    const QByteArray deltaXml = delta.SaveToBytes(dfXML);
    EXPECT_TRUE(deltaXml.contains("X_ROUND")) << deltaXml.constData();
    EXPECT_TRUE(deltaXml.contains("DATASET_DELTA=\"1\"")) << deltaXml.constData();
    EXPECT_FALSE(deltaXml.contains("TABLE_NAME")) << deltaXml.constData();
}

TEST(FieldKinds, DisplayAndEditTexts) {
    struct Case {
        TFieldType type;
        const char* format;
        QVariant value;
        const char* display;
    };
    const Case cases[] = {
        {ftBCD, "###,###,###,##0.00", QStringLiteral("1234567.5"), "1,234,567.50"},
        {ftCurrency, "######0.0%", QStringLiteral("12.25"), "12.3%"},
        {ftInteger, "#########0 天", 5, "5 天"},
        {ftDateTime, "yyyy-mm-dd hh:nn", QDateTime(QDate(2024, 1, 3), QTime(9, 5)), "2024-01-03 09:05"},
        {ftCurrency, "*###,##0.00", QStringLiteral("88"), "*"},
        {ftFloat, "", 0.1, "0.1"},
        {ftBCD, "", QStringLiteral("-0.50"), "-0.5"},
        {ftMemo, "", QStringLiteral("长文本"), "(MEMO)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        TClientDataSet ds;
        ds.FieldDefs()->Add(QStringLiteral("F"), c.type, c.type == ftBCD ? 4 : 0);
        ds.CreateDataSet();
        TField* f = ds.FieldByName(QStringLiteral("F"));
        f->setDisplayFormat(QString::fromUtf8(c.format));
        ds.Append();
        f->setAsVariant(c.value);
        ds.Post();
        EXPECT_EQ(f->DisplayText(), QString::fromUtf8(c.display));
    }
    // OnGetText and OnSetText replace the texts.
    TClientDataSet ds;
    ds.FieldDefs()->Add(QStringLiteral("State"), ftInteger);
    ds.CreateDataSet();
    TField* state = ds.FieldByName(QStringLiteral("State"));
    state->OnGetText = [](TField* f, QString& text, bool) { text = f->AsInteger() ? QStringLiteral("已完成") : QStringLiteral("未审核"); };
    state->OnSetText = [](TField* f, const QString& text) { f->setAsInteger(text == QStringLiteral("已完成") ? 1 : 0); };
    ds.Append();
    state->setText(QStringLiteral("已完成"));
    ds.Post();
    EXPECT_EQ(state->AsInteger(), 1);
    EXPECT_EQ(state->DisplayText(), QStringLiteral("已完成"));
    // Bad text is refused with a conversion error and changes nothing.
    ds.Edit();
    state->OnSetText = nullptr;
    EXPECT_THROW(state->setText(QStringLiteral("abc")), EConvertError);
    EXPECT_EQ(state->AsInteger(), 1);
    EXPECT_THROW(state->setAsString(QStringLiteral("1.5")), EConvertError);
    ds.Cancel();
}
