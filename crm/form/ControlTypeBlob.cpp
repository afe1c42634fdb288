/*
 * Keeps one button in step with the current record and opens a dialog on the content stored for
 * it. A record change, a new source or a dialog that changed something leads to RefreshCaption,
 * which asks HasBlob for saved records only. SetDmRecords has to come before SetDataSource, or the
 * first mark is not asked for.
 */
#include "crm/form/ControlTypeBlob.h"

#include "crm/data/DmRecords.h"
#include "crm/form/FormSetBlob.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ModalSeam.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

TControlTypeBlob::TControlTypeBlob(QWidget* Owner, const QString& SaveFirst)
    : TControlType(Owner), m_saveFirst(SaveFirst) {
    m_button = new QPushButton(this);
    m_button->setObjectName(u"Button"_s);
    m_button->setFocusPolicy(Qt::NoFocus);
    ConnectGuarded(m_button, &QPushButton::clicked, this, [this] { ButtonClick(); });
    ArrangeParts();
}

void TControlTypeBlob::ArrangeParts() {
    if (m_button) m_button->setGeometry(4, 4, std::max(0, width() - 8), std::max(0, height() - 8));
}

void TControlTypeBlob::SetCaption(const QString& Value) {
    TControlType::SetCaption(Value);
    m_button->setText(Value);
}

void TControlTypeBlob::SetDataSource(TDataSource* Value) {
    if (m_hook) disconnect(m_hook);
    TControlType::SetDataSource(Value);
    if (!Value) return;
    // A null Field stands for a move to another record; edits of single fields pass without a call
    // to HasBlob.
    m_hook = ConnectGuarded(Value, &TDataSource::currentRecordChanged, this, [this](TField* Field) {
        if (!Field) RefreshCaption();
    });
    RefreshCaption();
}

bool TControlTypeBlob::RecordSaved() const {
    TClientDataSet* ds = DataSet();
    if (!ds || ds->IsEmpty() || ds->State() == dsInsert) return false;
    // A posted but unsent new record is no longer in dsInsert, so only its update status still
    // tells it from a saved one.
    return ds->UpdateStatus() != usInserted;
}

void TControlTypeBlob::RefreshCaption() {
    QString text = Caption();
    if (RecordSaved() && m_dmRecords) {
        const TField* id = DataSet()->FindField(u"Id"_s);
        if (id && !id->IsNull() && m_dmRecords->HasBlob(Caption(), id->AsString()))
            text = u"★ "_s + Caption();
    }
    m_button->setText(text);
}

void TControlTypeBlob::ButtonClick() {
    TClientDataSet* ds = DataSet();
    if (!DataSource() || !ds || !m_dmRecords) return;
    if (ds->IsEmpty()) return;
    // The content goes to the server at once, beside a record the server must hold already.
    if (!RecordSaved()) throw EKvoError(m_saveFirst);
    // CreateDialog passes the box as owner, yet the unique_ptr deletes the dialog here, so dialogs
    // do not pile up under the box.
    std::unique_ptr<TFormSetBlob> dialog(CreateDialog());
    dialog->SetReadOnly(ReadOnly());
    dialog->SetDmRecords(m_dmRecords);
    dialog->SetDisplayLabel(Caption());
    dialog->SetRecordId(ds->FieldByName(u"Id"_s)->AsString());
    ExecModal(*dialog);
    if (dialog->DataChanged()) RefreshCaption();
}
