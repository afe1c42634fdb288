#include "platform/expr/LikePattern.h"

namespace kvo::expr {

namespace {

inline char32_t transform(char32_t c, TextCase textCase) {
    switch (textCase) {
    case TextCase::Upper:
        return QChar::toUpper(c);
    case TextCase::Lower:
        return QChar::toLower(c);
    case TextCase::AsIs:
        break;
    }
    return c;
}

inline bool sameUnit(char16_t textUnit, char16_t patternUnit, bool ci, TextCase textCase) {
    char32_t a = transform(textUnit, textCase);
    char32_t b = patternUnit;
    if (ci) {
        a = QChar::toCaseFolded(a);
        b = QChar::toCaseFolded(b);
    }
    return a == b;
}

// Where a match of one "%"-free segment starting at text[at] ends, or -1. "_" takes one
// character, a surrogate pair included.
qsizetype segmentEnd(QStringView text, qsizetype at, QStringView seg, bool ci, TextCase textCase) {
    qsizetype i = at;
    for (const QChar pc : seg) {
        if (i >= text.size()) return -1;
        if (pc == u'_') {
            i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
            continue;
        }
        if (!sameUnit(text[i].unicode(), pc.unicode(), ci, textCase)) return -1;
        ++i;
    }
    return i;
}

inline bool insidePair(QStringView text, qsizetype i) {
    return i > 0 && i < text.size() && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate();
}

} // namespace

bool LikePattern::matchGeneral(QStringView text, QStringView pattern, bool ci, TextCase textCase) {
    qsizetype pos = 0;
    qsizetype p = 0;
    bool anchored = true; // no "%" seen yet: the segment must start at pos
    for (;;) {
        qsizetype q = p;
        while (q < pattern.size() && pattern[q] != u'%')
            ++q;
        const QStringView seg = pattern.mid(p, q - p);
        const bool last = q == pattern.size();
        if (anchored) {
            const qsizetype e = segmentEnd(text, pos, seg, ci, textCase);
            if (e < 0) return false;
            if (last) return e == text.size();
            pos = e;
        } else if (last) {
            if (seg.isEmpty()) return true;
            if (!seg.contains(u'_')) {
                const qsizetype start = text.size() - seg.size();
                return start >= pos && segmentEnd(text, start, seg, ci, textCase) == text.size();
            }
            for (qsizetype s = pos; s <= text.size(); ++s) {
                if (!insidePair(text, s) && segmentEnd(text, s, seg, ci, textCase) == text.size())
                    return true;
            }
            return false;
        } else if (!seg.isEmpty()) {
            // Leftmost match: segments have a fixed length in characters, so the earliest end
            // never loses a match a later start would find.
            qsizetype found = -1;
            const bool fixedWidth = !seg.contains(u'_');
            for (qsizetype s = pos; s <= text.size() && !(fixedWidth && s + seg.size() > text.size()); ++s) {
                if (insidePair(text, s)) continue;
                const qsizetype e = segmentEnd(text, s, seg, ci, textCase);
                if (e >= 0) {
                    found = e;
                    break;
                }
            }
            if (found < 0) return false;
            pos = found;
        }
        p = q + 1;
        anchored = false;
    }
}

LikePattern::LikePattern(QStringView pattern) : m_pattern(pattern.toString()) {
    if (pattern.contains(u'_')) {
        m_shape = Shape::General;
        return;
    }
    qsizetype b = 0, e = pattern.size();
    while (b < e && pattern[b] == u'%')
        ++b;
    while (e > b && pattern[e - 1] == u'%')
        --e;
    const QStringView core = pattern.mid(b, e - b);
    if (core.contains(u'%')) {
        m_shape = Shape::General;
        return;
    }
    m_literal = core.toString();
    const bool leading = b > 0, trailing = e < pattern.size();
    if (leading && trailing) {
        m_shape = m_literal.isEmpty() ? Shape::Anything : Shape::Contains;
        m_sensitive = QStringMatcher(m_literal, Qt::CaseSensitive);
        m_insensitive = QStringMatcher(m_literal, Qt::CaseInsensitive);
    } else if (leading) {
        // A pattern of "%" alone strips to nothing on both counts.
        m_shape = m_literal.isEmpty() ? Shape::Anything : Shape::Suffix;
    } else if (trailing) {
        m_shape = Shape::Prefix;
    } else {
        m_shape = Shape::Exact;
    }
}

bool LikePattern::matches(QStringView text, bool ci, TextCase textCase) const {
    if (textCase != TextCase::AsIs && !ci) return matchGeneral(text, m_pattern, ci, textCase);
    const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
    switch (m_shape) {
    case Shape::Exact:
        return ci ? text.compare(m_literal, Qt::CaseInsensitive) == 0 : text == m_literal;
    case Shape::Prefix:
        return text.startsWith(m_literal, cs);
    case Shape::Suffix:
        return text.endsWith(m_literal, cs);
    case Shape::Contains:
        // Short texts (names, codes, remarks) are searched directly; the precomputed skip
        // table pays off only over long ones.
        if (text.size() <= 256) return text.contains(m_literal, cs);
        return (ci ? m_insensitive : m_sensitive).indexIn(text) >= 0;
    case Shape::Anything:
        return true;
    case Shape::General:
        break;
    }
    return matchGeneral(text, m_pattern, ci, textCase);
}

} // namespace kvo::expr
