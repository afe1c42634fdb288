/*
 * Compares versions field by field from the left, and the first difference decides. Purely numeric
 * pairs compare by value, other pairs as text.
 */
#include "platform/net/VersionText.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// An empty field, as in "5..1", is not a number and falls to text comparison.
bool IsDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// Numbers of any length, without overflow: drop leading zeros, then longer is bigger.
int CompareDigits(QString a, QString b) {
    // The last digit stays, so "000" becomes "0".
    while (a.size() > 1 && a.front() == u'0')
        a.remove(0, 1);
    while (b.size() > 1 && b.front() == u'0')
        b.remove(0, 1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // At equal length, text order is numeric order; "10" against "9" was already settled by
    // length.
    return a.compare(b);
}

} // namespace

int CompareVersions(const QString& a, const QString& b) {
    const QString ta = a.trimmed();
    const QString tb = b.trimmed();
    // Handled before splitting, since an empty version must rank below even "0".
    if (ta.isEmpty() || tb.isEmpty()) return ta.isEmpty() == tb.isEmpty() ? 0 : (ta.isEmpty() ? -1 : 1);
    const QStringList fa = ta.split(u'.');
    const QStringList fb = tb.split(u'.');
    const qsizetype n = std::max(fa.size(), fb.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString x = i < fa.size() ? fa[i].trimmed() : u"0"_s;
        const QString y = i < fb.size() ? fb[i].trimmed() : u"0"_s;
        const int c = IsDigits(x) && IsDigits(y) ? CompareDigits(x, y) : x.compare(y);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}
