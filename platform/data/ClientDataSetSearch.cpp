// The client data set: index order, filters, Locate and Lookup, bookmarks and the listeners.

#include "platform/data/ClientDataSet.h"

#include "platform/base/Errors.h"
#include "platform/data/BinaryPacket.h"
#include "platform/data/ClientDataSetParts.h"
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

// ====================================================================== order

void TClientDataSet::applyIndexSpec(const QString& fields, const QString& descFields,
                                    const QString& caseInsFields, bool allDesc, bool allCi) {
    // The keys are gathered in a local list and moved into m_keys only at the end, so a bad name
    // among several throws with the old order intact. Callers rebuild the view themselves.
    std::vector<IndexKey> keys;
    for (const QString& name : splitNames(fields)) {
        TField* f = FindField(name);
        // A data field supplies its column directly. Any other name is looked up in the schema, so
        // a column without a field object can still be sorted by, while a name with no column
        // behind it ends in the error below.
        const int c = f && f->m_kind == fkData ? f->m_column : m_level->schema().indexOf(name);
        if (c < 0) throw EDatabaseError(u"字段“%1”不存在"_s.arg(name));
        const FieldDesc& d = m_level->schema().fields[size_t(c)];
        if (d.store == StoreKind::Bytes || d.store == StoreKind::Nested)
            throw EDatabaseError(u"字段“%1”不能用于排序"_s.arg(name));
        IndexKey k;
        k.col = c;
        k.kind = d.store;
        // The index-wide flags win over the per-field lists: with allDesc set, each key is
        // descending whatever descFields holds.
        k.desc = allDesc || nameIn(name, descFields);
        k.ci = allCi || nameIn(name, caseInsFields);
        keys.push_back(k);
    }
    m_keys = std::move(keys);
}

// While the data set is inactive there is no schema to resolve names against, so the name is only
// stored. When active, applyIndexSpec runs before the members change, so a name that throws leaves
// the previous index settings in place. Index field names and index name exclude each other:
// setting one clears the other.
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

// An empty name drops the keys and returns the view to the records' natural order. Otherwise the
// definition is turned into keys first and m_indexName is set only once that has succeeded.
void TClientDataSet::setIndexName(const QString& name) {
    if (name.isEmpty()) {
        m_indexName.clear();
        m_indexFieldNames.clear();
        if (m_state != dsInactive) {
            CheckBrowseMode();
            // The keys must be gone before rebuildView, which sorts by whatever m_keys holds at
            // that moment.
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
    // The new expression is parsed and bound while the old one is still in use, so a text that
    // does not parse or names an unknown field throws without disturbing the current filter.
    std::unique_ptr<expr::FilterExpression> e;
    if (!text.trimmed().isEmpty()) {
        e = std::make_unique<expr::FilterExpression>(expr::FilterExpression::parse(text));
        if (m_state != dsInactive) {
            SchemaResolver res(m_level->schema());
            e->bind(res);
        }
    }
    // Pending edits are settled while the old filter still applies; only then are text and
    // expression replaced.
    if (m_state != dsInactive) CheckBrowseMode();
    m_filterText = text;
    // For a blank text this stores null, and acceptSlot then leaves the decision to OnFilterRecord
    // alone. With m_filtered off the expression just waits until setFiltered(true) rebuilds the
    // view.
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

// The options take part only in matching the filter, so the view is rebuilt only while filtering
// is on.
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
    // Callers index the result and compare its size with the values, so an empty list is refused
    // here rather than in each of them.
    if (out.empty()) throw EDatabaseError(u"没有指定字段"_s);
    return out;
}

// Called by rebuildView, because the lookup index is built from m_view. The search counters are
// left alone, so the next search by the same fields builds a new index at once instead of waiting
// for a second one.
void TClientDataSet::dropLookupIndex() const {
    m_lookupIndex.reset();
}

// The current index starts with the key fields: a binary search for the first row whose index
// fields compare equal, then the rows from there on that match exactly. -2: the index does not
// fit.
int TClientDataSet::locateByIndex(const std::vector<LocateKey>& keys, TLocateOptions options) const {
    // The search fields must be exactly the first index fields, in whatever order they were given.
    // With an index on A;B, a search by B;A or by A fits, and a search by B alone gives -2.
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
    // The sign tells where the key lies relative to the row in view order: positive means the row
    // comes before the key, 0 that the index fields agree. Descending fields flip the sign, since
    // their larger values come first.
    auto compare = [&](uint32_t rec) {
        const uint32_t slot = m_level->cur(rec);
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
    // Rows that agree on the index fields sit together, but agreement may be looser than the
    // search asks for, as when a case-insensitive index meets a case-sensitive search. So allMatch
    // decides on each row until the first one that differs.
    for (size_t p = m_view.partitionPoint([&](uint32_t rec) { return compare(rec) > 0; }); p < m_view.size();
         ++p) {
        const uint32_t rec = m_view[p];
        if (compare(rec) != 0) break;
        if (allMatch(*m_level, keys, m_level->cur(rec), options)) return int(p);
    }
    return -1;
}

// A search by fields the current index does not start with: the second search by the same
// fields builds an index of its own for them (kept up to date while the data set changes), so
// searching row by row (lookup fields, imports) costs O(log n) a row. -2: not used.
int TClientDataSet::locateByLookupIndex(const std::vector<LocateKey>& keys, TLocateOptions options) const {
    std::vector<int> cols;
    // Bytes and nested columns, and a column named twice, are left to the row scan in locateIndex.
    for (const LocateKey& k : keys) {
        if (k.kind == StoreKind::Bytes || k.kind == StoreKind::Nested) return -2;
        if (std::find(cols.begin(), cols.end(), k.col) != cols.end()) return -2;
        cols.push_back(k.col);
    }
    // Sorting the columns makes the spec independent of the order in which the fields were named:
    // columns 5 and 2 give "2;5;" just as 2 and 5 do, and share one index.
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
        // A single search does not repay the cost of building an index, so the first one by a set
        // of fields answers -2 and is scanned. The second in a row brings the count to 2 and
        // builds it. Replacing m_lookupIndex means only one set of fields is indexed at a time.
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
    // The lookup index does not hand out rows in view order, so the smallest by compareRecords is
    // kept. That gives the same row a scan from the top would find first.
    m_lookupIndex->forEachEqual(ordered, [&](uint32_t rec) {
        if (!allMatch(*m_level, keys, m_level->cur(rec), options)) return;
        if (best == NoRec || compareRecords(rec, best) < 0) best = rec;
    });
    if (best == NoRec) return -1;
    return findInView(best);
}

// Returns a position in m_view, or -1. The current index is tried first, then the lookup index,
// then a scan of the view. The cursor does not move, which lets Lookup share this code with
// Locate.
int TClientDataSet::locateIndex(const QString& keyFields, const QVariant& keyValues,
                                TLocateOptions options) const {
    checkActive();
    const std::vector<TField*> fields = fieldList(keyFields);
    QVariantList values = fields.size() == 1 ? QVariantList{keyValues} : toList(keyValues);
    // For one field the value may come bare or as a list of one, which is unwrapped here. A longer
    // list is not unwrapped and counts as a single value.
    if (fields.size() == 1 && keyValues.metaType().id() == QMetaType::QVariantList &&
        keyValues.toList().size() == 1)
        values = keyValues.toList();
    if (values.size() != qsizetype(fields.size())) throw EDatabaseError(u"查找的值个数与字段个数不符"_s);
    std::vector<LocateKey> keys;
    bool anyGeneric = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        TField* f = fields[i];
        // Fields that are not data fields have no column, marked by -1; Text is passed as their
        // kind only to fill the argument.
        const int col = f->m_kind == fkData ? f->m_column : -1;
        keys.push_back(
            makeKey(f, col, col >= 0 ? m_level->column(col).kind : StoreKind::Text, values[qsizetype(i)]));
        anyGeneric = anyGeneric || keys.back().generic;
    }
    // Generic keys compare through a field's text and partial keys match prefixes. Neither search
    // by order handles them, so both go straight to the scan.
    if (!anyGeneric && !options.testFlag(loPartialKey)) {
        int p = locateByIndex(keys, options);
        if (p == -2) p = locateByLookupIndex(keys, options);
        // Only -2 means that neither index could be used. A -1 is a final answer, and no scan
        // follows it.
        if (p != -2) return p;
    }
    for (size_t p = 0; p < m_view.size(); ++p) {
        const uint32_t rec = m_view[p];
        const uint32_t slot = m_level->cur(rec); // posted values, as the rows show them
        bool all = allMatch(*m_level, keys, slot, options);
        // Reading a field's text means switching to that row, so it is done only for rows that
        // already pass allMatch.
        if (all && anyGeneric) {
            // Calculated fields and keys of other types compare through the field's text.
            WithDisplayRow(int(p) + ((m_state == dsInsert && int(p) >= m_insertPos) ? 1 : 0), [&] {
                for (const LocateKey& k : keys) {
                    if (!k.generic || !all) continue;
                    const QString a = k.field->AsString(), b = k.value.toString();
                    const Qt::CaseSensitivity cs =
                        options.testFlag(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
                    // A null field matches no generic key, whatever text the key has, and is not
                    // treated as an empty string.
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
    // A miss returns before BeforeScroll, so the position stays and no scroll event fires.
    if (p < 0) return false;
    doBeforeScroll();
    setCurrentPos(p);
    // Landing on row 0 still leaves m_bof false, unlike First, which sets it.
    m_bof = m_eof = false;
    afterMove();
    doAfterScroll();
    return true;
}

// Unlike Locate, this does not call CheckBrowseMode, so it can run in the middle of an edit or
// insert and leaves the cursor where it is. No match gives an invalid QVariant, and the result
// fields are resolved only after a match.
QVariant TClientDataSet::Lookup(const QString& keyFields, const QVariant& keyValues,
                                const QString& resultFields) {
    checkActive();
    const int p = locateIndex(keyFields, keyValues, {});
    if (p < 0) return QVariant();
    const std::vector<TField*> out = fieldList(resultFields);
    QVariantList values;
    // While a record is being inserted it takes up a display row but has no place in m_view, so
    // rows from m_insertPos on show one lower. With m_insertPos 2, view position 1 is row 1 and
    // position 2 is row 3.
    const int row = p + ((m_state == dsInsert && p >= m_insertPos) ? 1 : 0);
    WithDisplayRow(row, [&] {
        for (TField* f : out)
            values << f->AsVariant();
    });
    // One result field gives its bare value; several give a list in the order they were named.
    return values.size() == 1 ? values.first() : QVariant(values);
}

// Compares the first nkeys values with the leading index fields, with the same sign rule as the
// view's order. nkeys must not exceed the size of keys or of m_keys; FindKey and FindNearest see
// to that by taking the smaller of the two.
int TClientDataSet::compareKeyToRecord(const QVariantList& keys, uint32_t rec, int nkeys) const {
    const uint32_t slot = m_level->cur(rec);
    for (int i = 0; i < nkeys; ++i) {
        const IndexKey& k = m_keys[size_t(i)];
        const QVariant& v = keys[i];
        const bool nk = isNullVariant(v), nr = m_level->isNull(k.col, slot);
        int c = 0;
        if (nk || nr) {
            // Null sorts before other values, as in compareRecords. The two must agree, or the
            // binary search would run over rows that are not in the order it assumes.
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
    // Fewer values than index fields search by a prefix: with an index on A;B, the single value 5
    // finds the first row where A is 5. Surplus values are ignored.
    const int n = std::min<int>(int(keyValues.size()), int(m_keys.size()));
    if (n == 0) return false;
    const size_t p =
        m_view.partitionPoint([&](uint32_t rec) { return compareKeyToRecord(keyValues, rec, n) > 0; });
    // partitionPoint gives the first row not before the key, which may lie beyond it or past the
    // end, so equality is tested separately.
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
    // Finds the first row at or after the key. In an ascending index over 10, 20, 30, the value 15
    // lands on 20. With no values the condition is false for each row, so the first row is taken.
    const size_t p = m_view.partitionPoint(
        [&](uint32_t rec) { return n > 0 && compareKeyToRecord(keyValues, rec, n) > 0; });
    doBeforeScroll();
    // The key sorts after the whole view: the cursor goes to the last row and m_eof reports the
    // overrun. With 10, 20, 30 the value 40 ends on 30.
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
    // Layout: 4 bytes of record number, 8 of the store's identity, 8 of the record's serial.
    // decodeBookmark reads the same offsets, so both must change together.
    TBookmark b(20, Qt::Uninitialized);
    const uint64_t id = m_level->identity();
    const int64_t serial = m_level->rec(rec).serial;
    std::memcpy(b.data(), &rec, 4);
    std::memcpy(b.data() + 4, &id, 8);
    std::memcpy(b.data() + 12, &serial, 8);
    return b;
}

namespace {
// Rejects bookmarks of another size, of another store, or of a record that is no longer live or
// now carries a different serial. rec has a meaning only when the result is true; on a wrong size
// it is not even written.
bool decodeBookmark(const RecordStore* level, const TBookmark& b, uint32_t& rec) {
    if (!level || b.size() != 20) return false;
    // The 20 bytes copied whole, then split (the checked size is lost on the way in sanitized builds).
    char raw[20];
    std::copy_n(b.cbegin(), sizeof raw, raw);
    uint64_t id;
    int64_t serial;
    std::memcpy(&rec, raw, 4);
    std::memcpy(&id, raw + 4, 8);
    std::memcpy(&serial, raw + 12, 8);
    // The order matters: the record number is checked against recordCount before it is used to
    // reach the record.
    return id == level->identity() && rec < level->recordCount() && level->rec(rec).live &&
           level->rec(rec).serial == serial;
}
} // namespace

bool TClientDataSet::BookmarkValid(const TBookmark& bookmark) const {
    uint32_t rec;
    // A live record that the filter or the master's row keeps out of the view also counts as
    // invalid, since the cursor could not go there.
    return m_state != dsInactive && decodeBookmark(m_level, bookmark, rec) && findInView(rec) >= 0;
}

void TClientDataSet::GotoBookmark(const TBookmark& bookmark) {
    checkActive();
    CheckBrowseMode();
    uint32_t rec;
    const int p = decodeBookmark(m_level, bookmark, rec) ? findInView(rec) : -1;
    // Thrown before any scroll event, with the position unchanged. Call BookmarkValid first where
    // a vanished record is to be expected.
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
    // Two invalid bookmarks count as equal, and an invalid one sorts before a valid one. Valid
    // ones compare by the current index order, even if their records are filtered out of the view.
    if (!va || !vb) return va == vb ? 0 : (va ? 1 : -1);
    return compareRecords(ra, rb);
}

// ====================================================================== listeners

void TClientDataSet::AddListener(TDataSetListener* l) {
    // Null is ignored, and a listener added twice is kept once, so one RemoveListener is enough to
    // end its calls.
    if (l && std::find(m_listeners.begin(), m_listeners.end(), l) == m_listeners.end())
        m_listeners.push_back(l);
}

void TClientDataSet::RemoveListener(TDataSetListener* l) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
}

// Calls nest: after two of these, notifications resume only with the second EnableControls.
void TClientDataSet::DisableControls() {
    ++m_disableCount;
}

void TClientDataSet::EnableControls() {
    // A surplus call is ignored, so the count cannot fall below zero.
    if (m_disableCount == 0) return;
    if (--m_disableCount == 0 && m_pendingNotify) {
        // Cleared before the calls below, so that a listener which disables the controls again
        // starts with a clean flag. The held-back notifications are not replayed one by one; a
        // full layout change and a scroll stand in for them.
        m_pendingNotify = false;
        notifyLayout();
        notifyScrolled();
    }
}

void TClientDataSet::FocusControl(TField* field) {
    // The loop runs over a copy, so a listener may add or remove listeners during its call without
    // upsetting the iteration. DisableControls does not hold this call back.
    const auto listeners = m_listeners;
    for (TDataSetListener* l : listeners)
        l->FocusControl(this, field);
}

void TClientDataSet::UpdateRecord() {
    // Listeners are asked only while a record is being edited or inserted. This too goes out when
    // controls are disabled.
    if (m_state != dsEdit && m_state != dsInsert) return;
    const auto listeners = m_listeners;
    for (TDataSetListener* l : listeners)
        l->UpdateRecord(this);
}

// The return inside leaves the notify method that uses the macro, so nothing that must always run
// may follow it there. The count is tested once, before the round: a listener that disables the
// controls does not stop the calls to the rest.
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
// When held back, the row number is lost and only m_pendingNotify remembers that something
// changed. The same goes for the field and the row ranges below.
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
