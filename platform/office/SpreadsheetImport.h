#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

class TSpreadsheetSheet;

// The sheet as an import reads it: column titles from the first row, then the data rows.
struct TSpreadsheetTable {
    QStringList titles;
    QList<QStringList> rows; // each as long as titles
};

// Reads a sheet the way imports expect: when A1 is blank the first row is skipped; the titles
// run from column A to the first blank title; data rows run from the row below the titles to
// the first row whose title columns are all blank; a last row whose first cell reads "合计" (an
// export's sum line) is left out. Every cell is its trimmed plain text
// (TSpreadsheetSheet::plainText). Throws EOfficeError "Excel表格的第一行没有数据" when there is no title.
TSpreadsheetTable ReadSpreadsheetTable(const TSpreadsheetSheet& sheet);
// Opens the file (TSpreadsheetWorkbook::open) and reads the sheet shown when it opens; a set
// `cancelled` flag stops the reading (EAbort).
TSpreadsheetTable ReadSpreadsheetTableFromFile(const QString& fileName,
                                               const std::atomic<bool>* cancelled = nullptr);
