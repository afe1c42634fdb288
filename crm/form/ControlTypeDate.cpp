/*
 * Binds a typed date edit and a calendar button to one field. The edit is the data editor; the
 * calendar is not bound, so DropDown loads it from the field and Change writes the picked day
 * back.
 */
#include "crm/form/ControlTypeDate.h"

#include "core/DmGlobal.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/ui/ConnectGuarded.h"
#include "toolkit/DateTimePicker.h"

using namespace Qt::StringLiterals;

TControlTypeDate::TControlTypeDate(QWidget* Owner) : TControlType(Owner) {
    MakeCaptionLabel();
    m_dbEdit = new TDBEdit(this);
    m_dbEdit->setObjectName(u"DBEdit"_s);
    AddPart(m_dbEdit);
    m_dateTimePicker = new TDateTimePicker(this);
    m_dateTimePicker->setObjectName(u"DateTimePicker"_s);
    AddPart(m_dateTimePicker, 17);
    SetDataEditor(m_dbEdit);
    ConnectGuarded(m_dateTimePicker, &TDateTimePicker::DropDown, this, [this] { DateTimePickerDropDown(); });
    ConnectGuarded(m_dateTimePicker, &TDateTimePicker::Change, this,
                   [this](const QDate& d) { DateTimePickerChange(d); });
}

void TControlTypeDate::SetReadOnly(bool Value) {
    TControlType::SetReadOnly(Value);
    m_dbEdit->setReadOnly(Value);
    m_dateTimePicker->setEnabled(!Value);
}

void TControlTypeDate::DateTimePickerDropDown() {
    const TField* f = Field();
    if (f && !f->IsNull()) {
        m_dateTimePicker->SetDate(f->AsDateTime().date());
        return;
    }
    // An empty box opens on the server's day, never the computer's own.
    QObject* owner = f && f->DataSet() ? static_cast<QObject*>(f->DataSet()) : this;
    // OwningGlobal starts from the field's data set when there is one, otherwise from the box
    // itself.
    m_dateTimePicker->SetDate(OwningGlobal(owner)->RapidServerTime().date());
}

void TControlTypeDate::DateTimePickerChange(const QDate& Date) {
    if (ReadOnly()) return;
    TField* f = Field();
    // Without edit state the field must not be written, so a refused EditDataSet drops the picked
    // day.
    if (!f || !EditDataSet()) return;
    f->setAsDateTime(QDateTime(Date, QTime(0, 0)));
}
