/*
 * Keeps one main data set under common editing rules and sends its pending changes in a single
 * call. SetMainDataSet comes first: it hooks the handlers that ask for rights, stamp rows and
 * check them before a post. Save then posts an open edit, which runs those checks, sends the delta
 * and merges the change log only after the call has succeeded. Lookups read a clone of the main
 * set through hash indexes, which are cleared by change notices from the clone and dropped after a
 * load or a save.
 */
#include "toolkit/DataModule.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSetListener.h"
#include "toolkit/FieldValueReader.h"

#include <QHash>
#include <QUuid>

#include <deque>
#include <map>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Joins the values of a key of several fields.
constexpr QChar KeySeparator(0x1F);

// Moves the focus before throwing, so the user is already at the offending field when the message
// appears.
[[noreturn]] void RaiseAbout(TField* f, const QString& text) {
    f->DataSet()->FocusControl(f);
    throw EKvoError(f->DisplayLabel() + text);
}

} // namespace

// Exact for BCD, the written decimal for floats.
Currency FieldMoney(const TField* Field) {
    if (!Field || Field->IsNull()) return Currency();
    if (IsBcdType(Field->DataType())) return Field->AsBCD().toCurrency();
    return Field->AsCurrency();
}

// Field must not be null here, unlike in FieldMoney, which reads a null pointer as zero.
void SetFieldMoney(TField* Field, Currency Value) {
    if (IsBcdType(Field->DataType()))
        Field->setAsBCD(TBcd::fromCurrency(Value));
    else
        Field->setAsCurrency(Value);
}

bool IsEditing(const TClientDataSet* DataSet) {
    return DataSet && (DataSet->State() == dsEdit || DataSet->State() == dsInsert);
}

// ------------------------------------------------------------------------------- lookup clone

class TDataModule::TLookup : public TDataSetListener {
public:
    explicit TLookup(TClientDataSet* main) {
        m_clone.setObjectName(u"LookupClone"_s);
        m_clone.CloneCursor(main, true);
        m_clone.AddListener(this);
    }
    // The body runs before the members are destroyed, so the listener is gone before m_clone is.
    ~TLookup() override { m_clone.RemoveListener(this); }

    // Where a row is: its display row, and its store slot for reading in place.
    struct TRow {
        // The row alone tells a hit from a miss; slot 0 is also what a miss carries.
        int row = -1;
        uint32_t slot = 0;
    };

    // The first row whose KeyField equals Key exactly; row -1 when none. Several key fields
    // ("A;B") take the key as their values joined by KeySeparator.
    TRow Find(const QString& keyField, const QString& key) {
        if (keyField.contains(u';')) return FindComposite(keyField, key);
        TKeyIndex* index = nullptr;
        for (TKeyIndex& i : m_indexes)
            if (Same(i.keyField, keyField)) index = &i;
        // A deque never moves its elements when one is added at the end, so the indexes already
        // built stay where they are.
        if (!index) index = &m_indexes.emplace_back(m_clone, keyField);
        return index->Find(key);
    }

    // Expects a row that Find has hit. The reader for a result field is made once and reused until
    // the rows change.
    QString Text(TRow at, const QString& field) {
        TFieldValueReader* reader = nullptr;
        for (TResult& r : m_results)
            if (Same(r.field, field)) reader = r.reader.get();
        if (!reader) {
            m_results.push_back({field, std::make_unique<TFieldValueReader>(m_clone.FieldByName(field))});
            reader = m_results.back().reader.get();
        }
        if (reader->TextInPlace()) return reader->TextAt(at.slot).toString();
        QString text;
        // A field that cannot be read in place needs the clone's cursor on the row; the main set's
        // cursor is not touched.
        m_clone.WithDisplayRow(at.row, [&text, reader] { text = reader->Field()->AsString(); });
        return text;
    }

private:
    // Callers name fields with literals, whose copies share the literal's data: equal pointers
    // settle nearly every comparison without reading the texts.
    static bool Same(const QString& a, const QString& b) { return a.constData() == b.constData() || a == b; }

    // One key field's index over the clone's rows: open addressing on 32-bit hash codes, the
    // keys read back from the store only when the codes agree (kept as texts for a field that is
    // not read in place). The first row with a key wins, as a seek on an index finds it.
    class TKeyIndex {
    public:
        TKeyIndex(TClientDataSet& clone, const QString& field)
            : keyField(field), m_reader(clone.FieldByName(field)) {
            const int rows = clone.DisplayRowCount();
            size_t size = 16;
            // A power of two lets the mask replace a division, and at least twice the rows leaves
            // half the table free, so a probe always ends. With 20 rows the size goes 16, 32, 64
            // and the mask is 63.
            while (size < size_t(rows) * 2)
                size *= 2;
            m_table.assign(size, TEntry{});
            m_mask = size - 1;
            const bool inPlace = m_reader.TextInPlace();
            int row = 0;
            QString buffer;
            TFieldValueReader::ForEachShownRow(
                &clone, {&m_reader},
                [&] {
                    if (inPlace) {
                        Insert(m_reader.Text(buffer), row, m_reader.CurrentSlot());
                    } else {
                        m_keys.push_back(m_reader.Field()->AsString());
                        Insert(m_keys.back(), row, 0);
                    }
                    // Counts in step with the rows visited, so the number stored is the display
                    // row and also the position in m_keys.
                    ++row;
                },
                false);
        }
        // Probes forward from the hash's place until the key or a free entry turns up; a free
        // entry proves a miss because nothing is ever removed. With mask 63, a hash of 130 starts
        // at entry 2. The seed 0 must be the same as in Insert, or the codes would not agree.
        TRow Find(QStringView key) const {
            const uint32_t hash = uint32_t(qHash(key, 0));
            for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
                const TEntry& e = m_table[i];
                if (e.row < 0) return {};
                // Different keys can share a 32-bit code, so the texts decide.
                if (e.hash == hash && KeyOf(e) == key) return {e.row, e.slot};
            }
        }

        QString keyField;

    private:
        struct TEntry {
            uint32_t hash = 0;
            int32_t row = -1;
            uint32_t slot = 0;
        };
        // An empty m_keys means the field is read in place; otherwise the entry's display row
        // leads to its text.
        QStringView KeyOf(const TEntry& e) const {
            return m_keys.empty() ? m_reader.TextAt(e.slot) : QStringView(m_keys[size_t(e.row)]);
        }
        void Insert(QStringView key, int row, uint32_t slot) {
            const uint32_t hash = uint32_t(qHash(key, 0));
            size_t i = hash & m_mask;
            // A key already present ends the insert without a write. As rows arrive in display
            // order, duplicates resolve to the first one.
            for (; m_table[i].row >= 0; i = (i + 1) & m_mask)
                if (m_table[i].hash == hash && KeyOf(m_table[i]) == key) return;
            m_table[i] = {hash, row, slot};
        }

        TFieldValueReader m_reader;
        std::vector<TEntry> m_table;
        size_t m_mask = 0;
        std::vector<QString> m_keys; // by display row, for keys not read in place
    };
    struct TResult {
        QString field;
        std::unique_ptr<TFieldValueReader> reader;
    };

    // Keys of several fields: a hash of the joined values (rare lookups: the depot of a shop).
    TRow FindComposite(const QString& keyFields, const QString& key) {
        // Only the cache name is lowered, so spellings that differ in case share one index. The
        // order of the fields still counts: "A;B" and "B;A" are indexed apart, because their keys
        // are joined differently.
        const QString name = keyFields.toLower();
        auto it = m_composite.find(name);
        if (it == m_composite.end()) it = m_composite.emplace(name, BuildComposite(keyFields)).first;
        return it->second.value(key, TRow{});
    }
    QHash<QString, TRow> BuildComposite(const QString& keyFields) {
        std::vector<TFieldValueReader> readers;
        for (const QString& f : keyFields.split(u';', Qt::SkipEmptyParts))
            readers.emplace_back(m_clone.FieldByName(f.trimmed()));
        // Pointers are taken only once the vector is complete; growing it later would move the
        // readers and leave them dangling.
        std::vector<TFieldValueReader*> reading;
        for (TFieldValueReader& r : readers)
            reading.push_back(&r);
        QHash<QString, TRow> rows;
        rows.reserve(m_clone.DisplayRowCount());
        int row = 0;
        TFieldValueReader::ForEachShownRow(
            &m_clone, reading,
            [&] {
                // Must build the key just as the callers join theirs. The separator keeps "AB"
                // with "C" apart from "A" with "BC".
                QString key = readers.front().AsString();
                for (size_t i = 1; i < readers.size(); ++i)
                    key += KeySeparator + readers[i].AsString();
                if (!rows.contains(key))
                    rows.insert(std::move(key), TRow{row, readers.front().CurrentSlot()});
                ++row;
            },
            false);
        return rows;
    }

    // Any change of the rows: indexes and readers are made again by the next lookup.
    void Stale() {
        m_indexes.clear();
        m_composite.clear();
        m_results.clear();
    }

    void LayoutChanged(TClientDataSet*) override { Stale(); }
    void DataSetChanged(TClientDataSet*) override { Stale(); }
    // One edited row is enough to clear everything, since the indexes hold hash codes and places
    // taken from the old values.
    void RowChanged(TClientDataSet*, int) override { Stale(); }
    void RowsInserted(TClientDataSet*, int, int) override { Stale(); }
    void RowsRemoved(TClientDataSet*, int, int) override { Stale(); }

    // Declared first, therefore destroyed last: the readers below refer to its fields.
    TClientDataSet m_clone;
    std::deque<TKeyIndex> m_indexes;
    std::map<QString, QHash<QString, TRow>> m_composite;
    std::vector<TResult> m_results;
};

// ------------------------------------------------------------------------------- the module

TDataModule::TDataModule(QObject* Owner) : QObject(Owner) {
    // A module owned by another module works for the same login object; one made in a window
    // that works for a login object of its own (OwningGlobal: property "DmGlobal") for that one.
    for (QObject* o = Owner; o && !m_global; o = o->parent()) {
        // The nearest owner wins, and each is tried first as the login object itself, then through
        // its property. An owner without the property yields null, and the walk goes on.
        m_global = qobject_cast<TDmGlobal*>(o);
        if (!m_global) m_global = qobject_cast<TDmGlobal*>(o->property("DmGlobal").value<QObject*>());
    }
    if (!m_global) m_global = ::DmGlobal;
}

TDataModule::~TDataModule() = default;

// m_global is a QPointer, so a login object destroyed in the meantime raises this error too
// instead of leaving a dangling reference.
TDmGlobal& TDataModule::Global() const {
    if (!m_global) throw EKvoError(u"尚未登录"_s);
    return *m_global;
}

void TDataModule::SetMainDataSet(TClientDataSet* DataSet, TMainDataSetSpec Spec) {
    // Save, the checks and the handlers use m_main without testing it, so a module calls this in
    // its constructor.
    m_main = DataSet;
    m_spec = std::move(Spec);
    // The server stamps these itself, so a saved row holds other values there than the server:
    // they go back as written, never as a condition the row must still meet.
    for (const QString& name : {u"ModifyUser"_s, u"ModifyTime"_s})
        if (TField* f = m_main->FindField(name))
            f->setProviderFlags(f->ProviderFlags() & ~TProviderFlags(pfInWhere));
    WireHandlers();
}

// The handlers call virtual methods when they fire, so a module's overrides take part. A Before
// handler refuses by throwing.
void TDataModule::WireHandlers() {
    m_main->BeforeInsert = [this](TDataSet*) { CheckInsertRight(); };
    m_main->BeforeEdit = [this](TDataSet*) {
        CheckRight(u"编辑"_s);
        CheckLocked();
    };
    m_main->BeforeDelete = [this](TDataSet*) { CheckRight(u"删除"_s); };
    // Stamping waits until after the edit has begun, because it writes fields of the row and those
    // writes need the edit state.
    m_main->AfterEdit = [this](TDataSet*) { Stamp(); };
    m_main->OnNewRecord = [this](TDataSet*) { NewRecord(); };
    m_main->BeforePost = [this](TDataSet*) { BeforePost(); };
}

void TDataModule::LoadPacket(TClientDataSet* DataSet, const QVariant& Packed) {
    const QVariant data = UnpackVariant(Packed);
    // Refused before anything is touched, so the rows already loaded stay.
    if (data.isNull()) throw EKvoError(u"服务器没有返回数据"_s);
    // The clone goes before the data is replaced; it is made from the main set only, so loading
    // other sets leaves it alone.
    if (DataSet == m_main) DropLookup();
    DataSet->setData(data.toByteArray());
}

// ------------------------------------------------------------------------------- handlers

void TDataModule::CheckRight(const QString& Operation) {
    // Operation matters only under Permission; Administrators puts the same question for insert,
    // edit and delete.
    switch (m_spec.Rights) {
    case TModuleRights::Permission:
        Global().DmErpPermission()->CheckPermission(m_spec.ModuleName, Operation, QString(), true);
        break;
    case TModuleRights::Administrators:
        if (!Global().IsSa() && !Global().IsAssistant()) throw EKvoError(u"没有管理员的权限"_s);
        break;
    case TModuleRights::Anyone:
        break;
    }
}

void TDataModule::CheckInsertRight() {
    CheckRight(u"编辑"_s);
}

void TDataModule::Stamp() {
    if (TField* f = m_main->FindField(u"ModifyUser"_s)) f->setAsString(Global().EmployeeName());
    if (TField* f = m_main->FindField(u"ModifyTime"_s)) f->setAsDateTime(Global().RapidServerTime());
}

void TDataModule::NewRecord() {
    // QUuid writes its hex digits in lower case; toUpper gives all new keys one spelling, which
    // matters because lookups compare case.
    if (!m_spec.KeyField.isEmpty())
        m_main->FieldByName(m_spec.KeyField)
            ->setAsString(QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
    if (TField* f = m_main->FindField(u"State"_s)) f->setAsString(u"启用"_s);
    Stamp();
}

void TDataModule::BeforePost() {
    // Normalizing comes first because the checks judge its result: a null number is 0 by the time
    // required fields are tested, and 10000000.004 is rounded to 10000000 before it meets the
    // default ceiling. A throw in any step skips the rest.
    NormalizeRow();
    CheckRequired();
    CheckCode();
    CheckRanges();
    CheckState();
}

// ------------------------------------------------------------------------------- before-post steps

void TDataModule::NormalizeRow(TClientDataSet* DataSet, const QStringList& Unseen) {
    // Values are written back only when they differ, which keeps a post from marking untouched
    // fields as changed. Calculated, lookup and read-only fields are passed over.
    for (TField* f : *DataSet->Fields()) {
        if (f->FieldKind() != fkData || f->ReadOnly()) continue;
        // An empty figure the user may not view stays empty: a 0 would be sent as his change.
        if (f->IsNull() && Unseen.contains(f->FieldName(), Qt::CaseInsensitive)) continue;
        const TFieldType t = f->DataType();
        // An auto-increment field is left as it is, so a new row's null does not become 0.
        if (IsIntegerType(t) && t != ftAutoInc) {
            if (f->IsNull()) f->setAsInteger(0);
        } else if (IsFloatType(t)) {
            if (f->IsNull()) {
                f->setAsInteger(0);
            } else if (t == ftFloat || t == ftSingle || t == ftExtended) {
                const double v = f->AsFloat();
                // Ties go to the even digit: 0.125 becomes 0.12 and 0.375 becomes 0.38.
                const double r = RoundHalfEven(v, 2);
                if (r != v) f->setAsFloat(r);
            } else {
                const Currency v = FieldMoney(f);
                const Currency r = v.rounded(2);
                if (r != v) f->setAsCurrency(r);
            }
        } else if (IsDayType(t)) {
            // Stamps keep their time of day (ModifyTime, a transfer's FromModifyTime …).
            if (f->IsNull() || f->FieldName().contains(u"ModifyTime", Qt::CaseInsensitive)) continue;
            // Only the time is cut: 14:30 becomes 0:00 of the same day, in the same time spec.
            const QDateTime v = f->AsDateTime();
            if (v.time() != QTime(0, 0)) f->setAsDateTime(QDateTime(v.date(), QTime(0, 0), v.timeSpec()));
        } else if (IsStringType(t) || IsMemoType(t)) {
            // A null text stays null; it is CheckRequired that decides whether it may be empty.
            if (f->IsNull()) continue;
            const QString v = f->AsString();
            const QString trimmed = TrimBlanks(v);
            if (trimmed != v) f->setAsString(trimmed);
        }
    }
}

void TDataModule::CheckRequired(TClientDataSet* DataSet) {
    // The first empty field in field order raises, so the user hears of one at a time. A zero
    // counts as filled.
    for (TField* f : *DataSet->Fields())
        if (f->Required() && f->FieldKind() == fkData && f->AsString().trimmed().isEmpty())
            RaiseAbout(f, u" 不能空白"_s);
}

bool TDataModule::IsNewRow() const {
    // The state covers a row still being typed, the update status one that is posted but not
    // merged.
    return m_main->State() == dsInsert || m_main->UpdateStatus() == usInserted;
}

void TDataModule::CheckCode() {
    if (m_spec.CodeField.isEmpty()) return;
    TField* f = m_main->FieldByName(m_spec.CodeField);
    if (f->AsString().trimmed().isEmpty() && !IsNewRow()) {
        m_main->FocusControl(f);
        throw EKvoError(m_spec.CodeLabel + u"不能空白"_s);
    }
}

void TDataModule::CheckRanges(TClientDataSet* DataSet, qint64 MaxDecimal) {
    for (TField* f : *DataSet->Fields()) {
        // Nulls and fields that are never sent pass unchecked.
        if (f->FieldKind() != fkData || !f->ProviderFlags().testFlag(pfInUpdate) || f->IsNull()) continue;
        const TFieldType t = f->DataType();
        if (IsIntegerType(t) && t != ftAutoInc) {
            // Both limits are allowed values: 0 and 10000 pass, -1 and 10001 are refused.
            const qint64 v = f->AsLargeInt();
            if (v < 0) RaiseAbout(f, u" 不能小于零"_s);
            if (v > 10000) RaiseAbout(f, u" 数值太大"_s);
        } else if (IsFloatType(t)) {
            const Currency v = FieldMoney(f);
            if (v < Currency()) RaiseAbout(f, u" 不能小于零"_s);
            if (v > Currency::fromInt(MaxDecimal)) RaiseAbout(f, u" 数值太大"_s);
        }
    }
}

void TDataModule::CheckState() {
    TField* f = m_main->FindField(u"State"_s);
    // A set without this field has no state to check; where it exists, an empty text is refused as
    // well.
    if (!f) return;
    const QString v = f->AsString();
    if (v != u"启用" && v != u"禁用") {
        m_main->FocusControl(f);
        throw EKvoError(u"状态的值只能是 启用 或者 禁用"_s);
    }
}

// ------------------------------------------------------------------------------- save

QString TDataModule::Save(bool RestOnFail) {
    TClientDataSet* cds = m_main;
    // Post runs the before-post rules outside the try below, so a refusal keeps its own message
    // and the row stays in edit.
    if (cds->State() == dsEdit || cds->State() == dsInsert) {
        cds->Post();
        AfterSavePost();
    }
    if (cds->ChangeCount() == 0) return QString();
    // Also outside the try: a refusal here cancels nothing, even with RestOnFail.
    BeforeSend();
    QString result;
    try {
        result = SendDelta(PackVariant(cds->Delta()));
        Saved(result);
    } catch (const std::exception& e) {
        // An EKvoError carries its text as a QString; other exceptions offer only bytes, read as
        // UTF-8.
        const auto* k = dynamic_cast<const EKvoError*>(&e);
        const QString why = k ? k->message() : QString::fromUtf8(e.what());
        if (RestOnFail) {
            cds->CancelUpdates();
        } else if (!cds->IsEmpty()) {
            try {
                // Edit asks for the rights and the lock again and may throw; swallowing that lets
                // the error of the save itself reach the user.
                cds->Edit();
            } catch (...) {
                // The user's values stay posted and pending; the refusal of Edit adds nothing.
            }
        }
        throw EKvoError(u"无法保存数据，错误："_s + why);
    }
    // Makes the sent values the new baseline. Without it the next Save would send the same changes
    // again.
    cds->MergeChangeLog();
    DropLookup();
    return result;
}

void TDataModule::TakeSavedCode(const QString& Code) {
    if (Code.isEmpty() || m_spec.CodeField.isEmpty()) return;
    // Works on the current row, so the cursor must still be on the one just saved. The edit and
    // the post run the usual handlers, and the merge clears the whole change log, so call this
    // right after a successful Save, while no other change is pending.
    m_main->Edit();
    m_main->FieldByName(m_spec.CodeField)->setAsString(Code);
    m_main->Post();
    m_main->MergeChangeLog();
}

// ------------------------------------------------------------------------------- lookups

TDataModule::TLookup& TDataModule::Lookup() {
    if (!m_lookup) m_lookup = std::make_unique<TLookup>(m_main);
    return *m_lookup;
}

void TDataModule::DropLookup() {
    m_lookup.reset();
}

QString TDataModule::LookupText(const QString& KeyField, const QString& Key, const QString& ResultField,
                                const QString& MissMessage, bool AppendKey) {
    // A closed data set counts as a miss.
    const TLookup::TRow at = m_main->Active() ? Lookup().Find(KeyField, Key) : TLookup::TRow{};
    if (at.row < 0) {
        // Reloading before the throw gives the user's next attempt fresh rows.
        Reload();
        throw EKvoError(AppendKey ? MissMessage + Key : MissMessage);
    }
    // Find has just gone through Lookup, so m_lookup exists here.
    return m_lookup->Text(at, ResultField);
}

bool TDataModule::Exists(const QString& KeyField, const QString& Key) {
    return m_main->Active() && Lookup().Find(KeyField, Key).row >= 0;
}

std::optional<QString> TDataModule::FindText(const QString& KeyFields, const QStringList& Keys,
                                             const QString& ResultField) {
    if (!m_main->Active()) return std::nullopt;
    // Keys must follow the order of KeyFields: "NodeId;DepotName" with 7 and Main is sought as
    // both texts around the separator. A single key joins to itself and takes the one-field index.
    const TLookup::TRow at = Lookup().Find(KeyFields, Keys.join(KeySeparator));
    if (at.row < 0) return std::nullopt;
    return m_lookup->Text(at, ResultField);
}

bool TDataModule::Exists(const QString& KeyFields, const QStringList& Keys) {
    return m_main->Active() && Lookup().Find(KeyFields, Keys.join(KeySeparator)).row >= 0;
}
