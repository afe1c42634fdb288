#pragma once

// A spreadsheet written for a test: `rows` of texts from row `firstRow` (1-based) of the first
// sheet, saved as dir/name (its kind by the name's suffix). Returns the path.

#include "platform/office/SpreadsheetWorkbook.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kvo::test {

inline QString WriteSheet(const QString& dir, const QString& name, const QList<QStringList>& rows,
                          int firstRow = 1) {
    TSpreadsheetWorkbook book;
    TSpreadsheetSheet& sheet = book.sheet(0);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            sheet.setText(firstRow + r, c + 1, rows[r][c]);
    const QString path = dir + u'/' + name;
    book.save(path);
    return path;
}

} // namespace kvo::test
