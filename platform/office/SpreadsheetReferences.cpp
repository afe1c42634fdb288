/*
 * Scans a formula from left to right and copies it to the output, handing just the cell, row and
 * column references to a callback. Quoted strings and bracketed parts are copied whole. At the
 * start of a word an optional sheet name is split off, readPart parses one or two corners, and
 * writePart prints what the callback left in them. A word that fails one of the tests is copied
 * unchanged, so function names, defined names and numbers survive as written.
 */
#include "platform/office/SpreadsheetReferences.h"

#include "platform/office/SpreadsheetTypes.h"

using namespace Qt::StringLiterals;

namespace {

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'\\';
}

// Takes lower case as well, so "b5" is read as a reference too.
bool isUpperLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Reads "$A$1", "A", "$1" parts at i. Returns the end, or -1 when nothing reference-like is there.
qsizetype readPart(const QString& s, qsizetype i, TSpreadsheetReference& r) {
    qsizetype j = i;
    bool colAbs = false, rowAbs = false;
    if (j < s.size() && s[j] == u'$') colAbs = true, ++j;
    const qsizetype letters = j;
    // Stops after three letters. A fourth stays unread and, being a name character, makes the
    // caller reject the word.
    while (j < s.size() && isUpperLetter(s[j]) && j - letters < 3)
        ++j;
    const int column = j > letters ? SpreadsheetColumnNumber(QStringView(s).mid(letters, j - letters)) : 0;
    if (j > letters && column == 0) return -1;
    qsizetype k = j;
    if (k < s.size() && s[k] == u'$') rowAbs = true, ++k;
    const qsizetype digits = k;
    // Eight digits fit an int, so toInt cannot overflow before the row is checked against the
    // sheet.
    while (k < s.size() && isDigit(s[k]) && k - digits < 8)
        ++k;
    int row = 0;
    if (k > digits) {
        row = QStringView(s).mid(digits, k - digits).toInt();
        if (row < 1 || row > KSpreadsheetMaxRows) return -1;
    }
    if (column == 0 && row == 0) return -1;
    if (column == 0 && colAbs) { // "$1" alone: the $ belonged to the row
        rowAbs = true;
        colAbs = false;
    }
    if (row == 0 && rowAbs) return -1; // "A$" is nothing
    r.hasColumn = column > 0;
    r.hasRow = row > 0;
    r.column = column;
    r.row = row;
    r.columnAbsolute = colAbs && column > 0;
    r.rowAbsolute = rowAbs;
    return k;
}

QString writePart(const TSpreadsheetReference& r) {
    QString out;
    if (r.hasColumn) out += (r.columnAbsolute ? u"$"_s : QString()) + SpreadsheetColumnName(r.column);
    if (r.hasRow) out += (r.rowAbsolute ? u"$"_s : QString()) + QString::number(r.row);
    return out;
}

} // namespace

QString TransformSpreadsheetReferences(const QString& f,
                                       const std::function<bool(TSpreadsheetReference&)>& change) {
    QString out;
    out.reserve(f.size() + 8);
    qsizetype i = 0;
    const qsizetype n = f.size();
    while (i < n) {
        const QChar c = f[i];
        if (c == u'"') { // string literal
            qsizetype j = i + 1;
            // A doubled quote is skipped as a pair, so "a""b" ends at its last quote. An
            // unterminated literal runs to the end of the formula.
            while (j < n && !(f[j] == u'"' && (j + 1 >= n || f[j + 1] != u'"')))
                j += f[j] == u'"' ? 2 : 1;
            out += f.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        if (c == u'[') { // structured reference or external book index
            // Brackets nest, as in Table1[[#All],[Sum]], so the part ends where depth is back at
            // 0.
            int depth = 0;
            qsizetype j = i;
            for (; j < n; ++j) {
                if (f[j] == u'[')
                    ++depth;
                else if (f[j] == u']' && --depth == 0)
                    break;
            }
            out += f.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        // A reference may start only where a word starts: the B2 in _B2 is part of a name.
        const bool boundary = i == 0 || !isNameChar(f[i - 1]);
        if (!boundary || !(c == u'$' || c == u'\'' || isUpperLetter(c) || isDigit(c) || c.isLetter())) {
            out += c;
            ++i;
            continue;
        }
        // Optional sheet qualifier: 'name with blanks'! or name!
        QString sheet;
        qsizetype start = i;
        if (c == u'\'') {
            qsizetype j = i + 1;
            QString name;
            while (j < n) {
                if (f[j] == u'\'' && j + 1 < n && f[j + 1] == u'\'')
                    name += u'\'', j += 2;
                else if (f[j] == u'\'')
                    break;
                else
                    name += f[j++];
            }
            if (j + 1 < n && f[j + 1] == u'!') {
                sheet = name;
                start = j + 2;
            } else {
                out += f.mid(i, j + 1 - i);
                i = j + 1;
                continue;
            }
        } else {
            qsizetype j = i;
            while (j < n && (isNameChar(f[j]) || f[j] == u'$'))
                ++j;
            if (j < n && f[j] == u'!' && j > i) {
                sheet = f.mid(i, j - i);
                start = j + 1;
            }
        }
        TSpreadsheetReference a;
        a.sheet = sheet;
        const qsizetype endA = readPart(f, start, a);
        // A name character, "(" or "!" right after the corner means a longer word: LOG10( is a
        // function, A1x a name.
        bool isRef = endA > 0 && !(endA < n && (isNameChar(f[endA]) || f[endA] == u'(' || f[endA] == u'!'));
        TSpreadsheetReference b = a;
        qsizetype end = endA;
        bool range = false;
        if (isRef && endA < n && f[endA] == u':') {
            // When the second corner fails, the first still counts alone: in A1:INDEX(...) the
            // callback gets A1.
            const qsizetype endB = readPart(f, endA + 1, b);
            if (endB > 0 && !(endB < n && (isNameChar(f[endB]) || f[endB] == u'('))) {
                range = true;
                end = endB;
            }
        }
        // A lone column ("A") or row ("3") is a name or a number, not a reference.
        if (isRef && !range && (!a.hasColumn || !a.hasRow)) isRef = false;
        // Both corners need the same shape: A1:B2, B:C and 3:7 pass, A1:B does not.
        if (isRef && range && (a.hasColumn != b.hasColumn || a.hasRow != b.hasRow)) isRef = false;
        if (!isRef && start > i) { // a qualified name: keep the qualifier whole
            out += f.mid(i, start - i);
            i = start;
            continue;
        }
        if (!isRef) {
            // Copy the whole word so its tail is not read as a reference.
            qsizetype j = i;
            while (j < n && (isNameChar(f[j]) || f[j] == u'$'))
                ++j;
            // At least one character is consumed, or the outer loop would not advance.
            j = std::max(j, i + 1);
            out += f.mid(i, j - i);
            i = j;
            continue;
        }
        out += f.mid(i, start - i);
        // Both corners of a range go to the callback with the same sheet name, even when the first
        // is refused. One refusal turns the whole range into a single #REF!.
        const bool okA = change(a);
        b.sheet = sheet;
        const bool okB = !range || change(b);
        if (!okA || !okB)
            out += u"#REF!"_s;
        else
            out += writePart(a) + (range ? u':' + writePart(b) : QString());
        i = end;
    }
    return out;
}
