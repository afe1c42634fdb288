#pragma once

// A Like pattern ("%" any run of characters, "_" exactly one character), compiled once: the
// usual shapes ('abc', 'abc%', '%abc', '%abc%') become an equality, prefix, suffix or
// precomputed substring search; anything else runs a small greedy matcher. Matching never
// allocates.
//
// In a pattern written as a literal, "[" one character "]" stands for that character itself, as
// the platform's servers read it: "[%]", "[_]" and "[[]" match a typed "%", "_" or "[" (see
// EscapeLike). Any other "[" is an ordinary character. A pattern taken from a field while
// matching (matchGeneral) has no escapes.

#include <QString>
#include <QStringMatcher>
#include <QStringView>

#include <vector>

namespace kvo::expr {

// How the matched text is read: as is, or with each character upper- or lower-cased (the
// Upper() and Lower() functions of a filter).
enum class TextCase : unsigned char { AsIs, Upper, Lower };

// The text with "%", "_" and "[" written as "[%]", "[_]" and "[[]", so that a Like pattern built
// around it matches it literally.
QString EscapeLike(QStringView text);

// One unit of a pattern: a literal character (UTF-16 unit), "%" or "_".
struct LikeToken {
    enum Kind : unsigned char { Literal, AnyRun, AnyOne } kind = Literal;
    char16_t unit = 0;
};
// The pattern's units, "[x]" escapes resolved when escapes is true.
std::vector<LikeToken> TokenizeLike(QStringView pattern, bool escapes);

class LikePattern {
public:
    LikePattern() = default;
    explicit LikePattern(QStringView pattern);

    bool matches(QStringView text, bool caseInsensitive, TextCase textCase = TextCase::AsIs) const;
    const QString& pattern() const { return m_pattern; }

    // The same rules for a pattern known only while matching (a field used as the pattern).
    static bool matchGeneral(QStringView text, QStringView pattern, bool caseInsensitive, TextCase textCase);

private:
    enum class Shape : unsigned char { Exact, Prefix, Suffix, Contains, Anything, General };
    // Contains, as is, in a short text.
    bool containsLiteral(QStringView text) const;
    QString m_pattern;
    std::vector<LikeToken> m_tokens;
    QString m_literal; // the pattern without its surrounding "%" for the simple shapes
    Shape m_shape = Shape::Exact;
    QStringMatcher m_sensitive;
    QStringMatcher m_insensitive;
};

} // namespace kvo::expr
