#include "platform/data/ClientDataSet.h"

#include "platform/base/Errors.h"
#include "platform/data/BinaryPacket.h"
#include "platform/data/DateCodec.h"
#include "platform/data/PacketCompression.h"
#include "platform/data/RecordStore.h"
#include "platform/data/TextOrder.h"
#include "platform/data/XmlPacket.h"
#include "platform/expr/FilterExpression.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo::data;
namespace expr = kvo::expr;

namespace kvo::data {

struct IndexKey {
    int col = -1;
    bool desc = false;
    bool ci = false;
    StoreKind kind = StoreKind::Text;
};

class CursorObserver : public StoreObserver {
public:
    explicit CursorObserver(TClientDataSet* ds) : m_ds(ds) {}
    void recordInserted(uint32_t rec) override { m_ds->onRecordInserted(rec); }
    void recordAboutToChange(uint32_t rec) override { m_ds->onRecordAboutToChange(rec); }
    void recordChanged(uint32_t rec) override { m_ds->onRecordChanged(rec); }
    void recordRemoved(uint32_t rec) override { m_ds->onRecordRemoved(rec); }
    void storeReset() override { m_ds->onStoreReset(); }

private:
    TClientDataSet* m_ds;
};

namespace {

// The filter language reads rows straight from the column store.
class SlotRow : public expr::RowSource {
public:
    SlotRow(const RecordStore& st, uint32_t slot) : m_st(st), m_slot(slot) {}
    expr::Value value(int c) const override {
        if (c < 0 || c >= m_st.columnCount() || m_st.isNull(c, m_slot)) return expr::Value::null();
        switch (m_st.column(c).kind) {
        case StoreKind::Int32:
            return expr::Value::fromInt(m_st.i32(c, m_slot));
        case StoreKind::Int64:
            return expr::Value::fromInt(m_st.i64(c, m_slot));
        case StoreKind::Bool:
            return expr::Value::fromBool(m_st.i32(c, m_slot) != 0);
        case StoreKind::Double:
            return expr::Value::fromFloat(m_st.f64(c, m_slot));
        case StoreKind::Currency:
            return expr::Value::fromCurrencyRaw(m_st.moneyRaw(c, m_slot));
        case StoreKind::Bcd:
            return expr::Value::fromCurrencyRaw(m_st.bcd(c, m_slot).toCurrency().raw());
        case StoreKind::Date:
            return expr::Value::fromTemporal(expr::ValueKind::Date,
                                             int64_t(m_st.i32(c, m_slot) - 1) * dates::MsPerDay);
        case StoreKind::Time:
            return expr::Value::fromTemporal(expr::ValueKind::Time, m_st.i32(c, m_slot));
        case StoreKind::DateTime:
            return expr::Value::fromTemporal(expr::ValueKind::DateTime, m_st.i64(c, m_slot));
        case StoreKind::Text:
            return expr::Value::fromText(m_st.text(c, m_slot));
        default:
            return expr::Value::null();
        }
    }

private:
    const RecordStore& m_st;
    uint32_t m_slot;
};

class SchemaResolver : public expr::FieldResolver {
public:
    explicit SchemaResolver(const Schema& s) : m_s(s) {}
    int fieldIndex(QStringView name) const override { return m_s.indexOf(name); }
    expr::ValueKind fieldKind(int i) const override {
        switch (m_s.fields[size_t(i)].store) {
        case StoreKind::Int32:
        case StoreKind::Int64:
            return expr::ValueKind::Integer;
        case StoreKind::Bool:
            return expr::ValueKind::Boolean;
        case StoreKind::Double:
            return expr::ValueKind::Float;
        case StoreKind::Currency:
        case StoreKind::Bcd:
            return expr::ValueKind::Currency;
        case StoreKind::Date:
            return expr::ValueKind::Date;
        case StoreKind::Time:
            return expr::ValueKind::Time;
        case StoreKind::DateTime:
            return expr::ValueKind::DateTime;
        case StoreKind::Text:
            return expr::ValueKind::String;
        default:
            return expr::ValueKind::Null;
        }
    }

private:
    const Schema& m_s;
};

QStringList splitNames(const QString& names) {
    QStringList out;
    for (const QString& part : names.split(u';', Qt::SkipEmptyParts)) {
        const QString t = part.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

bool nameIn(const QString& name, const QString& list) {
    for (const QString& n : splitNames(list)) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

int cmp3(auto a, auto b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

int compareDouble(double a, double b) {
    if (a < b) return -1;
    if (a > b) return 1;
    if (a == b) return 0;
    return cmp3(a != a, b != b); // NaN last
}

// Money in index order: by amount, then (for the rare cells that keep a double of their own) by
// that double, so the order is the order of the stored doubles.
int compareMoney(const RecordStore& st, int col, uint32_t a, uint32_t b) {
    const int c = cmp3(st.moneyRaw(col, a), st.moneyRaw(col, b));
    if (c != 0 || st.column(col).moneyExact.empty()) return c;
    return compareDouble(st.money(col, a), st.money(col, b));
}

// Cell order for indexes (not for nulls, handled by the caller).
int compareCells(const RecordStore& st, const IndexKey& k, uint32_t a, uint32_t b) {
    switch (k.kind) {
    case StoreKind::Int32:
    case StoreKind::Bool:
    case StoreKind::Date:
    case StoreKind::Time:
        return cmp3(st.i32(k.col, a), st.i32(k.col, b));
    case StoreKind::Int64:
    case StoreKind::DateTime:
        return cmp3(st.i64(k.col, a), st.i64(k.col, b));
    case StoreKind::Double:
        return compareDouble(st.f64(k.col, a), st.f64(k.col, b));
    case StoreKind::Currency:
        return compareMoney(st, k.col, a, b);
    case StoreKind::Bcd:
        return st.bcd(k.col, a).compare(st.bcd(k.col, b));
    case StoreKind::Text:
        return compareText(st.text(k.col, a), st.text(k.col, b), k.ci);
    default:
        return 0;
    }
}

QVariantList toList(const QVariant& v) {
    if (v.metaType().id() == QMetaType::QVariantList) return v.toList();
    if (v.metaType().id() == QMetaType::QStringList) {
        QVariantList out;
        for (const QString& s : v.toStringList())
            out << s;
        return out;
    }
    return QVariantList{v};
}

bool isNullVariant(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

std::optional<int64_t> variantToMs(const QVariant& v, StoreKind kind) {
    QDateTime dt;
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        dt = v.toDateTime();
        break;
    case QMetaType::QDate:
        dt = QDateTime(v.toDate(), QTime(0, 0));
        break;
    case QMetaType::QTime:
        if (kind == StoreKind::Time) return int64_t(v.toTime().msecsSinceStartOfDay());
        dt = QDateTime(QDate(1899, 12, 30), v.toTime());
        break;
    case QMetaType::Double:
        return dates::msFromDelphi(v.toDouble());
    default: {
        const QString s = v.toString().trimmed();
        for (const char* f :
             {"yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-dd",
              "yyyy/M/d H:m:s", "yyyy/M/d H:m", "yyyy/M/d", "yyyy-M-d H:m:s", "yyyy-M-d", "yyyyMMdd"}) {
            dt = QDateTime::fromString(s, QLatin1String(f));
            if (dt.isValid()) break;
        }
        if (!dt.isValid()) {
            dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        }
        if (!dt.isValid()) {
            for (const char* f : {"hh:mm:ss.zzz", "hh:mm:ss", "H:m:s", "H:m"}) {
                const QTime t = QTime::fromString(s, QLatin1String(f));
                if (t.isValid()) {
                    if (kind == StoreKind::Time) return int64_t(t.msecsSinceStartOfDay());
                    dt = QDateTime(QDate(1899, 12, 30), t);
                    break;
                }
            }
        }
        if (!dt.isValid()) return std::nullopt;
    }
    }
    if (!dt.isValid()) return std::nullopt;
    if (kind == StoreKind::Time) return int64_t(dt.time().msecsSinceStartOfDay());
    return dates::msFromDateTime(dt);
}

} // namespace
} // namespace kvo::data

namespace kvo::data {

// A key converted once to the field's storage, so a search compares raw cells.
struct LocateKey {
    TField* field = nullptr;
    int col = -1;
    StoreKind kind = StoreKind::Text;
    bool null = false;
    bool generic = false; // compare through the field's value
    QString text;
    int64_t iv = 0;
    double dv = 0;
    TBcd bcd;
    QByteArray bytes;
    QVariant value;
};

namespace {

LocateKey makeKey(TField* f, int col, StoreKind kind, const QVariant& v) {
    LocateKey k;
    k.field = f;
    k.col = col;
    k.kind = kind;
    k.value = v;
    if (isNullVariant(v)) {
        k.null = true;
        return k;
    }
    if (col < 0) {
        k.generic = true;
        return k;
    }
    bool ok = true;
    switch (kind) {
    case StoreKind::Text:
        k.text = v.toString();
        break;
    case StoreKind::Int32:
    case StoreKind::Int64:
        if (v.metaType().id() == QMetaType::QString) {
            k.iv = v.toString().trimmed().toLongLong(&ok);
        } else {
            k.iv = v.toLongLong(&ok);
        }
        break;
    case StoreKind::Bool:
        if (v.metaType().id() == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            k.iv = (s.startsWith(u'T', Qt::CaseInsensitive) || s.startsWith(u'Y', Qt::CaseInsensitive) ||
                    s == u'1')
                       ? 1
                       : 0;
        } else {
            k.iv = v.toBool() ? 1 : 0;
        }
        break;
    case StoreKind::Double:
        k.dv = v.toDouble(&ok);
        break;
    case StoreKind::Currency: {
        if (v.metaType() == QMetaType::fromType<Currency>())
            k.iv = v.value<Currency>().raw();
        else if (auto c = Currency::fromString(v.toString()))
            k.iv = c->raw();
        else
            ok = false;
        break;
    }
    case StoreKind::Bcd: {
        if (v.metaType() == QMetaType::fromType<TBcd>())
            k.bcd = v.value<TBcd>();
        else if (v.metaType() == QMetaType::fromType<Currency>())
            k.bcd = TBcd::fromCurrency(v.value<Currency>());
        else if (auto b = TBcd::fromString(v.toString()))
            k.bcd = *b;
        else
            ok = false;
        break;
    }
    case StoreKind::Date:
    case StoreKind::Time:
    case StoreKind::DateTime: {
        auto ms = variantToMs(v, kind);
        if (!ms)
            ok = false;
        else if (kind == StoreKind::Date)
            k.iv = *ms / dates::MsPerDay + 1;
        else
            k.iv = *ms;
        break;
    }
    case StoreKind::Bytes:
        k.bytes = v.toByteArray();
        break;
    default:
        k.generic = true;
        break;
    }
    if (!ok) k.generic = true;
    return k;
}

bool keyMatches(const RecordStore& st, const LocateKey& k, uint32_t slot, TLocateOptions opts) {
    const bool null = st.isNull(k.col, slot);
    if (k.null) return null;
    if (null) return false;
    switch (k.kind) {
    case StoreKind::Text: {
        const QStringView s = st.text(k.col, slot);
        const Qt::CaseSensitivity cs =
            opts.testFlag(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (opts.testFlag(loPartialKey)) return s.startsWith(k.text, cs);
        return s.compare(k.text, cs) == 0;
    }
    case StoreKind::Int32:
    case StoreKind::Bool:
    case StoreKind::Date:
    case StoreKind::Time:
        return st.i32(k.col, slot) == k.iv;
    case StoreKind::Int64:
    case StoreKind::DateTime:
        return st.i64(k.col, slot) == k.iv;
    case StoreKind::Currency:
        return st.moneyRaw(k.col, slot) == k.iv;
    case StoreKind::Double:
        return st.f64(k.col, slot) == k.dv;
    case StoreKind::Bcd:
        return st.bcd(k.col, slot).compare(k.bcd) == 0;
    case StoreKind::Bytes:
        return st.bytes(k.col, slot) == QByteArrayView(k.bytes);
    default:
        return false;
    }
}

bool allMatch(const RecordStore& st, const std::vector<LocateKey>& keys, uint32_t slot, TLocateOptions opts) {
    for (const LocateKey& k : keys) {
        if (!k.generic && !keyMatches(st, k, slot, opts)) return false;
    }
    return true;
}

// Key against a cell of a non-text kind (nulls handled by the caller).
int compareKeyToCell(const RecordStore& st, const LocateKey& k, uint32_t slot) {
    switch (k.kind) {
    case StoreKind::Int32:
    case StoreKind::Bool:
    case StoreKind::Date:
    case StoreKind::Time:
        return cmp3(k.iv, int64_t(st.i32(k.col, slot)));
    case StoreKind::Int64:
    case StoreKind::DateTime:
        return cmp3(k.iv, st.i64(k.col, slot));
    case StoreKind::Currency:
        return cmp3(k.iv, st.moneyRaw(k.col, slot));
    case StoreKind::Double:
        return compareDouble(k.dv, st.f64(k.col, slot));
    case StoreKind::Bcd:
        return k.bcd.compare(st.bcd(k.col, slot));
    default:
        return 0;
    }
}

int compareNulls(bool a, bool b) {
    return a && b ? 0 : (a ? -1 : 1);
}

} // namespace

// The records a cursor shows, ordered by the values of some fields (texts compared without
// regard to case, by character, not by collation: only equal values need to come together),
// then by record id. Kept up to date with the cursor's view, so searching it stays O(log n)
// while the data set is edited between searches.
class LookupIndex {
public:
    LookupIndex(const RecordStore& st, std::vector<int> cols, QString spec)
        : m_st(st), m_cols(std::move(cols)), m_spec(std::move(spec)) {}
    const QString& spec() const { return m_spec; }
    size_t memoryUsage() const { return m_rows.memoryUsage(); }

    void build(const RowList& view) {
        std::vector<uint32_t> rows = view.toVector();
        std::sort(rows.begin(), rows.end(), [this](uint32_t a, uint32_t b) { return compareRecs(a, b) < 0; });
        m_rows.assign(rows);
    }
    void add(uint32_t rec) {
        m_rows.insert(m_rows.partitionPoint([&](uint32_t r) { return compareRecs(r, rec) < 0; }), rec);
    }
    void remove(uint32_t rec) {
        const size_t p = m_rows.partitionPoint([&](uint32_t r) { return compareRecs(r, rec) < 0; });
        if (p < m_rows.size() && m_rows[p] == rec) m_rows.erase(p);
    }
    // Calls fn(rec) for every record whose fields equal the keys (by this index's comparison).
    template <class Fn> void forEachEqual(const std::vector<const LocateKey*>& keys, Fn fn) const {
        size_t p = m_rows.partitionPoint([&](uint32_t r) { return compareKeys(keys, r) > 0; });
        for (; p < m_rows.size() && compareKeys(keys, m_rows[p]) == 0; ++p)
            fn(m_rows[p]);
    }

private:
    int compareCell(int col, uint32_t a, uint32_t b) const {
        const bool na = m_st.isNull(col, a), nb = m_st.isNull(col, b);
        if (na || nb) return na && nb ? 0 : compareNulls(na, nb);
        switch (m_st.column(col).kind) {
        case StoreKind::Text:
            return m_st.text(col, a).compare(m_st.text(col, b), Qt::CaseInsensitive);
        case StoreKind::Int32:
        case StoreKind::Bool:
        case StoreKind::Date:
        case StoreKind::Time:
            return cmp3(m_st.i32(col, a), m_st.i32(col, b));
        case StoreKind::Int64:
        case StoreKind::DateTime:
            return cmp3(m_st.i64(col, a), m_st.i64(col, b));
        case StoreKind::Currency:
            return cmp3(m_st.moneyRaw(col, a), m_st.moneyRaw(col, b));
        case StoreKind::Double:
            return compareDouble(m_st.f64(col, a), m_st.f64(col, b));
        case StoreKind::Bcd:
            return m_st.bcd(col, a).compare(m_st.bcd(col, b));
        default:
            return 0;
        }
    }
    int compareRecs(uint32_t a, uint32_t b) const {
        const uint32_t sa = m_st.rec(a).cur, sb = m_st.rec(b).cur;
        for (int col : m_cols) {
            const int c = compareCell(col, sa, sb);
            if (c != 0) return c < 0 ? -1 : 1;
        }
        return cmp3(a, b);
    }
    int compareKeys(const std::vector<const LocateKey*>& keys, uint32_t rec) const {
        const uint32_t slot = m_st.rec(rec).cur;
        for (const LocateKey* k : keys) {
            const bool nr = m_st.isNull(k->col, slot);
            int c;
            if (k->null || nr)
                c = k->null && nr ? 0 : compareNulls(k->null, nr);
            else if (k->kind == StoreKind::Text)
                c = QStringView(k->text).compare(m_st.text(k->col, slot), Qt::CaseInsensitive);
            else
                c = compareKeyToCell(m_st, *k, slot);
            if (c != 0) return c < 0 ? -1 : 1;
        }
        return 0;
    }

    const RecordStore& m_st;
    std::vector<int> m_cols;
    QString m_spec;
    RowList m_rows;
};

} // namespace kvo::data

// ====================================================================== TFields

TField* TFields::FindField(const QString& name) const {
    for (TField* f : m_list) {
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f;
    }
    return nullptr;
}

TField* TFields::FieldByName(const QString& name) const {
    TField* f = FindField(name);
    if (!f) throw EDatabaseError(u"字段“%1”不存在"_s.arg(name));
    return f;
}

int TFields::IndexOf(const TField* f) const {
    auto it = std::find(m_list.begin(), m_list.end(), f);
    return it == m_list.end() ? -1 : int(it - m_list.begin());
}

// ====================================================================== construction

TClientDataSet::TClientDataSet(QObject* parent) : QObject(parent) {
    registerDecimalConverters();
    m_observer = std::make_unique<CursorObserver>(this);
}

TClientDataSet::~TClientDataSet() {
    m_destroying = true;
    const auto listeners = m_listeners;
    for (auto* l : listeners)
        l->DataSetDestroyed(this);
    // Details bound to this data set lose their master.
    for (TClientDataSet* d : std::vector<TClientDataSet*>(m_details)) {
        if (d->m_state != dsInactive) {
            d->discardEdit();
            d->unbindFields();
            if (d->m_level) d->m_level->removeObserver(d->m_observer.get());
            d->m_root.reset();
            d->m_level = nullptr;
            d->m_view.clear();
            d->m_state = dsInactive;
        }
        d->m_master = nullptr;
        d->m_dataSetField = nullptr;
    }
    m_details.clear();
    if (m_master) {
        auto& v = m_master->m_details;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        if (m_dataSetField && m_dataSetField->m_nested == this) m_dataSetField->m_nested = nullptr;
    }
    if (m_state != dsInactive) {
        discardEdit();
        if (m_level) m_level->removeObserver(m_observer.get());
    }
    // Fields go before the store.
    for (auto& f : m_ownedFields)
        f->m_dataSet = nullptr;
    m_fields.m_list.clear();
    m_ownedFields.clear();
}

void TClientDataSet::registerField(TField* f) {
    // Called from the field's constructor: throwing here makes the new expression fail and
    // free the field; nothing else may delete it.
    if (m_fields.FindField(f->FieldName()) && !f->FieldName().isEmpty())
        throw EDatabaseError(u"字段“%1”已存在"_s.arg(f->FieldName()));
    int column = -1;
    if (m_state != dsInactive && f->m_kind == fkData) {
        column = m_level->schema().indexOf(f->FieldName());
        if (column < 0) throw EDatabaseError(u"字段“%1”不存在"_s.arg(f->FieldName()));
        if (m_level->schema().fields[size_t(column)].store != storeKindFor(f->DataType()))
            throw EDatabaseError(u"字段“%1”的类型与数据不符"_s.arg(f->FieldName()));
    }
    m_ownedFields.emplace_back(f);
    m_fields.m_list.push_back(f);
    if (m_state != dsInactive) {
        // A field added to an open data set works at once.
        if (f->m_kind != fkData) {
            f->m_calcSlot = m_calcCount++;
            m_calcValues.resize(size_t(m_calcCount));
            m_calcSlot = NoSlot;
        } else {
            f->m_column = column;
        }
    }
}

void TClientDataSet::unregisterField(TField* f) {
    if (m_destroying) return;
    auto& l = m_fields.m_list;
    l.erase(std::remove(l.begin(), l.end(), f), l.end());
    for (auto& p : m_ownedFields) {
        if (p.get() == f) {
            p.release();
            break;
        }
    }
    m_ownedFields.erase(std::remove(m_ownedFields.begin(), m_ownedFields.end(), nullptr),
                        m_ownedFields.end());
}

TField* TClientDataSet::AddField(TFieldType type, const QString& name, int size, TFieldKind kind) {
    return CreateFieldOfType(this, type, name, size, kind);
}

// ====================================================================== open and close

namespace {

FieldDesc descFromDef(TFieldDef* d) {
    FieldDesc f;
    f.name = d->Name();
    f.type = d->DataType();
    f.store = storeKindFor(f.type);
    if (IsBcdType(f.type)) {
        f.size = d->Precision() > 0 ? d->Precision() : 19;
        f.scale = d->Size();
    } else if (f.type == ftGuid && d->Size() == 0) {
        f.size = 38;
    } else {
        f.size = d->Size();
    }
    if (f.type == ftAutoInc) {
        f.subType = u"Autoinc"_s;
        f.attrs |= attr::ReadOnly;
    }
    if (f.type == ftCurrency) f.subType = u"Money"_s;
    if (f.type == ftGuid) f.subType = u"Guid"_s;
    if (f.type == ftMemo) f.subType = u"Text"_s;
    if (f.type == ftWideMemo) f.subType = u"WideText"_s;
    if (f.type == ftGraphic) f.subType = u"Graphics"_s;
    if (f.type == ftFmtMemo) f.subType = u"Formatted"_s;
    if (f.type == ftBlob) f.subType = u"Binary"_s;
    if (f.type == ftFixedChar || f.type == ftFixedWideChar) f.subType = u"FixedChar"_s;
    if (d->Required()) f.attrs |= attr::Required;
    if (d->ReadOnly()) f.attrs |= attr::ReadOnly;
    if (d->Hidden()) f.attrs |= attr::Hidden;
    if (f.type == ftDataSet) {
        f.child = std::make_shared<Schema>();
        if (d->HasChildDefs()) {
            for (int i = 0; i < d->ChildDefs()->Count(); ++i)
                f.child->fields.push_back(descFromDef(d->ChildDefs()->Items(i)));
        }
    }
    if (f.type == ftUnknown || f.name.isEmpty()) throw EDatabaseError(u"字段定义不完整"_s);
    return f;
}

FieldDesc descFromField(TField* fld);

void fillSchemaFromFields(Schema& s, TClientDataSet* ds) {
    if (ds->FieldDefs()->Count() > 0) {
        for (int i = 0; i < ds->FieldDefs()->Count(); ++i)
            s.fields.push_back(descFromDef(ds->FieldDefs()->Items(i)));
        return;
    }
    for (TField* f : *ds->Fields()) {
        if (f->FieldKind() == fkData) s.fields.push_back(descFromField(f));
    }
}

FieldDesc descFromField(TField* fld) {
    TFieldDef def(fld->FieldName(), fld->DataType(), fld->Size(), fld->Required());
    if (auto* b = dynamic_cast<TBCDField*>(fld)) def.setPrecision(b->Precision());
    def.setReadOnly(fld->DataType() == ftAutoInc);
    FieldDesc f = descFromDef(&def);
    f.provFlags = int(fld->ProviderFlags().toInt());
    f.origin = fld->Origin();
    if (auto* nf = dynamic_cast<TDataSetField*>(fld)) {
        f.child = std::make_shared<Schema>();
        if (TClientDataSet* det = nf->DetailDataSet()) fillSchemaFromFields(*f.child, det);
    }
    return f;
}

} // namespace

void TClientDataSet::CreateDataSet() {
    if (m_master) throw EDatabaseError(u"嵌套数据集随主数据集创建"_s);
    Close();
    auto schema = std::make_shared<Schema>();
    fillSchemaFromFields(*schema, this);
    if (schema->fields.empty()) throw EDatabaseError(u"数据集没有字段定义"_s);
    for (size_t i = 0; i < schema->fields.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (schema->fields[i].name.compare(schema->fields[j].name, Qt::CaseInsensitive) == 0)
                throw EDatabaseError(u"字段“%1”重复"_s.arg(schema->fields[i].name));
        }
    }
    auto root = std::make_shared<RecordStore>(schema);
    openOn(root, root.get());
}

void TClientDataSet::Open() {
    if (m_state != dsInactive) return;
    if (m_master) {
        if (m_master->m_state == dsInactive) throw EDatabaseError(u"主数据集未打开"_s);
        const int c =
            m_master->m_level->schema().indexOf(m_dataSetField ? m_dataSetField->FieldName() : QString());
        if (c < 0 || !m_master->m_level->child(c)) throw EDatabaseError(u"嵌套字段不存在"_s);
        openOn(m_master->m_root, m_master->m_level->child(c));
        return;
    }
    throw EDatabaseError(u"数据集没有数据，请先设置数据或创建数据集"_s);
}

void TClientDataSet::openOn(std::shared_ptr<RecordStore> root, RecordStore* level) {
    if (m_state != dsInactive) Close();
    if (BeforeOpen) BeforeOpen(this);
    m_root = std::move(root);
    m_level = level;
    try {
        bindFields();
    } catch (...) {
        unbindFields();
        m_root.reset();
        m_level = nullptr;
        throw;
    }
    m_level->addObserver(m_observer.get());
    m_state = dsBrowse;
    m_calcSlot = NoSlot;
    // Order and filter that were set while closed.
    try {
        if (!m_indexName.isEmpty()) {
            TIndexDef* d = m_indexDefs.Find(m_indexName);
            applyIndexSpec(d->Fields(), d->DescFields(), d->CaseInsFields(),
                           d->Options().testFlag(ixDescending), d->Options().testFlag(ixCaseInsensitive));
        } else if (!m_indexFieldNames.isEmpty()) {
            applyIndexSpec(m_indexFieldNames, QString(), QString(), false, false);
        }
        if (!m_filterText.isEmpty()) {
            auto e = std::make_unique<expr::FilterExpression>(expr::FilterExpression::parse(m_filterText));
            SchemaResolver res(m_level->schema());
            e->bind(res);
            m_filterExpr = std::move(e);
        }
    } catch (...) {
        m_keys.clear();
        m_indexName.clear();
        m_indexFieldNames.clear();
        m_filterExpr.reset();
    }
    m_view.clear();
    m_pos = -1;
    rebuildView(false);
    // Nested detail sets open with their master.
    for (TClientDataSet* d : std::vector<TClientDataSet*>(m_details)) {
        if (d->m_state == dsInactive) {
            if (!d->m_dataSetField) {
                if (auto* nf = dynamic_cast<TDataSetField*>(FindField(d->m_dataSetFieldName));
                    nf && !nf->m_nested) {
                    d->m_dataSetField = nf;
                    nf->m_nested = d;
                }
            }
            if (d->m_dataSetField) d->Open();
        }
    }
    notifyState();
    notifyLayout();
    if (AfterOpen) AfterOpen(this);
    if (!m_view.empty()) doAfterScroll();
}

void TClientDataSet::bindFields() {
    const Schema& s = m_level->schema();
    bool persistentData = false;
    for (TField* f : m_fields)
        persistentData = persistentData || (f->m_kind == fkData && !f->m_default);
    if (persistentData) {
        for (TField* f : m_fields) {
            if (f->m_kind != fkData) continue;
            const int c = s.indexOf(f->FieldName());
            if (c < 0) throw EDatabaseError(u"字段“%1”不存在"_s.arg(f->FieldName()));
            if (s.fields[size_t(c)].store != storeKindFor(f->DataType()))
                throw EDatabaseError(u"字段“%1”的类型与数据不符"_s.arg(f->FieldName()));
            f->m_column = c;
        }
    } else {
        // Default fields, in the data's order, ahead of persistent calculated fields.
        std::vector<TField*> created;
        for (size_t c = 0; c < s.fields.size(); ++c) {
            const FieldDesc& d = s.fields[c];
            const int size = IsBcdType(d.type) ? d.scale : d.size;
            TField* f = CreateFieldOfType(this, d.type, d.name, size, fkData);
            f->m_default = true;
            f->m_column = int(c);
            if (auto* b = dynamic_cast<TBCDField*>(f)) b->setPrecision(d.size);
            f->setRequired(d.attrs & attr::Required);
            f->setReadOnly(d.attrs & attr::ReadOnly);
            f->setVisible(!(d.attrs & attr::Hidden) && !(d.provFlags & pfHidden));
            f->setProviderFlags(TProviderFlags(d.provFlags & 0xF));
            f->setOrigin(d.origin);
            created.push_back(f);
        }
        // Move the created fields to the front.
        auto& l = m_fields.m_list;
        std::vector<TField*> rest;
        for (TField* f : l) {
            if (std::find(created.begin(), created.end(), f) == created.end()) rest.push_back(f);
        }
        l = created;
        l.insert(l.end(), rest.begin(), rest.end());
    }
    m_calcCount = 0;
    for (TField* f : m_fields) {
        if (f->m_kind != fkData) f->m_calcSlot = m_calcCount++;
    }
    m_calcValues.assign(size_t(m_calcCount), QVariant());
    // The structure as opened.
    if (m_fieldDefs.Count() == 0 || persistentData == false) {
        m_fieldDefs.Clear();
        std::function<void(const Schema&, TFieldDefs*)> fill = [&](const Schema& sc, TFieldDefs* defs) {
            for (const FieldDesc& d : sc.fields) {
                TFieldDef* fd =
                    defs->Add(d.name, d.type, IsBcdType(d.type) ? d.scale : d.size, d.attrs & attr::Required);
                if (IsBcdType(d.type)) fd->setPrecision(d.size);
                fd->setReadOnly(d.attrs & attr::ReadOnly);
                fd->setHidden(d.attrs & attr::Hidden);
                if (d.child) fill(*d.child, fd->ChildDefs());
            }
        };
        fill(s, &m_fieldDefs);
    }
}

void TClientDataSet::unbindFields() {
    std::vector<TField*> drop;
    for (TField* f : m_fields) {
        f->m_column = -1;
        f->m_calcSlot = -1;
        if (f->m_default) drop.push_back(f);
    }
    for (TField* f : drop)
        delete f; // unregisters itself
    m_calcValues.clear();
    m_calcCount = 0;
}

void TClientDataSet::Close() {
    if (m_state == dsInactive) return;
    if (BeforeClose) BeforeClose(this);
    for (TClientDataSet* d : std::vector<TClientDataSet*>(m_details))
        d->Close();
    discardEdit();
    m_level->removeObserver(m_observer.get());
    unbindFields();
    m_view.clear();
    dropLookupIndex();
    m_pos = -1;
    m_bof = m_eof = true;
    m_keys.clear();
    m_filterExpr.reset();
    m_state = dsInactive;
    m_level = nullptr;
    m_root.reset();
    m_calcSlot = NoSlot;
    notifyState();
    notifyLayout();
    if (AfterClose) AfterClose(this);
}

void TClientDataSet::EmptyDataSet() {
    checkActive();
    if (m_state == dsEdit || m_state == dsInsert) Cancel();
    if (m_master) {
        while (!m_view.empty()) {
            setCurrentPos(0);
            Delete();
        }
        return;
    }
    m_level->clear();
}

void TClientDataSet::checkActive() const {
    if (m_state == dsInactive) throw EDatabaseError(u"数据集“%1”未打开"_s.arg(objectName()));
}

void TClientDataSet::checkEditing() const {
    if (m_state != dsEdit && m_state != dsInsert && !m_calculating)
        throw EDatabaseError(u"数据集“%1”不在编辑或插入状态"_s.arg(objectName()));
}

void TClientDataSet::setState(TDataSetState s) {
    if (m_state == s) return;
    m_state = s;
    notifyState();
}

// ====================================================================== packets

void TClientDataSet::prepareForWrite() const {
    // Provider flags and origins set on the fields travel in the packet.
    for (TField* f : m_fields) {
        if (f->m_kind != fkData || f->m_column < 0) continue;
        FieldDesc& d = m_level->schema().fields[size_t(f->m_column)];
        d.provFlags = int(f->ProviderFlags().toInt()) | (d.provFlags & pfHidden);
        d.origin = f->Origin();
    }
    for (TClientDataSet* det : m_details) {
        if (det->m_state != dsInactive) det->prepareForWrite();
    }
}

QByteArray TClientDataSet::Data() const {
    if (m_state == dsInactive) return QByteArray();
    if (m_master) throw EDatabaseError(u"嵌套数据集的数据随主数据集提供"_s);
    prepareForWrite();
    return encodeBinaryPacket(*m_root, EncodeOptions{});
}

void TClientDataSet::setData(const QByteArray& packet) {
    if (m_master) throw EDatabaseError(u"嵌套数据集的数据随主数据集提供"_s);
    if (packet.isEmpty()) {
        Close();
        return;
    }
    std::shared_ptr<RecordStore> root;
    if (looksLikeBinaryPacket(packet))
        root = decodeBinaryPacket(packet);
    else if (looksLikeXmlPacket(packet))
        root = decodeXmlPacket(packet);
    else
        badPacket(u"既不是二进制数据包也不是 XML 数据包"_s);
    openOn(root, root.get());
}

QByteArray TClientDataSet::Delta() const {
    checkActive();
    if (m_master) throw EDatabaseError(u"嵌套数据集的变更随主数据集提供"_s);
    prepareForWrite();
    EncodeOptions o;
    o.kind = PacketKind::Delta;
    return encodeBinaryPacket(*m_root, o);
}

std::unique_ptr<TClientDataSet> TClientDataSet::DeltaDataSet() const {
    auto d = std::make_unique<TClientDataSet>();
    d->setData(Delta());
    return d;
}

QByteArray TClientDataSet::SaveToBytes(TDataPacketFormat format) const {
    checkActive();
    if (m_master) throw EDatabaseError(u"嵌套数据集的数据随主数据集提供"_s);
    prepareForWrite();
    if (format == dfBinary) return encodeBinaryPacket(*m_root, EncodeOptions{});
    return encodeXmlPacket(*m_root, EncodeOptions{});
}

void TClientDataSet::LoadFromBytes(const QByteArray& bytes) {
    if (looksLikeZlib(bytes))
        setData(inflatePacket(bytes));
    else
        setData(bytes);
}

void TClientDataSet::SaveToFile(const QString& fileName, TDataPacketFormat format) const {
    const QByteArray bytes = SaveToBytes(format);
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw EDatabaseError(u"无法写入文件“%1”"_s.arg(fileName));
}

void TClientDataSet::LoadFromFile(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) throw EDatabaseError(u"无法读取文件“%1”"_s.arg(fileName));
    LoadFromBytes(f.readAll());
}

QByteArray TClientDataSet::CursorPacket(bool withBlobs) const {
    checkActive();
    prepareForWrite();
    EncodeOptions o;
    o.blobsOnDemand = !withBlobs;
    o.topRecords = &m_view;
    o.withChangeLog = false;
    return encodeBinaryPacket(*m_level, o);
}

// ====================================================================== view

uint32_t TClientDataSet::viewGroup() const {
    if (!m_master) return 0;
    if (m_master->m_state == dsInsert) return m_master->m_editRec;
    return m_master->currentRec();
}

uint32_t TClientDataSet::currentRec() const {
    if (m_pos < 0 || m_pos >= int(m_view.size())) return NoRec;
    return m_view[size_t(m_pos)];
}

bool TClientDataSet::acceptSlot(uint32_t rec, uint32_t slot) const {
    if (!m_filtered) return true;
    if (m_filterExpr && !m_filterExpr->isEmpty()) {
        if (!m_filterExpr->matches(SlotRow(*m_level, slot), m_filterOptions.testFlag(foCaseInsensitive)))
            return false;
    }
    if (OnFilterRecord) {
        const ActiveRow saved = m_readOverride;
        const bool had = m_hasReadOverride;
        m_readOverride = {rec, slot};
        m_hasReadOverride = true;
        bool accept = true;
        try {
            OnFilterRecord(const_cast<TClientDataSet*>(this), accept);
        } catch (...) {
            m_readOverride = saved;
            m_hasReadOverride = had;
            throw;
        }
        m_readOverride = saved;
        m_hasReadOverride = had;
        return accept;
    }
    return true;
}

bool TClientDataSet::acceptRecord(uint32_t rec) const {
    return acceptSlot(rec, m_level->rec(rec).cur);
}

int TClientDataSet::compareRecords(uint32_t a, uint32_t b) const {
    if (a == b) return 0;
    const RecInfo& ra = m_level->rec(a);
    const RecInfo& rb = m_level->rec(b);
    for (const IndexKey& k : m_keys) {
        const bool na = m_level->isNull(k.col, ra.cur), nb = m_level->isNull(k.col, rb.cur);
        int c;
        if (na || nb)
            c = na && nb ? 0 : (na ? -1 : 1);
        else
            c = compareCells(*m_level, k, ra.cur, rb.cur);
        if (c != 0) return k.desc ? -c : c;
    }
    if (ra.order != rb.order) return ra.order < rb.order ? -1 : 1;
    return a < b ? -1 : 1;
}

int TClientDataSet::insertPosition(uint32_t rec) const {
    if (m_view.empty()) return 0;
    if (compareRecords(m_view.back(), rec) < 0) return int(m_view.size());
    return int(m_view.partitionPoint([this, rec](uint32_t a) { return compareRecords(a, rec) < 0; }));
}

int TClientDataSet::findInView(uint32_t rec) const {
    // The current row is asked for most (posts and deletes through this cursor).
    if (m_pos >= 0 && size_t(m_pos) < m_view.size() && m_view[size_t(m_pos)] == rec) return m_pos;
    const size_t p = m_view.partitionPoint([this, rec](uint32_t a) { return compareRecords(a, rec) < 0; });
    if (p < m_view.size() && m_view[p] == rec) return int(p);
    return -1;
}

namespace {

// Sort codes of one index field over the rows being sorted: numbers as they compare, texts as
// the rank of their collation key among the distinct texts (so the keys live only while ranking).
struct SortColumn {
    IndexKey k;
    std::vector<int64_t> code;
    std::vector<TBcd> bcd;
    std::vector<double> dbl;
    std::vector<uint8_t> null;
    enum class Cmp : uint8_t { Code, Bcd, Double } cmp = Cmp::Code;
};

// The collation keys of the texts. Each key costs the collator about a microsecond, so the keys
// of many distinct texts (a list of 100,000 product names) are made on a few threads at once:
// the collator is only read, and each thread writes its own stretch of the result.
constexpr size_t KPerThread = 8192;

// Up to four threads for work over n items, at least KPerThread items each.
size_t threadsFor(size_t n) {
    return std::min<size_t>({n / KPerThread, 4, std::max(1u, std::thread::hardware_concurrency())});
}

// Sorts on a few threads at once when there are many items: stretches sorted apart, then merged.
template <class Less> void parallelSort(std::vector<uint32_t>& items, Less less) {
    const size_t threads = threadsFor(items.size());
    if (threads < 2) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    std::vector<size_t> bounds;
    for (size_t t = 0; t <= threads; ++t)
        bounds.push_back(items.size() * t / threads);
    std::vector<std::thread> workers;
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back([&, t] {
            std::sort(items.begin() + long(bounds[t]), items.begin() + long(bounds[t + 1]), less);
        });
    std::sort(items.begin(), items.begin() + long(bounds[1]), less);
    for (std::thread& w : workers)
        w.join();
    for (size_t t = 2; t <= threads; ++t)
        std::inplace_merge(items.begin(), items.begin() + long(bounds[t - 1]),
                           items.begin() + long(bounds[t]), less);
}

std::vector<TextSortKey> textSortKeys(const std::vector<QStringView>& texts, bool caseInsensitive) {
    std::vector<TextSortKey> keys(texts.size());
    const auto make = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            keys[i] = textSortKey(texts[i], caseInsensitive);
    };
    const size_t threads = threadsFor(texts.size());
    if (threads < 2) {
        make(0, texts.size());
        return keys;
    }
    (void)textSortKey(QStringView(), caseInsensitive); // the collator is made before the threads start
    std::vector<std::thread> workers;
    const size_t share = (texts.size() + threads - 1) / threads;
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back(make, t * share, std::min(texts.size(), (t + 1) * share));
    make(0, share);
    for (std::thread& w : workers)
        w.join();
    return keys;
}

void rankTexts(const RecordStore& st, SortColumn& c, const std::vector<uint32_t>& slots) {
    const size_t n = slots.size();
    // Distinct texts first: a column of brands or colours needs a handful of keys.
    QHash<QStringView, uint32_t> distinct;
    std::vector<QStringView> texts;
    std::vector<uint32_t> idOf(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (c.null[i]) continue;
        const QStringView t = st.text(c.k.col, slots[i]);
        auto it = distinct.constFind(t);
        if (it == distinct.cend()) {
            it = distinct.insert(t, uint32_t(texts.size()));
            texts.push_back(t);
        }
        idOf[i] = *it;
    }
    const std::vector<TextSortKey> keys = textSortKeys(texts, c.k.ci);
    std::vector<uint32_t> byKey(texts.size());
    for (uint32_t i = 0; i < byKey.size(); ++i)
        byKey[i] = i;
    parallelSort(byKey, [&](uint32_t a, uint32_t b) { return compareSortKeys(keys[a], keys[b]) < 0; });
    // Equal keys share a rank.
    std::vector<int64_t> rank(texts.size());
    int64_t r = 0;
    for (size_t i = 0; i < byKey.size(); ++i) {
        if (i > 0 && compareSortKeys(keys[byKey[i - 1]], keys[byKey[i]]) != 0) ++r;
        rank[byKey[i]] = r;
    }
    for (size_t i = 0; i < n; ++i)
        c.code[i] = c.null[i] ? 0 : rank[idOf[i]];
}

// Sort codes of one index field for the rows at `slots` (see SortColumn).
void fillSortColumn(const RecordStore& st, SortColumn& c, const std::vector<uint32_t>& slots) {
    const size_t n = slots.size();
    c.null.resize(n);
    for (size_t i = 0; i < n; ++i)
        c.null[i] = st.isNull(c.k.col, slots[i]) ? 1 : 0;
    const StoreKind kind = c.k.kind;
    if (kind == StoreKind::Bcd) {
        c.cmp = SortColumn::Cmp::Bcd;
        c.bcd.resize(n);
        for (size_t i = 0; i < n; ++i)
            if (!c.null[i]) c.bcd[i] = st.bcd(c.k.col, slots[i]);
        return;
    }
    if (kind == StoreKind::Double ||
        (kind == StoreKind::Currency && !st.column(c.k.col).moneyExact.empty())) {
        c.cmp = SortColumn::Cmp::Double;
        c.dbl.resize(n);
        for (size_t i = 0; i < n; ++i) {
            if (c.null[i]) continue;
            c.dbl[i] = kind == StoreKind::Double ? st.f64(c.k.col, slots[i]) : st.money(c.k.col, slots[i]);
        }
        return;
    }
    c.code.resize(n);
    if (kind == StoreKind::Text) {
        rankTexts(st, c, slots);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        if (c.null[i]) continue;
        const uint32_t s = slots[i];
        switch (kind) {
        case StoreKind::Int32:
        case StoreKind::Bool:
        case StoreKind::Date:
        case StoreKind::Time:
            c.code[i] = st.i32(c.k.col, s);
            break;
        case StoreKind::Currency:
            c.code[i] = st.moneyRaw(c.k.col, s);
            break;
        default:
            c.code[i] = st.i64(c.k.col, s);
            break;
        }
    }
}

// The order of two rows by one index field (its direction applied); a and b index the rows the
// column was filled for.
int compareSortCodes(const SortColumn& c, uint32_t a, uint32_t b) {
    const bool na = c.null[a], nb = c.null[b];
    int r;
    if (na || nb) {
        r = na && nb ? 0 : (na ? -1 : 1);
    } else {
        switch (c.cmp) {
        case SortColumn::Cmp::Code:
            r = cmp3(c.code[a], c.code[b]);
            break;
        case SortColumn::Cmp::Double:
            r = compareDouble(c.dbl[a], c.dbl[b]);
            break;
        default:
            r = c.bcd[a].compare(c.bcd[b]);
            break;
        }
    }
    return c.k.desc ? -r : r;
}

} // namespace

void TClientDataSet::sortView(std::vector<uint32_t>& rows) const {
    if (m_keys.empty()) {
        std::sort(rows.begin(), rows.end(), [this](uint32_t a, uint32_t b) {
            const auto& ra = m_level->rec(a);
            const auto& rb = m_level->rec(b);
            return ra.order != rb.order ? ra.order < rb.order : a < b;
        });
        return;
    }
    // Gather the keys into flat arrays, then sort positions: no lookups through the store
    // while comparing.
    const size_t n = rows.size();
    std::vector<uint32_t> slots(n);
    std::vector<int64_t> order(n);
    for (size_t i = 0; i < n; ++i) {
        const RecInfo& ri = m_level->rec(rows[i]);
        slots[i] = ri.cur;
        order[i] = ri.order;
    }
    // The first field for every row; the later ones only for the rows it leaves tied (two text
    // fields of a large set: the second field's collation keys are made for a few rows, not all).
    std::vector<uint32_t> idx(n);
    for (size_t i = 0; i < n; ++i)
        idx[i] = uint32_t(i);
    auto tail = [&](uint32_t a, uint32_t b) { // natural order
        if (order[a] != order[b]) return order[a] < order[b];
        return rows[a] < rows[b];
    };
    SortColumn first;
    first.k = m_keys[0];
    fillSortColumn(*m_level, first, slots);
    if (m_keys.size() == 1) {
        std::sort(idx.begin(), idx.end(), [&](uint32_t a, uint32_t b) {
            const int r = compareSortCodes(first, a, b);
            return r != 0 ? r < 0 : tail(a, b);
        });
    } else {
        std::sort(idx.begin(), idx.end(),
                  [&](uint32_t a, uint32_t b) { return compareSortCodes(first, a, b) < 0; });
        // Runs of rows the first field leaves tied, and those rows' slots.
        std::vector<std::pair<size_t, size_t>> runs;
        std::vector<uint32_t> tiedSlots;
        std::vector<uint32_t> sub(n, 0); // row -> its place among the tied rows
        for (size_t a = 0; a < n;) {
            size_t b = a + 1;
            while (b < n && compareSortCodes(first, idx[a], idx[b]) == 0)
                ++b;
            if (b - a > 1) {
                runs.push_back({a, b});
                for (size_t i = a; i < b; ++i) {
                    sub[idx[i]] = uint32_t(tiedSlots.size());
                    tiedSlots.push_back(slots[idx[i]]);
                }
            }
            a = b;
        }
        std::vector<SortColumn> rest(m_keys.size() - 1);
        for (size_t k = 0; k < rest.size() && !runs.empty(); ++k) {
            rest[k].k = m_keys[k + 1];
            fillSortColumn(*m_level, rest[k], tiedSlots);
        }
        for (const auto& [a, b] : runs) {
            std::sort(idx.begin() + ptrdiff_t(a), idx.begin() + ptrdiff_t(b), [&](uint32_t x, uint32_t y) {
                for (const SortColumn& c : rest) {
                    const int r = compareSortCodes(c, sub[x], sub[y]);
                    if (r != 0) return r < 0;
                }
                return tail(x, y);
            });
        }
    }
    std::vector<uint32_t> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = rows[idx[i]];
    rows.swap(sorted);
}

void TClientDataSet::rebuildView(bool keepPosition) {
    const uint32_t cur = keepPosition ? currentRec() : NoRec;
    dropLookupIndex();
    std::vector<uint32_t> rows;
    const uint32_t g = viewGroup();
    if (m_level && g != NoRec) {
        const RowList& natural = m_level->group(g);
        rows.reserve(natural.size());
        if (!m_filtered) {
            natural.forEach([&](uint32_t r) { rows.push_back(r); });
        } else {
            natural.forEach([&](uint32_t r) {
                if (acceptRecord(r)) rows.push_back(r);
            });
        }
        if (!m_keys.empty()) sortView(rows);
    }
    m_view.assign(rows);
    m_pos = -1;
    int pos = -1;
    if (cur != NoRec && m_level && cur < m_level->recordCount() && m_level->rec(cur).live)
        pos = findInView(cur);
    if (pos < 0) pos = m_view.empty() ? -1 : 0;
    m_pos = pos;
    m_bof = m_pos <= 0;
    m_eof = m_view.empty();
    m_calcSlot = NoSlot;
    notifyLayout();
    syncDetails();
}

void TClientDataSet::Refresh() {
    checkActive();
    CheckBrowseMode();
    rebuildView(true);
    notifyScrolled();
}

// ====================================================================== cursor

int TClientDataSet::RecordCount() const {
    return m_state == dsInactive ? 0 : int(m_view.size());
}

int TClientDataSet::RecNo() const {
    // A record being inserted has no number yet (wherever it shows).
    if (m_state == dsInsert) return -1;
    return m_pos < 0 ? -1 : m_pos + 1;
}

void TClientDataSet::setRecNo(int recNo) {
    checkActive();
    CheckBrowseMode();
    if (m_view.empty()) return;
    const int target = std::clamp(recNo - 1, 0, int(m_view.size()) - 1);
    if (target == m_pos) return;
    doBeforeScroll();
    setCurrentPos(target);
    m_bof = m_eof = false;
    afterMove();
    doAfterScroll();
}

void TClientDataSet::setCurrentPos(int pos) {
    m_pos = m_view.empty() ? -1 : std::clamp(pos, 0, int(m_view.size()) - 1);
    m_calcSlot = NoSlot;
}

void TClientDataSet::afterMove() {
    syncDetails();
    notifyScrolled();
}

void TClientDataSet::doBeforeScroll() {
    if (BeforeScroll) BeforeScroll(this);
}

void TClientDataSet::doAfterScroll() {
    if (AfterScroll) AfterScroll(this);
}

void TClientDataSet::First() {
    checkActive();
    CheckBrowseMode();
    doBeforeScroll();
    setCurrentPos(0);
    m_bof = true;
    m_eof = m_view.empty();
    afterMove();
    doAfterScroll();
}

void TClientDataSet::Last() {
    checkActive();
    CheckBrowseMode();
    doBeforeScroll();
    setCurrentPos(int(m_view.size()) - 1);
    m_eof = true;
    m_bof = m_view.empty();
    afterMove();
    doAfterScroll();
}

void TClientDataSet::Next() {
    MoveBy(1);
}
void TClientDataSet::Prior() {
    MoveBy(-1);
}

int TClientDataSet::MoveBy(int distance) {
    checkActive();
    CheckBrowseMode();
    if (distance == 0 && !m_view.empty()) return 0;
    doBeforeScroll();
    const int n = int(m_view.size());
    int moved = 0;
    if (n == 0) {
        m_bof = m_eof = true;
    } else {
        const int target = m_pos + distance;
        if (distance > 0) {
            if (target > n - 1) {
                moved = n - 1 - m_pos;
                m_eof = true;
                setCurrentPos(n - 1);
            } else {
                moved = distance;
                m_eof = false;
                setCurrentPos(target);
            }
            m_bof = false;
        } else {
            if (target < 0) {
                moved = -m_pos;
                m_bof = true;
                setCurrentPos(0);
            } else {
                moved = distance;
                m_bof = false;
                setCurrentPos(target);
            }
            m_eof = false;
        }
        if (moved == distance) prefetchAhead(distance);
    }
    afterMove();
    doAfterScroll();
    return moved;
}

void TClientDataSet::prefetchAhead(int distance) const {
    // A walk over a large set (an edit or a delete on every row, an export) moves by the same
    // distance again. In index order the rows it reaches are far apart in memory, and a miss
    // takes longer than the work on a row: the info of the rows of the next batches is read now,
    // several at a time so that their misses overlap, and (once at hand) the cells an edit of
    // those rows reads. Small sets are in the cache anyway.
    constexpr size_t Large = size_t(1) << 16;
    constexpr int64_t Batch = 16;
    if (m_view.size() < Large || distance == 0) return;
    const int64_t n = int64_t(m_view.size());
    // A walk that deletes the row it reaches finds the next one a row further on.
    const int64_t step = int64_t(distance) + (m_walkDeletes ? (distance > 0 ? 1 : 0) : 0);
    const int64_t pos = m_pos;
    const bool onTheWay = step == m_aheadStep && pos != m_aheadNext &&
                          (step > 0 ? pos > m_aheadNext - Batch * step && pos < m_aheadNext
                                    : pos < m_aheadNext - Batch * step && pos > m_aheadNext);
    if (onTheWay) return;
    const bool fresh = !(step == m_aheadStep && pos == m_aheadNext);
    auto inView = [n](int64_t p) { return p >= 0 && p < n; };
    // Rows [1, Batch] ahead: their info was read by the last batch (a fresh walk reads it now).
    // Rows (Batch, 2 Batch]: their info now.
    for (int64_t k = fresh ? 1 : Batch + 1; k <= 2 * Batch; ++k) {
        const int64_t p = pos + k * step;
        if (!inView(p)) break;
        m_level->touchRecord(m_view[size_t(p)]);
    }
    if (m_walkEdits) {
        for (int64_t k = 1; k <= Batch; ++k) {
            const int64_t p = pos + k * step;
            if (!inView(p)) break;
            m_level->touchEdit(m_level->rec(m_view[size_t(p)]).cur, m_lastEditSlot);
        }
    }
    m_aheadStep = step;
    m_aheadNext = pos + Batch * step;
}

// ====================================================================== editing

void TClientDataSet::CheckBrowseMode() {
    checkActive();
    // Detail rows being edited are settled before the master moves or posts.
    for (TClientDataSet* d : std::vector<TClientDataSet*>(m_details)) {
        if (d->m_state == dsEdit || d->m_state == dsInsert) d->CheckBrowseMode();
    }
    if (m_state == dsEdit || m_state == dsInsert) {
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void TClientDataSet::Append() {
    beginInsert(true);
}
void TClientDataSet::Insert() {
    beginInsert(false);
}

void TClientDataSet::beginInsert(bool append) {
    checkActive();
    if (m_readOnly) throw EDatabaseError(u"数据集“%1”为只读，不能修改"_s.arg(objectName()));
    CheckBrowseMode();
    uint32_t group = 0;
    if (m_master) {
        group = viewGroup();
        if (group == NoRec) throw EDatabaseError(u"主数据集没有当前记录，不能添加明细"_s);
    }
    if (BeforeInsert) BeforeInsert(this);
    doBeforeScroll();
    m_editSlot = m_level->allocSlot();
    m_editRec = m_level->reserveRecord(group);
    m_insertPos = append ? int(m_view.size()) : std::max(m_pos, 0);
    m_modified = false;
    m_state = dsInsert;
    m_calcSlot = NoSlot;
    for (TField* f : m_fields) {
        if (f->m_kind == fkData && f->DataType() == ftAutoInc) f->storeVariant(m_level->takeAutoInc());
    }
    notifyRowsInserted(m_insertPos, 1);
    notifyState();
    syncDetails();
    if (OnNewRecord) {
        try {
            OnNewRecord(this);
        } catch (...) {
            discardEdit();
            m_state = dsBrowse;
            notifyState();
            throw;
        }
    }
    m_modified = false;
    if (AfterInsert) AfterInsert(this);
    doAfterScroll();
}

void TClientDataSet::Edit() {
    checkActive();
    if (m_state == dsEdit || m_state == dsInsert) return;
    if (m_view.empty() || m_pos < 0) {
        Append();
        return;
    }
    if (m_readOnly) throw EDatabaseError(u"数据集“%1”为只读，不能修改"_s.arg(objectName()));
    if (BeforeEdit) BeforeEdit(this);
    m_editRec = currentRec();
    m_editSlot = m_level->editSlot(m_level->rec(m_editRec).cur);
    m_modified = false;
    m_state = dsEdit;
    m_calcSlot = NoSlot;
    notifyState();
    if (AfterEdit) AfterEdit(this);
}

void TClientDataSet::checkRequired() {
    for (TField* f : m_fields) {
        if (f->m_kind == fkData && f->Required() && f->DataType() != ftAutoInc &&
            f->DataType() != ftDataSet && f->IsNull())
            throw EDatabaseError(u"字段“%1”必须有值"_s.arg(f->DisplayLabel()));
    }
}

void TClientDataSet::Post() {
    checkActive();
    if (m_state != dsEdit && m_state != dsInsert) return;
    for (TClientDataSet* d : std::vector<TClientDataSet*>(m_details)) {
        if (d->m_state == dsEdit || d->m_state == dsInsert) d->Post();
    }
    if (BeforePost) BeforePost(this);
    checkRequired();
    finishPost();
    if (AfterPost) AfterPost(this);
}

void TClientDataSet::finishPost() {
    const bool inserting = m_state == dsInsert;
    const uint32_t rec = m_editRec;
    const uint32_t slot = m_editSlot;
    m_posting = true;
    try {
        if (inserting) {
            uint32_t before = NoRec;
            if (m_keys.empty() && m_insertPos >= 0 && m_insertPos < int(m_view.size()))
                before = m_view[size_t(m_insertPos)];
            m_level->postInsert(slot, viewGroup(), before, rec);
        } else {
            bool same = true;
            const uint32_t cur = m_level->rec(rec).cur;
            for (int c = 0; c < m_level->columnCount() && same; ++c)
                same = m_level->cellEquals(c, cur, slot);
            if (same)
                m_level->freeSlot(slot);
            else
                m_level->postModify(rec, slot);
            m_walkEdits = true;
            m_walkDeletes = false;
            m_lastEditSlot = same ? NoSlot : slot;
        }
    } catch (...) {
        m_posting = false;
        throw;
    }
    m_posting = false;
    m_editSlot = NoSlot;
    m_editRec = NoRec;
    m_insertPos = -1;
    m_modified = false;
    m_state = dsBrowse;
    m_calcSlot = NoSlot;
    m_eof = m_bof = m_view.empty();
    if (m_master && (m_master->m_state == dsEdit || m_master->m_state == dsInsert))
        m_master->m_modified = true;
    notifyState();
    syncDetails();
}

void TClientDataSet::discardEdit() {
    if (m_state != dsEdit && m_state != dsInsert) return;
    for (TClientDataSet* d : std::vector<TClientDataSet*>(m_details))
        d->discardEdit();
    const bool inserting = m_state == dsInsert;
    if (m_editSlot != NoSlot) m_level->freeSlot(m_editSlot);
    if (inserting) {
        m_level->releaseRecord(m_editRec);
        const int row = m_insertPos;
        m_insertPos = -1;
        m_state = dsBrowse;
        notifyRowsRemoved(row, 1);
    }
    m_editSlot = NoSlot;
    m_editRec = NoRec;
    m_modified = false;
    m_state = dsBrowse;
    m_calcSlot = NoSlot;
    if (inserting) syncDetails();
}

void TClientDataSet::Cancel() {
    checkActive();
    if (m_state != dsEdit && m_state != dsInsert) return;
    for (TClientDataSet* d : std::vector<TClientDataSet*>(m_details)) {
        if (d->m_state == dsEdit || d->m_state == dsInsert) d->Cancel();
    }
    if (BeforeCancel) BeforeCancel(this);
    const bool wasEdit = m_state == dsEdit;
    discardEdit();
    notifyState();
    notifyRecordChanged(nullptr);
    if (wasEdit && m_pos >= 0) notifyRowChanged(m_pos); // the row shows its posted values again
    if (AfterCancel) AfterCancel(this);
}

void TClientDataSet::Delete() {
    checkActive();
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (m_view.empty() || m_pos < 0) throw EDatabaseError(u"数据集“%1”为空，不能删除"_s.arg(objectName()));
    if (m_readOnly) throw EDatabaseError(u"数据集“%1”为只读，不能修改"_s.arg(objectName()));
    for (TClientDataSet* d : std::vector<TClientDataSet*>(m_details)) {
        if (d->m_state == dsEdit || d->m_state == dsInsert) d->discardEdit();
    }
    if (BeforeDelete) BeforeDelete(this);
    doBeforeScroll();
    const uint32_t rec = currentRec();
    if (m_state == dsEdit) discardEdit();
    m_walkEdits = false;
    m_walkDeletes = true;
    m_level->deleteRecord(rec);
    m_state = dsBrowse;
    m_calcSlot = NoSlot;
    if (m_master && (m_master->m_state == dsEdit || m_master->m_state == dsInsert))
        m_master->m_modified = true;
    notifyState();
    if (AfterDelete) AfterDelete(this);
    doAfterScroll();
}

void TClientDataSet::fieldChanged(TField* f) {
    m_modified = true;
    if (AutoCalcFields) m_calcSlot = NoSlot;
    if (f->OnChange) f->OnChange(f);
    notifyRecordChanged(f);
    const int row = CurrentDisplayRow();
    if (row >= 0) notifyRowChanged(row);
}

// ====================================================================== reading

TClientDataSet::ActiveRow TClientDataSet::activeRow() const {
    if (m_hasReadOverride) return m_readOverride;
    if (m_state == dsEdit || m_state == dsInsert) return {m_editRec, m_editSlot};
    if (m_state == dsInactive || m_pos < 0 || m_pos >= int(m_view.size())) return {};
    const uint32_t r = m_view[size_t(m_pos)];
    return {r, m_level->rec(r).cur};
}

void TClientDataSet::calcFieldsFor(uint32_t rec, uint32_t slot) const {
    m_calcValues.assign(size_t(m_calcCount), QVariant());
    m_calcSlot = slot;
    m_calcGeneration = m_level->generation();
    if (m_calculating) return;
    const ActiveRow saved = m_readOverride;
    const bool had = m_hasReadOverride;
    m_readOverride = {rec, slot};
    m_hasReadOverride = true;
    m_calculating = true;
    struct Restore {
        const TClientDataSet* ds;
        ActiveRow saved;
        bool had;
        ~Restore() {
            ds->m_readOverride = saved;
            ds->m_hasReadOverride = had;
            ds->m_calculating = false;
        }
    } restore{this, saved, had};
    for (TField* f : m_fields) {
        if (f->m_kind != fkLookup || !f->m_lookupDataSet) continue;
        QVariantList keys;
        for (const QString& k : splitNames(f->m_keyFields)) {
            TField* kf = FindField(k);
            keys << (kf ? kf->AsVariant() : QVariant());
        }
        const QVariant key = keys.size() == 1 ? keys.first() : QVariant(keys);
        m_calcValues[size_t(f->m_calcSlot)] =
            f->m_lookupDataSet->Lookup(f->m_lookupKeyFields, key, f->m_lookupResultField);
    }
    if (OnCalcFields) OnCalcFields(const_cast<TClientDataSet*>(this));
}

QVariant TClientDataSet::calcValue(const TField* f) const {
    if (f->m_calcSlot < 0) return QVariant();
    const ActiveRow row = activeRow();
    if (row.slot == NoSlot) return QVariant();
    if (!m_calculating && (m_calcSlot != row.slot || m_calcGeneration != m_level->generation()))
        calcFieldsFor(row.rec, row.slot);
    return m_calcValues[size_t(f->m_calcSlot)];
}

void TClientDataSet::setCalcValue(const TField* f, const QVariant& v) {
    if (f->m_calcSlot >= 0 && size_t(f->m_calcSlot) < m_calcValues.size())
        m_calcValues[size_t(f->m_calcSlot)] = v;
}

uint64_t TClientDataSet::ChangeGeneration() const {
    return m_level ? m_level->generation() : 0;
}

int TClientDataSet::DisplayRowCount() const {
    if (m_state == dsInactive) return 0;
    return int(m_view.size()) + (m_state == dsInsert ? 1 : 0);
}

int TClientDataSet::CurrentDisplayRow() const {
    if (m_state == dsInsert) return m_insertPos;
    if (m_pos < 0) return -1;
    return m_pos;
}

void TClientDataSet::WithDisplayRow(int row, const std::function<void()>& fn) const {
    checkActive();
    ActiveRow target;
    if (m_state == dsInsert && row == m_insertPos) {
        target = {m_editRec, m_editSlot};
    } else {
        int vi = row;
        if (m_state == dsInsert && row > m_insertPos) --vi;
        if (vi < 0 || vi >= int(m_view.size())) throw EDatabaseError(u"行号 %1 超出范围"_s.arg(row));
        const uint32_t r = m_view[size_t(vi)];
        target = {r, (m_state == dsEdit && r == m_editRec) ? m_editSlot : m_level->rec(r).cur};
    }
    const ActiveRow saved = m_readOverride;
    const bool had = m_hasReadOverride;
    m_readOverride = target;
    m_hasReadOverride = true;
    struct Restore {
        const TClientDataSet* ds;
        ActiveRow saved;
        bool had;
        ~Restore() {
            ds->m_readOverride = saved;
            ds->m_hasReadOverride = had;
        }
    } restore{this, saved, had};
    fn();
}

TUpdateStatus TClientDataSet::UpdateStatusOfRow(int row) const {
    TUpdateStatus s = usUnmodified;
    WithDisplayRow(row, [&] {
        const ActiveRow r = activeRow();
        if (m_state == dsInsert && r.rec == m_editRec)
            s = usInserted;
        else
            s = m_level->updateStatus(r.rec);
    });
    return s;
}

size_t TClientDataSet::MemoryUsage() const {
    return (m_root ? m_root->memoryUsage() : 0) + m_view.memoryUsage() +
           (m_lookupIndex ? m_lookupIndex->memoryUsage() : 0);
}

// ====================================================================== bulk reads

namespace {

TColumnValues::Kind columnKindFor(TFieldType t) {
    using Kind = TColumnValues::Kind;
    if (IsIntegerType(t) || t == ftBoolean) return Kind::Integer;
    if (t == ftCurrency || IsBcdType(t)) return Kind::Currency;
    if (IsFloatType(t)) return Kind::Float;
    if (t == ftDate) return Kind::Date;
    if (t == ftTime) return Kind::Time;
    if (IsDayType(t)) return Kind::DateTime;
    if (IsTextType(t)) return Kind::Text;
    return Kind::Variant;
}

// One stored cell in ten-thousandths (the sums' unit).
int64_t cellAsCurrencyRaw(const RecordStore& st, int col, uint32_t slot) {
    switch (st.column(col).kind) {
    case StoreKind::Int32:
    case StoreKind::Bool:
        return int64_t(st.i32(col, slot)) * Currency::Scale;
    case StoreKind::Int64:
        return st.i64(col, slot) * Currency::Scale;
    case StoreKind::Currency:
        return st.moneyRaw(col, slot);
    case StoreKind::Double:
        return currencyFromDouble(st.f64(col, slot)).raw();
    case StoreKind::Bcd:
        return st.bcd(col, slot).toCurrency().raw();
    default:
        return 0;
    }
}

// Sum of an integer column over every slot whose bit is set in `bits` and clear in `nulls`; edit
// slots (set in `edits`, which may hold their cell elsewhere) go to `editSlot` instead.
template <class T, class EditSlot>
int64_t sumMarked(const ColumnVector<T>& values, const std::vector<uint64_t>& bits,
                  const std::vector<uint64_t>& nulls, const std::vector<uint64_t>& edits, uint32_t slots,
                  int64_t scale, int& count, EditSlot editSlot) {
    int64_t sum = 0;
    const size_t words = (size_t(slots) + 63) / 64;
    for (size_t w = 0; w < words; ++w) {
        uint64_t m = bits[w];
        const uint32_t base = uint32_t(w * 64);
        if (w < edits.size() && (m & edits[w])) {
            for (uint64_t e = m & edits[w]; e; e &= e - 1)
                editSlot(base + uint32_t(std::countr_zero(e)));
            m &= ~edits[w];
        }
        m &= ~nulls[w];
        if (!m) continue;
        uint32_t run = 0;
        const T* v = values.run(base, run); // 64 slots never cross a chunk
        count += std::popcount(m);
        if (m == ~uint64_t(0) && run >= 64) {
            int64_t s = 0;
            for (int i = 0; i < 64; ++i)
                s += int64_t(v[i]);
            sum += s * scale;
            continue;
        }
        while (m) {
            sum += int64_t(v[std::countr_zero(m)]) * scale;
            m &= m - 1;
        }
    }
    return sum;
}

} // namespace

bool TClientDataSet::showsEveryRecord() const {
    // No filter hides a record and the view's group is every record of the level.
    return m_level && m_view.size() == m_level->liveCount();
}

template <class Visit> void TClientDataSet::forEachShownSlot(TColumnOrder order, Visit visit) const {
    const bool editing = m_state == dsEdit && m_editRec != NoRec && m_editRec < m_level->recordCount();
    const uint32_t editedCur = editing ? m_level->rec(m_editRec).cur : NoSlot;
    const bool inserting = m_state == dsInsert;
    if (order == TColumnOrder::Any && showsEveryRecord()) {
        // Every live record: walk the slots in store order.
        const std::vector<uint64_t>& bits = m_level->currentSlotBits();
        const uint32_t slots = m_level->slotCount();
        for (size_t w = 0; w < bits.size(); ++w) {
            uint64_t m = bits[w];
            while (m) {
                const uint32_t s = uint32_t(w * 64) + uint32_t(std::countr_zero(m));
                m &= m - 1;
                if (s >= slots) break;
                visit(s == editedCur ? m_editSlot : s);
            }
        }
        if (inserting) visit(m_editSlot);
        return;
    }
    size_t row = 0;
    const size_t insertAt = inserting ? size_t(std::max(m_insertPos, 0)) : size_t(-1);
    for (size_t c = 0; c < m_view.chunkCount(); ++c) {
        for (const uint32_t rec : m_view.chunk(c)) {
            if (row++ == insertAt) visit(m_editSlot);
            const uint32_t s = m_level->rec(rec).cur;
            visit(s == editedCur && rec == m_editRec ? m_editSlot : s);
        }
    }
    if (inserting && insertAt >= row) visit(m_editSlot);
}

TColumnValues TClientDataSet::ReadColumn(TField* field, TColumnOrder order) const {
    if (!field || field->DataSet() != this) throw EDatabaseError(u"字段不属于数据集“%1”"_s.arg(objectName()));
    checkActive();
    TColumnValues out;
    out.kind = columnKindFor(field->DataType());
    using Kind = TColumnValues::Kind;
    const size_t n = size_t(DisplayRowCount());
    out.nulls.reserve(n);
    switch (out.kind) {
    case Kind::Float:
        out.floats.reserve(n);
        break;
    case Kind::Text:
        out.texts.reserve(n);
        break;
    case Kind::Variant:
        out.variants.reserve(n);
        break;
    default:
        out.integers.reserve(n);
        break;
    }
    auto pushNull = [&] {
        out.nulls.push_back(1);
        switch (out.kind) {
        case Kind::Float:
            out.floats.push_back(0);
            break;
        case Kind::Text:
            out.texts.push_back(QStringView());
            break;
        case Kind::Variant:
            out.variants.push_back(QVariant());
            break;
        default:
            out.integers.push_back(0);
            break;
        }
    };
    if (field->m_kind != fkData || field->m_column < 0) {
        // Calculated and lookup fields: through the field, row by row.
        if (out.kind == Kind::Text) out.ownedTexts.reserve(n);
        const std::function<void()> read = [&] {
            if (field->IsNull()) {
                pushNull();
                return;
            }
            out.nulls.push_back(0);
            switch (out.kind) {
            case Kind::Integer:
                out.integers.push_back(field->DataType() == ftBoolean ? (field->AsBoolean() ? 1 : 0)
                                                                      : field->AsLargeInt());
                break;
            case Kind::Currency:
                out.integers.push_back(field->AsCurrency().raw());
                break;
            case Kind::Float:
                out.floats.push_back(field->AsFloat());
                break;
            case Kind::Date:
                out.integers.push_back(dates::dayFromDate(field->AsDateTime().date()));
                break;
            case Kind::Time:
                out.integers.push_back(field->AsDateTime().time().msecsSinceStartOfDay());
                break;
            case Kind::DateTime:
                out.integers.push_back(dates::msFromDateTime(field->AsDateTime()));
                break;
            case Kind::Text:
                out.ownedTexts.push_back(field->AsString());
                out.texts.push_back(out.ownedTexts.back());
                break;
            case Kind::Variant:
                out.variants.push_back(field->AsVariant());
                break;
            }
        };
        for (size_t r = 0; r < n; ++r)
            WithDisplayRow(int(r), read);
        return out;
    }
    const RecordStore& st = *m_level;
    const int col = field->m_column;
    const StoreKind kind = st.column(col).kind;
    forEachShownSlot(order, [&](uint32_t slot) {
        if (st.isNull(col, slot)) {
            pushNull();
            return;
        }
        out.nulls.push_back(0);
        switch (kind) {
        case StoreKind::Int32:
        case StoreKind::Date:
        case StoreKind::Time:
            out.integers.push_back(st.i32(col, slot));
            break;
        case StoreKind::Bool:
            out.integers.push_back(st.i32(col, slot) != 0 ? 1 : 0);
            break;
        case StoreKind::Int64:
        case StoreKind::DateTime:
            out.integers.push_back(st.i64(col, slot));
            break;
        case StoreKind::Currency:
            out.integers.push_back(st.moneyRaw(col, slot));
            break;
        case StoreKind::Bcd:
            out.integers.push_back(st.bcd(col, slot).toCurrency().raw());
            break;
        case StoreKind::Double:
            out.floats.push_back(st.f64(col, slot));
            break;
        case StoreKind::Text:
            out.texts.push_back(st.text(col, slot));
            break;
        case StoreKind::Bytes:
            out.variants.push_back(st.bytes(col, slot).toByteArray());
            break;
        case StoreKind::Nested:
            out.variants.push_back(QVariant());
            break;
        }
    });
    return out;
}

int64_t TClientDataSet::SumColumn(TField* field, int* count) const {
    if (!field || field->DataSet() != this) throw EDatabaseError(u"字段不属于数据集“%1”"_s.arg(objectName()));
    checkActive();
    int n = 0;
    int64_t sum = 0;
    const bool stored = field->m_kind == fkData && field->m_column >= 0;
    const StoreKind kind = stored ? m_level->column(field->m_column).kind : StoreKind::Nested;
    const bool numeric = kind == StoreKind::Int32 || kind == StoreKind::Bool || kind == StoreKind::Int64 ||
                         kind == StoreKind::Currency || kind == StoreKind::Double || kind == StoreKind::Bcd;
    if (!numeric) {
        const std::function<void()> add = [&] {
            if (field->IsNull()) return;
            ++n;
            sum += field->AsCurrency().raw();
        };
        const int rows = DisplayRowCount();
        for (int r = 0; r < rows; ++r)
            WithDisplayRow(r, add);
    } else {
        const RecordStore& st = *m_level;
        const int col = field->m_column;
        const Column& column = st.column(col);
        auto addSlot = [&](uint32_t slot) {
            if (st.isNull(col, slot)) return;
            ++n;
            sum += cellAsCurrencyRaw(st, col, slot);
        };
        const bool plain = kind == StoreKind::Int32 || kind == StoreKind::Bool || kind == StoreKind::Int64 ||
                           kind == StoreKind::Currency;
        if (plain && kind != StoreKind::Bool && m_state != dsInsert && showsEveryRecord()) {
            // Every record shows: one pass over the column's marked slots.
            const std::vector<uint64_t>& bits = st.currentSlotBits();
            const std::vector<uint64_t> none;
            const std::vector<uint64_t>& edits = st.hasEditSlots() ? st.editSlotBits() : none;
            int64_t edited = 0;
            auto addEdited = [&](uint32_t slot) {
                if (st.isNull(col, slot)) return;
                ++n;
                edited += cellAsCurrencyRaw(st, col, slot);
            };
            if (kind == StoreKind::Int32)
                sum = sumMarked(column.i32, bits, column.nulls, edits, st.slotCount(), Currency::Scale, n,
                                addEdited);
            else
                sum = sumMarked(column.i64, bits, column.nulls, edits, st.slotCount(),
                                kind == StoreKind::Currency ? 1 : Currency::Scale, n, addEdited);
            sum += edited;
            if (m_state == dsEdit && m_editRec != NoRec) {
                // The row being edited shows its unposted values.
                const uint32_t posted = st.rec(m_editRec).cur;
                if (!st.isNull(col, posted)) {
                    --n;
                    sum -= cellAsCurrencyRaw(st, col, posted);
                }
                addSlot(m_editSlot);
            }
        } else {
            forEachShownSlot(TColumnOrder::Any, addSlot);
        }
    }
    if (count) *count = n;
    return sum;
}

// ====================================================================== change log

bool TClientDataSet::LogChanges() const {
    return m_level ? m_level->logChanges() : true;
}

void TClientDataSet::setLogChanges(bool on) {
    checkActive();
    m_level->setLogChanges(on);
}

int TClientDataSet::ChangeCount() const {
    return m_state == dsInactive ? 0 : m_level->changeCount();
}

void TClientDataSet::MergeChangeLog() {
    checkActive();
    m_level->mergeChangeLog();
    notifyDataSet();
}

void TClientDataSet::CancelUpdates() {
    checkActive();
    if (m_state == dsEdit || m_state == dsInsert) Cancel();
    m_level->cancelUpdates();
    notifyScrolled();
}

bool TClientDataSet::RevertRecord() {
    checkActive();
    if (m_state == dsEdit || m_state == dsInsert) Cancel();
    const uint32_t rec = currentRec();
    if (rec == NoRec) return false;
    return m_level->revertRecord(rec);
}

bool TClientDataSet::UndoLastChange(bool followChange) {
    checkActive();
    if (m_state == dsEdit || m_state == dsInsert) Cancel();
    uint32_t rec = NoRec;
    if (!m_level->undoLastChange(&rec)) return false;
    if (followChange && rec != NoRec && m_level->rec(rec).live) {
        const int p = findInView(rec);
        if (p >= 0 && p != m_pos) {
            doBeforeScroll();
            setCurrentPos(p);
            m_bof = m_eof = false;
            afterMove();
            doAfterScroll();
        }
    }
    return true;
}

int TClientDataSet::RowState() const {
    const uint32_t rec = m_hasReadOverride ? m_readOverride.rec : currentRec();
    if (m_state == dsInsert || rec == NoRec || !m_level || rec >= m_level->recordCount()) return 0;
    return m_level->rec(rec).status;
}

TUpdateStatus TClientDataSet::UpdateStatus() const {
    if (m_state == dsInsert) return usInserted;
    const uint32_t rec = m_hasReadOverride ? m_readOverride.rec : currentRec();
    if (rec == NoRec || !m_level) return usUnmodified;
    return m_level->updateStatus(rec);
}

// ====================================================================== store callbacks

void TClientDataSet::onRecordInserted(uint32_t rec) {
    if (m_level->rec(rec).group != viewGroup()) return;
    if (m_posting && rec == m_editRec) {
        // The record this cursor was inserting takes its place among the rows.
        const int oldRow = m_insertPos;
        m_insertPos = -1;
        m_state = dsBrowse;
        if (!acceptRecord(rec)) {
            notifyRowsRemoved(oldRow, 1);
            setCurrentPos(std::min(oldRow, int(m_view.size()) - 1));
            return;
        }
        const int pos = insertPosition(rec);
        m_view.insert(size_t(pos), rec);
        if (m_lookupIndex) m_lookupIndex->add(rec);
        if (pos == oldRow) {
            notifyRowChanged(pos);
        } else {
            notifyRowsRemoved(oldRow, 1);
            notifyRowsInserted(pos, 1);
        }
        m_pos = pos;
        return;
    }
    if (!acceptRecord(rec)) return;
    const int pos = insertPosition(rec);
    m_view.insert(size_t(pos), rec);
    if (m_lookupIndex) m_lookupIndex->add(rec);
    if (m_pos >= pos)
        ++m_pos;
    else if (m_pos < 0)
        m_pos = 0;
    int row = pos;
    if (m_state == dsInsert && m_insertPos >= 0) {
        if (pos < m_insertPos || (pos == m_insertPos))
            ++m_insertPos;
        else
            ++row;
    }
    m_eof = m_bof = false;
    notifyRowsInserted(row, 1);
}

void TClientDataSet::onRecordAboutToChange(uint32_t rec) {
    m_changingRec = NoRec;
    if (m_level->rec(rec).group != viewGroup()) return;
    // Found while the record still holds its old values; it stays in the view for now.
    const int p = findInView(rec);
    m_changingRec = rec;
    m_changingPos = p;
    m_changingWasCurrent = p >= 0 && p == m_pos;
    m_changingSlot = m_level->rec(rec).cur;
    if (p >= 0 && m_lookupIndex) m_lookupIndex->remove(rec);
}

// The index fields hold the same values as before the change (the old version is still readable
// when the change made a new one): the record keeps its place without comparing neighbours.
bool TClientDataSet::keyKept(uint32_t rec) const {
    if (m_keys.empty()) return true;
    const uint32_t before = m_changingSlot, now = m_level->rec(rec).cur;
    if (before == NoSlot || before == now) return false;
    for (const IndexKey& k : m_keys)
        if (!m_level->cellEquals(k.col, before, now)) return false;
    return true;
}

bool TClientDataSet::staysAt(int p, uint32_t rec) const {
    if (m_keys.empty()) return true; // natural order: a post does not move a record
    if (p > 0 && compareRecords(m_view[size_t(p) - 1], rec) > 0) return false;
    if (size_t(p) + 1 < m_view.size() && compareRecords(rec, m_view[size_t(p) + 1]) > 0) return false;
    return true;
}

void TClientDataSet::onRecordChanged(uint32_t rec) {
    if (rec != m_changingRec) {
        // Not shown before (another group, or filtered out): it may show now.
        if (m_level->rec(rec).group == viewGroup() && findInView(rec) < 0 && acceptRecord(rec))
            onRecordInserted(rec);
        return;
    }
    m_changingRec = NoRec;
    const int p = m_changingPos;
    m_calcSlot = NoSlot;
    if (!acceptRecord(rec)) {
        if (p >= 0) {
            m_view.erase(size_t(p));
            if (p < m_pos) --m_pos;
            if (m_changingWasCurrent || m_pos >= int(m_view.size()))
                setCurrentPos(std::min(p, int(m_view.size()) - 1));
            notifyRowsRemoved(p, 1);
            if (m_changingWasCurrent) syncDetails();
        }
        return;
    }
    if (m_lookupIndex) m_lookupIndex->add(rec);
    // A post that keeps the record's place in the index leaves the row where it is.
    if (p >= 0 && (keyKept(rec) || staysAt(p, rec))) {
        notifyRowChanged(p);
        return;
    }
    if (p >= 0) {
        m_view.erase(size_t(p));
        if (p < m_pos) --m_pos;
    }
    const int q = insertPosition(rec);
    m_view.insert(size_t(q), rec);
    if (m_changingWasCurrent)
        m_pos = q;
    else if (m_pos >= q)
        ++m_pos;
    if (m_pos < 0) m_pos = 0;
    if (p < 0) {
        notifyRowsInserted(q, 1);
    } else if (p == q) {
        notifyRowChanged(q);
    } else {
        notifyRowsRemoved(p, 1);
        notifyRowsInserted(q, 1);
    }
}

void TClientDataSet::onRecordRemoved(uint32_t rec) {
    if (m_level->rec(rec).group != viewGroup()) return;
    const int p = findInView(rec);
    if (p < 0) return;
    if (m_lookupIndex) m_lookupIndex->remove(rec);
    const bool wasCurrent = p == m_pos;
    m_view.erase(size_t(p));
    if (m_view.empty()) {
        m_pos = -1;
        m_bof = m_eof = true;
    } else if (p < m_pos) {
        --m_pos;
    } else if (wasCurrent) {
        m_pos = std::min(p, int(m_view.size()) - 1);
    }
    m_calcSlot = NoSlot;
    int row = p;
    if (m_state == dsInsert && m_insertPos >= 0) {
        if (p < m_insertPos)
            --m_insertPos;
        else
            ++row;
    }
    notifyRowsRemoved(row, 1);
    if (wasCurrent) syncDetails();
}

void TClientDataSet::onStoreReset() {
    if (m_state == dsInactive) return;
    rebuildView(true);
}

// ====================================================================== details

void TClientDataSet::setDataSetField(TDataSetField* field) {
    if (field && field->DataSet() == this) throw EDatabaseError(u"数据集不能嵌套在自身"_s);
    Close();
    if (m_master) {
        auto& v = m_master->m_details;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        if (m_dataSetField && m_dataSetField->m_nested == this) m_dataSetField->m_nested = nullptr;
    }
    m_master = nullptr;
    m_dataSetField = field;
    m_dataSetFieldName = field ? field->FieldName() : QString();
    if (!field) return;
    m_master = field->DataSet();
    m_master->m_details.push_back(this);
    field->m_nested = this;
    if (m_master->m_state != dsInactive) Open();
}

void TClientDataSet::syncDetails() {
    for (TClientDataSet* d : m_details) {
        if (d->m_state == dsInactive) continue;
        if (d->m_state == dsEdit || d->m_state == dsInsert)
            continue; // posts or cancels before the master moves
        d->m_pos = -1;
        d->rebuildView(false);
        d->notifyScrolled();
    }
}

void TClientDataSet::CloneCursor(TClientDataSet* source, bool reset, bool keepSettings) {
    if (!source || source->m_state == dsInactive) throw EDatabaseError(u"被克隆的数据集未打开"_s);
    if (source == this) return;
    Close();
    if (m_master) {
        auto& v = m_master->m_details;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        m_master = nullptr;
        m_dataSetField = nullptr;
    }
    if (!reset && !keepSettings) {
        m_indexFieldNames = source->m_indexFieldNames;
        m_indexName = source->m_indexName;
        if (!m_indexName.isEmpty()) {
            m_indexDefs.Clear();
            for (int i = 0; i < source->m_indexDefs.Count(); ++i) {
                TIndexDef* s = source->m_indexDefs.Items(i);
                TIndexDef* d = m_indexDefs.Add(s->Name(), s->Fields(), s->Options());
                d->setDescFields(s->DescFields());
                d->setCaseInsFields(s->CaseInsFields());
            }
        }
        m_filterText = source->m_filterText;
        m_filtered = source->m_filtered;
        m_filterOptions = source->m_filterOptions;
    } else if (reset) {
        m_indexFieldNames.clear();
        m_indexName.clear();
        m_filterText.clear();
        m_filtered = false;
    }
    if (source->m_master) {
        // A clone of a detail follows the same master.
        m_master = source->m_master;
        m_dataSetField = source->m_dataSetField;
        m_dataSetFieldName = source->m_dataSetFieldName;
        m_master->m_details.push_back(this);
    }
    openOn(source->m_root, source->m_level);
    if (!reset) {
        const uint32_t rec = source->currentRec();
        if (rec != NoRec) {
            const int p = findInView(rec);
            if (p >= 0) setCurrentPos(p);
        }
    }
}

// ====================================================================== order

void TClientDataSet::applyIndexSpec(const QString& fields, const QString& descFields,
                                    const QString& caseInsFields, bool allDesc, bool allCi) {
    std::vector<IndexKey> keys;
    for (const QString& name : splitNames(fields)) {
        TField* f = FindField(name);
        const int c = f && f->m_kind == fkData ? f->m_column : m_level->schema().indexOf(name);
        if (c < 0) throw EDatabaseError(u"字段“%1”不存在"_s.arg(name));
        const FieldDesc& d = m_level->schema().fields[size_t(c)];
        if (d.store == StoreKind::Bytes || d.store == StoreKind::Nested)
            throw EDatabaseError(u"字段“%1”不能用于排序"_s.arg(name));
        IndexKey k;
        k.col = c;
        k.kind = d.store;
        k.desc = allDesc || nameIn(name, descFields);
        k.ci = allCi || nameIn(name, caseInsFields);
        keys.push_back(k);
    }
    m_keys = std::move(keys);
}

void TClientDataSet::setIndexFieldNames(const QString& fields) {
    if (m_state == dsInactive) {
        m_indexFieldNames = fields;
        m_indexName.clear();
        return;
    }
    CheckBrowseMode();
    applyIndexSpec(fields, QString(), QString(), false, false);
    m_indexFieldNames = fields;
    m_indexName.clear();
    rebuildView(true);
    notifyScrolled();
}

void TClientDataSet::setIndexName(const QString& name) {
    if (name.isEmpty()) {
        m_indexName.clear();
        m_indexFieldNames.clear();
        if (m_state != dsInactive) {
            CheckBrowseMode();
            m_keys.clear();
            rebuildView(true);
            notifyScrolled();
        }
        return;
    }
    TIndexDef* d = m_indexDefs.Find(name);
    if (splitNames(d->Fields()).isEmpty()) throw EDatabaseError(u"索引“%1”没有字段"_s.arg(name));
    if (m_state == dsInactive) {
        m_indexName = d->Name();
        m_indexFieldNames.clear();
        return;
    }
    CheckBrowseMode();
    applyIndexSpec(d->Fields(), d->DescFields(), d->CaseInsFields(), d->Options().testFlag(ixDescending),
                   d->Options().testFlag(ixCaseInsensitive));
    m_indexName = d->Name();
    m_indexFieldNames.clear();
    rebuildView(true);
    notifyScrolled();
}

// ====================================================================== filter

void TClientDataSet::setFilter(const QString& text) {
    std::unique_ptr<expr::FilterExpression> e;
    if (!text.trimmed().isEmpty()) {
        e = std::make_unique<expr::FilterExpression>(expr::FilterExpression::parse(text));
        if (m_state != dsInactive) {
            SchemaResolver res(m_level->schema());
            e->bind(res);
        }
    }
    if (m_state != dsInactive) CheckBrowseMode();
    m_filterText = text;
    m_filterExpr = std::move(e);
    if (m_state != dsInactive && m_filtered) {
        rebuildView(true);
        notifyScrolled();
    }
}

void TClientDataSet::setFiltered(bool on) {
    if (m_filtered == on) return;
    if (m_state != dsInactive) CheckBrowseMode();
    m_filtered = on;
    if (m_state != dsInactive) {
        rebuildView(true);
        notifyScrolled();
    }
}

void TClientDataSet::setFilterOptions(TFilterOptions o) {
    if (m_filterOptions == o) return;
    m_filterOptions = o;
    if (m_state != dsInactive && m_filtered) {
        CheckBrowseMode();
        rebuildView(true);
    }
}

// ====================================================================== search

std::vector<TField*> TClientDataSet::fieldList(const QString& names) const {
    std::vector<TField*> out;
    for (const QString& n : splitNames(names))
        out.push_back(FieldByName(n));
    if (out.empty()) throw EDatabaseError(u"没有指定字段"_s);
    return out;
}

void TClientDataSet::dropLookupIndex() const {
    m_lookupIndex.reset();
}

// The current index starts with the key fields: a binary search for the first row whose index
// fields compare equal, then the rows from there on that match exactly. -2: the index does not
// fit.
int TClientDataSet::locateByIndex(const std::vector<LocateKey>& keys, TLocateOptions options) const {
    if (keys.size() > m_keys.size()) return -2;
    const bool ci = options.testFlag(loCaseInsensitive);
    std::vector<const LocateKey*> byIndex(keys.size(), nullptr);
    for (size_t i = 0; i < keys.size(); ++i) {
        const IndexKey& ik = m_keys[i];
        for (const LocateKey& k : keys)
            if (k.col == ik.col) byIndex[i] = &k;
        if (!byIndex[i]) return -2;
        // Texts equal without regard to case sit together in a case-sensitive collation order
        // only where the collation ranks case below everything else.
        if (ik.kind == StoreKind::Text && ci && !ik.ci && !kvo::TextCollation::isPinyin()) return -2;
    }
    auto compare = [&](uint32_t rec) {
        const uint32_t slot = m_level->rec(rec).cur;
        for (size_t i = 0; i < byIndex.size(); ++i) {
            const LocateKey& k = *byIndex[i];
            const IndexKey& ik = m_keys[i];
            const bool nr = m_level->isNull(k.col, slot);
            int c;
            if (k.null || nr)
                c = k.null && nr ? 0 : compareNulls(k.null, nr);
            else if (k.kind == StoreKind::Text)
                c = compareText(k.text, m_level->text(k.col, slot), ik.ci || ci);
            else
                c = compareKeyToCell(*m_level, k, slot);
            if (c != 0) return ik.desc ? -c : c;
        }
        return 0;
    };
    for (size_t p = m_view.partitionPoint([&](uint32_t rec) { return compare(rec) > 0; }); p < m_view.size();
         ++p) {
        const uint32_t rec = m_view[p];
        if (compare(rec) != 0) break;
        if (allMatch(*m_level, keys, m_level->rec(rec).cur, options)) return int(p);
    }
    return -1;
}

// A search by fields the current index does not start with: the second search by the same
// fields builds an index of its own for them (kept up to date while the data set changes), so
// searching row by row (lookup fields, imports) costs O(log n) a row. -2: not used.
int TClientDataSet::locateByLookupIndex(const std::vector<LocateKey>& keys, TLocateOptions options) const {
    std::vector<int> cols;
    for (const LocateKey& k : keys) {
        if (k.kind == StoreKind::Bytes || k.kind == StoreKind::Nested) return -2;
        if (std::find(cols.begin(), cols.end(), k.col) != cols.end()) return -2;
        cols.push_back(k.col);
    }
    std::vector<int> sorted = cols;
    std::sort(sorted.begin(), sorted.end());
    QString spec;
    for (int c : sorted)
        spec += QString::number(c) + u';';
    if (!m_lookupIndex || m_lookupIndex->spec() != spec) {
        if (m_lastSearch == spec) {
            ++m_searchRepeats;
        } else {
            m_lastSearch = spec;
            m_searchRepeats = 1;
        }
        if (m_searchRepeats < 2) return -2;
        auto index = std::make_unique<LookupIndex>(*m_level, sorted, spec);
        index->build(m_view);
        m_lookupIndex = std::move(index);
    }
    std::vector<const LocateKey*> ordered;
    for (int c : sorted)
        for (const LocateKey& k : keys)
            if (k.col == c) ordered.push_back(&k);
    // The first match in the shown order.
    uint32_t best = NoRec;
    m_lookupIndex->forEachEqual(ordered, [&](uint32_t rec) {
        if (!allMatch(*m_level, keys, m_level->rec(rec).cur, options)) return;
        if (best == NoRec || compareRecords(rec, best) < 0) best = rec;
    });
    if (best == NoRec) return -1;
    return findInView(best);
}

int TClientDataSet::locateIndex(const QString& keyFields, const QVariant& keyValues,
                                TLocateOptions options) const {
    checkActive();
    const std::vector<TField*> fields = fieldList(keyFields);
    QVariantList values = fields.size() == 1 ? QVariantList{keyValues} : toList(keyValues);
    if (fields.size() == 1 && keyValues.metaType().id() == QMetaType::QVariantList &&
        keyValues.toList().size() == 1)
        values = keyValues.toList();
    if (values.size() != qsizetype(fields.size())) throw EDatabaseError(u"查找的值个数与字段个数不符"_s);
    std::vector<LocateKey> keys;
    bool anyGeneric = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        TField* f = fields[i];
        const int col = f->m_kind == fkData ? f->m_column : -1;
        keys.push_back(
            makeKey(f, col, col >= 0 ? m_level->column(col).kind : StoreKind::Text, values[qsizetype(i)]));
        anyGeneric = anyGeneric || keys.back().generic;
    }
    if (!anyGeneric && !options.testFlag(loPartialKey)) {
        int p = locateByIndex(keys, options);
        if (p == -2) p = locateByLookupIndex(keys, options);
        if (p != -2) return p;
    }
    for (size_t p = 0; p < m_view.size(); ++p) {
        const uint32_t rec = m_view[p];
        const uint32_t slot = m_level->rec(rec).cur; // posted values, as the rows show them
        bool all = allMatch(*m_level, keys, slot, options);
        if (all && anyGeneric) {
            // Calculated fields and keys of other types compare through the field's text.
            WithDisplayRow(int(p) + ((m_state == dsInsert && int(p) >= m_insertPos) ? 1 : 0), [&] {
                for (const LocateKey& k : keys) {
                    if (!k.generic || !all) continue;
                    const QString a = k.field->AsString(), b = k.value.toString();
                    const Qt::CaseSensitivity cs =
                        options.testFlag(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
                    if (k.field->IsNull())
                        all = false;
                    else
                        all = options.testFlag(loPartialKey) ? a.startsWith(b, cs) : a.compare(b, cs) == 0;
                }
            });
        }
        if (all) return int(p);
    }
    return -1;
}

bool TClientDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
    checkActive();
    CheckBrowseMode();
    const int p = locateIndex(keyFields, keyValues, options);
    if (p < 0) return false;
    doBeforeScroll();
    setCurrentPos(p);
    m_bof = m_eof = false;
    afterMove();
    doAfterScroll();
    return true;
}

QVariant TClientDataSet::Lookup(const QString& keyFields, const QVariant& keyValues,
                                const QString& resultFields) {
    checkActive();
    const int p = locateIndex(keyFields, keyValues, {});
    if (p < 0) return QVariant();
    const std::vector<TField*> out = fieldList(resultFields);
    QVariantList values;
    const int row = p + ((m_state == dsInsert && p >= m_insertPos) ? 1 : 0);
    WithDisplayRow(row, [&] {
        for (TField* f : out)
            values << f->AsVariant();
    });
    return values.size() == 1 ? values.first() : QVariant(values);
}

int TClientDataSet::compareKeyToRecord(const QVariantList& keys, uint32_t rec, int nkeys) const {
    const uint32_t slot = m_level->rec(rec).cur;
    for (int i = 0; i < nkeys; ++i) {
        const IndexKey& k = m_keys[size_t(i)];
        const QVariant& v = keys[i];
        const bool nk = isNullVariant(v), nr = m_level->isNull(k.col, slot);
        int c = 0;
        if (nk || nr) {
            c = nk && nr ? 0 : (nk ? -1 : 1);
        } else {
            const LocateKey lk = makeKey(nullptr, k.col, k.kind, v);
            if (lk.generic) throw EDatabaseError(u"查找值“%1”与字段类型不符"_s.arg(v.toString()));
            if (k.kind == StoreKind::Text)
                c = compareText(lk.text, m_level->text(k.col, slot), k.ci);
            else
                c = compareKeyToCell(*m_level, lk, slot);
        }
        if (c != 0) return k.desc ? -c : c;
    }
    return 0;
}

bool TClientDataSet::FindKey(const QVariantList& keyValues) {
    checkActive();
    CheckBrowseMode();
    if (m_keys.empty()) throw EDatabaseError(u"数据集“%1”没有设置索引"_s.arg(objectName()));
    const int n = std::min<int>(int(keyValues.size()), int(m_keys.size()));
    if (n == 0) return false;
    const size_t p =
        m_view.partitionPoint([&](uint32_t rec) { return compareKeyToRecord(keyValues, rec, n) > 0; });
    if (p >= m_view.size() || compareKeyToRecord(keyValues, m_view[p], n) != 0) return false;
    doBeforeScroll();
    setCurrentPos(int(p));
    m_bof = m_eof = false;
    afterMove();
    doAfterScroll();
    return true;
}

void TClientDataSet::FindNearest(const QVariantList& keyValues) {
    checkActive();
    CheckBrowseMode();
    if (m_keys.empty()) throw EDatabaseError(u"数据集“%1”没有设置索引"_s.arg(objectName()));
    const int n = std::min<int>(int(keyValues.size()), int(m_keys.size()));
    const size_t p = m_view.partitionPoint(
        [&](uint32_t rec) { return n > 0 && compareKeyToRecord(keyValues, rec, n) > 0; });
    doBeforeScroll();
    if (p >= m_view.size()) {
        setCurrentPos(int(m_view.size()) - 1);
        m_eof = true;
    } else {
        setCurrentPos(int(p));
        m_eof = false;
    }
    m_bof = false;
    afterMove();
    doAfterScroll();
}

// ====================================================================== bookmarks

TBookmark TClientDataSet::GetBookmark() const {
    const uint32_t rec = currentRec();
    if (rec == NoRec || !m_level) return TBookmark();
    TBookmark b(20, Qt::Uninitialized);
    const uint64_t id = m_level->identity();
    const int64_t serial = m_level->rec(rec).serial;
    std::memcpy(b.data(), &rec, 4);
    std::memcpy(b.data() + 4, &id, 8);
    std::memcpy(b.data() + 12, &serial, 8);
    return b;
}

namespace {
bool decodeBookmark(const RecordStore* level, const TBookmark& b, uint32_t& rec) {
    if (!level || b.size() != 20) return false;
    uint64_t id;
    int64_t serial;
    std::memcpy(&rec, b.constData(), 4);
    std::memcpy(&id, b.constData() + 4, 8);
    std::memcpy(&serial, b.constData() + 12, 8);
    return id == level->identity() && rec < level->recordCount() && level->rec(rec).live &&
           level->rec(rec).serial == serial;
}
} // namespace

bool TClientDataSet::BookmarkValid(const TBookmark& bookmark) const {
    uint32_t rec;
    return m_state != dsInactive && decodeBookmark(m_level, bookmark, rec) && findInView(rec) >= 0;
}

void TClientDataSet::GotoBookmark(const TBookmark& bookmark) {
    checkActive();
    CheckBrowseMode();
    uint32_t rec;
    const int p = decodeBookmark(m_level, bookmark, rec) ? findInView(rec) : -1;
    if (p < 0) throw EDatabaseError(u"记录未找到"_s);
    doBeforeScroll();
    setCurrentPos(p);
    m_bof = m_eof = false;
    afterMove();
    doAfterScroll();
}

int TClientDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
    uint32_t ra, rb;
    const bool va = decodeBookmark(m_level, a, ra), vb = decodeBookmark(m_level, b, rb);
    if (!va || !vb) return va == vb ? 0 : (va ? 1 : -1);
    return compareRecords(ra, rb);
}

// ====================================================================== listeners

void TClientDataSet::AddListener(TDataSetListener* l) {
    if (l && std::find(m_listeners.begin(), m_listeners.end(), l) == m_listeners.end())
        m_listeners.push_back(l);
}

void TClientDataSet::RemoveListener(TDataSetListener* l) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
}

void TClientDataSet::DisableControls() {
    ++m_disableCount;
}

void TClientDataSet::EnableControls() {
    if (m_disableCount == 0) return;
    if (--m_disableCount == 0 && m_pendingNotify) {
        m_pendingNotify = false;
        notifyLayout();
        notifyScrolled();
    }
}

void TClientDataSet::FocusControl(TField* field) {
    const auto listeners = m_listeners;
    for (TDataSetListener* l : listeners)
        l->FocusControl(this, field);
}

#define KVO_NOTIFY(call)                                                                                     \
    do {                                                                                                     \
        if (m_disableCount > 0) {                                                                            \
            m_pendingNotify = true;                                                                          \
            return;                                                                                          \
        }                                                                                                    \
        const auto listeners = m_listeners;                                                                  \
        for (TDataSetListener * l : listeners)                                                               \
            l->call;                                                                                         \
    } while (false)

void TClientDataSet::notifyLayout() {
    KVO_NOTIFY(LayoutChanged(this));
}
void TClientDataSet::notifyDataSet() {
    KVO_NOTIFY(DataSetChanged(this));
}
void TClientDataSet::notifyRowChanged(int row) {
    KVO_NOTIFY(RowChanged(this, row));
}
void TClientDataSet::notifyRecordChanged(TField* f) {
    KVO_NOTIFY(RecordChanged(this, f));
}
void TClientDataSet::notifyRowsInserted(int row, int count) {
    KVO_NOTIFY(RowsInserted(this, row, count));
}
void TClientDataSet::notifyRowsRemoved(int row, int count) {
    KVO_NOTIFY(RowsRemoved(this, row, count));
}
void TClientDataSet::notifyState() {
    KVO_NOTIFY(StateChanged(this));
}
void TClientDataSet::notifyScrolled() {
    KVO_NOTIFY(Scrolled(this));
}

#undef KVO_NOTIFY
