/*
 * Reads and builds typed packet params, translates field descriptors to field types and back, and
 * plans which record versions a packet carries. PacketPlan does its choosing in the constructor:
 * prepareLevel gathers facts for the root and its nested levels, the row methods pick versions,
 * and numberRows gives them the numbers the change log needs. Afterwards datasetParams and
 * typeWord describe the packet, and emitRows sends the same rows to a PacketSink, descending into
 * details. The plan keeps record and slot numbers, not cell values, so the store must stay
 * unedited until the rows are out.
 */
#include "platform/data/PacketCommon.h"

#include "platform/base/Errors.h"
#include "platform/base/TextCodec.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace kvo::data {

// Does not return. Callers carry on after it as if the condition had been ruled out and have no
// error path of their own.
void badPacket(const QString& why) {
    throw EDatabaseError(u"数据包格式错误：%1"_s.arg(why));
}

namespace {

// Goes from the last byte to the first, so the bytes 34 12 give 0x1234 whatever the byte order of
// the machine. The caller must have checked that n bytes are there, and n may be at most 8.
uint64_t readLE(const char* p, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

// Bytes past the eighth are written as zero, because shifting a 64-bit value by 64 or more is
// undefined in C++.
void appendLE(QByteArray& out, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        out.append(i < 8 ? char((v >> (8 * i)) & 0xFF) : char(0));
}

} // namespace

// ---------------------------------------------------------------- params

int64_t paramValueLength(uint32_t type, const char* p, size_t avail) {
    // The result is the number of bytes the value takes from p, its length prefix or element count
    // included, or -1 when fewer are available. A two-byte prefix holding 5 gives 7. The array
    // flag is looked at first, so it wins over the varying flag.
    const uint32_t size = ptype::size(type);
    if (type & ptype::ArrayFlag) {
        if (avail < 4) return -1;
        const uint64_t count = readLE(p, 4);
        // Both factors fit 32 bits, so the 64-bit sum cannot wrap, and a huge count is caught by
        // the comparison with avail.
        const uint64_t total = 4 + count * uint64_t(size);
        return total <= avail ? int64_t(total) : -1;
    }
    if (type & ptype::Varying) {
        if (size != 1 && size != 2 && size != 4) return -1;
        if (avail < size) return -1;
        // The top bit is dropped from the length; only a four-byte prefix is wide enough to have
        // it set.
        const uint64_t len = readLE(p, int(size)) & 0x7FFFFFFFu;
        const uint64_t total = size + len;
        return total <= avail ? int64_t(total) : -1;
    }
    return size <= avail ? int64_t(size) : -1;
}

// Accepts single integers and booleans of 1, 2, 4 or 8 bytes. On false, out is left as it was. An
// unsigned eight-byte value above INT64_MAX comes out negative.
bool paramAsInt(const Param& p, int64_t& out) {
    const uint32_t code = ptype::code(p.type), size = ptype::size(p.type);
    if ((p.type & (ptype::Varying | ptype::ArrayFlag)) ||
        (code != ptype::Int && code != ptype::UInt && code != ptype::Bool))
        return false;
    if ((size != 1 && size != 2 && size != 4 && size != 8) || p.value.size() < qsizetype(size)) return false;
    uint64_t v = readLE(p.value.constData(), int(size));
    // Sign extension: the one-byte value 0xFE has bit 7 set, so the bits above it are filled and
    // the result is -2. Eight-byte values need none, and a shift by 64 would be undefined.
    if (code == ptype::Int && size < 8 && (v >> (size * 8 - 1)) & 1) v |= ~uint64_t(0) << (size * 8);
    out = int64_t(v);
    return true;
}

// The text length is the size of the stored value less the prefix. The number inside the prefix is
// not read, so the value must already have been cut to the length that paramValueLength gives.
bool paramAsString(const Param& p, QString& out) {
    const uint32_t code = ptype::code(p.type), size = ptype::size(p.type);
    if (!(p.type & ptype::Varying) || (size != 1 && size != 2 && size != 4) ||
        p.value.size() < qsizetype(size))
        return false;
    const char* data = p.value.constData() + size;
    const size_t len = size_t(p.value.size()) - size;
    if (code == ptype::ZString || code == ptype::Bytes) {
        out = kvo::text::decode8Bit(data, len);
        return true;
    }
    if (code == ptype::Unicode) {
        // The division drops an odd last byte, and the text ends at the first zero character, so a
        // stored terminator does not become part of it.
        out = QString(reinterpret_cast<const QChar*>(data), qsizetype(len / 2));
        const qsizetype nul = out.indexOf(QChar(0));
        if (nul >= 0) out.truncate(nul);
        return true;
    }
    return false;
}

bool paramAsIntArray(const Param& p, std::vector<int64_t>& out) {
    if (!(p.type & ptype::ArrayFlag) || p.value.size() < 4) return false;
    const uint32_t size = ptype::size(p.type);
    if (size != 1 && size != 2 && size != 4 && size != 8) return false;
    const uint64_t count = readLE(p.value.constData(), 4);
    // Tested before reserve, so a count larger than the bytes present is refused instead of
    // allocated. The old contents of out survive a refusal.
    if (4 + count * size > uint64_t(p.value.size())) return false;
    out.clear();
    out.reserve(size_t(count));
    const bool isSigned = ptype::code(p.type) == ptype::Int;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t v = readLE(p.value.constData() + 4 + i * size, int(size));
        if (isSigned && size < 8 && (v >> (size * 8 - 1)) & 1) v |= ~uint64_t(0) << (size * 8);
        out.push_back(int64_t(v));
    }
    return true;
}

// Writes as many low bytes as the type's size asks for. The value 300 under a one-byte type
// becomes 44, so the caller must pick a type that is wide enough.
Param makeIntParam(const QByteArray& name, uint32_t type, int64_t v) {
    Param p;
    p.name = name;
    p.type = type;
    appendLE(p.value, uint64_t(v), int(ptype::size(type)));
    return p;
}

Param makeStringParam(const QByteArray& name, const QString& v) {
    Param p;
    p.name = name;
    p.type = (ptype::ZString << 16) | ptype::Varying | 2;
    QByteArray utf8 = v.toUtf8();
    // The prefix also counts the terminating zero, so 0xFFFE bytes of text plus one make 0xFFFF,
    // the most that two bytes can hold.
    if (utf8.size() > 0xFFFE) utf8.truncate(0xFFFE);
    appendLE(p.value, uint64_t(utf8.size() + 1), 2);
    p.value += utf8;
    p.value.append('\0');
    return p;
}

// Lays out a four-byte element count and then the elements, the form paramAsIntArray reads. Three
// values of four bytes take 4 + 12 = 16 bytes.
Param makeUIntArrayParam(const QByteArray& name, uint32_t elemSize, const std::vector<uint32_t>& values) {
    Param p;
    p.name = name;
    p.type = (ptype::UInt << 16) | ptype::ArrayFlag | elemSize;
    appendLE(p.value, values.size(), 4);
    for (uint32_t v : values)
        appendLE(p.value, v, int(elemSize));
    return p;
}

// ---------------------------------------------------------------- field descriptors

void interpretFieldParams(FieldDesc& f) {
    // Fills the type, store kind, size and scale of f from its type word and params. A combination
    // it does not know raises an error, and f may then be half filled.
    const uint32_t word = f.typeWord;
    const uint32_t code = ptype::code(word), size = ptype::size(word);
    const bool varying = word & ptype::Varying;
    // The params are read before the type is chosen, because the subtype decides between types
    // with the same type word. -1 marks a width or scale that was not given. If a name occurs
    // twice, the later usable param wins.
    int64_t width = -1, decimals = -1;
    for (const Param& p : f.params) {
        int64_t iv = 0;
        QString sv;
        if (p.name == pname::Width && paramAsInt(p, iv))
            width = iv;
        else if (p.name == pname::Decimals && paramAsInt(p, iv))
            decimals = iv;
        else if (p.name == pname::SubType && paramAsString(p, sv))
            f.subType = sv;
        else if (p.name == pname::Origin && paramAsString(p, sv))
            f.origin = sv;
        else if (p.name == pname::ProvFlags && paramAsInt(p, iv))
            f.provFlags = int(iv & 0xFF);
        else if (p.name == pname::FieldName && paramAsString(p, sv) && !sv.isEmpty())
            f.name = sv;
    }
    const QString& st = f.subType;
    // Since badPacket throws, the assignments that follow a bad() call below are not reached after
    // a refusal.
    auto bad = [&]() {
        badPacket(u"字段“%1”的类型不受支持（0x%2）"_s.arg(f.name).arg(word, 8, 16, QLatin1Char('0')));
    };
    switch (code) {
    case ptype::Int:
        if (size == 1)
            f.type = ftShortint;
        else if (size == 2)
            f.type = ftSmallint;
        else if (size == 4)
            f.type = st.compare(QLatin1String("Autoinc"), Qt::CaseInsensitive) == 0 ? ftAutoInc : ftInteger;
        else if (size == 8)
            f.type = ftLargeint;
        else
            bad();
        break;
    case ptype::UInt:
        // An unsigned eight-byte value has no type of its own here and shares ftLargeint with the
        // signed one.
        if (size == 1)
            f.type = ftByte;
        else if (size == 2)
            f.type = ftWord;
        else if (size == 4)
            f.type = ftLongWord;
        else if (size == 8)
            f.type = ftLargeint;
        else
            bad();
        break;
    case ptype::Bool:
        if (size != 1 && size != 2 && size != 4) bad();
        f.type = ftBoolean;
        break;
    case ptype::Float:
        if (size == 8)
            f.type = st.compare(QLatin1String("Money"), Qt::CaseInsensitive) == 0 ? ftCurrency : ftFloat;
        else if (size == 10)
            f.type = ftExtended;
        else if (size == 4)
            f.type = ftSingle;
        else
            bad();
        break;
    case ptype::Single:
        if (size != 4) bad();
        f.type = ftSingle;
        break;
    case ptype::Bcd:
    case ptype::FmtBcd:
        // The size covers 2 bytes plus one byte for two digits (see bcdSizeFor), so the limit of
        // 34 bytes allows 64 digits.
        if (size < 2 || size > 34) bad();
        f.type = code == ptype::Bcd ? ftBCD : ftFMTBcd;
        break;
    case ptype::Date:
        if (size != 4) bad();
        f.type = ftDate;
        break;
    case ptype::Time:
        if (size != 4) bad();
        f.type = ftTime;
        break;
    case ptype::TimeStamp:
        if (size != 8) bad();
        f.type = ftDateTime;
        break;
    case ptype::SqlDateTime:
        if (size != 16) bad();
        f.type = ftTimeStamp;
        break;
    case ptype::ZString:
        if (!varying || (size != 1 && size != 2 && size != 4)) bad();
        if (st.compare(QLatin1String("Guid"), Qt::CaseInsensitive) == 0)
            f.type = ftGuid;
        else if (st.compare(QLatin1String("FixedChar"), Qt::CaseInsensitive) == 0)
            f.type = ftFixedChar;
        else
            f.type = ftString;
        break;
    case ptype::Unicode:
        if (!varying || (size != 1 && size != 2 && size != 4)) bad();
        f.type =
            st.compare(QLatin1String("FixedChar"), Qt::CaseInsensitive) == 0 ? ftFixedWideChar : ftWideString;
        break;
    case ptype::Bytes:
        // Without a length prefix the field has a fixed length, which must be at least 1. A prefix
        // of one or two bytes means a short variable field, one of four bytes a blob. The subtype
        // then picks the kind of blob, and an unknown or missing subtype gives plain ftBlob.
        if (!varying) {
            if (size == 0) bad();
            f.type = ftBytes;
        } else if (size == 1 || size == 2) {
            f.type = ftVarBytes;
        } else if (size == 4) {
            if (st.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0)
                f.type = ftMemo;
            else if (st.compare(QLatin1String("WideText"), Qt::CaseInsensitive) == 0)
                f.type = ftWideMemo;
            else if (st.compare(QLatin1String("Formatted"), Qt::CaseInsensitive) == 0)
                f.type = ftFmtMemo;
            else if (st.compare(QLatin1String("Graphics"), Qt::CaseInsensitive) == 0)
                f.type = ftGraphic;
            else
                f.type = ftBlob;
        } else {
            bad();
        }
        break;
    case ptype::Nested:
        // The low part of a nested type word is a count of descriptors, not a byte size, so there
        // is no size to check, only the flag.
        if (!(word & ptype::Embedded)) bad();
        f.type = ftDataSet;
        break;
    default:
        bad();
    }
    f.store = storeKindFor(f.type);
    switch (f.type) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
        f.size = width >= 0 ? int(width) : 0;
        break;
    case ftWideString:
    case ftFixedWideChar:
        // Width counts bytes and the size counts characters of two bytes, so a width of 40 gives a
        // size of 20. fieldParamsFor doubles it again on the way out.
        f.size = width >= 0 ? int(width / 2) : 0;
        break;
    case ftBCD:
    case ftFMTBcd:
        // Without a width the precision is worked out from the packed size: 12 bytes give (12 - 2)
        // * 2 = 20 digits.
        f.size = int(width >= 0 ? width : int64_t(size - 2) * 2); // precision, moved to TField later
        f.scale = decimals >= 0 ? int(decimals) : 0;
        break;
    case ftBytes:
        f.size = int(size);
        break;
    case ftVarBytes:
        f.size = width >= 0 ? int(width) : 0;
        break;
    default:
        f.size = width >= 0 ? int(width) : 0;
        break;
    }
    // An out-of-range size becomes 0 instead of an error. For a field with a short length prefix,
    // 0 makes PacketPlan::typeWord measure the cells it writes instead of relying on the declared
    // length.
    if (f.size < 0 || f.size > 0x3FFFFFFF) f.size = 0;
    if (f.scale < 0 || f.scale > 38) badPacket(u"字段“%1”的小数位数无效"_s.arg(f.name));
}

// Names are compared case-folded, so "Id" and "ID" in one schema are refused; name lookups in
// TFieldDefs ignore case too and would find only the first. Only the given level is checked, so a
// nested schema needs a call of its own.
void checkUniqueNames(const Schema& s) {
    QSet<QString> seen;
    for (const FieldDesc& f : s.fields) {
        if (f.name.isEmpty()) badPacket(u"字段名为空"_s);
        if (f.name.size() > 1024) badPacket(u"字段名过长"_s);
        const QString key = f.name.toCaseFolded();
        if (seen.contains(key)) badPacket(u"字段名“%1”重复"_s.arg(f.name));
        seen.insert(key);
    }
}

// Nested fields count themselves and everything below them: three fields, one of them nested with
// two fields inside, give 5. baseTypeWord stores this number in the type word of a nested field.
int descriptorCount(const Schema& s) {
    int n = 0;
    for (const FieldDesc& f : s.fields) {
        ++n;
        if (f.store == StoreKind::Nested && f.child) n += descriptorCount(*f.child);
    }
    return n;
}

namespace {
// Two bytes plus one for every two digits, rounded up: 19 digits give 2 + 20 / 2 = 12. A precision
// below 1 counts as 1 and gives 3.
uint32_t bcdSizeFor(int precision) {
    return 2 + uint32_t((std::max(precision, 1) + 1) / 2);
}

} // namespace

// Works from the field description alone. PacketPlan::typeWord goes further and widens the length
// prefix to suit the rows being written.
uint32_t typeWordFor(const RecordStore& st, int col) {
    const FieldDesc& f = st.schema().fields[size_t(col)];
    return baseTypeWord(f);
}

// A type word that came with the field is returned unchanged, and one is made up from the type
// only when there is none. A nested field is the exception: its word is rebuilt on each call,
// because the descriptor count in it must match the current child schema.
uint32_t baseTypeWord(const FieldDesc& f) {
    if (f.store == StoreKind::Nested)
        return (ptype::Nested << 16) | ptype::Pseudo | ptype::Embedded |
               uint32_t(f.child ? descriptorCount(*f.child) : 0);
    uint32_t w = f.typeWord;
    if (w == 0) {
        switch (f.type) {
        case ftShortint:
            w = (ptype::Int << 16) | 1;
            break;
        case ftSmallint:
            w = (ptype::Int << 16) | 2;
            break;
        case ftInteger:
        case ftAutoInc:
            w = (ptype::Int << 16) | 4;
            break;
        case ftLargeint:
            w = (ptype::Int << 16) | 8;
            break;
        case ftByte:
            w = (ptype::UInt << 16) | 1;
            break;
        case ftWord:
            w = (ptype::UInt << 16) | 2;
            break;
        case ftLongWord:
            w = (ptype::UInt << 16) | 4;
            break;
        case ftBoolean:
            w = (ptype::Bool << 16) | 2;
            break;
        // These three go out as eight-byte floats. Only the subtype "Money" sets a currency apart
        // when the word is read again, and an extended field comes back as ftFloat.
        case ftFloat:
        case ftCurrency:
        case ftExtended:
            w = (ptype::Float << 16) | 8;
            break;
        case ftSingle:
            w = (ptype::Float << 16) | 4;
            break;
        case ftBCD:
            w = (ptype::Bcd << 16) | bcdSizeFor(f.size);
            break;
        case ftFMTBcd:
            w = (ptype::FmtBcd << 16) | bcdSizeFor(f.size);
            break;
        case ftDate:
            w = (ptype::Date << 16) | 4;
            break;
        case ftTime:
            w = (ptype::Time << 16) | 4;
            break;
        case ftDateTime:
            w = (ptype::TimeStamp << 16) | 8;
            break;
        case ftTimeStamp:
            w = (ptype::SqlDateTime << 16) | 16;
            break;
        // 84 characters need at most 252 bytes and get a one-byte length; 85 may need 255 and get
        // two. A size of 0 also gives one byte, which PacketPlan::typeWord widens if the rows need
        // more.
        case ftString:
        case ftFixedChar:
        case ftGuid:
            // UTF-8 may take three bytes a character.
            w = (ptype::ZString << 16) | ptype::Varying | (uint32_t(f.size) * 3 < 255 ? 1u : 2u);
            break;
        // Two bytes a character: 127 characters make 254 bytes and get a one-byte length, 128 make
        // 256 and get two.
        case ftWideString:
        case ftFixedWideChar:
            w = (ptype::Unicode << 16) | ptype::Varying | (uint32_t(f.size) * 2 < 255 ? 1u : 2u);
            break;
        case ftBytes:
            // A fixed bytes field of size 0 would be refused by interpretFieldParams, so at least
            // 1 is written.
            w = (ptype::Bytes << 16) | uint32_t(std::max(f.size, 1));
            break;
        case ftVarBytes:
            w = (ptype::Bytes << 16) | ptype::Varying | 2;
            break;
        case ftBlob:
        case ftMemo:
        case ftGraphic:
        case ftFmtMemo:
        case ftWideMemo:
            w = (ptype::Bytes << 16) | ptype::Varying | 4;
            break;
        default:
            w = (ptype::ZString << 16) | ptype::Varying | 2;
            break;
        }
    }
    return w;
}

std::vector<Param> fieldParamsFor(const FieldDesc& f) {
    std::vector<Param> out;
    // Each flag says that a param of that name has been dealt with, even if it was malformed or
    // dropped for being empty, so that the additions at the end do not bring in a second one.
    bool haveWidth = false, haveDecimals = false, haveSub = false, haveOrigin = false, haveProv = false,
         haveName = false;
    const bool isBcd = IsBcdType(f.type);
    // Converts the size back to the packet's unit: a wide string of 20 characters gives 40 bytes.
    // For a BCD field f.size is the precision and goes out as it is.
    auto widthValue = [&]() -> int64_t {
        if (f.type == ftWideString || f.type == ftFixedWideChar) return int64_t(f.size) * 2;
        return f.size;
    };
    // Counted in UTF-8 bytes, not characters: 11 Chinese characters of three bytes each make 33.
    // Such a name needs the FieldName param, which interpretFieldParams puts in place of the name
    // in the descriptor.
    const bool longName = f.name.toUtf8().size() > 31;
    // Known params that were well formed are written from the field's current values, in their
    // place and with their type; anything else goes back exactly as it came.
    for (const Param& p : f.params) {
        int64_t iv = 0;
        QString sv;
        const bool isInt = paramAsInt(p, iv);
        const bool isText = !isInt && paramAsString(p, sv);
        if (p.name == pname::Width && isInt) {
            haveWidth = true;
            out.push_back(makeIntParam(p.name, p.type, widthValue()));
        } else if (p.name == pname::Decimals && isInt) {
            haveDecimals = true;
            out.push_back(makeIntParam(p.name, p.type, f.scale));
        } else if (p.name == pname::SubType && isText) {
            // Text params are rebuilt by makeStringParam, so they come out as ZString with a
            // two-byte length whatever text type they had. A subtype or origin that has been
            // emptied is left out altogether.
            haveSub = true;
            if (!f.subType.isEmpty()) out.push_back(makeStringParam(p.name, f.subType));
        } else if (p.name == pname::Origin && isText) {
            haveOrigin = true;
            if (!f.origin.isEmpty()) out.push_back(makeStringParam(p.name, f.origin));
        } else if (p.name == pname::ProvFlags && isInt) {
            haveProv = true;
            out.push_back(makeIntParam(p.name, p.type, f.provFlags));
        } else if (p.name == pname::FieldName && isText) {
            haveName = true;
            out.push_back(makeStringParam(p.name, f.name));
        } else {
            if (p.name == pname::Width)
                haveWidth = true;
            else if (p.name == pname::Decimals)
                haveDecimals = true;
            else if (p.name == pname::SubType)
                haveSub = true;
            else if (p.name == pname::Origin)
                haveOrigin = true;
            else if (p.name == pname::ProvFlags)
                haveProv = true;
            else if (p.name == pname::FieldName)
                haveName = true;
            out.push_back(p);
        }
    }
    const bool needsWidth = f.type == ftString || f.type == ftFixedChar || f.type == ftGuid ||
                            f.type == ftWideString || f.type == ftFixedWideChar || f.type == ftVarBytes ||
                            isBcd;
    const uint32_t u16 = (ptype::UInt << 16) | 2;
    if (!haveWidth && needsWidth) out.push_back(makeIntParam(pname::Width, u16, widthValue()));
    if (!haveDecimals && isBcd) out.push_back(makeIntParam(pname::Decimals, u16, f.scale));
    if (!haveSub && !f.subType.isEmpty()) out.push_back(makeStringParam(pname::SubType, f.subType));
    if (!haveOrigin && !f.origin.isEmpty()) out.push_back(makeStringParam(pname::Origin, f.origin));
    // A field that came without this param gets one only if its flags differ from 3, so a missing
    // param stands for 3.
    if (!haveProv && f.provFlags != 3)
        out.push_back(makeIntParam(pname::ProvFlags, (ptype::Int << 16) | 1, f.provFlags));
    if (!haveName && longName) out.push_back(makeStringParam(pname::FieldName, f.name));
    return out;
}

Currency currencyFromDouble(double v) {
    // Below 1e11 the scaled value stays under 1e15, where a double still holds whole numbers
    // exactly. If the rounded value divided by 10000 gives v back, v is the double of a four-place
    // decimal and that decimal is taken: 12.34 becomes raw 123400. Other values, infinities and
    // NaN go to Currency::fromDouble.
    if (std::isfinite(v) && std::fabs(v) < 1e11) {
        const double scaled = v * 10000.0;
        const double r = std::nearbyint(scaled);
        if (double(int64_t(r)) / 10000.0 == v) return Currency::fromRaw(int64_t(r));
    }
    return Currency::fromDouble(v);
}

// ---------------------------------------------------------------- plan

PacketPlan::PacketPlan(RecordStore& root, const EncodeOptions& opts) : m_root(root), m_opts(opts) {
    // Must come first: deltaRows looks up the groups collected here, and the choice between
    // physical and natural rows depends on the flag set here.
    prepareLevel(root);
    if (opts.kind == PacketKind::Delta) {
        m_top = deltaRows(root, 0);
        return;
    }
    if (opts.topRecords) {
        m_top.reserve(opts.topRecords->size());
        // Chosen records go out in the order given, in full and from their current version.
        // prepareLevel turns physical rows off in this case, so no change log is written for them.
        for (uint32_t r : *opts.topRecords) {
            PlanRow row;
            row.rec = r;
            row.slot = root.cur(r);
            row.mode = RowMode::Full;
            row.children = ChildKind::Natural;
            m_top.push_back(row);
        }
    } else if (info(root).physical) {
        m_top = physicalRows(root, 0);
    } else {
        m_top = naturalRows(root, 0);
    }
    // Physical numbers are needed for CHANGE_LOG before any row is written.
    bool anyPhysical = false;
    // A nested level can have physical rows while the root has none, so one such level is enough
    // to have the whole tree numbered.
    for (auto& [lvl, li] : m_levels)
        anyPhysical = anyPhysical || li.physical;
    if (anyPhysical) numberRows(root, m_top);
    for (auto& entry : m_levels) {
        const RecordStore* lvl = entry.first;
        LevelInfo& li = entry.second;
        if (!li.physical) continue;
        for (const LogEntry& e : lvl->log()) {
            // Row numbers start at 1, so 0 can mean that a version is not among the written rows.
            // A log entry that needs such a row is left out.
            auto find = [&](uint32_t s) -> uint32_t {
                auto it = li.physNo.find(s);
                return it == li.physNo.end() ? 0 : it->second;
            };
            // An entry adds three numbers: the row, the row of the previous version or 0, and a
            // code for the action. Row 7 replacing row 3 adds 7, 3, 8.
            switch (e.action) {
            case LogAction::Insert:
                if (uint32_t p = find(e.slot)) li.changeLog.insert(li.changeLog.end(), {p, 0, 4});
                break;
            case LogAction::Modify: {
                const uint32_t pn = find(e.slot), po = find(e.prevSlot);
                if (pn && po) li.changeLog.insert(li.changeLog.end(), {pn, po, 8});
                break;
            }
            case LogAction::Delete:
                if (uint32_t p = find(e.slot)) li.changeLog.insert(li.changeLog.end(), {p, 0, 2});
                break;
            }
        }
    }
}

PacketPlan::~PacketPlan() = default;

// Creates an empty entry at the first request, although the method is const. prepareLevel goes
// through the whole tree before the other methods run, so they find their entries filled.
PacketPlan::LevelInfo& PacketPlan::info(const RecordStore& level) const {
    return m_levels[&level];
}

void PacketPlan::prepareLevel(const RecordStore& level) {
    LevelInfo& li = info(level);
    if (m_opts.kind == PacketKind::Data) {
        // An empty log or a choice of top records leaves the level to naturalRows.
        li.physical = m_opts.withChangeLog && !m_opts.topRecords && !level.log().empty();
    } else {
        // Records with their own changes, then masters whose details changed, grouped by master.
        std::vector<uint32_t> order;
        std::unordered_set<uint32_t> seen;
        // A record with changes of its own and in its details is entered once, at the place of its
        // own change, because this loop runs before the one over the details.
        for (uint32_t r : level.changedRecords()) {
            const RecInfo& ri = level.rec(r);
            if (ri.orig == NoSlot && !ri.live) continue; // inserted and deleted again
            if (seen.insert(r).second) order.push_back(r);
        }
        for (int c = 0; c < level.columnCount(); ++c) {
            if (!level.child(c)) continue;
            for (uint32_t r : level.child(c)->changedGroups()) {
                // A deleted master is not added on account of its details: deltaRows gives its row
                // ChildKind::DeleteAll, which covers them.
                if (r >= level.recordCount() || !level.rec(r).live) continue;
                if (seen.insert(r).second) order.push_back(r);
            }
        }
        for (uint32_t r : order) {
            // In a nested level the group is the record number of the master, the same key that
            // childRows passes to deltaRows. The root's records are looked up under group 0.
            const uint32_t g = level.rec(r).group;
            auto& list = li.deltaByGroup[g];
            if (list.empty()) li.deltaGroupOrder.push_back(g);
            list.push_back(r);
        }
    }
    for (int c = 0; c < level.columnCount(); ++c) {
        if (level.child(c)) prepareLevel(*level.child(c));
    }
}

std::vector<PlanRow> PacketPlan::naturalRows(const RecordStore& level, uint32_t group) const {
    std::vector<PlanRow> out;
    const auto& g = level.group(group);
    out.reserve(g.size());
    // Without a change log the packet shows the current state as if nothing had been edited:
    // status 0 and full cells. Otherwise unchanged marks are kept, and so is the status of a
    // record that no log entry refers to.
    const bool clean = !m_opts.withChangeLog;
    for (uint32_t r : g) {
        const RecInfo& ri = level.rec(r);
        PlanRow row;
        row.rec = r;
        row.slot = level.cur(r);
        row.status = (ri.logRefs == 0 && !clean) ? ri.status : 0;
        row.mode = clean ? RowMode::Full : RowMode::Natural;
        row.children = ChildKind::Natural;
        out.push_back(row);
    }
    return out;
}

std::vector<PlanRow> PacketPlan::physicalRows(const RecordStore& level, uint32_t group) const {
    // Lays rows out the way the change log refers to them: first the versions of the last merge,
    // then one row for each insertion or modification in log order. A deletion adds no row but
    // flags the one that holds the deleted version.
    std::vector<PlanRow> out;
    // Base versions: records that existed at the last merge, live or deleted since.
    std::vector<uint32_t> base;
    for (uint32_t r : level.group(group)) {
        if (level.rec(r).orig != NoSlot) base.push_back(r);
    }
    // Deleted records are picked up from the log, as the group may no longer list them. The unique
    // call below removes repeats.
    for (const LogEntry& e : level.log()) {
        if (e.action == LogAction::Delete && level.rec(e.rec).group == group &&
            level.rec(e.rec).orig != NoSlot && !level.rec(e.rec).live)
            base.push_back(e.rec);
    }
    // The record number breaks ties, so copies of one record end up side by side, which
    // std::unique needs in order to drop them.
    std::sort(base.begin(), base.end(), [&](uint32_t a, uint32_t b) {
        const auto& ra = level.rec(a);
        const auto& rb = level.rec(b);
        return ra.order != rb.order ? ra.order < rb.order : a < b;
    });
    base.erase(std::unique(base.begin(), base.end()), base.end());
    // Maps the slot of a version to the index of its row, so that later log entries can add flags
    // to it. An index stays right while out grows, where a pointer might not.
    std::unordered_map<uint32_t, size_t> bySlot;
    for (uint32_t r : base) {
        PlanRow row;
        row.rec = r;
        row.slot = level.rec(r).orig;
        row.status = level.rec(r).logRefs == 0 ? level.rec(r).status : 0;
        row.mode = RowMode::Full;
        row.children = ChildKind::Natural;
        bySlot[row.slot] = out.size();
        out.push_back(row);
    }
    for (const LogEntry& e : level.log()) {
        const RecInfo& ri = level.rec(e.rec);
        if (ri.group != group) continue;
        if (e.action == LogAction::Insert) {
            PlanRow row;
            row.rec = e.rec;
            row.slot = e.slot;
            row.status = status::Inserted;
            row.mode = RowMode::Full;
            row.children = ChildKind::Natural;
            bySlot[row.slot] = out.size();
            out.push_back(row);
        } else if (e.action == LogAction::Modify) {
            // A record whose merged slot 5 was changed to 9 and then to 12 has three rows: 5 is
            // flagged Original, 9 Modified and Original, 12 Modified. The details stay with its
            // first row, so these later rows have none.
            PlanRow row;
            row.rec = e.rec;
            row.slot = e.slot;
            row.status = status::Modified | (ri.orig == NoSlot ? status::Inserted : 0);
            row.mode = RowMode::Later;
            row.children = ChildKind::None;
            auto prev = bySlot.find(e.prevSlot);
            if (prev != bySlot.end()) out[prev->second].status |= status::Original;
            bySlot[row.slot] = out.size();
            out.push_back(row);
        } else {
            auto it = bySlot.find(e.slot);
            if (it != bySlot.end()) out[it->second].status |= status::Deleted;
        }
    }
    return out;
}

std::vector<PlanRow> PacketPlan::deltaRows(const RecordStore& level, uint32_t group) const {
    // Compares the last merge with the current state and leaves out the steps between. An inserted
    // or deleted record gives one row; a changed one gives the original and, directly after it,
    // the modified version.
    std::vector<PlanRow> out;
    const LevelInfo& li = info(level);
    auto it = li.deltaByGroup.find(group);
    if (it == li.deltaByGroup.end()) return out;
    for (uint32_t r : it->second) {
        const RecInfo& ri = level.rec(r);
        PlanRow row;
        row.rec = r;
        if (ri.logRefs == 0) {
            // Only its details changed.
            row.slot = level.cur(r);
            row.status = status::DetailsChanged;
            row.mode = RowMode::Full;
            row.children = ChildKind::Delta;
            out.push_back(row);
        } else if (ri.orig == NoSlot) {
            row.slot = level.cur(r);
            row.status = status::Inserted;
            row.mode = RowMode::Full;
            row.children = ChildKind::Delta;
            out.push_back(row);
        } else if (!ri.live) {
            row.slot = ri.orig;
            row.status = status::Deleted;
            row.mode = RowMode::OldBlobsNull;
            // The details go with their master: deleteAllRows lists those that existed at the last
            // merge.
            row.children = ChildKind::DeleteAll;
            out.push_back(row);
        } else {
            row.slot = ri.orig;
            row.status = status::Original;
            row.mode = RowMode::OldBlobsNull;
            row.children = ChildKind::Delta;
            out.push_back(row);
            // If the current version is still the merged one, the original row stands alone and
            // just carries the details. The modified row has ChildKind::None, since the same
            // details would otherwise be written twice.
            if (level.cur(r) != ri.orig) {
                PlanRow mod;
                mod.rec = r;
                mod.slot = level.cur(r);
                mod.cmpSlot = ri.orig;
                mod.status = status::Modified;
                mod.mode = RowMode::Diff;
                mod.children = ChildKind::None;
                out.push_back(mod);
            }
        }
    }
    // Changed rows lie anywhere in a large set, and an edit no longer copies the cells it leaves
    // alone: every cell of these versions is asked for at once instead of missing one by one.
    std::vector<uint32_t> slots;
    slots.reserve(out.size());
    for (const PlanRow& row : out)
        slots.push_back(row.slot);
    level.prefetchVersions(slots);
    return out;
}

std::vector<PlanRow> PacketPlan::deleteAllRows(const RecordStore& level, uint32_t group) const {
    // Lists as deleted each detail that existed at the last merge, whether it is still live or was
    // deleted since. Details inserted later are left out, because the merged state never had them.
    // The rows carry ChildKind::DeleteAll themselves, so deeper levels are treated alike.
    std::vector<uint32_t> base;
    for (uint32_t r : level.group(group)) {
        if (level.rec(r).orig != NoSlot) base.push_back(r);
    }
    for (const LogEntry& e : level.log()) {
        if (e.action == LogAction::Delete && level.rec(e.rec).group == group &&
            level.rec(e.rec).orig != NoSlot && !level.rec(e.rec).live)
            base.push_back(e.rec);
    }
    std::sort(base.begin(), base.end(),
              [&](uint32_t a, uint32_t b) { return level.rec(a).order < level.rec(b).order; });
    base.erase(std::unique(base.begin(), base.end()), base.end());
    std::vector<PlanRow> out;
    for (uint32_t r : base) {
        PlanRow row;
        row.rec = r;
        row.slot = level.rec(r).orig;
        row.status = status::Deleted;
        row.mode = RowMode::OldBlobsNull;
        row.children = ChildKind::DeleteAll;
        out.push_back(row);
    }
    return out;
}

std::vector<PlanRow> PacketPlan::childRows(const RecordStore& level, int col, const PlanRow& master) const {
    const RecordStore* child = level.child(col);
    // Details are found by the master's record number, not by its version, so two rows of one
    // master would yield the same details. That is why modified rows carry ChildKind::None.
    if (!child || master.rec == NoRec) return {};
    switch (master.children) {
    case ChildKind::Natural:
        // Each level decides by its own log: details without log entries are written in natural
        // order even beneath a master level with physical rows.
        return info(*child).physical ? physicalRows(*child, master.rec) : naturalRows(*child, master.rec);
    case ChildKind::Delta:
        return deltaRows(*child, master.rec);
    case ChildKind::DeleteAll:
        return deleteAllRows(*child, master.rec);
    case ChildKind::Physical:
        return physicalRows(*child, master.rec);
    case ChildKind::None:
        break;
    }
    return {};
}

void PacketPlan::cellModes(const RecordStore& level, const PlanRow& row, std::vector<CellMode>& out) const {
    // Decides for each column how its cell is written. numberRows, emitLevel and visitRows all ask
    // here and descend into a nested column only on CellMode::Value, which keeps their walks in
    // step.
    const int n = level.columnCount();
    out.resize(size_t(n));
    const auto& fields = level.schema().fields;
    for (int c = 0; c < n; ++c) {
        const FieldDesc& f = fields[size_t(c)];
        CellMode m;
        if (f.store == StoreKind::Nested) {
            // In a nested column Value means that a set of detail rows follows, which may be
            // empty. A modified version says Unchanged, since the details stand under an earlier
            // row of the record. In a natural row a null cell still becomes Value once the record
            // has details.
            if (row.children == ChildKind::None)
                m = (row.mode == RowMode::Diff || row.mode == RowMode::Later)
                        ? CellMode::Unchanged
                        : (level.isNull(c, row.slot) ? CellMode::Null : CellMode::Value);
            else if (row.mode == RowMode::Natural && level.isUnchanged(c, row.slot))
                m = CellMode::Unchanged;
            else if (row.mode == RowMode::Natural && level.isNull(c, row.slot) &&
                     level.child(c)->group(row.rec).empty())
                m = CellMode::Null;
            else
                m = CellMode::Value;
            out[size_t(c)] = m;
            continue;
        }
        const bool null = level.isNull(c, row.slot);
        switch (row.mode) {
        case RowMode::Natural:
            m = level.isUnchanged(c, row.slot) ? CellMode::Unchanged
                                               : (null ? CellMode::Null : CellMode::Value);
            break;
        case RowMode::OldBlobsNull:
            // Old blob contents are not sent, so Null in such a row does not show that the blob
            // was empty.
            m = (null || IsBlobType(f.type)) ? CellMode::Null : CellMode::Value;
            break;
        case RowMode::Diff:
            // The cell is compared with the version in cmpSlot: 5 changed to null gives Null,
            // while null left as null gives Unchanged. A cleared cell can thus be told from an
            // untouched one.
            m = level.cellEquals(c, row.slot, row.cmpSlot) ? CellMode::Unchanged
                                                           : (null ? CellMode::Null : CellMode::Value);
            break;
        default:
            m = null ? CellMode::Null : CellMode::Value;
            break;
        }
        // Applied last and to Value alone, so a null or unchanged blob keeps its mode and is not
        // announced as something to fetch.
        if (m == CellMode::Value && m_opts.blobsOnDemand && IsBlobType(f.type)) m = CellMode::NotFetched;
        out[size_t(c)] = m;
    }
}

void PacketPlan::numberRows(const RecordStore& level, const std::vector<PlanRow>& rows) {
    // The walk must match emitLevel, or the change log would point to the wrong rows. The counter
    // belongs to the level and runs on from one master to the next: if the first master has 3
    // details, the first detail of the second gets number 4.
    LevelInfo& li = info(level);
    std::vector<CellMode> modes;
    bool nested = false;
    for (int c = 0; c < level.columnCount(); ++c)
        nested = nested || level.child(c);
    for (const PlanRow& row : rows) {
        li.physNo[row.slot] = ++li.nextNo;
        if (!nested) continue;
        cellModes(level, row, modes);
        for (int c = 0; c < level.columnCount(); ++c) {
            if (level.child(c) && modes[size_t(c)] == CellMode::Value)
                numberRows(*level.child(c), childRows(level, c, row));
        }
    }
}

std::vector<Param> PacketPlan::datasetParams(const RecordStore& level) const {
    const Schema& s = level.schema();
    std::vector<Param> out;
    const LevelInfo& li = info(level);
    bool hasAutoInc = false;
    for (const FieldDesc& f : s.fields)
        hasAutoInc = hasAutoInc || f.type == ftAutoInc;
    // A delta passes on its marker, Lcid, ReadOnly and the params flagged IncludeInDelta. The
    // marker is put in front with the value 1 unless the data set already has one.
    if (m_opts.kind == PacketKind::Delta) {
        bool haveDelta = false;
        for (const Param& p : s.params)
            haveDelta = haveDelta || p.name == pname::DatasetDelta;
        if (!haveDelta) out.push_back(makeIntParam(pname::DatasetDelta, (ptype::UInt << 16) | 4, 1));
        for (const Param& p : s.params) {
            // An empty change log is dropped here even if it is flagged for deltas.
            if (p.name == pname::ChangeLog && p.value.isEmpty()) continue;
            if (p.name == pname::DatasetDelta || p.name == pname::Lcid || p.name == pname::ReadOnly ||
                (p.type & ptype::IncludeInDelta))
                out.push_back(p);
        }
        return out;
    }
    bool placedLog = false, placedAuto = false;
    for (const Param& p : s.params) {
        if (p.name == pname::ChangeLog) {
            // A stored log is replaced, in its old position, by the one numbered for this packet.
            // Without physical rows it is dropped, because its numbers would refer to rows laid
            // out differently. placedLog keeps a second copy out.
            if (li.physical && !placedLog) {
                out.push_back(makeUIntArrayParam(pname::ChangeLog, 4, li.changeLog));
                placedLog = true;
            }
        } else if (p.name == pname::AutoIncValue) {
            int64_t old = 0;
            // The next number is refreshed from the store. A param that does not read as an
            // integer goes through as it came and still counts as placed, so none is added below.
            out.push_back(paramAsInt(p, old) ? makeIntParam(p.name, p.type, level.autoIncNext()) : p);
            placedAuto = true;
        } else {
            out.push_back(p);
        }
    }
    if (li.physical && !placedLog) out.push_back(makeUIntArrayParam(pname::ChangeLog, 4, li.changeLog));
    if (hasAutoInc && !placedAuto)
        out.push_back(makeIntParam(pname::AutoIncValue, (ptype::Int << 16) | 4, level.autoIncNext()));
    return out;
}

void PacketPlan::emitLevel(PacketSink& sink, const RecordStore& level,
                           const std::vector<PlanRow>& rows) const {
    // Each depth of the recursion has its own list, because the modes of this row are still needed
    // after its details have been written.
    std::vector<CellMode> modes;
    const int n = level.columnCount();
    for (const PlanRow& row : rows) {
        cellModes(level, row, modes);
        sink.beginRow(level, row, modes);
        for (int c = 0; c < n; ++c) {
            if (level.child(c) && modes[size_t(c)] == CellMode::Value) {
                // The details are collected before beginNested, so the sink learns how many there
                // are before the first one arrives.
                const std::vector<PlanRow> kids = childRows(level, c, row);
                sink.beginNested(level, c, kids.size());
                emitLevel(sink, *level.child(c), kids);
                sink.endNested(level, c);
            } else {
                // A nested column that is null or unchanged also comes here, so the sink gets
                // either one cell or one nested block for each column, in column order.
                sink.cell(level, c, row.slot, modes[size_t(c)]);
            }
        }
        sink.endRow(level);
    }
}

void PacketPlan::emitRows(PacketSink& sink) const {
    emitLevel(sink, m_root, m_top);
}

void PacketPlan::visitRows(const RecordStore& level, const std::vector<PlanRow>& rows,
                           const std::function<void(const RecordStore&, const PlanRow&)>& fn) const {
    // Calls fn for the rows emitLevel would write and in the same order, a master before its
    // details, but without a sink.
    std::vector<CellMode> modes;
    bool nested = false;
    for (int c = 0; c < level.columnCount(); ++c)
        nested = nested || level.child(c);
    for (const PlanRow& row : rows) {
        fn(level, row);
        if (!nested) continue;
        cellModes(level, row, modes);
        for (int c = 0; c < level.columnCount(); ++c) {
            if (level.child(c) && modes[size_t(c)] == CellMode::Value)
                visitRows(*level.child(c), childRows(level, c, row), fn);
        }
    }
}

uint32_t PacketPlan::typeWord(const RecordStore& level, int col) const {
    // The result is kept, as measuring can mean a walk over the whole plan. The level is part of
    // the key because column numbers repeat from one level to the next.
    const auto key = std::make_pair(&level, col);
    auto it = m_words.find(key);
    if (it != m_words.end()) return it->second;
    const FieldDesc& f = level.schema().fields[size_t(col)];
    uint32_t w = baseTypeWord(f);
    const uint32_t code = ptype::code(w), size = ptype::size(w);
    const bool varying = w & ptype::Varying;
    // A length prefix that may be too short for what is written is widened: only the rows
    // written are looked at, so a delta costs what its rows cost.
    if (varying && size < 4 && (code == ptype::ZString || code == ptype::Unicode || code == ptype::Bytes)) {
        const uint32_t limit = size == 1 ? 0xFFu : 0xFFFFu;
        // This is the most that the declared size can need. If it fits the prefix and the size is
        // not 0, no row is read. Bytes get limit + 1, so they are measured in every case.
        const uint64_t worst = code == ptype::ZString   ? uint64_t(f.size) * 3
                               : code == ptype::Unicode ? uint64_t(f.size) * 2
                                                        : limit + 1;
        if (worst > limit || f.size == 0) {
            uint64_t need = 0;
            visitRows(m_root, m_top, [&](const RecordStore& lv, const PlanRow& row) {
                // The walk covers the whole tree from the root, so rows of other levels are passed
                // over here.
                if (&lv != &level || lv.isNull(col, row.slot) || lv.isUnchanged(col, row.slot)) return;
                if (code == ptype::ZString) {
                    const QStringView t = lv.text(col, row.slot);
                    need = std::max<uint64_t>(
                        need, kvo::text::utf8Length(reinterpret_cast<const char16_t*>(t.utf16()),
                                                    size_t(t.size())));
                } else if (code == ptype::Unicode) {
                    need = std::max<uint64_t>(need, uint64_t(lv.text(col, row.slot).size()) * 2);
                } else {
                    need = std::max<uint64_t>(need, uint64_t(lv.bytes(col, row.slot).size()));
                }
            });
            // Replaces the size part and keeps the code and flags. A longest value of 300 bytes
            // under a one-byte prefix gives 2, one of 70000 bytes gives 4. The prefix is never
            // narrowed.
            if (need > limit) w = (w & ~0xFFFFu) | (need > 0xFFFF ? 4u : 2u);
        }
    }
    m_words.emplace(key, w);
    return w;
}

} // namespace kvo::data
