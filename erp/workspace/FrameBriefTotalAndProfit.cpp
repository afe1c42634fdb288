#include "erp/workspace/FrameBriefTotalAndProfit.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/FormLayout.h"
#include "toolkit/ChartParts.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QChart>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QValueAxis>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace {

const QString MarginCaption = u"平均考核毛利率："_s;
const QString NoMargin = MarginCaption + u"0.0 %"_s;

} // namespace

TFrameBriefTotalAndProfit::TFrameBriefTotalAndProfit(QWidget* Owner)
    : TFrameBriefPanel(Owner, u"FrameBriefTotalAndProfit"_s, u"每日销售汇总"_s) {
    DeclareResult({{u"Day", u"日期", ftInteger},
                   {u"Total", u"销售金额", ftCurrency, 0, 0, MoneyDisplayFormat},
                   {u"Profit", u"考核毛利金额", ftCurrency, 0, 0, MoneyDisplayFormat}});
    AddSums(u"Total;Profit"_s);
    AddChart(3);
    m_labelAverage = MakeNamed<QLabel>(this, u"LabelAverage"_s);
    m_labelAverage->setText(NoMargin);
    m_labelAverage->setAlignment(Qt::AlignRight);
    AddFooter(m_labelAverage);
}

QString TFrameBriefTotalAndProfit::AverageText() const {
    return m_labelAverage->text();
}

void TFrameBriefTotalAndProfit::Open(int YY, int MM) {
    TDmGlobal& global = Global();
    TClientDataSet sales;
    LoadAnswer(sales, global.RIOErpWeb()->GetSalesStock(global.LoginId(), MonthFilter(YY, MM, u"') "_s),
                                                        u"BillDate,Sum(OutTotal),Sum(InProfitTotal)"_s));
    // The profit is an assessment figure: without its right the server sends none, and its
    // sum, curve and the margin made of it are hidden with it.
    const bool hidden = HideFigures(u"考核价"_s, {u"Profit"_s});
    // One row per day: a bill date with a time of day must not make a second point of its day.
    std::map<int, std::pair<Currency, Currency>> days;
    for (sales.First(); !sales.Eof(); sales.Next()) {
        auto& [total, profit] = days[sales.FieldByName(u"BillDate"_s)->AsDateTime().date().day()];
        total += sales.FieldByName(u"OutTotal"_s)->AsCurrency();
        profit += sales.FieldByName(u"InProfitTotal"_s)->AsCurrency();
    }
    RestartResult();
    TClientDataSet* result = CdsResult();
    QChart* chart = Chart1();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        // A removed axis is the caller's to free.
        chart->removeAxis(axis);
        delete axis;
    }
    QList<QPointF> totalPoints, profitPoints;
    Currency sumTotal, sumProfit;
    double low = 0, high = 1;
    for (const auto& [day, figures] : days) {
        result->Append();
        result->FieldByName(u"Day"_s)->setAsInteger(day);
        result->FieldByName(u"Total"_s)->setAsCurrency(figures.first);
        if (!hidden) result->FieldByName(u"Profit"_s)->setAsCurrency(figures.second);
        result->Post();
        totalPoints.append({double(day), figures.first.toDouble()});
        if (!hidden) profitPoints.append({double(day), figures.second.toDouble()});
        sumTotal += figures.first;
        sumProfit += figures.second;
    }
    for (const QPointF& p : totalPoints + profitPoints) {
        low = std::min(low, p.y());
        high = std::max(high, p.y());
    }
    // Smoothed, never past a day's figure: a day without sales stays at 0. A figure he may not
    // see draws no line.
    const auto addLine = [chart](const QString& Name, const QList<QPointF>& Points) {
        auto* line = new QLineSeries();
        line->setName(Name);
        SetSmoothLine(line, Points);
        chart->addSeries(line);
    };
    addLine(u"销售金额"_s, totalPoints);
    if (!hidden) addLine(u"考核毛利金额"_s, profitPoints);
    auto* axisX = new QValueAxis();
    // Days are whole: a month of two days so far ticks "1 2", not "1 1 1 1 2".
    SetWholeTicks(axisX, 1, std::max(2, days.empty() ? 2 : days.rbegin()->first), true);
    auto* axisY = new QValueAxis();
    SetWholeTicks(axisY, low, high);
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(axisX);
        s->attachAxis(axisY);
    }
    if (hidden)
        m_labelAverage->setText(MarginCaption + u"*"_s);
    else if (sumTotal > Currency())
        m_labelAverage->setText(MarginCaption +
                                QLocale::c().toString(PercentRate(sumProfit, sumTotal).toDouble(), 'f', 1) +
                                u" %"_s);
    else
        m_labelAverage->setText(NoMargin);
    ShowResult(u"Day Desc"_s);
}
