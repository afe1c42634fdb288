/*
 * A tool button that drops a month calendar below itself and keeps the chosen date. OpenCalendar
 * builds the popup on first use and reuses it later. It emits DropDown before reading m_date, so a
 * directly connected owner can still call SetDate. Mouse and keyboard choices both end in Pick.
 */
#include "toolkit/DateTimePicker.h"

#include "platform/ui/ConnectGuarded.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TDateTimePicker::TDateTimePicker(QWidget* parent) : QToolButton(parent), m_date(QDate::currentDate()) {
    setArrowType(Qt::DownArrow);
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setCursor(Qt::ArrowCursor);
    ConnectGuarded(this, &QToolButton::clicked, this, [this] { OpenCalendar(); });
}

TDateTimePicker::~TDateTimePicker() {
    // The pointer is null if the calendar was never opened, which delete accepts; the calendar
    // goes with its parent frame.
    delete m_popup;
}

void TDateTimePicker::SetDate(const QDate& date) {
    m_date = date;
    // Before the first opening there is no calendar to update; OpenCalendar then takes the date
    // from m_date.
    if (m_calendar) m_calendar->setSelectedDate(date);
}

QCalendarWidget* TDateTimePicker::Calendar() const {
    return m_popup && m_popup->isVisible() ? m_calendar : nullptr;
}

void TDateTimePicker::OpenCalendar() {
    Q_EMIT DropDown();
    if (!m_popup) {
        m_popup = new QFrame(this, Qt::Popup);
        m_popup->setFrameShape(QFrame::Box);
        auto* layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(1, 1, 1, 1);
        m_calendar = new QCalendarWidget(m_popup);
        m_calendar->setObjectName(u"Calendar"_s);
        layout->addWidget(m_calendar);
        ConnectGuarded(m_calendar, &QCalendarWidget::clicked, this, [this](QDate d) { Pick(d); });
        ConnectGuarded(m_calendar, &QCalendarWidget::activated, this, [this](QDate d) { Pick(d); });
    }
    m_calendar->setSelectedDate(m_date);
    m_popup->adjustSize();
    // Lines up the right edges: a button 20 wide with a popup 250 wide gives x = -230. The popup's
    // width is only right after adjustSize.
    QPoint at = mapToGlobal(QPoint(width() - m_popup->width(), height()));
    m_popup->move(at);
    m_popup->show();
}

void TDateTimePicker::Pick(const QDate& date) {
    // Hidden before Change is emitted, so a handler already finds the calendar closed.
    if (m_popup) m_popup->hide();
    m_date = date;
    Q_EMIT Change(date);
}
