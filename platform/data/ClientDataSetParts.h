/*
 * Connects the column store to the cursors, the filter language and the searches of the data set.
 * Store events pass through CursorObserver to one data set, while SlotRow and SchemaResolver give
 * expressions the values and types of columns. For a search, makeKey converts each wanted value to
 * a LocateKey, which is either tested against a slot by allMatch or looked up in a LookupIndex by
 * binary search. The index ignores case in texts, so its hits are candidates that a stricter
 * search must still test. It stores record ids but compares live cells, so a record has to leave
 * it before its cells change and return afterwards.
 */
#pragma once

// The parts of the client data set that its sources share (ClientDataSet*.cpp): index keys, the
// store observer, the filter language's view of a row and of the schema, cell comparison, search
// keys and the lookup index. Not for use outside the data set.

#include "platform/data/ClientDataSet.h"
#include "platform/data/DateCodec.h"
#include "platform/data/RecordStore.h"
#include "platform/data/TextOrder.h"
#include "platform/expr/FilterExpression.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kvo::data {

// compareCells uses ci for texts only and does not look at desc, so reversing the result is left
// to its caller.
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
    // Not owned; the data set must outlive the observer's registration with the store.
    TClientDataSet* m_ds;
};

// The filter language reads rows straight from the column store.
class SlotRow : public expr::RowSource {
public:
    // Bound to a slot, not a record, so a particular version of a row can be evaluated. The store
    // is held by reference and must outlive this object.
    SlotRow(const RecordStore& st, uint32_t slot) : m_st(st), m_slot(slot) {}
    expr::Value value(int c) const override {
        // A column index out of range reads as null, just like an empty cell.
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
            // A Bcd is narrowed to Currency, so filters see it at that type's precision and not at
            // the stored one.
            return expr::Value::fromCurrencyRaw(m_st.bcd(c, m_slot).toCurrency().raw());
        case StoreKind::Date:
            // Dates are stored as day numbers counted from 1, while temporal values are
            // milliseconds counted from 0: day 1 gives 0 and day 3 gives 2 * MsPerDay. makeKey
            // does the reverse.
            return expr::Value::fromTemporal(expr::ValueKind::Date,
                                             int64_t(m_st.i32(c, m_slot) - 1) * dates::MsPerDay);
        case StoreKind::Time:
            return expr::Value::fromTemporal(expr::ValueKind::Time, m_st.i32(c, m_slot));
        case StoreKind::DateTime:
            return expr::Value::fromTemporal(expr::ValueKind::DateTime, m_st.i64(c, m_slot));
        case StoreKind::Text:
            return expr::Value::fromText(m_st.text(c, m_slot));
        default:
            // Kinds without a counterpart in the language, such as Bytes, read as null.
            return expr::Value::null();
        }
    }
    bool text(int c, QStringView& out) const override {
        // The range and kind tests must come before textIfSet, which is then asked only about real
        // text columns.
        return c >= 0 && c < m_st.columnCount() && m_st.column(c).kind == StoreKind::Text &&
               m_st.textIfSet(c, m_slot, out);
    }

private:
    const RecordStore& m_st;
    uint32_t m_slot;
};

class SchemaResolver : public expr::FieldResolver {
public:
    explicit SchemaResolver(const Schema& s) : m_s(s) {}
    int fieldIndex(QStringView name) const override { return m_s.indexOf(name); }
    // Must agree with SlotRow::value, kind by kind, or an expression would be resolved for one
    // type and fed another. The index is used unchecked and has to be a valid field position.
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

inline QStringList splitNames(const QString& names) {
    QStringList out;
    for (const QString& part : names.split(u';', Qt::SkipEmptyParts)) {
        const QString t = part.trimmed();
        // SkipEmptyParts drops only parts of zero length; a part made of blanks becomes empty
        // after trimming. "Name ; ;Code" gives Name and Code.
        if (!t.isEmpty()) out << t;
    }
    return out;
}

// Compares whole names: "id" is found in "ID;Name", but not in "IDX;Name".
inline bool nameIn(const QString& name, const QString& list) {
    for (const QString& n : splitNames(list)) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// Returns 0 for anything unordered, so a NaN would seem equal to every number; doubles go through
// compareDouble instead.
inline int cmp3(auto a, auto b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

inline int compareDouble(double a, double b) {
    if (a < b) return -1;
    if (a > b) return 1;
    if (a == b) return 0;
    // Reached only when a NaN is involved, as x != x holds for nothing else. NaN against 5 gives 1
    // and two NaNs give 0, which keeps the consistent order that sorting and binary search rely
    // on.
    return cmp3(a != a, b != b); // NaN last
}

// Money in index order: by amount, then (for the rare cells that keep a double of their own) by
// that double, so the order is the order of the stored doubles.
inline int compareMoney(const RecordStore& st, int col, uint32_t a, uint32_t b) {
    const int c = cmp3(st.moneyRaw(col, a), st.moneyRaw(col, b));
    // Columns without exact doubles stop here, and so do unequal amounts; only ties in the other
    // columns pay for the second comparison.
    if (c != 0 || st.column(col).moneyExact.empty()) return c;
    return compareDouble(st.money(col, a), st.money(col, b));
}

// Cell order for indexes (not for nulls, handled by the caller).
inline int compareCells(const RecordStore& st, const IndexKey& k, uint32_t a, uint32_t b) {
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
        // Kinds without an order compare as equal, so such a key decides nothing.
        return 0;
    }
}

inline QVariantList toList(const QVariant& v) {
    if (v.metaType().id() == QMetaType::QVariantList) return v.toList();
    if (v.metaType().id() == QMetaType::QStringList) {
        QVariantList out;
        for (const QString& s : v.toStringList())
            out << s;
        return out;
    }
    // A single value becomes a list of one, even if it is null, so a search for null still has one
    // key.
    return QVariantList{v};
}

inline bool isNullVariant(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// Returns milliseconds in the store's terms, or nullopt if the value cannot be read as a date or
// time. For a Time field, dates and texts are reduced to milliseconds since midnight.
inline std::optional<int64_t> variantToMs(const QVariant& v, StoreKind kind) {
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
        // A bare time given to a date field needs a day; this is day zero of Delphi's date format.
        dt = QDateTime(QDate(1899, 12, 30), v.toTime());
        break;
    case QMetaType::Double:
        return dates::msFromDelphi(v.toDouble());
    default: {
        const QString s = v.toString().trimmed();
        // Each format must fit the whole text, and the first fit wins. "2024-03-05 14:30" fails
        // the two formats with seconds and is read by the third.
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
            // Texts holding only a time come last. "14:30" fits "H:m", and for a Time field gives
            // 14 * 3600000 + 30 * 60000 = 52200000.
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
    // A full date and time matched against a Time field loses its date part.
    if (kind == StoreKind::Time) return int64_t(dt.time().msecsSinceStartOfDay());
    return dates::msFromDateTime(dt);
}

// A key converted once to the field's storage, so a search compares raw cells.
struct LocateKey {
    TField* field = nullptr;
    int col = -1;
    StoreKind kind = StoreKind::Text;
    bool null = false;
    bool generic = false; // compare through the field's value
    QString text;
    // Shared by several kinds: integers, Bool as 0 or 1, the raw Currency amount, Date as a day
    // number, and Time and DateTime as milliseconds.
    int64_t iv = 0;
    double dv = 0;
    TBcd bcd;
    QByteArray bytes;
    QVariant value;
};

// A value that cannot be converted is not an error: the key becomes generic and keeps the original
// in value, to be compared through the field.
inline LocateKey makeKey(TField* f, int col, StoreKind kind, const QVariant& v) {
    LocateKey k;
    k.field = f;
    k.col = col;
    k.kind = kind;
    k.value = v;
    if (isNullVariant(v)) {
        k.null = true;
        return k;
    }
    // No column in the store means there is no raw cell to compare with.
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
            // Texts beginning with T or Y, in either case, and exactly "1" mean true. Any other
            // text means false, so a Bool key never fails to convert.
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

inline bool keyMatches(const RecordStore& st, const LocateKey& k, uint32_t slot, TLocateOptions opts) {
    const bool null = st.isNull(k.col, slot);
    // A null key matches null cells and nothing else, and a key with a value never matches a null
    // cell. This also keeps the typed reads below away from nulls.
    if (k.null) return null;
    if (null) return false;
    switch (k.kind) {
    case StoreKind::Text: {
        const QStringView s = st.text(k.col, slot);
        const Qt::CaseSensitivity cs =
            opts.testFlag(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        // Partial matching is by prefix and for texts only: "Sm" finds "Smith". Other kinds ignore
        // both options.
        if (opts.testFlag(loPartialKey)) return s.startsWith(k.text, cs);
        return s.compare(k.text, cs) == 0;
    }
    case StoreKind::Int32:
    case StoreKind::Bool:
    case StoreKind::Date:
    case StoreKind::Time:
        // The cell is widened to 64 bits, so a key beyond the 32-bit range simply fails to match
        // and does not wrap round.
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

inline bool allMatch(const RecordStore& st, const std::vector<LocateKey>& keys, uint32_t slot,
                     TLocateOptions opts) {
    for (const LocateKey& k : keys) {
        // Generic keys are passed over, so true means only that no stored cell contradicts the
        // keys. The caller still has to compare the generic ones through their fields.
        if (!k.generic && !keyMatches(st, k, slot, opts)) return false;
    }
    return true;
}

// Key against a cell of a non-text kind (nulls handled by the caller).
inline int compareKeyToCell(const RecordStore& st, const LocateKey& k, uint32_t slot) {
    switch (k.kind) {
    case StoreKind::Int32:
    case StoreKind::Bool:
    case StoreKind::Date:
    case StoreKind::Time:
        // The sign is that of key against cell: negative when the key sorts first.
        // LookupIndex::compareKeys depends on this direction.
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

// Puts nulls first. At least one side must be null, since two values would give 1; callers test
// for that beforehand.
inline int compareNulls(bool a, bool b) {
    return a && b ? 0 : (a ? -1 : 1);
}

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

    // Sorts a copy of the whole view once, which is cheaper than adding the records one by one.
    void build(const RowList& view) {
        std::vector<uint32_t> rows = view.toVector();
        std::sort(rows.begin(), rows.end(), [this](uint32_t a, uint32_t b) { return compareRecs(a, b) < 0; });
        m_rows.assign(rows);
    }
    void add(uint32_t rec) {
        // The id breaks ties, so each record has exactly one place. The record's new cells must
        // already be current, and it must not be in the index yet.
        m_rows.insert(m_rows.partitionPoint([&](uint32_t r) { return compareRecs(r, rec) < 0; }), rec);
    }
    void remove(uint32_t rec) {
        // The search uses the record's current cells. If they had already changed, it would end at
        // the wrong place, the id test would fail and the old entry would stay behind.
        const size_t p = m_rows.partitionPoint([&](uint32_t r) { return compareRecs(r, rec) < 0; });
        if (p < m_rows.size() && m_rows[p] == rec) m_rows.erase(p);
    }
    // Calls fn(rec) for every record whose fields equal the keys (by this index's comparison).
    template <class Fn> void forEachEqual(const std::vector<const LocateKey*>& keys, Fn fn) const {
        // Skips the records that sort before the keys, then walks the run of equal ones. For
        // "apple" (record 4), "Apple" (record 9) and "pear", the key "APPLE" yields 4 and 9. The
        // keys must be in the order of the index columns, and fn must not change the index during
        // the walk.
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
            // Must be the same comparison that compareKeys uses for texts, or the binary search
            // would run over rows sorted by another rule.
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
            // Only the raw amount counts, as in keyMatches; doubles kept beside it do not separate
            // records here.
            return cmp3(m_st.moneyRaw(col, a), m_st.moneyRaw(col, b));
        case StoreKind::Double:
            return compareDouble(m_st.f64(col, a), m_st.f64(col, b));
        case StoreKind::Bcd:
            return m_st.bcd(col, a).compare(m_st.bcd(col, b));
        default:
            // Kinds such as Bytes do not separate records, so an equal run may hold different
            // values and its hits need checking.
            return 0;
        }
    }
    int compareRecs(uint32_t a, uint32_t b) const {
        const uint32_t sa = m_st.cur(a), sb = m_st.cur(b);
        for (int col : m_cols) {
            const int c = compareCell(col, sa, sb);
            if (c != 0) return c < 0 ? -1 : 1;
        }
        // Makes the order total, so remove can find one particular record among many with equal
        // fields.
        return cmp3(a, b);
    }
    int compareKeys(const std::vector<const LocateKey*>& keys, uint32_t rec) const {
        const uint32_t slot = m_st.cur(rec);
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
        // Unlike compareRecs there is no tie-break by id, so all records with equal fields form
        // one run for forEachEqual.
        return 0;
    }

    const RecordStore& m_st;
    std::vector<int> m_cols;
    QString m_spec;
    RowList m_rows;
};

} // namespace kvo::data
