#pragma once

// A Like pattern ("%" any run of characters, "_" exactly one character; no escape, as in the
// filter texts the system writes), compiled once: the usual shapes ('abc', 'abc%', '%abc',
// '%abc%') become an equality, prefix, suffix or precomputed substring search; anything else
// runs a small greedy matcher. Matching never allocates.

#include <QString>
#include <QStringMatcher>
#include <QStringView>

namespace kvo::expr {

// How the matched text is read: as is, or with each character upper- or lower-cased (the
// Upper() and Lower() functions of a filter).
enum class TextCase : unsigned char { AsIs, Upper, Lower };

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
    QString m_pattern;
    QString m_literal; // the pattern without its surrounding "%" for the simple shapes
    Shape m_shape = Shape::Exact;
    QStringMatcher m_sensitive;
    QStringMatcher m_insensitive;
};

} // namespace kvo::expr
