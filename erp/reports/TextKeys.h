#pragma once

// Rows grouped by N texts read in place (TFieldValueReader::Text): a hash from the texts to the
// group's number, keeping its own copy of every key's texts, so a pass over a million rows makes
// no string per row.

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <deque>
#include <string_view>
#include <unordered_map>

template <size_t N> class TTextKeys {
public:
    using TKey = std::array<QStringView, N>;

    // The group of the texts; a new one (numbered in order of appearance) when there is none.
    int Add(const TKey& Key) {
        const TViews views = ViewsOf(Key);
        if (const auto found = m_groups.find(views); found != m_groups.end()) return found->second;
        TViews owned;
        for (size_t i = 0; i < N; ++i) {
            const QString& copy = m_texts.emplace_back(Key[i].toString());
            owned[i] =
                std::u16string_view(reinterpret_cast<const char16_t*>(copy.utf16()), size_t(copy.size()));
        }
        const int group = int(m_groups.size());
        m_groups.emplace(owned, group);
        return group;
    }
    // The group of the texts, or -1.
    int Find(const TKey& Key) const {
        const auto found = m_groups.find(ViewsOf(Key));
        return found == m_groups.end() ? -1 : found->second;
    }
    int Count() const { return int(m_groups.size()); }

private:
    using TViews = std::array<std::u16string_view, N>;
    struct THash {
        size_t operator()(const TViews& v) const {
            size_t h = 0;
            for (const std::u16string_view& t : v)
                h = h * 1000003u ^ qHash(QStringView(t.data(), qsizetype(t.size())));
            return h;
        }
    };
    static TViews ViewsOf(const TKey& Key) {
        TViews v;
        for (size_t i = 0; i < N; ++i)
            v[i] =
                std::u16string_view(reinterpret_cast<const char16_t*>(Key[i].utf16()), size_t(Key[i].size()));
        return v;
    }
    std::unordered_map<TViews, int, THash> m_groups;
    std::deque<QString> m_texts;
};
