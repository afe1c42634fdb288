#include "server/Packets.h"

#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/BinaryPacket.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DateCodec.h"
#include "platform/data/RecordStore.h"

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace kvo::server {

using namespace kvo::data;

QByteArray PackBytes(const QByteArray& data) {
    if (data.isNull()) return {};
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        throw ECompressionError(u"压缩数据失败"_s);
    out.resize(qsizetype(size));
    return out;
}

QByteArray UnpackBytes(const QByteArray& data, qsizetype limit) {
    if (data.isNull()) return {};
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw ECompressionError(u"解压数据失败"_s);
    QByteArray out;
    out.reserve(std::min<qsizetype>(limit, data.size() * 4 + 64));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    char buf[65536];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            const QString msg = QString::fromUtf8(z.msg ? z.msg : "incomplete data");
            inflateEnd(&z);
            throw ECompressionError(u"解压数据失败："_s + msg);
        }
        out.append(buf, qsizetype(sizeof buf - z.avail_out));
        if (out.size() > limit) {
            inflateEnd(&z);
            throw ECompressionError(u"解压后的数据太大"_s);
        }
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            throw ECompressionError(u"解压数据失败：数据不完整"_s);
        }
    }
    inflateEnd(&z);
    return out;
}

QByteArray BuildPacket(const ResultSet& result) {
    TClientDataSet cds;
    for (const ResultColumn& c : result.columns)
        cds.FieldDefs()->Add(c.name, c.type, c.size);
    cds.CreateDataSet();
    cds.setLogChanges(false);
    const int n = int(result.columns.size());
    std::vector<TField*> fields;
    for (int i = 0; i < n; ++i) {
        TField* f = cds.Fields()->Fields(i);
        f->setProviderFlags(result.columns[size_t(i)].flags);
        fields.push_back(f);
    }
    for (const auto& row : result.rows) {
        cds.Append();
        for (int i = 0; i < n; ++i)
            if (!row[size_t(i)].isNull()) fields[size_t(i)]->setAsVariant(row[size_t(i)]);
        cds.Post();
    }
    return cds.Data();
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

DeltaSet ReadDelta(const QByteArray& packet) {
    const std::shared_ptr<RecordStore> root = decodeBinaryPacket(packet);
    const Schema& schema = root->schema();
    bool isDelta = false;
    for (const Param& p : schema.params) {
        int64_t v = 0;
        if (p.name == pname::DatasetDelta && paramAsInt(p, v) && v == 1) isDelta = true;
    }
    if (!isDelta) throw EDatabaseError(u"提交的数据不是修改数据包"_s);

    DeltaSet out;
    for (const FieldDesc& f : schema.fields) {
        ResultColumn c;
        c.name = f.name;
        c.type = f.type;
        c.size = f.size;
        c.flags = TProviderFlags::fromInt(f.provFlags);
        out.columns.push_back(c);
    }
    const int n = root->columnCount();
    const RecordStore& st = *root;
    std::vector<QVariant> original; // the status-1 row an update pair starts with
    bool haveOriginal = false;
    for (uint32_t r = 0; r < st.recordCount(); ++r) {
        const RecInfo& info = st.rec(r);
        const uint8_t status = info.status;
        const uint32_t slot = info.cur;
        if (status & data::status::Original) {
            original = rowValues(st, slot);
            haveOriginal = true;
            continue;
        }
        DeltaChange change;
        if (status & data::status::Inserted) {
            change.kind = DeltaChange::Insert;
            change.newValues = rowValues(st, slot);
        } else if (status & data::status::Deleted) {
            change.kind = DeltaChange::Delete;
            change.oldValues = rowValues(st, slot);
        } else if (status & data::status::Modified) {
            if (!haveOriginal) throw EDatabaseError(u"修改数据包格式错误：修改记录缺少原始记录"_s);
            change.kind = DeltaChange::Modify;
            change.oldValues = original;
            change.newValues = original;
            change.changed.assign(size_t(n), false);
            for (int c = 0; c < n; ++c) {
                if (st.isUnchanged(c, slot)) continue;
                change.newValues[size_t(c)] = cellValue(st, schema.fields[size_t(c)], c, slot);
                change.changed[size_t(c)] = true;
            }
            haveOriginal = false;
        } else {
            continue; // a master that only carries detail changes: nothing of its own to write
        }
        out.changes.push_back(std::move(change));
    }
    return out;
}

} // namespace kvo::server
