#include "server/Packets.h"

#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/BinaryPacket.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DateCodec.h"
#include "platform/data/RecordStore.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace kvo::server {

using namespace kvo::data;

// The fastest level: answers cross a LAN, where packing time costs nearly what the bytes do (and
// a client on the same machine gets them unpacked, LocalAnswers). Each thread keeps its deflate state and
// resets it per answer: setting one up (a few hundred kilobytes) costs more than packing a small answer. The
// bytes are those compress2 makes.
namespace {

// Below this an answer is stored in the zlib stream as it is: setting the compressor going costs
// more than the few bytes it would save (a one-row answer goes out in a fraction of the time).
constexpr qsizetype StoredBelow = 8192;

// A zlib stream of stored blocks: header, the blocks (each stored, the last final, with its
// length and the length's complement, then its bytes), the bytes' Adler-32 checksum.
QByteArray storedStream(const QByteArray& data) {
    constexpr qsizetype Block = 65535;
    QByteArray out;
    out.reserve(data.size() + (data.size() / Block + 1) * 5 + 6);
    out.append(char(0x78)).append(char(0x01));
    qsizetype at = 0;
    do {
        const auto n = quint16(std::min(Block, data.size() - at));
        const bool last = at + n == data.size();
        out.append(char(last ? 0x01 : 0x00)).append(char(n & 0xFF)).append(char(n >> 8));
        out.append(char(~n & 0xFF)).append(char((~n >> 8) & 0xFF));
        out.append(data.constData() + at, n);
        at += n;
    } while (at < data.size());
    const uLong sum =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((sum >> shift) & 0xFF));
    return out;
}

thread_local bool localAnswers = false;

} // namespace

LocalAnswers::LocalAnswers(bool local) : m_before(std::exchange(localAnswers, local)) {}

LocalAnswers::~LocalAnswers() {
    localAnswers = m_before;
}

QByteArray PackBytes(const QByteArray& data) {
    if (data.isNull()) return {};
    if (data.size() < StoredBelow || localAnswers) return storedStream(data);
    struct Deflater {
        z_stream z{};
        bool ready = false;
        ~Deflater() {
            if (ready) deflateEnd(&z);
        }
    };
    thread_local Deflater d;
    if (!d.ready) {
        if (deflateInit(&d.z, Z_BEST_SPEED) != Z_OK) throw ECompressionError(u"压缩数据失败"_s);
        d.ready = true;
    } else if (deflateReset(&d.z) != Z_OK) {
        throw ECompressionError(u"压缩数据失败"_s);
    }
    QByteArray out(qsizetype(deflateBound(&d.z, uLong(data.size()))), Qt::Uninitialized);
    d.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    d.z.avail_in = uInt(data.size());
    d.z.next_out = reinterpret_cast<Bytef*>(out.data());
    d.z.avail_out = uInt(out.size());
    if (deflate(&d.z, Z_FINISH) != Z_STREAM_END) throw ECompressionError(u"压缩数据失败"_s);
    out.resize(qsizetype(d.z.total_out));
    return out;
}

namespace {

// Inflates data up to `limit` bytes (past it: refused), or only its first `head` bytes (> 0); the
// buffer's growth told to `grow` before it grows.
QByteArray inflated(const QByteArray& data, qsizetype limit, qsizetype head,
                    const std::function<void(qsizetype)>& grow) {
    if (data.isNull()) return {};
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw ECompressionError(u"解压数据失败"_s);
    QByteArray out;
    const auto reserve = [&](qsizetype to) {
        if (to <= out.capacity()) return;
        try {
            if (grow) grow(to - out.capacity());
        } catch (...) {
            inflateEnd(&z);
            throw;
        }
        out.reserve(to);
    };
    reserve(head > 0 ? head : std::min<qsizetype>(limit, data.size() * 4 + 64));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    char buf[65536];
    int rc = Z_OK;
    while (rc != Z_STREAM_END && (head <= 0 || out.size() < head)) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out =
            head > 0 ? uInt(std::min<qsizetype>(qsizetype(sizeof buf), head - out.size())) : uInt(sizeof buf);
        const uInt asked = z.avail_out;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            const QString msg = QString::fromUtf8(z.msg ? z.msg : "incomplete data");
            inflateEnd(&z);
            throw ECompressionError(u"解压数据失败："_s + msg);
        }
        const qsizetype n = qsizetype(asked - z.avail_out);
        if (out.size() + n > limit) {
            inflateEnd(&z);
            throw ECompressionError(u"解压后的数据太大"_s);
        }
        if (out.size() + n > out.capacity())
            reserve(std::min(limit, std::max(out.size() + n, 2 * out.capacity())));
        out.append(buf, n);
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            throw ECompressionError(u"解压数据失败：数据不完整"_s);
        }
    }
    inflateEnd(&z);
    return out;
}

} // namespace

QByteArray UnpackBytes(const QByteArray& data, qsizetype limit, const std::function<void(qsizetype)>& grow) {
    return inflated(data, limit, 0, grow);
}

QByteArray UnpackedHead(const QByteArray& data, qsizetype bytes) {
    return inflated(data, bytes, std::max<qsizetype>(1, bytes), {});
}

namespace {

void defineColumns(TFieldDefs* defs, const ResultColumns& columns) {
    for (const ResultColumn& c : columns) {
        TFieldDef* d = defs->Add(c.name, c.type, c.type == ftDataSet ? 0 : c.size);
        if (IsBcdType(c.type)) d->setPrecision(19);
        if (c.type == ftDataSet && c.children) defineColumns(d->ChildDefs(), *c.children);
    }
}

// The fields of a data set in column order, with the columns' provider flags.
std::vector<TField*> boundFields(TClientDataSet& cds, const ResultColumns& columns) {
    std::vector<TField*> fields;
    for (size_t i = 0; i < columns.size(); ++i) {
        TField* f = cds.Fields()->Fields(int(i));
        f->setProviderFlags(columns[i].flags);
        fields.push_back(f);
    }
    return fields;
}

void appendRows(TClientDataSet& cds, const ResultColumns& columns, const std::vector<TField*>& fields,
                const std::vector<std::vector<QVariant>>& rows) {
    const size_t n = columns.size();
    for (const auto& row : rows) {
        cds.Append();
        for (size_t i = 0; i < n; ++i) {
            const QVariant& v = row[i];
            if (v.isNull() || columns[i].type == ftDataSet) continue;
            // An answer holds a text to its column's width, as PacketWriter::setText does.
            if (v.typeId() == QMetaType::QString && IsStringType(columns[i].type) && columns[i].size > 0 &&
                v.toString().size() > columns[i].size)
                fields[i]->setAsVariant(v.toString().left(columns[i].size));
            else
                fields[i]->setAsVariant(v);
        }
        // Nested rows go in while their master is being inserted.
        for (size_t i = 0; i < n; ++i) {
            if (columns[i].type != ftDataSet || !columns[i].children || !row[i].canConvert<NestedRows>())
                continue;
            const NestedRows nested = row[i].value<NestedRows>();
            if (!nested) continue;
            TClientDataSet* detail = static_cast<TDataSetField*>(fields[i])->NestedDataSet();
            const std::vector<TField*> detailFields = boundFields(*detail, *columns[i].children);
            appendRows(*detail, *columns[i].children, detailFields, *nested);
        }
        cds.Post();
    }
}

} // namespace

QByteArray BuildPacket(const ResultSet& result) {
    TClientDataSet cds;
    defineColumns(cds.FieldDefs(), result.columns);
    cds.CreateDataSet();
    cds.setLogChanges(false);
    const std::vector<TField*> fields = boundFields(cds, result.columns);
    // An empty result still carries the nested sets' fields and flags.
    for (size_t i = 0; i < result.columns.size(); ++i)
        if (result.columns[i].type == ftDataSet && result.columns[i].children)
            boundFields(*static_cast<TDataSetField*>(fields[i])->NestedDataSet(),
                        *result.columns[i].children);
    appendRows(cds, result.columns, fields, result.rows);
    return cds.Data();
}

// --- PacketWriter --------------------------------------------------------------------------

// The empty data set of a list of columns, which the packet's metadata is written from, and a
// writer of its packets that has written nothing yet, the metadata in it.
struct PacketEmptyLevel {
    TClientDataSet cds;
    std::unique_ptr<BinaryRowWriter> unwritten;
};

struct PacketWriter::Data {
    std::shared_ptr<const PacketEmptyLevel> level;
    std::unique_ptr<BinaryRowWriter> rows;
    ResultColumns columns;
    std::vector<StoreKind> kinds;
};

bool PacketWriter::canWrite(const ResultColumns& columns) {
    for (const ResultColumn& c : columns) {
        switch (c.type) {
        case ftDataSet:
        case ftBlob:
        case ftBytes:
        case ftVarBytes:
            return false;
        case ftBoolean:
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd:
        case ftDate:
        case ftDateTime:
        case ftTimeStamp:
            break;
        default: {
            // Everything else is read as text, which only a text field keeps as it is, of a width
            // the packet's length prefix holds.
            FieldDesc f;
            f.type = c.type;
            f.size = c.size;
            f.store = storeKindFor(c.type);
            if (f.store != StoreKind::Text || !BinaryRowWriter::canStream(f)) return false;
        }
        }
    }
    return true;
}

namespace {

// The memory of the thread's last answer: the next one writes into it, its pages already
// there. An answer larger than this is let go.
constexpr qsizetype KeptAnswerBytes = qsizetype(64) << 20;
QByteArray& keptAnswer() {
    thread_local QByteArray kept;
    return kept;
}

// The empty level of a list of columns. The thread keeps the last few for answers of the same
// columns: making one (fields, store, the packet's metadata) costs more than the rows of a small
// answer. Only read once made.
std::shared_ptr<const PacketEmptyLevel> emptyLevel(const ResultColumns& columns) {
    constexpr size_t Kept = 16;
    thread_local std::vector<std::pair<QString, std::shared_ptr<const PacketEmptyLevel>>> kept; // newest last
    // Each column's name, then its type, size and flags as code units.
    QString key;
    key.reserve(qsizetype(columns.size()) * 28);
    for (const ResultColumn& c : columns) {
        key += c.name;
        const char16_t tail[] = {u'\x1f', char16_t(c.type), char16_t(quint32(c.size) & 0xFFFF),
                                 char16_t(quint32(c.size) >> 16), char16_t(c.flags.toInt())};
        key.append(reinterpret_cast<const QChar*>(tail), std::size(tail));
    }
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->first != key) continue;
        std::rotate(it, it + 1, kept.end());
        return kept.back().second;
    }
    auto level = std::make_shared<PacketEmptyLevel>();
    TClientDataSet& cds = level->cds;
    defineColumns(cds.FieldDefs(), columns);
    cds.CreateDataSet();
    cds.setLogChanges(false);
    boundFields(cds, columns);
    RecordStore* store = cds.level();
    // The columns' provider flags travel in the packet, as the data set writes them.
    for (size_t c = 0; c < columns.size(); ++c) {
        FieldDesc& f = store->schema().fields[c];
        f.provFlags = int(columns[c].flags.toInt()) | (f.provFlags & pfHidden);
    }
    level->unwritten = std::make_unique<BinaryRowWriter>(*store);
    if (kept.size() >= Kept) kept.erase(kept.begin());
    kept.emplace_back(std::move(key), level);
    return level;
}

} // namespace

PacketWriter::PacketWriter(const ResultColumns& columns) : d(std::make_unique<Data>()) {
    d->columns = columns;
    d->level = emptyLevel(columns);
    const RecordStore* store = d->level->cds.level();
    for (int c = 0; c < store->columnCount(); ++c)
        d->kinds.push_back(store->column(c).kind);
    d->rows =
        std::make_unique<BinaryRowWriter>(*d->level->unwritten, std::exchange(keptAnswer(), QByteArray()));
}

PacketWriter::~PacketWriter() = default;

void PacketWriter::beginRow() {
    d->rows->beginRow();
}

void PacketWriter::endRow() {
    d->rows->endRow();
}

// The checks and conversions a field makes of the same value (TField::setAsVariant).
void PacketWriter::setInteger(int c, qint64 v) {
    const ResultColumn& col = d->columns[size_t(c)];
    switch (d->kinds[size_t(c)]) {
    case StoreKind::Bool:
        d->rows->setInteger(c, v != 0 ? 1 : 0);
        return;
    case StoreKind::Int32:
    case StoreKind::Int64: {
        qint64 lo = std::numeric_limits<qint64>::min(), hi = std::numeric_limits<qint64>::max();
        if (col.type == ftSmallint)
            lo = -32768, hi = 32767;
        else if (col.type == ftWord)
            lo = 0, hi = 65535;
        else if (col.type == ftInteger || col.type == ftAutoInc)
            lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
        if (v < lo || v > hi) throw EConvertError(u"数值 %1 超出字段“%2”的范围"_s.arg(v).arg(col.name));
        d->rows->setInteger(c, v);
        return;
    }
    default:
        throw EDatabaseError(u"字段“%1”的类型不符"_s.arg(col.name));
    }
}

void PacketWriter::setReal(int c, double v) {
    if (d->kinds[size_t(c)] != StoreKind::Double)
        throw EDatabaseError(u"字段“%1”的类型不符"_s.arg(d->columns[size_t(c)].name));
    d->rows->setDouble(c, v);
}

void PacketWriter::setMoney(int c, Currency v) {
    const ResultColumn& col = d->columns[size_t(c)];
    switch (d->kinds[size_t(c)]) {
    case StoreKind::Currency:
        d->rows->setDouble(c, v.toDouble());
        return;
    case StoreKind::Bcd: {
        // Money fits any BCD column of four places and 19 digits (defineColumns).
        const TBcd b = TBcd::fromCurrency(v);
        const int scale = std::clamp(col.size, 0, 38);
        if (scale == b.scale()) { // the money's own places: no digits to check
            d->rows->setBcd(c, b);
            return;
        }
        const auto r = b.rescaled(scale);
        if (!r || r->digitCount() - r->scale() > std::max(19 - scale, 1))
            throw EConvertError(u"数值 %1 超出字段“%2”的精度"_s.arg(b.toString(), col.name));
        d->rows->setBcd(c, *r);
        return;
    }
    default:
        throw EDatabaseError(u"字段“%1”的类型不符"_s.arg(col.name));
    }
}

void PacketWriter::setWallClock(int c, const QDateTime& v) {
    setWallClock(c, v.date(), v.time());
}

void PacketWriter::setWallClock(int c, QDate date, QTime time) {
    setWallClockMs(c, int64_t(dates::dayFromDate(date) - 1) * dates::MsPerDay + time.msecsSinceStartOfDay());
}

void PacketWriter::setWallClockMs(int c, int64_t ms) {
    switch (d->kinds[size_t(c)]) {
    case StoreKind::DateTime:
        d->rows->setMs(c, ms);
        return;
    case StoreKind::Date: {
        int64_t day = ms / dates::MsPerDay;
        if (ms < 0 && ms % dates::MsPerDay != 0) --day;
        d->rows->setDay(c, int32_t(day + 1));
        return;
    }
    default:
        throw EDatabaseError(u"字段“%1”的类型不符"_s.arg(d->columns[size_t(c)].name));
    }
}

void PacketWriter::setText(int c, QStringView v) {
    const ResultColumn& col = d->columns[size_t(c)];
    if (d->kinds[size_t(c)] != StoreKind::Text) throw EDatabaseError(u"字段“%1”的类型不符"_s.arg(col.name));
    const bool sized = IsStringType(col.type) || col.type == ftGuid;
    QStringView t = v;
    if (sized && col.size > 0 && t.size() > col.size) t = t.left(col.size);
    d->rows->setText(c, t);
}

void PacketWriter::setTextUtf8(int c, QByteArrayView v) {
    const ResultColumn& col = d->columns[size_t(c)];
    if (d->kinds[size_t(c)] != StoreKind::Text) throw EDatabaseError(u"字段“%1”的类型不符"_s.arg(col.name));
    const bool sized = IsStringType(col.type) || col.type == ftGuid;
    d->rows->setTextUtf8(c, v, sized ? col.size : 0);
}

QByteArray PacketWriter::packet() {
    return d->rows->finish();
}

QByteArray PacketWriter::packed() {
    QByteArray packet = d->rows->finish();
    QByteArray out = PackBytes(packet);
    if (packet.capacity() <= KeptAnswerBytes) keptAnswer() = std::move(packet);
    return out;
}

namespace {

QVariant cellValue(const RecordStore& st, const FieldDesc& f, int c, uint32_t s) {
    if (st.isNull(c, s)) return {};
    switch (f.store) {
    case StoreKind::Int32:
        return qlonglong(st.i32(c, s));
    case StoreKind::Int64:
        return qlonglong(st.i64(c, s));
    case StoreKind::Double:
        return st.f64(c, s);
    case StoreKind::Bool:
        return st.i32(c, s) != 0;
    case StoreKind::Currency:
        // Money cells: the packet's double to four places.
        return QVariant::fromValue(Currency::fromRaw(st.moneyRaw(c, s)));
    case StoreKind::Bcd:
        return QVariant::fromValue(st.bcd(c, s).toCurrency());
    case StoreKind::Date:
        return QDateTime(dates::dateFromDay(st.i32(c, s)), QTime(0, 0));
    case StoreKind::Time:
        return QTime::fromMSecsSinceStartOfDay(st.i32(c, s));
    case StoreKind::DateTime:
        return dates::dateTimeFromMs(st.i64(c, s));
    case StoreKind::Text:
        return st.text(c, s).toString();
    case StoreKind::Bytes:
        return st.bytes(c, s).toByteArray();
    case StoreKind::Nested:
        return {};
    }
    return {};
}

std::vector<QVariant> rowValues(const RecordStore& st, uint32_t slot) {
    std::vector<QVariant> v;
    const int n = st.columnCount();
    v.reserve(size_t(n));
    for (int c = 0; c < n; ++c)
        v.push_back(cellValue(st, st.schema().fields[size_t(c)], c, slot));
    return v;
}

} // namespace

namespace {

ResultColumns columnsOf(const Schema& schema) {
    ResultColumns out;
    for (const FieldDesc& f : schema.fields) {
        ResultColumn c;
        c.name = f.name;
        c.type = f.type;
        c.size = f.size;
        c.flags = TProviderFlags::fromInt(f.provFlags);
        if (f.child) c.children = std::make_shared<const ResultColumns>(columnsOf(*f.child));
        out.push_back(std::move(c));
    }
    return out;
}

// The changes of the rows of one group of a level (the top level: group 0), with the changes of
// their nested rows.
// Records: the top level's numbers, or a group's row list.
template <class Records> void readChanges(const RecordStore& st, const Records& records, DeltaSet& out) {
    const Schema& schema = st.schema();
    const int n = st.columnCount();
    std::vector<QVariant> original; // the status-1 row an update pair starts with
    uint32_t originalRec = NoRec;
    auto addDetails = [&](DeltaChange& change, uint32_t rec) {
        for (int c : out.nested) {
            DeltaSet d;
            d.columns = *out.columns[size_t(c)].children;
            const RecordStore* child = st.child(c);
            for (size_t i = 0; i < d.columns.size(); ++i)
                if (d.columns[i].type == ftDataSet) d.nested.push_back(int(i));
            if (child && rec != NoRec) readChanges(*child, child->group(rec), d);
            change.details.push_back(std::move(d));
        }
    };
    for (size_t i = 0; i < records.size(); ++i) {
        const uint32_t r = records[i];
        const RecInfo& info = st.rec(r);
        const uint8_t status = info.status;
        const uint32_t slot = st.cur(r);
        if (status & data::status::Original) {
            original = rowValues(st, slot);
            originalRec = r;
            // A row whose own values stayed (no modified row follows): only its details changed.
            const bool modifiedNext = i + 1 < records.size() &&
                                      (st.rec(records[i + 1]).status & data::status::Modified) &&
                                      !(st.rec(records[i + 1]).status & data::status::Original);
            if (!modifiedNext) {
                DeltaChange change;
                change.kind = DeltaChange::Details;
                change.oldValues = original;
                addDetails(change, r);
                out.changes.push_back(std::move(change));
                originalRec = NoRec;
            }
            continue;
        }
        DeltaChange change;
        uint32_t detailRec = r;
        if (status & data::status::Inserted) {
            change.kind = DeltaChange::Insert;
            change.newValues = rowValues(st, slot);
        } else if (status & data::status::Deleted) {
            change.kind = DeltaChange::Delete;
            change.oldValues = rowValues(st, slot);
        } else if (status & data::status::Modified) {
            if (originalRec == NoRec) throw EDatabaseError(u"修改数据包格式错误：修改记录缺少原始记录"_s);
            change.kind = DeltaChange::Modify;
            change.oldValues = original;
            change.newValues = original;
            change.changed.assign(size_t(n), false);
            for (int c = 0; c < n; ++c) {
                if (st.isUnchanged(c, slot)) continue;
                change.newValues[size_t(c)] = cellValue(st, schema.fields[size_t(c)], c, slot);
                change.changed[size_t(c)] = true;
            }
            // The nested rows hang on the original row of the pair.
            detailRec = originalRec;
            originalRec = NoRec;
        } else if (status & data::status::DetailsChanged) {
            change.kind = DeltaChange::Details;
            change.oldValues = rowValues(st, slot);
        } else {
            continue;
        }
        addDetails(change, detailRec);
        out.changes.push_back(std::move(change));
    }
}

} // namespace

DeltaSet ReadDelta(const QByteArray& packet, uint32_t maxRows) {
    return ReadDelta(packet, DecodeBounds{.maxRows = maxRows});
}

DeltaSet ReadDelta(const QByteArray& packet, DecodeBounds bounds) {
    // Each row becomes a change holding its cells' values (a modification's two rows hold two
    // rows of values between them).
    bounds.perCell += sizeof(QVariant);
    bounds.perRow += sizeof(DeltaChange);
    const std::shared_ptr<RecordStore> root = decodeBinaryPacket(packet, bounds);
    const Schema& schema = root->schema();
    bool isDelta = false;
    for (const Param& p : schema.params) {
        int64_t v = 0;
        if (p.name == pname::DatasetDelta && paramAsInt(p, v) && v == 1) isDelta = true;
    }
    if (!isDelta) throw EDatabaseError(u"提交的数据不是修改数据包"_s);

    DeltaSet out;
    out.columns = columnsOf(schema);
    for (size_t i = 0; i < out.columns.size(); ++i)
        if (out.columns[i].type == ftDataSet) out.nested.push_back(int(i));
    std::vector<uint32_t> records;
    records.reserve(root->recordCount());
    for (uint32_t r = 0; r < root->recordCount(); ++r)
        records.push_back(r);
    readChanges(*root, records, out);
    return out;
}

QString rightOf(const DeltaChange& change) {
    return change.kind == DeltaChange::Delete ? u"CanDelete"_s : u"CanModify"_s;
}

} // namespace kvo::server
