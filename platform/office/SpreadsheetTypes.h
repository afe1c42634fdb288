#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

// Rows and columns are numbered as the sheet shows them: A1 is row 1, column 1.
constexpr int KSpreadsheetMaxRows = 1048576;
constexpr int KSpreadsheetMaxColumns = 16384;
// Longest text a cell may hold; Excel declares files with longer cells damaged.
constexpr int KSpreadsheetMaxTextLength = 32767;

enum class TSpreadsheetCellType : uint8_t { Empty, Number, Text, Boolean, Error };

// Column letters as the sheet names them: 1 -> "A", 26 -> "Z", 27 -> "AA", 702 -> "ZZ".
// Empty for a number outside 1..16384.
QString SpreadsheetColumnName(int column);
// "AA" -> 27 (letters in either case); 0 when the text is not a column name in range.
int SpreadsheetColumnNumber(QStringView letters);
// (1, 1) -> "A1".
QString SpreadsheetCellName(int row, int column);
// "B12" -> row 12, column 2 ("$B$12" too); false when the text is not a cell name in range.
bool ParseSpreadsheetCellName(QStringView name, int& row, int& column);

// A rectangle of cells, corners included. A default range is empty.
struct TSpreadsheetRange {
    int firstRow = 0;
    int firstColumn = 0;
    int lastRow = 0;
    int lastColumn = 0;

    bool isEmpty() const {
        return firstRow <= 0 || firstColumn <= 0 || lastRow < firstRow || lastColumn < firstColumn;
    }
    bool contains(int row, int column) const {
        return !isEmpty() && row >= firstRow && row <= lastRow && column >= firstColumn &&
               column <= lastColumn;
    }
    int rowCount() const { return isEmpty() ? 0 : lastRow - firstRow + 1; }
    int columnCount() const { return isEmpty() ? 0 : lastColumn - firstColumn + 1; }
    // "A1:C10", or "A1" for a single cell; empty for an empty range.
    QString name() const;
    // Reads "A1:C10" or "B2"; an empty range when the text is not one.
    static TSpreadsheetRange parse(QStringView text);
    friend bool operator==(const TSpreadsheetRange&, const TSpreadsheetRange&) = default;
};
