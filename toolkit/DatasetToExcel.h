#pragma once

#include <QString>

#include <memory>

class TSumDBGrid;
class TSpreadsheetWorkbook;

// Writes the rows a summing grid shows to a workbook: a title row, one row per record with the
// texts as the grid shows them (masked amounts as "*") and, when the grid sums columns, a
// "合计" row with SUM formulas under the sum columns. The file kind follows the extension of
// FileName (.xls through LibreOffice, .xlsx directly).
class TDatasetToExcel {
public:
    TDatasetToExcel();
    ~TDatasetToExcel();
    TDatasetToExcel(const TDatasetToExcel&) = delete;
    TDatasetToExcel& operator=(const TDatasetToExcel&) = delete;

    TSumDBGrid* SumDBGrid = nullptr;
    QString FileName;

    void Execute();

    // The number of records written by the last Execute.
    int RecordCount() const { return m_recordCount; }

private:
    std::unique_ptr<TSpreadsheetWorkbook> m_book;
    int m_recordCount = 0;
};
