// Feeds arbitrary bytes to the .xlsx reader: every input must either read or fail with
// EOfficeError, and whatever reads must survive reading every cell, an import pass and a save.
#include "platform/office/OfficeError.h"
#include "platform/office/SpreadsheetImport.h"
#include "platform/office/SpreadsheetWorkbook.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

void exercise(TSpreadsheetWorkbook& book) {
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto book = TSpreadsheetWorkbook::fromXlsxData(
            QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), u"fuzz.xlsx"_s);
        exercise(*book);
        const QByteArray saved = book->saveXlsxData();
        auto again = TSpreadsheetWorkbook::fromXlsxData(saved, u"again.xlsx"_s);
        exercise(*again);
    } catch (const EOfficeError&) {
    }
    return 0;
}
