/*
 * Opens, closes, loads and saves an in-memory data set that stands on a RecordStore. Creating a
 * set or setting a packet builds a root store, and openOn binds the fields to its columns,
 * registers the observer, applies the stored order and filter, builds the view and then opens the
 * details. Details share the master's root and stand on a child level of it, so they open after
 * the master and close before it. Saving goes the other way: prepareForWrite copies field settings
 * into the schema and an encoder turns the store into bytes. A data set counts as open only while
 * its state is not dsInactive, and m_level is usable only then.
 */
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

// ====================================================================== TFields

TField* TFields::FindField(const QString& name) const {
    // Names match without regard to case and the first match wins; null means no such field, where
    // FieldByName raises instead.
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

// Compares pointers, not names; -1 when the field is not in the list.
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
    // A copy, so that a listener that removes itself while being told does not disturb the loop.
    const auto listeners = m_listeners;
    for (auto* l : listeners)
        l->DataSetDestroyed(this);
    // Details bound to this data set lose their master.
    for (TClientDataSet* d : std::vector<TClientDataSet*>(m_details)) {
        // An open detail stands on a level inside this set's store, so it is closed here by hand,
        // without its close events. The observer is removed while the level still exists, and only
        // then is the root let go.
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
    // m_destroying is already set, so unregisterField returns at once for each field destroyed
    // here and does not touch the vector while it is being cleared.
    m_fields.m_list.clear();
    m_ownedFields.clear();
}

// Takes ownership of the field once all checks have passed. On a closed set the field gets no
// column or slot yet; bindFields assigns them at the next open. On an open set a data field must
// name an existing column of the same store kind.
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
            // The field's m_calcSlot is its index into m_calcValues, while the data set's own
            // m_calcSlot is reset to NoSlot, so the values held are no longer tied to a record
            // after the array has grown.
            f->m_calcSlot = m_calcCount++;
            m_calcValues.resize(size_t(m_calcCount));
            m_calcSlot = NoSlot;
        } else {
            f->m_column = column;
        }
    }
}

// Reached when a field is being deleted, as in unbindFields. The owning pointer is therefore
// released, not reset, since resetting it would delete the field a second time; the emptied
// pointer is then removed from the vector.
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

// Turns a definition into a column description, and goes down into child definitions for nested
// sets. The two number members change meaning for decimals: size holds the precision and scale
// holds the definition's Size. A decimal with Precision 0 and Size 4 thus becomes size 19, scale
// 4, while a text field with Size 50 simply has size 50.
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
    // Checked for nested definitions too, since each passes through this function; one incomplete
    // child makes the whole structure fail.
    if (f.type == ftUnknown || f.name.isEmpty()) throw EDatabaseError(u"字段定义不完整"_s);
    return f;
}

FieldDesc descFromField(TField* fld);

// Field definitions take precedence: if there is even one, the fields are not looked at. Otherwise
// only the data fields give columns, as calculated fields have no place in the store.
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

// Goes through a temporary definition, so that subtypes, default precision and attributes come out
// as they do in descFromDef. Read-only is set by the type alone, not by the field's own setting.
FieldDesc descFromField(TField* fld) {
    TFieldDef def(fld->FieldName(), fld->DataType(), fld->Size(), fld->Required());
    if (auto* b = dynamic_cast<TBCDField*>(fld)) def.setPrecision(b->Precision());
    def.setReadOnly(fld->DataType() == ftAutoInc);
    FieldDesc f = descFromDef(&def);
    f.provFlags = int(fld->ProviderFlags().toInt());
    f.origin = fld->Origin();
    // The columns of a nested set come from the detail bound to the field, by the same rule as the
    // top level. Without a detail the child schema stays empty.
    if (auto* nf = dynamic_cast<TDataSetField*>(fld)) {
        f.child = std::make_shared<Schema>();
        if (TClientDataSet* det = nf->DetailDataSet()) fillSchemaFromFields(*f.child, det);
    }
    return f;
}

} // namespace

void TClientDataSet::CreateDataSet() {
    if (m_master) throw EDatabaseError(u"嵌套数据集随主数据集创建"_s);
    // Closing first deletes the default fields of an earlier open, so they cannot be taken for
    // declared columns. The field definitions survive Close, so a set opened before can be created
    // again, empty, with the same structure.
    Close();
    auto schema = std::make_shared<Schema>();
    fillSchemaFromFields(*schema, this);
    if (schema->fields.empty()) throw EDatabaseError(u"数据集没有字段定义"_s);
    // Compared without regard to case because FindField looks names up that way: “Code” and “CODE”
    // could not be told apart.
    for (size_t i = 0; i < schema->fields.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (schema->fields[i].name.compare(schema->fields[j].name, Qt::CaseInsensitive) == 0)
                throw EDatabaseError(u"字段“%1”重复"_s.arg(schema->fields[i].name));
        }
    }
    auto root = std::make_shared<RecordStore>(schema);
    openOn(root, root.get());
}

// Only a detail can be opened this way, on the child level of its master's open store. A top-level
// set has nothing to open here, since Close drops its store; its data comes through setData or
// CreateDataSet.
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

// The root is held by value, so the new store stays alive while Close drops the old one. Fields
// are bound before the observer is added and the state changes; if binding fails, everything is
// undone and the set is closed again, although BeforeOpen has already run.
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
        // A named index goes before a plain list of field names.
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
        // An order or filter that does not fit the new data does not stop the open. Whichever of
        // them failed, both the order and the bound filter are dropped and all the rest of the
        // open goes on; the filter text itself is kept.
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

// Runs while the state is still dsInactive, so registerField makes no column checks for the fields
// created here and the columns are set below.
void TClientDataSet::bindFields() {
    const Schema& s = m_level->schema();
    // One persistent data field is enough to turn off default fields for the whole set; columns
    // without a field of their own are then not exposed, and each persistent data field must find
    // its column.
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
            // The reverse of descFromDef: a decimal column with size 19 and scale 4 gives a field
            // of size 4 with precision 19.
            const int size = IsBcdType(d.type) ? d.scale : d.size;
            TField* f = CreateFieldOfType(this, d.type, d.name, size, fkData);
            f->m_default = true;
            f->m_column = int(c);
            if (auto* b = dynamic_cast<TBCDField*>(f)) b->setPrecision(d.size);
            f->setRequired(d.attrs & attr::Required);
            f->setReadOnly(d.attrs & attr::ReadOnly);
            f->setVisible(!(d.attrs & attr::Hidden) && !(d.provFlags & pfHidden));
            // Only the low four bits become provider flags. pfHidden is turned into visibility
            // above, and prepareForWrite takes it back from the schema when a packet is written.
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
    // Collected first, because deleting a field removes it from m_fields, which would break a loop
    // over that list.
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

// The order matters. Details close first because their levels live in this set's store, the
// observer is removed while the level exists, and the store goes after fields and view. The index
// name, index field names and filter text are kept, and openOn applies them again at the next
// open.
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

// A top-level set clears its whole level at once. A detail's level is not its own to clear, so the
// records in its view are deleted one by one; the loop relies on each Delete shrinking the view.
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

// Writing is also let through while m_calculating is set, so calculated fields can be filled
// without putting the record into edit.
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

// A closed set gives an empty array, and setData closes on an empty array, so assigning one set's
// Data to another carries the closed state over too. Delta raises on a closed set instead.
QByteArray TClientDataSet::Data() const {
    if (m_state == dsInactive) return QByteArray();
    if (m_master) throw EDatabaseError(u"嵌套数据集的数据随主数据集提供"_s);
    prepareForWrite();
    return encodeBinaryPacket(*m_root, EncodeOptions{});
}

// The packet is decoded in full before openOn closes the present data, so a packet that cannot be
// read leaves the set as it was.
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

// Takes binary packets only, as the bounds are enforced by the binary decoder. A packet beyond
// them raises before the data now open is touched.
void TClientDataSet::setData(const QByteArray& packet, const DecodeBounds& bounds) {
    if (m_master) throw EDatabaseError(u"嵌套数据集的数据随主数据集提供"_s);
    if (!looksLikeBinaryPacket(packet)) badPacket(u"不是二进制数据包"_s);
    const std::shared_ptr<RecordStore> root = decodeBinaryPacket(packet, bounds);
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

// The changes are encoded and decoded again, so the result has a store of its own and later edits
// on either side do not reach the other. The caller owns it.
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

// Compression is checked first; the inflated bytes then go through the same choice between binary
// and XML as plain ones.
void TClientDataSet::LoadFromBytes(const QByteArray& bytes) {
    if (looksLikeZlib(bytes))
        setData(inflatePacket(bytes));
    else
        setData(bytes);
}

void TClientDataSet::SaveToFile(const QString& fileName, TDataPacketFormat format) const {
    // Encoded before the file is opened, since opening truncates it: if encoding raises, the
    // existing file keeps its content. A short write raises too, but by then the old content is
    // gone.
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

// Encodes this set's own level, not the root, so it also works for a detail. Only the records of
// the current view are written, without the change log; withBlobs false asks the encoder to leave
// blobs to be fetched on demand.
QByteArray TClientDataSet::CursorPacket(bool withBlobs) const {
    checkActive();
    prepareForWrite();
    EncodeOptions o;
    o.blobsOnDemand = !withBlobs;
    o.topRecords = &m_view;
    o.withChangeLog = false;
    return encodeBinaryPacket(*m_level, o);
}
