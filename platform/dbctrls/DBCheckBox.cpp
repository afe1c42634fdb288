/*
 * Keeps a tick and a field in step. The link's DataChange signal sets the box from the field; a
 * click writes the field first and then sets the box from it again, so no pending state is left to
 * write later.
 */
#include "platform/dbctrls/DBCheckBox.h"

#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBControlError.h"
#include "platform/dbctrls/DBFieldLink.h"

TDBCheckBox::TDBCheckBox(QWidget* parent) : QCheckBox(parent), m_link(new TDBFieldLink(this)) {
    connect(m_link, &TDBFieldLink::DataChange, this, &TDBCheckBox::DataChange);
}

TDBCheckBox::~TDBCheckBox() = default;

TDataSource* TDBCheckBox::DataSource() const {
    return m_link->DataSource();
}

void TDBCheckBox::setDataSource(TDataSource* source) {
    m_link->setDataSource(source);
}

QString TDBCheckBox::DataField() const {
    return m_link->DataField();
}

void TDBCheckBox::setDataField(const QString& fieldName) {
    m_link->setDataField(fieldName);
}

TField* TDBCheckBox::Field() const {
    return m_link->Field();
}

void TDBCheckBox::DataChange() {
    const TField* f = Field();
    bool on = false;
    // No field or a null value gives no tick. With the default texts, a stored "TRUE" ticks the
    // box and "Yes" does not.
    if (f && !f->IsNull())
        on = f->DataType() == ftBoolean ? f->AsBoolean()
                                        : f->AsString().compare(m_valueChecked, Qt::CaseInsensitive) == 0;
    const QSignalBlocker block(this);
    setChecked(on);
}

void TDBCheckBox::nextCheckState() {
    RunDBControlAction([this] {
        if (!m_link->Edit()) return;
        TField* f = Field();
        // This override replaces the toggle of QCheckBox, so isChecked() still tells the state
        // before the click.
        const bool on = !isChecked();
        if (f->DataType() == ftBoolean)
            f->setAsBoolean(on);
        else
            f->setAsString(on ? m_valueChecked : m_valueUnchecked);
    });
    // Shows what the field holds now, whether the write happened or not.
    DataChange();
}
