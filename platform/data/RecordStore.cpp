/*
 * Keeps a table in columns: a slot is one version of a row across the columns, a record names its
 * current and its original slot, and live records are listed per group in the order of their
 * labels. An edit takes a slot from editSlot, has its cells set, and becomes current through
 * postInsert or postModify. With logging on, the log holds on to the older slots, so undoEntry can
 * step back, until mergeChangeLog accepts the changes and frees them. A nested column has a child
 * store whose group numbers are the master's record ids, so freeing a record purges its rows
 * there.
 */
#include "platform/data/RecordStore.h"

#include "platform/base/Errors.h"
#include "platform/data/PacketCommon.h"

#include <algorithm>
#ifdef __linux__
#include <sys/mman.h>
#endif
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace kvo::data {

namespace {
// Natural-order labels: records added at the end are OrderStep apart; labels stay below
// OrderLimit (see spreadOrder).
constexpr int64_t OrderStep = int64_t(1) << 20;
constexpr int OrderBits = 62;
constexpr int64_t OrderLimit = int64_t(1) << OrderBits;
// Atomic, so stores built on several threads at once still get different identities; counting
// starts at 1, so a new store is not given 0.
std::atomic<uint64_t> g_identity{1};

// These four tests tell which vector of a Column holds the cells. Bcd and Nested answer false to
// all four: Bcd has two vectors and is handled apart, and Nested has no cells of its own, so a
// chain of these tests passes it over.
bool usesI32(StoreKind k) {
    return k == StoreKind::Int32 || k == StoreKind::Bool || k == StoreKind::Date || k == StoreKind::Time;
}
bool usesI64(StoreKind k) {
    return k == StoreKind::Int64 || k == StoreKind::DateTime || k == StoreKind::Currency;
}
bool usesF64(StoreKind k) {
    return k == StoreKind::Double;
}
bool usesRef(StoreKind k) {
    return k == StoreKind::Text || k == StoreKind::Bytes;
}
} // namespace

namespace {

// Two names alike ignoring case, as QStringView::compare has it: ASCII a character at a time,
// anything else handed to it (every open binds each field by name).
bool sameName(QStringView a, QStringView b) {
    // The lengths must have been found equal before, since b is read at each index of a. From the
    // first differing pair with a non-ASCII unit on, Qt compares the rest.
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y) continue;
        if (x >= 0x80 || y >= 0x80) return a.sliced(i).compare(b.sliced(i), Qt::CaseInsensitive) == 0;
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(x) != lower(y)) return false;
    }
    return true;
}

} // namespace

// Returns the first match or -1; with two names alike, the second field cannot be found by name.
int Schema::indexOf(QStringView name) const {
    // Names equal ignoring case (one letter for one) have the same length: most fields are passed
    // over on it.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name.size() == name.size() && sameName(fields[i].name, name)) return int(i);
    }
    return -1;
}

StoreKind storeKindFor(TFieldType t) {
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftShortint:
    case ftByte:
        return StoreKind::Int32;
    case ftLargeint:
    // An unsigned 32-bit value such as 4000000000 does not fit Int32, so it goes to 64 bits; the
    // 16-bit ftWord above does fit.
    case ftLongWord:
        return StoreKind::Int64;
    case ftBoolean:
        return StoreKind::Bool;
    case ftFloat:
    case ftExtended:
    case ftSingle:
        return StoreKind::Double;
    case ftCurrency:
        return StoreKind::Currency;
    case ftBCD:
    case ftFMTBcd:
        return StoreKind::Bcd;
    case ftDate:
        return StoreKind::Date;
    case ftTime:
        return StoreKind::Time;
    case ftDateTime:
    case ftTimeStamp:
        return StoreKind::DateTime;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
        return StoreKind::Bytes;
    case ftDataSet:
        return StoreKind::Nested;
    // Types not named above end up as text, so a new numeric type needs its own case.
    default:
        return StoreKind::Text;
    }
}

// ---------------------------------------------------------------- Arena

void adviseHugePages(void* p, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // The start is rounded up and the end down, so only whole 2 MB pages inside the block are
    // advised. A 3 MB block starting 1 MB past a boundary gives one page, beginning 1 MB into it;
    // a block without a whole page gives end <= begin and no call. The result is ignored because
    // this is just a hint.
    constexpr uintptr_t Huge = uintptr_t(1) << 21;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + Huge - 1) & ~(Huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(Huge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(p);
    Q_UNUSED(bytes);
#endif
}

// Hands out room at the end of the current chunk and packs the place into ref: the chunk number in
// the high bits, the offset in the low OffsetBits. The caller fills the memory. Length 0 takes no
// room and returns null, so the pointer has to be tested before copying. Text that no cell names
// any longer stays in its chunk; just trim gives room back.
template <class T> T* Arena<T>::alloc(uint32_t len, Ref& ref) {
    ref.len = len;
    if (len == 0) {
        ref.pos = 0;
        return nullptr;
    }
    auto newChunk = [this](uint32_t cap) -> size_t {
        // The chunk number has to fit the 32 - OffsetBits high bits of a position; one more chunk
        // would wrap round and name the first one.
        if (m_chunks.size() >= (size_t(1) << (32 - OffsetBits)))
            throw EDatabaseError(u"数据集的数据量超出上限"_s);
        const size_t bytes = size_t(cap) * sizeof(T);
        // From 2 MB on the block is aligned to 2 MB, so adviseHugePages finds whole pages in it.
        // The size is rounded up because aligned_alloc wants a multiple of the alignment.
        void* p = bytes >= (size_t(1) << 21)
                      ? std::aligned_alloc(size_t(1) << 21,
                                           (bytes + (size_t(1) << 21) - 1) & ~((size_t(1) << 21) - 1))
                      : std::malloc(bytes);
        if (!p) throw EDatabaseError(u"内存不足"_s);
        adviseHugePages(p, bytes);
        Chunk c;
        c.data.reset(static_cast<T*>(p));
        c.cap = cap;
        m_chunks.push_back(std::move(c));
        return m_chunks.size() - 1;
    };
    // A long value gets a chunk of its own, marked full. m_current is left alone, so short values
    // go on filling the shared chunk. The offset is 0, so the value may be longer than an offset
    // could address.
    if (len > BigLimit) {
        const size_t idx = newChunk(len);
        m_chunks[idx].used = len;
        ref.pos = uint32_t(idx << OffsetBits);
        return m_chunks[idx].data.get();
    }
    // A value does not span two chunks: when the rest of the current chunk is too short, that rest
    // stays unused and a new chunk becomes current.
    if (m_current < 0 || m_chunks[size_t(m_current)].used + len > m_chunks[size_t(m_current)].cap) {
        // Chunks double up to the largest size, so a small set holds little.
        uint32_t cap =
            m_current < 0 ? FirstChunk : std::min<uint32_t>(m_chunks[size_t(m_current)].cap * 2, ChunkSize);
        while (cap < len)
            cap *= 2;
        m_current = int(newChunk(cap));
    }
    Chunk& c = m_chunks[size_t(m_current)];
    ref.pos = (uint32_t(m_current) << OffsetBits) | c.used;
    T* p = c.data.get() + c.used;
    c.used += len;
    return p;
}

// Shortens a value that was reserved too long. The room comes back when the value is the last one
// in the current chunk; otherwise just its length shrinks. For example, 100 units at offset 40
// with used at 140, trimmed to 30, bring used down to 70.
template <class T> void Arena<T>::trim(Ref& ref, uint32_t newLen) {
    if (ref.len == 0 || newLen >= ref.len) {
        return;
    }
    const uint32_t idx = ref.pos >> OffsetBits;
    Chunk& c = m_chunks[idx];
    const uint32_t off = ref.pos & (ChunkSize - 1);
    if (int(idx) == m_current && off + ref.len == c.used) c.used -= ref.len - newLen;
    ref.len = newLen;
    if (newLen == 0) ref.pos = 0;
}

// Counts the capacity of the chunks, filled or not, because memoryUsage asks for what is held.
template <class T> size_t Arena<T>::bytesUsed() const {
    size_t n = 0;
    for (const auto& c : m_chunks)
        n += size_t(c.cap) * sizeof(T);
    return n + m_chunks.capacity() * sizeof(Chunk);
}

// The member bodies are in this file, so an element type used elsewhere needs its instantiation
// here; without it the program does not link. The same goes for ColumnVector below.
template class Arena<char16_t>;
template class Arena<char>;

// ---------------------------------------------------------------- ColumnVector

namespace {
// ChunkSize elements of a column must fit in this many bytes, since grow copies into and counts on
// a whole chunk of this size.
constexpr size_t WholeChunkBytes = size_t(1) << 21;

// A whole column chunk: 2 MB of fresh pages of its own, aligned and advised as a huge page before
// anything touches them (memory malloc hands back has mostly been touched as small pages already,
// and a set of a million rows read in index order then misses the TLB on nearly every cell).
void* allocWholeChunk() {
#ifdef __linux__
    const size_t huge = WholeChunkBytes;
    // mmap aligns to small pages only, so twice the size is mapped and the parts around the
    // aligned 2 MB are given back. With a start 0.5 MB past a boundary, 1.5 MB go in front and 0.5
    // MB behind.
    void* raw = mmap(nullptr, 2 * huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t begin = (start + huge - 1) & ~(huge - 1);
    if (begin > start) munmap(raw, begin - start);
    if (start + 2 * huge > begin + huge) munmap(reinterpret_cast<void*>(begin + huge), start + huge - begin);
    adviseHugePages(reinterpret_cast<void*>(begin), huge);
    return reinterpret_cast<void*>(begin);
#else
    return std::aligned_alloc(WholeChunkBytes, WholeChunkBytes);
#endif
}

void freeWholeChunk(void* p) noexcept {
#ifdef __linux__
    munmap(p, WholeChunkBytes);
#else
    std::free(p);
#endif
}
} // namespace

// Whole chunks and smaller ones come from different allocators. Just the last chunk may be
// smaller, so m_lastCap decides how that one is freed; a wrong value would hand memory to the
// wrong allocator.
template <class T> void ColumnVector<T>::release() noexcept {
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        if (i + 1 < m_chunks.size() || m_lastCap == ChunkSize)
            freeWholeChunk(m_chunks[i]);
        else
            std::free(m_chunks[i]);
    }
    m_chunks.clear();
    m_size = 0;
    m_capacity = 0;
    m_lastCap = 0;
}

// Makes room for n elements without giving them values. The chunks before the last are ChunkSize
// long, so the last one is brought up to that size before another is added. With doubling (growth
// one by one) spare room is added; reserve passes false and gets about what it asked for.
template <class T> void ColumnVector<T>::grow(uint32_t n, bool doubling) {
    // A column that holds a whole chunk already is large: it grows by whole chunks.
    const bool large =
        m_chunks.size() > 1 || (m_chunks.size() == 1 && m_lastCap == ChunkSize) || m_size >= ChunkSize;
    while (m_capacity < n) {
        const size_t need = n - m_capacity; // beyond what is there now
        // An example for growth one by one: at a capacity of 1600 with 1601 wanted, the eighth is
        // 200, so the chunk grows to 1800, as far as ChunkSize allows. Below 128 elements the
        // minimum of 16 applies instead.
        if (!m_chunks.empty() && m_lastCap < ChunkSize) {
            // The last chunk grows (doubling when growing one by one), never past ChunkSize.
            uint32_t cap = uint32_t(std::min<size_t>(ChunkSize, m_lastCap + need));
            // Growing one by one: by an eighth of the column, so the first append to a set just
            // opened adds little and the copies stay few per value.
            if (doubling)
                cap = std::max(cap, uint32_t(std::min<size_t>(
                                        ChunkSize, m_lastCap + std::max<size_t>(16, m_capacity / 8))));
            if (large) cap = ChunkSize;
            T* p;
            // A chunk reaching full size moves from malloc memory to mapped pages, so realloc
            // cannot serve here. The old chunk is freed after the new one exists, so a failed
            // allocation throws with the column still whole. Elements move as bytes and must be
            // trivially copyable.
            if (cap == ChunkSize) {
                p = static_cast<T*>(allocWholeChunk());
                if (!p) throw EDatabaseError(u"内存不足"_s);
                std::memcpy(static_cast<void*>(p), m_chunks.back(), size_t(m_lastCap) * sizeof(T));
                std::free(m_chunks.back());
                m_chunks.back() = p;
            } else {
                p = static_cast<T*>(std::realloc(m_chunks.back(), size_t(cap) * sizeof(T)));
                if (!p) throw EDatabaseError(u"内存不足"_s);
                m_chunks.back() = p;
            }
            m_capacity += cap - m_lastCap;
            m_lastCap = cap;
            continue;
        }
        uint32_t cap = uint32_t(std::min<size_t>(ChunkSize, need));
        if (doubling && cap < ChunkSize) cap = std::max<uint32_t>(cap, 16);
        // Past the first chunk the column is large: its last chunk is whole from the start, so
        // growing it later copies nothing (pages not yet written take no memory).
        if (large || !m_chunks.empty()) cap = ChunkSize;
        T* p = static_cast<T*>(cap == ChunkSize ? allocWholeChunk() : std::malloc(size_t(cap) * sizeof(T)));
        if (!p) throw EDatabaseError(u"内存不足"_s);
        m_chunks.push_back(p);
        m_capacity += cap;
        m_lastCap = cap;
    }
}

template <class T> void ColumnVector<T>::reserve(uint32_t n) {
    if (n > m_capacity) grow(n, false);
}

template class ColumnVector<int32_t>;
template class ColumnVector<int64_t>;
template class ColumnVector<double>;
template class ColumnVector<__int128>;
template class ColumnVector<int8_t>;
template class ColumnVector<Ref>;
template class ColumnVector<RecInfo>;
template class ColumnVector<uint32_t>;
template class ColumnVector<uint64_t>;

// ---------------------------------------------------------------- RecordStore

RecordStore::RecordStore(std::shared_ptr<Schema> schema) : m_schema(std::move(schema)) {
    m_identity = g_identity.fetch_add(1);
    m_cols.resize(m_schema->fields.size());
    m_children.resize(m_schema->fields.size());
    for (size_t i = 0; i < m_schema->fields.size(); ++i) {
        FieldDesc& f = m_schema->fields[i];
        m_cols[i].kind = f.store;
        if (f.store == StoreKind::Nested) {
            // The schema is shared, so the empty child schema made here is seen by its other
            // holders too, and parent field and child store refer to the same one.
            if (!f.child) f.child = std::make_shared<Schema>();
            m_children[i] = std::make_unique<RecordStore>(f.child);
            m_children[i]->m_parent = this;
        }
    }
}

RecordStore::~RecordStore() = default;

void RecordStore::reserveSlots(uint32_t n) {
    m_curBits.reserve((n + 63) / 64);
    for (Column& c : m_cols) {
        c.nulls.reserve((n + 63) / 64);
        if (usesI32(c.kind))
            c.i32.reserve(n);
        else if (usesI64(c.kind))
            c.i64.reserve(n);
        else if (usesF64(c.kind))
            c.f64.reserve(n);
        else if (c.kind == StoreKind::Bcd) {
            c.dec.reserve(n);
            c.decScale.reserve(n);
        } else if (usesRef(c.kind))
            c.ref.reserve(n);
    }
}

// Grows everything indexed by slot; a smaller n is ignored. A new vector indexed by slot has to be
// resized here as well, or access by a new slot runs past its end. Bits take one word per 64
// slots, so 65 slots need 2 words. The unchanged marks and the edit vectors are grown once their
// flags say they exist.
void RecordStore::resizeSlots(uint32_t n) {
    if (n < m_slotCount) return;
    m_curBits.resize((n + 63) / 64, 0);
    for (Column& c : m_cols) {
        c.nulls.resize((n + 63) / 64, 0);
        if (usesI32(c.kind))
            c.i32.resize(n);
        else if (usesI64(c.kind))
            c.i64.resize(n);
        else if (usesF64(c.kind))
            c.f64.resize(n);
        else if (c.kind == StoreKind::Bcd) {
            c.dec.resize(n);
            c.decScale.resize(n);
        } else if (usesRef(c.kind))
            c.ref.resize(n);
        if (m_hasUnchanged) c.unchanged.resize((n + 63) / 64, 0);
    }
    if (m_editing) {
        m_editBits.resize((n + 63) / 64, 0);
        m_base.resize(n);
        m_inherit.resize(n * m_maskWords);
    }
    m_slotCount = n;
}

// money reads the exact double before the integer, so an entry left by a slot's former owner would
// show the old amount in the reused slot.
void RecordStore::dropMoneyExact(uint32_t s) {
    for (Column& col : m_cols) {
        if (!col.moneyExact.empty()) col.moneyExact.erase(s);
    }
}

// Returns a slot whose values and null bits may still be those of its last owner. allocSlot sets
// the null bits, while editSlot has the cells read from the base until they are set.
uint32_t RecordStore::takeSlot() {
    if (!m_freeSlots.empty()) {
        const uint32_t s = m_freeSlots.back();
        m_freeSlots.pop_back();
        if (m_hasUnchanged) {
            for (size_t c = 0; c < m_cols.size(); ++c)
                setUnchangedBit(int(c), s, false);
        }
        dropMoneyExact(s);
        return s;
    }
    // The check keeps NoSlot itself from being given out as a slot number.
    if (m_slotCount == NoSlot - 1) throw EDatabaseError(u"数据集的数据量超出上限"_s);
    const uint32_t s = m_slotCount;
    resizeSlots(m_slotCount + 1);
    return s;
}

uint32_t RecordStore::allocSlot() {
    const uint32_t s = takeSlot();
    // Cells start as null, nested ones excepted. Numbers are not cleared, so the null bit has to
    // be read before the value; text references are emptied so that they name no old text.
    for (size_t c = 0; c < m_cols.size(); ++c) {
        if (usesRef(m_cols[c].kind)) m_cols[c].ref[s] = Ref();
        setNullBit(int(c), s, m_cols[c].kind != StoreKind::Nested);
    }
    return s;
}

// A pure hint: results do not depend on it. The slot goes through at for each column, because an
// edit slot's cell may lie in its base.
void RecordStore::prefetchSlot(uint32_t slot) const {
    if (slot >= m_slotCount) return;
    for (size_t ci = 0; ci < m_cols.size(); ++ci) {
        const Column& c = m_cols[ci];
        const uint32_t s = at(int(ci), slot);
        __builtin_prefetch(&c.nulls[s >> 6]);
        if (usesI32(c.kind))
            __builtin_prefetch(&c.i32[s]);
        else if (usesI64(c.kind))
            __builtin_prefetch(&c.i64[s]);
        else if (usesF64(c.kind))
            __builtin_prefetch(&c.f64[s]);
        else if (c.kind == StoreKind::Bcd)
            __builtin_prefetch(&c.dec[s]);
        else if (usesRef(c.kind))
            __builtin_prefetch(&c.ref[s]);
    }
}

void RecordStore::prefetchVersions(const std::vector<uint32_t>& slots) const {
    for (uint32_t s : slots)
        prefetchSlot(s);
    // The second pass reads the references the first one asked for, to find where the texts lie.
    // In a single pass, each reference would be waited for on its own.
    for (uint32_t slot : slots) {
        if (slot >= m_slotCount) continue;
        for (size_t ci = 0; ci < m_cols.size(); ++ci) {
            const Column& c = m_cols[ci];
            if (c.kind == StoreKind::Text)
                m_text.prefetch(c.ref[at(int(ci), slot)]);
            else if (c.kind == StoreKind::Bytes)
                m_bytes.prefetch(c.ref[at(int(ci), slot)]);
        }
    }
}

void RecordStore::touchEdit(uint32_t slot, uint32_t like) const {
    if (slot >= m_slotCount) return;
    // Taking an edit slot reads the version's edit bit, and posting moves its current bit.
    __builtin_prefetch(&m_curBits[slot >> 6]);
    if (m_editing) __builtin_prefetch(&m_editBits[slot >> 6]);
    if (!m_editSlots || like >= m_slotCount || !((m_editBits[like >> 6] >> (like & 63)) & 1)) return;
    // A mask bit of 1 means that `like` reads the cell from its base. Those columns are skipped:
    // the next edit is expected to write the cells `like` holds itself.
    const uint64_t* mask = &m_inherit[like * m_maskWords];
    for (size_t ci = 0; ci < m_cols.size(); ++ci) {
        if ((mask[ci >> 6] >> (ci & 63)) & 1) continue;
        const Column& c = m_cols[ci];
        __builtin_prefetch(&c.nulls[slot >> 6]);
        if (usesI32(c.kind))
            __builtin_prefetch(&c.i32[slot]);
        else if (usesI64(c.kind))
            __builtin_prefetch(&c.i64[slot]);
        else if (usesF64(c.kind))
            __builtin_prefetch(&c.f64[slot]);
        else if (c.kind == StoreKind::Bcd)
            __builtin_prefetch(&c.dec[slot]);
        else if (usesRef(c.kind))
            __builtin_prefetch(&c.ref[slot]);
    }
}

// Copies one stored cell with all that belongs to it: value, exact double, null bit and unchanged
// mark. Neither slot goes through at, so for an edit slot the caller must have found the slot that
// really holds the cell.
void RecordStore::copyCell(int col, uint32_t from, uint32_t to) {
    Column& c = m_cols[size_t(col)];
    if (usesI32(c.kind))
        c.i32[to] = c.i32[from];
    else if (usesI64(c.kind))
        c.i64[to] = c.i64[from];
    else if (usesF64(c.kind))
        c.f64[to] = c.f64[from];
    else if (c.kind == StoreKind::Bcd) {
        c.dec[to] = c.dec[from];
        c.decScale[to] = c.decScale[from];
    } else if (usesRef(c.kind)) {
        // Posted text is never written again, so versions may share it.
        c.ref[to] = c.ref[from];
    }
    // Without the erase, an exact double left in the target would win over the integer just
    // copied.
    if (!c.moneyExact.empty()) {
        auto it = c.moneyExact.find(from);
        if (it != c.moneyExact.end())
            c.moneyExact[to] = it->second;
        else
            c.moneyExact.erase(to);
    }
    const uint64_t bit = uint64_t(1) << (to & 63);
    uint64_t& w = c.nulls[to >> 6];
    w = ((c.nulls[from >> 6] >> (from & 63)) & 1) ? (w | bit) : (w & ~bit);
    if (m_hasUnchanged) {
        const auto& u = c.unchanged;
        setUnchangedBit(col, to, (from >> 6) < u.size() && ((u[from >> 6] >> (from & 63)) & 1));
    }
}

void RecordStore::copyCellValue(int c, uint32_t from, uint32_t to) {
    // The source is looked up before ownCell touches the target, as both may be the same edit
    // slot.
    from = at(c, from);
    if (m_editSlots) ownCell(c, to);
    copyCell(c, from, to);
}

void RecordStore::copySlotValues(uint32_t from, uint32_t to) {
    // The source cells of a large set are far apart in memory: ask for all of them at once, so
    // their cache misses overlap instead of coming one after another.
    prefetchSlot(from);
    for (size_t ci = 0; ci < m_cols.size(); ++ci) {
        const int col = int(ci);
        const uint32_t f = at(col, from);
        if (f == at(col, to)) continue; // the same stored cell already
        copyCell(col, f, to);
        if (m_editSlots) ownCell(col, to);
    }
}

uint32_t RecordStore::copySlot(uint32_t from) {
    const uint32_t s = allocSlot();
    copySlotValues(from, s);
    return s;
}

// Gives a slot for editing version `from`, where possible without copying its cells: mask bit 1
// says a cell is read from m_base, 0 that the slot holds it. The base is resolved here, so it is
// not an edit slot itself and one step finds a cell. Where masks cannot be used, the result is a
// full copy, and callers need not tell the two apart.
uint32_t RecordStore::editSlot(uint32_t from) {
    // One bit per column, so 70 columns take 2 words for each slot.
    const uint32_t words = uint32_t((m_cols.size() + 63) / 64);
    // Masks are found by slot × words in 32 bits; a set too large for that copies the version.
    if (m_wholeEditCopies || from >= m_slotCount || m_cols.empty() || (m_editing && words != m_maskWords) ||
        (uint64_t(m_slotCount) + 1) * words >= NoSlot)
        return copySlot(from);
    if (!m_editing) {
        // The masks cost memory in proportion to the whole set; they pay off for walks that
        // edit many rows. A single edit of a large set (a picked row changed) copies its row.
        if (!m_editedOnce && m_slotCount > 4096) {
            // The first edit of a set with more than 4096 slots sets the flag and copies; the
            // second one goes on to build the masks.
            m_editedOnce = true;
            return copySlot(from);
        }
        // Both are set before takeSlot below, because resizeSlots grows the edit vectors by them.
        m_editing = true;
        m_maskWords = words;
        m_editBits.assign((size_t(m_slotCount) + 63) / 64, 0);
        m_base.resize(m_slotCount);
        m_inherit.resize(m_slotCount * m_maskWords);
    }
    // Its cells are not even cleared: it reads none of them until they are set.
    const uint32_t s = takeSlot();
    const bool fromEdit = (m_editBits[from >> 6] >> (from & 63)) & 1;
    const uint32_t base = fromEdit ? m_base[from] : from;
    // Fetched after takeSlot, since growing the masks may move them in memory.
    uint64_t* mask = &m_inherit[s * m_maskWords];
    if (!fromEdit) {
        for (uint32_t w = 0; w < m_maskWords; ++w) {
            // At the start each column is inherited. With 70 columns the second word gets n = 6
            // and the value 63, so bits without a column stay 0. The full word is a case of its
            // own because shifting by 64 is undefined.
            const size_t n = std::min<size_t>(64, m_cols.size() - size_t(w) * 64);
            mask[w] = n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
        }
    } else {
        // An edit of an edit slot: the same base, and the cells `from` set copied.
        const uint64_t* fromMask = &m_inherit[from * m_maskWords];
        for (uint32_t w = 0; w < m_maskWords; ++w)
            mask[w] = fromMask[w];
        for (size_t c = 0; c < m_cols.size(); ++c) {
            if (!((fromMask[c >> 6] >> (c & 63)) & 1)) copyCell(int(c), from, s);
        }
    }
    m_editBits[s >> 6] |= uint64_t(1) << (s & 63);
    ++m_editSlots;
    m_base[s] = base;
    // The edit counts as open until it is posted or dropped; freeSlot goes through this list to
    // rescue edits whose base is going away.
    m_openEdits.push_back(s);
    return s;
}

// Turns an edit slot into a plain one by copying the cells it still inherits. Afterwards its base
// may be freed or changed without the slot noticing. For plain slots it does nothing.
void RecordStore::ownCells(uint32_t slot) {
    if (!m_editSlots || slot >= m_slotCount || !((m_editBits[slot >> 6] >> (slot & 63)) & 1)) return;
    const uint32_t base = m_base[slot];
    prefetchSlot(base);
    const uint64_t* mask = &m_inherit[slot * m_maskWords];
    for (size_t c = 0; c < m_cols.size(); ++c) {
        if ((mask[c >> 6] >> (c & 63)) & 1) copyCell(int(c), base, slot);
    }
    dropEditSlot(slot);
}

// Inherited cells are not copied here, and afterwards they would read whatever the slot holds. So
// this is for a slot that ownCells has just filled or that is being freed.
void RecordStore::dropEditSlot(uint32_t s) {
    m_editBits[s >> 6] &= ~(uint64_t(1) << (s & 63));
    --m_editSlots;
    forgetOpenEdit(s);
}

void RecordStore::forgetOpenEdit(uint32_t s) {
    auto it = std::find(m_openEdits.begin(), m_openEdits.end(), s);
    if (it != m_openEdits.end()) m_openEdits.erase(it);
}

// Accepts NoSlot and numbers past the end, but a slot must be freed once only: listed twice, it
// would be handed to two versions that overwrite each other.
void RecordStore::freeSlot(uint32_t slot) {
    if (slot == NoSlot || slot >= m_slotCount) return;
    if (m_editSlots) {
        // No edit has to be rescued when an edit slot goes: editSlot points later edits at its
        // base and copies the cells it had set.
        if ((m_editBits[slot >> 6] >> (slot & 63)) & 1) {
            dropEditSlot(slot);
        } else {
            // An edit under way on a version going away keeps what it reads.
            for (size_t i = 0; i < m_openEdits.size();) {
                const uint32_t e = m_openEdits[i];
                if (m_base[e] == slot)
                    ownCells(e); // leaves the list
                else
                    ++i;
            }
        }
    }
    m_freeSlots.push_back(slot);
}

// The marks take no memory until the first one is set; then all columns get theirs together.
// Clearing a bit past the end does nothing, because a missing bit reads as clear.
void RecordStore::setUnchangedBit(int c, uint32_t s, bool on) {
    auto& u = m_cols[size_t(c)].unchanged;
    if (!on && (s >> 6) >= u.size()) return;
    if (on && !m_hasUnchanged) {
        m_hasUnchanged = true;
        for (Column& col : m_cols)
            col.unchanged.resize(col.nulls.size(), 0);
    }
    if ((s >> 6) >= u.size()) u.resize((s >> 6) + 1, 0);
    const uint64_t bit = uint64_t(1) << (s & 63);
    u[s >> 6] = on ? (u[s >> 6] | bit) : (u[s >> 6] & ~bit);
}

// Gives cells marked unchanged the value they have in fromVersion. A cell becomes null when there
// is no such version or when it is null there. Nested columns are passed over, having no cell to
// fill.
void RecordStore::resolveUnchanged(uint32_t slot, uint32_t fromVersion) {
    if (!m_hasUnchanged) return;
    for (size_t ci = 0; ci < m_cols.size(); ++ci) {
        const int c = int(ci);
        if (!isUnchanged(c, slot)) continue;
        const uint32_t from = fromVersion == NoSlot ? NoSlot : at(c, fromVersion);
        if (m_editSlots) ownCell(c, slot);
        Column& col = m_cols[ci];
        if (col.kind == StoreKind::Nested) continue;
        if (!col.moneyExact.empty()) col.moneyExact.erase(slot);
        if (from == NoSlot || from >= m_slotCount || isNull(c, from)) {
            if (usesRef(col.kind)) col.ref[slot] = Ref();
            setNullBit(c, slot, true);
        } else {
            // copyCell also brings the source's mark, which may be clear, so the mark has to be
            // set again after it.
            copyCell(c, from, slot);
            setUnchangedBit(c, slot, true); // it keeps its mark
        }
    }
}

// The map is keyed by the slot that really holds the cell, so at comes before the lookup. Without
// an entry the amount is its ten-thousandths divided back: 125000 gives 12.5.
double RecordStore::money(int c, uint32_t s) const {
    s = at(c, s);
    const Column& col = m_cols[size_t(c)];
    if (!col.moneyExact.empty()) {
        auto it = col.moneyExact.find(s);
        if (it != col.moneyExact.end()) return it->second;
    }
    return double(col.i64[s]) / 10000.0;
}

// 12.5 is 125000 ten-thousandths and divides back to itself, so it needs no entry in the map.
// 1.23456 does not come back from four decimals and keeps its double. A NaN equals nothing and is
// kept as well, and minus zero is tested by its sign because it compares equal to 0.
void RecordStore::setMoney(int c, uint32_t s, double v) {
    Column& col = m_cols[size_t(c)];
    const int64_t raw = currencyFromDouble(v).raw();
    col.i64[s] = raw;
    // Most amounts are their ten-thousandths exactly; only the others keep their double.
    if (double(raw) / 10000.0 == v && !(v == 0 && std::signbit(v))) {
        if (!col.moneyExact.empty()) col.moneyExact.erase(s);
    } else {
        col.moneyExact[s] = v;
    }
    markSet(c, s);
}

// The setters write the slot's own cell and do not go through at: an edit slot's base is another
// version, which must not change. New text gets fresh room in the arena, so versions sharing the
// old text keep it.
void RecordStore::setText(int c, uint32_t s, QStringView v) {
    Ref& r = m_cols[size_t(c)].ref[s];
    char16_t* p = m_text.alloc(uint32_t(v.size()), r);
    if (p) std::memcpy(p, v.utf16(), size_t(v.size()) * 2);
    markSet(c, s);
}

// For text with a length known only as an upper bound: reserve n units, fill them, then call
// finishText with the number used. The unused rest returns to the arena if no other text was
// allocated in between. The result is null when n is 0, and the cell is not marked as set until
// finishText.
char16_t* RecordStore::beginText(int c, uint32_t s, uint32_t n) {
    Ref& r = m_cols[size_t(c)].ref[s];
    return m_text.alloc(n, r);
}

void RecordStore::finishText(int c, uint32_t s, uint32_t used) {
    Ref& r = m_cols[size_t(c)].ref[s];
    m_text.trim(r, used);
    markSet(c, s);
}

void RecordStore::setBytes(int c, uint32_t s, QByteArrayView v) {
    Ref& r = m_cols[size_t(c)].ref[s];
    char* p = m_bytes.alloc(uint32_t(v.size()), r);
    if (p) std::memcpy(p, v.data(), size_t(v.size()));
    markSet(c, s);
}

// Unlike beginText, this marks the cell as set at once and has no finishing step, so the caller
// must know the exact length and fill all n bytes.
char* RecordStore::beginBytes(int c, uint32_t s, uint32_t n) {
    Ref& r = m_cols[size_t(c)].ref[s];
    char* p = m_bytes.alloc(n, r);
    markSet(c, s);
    return p;
}

void RecordStore::setNull(int c, uint32_t s) {
    Column& col = m_cols[size_t(c)];
    if (usesRef(col.kind)) col.ref[s] = Ref();
    if (!col.moneyExact.empty()) col.moneyExact.erase(s);
    setNullBit(c, s, true);
    // A null set on purpose is a change, so the cell must not go on counting as unchanged.
    if (m_hasUnchanged) setUnchangedBit(c, s, false);
}

bool RecordStore::cellEquals(int c, uint32_t a, uint32_t b) const {
    a = at(c, a);
    b = at(c, b);
    if (a == b) return true; // one stored cell (an edit that did not set it)
    const Column& col = m_cols[size_t(c)];
    const bool na = (col.nulls[a >> 6] >> (a & 63)) & 1, nb = (col.nulls[b >> 6] >> (b & 63)) & 1;
    // Two nulls are equal, and a null differs from any value, an empty text included. The stored
    // values are not looked at, since a null cell may hold old ones.
    if (na || nb) return na == nb;
    switch (col.kind) {
    case StoreKind::Int32:
    case StoreKind::Bool:
    case StoreKind::Date:
    case StoreKind::Time:
        return col.i32[a] == col.i32[b];
    case StoreKind::Int64:
    case StoreKind::DateTime:
        return col.i64[a] == col.i64[b];
    case StoreKind::Currency: {
        // Without exact doubles the ten-thousandths decide. Once the column has some, two amounts
        // with the same integer may still differ beyond the fourth decimal.
        if (col.moneyExact.empty()) return col.i64[a] == col.i64[b];
        const double x = money(c, a), y = money(c, b); // a and b are their own cells: read as they are
        // x != x holds just for NaN: two NaNs count as equal, or a cell holding one would look
        // changed in a comparison with its own copy.
        return x == y || (x != x && y != y);
    }
    case StoreKind::Double:
        return col.f64[a] == col.f64[b] || (col.f64[a] != col.f64[a] && col.f64[b] != col.f64[b]);
    case StoreKind::Bcd:
        return col.dec[a] == col.dec[b] && col.decScale[a] == col.decScale[b];
    case StoreKind::Text:
    case StoreKind::Bytes: {
        // Versions share the text an edit did not change: the same cell reads nothing more.
        const Ref ra = col.ref[a], rb = col.ref[b];
        if (ra.len != rb.len) return false;
        if (ra.len == 0 || ra.pos == rb.pos) return true;
        return col.kind == StoreKind::Text
                   ? std::memcmp(m_text.ptr(ra), m_text.ptr(rb), size_t(ra.len) * sizeof(char16_t)) == 0
                   : std::memcmp(m_bytes.ptr(ra), m_bytes.ptr(rb), size_t(ra.len)) == 0;
    }
    // A nested column has no cell to compare. Changes to child rows are not seen here; they stand
    // in the child store's log.
    case StoreKind::Nested:
        return true;
    }
    return true;
}

// ---------------------------------------------------------------- live records

void RecordStore::goLive(uint32_t rec) {
    // Keeps the live flag, the live count and the current slot's bit in m_curBits in step, as
    // goDead does the other way. The early return keeps a second call from counting the record
    // twice.
    RecInfo& ri = m_recs[rec];
    if (ri.live) return;
    ri.live = true;
    ++m_liveCount;
    if (m_recs[rec].cur != NoSlot && m_recs[rec].cur < m_slotCount) setCurBit(m_recs[rec].cur, true);
}

void RecordStore::goDead(uint32_t rec) {
    RecInfo& ri = m_recs[rec];
    if (!ri.live) return;
    ri.live = false;
    --m_liveCount;
    if (m_recs[rec].cur != NoSlot && m_recs[rec].cur < m_slotCount) setCurBit(m_recs[rec].cur, false);
}

// The old slot's bit is cleared before putCur replaces the number that leads to it, and the new
// one is set after. The bits stand for live records only, so a dead record changes none.
void RecordStore::setCur(uint32_t rec, uint32_t slot) {
    RecInfo& ri = m_recs[rec];
    if (ri.live && m_recs[rec].cur != NoSlot && m_recs[rec].cur < m_slotCount)
        setCurBit(m_recs[rec].cur, false);
    putCur(rec, slot);
    if (ri.live && slot != NoSlot && slot < m_slotCount) setCurBit(slot, true);
}

// ---------------------------------------------------------------- records and groups

const RowList& RecordStore::group(uint32_t g) const {
    static const RowList empty;
    // With logging on, deleteRecord leaves the record in its list and notes it in m_unlisted, so
    // lists have to be settled before they are read. A group without a list answers with the
    // shared empty one.
    settleGroups();
    return g < m_groups.size() && m_groups[g] ? *m_groups[g] : empty;
}

RowList& RecordStore::groupMut(uint32_t g) {
    settleGroups();
    if (g >= m_groups.size()) m_groups.resize(size_t(g) + 1);
    if (!m_groups[g]) m_groups[g] = std::make_unique<RowList>();
    return *m_groups[g];
}

// Adds a record as read: its one version is both current and original, so with no log entries
// updateStatus goes by the status given. The new label is above the earlier ones, so appending
// keeps the group in order.
uint32_t RecordStore::addLoadedRecord(uint32_t slot, uint32_t group, uint8_t status) {
    const uint32_t r = uint32_t(m_recs.size());
    RecInfo ri;
    ri.orig = slot;
    ri.order = (m_nextOrder += OrderStep);
    ri.group = group;
    ri.status = status;
    ri.serial = ++m_nextSerial;
    m_recs.resize(r + 1);
    m_recs[r] = ri;
    m_cur.resize(r + 1);
    putCur(r, slot);
    goLive(r);
    groupMut(group).push_back(r);
    return r;
}

// Leaves the group lists alone. After raw loading, rebuildGroups has to run before the groups are
// read, to list live records and keep the places of deleted ones.
uint32_t RecordStore::addRecordRaw(uint32_t cur, uint32_t orig, uint32_t group, bool live) {
    const uint32_t r = uint32_t(m_recs.size());
    RecInfo ri;
    ri.orig = orig;
    ri.order = (m_nextOrder += OrderStep);
    ri.group = group;
    ri.serial = ++m_nextSerial;
    m_recs.resize(r + 1);
    m_recs[r] = ri;
    m_cur.resize(r + 1);
    putCur(r, cur);
    if (live) goLive(r);
    return r;
}

void RecordStore::makeLive(uint32_t rec) {
    goLive(rec);
}

void RecordStore::reserveRecords(size_t n) {
    m_recs.reserve(uint32_t(std::min<size_t>(m_recs.size() + n, NoRec - 1)));
    m_cur.reserve(uint32_t(std::min<size_t>(m_cur.size() + n, NoRec - 1)));
}

void RecordStore::appendLogRaw(const LogEntry& e) {
    m_log.push_back(e);
    // logRefs is the number of log entries naming the record. It has to follow each entry added or
    // taken out, because updateStatus and undoEntry decide by it.
    ++m_recs[e.rec].logRefs;
}

void RecordStore::rebuildGroups() {
    // Raw loading sets versions and liveness directly: settle everything derived from them.
    m_unlisted.clear();
    std::fill(m_curBits.begin(), m_curBits.end(), 0);
    m_liveCount = 0;
    m_tombstones.clear();
    std::vector<std::vector<uint32_t>> groups(m_groups.size());
    for (uint32_t r = 0; r < m_recs.size(); ++r) {
        const RecInfo& ri = m_recs[r];
        if (ri.live) {
            ++m_liveCount;
            if (m_recs[r].cur != NoSlot && m_recs[r].cur < m_slotCount) setCurBit(m_recs[r].cur, true);
            if (ri.group >= groups.size()) groups.resize(size_t(ri.group) + 1);
            groups[ri.group].push_back(r);
        } else if (ri.logRefs > 0 && m_recs[r].cur != NoSlot) {
            // Deleted but still named by the log: its label is kept, so an undo can put the record
            // back in its old place.
            m_tombstones.add({ri.group, ri.order}, r);
        }
    }
    m_groups.clear();
    m_groups.resize(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        auto& list = groups[g];
        if (list.empty()) continue;
        std::sort(list.begin(), list.end(),
                  [this](uint32_t a, uint32_t b) { return m_recs[a].order < m_recs[b].order; });
        m_groups[g] = std::make_unique<RowList>();
        m_groups[g]->assign(list);
    }
}

size_t RecordStore::groupPosition(const RowList& g, int64_t order) const {
    // The chunk by a binary search over the chunks' first records (few, so they stay in the
    // cache), then within it by interpolation: labels are spread about evenly, so a guess from
    // the labels around lands at or next to the place, and the records of a large group are
    // touched a few times instead of some ten (each a cache miss in a million rows).
    const size_t chunks = g.chunkCount();
    if (chunks == 0) return 0;
    const std::vector<int64_t>& fronts =
        g.frontKeys(0, [this](uint32_t r) { return m_recs[r].order; }); // relabels call frontKeysChanged
    // Picks the last chunk whose first label is below `order`; if there is none, the place is the
    // start of the group. The result of the whole search is the index of the first record with a
    // label not below `order`, or the group's size.
    const size_t lo = size_t(std::lower_bound(fronts.begin(), fronts.end(), order) - fronts.begin());
    if (lo == 0) return 0;
    const size_t c = lo - 1;
    const std::span<const uint32_t> ch = g.chunk(c);
    // Invariant: ch[a - 1] is before `order` (label oa); ch[b] (or what follows the chunk, label
    // ob) is not.
    size_t a = 1, b = ch.size();
    int64_t oa = fronts[c];
    // After the last chunk there is no label to read, so its end counts as having `order` itself.
    // The first probe then lands on the last record, which suits labels near the end.
    int64_t ob = c + 1 < chunks ? fronts[c + 1] : std::max(order, oa + 1);
    for (int probe = 0; a < b; ++probe) {
        size_t mid = a + (b - a) / 2;
        // With a = 1, b = 9, oa = 0, ob = 900 and order = 450, span is 9 and the guess is 450 * 9
        // / 900 = 4. The product can pass 64 bits, hence __int128. After four guesses the range is
        // halved instead, so unevenly spread labels still end quickly.
        if (probe < 4 && ob > oa) {
            const auto span = __int128(b - (a - 1));
            mid = (a - 1) + size_t(__int128(order - oa) * span / __int128(ob - oa));
            mid = std::clamp(mid, a, b - 1);
        }
        const int64_t om = m_recs[ch[mid]].order;
        if (om < order) {
            a = mid + 1;
            oa = om;
        } else {
            b = mid;
            ob = om;
        }
    }
    return g.chunkStart(c) + a;
}

// The record's group and label must be set before the call, as they decide its place. A label
// above the last one is appended without a search.
void RecordStore::insertInGroup(uint32_t rec) {
    RowList& g = groupMut(m_recs[rec].group);
    const int64_t key = m_recs[rec].order;
    if (g.empty() || m_recs[g.back()].order < key) {
        g.push_back(rec);
        return;
    }
    g.insert(groupPosition(g, key), rec);
}

void RecordStore::removeFromGroup(uint32_t rec) {
    settleGroups();
    const uint32_t gid = m_recs[rec].group;
    if (gid >= m_groups.size() || !m_groups[gid]) return;
    RowList& g = *m_groups[gid];
    const size_t pos = groupPosition(g, m_recs[rec].order);
    if (pos < g.size() && g[pos] == rec) {
        g.erase(pos);
    } else {
        // If the label does not lead to the record, the whole list is walked for it.
        for (size_t i = 0; i < g.size(); ++i) {
            if (g[i] == rec) {
                g.erase(i);
                break;
            }
        }
    }
    // References to this list end here; group then answers with the shared empty list.
    if (g.empty()) m_groups[gid].reset();
}

void RecordStore::takeOutUnlisted() {
    std::vector<uint32_t> recs;
    // Emptied first, because removeFromGroup calls settleGroups, which must find nothing left to
    // do.
    recs.swap(m_unlisted);
    // A few records are each found by their label; many are taken out in one pass over each group
    // they left (a search costs some cache misses in a large group, the pass a few nanoseconds a
    // record).
    if (recs.size() * 256 < size_t(m_liveCount)) {
        // Reached when fewer than one in 256 live records is to go: for 100 of 50000, 25600 is
        // below 50000. With 200 the product is 51200 and the pass below is taken.
        for (uint32_t r : recs)
            removeFromGroup(r);
        return;
    }
    // One bit per record id, so the pass over a group asks about each record without a search.
    std::vector<uint64_t> gone((m_recs.size() + 63) / 64, 0);
    std::vector<uint32_t> groups;
    for (uint32_t r : recs) {
        gone[r >> 6] |= uint64_t(1) << (r & 63);
        groups.push_back(m_recs[r].group);
    }
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    std::vector<uint32_t> kept;
    for (uint32_t gid : groups) {
        if (gid >= m_groups.size() || !m_groups[gid]) continue;
        RowList& g = *m_groups[gid];
        kept.clear();
        kept.reserve(g.size());
        g.forEach([&](uint32_t r) {
            if (!((gone[r >> 6] >> (r & 63)) & 1)) kept.push_back(r);
        });
        if (kept.empty())
            m_groups[gid].reset();
        else
            g.assign(kept);
    }
}

// The tombstone holds the deleted record's group and label, so that a new record is not given the
// same label and an undo finds the old place.
void RecordStore::addTombstone(uint32_t rec) {
    m_tombstones.add({m_recs[rec].group, m_recs[rec].order}, rec);
}

void RecordStore::Tombstones::settle() {
    // The pending entries go into the map in key order, each beside the one before, which is cheap
    // for a sorted run. The sort is stable and insert_or_assign overwrites, so of two entries
    // under one key the later wins.
    std::stable_sort(m_pending.begin(), m_pending.end(),
                     [](const Entry& a, const Entry& b) { return a.first < b.first; });
    auto hint = m_map.end();
    for (const Entry& e : m_pending)
        hint = std::next(m_map.insert_or_assign(hint, e.first, e.second));
    m_pending.clear();
    m_pending.shrink_to_fit();
}

void RecordStore::removeTombstone(uint32_t rec) {
    if (m_tombstones.empty()) return;
    auto it = m_tombstones.map().find({m_recs[rec].group, m_recs[rec].order});
    // The record is compared as well, so an entry that another record has under the same key
    // stays.
    if (it != m_tombstones.map().end() && it->second == rec) m_tombstones.map().erase(it);
}

// Finds a label for a new record just before `before`, which must be a live record of the group.
// Labels 100 and 108 give 104; 100 and 101 leave no room, so spreadOrder relabels. With nothing in
// front, a stays -1, so label 0 can still be given.
int64_t RecordStore::orderKeyBefore(uint32_t groupId, uint32_t before) {
    const RowList& g = group(groupId);
    const int64_t b = m_recs[before].order;
    const size_t pos = groupPosition(g, b);
    // The label just below `before`: its live neighbour, or a deleted record between them.
    int64_t a = pos > 0 ? m_recs[g[pos - 1]].order : -1;
    auto t = m_tombstones.map().lower_bound({groupId, b});
    if (t != m_tombstones.map().begin()) {
        --t;
        if (t->first.first == groupId && t->first.second > a) a = t->first.second;
    }
    if (b - a >= 2) return a + (b - a) / 2;
    return spreadOrder(groupId, a);
}

// No label is free between `after` and the next record: the records of the smallest aligned
// range of labels around `after` that is sparse enough get their labels spread evenly, with a
// place for the new record just after `after` (order maintenance after Bender et al.: the range
// of 2^k labels may hold at most (2/T)^k records, T = 1.4, so a relabelling is paid for by the
// inserts that filled it; amortised O(log n) labels change per insert).
int64_t RecordStore::spreadOrder(uint32_t groupId, int64_t after) {
    const RowList& g = group(groupId);
    // `after` is -1 when the new record comes first; the ranges are then taken around label 0.
    const int64_t x = std::max<int64_t>(after, 0);
    double limit = 1.0;
    for (int k = 1; k <= OrderBits; ++k) {
        // The range doubles at each step while the limit grows by 2 / 1.4: at k = 3 it is about
        // 2.9 records among 8 labels, at k = 10 about 35 among 1024. A limit below the number of
        // labels leaves a step of at least 1.
        limit *= 2.0 / 1.4;
        const int64_t lo = (x >> k) << k;
        const int64_t hi = lo + (int64_t(1) << k);
        const size_t p0 = groupPosition(g, lo), p1 = groupPosition(g, hi);
        // The 1 is the new record. Tombstones are counted next, just until the limit is passed, as
        // a crowded range is given up anyway.
        size_t count = p1 - p0 + 1;
        auto t0 = m_tombstones.map().lower_bound({groupId, lo});
        auto t1 = m_tombstones.map().lower_bound({groupId, hi});
        for (auto t = t0; t != t1 && double(count) <= limit; ++t)
            ++count;
        if (double(count) > limit && k < OrderBits) continue;
        // Old labels in order, the new record after every label <= after.
        struct Item {
            int64_t order;
            uint32_t rec;
            bool tomb;
        };
        std::vector<Item> items;
        items.reserve(count);
        size_t pi = p0;
        auto ti = t0;
        while (pi < p1 || ti != t1) {
            const bool takeLive = ti == t1 || (pi < p1 && m_recs[g[pi]].order < ti->first.second);
            if (takeLive) {
                items.push_back({m_recs[g[pi]].order, g[pi], false});
                ++pi;
            } else {
                items.push_back({ti->first.second, ti->second, true});
                ++ti;
            }
        }
        // Tombstones are keyed by label, so they leave the map before the labels change and go
        // back in below under their new ones.
        m_tombstones.map().erase(t0, t1);
        const size_t newAt = size_t(std::partition_point(items.begin(), items.end(),
                                                         [&](const Item& it) { return it.order <= after; }) -
                                    items.begin());
        // Say just 100 and 101 are near and the new record goes after 100. Ranges up to 96..104
        // allow fewer than 3 records; 96..112 allows about 4.2. The step is 16 / 3 = 5, so 100
        // becomes 96, the new record gets 101, and 101 becomes 106.
        const int64_t step = (hi - lo) / int64_t(items.size() + 1);
        int64_t label = lo, mine = lo;
        for (size_t i = 0; i <= items.size(); ++i) {
            if (i == newAt) {
                mine = label;
                label += step;
            }
            if (i == items.size()) break;
            m_recs[items[i].rec].order = label;
            if (items[i].tomb) m_tombstones.add({groupId, label}, items[i].rec);
            label += step;
        }
        // The records keep their positions, so the list itself stays as it is. Its remembered
        // first labels are out of date, though, and groupPosition searches by them.
        g.frontKeysChanged(p0, p1);
        // Spreading may have used labels above m_nextOrder, and the next append must still come
        // after them.
        m_nextOrder = std::max(m_nextOrder, label);
        return mine;
    }
    return after + 1; // not reached: the whole label space holds every record
}

void RecordStore::setLogChanges(bool on) {
    m_logChanges = on;
    for (auto& ch : m_children) {
        if (ch) ch->setLogChanges(on);
    }
}

// Gives an id that is neither live nor listed; postInsert takes it up or releaseRecord returns it.
// A freed id is used again with fresh data and a new serial, so the serial tells the new record
// from the old one.
uint32_t RecordStore::reserveRecord(uint32_t groupId) {
    uint32_t r;
    if (!m_freeRecs.empty()) {
        r = m_freeRecs.back();
        m_freeRecs.pop_back();
        m_recs[r] = RecInfo();
        putCur(r, NoSlot);
    } else {
        if (m_recs.size() >= NoRec - 1) throw EDatabaseError(u"数据集的数据量超出上限"_s);
        r = uint32_t(m_recs.size());
        m_recs.resize(r + 1);
        m_recs[r] = RecInfo();
        m_cur.resize(r + 1);
        putCur(r, NoSlot);
    }
    m_recs[r].group = groupId;
    m_recs[r].serial = ++m_nextSerial;
    return r;
}

void RecordStore::releaseRecord(uint32_t rec) {
    if (rec >= m_recs.size() || m_recs[rec].live) return;
    RecInfo& ri = m_recs[rec];
    // Cleared before freeRecord, which would otherwise free these slots itself.
    putCur(rec, NoSlot);
    ri.orig = NoSlot; // the edit slot is freed by its owner
    if (ri.logRefs > 0) removeLogEntriesOf(rec);
    freeRecord(rec);
}

// Empties everything without telling of single records; observers get one storeReset at the end,
// when the child stores are empty too. The columns keep their kinds. m_nextOrder and m_nextSerial
// run on, so serials are not given out a second time.
void RecordStore::clear() {
    for (Column& c : m_cols) {
        c = Column{c.kind};
    }
    m_text = Arena<char16_t>();
    m_bytes = Arena<char>();
    m_slotCount = 0;
    m_freeSlots.clear();
    m_curBits.clear();
    m_recs = ColumnVector<RecInfo>();
    m_cur = ColumnVector<uint32_t>();
    m_curIsRec = true;
    m_freeRecs.clear();
    m_liveCount = 0;
    m_groups.clear();
    m_unlisted.clear();
    m_tombstones.clear();
    m_log.clear();
    m_hasUnchanged = false;
    m_editSlots = 0;
    m_editing = false;
    m_editedOnce = false;
    m_editBits.clear();
    m_base = ColumnVector<uint32_t>();
    m_openEdits.clear();
    m_inherit = ColumnVector<uint64_t>();
    for (auto& ch : m_children) {
        if (ch) ch->clear();
    }
    notifyReset();
}

uint32_t RecordStore::postInsert(uint32_t slot, uint32_t groupId, uint32_t before, uint32_t reserved) {
    const uint32_t r = (reserved != NoRec && reserved < m_recs.size()) ? reserved : reserveRecord(groupId);
    m_recs[r].group = groupId;
    putCur(r, slot);
    // A `before` that is deleted or belongs to another group is passed over, and the row goes to
    // the end.
    const bool hasBefore =
        before != NoRec && before < m_recs.size() && m_recs[before].live && m_recs[before].group == groupId;
    int64_t order;
    if (hasBefore) {
        order = orderKeyBefore(groupId, before);
    } else if (m_nextOrder < OrderLimit - OrderStep) {
        order = (m_nextOrder += OrderStep);
    } else {
        // Labels ran out at the end (after some 2^42 appends): spread the end of the group.
        const RowList& g = group(groupId);
        int64_t last = g.empty() ? -1 : m_recs[g.back()].order;
        // The last label of the group may be a deleted record's, so the tombstone just before the
        // next group's first key is looked at too.
        auto t = m_tombstones.map().lower_bound({groupId + 1, 0});
        if (t != m_tombstones.map().begin() && std::prev(t)->first.first == groupId)
            last = std::max(last, std::prev(t)->first.second);
        order = last + 1 < OrderLimit ? last + 1 : spreadOrder(groupId, last);
    }
    m_recs[r].order = order;
    if (m_logChanges) {
        // An original of NoSlot is what makes updateStatus answer usInserted. Without logging, the
        // row counts as if it had been loaded, so its version is its own original.
        m_recs[r].orig = NoSlot;
        m_log.push_back({r, slot, NoSlot, LogAction::Insert});
        m_recs[r].logRefs = 1;
    } else {
        m_recs[r].orig = slot;
    }
    goLive(r);
    insertInGroup(r);
    touch();
    // Told last, so observers find the record live, labelled and listed.
    notifyInserted(r);
    return r;
}

void RecordStore::postModify(uint32_t rec, uint32_t editSlot) {
    // The slot leaves the list of open edits but may go on reading cells from its base: with
    // logging on, the older versions stay for as long as the log needs them.
    if (!m_openEdits.empty()) forgetOpenEdit(editSlot);
    // Told before anything moves, so observers can still read the old values and find the record
    // by them.
    notifyAboutToChange(rec);
    RecInfo& ri = m_recs[rec];
    if (m_logChanges) {
        // The entry takes the version that is current now as prevSlot, so it has to be written
        // before setCur replaces it.
        m_log.push_back({rec, editSlot, m_recs[rec].cur, LogAction::Modify});
        ++ri.logRefs;
        setCur(rec, editSlot);
    } else {
        // Not logged: the current version takes the new values in place.
        copySlotValues(editSlot, m_recs[rec].cur);
        freeSlot(editSlot);
    }
    touch();
    notifyChanged(rec);
}

void RecordStore::deleteRecord(uint32_t rec) {
    RecInfo& ri = m_recs[rec];
    if (!ri.live) return;
    if (m_logChanges)
        m_unlisted.push_back(rec); // it stays in the change log, so its id is not reused meanwhile
    else
        removeFromGroup(rec);
    goDead(rec);
    touch();
    if (m_logChanges) {
        // A deletion makes no new version: both slots name the last one, with which undoEntry
        // brings the record back.
        m_log.push_back({rec, m_recs[rec].cur, m_recs[rec].cur, LogAction::Delete});
        ++m_recs[rec].logRefs;
        addTombstone(rec);
        notifyRemoved(rec);
    } else {
        // Told before the record is freed, so its values can still be read during the notice.
        notifyRemoved(rec);
        if (m_recs[rec].logRefs > 0) removeLogEntriesOf(rec);
        freeRecord(rec);
    }
}

// Takes the record's entries out of the log and frees the versions that just the log held. The
// current and original versions are left to the caller.
void RecordStore::removeLogEntriesOf(uint32_t rec) {
    std::vector<uint32_t> slots;
    auto it = std::remove_if(m_log.begin(), m_log.end(), [&](const LogEntry& e) {
        if (e.rec != rec) return false;
        slots.push_back(e.slot);
        if (e.prevSlot != NoSlot) slots.push_back(e.prevSlot);
        return true;
    });
    m_log.erase(it, m_log.end());
    RecInfo& ri = m_recs[rec];
    // A version often stands in two entries, as the new one of the first and the old one of the
    // next; it must be freed once.
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    for (uint32_t s : slots) {
        if (s != m_recs[rec].cur && s != ri.orig) freeSlot(s);
    }
    removeTombstone(rec);
    ri.logRefs = 0;
}

void RecordStore::freeRecord(uint32_t rec) {
    // A deleted id still waiting in m_unlisted must be taken out first: once free, it can be
    // reused in another group, and the late removal would hit the new record.
    settleGroups();
    RecInfo& ri = m_recs[rec];
    if (ri.live) {
        removeFromGroup(rec);
        goDead(rec);
    } else {
        removeTombstone(rec);
    }
    if (m_recs[rec].cur != NoSlot) freeSlot(m_recs[rec].cur);
    if (ri.orig != NoSlot && ri.orig != m_recs[rec].cur) freeSlot(ri.orig);
    putCur(rec, NoSlot);
    ri.orig = NoSlot;
    ri.logRefs = 0;
    ri.order = 0;
    m_freeRecs.push_back(rec);
    // Child rows are grouped under this id; left behind, they would turn up under the next record
    // that gets it.
    for (auto& ch : m_children) {
        if (ch) ch->purgeGroup(rec);
    }
}

// Works on a copy of the list, because freeRecord changes the list as it goes. Observers of the
// child store are not told of the single records; it is just marked as touched.
void RecordStore::purgeGroup(uint32_t groupId) {
    // Records of the group: the live ones, and deleted ones the log still names.
    std::vector<uint32_t> recs = group(groupId).toVector();
    for (auto t = m_tombstones.map().lower_bound({groupId, std::numeric_limits<int64_t>::min()});
         t != m_tombstones.map().end() && t->first.first == groupId; ++t)
        recs.push_back(t->second);
    for (uint32_t r : recs) {
        if (m_recs[r].logRefs > 0) removeLogEntriesOf(r);
        freeRecord(r);
    }
    if (groupId < m_groups.size()) m_groups[groupId].reset();
    if (!recs.empty()) touch();
}

// ---------------------------------------------------------------- change log

int RecordStore::changeCount() const {
    // Counts log entries and not records: a row edited three times counts three, and child rows
    // add their own entries.
    int n = int(m_log.size());
    for (const auto& ch : m_children) {
        if (ch) n += ch->changeCount();
    }
    return n;
}

// Takes back one entry that has already left m_log. A record's entries must come newest first,
// since each undo relies on the state its own change left behind. With notify false the caller has
// to tell observers itself.
void RecordStore::undoEntry(const LogEntry& e, bool notify) {
    RecInfo& ri = m_recs[e.rec];
    switch (e.action) {
    case LogAction::Insert:
        if (ri.live) {
            removeFromGroup(e.rec);
            goDead(e.rec);
            if (notify) notifyRemoved(e.rec);
        }
        if (ri.logRefs > 0) --ri.logRefs;
        // Undone newest first, the insert is the record's last entry, so the record goes together
        // with its version and its child rows.
        if (ri.logRefs == 0) freeRecord(e.rec);
        break;
    case LogAction::Modify:
        if (notify && ri.live) notifyAboutToChange(e.rec);
        // The older version becomes current before the newer one is freed, so the record does not
        // point at a free slot.
        setCur(e.rec, e.prevSlot);
        freeSlot(e.slot);
        if (ri.logRefs > 0) --ri.logRefs;
        if (notify && ri.live) notifyChanged(e.rec);
        break;
    case LogAction::Delete:
        removeTombstone(e.rec);
        // The record is not live yet, so no bit needs moving; goLive sets it for the version put
        // here.
        putCur(e.rec, e.slot);
        goLive(e.rec);
        // Inserting settles the lists first, so a record still listed since its deletion is taken
        // out before it goes in and stands there once.
        insertInGroup(e.rec);
        if (ri.logRefs > 0) --ri.logRefs;
        if (notify) notifyInserted(e.rec);
        break;
    }
    touch();
}

bool RecordStore::undoLastChange(uint32_t* affectedRec) {
    if (m_log.empty()) return false;
    const LogEntry e = m_log.back();
    m_log.pop_back();
    undoEntry(e, true);
    // After an undone insert this id has normally been freed, so it tells which record went and no
    // longer names a row.
    if (affectedRec) *affectedRec = e.rec;
    return true;
}

bool RecordStore::revertRecord(uint32_t rec) {
    if (rec >= m_recs.size() || m_recs[rec].logRefs == 0) return false;
    std::vector<LogEntry> mine;
    auto it = std::remove_if(m_log.begin(), m_log.end(), [&](const LogEntry& e) {
        if (e.rec != rec) return false;
        mine.push_back(e);
        return true;
    });
    m_log.erase(it, m_log.end());
    // Newest first: with versions 1, 2 and 3, the first undo makes 2 current and frees 3, the
    // second makes 1 current and frees 2.
    for (auto r = mine.rbegin(); r != mine.rend(); ++r)
        undoEntry(*r, true);
    return true;
}

void RecordStore::cancelUpdates() {
    const bool any = !m_log.empty();
    while (!m_log.empty()) {
        const LogEntry e = m_log.back();
        m_log.pop_back();
        undoEntry(e, false);
    }
    // The masters come first: undoing an inserted one has purged its child rows and their log
    // entries, so the child stores undo just what is left.
    for (auto& ch : m_children) {
        if (ch) ch->cancelUpdates();
    }
    // One reset stands for all the undone entries, which were undone without notices.
    if (any) notifyReset();
}

// Makes the current versions the originals and empties the log. A record loaded as slot 5 and
// edited to 9 and then 12 gives the slots 5, 9 and 12; 12 is kept and becomes the original, and 5
// and 9 are freed.
void RecordStore::mergeChangeLog() {
    settleGroups(); // deleted records' ids are freed below
    if (!m_log.empty()) {
        std::vector<uint32_t> recs = changedRecords();
        std::vector<uint32_t> slots;
        for (const LogEntry& e : m_log) {
            slots.push_back(e.slot);
            if (e.prevSlot != NoSlot) slots.push_back(e.prevSlot);
        }
        for (uint32_t r : recs) {
            // The log need not name a version that was loaded as the original, so it is added
            // here; sorting then leaves each slot once.
            if (m_recs[r].orig != NoSlot) slots.push_back(m_recs[r].orig);
        }
        std::sort(slots.begin(), slots.end());
        slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
        m_log.clear();
        m_tombstones.clear();
        std::unordered_set<uint32_t> keep;
        for (uint32_t r : recs) {
            RecInfo& ri = m_recs[r];
            ri.logRefs = 0;
            if (ri.live) {
                ownCells(m_recs[r].cur); // the versions it reads from are given back below
                ri.orig = m_recs[r].cur;
                ri.status = 0;
                keep.insert(m_recs[r].cur);
            }
        }
        // This frees the last version of deleted records too, as it stands in their log entries
        // and is not kept.
        for (uint32_t s : slots) {
            if (!keep.count(s)) freeSlot(s);
        }
        for (uint32_t r : recs) {
            RecInfo& ri = m_recs[r];
            if (!ri.live) {
                putCur(r, NoSlot);
                ri.orig = NoSlot; // slots freed above
                // freeRecord is not used here, because it would free the slots again; the child
                // rows are therefore purged by hand.
                m_freeRecs.push_back(r);
                for (auto& ch : m_children) {
                    if (ch) ch->purgeGroup(r);
                }
            }
        }
        touch();
    }
    for (auto& ch : m_children) {
        if (ch) ch->mergeChangeLog();
    }
}

TUpdateStatus RecordStore::updateStatus(uint32_t rec) const {
    if (rec >= m_recs.size()) return usUnmodified;
    const RecInfo& ri = m_recs[rec];
    // Without log entries the status loaded with the record decides, where deleted goes before
    // inserted and inserted before modified.
    if (ri.logRefs == 0) {
        if (ri.status & status::Deleted) return usDeleted;
        if (ri.status & status::Inserted) return usInserted;
        if (ri.status & status::Modified) return usModified;
        return usUnmodified;
    }
    // The order of the tests matters: a row inserted and then edited stays usInserted, and one
    // inserted and then deleted is usDeleted.
    if (!ri.live) return usDeleted;
    if (ri.orig == NoSlot) return usInserted;
    return m_recs[rec].cur != ri.orig ? usModified : usUnmodified;
}

// Each record comes once, in the order of its first change.
std::vector<uint32_t> RecordStore::changedRecords() const {
    std::vector<uint32_t> out;
    std::unordered_set<uint32_t> seen;
    seen.reserve(m_log.size() * 2);
    for (const LogEntry& e : m_log) {
        if (seen.insert(e.rec).second) out.push_back(e.rec);
    }
    return out;
}

std::vector<uint32_t> RecordStore::changedGroups() const {
    std::vector<uint32_t> out;
    std::unordered_set<uint32_t> seen;
    auto add = [&](uint32_t r) {
        if (r < m_recs.size() && seen.insert(m_recs[r].group).second) out.push_back(m_recs[r].group);
    };
    for (const LogEntry& e : m_log)
        add(e.rec);
    for (const auto& ch : m_children) {
        if (!ch) continue;
        // A child's group number is the id of its master record here, and add turns that id into
        // the master's own group.
        for (uint32_t r : ch->changedGroups())
            add(r);
    }
    return out;
}

// ---------------------------------------------------------------- observers

void RecordStore::addObserver(StoreObserver* o) {
    if (std::find(m_observers.begin(), m_observers.end(), o) == m_observers.end()) m_observers.push_back(o);
}

void RecordStore::removeObserver(StoreObserver* o) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), o), m_observers.end());
}

// Observers may add or remove observers while being told (a detail cursor closing), so each
// notification walks a copy.
void RecordStore::notifyInserted(uint32_t r) {
    // An observer removed during the round is still told, as the copy names it, so it has to
    // outlive the round.
    const auto obs = m_observers;
    for (auto* o : obs)
        o->recordInserted(r);
}
void RecordStore::notifyAboutToChange(uint32_t r) {
    const auto obs = m_observers;
    for (auto* o : obs)
        o->recordAboutToChange(r);
}
void RecordStore::notifyChanged(uint32_t r) {
    const auto obs = m_observers;
    for (auto* o : obs)
        o->recordChanged(r);
}
void RecordStore::notifyRemoved(uint32_t r) {
    const auto obs = m_observers;
    for (auto* o : obs)
        o->recordRemoved(r);
}
void RecordStore::notifyReset() {
    touch();
    const auto obs = m_observers;
    for (auto* o : obs)
        o->storeReset();
}

// An estimate: hash map entries count a flat 32 bytes each, the schema is left out, and child
// stores are included.
size_t RecordStore::memoryUsage() const {
    size_t n = sizeof(*this);
    for (const Column& c : m_cols) {
        n += c.nulls.capacity() * 8 + c.unchanged.capacity() * 8 + c.i32.capacity() * 4 +
             c.i64.capacity() * 8 + c.f64.capacity() * 8 + c.dec.capacity() * 16 + c.decScale.capacity() +
             c.ref.capacity() * sizeof(Ref) + c.moneyExact.size() * 32 + c.moneyExact.bucket_count() * 8;
    }
    n += m_text.bytesUsed() + m_bytes.bytesUsed();
    n += m_recs.capacity() * sizeof(RecInfo) + m_cur.capacity() * 4 + m_freeSlots.capacity() * 4 +
         m_freeRecs.capacity() * 4 + m_curBits.capacity() * 8;
    n += m_editBits.capacity() * 8 + m_base.capacity() * 4 + m_openEdits.capacity() * 4 +
         m_inherit.capacity() * 8;
    for (const auto& g : m_groups)
        n += g ? sizeof(RowList) + g->memoryUsage() : 0;
    n += m_groups.capacity() * sizeof(std::unique_ptr<RowList>) + m_unlisted.capacity() * 4;
    n += m_tombstones.memoryUsage();
    n += m_log.capacity() * sizeof(LogEntry);
    for (const auto& ch : m_children) {
        if (ch) n += ch->memoryUsage();
    }
    return n;
}

namespace {

// Whether v[i] == v[0] + i for every i < n: a list in natural order names its records one after
// the other, and so are their versions laid out until rows are edited. Eight at a time in two
// vectors, the expected values carried from one step to the next.
bool Consecutive(const uint32_t* __restrict v, size_t n) {
    using Four = uint32_t __attribute__((vector_size(16)));
    // n must be at least 1, as the first element is read here. Differences are gathered with XOR
    // and OR and tested once at the end, so the loop does not branch on the values.
    const uint32_t first = v[0];
    Four expectLow = {first, first + 1, first + 2, first + 3}, expectHigh = expectLow + 4, diffs = {},
         more = {};
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Four low, high;
        std::memcpy(&low, v + i, sizeof low);
        std::memcpy(&high, v + i + 4, sizeof high);
        diffs |= low ^ expectLow;
        more |= high ^ expectHigh;
        expectLow += 8;
        expectHigh += 8;
    }
    diffs |= more;
    uint32_t diff = diffs[0] | diffs[1] | diffs[2] | diffs[3];
    for (; i < n; ++i)
        diff |= v[i] ^ (first + uint32_t(i));
    return diff == 0;
}

// Whether any of bits [from, from + n) is set (n > 0).
bool AnyBit(const uint64_t* words, uint32_t from, size_t n) {
    // With from = 60 and n = 10, last is 69: the first word is cut to bits 60 to 63, the second to
    // bits 0 to 5. When both ends lie in one word, both cuts apply to it.
    const uint32_t last = from + uint32_t(n) - 1;
    uint64_t any = 0;
    for (uint32_t w = from >> 6; w <= last >> 6; ++w) {
        uint64_t bits = words[w];
        if (w == from >> 6) bits &= ~uint64_t(0) << (from & 63);
        if (w == last >> 6) bits &= ~uint64_t(0) >> (63 - (last & 63));
        any |= bits;
    }
    return any != 0;
}

} // namespace

// Gathers the ten-thousandths of n records' current amounts, with 0 for null. True means the
// versions are consecutive: then slots[0] alone is written. False means slots is filled for each
// of the n records. Amounts are to be read through `amounts`, which points at buffer or straight
// into the column, where it holds until the column changes.
bool RecordStore::gatherCurrentMoney(int c, const uint32_t* __restrict recs, size_t n,
                                     uint32_t* __restrict slots, const int64_t*& amounts,
                                     int64_t* __restrict buffer, bool consecutive) const {
    amounts = buffer;
    if (n == 0) return false;
    const Column& col = m_cols[size_t(c)];
    const uint64_t* nulls = col.nulls.data();
    // A run: no load per row through its record, the null bits read a word per 64 rows, and the
    // cells read where they are. The walk reads most of the set while the rows are cold, so the
    // run the next batch most likely reads is asked for ahead (measured: one batch ahead, no
    // further).
    if (consecutive || Consecutive(recs, n)) {
        // Versions that are the records' own numbers need no reading of m_cur.
        uint32_t curRun = 0;
        const uint32_t* cur = m_curIsRec ? nullptr : m_cur.run(recs[0], curRun);
        if (m_curIsRec ? recs[0] + n <= m_cur.size() : curRun >= n && Consecutive(cur, n)) {
            const uint32_t first = m_curIsRec ? recs[0] : cur[0];
            uint32_t cellRun = 0;
            const int64_t* cells = col.i64.run(first, cellRun);
            // An edit slot may have to read its cell from the base, so a run containing one cannot
            // be read in place. Edit bits shorter than the run also rule it out.
            const bool own = m_editSlots == 0 || ((first + uint32_t(n) - 1) >> 6 < m_editBits.size() &&
                                                  !AnyBit(m_editBits.data(), first, n));
            // The cells must also lie in one piece; a run that crosses into another chunk goes the
            // slower way.
            if (cellRun >= n && own) {
                for (size_t i = n; cur && i < 2 * n && i < curRun; i += 16)
                    __builtin_prefetch(cur + i);
                for (size_t i = n; i < 2 * n && i < cellRun; i += 8)
                    __builtin_prefetch(cells + i);
                slots[0] = first;
                // Without nulls the column's own memory is handed out and nothing is copied. With
                // nulls a copy is needed, because a null cell may still hold an old amount that
                // would be summed.
                if (!AnyBit(nulls, first, n)) {
                    amounts = cells;
                    return true;
                }
                for (size_t i = 0; i < n; ++i) {
                    const uint32_t s = first + uint32_t(i);
                    buffer[i] = ((nulls[s >> 6] >> (s & 63)) & 1) ? 0 : cells[i];
                }
                return true;
            }
        }
    }
    // With edit slots about, a version's cell may lie in its base, so each one is looked up by
    // moneyRawOrZero.
    if (m_editSlots != 0) {
        for (size_t i = 0; i < n; ++i) {
            slots[i] = m_cur[recs[i]];
            buffer[i] = moneyRawOrZero(c, slots[i]);
        }
        return false;
    }
    // No edit slot: every cell is in its own slot.
    for (size_t i = 0; i < n; ++i) {
        const uint32_t s = m_cur[recs[i]];
        slots[i] = s;
        buffer[i] = ((nulls[s >> 6] >> (s & 63)) & 1) ? 0 : col.i64[s];
    }
    return false;
}

} // namespace kvo::data
