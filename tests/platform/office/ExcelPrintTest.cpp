// The Excel template filler on our own workbooks: templates made here, filled, saved and read
// back natively; one test reads the result through LibreOffice's own csv conversion and one fills
// a legacy .xlt that LibreOffice made from our template.
#include "platform/office/ExcelPrint.h"
#include "platform/data/ClientDataSet.h"
#include "platform/office/ExcelStyle.h"
#include "platform/office/OfficeConvert.h"
#include "platform/office/OfficeError.h"
#include "platform/office/OfficeTemplate.h"
#include "platform/office/SpreadsheetStyles.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "platform/office/XlsxPackage.h"
#include "tests/support/PdfText.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Describes one column of a test dataset. Template markers refer to the label, not to the name,
// which is why both are given.
struct Field {
    const char* name;
    TFieldType type;
    const char* label;
};

// Works in two passes because the fields can be looked up and labelled only after CreateDataSet
// has built them from the definitions. Only strings get a size; other types pass 0.
std::unique_ptr<TClientDataSet> makeDataSet(std::initializer_list<Field> fields) {
    auto ds = std::make_unique<TClientDataSet>();
    for (const Field& f : fields)
        ds->FieldDefs()->Add(QString::fromUtf8(f.name), f.type, f.type == ftString ? 60 : 0);
    ds->CreateDataSet();
    for (const Field& f : fields)
        ds->FieldByName(QString::fromUtf8(f.name))->setDisplayLabel(QString::fromUtf8(f.label));
    return ds;
}

// One record with awkward values: a number-like text with leading zeros, a text that looks like a
// formula, and a maker whose value is spelled like its own marker.
std::unique_ptr<TClientDataSet> makeMaster() {
    auto m = makeDataSet({{"SerialNo", ftString, "单号"},
                          {"BillDate", ftDate, "日期"},
                          {"Note", ftMemo, "备注"},
                          {"Maker", ftString, "制单人"},
                          {"Total", ftCurrency, "总金额"}});
    m->Append();
    m->FieldByName(u"SerialNo"_s)->setAsString(u"0012"_s);
    m->FieldByName(u"BillDate"_s)->setAsDate(QDate(2024, 3, 5));
    m->FieldByName(u"Note"_s)->setAsString(u"=1+1"_s);
    m->FieldByName(u"Maker"_s)->setAsString(u"<制单人>"_s);
    m->FieldByName(u"Total"_s)->setAsFloat(1234.5);
    m->Post();
    return m;
}

// Values follow from the record number, so tests can work them out again: record 2 has code
// 000862, product 手机2 and amount 200. A count of 0 gives an open dataset without records.
std::unique_ptr<TClientDataSet> makeLines(int count) {
    auto d = makeDataSet({{"Seq", ftInteger, "序号"},
                          {"UniqueCode", ftString, "串号"},
                          {"ProductName", ftString, "商品"},
                          {"Amount", ftFloat, "金额"}});
    for (int k = 1; k <= count; ++k) {
        d->Append();
        d->FieldByName(u"Seq"_s)->setAsInteger(k);
        d->FieldByName(u"UniqueCode"_s)->setAsString(u"00086%1"_s.arg(k));
        d->FieldByName(u"ProductName"_s)->setAsString(u"手机%1"_s.arg(k));
        d->FieldByName(u"Amount"_s)->setAsFloat(100.0 * k);
        d->Post();
    }
    return d;
}

// A bill template: master markers above and below a detail row, a merge in the detail row, a
// thin row and a total below it, a marker of a detail that is never added, and a bad label.
QString makeTemplate(const QString& dir, const QString& name = u"采购入库单.xltx"_s) {
    TSpreadsheetWorkbook book;
    TSpreadsheetSheet& s = book.sheet(0);
    s.setText(1, 1, u"采购入库单"_s);
    s.addMergedRange(TSpreadsheetRange::parse(u"A1:F1"));
    s.setText(2, 1, u"单号："_s);
    s.setText(2, 2, u"<单号>"_s);
    s.setText(2, 3, u"日期："_s);
    s.setText(2, 4, u"<日期>"_s);
    s.setText(3, 1, u"备注："_s);
    s.setText(3, 2, u"<备注>"_s);
    s.setText(3, 4, u"< 单号>"_s); // a blank inside: no such label
    s.setText(5, 1, u"序号"_s);
    s.setText(6, 1, u"<明细.序号>"_s);
    s.setText(6, 2, u"<明细.串号>"_s);
    s.setText(6, 3, u"<明细.商品>"_s);
    // The merge covers the product cell and the empty cell beside it, so column D stays blank in
    // the filled rows.
    s.addMergedRange(TSpreadsheetRange::parse(u"C6:D6"));
    s.setText(6, 5, u"<明细.金额>"_s);
    // The detail is known but the label is not, which must give the error text rather than an
    // empty cell.
    s.setText(6, 6, u"<明细.不存在>"_s);
    s.setRowHeight(7, 5);
    s.setText(8, 4, u"合计"_s);
    // The range reaches into the thin row 7, so rows inserted after row 6 fall inside it and the
    // sum grows with them. The last argument is the stored result that goes into the file with the
    // formula.
    s.setFormula(8, 5, u"SUM(E6:E7)"_s, 0.0);
    s.setText(9, 1, u"<制单人>"_s);
    s.setText(9, 2, u"<支付.金额>"_s);
    s.setText(10, 1, u"<总金额>"_s);
    const QString path = dir + u'/' + name;
    book.save(path);
    return path;
}

// Keeps the reopened workbook alive; the reference from sheet() is valid only as long as this
// object is.
struct Filled {
    std::unique_ptr<TSpreadsheetWorkbook> book;
    TSpreadsheetSheet& sheet() { return book->sheet(0); }
};

// Runs the whole path from template to saved file and opens that file again, so the tests see what
// was really written and not the state in memory.
Filled fill(const QString& templ, int lines, const QString& saveAs) {
    auto master = makeMaster();
    auto detail = makeLines(lines);
    TExcelPrint print;
    print.setStyleFileName(templ);
    // The filler gets plain pointers. Both datasets are declared before it and so are destroyed
    // after it.
    print.setMasterDataset(master.get());
    // This name is the part before the dot in markers such as <明细.序号>.
    print.AddDetailDataset(u"明细"_s, detail.get());
    print.Generate();
    print.SaveAs(saveAs);
    return {TSpreadsheetWorkbook::open(saveAs)};
}

TEST(ExcelPrint, FillsMasterAndDetailRowsAndMovesWhatLiesBelow) {
    const QString dir = kvo::test::makeTempDir();
    const QString templ = makeTemplate(dir);
    const struct {
        // The template row takes the first record itself, so three records insert two rows, while
        // one record or none inserts nothing.
        int lines;
        int shift; // rows inserted below the template row
    } cases[] = {{3, 2}, {1, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        Filled f = fill(templ, c.lines, dir + u"/out%1.xlsx"_s.arg(c.lines));
        TSpreadsheetSheet& s = f.sheet();
        EXPECT_EQ(s.value(2, 2), QVariant(u"0012"_s)); // text keeps its zeros
        EXPECT_EQ(s.value(2, 4), QVariant(QDate(2024, 3, 5)));
        EXPECT_EQ(s.value(3, 2), QVariant(u"=1+1"_s));
        // The text beginning with an equals sign must arrive as text and not turn into a formula.
        EXPECT_TRUE(s.formula(3, 2).isEmpty());
        EXPECT_EQ(s.text(3, 4), u"定义错误!"_s);
        EXPECT_EQ(f.book->styles().style(s.style(3, 4)).fontColor, QColor(255, 0, 0));
        // With no records the template row stays, so one row is still checked: its known markers
        // are emptied, while the unknown one shows the error text.
        for (int k = 0; k < std::max(c.lines, 1); ++k) {
            const int r = 6 + k;
            if (c.lines == 0) {
                EXPECT_EQ(s.cellType(r, 1), TSpreadsheetCellType::Empty);
                EXPECT_EQ(s.cellType(r, 2), TSpreadsheetCellType::Empty);
            } else {
                // Numbers come back from the workbook as doubles, even where the field was an
                // integer.
                EXPECT_EQ(s.value(r, 1), QVariant(double(k + 1)));
                EXPECT_EQ(s.value(r, 2), QVariant(u"00086%1"_s.arg(k + 1)));
                EXPECT_EQ(s.value(r, 3), QVariant(u"手机%1"_s.arg(k + 1)));
                EXPECT_EQ(s.value(r, 5), QVariant(100.0 * (k + 1)));
            }
            EXPECT_EQ(s.text(r, 6), u"定义错误!"_s);
            // Inserted rows must carry the merge of the template row too, each over its own
            // columns C and D.
            EXPECT_EQ(s.mergedRangeAt(r, 3), (TSpreadsheetRange{r, 3, r, 4}));
        }
        // The total stood in row 8 of the template. Three records move it to row 10, and its range
        // from E6:E7 to E6:E9.
        const int total = 8 + c.shift;
        EXPECT_EQ(s.text(total, 4), u"合计"_s);
        EXPECT_EQ(s.formula(total, 5), u"SUM(E6:E%1)"_s.arg(7 + c.shift));
        // The template's stored result (0 over the empty marker row) is not kept: a program
        // computes the total when it opens the file.
        EXPECT_EQ(s.cellType(total, 5), TSpreadsheetCellType::Empty);
        // The height must travel with the thin row instead of staying at row 7, which now holds a
        // record.
        EXPECT_DOUBLE_EQ(s.rowHeight(7 + c.shift), 5);
        EXPECT_EQ(s.value(9 + c.shift, 1), QVariant(u"<制单人>"_s)); // written once, not taken again
        EXPECT_EQ(s.text(9 + c.shift, 2), u"定义错误!"_s);           // detail never added
        EXPECT_EQ(s.value(10 + c.shift, 1), QVariant(1234.5));
        // The title lies above the inserted rows, so its merge keeps its place; asking for column
        // 2 finds it from inside the range.
        EXPECT_EQ(s.mergedRangeAt(1, 2), TSpreadsheetRange::parse(u"A1:F1"));
    }
}

TEST(ExcelPrint, MarkerMatchingIgnoresCaseButNotBlanks) {
    const QString dir = kvo::test::makeTempDir();
    TSpreadsheetWorkbook book;
    TSpreadsheetSheet& s = book.sheet(0);
    s.setText(1, 1, u"<Imei>"_s); // A1 is searched last, but searched
    // The blank before the closing bracket makes this another label, so it ends as a definition
    // error even though the case of the letters would not matter.
    s.setText(2, 1, u"<imei >"_s);
    s.setText(3, 1, u"x<IMEI>"_s); // other text around: no marker
    s.setText(4, 1, u"<明细.imei>"_s);
    book.save(dir + u"/t.xltx"_s);
    auto master = makeDataSet({{"Code", ftString, "IMEI"}});
    master->Append();
    master->FieldByName(u"Code"_s)->setAsString(u"8612"_s);
    master->Post();
    // Left without records on purpose: the label is then known but has no value to show.
    auto lines = makeDataSet({{"Code", ftString, "IMEI"}});
    TExcelPrint print;
    print.setStyleFileName(dir + u"/t.xltx"_s);
    print.setMasterDataset(master.get());
    print.AddDetailDataset(u"明细"_s, lines.get());
    print.Generate();
    // Reads the filled workbook straight from the filler, as nothing is saved in this test.
    TSpreadsheetSheet& out = print.Workbook()->sheet(0);
    EXPECT_EQ(out.text(1, 1), u"8612"_s);
    EXPECT_EQ(out.text(2, 1), u"定义错误!"_s);
    EXPECT_EQ(out.text(3, 1), u"x<IMEI>"_s);
    EXPECT_EQ(out.cellType(4, 1), TSpreadsheetCellType::Empty); // known label, no records
}

TEST(ExcelPrint, MacroTemplateIsFilledWithoutItsCode) {
    const QString dir = kvo::test::makeTempDir();
    // An .xltm: our template with a macro project added as Excel stores one.
    TSpreadsheetWorkbook plain;
    plain.sheet(0).setText(1, 1, u"<单号>"_s);
    // Asks for the template form, whose content type the replacement below looks for.
    const QByteArray data = plain.saveXlsxData(true);
    TXlsxPackageReader in(data, u"t"_s);
    TXlsxPackageWriter w(1);
    for (const QString& name : in.names()) {
        std::string part = in.read(name);
        if (name == u"[Content_Types].xml") {
            const std::string from = "spreadsheetml.template.main+xml";
            // The type is changed in two steps: its distinctive end becomes a short placeholder,
            // then the whole type with that placeholder becomes the macro-enabled one. If the text
            // were not found, replace would throw, so a changed writer cannot turn this silently
            // into a test of a plain template.
            part.replace(part.find(from), from.size(), "dummy");
            part.replace(part.find("application/vnd.openxmlformats-officedocument.dummy"),
                         std::string("application/vnd.openxmlformats-officedocument.dummy").size(),
                         "application/vnd.ms-excel.template.macroEnabled.main+xml");
            part.insert(part.find("</Types>"), "<Default Extension=\"bin\" "
                                               "ContentType=\"application/vnd.ms-office.vbaProject\"/>");
        } else if (name == u"xl/_rels/workbook.xml.rels") {
            // The workbook part must point to the macro project, or the added file would be a
            // stray part that nothing refers to. The id has to be unique among the relationships
            // here.
            part.insert(part.find("</Relationships>"),
                        "<Relationship Id=\"rId99\" "
                        "Type=\"http://schemas.microsoft.com/office/2006/relationships/vbaProject\" "
                        "Target=\"vbaProject.bin\"/>");
        }
        // Parts other than the two edited above are copied through unchanged.
        w.add(name, std::move(part));
    }
    // Plain text takes the place of a real macro project; the test asks only whether the part is
    // carried over.
    w.add(u"xl/vbaProject.bin"_s, std::string("Attribute VB_Name = \"ThisWorkbook\"\nSub Workbook_Open()\n"));
    QFile f(dir + u"/宏.xltm"_s);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(w.finish());
    // Closing writes out buffered data, so the filler finds a complete file.
    f.close();

    auto master = makeMaster();
    TExcelPrint print;
    print.setStyleFileName(f.fileName());
    print.setMasterDataset(master.get());
    print.Generate();
    print.SaveAs(dir + u"/out.xlsx"_s);
    QFile out(dir + u"/out.xlsx"_s);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    TXlsxPackageReader pkg(out.readAll(), u"out"_s);
    // The code must go along with both references to it. A relationship left behind would point to
    // a part that is no longer in the package, and a macro-enabled type would not fit an .xlsx.
    EXPECT_FALSE(pkg.contains(u"xl/vbaProject.bin"_s));
    EXPECT_EQ(pkg.read(u"xl/_rels/workbook.xml.rels"_s).find("vbaProject"), std::string::npos);
    EXPECT_EQ(pkg.read(u"[Content_Types].xml"_s).find("macroEnabled"), std::string::npos);
    EXPECT_EQ(TSpreadsheetWorkbook::open(out.fileName())->sheet(0).text(1, 1), u"0012"_s);
}

TEST(ExcelPrint, MissingTemplateAndUnsafeNamesAreRefused) {
    TExcelPrint print;
    // Setting the name does not fail; the missing file is reported by Generate, and the message
    // has to name it.
    print.setStyleFileName(kvo::test::makeTempDir() + u"/没有.xlt"_s);
    try {
        print.Generate();
        FAIL() << "no error";
    } catch (const EOfficeError& e) {
        EXPECT_TRUE(e.message().contains(u"没有.xlt"_s)) << e.message().toStdString();
    }
    // Folders are cut off with either kind of slash, a leading dot is removed, and characters such
    // as a tab or a colon are dropped while the rest of the name stays.
    const struct {
        const char* given;
        const char* safe;
    } names[] = {{"采购入库单.xlt", "采购入库单.xlt"},
                 {"../../etc/passwd", "passwd"},
                 {"..\\..\\a.dot", "a.dot"},
                 {".hidden.xlt", "hidden.xlt"},
                 {"a\tb:c.xlt", "abc.xlt"}};
    for (const auto& n : names)
        EXPECT_EQ(SafeOfficeFileName(QString::fromUtf8(n.given)), QString::fromUtf8(n.safe)) << n.given;
    // Nothing usable is left of these names, so they raise an error instead of giving an empty
    // name or a folder.
    for (const char* bad : {"..", "/", "a/..", "  "})
        EXPECT_THROW(SafeOfficeFileName(QString::fromUtf8(bad)), EOfficeError) << bad;
}

// LibreOffice: reads our filled result through its own csv conversion, and makes a legacy .xlt
// of our template that must fill the same (converted once, then reused).
TEST(ExcelPrintLibreOffice, FilledWorkbookReadsBackAndLegacyTemplateFillsTheSame) {
    // A missing LibreOffice fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    ASSERT_TRUE(TOfficeConvert::isAvailable()) << "LibreOffice is missing: run scripts/setup.sh";
    const QString dir = kvo::test::makeTempDir();
    const QString templ = makeTemplate(dir);
    const QString legacy = dir + u"/采购入库单.xlt"_s;
    TOfficeConvert::convert(templ, legacy, u"xlt:MS Excel 97 Vorlage/Template"_s);
    QFile lf(legacy);
    ASSERT_TRUE(lf.open(QIODevice::ReadOnly));
    // These bytes open the container format of the old Office files, which shows that the
    // conversion did not just write a newer format under the .xlt name.
    ASSERT_TRUE(lf.read(8).startsWith(QByteArray::fromHex("d0cf11e0")));
    lf.close();

    // Filling the legacy template also leaves a converted copy beside it, which the reuse check
    // below depends on.
    Filled f = fill(legacy, 3, dir + u"/legacy.xlsx"_s);
    TSpreadsheetSheet& s = f.sheet();
    EXPECT_EQ(s.value(2, 2), QVariant(u"0012"_s));
    // Row 8 is the third record, as records start in row 6, so its amount is 300.
    EXPECT_EQ(s.value(8, 5), QVariant(300.0));
    EXPECT_EQ(s.value(8, 3), QVariant(u"手机3"_s));
    EXPECT_EQ(s.formula(10, 5), u"SUM(E6:E9)"_s);
    EXPECT_EQ(s.mergedRangeAt(8, 3), TSpreadsheetRange::parse(u"C8:D8"));
    // The copy is a hidden file named after the whole template name, with .xlsx added after .xlt.
    const QString copy = dir + u"/.采购入库单.xlt.xlsx"_s;
    ASSERT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(NativeOfficeTemplate(legacy, TOfficeTemplateKind::Excel), copy); // reused, no new run

    // LibreOffice computes the total itself when it reads the filled workbook.
    TOfficeConvert::convert(dir + u"/legacy.xlsx"_s, dir + u"/legacy.csv"_s,
                            u"csv:Text - txt - csv (StarCalc):44,34,76"_s);
    QFile csv(dir + u"/legacy.csv"_s);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n');
    ASSERT_GE(lines.size(), 12);
    // The list counts from 0, so index 1 is sheet row 2. The serial number must keep its zeros in
    // the csv as well.
    EXPECT_TRUE(lines[1].startsWith(u"单号：,0012,日期：,2024-03-05"_s)) << lines[1].toStdString();
    // Sheet row 7 holds the second record. The empty field before 200 is column D, covered by the
    // merge.
    EXPECT_TRUE(lines[6].startsWith(u"2,000862,手机2,,200,定义错误!"_s)) << lines[6].toStdString();
    // The total is 100 + 200 + 300. The filled file stores no result for it, so the number has to
    // come from LibreOffice's own calculation.
    EXPECT_TRUE(lines[9].startsWith(u",,,合计,600"_s)) << lines[9].toStdString();
    EXPECT_TRUE(lines[10].startsWith(u"<制单人>,定义错误!"_s)) << lines[10].toStdString();

    // A user's LibreOffice, with its default settings (which never recalculate a file on
    // loading), shows the total too.
    const QString profile = dir + u"/profile"_s;
    QProcess office;
    office.setProgram(TOfficeConvert::program());
    // A fresh profile folder brings the default settings and keeps this run apart from the profile
    // of whoever runs the tests.
    office.setArguments({u"-env:UserInstallation="_s + QUrl::fromLocalFile(profile).toString(),
                         u"--headless"_s, u"--norestore"_s, u"--convert-to"_s,
                         u"csv:Text - txt - csv (StarCalc):44,34,76"_s, u"--outdir"_s, dir + u"/user"_s,
                         dir + u"/legacy.xlsx"_s});
    office.start();
    ASSERT_TRUE(office.waitForFinished(120000));
    QFile user(dir + u"/user/legacy.csv"_s);
    ASSERT_TRUE(user.open(QIODevice::ReadOnly)) << office.readAllStandardError().toStdString();
    // Split into lines as before, so index 9 is again sheet row 10 with the total.
    const QStringList shown = QString::fromUtf8(user.readAll()).split(u'\n');
    ASSERT_GE(shown.size(), 10);
    EXPECT_TRUE(shown[9].startsWith(u",,,合计,600"_s)) << shown[9].toStdString();
}

// A filled row is as tall as the lines LibreOffice prints its texts in, whatever they are made of:
// digits and CJK characters just within or beyond a column, a number, a mixed product name, words
// broken between them, a text of two paragraphs. The sheet prints on A4.
TEST(ExcelPrintLibreOffice, ARowIsAsTallAsTheLinesLibreOfficePrintsItsTextIn) {
    ASSERT_TRUE(TOfficeConvert::isAvailable()) << "LibreOffice is missing: run scripts/setup.sh";
    const QString dir = kvo::test::makeTempDir();
    const double widths[] = {30, 20, 12};
    // The cases come in pairs around the limit: in the column of width 30, 29 digits stay on one
    // line and 31 need two; 18 CJK characters fit and 20 do not.
    const struct {
        int column; // of widths
        QString text;
        // The number of lines expected both in the printed PDF and in the height of the row.
        int lines;
    } cases[] = {
        {0, QString(29, u'1'), 1},
        {0, QString(31, u'2'), 2},
        {0, QString(18, QChar(0x6C49)), 1},
        {0, QString(20, QChar(0x5B57)), 2},
        {1, u"LSCK0001-261216-0001"_s, 1},
        {0, u"苹果iPhone 15 Pro黑色钛金属(512G)"_s, 1},
        {0, u"苹果iPhone 15 Pro MagSafe硅胶保护壳风暴蓝"_s, 2},
        {2, u"Redmi Note 13 Pro 子夜黑"_s, 2},
        {2, u"AirPods AirPods AirPods"_s, 3},
        {0, u"首批到货\n含赠品"_s, 2},
    };
    TSpreadsheetWorkbook book;
    TSpreadsheetSheet& s = book.sheet(0);
    // Wrapping has to be on in the template cells, since otherwise a long text would stay on one
    // line however narrow its column.
    const int wrap = book.styles().add(
        {.border = TBorderLine::Thin, .verticalAlignment = TVerticalAlignment::Center, .wrapText = true});
    auto lines = makeDataSet({{"W30", ftString, "宽"}, {"W20", ftString, "中"}, {"W12", ftString, "窄"}});
    for (int c = 0; c < 3; ++c) {
        s.setColumnWidth(c + 1, widths[c]);
        // Markers are built from the labels of the dataset, so the two cannot drift apart. Fields
        // count from 0 and sheet columns from 1.
        s.setText(1, c + 1, u"<明细.%1>"_s.arg(lines->Fields()->Fields(c)->DisplayLabel()), wrap);
    }
    // The template row starts at the height of one line, so a taller row can only come from the
    // filling.
    s.setRowHeight(1, TExcelStyle::OneLineRowHeight());
    const QString templ = dir + u"/宽窄.xltx"_s;
    book.save(templ);
    for (const auto& k : cases) {
        lines->Append();
        // Only one column is set in each record, so the height of its row depends on that single
        // text.
        lines->Fields()->Fields(k.column)->setAsString(k.text);
        lines->Post();
    }
    TExcelPrint print;
    // No master dataset is set here; the template has detail markers alone.
    print.setStyleFileName(templ);
    print.AddDetailDataset(u"明细"_s, lines.get());
    print.Generate();
    const QString pdf = dir + u"/宽窄.pdf"_s;
    print.ExportPdf(pdf);
    QPdfDocument shown;
    ASSERT_EQ(shown.load(pdf), QPdfDocument::Error::None);
    // A4 is 210 by 297 mm, which at 72 points to the inch gives about 595.3 by 841.9 points.
    EXPECT_NEAR(shown.pagePointSize(0).width(), 595.3, 1.0);
    EXPECT_NEAR(shown.pagePointSize(0).height(), 841.9, 1.0);
    // The first record takes the template row 1 and the others follow in order, so rows and cases
    // advance together.
    int row = 1;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text.toStdString());
        QString printed = k.text;
        // The paragraph break shows up in print as a new line and not as a character, so it is
        // taken out of the text to look for.
        printed.remove(u'\n');
        // A list with exactly one entry: the text is found once, broken into the expected number
        // of lines.
        EXPECT_EQ(kvo::test::PrintedLines(shown, printed), QList<int>{k.lines});
        // One line keeps the standard row height. More lines take the line height times their
        // number plus 2, so three lines give 3 * LineHeight() + 2.
        EXPECT_DOUBLE_EQ(print.Workbook()->sheet(0).rowHeight(row++),
                         k.lines == 1 ? TExcelStyle::OneLineRowHeight()
                                      : k.lines * TExcelStyle::LineHeight() + 2);
    }
}

} // namespace
