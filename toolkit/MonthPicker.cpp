/*
 * Keeps a chosen year and month, shows them as text in a read-only edit and lets the user choose
 * another from a drop-down menu. Each menu item carries only its caption, and picking one reads
 * the year and month back out of that text, so the caption format and the parsing must change
 * together. Setting the year or month from code redraws the text but emits no signal.
 */
#include "toolkit/MonthPicker.h"

#include "platform/base/Errors.h"
#include "platform/ui/ConnectGuarded.h"

#include <QDate>
#include <QMenu>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

QString monthCaption(int year, int month) {
    return QDate(year, month, 1).toString(u"yyyy年MM月"_s);
}

} // namespace

TMonthPicker::TMonthPicker(QWidget* Owner) : QLineEdit(Owner) {
    setReadOnly(true);
    const QDate today = QDate::currentDate();
    const QDate from = today.addMonths(-12);
    ToYear = today.year();
    ToMonth = today.month();
    FromYear = from.year();
    FromMonth = from.month();
    m_selectedYear = ToYear;
    m_selectedMonth = ToMonth;
    m_button = new QToolButton(this);
    m_button->setObjectName(u"ButtonDropDown"_s);
    m_button->setText(u"…"_s);
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setFixedWidth(22);
    ConnectGuarded(m_button, &QToolButton::clicked, this, [this] { ButtonClick(); });
    setTextMargins(0, 0, 22, 0);
    Render();
}

void TMonthPicker::SetSelectedYear(int Year) {
    m_selectedYear = Year;
    Render();
}

void TMonthPicker::SetSelectedMonth(int Month) {
    m_selectedMonth = Month;
    Render();
}

// An impossible pair, such as month 0, shows an empty text instead of raising an error.
void TMonthPicker::Render() {
    const QDate first(m_selectedYear, m_selectedMonth, 1);
    setText(first.isValid() ? first.toString(u"yyyy年MM月"_s) : QString());
}

void TMonthPicker::resizeEvent(QResizeEvent* Event) {
    QLineEdit::resizeEvent(Event);
    // The 22 pixels match the right text margin set in the constructor, which keeps the text clear
    // of the button.
    m_button->setGeometry(width() - 22, 0, 22, height());
}

// The range is checked on every click but read into the menu only once, so set From and To before
// the first drop-down.
void TMonthPicker::ButtonClick() {
    const QDate from(FromYear, FromMonth, 1), to(ToYear, ToMonth, 1);
    if (!from.isValid() || !to.isValid() || from > to)
        throw EKvoError(u"选择月份的时间范围错误：开始日期必须小于或等于结束日期"_s);
    if (!m_menu) {
        m_menu = new QMenu(this);
        m_menu->setObjectName(u"PopupMenuMonth"_s);
        // Both ends are the first of a month and both are included: the default range gives 13
        // items.
        for (QDate m = to; m >= from; m = m.addMonths(-1)) {
            const QString caption = monthCaption(m.year(), m.month());
            QAction* item = m_menu->addAction(caption);
            ConnectGuarded(item, &QAction::triggered, this, [this, caption] { PickMonth(caption); });
            if (m.month() == 1) m_menu->addSeparator();
        }
    }
    m_menu->popup(mapToGlobal(QPoint(0, height() + 2)));
}

void TMonthPicker::PickMonth(const QString& Caption) {
    // In "2024年03月" characters 0 to 3 are the year, 4 is "年", and 5 and 6 are the month.
    m_selectedYear = Caption.mid(0, 4).toInt();
    m_selectedMonth = Caption.mid(5, 2).toInt();
    Render();
    Q_EMIT changed();
}
