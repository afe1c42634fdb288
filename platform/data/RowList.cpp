/*
 * Keeps an editable sequence of ids as a row of non-empty chunks, plus two arrays derived from it:
 * the chunks' first ids and a Fenwick tree of their sizes. Reading or erasing by position relies
 * on locate(), which turns the position into a chunk and leaves the answer in a mutable cache. An
 * edit that stays inside one chunk patches the tree and the front entry; one that adds, removes or
 * re-cuts chunks calls rebuildTree() instead. Both paths end by dropping the cache, because it
 * describes the sizes from before the edit.
 */
#include "platform/data/RowList.h"

#include <algorithm>
#include <bit>

namespace kvo::data {

namespace {
// A chunk that falls below this merges with a neighbour.
constexpr size_t MinChunk = RowList::MaxChunk / 4;
// Chunks made by assign() leave room, so the first inserts do not split at once.
constexpr size_t FillChunk = RowList::MaxChunk * 3 / 4;
} // namespace

void RowList::clear() {
    m_chunks.clear();
    m_fronts.clear();
    m_frontKeysStamp = ~uint64_t(0);
    m_tree.clear();
    m_size = 0;
    m_consecutive = true;
    forgetCache();
}

void RowList::assign(const std::vector<uint32_t>& ids) {
    assign(ids.data(), ids.size());
}

void RowList::assign(const uint32_t* ids, size_t n) {
    m_chunks.clear();
    m_size = n;
    m_consecutive = true;
    for (size_t i = 1; i < n && m_consecutive; ++i)
        m_consecutive = ids[i] == ids[i - 1] + 1;
    if (n <= MaxChunk) {
        // Small lists (the lines of one bill) stay one plain vector.
        if (n > 0) m_chunks.emplace_back(ids, ids + n);
    } else {
        // Rounds up: 2000 ids give (2000 + 767) / 768 = 3 chunks, of 768, 768 and 464 ids.
        m_chunks.reserve((n + FillChunk - 1) / FillChunk);
        for (size_t i = 0; i < n; i += FillChunk) {
            std::vector<uint32_t>& ch = m_chunks.emplace_back();
            ch.reserve(MaxChunk);
            ch.assign(ids + i, ids + std::min(n, i + FillChunk));
        }
    }
    rebuildTree();
}

std::vector<uint32_t> RowList::toVector() const {
    std::vector<uint32_t> out;
    out.reserve(m_size);
    for (const auto& ch : m_chunks)
        out.insert(out.end(), ch.begin(), ch.end());
    return out;
}

size_t RowList::memoryUsage() const {
    // Counts capacity rather than size, so the room that chunks keep for later inserts is
    // included.
    size_t n =
        m_chunks.capacity() * sizeof(std::vector<uint32_t>) + m_tree.capacity() * 4 + m_fronts.capacity() * 4;
    for (const auto& ch : m_chunks)
        n += ch.capacity() * 4;
    return n;
}

// Must run after chunks are added, removed or re-cut, and needs each of them non-empty because it
// reads their front().
void RowList::rebuildTree() {
    const size_t n = m_chunks.size();
    m_tree.assign(n, 0);
    m_fronts.resize(n);
    m_frontKeysStamp = ~uint64_t(0); // chunks split or joined: every key again
    for (size_t i = 0; i < n; ++i) {
        m_fronts[i] = m_chunks[i].front();
        // Slot i ends up with the total of chunks i & (i + 1) to i. Passing each finished slot to
        // its parent keeps the build linear: sizes 768, 768, 464 become 768, 1536, 464.
        m_tree[i] += uint32_t(m_chunks[i].size());
        const size_t parent = i | (i + 1);
        if (parent < n) m_tree[parent] += m_tree[i];
    }
    forgetCache();
}

void RowList::addToTree(size_t chunk, int delta) {
    // Visits just the slots whose range includes this chunk; with eight chunks, a change in chunk
    // 0 touches slots 0, 1, 3 and 7.
    for (size_t i = chunk; i < m_tree.size(); i |= i + 1)
        m_tree[i] = uint32_t(int64_t(m_tree[i]) + delta);
}

size_t RowList::prefix(size_t chunk) const {
    size_t sum = 0;
    // Clearing the lowest set bit jumps to the range before: with sizes 768, 768, 464, prefix(2)
    // reads slot 1 alone and gets 1536.
    for (size_t i = chunk; i > 0; i &= i - 1)
        sum += m_tree[i - 1];
    return sum;
}

void RowList::locate(size_t pos) const {
    // Walking in order: the next chunk.
    const size_t next = m_cacheChunk + 1;
    // The size test matters after forgetCache(): start and size are then 0, so position 0 would
    // otherwise pass for a step onto the chunk after a stale m_cacheChunk.
    if (m_cacheSize > 0 && pos == m_cacheStart + m_cacheSize && next < m_chunks.size()) {
        m_cacheChunk = next;
        m_cacheStart = pos;
        m_cacheSize = m_chunks[next].size();
        return;
    }
    // The last chunk whose start is at or before pos.
    const size_t n = m_tree.size();
    size_t idx = 0, rem = pos;
    for (size_t step = std::bit_floor(n); step > 0; step >>= 1) {
        // With sizes 768, 768, 464, pos 1600 takes step 2 (1536 <= 1600, rem 64) and refuses step
        // 1 (464 > 64), giving chunk 2, offset 64. The <= sends a position on a boundary to the
        // later chunk.
        if (idx + step <= n && m_tree[idx + step - 1] <= rem) {
            idx += step;
            rem -= m_tree[idx - 1];
        }
    }
    if (idx >= n) {
        // pos == size(): the end of the last chunk.
        idx = n - 1;
        rem = m_chunks[idx].size();
    }
    m_cacheChunk = idx;
    m_cacheStart = pos - rem;
    m_cacheSize = m_chunks[idx].size();
}

void RowList::frontKeysChanged(size_t from, size_t to) const {
    // A stamp of ~0 already makes the next frontKeys() work out every key, so there is nothing to
    // note.
    if (from >= to || from >= m_size || m_frontKeysStamp == ~uint64_t(0)) return;
    locate(from);
    const size_t first = m_cacheChunk;
    locate(std::min(to, m_size) - 1);
    const size_t last = m_cacheChunk;
    if (last - first > 64) {
        m_frontKeysStamp = ~uint64_t(0); // many chunks: all of them again
        return;
    }
    // A chunk may be listed twice; its key is then just worked out again.
    for (size_t c = first; c <= last; ++c)
        m_staleFrontKeys.push_back(uint32_t(c));
}

void RowList::insert(size_t pos, uint32_t id) {
    if (m_chunks.empty()) {
        m_chunks.emplace_back(1, id);
        m_size = 1;
        m_consecutive = true;
        rebuildTree();
        return;
    }
    size_t c, off;
    if (pos >= m_size) {
        // back() has to be read before the new id goes in. Any pos at or past the end appends.
        m_consecutive = m_consecutive && id == back() + 1;
        c = m_chunks.size() - 1;
        off = m_chunks[c].size();
    } else {
        m_consecutive = false;
        locate(pos);
        c = m_cacheChunk;
        off = pos - m_cacheStart;
    }
    std::vector<uint32_t>& ch = m_chunks[c];
    ch.insert(ch.begin() + std::ptrdiff_t(off), id);
    ++m_size;
    if (ch.size() > MaxChunk) {
        // Split in halves; the tree is rebuilt (once per MaxChunk / 2 inserts at most).
        std::vector<uint32_t> upper;
        upper.reserve(MaxChunk);
        upper.assign(ch.begin() + std::ptrdiff_t(ch.size() / 2), ch.end());
        // 1025 ids split into 512 here and 513 in the new chunk.
        ch.resize(ch.size() / 2);
        // Inserting into m_chunks can move its elements, so ch must not be used from here on.
        m_chunks.insert(m_chunks.begin() + std::ptrdiff_t(c) + 1, std::move(upper));
        rebuildTree();
        return;
    }
    if (ch.capacity() < MaxChunk && m_chunks.size() > 1) ch.reserve(MaxChunk);
    // Only an insert at offset 0 gives the chunk a new first id, and with it a new key.
    if (off == 0) {
        m_fronts[c] = id;
        if (m_frontKeysStamp != ~uint64_t(0)) m_staleFrontKeys.push_back(uint32_t(c));
    }
    addToTree(c, 1);
    forgetCache();
}

void RowList::erase(size_t pos) {
    if (pos >= m_size) return;
    if (pos != 0 && pos + 1 != m_size) m_consecutive = false;
    locate(pos);
    const size_t c = m_cacheChunk;
    std::vector<uint32_t>& ch = m_chunks[c];
    ch.erase(ch.begin() + std::ptrdiff_t(pos - m_cacheStart));
    --m_size;
    // Possible with several chunks too: assign() of 1537 ids leaves a last chunk of one id. It
    // must go before rebuildTree() reads the fronts.
    if (ch.empty()) {
        m_chunks.erase(m_chunks.begin() + std::ptrdiff_t(c));
        rebuildTree();
        return;
    }
    if (ch.size() < MinChunk && m_chunks.size() > 1) {
        // Join the smaller neighbour; split again evenly when the two are too many for one.
        size_t left = c, right = c + 1;
        // The last chunk can only join leftwards; the order of the tests keeps c + 1 and c - 1 in
        // range. Equal neighbours resolve to the right one.
        if (c + 1 >= m_chunks.size() || (c > 0 && m_chunks[c - 1].size() < m_chunks[c + 1].size())) {
            left = c - 1;
            right = c;
        }
        std::vector<uint32_t>& a = m_chunks[left];
        std::vector<uint32_t>& b = m_chunks[right];
        if (a.size() + b.size() <= MaxChunk) {
            a.reserve(MaxChunk);
            a.insert(a.end(), b.begin(), b.end());
            m_chunks.erase(m_chunks.begin() + std::ptrdiff_t(right));
        } else {
            std::vector<uint32_t> all;
            all.reserve(a.size() + b.size());
            all.insert(all.end(), a.begin(), a.end());
            all.insert(all.end(), b.begin(), b.end());
            // For example 255 + 1000 ids become 627 and 628. The joined copy is needed because a
            // is overwritten before b is filled.
            const size_t half = all.size() / 2;
            a.assign(all.begin(), all.begin() + std::ptrdiff_t(half));
            b.assign(all.begin() + std::ptrdiff_t(half), all.end());
        }
        rebuildTree();
        return;
    }
    if (m_fronts[c] != ch.front()) {
        m_fronts[c] = ch.front();
        if (m_frontKeysStamp != ~uint64_t(0)) m_staleFrontKeys.push_back(uint32_t(c));
    }
    addToTree(c, -1);
    forgetCache();
}

} // namespace kvo::data
