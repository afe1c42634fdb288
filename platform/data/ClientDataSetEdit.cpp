// The client data set: editing, reading fields and the bulk column reads.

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

// ====================================================================== editing

void TClientDataSet::CheckBrowseMode() {
    checkActive();
    // Detail rows being edited are settled before the master moves or posts.
    for (TClientDataSet* d : std::vector<TClientDataSet*>(m_details)) {
        // The loop walks a copy of the detail list, so a handler that attaches or detaches a
        // detail during the nested call cannot invalidate the iteration.
        if (d->m_state == dsEdit || d->m_state == dsInsert) d->CheckBrowseMode();
    }
    if (m_state == dsEdit || m_state == dsInsert) {
        // What is typed on screen and not written yet counts: it may make the record modified.
        UpdateRecord();
        // An untouched record is cancelled, so starting a new row and moving on leaves no empty
        // record behind. beginInsert and Edit clear m_modified, and fieldChanged or a detail's
        // post sets it.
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

// Settles any open edit, takes a slot for the values and a record for the identity, then shows the
// new row before it is posted. Post later hands both to the store, while discardEdit gives both
// back.
void TClientDataSet::beginInsert(bool append) {
    checkActive();
    if (m_readOnly) throw EDatabaseError(u"数据集“%1”为只读，不能修改"_s.arg(objectName()));
    CheckBrowseMode();
    uint32_t group = 0;
    if (m_master) {
        // A detail's new record belongs to the master's current record. Without a master the group
        // stays 0.
        group = viewGroup();
        if (group == NoRec) throw EDatabaseError(u"主数据集没有当前记录，不能添加明细"_s);
    }
    if (BeforeInsert) BeforeInsert(this);
    doBeforeScroll();
    m_editSlot = m_level->allocSlot();
    m_editRec = m_level->reserveRecord(group);
    // This is a display position, not a record. With five rows and the cursor on row 2, Insert
    // gives 2 and Append gives 5. An empty view, where m_pos may be negative, gives 0.
    m_insertPos = append ? int(m_view.size()) : std::max(m_pos, 0);
    m_modified = false;
    // From here activeRow returns the new record and its slot, so reads that go through it see the
    // new row and no longer the one under the cursor.
    m_state = dsInsert;
    m_calcSlot = NoSlot;
    for (TField* f : m_fields) {
        // The number is drawn when the row is started rather than when it is posted, so it is
        // already set when OnNewRecord runs.
        if (f->m_kind == fkData && f->DataType() == ftAutoInc) f->storeVariant(m_level->takeAutoInc());
    }
    notifyRowsInserted(m_insertPos, 1);
    notifyState();
    syncDetails();
    if (OnNewRecord) {
        try {
            OnNewRecord(this);
        } catch (...) {
            // Listeners were already told about the new row, so a failing handler must be undone
            // through discardEdit, which releases slot and record and reports the row as removed.
            // The exception then goes on to the caller.
            discardEdit();
            m_state = dsBrowse;
            notifyState();
            throw;
        }
    }
    // Defaults filled in by OnNewRecord do not count as changes. Without this reset
    // CheckBrowseMode would post a row that nobody touched.
    m_modified = false;
    if (AfterInsert) AfterInsert(this);
    doAfterScroll();
}

void TClientDataSet::Edit() {
    checkActive();
    if (m_state == dsEdit || m_state == dsInsert) return;
    // With no current record, Edit starts a new one, so callers may find themselves in dsInsert
    // afterwards. The read-only check for this path is made in beginInsert.
    if (m_view.empty() || m_pos < 0) {
        Append();
        return;
    }
    if (m_readOnly) throw EDatabaseError(u"数据集“%1”为只读，不能修改"_s.arg(objectName()));
    if (BeforeEdit) BeforeEdit(this);
    m_editRec = currentRec();
    // Changes go to a slot of their own while the posted values stay in the record's current slot.
    // That lets finishPost compare the two and lets discardEdit drop the changes by freeing one
    // slot.
    m_editSlot = m_level->editSlot(m_level->curOf(m_editRec));
    m_modified = false;
    m_state = dsEdit;
    m_calcSlot = NoSlot;
    notifyState();
    if (AfterEdit) AfterEdit(this);
}

// Throws for the first empty required field in field order. Post calls it before anything reaches
// the store, so the record is still being edited and the value can be filled in.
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
    UpdateRecord();
    for (TClientDataSet* d : std::vector<TClientDataSet*>(m_details)) {
        // Details go first. Their finishPost marks this master as modified while it is still in an
        // edit state.
        if (d->m_state == dsEdit || d->m_state == dsInsert) d->Post();
    }
    // The handler runs before the required check, so it can still supply missing values. An
    // exception from either leaves the edit open.
    if (BeforePost) BeforePost(this);
    checkRequired();
    finishPost();
    if (AfterPost) AfterPost(this);
}

// Moves the edit slot into the store and returns to browse mode. The edit fields are reset only
// after the store call has succeeded, so after an exception the state, slot and record are still
// there for another Post or a Cancel.
void TClientDataSet::finishPost() {
    const bool inserting = m_state == dsInsert;
    const uint32_t rec = m_editRec;
    const uint32_t slot = m_editSlot;
    m_posting = true;
    try {
        if (inserting) {
            uint32_t before = NoRec;
            // The insert position matters only when no sort keys are set. In a view of five
            // records position 2 places the new one before m_view[2], while position 5 leaves
            // NoRec, meaning no following record.
            if (m_keys.empty() && m_insertPos >= 0 && m_insertPos < int(m_view.size()))
                before = m_view[size_t(m_insertPos)];
            m_level->postInsert(slot, viewGroup(), before, rec);
        } else {
            // Compares column by column and stops at the first difference. An edit that ends with
            // the values it began with frees its slot and skips postModify.
            bool same = true;
            const uint32_t cur = m_level->curOf(rec);
            for (int c = 0; c < m_level->columnCount() && same; ++c)
                same = m_level->cellEquals(c, cur, slot);
            if (same)
                m_level->freeSlot(slot);
            else
                m_level->postModify(rec, slot);
            m_walkEdits = true;
            m_walkDeletes = false;
            // A slot freed just above must not be remembered, hence NoSlot when nothing changed.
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
    // Both flags are set only if the view is empty. After posting into a view with records,
    // neither end counts as reached.
    m_eof = m_bof = m_view.empty();
    // A posted detail counts as a change of the master being edited, so CheckBrowseMode on the
    // master will post it instead of cancelling.
    if (m_master && (m_master->m_state == dsEdit || m_master->m_state == dsInsert))
        m_master->m_modified = true;
    notifyState();
    syncDetails();
}

// Drops the edit without the cancel events and without a state notification, which callers send
// themselves. Outside an edit state it does nothing, so calling it for every detail is harmless.
void TClientDataSet::discardEdit() {
    if (m_state != dsEdit && m_state != dsInsert) return;
    for (TClientDataSet* d : std::vector<TClientDataSet*>(m_details))
        d->discardEdit();
    const bool inserting = m_state == dsInsert;
    if (m_editSlot != NoSlot) m_level->freeSlot(m_editSlot);
    if (inserting) {
        // Only an insert reserved a record. An edit works on one that already exists and must
        // stay.
        m_level->releaseRecord(m_editRec);
        const int row = m_insertPos;
        m_insertPos = -1;
        // Position and state are reset before listeners hear of the removal, so DisplayRowCount
        // and CurrentDisplayRow already answer without the pending row. The row number is kept in
        // a local for that reason.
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
        // Details are cancelled through their own Cancel so that their events fire. The
        // discardEdit below then finds them already in browse mode.
        if (d->m_state == dsEdit || d->m_state == dsInsert) d->Cancel();
    }
    if (BeforeCancel) BeforeCancel(this);
    // Must be read before discardEdit, which resets the state. For a cancelled insert no row needs
    // refreshing, since its removal was already reported.
    const bool wasEdit = m_state == dsEdit;
    discardEdit();
    notifyState();
    notifyRecordChanged(nullptr);
    if (wasEdit && m_pos >= 0) notifyRowChanged(m_pos); // the row shows its posted values again
    if (AfterCancel) AfterCancel(this);
}

void TClientDataSet::Delete() {
    checkActive();
    // A row not yet posted has nothing to delete in the store, so cancelling it is enough. The
    // delete events do not fire in this case.
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (m_view.empty() || m_pos < 0) throw EDatabaseError(u"数据集“%1”为空，不能删除"_s.arg(objectName()));
    if (m_readOnly) throw EDatabaseError(u"数据集“%1”为只读，不能修改"_s.arg(objectName()));
    for (TClientDataSet* d : std::vector<TClientDataSet*>(m_details)) {
        // Unlike in Cancel, pending detail edits are dropped here without their cancel events.
        if (d->m_state == dsEdit || d->m_state == dsInsert) d->discardEdit();
    }
    if (BeforeDelete) BeforeDelete(this);
    doBeforeScroll();
    // The record is looked up after the handlers have run, so it is the one current at that
    // moment, and before discardEdit clears the edit fields.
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
    // Forgetting the cached slot makes the next calcValue compute again, so an OnChange handler
    // already reads fresh calculated values. With AutoCalcFields off, the cached ones stay until
    // the row or the store generation changes or another step resets the cache.
    if (AutoCalcFields) m_calcSlot = NoSlot;
    if (f->OnChange) f->OnChange(f);
    notifyRecordChanged(f);
    const int row = CurrentDisplayRow();
    if (row >= 0) notifyRowChanged(row);
}

// ====================================================================== reading

TClientDataSet::ActiveRow TClientDataSet::activeRow() const {
    // The override comes first, so WithDisplayRow and calcFieldsFor can point reads at another row
    // without moving the cursor. Next comes the edit slot, so an edited row reads its unposted
    // values, and last the record under the cursor.
    if (m_hasReadOverride) return m_readOverride;
    if (m_state == dsEdit || m_state == dsInsert) return {m_editRec, m_editSlot};
    if (m_state == dsInactive || m_pos < 0 || m_pos >= int(m_view.size())) return {};
    const uint32_t r = m_view[size_t(m_pos)];
    return {r, m_level->curOf(r)};
}

// Fills the calculated values of one row: lookup fields first, then OnCalcFields, which can
// therefore use the lookup results. The cache holds a single row, identified by its slot and the
// store generation.
void TClientDataSet::calcFieldsFor(uint32_t rec, uint32_t slot) const {
    m_calcValues.assign(size_t(m_calcCount), QVariant());
    m_calcSlot = slot;
    m_calcGeneration = m_level->generation();
    if (m_calculating) return;
    const ActiveRow saved = m_readOverride;
    const bool had = m_hasReadOverride;
    m_readOverride = {rec, slot};
    m_hasReadOverride = true;
    // While this is set, calcValue returns what has been filled so far and does not start a new
    // calculation. Without it, a handler reading a calculated field would recurse.
    m_calculating = true;
    // Restoring in a destructor puts the previous override back even if a lookup or the handler
    // throws.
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
            // A key name without a matching field contributes an empty value, which keeps the
            // other parts in position. One key is passed as a bare value, two or more as a list.
            keys << (kf ? kf->AsVariant() : QVariant());
        }
        const QVariant key = keys.size() == 1 ? keys.first() : QVariant(keys);
        // The field's m_calcSlot is an index into m_calcValues, whereas the data set's m_calcSlot
        // names the store slot that the cache belongs to.
        m_calcValues[size_t(f->m_calcSlot)] =
            f->m_lookupDataSet->Lookup(f->m_lookupKeyFields, key, f->m_lookupResultField);
    }
    if (OnCalcFields) OnCalcFields(const_cast<TClientDataSet*>(this));
}

QVariant TClientDataSet::calcValue(const TField* f) const {
    if (f->m_calcSlot < 0) return QVariant();
    const ActiveRow row = activeRow();
    if (row.slot == NoSlot) return QVariant();
    // Recalculates when another row is read or when the store has changed since the values were
    // computed. Repeated reads of one unchanged row use the cache.
    if (!m_calculating && (m_calcSlot != row.slot || m_calcGeneration != m_level->generation()))
        calcFieldsFor(row.rec, row.slot);
    return m_calcValues[size_t(f->m_calcSlot)];
}

void TClientDataSet::setCalcValue(const TField* f, const QVariant& v) {
    // The value lives in the one-row cache and lasts until the next calcFieldsFor clears it.
    // Fields without an index, or beyond the current size, are ignored.
    if (f->m_calcSlot >= 0 && size_t(f->m_calcSlot) < m_calcValues.size())
        m_calcValues[size_t(f->m_calcSlot)] = v;
}

uint64_t TClientDataSet::ChangeGeneration() const {
    return m_level ? m_level->generation() : 0;
}

int TClientDataSet::DisplayRowCount() const {
    if (m_state == dsInactive) return 0;
    // The pending insert is not part of the view, so it adds one row. Display rows and view
    // indexes therefore differ from the insert position on.
    return int(m_view.size()) + (m_state == dsInsert ? 1 : 0);
}

int TClientDataSet::CurrentDisplayRow() const {
    if (m_state == dsInsert) return m_insertPos;
    if (m_pos < 0) return -1;
    return m_pos;
}

TClientDataSet::ActiveRow TClientDataSet::displayRowAt(int row) const {
    if (m_state == dsInsert && row == m_insertPos) return {m_editRec, m_editSlot};
    int vi = row;
    // Rows below the pending insert sit one further down than in the view. With the insert at 2,
    // display row 1 is view index 1, row 2 is the new record and row 4 is view index 3.
    if (m_state == dsInsert && row > m_insertPos) --vi;
    if (vi < 0 || vi >= int(m_view.size())) throw EDatabaseError(u"行号 %1 超出范围"_s.arg(row));
    const uint32_t r = m_view[size_t(vi)];
    return {r, (m_state == dsEdit && r == m_editRec) ? m_editSlot : m_level->cur(r)};
}

// Runs fn with field reads directed at the given display row, while the cursor stays put and no
// scroll events fire. Calls may nest, because each restores what it found, also after an
// exception.
void TClientDataSet::WithDisplayRow(int row, const std::function<void()>& fn) const {
    checkActive();
    const ActiveRow target = displayRowAt(row);
    const ActiveRow saved = m_readOverride;
    const bool had = m_hasReadOverride;
    const uint32_t savedPosRec = m_readPosRec;
    const int savedPos = m_readPos;
    m_readOverride = target;
    m_hasReadOverride = true;
    m_readPosRec = target.rec;
    // The read position is a view index, with -1 for the pending row. With the insert at 2,
    // display rows 1, 2 and 3 give 1, -1 and 2.
    m_readPos = (m_state == dsInsert && row >= m_insertPos) ? (row == m_insertPos ? -1 : row - 1) : row;
    struct Restore {
        const TClientDataSet* ds;
        ActiveRow saved;
        bool had;
        uint32_t posRec;
        int pos;
        ~Restore() {
            ds->m_readOverride = saved;
            ds->m_hasReadOverride = had;
            ds->m_readPosRec = posRec;
            ds->m_readPos = pos;
        }
    } restore{this, saved, had, savedPosRec, savedPos};
    fn();
}

int TClientDataSet::ShownMoneyColumn(TField* Money) const {
    if (!Money || Money->DataSet() != this) throw EDatabaseError(u"字段不属于数据集“%1”"_s.arg(objectName()));
    checkActive();
    if (Money->m_kind != fkData || Money->m_column < 0)
        throw EDatabaseError(u"字段“%1”不是数据字段"_s.arg(Money->FieldName()));
    const int col = Money->m_column;
    if (m_level->column(col).kind != kvo::data::StoreKind::Currency)
        throw EDatabaseError(u"字段“%1”不是金额字段"_s.arg(Money->FieldName()));
    // During an edit or insert a shown row may come from the edit slot instead of a record's
    // current slot, and -1 tells the caller so.
    return m_state == dsBrowse ? col : -1;
}

// Delivers the next batch of records and amounts and returns its size, or 0 at the end. Walk
// carries the position between calls, and Records points into the view itself, so the view must
// not change during the walk.
size_t TClientDataSet::NextMoneyBatch(MoneyBatches& Walk, const uint32_t*& Records, uint32_t* Slots,
                                      const int64_t*& Amounts, int64_t* Buffer, bool& Run) const {
    const kvo::data::RecordStore& st = *m_level;
    while (Walk.chunk < m_view.chunkCount()) {
        const std::span<const uint32_t> chunk = m_view.chunk(Walk.chunk);
        if (Walk.from >= chunk.size()) {
            ++Walk.chunk;
            Walk.from = 0;
            continue;
        }
        // Read in a loop of plain loads, so that their cache misses overlap.
        const size_t n = std::min(MoneyBatch, chunk.size() - Walk.from);
        Records = chunk.data() + Walk.from;
        // The view's chunks lie apart, where streaming reads do not run on: the next one's start
        // is asked for during its predecessor's last batch.
        if (Walk.from + n == chunk.size() && Walk.chunk + 1 < m_view.chunkCount()) {
            const std::span<const uint32_t> next = m_view.chunk(Walk.chunk + 1);
            // Sixteen 32-bit record numbers take 64 bytes, the usual cache line, so each step asks
            // for a new line.
            for (size_t i = 0; i < std::min(MoneyBatch, next.size()); i += 16)
                __builtin_prefetch(next.data() + i);
        }
        Run = st.gatherCurrentMoney(Walk.col, Records, n, Slots, Amounts, Buffer, m_view.consecutive());
        Walk.from += n;
        return n;
    }
    return 0;
}

// Goes through displayRowAt, so the edited row gives its unposted amount and a pending insert is
// included. The column is used unchecked, so the field must be one that ShownMoneyColumn accepts.
TClientDataSet::ActiveRow TClientDataSet::ShownRowMoney(int row, TField* Money, int64_t& Raw) const {
    const ActiveRow at = displayRowAt(row);
    Raw = m_level->moneyRawOrZero(Money->m_column, at.slot);
    return at;
}

int TClientDataSet::WalkShownMoney(TField* Money, const std::function<bool(int64_t Raw)>& Visit) const {
    // The explicit template argument selects the template. A plain call would prefer this
    // non-template overload and recurse without end.
    return WalkShownMoney<const std::function<bool(int64_t)>&>(Money, Visit);
}

TUpdateStatus TClientDataSet::UpdateStatusOfRow(int row) const {
    TUpdateStatus s = usUnmodified;
    WithDisplayRow(row, [&] {
        const ActiveRow r = activeRow();
        // The pending row is not posted yet, so its status is given here without asking the store.
        // An edited row reports the status of its posted record.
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

// The kind decides which vector ReadColumn fills: floats, texts and variants have their own, and
// all the others share integers.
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
    // Whole numbers are scaled, so 3 becomes 30000, while Currency cells already hold that unit.
    // Nulls are not tested here, so callers check isNull first.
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

// The sum of n values in four independent lanes: the compiler keeps them in vector registers
// (a single running sum it leaves a chain of scalar adds, one element at a time).
template <class T> int64_t sumRange(const T* v, size_t n) {
    int64_t a = 0, b = 0, c = 0, d = 0;
    size_t i = 0;
    // With ten values the lanes take eight, and the last two are added to the first lane below.
    for (; i + 4 <= n; i += 4) {
        a += int64_t(v[i]);
        b += int64_t(v[i + 1]);
        c += int64_t(v[i + 2]);
        d += int64_t(v[i + 3]);
    }
    for (; i < n; ++i)
        a += int64_t(v[i]);
    return a + b + c + d;
}

// Sum of an integer column over every slot whose bit is set in `bits` and clear in `nulls`; edit
// slots (set in `edits`, which may hold their cell elsewhere) go to `editSlot` instead. Words
// whose 64 slots all count (the common case: every row current, none null, none edited) are
// summed as one range, chunk by chunk, without looking at their bits one by one.
template <class T, class EditSlot>
int64_t sumMarked(const ColumnVector<T>& values, const std::vector<uint64_t>& bits,
                  const std::vector<uint64_t>& nulls, const std::vector<uint64_t>& edits, uint32_t slots,
                  int64_t scale, int& count, EditSlot editSlot) {
    int64_t sum = 0;
    // Rounds up to whole words, so 130 slots take three. The edit bits may cover fewer words than
    // that, hence the size checks before they are read.
    const size_t words = (size_t(slots) + 63) / 64;
    const auto whole = [&](size_t w) {
        return bits[w] == ~uint64_t(0) && nulls[w] == 0 && (w >= edits.size() || edits[w] == 0);
    };
    size_t w = 0;
    while (w < words) {
        if (whole(w)) {
            size_t end = w + 1;
            while (end < words && whole(end))
                ++end;
            // Whole words lie within the column (their slots exist), so a run always advances.
            for (uint32_t from = uint32_t(w * 64), to = uint32_t(end * 64); from < to;) {
                uint32_t run = 0;
                const T* v = values.run(from, run);
                // The column reports how many values lie together from this slot on. That may
                // reach past the marked range, so it is cut to what remains.
                run = std::min(run, to - from);
                sum += sumRange(v, run);
                from += run;
            }
            count += int((end - w) * 64);
            w = end;
            continue;
        }
        uint64_t m = bits[w];
        const uint32_t base = uint32_t(w * 64);
        if (w < edits.size() && (m & edits[w])) {
            for (uint64_t e = m & edits[w]; e; e &= e - 1)
                editSlot(base + uint32_t(std::countr_zero(e)));
            // Edit slots are taken out once the callback has handled them, or they would be
            // counted twice. The callback makes its own null check.
            m &= ~edits[w];
        }
        // With marks 1011 and nulls 0010, the bits left are 1001, so the first and fourth slots of
        // the word are summed and the count grows by two.
        m &= ~nulls[w];
        ++w;
        if (!m) continue;
        uint32_t run = 0;
        const T* v = values.run(base, run); // 64 slots never cross a chunk
        count += std::popcount(m);
        while (m) {
            sum += int64_t(v[std::countr_zero(m)]);
            m &= m - 1;
        }
    }
    // Scaled once at the end. Amounts from the callback are not in this sum, so it must deliver
    // them in the final unit itself.
    return sum * scale;
}

} // namespace

bool TClientDataSet::showsEveryRecord() const {
    // No filter hides a record and the view's group is every record of the level.
    return m_level && m_view.size() == m_level->liveCount();
}

// Visits one slot per shown row, with the edit slot standing in for the edited record. Store order
// is used only if the caller accepts any order and nothing is filtered out, otherwise rows come in
// display order.
template <class Visit> void TClientDataSet::forEachShownSlot(TColumnOrder order, Visit visit) const {
    const bool editing = m_state == dsEdit && m_editRec != NoRec && m_editRec < m_level->recordCount();
    const uint32_t editedCur = editing ? m_level->cur(m_editRec) : NoSlot;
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
    // The largest size_t matches no row, so without a pending insert the comparison in the loop
    // never succeeds.
    const size_t insertAt = inserting ? size_t(std::max(m_insertPos, 0)) : size_t(-1);
    for (size_t c = 0; c < m_view.chunkCount(); ++c) {
        for (const uint32_t rec : m_view.chunk(c)) {
            // With the insert at 2, the pending slot is visited just before the third record.
            if (row++ == insertAt) visit(m_editSlot);
            const uint32_t s = m_level->cur(rec);
            visit(s == editedCur && rec == m_editRec ? m_editSlot : s);
        }
    }
    // An appended row has no record after it. With five records the insert position is 5 and so is
    // the final row count, so it is visited here, as it is in an empty view.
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
    // A null still adds a placeholder to the value vector, so index r means the same row in nulls
    // and in the values.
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
        // Built once as a std::function, because passing the lambda itself would construct a new
        // one for every row.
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
                // The texts are only views, so computed strings are kept in ownedTexts. On the
                // stored path below nothing is copied there, so those views refer to text that the
                // result does not own.
                out.texts.push_back(out.ownedTexts.back());
                break;
            case Kind::Variant:
                out.variants.push_back(field->AsVariant());
                break;
            }
        };
        // This path goes by display row whatever order was asked for.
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
        // The store kind picks the vector here, while pushNull goes by out.kind. The two must
        // agree for a column, or values and nulls would land in different vectors.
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

// Returns the sum in ten-thousandths, so 12.5 comes back as 125000, and counts the rows that are
// not null. Stored numeric columns are read straight from the store, and other fields go row by
// row through the field.
int64_t TClientDataSet::SumColumn(TField* field, int* count) const {
    if (!field || field->DataSet() != this) throw EDatabaseError(u"字段不属于数据集“%1”"_s.arg(objectName()));
    checkActive();
    int n = 0;
    int64_t sum = 0;
    const bool stored = field->m_kind == fkData && field->m_column >= 0;
    // Nested stands in for fields without a stored column, because it fails the numeric test and
    // leads to the row-by-row path.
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
        // An insert is excluded because its pending slot has to be added separately, which
        // forEachShownSlot does on the other path.
        if (plain && kind != StoreKind::Bool && m_state != dsInsert && showsEveryRecord()) {
            // Every record shows: one pass over the column's marked slots.
            const std::vector<uint64_t>& bits = st.currentSlotBits();
            const std::vector<uint64_t> none;
            const std::vector<uint64_t>& edits = st.hasEditSlots() ? st.editSlotBits() : none;
            // Kept apart from sum, which is overwritten by the result of sumMarked after this
            // callback has run.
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
                const uint32_t posted = st.cur(m_editRec);
                if (!st.isNull(col, posted)) {
                    // The posted value was already summed, so it is replaced by the edited one.
                    // Changing 5 to 7 takes off 50000 and adds 70000 with the count unchanged,
                    // while clearing the field lowers the count by one.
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
