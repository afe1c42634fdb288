#pragma once

#include <QString>

class QTableWidget;

// Reads the sheet shown when a workbook opens into a string grid the way imports expect:
// grid row 0 holds the column titles of the sheet's first row (a blank A1 drops that row),
// rows 1.. the data rows up to the first all-blank row, column 0 the row numbers 1, 2, ...;
// every cell is its trimmed text.
class TExcelToGrid {
public:
    QString FileName;
    QTableWidget* Grid = nullptr;

    // Throws EOfficeError ("Excel表格的第一行没有数据", a damaged or missing file); EAbort when the
    // user cancelled the reading in its progress window.
    void Execute();
};
