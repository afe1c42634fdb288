#pragma once

// Text order of indexes and sorts: the shared Chinese collation (pinyin order). Everything that
// orders text in the data set goes through these functions.

#include "platform/base/TextCollation.h"

#include <QStringView>

namespace kvo::data {

// A precomputed key: comparing two keys gives the collation order of their texts, much faster
// than comparing the texts.
using TextSortKey = kvo::SortKey;

inline TextSortKey textSortKey(QStringView text, bool caseInsensitive) {
    return kvo::TextCollation::key(text, caseInsensitive);
}
inline int compareSortKeys(const TextSortKey& a, const TextSortKey& b) {
    return a.compare(b);
}
inline int compareText(QStringView a, QStringView b, bool caseInsensitive) {
    return kvo::TextCollation::compare(a, b, caseInsensitive);
}

} // namespace kvo::data
