#pragma once

// "日期下拉框": a data-aware edit the user may type a date into, with a drop-down calendar 17
// pixels wide at its right. The calendar opens on the field's day, or on the server's day when
// the field is empty; a day picked there puts the record into edit state and becomes the field's
// value at 00:00. A read-only box ignores the calendar, which is disabled.

#include "crm/form/ControlType.h"

class TDBEdit;
class TDateTimePicker;

class TControlTypeDate : public TControlType {
    Q_OBJECT
public:
    explicit TControlTypeDate(QWidget* Owner);

    void SetReadOnly(bool Value) override;
    // The calendar's display format ("yyyy-MM-dd").
    const QString& Format() const { return m_format; }
    void SetFormat(const QString& Value) { m_format = Value; }

    TDateTimePicker* DateTimePicker() const { return m_dateTimePicker; }

    void DateTimePickerDropDown();
    void DateTimePickerChange(const QDate& Date);

private:
    TDBEdit* m_dbEdit;
    TDateTimePicker* m_dateTimePicker;
    QString m_format;
};
