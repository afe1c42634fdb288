#pragma once

// Rows grouped by N texts read in place (TFieldValueReader::Text): a hash from the texts to the
// group's number, keeping its own copy of every key's texts, so a pass over a million rows makes
// no string per row.

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <cstring>
#include <deque>
#include <vector>

template <size_t N> class TTextKeys {
public:
    using TKey = std::array<QStringView, N>;

    // The group of the texts; a new one (numbered in order of appearance) when there is none.
    int Add(const TKey& Key) {
        const size_t h = HashOf(Key);
        if (const int found = Lookup(Key, h); found >= 0) return found;
        if ((m_keys.size() + 1) * 2 > m_slots.size()) Grow();
        TViews owned;
        for (size_t i = 0; i < N; ++i) {
            const QString& copy = m_texts.emplace_back(Key[i].toString());
            owned[i] = QStringView(copy);
        }
        const int group = int(m_keys.size());
        m_keys.push_back(owned);
        Place(uint32_t(h), group);
        return group;
    }
    // The group of the texts, or -1.
    int Find(const TKey& Key) const { return m_keys.empty() ? -1 : Lookup(Key, HashOf(Key)); }
    int Count() const { return int(m_keys.size()); }

private:
    // Open addressing, at most half full: a look-up reads one or two neighbouring slots and
    // compares texts only when the hashes agree (a million look-ups of a pass stay in cache).
    struct TSlot {
        uint32_t hash = 0;
        int32_t group = -1; // -1: empty
    };
    using TViews = std::array<QStringView, N>;

    static size_t HashOf(const TKey& Key) {
        size_t h = 0;
        for (const QStringView& t : Key)
            h = h * 1000003u ^ qHash(t);
        return h;
    }
    static bool Same(const TViews& a, const TKey& b) {
        for (size_t i = 0; i < N; ++i)
            if (a[i].size() != b[i].size() ||
                std::memcmp(a[i].utf16(), b[i].utf16(), size_t(a[i].size()) * sizeof(char16_t)) != 0)
                return false;
        return true;
    }
    int Lookup(const TKey& Key, size_t h) const {
        if (m_slots.empty()) return -1;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const TSlot& slot = m_slots[i];
            if (slot.group < 0) return -1;
            if (slot.hash == uint32_t(h) && Same(m_keys[size_t(slot.group)], Key)) return slot.group;
        }
    }
    void Place(uint32_t h, int group) {
        const size_t mask = m_slots.size() - 1;
        size_t i = h & mask;
        while (m_slots[i].group >= 0)
            i = (i + 1) & mask;
        m_slots[i] = {h, group};
    }
    void Grow() {
        std::vector<TSlot> old = std::move(m_slots);
        m_slots.assign(std::max<size_t>(16, old.size() * 2), TSlot{});
        for (const TSlot& s : old)
            if (s.group >= 0) Place(s.hash, s.group);
    }

    std::vector<TSlot> m_slots;  // a power of two
    std::vector<TViews> m_keys;  // by group, viewing m_texts
    std::deque<QString> m_texts; // never moves a text once added
};
