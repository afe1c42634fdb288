#pragma once

// A sequence of record ids that stays cheap to change at any size: the ids live in chunks of at
// most MaxChunk, and a Fenwick tree over the chunks' sizes finds a position. Inserting or erasing
// at a position costs O(log n) plus moving at most one chunk's ids; reading position i costs
// O(log n), or O(1) when i is in (or just after) the chunk read last, so walking the list in
// order is as cheap as walking a vector. The views of the data set and the records of each group
// are kept in these.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

namespace kvo::data {

class RowList {
public:
    static constexpr size_t MaxChunk = 1024;

    RowList() = default;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    uint32_t operator[](size_t pos) const {
        if (!(pos >= m_cacheStart && pos - m_cacheStart < m_cacheSize)) locate(pos);
        return m_chunks[m_cacheChunk][pos - m_cacheStart];
    }
    uint32_t front() const { return m_fronts.front(); }
    uint32_t back() const { return m_chunks.back().back(); }

    void clear();
    void assign(const std::vector<uint32_t>& ids);
    void assign(const uint32_t* ids, size_t n);
    void insert(size_t pos, uint32_t id);
    void push_back(uint32_t id) { insert(m_size, id); }
    void erase(size_t pos);
    std::vector<uint32_t> toVector() const;

    // The first position whose id is not `before` (the list must be partitioned: every id for
    // which before() holds comes first). O(log n) calls of before.
    template <class Before> size_t partitionPoint(Before before) const {
        // The chunk: the last one whose first id is still before.
        size_t lo = 0, hi = m_chunks.size();
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (before(m_fronts[mid]))
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == 0) return 0;
        const size_t c = lo - 1;
        const std::vector<uint32_t>& ch = m_chunks[c];
        size_t a = 1, b = ch.size();
        while (a < b) {
            const size_t mid = a + (b - a) / 2;
            if (before(ch[mid]))
                a = mid + 1;
            else
                b = mid;
        }
        return prefix(c) + a;
    }

    // Whether each id is the one before plus one (records appended one after another, in their
    // natural order): a bulk walk then knows a chunk's ids from its first. Kept through appends
    // and erasing at either end; any other change clears it until the next assign.
    bool consecutive() const { return m_consecutive; }
    // The ids chunk by chunk, in order (for bulk walks).
    size_t chunkCount() const { return m_chunks.size(); }
    std::span<const uint32_t> chunk(size_t c) const { return m_chunks[c]; }
    uint32_t chunkFront(size_t c) const { return m_fronts[c]; } // chunk(c).front(), from one array

    // A key of every chunk's first id, side by side, as key(id) gives it: worked out again only
    // for the fronts that changed since the last call, or for all when `stamp` differs from that
    // call's (the caller changes its stamp whenever the keys of ids already in the list change).
    // Searching a large list then reads no id's key to find the chunk.
    // The keys of the ids at positions [from, to) changed: their chunks' keys are worked out
    // again on the next frontKeys call.
    void frontKeysChanged(size_t from, size_t to) const;
    template <class Key> const std::vector<int64_t>& frontKeys(uint64_t stamp, Key key) const {
        if (m_frontKeysStamp != stamp || m_frontKeys.size() != m_fronts.size()) {
            m_frontKeys.resize(m_fronts.size());
            for (size_t c = 0; c < m_fronts.size(); ++c)
                m_frontKeys[c] = key(m_fronts[c]);
            m_frontKeysStamp = stamp;
        } else {
            for (uint32_t c : m_staleFrontKeys)
                if (c < m_fronts.size()) m_frontKeys[c] = key(m_fronts[c]);
        }
        m_staleFrontKeys.clear();
        return m_frontKeys;
    }
    size_t chunkStart(size_t c) const { return prefix(c); } // position of chunk c's first id

    // Calls fn(id) for every id in order.
    template <class Fn> void forEach(Fn fn) const {
        for (const auto& ch : m_chunks)
            for (uint32_t id : ch)
                fn(id);
    }

    size_t memoryUsage() const;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = uint32_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const uint32_t*;
        using reference = const uint32_t&;
        const_iterator() = default;
        reference operator*() const { return (*m_chunks)[m_chunk][m_offset]; }
        const_iterator& operator++() {
            if (++m_offset == (*m_chunks)[m_chunk].size()) {
                ++m_chunk;
                m_offset = 0;
            }
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator t = *this;
            ++*this;
            return t;
        }
        bool operator==(const const_iterator& o) const {
            return m_chunk == o.m_chunk && m_offset == o.m_offset;
        }

    private:
        friend class RowList;
        const_iterator(const std::vector<std::vector<uint32_t>>* chunks, size_t chunk)
            : m_chunks(chunks), m_chunk(chunk) {}
        const std::vector<std::vector<uint32_t>>* m_chunks = nullptr;
        size_t m_chunk = 0;
        size_t m_offset = 0;
    };
    const_iterator begin() const { return const_iterator(&m_chunks, 0); }
    const_iterator end() const { return const_iterator(&m_chunks, m_chunks.size()); }

private:
    size_t prefix(size_t chunk) const; // ids in the chunks before `chunk`
    void locate(size_t pos) const;     // points the cache at the chunk holding pos
    void rebuildTree();
    void addToTree(size_t chunk, int delta);
    void forgetCache() const {
        m_cacheStart = 0;
        m_cacheSize = 0;
    }

    std::vector<std::vector<uint32_t>> m_chunks;
    std::vector<uint32_t> m_fronts; // each chunk's first id, side by side (searches touch only these)
    mutable std::vector<int64_t> m_frontKeys;         // see frontKeys()
    mutable std::vector<uint32_t> m_staleFrontKeys;   // chunks whose front changed since
    mutable uint64_t m_frontKeysStamp = ~uint64_t(0); // ~0: none worked out
    std::vector<uint32_t> m_tree; // Fenwick tree of the chunk sizes (1-based ranges, stored 0-based)
    size_t m_size = 0;
    bool m_consecutive = true; // see consecutive()
    // The chunk read last: [m_cacheStart, m_cacheStart + m_cacheSize) are its positions.
    mutable size_t m_cacheChunk = 0;
    mutable size_t m_cacheStart = 0;
    mutable size_t m_cacheSize = 0;
};

} // namespace kvo::data
