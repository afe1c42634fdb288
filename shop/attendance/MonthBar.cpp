/*
 * Holds a year and month as plain numbers and turns them into text only when ShowMonth is called.
 * The buttons both go through Step, which leaves the text to the Stepped callback.
 */
#include "shop/attendance/MonthBar.h"

#include "platform/ui/FormLayout.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLineEdit>

using namespace Qt::StringLiterals;

TMonthBar::TMonthBar(QWidget* Parent) : QWidget(Parent) {
    setObjectName(u"PanelMonth"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    m_editYM = MakeNamed<QLineEdit>(this, u"EditYM"_s);
    m_editYM->setReadOnly(true);
    m_editYM->setAlignment(Qt::AlignCenter);
    m_editYM->setFixedWidth(120);
    row->addWidget(MakeToolButton(this, u"SpeedButtonPrior"_s, u"<"_s, this, [this] { Step(-1); }));
    row->addWidget(m_editYM);
    row->addWidget(MakeToolButton(this, u"SpeedButtonNext"_s, u">"_s, this, [this] { Step(1); }));
    row->addStretch(1);
}

QString TMonthBar::MonthText(int Y, int M) {
    return QString::number(Y) + u"年"_s + QString::number(M) + u"月"_s;
}

void TMonthBar::ShowMonth() {
    m_editYM->setText(MonthText(m_y, m_m));
}

void TMonthBar::Step(int Months) {
    // Counting from day 1 keeps the date valid in every month, so year 2017, month 1 stepped by -1
    // gives 2016 and 12.
    const QDate d = QDate(m_y, m_m, 1).addMonths(Months);
    m_y = d.year();
    m_m = d.month();
    if (Stepped) Stepped();
}
