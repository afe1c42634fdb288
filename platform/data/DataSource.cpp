/*
 * Relays what a client data set reports as Qt signals and page callbacks, and answers for its
 * state and unsaved work. Setting a data set registers this object as its listener; most reports
 * go out as their own signal followed by a data change, and a state change is told only when the
 * state differs from the last one told. A disabled source, or one whose owner is going, drops the
 * reports. Views with typed text register as holders and are asked to write it when the data set
 * calls for it.
 */
#include "platform/data/DataSource.h"

#include "platform/data/ClientDataSet.h"

#include <algorithm>

TDataSource::TDataSource(QObject* owner) : QObject(owner) {
    WatchOwners();
}

// Runs again whenever another data set is set, so UniqueConnection keeps an owner already watched
// from being connected twice.
void TDataSource::WatchOwners() {
    // A widget or object says it is destroyed before its children go.
    for (QObject* o = parent(); o; o = o->parent())
        connect(o, &QObject::destroyed, this, &TDataSource::OwnerGoing, Qt::UniqueConnection);
}

void TDataSource::OwnerGoing() {
    m_ownerDying = true;
}

TDataSource::~TDataSource() {
    if (m_dataSet) m_dataSet->RemoveListener(this);
}

void TDataSource::setDataSet(TClientDataSet* dataSet) {
    if (dataSet == m_dataSet) return;
    if (m_dataSet) m_dataSet->RemoveListener(this);
    m_dataSet = dataSet;
    if (m_dataSet) m_dataSet->AddListener(this);
    // The listener is moved even when the owner is going, so the destructor unregisters from the
    // right set; only the telling is skipped.
    if (m_ownerDying) return;
    WatchOwners(); // the source may have moved to another owner since
    Q_EMIT layoutChanged();
    FireStateChange();
    FireDataChange(nullptr);
}

void TDataSource::setEnabled(bool on) {
    if (on == m_enabled) return;
    m_enabled = on;
    if (m_ownerDying) return;
    Q_EMIT layoutChanged();
    // State() already reads the new flag: turning off a browsing source tells dsInactive, turning
    // it on again tells dsBrowse.
    FireStateChange();
    FireDataChange(nullptr);
}

TDataSetState TDataSource::State() const {
    return (m_enabled && m_dataSet) ? m_dataSet->State() : dsInactive;
}

bool TDataSource::IsActive() const {
    return State() != dsInactive;
}

bool TDataSource::Edit() {
    const TDataSetState s = State();
    if (s == dsEdit || s == dsInsert) return true;
    if (s == dsBrowse && m_autoEdit && m_dataSet->CanModify()) {
        m_dataSet->Edit();
        return m_dataSet->State() == dsEdit || m_dataSet->State() == dsInsert;
    }
    return false;
}

// Holders are not owned: the plain pointers are called later, so a holder must be removed before
// it is destroyed.
void TDataSource::AddTypedHolder(TTypedHolder* Holder) {
    if (Holder && std::find(m_typedHolders.begin(), m_typedHolders.end(), Holder) == m_typedHolders.end())
        m_typedHolders.push_back(Holder);
}

void TDataSource::RemoveTypedHolder(TTypedHolder* Holder) {
    std::erase(m_typedHolders, Holder);
}

bool TDataSource::HoldsTyped() const {
    return std::any_of(m_typedHolders.begin(), m_typedHolders.end(),
                       [](const TTypedHolder* h) { return h->HoldsTyped(); });
}

bool TDataSource::Unsaved() const {
    if (!m_dataSet || !m_dataSet->Active()) return false;
    const TDataSetState s = m_dataSet->State();
    // Edits and logged changes count even on a disabled source; typed text does not, as
    // UpdateRecord would not collect it then.
    return s == dsEdit || s == dsInsert || m_dataSet->ChangeCount() > 0 || (!Quiet() && HoldsTyped());
}

void TDataSource::FireDataChange(TField* field) {
    Q_EMIT currentRecordChanged(field);
    if (OnDataChange) OnDataChange(this, field);
}

void TDataSource::FireStateChange() {
    const TDataSetState s = State();
    if (s == m_lastState) return;
    // Stored before anyone is told, so a handler that leads back here compares with the new state.
    m_lastState = s;
    Q_EMIT stateChanged();
    if (OnStateChange) OnStateChange(this);
}

void TDataSource::LayoutChanged(TClientDataSet*) {
    if (Quiet()) return;
    Q_EMIT layoutChanged();
    FireStateChange();
    FireDataChange(nullptr);
}

void TDataSource::DataSetChanged(TClientDataSet*) {
    if (Quiet()) return;
    Q_EMIT dataChanged();
    FireStateChange();
    FireDataChange(nullptr);
}

void TDataSource::RowChanged(TClientDataSet* ds, int row) {
    if (Quiet()) return;
    Q_EMIT rowChanged(row);
    if (row == ds->CurrentDisplayRow()) FireDataChange(nullptr);
}

void TDataSource::RecordChanged(TClientDataSet*, TField* field) {
    if (Quiet()) return;
    Q_EMIT recordChanged(field);
    FireDataChange(field);
}

void TDataSource::RowsInserted(TClientDataSet*, int first, int count) {
    if (Quiet()) return;
    Q_EMIT rowsInserted(first, count);
    FireDataChange(nullptr);
}

void TDataSource::RowsRemoved(TClientDataSet*, int first, int count) {
    if (Quiet()) return;
    Q_EMIT rowsRemoved(first, count);
    FireDataChange(nullptr);
}

void TDataSource::StateChanged(TClientDataSet*) {
    if (Quiet()) return;
    FireStateChange();
}

void TDataSource::Scrolled(TClientDataSet*) {
    if (Quiet()) return;
    Q_EMIT scrolled();
    FireDataChange(nullptr);
}

void TDataSource::FocusControl(TClientDataSet*, TField* field) {
    if (!Quiet()) Q_EMIT focusControl(field);
}

void TDataSource::UpdateRecord(TClientDataSet*) {
    // A disabled source shows nothing, and a dying page's views hold nothing worth keeping.
    if (Quiet()) return;
    // Handing over may add or remove holders, so the loop runs on a copy and skips those no longer
    // registered. An exception from a refused value ends the loop and reaches the caller.
    const auto holders = m_typedHolders;
    for (TTypedHolder* h : holders)
        if (std::find(m_typedHolders.begin(), m_typedHolders.end(), h) != m_typedHolders.end())
            h->HandOverTyped();
}

void TDataSource::DataSetDestroyed(TClientDataSet* ds) {
    if (ds != m_dataSet) return;
    // Cleared before the signals, so handlers find no data set and the destructor does not call
    // into a destroyed one.
    m_dataSet = nullptr;
    if (m_ownerDying) return;
    Q_EMIT layoutChanged();
    FireStateChange();
}

bool AnyUnsaved(const QObject* Root) {
    if (!Root) return false;
    if (const auto* own = qobject_cast<const TDataSource*>(Root); own && own->Unsaved()) return true;
    // findChildren gives descendants at any depth but not Root itself, hence the separate test
    // above.
    const auto sources = Root->findChildren<TDataSource*>();
    return std::any_of(sources.begin(), sources.end(), [](const TDataSource* s) { return s->Unsaved(); });
}
