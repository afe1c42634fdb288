/*
 * Ties a control to one named field of a data source. Signals of the source end in Reset, which
 * drops the modified mark and tells the control to show the field again; the control calls Edit
 * before it changes anything and sets the mark while its text is not yet written. DataSet is the
 * gate for the rest: when it returns null there is no field, no editing and no modification.
 */
#include "platform/dbctrls/DBFieldLink.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

TDBFieldLink::TDBFieldLink(QObject* owner)
    : QObject(owner), m_ownerType(owner ? owner->metaObject() : nullptr) {}

// While an object is destroyed, metaObject() falls back to the base class whose destructor is
// running. A link made in the constructor of TDBComboBox records that type; once only the
// QComboBox part is left, inherits() fails and no signal is sent to the control. A link without an
// owner counts as whole.
bool TDBFieldLink::OwnerWhole() const {
    const QObject* owner = parent();
    return !m_ownerType || (owner && owner->metaObject()->inherits(m_ownerType));
}

TDBFieldLink::~TDBFieldLink() {
    if (m_source) m_source->RemoveTypedHolder(this);
}

void TDBFieldLink::HandOverTyped() {
    // The callback clears the mark itself, after its write succeeds; an exception from it goes on
    // to the caller.
    if (m_modified && m_updateData) m_updateData();
}

void TDBFieldLink::setDataSource(TDataSource* source) {
    if (m_source == source) return;
    if (m_source) {
        // The old source is let go of completely before the new one is taken, so its later signals
        // cannot reset this link.
        disconnect(m_source, nullptr, this, nullptr);
        m_source->RemoveTypedHolder(this);
    }
    m_source = source;
    if (m_source) {
        m_source->AddTypedHolder(this);
        connect(m_source, &TDataSource::layoutChanged, this, &TDBFieldLink::Reset);
        connect(m_source, &TDataSource::dataChanged, this, &TDBFieldLink::Reset);
        connect(m_source, &TDataSource::scrolled, this, &TDBFieldLink::Reset);
        connect(m_source, &TDataSource::rowsInserted, this, &TDBFieldLink::Reset);
        connect(m_source, &TDataSource::rowsRemoved, this, &TDBFieldLink::Reset);
        connect(m_source, &TDataSource::recordChanged, this, &TDBFieldLink::OnRecordChanged);
        connect(m_source, &TDataSource::rowChanged, this, &TDBFieldLink::OnRowChanged);
        connect(m_source, &TDataSource::stateChanged, this, [this] {
            if (!OwnerWhole()) return;
            Q_EMIT StateChange();
            // Cancel and post put the stored value back in view.
            if (!Editing()) Reset();
        });
        // A source that goes is let go of, never shown as new data: it may go among the
        // controls of the page that owns both, each of them half destroyed by then.
        connect(m_source, &QObject::destroyed, this, [this] { m_modified = false; });
    }
    Reset();
}

void TDBFieldLink::setDataField(const QString& fieldName) {
    m_fieldName = fieldName;
    Reset();
}

TClientDataSet* TDBFieldLink::DataSet() const {
    // Once the source's owner goes, the control neither shows nor writes anything more.
    return (m_source && m_source->IsActive() && !m_source->IsOwnerGoing()) ? m_source->DataSet() : nullptr;
}

TField* TDBFieldLink::Field() const {
    TClientDataSet* ds = DataSet();
    // Looked up by name on each call, so no field pointer is kept that a layout change could leave
    // stale.
    return (ds && !m_fieldName.isEmpty()) ? ds->FindField(m_fieldName) : nullptr;
}

bool TDBFieldLink::Active() const {
    return DataSet() != nullptr;
}

bool TDBFieldLink::Editing() const {
    const TClientDataSet* ds = DataSet();
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

bool TDBFieldLink::CanModify() const {
    const TField* f = Field();
    const TClientDataSet* ds = DataSet();
    if (!f || !ds || f->ReadOnly() || !ds->CanModify() || f->FieldKind() != fkData) return false;
    // In browse state the answer depends on AutoEdit: when it is off, the field can be changed
    // only after something else has put the data set into edit or insert state.
    return Editing() || (ds->State() == dsBrowse && m_source->AutoEdit());
}

bool TDBFieldLink::Edit() {
    // Checked first, so that a read-only field does not put the whole record into edit state.
    if (!CanModify()) return false;
    return Editing() || m_source->Edit();
}

void TDBFieldLink::Reset() {
    // Cleared before the signal, so the control's handler already sees an unmodified link.
    m_modified = false;
    if (OwnerWhole()) Q_EMIT DataChange();
}

void TDBFieldLink::OnRecordChanged(TField* field) {
    // A null field stands for a change not limited to one field, so it resets too.
    if (!field || field == Field()) Reset();
}

void TDBFieldLink::OnRowChanged(int row) {
    const TClientDataSet* ds = DataSet();
    // Changes in rows other than the current one leave typed text alone.
    if (ds && row == ds->CurrentDisplayRow()) Reset();
}
