#pragma once

// Tokens of filter texts and select-field lists. Names are letters (Chinese included), digits,
// "_" and "." (for table-qualified names such as PayO2OIndent.State), or any text in square
// brackets ("]]" stands for "]"). Strings are in single quotes with '' for a quote.

#include <QString>
#include <QStringView>

namespace kvo::expr {

enum class CompareOp : unsigned char { Eq, Ne, Lt, Gt, Le, Ge };

enum class TokenKind : unsigned char {
    End,
    Name,
    String,
    Number,
    LParen,
    RParen,
    Comma,
    Semicolon,
    Compare,
    Minus,
    Star
};

struct Token {
    TokenKind kind = TokenKind::End;
    qsizetype pos = 0;     // offset of the first code unit
    qsizetype charPos = 1; // the same as a 1-based character position (a surrogate pair is one)
    QString text;          // name (without brackets), string value, number text
    bool bracketed = false;
    CompareOp op = CompareOp::Eq;

    // A plain (unbracketed) name equal to the keyword, ignoring case.
    bool isKeyword(QStringView keyword) const {
        return kind == TokenKind::Name && !bracketed && text.compare(keyword, Qt::CaseInsensitive) == 0;
    }
};

class ExprLexer {
public:
    // errorTitle begins every error message, e.g. "过滤条件错误".
    ExprLexer(QStringView text, QString errorTitle);

    const Token& peek() const { return m_current; }
    Token take();
    QStringView source() const { return m_text; }

    // Raises EDatabaseError "<title>（第 n 个字符）：<what>", n counting characters from 1.
    [[noreturn]] void fail(qsizetype offset, const QString& what) const;
    // A short quotation of the token for messages.
    QString describe(const Token& token) const;

private:
    void scan();
    // Moves the character count up to offset; every code unit is counted once, so lexing stays
    // linear however long the text is.
    qsizetype advanceTo(qsizetype offset);

    QStringView m_text;
    QString m_title;
    qsizetype m_pos = 0;
    qsizetype m_countedTo = 0;  // code units counted so far
    qsizetype m_characters = 0; // characters before m_countedTo
    Token m_current;
};

// The 1-based character position of a code-unit offset (a surrogate pair is one character).
qsizetype CharacterPosition(QStringView text, qsizetype offset);

} // namespace kvo::expr
