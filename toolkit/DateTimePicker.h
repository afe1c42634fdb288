#pragma once

#include <QDate>
#include <QPointer>
#include <QToolButton>

class QCalendarWidget;
class QFrame;

// A calendar drop-down button: a click announces DropDown (so the owner can set the date the
// calendar opens on), then shows a month calendar; a day picked there becomes the date and is
// announced through Change. Only the button takes room, so it fits inside an edit or a cell.
class TDateTimePicker : public QToolButton {
    Q_OBJECT
public:
    explicit TDateTimePicker(QWidget* parent = nullptr);
    ~TDateTimePicker() override;

    QDate Date() const { return m_date; }
    // Sets the date without announcing a change.
    void SetDate(const QDate& date);

    // Opens the calendar as a click does (DropDown first).
    void OpenCalendar();
    // Picks a day as the user does in the calendar: sets the date, closes the calendar and
    // announces Change.
    void Pick(const QDate& date);
    // The calendar while it is open (for tests); null otherwise.
    QCalendarWidget* Calendar() const;

Q_SIGNALS:
    void DropDown();
    void Change(const QDate& date);

private:
    QDate m_date;
    QPointer<QFrame> m_popup;
    QCalendarWidget* m_calendar = nullptr;
};
