/*
 * Shows how retail quantity spreads over eight price bands, as percentages per month and as two
 * pies for the latest month. The constructor does everything in order: titles, eight fixed band
 * rows, the industry's figures, the own figures, then the pies. Load finds the band rows by their
 * Sequence number, so they must exist before it runs.
 */
#include "shop/FrameCloudPriceRange.h"

#include "core/DmGlobal.h"
#include "core/KvoSystemWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/ComponentName.h"

#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLegend>
#include <QPieSeries>
#include <QPieSlice>

using namespace Qt::StringLiterals;

namespace {
// The position in this array plus one is the band's Sequence, the number by which the server's
// rows are matched; the texts serve as labels.
const char16_t* const Bands[] = {u"1-499",     u"500-999",   u"1000-1499", u"1500-1999",
                                 u"2000-2999", u"3000-3999", u"4000-4999", u"5000及以上"};
} // namespace

TFrameCloudPriceRange::TFrameCloudPriceRange(QWidget* Owner, TDmGlobal& Global)
    : TFrameCloudPage(Owner, Global, u"价格区间是指有唯一码的商品（例如：手机）的零售价格分布情况。"_s,
                      u"PriceRange"_s, u"价格区间"_s, u" %"_s) {
    setObjectName(u"FrameCloudPriceRange"_s);
    AssignUniqueComponentName(this);
    auto* row = new QHBoxLayout(m_panelChart);
    row->setContentsMargins(0, 0, 0, 0);
    m_chartAll = new QChart;
    m_chartSelf = new QChart;
    for (QChart* chart : {m_chartAll, m_chartSelf}) {
        chart->legend()->setVisible(false);
        auto* view = new QChartView(chart, m_panelChart);
        view->setObjectName(chart == m_chartAll ? u"ChartAll"_s : u"ChartSelf"_s);
        row->addWidget(view, 1);
    }
    for (int i = 1; i <= 6; ++i)
        TitleMonth(i);
    // All bands get a row up front, so a band without sales still shows in the grid.
    for (int s = 0; s < 8; ++s) {
        m_cdsResult->Append();
        m_cdsResult->FieldByName(u"Sequence"_s)->setAsVariant(s + 1);
        m_cdsResult->FieldByName(u"PriceRange"_s)->setAsString(QString::fromUtf16(Bands[s]));
        m_cdsResult->Post();
    }
    m_cdsResult->setIndexFieldNames(u"Sequence"_s);
    Load(false);
    Load(true);
    ShowCharts();
    // ShowCharts leaves the list at its end, so the first row is made current again.
    m_cdsResult->First();
    FitGrid();
}

// Works on one month at a time in two passes over the answer: the first adds up the quantities,
// the second stores each band's share of that sum.
void TFrameCloudPriceRange::Load(bool Own) {
    for (int index = 6; index >= 1; --index) {
        const auto [y, m] = MonthOf(m_global, index);
        TClientDataSet rows;
        FetchInto(rows, m_global.RIOSystemWeb()->GetCloudPriceRangeSum(m_global.LoginId(), y, m, Own));
        TField* quantity = rows.FieldByName(u"RetailQuantity"_s);
        qint64 sum = 0;
        for (rows.First(); !rows.Eof(); rows.Next())
            sum += quantity->IsNull() ? 0 : quantity->AsVariant().toLongLong();
        if (sum == 0) continue; // no sales: the month stays empty rather than 0 %
        TField* target = FindMonthField(Own ? u"B"_s : u"A"_s, y, m);
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const int sequence = rows.FieldByName(u"Sequence"_s)->AsVariant().toInt();
            // A band number outside the eight prepared rows stops the loading with an error
            // instead of dropping the quantity unnoticed.
            if (!m_cdsResult->Locate(u"Sequence"_s, sequence))
                throw EKvoError(u"没有相对应的价格区间: "_s + QString::number(sequence));
            m_cdsResult->Edit();
            // 30 of 120 units give 25.0. Shares are rounded one by one, so a column need not add
            // up to exactly 100: three equal bands show 33.3 each.
            target->setAsVariant(Round1(double(quantity->AsVariant().toLongLong()) * 100.0 / double(sum)));
            m_cdsResult->Post();
        }
    }
}

// Reads the finished list, so both loads must come first. Column 6 is the latest full month.
void TFrameCloudPriceRange::ShowCharts() {
    const auto [y, m] = MonthOf(m_global, 6);
    const QString month = QString::number(y) + u"年"_s + QString::number(m) + u"月"_s;
    m_chartAll->setTitle(month + u"（行业）"_s);
    m_chartSelf->setTitle(month + u"（我）"_s);
    for (QChart* chart : {m_chartAll, m_chartSelf}) {
        chart->removeAllSeries();
        auto* pie = new QPieSeries;
        // The field follows the list's current row, so the loop below reads a new band's share at
        // each step.
        TField* value = m_cdsResult->FieldByName(chart == m_chartAll ? u"A6"_s : u"B6"_s);
        for (m_cdsResult->First(); !m_cdsResult->Eof(); m_cdsResult->Next()) {
            const double v = value->IsNull() ? 0.0 : value->AsVariant().toDouble();
            QPieSlice* slice =
                pie->append(u"【"_s + m_cdsResult->FieldByName(u"PriceRange"_s)->AsString() + u"】"_s, v);
            // An empty band keeps its slice with value 0 but shows no label, which would otherwise
            // crowd the pie.
            slice->setLabelVisible(v > 0);
        }
        chart->addSeries(pie);
    }
}
