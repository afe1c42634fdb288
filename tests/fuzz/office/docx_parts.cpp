// Feeds arbitrary bytes to the parts inside a .docx rather than to the zip around them: the first
// byte picks the part (the document, the content types, the package's or the document's
// relationships), the rest replaces it in a sound template, so the mutations reach the XML
// reading and the template filler directly. Whatever reads is filled as the print dialog fills
// it (master tags, a detail table, a detail tag outside a table, values with tags, breaks and
// control characters), saved and read again. Only EOfficeError may come out, and every fill ends.
#include "platform/data/ClientDataSet.h"
#include "platform/office/OfficeError.h"
#include "platform/office/WordDocument.h"
#include "platform/office/WordPrint.h"
#include "platform/office/XlsxPackage.h"

#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const std::array<QString, 4> Parts = {u"word/document.xml"_s, u"[Content_Types].xml"_s, u"_rels/.rels"_s,
                                      u"word/_rels/document.xml.rels"_s};

const char KTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
    "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml\"/></"
    "Types>";
const char KRootRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
    "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"word/document.xml\"/></Relationships>";
const char KDocumentRels[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>";
const char KDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>"
    "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>编号：&lt;合同</w:t></w:r><w:r><w:t>编号&gt; / "
    "&lt;客户&gt;</w:t></w:r></w:p>"
    "<w:p><w:r><w:t xml:space=\"preserve\">首件：&lt;明细.商品&gt; 照片：&lt;照片&gt;</w:t></w:r></w:p>"
    "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>商品</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>数量</w:t></w:r></"
    "w:p></"
    "w:tc></w:tr><w:tr><w:tc><w:p><w:r><w:t>&lt;明细.商品&gt;</w:t></w:r></w:p></"
    "w:tc><w:tc><w:p><w:r><w:t>&lt;"
    "明细.数量&gt;</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
    "<w:p><w:r><w:t>备注：&lt;备注&gt;</w:t></w:r></w:p><w:sectPr/></w:body></w:document>";

std::string PartText(int index) {
    switch (index) {
    case 0:
        return KDocument;
    case 1:
        return KTypes;
    case 2:
        return KRootRels;
    default:
        return KDocumentRels;
    }
}

// The record and lines a fill takes; their values hold tags, breaks and control characters.
struct Records {
    TClientDataSet master, lines;
    Records() {
        master.FieldDefs()->Add(u"No"_s, ftString, 30);
        master.FieldDefs()->Add(u"Customer"_s, ftString, 30);
        master.FieldDefs()->Add(u"Note"_s, ftMemo);
        master.CreateDataSet();
        master.FieldByName(u"No"_s)->setDisplayLabel(u"合同编号"_s);
        master.FieldByName(u"Customer"_s)->setDisplayLabel(u"客户"_s);
        master.FieldByName(u"Note"_s)->setDisplayLabel(u"备注"_s);
        master.Append();
        master.FieldByName(u"No"_s)->setAsString(u"<合同编号>"_s);
        master.FieldByName(u"Customer"_s)->setAsString(u"<客户"_s);
        master.FieldByName(u"Note"_s)->setAsString(u"甲\v乙\r\n丙\x01丁<明细.商品>"_s);
        master.Post();
        lines.FieldDefs()->Add(u"Name"_s, ftString, 30);
        lines.FieldDefs()->Add(u"Qty"_s, ftInteger);
        lines.CreateDataSet();
        lines.FieldByName(u"Name"_s)->setDisplayLabel(u"商品"_s);
        lines.FieldByName(u"Qty"_s)->setDisplayLabel(u"数量"_s);
        for (const QString& name : {u"型号<明细.商品>"_s, u"二\f号"_s, u"<备注>"_s}) {
            lines.Append();
            lines.FieldByName(u"Name"_s)->setAsString(name);
            lines.FieldByName(u"Qty"_s)->setAsInteger(int(name.size()));
            lines.Post();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static QTemporaryDir dir;
    static Records records;
    const int index = data[0] % int(Parts.size());
    TXlsxPackageWriter out(1);
    for (int i = 0; i < int(Parts.size()); ++i)
        out.add(Parts[size_t(i)],
                i == index ? std::string(reinterpret_cast<const char*>(data + 1), size - 1) : PartText(i));
    const QString file = dir.filePath(u"fuzz.dotx"_s);
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(out.finish());
    }
    try {
        TWordPrint print;
        print.setStyleFileName(file);
        print.setMasterDataset(&records.master);
        print.AddDetailDataset(u"明细"_s, &records.lines);
        print.setOnGetImageEvent([](const QString&, QByteArray&) {});
        print.Generate();
        const QByteArray saved = print.Document()->saveData();
        auto again = TWordDocument::fromData(saved, u"again.docx"_s);
        (void)again->text();
        (void)again->tables();
    } catch (const EOfficeError&) {
    }
    return 0;
}
