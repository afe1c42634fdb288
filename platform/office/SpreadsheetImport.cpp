/*
 * Turns a sheet into a rectangular table of trimmed strings. The titles are read first because
 * their count fixes the width of the rows that follow, and the file variant only opens the
 * workbook and passes its active sheet on.
 */
#include "platform/office/SpreadsheetImport.h"

#include "platform/office/OfficeConvert.h"
#include "platform/office/OfficeError.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetWorkbook.h"

using namespace Qt::StringLiterals;

TSpreadsheetTable ReadSpreadsheetTable(const TSpreadsheetSheet& sheet) {
    auto cellText = [&sheet](int row, int column) { return sheet.plainText(row, column).trimmed(); };
    int titleRow = 1;
    // Only one row is ever skipped: with A1 and A2 both blank the title list stays empty and the
    // call throws.
    if (cellText(1, 1).isEmpty()) titleRow = 2;
    TSpreadsheetTable table;
    for (int c = 1; c <= KSpreadsheetMaxColumns; ++c) {
        const QString title = cellText(titleRow, c);
        if (title.isEmpty()) break;
        table.titles.append(title);
    }
    if (table.titles.isEmpty()) throw EOfficeError(u"Excel表格的第一行没有数据"_s);
    const int columns = int(table.titles.size());
    for (int r = titleRow + 1; r <= KSpreadsheetMaxRows; ++r) {
        QStringList row;
        row.reserve(columns);
        bool blank = true;
        for (int c = 1; c <= columns; ++c) {
            row.append(cellText(r, c));
            blank = blank && row.last().isEmpty();
        }
        // Blankness is judged on the title columns alone, so a row with text only to the right of
        // them also ends the table.
        if (blank) break;
        table.rows.append(row);
    }
    // The sum line this client's exports end with is no record.
    if (!table.rows.isEmpty() && table.rows.last().first() == u"合计") table.rows.removeLast();
    return table;
}

TSpreadsheetTable ReadSpreadsheetTableFromFile(const QString& fileName, const std::atomic<bool>* cancelled) {
    auto book = TSpreadsheetWorkbook::open(fileName, TOfficeConvert::KDefaultTimeoutMs, cancelled);
    // Checked first because a book without sheets has no active one to read.
    if (book->sheetCount() == 0) throw EOfficeError(u"Excel表格的第一行没有数据"_s);
    return ReadSpreadsheetTable(book->sheet(book->activeSheetIndex()));
}
