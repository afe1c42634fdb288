/*
 * Turns record stores into binary data packets and back. Reading goes through Decoder: header,
 * field definitions, then rows into slots, after which buildRecords makes records of the slots,
 * master level before details, replaying a change log where there is one. Writing has two ways
 * that share the header, the definitions and the cell layouts: encodeBinaryPacket sends a whole
 * store through a PacketPlan into BinarySink, while BinaryRowWriter takes single rows, columns in
 * rising order between beginRow and endRow, and then finish. Both leave 24 bytes free at the start
 * and fill them last, when the version and row count are known.
 */
#include "platform/data/BinaryPacket.h"

#include "platform/base/Errors.h"
#include "platform/base/TextCodec.h"
#include "platform/data/DateCodec.h"

#include <QStringDecoder>

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace kvo::data {

namespace {

// The signature the writers put first. The reader accepts this one and OldMagic and treats the
// rest of the packet alike for both.
constexpr uint32_t Magic = 0xBDE01996u;
constexpr uint32_t OldMagic = 0x0000ABCDu;
// Bounds the recursion of readLevelFields, whose depth is set by the packet's own bytes. The root
// is depth 0, so depth 16 is still read and 17 is refused.
constexpr int MaxDepth = 16;

// ---------------------------------------------------------------- reading

class In {
public:
    // A cursor over bytes it does not own: the memory must outlive the reader. Each read goes
    // through take, which checks the remaining length before moving, so a truncated packet ends in
    // badPacket and not in a read past the end.
    In(const char* p, const char* end) : m_p(p), m_end(end) {}
    size_t left() const { return size_t(m_end - m_p); }
    const char* pos() const { return m_p; }
    void need(size_t n) const {
        if (left() < n) badPacket(u"数据不完整"_s);
    }
    const char* take(size_t n) {
        need(n);
        const char* p = m_p;
        m_p += n;
        return p;
    }
    uint8_t u8() { return uint8_t(*take(1)); }
    // Values in the packet follow variable-length names and texts, so they sit at odd addresses
    // too; memcpy reads them without needing alignment. The same holds for the other multi-byte
    // reads here.
    uint16_t u16() {
        uint16_t v;
        std::memcpy(&v, take(2), 2);
        return v;
    }
    uint32_t u32() {
        uint32_t v;
        std::memcpy(&v, take(4), 4);
        return v;
    }
    // Reads a length prefix of n bytes. Sizes other than 1 and 2 are read as four bytes, just as
    // Out::uN writes them.
    uint32_t uN(uint32_t n) {
        if (n == 1) return u8();
        if (n == 2) return u16();
        return u32();
    }
    // Moves without a check, so the caller must have proved that p lies within the packet, as
    // Decoder::run does for the header length and the data offset.
    void seek(const char* p) { m_p = p; }

private:
    const char* m_p;
    const char* m_end;
};

// How readValue takes one cell from the packet. The choice depends on type code, size and store
// kind together, so it is made once per column by opFor and not again for each cell. F64Cur is
// apart from F64 because money has to go through setMoney and not into the f64 column.
enum class Op : uint8_t {
    I8,
    I16,
    I32,
    I64,
    U8,
    U16,
    U32,
    U64,
    Bool,
    F64,
    F64Cur,
    F80,
    F32,
    Bcd,
    Date,
    Time,
    Stamp,
    SqlStamp,
    ZStr,
    WStr,
    FixBytes,
    VarBytes,
    Memo8,
    MemoW,
    Blob,
    Nested
};

struct FieldOp {
    Op op = Op::I32;
    uint32_t size = 0; // value size or length-prefix size
};

// Picks the cell reader for a column from its type word. The size part of the word means two
// things, which FieldOp::size carries on: the width of the value for fixed types, and the width of
// the length prefix for varying ones. A type code without a case is refused here, before a row is
// read.
FieldOp opFor(const FieldDesc& f) {
    const uint32_t code = ptype::code(f.typeWord), size = ptype::size(f.typeWord);
    FieldOp o;
    o.size = size;
    switch (code) {
    case ptype::Int:
        o.op = size == 1 ? Op::I8 : size == 2 ? Op::I16 : size == 4 ? Op::I32 : Op::I64;
        break;
    case ptype::UInt:
        o.op = size == 1 ? Op::U8 : size == 2 ? Op::U16 : size == 4 ? Op::U32 : Op::U64;
        break;
    case ptype::Bool:
        o.op = Op::Bool;
        break;
    case ptype::Float:
        o.op = size == 8 ? (f.type == ftCurrency ? Op::F64Cur : Op::F64) : size == 10 ? Op::F80 : Op::F32;
        break;
    case ptype::Single:
        o.op = Op::F32;
        break;
    case ptype::Bcd:
    case ptype::FmtBcd:
        o.op = Op::Bcd;
        break;
    case ptype::Date:
        o.op = Op::Date;
        break;
    case ptype::Time:
        o.op = Op::Time;
        break;
    case ptype::TimeStamp:
        o.op = Op::Stamp;
        break;
    case ptype::SqlDateTime:
        o.op = Op::SqlStamp;
        break;
    case ptype::ZString:
        o.op = Op::ZStr;
        break;
    case ptype::Unicode:
        o.op = Op::WStr;
        break;
    case ptype::Bytes:
        // Three layouts share this code. Without the Varying flag the cell is a fixed run of size
        // bytes. With it, a prefix other than four bytes means short binary data, while a
        // four-byte prefix means a memo or blob, split by whether the store keeps the field as
        // text; only these last can carry the "not fetched" mark in their length.
        if (!(f.typeWord & ptype::Varying))
            o.op = Op::FixBytes;
        else if (size != 4)
            o.op = Op::VarBytes;
        else if (f.store == StoreKind::Text)
            o.op = f.type == ftWideMemo ? Op::MemoW : Op::Memo8;
        else
            o.op = Op::Blob;
        break;
    case ptype::Nested:
        o.op = Op::Nested;
        break;
    default:
        badPacket(u"字段“%1”的类型不受支持"_s.arg(f.name));
    }
    return o;
}

// Ten bytes: a 64-bit mantissa whose top bit is the integer bit, then a word with the sign in bit
// 15 and an exponent biased by 16383. The mantissa is taken as an integer, hence the further 63 in
// the exponent: 1.0 is mantissa 2^63 with exponent 16383, and 2^63 × 2^(16383-16383-63) is 1. The
// top exponent gives NaN, for infinities as well.
double readF80(const char* p) {
    uint64_t mant;
    uint16_t se;
    std::memcpy(&mant, p, 8);
    std::memcpy(&se, p + 8, 2);
    const bool neg = se & 0x8000;
    const int exp = se & 0x7FFF;
    if (exp == 0 && mant == 0) return neg ? -0.0 : 0.0;
    if (exp == 0x7FFF) return std::numeric_limits<double>::quiet_NaN();
    const double v = std::ldexp(double(mant), exp - 16383 - 63);
    return neg ? -v : v;
}

// The reverse of readF80. frexp splits 1.0 into 0.5 and e = 1, so the mantissa becomes 0.5 × 2^64
// = 2^63 and the exponent 1 - 1 + 16383. As m stays below 1, the scaled mantissa fits 64 bits.
// Zero, infinities and NaN leave mantissa and exponent at zero and keep only the sign bit.
void writeF80(char* p, double v) {
    uint64_t mant = 0;
    uint16_t se = 0;
    if (v != 0 && std::isfinite(v)) {
        int e = 0;
        const double m = std::frexp(std::fabs(v), &e); // m in [0.5, 1)
        mant = uint64_t(std::ldexp(m, 64));
        se = uint16_t(e - 1 + 16383);
    }
    if (std::signbit(v)) se |= 0x8000;
    std::memcpy(p, &mant, 8);
    std::memcpy(p + 8, &se, 2);
}

// A BCD value; false when the bytes say "blank".
bool readBcd(const char* p, uint32_t size, TBcd& out) {
    const unsigned prec = static_cast<unsigned char>(p[0]);
    const unsigned signPlaces = static_cast<unsigned char>(p[1]);
    // The second byte holds three things: 0x80 for a negative value, 0x40 for a blank one, and the
    // decimal places in the low six bits. The blank flag is tested first, so the digits of a blank
    // value are not looked at.
    if (signPlaces & 0x40) return false;
    if (prec > (size - 2) * 2 || prec > 64) badPacket(u"BCD 数值无效"_s);
    const unsigned places = signPlaces & 0x3F;
    __int128 mant = 0;
    int sig = 0;
    // Two digits a byte, high half first: 04 02 12 50 has four digits and two places, giving
    // mantissa 1250 and scale 2, which is 12.50. Leading zeros are skipped before the digit count
    // rises, so a value padded to the field's full width is not refused for having more than 38
    // digits.
    for (unsigned i = 0; i < prec; ++i) {
        const unsigned char b = static_cast<unsigned char>(p[2 + i / 2]);
        const unsigned d = (i % 2 == 0) ? (b >> 4) : (b & 0x0F);
        if (d > 9) badPacket(u"BCD 数值无效"_s);
        if (mant == 0 && d == 0) continue;
        if (++sig > TBcd::MaxDigits) badPacket(u"BCD 数值超出范围"_s);
        mant = mant * 10 + d;
    }
    int scale = int(places);
    if (scale > TBcd::MaxDigits) {
        // Digits beyond the 38th place are below what a value can hold.
        out = TBcd::fromParts(0, 0);
        if (mant != 0) out = TBcd::fromParts(mant, scale);
    } else {
        out = TBcd::fromParts(mant, scale);
    }
    if (signPlaces & 0x80) out = TBcd::fromParts(-out.mantissa(), out.scale());
    return true;
}

// A deep copy (nested levels too): each store gets a schema of its own to change.
std::shared_ptr<Schema> cloneSchema(const Schema& s) {
    auto copy = std::make_shared<Schema>(s);
    // Copying a Schema copies only the pointers to its child schemas. Without this loop two stores
    // would share their nested levels, and a change log taken out of one by takeChangeLog would be
    // gone from the other.
    for (FieldDesc& f : copy->fields)
        if (f.child) f.child = cloneSchema(*f.child);
    return copy;
}

// The field definitions of the packets read last on this thread, by their bytes: the answers of
// one query bring the same definitions every time (a till's scans), and copying them costs a
// tenth of reading them again. Only the bytes decide, so a hit is what reading them would give.
class KeptSchemas {
public:
    // Compares each kept run of definition bytes with the bytes at the cursor. The column count is
    // part of the key because it stands in the header, outside those bytes, and decides where the
    // definitions end. On a hit, length says how many bytes the caller must skip; the schema
    // returned is a copy the caller may change.
    std::shared_ptr<Schema> find(uint16_t columns, const char* at, size_t left, size_t& length) const {
        for (const Entry& e : m_entries)
            if (e.columns == columns && size_t(e.bytes.size()) <= left &&
                std::memcmp(e.bytes.constData(), at, size_t(e.bytes.size())) == 0) {
                length = size_t(e.bytes.size());
                return cloneSchema(*e.schema);
            }
        return nullptr;
    }
    // Stores a clone, since the caller goes on to use and change its own schema. Must run before
    // that happens, while the schema still matches the bytes it was read from. New entries go in
    // front and the last one falls out at eight; find does not reorder, so it is the longest kept
    // that goes, used or not.
    void keep(uint16_t columns, const char* from, const char* to, const Schema& schema) {
        if (to - from > MaxBytes) return;
        if (m_entries.size() == MaxEntries) m_entries.pop_back();
        m_entries.insert(m_entries.begin(), Entry{columns, QByteArray(from, to - from), cloneSchema(schema)});
    }

private:
    static constexpr size_t MaxEntries = 8;
    // Definitions longer than this are read afresh each time, so a thread keeps at most 8 × 64 KB
    // of packet bytes, plus the schemas made from them.
    static constexpr qsizetype MaxBytes = 64 * 1024;
    struct Entry {
        uint16_t columns;
        QByteArray bytes;
        std::shared_ptr<const Schema> schema;
    };
    std::vector<Entry> m_entries;
};

// What reading the rows of one level needs, worked out once by prepare. st and loaded are
// borrowed; kids is parallel to the columns and is null where a column has no nested level. The
// same codec serves all the detail groups of its level, which are appended to one store.
struct LevelCodec {
    RecordStore* st = nullptr;
    LoadedLevel* loaded = nullptr;
    std::vector<FieldOp> ops;
    uint32_t bitBytes = 0;
    uint64_t rowBytes = 0;                         // what a row takes once read (DecodeBounds)
    std::vector<std::unique_ptr<LevelCodec>> kids; // by column
};

// Reads one packet, in one call of run: the cursor and the running totals are not reset. The bytes
// passed in must stay valid until run returns.
class Decoder {
public:
    Decoder(const char* p, const char* end, const DecodeBounds& bounds) : m_in(p, end), m_bounds(bounds) {}

    std::shared_ptr<RecordStore> run() {
        // The fixed header takes 24 bytes. With that much proved, a packet that is too short gets
        // this message and not the general one from In::need.
        if (m_in.left() < 24) badPacket(u"数据过短"_s);
        const char* start = m_in.pos();
        const uint32_t magic = m_in.u32();
        if (magic != Magic && magic != OldMagic) badPacket(u"签名不正确"_s);
        const uint16_t major = m_in.u16();
        m_in.u16();
        if (major > 3) badPacket(u"版本 %1 不受支持"_s.arg(major));
        const uint32_t headerSize = m_in.u32();
        const uint16_t colCount = m_in.u16();
        const uint32_t rowCount = m_in.u32();
        const uint32_t props = m_in.u32();
        const uint16_t dataOffset = m_in.u16();
        // Bit 1 of props says that field definitions are present, and without them the rows cannot
        // be read. Bit 2, tested further down, says that the data offset may be used.
        if (!(props & 1)) badPacket(u"缺少字段定义"_s);
        // Exactly 24 bytes have been read by now, so left() + 24 is the whole packet and the sum
        // bounds the seek below. A header longer than 24 bytes is accepted and its extra part
        // skipped.
        if (headerSize < 24 || headerSize > m_in.left() + 24) badPacket(u"头部长度无效"_s);
        m_in.seek(start + headerSize);

        // One cache per thread needs no lock. On a hit the cursor must still be moved by the
        // length of the definitions, as nothing has read them.
        thread_local KeptSchemas kept;
        size_t length = 0;
        std::shared_ptr<Schema> schema = kept.find(colCount, m_in.pos(), m_in.left(), length);
        if (schema) {
            m_in.take(length);
        } else {
            const char* from = m_in.pos();
            schema = std::make_shared<Schema>();
            int remaining = colCount;
            // remaining counts descriptors of all levels, nested ones included, and must come out
            // at zero. Only after this check and the reading of the parameters are the definitions
            // kept, so bytes that fail to read do not enter the cache.
            readLevelFields(*schema, remaining, 0);
            if (remaining != 0) badPacket(u"字段数与头部不符"_s);
            readParams(schema->params);
            kept.keep(colCount, from, m_in.pos(), *schema);
        }
        // An offset of 0 means the rows follow the definitions directly; writeHeader stores 0 when
        // the real offset does not fit 16 bits. Any other value may skip forward but must not
        // point back into the definitions or past the end of the packet.
        if ((props & 2) && dataOffset != 0) {
            const char* d = start + dataOffset;
            if (d < m_in.pos() || size_t(dataOffset) > size_t(m_in.pos() - start) + m_in.left())
                badPacket(u"数据偏移无效"_s);
            m_in.seek(d);
        }

        auto root = std::make_shared<RecordStore>(schema);
        LoadedLevel loaded;
        LevelCodec codec;
        // The order matters: prepare takes the change log out of the schema and builds the codecs,
        // readRows fills slots only, and buildRecords then makes records of them. Records have to
        // wait because a log entry may name any row of its level, and a detail row needs the
        // record of its master.
        prepare(codec, root.get(), &loaded, 0);
        readRows(codec, rowCount, NoSlot, 0);
        buildRecords(loaded, nullptr);
        return root;
    }

private:
    // The value has no length field common to all types, so paramValueLength works it out from the
    // type and the bytes at the cursor. A negative result means the value does not fit what is
    // left.
    Param readParam() {
        Param p;
        const uint8_t n = m_in.u8();
        p.name = QByteArray(m_in.take(n), n);
        p.type = m_in.u32();
        const int64_t len = paramValueLength(p.type, m_in.pos(), m_in.left());
        if (len < 0) badPacket(u"参数“%1”不完整"_s.arg(QString::fromLatin1(p.name)));
        p.value = QByteArray(m_in.take(size_t(len)), qsizetype(len));
        return p;
    }

    void readParams(std::vector<Param>& out) {
        const uint16_t n = m_in.u16();
        // Each param takes at least six bytes.
        if (size_t(n) * 6 > m_in.left()) badPacket(u"参数个数超出数据"_s);
        out.reserve(n);
        for (uint16_t i = 0; i < n; ++i)
            out.push_back(readParam());
    }

    // Reads descriptors until remaining is used up, a nested data set's own columns standing right
    // behind it. With five in all, A, D with two nested, and B: A leaves 4, D leaves 3, the
    // recursion reads D's two with a count of its own, 2 are taken off, and B brings the 1 left to
    // 0. The size part of D's type word is that count of 2, and it includes deeper levels.
    void readLevelFields(Schema& s, int& remaining, int depth) {
        if (depth > MaxDepth) badPacket(u"嵌套层次过深"_s);
        while (remaining > 0) {
            FieldDesc f;
            const uint8_t n = m_in.u8();
            const char* name = m_in.take(n);
            f.name = kvo::text::decode8Bit(name, n);
            f.typeWord = m_in.u32();
            f.attrs = m_in.u16();
            readParamsInto(f.params);
            --remaining;
            // Has to come before the test below: up to here only the raw type word and attributes
            // are known, and nothing else in this loop sets f.type.
            interpretFieldParams(f);
            if (f.type == ftDataSet) {
                const int sub = int(ptype::size(f.typeWord));
                if (sub > remaining) badPacket(u"嵌套字段数超出头部"_s);
                f.child = std::make_shared<Schema>();
                int childRemaining = sub;
                readLevelFields(*f.child, childRemaining, depth + 1);
                if (childRemaining != 0) badPacket(u"嵌套字段数不符"_s);
                // The parameters of a nested level follow its last column. Those of the root are
                // read by run, after the outermost call returns.
                readParams(f.child->params);
                remaining -= sub;
            }
            s.fields.push_back(std::move(f));
            if (s.fields.size() > 4096) badPacket(u"字段过多"_s);
        }
        checkUniqueNames(s);
    }

    void readParamsInto(std::vector<Param>& out) {
        const uint16_t n = m_in.u16();
        if (size_t(n) * 6 > m_in.left()) badPacket(u"参数个数超出数据"_s);
        out.reserve(n);
        for (uint16_t i = 0; i < n; ++i)
            out.push_back(readParam());
    }

    // Builds the codec tree and the matching LoadedLevel tree, one node for each nested store.
    // Both hold raw pointers to the stores, which the root store has to keep alive until
    // buildRecords is done.
    void prepare(LevelCodec& lc, RecordStore* st, LoadedLevel* loaded, int depth) {
        lc.st = st;
        lc.loaded = loaded;
        loaded->store = st;
        Schema& s = st->schema();
        loaded->hasChangeLog = takeChangeLog(s, loaded->changeLog);
        for (const Param& p : s.params) {
            int64_t v = 0;
            // Only a positive value below INT32_MAX is taken over; with anything else the store
            // keeps the counter it has.
            if (p.name == pname::AutoIncValue && paramAsInt(p, v) && v > 0 && v < INT32_MAX)
                st->setAutoIncNext(int32_t(v));
        }
        // Each row carries two mark bits per column, four columns to a byte, rounded up: five
        // columns need (5 + 3) / 4 = 2 bytes.
        lc.bitBytes = uint32_t((s.fields.size() + 3) / 4);
        lc.rowBytes = decodedRowBytes(s.fields, m_bounds);
        lc.kids.resize(s.fields.size());
        loaded->children.resize(s.fields.size());
        for (size_t i = 0; i < s.fields.size(); ++i) {
            lc.ops.push_back(opFor(s.fields[i]));
            if (st->child(int(i))) {
                lc.kids[i] = std::make_unique<LevelCodec>();
                loaded->children[i] = std::make_unique<LoadedLevel>();
                prepare(*lc.kids[i], st->child(int(i)), loaded->children[i].get(), depth + 1);
            }
        }
    }

    // Text of 8-bit bytes into a cell.
    void putText8(RecordStore* st, int c, uint32_t slot, const char* data, uint32_t len) {
        // Empty text is stored through setText, so beginText is not asked for zero units. The cell
        // is then empty, not null; the null mark is set only by the row's bits or a length with
        // its top bit set.
        if (len == 0) {
            st->setText(c, slot, QStringView());
            return;
        }
        // Room for one unit per byte is taken as the upper bound. Decoding may give fewer, so
        // finishText is told the number actually written.
        char16_t* out = st->beginText(c, slot, len);
        const size_t n = kvo::text::decode8Bit(data, len, out);
        st->finishText(c, slot, uint32_t(n));
    }

    void putTextW(RecordStore* st, int c, uint32_t slot, const char* data, uint32_t len) {
        // len counts bytes. An odd last byte was already consumed by the caller's take and is left
        // out of the text.
        const uint32_t units = len / 2;
        if (units == 0) {
            st->setText(c, slot, QStringView());
            return;
        }
        char16_t* out = st->beginText(c, slot, units);
        std::memcpy(out, data, size_t(units) * 2);
        st->finishText(c, slot, units);
    }

    // Reads count rows into new slots at the end of the level's store. It runs once for the root
    // and once for each nested cell, so a detail store fills up in runs, and masterSlots records
    // which master slot each row came from. For the root masterSlot is NoSlot and that list stays
    // empty.
    void readRows(LevelCodec& lc, uint32_t count, uint32_t masterSlot, int depth) {
        if (count == 0) return;
        const size_t minRow = 1 + lc.bitBytes;
        // A row takes at least its status byte and mark bytes, even when every cell is null. The
        // check comes before slots are allocated, so a small packet with a huge count costs no
        // memory, and the product is taken in 64 bits so that it cannot wrap.
        if (uint64_t(count) * minRow > m_in.left()) badPacket(u"记录数超出数据"_s);
        // The totals run over the whole packet, all levels together, and a limit of 0 means none.
        // They are checked, and the reserve callback is told of the coming memory, before
        // resizeSlots takes it.
        m_rows += count;
        m_bytes += uint64_t(count) * lc.rowBytes;
        if ((m_bounds.maxRows > 0 && m_rows > m_bounds.maxRows) ||
            (m_bounds.maxBytes > 0 && m_bytes > m_bounds.maxBytes))
            throw EDatabaseError(u"提交的数据太多，不能保存"_s);
        if (m_bounds.reserve) m_bounds.reserve(uint64_t(count) * lc.rowBytes);
        RecordStore* st = lc.st;
        LoadedLevel& ld = *lc.loaded;
        const uint32_t base = st->slotCount();
        // NoSlot stands for "no slot", so no real slot may reach that number.
        if (uint64_t(base) + count >= NoSlot) badPacket(u"记录数过多"_s);
        st->resizeSlots(base + count);
        ld.slots.reserve(ld.slots.size() + count);
        ld.statuses.reserve(ld.statuses.size() + count);
        if (masterSlot != NoSlot) ld.masterSlots.reserve(ld.masterSlots.size() + count);
        const int nf = int(lc.ops.size());
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t slot = base + i;
            const uint8_t status = m_in.u8();
            const char* bits = m_in.take(lc.bitBytes);
            ld.slots.push_back(slot);
            ld.statuses.push_back(status);
            if (masterSlot != NoSlot) ld.masterSlots.push_back(masterSlot);
            for (int c = 0; c < nf; ++c) {
                // Column c has its marks in byte c / 4 at bit (c % 4) × 2: column 5 is in byte 1,
                // bits 2 and 3. The lower bit means null, the upper one unchanged, and null wins
                // if both are set. Either way the cell has no bytes in the packet, so skipping
                // readValue keeps the cursor in step.
                const unsigned mode = (static_cast<unsigned char>(bits[c >> 2]) >> ((c & 3) * 2)) & 3;
                if (mode & 1) {
                    st->setNullBit(c, slot, true);
                    continue;
                }
                if (mode & 2) {
                    st->setUnchangedBit(c, slot, true);
                    continue;
                }
                readValue(lc, c, slot, depth);
            }
        }
    }

    // Takes one cell from the packet into its column. It must consume exactly the bytes the cell
    // occupies, as nothing separates the cells: one byte too many or too few shifts all that
    // follow.
    void readValue(LevelCodec& lc, int c, uint32_t slot, int depth) {
        RecordStore* st = lc.st;
        Column& col = st->column(c);
        const FieldOp& o = lc.ops[size_t(c)];
        switch (o.op) {
        case Op::I8:
            col.i32[slot] = int8_t(*m_in.take(1));
            break;
        case Op::I16: {
            int16_t v;
            std::memcpy(&v, m_in.take(2), 2);
            col.i32[slot] = v;
            break;
        }
        case Op::I32: {
            int32_t v;
            std::memcpy(&v, m_in.take(4), 4);
            col.i32[slot] = v;
            break;
        }
        case Op::I64:
        // The bits are copied as they are, so both 64-bit kinds share one path and the i64 column
        // holds the same pattern for either.
        case Op::U64: {
            int64_t v;
            std::memcpy(&v, m_in.take(8), 8);
            col.i64[slot] = v;
            break;
        }
        case Op::U8:
            col.i32[slot] = uint8_t(*m_in.take(1));
            break;
        case Op::U16:
            col.i32[slot] = m_in.u16();
            break;
        // Kept in the 64-bit column, since the upper half of the unsigned range does not fit a
        // signed 32-bit one.
        case Op::U32:
            col.i64[slot] = m_in.u32();
            break;
        case Op::Bool: {
            const char* p = m_in.take(o.size);
            bool v = false;
            // Any byte that is not zero makes the value true, whatever the width: 00 01 is true
            // just as 01 00 is. It is stored as exactly 0 or 1.
            for (uint32_t k = 0; k < o.size; ++k)
                v = v || p[k] != 0;
            col.i32[slot] = v ? 1 : 0;
            break;
        }
        case Op::F64: {
            double v;
            std::memcpy(&v, m_in.take(8), 8);
            col.f64[slot] = v;
            break;
        }
        case Op::F64Cur: {
            double v;
            std::memcpy(&v, m_in.take(8), 8);
            st->setMoney(c, slot, v);
            break;
        }
        case Op::F80: {
            const double v = readF80(m_in.take(10));
            if (col.kind == StoreKind::Currency)
                st->setMoney(c, slot, v);
            else
                col.f64[slot] = v;
            break;
        }
        case Op::F32: {
            float v;
            std::memcpy(&v, m_in.take(4), 4);
            if (col.kind == StoreKind::Currency)
                st->setMoney(c, slot, double(v));
            else
                col.f64[slot] = double(v);
            break;
        }
        case Op::Bcd: {
            TBcd v;
            if (readBcd(m_in.take(o.size), o.size, v)) {
                col.dec[slot] = v.mantissa();
                col.decScale[slot] = int8_t(v.scale());
            } else {
                // The BCD blank flag is a second way to say null, besides the row's mark bits.
                st->setNullBit(c, slot, true);
            }
            break;
        }
        case Op::Date: {
            int32_t v;
            std::memcpy(&v, m_in.take(4), 4);
            col.i32[slot] = v;
            break;
        }
        case Op::Time: {
            int32_t v;
            std::memcpy(&v, m_in.take(4), 4);
            col.i32[slot] = v;
            break;
        }
        case Op::Stamp: {
            double v;
            std::memcpy(&v, m_in.take(8), 8);
            // llround is only defined for results that fit 64 bits, hence the refusal of NaN,
            // infinities and magnitudes above 9.0e17. The packet counts milliseconds one day ahead
            // of the store, so a day is taken off here and the writers add it again.
            if (!std::isfinite(v) || std::fabs(v) > 9.0e17) badPacket(u"日期时间数值无效"_s);
            col.i64[slot] = std::llround(v) - dates::MsPerDay;
            break;
        }
        case Op::SqlStamp: {
            const char* p = m_in.take(16);
            int16_t year;
            uint16_t mon, day, hour, minute, sec;
            uint32_t frac;
            std::memcpy(&year, p, 2);
            std::memcpy(&mon, p + 2, 2);
            std::memcpy(&day, p + 4, 2);
            std::memcpy(&hour, p + 6, 2);
            std::memcpy(&minute, p + 8, 2);
            std::memcpy(&sec, p + 10, 2);
            std::memcpy(&frac, p + 12, 4);
            const QDate d(year, mon, day);
            // Checked before any arithmetic, as dayFromDate needs a real date. A second of 60 is
            // refused as well.
            if (!d.isValid() || hour > 23 || minute > 59 || sec > 59) badPacket(u"日期时间数值无效"_s);
            // The same one-day shift as for Stamp, here taken from the day number, so day 1 at
            // midnight is 0. The time part of 01:02:03 with a fraction of 4 is ((1 × 60 + 2) × 60
            // + 3) × 1000 + 4 = 3723004. The fraction counts as milliseconds.
            col.i64[slot] = int64_t(dates::dayFromDate(d) - 1) * dates::MsPerDay +
                            ((hour * 60 + minute) * 60 + sec) * 1000 + int64_t(frac % 1000);
            break;
        }
        case Op::ZStr:
        case Op::Memo8: {
            const uint32_t len = o.op == Op::Memo8 ? m_in.u32() : m_in.uN(o.size);
            // In a memo the top bit of the length marks a value that was not fetched. It becomes
            // null, and no text bytes follow. Short strings have no such mark, so their length is
            // used as it stands.
            if (o.op == Op::Memo8 && (len & 0x80000000u)) {
                st->setNullBit(c, slot, true);
                break;
            }
            putText8(st, c, slot, m_in.take(len), len);
            break;
        }
        case Op::WStr:
        case Op::MemoW: {
            const uint32_t len = o.op == Op::MemoW ? m_in.u32() : m_in.uN(o.size);
            if (o.op == Op::MemoW && (len & 0x80000000u)) {
                st->setNullBit(c, slot, true);
                break;
            }
            putTextW(st, c, slot, m_in.take(len), len);
            break;
        }
        case Op::FixBytes:
            st->setBytes(c, slot, QByteArrayView(m_in.take(o.size), qsizetype(o.size)));
            break;
        case Op::VarBytes:
        case Op::Blob: {
            const uint32_t len = m_in.uN(o.op == Op::Blob ? 4 : o.size);
            if (o.op == Op::Blob && (len & 0x80000000u)) {
                st->setNullBit(c, slot, true);
                break;
            }
            st->setBytes(c, slot, QByteArrayView(m_in.take(len), qsizetype(len)));
            break;
        }
        case Op::Nested: {
            // The cell holds a count and then the detail rows themselves, all of them before the
            // master row's next column. They go to the child's store, with this row's slot as
            // their master.
            uint32_t n = m_in.u32();
            if (n & 0x80000000u) n = 0; // details not fetched
            readRows(*lc.kids[size_t(c)], n, slot, depth + 1);
            break;
        }
        }
    }

    In m_in;
    DecodeBounds m_bounds;
    uint64_t m_rows = 0;
    uint64_t m_bytes = 0;
};

// ---------------------------------------------------------------- writing

} // namespace

// The packet's bytes: written through a pointer into a buffer that doubles, sized once at the
// end (a large answer writes millions of cells). Outside the anonymous namespace, as the row
// writer of the header holds one.
class Out {
public:
    // Returns room for n bytes and counts them as written. The pointer holds only until the next
    // grow, which may move the buffer. The bytes are not cleared and may be left over from an
    // earlier packet, so the caller must fill every one.
    char* grow(size_t n) {
        if (m_size + qsizetype(n) > m_buf.size()) more(n);
        char* p = m_buf.data() + m_size;
        m_size += qsizetype(n);
        return p;
    }
    void reserve(qsizetype n) {
        if (n > m_buf.size()) m_buf.resize(n);
    }
    qsizetype size() const { return m_size; }
    char* data() { return m_buf.data(); }
    const char* constData() const { return m_buf.constData(); }
    // Cuts the buffer to the bytes written and hands it over. The object is empty afterwards.
    QByteArray take() {
        m_buf.resize(m_size);
        m_size = 0;
        return std::move(m_buf);
    }
    void u8(uint8_t v) { *grow(1) = char(v); }
    void u16(uint16_t v) { std::memcpy(grow(2), &v, 2); }
    void u32(uint32_t v) { std::memcpy(grow(4), &v, 4); }
    void uN(uint32_t v, uint32_t n) {
        if (n == 1)
            u8(uint8_t(v));
        else if (n == 2)
            u16(uint16_t(v));
        else
            u32(v);
    }
    void bytes(const char* p, size_t n) {
        if (n) std::memcpy(grow(n), p, n);
    }
    // Writes into the memory of an earlier packet.
    void adopt(QByteArray&& b) {
        // The full capacity is made usable at once, so grow needs no allocation until it is
        // passed. The old bytes stay in place but no longer count as written.
        m_buf = std::move(b);
        m_buf.resize(std::max<qsizetype>(m_buf.capacity(), 0));
        m_size = 0;
    }

private:
    void more(size_t n) {
        // Exactly doubled: the buffer's own growth would add as much again.
        const qsizetype want =
            std::max<qsizetype>(m_size + qsizetype(n), std::max<qsizetype>(m_buf.size() * 2, 256));
        m_buf.reserve(want);
        m_buf.resize(want);
    }
    QByteArray m_buf;
    qsizetype m_size = 0;
};

namespace {

// The decimal digits of a value's magnitude, at least scale + 1 of them (zeros in front), as
// the packet stores them; written without a text in between, as every money cell of a large
// answer comes here.
int bcdDigits(const TBcd& b, char (&out)[48]) {
    __int128 m = b.mantissa();
    if (m < 0) m = -m;
    char rev[48];
    int n = 0;
    // Digits come out last first. Most amounts fit 64 bits, where dividing is much cheaper than on
    // a 128-bit integer, so the wide loop is left for large values.
    if (m <= __int128(std::numeric_limits<uint64_t>::max())) {
        uint64_t v = uint64_t(m);
        do {
            rev[n++] = char('0' + int(v % 10));
            v /= 10;
        } while (v != 0);
    } else {
        do {
            rev[n++] = char('0' + int(m % 10));
            m /= 10;
        } while (m != 0);
    }
    // Zeros are added until one digit stands before the point: 0.005 is mantissa 5 with scale 3
    // and becomes "0005". With a scale of at most 38 this makes 39 digits, within the 48 of the
    // buffer.
    while (n < b.scale() + 1)
        rev[n++] = '0';
    for (int i = 0; i < n; ++i)
        out[i] = rev[n - 1 - i];
    return n;
}

// Writes digit count, sign with places, then two digits a byte, as readBcd reads them. For a field
// of two places 12.5 is first widened to 12.50 and gives 04 02 12 50. A value that would lose
// digits that way, such as 12.345, keeps its own three places. The area is cleared first because
// the digits are ORed in, half a byte at a time.
void writeBcd(char* p, uint32_t size, const FieldDesc& f, TBcd v) {
    std::memset(p, 0, size);
    const int capacity = int(size - 2) * 2;
    // The field's own places when they hold the value exactly (money of a money field already has).
    if (v.scale() != f.scale)
        if (auto r = v.rescaled(f.scale); r && r->compare(v) == 0 && f.scale >= v.normalized().scale())
            v = *r;
    char digits[48];
    int count = bcdDigits(v, digits);
    if (count > capacity) {
        v = v.normalized();
        count = bcdDigits(v, digits);
        const int intDigits = count - v.scale();
        // The digits before the point cannot be given up, so too many of them is an error. A value
        // below one counts its single zero: 0.05 has the digits "005", and three less two places
        // leaves one.
        if (intDigits > capacity)
            throw EDatabaseError(u"字段“%1”的数值 %2 超出精度"_s.arg(f.name, v.toString()));
        if (count > capacity) {
            v = *v.rescaled(capacity - intDigits);
            count = bcdDigits(v, digits);
        }
    }
    p[0] = char(count);
    p[1] = char((v.isNegative() ? 0x80 : 0) | (v.scale() & 0x3F));
    for (int i = 0; i < count; ++i) {
        const int d = digits[i] - '0';
        unsigned char& b = reinterpret_cast<unsigned char&>(p[2 + i / 2]);
        b = uint8_t(b | ((i % 2 == 0) ? (d << 4) : d));
    }
}

class BinarySink : public PacketSink {
public:
    explicit BinarySink(Out& out) : m_out(out) {}

    // Must be called for each level before its rows are sent, as cell looks the type words up
    // without checking that they are there; writeLevelMeta does it. The key is the store's
    // address, so the stores must stay where they are while the sink is in use.
    void setWords(const RecordStore* level, std::vector<uint32_t> words) {
        m_words[level] = std::move(words);
    }

    // Writes the status byte and the mark bits that readRows expects, with 1 for null and 2 for
    // unchanged. A cell that was not fetched gets no mark: it still has four bytes in the packet,
    // written by cell.
    void beginRow(const RecordStore& level, const PlanRow& row, const std::vector<CellMode>& modes) override {
        m_out.u8(row.status);
        const size_t nb = (modes.size() + 3) / 4;
        char* bits = m_out.grow(nb);
        std::memset(bits, 0, nb);
        for (size_t c = 0; c < modes.size(); ++c) {
            unsigned v = modes[c] == CellMode::Null ? 1u : modes[c] == CellMode::Unchanged ? 2u : 0u;
            bits[c >> 2] = char(bits[c >> 2] | (v << ((c & 3) * 2)));
        }
        m_level = &level;
        // The pointer stays good while the map grows, because unordered_map does not move its
        // elements. beginNested relies on this when it puts the pointer aside.
        m_curWords = &m_words[&level];
    }

    void cell(const RecordStore& level, int c, uint32_t slot, CellMode mode) override {
        // These cells are fully told by their mark bits, and the reader expects no bytes for them.
        if (mode == CellMode::Null || mode == CellMode::Unchanged) return;
        // The type word comes from the plan and not from the field, since it is the one written
        // into the definitions. Layout and prefix size must follow it, or the reader would take
        // the wrong number of bytes.
        const uint32_t w = (*m_curWords)[size_t(c)];
        const uint32_t code = ptype::code(w), size = ptype::size(w);
        const FieldDesc& f = level.schema().fields[size_t(c)];
        if (mode == CellMode::NotFetched) {
            // The length with its top bit set and nothing behind it. The reader turns it into null
            // for memos and blobs and into zero rows for a nested set.
            m_out.u32(0x80000000u);
            return;
        }
        switch (code) {
        case ptype::Int:
        case ptype::UInt: {
            // Read from the column the store really uses, then widened to 64 bits, so that one
            // copy of the low bytes serves each width.
            const int64_t v =
                (f.store == StoreKind::Int64) ? level.i64(c, slot) : int64_t(level.i32(c, slot));
            std::memcpy(m_out.grow(size), &v, size); // little-endian low bytes
            break;
        }
        case ptype::Bool: {
            char* p = m_out.grow(size);
            std::memset(p, 0, size);
            p[0] = level.i32(c, slot) ? 1 : 0;
            break;
        }
        case ptype::Float:
        case ptype::Single: {
            // Money is kept apart from plain doubles in the store, so it has to be asked for
            // through money(). The size then picks among 8, 4 and 10 bytes.
            const double d = f.store == StoreKind::Currency ? level.money(c, slot) : level.f64(c, slot);
            if (size == 8) {
                std::memcpy(m_out.grow(8), &d, 8);
            } else if (size == 4) {
                const float fl = float(d);
                std::memcpy(m_out.grow(4), &fl, 4);
            } else {
                writeF80(m_out.grow(10), d);
            }
            break;
        }
        case ptype::Bcd:
        case ptype::FmtBcd:
            writeBcd(m_out.grow(size), size, f, level.bcd(c, slot));
            break;
        case ptype::Date:
        case ptype::Time: {
            const int32_t v = level.i32(c, slot);
            std::memcpy(m_out.grow(4), &v, 4);
            break;
        }
        case ptype::TimeStamp: {
            const double v = double(level.i64(c, slot) + dates::MsPerDay);
            std::memcpy(m_out.grow(8), &v, 8);
            break;
        }
        case ptype::SqlDateTime: {
            const QDateTime dt = dates::dateTimeFromMs(level.i64(c, slot));
            const int16_t y = int16_t(dt.date().year());
            const uint16_t parts[5] = {uint16_t(dt.date().month()), uint16_t(dt.date().day()),
                                       uint16_t(dt.time().hour()), uint16_t(dt.time().minute()),
                                       uint16_t(dt.time().second())};
            const uint32_t frac = uint32_t(dt.time().msec());
            char* p = m_out.grow(16);
            std::memcpy(p, &y, 2);
            std::memcpy(p + 2, parts, 10);
            std::memcpy(p + 12, &frac, 4);
            break;
        }
        case ptype::ZString: {
            const QStringView s = level.text(c, slot);
            // The length stands before the text, so it is measured first and the text is then
            // encoded straight into the packet, without a temporary string.
            const size_t len =
                kvo::text::utf8Length(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
            m_out.uN(uint32_t(len), size);
            kvo::text::writeUtf8(m_out.grow(len), reinterpret_cast<const char16_t*>(s.utf16()),
                                 size_t(s.size()));
            break;
        }
        case ptype::Unicode: {
            const QStringView s = level.text(c, slot);
            m_out.uN(uint32_t(s.size() * 2), size);
            m_out.bytes(reinterpret_cast<const char*>(s.utf16()), size_t(s.size()) * 2);
            break;
        }
        case ptype::Bytes: {
            if (f.store == StoreKind::Text) {
                const QStringView s = level.text(c, slot);
                if (f.type == ftWideMemo) {
                    m_out.u32(uint32_t(s.size() * 2));
                    m_out.bytes(reinterpret_cast<const char*>(s.utf16()), size_t(s.size()) * 2);
                } else {
                    const size_t len =
                        kvo::text::utf8Length(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
                    m_out.u32(uint32_t(len));
                    kvo::text::writeUtf8(m_out.grow(len), reinterpret_cast<const char16_t*>(s.utf16()),
                                         size_t(s.size()));
                }
                break;
            }
            const QByteArrayView b = level.bytes(c, slot);
            if (!(w & ptype::Varying)) {
                // A fixed field takes size bytes whatever the value's length: shorter data is
                // filled up with zeros, longer data is cut.
                char* p = m_out.grow(size);
                std::memset(p, 0, size);
                std::memcpy(p, b.data(), std::min<size_t>(size, size_t(b.size())));
            } else {
                m_out.uN(uint32_t(b.size()), size);
                m_out.bytes(b.data(), size_t(b.size()));
            }
            break;
        }
        default:
            break;
        }
    }

    // Writes the row count and puts the master row's state aside. The detail rows set m_curWords
    // to their own level; without the restore in endNested the master's remaining columns would be
    // written with the detail's type words. A stack is used because levels may nest further.
    void beginNested(const RecordStore&, int, size_t count) override {
        m_out.u32(uint32_t(count));
        m_stack.push_back({m_level, m_curWords});
    }
    void endNested(const RecordStore&, int) override {
        m_level = m_stack.back().first;
        m_curWords = m_stack.back().second;
        m_stack.pop_back();
    }
    void endRow(const RecordStore&) override {}

private:
    Out& m_out;
    std::unordered_map<const RecordStore*, std::vector<uint32_t>> m_words;
    const RecordStore* m_level = nullptr;
    std::vector<uint32_t>* m_curWords = nullptr;
    std::vector<std::pair<const RecordStore*, std::vector<uint32_t>*>> m_stack;
};

QByteArray nameBytes(const QString& name) {
    QByteArray b = name.toUtf8();
    if (b.size() <= 31) return b;
    // Cut at a character boundary; the full name travels in FIELDNAME.
    qsizetype n = 31;
    // b[n] is the first byte dropped, and while it continues a character the cut moves back.
    // Eleven three-byte characters are 33 bytes: byte 31 lies inside the eleventh, byte 30 begins
    // it, so 30 bytes and ten whole characters remain.
    while (n > 0 && (static_cast<unsigned char>(b[n]) & 0xC0) == 0x80)
        --n;
    return b.left(n);
}

// Writes the count, then name, type and value of each parameter. The value goes out as it is
// stored, with no length added, because the reader finds its end from type and content.
void writeParams(Out& out, const std::vector<Param>& params) {
    out.u16(uint16_t(params.size()));
    for (const Param& p : params) {
        out.u8(uint8_t(p.name.size()));
        out.bytes(p.name.constData(), size_t(p.name.size()));
        out.u32(p.type);
        out.bytes(p.value.constData(), size_t(p.value.size()));
    }
}

// Writes the definitions in the order readLevelFields reads them: a column, its parameters, then
// for a nested one its columns and the parameters of that level. The root's own parameters are
// left to the caller. v2 is only ever set, never cleared, so one newer type at any depth raises
// the version of the whole packet.
void writeLevelMeta(Out& out, RecordStore& level, const PacketPlan& plan, BinarySink& sink, bool& v2) {
    const Schema& s = level.schema();
    std::vector<uint32_t> words;
    for (int c = 0; c < level.columnCount(); ++c)
        words.push_back(plan.typeWord(level, c));
    for (int c = 0; c < level.columnCount(); ++c) {
        const FieldDesc& f = s.fields[size_t(c)];
        const QByteArray nb = nameBytes(f.name);
        out.u8(uint8_t(nb.size()));
        out.bytes(nb.constData(), size_t(nb.size()));
        out.u32(words[size_t(c)]);
        // Type codes above 11 make the packet major version 2. That is known only after the last
        // column, one reason why the header is filled in at the end.
        if (ptype::code(words[size_t(c)]) > 11) v2 = true;
        out.u16(f.attrs);
        writeParams(out, fieldParamsFor(f));
        if (RecordStore* ch = level.child(c)) {
            writeLevelMeta(out, *ch, plan, sink, v2);
            writeParams(out, plan.datasetParams(*ch));
        }
    }
    // Moved away last, as the loop above still reads the words. From here on the sink can write
    // rows of this level.
    sink.setWords(&level, std::move(words));
}

} // namespace

// Takes the change log out of the schema as triplets of two row numbers and an action, so the list
// must divide by three. True means a log was present, even one without entries; buildRecords then
// goes the replay way and ignores the status bytes. Without a log, triplets is left as it was.
bool takeChangeLog(Schema& s, std::vector<uint32_t>& triplets) {
    for (Param& p : s.params) {
        if (p.name != pname::ChangeLog) continue;
        std::vector<int64_t> v;
        if (!paramAsIntArray(p, v) || v.size() % 3 != 0) badPacket(u"变更日志无效"_s);
        triplets.assign(v.begin(), v.end());
        p.value.clear(); // placeholder keeps its place among the params
        return true;
    }
    return false;
}

// Makes records of the slots readRows filled, first for this level and then for its children.
// recOfSlot is what ties the two together: it maps each slot to its record and must be complete
// before the children look up their masters in it. Without a change log each row becomes a record
// with its status; with one, the log is replayed on the rows it did not create.
void buildRecords(LoadedLevel& level, const LoadedLevel* parent) {
    RecordStore* st = level.store;
    level.recOfSlot.assign(st->slotCount(), NoRec);
    // The group of a detail row is the record of its master row; the root has the single group 0.
    // NoRec means the master row got no record of its own, and its details are then dropped along
    // with it.
    auto groupOf = [&](size_t i) -> uint32_t {
        if (!parent) return 0;
        const uint32_t ms = level.masterSlots[i];
        return ms < parent->recOfSlot.size() ? parent->recOfSlot[ms] : NoRec;
    };
    if (!level.hasChangeLog) {
        st->reserveRecords(level.slots.size());
        for (size_t i = 0; i < level.slots.size(); ++i) {
            const uint32_t g = groupOf(i);
            const uint32_t slot = level.slots[i];
            if (g == NoRec) {
                st->freeSlot(slot);
                continue;
            }
            const uint32_t r = st->addLoadedRecord(slot, g, level.statuses[i]);
            // A modified delta row reads its unchanged fields from the original row before it.
            if ((level.statuses[i] & status::Modified) && i > 0 &&
                (level.statuses[i - 1] & status::Original) && groupOf(i - 1) == g)
                st->rec(r).orig = level.slots[i - 1];
            if (st->hasUnchangedBits()) {
                // An orig equal to the slot itself means there is no earlier row to take values
                // from, and NoSlot is passed to say so.
                const uint32_t orig = st->rec(r).orig;
                st->resolveUnchanged(slot, orig != slot ? orig : NoSlot);
            }
            level.recOfSlot[slot] = r;
        }
    } else {
        const size_t n = level.slots.size();
        std::vector<uint8_t> isNew(n, 0);
        const auto& log = level.changeLog;
        // The log counts rows from 1 in packet order, so row 3 is slots[2]. Zero and numbers past
        // the last row are refused here, before they can be used as an index.
        auto phys = [&](uint32_t p) -> size_t {
            if (p == 0 || p > n) badPacket(u"变更日志引用了不存在的记录"_s);
            return size_t(p - 1);
        };
        // Finds the rows that a log entry brings in, by insert (4) or as the newer version in a
        // modify (8). The others are the rows as loaded and must have records before the replay
        // starts. With three rows and the entry 3, 1, 8, rows 1 and 2 are loaded ones and row 3 is
        // a later version of row 1.
        for (size_t k = 0; k + 2 < log.size(); k += 3) {
            const uint32_t action = log[k + 2];
            if (action == 4 || action == 8) isNew[phys(log[k])] = 1;
        }
        // Rows that are no later version of a record have nothing to take unchanged values
        // from; they are settled first, so versions built on them copy defined cells.
        if (st->hasUnchangedBits()) {
            std::vector<uint8_t> isVersion(n, 0);
            for (size_t k = 0; k + 2 < log.size(); k += 3) {
                if (log[k + 2] == 8) isVersion[phys(log[k])] = 1;
            }
            for (size_t i = 0; i < n; ++i) {
                if (!isVersion[i]) st->resolveUnchanged(level.slots[i], NoSlot);
            }
        }
        for (size_t i = 0; i < n; ++i) {
            if (isNew[i]) continue;
            const uint32_t g = groupOf(i);
            if (g == NoRec) continue;
            const uint32_t slot = level.slots[i];
            level.recOfSlot[slot] = st->addRecordRaw(slot, slot, g, true);
        }
        for (size_t k = 0; k + 2 < log.size(); k += 3) {
            const uint32_t action = log[k + 2];
            if (action == 4) {
                const size_t i = phys(log[k]);
                const uint32_t slot = level.slots[i];
                // The row already has a record, so an earlier entry has used it. Accepting it
                // would give two records the same slot.
                if (level.recOfSlot[slot] != NoRec) badPacket(u"变更日志重复引用记录"_s);
                const uint32_t g = groupOf(i);
                if (g == NoRec) continue;
                // An inserted record gets NoSlot where a loaded one gets its own slot: there is no
                // stored row behind it.
                const uint32_t r = st->addRecordRaw(slot, NoSlot, g, true);
                level.recOfSlot[slot] = r;
                st->appendLogRaw({r, slot, NoSlot, LogAction::Insert});
            } else if (action == 8) {
                const uint32_t newSlot = level.slots[phys(log[k])];
                const uint32_t oldSlot = level.slots[phys(log[k + 1])];
                const uint32_t r = level.recOfSlot[oldSlot];
                // The old row must be the current version of a live record, and the new row must
                // not be used yet. So the entries have to stand in the order of the changes: 3, 1,
                // 8 and then 4, 3, 8 leads one record from row 1 through row 3 to row 4, while the
                // reverse order fails.
                if (r == NoRec || level.recOfSlot[newSlot] != NoRec || st->cur(r) != oldSlot ||
                    !st->rec(r).live)
                    badPacket(u"变更日志的修改记录无效"_s);
                // Fields marked unchanged take the previous version's value.
                if (st->hasUnchangedBits()) {
                    // The values are copied while the old version is still at hand, and the marks
                    // are then cleared, so the closing pass below does not take these cells for
                    // unexplained ones.
                    st->resolveUnchanged(newSlot, oldSlot);
                    for (int c = 0; c < st->columnCount(); ++c)
                        st->setUnchangedBit(c, newSlot, false);
                }
                st->setCurRaw(r, newSlot);
                // Both slots now lead to the same record, so a later entry can build on the new
                // row, and details that hang on either one find their master.
                level.recOfSlot[newSlot] = r;
                st->appendLogRaw({r, newSlot, oldSlot, LogAction::Modify});
            } else if (action == 2) {
                const uint32_t slot = level.slots[phys(log[k])];
                const uint32_t r = level.recOfSlot[slot];
                if (r == NoRec || st->cur(r) != slot || !st->rec(r).live)
                    badPacket(u"变更日志的删除记录无效"_s);
                // The record stays, only no longer live, and its slot keeps its entry in
                // recOfSlot. The slot is therefore not freed below, and the deleted row's details
                // still find their master.
                st->rec(r).live = false;
                st->appendLogRaw({r, slot, slot, LogAction::Delete});
            }
            // Other actions are hints of the writer (detail changed and the like).
        }
        for (size_t i = 0; i < n; ++i) {
            // Rows still without a record belong to a master that was dropped. Their slots go back
            // to the store, as nothing refers to them.
            if (level.recOfSlot[level.slots[i]] == NoRec)
                st->freeSlot(level.slots[i]);
            else if (st->hasUnchangedBits())
                st->resolveUnchanged(level.slots[i], NoSlot); // marks no change-log entry explains
        }
        st->rebuildGroups();
    }
    // Only now is this level's recOfSlot complete, and groupOf in the child calls depends on it.
    for (auto& child : level.children) {
        if (child) buildRecords(*child, &level);
    }
}

// Compares only the four signature bytes, so true does not mean that the packet can be read. Fewer
// than four bytes give false, not an error.
bool looksLikeBinaryPacket(QByteArrayView bytes) {
    if (bytes.size() < 4) return false;
    uint32_t magic;
    std::memcpy(&magic, bytes.data(), 4);
    return magic == Magic || magic == OldMagic;
}

uint32_t binaryPacketRows(QByteArrayView bytes) {
    if (bytes.size() < 24 || !looksLikeBinaryPacket(bytes)) badPacket(u"数据过短"_s);
    uint32_t rows;
    // The row count stands at byte 14 of the header, where writeHeader puts it. It covers
    // top-level rows only and is the header's own statement: nothing is decoded to confirm it.
    std::memcpy(&rows, bytes.data() + 14, 4);
    return rows;
}

uint64_t decodedRowBytes(const std::vector<FieldDesc>& fields, const DecodeBounds& bounds) {
    // A record's own bookkeeping (its info, current version, place in its group, the loader's
    // lists), then per cell its value's room and its null and unchanged bits.
    uint64_t n = 64 + bounds.perRow;
    for (const FieldDesc& f : fields) {
        uint64_t cell = 1 + bounds.perCell;
        switch (f.store) {
        case StoreKind::Int32:
        case StoreKind::Bool:
        case StoreKind::Date:
        case StoreKind::Time:
            cell += 4;
            break;
        case StoreKind::Int64:
        case StoreKind::DateTime:
        case StoreKind::Currency:
        case StoreKind::Double:
        case StoreKind::Text:
        case StoreKind::Bytes:
            cell += 8;
            break;
        case StoreKind::Bcd:
            cell += sizeof(__int128) + 1;
            break;
        case StoreKind::Nested:
            break;
        }
        n += cell;
    }
    return n;
}

// Bounds only the number of rows, counted over all levels; 0 means no limit.
std::shared_ptr<RecordStore> decodeBinaryPacket(QByteArrayView bytes, uint32_t maxRows) {
    return decodeBinaryPacket(bytes, DecodeBounds{.maxRows = maxRows});
}

std::shared_ptr<RecordStore> decodeBinaryPacket(QByteArrayView bytes, const DecodeBounds& bounds) {
    Decoder d(bytes.data(), bytes.data() + bytes.size(), bounds);
    return d.run();
}

namespace {

// Fills the 24 bytes left free at the start. The column count covers nested descriptors too, as
// the reader counts them off one by one. Props 3 says that definitions are present and the offset
// may be used; an offset beyond 0xFFFF is written as 0, and the reader then goes on right after
// the definitions.
void writeHeader(char* h, bool v2, const Schema& schema, uint32_t rows, qsizetype dataOffset) {
    const uint32_t magic = Magic;
    const uint16_t major = v2 ? 2 : 1, minor = 0;
    const uint32_t headerSize = 24;
    const uint16_t cols = uint16_t(descriptorCount(schema));
    const uint32_t props = 3;
    const uint16_t off = dataOffset <= 0xFFFF ? uint16_t(dataOffset) : 0;
    std::memcpy(h, &magic, 4);
    std::memcpy(h + 4, &major, 2);
    std::memcpy(h + 6, &minor, 2);
    std::memcpy(h + 8, &headerSize, 4);
    std::memcpy(h + 12, &cols, 2);
    std::memcpy(h + 14, &rows, 4);
    std::memcpy(h + 18, &props, 4);
    std::memcpy(h + 22, &off, 2);
}

} // namespace

// Writes definitions, parameters and rows in the order Decoder::run reads them. The header's place
// is taken first, so that the data offset counts from the packet's start, and it is filled last,
// as the version comes from writeLevelMeta.
QByteArray encodeBinaryPacket(RecordStore& root, const EncodeOptions& opts) {
    PacketPlan plan(root, opts);
    Out out;
    out.reserve(4096);
    out.grow(24);
    BinarySink sink(out);
    bool v2 = false;
    writeLevelMeta(out, root, plan, sink, v2);
    writeParams(out, plan.datasetParams(root));
    const qsizetype dataOffset = out.size();
    plan.emitRows(sink);
    writeHeader(out.data(), v2, root.schema(), uint32_t(plan.topRows().size()), dataOffset);
    return out.take();
}

// --- BinaryRowWriter --------------------------------------------------------------------------

struct BinaryRowWriter::Data {
    // The packet so far: header space, definitions and the rows already written.
    Out out;
    std::shared_ptr<const Schema> schema;
    // The type word of each column as written into the definitions; cells must be laid out by
    // these.
    std::vector<uint32_t> words;
    bool v2 = false;
    qsizetype dataOffset = 0;
    uint32_t rows = 0;
    // Kept as an offset and not as a pointer, since each new cell may move the buffer. It is -1
    // between rows, which is how cell notices that no row is open.
    qsizetype rowStart = -1; // the open row's status byte
    int next = 0;            // the first column the open row may still set

    // Columns [next, c) of the open row are null; c is set now.
    char* cell(int c, size_t size) {
        // Cells lie one after another in column order, so a column cannot be set twice or after a
        // later one. Skipped columns become null: with five columns, setting 0 and then 3 marks 1
        // and 2, and endRow marks 4. The room returned must be filled before the next cell is
        // asked for.
        if (rowStart < 0 || c < next || c >= int(words.size()))
            throw EDatabaseError(u"数据包的字段次序错误"_s);
        for (int k = next; k < c; ++k)
            markNull(k);
        next = c + 1;
        return out.grow(size);
    }
    void markNull(int c) {
        // The mark bits begin right behind the status byte. The address is worked out afresh each
        // time because the buffer may have moved since the row began.
        char* bits = out.data() + rowStart + 1;
        bits[c >> 2] = char(bits[c >> 2] | (1 << ((c & 3) * 2)));
    }
    uint32_t code(int c) const { return ptype::code(words[size_t(c)]); }
    uint32_t size(int c) const { return ptype::size(words[size_t(c)]); }
    void wrongKind(int c) const {
        throw EDatabaseError(u"字段“%1”的类型不符"_s.arg(schema->fields[size_t(c)].name));
    }
};

// Tells whether a column's cells can be written without having seen all rows. Nested sets cannot,
// nor can varying binary data; among texts it depends on whether the length prefix, fixed in the
// definitions before the first row, is wide enough.
bool BinaryRowWriter::canStream(const FieldDesc& f) {
    if (f.store == StoreKind::Nested || f.child) return false;
    const uint32_t w = baseTypeWord(f);
    const uint32_t code = ptype::code(w), size = ptype::size(w);
    switch (code) {
    case ptype::Int:
    case ptype::UInt:
    case ptype::Bool:
    case ptype::Float:
    case ptype::Single:
    case ptype::Bcd:
    case ptype::FmtBcd:
    case ptype::Date:
    case ptype::Time:
    case ptype::TimeStamp:
    case ptype::SqlDateTime:
        return true;
    case ptype::ZString:
    case ptype::Unicode: {
        // The length prefix must hold the longest value the field takes: the whole packet's
        // width is not known before its last row.
        if (!(w & ptype::Varying) || f.size <= 0) return false;
        // The worst case is three UTF-8 bytes a unit, as a four-byte character takes two units;
        // UTF-16 takes two. With a one-byte prefix a ZString field of 85 fits (85 × 3 = 255) and
        // one of 86 does not, while a Unicode field fits up to 127.
        const uint64_t limit = size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
        return uint64_t(f.size) * (code == ptype::ZString ? 3 : 2) <= limit;
    }
    case ptype::Bytes:
        return f.store == StoreKind::Text && (w & ptype::Varying) && size == 4;
    default:
        return false;
    }
}

// Writes everything that stands before the rows, so each row can then be appended without looking
// back. All columns are checked first: one that cannot be streamed refuses the whole level, and
// the caller has to use another way.
BinaryRowWriter::BinaryRowWriter(RecordStore& level, QByteArray&& memory) : d(std::make_unique<Data>()) {
    for (const FieldDesc& f : level.schema().fields)
        if (!canStream(f)) throw EDatabaseError(u"字段“%1”不能逐行写入数据包"_s.arg(f.name));
    PacketPlan plan(level, {});
    // Memory shared with another QByteArray is not taken over, since writing to it would first
    // copy it and save nothing. An empty array is not detached either and is passed over in the
    // same way.
    if (memory.isDetached()) d->out.adopt(std::move(memory));
    d->out.reserve(1 << 16);
    d->out.grow(24);
    // The sink is needed only because writeLevelMeta hands the type words to one; no row goes
    // through it. The words are asked of the plan once more below for the writer's own use.
    BinarySink sink(d->out);
    writeLevelMeta(d->out, level, plan, sink, d->v2);
    writeParams(d->out, plan.datasetParams(level));
    d->dataOffset = d->out.size();
    // A copy of the schema, so later changes to the level cannot alter how cells are written or
    // how many columns the header gives.
    d->schema = std::make_shared<const Schema>(level.schema());
    for (int c = 0; c < level.columnCount(); ++c)
        d->words.push_back(plan.typeWord(level, c));
}

// Starts a new packet from a writer that has only its definitions, copying those bytes and sharing
// the schema, which is constant. This saves planning the same columns again for each packet.
BinaryRowWriter::BinaryRowWriter(const BinaryRowWriter& unwritten, QByteArray&& memory)
    : d(std::make_unique<Data>()) {
    const Data& from = *unwritten.d;
    // Only the bytes up to dataOffset are copied, so a writer with rows is refused rather than cut
    // short. One that has been finished is refused as well: take has set its size to 0, which no
    // longer equals dataOffset.
    if (from.rows != 0 || from.rowStart >= 0 || from.out.size() != from.dataOffset)
        throw EDatabaseError(u"数据包已经写入了记录"_s);
    if (memory.isDetached()) d->out.adopt(std::move(memory));
    d->out.reserve(1 << 16);
    d->out.bytes(from.out.constData(), size_t(from.dataOffset));
    d->schema = from.schema;
    d->words = from.words;
    d->v2 = from.v2;
    d->dataOffset = from.dataOffset;
}

BinaryRowWriter::~BinaryRowWriter() = default;

// Opens a row with its status and mark bytes. Clearing them is needed, as the buffer may hold
// bytes of an earlier packet, and markNull only adds bits.
void BinaryRowWriter::beginRow() {
    d->rowStart = d->out.size();
    const size_t nb = (d->words.size() + 3) / 4;
    char* p = d->out.grow(1 + nb);
    std::memset(p, 0, 1 + nb); // status 0: a row as stored
    d->next = 0;
}

void BinaryRowWriter::endRow() {
    // Columns after the last one set become null, so a row may be ended at any point, even with
    // nothing set.
    for (int k = d->next; k < int(d->words.size()); ++k)
        d->markNull(k);
    d->rowStart = -1;
    ++d->rows;
}

// The kind is checked before cell is called, so a wrong one leaves the packet as it was. For a
// Bool only the first byte is set and the rest stay zero, which the reader takes as true if any
// byte is not.
void BinaryRowWriter::setInteger(int c, int64_t v) {
    const uint32_t code = d->code(c), size = d->size(c);
    if (code == ptype::Bool) {
        char* p = d->cell(c, size);
        std::memset(p, 0, size);
        p[0] = v != 0 ? 1 : 0;
    } else if (code == ptype::Int || code == ptype::UInt) {
        std::memcpy(d->cell(c, size), &v, size); // little-endian low bytes
    } else {
        d->wrongKind(c);
    }
}

void BinaryRowWriter::setDouble(int c, double v) {
    const uint32_t code = d->code(c), size = d->size(c);
    if (code != ptype::Float && code != ptype::Single) d->wrongKind(c);
    char* p = d->cell(c, size);
    if (size == 8) {
        std::memcpy(p, &v, 8);
    } else if (size == 4) {
        const float f = float(v);
        std::memcpy(p, &f, 4);
    } else {
        writeF80(p, v);
    }
}

void BinaryRowWriter::setBcd(int c, const TBcd& v) {
    const uint32_t code = d->code(c), size = d->size(c);
    if (code != ptype::Bcd && code != ptype::FmtBcd) d->wrongKind(c);
    // The field is passed for its scale: the value is written with the field's places whenever
    // they hold it exactly.
    writeBcd(d->cell(c, size), size, d->schema->fields[size_t(c)], v);
}

// Serves dates and times of day alike: both are 32-bit integers in the store and go into the
// packet unchanged.
void BinaryRowWriter::setDay(int c, int32_t day) {
    const uint32_t code = d->code(c);
    if (code != ptype::Date && code != ptype::Time) d->wrongKind(c);
    std::memcpy(d->cell(c, 4), &day, 4);
}

// Turns the store's milliseconds into either layout, the same way as BinarySink. TimeStamp adds
// the day that reading takes off again, so a value survives the round trip; SqlDateTime is split
// into its parts with milliseconds as the fraction.
void BinaryRowWriter::setMs(int c, int64_t ms) {
    const uint32_t code = d->code(c);
    if (code == ptype::TimeStamp) {
        const double v = double(ms + dates::MsPerDay);
        std::memcpy(d->cell(c, 8), &v, 8);
    } else if (code == ptype::SqlDateTime) {
        const QDateTime dt = dates::dateTimeFromMs(ms);
        const int16_t y = int16_t(dt.date().year());
        const uint16_t parts[5] = {uint16_t(dt.date().month()), uint16_t(dt.date().day()),
                                   uint16_t(dt.time().hour()), uint16_t(dt.time().minute()),
                                   uint16_t(dt.time().second())};
        const uint32_t frac = uint32_t(dt.time().msec());
        char* p = d->cell(c, 16);
        std::memcpy(p, &y, 2);
        std::memcpy(p + 2, parts, 10);
        std::memcpy(p + 12, &frac, 4);
    } else {
        d->wrongKind(c);
    }
}

// Prefix and text are taken as one cell, because cell moves on to the next column and cannot be
// called a second time for this one. The text is not cut here: canStream reckoned the prefix for
// texts of at most the field's size, so the caller must keep to that.
void BinaryRowWriter::setText(int c, QStringView s) {
    const uint32_t code = d->code(c), size = d->size(c);
    const auto* u = reinterpret_cast<const char16_t*>(s.utf16());
    const size_t n = size_t(s.size());
    const bool wide =
        code == ptype::Unicode || (code == ptype::Bytes && d->schema->fields[size_t(c)].type == ftWideMemo);
    if (wide && code == ptype::Unicode) {
        char* p = d->cell(c, size + n * 2);
        const uint32_t len = uint32_t(n * 2);
        std::memcpy(p, &len, size);
        if (n) std::memcpy(p + size, u, n * 2);
    } else if (wide) {
        char* p = d->cell(c, 4 + n * 2);
        const uint32_t len = uint32_t(n * 2);
        std::memcpy(p, &len, 4);
        if (n) std::memcpy(p + 4, u, n * 2);
    } else if (code == ptype::ZString || code == ptype::Bytes) {
        const size_t len = kvo::text::utf8Length(u, n);
        const uint32_t prefix = code == ptype::Bytes ? 4 : size;
        char* p = d->cell(c, prefix + len);
        const uint32_t l = uint32_t(len);
        std::memcpy(p, &l, prefix);
        kvo::text::writeUtf8(p + prefix, u, n);
    } else {
        d->wrongKind(c);
    }
}

namespace {

// UTF-8 of one to three bytes a character, as text mostly is, decoded by hand into as many units;
// false at anything else (four bytes, not UTF-8, a byte-order mark to drop), which the decoder
// proper then reads.
bool decodeBmpUtf8(const unsigned char* s, size_t n, char16_t* to, size_t& units) {
    if (n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) return false;
    size_t k = 0;
    for (size_t i = 0; i < n;) {
        // The lead byte decides the length. 0xC0 and 0xC1 fall through to false, since they could
        // only begin an overlong form. Each step writes one unit for at least one byte read, so
        // room for n units is enough.
        const unsigned char b = s[i];
        if (b < 0x80) {
            to[k++] = b;
            ++i;
        } else if (b >= 0xC2 && b < 0xE0) {
            if (i + 1 >= n || (s[i + 1] & 0xC0) != 0x80) return false;
            // Five bits of the lead byte and six of the next: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
            to[k++] = char16_t((b & 0x1F) << 6 | (s[i + 1] & 0x3F));
            i += 2;
        } else if (b >= 0xE0 && b < 0xF0) {
            if (i + 2 >= n) return false;
            const unsigned char b1 = s[i + 1], b2 = s[i + 2];
            if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return false;
            if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0)) return false; // overlong, surrogate
            // Four bits and twice six: E4 B8 AD gives 0x4000 | 0xE00 | 0x2D = 0x4E2D.
            to[k++] = char16_t((b & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F));
            i += 3;
        } else {
            return false;
        }
    }
    // Set only on success. After a false result the target may hold some units already, and the
    // caller must decode again from its start.
    units = k;
    return true;
}

} // namespace

// Writes UTF-8 input with as little conversion as the column allows; maxUnits cuts the text in
// UTF-16 units, and 0 or less means no cut. Wide columns are decoded, narrow ones take the bytes
// as they come when no cut can be needed, and the rest goes through a QString to setText.
void BinaryRowWriter::setTextUtf8(int c, QByteArrayView s, int maxUnits) {
    const uint32_t code = d->code(c), size = d->size(c);
    const size_t n = size_t(s.size());
    const size_t max = maxUnits > 0 ? size_t(maxUnits) : std::numeric_limits<size_t>::max();
    if (code == ptype::Unicode) {
        // ASCII (codes, ids, numbers) widens byte by byte straight into the packet.
        const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
        // ORing all bytes leaves the top bit set if any of them had it, so one comparison tells
        // whether the text is pure ASCII. Empty text passes as ASCII and becomes a cell of length
        // 0, not null.
        unsigned char high = 0;
        for (size_t i = 0; i < n; ++i)
            high |= bytes[i];
        if (high < 0x80) {
            // In ASCII one byte is one unit, so the cut can be made before anything is decoded.
            const size_t k = std::min(n, max);
            char* p = d->cell(c, size + k * 2);
            const uint32_t len = uint32_t(k * 2);
            std::memcpy(p, &len, size);
            for (size_t i = 0; i < k; ++i) {
                const char16_t unit = bytes[i];
                std::memcpy(p + size + i * 2, &unit, 2);
            }
            return;
        }
        // Otherwise at most one unit a byte: decoded on the stack (the packet's bytes need not be
        // aligned for units), the text cut as the field cuts it.
        char16_t local[512];
        std::vector<char16_t> heap;
        char16_t* to = local;
        if (n > std::size(local)) {
            heap.resize(n);
            to = heap.data();
        }
        size_t units = 0;
        if (!decodeBmpUtf8(bytes, n, to, units)) {
            // Starts again at the beginning of the buffer, over whatever the quick decoder left
            // there.
            QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QChar* start = reinterpret_cast<QChar*>(to);
            units = size_t(decode.appendToBuffer(start, s) - start);
        }
        // The cell is sized only here, after decoding and cutting, because the length prefix and
        // the room taken must match the units that are really written.
        const size_t k = std::min(units, max);
        char* p = d->cell(c, size + k * 2);
        const uint32_t len = uint32_t(k * 2);
        std::memcpy(p, &len, size);
        if (k) std::memcpy(p + size, to, k * 2);
        return;
    }
    if (code == ptype::ZString && n <= max) { // no more units than bytes: nothing to cut
        char* p = d->cell(c, size + n);
        const uint32_t len = uint32_t(n);
        std::memcpy(p, &len, size);
        if (n) std::memcpy(p + size, s.data(), n);
        return;
    }
    // Reached by memos and by narrow texts with more bytes than maxUnits. Their units have to be
    // counted before a cut: with a limit of 10, four characters of three bytes are 12 bytes but
    // only 4 units, and stay whole.
    QString text = QString::fromUtf8(s);
    if (maxUnits > 0 && text.size() > maxUnits) text.truncate(maxUnits);
    setText(c, text);
}

// Counts only rows closed by endRow; an open one is not included.
uint32_t BinaryRowWriter::rows() const {
    return d->rows;
}

// Completes the header and gives the packet away. Call it once, after the last endRow: the buffer
// is empty afterwards, and bytes of a row still open would stand in the packet without being
// counted.
QByteArray BinaryRowWriter::finish() {
    writeHeader(d->out.data(), d->v2, *d->schema, d->rows, d->dataOffset);
    return d->out.take();
}

} // namespace kvo::data
