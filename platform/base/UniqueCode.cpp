/*
 * Codes are filtered, upper-cased, trimmed and then cut; a control character inside the text, such
 * as a tab, survives that and is refused by the separate check.
 */
#include "platform/base/UniqueCode.h"

namespace kvo {

QString NormalizedCode(QStringView code) {
    QString out;
    out.reserve(code.size());
    for (const QChar ch : code)
        if (ch != u' ' && ch != u'\r' && ch != u'\n') out.append(ch);
    out = out.toUpper();
    qsizetype first = 0;
    qsizetype last = out.size();
    while (first < last && out.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && out.at(last - 1).unicode() <= 0x20)
        --last;
    out = out.mid(first, last - first);
    // Cutting comes last, so removed blanks do not count: 33 remaining characters lose their first
    // three.
    return out.size() > MaxUniqueCodeLength ? out.right(MaxUniqueCodeLength) : out;
}

bool IsValidCode(QStringView normalized) {
    if (normalized.isEmpty()) return false;
    for (const QChar ch : normalized)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) return false;
    return true;
}

} // namespace kvo
