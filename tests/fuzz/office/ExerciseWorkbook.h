#pragma once

// What the spreadsheet fuzz targets do with a workbook that reads: every cell in every way, an
// import pass, writes that move rows, and a save read back. Only EOfficeError may come out.
#include "platform/office/OfficeError.h"
#include "platform/office/SpreadsheetImport.h"
#include "platform/office/SpreadsheetWorkbook.h"

#include <algorithm>

namespace kvo::fuzz {

inline void ExerciseSheets(TSpreadsheetWorkbook& book) {
    using namespace Qt::StringLiterals;
    for (int i = 0; i < std::min(book.sheetCount(), 4); ++i) {
        try {
            TSpreadsheetSheet& s = book.sheet(i);
            (void)s.usedRange();
            (void)s.mergedRanges();
            (void)s.frozenRows();
            (void)s.columnWidth(1);
            int seen = 0;
            for (const auto& [r, row] : s.rows()) {
                for (const TSpreadsheetCell& c : row.cells) {
                    (void)s.value(r, c.column);
                    (void)s.text(r, c.column);
                    (void)s.plainText(r, c.column);
                    (void)book.styles().style(c.style);
                    if (++seen > 5000) break;
                }
                if (seen > 5000) break;
            }
            try {
                (void)ReadSpreadsheetTable(s);
            } catch (const EOfficeError&) {
            }
            s.setText(1, 1, u"=1+1"_s);
            s.insertRowCopies(2, 2);
        } catch (const EOfficeError&) {
        }
    }
}

// Reads the bytes as a workbook and exercises it, saved and read again too.
inline void ExerciseXlsx(const QByteArray& bytes) {
    using namespace Qt::StringLiterals;
    try {
        auto book = TSpreadsheetWorkbook::fromXlsxData(bytes, u"fuzz.xlsx"_s);
        ExerciseSheets(*book);
        const QByteArray saved = book->saveXlsxData();
        auto again = TSpreadsheetWorkbook::fromXlsxData(saved, u"again.xlsx"_s);
        ExerciseSheets(*again);
    } catch (const EOfficeError&) {
    }
}

} // namespace kvo::fuzz
