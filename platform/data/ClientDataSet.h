#pragma once

// The client data set: an in-memory table with typed fields, a cursor, a change log, nested
// detail sets, indexes, filters and clones, read from and written to client data-set packets.
//
// Usage follows the familiar pattern:
//   Cds->setData(bytes);                       // opens
//   for (Cds->First(); !Cds->Eof(); Cds->Next()) total += Cds->FieldByName(u"Total"_s)->AsCurrency();
//   Cds->Edit(); Cds->FieldByName(u"Note"_s)->setAsString(text); Cds->Post();
//   QByteArray delta = Cds->Delta();           // the change set
//   Cds->MergeChangeLog();
//
// Several cursors may share one set of records (CloneCursor, nested detail sets); each has its
// own position, index and filter. Everything runs on one thread.
//
// Nested lines: a master's data-set field holds, per master record, its detail rows. Bind a
// detail data set of your own with setDataSetField(master field); it follows the master's current
// record, opens and closes with the master and binds again by the field's name when the master
// reopens. (NestedDataSet() of a field created by default lives only until the master closes.)
// Lines may be added while the master record is still being inserted; cancelling that insert
// drops them. Moving or posting the master settles the lines' edit first. ChangeCount, Delta,
// MergeChangeLog and CancelUpdates of the master cover its lines.
//
// Money fields keep the packet's double (AsCurrency rounds it to ten-thousandths) so original
// values go back unchanged; BCD fields hold exact decimals (TBcd).

#include "platform/data/ColumnValues.h"
#include "platform/data/DataSetListener.h"
#include "platform/data/DataTypes.h"
#include "platform/data/Field.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/IndexDefs.h"
#include "platform/data/RowList.h"

#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace kvo::data {
class RecordStore;
struct DecodeBounds;
class CursorObserver;
struct IndexKey;
struct LocateKey;
class LookupIndex;
} // namespace kvo::data
namespace kvo::expr {
class FilterExpression;
}

// The fields of a data set in display order.
class TFields {
public:
    int Count() const { return int(m_list.size()); }
    TField* Fields(int i) const { return m_list[size_t(i)]; }
    TField* operator[](int i) const { return m_list[size_t(i)]; }
    TField* FieldByName(const QString& name) const; // raises EDatabaseError when absent
    TField* FindField(const QString& name) const;   // null when absent
    int IndexOf(const TField* f) const;
    auto begin() const { return m_list.begin(); }
    auto end() const { return m_list.end(); }

private:
    friend class TClientDataSet;
    std::vector<TField*> m_list;
};

class TClientDataSet : public QObject {
    Q_OBJECT
public:
    explicit TClientDataSet(QObject* parent = nullptr);
    ~TClientDataSet() override;

    // ---------------------------------------------------------------- structure
    TFieldDefs* FieldDefs() { return &m_fieldDefs; }
    TFields* Fields() { return &m_fields; }
    const TFields* Fields() const { return &m_fields; }
    int FieldCount() const { return m_fields.Count(); }
    TField* FieldByName(const QString& name) const { return m_fields.FieldByName(name); }
    TField* FindField(const QString& name) const { return m_fields.FindField(name); }
    TIndexDefs* IndexDefs() { return &m_indexDefs; }
    // Adds a persistent field (kept across close and open; bound by name when data arrives).
    TField* AddField(TFieldType type, const QString& name, int size = 0, TFieldKind kind = fkData);
    template <class F> F* AddField(const QString& name, int size = 0, TFieldKind kind = fkData) {
        return new F(this, name, size, kind);
    }

    // Creates an empty data set from FieldDefs (or from the persistent fields when there are no
    // field definitions) and opens it.
    void CreateDataSet();
    void Open();
    void Close();
    bool Active() const { return m_state != dsInactive; }
    void setActive(bool on) { on ? Open() : Close(); }
    // Removes every record (not logged).
    void EmptyDataSet();

    // ---------------------------------------------------------------- packets
    // The whole data set as a binary packet (with its change log when there is one).
    QByteArray Data() const;
    // Opens the data set on a binary or XML packet (uncompressed).
    void setData(const QByteArray& packet);
    // Opens the data set on a binary packet from outside, read within bounds (an XML packet is
    // refused: it has none).
    void setData(const QByteArray& packet, const kvo::data::DecodeBounds& bounds);
    // The pending changes as a binary delta packet (empty packet when there are none).
    QByteArray Delta() const;
    // The pending changes opened as a data set of delta rows (UpdateStatus per row).
    std::unique_ptr<TClientDataSet> DeltaDataSet() const;
    // The packet in a given form.
    QByteArray SaveToBytes(TDataPacketFormat format = dfBinary) const;
    void LoadFromBytes(const QByteArray& bytes);
    void SaveToFile(const QString& fileName, TDataPacketFormat format = dfBinary) const;
    void LoadFromFile(const QString& fileName);
    // The visible rows in the current order as a clean packet (no change log); blobs are marked
    // "not fetched" when withBlobs is false.
    QByteArray CursorPacket(bool withBlobs) const;

    // ---------------------------------------------------------------- cursor
    TDataSetState State() const { return m_state; }
    int RecordCount() const;
    // 1-based; -1 with no current record and for a record being inserted. While the fields read
    // another row (WithDisplayRow, OnCalcFields of a shown row), that row's number.
    int RecNo() const;
    void setRecNo(int recNo);
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    bool IsEmpty() const { return RecordCount() == 0 && m_state != dsInsert; }
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Modified() const { return m_modified; }

    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Posts or cancels an edit in progress, as any move does.
    void CheckBrowseMode();
    bool CanModify() const { return !m_readOnly; }
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool r) { m_readOnly = r; }

    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark);
    bool BookmarkValid(const TBookmark& bookmark) const;
    void FreeBookmark(const TBookmark&) {}
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // ---------------------------------------------------------------- change log
    bool LogChanges() const;
    void setLogChanges(bool on);
    // Changes pending in the log, counting the nested detail rows.
    int ChangeCount() const;
    void MergeChangeLog();
    void CancelUpdates();
    bool RevertRecord();
    bool UndoLastChange(bool followChange);
    TUpdateStatus UpdateStatus() const;
    // The status byte a delta row carries (kvo::data::status: 1 original of a modified row,
    // 2 deleted, 4 inserted, 8 modified, 0x40 its details changed); 0 for ordinary rows.
    int RowState() const;

    // ---------------------------------------------------------------- order and search
    QString IndexFieldNames() const { return m_indexFieldNames; }
    void setIndexFieldNames(const QString& fields);
    QString IndexName() const { return m_indexName; }
    void setIndexName(const QString& name);
    // Exact match on the leading fields of the current index.
    bool FindKey(const QVariantList& keyValues);
    // First record at or after the keys in the current index.
    void FindNearest(const QVariantList& keyValues);
    // keyFields "A;B"; keyValues a single value or a QVariantList with one value per field.
    // The first shown row that matches. When the current index starts with the key fields the
    // search is a binary search; otherwise a data set searched again and again by the same
    // fields (lookup fields, imports) keeps an index of its own for them, so each search costs
    // O(log n). Partial keys and calculated fields are found by a scan.
    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = {});
    // Null when not found; a QVariantList when resultFields names several fields.
    QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);

    // ---------------------------------------------------------------- filter
    QString Filter() const { return m_filterText; }
    void setFilter(const QString& text);
    bool Filtered() const { return m_filtered; }
    void setFiltered(bool on);
    TFilterOptions FilterOptions() const { return m_filterOptions; }
    void setFilterOptions(TFilterOptions o);
    // Reapplies filter and order to every record (after OnFilterRecord's conditions changed).
    void Refresh();

    // ---------------------------------------------------------------- clones and nesting
    // Shares the records of source with a cursor of its own. With reset false the index,
    // filter and position are taken over; keepSettings keeps this data set's own.
    void CloneCursor(TClientDataSet* source, bool reset, bool keepSettings = false);
    TDataSetField* DataSetField() const { return m_dataSetField; }
    // Binds this data set to the rows of a nested field of a master data set.
    void setDataSetField(TDataSetField* field);

    // ---------------------------------------------------------------- views
    void AddListener(TDataSetListener* l);
    void RemoveListener(TDataSetListener* l);
    // Asks the views to put the focus on the control that edits the field (before a rule
    // raises about its value).
    void FocusControl(TField* field);
    // Asks the views to write what the user typed into the record being edited (Post and
    // CheckBrowseMode ask first); raises what a field refuses. Nothing outside edit and insert.
    void UpdateRecord();
    // Rows a view shows: the records, plus the one being inserted.
    int DisplayRowCount() const;
    // Display row of the current record (-1 when none).
    int CurrentDisplayRow() const;
    // Runs fn with the fields reading display row `row` (0-based), without moving the cursor
    // and without events except OnCalcFields and OnGetText.
    void WithDisplayRow(int row, const std::function<void()>& fn) const;
    TUpdateStatus UpdateStatusOfRow(int row) const;
    // Walks the rows as shown, first to last, while Visit answers true: Visit gets the raw value
    // of a stored money field on that row (ten-thousandths, null as 0), and while it runs the
    // fields read that row as in WithDisplayRow. For long walks that read one amount per row and
    // act on few of them (the automatic matching of open lines): no cursor movement, no events,
    // nothing allocated. Visit must not change this data set. Returns the rows visited.
    int WalkShownMoney(TField* Money, const std::function<bool(int64_t Raw)>& Visit) const;
    // The same with Visit called inline (no call through std::function per row).
    template <class Visitor> int WalkShownMoney(TField* Money, Visitor&& Visit) const;
    // The rows of one batch of WalkShownMoneyBatches: Read(i) makes the fields read the batch's
    // row i until the next Read or the end of the walk.
    class TShownMoneyRows {
    public:
        void Read(size_t I) const {
            m_dataSet->m_readOverride = m_run ? ActiveRow{m_recs[0] + uint32_t(I), m_slots[0] + uint32_t(I)}
                                              : ActiveRow{m_recs[I], m_slots[I]};
        }

    private:
        friend class TClientDataSet;
        const TClientDataSet* m_dataSet;
        const uint32_t* m_recs;
        const uint32_t* m_slots;
        bool m_run;
    };
    // The same walk a batch of rows at a time: Visit(Amounts, N, Rows) gets the amounts of the
    // next N shown rows (null as 0) and answers whether to go on; the fields read a row of the
    // batch once Visit has called Rows.Read for it. For walks whose per-row work is arithmetic
    // and whose calls out are few (the matching: a tight loop over the amounts, then a call per
    // row taken). Visit must not change this data set. Returns the rows handed to Visit.
    template <class Visitor> int WalkShownMoneyBatches(TField* Money, Visitor&& Visit) const;

    // Bytes held by the records (all cursors share them) and by this cursor's views.
    size_t MemoryUsage() const;

    // ---------------------------------------------------------------- bulk reads
    // One field over the rows the data set shows (DisplayRowCount rows: its index and filter, and
    // the record being inserted or edited with its unposted values), read straight from the
    // records: no cursor movement, no events, no QVariant per value. Calculated and lookup
    // fields are read through the field, row by row (OnCalcFields runs for each row).
    //
    //   TColumnValues total = Cds->ReadColumn(Cds->FieldByName(u"Total"_s));
    //   for (size_t i = 0; i < total.size(); ++i) sum += total.integers[i]; // ten-thousandths
    //
    // With order Shown the values come in the shown order (row i of the grid is value i). With
    // order Any the order is unspecified (the store's own, cheapest for sums, counts, statistics
    // and grouping). Text values are views into the data set's memory: valid until the data set
    // changes, closes or is destroyed.
    TColumnValues ReadColumn(TField* field, TColumnOrder order = TColumnOrder::Shown) const;
    // Grows with every record posted, deleted, undone or reloaded in the data set's level (the
    // nested lines of every head included), never with an edit in progress: a cache of posted
    // values stays true while it is unchanged.
    uint64_t ChangeGeneration() const;
    // The sum over the shown rows in ten-thousandths, exact: integer, currency and BCD values
    // exactly, floats rounded value by value, text by its number (0 when it is none); nulls add
    // nothing. With a non-null `count` it receives the number of non-null values.
    int64_t SumColumn(TField* field, int* count = nullptr) const;

    // ---------------------------------------------------------------- events
    std::function<void(TDataSet*DataSet)> BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    std::function<void(TDataSet*DataSet)> BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    std::function<void(TDataSet*DataSet)> BeforePost, AfterPost, BeforeCancel, AfterCancel;
    std::function<void(TDataSet*DataSet)> BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    std::function<void(TDataSet*DataSet)> OnNewRecord, OnCalcFields;
    std::function<void(TDataSet* DataSet, bool& Accept)> OnFilterRecord;
    bool AutoCalcFields = true;

    // ---------------------------------------------------------------- internals for fields
    struct ActiveRow {
        uint32_t rec = 0xFFFFFFFFu;
        uint32_t slot = 0xFFFFFFFFu;
    };
    ActiveRow activeRow() const;
    kvo::data::RecordStore* level() const { return m_level; }
    // A walk over the stored records themselves, not the shown rows (TFieldValueReader's
    // direct walk): while it lives, every field reads the record last given to Read, as in
    // WithDisplayRow; the cursor does not move. Nothing may change this data set meanwhile.
    class TRecordWalk {
    public:
        explicit TRecordWalk(const TClientDataSet* DataSet)
            : m_dataSet(DataSet), m_saved(DataSet->m_readOverride), m_had(DataSet->m_hasReadOverride) {
            m_dataSet->m_hasReadOverride = true;
        }
        ~TRecordWalk() {
            m_dataSet->m_readOverride = m_saved;
            m_dataSet->m_hasReadOverride = m_had;
        }
        TRecordWalk(const TRecordWalk&) = delete;
        TRecordWalk& operator=(const TRecordWalk&) = delete;
        void Read(uint32_t Rec, uint32_t Slot) const { m_dataSet->m_readOverride = {Rec, Slot}; }

    private:
        const TClientDataSet* m_dataSet;
        ActiveRow m_saved;
        bool m_had;
    };

private:
    friend class TField;
    friend class TDataSetField;
    friend class kvo::data::CursorObserver;

    void registerField(TField* f);
    void unregisterField(TField* f);
    void openOn(std::shared_ptr<kvo::data::RecordStore> root, kvo::data::RecordStore* level);
    void bindFields();
    void unbindFields();
    void checkActive() const;
    void checkEditing() const;
    void setState(TDataSetState s);

    // view
    void rebuildView(bool keepPosition);
    bool acceptRecord(uint32_t rec) const;
    bool acceptSlot(uint32_t rec, uint32_t slot) const;
    int compareRecords(uint32_t a, uint32_t b) const;
    int insertPosition(uint32_t rec) const;
    int findInView(uint32_t rec) const;
    bool staysAt(int p, uint32_t rec) const;
    bool keyKept(uint32_t rec) const;
    void applyIndexSpec(const QString& fields, const QString& descFields, const QString& caseInsFields,
                        bool allDesc, bool allCi);
    void sortView(std::vector<uint32_t>& rows) const;
    uint32_t currentRec() const;
    uint32_t viewGroup() const;
    void setCurrentPos(int pos);
    void prefetchAhead(int distance) const;
    void afterMove();
    void doBeforeScroll();
    void doAfterScroll();
    void syncDetails();

    // editing
    void beginInsert(bool append);
    void finishPost();
    void discardEdit();
    void fieldChanged(TField* f);
    void checkRequired();
    void calcFieldsFor(uint32_t rec, uint32_t slot) const;
    QVariant calcValue(const TField* f) const;
    void setCalcValue(const TField* f, const QVariant& v);
    void prepareForWrite() const;

    // search helpers
    std::vector<TField*> fieldList(const QString& names) const;
    int locateIndex(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) const;
    int locateByIndex(const std::vector<kvo::data::LocateKey>& keys, TLocateOptions options) const;
    int locateByLookupIndex(const std::vector<kvo::data::LocateKey>& keys, TLocateOptions options) const;
    int compareKeyToRecord(const QVariantList& keys, uint32_t rec, int nkeys) const;
    void dropLookupIndex() const;

    // bulk-read helpers
    bool showsEveryRecord() const;
    template <class Visit> void forEachShownSlot(TColumnOrder order, Visit visit) const;

    // notifications
    void notifyLayout();
    void notifyDataSet();
    void notifyRowChanged(int row);
    void notifyRecordChanged(TField* f);
    void notifyRowsInserted(int row, int count);
    void notifyRowsRemoved(int row, int count);
    void notifyState();
    void notifyScrolled();

    // store callbacks
    void onRecordInserted(uint32_t rec);
    void onRecordAboutToChange(uint32_t rec);
    void onRecordChanged(uint32_t rec);
    void onRecordRemoved(uint32_t rec);
    void onStoreReset();

    TFieldDefs m_fieldDefs;
    TIndexDefs m_indexDefs;
    TFields m_fields;
    std::vector<std::unique_ptr<TField>> m_ownedFields;
    bool m_destroying = false;

    std::shared_ptr<kvo::data::RecordStore> m_root;
    kvo::data::RecordStore* m_level = nullptr;
    std::unique_ptr<kvo::data::CursorObserver> m_observer;
    TDataSetState m_state = dsInactive;
    bool m_readOnly = false;

    // view
    kvo::data::RowList m_view;
    std::vector<kvo::data::IndexKey> m_keys;
    QString m_indexFieldNames, m_indexName;
    int m_pos = -1;
    bool m_walkEdits = false;              // the last row left was edited (see prefetchAhead)
    uint32_t m_lastEditSlot = 0xFFFFFFFFu; // the version that edit posted (its fields are read ahead)
    bool m_walkDeletes = false;            // the last row left was deleted
    mutable int64_t m_aheadStep = 0;       // see prefetchAhead: the step of the walk read ahead
    mutable int64_t m_aheadNext = -1;      // the position of its next batch
    bool m_bof = true, m_eof = true;
    uint32_t m_changingRec = 0xFFFFFFFFu;
    int m_changingPos = -1;
    bool m_changingWasCurrent = false;
    uint32_t m_changingSlot = 0xFFFFFFFFu; // its version before the change

    // filter
    QString m_filterText;
    bool m_filtered = false;
    TFilterOptions m_filterOptions;
    std::unique_ptr<kvo::expr::FilterExpression> m_filterExpr;

    // editing
    uint32_t m_editSlot = 0xFFFFFFFFu;
    uint32_t m_editRec = 0xFFFFFFFFu; // record being edited, or reserved for the insert
    int m_insertPos = -1;             // display row of the record being inserted
    bool m_modified = false;
    bool m_posting = false;
    uint32_t m_postedRec = 0xFFFFFFFFu;

    // calculated fields
    mutable std::vector<QVariant> m_calcValues;
    mutable uint32_t m_calcSlot = 0xFFFFFFFFu;
    mutable uint64_t m_calcGeneration = 0;
    mutable bool m_calculating = false;
    int m_calcCount = 0;

    // reading another row (views, filters)
    mutable ActiveRow m_readOverride;
    mutable bool m_hasReadOverride = false;
    // The view position of the record WithDisplayRow reads (-1: the record being inserted).
    mutable uint32_t m_readPosRec = 0xFFFFFFFFu;
    mutable int m_readPos = -1;
    struct ReadOverrideScope {
        const TClientDataSet* ds;
        ActiveRow saved;
        bool had;
        explicit ReadOverrideScope(const TClientDataSet* d)
            : ds(d), saved(d->m_readOverride), had(d->m_hasReadOverride) {}
        ~ReadOverrideScope() {
            ds->m_readOverride = saved;
            ds->m_hasReadOverride = had;
        }
    };
    // A walk over the shown money of a browsing data set, a batch of rows at a time.
    struct MoneyBatches {
        int col = -1;
        size_t chunk = 0, from = 0;
    };
    static constexpr size_t MoneyBatch = 256;
    // The column of Money, checked; -1 when the data set is not browsing (rows then go one by one).
    int ShownMoneyColumn(TField* Money) const;
    // The next batch of shown rows (their records, versions and amounts, as
    // RecordStore::gatherCurrentMoney gives them: Run for consecutive records and versions);
    // 0 at the end. Records and Amounts point into the view and the column, or at Buffer: valid
    // while the data set does not change.
    size_t NextMoneyBatch(MoneyBatches& Walk, const uint32_t*& Records, uint32_t* Slots,
                          const int64_t*& Amounts, int64_t* Buffer, bool& Run) const;
    // Display row `row` (as WithDisplayRow finds it) and its amount of Money (null as 0).
    ActiveRow ShownRowMoney(int row, TField* Money, int64_t& Raw) const;
    ActiveRow displayRowAt(int row) const;

    // nesting
    TDataSetField* m_dataSetField = nullptr;
    QString m_dataSetFieldName; // to bind again when the master's default fields are rebuilt
    TClientDataSet* m_master = nullptr;
    std::vector<TClientDataSet*> m_details;

    // search: an index of the fields searched again and again (see Locate)
    mutable std::unique_ptr<kvo::data::LookupIndex> m_lookupIndex;
    mutable QString m_lastSearch;
    mutable int m_searchRepeats = 0;

    // listeners
    std::vector<TDataSetListener*> m_listeners;
    int m_disableCount = 0;
    bool m_pendingNotify = false;
};

template <class Visitor> int TClientDataSet::WalkShownMoneyBatches(TField* Money, Visitor&& Visit) const {
    MoneyBatches walk{ShownMoneyColumn(Money)};
    const ReadOverrideScope restore(this);
    m_hasReadOverride = true;
    int visited = 0;
    TShownMoneyRows rows;
    rows.m_dataSet = this;
    if (walk.col < 0) {
        // A row being edited or inserted: row by row (each finds its own version).
        const int n = DisplayRowCount();
        while (visited < n) {
            int64_t raw;
            const ActiveRow row = ShownRowMoney(visited, Money, raw);
            rows.m_recs = &row.rec;
            rows.m_slots = &row.slot;
            rows.m_run = false;
            ++visited;
            if (!Visit(static_cast<const int64_t*>(&raw), size_t(1), rows)) break;
        }
        return visited;
    }
    const uint32_t* recs;
    const int64_t* amounts;
    uint32_t slots[MoneyBatch];
    int64_t buffer[MoneyBatch];
    bool run;
    while (const size_t n = NextMoneyBatch(walk, recs, slots, amounts, buffer, run)) {
        // A run: consecutive records and versions, of which only the first is given.
        rows.m_recs = recs;
        rows.m_slots = slots;
        rows.m_run = run;
        visited += int(n);
        if (!Visit(amounts, n, rows)) break;
    }
    return visited;
}

template <class Visitor> int TClientDataSet::WalkShownMoney(TField* Money, Visitor&& Visit) const {
    int visited = 0;
    WalkShownMoneyBatches(Money, [&](const int64_t* Amounts, size_t N, const TShownMoneyRows& Rows) {
        for (size_t i = 0; i < N; ++i) {
            Rows.Read(i);
            ++visited;
            if (!Visit(Amounts[i])) return false;
        }
        return true;
    });
    return visited;
}
