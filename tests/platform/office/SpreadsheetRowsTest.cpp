/*
 * Checks that inserting rows leaves formulas, merged ranges, row heights, conditional formats and
 * defined names pointing at the cells they meant before. The rewriting of references is tested
 * first on bare formula text, then through a workbook built in memory the way a template is
 * filled, then on a file from disk. The workbook tests also save, because some of what has to move
 * is checked in the XML parts of the package.
 */
#include "platform/office/OfficeError.h"
#include "platform/office/SpreadsheetReferences.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "platform/office/XlsxPackage.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Rows at or below `at` of sheet 商品 move down by `count`.
QString inserted(const QString& formula, int at, int count) {
    // The callback may edit the reference in place, and the edited form goes back into the
    // formula. Returning false turns the reference into #REF!, which happens here when a row is
    // pushed past the last one: 1048575 + 3 is over the limit. A reference without a sheet name
    // counts as one to the sheet being changed, and whole columns such as A:A have no row to move.
    return TransformSpreadsheetReferences(formula, [&](TSpreadsheetReference& r) {
        if (!r.sheet.isEmpty() && r.sheet != u"商品") return true;
        if (r.hasRow && r.row >= at) r.row += count;
        return r.row <= KSpreadsheetMaxRows;
    });
}

TEST(SpreadsheetReferences, InsertedRowsMoveTheReferencesBelowThem) {
    // With three rows inserted at row 6, row 5 stays and row 6 becomes 9. Much of the table is
    // text that only resembles a cell: string literals, the function LOG10, the number 1E6,
    // defined names and table columns in brackets must come through unchanged. A $ marks a
    // reference as absolute for copying, but inserted rows move it all the same.
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"SUM(B5:B6)", "SUM(B5:B9)"}, // the range spans the insertion and widens
        {"SUM(B2:B5)", "SUM(B2:B5)"},
        {"A1+$B$7*C10", "A1+$B$10*C13"},
        {"\"A7\"&A7", "\"A7\"&A10"},
        {"LOG10(A6)/A6", "LOG10(A9)/A9"},
        {"Sheet2!A7+'明细 表'!B9+商品!C9+'商品'!D9", "Sheet2!A7+'明细 表'!B9+商品!C12+'商品'!D12"},
        {"SUM(6:7)+SUM(A:A)", "SUM(9:10)+SUM(A:A)"},
        {"Table1[[#This Row],[A7]]*A6", "Table1[[#This Row],[A7]]*A9"},
        {"TRUE+MyName1+1E6+A6%", "TRUE+MyName1+1E6+A9%"},
        {"A1048575", "#REF!"},
        {"'Q1 2024'!Total+B6", "'Q1 2024'!Total+B9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inserted(QString::fromUtf8(c.before), 6, 3), QString::fromUtf8(c.after)) << c.before;
}

QString dataFile(const QString& name) {
    return kvo::test::projectTestDataDir(u"platform/office"_s) + u'/' + name;
}

TEST(SpreadsheetRows, TemplateRowCopiesWidenTheTotalsBelow) {
    TSpreadsheetWorkbook book;
    TSpreadsheetSheet& s = book.sheet(0);
    const int bold = book.styles().add({.bold = true, .border = TBorderLine::Thin});
    s.setText(1, 1, u"<单号>"_s);
    s.setText(5, 1, u"<明细.名称>"_s, bold);
    s.setText(5, 2, u"<明细.数量>"_s, bold);
    // The leading = is accepted and dropped; the formula reads back without it. The last argument
    // is the cached result.
    s.setFormula(5, 3, u"=B5*$B$1"_s, 0.0);
    s.addMergedRange(TSpreadsheetRange::parse(u"D5:E5"));
    s.setRowHeight(5, 20);
    s.setRowHeight(6, 5);
    s.setText(7, 1, u"合计"_s);
    // The total reaches one row past the template row, to the thin spacer in row 6. That row moves
    // with the insertion and so stretches the range; a sum ending at B5 would stay as it is.
    s.setFormula(7, 2, u"SUM(B5:B6)"_s, 0.0);
    s.setText(9, 1, u"备注"_s);
    s.addMergedRange(TSpreadsheetRange::parse(u"A9:C9"));

    // The three copies land in rows 6 to 8, so the old rows 6, 7 and 9 become 9, 10 and 12. In a
    // copy the relative B5 follows its own row while $B$1 stays, and style, height and merged
    // range are copied too.
    s.insertRowCopies(5, 3); // four detail records
    for (int r = 5; r <= 8; ++r) {
        EXPECT_EQ(s.text(r, 1), u"<明细.名称>"_s) << r;
        EXPECT_EQ(s.style(r, 2), bold) << r;
        EXPECT_EQ(s.formula(r, 3), u"B%1*$B$1"_s.arg(r)) << r;
        EXPECT_DOUBLE_EQ(s.rowHeight(r), 20) << r;
        EXPECT_EQ(s.mergedRangeAt(r, 4), (TSpreadsheetRange{r, 4, r, 5})) << r;
    }
    EXPECT_DOUBLE_EQ(s.rowHeight(9), 5);
    EXPECT_EQ(s.text(10, 1), u"合计"_s);
    EXPECT_EQ(s.formula(10, 2), u"SUM(B5:B9)"_s);
    EXPECT_EQ(s.text(12, 1), u"备注"_s);
    EXPECT_EQ(s.mergedRangeAt(12, 2), TSpreadsheetRange::parse(u"A12:C12"));
    EXPECT_EQ(s.text(1, 1), u"<单号>"_s);

    // Filled like the template filler does, saved and read back.
    for (int k = 0; k < 4; ++k) {
        s.setText(5 + k, 1, u"商品%1"_s.arg(k + 1));
        s.setNumber(5 + k, 2, k + 1);
    }
    auto again = TSpreadsheetWorkbook::fromXlsxData(book.saveXlsxData());
    TSpreadsheetSheet& t = again->sheet(0);
    EXPECT_EQ(t.value(8, 1), QVariant(u"商品4"_s));
    EXPECT_EQ(t.formula(10, 2), u"SUM(B5:B9)"_s);
    EXPECT_EQ(t.mergedRanges().size(), 5); // four detail rows and the note
}

TEST(SpreadsheetRows, InsertingMovesEverythingThatPointsBelow) {
    QFile f(dataFile(u"handmade.xlsx"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    auto book = TSpreadsheetWorkbook::fromXlsxData(f.readAll());
    TSpreadsheetSheet& s = book->sheet(0);
    // Two rows go in before row 3: old row 3 becomes 5, the merged A7:C7 becomes A9:C9 and the
    // last cell F9 becomes F11.
    s.insertRows(3, 2);
    EXPECT_EQ(s.text(2, 1), u"华为 Mate 60"_s);
    EXPECT_EQ(s.text(5, 1), u"  前后空格  "_s);
    EXPECT_EQ(s.formula(2, 4), u"B2*2"_s);
    EXPECT_EQ(s.formula(5, 4), u"B5*2"_s); // was shared with D2, now its own
    EXPECT_EQ(s.formula(6, 4), u"1/0"_s);
    EXPECT_EQ(s.mergedRanges(), QList<TSpreadsheetRange>{TSpreadsheetRange::parse(u"A9:C9")});
    EXPECT_EQ(s.text(11, 6), u"a<b&c"_s);
    const QByteArray saved = book->saveXlsxData();
    TXlsxPackageReader pkg(saved, u"t.xlsx"_s);
    const std::string sheet = pkg.read(u"xl/worksheets/sheet1.xml"_s);
    EXPECT_NE(sheet.find("sqref=\"B2:B6\""), std::string::npos); // conditional format widened
    // A shared formula is stored once and read relative to its defining cell. Since the insertion
    // separates the two cells, both must be written with their own text.
    EXPECT_EQ(sheet.find("t=\"shared\""), std::string::npos);
    EXPECT_NE(pkg.read(u"xl/workbook.xml"_s).find("商品!$A$1:$F$11"), std::string::npos);

    // The last used row is now 11, and 11 + 1048571 would lie past the sheet's end. The limit has
    // to be checked before the first cell moves, or a refused call would leave the sheet half
    // shifted.
    EXPECT_THROW(s.insertRows(1, KSpreadsheetMaxRows - 5), EOfficeError);
    EXPECT_EQ(s.text(2, 1), u"华为 Mate 60"_s); // refused before anything moved
}

} // namespace
