#pragma once

#include "platform/dbctrls/DBEdit.h"

#include <QDate>

class TDateTimePicker;

// The date field of bill forms: a data-aware edit with a calendar button inside its right edge.
// The user may type the date (the field converts it) or pick it; a picked date is stored as
// that day at 00:00. A read-only edit refuses picks with "日期已被设置为不允许修改".
class TDBDateTimePicker : public TDBEdit {
    Q_OBJECT
public:
    explicit TDBDateTimePicker(QWidget* parent = nullptr);
    ~TDBDateTimePicker() override;

    TDateTimePicker* DateTimePicker() const { return m_dateTimePicker; }

    // The calendar is about to open: it opens on the field's date, or today when it is null.
    void DateTimePickerDropDown();
    // A day was picked: stores it in the field (edit state first).
    void DateTimePickerChange(const QDate& date);

protected:
    bool EditCanModify() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TDateTimePicker* m_dateTimePicker = nullptr;
};
