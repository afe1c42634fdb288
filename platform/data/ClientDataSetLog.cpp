// The client data set: the change log, the record store's callbacks and nested details.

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

// ====================================================================== change log

bool TClientDataSet::LogChanges() const {
    // With no store level attached there is no flag to read, so the answer falls back to true.
    return m_level ? m_level->logChanges() : true;
}

void TClientDataSet::setLogChanges(bool on) {
    checkActive();
    m_level->setLogChanges(on);
}

int TClientDataSet::ChangeCount() const {
    // The inactive test comes first because m_level is dereferenced without a check of its own.
    return m_state == dsInactive ? 0 : m_level->changeCount();
}

void TClientDataSet::MergeChangeLog() {
    checkActive();
    m_level->mergeChangeLog();
    notifyDataSet();
}

void TClientDataSet::CancelUpdates() {
    checkActive();
    // A pending edit or insert is cancelled before the store unwinds its log, so the cursor holds
    // no half-made row while records change under it.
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
    // Stays NoRec unless the store names a record; the test below then skips the move although the
    // undo itself succeeded.
    uint32_t rec = NoRec;
    if (!m_level->undoLastChange(&rec)) return false;
    // The undone record may no longer be live, or may be outside this view (p is -1). In either
    // case the cursor stays put and the result is still true. No scroll events fire when it is
    // already the current row.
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
    // The range check protects the rec() lookup below. A row still being inserted has no status in
    // the store yet and reports 0.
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
    // Cursors on other groups hear of the same insert; only the one whose view covers this
    // record's group reacts.
    if (m_level->rec(rec).group != viewGroup()) return;
    // While inserting, the pending row is visible at m_insertPos but is not in m_view. Posting
    // must therefore replace that extra row, not simply add another.
    if (m_posting && rec == m_editRec) {
        // The record this cursor was inserting takes its place among the rows.
        const int oldRow = m_insertPos;
        m_insertPos = -1;
        m_state = dsBrowse;
        // The filter rejects the new record, so the pending row just disappears and the cursor
        // lands on the row that moved into its place, on the last row, or on -1 if the view is
        // empty.
        if (!acceptRecord(rec)) {
            notifyRowsRemoved(oldRow, 1);
            setCurrentPos(std::min(oldRow, int(m_view.size()) - 1));
            return;
        }
        const int pos = insertPosition(rec);
        m_view.insert(size_t(pos), rec);
        if (m_lookupIndex) m_lookupIndex->add(rec);
        // If the record sorts to where the pending row stood, only its content changed. Otherwise
        // listeners see a move: with the pending row at 5 and a sorted place of 2, row 5 is
        // removed and then row 2 inserted.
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
    // Keeps the cursor on the same record: with m_pos 3 and an insert at 2, that record is now at
    // 4. An empty view had -1, so its first record becomes current.
    if (m_pos >= pos)
        ++m_pos;
    else if (m_pos < 0)
        m_pos = 0;
    int row = pos;
    // Translates a view position to a visible row while another row is pending. With m_insertPos
    // 4, a record at position 4 pushes the pending row to 5 and is reported as row 4; one at
    // position 6 is reported as row 7, because the pending row takes up a place before it.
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
    // Remembered even when p is -1, that is, when the filter hides the record. onRecordChanged
    // then takes its main path and can insert the record if it passes now.
    m_changingRec = rec;
    m_changingPos = p;
    m_changingWasCurrent = p >= 0 && p == m_pos;
    m_changingSlot = m_level->curOf(rec);
    // The lookup index finds a record by its cell values, so it must be taken out before they
    // change. onRecordChanged adds it again under the new values.
    if (p >= 0 && m_lookupIndex) m_lookupIndex->remove(rec);
}

// The index fields hold the same values as before the change (the old version is still readable
// when the change made a new one): the record keeps its place without comparing neighbours.
bool TClientDataSet::keyKept(uint32_t rec) const {
    if (m_keys.empty()) return true;
    const uint32_t before = m_changingSlot, now = m_level->curOf(rec);
    // When the change was written into the same slot the old values are gone, so nothing can be
    // proved here and the caller falls back to staysAt.
    if (before == NoSlot || before == now) return false;
    for (const IndexKey& k : m_keys)
        if (!m_level->cellEquals(k.col, before, now)) return false;
    return true;
}

// Checks only the two neighbours, which is enough because the rest of the view is still in order.
// With keys 10, 20, 30, changing 20 to 25 keeps the row; changing it to 35 fails against 30.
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
            // When the current record drops out, the one that slides into position p takes over,
            // or the last one, or -1 for an empty view.
            if (m_changingWasCurrent || m_pos >= int(m_view.size()))
                setCurrentPos(std::min(p, int(m_view.size()) - 1));
            notifyRowsRemoved(p, 1);
            // The master now stands on a different record, so the details have to load that
            // record's rows.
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
        // The record is taken out first so that insertPosition searches rows that are in order.
        // With A B C D, if B now sorts after C, it leaves position 1, and the search over A C D
        // gives 2.
        m_view.erase(size_t(p));
        if (p < m_pos) --m_pos;
    }
    const int q = insertPosition(rec);
    m_view.insert(size_t(q), rec);
    // The cursor follows its own record to the new place; if it stood on another record, it only
    // shifts to stay on that one.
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
    // Needs the record's cells to be still readable with the values it was indexed under.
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
    // The pending row counts as a visible row here too. With m_insertPos 2, removing position 5 is
    // reported as row 6, while removing position 1 is reported as row 1 and moves the pending row
    // up to 1.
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
        // Cleared only if the field still points here, since another data set may have been
        // attached to it meanwhile.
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
        // Rebuilding now would pull the rows from under an unposted edit.
        if (d->m_state == dsEdit || d->m_state == dsInsert)
            continue; // posts or cancels before the master moves
        d->m_pos = -1;
        d->rebuildView(false);
        d->notifyScrolled();
    }
}

// With neither flag the clone copies the source's index and filter. With keepSettings alone it
// keeps its own, and reset clears them whatever keepSettings says.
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
        // The definitions are needed only to resolve a named index; field names stand by
        // themselves.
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
        // The clone joins the master's list so that syncDetails reaches it, but the field's
        // m_nested is left as it is.
        m_master->m_details.push_back(this);
    }
    openOn(source->m_root, source->m_level);
    if (!reset) {
        const uint32_t rec = source->currentRec();
        if (rec != NoRec) {
            // The source's record may be missing from this view when the clone kept a filter of
            // its own; the position from opening then stands.
            const int p = findInView(rec);
            if (p >= 0) setCurrentPos(p);
        }
    }
}
