/*
 * Tests whole workbooks by writing, saving and reading them back, and by opening prepared files.
 * Four things are covered: values keep their type, shown text and style; saving a changed file
 * leaves untouched parts alone; the import turns a sheet into titles and text rows; and broken
 * input ends in an EOfficeError. Many tests go through bytes in memory with saveXlsxData and
 * fromXlsxData, and look into single parts of the package where the workbook's own reading would
 * not show a difference.
 */
#include "ExportSheet.h"

#include "platform/office/OfficeConvert.h"
#include "platform/office/OfficeError.h"
#include "platform/office/SpreadsheetImport.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "platform/office/XlsxPackage.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

QString workbookDataFile(const QString& name) {
    return kvo::test::projectTestDataDir(u"platform/office"_s) + u'/' + name;
}

// An absent part reads as an empty string, so comparing with std::string() shows that a part is
// gone.
std::string part(const QByteArray& xlsx, const char* name) {
    TXlsxPackageReader pkg(xlsx, u"t.xlsx"_s);
    return pkg.contains(QString::fromLatin1(name)) ? pkg.read(QString::fromLatin1(name)) : std::string();
}

// A file that cannot be opened gives an empty array and reports nothing here.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What one cell should yield: its typed value and the text it shows. A null value with a text
// describes an error cell, a null value with an empty text a blank one.
struct Expect {
    int row, column;
    QVariant value;
    const char* text;
};

void expectCells(TSpreadsheetSheet& s, std::initializer_list<Expect> cases) {
    for (const Expect& e : cases) {
        const QVariant v = s.value(e.row, e.column);
        // The type is compared on its own because QVariant treats numbers of different types as
        // equal: an int 2 would pass for the expected double 2.0. The cell name in the message
        // tells which entry of the list failed.
        EXPECT_EQ(v.typeId(), e.value.typeId()) << SpreadsheetCellName(e.row, e.column).toStdString();
        EXPECT_EQ(v, e.value) << SpreadsheetCellName(e.row, e.column).toStdString();
        EXPECT_EQ(s.text(e.row, e.column), QString::fromUtf8(e.text))
            << SpreadsheetCellName(e.row, e.column).toStdString();
    }
}

TEST(SpreadsheetWorkbook, ExportSheetReadsBackWithValuesTypesAndLooks) {
    const QString path = kvo::test::makeTempDir() + u"/导出.xlsx"_s;
    {
        // The writing workbook is gone before the file is opened, so what is checked below can
        // come only from the saved file.
        TSpreadsheetWorkbook book;
        BuildExportSheet(book);
        book.save(path);
    }
    auto book = TSpreadsheetWorkbook::open(path);
    ASSERT_EQ(book->sheetCount(), 1);
    TSpreadsheetSheet& s = book->sheet(0);
    // Long digit strings and codes with leading zeros must stay text: as a number, 0012 would lose
    // its zeros. Dates and Booleans come back as their own types although the file stores them as
    // numbers. The totals are formulas with a cached result: 12999.5 - 0.25 + 1234567.891 =
    // 1247567.141, shown rounded to two decimals.
    expectCells(s, {
                       {1, 1, u"商品名称"_s, "商品名称"},
                       {2, 1, u"华为 Mate 60"_s, "华为 Mate 60"},
                       {2, 2, 2.0, "2"},
                       {2, 3, 12999.5, "12,999.50"},
                       {2, 4, QDate(2024, 2, 29), "2024-02-29"},
                       {2, 5, QDateTime(QDate(2024, 3, 1), QTime(9, 30, 15)), "2024-03-01 09:30:15"},
                       {2, 6, true, "TRUE"},
                       {2, 7, u"860012345678901"_s, "860012345678901"},
                       {3, 1, u"=1+1"_s, "=1+1"},
                       {3, 3, -0.25, "-0.25"},
                       {3, 6, false, "FALSE"},
                       {3, 7, u"0012"_s, "0012"},
                       {4, 1, u"  两端空格 "_s, "  两端空格 "},
                       {4, 3, 1234567.891, "1,234,567.89"},
                       {5, 1, u"合计"_s, "合计"},
                       {5, 2, 13.0, "13"},
                       {5, 3, 1247567.141, "1,247,567.14"},
                   });
    EXPECT_EQ(s.formula(5, 2), u"SUM(B2:B4)"_s);
    EXPECT_EQ(s.formula(5, 3), u"SUM(C2:C4)"_s);
    // A3 holds the text "=1+1", so there is no formula to report.
    EXPECT_EQ(s.formula(3, 1), QString());
    EXPECT_EQ(s.usedRange(), (TSpreadsheetRange{1, 1, 5, 7}));
    EXPECT_EQ(s.frozenRows(), 1);
    EXPECT_EQ(s.frozenColumns(), 0);
    EXPECT_GE(s.columnWidth(1), 12.0); // "华为 Mate 60" is wider than the default
    EXPECT_GT(s.columnWidth(7), s.columnWidth(2));

    // style() on a cell gives an index into the workbook's style table; the properties have to be
    // looked up there.
    const TSpreadsheetStyle title = book->styles().style(s.style(1, 1));
    EXPECT_EQ(title.fillColor, QColor(225, 255, 255));
    EXPECT_EQ(title.border, TBorderLine::Thin);
    EXPECT_EQ(title.bold, true);
    EXPECT_EQ(title.horizontalAlignment, THorizontalAlignment::Center);
    const TSpreadsheetStyle total = book->styles().style(s.style(5, 3));
    EXPECT_EQ(total.fillColor, QColor(255, 255, 193));
    EXPECT_EQ(total.numberFormat, u"#,##0.00"_s);
    EXPECT_EQ(book->styles().style(s.style(3, 2)).border, TBorderLine::Thin);
}

TEST(SpreadsheetWorkbook, TextIsNeverWrittenAsAFormula) {
    // Besides formula lookalikes, the list has texts the file format cannot hold as they are.
    // _x0041_ is the format's own escape for the letter A, so a literal one must be escaped itself
    // or it would read back as aAb. XML does not allow the character 0x01 at all, and the markup
    // must not be taken for tags.
    const QStringList texts = {u"=1+1"_s,         u"=HYPERLINK(\"http://x\",\"y\")"_s,
                               u"+1"_s,           u"@SUM(A1)"_s,
                               u"a_x0041_b"_s,    u"行一\n行二"_s,
                               u"控制\x01字符"_s, u"<b>&amp;</b>"_s};
    TSpreadsheetWorkbook book;
    for (int i = 0; i < texts.size(); ++i)
        book.sheet(0).setText(i + 1, 1, texts[i]);
    const QByteArray data = book.saveXlsxData();
    const std::string sheet = part(data, "xl/worksheets/sheet1.xml");
    // A formula is stored in an <f> element, so its absence shows that no text became one. This is
    // checked in the XML, before the reader could hide a difference.
    EXPECT_EQ(sheet.find("<f"), std::string::npos) << sheet;
    auto again = TSpreadsheetWorkbook::fromXlsxData(data);
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(again->sheet(0).cellType(i + 1, 1), TSpreadsheetCellType::Text);
        EXPECT_EQ(again->sheet(0).value(i + 1, 1), QVariant(texts[i]));
        EXPECT_EQ(again->sheet(0).formula(i + 1, 1), QString());
    }
}

TEST(SpreadsheetWorkbook, ReadsHandmadeConstructs) {
    auto book = TSpreadsheetWorkbook::open(workbookDataFile(u"handmade.xlsx"_s));
    EXPECT_EQ(book->sheetNames(), (QStringList{u"商品"_s, u"明细"_s}));
    EXPECT_FALSE(book->date1904());
    EXPECT_EQ(book->activeSheetIndex(), 0);
    TSpreadsheetSheet& s = book->sheet(0);
    // The number format decides the type of a numeric cell: the same kind of stored number becomes
    // a QDate, a QDateTime, a QTime or a double. An error cell has no value but still shows its
    // error text.
    expectCells(s, {
                       {1, 1, u"名称"_s, "名称"},
                       {1, 3, u"日期"_s, "日期"},
                       {2, 1, u"华为 Mate 60"_s, "华为 Mate 60"}, // rich text, phonetic left out
                       {2, 2, 1234.5, "1,234.50"},
                       {2, 3, QDate(2024, 2, 29), "2024/2/29"},
                       {2, 4, 2469.0, "2469"},
                       {2, 5, u"华为 Mate 60!"_s, "华为 Mate 60!"},
                       {3, 1, u"  前后空格  "_s, "  前后空格  "},
                       {3, 3, QDate(2024, 1, 1), "2024年1月1日"},
                       {3, 5, true, "TRUE"},
                       {4, 1, u"a\rb"_s, "a\rb"},
                       {4, 2, 0.125, "12.50%"},
                       {4, 3, QDateTime(QDate(2024, 1, 1), QTime(18, 0)), "2024/1/1 18:00"},
                       {4, 4, QVariant(), "#DIV/0!"},
                       {4, 5, QTime(12, 0), "12:00:00"},
                       {5, 1, u"无引用"_s, "无引用"},
                       {5, 2, 2.0, "2"},
                       {5, 3, QDate(2024, 1, 1), "2024年1月1日"},
                       {5, 4, -0.0625, "-6.3%"},
                       {5, 5, false, "FALSE"},
                       {6, 1, QVariant(), ""},
                       {9, 6, u"a<b&c"_s, "a<b&c"},
                   });
    EXPECT_EQ(s.formula(2, 4), u"B2*2"_s);
    EXPECT_TRUE(s.cell(3, 4)->hasFormula()); // shares D2's formula
    // plainText leaves the cell's display format aside: 1,234.50 becomes 1234.5 and 2024/2/29
    // becomes 2024-02-29. An error gives an empty string here, unlike text(), which shows #DIV/0!.
    EXPECT_EQ(s.plainText(2, 2), u"1234.5"_s);
    EXPECT_EQ(s.plainText(2, 3), u"2024-02-29"_s);
    EXPECT_EQ(s.plainText(4, 3), u"2024-01-01 18:00:00"_s);
    EXPECT_EQ(s.plainText(4, 4), QString());
    EXPECT_EQ(s.usedRange(), (TSpreadsheetRange{1, 1, 9, 6}));
    EXPECT_EQ(s.mergedRanges(), QList<TSpreadsheetRange>{TSpreadsheetRange::parse(u"A7:C7")});
    EXPECT_EQ(s.mergedRangeAt(7, 2), TSpreadsheetRange::parse(u"A7:C7"));
    EXPECT_DOUBLE_EQ(s.columnWidth(2), 18.5);
    // A width of 0 is a real setting and must not be replaced by the default width.
    EXPECT_DOUBLE_EQ(s.columnWidth(4), 0);
    EXPECT_DOUBLE_EQ(s.rowHeight(1), 24);
    const TSpreadsheetStyle price = book->styles().style(s.style(2, 2));
    EXPECT_EQ(price.bold, true);
    EXPECT_EQ(price.fontColor, QColor(255, 0, 0));
    EXPECT_EQ(price.fillColor, QColor(255, 255, 193));
    // Looking up a sheet by name gives nullptr for an unknown one. The ASSERT stops the test
    // before the pointer is used.
    ASSERT_NE(book->sheet(u"明细"_s), nullptr);
    EXPECT_EQ(book->sheet(u"明细"_s)->text(1, 1), u"第二页"_s);
    EXPECT_EQ(book->sheet(u"无此页"_s), nullptr);
}

TEST(SpreadsheetWorkbook, Reads1904Dates) {
    auto book = TSpreadsheetWorkbook::open(workbookDataFile(u"handmade1904.xlsx"_s));
    EXPECT_TRUE(book->date1904());
    EXPECT_EQ(book->activeSheetIndex(), 1);
    // Serial 45351 counts from 1904-01-01 here. Read in the 1900 system it would be 2024-02-29,
    // 1462 days earlier.
    EXPECT_EQ(book->sheet(0).value(2, 3), QVariant(QDate(1904, 1, 1).addDays(45351)));
    // Written into a 1904 workbook, a date keeps its day.
    book->sheet(0).setDate(10, 1, QDate(2024, 2, 29));
    // The date must be written with the workbook's own date system, then read back with the same
    // one; mixing the two would shift it by 1462 days.
    auto again = TSpreadsheetWorkbook::fromXlsxData(book->saveXlsxData());
    EXPECT_EQ(again->sheet(0).value(10, 1), QVariant(QDate(2024, 2, 29)));
}

TEST(SpreadsheetWorkbook, ReadsAWorkbookWrittenByLibreOffice) {
    auto book = TSpreadsheetWorkbook::open(workbookDataFile(u"libreoffice.xlsx"_s));
    TSpreadsheetSheet& s = book->sheet(0);
    EXPECT_EQ(s.name(), u"导入"_s);
    // Values from another producer go through the same checks. The text "=1+1" must stay text here
    // too, and dates are recognised by their number format.
    expectCells(s, {
                       {1, 1, u"商品名称"_s, "商品名称"},
                       {2, 1, u"小米 14"_s, "小米 14"},
                       {2, 2, 3.0, "3"},
                       {2, 3, 3999.5, "3,999.50"},
                       {2, 4, QDate(2024, 2, 29), "2024-02-29"},
                       {2, 5, 1.0, "1"}, // a Boolean without a Boolean format is stored as a number
                       {3, 1, u"=1+1"_s, "=1+1"},
                       {3, 2, 0.1, "0.1"},
                       {3, 3, -12.0, "-12.00"},
                       {3, 4, QDate(1999, 12, 31), "1999-12-31"},
                   });
}

TEST(SpreadsheetWorkbook, ChangedWorkbookKeepsWhatItDoesNotTouch) {
    const QByteArray original = readAll(workbookDataFile(u"handmade.xlsx"_s));
    auto book = TSpreadsheetWorkbook::fromXlsxData(original);
    TSpreadsheetSheet& s = book->sheet(0);
    // The edits mix cells that exist with one that does not: C6 lies in a row that was blank. They
    // touch only the first sheet, so the second must come out byte for byte as before.
    s.setNumber(3, 2, 99);
    s.setText(4, 1, u"新文字"_s);
    s.setDate(6, 3, QDate(2025, 5, 1));
    s.setNumber(2, 4, 7); // overwrites the cell defining D3's shared formula
    // derive() starts from the cell's present style and changes just the colour, so the cell keeps
    // its other formatting.
    s.setStyle(9, 6, book->styles().derive(s.style(9, 6), {.fontColor = QColor(255, 0, 0)}));
    const QByteArray saved = book->saveXlsxData();

    EXPECT_EQ(part(saved, "docProps/custom.xml"), part(original, "docProps/custom.xml"));
    EXPECT_EQ(part(saved, "xl/worksheets/sheet2.xml"), part(original, "xl/worksheets/sheet2.xml"));
    // The calculation chain lists the cells with formulas, and two of those just lost theirs. If
    // the part goes, its content type and its relationship must go too, or the package would name
    // a part it does not hold.
    EXPECT_EQ(part(saved, "xl/calcChain.xml"), std::string()); // rebuilt by the program that opens it
    EXPECT_EQ(part(saved, "[Content_Types].xml").find("calcChain"), std::string::npos);
    EXPECT_EQ(part(saved, "xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
    const std::string workbook = part(saved, "xl/workbook.xml");
    EXPECT_NE(workbook.find("_xlnm.Print_Area"), std::string::npos);
    // Cached results may be stale after the edits, so the program that opens the file is told to
    // calculate everything again.
    EXPECT_NE(workbook.find("fullCalcOnLoad=\"1\""), std::string::npos);
    const std::string sheet = part(saved, "xl/worksheets/sheet1.xml");
    // The source file writes its elements with an x: prefix. Finding them with the prefix shows
    // that they were carried over and not rewritten in another style.
    for (const char* kept : {"<x:conditionalFormatting", "<x:pageSetup paperSize=\"9\"",
                             "<x:mergeCell ref=\"A7:C7\"", "<x:col min=\"1\" max=\"3\"", "ht=\"24\""})
        EXPECT_NE(sheet.find(kept), std::string::npos) << kept;
    // Phonetic runs are not part of the cell's value, yet they must survive although new text was
    // written.
    EXPECT_NE(part(saved, "xl/sharedStrings.xml").find("<rPh"), std::string::npos);
    EXPECT_NE(part(saved, "xl/styles.xml").find("<dxfs"), std::string::npos);

    auto again = TSpreadsheetWorkbook::fromXlsxData(saved);
    TSpreadsheetSheet& t = again->sheet(0);
    // D3 took its formula from D2, which was overwritten. It keeps its last result, -1, as a plain
    // number.
    expectCells(t, {
                       {2, 1, u"华为 Mate 60"_s, "华为 Mate 60"},
                       {3, 2, 99.0, "99"},
                       {4, 1, u"新文字"_s, "新文字"},
                       {6, 3, QDate(2025, 5, 1), "2025-05-01"},
                       {2, 4, 7.0, "7"},
                       {3, 4, -1.0, "-1"},
                       {2, 2, 1234.5, "1,234.50"},
                   });
    EXPECT_FALSE(t.cell(3, 4)->hasFormula()); // no shared formula without its definition
    EXPECT_EQ(t.formula(2, 5), u"A2&\"!\""_s);
    EXPECT_EQ(again->styles().style(t.style(9, 6)).fontColor, QColor(255, 0, 0));
    EXPECT_EQ(again->styles().style(t.style(2, 2)).fillColor, QColor(255, 255, 193));
}

TEST(SpreadsheetWorkbook, UnchangedPartsAreCopiedAsTheyWere) {
    const QByteArray original = readAll(workbookDataFile(u"handmade.xlsx"_s));
    auto book = TSpreadsheetWorkbook::fromXlsxData(original);
    (void)book->sheet(0).text(1, 1); // reading is no change
    const QByteArray saved = book->saveXlsxData();
    // With no edit even the calculation chain stays, since it still matches the formulas. Reading
    // must therefore not mark a sheet as changed.
    for (const char* name :
         {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/calcChain.xml", "docProps/custom.xml"})
        EXPECT_EQ(part(saved, name), part(original, name)) << name;
}

TEST(SpreadsheetWorkbook, LargeSheetRoundTrip) {
    // Big enough that the sheet is compressed in parallel chunks.
    TSpreadsheetWorkbook book;
    TSpreadsheetSheet& s = book.sheet(0);
    const int rows = 30000;
    for (int r = 1; r <= rows; ++r) {
        s.setText(r, 1, u"第%1行"_s.arg(r));
        s.setNumber(r, 2, r * 0.5);
        // The dates repeat after 1000 rows, so the expected date of any row can be worked out
        // again below from its number.
        s.setDate(r, 3, QDate(2020, 1, 1).addDays(r % 1000));
    }
    const QByteArray data = book.saveXlsxData();
    // Guards the premise of the test: a smaller sheet part might be compressed in one piece, and
    // the chunked path would then go untested.
    EXPECT_GT(part(data, "xl/worksheets/sheet1.xml").size(), size_t(2) << 20);
    auto again = TSpreadsheetWorkbook::fromXlsxData(data);
    TSpreadsheetSheet& t = again->sheet(0);
    EXPECT_EQ(t.usedRange(), (TSpreadsheetRange{1, 1, rows, 3}));
    // Samples from the start, the middle and the very last row would show a chunk that was lost or
    // put in the wrong order.
    for (int r : {1, 2, 9999, 17777, rows}) {
        EXPECT_EQ(t.value(r, 1), QVariant(u"第%1行"_s.arg(r)));
        EXPECT_EQ(t.value(r, 2), QVariant(r * 0.5));
        EXPECT_EQ(t.value(r, 3), QVariant(QDate(2020, 1, 1).addDays(r % 1000)));
    }
}

TEST(SpreadsheetWorkbook, StylesAreSharedAndDerived) {
    TSpreadsheetWorkbook book;
    TSpreadsheetStyles& st = book.styles();
    // Adding an equal style again gives the same index, so repeated calls do not grow the table.
    const int a = st.add({.bold = true, .numberFormat = u"0.00"_s});
    EXPECT_EQ(st.add({.bold = true, .numberFormat = u"0.00"_s}), a);
    // derive() lays the given fields over the base style. Fields left out are inherited: b keeps
    // the bold and the number format of a.
    const int b = st.derive(a, {.fillColor = QColor(1, 2, 3), .wrapText = true});
    EXPECT_NE(a, b);
    const TSpreadsheetStyle read = st.style(b);
    EXPECT_EQ(read.bold, true);
    EXPECT_EQ(read.numberFormat, u"0.00"_s);
    EXPECT_EQ(read.fillColor, QColor(1, 2, 3));
    EXPECT_EQ(read.wrapText, true);
    // A field that is set to an invalid colour differs from one left out: it removes the inherited
    // fill instead of keeping it.
    EXPECT_EQ(st.style(st.derive(b, {.fillColor = QColor()})).fillColor, QColor());
    EXPECT_EQ(st.numberFormatKind(st.add({.numberFormat = u"yyyy\"年\"m\"月\""_s})), TNumberFormatKind::Date);
}

TEST(SpreadsheetWorkbook, WritingRefusesWhatExcelCannotOpen) {
    TSpreadsheetWorkbook book;
    TSpreadsheetSheet& s = book.sheet(0);
    // Rows and columns count from 1, so row 0 is refused just like one past either limit.
    EXPECT_THROW(s.setText(0, 1, u"x"_s), EOfficeError);
    EXPECT_THROW(s.setNumber(1, KSpreadsheetMaxColumns + 1, 1), EOfficeError);
    EXPECT_THROW(s.setNumber(KSpreadsheetMaxRows + 1, 1, 1), EOfficeError);
    s.addMergedRange(TSpreadsheetRange::parse(u"A1:C1"));
    // C1 belongs to both ranges; merged ranges may not overlap even in one cell.
    EXPECT_THROW(s.addMergedRange(TSpreadsheetRange::parse(u"C1:D2")), EOfficeError);
    // Sheet names must not be empty, hold characters such as / or brackets, or exceed 31
    // characters. They are compared without regard to case, so sheet1 clashes with the default
    // Sheet1.
    for (const QString& name : {QString(), u"a/b"_s, u"[x]"_s, QString(32, u'长'), u"sheet1"_s})
        EXPECT_THROW(book.addSheet(name), EOfficeError) << name.toStdString();
    // s is used again after this call, so a reference to a sheet must stay valid when another
    // sheet is added.
    EXPECT_EQ(book.addSheet(u"明细"_s).name(), u"明细"_s);

    // Unlike the calls above, these are accepted and adjusted: too long a text is cut to the
    // limit, NaN becomes the error #NUM!, a date before the first serial is stored as ISO text,
    // and a null value leaves the cell empty.
    s.setText(2, 1, QString(40000, u'字'));
    s.setNumber(3, 1, std::nan(""));
    s.setDate(4, 1, QDate(1850, 6, 1));
    s.setValue(5, 1, QVariant());
    auto again = TSpreadsheetWorkbook::fromXlsxData(book.saveXlsxData());
    TSpreadsheetSheet& t = again->sheet(0);
    EXPECT_EQ(t.text(2, 1).size(), KSpreadsheetMaxTextLength);
    EXPECT_EQ(t.text(3, 1), u"#NUM!"_s);
    EXPECT_EQ(t.value(4, 1), QVariant(u"1850-06-01"_s));
    EXPECT_EQ(t.cellType(5, 1), TSpreadsheetCellType::Empty);
    EXPECT_EQ(again->sheetNames(), (QStringList{u"Sheet1"_s, u"明细"_s}));
}

// --- Import reading

struct ImportCase {
    // Goes into the failure message to tell which case broke.
    const char* name;
    std::vector<std::vector<QVariant>> sheet; // rows from A1
    // Expected result: the titles, then the data rows as plain text, both as wide as the number of
    // titles.
    QStringList titles;
    std::vector<QStringList> rows;
};

TEST(SpreadsheetImport, TitlesThenRowsUpToTheFirstBlankRow) {
    const QVariant none;
    // Texts are trimmed and numbers lose their formatting, so 2 gives "2". In the third case C1 is
    // blank, which limits the table to two columns. The next-to-last row has text only in column
    // D, so it counts as blank and ends the table before row B is reached. A blank first cell
    // alone does not end it, as the last case shows.
    const ImportCase cases[] = {
        {"stops at the first blank row",
         {{u"名称"_s, u"数量"_s}, {u" 手机 "_s, 2}, {u"耳机"_s, 0.5}, {none, none}, {u"空行之后"_s, 1}},
         {u"名称"_s, u"数量"_s},
         {{u"手机"_s, u"2"_s}, {u"耳机"_s, u"0.5"_s}}},
        {"blank A1 takes the titles from row 2",
         {{none, u"商品导入"_s}, {u"名称"_s, u"日期"_s}, {u"手机"_s, QDate(2024, 2, 29)}},
         {u"名称"_s, u"日期"_s},
         {{u"手机"_s, u"2024-02-29"_s}}},
        {"titles end at the first blank title; cells beyond them do not keep a row",
         {{u"名称"_s, u"价格"_s, none, u"备注"_s},
          {u"A"_s, 1.25, none, u"x"_s},
          {none, none, none, u"只有备注"_s},
          {u"B"_s, 2}},
         {u"名称"_s, u"价格"_s},
         {{u"A"_s, u"1.25"_s}}},
        {"a row with a blank first cell still counts",
         {{u"名称"_s, u"启用"_s}, {none, true}, {u"C"_s, false}},
         {u"名称"_s, u"启用"_s},
         {{QString(), u"TRUE"_s}, {u"C"_s, u"FALSE"_s}}},
    };
    for (const ImportCase& c : cases) {
        TSpreadsheetWorkbook book;
        // The vectors count from 0 and the sheet from 1. setValue picks the cell type from the
        // type of the variant, and a null one stands for a blank cell.
        for (size_t r = 0; r < c.sheet.size(); ++r)
            for (size_t col = 0; col < c.sheet[r].size(); ++col)
                book.sheet(0).setValue(int(r) + 1, int(col) + 1, c.sheet[r][col]);
        auto again = TSpreadsheetWorkbook::fromXlsxData(book.saveXlsxData());
        const TSpreadsheetTable t = ReadSpreadsheetTable(again->sheet(0));
        EXPECT_EQ(t.titles, c.titles) << c.name;
        EXPECT_EQ(t.rows, QList<QStringList>(c.rows.begin(), c.rows.end())) << c.name;
    }
}

TEST(SpreadsheetImport, EmptyFirstRowsAreRefused) {
    // With A1 blank the titles are looked for in row 2. For 0 and 1 there is a text in column B of
    // row 1 or 2, but column A is blank, so no title is found; for 2 both rows are wholly empty.
    // The text in row 3 must not be taken for a title.
    for (int blankRows : {0, 1, 2}) {
        TSpreadsheetWorkbook book;
        if (blankRows < 2) book.sheet(0).setText(blankRows + 1, 2, u"B列"_s);
        book.sheet(0).setText(3, 1, u"第三行"_s);
        try {
            ReadSpreadsheetTable(book.sheet(0));
            // Reached only if nothing was thrown.
            ADD_FAILURE() << blankRows;
        } catch (const EOfficeError& e) {
            EXPECT_EQ(e.message(), u"Excel表格的第一行没有数据"_s);
        }
    }
}

// --- Inputs that must fail cleanly

TEST(SpreadsheetErrors, EveryBadFileFailsWithAMessageNamingIt) {
    // No bad input may reach LibreOffice: point it at nothing and make sure it is never asked.
    TOfficeConvert::setProgram(u"/nonexistent/soffice"_s);
    const QDir dir(workbookDataFile(u"errors"_s));
    const QStringList files = dir.entryList(QDir::Files);
    // Without this check a missing or empty directory would let the loop below pass without
    // testing anything.
    ASSERT_GE(files.size(), 10);
    for (const QString& name : files) {
        try {
            // Opening and reading the table share one try block, as either may be the step that
            // raises the error.
            auto book = TSpreadsheetWorkbook::open(dir.filePath(name));
            (void)ReadSpreadsheetTable(book->sheet(0));
            ADD_FAILURE() << name.toStdString() << " was read";
        } catch (const EOfficeError& e) {
            // The message has to name the file and hold at least one Chinese character, which the
            // range 4e00 to 9fff matches. A mention of LibreOffice would mean the file had been
            // handed on for conversion.
            EXPECT_TRUE(e.message().contains(name)) << name.toStdString() << ": " << e.what();
            EXPECT_FALSE(e.message().contains(u"LibreOffice")) << name.toStdString() << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QRegularExpression(u"[\\x{4e00}-\\x{9fff}]"_s))) << e.what();
        }
    }
    try {
        // A missing file needs a message of its own, saying that it does not exist.
        TSpreadsheetWorkbook::open(dir.filePath(u"没有这个文件.xlsx"_s));
        ADD_FAILURE();
    } catch (const EOfficeError& e) {
        EXPECT_TRUE(e.message().contains(u"不存在")) << e.what();
    }
    // The program path is set through a static call and would otherwise carry over into tests that
    // run later in the same process.
    TOfficeConvert::setProgram(QString());
}

// A zip entry that declares a huge size but holds a few bytes costs no memory for the claim.
TEST(SpreadsheetErrors, DeclaredEntrySizeIsNotBelieved) {
    TSpreadsheetWorkbook book;
    book.sheet(0).setText(1, 1, u"名称"_s);
    QByteArray xlsx = book.saveXlsxData();
    // Local header (size at 22, name length at 26) and central directory (24, 28) of one part.
    const QByteArray name("xl/workbook.xml");
    // 200 MiB, far above the memory limit checked at the end, so allocating the declared size
    // would be noticed.
    const quint32 lie = 200u * 1024 * 1024;
    int patched = 0;
    // Both headers state the size, so both are changed to agree with each other. The last offset
    // in each tuple is the length of the fixed header, after which the entry name follows.
    for (const auto& [signature, sizeAt, nameLengthAt, nameAt] :
         {std::tuple{QByteArray("PK\x03\x04", 4), 22, 26, 30},
          std::tuple{QByteArray("PK\x01\x02", 4), 24, 28, 46}}) {
        // The signature can also turn up by chance or belong to another part, so the name after
        // the header is compared before anything is changed.
        for (qsizetype at = xlsx.indexOf(signature); at >= 0; at = xlsx.indexOf(signature, at + 4)) {
            // Zip numbers are little-endian: the low byte comes first.
            const int length = uchar(xlsx[at + nameLengthAt]) | uchar(xlsx[at + nameLengthAt + 1]) << 8;
            if (xlsx.mid(at + nameAt, length) != name) continue;
            // Writes the size low byte first: 200 MiB is 0x0C800000 and is stored as 00 00 80 0C.
            for (int b = 0; b < 4; ++b)
                xlsx[at + sizeAt + b] = char((lie >> (8 * b)) & 0xFF);
            ++patched;
        }
    }
    // One local header and one central entry. With any other count the file would not be the one
    // this test needs.
    ASSERT_EQ(patched, 2);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_THROW(TSpreadsheetWorkbook::fromXlsxData(xlsx, u"lie.xlsx"_s), EOfficeError);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is the highest memory use of the process so far and, on Linux, is given in KiB.
    // The limit of 64 * 1024 is thus 64 MiB, under a third of the declared size.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB more at the peak";
}

// Cells as an import reads them: ISO date texts (t="d") with a time alone or a date before 1900,
// durations and fixed-text formats as the sheet shows them.
TEST(SpreadsheetImport, IsoDateCellsDurationsAndFixedTexts) {
    TSpreadsheetWorkbook book;
    // The indices go straight into the s attributes of the XML below, so they must match the order
    // of the styles in the saved file.
    const int durationStyle = book.styles().add({.numberFormat = u"[hh]:mm:ss"_s});
    const int booleanStyle = book.styles().add({.numberFormat = u"\"TRUE\";\"TRUE\";\"FALSE\""_s});
    const int dateStyle = book.styles().add({.numberFormat = u"yyyy-mm-dd"_s});
    const int timeStyle = book.styles().add({.numberFormat = u"hh:mm:ss"_s});
    book.sheet(0).setText(1, 1, u"x"_s);
    // The sheet is replaced below, so these cells serve to have the four styles in use when the
    // workbook is saved.
    book.sheet(0).setNumber(2, 1, 1, durationStyle);
    book.sheet(0).setNumber(3, 1, 1, booleanStyle);
    book.sheet(0).setNumber(4, 1, 1, dateStyle);
    book.sheet(0).setNumber(5, 1, 1, timeStyle);
    const QByteArray saved = book.saveXlsxData();
    // The same workbook with a sheet written the way other producers write one.
    const QString sheetXml =
        u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>时间</t></is></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"d\" s=\"%4\"><v>10:30:15</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"d\" s=\"%4\"><v>T08:00:00.500</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" t=\"d\" s=\"%3\"><v>1850-03-01</v></c></row>"
        "<row r=\"5\"><c r=\"A5\" t=\"d\" s=\"%3\"><v>1899-12-31T06:00:00</v></c></row>"
        "<row r=\"6\"><c r=\"A6\" t=\"d\" s=\"%3\"><v>2024-02-29</v></c></row>"
        "<row r=\"7\"><c r=\"A7\" s=\"%1\"><v>10.6737268518519</v></c></row>"
        "<row r=\"8\"><c r=\"A8\" s=\"%2\"><v>1</v></c></row>"
        "<row r=\"9\"><c r=\"A9\" s=\"%2\"><v>0</v></c></row>"
        "</sheetData></worksheet>"_s.arg(durationStyle)
            .arg(booleanStyle)
            .arg(dateStyle)
            .arg(timeStyle);
    TXlsxPackageReader in(saved, u"t.xlsx"_s);
    TXlsxPackageWriter out(1);
    // Everything but the sheet is copied over, so the styles and the workbook part still fit the
    // new sheet.
    for (const QString& name : in.names()) {
        if (name == u"xl/worksheets/sheet1.xml"_s)
            out.add(name, sheetXml.toStdString());
        else
            out.copy(name, in);
    }
    auto read = TSpreadsheetWorkbook::fromXlsxData(out.finish(), u"t.xlsx"_s);
    const TSpreadsheetTable table = ReadSpreadsheetTable(read->sheet(0));
    // A1 is the title, so the rows start with A2 and the list has eight entries. value(0) gives an
    // empty string if a row has no cells, where an index would go out of range.
    QStringList column;
    for (const QStringList& row : table.rows)
        column << row.value(0);
    EXPECT_EQ(column, (QStringList{u"10:30:15"_s, u"08:00:00"_s, u"1850-03-01"_s, u"1899-12-31 06:00:00"_s,
                                   u"2024-02-29"_s, u"256:10:10"_s, u"TRUE"_s, u"FALSE"_s}));
    // A duration is a number of days, not a moment.
    EXPECT_EQ(read->sheet(0).value(8, 1).typeId(), QMetaType::Double);
}

} // namespace
