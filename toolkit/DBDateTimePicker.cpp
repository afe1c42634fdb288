/*
 * Places a calendar button over the right end of a data-bound edit and links the two through the
 * field. Opening the calendar loads the field's day into it, and picking a day puts the record
 * into edit state and writes the field. Without a data source or data set both handlers do
 * nothing.
 */
#include "toolkit/DBDateTimePicker.h"

#include "toolkit/DateTimePicker.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ConnectGuarded.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

using namespace Qt::StringLiterals;

TDBDateTimePicker::TDBDateTimePicker(QWidget* parent) : TDBEdit(parent) {
    m_dateTimePicker = new TDateTimePicker(this);
    m_dateTimePicker->setObjectName(u"DateTimePicker"_s);
    m_dateTimePicker->setFocusPolicy(Qt::NoFocus);
    m_dateTimePicker->SetDate(QDate::currentDate());
    // Keeps the text clear of the button, which resizeEvent makes 17 pixels wide.
    setTextMargins(0, 0, 17, 0);
    // Digits and the separators of a date (a time after it): a letter never gets into the box.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(
            u"[0-9]{0,8}([-/][0-9]{0,2}([-/][0-9]{0,2}( [0-9]{0,2}(:[0-9]{0,2}(:[0-9]{0,2})?)?)?)?)?"_s),
        this));
    ConnectGuarded(m_dateTimePicker, &TDateTimePicker::DropDown, this,
                   &TDBDateTimePicker::DateTimePickerDropDown);
    ConnectGuarded(m_dateTimePicker, &TDateTimePicker::Change, this,
                   &TDBDateTimePicker::DateTimePickerChange);
}

TDBDateTimePicker::~TDBDateTimePicker() {
    delete m_dateTimePicker;
    m_dateTimePicker = nullptr;
}

bool TDBDateTimePicker::EditCanModify() {
    const bool result = TDBEdit::EditCanModify();
    // The button is enabled or disabled by the same answer that lets the user type.
    m_dateTimePicker->setEnabled(result);
    return result;
}

void TDBDateTimePicker::DateTimePickerDropDown() {
    TDataSource* source = DataSource();
    if (!source || !source->DataSet()) return;
    const TField* f = source->DataSet()->FieldByName(DataField());
    m_dateTimePicker->SetDate(f->IsNull() ? QDate::currentDate() : f->AsDateTime().date());
}

void TDBDateTimePicker::DateTimePickerChange(const QDate& date) {
    // Refused before the data set is touched, so a read-only edit does not start an edit of the
    // record.
    if (isReadOnly()) throw EKvoError(u"日期已被设置为不允许修改"_s);
    TDataSource* source = DataSource();
    if (!source || !source->DataSet()) return;
    TClientDataSet* ds = source->DataSet();
    TField* f = ds->FieldByName(DataField());
    if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
    f->setAsDateTime(QDateTime(date, QTime(0, 0)));
}

void TDBDateTimePicker::resizeEvent(QResizeEvent* event) {
    TDBEdit::resizeEvent(event);
    // Leaves one pixel free at the top, right and bottom: in an edit of 120 by 22 the button
    // starts at x = 102 and is 17 by 20.
    m_dateTimePicker->setGeometry(width() - 17 - 1, 1, 17, height() - 2);
}
