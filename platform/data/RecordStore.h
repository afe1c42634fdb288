#pragma once

// The records of one level of a client data set, shared by every cursor on it (the data set
// itself, its clones, and for a nested level every detail cursor).
//
// Storage is by column: one typed vector per field indexed by slot, null bits, and text in a
// UTF-16 arena (decoded to QString only on access). A slot is one version of a record; posted
// slots are never written again, so an edit takes a fresh slot and the change log keeps the
// versions it needs. The slot an edit takes holds only the cells the edit sets and reads every
// other cell from the version it was made from (its base): editing one field of a large set
// touches that field, not the whole row. Records keep their current and original slot, a natural-order key
// and their master record (nested levels). The change log lists posts and deletes; everything that walks it
// (Delta, merge, undo) costs in proportion to the changes, not to the records.

#include "platform/data/Bcd.h"
#include "platform/data/DataTypes.h"
#include "platform/data/RowList.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kvo::data {

constexpr uint32_t NoSlot = 0xFFFFFFFFu;
constexpr uint32_t NoRec = 0xFFFFFFFFu;

// Packet type codes (bits 16-21 of a type word) and flags.
namespace ptype {
constexpr uint32_t Int = 1, UInt = 2, Bool = 3, Float = 4, Bcd = 5, Date = 6, Time = 7, TimeStamp = 8,
                   ZString = 9, Unicode = 10, Bytes = 11, Adt = 12, Array = 13, Nested = 14, Ref = 15,
                   SqlDateTime = 17, FmtBcd = 18, Single = 27;
constexpr uint32_t Varying = 0x00400000, ArrayFlag = 0x00800000, Pseudo = 0x01000000,
                   CompressedArray = 0x02000000, Embedded = 0x04000000, IncludeInDelta = 0x80000000u;
inline uint32_t code(uint32_t word) {
    return (word >> 16) & 0x3F;
}
inline uint32_t size(uint32_t word) {
    return word & 0xFFFF;
}
} // namespace ptype

namespace attr {
constexpr uint16_t Hidden = 1, ReadOnly = 2, Required = 4, Link = 8;
}

enum class StoreKind : uint8_t {
    Int32,
    Int64,
    Double,
    Bool,
    Currency,
    Bcd,
    Date,
    Time,
    DateTime,
    Text,
    Bytes,
    Nested
};

// A param exactly as a packet holds it: value is every byte after the type word.
struct Param {
    QByteArray name;
    uint32_t type = 0;
    QByteArray value;
};

struct Schema;

struct FieldDesc {
    QString name;
    TFieldType type = ftUnknown;
    StoreKind store = StoreKind::Text;
    int size = 0;  // characters (strings), precision (BCD), bytes (ftBytes/ftVarBytes), hint (blobs)
    int scale = 0; // decimals (BCD)
    uint16_t attrs = 0;
    int provFlags = 3;
    QString origin;
    QString subType;
    uint32_t typeWord = 0;         // as read from a packet; 0 for fields defined here
    std::vector<Param> params;     // as read, in order
    std::shared_ptr<Schema> child; // nested level
};

struct Schema {
    std::vector<FieldDesc> fields;
    std::vector<Param> params;           // data-set params as read (CHANGE_LOG taken out)
    int indexOf(QStringView name) const; // case-insensitive; -1 when absent
};

StoreKind storeKindFor(TFieldType t);

// Chunked arena: stable addresses, no doubling copies; refs pack chunk and offset. (No member
// initialisers: columns of refs grow without being zero-filled; Ref() is all zero.)
struct Ref {
    uint32_t pos;
    uint32_t len;
};

// Asks the kernel for huge pages on the 2 MB-aligned part of a large block (fewer page faults
// when a big data set is loaded); does nothing where that is not available.
void adviseHugePages(void* p, size_t bytes);

template <class T> class Arena {
public:
    static constexpr uint32_t OffsetBits = 20;
    static constexpr uint32_t ChunkSize = 1u << OffsetBits; // largest chunk (2 MB of UTF-16)
    static constexpr uint32_t FirstChunk = 1u << 13;        // chunks double from here: small sets stay small
    static constexpr uint32_t BigLimit = ChunkSize / 4;

    // Room for len units; the caller fills them and may then shrink with trim().
    T* alloc(uint32_t len, Ref& ref);
    // Gives back the unused tail of the last alloc (newLen <= its len).
    void trim(Ref& ref, uint32_t newLen);
    const T* ptr(Ref r) const { return m_chunks[r.pos >> OffsetBits].data.get() + (r.pos & (ChunkSize - 1)); }
    // A hint only: r may be a cell never written.
    void prefetch(Ref r) const {
        if (r.len && (r.pos >> OffsetBits) < m_chunks.size()) __builtin_prefetch(ptr(r));
    }
    size_t bytesUsed() const;

private:
    struct Free {
        void operator()(T* p) const noexcept { std::free(p); }
    };
    struct Chunk {
        std::unique_ptr<T, Free> data;
        uint32_t cap = 0;
        uint32_t used = 0;
    };
    std::vector<Chunk> m_chunks;
    int m_current = -1; // chunk that takes small values
};

// The values of one column, by slot, in chunks of ChunkSize: growing never copies more than the
// last chunk (no doubling of a large set on the first append), and addresses of whole chunks stay
// put. The last chunk grows like a vector up to ChunkSize, so small sets stay small; once a column
// holds a whole chunk, it grows a whole chunk at a time. A whole chunk is one 2 MB huge page where
// the system gives them: a million rows touched in index order then cost no TLB miss per cell.
// Values are not initialised: a cell is written before it is read (null cells are never read),
// and loading writes every cell once anyway.
template <class T> class ColumnVector {
    static_assert((sizeof(T) & (sizeof(T) - 1)) == 0 && sizeof(T) <= 64);

public:
    static constexpr uint32_t Shift = 21 - std::countr_zero(sizeof(T)); // 2 MB a chunk
    static constexpr uint32_t ChunkSize = 1u << Shift;
    static constexpr uint32_t Mask = ChunkSize - 1;

    ColumnVector() = default;
    ColumnVector(ColumnVector&& o) noexcept { swap(o); }
    ColumnVector& operator=(ColumnVector&& o) noexcept {
        ColumnVector(std::move(o)).swap(*this);
        return *this;
    }
    ColumnVector(const ColumnVector&) = delete;
    ColumnVector& operator=(const ColumnVector&) = delete;
    ~ColumnVector() { release(); }

    T& operator[](uint32_t i) { return m_chunks[i >> Shift][i & Mask]; }
    const T& operator[](uint32_t i) const { return m_chunks[i >> Shift][i & Mask]; }
    uint32_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    void reserve(uint32_t n);
    void resize(uint32_t n) {
        if (n > m_capacity) grow(n, m_size > 0);
        m_size = n;
    }
    // The values of slots [i, i + n) where n runs to the end of i's chunk (or of the column).
    const T* run(uint32_t i, uint32_t& n) const {
        n = std::min<uint32_t>(ChunkSize - (i & Mask), m_size - i);
        return m_chunks[i >> Shift] + (i & Mask);
    }

private:
    void grow(uint32_t n, bool doubling);
    void release() noexcept;
    void swap(ColumnVector& o) noexcept {
        std::swap(m_chunks, o.m_chunks);
        std::swap(m_size, o.m_size);
        std::swap(m_capacity, o.m_capacity);
        std::swap(m_lastCap, o.m_lastCap);
    }
    // Whole chunks (every one but the last, and the last once it is whole) are mapped pages of
    // their own; a smaller last chunk comes from malloc.
    std::vector<T*> m_chunks;
    uint32_t m_size = 0;
    size_t m_capacity = 0;
    uint32_t m_lastCap = 0; // capacity of the last chunk
};

struct Column {
    StoreKind kind = StoreKind::Text;
    std::vector<uint64_t> nulls;
    std::vector<uint64_t> unchanged; // only when the level holds delta rows
    ColumnVector<int32_t> i32;       // Int32, Bool, Date, Time
    ColumnVector<int64_t> i64;       // Int64, DateTime; Currency: ten-thousandths
    ColumnVector<double> f64;        // Double
    ColumnVector<__int128> dec;
    ColumnVector<int8_t> decScale;
    ColumnVector<Ref> ref; // Text, Bytes
    // Currency: the packet's double where it is not exactly its ten-thousandths (so it goes back
    // unchanged); every other cell's double is i64 / 10000.
    std::unordered_map<uint32_t, double> moneyExact;
};

// A record's current version is kept twice: here, for the paths that change one record and touch
// its info anyway (one cache line per record at a million rows, not two), and in an array of its own
// (RecordStore::cur) for walks over many rows, which read 4 bytes a row.
struct RecInfo {
    uint32_t cur = NoSlot;  // the same as RecordStore::cur(r); written only through putCur
    uint32_t orig = NoSlot; // version at the last merge; NoSlot for a record inserted since
    int64_t order = 0;      // natural order within the group (labels may be spread out again)
    uint32_t group = 0;     // master record (nested levels); 0 at the top
    uint32_t logRefs = 0;   // change-log entries naming this record
    uint32_t serial = 0;    // tells a record from a later one that reuses its id (bookmarks)
    uint8_t status = 0;     // row status read from a packet without change log (delta rows)
    bool live = false;
};

enum class LogAction : uint8_t { Insert = 4, Delete = 2, Modify = 8 };

struct LogEntry {
    uint32_t rec = NoRec;
    uint32_t slot = NoSlot;     // inserted / new / deleted version
    uint32_t prevSlot = NoSlot; // Modify: the version it replaced
    LogAction action = LogAction::Insert;
};

// Cursors learn of changes through this.
class StoreObserver {
public:
    virtual ~StoreObserver() = default;
    virtual void recordInserted(uint32_t rec) = 0;      // live now
    virtual void recordAboutToChange(uint32_t rec) = 0; // its current slot is about to be replaced
    virtual void recordChanged(uint32_t rec) = 0;
    virtual void recordRemoved(uint32_t rec) = 0; // no longer live; its slot still readable
    virtual void storeReset() = 0;                // many records changed
};

class RecordStore {
public:
    explicit RecordStore(std::shared_ptr<Schema> schema);
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    const Schema& schema() const { return *m_schema; }
    Schema& schema() { return *m_schema; }
    std::shared_ptr<Schema> schemaPtr() const { return m_schema; }
    int columnCount() const { return int(m_cols.size()); }
    const Column& column(int c) const { return m_cols[size_t(c)]; }
    Column& column(int c) { return m_cols[size_t(c)]; }
    RecordStore* child(int col) const { return m_children[size_t(col)].get(); }
    RecordStore* parent() const { return m_parent; }

    // --- slots ---
    uint32_t slotCount() const { return m_slotCount; }
    uint32_t allocSlot();             // all fields null (nested: empty, not null)
    uint32_t copySlot(uint32_t from); // a copy of another version
    // A new version of `from` that holds none of its cells: it reads them from `from` (or from
    // `from`'s own base) until they are set. Until it is posted (postModify) or freed it is an
    // open edit: should its base be freed meanwhile, it takes its cells first. Once posted it is
    // a version of its record, whose base is an earlier version of the same record; those go
    // only after it (undo goes back in order, merge makes current versions whole first, and a
    // record's versions all go together).
    uint32_t editSlot(uint32_t from);
    // Edits copy whole versions instead (the plain way, which edit slots are checked against).
    void setWholeEditCopies(bool on) { m_wholeEditCopies = on; }
    // Copies the cells a slot reads from its base into the slot itself (it no longer needs it).
    void ownCells(uint32_t slot);
    void copySlotValues(uint32_t from, uint32_t to);
    void freeSlot(uint32_t slot);
    // The slot holding cell c of version s (s itself unless s is an edit slot not setting c).
    // Always inline, as the readers below that use it: walks over a million rows call them per
    // cell, and in a large unit of compilation the compiler left them calls.
    [[gnu::always_inline]] uint32_t at(int c, uint32_t s) const {
        if (m_editSlots == 0 || !((m_editBits[s >> 6] >> (s & 63)) & 1)) return s;
        return ((m_inherit[s * m_maskWords + (uint32_t(c) >> 6)] >> (c & 63)) & 1) ? m_base[s] : s;
    }
    bool hasEditSlots() const { return m_editSlots != 0; }
    // One bit per slot: set for edit slots (empty until the first one).
    const std::vector<uint64_t>& editSlotBits() const { return m_editBits; }
    // Asks for the memory of every cell of a version ahead of use (an edit slot's unset cells
    // where its base holds them): in a large set they are far apart, and asked for together their
    // cache misses overlap.
    void prefetchSlot(uint32_t slot) const;
    // The same for several versions, then for the text their cells point at (a second pass, so
    // that the cells' misses are all in flight before their text is asked for).
    void prefetchVersions(const std::vector<uint32_t>& slots) const;
    // Reads a record's info and its entry in the array of current versions (an edit or a delete
    // writes both) and drops them; several in a row overlap. Measured, a read brings the info of
    // the rows ahead in a walk sooner than a prefetch hint does.
    void touchRecord(uint32_t rec) const {
        if (rec < m_recs.size()) {
            touch(&m_recs[rec]);
            touch(&m_cur[rec]);
        }
    }
    // Asks for what posting an edit of version `slot` reads: its edit and current bits and the
    // cells `like` (the version the previous edit of a walk posted) set. Hints, not reads: they
    // retire at once, so the batch's misses are all in flight together.
    void touchEdit(uint32_t slot, uint32_t like) const;
    void reserveSlots(uint32_t n);
    void resizeSlots(uint32_t n); // bulk loading: slots [old, n) all null

    [[gnu::always_inline]] bool isNull(int c, uint32_t s) const {
        s = at(c, s);
        return (m_cols[size_t(c)].nulls[s >> 6] >> (s & 63)) & 1;
    }
    void setNullBit(int c, uint32_t s, bool null) {
        if (m_editSlots) ownCell(c, s);
        uint64_t& w = m_cols[size_t(c)].nulls[s >> 6];
        const uint64_t bit = uint64_t(1) << (s & 63);
        w = null ? (w | bit) : (w & ~bit);
    }
    bool isUnchanged(int c, uint32_t s) const {
        s = at(c, s);
        const auto& u = m_cols[size_t(c)].unchanged;
        return (s >> 6) < u.size() && ((u[s >> 6] >> (s & 63)) & 1);
    }
    void setUnchangedBit(int c, uint32_t s, bool on);
    bool hasUnchangedBits() const { return m_hasUnchanged; }
    // Cells of `slot` marked unchanged take the value of `from` (null when from is NoSlot) and keep
    // their mark, so every reader, sort and comparison sees a defined value.
    void resolveUnchanged(uint32_t slot, uint32_t from);

    [[gnu::always_inline]] int32_t i32(int c, uint32_t s) const { return m_cols[size_t(c)].i32[at(c, s)]; }
    [[gnu::always_inline]] int64_t i64(int c, uint32_t s) const { return m_cols[size_t(c)].i64[at(c, s)]; }
    [[gnu::always_inline]] double f64(int c, uint32_t s) const { return m_cols[size_t(c)].f64[at(c, s)]; }
    // Currency cells: the amount in ten-thousandths, and the double the cell holds.
    int64_t moneyRaw(int c, uint32_t s) const { return m_cols[size_t(c)].i64[at(c, s)]; }
    double money(int c, uint32_t s) const;
    TBcd bcd(int c, uint32_t s) const {
        s = at(c, s);
        return TBcd::fromParts(m_cols[size_t(c)].dec[s], m_cols[size_t(c)].decScale[s]);
    }
    // A BCD cell as ten-thousandths when it has four places or fewer and fits (nearly every
    // amount): false otherwise, to be read through bcd().
    bool bcdAsMoneyRaw(int c, uint32_t s, int64_t& raw) const {
        s = at(c, s);
        const int scale = m_cols[size_t(c)].decScale[s];
        __int128 m = m_cols[size_t(c)].dec[s];
        if (scale < 0 || scale > 4) return false;
        for (int i = scale; i < 4; ++i)
            m *= 10;
        if (m < std::numeric_limits<int64_t>::min() || m > std::numeric_limits<int64_t>::max()) return false;
        raw = int64_t(m);
        return true;
    }
    QStringView text(int c, uint32_t s) const {
        const Ref r = m_cols[size_t(c)].ref[at(c, s)];
        return r.len ? QStringView(m_text.ptr(r), qsizetype(r.len)) : QStringView();
    }
    // A text cell read once for both questions (hot walks): false for null.
    [[gnu::always_inline]] bool textIfSet(int c, uint32_t s, QStringView& out) const {
        s = at(c, s);
        const Column& col = m_cols[size_t(c)];
        if ((col.nulls[s >> 6] >> (s & 63)) & 1) return false;
        const Ref r = col.ref[s];
        out = r.len ? QStringView(m_text.ptr(r), qsizetype(r.len)) : QStringView();
        return true;
    }
    // A currency cell's ten-thousandths, 0 for null, read once.
    [[gnu::always_inline]] int64_t moneyRawOrZero(int c, uint32_t s) const {
        s = at(c, s);
        const Column& col = m_cols[size_t(c)];
        return ((col.nulls[s >> 6] >> (s & 63)) & 1) ? 0 : col.i64[s];
    }
    // The current version of each of n records and its money cell c (0 where null), for walks
    // over many rows: the column's memory is looked up once, not per cell. Returns true for a
    // run: consecutive records whose versions are consecutive slots owning their cells (a list
    // in natural order, rows not edited since loading); then only slots[0] is set (record
    // recs[0] + i has version slots[0] + i), and amounts points at the cells themselves unless
    // one is null. Otherwise every slot is set and amounts points at buffer, filled. Consecutive:
    // the caller knows recs[i] == recs[0] + i.
    bool gatherCurrentMoney(int c, const uint32_t* recs, size_t n, uint32_t* slots, const int64_t*& amounts,
                            int64_t* buffer, bool consecutive = false) const;
    QByteArrayView bytes(int c, uint32_t s) const {
        const Ref r = m_cols[size_t(c)].ref[at(c, s)];
        return r.len ? QByteArrayView(m_bytes.ptr(r), qsizetype(r.len)) : QByteArrayView();
    }

    // Setters clear the null bit (and the unchanged bit).
    void setI32(int c, uint32_t s, int32_t v) {
        m_cols[size_t(c)].i32[s] = v;
        markSet(c, s);
    }
    void setI64(int c, uint32_t s, int64_t v) {
        m_cols[size_t(c)].i64[s] = v;
        markSet(c, s);
    }
    void setF64(int c, uint32_t s, double v) {
        m_cols[size_t(c)].f64[s] = v;
        markSet(c, s);
    }
    // Currency: a double as a packet or a caller gives it (kept exactly).
    void setMoney(int c, uint32_t s, double v);
    void setBcd(int c, uint32_t s, const TBcd& v) {
        m_cols[size_t(c)].dec[s] = v.mantissa();
        m_cols[size_t(c)].decScale[s] = int8_t(v.scale());
        markSet(c, s);
    }
    void setText(int c, uint32_t s, QStringView v);
    // Room for n UTF-16 units of a text cell; fill it, then finishText with the count used.
    char16_t* beginText(int c, uint32_t s, uint32_t n);
    void finishText(int c, uint32_t s, uint32_t used);
    void setBytes(int c, uint32_t s, QByteArrayView v);
    char* beginBytes(int c, uint32_t s, uint32_t n);
    void setNull(int c, uint32_t s);
    // Cell c of slot `to` takes the value of slot `from`'s; a text is shared, not copied (posted
    // text is never written again). For building many rows that repeat values.
    void copyCellValue(int c, uint32_t from, uint32_t to);
    bool cellEquals(int c, uint32_t a, uint32_t b) const; // same value (nulls equal)

    // --- records ---
    uint32_t recordCount() const { return uint32_t(m_recs.size()); }
    const RecInfo& rec(uint32_t r) const { return m_recs[r]; }
    RecInfo& rec(uint32_t r) { return m_recs[r]; }
    // The slot of record r's current version (NoSlot for none).
    uint32_t cur(uint32_t r) const { return m_cur[r]; }
    // Loading a change-logged packet: a record's new current version (liveness settled later).
    void setCurRaw(uint32_t r, uint32_t slot) { putCur(r, slot); }
    // The same, read from the record's info: for one record whose info is read anyway.
    uint32_t curOf(uint32_t r) const { return m_recs[r].cur; }
    // Live records of a group in natural order.
    const RowList& group(uint32_t g) const;
    // Live records of every group.
    uint32_t liveCount() const { return m_liveCount; }
    // Whether a slot is the current version of a live record (one bit per slot, for walks over
    // every live record in slot order).
    const std::vector<uint64_t>& currentSlotBits() const { return m_curBits; }
    // Loading: a live base record at the end of its group.
    uint32_t addLoadedRecord(uint32_t slot, uint32_t group, uint8_t status);
    // Loading a change-logged packet: a record whose base version is slot (not yet live).
    uint32_t addRecordRaw(uint32_t cur, uint32_t orig, uint32_t group, bool live);
    void makeLive(uint32_t rec);
    void appendLogRaw(const LogEntry& e);
    void reserveRecords(size_t n);
    void rebuildGroups(); // after raw loading

    // --- editing (each notifies the observers) ---
    bool logChanges() const { return m_logChanges; }
    void setLogChanges(bool on); // this level and every nested level
    // A record id for a record being inserted (not yet live), so nested rows can attach to it.
    uint32_t reserveRecord(uint32_t group);
    // Gives back a reserved record that was never posted (and any nested rows attached to it).
    void releaseRecord(uint32_t rec);
    // Posts a new record before `before` (NoRec: at the end of the group); `reserved` is the id
    // from reserveRecord, or NoRec.
    uint32_t postInsert(uint32_t slot, uint32_t group, uint32_t before, uint32_t reserved = NoRec);
    // Removes every record, version and change (not logged).
    void clear();
    // Posts an edited version (editSlot becomes or is copied into the current version).
    void postModify(uint32_t rec, uint32_t editSlot);
    void deleteRecord(uint32_t rec);

    // --- change log ---
    const std::vector<LogEntry>& log() const { return m_log; }
    int changeCount() const; // this level and every nested level
    bool undoLastChange(uint32_t* affectedRec = nullptr);
    bool revertRecord(uint32_t rec);
    void cancelUpdates();
    void mergeChangeLog();
    // UpdateStatus of a record.
    TUpdateStatus updateStatus(uint32_t rec) const;
    // Records named by the log, once each, in order of their first change.
    std::vector<uint32_t> changedRecords() const;
    // Master records (of the parent level) whose detail rows here have changes.
    std::vector<uint32_t> changedGroups() const;

    // --- observers ---
    void addObserver(StoreObserver* o);
    void removeObserver(StoreObserver* o);
    uint64_t generation() const { return m_generation; }
    void touch() { ++m_generation; }
    uint64_t identity() const { return m_identity; }

    // --- auto-increment ---
    int32_t autoIncNext() const { return m_autoInc; }
    void setAutoIncNext(int32_t v) { m_autoInc = v; }
    int32_t takeAutoInc() { return m_autoInc++; }

    // Bytes held (for the memory benchmark and diagnostics).
    size_t memoryUsage() const;

    // Child levels: frees the detail rows of a master record that no longer exists.
    void purgeGroup(uint32_t group);

private:
    friend class RecordStoreAccess;
    static void touch(const void* p) { asm volatile("" : : "r"(*static_cast<const volatile char*>(p))); }
    void markSet(int c, uint32_t s) {
        if (m_editSlots) ownCell(c, s);
        uint64_t& w = m_cols[size_t(c)].nulls[s >> 6];
        w &= ~(uint64_t(1) << (s & 63));
        if (m_hasUnchanged) setUnchangedBit(c, s, false);
    }
    // Cell c of edit slot s is its own from now on (it is about to be written).
    void ownCell(int c, uint32_t s) {
        if ((m_editBits[s >> 6] >> (s & 63)) & 1)
            m_inherit[s * m_maskWords + (uint32_t(c) >> 6)] &= ~(uint64_t(1) << (c & 63));
    }
    uint32_t takeSlot();                              // a slot whose cells are not cleared
    void copyCell(int c, uint32_t from, uint32_t to); // from's own cell, `to`'s bits untouched
    void dropEditSlot(uint32_t s);                    // not an edit slot any more
    void forgetOpenEdit(uint32_t s);
    void setCurBit(uint32_t slot, bool on) {
        const uint64_t bit = uint64_t(1) << (slot & 63);
        m_curBits[slot >> 6] = on ? (m_curBits[slot >> 6] | bit) : (m_curBits[slot >> 6] & ~bit);
    }
    void goLive(uint32_t rec);                // live, its current slot marked
    void goDead(uint32_t rec);                // not live, its current slot unmarked
    void setCur(uint32_t rec, uint32_t slot); // a new current version
    void dropMoneyExact(uint32_t s);          // no exact doubles kept for slot s
    RowList& groupMut(uint32_t g);
    void insertInGroup(uint32_t rec);
    void removeFromGroup(uint32_t rec);
    // Takes the records deleted since the last call out of their groups' lists.
    void settleGroups() const {
        if (!m_unlisted.empty()) const_cast<RecordStore*>(this)->takeOutUnlisted();
    }
    void takeOutUnlisted();
    size_t groupPosition(const RowList& g, int64_t order) const; // first position at or after order
    int64_t orderKeyBefore(uint32_t group, uint32_t before);
    int64_t spreadOrder(uint32_t group, int64_t after);
    void addTombstone(uint32_t rec);
    void removeTombstone(uint32_t rec);
    void removeLogEntriesOf(uint32_t rec);
    void freeRecord(uint32_t rec);
    void undoEntry(const LogEntry& e, bool notify);
    void notifyInserted(uint32_t r);
    void notifyAboutToChange(uint32_t r);
    void notifyChanged(uint32_t r);
    void notifyRemoved(uint32_t r);
    void notifyReset();

    std::shared_ptr<Schema> m_schema;
    std::vector<Column> m_cols;
    std::vector<std::unique_ptr<RecordStore>> m_children;
    RecordStore* m_parent = nullptr;
    Arena<char16_t> m_text;
    Arena<char> m_bytes;
    uint32_t m_slotCount = 0;
    std::vector<uint32_t> m_freeSlots;
    std::vector<uint64_t> m_curBits;
    // Edit slots (see editSlot): which slots are, each one's base, and which of its cells it
    // reads from there (m_maskWords words per slot). Kept sized to the slots from the first one.
    uint32_t m_editSlots = 0; // live edit slots
    bool m_wholeEditCopies = false;
    bool m_editedOnce = false; // the first edit of a large set copied its row
    bool m_editing = false;    // the vectors below are in use
    uint32_t m_maskWords = 1;
    std::vector<uint64_t> m_editBits;
    ColumnVector<uint32_t> m_base;     // set only for edit slots
    std::vector<uint32_t> m_openEdits; // edit slots not yet posted (one per cursor editing)
    ColumnVector<uint64_t> m_inherit;
    ColumnVector<RecInfo> m_recs;
    ColumnVector<uint32_t> m_cur; // beside m_recs, one per record (a copy of RecInfo::cur)
    // Every record's current version is the slot of its own number (records appended and never
    // edited or deleted since): walks then know the versions without reading m_cur.
    bool m_curIsRec = true;
    void putCur(uint32_t r, uint32_t slot) {
        m_recs[r].cur = slot;
        m_cur[r] = slot;
        if (slot != r) m_curIsRec = false;
    }
    std::vector<uint32_t> m_freeRecs;
    uint32_t m_liveCount = 0;
    uint32_t m_nextSerial = 0;
    std::vector<std::unique_ptr<RowList>> m_groups; // null: empty
    // Records deleted (with the change log on) still in their group's list: a delete only queues
    // its record, so deleting many rows of a large group costs no search of the group each;
    // whatever reads or changes a group list takes the queue in first (settleGroups).
    std::vector<uint32_t> m_unlisted;
    // Deleted records the change log still names, by (group, order): they keep their place in
    // the natural order, so undoing the delete puts them back where they were.
    class Tombstones {
    public:
        using Key = std::pair<uint32_t, int64_t>;
        using Map = std::map<Key, uint32_t>;
        // A delete only queues its record: deleting many rows of a large set costs no tree
        // insertion each; the map takes the queue in when something reads it.
        void add(Key k, uint32_t rec) { m_pending.push_back({k, rec}); }
        Map& map() {
            if (!m_pending.empty()) settle();
            return m_map;
        }
        void clear() {
            m_map.clear();
            m_pending.clear();
        }
        bool empty() const { return m_map.empty() && m_pending.empty(); }
        size_t memoryUsage() const { return m_map.size() * 64 + m_pending.size() * sizeof(Entry); }

    private:
        using Entry = std::pair<Key, uint32_t>;
        void settle();
        Map m_map;
        // In the order added (a later entry for a key wins). Grown in blocks: a queue of a
        // hundred thousand deletes is never copied to a larger one as a vector would be.
        std::deque<Entry> m_pending;
    };
    Tombstones m_tombstones;
    std::vector<LogEntry> m_log;
    bool m_logChanges = true;
    bool m_hasUnchanged = false;
    int64_t m_nextOrder = 0;
    int32_t m_autoInc = 1;
    uint64_t m_generation = 0;
    uint64_t m_identity = 0;
    std::vector<StoreObserver*> m_observers;
};

} // namespace kvo::data
