/*
 * Gives each distinct text a small index that stays fixed, using two open-addressing tables.
 * Adding and finding first look for the exact spelling in one table; only on a miss do they fold
 * case and probe the other, and adding then records the new spelling so that its next repeat stops
 * at the first table. Both tables have a power-of-two size, so a mask picks the slot, and stay at
 * most half full, so a probe always meets a free slot and ends. Nothing is removed, so probe
 * chains never get holes.
 */
#include "toolkit/GroupValues.h"

#include "platform/base/TextCollation.h"

#include <QChar>

#include <algorithm>
#include <cstring>
#include <numeric>

TGroupValues::TGroupValues(int maxLimit) : m_maxLimit(maxLimit), m_slots(64, 0), m_spellingSlots(64, 0) {}

uint32_t TGroupValues::HashIgnoringCase(QStringView value) {
    // FNV-1a over case-folded UTF-16 units. Surrogates are left out so that two texts equal
    // under Qt's case-insensitive comparison always hash alike.
    uint32_t h = 2166136261u;
    for (QChar qc : value) {
        char16_t c = qc.unicode();
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        } else if (QChar::isSurrogate(c)) {
            // Texts that differ only in surrogate pairs therefore share a hash; the text
            // comparison in FindFolded tells them apart.
            continue;
        } else {
            c = char16_t(QChar::toCaseFolded(char32_t(c)));
        }
        h = (h ^ uint32_t(c)) * 16777619u;
    }
    // The slot is taken from the low bits, so higher bits are mixed into them.
    return h ^ (h >> 15);
}

int TGroupValues::FindFolded(QStringView value, uint32_t hash) const {
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const int32_t s = m_slots[i];
        if (s == 0) return -1;
        const int idx = s - 1;
        // The full hash weeds out values that merely share a probe chain before any text is read.
        if (m_hashes[idx] != hash) continue;
        const QString& held = m_values[idx];
        // Case folding here is one unit for one unit, so equal texts have equal lengths; most
        // repeats are exact copies, which a plain comparison settles.
        if (held.size() != value.size()) continue;
        if (std::memcmp(held.constData(), value.data(), size_t(value.size()) * sizeof(QChar)) == 0 ||
            value.compare(held, Qt::CaseInsensitive) == 0)
            return idx;
    }
}

// Every index must be placed again because the wider mask changes its slot; the stored hashes
// spare folding the texts a second time.
void TGroupValues::Grow() {
    std::vector<int32_t> slots(m_slots.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (size_t idx = 0; idx < m_values.size(); ++idx) {
        size_t i = m_hashes[idx] & mask;
        while (slots[i] != 0)
            i = (i + 1) & mask;
        slots[i] = int32_t(idx + 1);
    }
    m_slots.swap(slots);
}

// Does not look for duplicates: the caller must have had -1 from FindFolded for this text and
// hash.
int TGroupValues::Insert(QStringView value, const QString* shared, uint32_t hash) {
    // With a limit of 3 the fourth value is still taken and the fifth refused, so Full() tells
    // "more than 3" from "exactly 3".
    if (Full()) return -1;
    // Must come before the slot search, as growing moves the slots. With 64 slots the 33rd value
    // gives 66 > 64 and doubles them to 128.
    if ((m_values.size() + 1) * 2 > m_slots.size()) Grow();
    const size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    while (m_slots[i] != 0)
        i = (i + 1) & mask;
    m_values.push_back(shared ? *shared : value.toString());
    m_hashes.push_back(hash);
    m_slots[i] = int32_t(m_values.size());
    return int(m_values.size()) - 1;
}

namespace {

// FNV-1a over the UTF-16 units: group values are short, so an inline loop beats a general
// hash's setup.
inline uint32_t ExactHash(QStringView value) {
    uint32_t h = 2166136261u;
    const char16_t* p = value.utf16();
    for (qsizetype i = 0, n = value.size(); i < n; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h ^ (h >> 15);
}

bool SameUnits(QStringView a, const QString& b) {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.constData(), size_t(a.size()) * sizeof(QChar)) == 0;
}

} // namespace

// Returns the index of the value, not of the spelling: after "ABC" and "abc" were added, both lead
// to index 0.
int TGroupValues::FindExact(QStringView value, uint32_t hash) const {
    const size_t mask = m_spellingSlots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const int32_t s = m_spellingSlots[i];
        if (s == 0) return -1;
        if (m_spellingHashes[size_t(s - 1)] == hash && SameUnits(value, m_spellings[size_t(s - 1)]))
            return m_spellingValues[size_t(s - 1)];
    }
}

// This table grows on its own count, since one value may have several spellings. The spelling must
// not be in it yet.
void TGroupValues::AddExact(QStringView value, uint32_t hash, int index) {
    if ((m_spellings.size() + 1) * 2 > m_spellingSlots.size()) {
        std::vector<int32_t> slots(m_spellingSlots.size() * 2, 0);
        const size_t mask = slots.size() - 1;
        for (size_t s = 0; s < m_spellings.size(); ++s) {
            size_t i = m_spellingHashes[s] & mask;
            while (slots[i] != 0)
                i = (i + 1) & mask;
            slots[i] = int32_t(s + 1);
        }
        m_spellingSlots.swap(slots);
    }
    const size_t mask = m_spellingSlots.size() - 1;
    size_t i = hash & mask;
    while (m_spellingSlots[i] != 0)
        i = (i + 1) & mask;
    m_spellings.push_back(value.toString());
    m_spellingHashes.push_back(hash);
    m_spellingValues.push_back(index);
    m_spellingSlots[i] = int32_t(m_spellings.size());
}

int TGroupValues::AddView(QStringView value, const QString* shared) {
    if (value.isEmpty()) return -1;
    const uint32_t exact = ExactHash(value);
    const int known = FindExact(value, exact);
    if (known >= 0) return known;
    const uint32_t hash = HashIgnoringCase(value);
    int index = FindFolded(value, hash);
    // The exact lookup has already failed, so a match here can only be another spelling of a held
    // value.
    if (index >= 0)
        m_spellingVariants = true;
    else
        index = Insert(value, shared, hash);
    // A value refused by the limit is not recorded, while repeats and new spellings of held values
    // still get their index.
    if (index >= 0) AddExact(value, exact, index);
    return index;
}

int TGroupValues::Add(QStringView value) {
    return AddView(value, nullptr);
}

int TGroupValues::Add(const QString& value) {
    return AddView(value, &value);
}

// Unlike adding, this leaves an unknown spelling unrecorded, so looking it up again folds case
// again.
int TGroupValues::Find(QStringView value) const {
    if (value.isEmpty()) return -1;
    const int known = FindExact(value, ExactHash(value));
    return known >= 0 ? known : FindFolded(value, HashIgnoringCase(value));
}

std::vector<int> TGroupValues::SortedOrder() const {
    std::vector<int> order(m_values.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [this](int a, int b) {
        const int c = kvo::TextCollation::compare(m_values[a], m_values[b], true);
        // std::sort is not stable; the index settles ties, so the order is the same on every call.
        return c != 0 ? c < 0 : a < b;
    });
    return order;
}

QStringList TGroupValues::Sorted() const {
    QStringList out;
    out.reserve(qsizetype(m_values.size()));
    for (int i : SortedOrder())
        out.append(m_values[i]);
    return out;
}
