#include "platform/data/XmlPacket.h"

#include "platform/base/Errors.h"
#include "platform/base/TextCodec.h"
#include "platform/data/BinaryPacket.h"
#include "platform/data/DateCodec.h"

#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

using namespace Qt::StringLiterals;

namespace kvo::data {

namespace {

constexpr int MaxXmlDepth = 16;

// fieldtype → data type (SUBTYPE refines several).
TFieldType typeFromXml(const QString& ft, const QString& sub, bool hasWidth) {
    auto is = [&](const char* s) { return ft.compare(QLatin1String(s), Qt::CaseInsensitive) == 0; };
    auto subIs = [&](const char* s) { return sub.compare(QLatin1String(s), Qt::CaseInsensitive) == 0; };
    if (is("i1")) return ftShortint;
    if (is("i2")) return ftSmallint;
    if (is("i4")) return subIs("Autoinc") ? ftAutoInc : ftInteger;
    if (is("i8")) return ftLargeint;
    if (is("ui1")) return ftByte;
    if (is("ui2")) return ftWord;
    if (is("ui4")) return ftLongWord;
    if (is("ui8")) return ftLargeint;
    if (is("r8")) return subIs("Money") ? ftCurrency : ftFloat;
    if (is("r4")) return ftSingle;
    if (is("r10")) return ftExtended;
    if (is("boolean")) return ftBoolean;
    if (is("fixed")) return ftBCD;
    if (is("fixedFMT")) return ftFMTBcd;
    if (is("date")) return ftDate;
    if (is("time")) return ftTime;
    if (is("dateTime")) return ftDateTime;
    if (is("SQLdateTime")) return ftTimeStamp;
    if (is("string")) return subIs("Guid") ? ftGuid : subIs("FixedChar") ? ftFixedChar : ftString;
    if (is("string.uni")) return subIs("FixedChar") ? ftFixedWideChar : ftWideString;
    if (is("bin.hex")) {
        if (subIs("Text")) return ftMemo;
        if (subIs("WideText")) return ftWideMemo;
        if (subIs("Formatted")) return ftFmtMemo;
        if (subIs("Graphics")) return ftGraphic;
        if (sub.isEmpty() && hasWidth) return ftVarBytes;
        return ftBlob;
    }
    if (is("nested")) return ftDataSet;
    return ftUnknown;
}

const char* xmlTypeName(const FieldDesc& f) {
    switch (f.type) {
    case ftShortint:
        return "i1";
    case ftSmallint:
        return "i2";
    case ftInteger:
    case ftAutoInc:
        return "i4";
    case ftLargeint:
        return "i8";
    case ftByte:
        return "ui1";
    case ftWord:
        return "ui2";
    case ftLongWord:
        return "ui4";
    case ftFloat:
    case ftCurrency:
    case ftExtended:
        return "r8";
    case ftSingle:
        return "r4";
    case ftBoolean:
        return "boolean";
    case ftBCD:
        return "fixed";
    case ftFMTBcd:
        return "fixedFMT";
    case ftDate:
        return "date";
    case ftTime:
        return "time";
    case ftDateTime:
        return "dateTime";
    case ftTimeStamp:
        return "SQLdateTime";
    case ftWideString:
    case ftFixedWideChar:
        return "string.uni";
    case ftDataSet:
        return "nested";
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftWideMemo:
        return "bin.hex";
    default:
        return "string";
    }
}

// Dataset params shown as attributes of PARAMS, with how their values read.
enum class PKind { IntArray2, IntArray4, Int32, UInt32, Bool };
struct KnownParam {
    const char* name;
    PKind kind;
};
const KnownParam kKnownParams[] = {
    {"DEFAULT_ORDER", PKind::IntArray2}, {"PRIMARY_KEY", PKind::IntArray2},
    {"UNIQUE_KEY", PKind::IntArray2},    {"LCID", PKind::Int32},
    {"CHANGE_LOG", PKind::IntArray4},    {"DATASET_DELTA", PKind::UInt32},
    {"AUTOINCVALUE", PKind::Int32},      {"READONLY", PKind::Bool},
    {"DISABLE_EDITS", PKind::Bool},      {"DISABLE_INSERTS", PKind::Bool},
    {"DISABLE_DELETES", PKind::Bool},    {"MD_SEMANTICS", PKind::Int32},
};

const KnownParam* knownParam(QByteArrayView name) {
    for (const KnownParam& k : kKnownParams) {
        if (name == QByteArrayView(k.name)) return &k;
    }
    return nullptr;
}

Param paramFromText(const QByteArray& name, const QString& value, const QString& typeName, bool roundtrip) {
    Param p;
    const KnownParam* k = knownParam(name);
    auto arr = [&](uint32_t elem) {
        std::vector<uint32_t> vals;
        for (const QString& part : value.split(u' ', Qt::SkipEmptyParts)) {
            bool ok = false;
            const qlonglong v = part.toLongLong(&ok);
            if (!ok) badPacket(u"参数“%1”的值无效"_s.arg(QString::fromLatin1(name)));
            vals.push_back(uint32_t(v));
        }
        return makeUIntArrayParam(name, elem, vals);
    };
    const QString t = typeName.toLower();
    if (k && typeName.isEmpty()) {
        switch (k->kind) {
        case PKind::IntArray2:
            p = arr(2);
            break;
        case PKind::IntArray4:
            p = arr(4);
            break;
        case PKind::Int32:
            p = makeIntParam(name, (ptype::Int << 16) | 4, value.trimmed().toLongLong());
            break;
        case PKind::UInt32:
            p = makeIntParam(name, (ptype::UInt << 16) | 4, value.trimmed().toLongLong());
            break;
        case PKind::Bool: {
            const QString v = value.trimmed();
            const bool on = v.startsWith(u't', Qt::CaseInsensitive) || v == u'1' || v == QLatin1String("-1");
            p = makeIntParam(name, (ptype::Bool << 16) | 2, on ? -1 : 0);
            break;
        }
        }
    } else if (t == QLatin1String("i1") || t == QLatin1String("i2") || t == QLatin1String("i4") ||
               t == QLatin1String("i8")) {
        const uint32_t size = t == QLatin1String("i1")   ? 1
                              : t == QLatin1String("i2") ? 2
                              : t == QLatin1String("i4") ? 4
                                                         : 8;
        p = makeIntParam(name, (ptype::Int << 16) | size, value.trimmed().toLongLong());
    } else if (t.startsWith(QLatin1String("ui")) &&
               (t == QLatin1String("ui1") || t == QLatin1String("ui2") || t == QLatin1String("ui4") ||
                t == QLatin1String("ui8"))) {
        const uint32_t size = t == QLatin1String("ui1")   ? 1
                              : t == QLatin1String("ui2") ? 2
                              : t == QLatin1String("ui4") ? 4
                                                          : 8;
        p = makeIntParam(name, (ptype::UInt << 16) | size, value.trimmed().toLongLong());
    } else if (t == QLatin1String("boolean")) {
        const QString v = value.trimmed();
        p = makeIntParam(name, (ptype::Bool << 16) | 2,
                         (v.startsWith(u't', Qt::CaseInsensitive) || v == u'1') ? -1 : 0);
    } else if (t == QLatin1String("intarray") || t == QLatin1String("uintarray")) {
        p = arr(2);
    } else if (t == QLatin1String("bin.hex")) {
        p.name = name;
        p.type = (ptype::Bytes << 16) | ptype::Varying | 4;
        const QByteArray data = QByteArray::fromBase64(value.toLatin1());
        const uint32_t len = uint32_t(data.size());
        p.value.append(reinterpret_cast<const char*>(&len), 4);
        p.value += data;
    } else {
        p = makeStringParam(name, value);
    }
    if (roundtrip) p.type |= ptype::IncludeInDelta;
    return p;
}

// Text of a param value for XML, and its Type attribute (empty for strings).
bool paramToText(const Param& p, QString& value, QString& typeName) {
    std::vector<int64_t> arr;
    int64_t iv = 0;
    QString sv;
    const uint32_t base = p.type & ~ptype::IncludeInDelta;
    Param q = p;
    q.type = base;
    if (paramAsIntArray(q, arr)) {
        QStringList parts;
        for (int64_t v : arr)
            parts << QString::number(v);
        value = parts.join(u' ');
        typeName = ptype::code(base) == ptype::Int ? u"IntArray"_s : u"UIntArray"_s;
        return true;
    }
    if (paramAsInt(q, iv)) {
        const uint32_t code = ptype::code(base), size = ptype::size(base);
        if (code == ptype::Bool) {
            value = iv ? u"TRUE"_s : u"FALSE"_s;
            typeName = u"boolean"_s;
        } else {
            value = QString::number(iv);
            typeName = u"%1%2"_s.arg(code == ptype::UInt ? u"ui"_s : u"i"_s).arg(size);
        }
        return true;
    }
    if (paramAsString(q, sv)) {
        value = sv;
        typeName.clear();
        return true;
    }
    if (ptype::code(base) == ptype::Bytes && (base & ptype::Varying) &&
        p.value.size() >= qsizetype(ptype::size(base))) {
        value = QString::fromLatin1(p.value.mid(ptype::size(base)).toBase64());
        typeName = u"bin.hex"_s;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- reading

class XmlDecoder {
public:
    explicit XmlDecoder(const QString& text) : m_xml(text) {}

    std::shared_ptr<RecordStore> run() {
        if (!nextStart() || m_xml.name() != QLatin1String("DATAPACKET")) fail(u"缺少 DATAPACKET 元素"_s);
        std::shared_ptr<Schema> schema;
        std::shared_ptr<RecordStore> root;
        LoadedLevel loaded;
        LevelNames names;
        bool haveRows = false;
        while (nextStartOrEnd()) {
            if (m_xml.isEndElement()) break;
            if (m_xml.name() == QLatin1String("METADATA")) {
                if (schema) fail(u"METADATA 重复"_s);
                schema = std::make_shared<Schema>();
                readMetadata(*schema, names, 0);
                root = std::make_shared<RecordStore>(schema);
                prepare(root.get(), &loaded, names);
            } else if (m_xml.name() == QLatin1String("ROWDATA")) {
                if (!root) fail(u"ROWDATA 在 METADATA 之前"_s);
                readRows(root.get(), &loaded, names, u"ROW"_s, NoSlot, 0);
                haveRows = true;
            } else {
                m_xml.skipCurrentElement();
            }
        }
        if (m_xml.hasError()) fail(m_xml.errorString());
        if (!root) fail(u"缺少 METADATA"_s);
        Q_UNUSED(haveRows);
        buildRecords(loaded, nullptr);
        return root;
    }

private:
    struct LevelNames {
        std::vector<QString> attr; // attrname by column
        std::vector<std::unique_ptr<LevelNames>> kids;
    };

    [[noreturn]] void fail(const QString& why) {
        badPacket(u"XML（第 %1 行）：%2"_s.arg(m_xml.lineNumber()).arg(why));
    }

    bool nextStart() {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement()) return true;
        }
        if (m_xml.hasError()) fail(m_xml.errorString());
        return false;
    }

    bool nextStartOrEnd() {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement() || m_xml.isEndElement()) return true;
        }
        if (m_xml.hasError()) fail(m_xml.errorString());
        return false;
    }

    void readMetadata(Schema& s, LevelNames& names, int depth) {
        while (nextStartOrEnd()) {
            if (m_xml.isEndElement()) return;
            if (m_xml.name() == QLatin1String("FIELDS"))
                readFields(s, names, depth);
            else if (m_xml.name() == QLatin1String("PARAMS"))
                readParams(s.params);
            else
                m_xml.skipCurrentElement();
        }
    }

    void readFields(Schema& s, LevelNames& names, int depth) {
        if (depth > MaxXmlDepth) fail(u"嵌套层次过深"_s);
        while (nextStartOrEnd()) {
            if (m_xml.isEndElement()) {
                checkUniqueNames(s);
                QSet<QString> seen;
                for (const QString& a : names.attr) {
                    if (seen.contains(a)) fail(u"属性名“%1”重复"_s.arg(a));
                    seen.insert(a);
                }
                return;
            }
            if (m_xml.name() != QLatin1String("FIELD")) {
                m_xml.skipCurrentElement();
                continue;
            }
            const QXmlStreamAttributes a = m_xml.attributes();
            FieldDesc f;
            const QString attrName = a.value(QLatin1String("attrname")).toString();
            f.name = a.hasAttribute(QLatin1String("fieldname"))
                         ? a.value(QLatin1String("fieldname")).toString()
                         : attrName;
            if (f.name.isEmpty()) fail(u"字段名为空"_s);
            f.subType = a.value(QLatin1String("SUBTYPE")).toString();
            const bool hasWidth = a.hasAttribute(QLatin1String("WIDTH"));
            f.type = typeFromXml(a.value(QLatin1String("fieldtype")).toString(), f.subType, hasWidth);
            if (f.type == ftUnknown)
                fail(u"字段“%1”的类型“%2”不受支持"_s.arg(f.name,
                                                         a.value(QLatin1String("fieldtype")).toString()));
            f.store = storeKindFor(f.type);
            auto isTrue = [&](const char* n) {
                return a.value(QLatin1String(n)).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            };
            if (isTrue("hidden")) f.attrs |= attr::Hidden;
            if (isTrue("readonly")) f.attrs |= attr::ReadOnly;
            if (isTrue("required")) f.attrs |= attr::Required;
            if (isTrue("linkfield")) f.attrs |= attr::Link;
            const int width = a.value(QLatin1String("WIDTH")).toInt();
            const int decimals = a.value(QLatin1String("DECIMALS")).toInt();
            if (width < 0 || width > 0x3FFFFFFF || decimals < 0 || decimals > 38)
                fail(u"字段“%1”的长度无效"_s.arg(f.name));
            switch (f.type) {
            case ftWideString:
            case ftFixedWideChar:
                f.size = width / 2;
                break;
            case ftBCD:
            case ftFMTBcd:
                f.size = width > 0 ? width : 19;
                f.scale = decimals;
                if (f.size > 64) fail(u"字段“%1”的精度无效"_s.arg(f.name));
                break;
            case ftBytes:
            case ftVarBytes:
                f.size = width > 0 ? width : 1;
                break;
            case ftGuid:
                f.size = width > 0 ? width : 38;
                break;
            default:
                f.size = width;
                break;
            }
            auto levelNames = std::make_unique<LevelNames>();
            // Children: PARAM elements, and for a nested field its FIELDS and PARAMS.
            while (nextStartOrEnd()) {
                if (m_xml.isEndElement()) break;
                if (m_xml.name() == QLatin1String("PARAM")) {
                    const QXmlStreamAttributes pa = m_xml.attributes();
                    const QByteArray pname = pa.value(QLatin1String("Name")).toString().toLatin1();
                    const QString value = pa.value(QLatin1String("Value")).toString();
                    const bool rt = pa.value(QLatin1String("Roundtrip"))
                                        .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
                    Param p = paramFromText(pname, value, pa.value(QLatin1String("Type")).toString(), rt);
                    if (pname == pname::ProvFlags)
                        f.provFlags = value.toInt() & 0xFF;
                    else if (pname == pname::Origin)
                        f.origin = value;
                    f.params.push_back(std::move(p));
                    m_xml.skipCurrentElement();
                } else if (f.type == ftDataSet && m_xml.name() == QLatin1String("FIELDS")) {
                    if (!f.child) f.child = std::make_shared<Schema>();
                    readFields(*f.child, *levelNames, depth + 1);
                } else if (f.type == ftDataSet && m_xml.name() == QLatin1String("PARAMS")) {
                    if (!f.child) f.child = std::make_shared<Schema>();
                    readParams(f.child->params);
                } else {
                    m_xml.skipCurrentElement();
                }
            }
            if (f.type == ftDataSet && !f.child) f.child = std::make_shared<Schema>();
            s.fields.push_back(std::move(f));
            if (s.fields.size() > 4096) fail(u"字段过多"_s);
            names.attr.push_back(attrName.isEmpty() ? s.fields.back().name : attrName);
            names.kids.push_back(s.fields.back().type == ftDataSet ? std::move(levelNames) : nullptr);
        }
    }

    void readParams(std::vector<Param>& out) {
        const QXmlStreamAttributes a = m_xml.attributes();
        for (const QXmlStreamAttribute& at : a) {
            const QByteArray name = at.name().toString().toLatin1();
            out.push_back(paramFromText(name, at.value().toString(), QString(), false));
        }
        while (nextStartOrEnd()) {
            if (m_xml.isEndElement()) return;
            if (m_xml.name() == QLatin1String("PARAM")) {
                const QXmlStreamAttributes pa = m_xml.attributes();
                const bool rt = pa.value(QLatin1String("Roundtrip"))
                                    .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
                out.push_back(paramFromText(pa.value(QLatin1String("Name")).toString().toLatin1(),
                                            pa.value(QLatin1String("Value")).toString(),
                                            pa.value(QLatin1String("Type")).toString(), rt));
            }
            m_xml.skipCurrentElement();
        }
    }

    void prepare(RecordStore* st, LoadedLevel* ld, const LevelNames& names) {
        ld->store = st;
        ld->hasChangeLog = takeChangeLog(st->schema(), ld->changeLog);
        for (const Param& p : st->schema().params) {
            int64_t v = 0;
            if (p.name == pname::AutoIncValue && paramAsInt(p, v) && v > 0 && v < INT32_MAX)
                st->setAutoIncNext(int32_t(v));
        }
        ld->children.resize(size_t(st->columnCount()));
        for (int c = 0; c < st->columnCount(); ++c) {
            if (st->child(c)) {
                ld->children[size_t(c)] = std::make_unique<LoadedLevel>();
                prepare(st->child(c), ld->children[size_t(c)].get(), *names.kids[size_t(c)]);
            }
        }
    }

    void readRows(RecordStore* st, LoadedLevel* ld, const LevelNames& names, const QString& rowTag,
                  uint32_t masterSlot, int depth) {
        if (depth > MaxXmlDepth) fail(u"嵌套层次过深"_s);
        while (nextStartOrEnd()) {
            if (m_xml.isEndElement()) return;
            if (m_xml.name() != rowTag) {
                m_xml.skipCurrentElement();
                continue;
            }
            const QXmlStreamAttributes a = m_xml.attributes();
            const uint32_t slot = st->slotCount();
            st->resizeSlots(slot + 1);
            bool ok = false;
            const uint8_t status = a.hasAttribute(QLatin1String("RowState"))
                                       ? uint8_t(a.value(QLatin1String("RowState")).toUInt(&ok))
                                       : 0;
            const bool modifiedRow = status & status::Modified;
            ld->slots.push_back(slot);
            ld->statuses.push_back(status);
            if (masterSlot != NoSlot) ld->masterSlots.push_back(masterSlot);
            const auto& fields = st->schema().fields;
            for (int c = 0; c < st->columnCount(); ++c) {
                const FieldDesc& f = fields[size_t(c)];
                if (f.type == ftDataSet) continue;
                const QString& an = names.attr[size_t(c)];
                if (!a.hasAttribute(an)) {
                    if (modifiedRow)
                        st->setUnchangedBit(c, slot, true);
                    else
                        st->setNullBit(c, slot, true);
                    continue;
                }
                const QStringView v = a.value(an);
                if (modifiedRow && v.isEmpty() && f.store != StoreKind::Text) {
                    st->setNullBit(c, slot, true);
                    continue;
                }
                putValue(st, c, slot, f, v);
            }
            // Nested fields: their elements inside the row; a missing one is an empty detail.
            std::vector<bool> seen(size_t(st->columnCount()), false);
            while (nextStartOrEnd()) {
                if (m_xml.isEndElement()) break;
                int col = -1;
                for (int c = 0; c < st->columnCount(); ++c) {
                    if (st->child(c) && names.attr[size_t(c)] == m_xml.name()) {
                        col = c;
                        break;
                    }
                }
                if (col < 0) {
                    m_xml.skipCurrentElement();
                    continue;
                }
                seen[size_t(col)] = true;
                readRows(st->child(col), ld->children[size_t(col)].get(), *names.kids[size_t(col)],
                         u"ROW"_s + names.attr[size_t(col)], slot, depth + 1);
            }
            for (int c = 0; c < st->columnCount(); ++c) {
                if (st->child(c) && !seen[size_t(c)] && modifiedRow) st->setUnchangedBit(c, slot, true);
            }
        }
    }

    void putValue(RecordStore* st, int c, uint32_t slot, const FieldDesc& f, QStringView v) {
        auto bad = [&]() { fail(u"字段“%1”的值“%2”无效"_s.arg(f.name, v.left(40).toString())); };
        switch (f.store) {
        case StoreKind::Text:
            st->setText(c, slot, v);
            return;
        case StoreKind::Int32:
        case StoreKind::Int64: {
            bool ok = false;
            const qlonglong n = v.trimmed().toLongLong(&ok);
            if (!ok) bad();
            if (f.store == StoreKind::Int32)
                st->setI32(c, slot, int32_t(n));
            else
                st->setI64(c, slot, n);
            return;
        }
        case StoreKind::Bool: {
            const QStringView t = v.trimmed();
            if (t.isEmpty()) bad();
            st->setI32(c, slot, (t[0] == u't' || t[0] == u'T' || t == u"1" || t == u"-1") ? 1 : 0);
            return;
        }
        case StoreKind::Double:
        case StoreKind::Currency: {
            bool ok = false;
            const double d = v.trimmed().toDouble(&ok);
            if (!ok) bad();
            if (f.store == StoreKind::Currency)
                st->setMoney(c, slot, d);
            else
                st->setF64(c, slot, d);
            return;
        }
        case StoreKind::Bcd: {
            auto b = TBcd::fromString(v.trimmed());
            if (!b) bad();
            st->setBcd(c, slot, *b);
            return;
        }
        case StoreKind::Date: {
            const QDate d = QDate::fromString(v.trimmed().left(8).toString(), u"yyyyMMdd"_s);
            if (!d.isValid()) bad();
            st->setI32(c, slot, dates::dayFromDate(d));
            return;
        }
        case StoreKind::Time: {
            auto ms = timeOfDay(v.trimmed());
            if (!ms) bad();
            st->setI32(c, slot, int32_t(*ms));
            return;
        }
        case StoreKind::DateTime: {
            const QStringView t = v.trimmed();
            const QDate d = QDate::fromString(t.left(8).toString(), u"yyyyMMdd"_s);
            if (!d.isValid()) bad();
            int64_t ms = 0;
            if (t.size() > 8) {
                if (t[8] != u'T') bad();
                auto tm = timeOfDay(t.mid(9));
                if (!tm) bad();
                ms = *tm;
            }
            st->setI64(c, slot, int64_t(dates::dayFromDate(d) - 1) * dates::MsPerDay + ms);
            return;
        }
        case StoreKind::Bytes: {
            const QByteArray b = QByteArray::fromBase64(v.toLatin1());
            st->setBytes(c, slot, b);
            return;
        }
        case StoreKind::Nested:
            return;
        }
    }

    // "HH:MM:SSmmm" (the last five digits are seconds×1000 + ms); also "HH:MM:SS".
    static std::optional<int64_t> timeOfDay(QStringView t) {
        if (t.size() < 8 || t[2] != u':' || t[5] != u':') return std::nullopt;
        bool ok1, ok2, ok3;
        const int h = t.mid(0, 2).toInt(&ok1);
        const int m = t.mid(3, 2).toInt(&ok2);
        QStringView rest = t.mid(6);
        // An offset (+08:00) of the SQL form is not kept.
        qsizetype end = 0;
        while (end < rest.size() && rest[end].isDigit())
            ++end;
        rest = rest.left(end);
        const int sms = rest.toInt(&ok3);
        if (!ok1 || !ok2 || !ok3 || h > 23 || m > 59) return std::nullopt;
        const int64_t msPart = rest.size() <= 2 ? int64_t(sms) * 1000 : sms;
        if (msPart >= 60000) return std::nullopt;
        return int64_t(h * 3600 + m * 60) * 1000 + msPart;
    }

    QXmlStreamReader m_xml;
};

// ---------------------------------------------------------------- writing

class XmlOut {
public:
    QByteArray root;
    QByteArray* target = &root; // where writing goes (a row's nested content is held back)
#define buf (*target)
    void raw(const char* s) {
        buf.append(s);
    }
    void raw(const QByteArray& s) {
        buf.append(s);
    }
    // Attribute value text; wide forms spell every character above 0x7F as a reference.
    void text(QStringView s, bool asciiOnly) {
        const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
        const qsizetype n = s.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = p[i];
            switch (c) {
            case u'<':
                raw("&lt;");
                continue;
            case u'>':
                raw("&gt;");
                continue;
            case u'&':
                raw("&amp;");
                continue;
            case u'"':
                raw("&quot;");
                continue;
            case u'\'':
                raw("&apos;");
                continue;
            case u'\r':
                raw("&#013;");
                continue;
            case u'\n':
                raw("&#010;");
                continue;
            case u'\t':
                raw("&#009;");
                continue;
            case u'\\':
                raw("&#092;");
                continue;
            default:
                break;
            }
            if (c < 0x20) {
                // Not allowed in XML 1.0 at all; written as a character reference of U+FFFD.
                raw("&#65533;");
            } else if (c < 0x80) {
                buf.append(char(c));
            } else if (asciiOnly || (c >= 0xD800 && c <= 0xDFFF)) {
                uint32_t cp = c;
                if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
                    cp = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
                    ++i;
                } else if (c >= 0xD800 && c <= 0xDFFF) {
                    cp = 0xFFFD;
                }
                buf.append("&#");
                buf.append(QByteArray::number(cp).rightJustified(3, '0'));
                buf.append(';');
            } else {
                kvo::text::appendUtf8(buf, &c, 1);
            }
        }
    }
    void attr(const char* name, QStringView value, bool asciiOnly = false) {
        buf.append(' ');
        buf.append(name);
        buf.append("=\"");
        text(value, asciiOnly);
        buf.append('"');
    }
    void attr(const QString& name, QStringView value, bool asciiOnly = false) {
        buf.append(' ');
        buf.append(name.toUtf8());
        buf.append("=\"");
        text(value, asciiOnly);
        buf.append('"');
    }
#undef buf
};

QString xmlSafeName(const QString& name) {
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool ok = c.isLetterOrNumber() || c == u'_' || (i > 0 && (c == u'-' || c == u'.'));
        out += ok ? c : QChar(u'_');
    }
    if (out.isEmpty() || out[0].isDigit() || out[0] == u'-' || out[0] == u'.') out.prepend(u'_');
    return out;
}

QString twoDigits(int v) {
    return u"%1"_s.arg(v, 2, 10, QLatin1Char('0'));
}

QString timeText(int64_t ms) {
    const int64_t h = ms / 3600000, m = (ms / 60000) % 60, sms = ms % 60000;
    return u"%1:%2:%3"_s.arg(twoDigits(int(h)), twoDigits(int(m))).arg(sms, 5, 10, QLatin1Char('0'));
}

QString dateText(int64_t day) {
    return dates::dateFromDay(day).toString(u"yyyyMMdd"_s);
}

struct LevelAttrNames {
    std::vector<QString> attr;
};

class XmlSink : public PacketSink {
public:
    XmlSink(XmlOut& out, const std::unordered_map<const RecordStore*, LevelAttrNames>& names)
        : m_out(out), m_names(names) {}

    void beginRow(const RecordStore& level, const PlanRow& row, const std::vector<CellMode>& modes) override {
        m_stack.emplace_back();
        Frame& fr = m_stack.back();
        fr.level = &level;
        fr.modifiedRow = row.status & status::Modified;
        m_out.raw("<");
        m_out.raw(rowTag(level));
        if (row.status != 0) m_out.attr("RowState", QString::number(row.status));
        Q_UNUSED(modes);
    }

    void cell(const RecordStore& level, int c, uint32_t slot, CellMode mode) override {
        const FieldDesc& f = level.schema().fields[size_t(c)];
        if (f.store == StoreKind::Nested) return;
        if (mode == CellMode::Unchanged || mode == CellMode::NotFetched) return;
        const QString& an = m_names.at(&level).attr[size_t(c)];
        if (mode == CellMode::Null) {
            // In a modified delta row an absent attribute means "unchanged".
            if (m_stack.back().modifiedRow) m_out.attr(an, QStringView());
            return;
        }
        switch (f.store) {
        case StoreKind::Text: {
            const bool wide = f.type == ftWideString || f.type == ftFixedWideChar || f.type == ftWideMemo;
            m_out.attr(an, level.text(c, slot), wide);
            break;
        }
        case StoreKind::Int32:
            m_out.attr(an, QString::number(level.i32(c, slot)));
            break;
        case StoreKind::Int64:
            m_out.attr(an, QString::number(level.i64(c, slot)));
            break;
        case StoreKind::Bool:
            m_out.attr(an, level.i32(c, slot) ? u"TRUE"_s : u"FALSE"_s);
            break;
        case StoreKind::Double:
            m_out.attr(an, QString::number(level.f64(c, slot), 'g', 16));
            break;
        case StoreKind::Currency:
            m_out.attr(an, QString::number(level.money(c, slot), 'g', 16));
            break;
        case StoreKind::Bcd:
            m_out.attr(an, level.bcd(c, slot).toString());
            break;
        case StoreKind::Date:
            m_out.attr(an, dateText(level.i32(c, slot)));
            break;
        case StoreKind::Time:
            m_out.attr(an, timeText(level.i32(c, slot)));
            break;
        case StoreKind::DateTime: {
            const int64_t ms = level.i64(c, slot);
            int64_t day = ms / dates::MsPerDay, rest = ms % dates::MsPerDay;
            if (rest < 0) {
                rest += dates::MsPerDay;
                --day;
            }
            QString t = dateText(day + 1);
            if (rest != 0) t += u'T' + timeText(rest);
            m_out.attr(an, t);
            break;
        }
        case StoreKind::Bytes:
            m_out.attr(an, QString::fromLatin1(level.bytes(c, slot).toByteArray().toBase64()));
            break;
        case StoreKind::Nested:
            break;
        }
    }

    // Nested rows are held back until the row's attributes are all written.
    void beginNested(const RecordStore& level, int c, size_t) override {
        Frame& fr = m_stack.back();
        fr.saved.push_back(m_out.target);
        m_out.target = &fr.pending;
        const QByteArray tag = m_names.at(&level).attr[size_t(c)].toUtf8();
        m_out.raw("<");
        m_out.raw(tag);
        m_out.raw(">");
    }

    void endNested(const RecordStore& level, int c) override {
        m_out.raw("</");
        m_out.raw(m_names.at(&level).attr[size_t(c)].toUtf8());
        m_out.raw(">");
        Frame& fr = m_stack.back();
        m_out.target = fr.saved.back();
        fr.saved.pop_back();
    }

    void endRow(const RecordStore& level) override {
        Frame& fr = m_stack.back();
        if (!fr.pending.isEmpty()) {
            m_out.raw(">");
            m_out.raw(fr.pending);
            m_out.raw("</");
            m_out.raw(rowTag(level));
            m_out.raw(">");
        } else {
            m_out.raw("/>");
        }
        m_stack.pop_back();
    }

    void setRowTag(const RecordStore* level, QByteArray tag) { m_tags[level] = std::move(tag); }

private:
    struct Frame {
        const RecordStore* level = nullptr;
        QByteArray pending;
        std::vector<QByteArray*> saved;
        bool modifiedRow = false;
    };
    const QByteArray& rowTag(const RecordStore& level) { return m_tags[&level]; }

    XmlOut& m_out;
    const std::unordered_map<const RecordStore*, LevelAttrNames>& m_names;
    std::unordered_map<const RecordStore*, QByteArray> m_tags;
    std::deque<Frame> m_stack; // deque: a frame's buffer stays put while rows below it are added
};

void writeParamsXml(XmlOut& out, const std::vector<Param>& params) {
    QStringList children;
    out.raw("<PARAMS");
    std::vector<const Param*> others;
    for (const Param& p : params) {
        QString value, typeName;
        if (!paramToText(p, value, typeName)) continue;
        if (knownParam(p.name) && !(p.type & ptype::IncludeInDelta))
            out.attr(QString::fromLatin1(p.name), value);
        else
            others.push_back(&p);
    }
    if (others.empty()) {
        out.raw("/>");
        return;
    }
    out.raw(">");
    for (const Param* p : others) {
        QString value, typeName;
        paramToText(*p, value, typeName);
        out.raw("<PARAM");
        out.attr("Name", QString::fromLatin1(p->name));
        out.attr("Value", value);
        if (!typeName.isEmpty()) out.attr("Type", typeName);
        if (p->type & ptype::IncludeInDelta) out.attr("Roundtrip", u"True"_s);
        out.raw("/>");
    }
    out.raw("</PARAMS>");
}

void writeFieldsXml(XmlOut& out, RecordStore& level, const PacketPlan& plan,
                    std::unordered_map<const RecordStore*, LevelAttrNames>& names, XmlSink& sink,
                    const QByteArray& rowTag) {
    const Schema& s = level.schema();
    LevelAttrNames& ln = names[&level];
    ln.attr.clear();
    for (const FieldDesc& f : s.fields) {
        QString an = xmlSafeName(f.name);
        // Names must stay unique after replacing characters.
        QString base = an;
        for (int n = 2; std::find(ln.attr.begin(), ln.attr.end(), an) != ln.attr.end(); ++n)
            an = base + u'_' + QString::number(n);
        ln.attr.push_back(an);
    }
    sink.setRowTag(&level, rowTag);
    out.raw("<FIELDS>");
    for (int c = 0; c < level.columnCount(); ++c) {
        const FieldDesc& f = s.fields[size_t(c)];
        out.raw("<FIELD");
        out.attr("attrname", ln.attr[size_t(c)]);
        if (ln.attr[size_t(c)] != f.name) out.attr("fieldname", f.name);
        out.attr("fieldtype", QString::fromLatin1(xmlTypeName(f)));
        if (f.attrs & attr::ReadOnly) out.attr("readonly", u"true"_s);
        if (f.attrs & attr::Required) out.attr("required", u"true"_s);
        if (f.attrs & attr::Hidden) out.attr("hidden", u"true"_s);
        if (f.attrs & attr::Link) out.attr("linkfield", u"true"_s);
        std::vector<const Param*> extra;
        std::vector<Param> params = fieldParamsFor(f);
        // Fixed-size bytes carry their size in the binary type word; XML needs it spelled out.
        if (f.type == ftBytes &&
            std::none_of(params.begin(), params.end(), [](const Param& p) { return p.name == pname::Width; }))
            params.push_back(makeIntParam(pname::Width, (ptype::UInt << 16) | 2, f.size));
        for (const Param& p : params) {
            if (p.name == pname::Width || p.name == pname::Decimals || p.name == pname::SubType) {
                QString value, typeName;
                if (paramToText(p, value, typeName)) out.attr(QString::fromLatin1(p.name), value);
            } else if (p.name != pname::FieldName) {
                extra.push_back(&p);
            }
        }
        if (extra.empty() && f.store != StoreKind::Nested) {
            out.raw("/>");
            continue;
        }
        out.raw(">");
        if (RecordStore* ch = level.child(c)) {
            writeFieldsXml(out, *ch, plan, names, sink,
                           QByteArrayLiteral("ROW") + ln.attr[size_t(c)].toUtf8());
            writeParamsXml(out, plan.datasetParams(*ch));
        }
        for (const Param* p : extra) {
            QString value, typeName;
            if (!paramToText(*p, value, typeName)) continue;
            out.raw("<PARAM");
            out.attr("Name", QString::fromLatin1(p->name));
            out.attr("Value", value);
            if (!typeName.isEmpty()) out.attr("Type", typeName);
            if (p->type & ptype::IncludeInDelta) out.attr("Roundtrip", u"True"_s);
            out.raw("/>");
        }
        out.raw("</FIELD>");
    }
    out.raw("</FIELDS>");
}

} // namespace

bool looksLikeXmlPacket(QByteArrayView bytes) {
    qsizetype i = 0;
    if (bytes.size() >= 3 && bytes.startsWith("\xEF\xBB\xBF")) i = 3;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return i < bytes.size() && bytes[i] == '<';
}

std::shared_ptr<RecordStore> decodeXmlPacket(QByteArrayView bytes) {
    // The text is decoded here (UTF-8, else GBK), so a declared encoding plays no part.
    QByteArrayView body = bytes;
    if (body.startsWith("\xEF\xBB\xBF")) body = body.sliced(3);
    QString text = kvo::text::decodeUtf8OrGbk(body);
    // Drop the declaration: its encoding names bytes that are already decoded.
    if (text.startsWith(QLatin1String("<?xml"))) {
        const qsizetype end = text.indexOf(QLatin1String("?>"));
        if (end > 0) text.remove(0, end + 2);
    }
    XmlDecoder d(text);
    return d.run();
}

QByteArray encodeXmlPacket(RecordStore& root, const EncodeOptions& opts) {
    PacketPlan plan(root, opts);
    XmlOut out;
    out.root.reserve(4096);
    out.raw("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  <DATAPACKET "
            "Version=\"2.0\"><METADATA>");
    std::unordered_map<const RecordStore*, LevelAttrNames> names;
    XmlSink sink(out, names);
    writeFieldsXml(out, root, plan, names, sink, QByteArrayLiteral("ROW"));
    writeParamsXml(out, plan.datasetParams(root));
    out.raw("</METADATA><ROWDATA>");
    plan.emitRows(sink);
    out.raw("</ROWDATA></DATAPACKET>");
    return out.root;
}

} // namespace kvo::data
