/*
 * Converts between row and column numbers and the text of cell names such as "AB12", and reads and
 * writes ranges. The range functions build on the cell name functions, and those on the column
 * functions, so the limits on letters and rows are checked in one place.
 */
#include "platform/office/SpreadsheetTypes.h"

// Letters act as digits 1 to 26 with no zero, hence the `column - 1` before dividing: 28 gives
// remainder 1 ("B"), then column 1 gives "A", so "AB".
QString SpreadsheetColumnName(int column) {
    if (column < 1 || column > KSpreadsheetMaxColumns) return QString();
    QString name;
    while (column > 0) {
        const int rem = (column - 1) % 26;
        name.prepend(QChar(u'A' + rem));
        column = (column - 1) / 26;
    }
    return name;
}

int SpreadsheetColumnNumber(QStringView letters) {
    if (letters.isEmpty() || letters.size() > 3) return 0;
    int n = 0;
    for (QChar ch : letters) {
        const char16_t c = ch.unicode();
        int v;
        if (c >= u'A' && c <= u'Z')
            v = c - u'A' + 1;
        else if (c >= u'a' && c <= u'z')
            v = c - u'a' + 1;
        else
            return 0;
        // "XFD" gives 24, 630, then 16384, the last column allowed; "XFE" is one more and returns
        // 0.
        n = n * 26 + v;
    }
    return n <= KSpreadsheetMaxColumns ? n : 0;
}

QString SpreadsheetCellName(int row, int column) {
    return SpreadsheetColumnName(column) + QString::number(row);
}

bool ParseSpreadsheetCellName(QStringView name, int& row, int& column) {
    qsizetype i = 0;
    const qsizetype n = name.size();
    if (i < n && name[i] == u'$') ++i;
    const qsizetype letterStart = i;
    while (i < n && name[i].isLetter() && name[i].unicode() < 128)
        ++i;
    const int col = SpreadsheetColumnNumber(name.mid(letterStart, i - letterStart));
    if (col == 0) return false;
    if (i < n && name[i] == u'$') ++i;
    // At most seven digits are left here, so `r` cannot overflow before the check against the row
    // limit.
    if (i >= n || n - i > 7) return false;
    int r = 0;
    for (; i < n; ++i) {
        const char16_t c = name[i].unicode();
        if (c < u'0' || c > u'9') return false;
        r = r * 10 + (c - u'0');
    }
    if (r < 1 || r > KSpreadsheetMaxRows) return false;
    // The outputs are written once the whole name has passed, so a failed parse leaves the
    // caller's values as they were.
    row = r;
    column = col;
    return true;
}

QString TSpreadsheetRange::name() const {
    if (isEmpty()) return QString();
    const QString first = SpreadsheetCellName(firstRow, firstColumn);
    if (firstRow == lastRow && firstColumn == lastColumn) return first;
    return first + u':' + SpreadsheetCellName(lastRow, lastColumn);
}

TSpreadsheetRange TSpreadsheetRange::parse(QStringView text) {
    TSpreadsheetRange r;
    const qsizetype colon = text.indexOf(u':');
    const QStringView a = colon < 0 ? text : text.left(colon);
    const QStringView b = colon < 0 ? text : text.mid(colon + 1);
    int r1, c1, r2, c2;
    if (!ParseSpreadsheetCellName(a, r1, c1) || !ParseSpreadsheetCellName(b, r2, c2))
        return TSpreadsheetRange();
    // Corners may come in either order: "C10:A1" becomes A1:C10.
    r.firstRow = std::min(r1, r2);
    r.lastRow = std::max(r1, r2);
    r.firstColumn = std::min(c1, c2);
    r.lastColumn = std::max(c1, c2);
    return r;
}
