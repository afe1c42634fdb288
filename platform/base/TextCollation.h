#pragma once

// Chinese text order for sorting and comparing: pinyin for Han characters, through QCollator
// with the Chinese (China) locale (Qt's ICU backend). Upper and lower case differ only when
// nothing else does (lower case first), unless case is ignored.
//
// compare() of two texts of printable ASCII alone takes a cheap path: per-character weights
// read from the same collator at start-up and checked against it, so the order is the same.
// Keys always come from the collator, so that every key of a column compares with every
// other; comparing two keys is a byte comparison. Where the collator
// does not give pinyin (a Qt built without ICU), the order falls back to Unicode code points
// (case-folded when case is ignored) and isPinyin() says so.
//
// Safe to use from several threads once created (the first call creates it).

#include <QByteArray>
#include <QCollatorSortKey>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace kvo {

// A precomputed key of one text: comparing two keys gives the collation order of their
// texts. Keys compare only with keys made with the same caseInsensitive choice; a
// default-constructed key sorts before every other.
class SortKey {
public:
    SortKey() = default;

    int compare(const SortKey& other) const { // <0, 0, >0
        if (m_icu && other.m_icu) {
            const int c = m_icu->compare(*other.m_icu);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        return compareBytes(other);
    }
    bool operator<(const SortKey& other) const { return compare(other) < 0; }
    bool operator==(const SortKey& other) const { return compare(other) == 0; }

private:
    friend class TextCollation;
    int compareBytes(const SortKey& other) const;
    std::optional<QCollatorSortKey> m_icu; // the collator's key
    QByteArray m_bytes;                    // the code-point fallback, compared bytewise
};

class TextCollation {
public:
    static int compare(QStringView a, QStringView b, bool caseInsensitive = false);
    static SortKey key(QStringView text, bool caseInsensitive = false);
    // The places of many texts in this order at once: equal texts share one, the places are 0, 1,
    // 2, … without gaps. Costs a key for each distinct character, not for each text; false (and
    // places untouched) for a few texts, or texts of a kind whose order it cannot vouch for, and
    // then keys of the texts give it.
    static bool places(const std::vector<QStringView>& texts, bool caseInsensitive,
                       std::vector<uint32_t>& places);
    // False when the collator gave no pinyin order and the code-point order is in use.
    static bool isPinyin();
    // False when the cheap compare of ASCII texts was turned off because it disagreed with the
    // collator (then every compare goes through the collator).
    static bool hasAsciiPath();
};

} // namespace kvo
