// The Word template filler on our own .docx model: tags split across runs, detail tables, pictures,
// macro templates; one test goes through LibreOffice (a legacy .dot made from our template, filled,
// turned into PDF and read back with Qt PDF).
#include "platform/office/WordPrint.h"
#include "platform/data/ClientDataSet.h"
#include "platform/office/OfficeConvert.h"
#include "platform/office/OfficeError.h"
#include "platform/office/WordDocument.h"
#include "platform/office/XlsxPackage.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPdfDocument>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Body text the filling tests share. Brackets are written as &lt; and &gt; because the string is
// raw XML. It holds tags meant to go different ways: one split between a bold and an italic run,
// one with blanks inside its brackets, one naming a column the detail dataset lacks (串号错字), and
// one for a detail set no test adds (付款). The table is a title row, one row of detail tags and a
// totals row, so row counts show where records go.
const char* const KBody =
    // Master tags split over runs of different formats, two in one paragraph.
    "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>合同编号：&lt;合同</w:t></w:r><w:r><w:rPr><w:i/></w:rPr>"
    "<w:t>编号&gt;</w:t></w:r><w:r><w:t xml:space=\"preserve\"> / &lt;客户&gt;</w:t></w:r></w:p>"
    "<w:p><w:r><w:t xml:space=\"preserve\">照片：&lt;照片&gt; 附件：&lt;附件&gt; 金额：&lt; 金额 &gt; "
    "备注：&lt;备注&gt;</w:t></w:r></w:p>"
    "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>商品</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>数量</w:t></w:r></"
    "w:p>"
    "</w:tc><w:tc><w:p><w:r><w:t>串号</w:t></w:r></w:p></w:tc></w:tr>"
    "<w:tr><w:tc><w:p><w:r><w:rPr><w:color "
    "w:val=\"FF0000\"/></w:rPr><w:t>&lt;明细.</w:t></w:r><w:r><w:t>商品&gt;"
    "</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>&lt;明细.数量&gt;</w:t></w:r></w:p></w:tc>"
    "<w:tc><w:p><w:r><w:t>&lt;明细.串号错字&gt;</w:t></w:r></w:p></w:tc></w:tr>"
    "<w:tr><w:tc><w:p><w:r><w:t>合计</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr>"
    "</w:tbl><w:p><w:r><w:t>&lt;付款.金额&gt;</w:t></w:r></w:p>";

// A .docx/.dotx/.dotm made the way Word stores one, with `body` as its text.
QByteArray makeDocx(const char* body, bool macros = false) {
    TXlsxPackageWriter w(6);
    // Both choices are template types. A filled file must carry the plain document type instead,
    // which the tests check in the saved content types.
    const std::string main =
        macros ? "application/vnd.ms-word.template.macroEnabledTemplate.main+xml"
               : "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
    // The bin default is declared without macros too, but then no .bin part is stored for it to
    // apply to.
    w.add(
        u"[Content_Types].xml"_s,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
        "Extension=\"xml\" "
        "ContentType=\"application/xml\"/><Default Extension=\"bin\" "
        "ContentType=\"application/vnd.ms-office.vbaProject\"/><Override PartName=\"/word/document.xml\" "
        "ContentType=\"" +
            main + "\"/></Types>");
    w.add(u"_rels/.rels"_s,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
          "Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "officeDocument\" Target=\"word/document.xml\"/></Relationships>");
    w.add(u"word/document.xml"_s,
          std::string(
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
              "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>") +
              body + "<w:sectPr/></w:body></w:document>");
    // A macro template differs in three places: the main part's content type above, this
    // relationship and the part it points to. The stored part is plain text and no real macro
    // project, which is enough because the test looks for the part and the references to it, not
    // at its content.
    if (macros) {
        w.add(u"word/_rels/document.xml.rels"_s,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
              "Id=\"rId9\" "
              "Type=\"http://schemas.microsoft.com/office/2006/relationships/vbaProject\" "
              "Target=\"vbaProject.bin\"/></Relationships>");
        w.add(u"word/vbaProject.bin"_s,
              std::string("Sub AutoNew()\nShell \"touch /tmp/kvo-macro-ran\"\nEnd Sub\n"));
    }
    return w.finish();
}

// Hands the path back so that a template can be written and named in one expression. The file is
// flushed and closed when f goes out of scope, so it is complete before anyone else opens it.
QString writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

// One posted record for the master tags. Tags name a column by its display label, not by its field
// name: <合同编号> finds ContractNo.
std::unique_ptr<TClientDataSet> makeWordMaster() {
    auto m = std::make_unique<TClientDataSet>();
    m->FieldDefs()->Add(u"ContractNo"_s, ftString, 30);
    m->FieldDefs()->Add(u"Customer"_s, ftString, 30);
    m->FieldDefs()->Add(u"Amount"_s, ftCurrency);
    m->FieldDefs()->Add(u"Note"_s, ftMemo);
    m->CreateDataSet();
    // Labels are given by position, so this list must keep the order of the field definitions
    // above.
    const char* labels[] = {"合同编号", "客户", "金额", "备注"};
    for (int i = 0; i < 4; ++i)
        m->Fields()->Fields(i)->setDisplayLabel(QString::fromUtf8(labels[i]));
    m->Append();
    m->FieldByName(u"ContractNo"_s)->setAsString(u"HT-007"_s);
    // The value looks like a tag itself. The fill must write it as it is and not take it for a tag
    // to look up.
    m->FieldByName(u"Customer"_s)->setAsString(u"<星笺>"_s);
    m->FieldByName(u"Amount"_s)->setAsFloat(99.5);
    // The line break has to survive as a break in the document: the reading back expects 第二行 on a
    // line of its own.
    m->FieldByName(u"Note"_s)->setAsString(u"第一行\n第二行"_s);
    m->Post();
    return m;
}

// Gives record k the name 手机k and the quantity 10·k, so record 3 reads 手机3 and 30. A count of 0
// gives an open dataset without records. There is deliberately no column labelled 串号错字, the one
// the template asks for.
std::unique_ptr<TClientDataSet> makeWordLines(int count) {
    auto d = std::make_unique<TClientDataSet>();
    d->FieldDefs()->Add(u"ProductName"_s, ftString, 30);
    d->FieldDefs()->Add(u"Qty"_s, ftInteger);
    d->CreateDataSet();
    d->FieldByName(u"ProductName"_s)->setDisplayLabel(u"商品"_s);
    d->FieldByName(u"Qty"_s)->setDisplayLabel(u"数量"_s);
    for (int k = 1; k <= count; ++k) {
        d->Append();
        d->FieldByName(u"ProductName"_s)->setAsString(u"手机%1"_s.arg(k));
        d->FieldByName(u"Qty"_s)->setAsInteger(k * 10);
        d->Post();
    }
    return d;
}

QByteArray jpeg() {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file name from which QImage could tell it.
    image.save(&buffer, "JPEG");
    return buffer.data();
}

// Fills the same template with several record counts, then checks the result three ways: as text,
// as table rows and as the raw parts of the saved package.
TEST(WordPrint, FillsTagsAcrossRunsAndOneTableRowPerRecord) {
    const QString dir = kvo::test::makeTempDir();
    const QString templ = writeFile(dir + u"/合同.dotx"_s, makeDocx(KBody));
    // Four records make the detail row grow, one fills just the row that is there, and none must
    // leave that row in place with its tags emptied.
    for (int count : {4, 1, 0}) {
        SCOPED_TRACE(count);
        auto master = makeWordMaster();
        auto lines = makeWordLines(count);
        QStringList asked;
        TWordPrint print;
        print.setStyleFileName(templ);
        print.setMasterDataset(master.get());
        // The filler asks here for tags that match no column: 照片 gets a picture, while 附件 leaves
        // the bytes empty and so ends up as nothing. The names are collected to check exactly
        // which tags were asked for, and in which order.
        print.setOnGetImageEvent([&](const QString& name, QByteArray& image) {
            asked.append(name);
            if (name == u"照片") image = jpeg();
        });
        print.AddDetailDataset(u"明细"_s, lines.get());
        print.Generate();
        print.SaveAs(dir + u"/out.docx"_s);

        QFile f(dir + u"/out.docx"_s);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray saved = f.readAll();
        // Reads the saved file back through a new document, so the checks see what was stored and
        // not the state the filler holds in memory.
        auto doc = TWordDocument::fromData(saved, u"out.docx"_s);
        const QStringList text = doc->text().split(u'\n');
        EXPECT_EQ(text.value(0), u"合同编号：HT-007 / <星笺>"_s);
        // A picture adds no characters, so 照片： looks as empty here as 附件：; the drawing itself is
        // checked further down. The blanks inside < 金额 > did not keep the tag from being found.
        EXPECT_EQ(text.value(1), u"照片： 附件： 金额：99.5 备注：第一行"_s);
        EXPECT_EQ(text.value(2), u"第二行"_s);
        // 明细.串号错字 is not in the list: its dataset was added, so the unknown column is blanked
        // without asking.
        EXPECT_EQ(asked, (QStringList{u"照片"_s, u"附件"_s, u"付款.金额"_s})); // detail never added
        const auto tables = doc->tables();
        ASSERT_EQ(tables.size(), 1);
        const auto& rows = tables[0];
        // The title and totals rows come on top of the detail rows: 4 records give 6 rows, 1 gives
        // 3, and 0 gives 3 as well because the template row stays.
        ASSERT_EQ(rows.size(), std::max(count, 1) + 2);
        for (int k = 0; k < std::max(count, 1); ++k) {
            // Row 0 holds the titles, so record k + 1 stands in row k + 1: for k = 1 that is 手机2,
            // 20 and an empty cell. The third cell is empty at each count, since its tag names no
            // column.
            const QStringList expected =
                count == 0 ? QStringList{QString(), QString(), QString()}
                           : QStringList{u"手机%1"_s.arg(k + 1), QString::number(10 * (k + 1)), QString()};
            EXPECT_EQ(rows[k + 1], expected) << k;
        }
        // New rows must go in before the totals row, not after it.
        EXPECT_EQ(rows.last().value(0), u"合计"_s);

        TXlsxPackageReader pkg(saved, u"out"_s);
        const std::string main = pkg.read(u"word/document.xml"_s);
        EXPECT_NE(main.find("<w:drawing>"), std::string::npos);
        EXPECT_TRUE(pkg.contains(u"word/media/kvo_image1.jpeg"_s));
        // The tag began in the bold run and ended in the italic one. Its whole value must sit in
        // the bold run, with nothing of the tag left behind it.
        EXPECT_NE(main.find("<w:b/></w:rPr><w:t xml:space=\"preserve\">合同编号：HT-007</w:t>"),
                  std::string::npos)
            << "the tag's text keeps the format of the run it starts in";
        // The detail tag is split over two runs as well, the first of them red. Without records
        // there is no value whose format could be compared.
        if (count > 0) {
            EXPECT_NE(main.find("<w:color w:val=\"FF0000\"/></w:rPr><w:t xml:space=\"preserve\">手机1"),
                      std::string::npos);
        }
        // The template was a .dotx; the saved file must declare itself a document, in keeping with
        // its .docx name.
        EXPECT_NE(pkg.read(u"[Content_Types].xml"_s).find("wordprocessingml.document.main+xml"),
                  std::string::npos);
    }
}

// Checks that the macro part, the relationship to it and the macro content type are all gone.
// Dropping just the part would leave a relationship pointing at nothing. The text check at the end
// shows that the tag was still filled.
TEST(WordPrint, MacroTemplateIsFilledWithoutItsCode) {
    const QString dir = kvo::test::makeTempDir();
    const QString templ =
        writeFile(dir + u"/宏.dotm"_s, makeDocx("<w:p><w:r><w:t>&lt;合同编号&gt;</w:t></w:r></w:p>", true));
    auto master = makeWordMaster();
    TWordPrint print;
    print.setStyleFileName(templ);
    print.setMasterDataset(master.get());
    print.Generate();
    const QByteArray saved = print.Document()->saveData();
    TXlsxPackageReader pkg(saved, u"out"_s);
    EXPECT_FALSE(pkg.contains(u"word/vbaProject.bin"_s));
    EXPECT_EQ(pkg.read(u"word/_rels/document.xml.rels"_s).find("vbaProject"), std::string::npos);
    EXPECT_EQ(pkg.read(u"[Content_Types].xml"_s).find("macroEnabled"), std::string::npos);
    EXPECT_EQ(TWordDocument::fromData(saved, u"out"_s)->text(), u"HT-007"_s);
}

// Values pasted from elsewhere: a detail value holding its own tag's text outside a table ends
// the fill (it used to be found again for ever; the master fill then drops it as a tag naming no
// column), and control characters (a vertical tab is Word's
// pasted line break) become breaks or go, so the saved part stays well-formed XML.
TEST(WordPrint, ValuesHoldingTagsOrControlCharactersLeaveAWellFormedDocument) {
    const QString dir = kvo::test::makeTempDir();
    const QString templ =
        writeFile(dir + u"/备注.dotx"_s, makeDocx("<w:p><w:r><w:t>首件：&lt;明细.商品&gt; 备注：&lt;备注&gt; "
                                                  "客户：&lt;客户&gt;</w:t></w:r></w:p>"));
    auto master = makeWordMaster();
    master->Edit();
    // Expected below: the vertical tab and the form feed each become a break, \r\n becomes a
    // single break, \x01 and \x1f vanish and the tab stays, giving 甲, 乙, 丙丁 tab 戊, 己.
    master->FieldByName(u"Note"_s)->setAsString(u"甲\v乙\r\n丙\x01丁\x1f\t戊\x0c己"_s);
    master->Post();
    auto lines = makeWordLines(2);
    // The helper leaves the dataset on the record it appended last. The edit has to hit the first
    // one, because that is the record whose value a detail tag outside a table shows.
    lines->First();
    lines->Edit();
    lines->FieldByName(u"ProductName"_s)->setAsString(u"型号<明细.商品>X"_s);
    lines->Post();
    TWordPrint print;
    print.setStyleFileName(templ);
    print.setMasterDataset(master.get());
    print.AddDetailDataset(u"明细"_s, lines.get());
    print.Generate();
    const QByteArray saved = print.Document()->saveData();
    TXlsxPackageReader pkg(saved, u"out"_s);
    const std::string main = pkg.read(u"word/document.xml"_s);
    pugi::xml_document parsed;
    EXPECT_TRUE(parsed.load_buffer(main.data(), main.size())) << main;
    // Loading is not proof enough: pugixml accepts a numeric reference to a control character,
    // although XML 1.0 forbids most of them. So no such reference may appear at all.
    EXPECT_EQ(main.find("&#"), std::string::npos) << main;
    EXPECT_EQ(TWordDocument::fromData(saved, u"out"_s)->text(),
              u"首件：型号X 备注：甲\n乙\n丙丁\t戊\n己 客户：<星笺>"_s);
}

TEST(WordPrint, DamagedTemplateIsRefusedWithItsName) {
    const QString dir = kvo::test::makeTempDir();
    // The first four bytes are a zip file's signature, but no archive follows, so the damage shows
    // only when the content is read.
    const QString bad = writeFile(dir + u"/坏.dotx"_s, QByteArray("PK\x03\x04 not really a zip"));
    TWordPrint print;
    print.setStyleFileName(bad);
    try {
        print.Generate();
        // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
        FAIL() << "no error";
    } catch (const EOfficeError& e) {
        EXPECT_TRUE(e.message().contains(u"坏.dotx"_s)) << e.message().toStdString();
    }
}

TEST(WordPrintLibreOffice, LegacyTemplateFillsAndPrintsToPdf) {
    // A missing LibreOffice fails the test rather than skipping it.
    ASSERT_TRUE(TOfficeConvert::isAvailable()) << "LibreOffice is missing: run scripts/setup.sh";
    const QString dir = kvo::test::makeTempDir();
    const QString templ = writeFile(dir + u"/合同.dotx"_s, makeDocx(KBody));
    const QString legacy = dir + u"/合同.dot"_s;
    // The last argument gives LibreOffice the target extension and, after the colon, the export
    // filter, which makes this a binary Word 97 template.
    TOfficeConvert::convert(templ, legacy, u"dot:MS Word 97 Vorlage"_s);
    auto master = makeWordMaster();
    auto lines = makeWordLines(3);
    TWordPrint print;
    print.setStyleFileName(legacy);
    print.setMasterDataset(master.get());
    print.AddDetailDataset(u"明细"_s, lines.get());
    print.Generate();
    // Title row, three records and totals row. The table has to come through the conversion as a
    // real table for the detail row to be repeated.
    ASSERT_EQ(print.Document()->tables().value(0).size(), 5);
    print.ExportPdf(dir + u"/合同.pdf"_s);
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(dir + u"/合同.pdf"_s), QPdfDocument::Error::None);
    EXPECT_EQ(pdf.pageCount(), 1);
    // Narrow columns wrap their texts: compare the shown characters without breaks or blanks.
    QString shown;
    for (QChar ch : pdf.getAllText(0).text())
        if (ch.isLetterOrNumber() || ch.isPunct() || ch.isSymbol()) shown += ch;
    // One sample from each source: a master value, the name and quantity of the last record (3 ·
    // 10 = 30), and the second line of the note.
    for (const QString& s : {u"HT-007"_s, u"手机3"_s, u"30"_s, u"第二行"_s})
        EXPECT_TRUE(shown.contains(s)) << s.toStdString() << " in " << shown.toStdString();
}

} // namespace
