/*
 * Provides the common frame of the comparison tabs: an in-memory list with two figures per month,
 * a read-only grid on it and an empty panel for the derived page's charts. The month helpers
 * translate between column numbers 1 to 6 and calendar months, counting back from the server's
 * date. Derived pages fetch a month's packed answer, unpack it with FetchInto, write rounded
 * figures into the list and finally fit the grid's columns.
 */
#include "shop/FrameCloudPage.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

TFrameCloudPage::TFrameCloudPage(QWidget* Owner, TDmGlobal& Global, const QString& Discribe,
                                 const QString& FirstField, const QString& FirstLabel, const QString& Suffix)
    : QWidget(Owner), m_global(Global) {
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    m_labelDiscribe = new QLabel(Discribe, this);
    m_labelDiscribe->setObjectName(u"LabelDiscribe"_s);
    m_labelDiscribe->setWordWrap(true);
    body->addWidget(m_labelDiscribe);
    m_cdsResult = new TClientDataSet(this);
    m_cdsResult->setObjectName(u"CdsResult"_s);
    std::vector<TFieldSpec> fields;
    const QString format = u"#####0.0"_s + Suffix;
    // The names outlive the specs' pointers: kept in a list of their own.
    static const QStringList names = [] {
        QStringList n;
        // Yields A1, B1, A2, B2 and so on, so the industry's and the own column of a month stand
        // side by side.
        for (int i = 1; i <= 6; ++i)
            n << u"A"_s + QString::number(i) << u"B"_s + QString::number(i);
        return n;
    }();
    // A first field other than PriceRange gives the brand column.
    DeclareFields(m_cdsResult, {{FirstField == u"PriceRange" ? u"PriceRange" : u"ProductBrand",
                                 FirstField == u"PriceRange" ? u"价格区间" : u"商品品牌", ftWideString, 30}});
    Q_UNUSED(FirstLabel)
    if (FirstField == u"PriceRange") DeclareFields(m_cdsResult, {{u"Sequence", u"", ftInteger, 0, fsHidden}});
    for (const QString& name : names) {
        TField* f = m_cdsResult->AddField(ftFloat, name);
        f->setDisplayFormat(format);
    }
    m_cdsResult->CreateDataSet();
    // The list is for display and filled by code, so no change log is kept.
    m_cdsResult->setLogChanges(false);
    m_dsResult = new TDataSource(this);
    m_dsResult->setObjectName(u"DsResult"_s);
    m_dsResult->setDataSet(m_cdsResult);
    m_grid = new TSumDBGrid(this);
    m_grid->setObjectName(u"SumDBGrid1"_s);
    m_grid->setReadOnly(true);
    m_grid->setDataSource(m_dsResult);
    body->addWidget(m_grid, 1);
    m_panelChart = new QWidget(this);
    m_panelChart->setObjectName(u"PanelChart"_s);
    m_panelChart->setMinimumHeight(260);
    body->addWidget(m_panelChart, 1);
}

// With a server date in March 2024, index 6 gives February 2024 and index 1 gives September 2023.
std::pair<int, int> TFrameCloudPage::MonthOf(const TDmGlobal& Global, int Index) {
    const QDate today = Global.RapidServerTime().date();
    const QDate month = QDate(today.year(), today.month(), 1).addMonths(Index - 7);
    return {month.year(), month.month()};
}

TField* TFrameCloudPage::FindMonthField(const QString& Prefix, int Year, int Month) const {
    const QDate today = m_global.RapidServerTime().date();
    // The inverse of MonthOf: in March 2024, September 2023 lies 6 months back and gives 7 - 6 =
    // 1. The current month gives 7 and is refused below.
    const int index = 7 - ((today.year() - Year) * 12 + today.month() - Month);
    TField* f = index >= 1 && index <= 6 ? m_cdsResult->FindField(Prefix + QString::number(index)) : nullptr;
    if (!f)
        throw EKvoError(
            u"无法定位字段名: %1, %2, %3"_s.arg(Prefix, QString::number(Year), QString::number(Month)));
    return f;
}

double TFrameCloudPage::Round1(double Value) {
    // Rounded on the decimal digits, not the binary value (25.05 is 25.0, 25.15 is 25.2).
    const double scaled = std::round(Value * 1e6) / 1e5; // ten times the value, noise of the division gone
    // nearbyint rounds halves to even in the default rounding mode: 250.5 becomes 250 and 251.5
    // becomes 252.
    return std::nearbyint(scaled) / 10.0;
}

void TFrameCloudPage::TitleMonth(int Index) {
    const auto [y, m] = MonthOf(m_global, Index);
    // The bars separate the levels of the title; the brand chart cuts its month label out of the
    // middle part, so this layout must stay.
    const QString month = QString::number(y) + u"年|"_s + QString::number(m) + u"月|"_s;
    m_cdsResult->FieldByName(u"A"_s + QString::number(Index))->setDisplayLabel(month + u"行业"_s);
    m_cdsResult->FieldByName(u"B"_s + QString::number(Index))->setDisplayLabel(month + u"我"_s);
}

void TFrameCloudPage::FetchInto(TClientDataSet& Rows, const QVariant& Packed) const {
    const QVariant data = UnpackVariant(Packed);
    // A null answer raises an error, which ends the construction of the page that is loading.
    if (data.isNull()) throw EKvoError(u"服务器没有返回数据"_s);
    Rows.setData(data.toByteArray());
}

void TFrameCloudPage::FitGrid() {
    m_grid->AutoColWidth();
}
