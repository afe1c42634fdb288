/*
 * Turns a Like pattern into tokens and tests texts against them, with shortcuts for the usual
 * shapes. The constructor tokenizes once, strips the outer "%" runs and picks a shape from what is
 * left; matches then dispatches on that shape. A "_" or an inner "%" sends the text to
 * matchTokens, which splits the tokens at each "%" and places the segments from left to right.
 * matchGeneral goes straight to that matcher with tokens made for the one call.
 */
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

// Only the text is read through textCase; the pattern unit stays as written. With Upper and no ci,
// a text "a" becomes "A", so it fails against a pattern "a" but meets "A".
inline bool sameUnit(char16_t textUnit, char16_t patternUnit, bool ci, TextCase textCase) {
    char32_t a = transform(textUnit, textCase);
    char32_t b = patternUnit;
    if (ci) {
        a = QChar::toCaseFolded(a);
        b = QChar::toCaseFolded(b);
    }
    return a == b;
}

using Tokens = std::vector<LikeToken>;

// Where a match of one "%"-free segment [from, to) starting at text[at] ends, or -1. "_" takes
// one character, a surrogate pair included.
qsizetype segmentEnd(QStringView text, qsizetype at, const Tokens& tokens, size_t from, size_t to, bool ci,
                     TextCase textCase) {
    qsizetype i = at;
    for (size_t k = from; k < to; ++k) {
        if (i >= text.size()) return -1;
        if (tokens[k].kind == LikeToken::AnyOne) {
            i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
            continue;
        }
        if (!sameUnit(text[i].unicode(), tokens[k].unit, ci, textCase)) return -1;
        ++i;
    }
    return i;
}

// True when i lies between the two halves of a surrogate pair. A search must not start there, or
// "_" would take the low half alone as a character.
inline bool insidePair(QStringView text, qsizetype i) {
    return i > 0 && i < text.size() && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate();
}

bool hasAnyOne(const Tokens& tokens, size_t from, size_t to) {
    for (size_t k = from; k < to; ++k)
        if (tokens[k].kind == LikeToken::AnyOne) return true;
    return false;
}

// For "a%b%c" against "axbyc": "a" is fixed at 0 and sets pos to 1, "b" is found at 2 and sets pos
// to 3, and the last "c" is tested at 5 - 1 = 4, where it ends the text.
bool matchTokens(QStringView text, const Tokens& tokens, bool ci, TextCase textCase) {
    qsizetype pos = 0;
    size_t p = 0;
    bool anchored = true; // no "%" seen yet: the segment must start at pos
    for (;;) {
        size_t q = p;
        while (q < tokens.size() && tokens[q].kind != LikeToken::AnyRun)
            ++q;
        const size_t segLen = q - p;
        const bool last = q == tokens.size();
        if (anchored) {
            // A pattern that starts with "%" has an empty first segment, which ends at 0 and
            // matches any text.
            const qsizetype e = segmentEnd(text, pos, tokens, p, q, ci, textCase);
            if (e < 0) return false;
            if (last) return e == text.size();
            pos = e;
        } else if (last) {
            if (segLen == 0) return true;
            if (!hasAnyOne(tokens, p, q)) {
                // Literals take one unit each, so the segment can end the text from one start
                // only. Testing start against pos keeps matched text from being used twice: "a%a"
                // against "a" gives start 0 but pos 1, so there is no match.
                const qsizetype start = text.size() - qsizetype(segLen);
                return start >= pos && segmentEnd(text, start, tokens, p, q, ci, textCase) == text.size();
            }
            // "_" may take one or two units, so the start cannot be worked out from the end and
            // the places from pos on are tried in turn.
            for (qsizetype s = pos; s <= text.size(); ++s) {
                if (!insidePair(text, s) && segmentEnd(text, s, tokens, p, q, ci, textCase) == text.size())
                    return true;
            }
            return false;
        } else if (segLen > 0) {
            // Leftmost match: segments have a fixed length in characters, so the earliest end
            // never loses a match a later start would find.
            qsizetype found = -1;
            const bool fixedWidth = !hasAnyOne(tokens, p, q);
            for (qsizetype s = pos; s <= text.size() && !(fixedWidth && s + qsizetype(segLen) > text.size());
                 ++s) {
                if (insidePair(text, s)) continue;
                const qsizetype e = segmentEnd(text, s, tokens, p, q, ci, textCase);
                if (e >= 0) {
                    found = e;
                    break;
                }
            }
            if (found < 0) return false;
            pos = found;
        }
        // Step over the "%" at q. Two in a row leave an empty segment between them, which does not
        // move pos.
        p = q + 1;
        anchored = false;
    }
}

} // namespace

QString EscapeLike(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (ch == u'%' || ch == u'_' || ch == u'[') {
            out += u'[';
            out += ch;
            out += u']';
        } else {
            out += ch;
        }
    }
    return out;
}

std::vector<LikeToken> TokenizeLike(QStringView pattern, bool escapes) {
    Tokens out;
    out.reserve(size_t(pattern.size()));
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const char16_t u = pattern[i].unicode();
        if (escapes && u == u'[') {
            // "[" one character (a surrogate pair counts as one) "]": that character itself.
            const qsizetype width = i + 1 < pattern.size() && pattern[i + 1].isHighSurrogate() &&
                                            i + 2 < pattern.size() && pattern[i + 2].isLowSurrogate()
                                        ? 2
                                        : 1;
            // In "[%]" the "%" is followed by "]" at 2, so it is pushed as a literal and i ends on
            // the "]", which the loop steps past. "[]" is too short and "[ab]" has no "]" in that
            // place, so their "[" falls through as an ordinary character.
            if (i + 1 + width < pattern.size() && pattern[i + 1 + width] == u']') {
                for (qsizetype k = 0; k < width; ++k)
                    out.push_back({LikeToken::Literal, pattern[i + 1 + k].unicode()});
                i += width + 1;
                continue;
            }
        }
        if (u == u'%')
            out.push_back({LikeToken::AnyRun, u});
        else if (u == u'_')
            out.push_back({LikeToken::AnyOne, u});
        else
            out.push_back({LikeToken::Literal, u});
    }
    return out;
}

bool LikePattern::matchGeneral(QStringView text, QStringView pattern, bool ci, TextCase textCase) {
    return matchTokens(text, TokenizeLike(pattern, false), ci, textCase);
}

LikePattern::LikePattern(QStringView pattern)
    : m_pattern(pattern.toString()), m_tokens(TokenizeLike(pattern, true)) {
    // For "%abc%" b stops at 1 and e at 4, leaving "abc" open on both sides. For "%" alone b
    // reaches 1, the token count, so e stays there and only leading is true. An empty pattern has
    // neither and becomes Exact with an empty literal, which matches only an empty text.
    size_t b = 0, e = m_tokens.size();
    while (b < e && m_tokens[b].kind == LikeToken::AnyRun)
        ++b;
    while (e > b && m_tokens[e - 1].kind == LikeToken::AnyRun)
        --e;
    for (size_t k = b; k < e; ++k) {
        if (m_tokens[k].kind != LikeToken::Literal) {
            m_shape = Shape::General;
            return;
        }
        m_literal += QChar(m_tokens[k].unit);
    }
    const bool leading = b > 0, trailing = e < m_tokens.size();
    if (leading && trailing) {
        m_shape = m_literal.isEmpty() ? Shape::Anything : Shape::Contains;
        // Both matchers are built because ci is known only when matches is called.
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

bool LikePattern::containsLiteral(QStringView text) const {
    // The first unit of the literal found by the library's vector search, the rest compared in
    // place: a keyword's first character is rare in a text, where a rolling hash would step
    // through every character.
    const qsizetype n = m_literal.size();
    const qsizetype last = text.size() - n; // the last place the literal can start
    const QChar first = m_literal.front();
    const QChar* rest = m_literal.constData() + 1;
    for (qsizetype from = 0; from <= last;) {
        // Cutting the view after last keeps the comparison below within the text. With "ab" in
        // "xxab", last is 2, the search sees "xxa", finds "a" at 2 and compares one more unit. The
        // literal is not empty here, since an empty one gets the shape Anything.
        const qsizetype at = text.first(last + 1).indexOf(first, from);
        if (at < 0) return false;
        const QChar* t = text.data() + at + 1;
        qsizetype k = 0;
        while (k < n - 1 && t[k] == rest[k])
            ++k;
        if (k == n - 1) return true;
        from = at + 1;
    }
    return false;
}

bool LikePattern::matches(QStringView text, bool ci, TextCase textCase) const {
    // The shape tests compare the text as it stands, so an Upper or Lower reading without ci has
    // to go through the tokens, where sameUnit changes each text unit.
    if (textCase != TextCase::AsIs && !ci) return matchTokens(text, m_tokens, ci, textCase);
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
        if (text.size() > 256) return (ci ? m_insensitive : m_sensitive).indexIn(text) >= 0;
        return ci ? text.contains(m_literal, cs) : containsLiteral(text);
    case Shape::Anything:
        return true;
    case Shape::General:
        break;
    }
    return matchTokens(text, m_tokens, ci, textCase);
}

} // namespace kvo::expr
