/*
 * Turns expression text into tokens one at a time, with one token of lookahead. The constructor
 * runs scan() so that peek() has a token at once; take() hands that token out and scans the next,
 * so m_current is one token ahead of the caller. scan() works from m_pos in UTF-16 code units,
 * while advanceTo() keeps a parallel count in characters for Token::charPos. The text is held as a
 * view, so its owner must outlive the lexer; token texts are copies. Malformed input leaves
 * through fail() as an exception.
 */
#include "platform/expr/ExprLexer.h"

#include "platform/base/Errors.h"

using namespace Qt::StringLiterals;

namespace kvo::expr {

namespace {

// Joins a surrogate pair into one code point and sets width to the code units used. A lone half
// comes back as itself with width 1, so a caller stepping by width still moves on. i must be
// inside s.
char32_t codePointAt(QStringView s, qsizetype i, int& width) {
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        width = 2;
        return QChar::surrogateToUcs4(c, s[i + 1]);
    }
    width = 1;
    return c.unicode();
}

bool isNameStart(char32_t c) {
    return c == U'_' || QChar::isLetter(c);
}
bool isNamePart(char32_t c) {
    return c == U'_' || c == U'.' || QChar::isLetterOrNumber(c) || QChar::isMark(c);
}
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

// Counts from the start on each call and skips the low half of a pair. With a pair followed by
// "x", offset 2 gives 2 and offset 3 gives 3. An offset past the end adds the excess as if it were
// characters.
qsizetype CharacterPosition(QStringView text, qsizetype offset) {
    qsizetype n = 1;
    for (qsizetype i = 0; i < offset && i < text.size(); ++i) {
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate())) ++n;
    }
    if (offset > text.size()) n += offset - text.size();
    return n;
}

ExprLexer::ExprLexer(QStringView text, QString errorTitle) : m_text(text), m_title(std::move(errorTitle)) {
    scan();
}

// Relies on offsets that do not go down: it resumes at m_countedTo, and a smaller offset would
// return the count already reached.
qsizetype ExprLexer::advanceTo(qsizetype offset) {
    const QStringView s = m_text;
    for (qsizetype i = m_countedTo; i < offset && i < s.size(); ++i) {
        if (!(s[i].isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate())) ++m_characters;
    }
    if (offset > m_countedTo) m_countedTo = offset;
    return m_characters + 1;
}

Token ExprLexer::take() {
    // scan() overwrites m_current, so a reference from peek() shows the next token after this
    // call.
    Token t = std::move(m_current);
    scan();
    return t;
}

void ExprLexer::fail(qsizetype offset, const QString& what) const {
    throw EDatabaseError(
        u"%1（第 %2 个字符）：%3"_s.arg(m_title).arg(CharacterPosition(m_text, offset)).arg(what));
}

QString ExprLexer::describe(const Token& token) const {
    switch (token.kind) {
    case TokenKind::End:
        return u"条件末尾"_s;
    case TokenKind::String:
        return u"'%1'"_s.arg(token.text.left(20));
    default:
        break;
    }
    qsizetype end = token.pos;
    // The token's own text as written, kept short.
    if (token.kind == TokenKind::Name || token.kind == TokenKind::Number)
        end = token.pos + (token.bracketed ? token.text.size() + 2 : token.text.size());
    else
        end = token.pos +
              ((token.kind == TokenKind::Compare &&
                (token.op == CompareOp::Le || token.op == CompareOp::Ge || token.op == CompareOp::Ne))
                   ? 2
                   : 1);
    return u"“%1”"_s.arg(m_text.mid(token.pos, qMin<qsizetype>(end - token.pos, 20)).toString());
}

void ExprLexer::scan() {
    const QStringView s = m_text;
    qsizetype i = m_pos;
    // isSpace() is false for U+FEFF, the byte order mark, so it is tested separately.
    while (i < s.size() && (s[i].isSpace() || s[i] == QChar(0xFEFF)))
        ++i;
    Token t;
    t.pos = i;
    t.charPos = advanceTo(i);
    if (i >= s.size()) {
        t.kind = TokenKind::End;
        // m_pos stays at the end, so further take() calls keep giving End.
        m_pos = i;
        m_current = std::move(t);
        return;
    }
    const QChar c = s[i];
    switch (c.unicode()) {
    case u'(':
        t.kind = TokenKind::LParen;
        ++i;
        break;
    case u')':
        t.kind = TokenKind::RParen;
        ++i;
        break;
    case u',':
        t.kind = TokenKind::Comma;
        ++i;
        break;
    case u';':
        t.kind = TokenKind::Semicolon;
        ++i;
        break;
    case u'*':
        t.kind = TokenKind::Star;
        ++i;
        break;
    case u'-':
        t.kind = TokenKind::Minus;
        ++i;
        break;
    case u'=':
        t.kind = TokenKind::Compare;
        t.op = CompareOp::Eq;
        ++i;
        break;
    case u'<':
        t.kind = TokenKind::Compare;
        ++i;
        // The longer operators are tried first; otherwise "<=" would split into two tokens. "<>"
        // and "!=" both become Ne.
        if (i < s.size() && s[i] == u'=') {
            t.op = CompareOp::Le;
            ++i;
        } else if (i < s.size() && s[i] == u'>') {
            t.op = CompareOp::Ne;
            ++i;
        } else {
            t.op = CompareOp::Lt;
        }
        break;
    case u'>':
        t.kind = TokenKind::Compare;
        ++i;
        if (i < s.size() && s[i] == u'=') {
            t.op = CompareOp::Ge;
            ++i;
        } else {
            t.op = CompareOp::Gt;
        }
        break;
    case u'!':
        if (i + 1 < s.size() && s[i + 1] == u'=') {
            t.kind = TokenKind::Compare;
            t.op = CompareOp::Ne;
            i += 2;
            break;
        }
        fail(i, u"无法识别的字符“!”"_s);
    case u'\'': {
        t.kind = TokenKind::String;
        ++i;
        // Copied a run between quotes at a time (a doubled quote is one).
        for (;;) {
            // 'it''s' adds "it", then a quote, then "s". A missing end is reported at t.pos, the
            // opening quote, since i has moved on.
            const qsizetype quote = s.indexOf(u'\'', i);
            if (quote < 0) fail(t.pos, u"字符串缺少结束的单引号"_s);
            t.text += s.sliced(i, quote - i);
            i = quote + 1;
            if (i < s.size() && s[i] == u'\'') {
                t.text += u'\'';
                ++i;
                continue;
            }
            break;
        }
        break;
    }
    case u'[': {
        t.kind = TokenKind::Name;
        t.bracketed = true;
        ++i;
        for (;;) {
            if (i >= s.size()) fail(t.pos, u"字段名缺少右方括号"_s);
            if (s[i] == u']') {
                // Looks one unit ahead to tell a doubled bracket from the end: [a]]b] is the name
                // a]b.
                if (i + 1 < s.size() && s[i + 1] == u']') {
                    t.text += u']';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            t.text += s[i];
            ++i;
        }
        if (t.text.trimmed().isEmpty()) fail(t.pos, u"方括号内缺少字段名"_s);
        break;
    }
    default: {
        // ".5" and "12." are numbers, a lone "." is not. A sign is a separate Minus token.
        if (isDigit(c) || (c == u'.' && i + 1 < s.size() && isDigit(s[i + 1]))) {
            t.kind = TokenKind::Number;
            const qsizetype start = i;
            while (i < s.size() && isDigit(s[i]))
                ++i;
            if (i < s.size() && s[i] == u'.') {
                ++i;
                while (i < s.size() && isDigit(s[i]))
                    ++i;
            }
            int w = 0;
            // A number running into a name is an error, not two tokens. In "1.2.3" the scan stops
            // at the second point, which isNamePart() accepts, so the whole run is quoted.
            if (i < s.size() && isNamePart(codePointAt(s, i, w))) {
                qsizetype end = i;
                while (end < s.size() && isNamePart(codePointAt(s, end, w)))
                    end += w;
                fail(start,
                     u"数值格式错误“%1”"_s.arg(s.mid(start, qMin<qsizetype>(end - start, 20)).toString()));
            }
            t.text = s.mid(start, i - start).toString();
            break;
        }
        int w = 0;
        const char32_t cp = codePointAt(s, i, w);
        if (isNameStart(cp)) {
            t.kind = TokenKind::Name;
            const qsizetype start = i;
            i += w;
            while (i < s.size()) {
                const char32_t p = codePointAt(s, i, w);
                if (!isNamePart(p)) break;
                i += w;
            }
            t.text = s.mid(start, i - start).toString();
            break;
        }
        // w covers both halves of a pair, so the message quotes a whole character.
        fail(i, u"无法识别的字符“%1”"_s.arg(s.mid(i, w).toString()));
    }
    }
    m_pos = i;
    m_current = std::move(t);
}

} // namespace kvo::expr
