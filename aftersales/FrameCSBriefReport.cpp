/*
 * Fills an overview page of the shop's after-sales work with five panels: income of two days,
 * engineers' ranking, warranty shares, progress of open orders, and overdue orders. Open runs one
 * Show method per panel, and each makes its own query through Orders, limited to the signed-in
 * shop. CountBy turns the rows into counts, which ShowBars or the pie draws. A panel's number ties
 * its step in Open to its error label, so both have to keep the same order.
 */
#include "aftersales/FrameCSBriefReport.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "core/PageAlign.h"
#include "platform/base/Currency.h"
#include "platform/base/DisplayFormat.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/FormLayout.h"
#include "toolkit/ChartParts.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsTextItem>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalStackedBarSeries>
#include <QLabel>
#include <QPieSeries>
#include <QPieSlice>
#include <QPointer>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Serves both for the dates inside conditions and for the dates shown in the table.
QString Day(const QDate& Date) {
    return Date.toString(u"yyyy-MM-dd"_s);
}

// The work orders of the condition, as the joint view answers them.
void Orders(TClientDataSet& Rows, const QString& Filter) {
    // Being signed out is raised as EKvoError, the kind that Open shows inside a panel.
    TDmGlobal* global = ::DmGlobal;
    if (!global) throw EKvoError(u"尚未登录"_s);
    Rows.setData(
        UnpackVariant(global->RIOErpWeb()->GetCSBill(global->LoginId(), Filter, QString())).toByteArray());
}

// Orders counted per value of a field, names matched without regard to case, in order of first
// appearance.
std::vector<std::pair<QString, int>> CountBy(TClientDataSet& Rows, const QString& Field) {
    std::vector<std::pair<QString, int>> counts;
    // The field is looked up once and gives the value of whichever row the cursor is on.
    TField* f = Rows.FieldByName(Field);
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
        const QString value = f->AsString();
        // A linear search in a vector keeps the order of first appearance, which the stable sorts
        // of the callers then use to settle ties. The first spelling met becomes the label: "ab",
        // "AB", "c" give ab 2 and c 1.
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) {
            return c.first.compare(value, Qt::CaseInsensitive) == 0;
        });
        if (it == counts.end())
            counts.emplace_back(value, 1);
        else
            ++it->second;
    }
    return counts;
}

// The view takes ownership of the chart, so the pointer returned is good for as long as the view
// lives. The legend starts hidden, and only the pie turns it on.
QChart* AddChart(QWidget* Parent, QLayout* Layout, const QString& Name, const QString& Title) {
    auto* chart = new QChart;
    chart->setObjectName(Name);
    chart->setTitle(Title);
    chart->legend()->hide();
    auto* view = new QChartView(chart, Parent);
    view->setRenderHint(QPainter::Antialiasing);
    Layout->addWidget(view);
    return chart;
}

// One bar per count, each in a colour of its own, on a plot without axes: a mark at the end of
// each bar names it and gives its count. Each bar is a set of its own (its value at its place, 0
// at the others), stacked, so it keeps the whole width of its place.
void ShowBars(QChart* Chart, const std::vector<std::pair<QString, int>>& Counts, bool Horizontal) {
    // Destroying the old series also removes its marks, through the handler connected at the end
    // of this function.
    Chart->removeAllSeries();
    for (QAbstractAxis* axis : Chart->axes()) {
        // A removed axis is the caller's to free.
        Chart->removeAxis(axis);
        delete axis;
    }
    // Called in both cases, so that a notice from an earlier empty drawing goes away once there
    // are counts. The old bars are already gone when the function returns early.
    ShowNoData(Chart, Counts.empty());
    if (Counts.empty()) return;
    QAbstractBarSeries* series = Horizontal
                                     ? static_cast<QAbstractBarSeries*>(new QHorizontalStackedBarSeries)
                                     : static_cast<QAbstractBarSeries*>(new QStackedBarSeries);
    auto* places = new QBarCategoryAxis;
    const int n = int(Counts.size());
    int most = 0;
    for (int i = 0; i < n; ++i) {
        const auto& [label, count] = Counts[size_t(i)];
        auto* set = new QBarSet(label);
        // Counts 5, 3 and 2 become the sets 5 0 0, 0 3 0 and 0 0 2.
        for (int j = 0; j < n; ++j)
            *set << (j == i ? count : 0);
        // Hues spread over the circle: no two bars alike, however many.
        const QColor colour = QColor::fromHsv((210 + i * 360 / n) % 360, 170, 225);
        // With four bars the hues are 210, 300, 30 and 120.
        set->setColor(colour);
        set->setBorderColor(colour);
        series->append(set);
        // The axis is not drawn, so the index is enough as a category and stays distinct whatever
        // the labels are.
        places->append(QString::number(i));
        most = std::max(most, count);
    }
    // The series has to be in the chart before axes can be attached to it. The chart owns it from
    // here on.
    Chart->addSeries(series);
    // The axes only place the bars: neither is drawn. The values leave room for the marks.
    auto* values = new QValueAxis;
    // Whole-number arithmetic: a highest count of 10 gives a range up to 17 for horizontal bars
    // and up to 13 for upright ones. Horizontal bars get more room because their text lies along
    // the bar. The added 1 keeps space even at a count of 1, where 6 / 5 rounds down to 1.
    values->setRange(0, std::max(1, most) * (Horizontal ? 8 : 6) / 5 + 1);
    Chart->addAxis(places, Horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    Chart->addAxis(values, Horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(places);
    series->attachAxis(values);
    places->setVisible(false);
    values->setVisible(false);
    // The list is shared by the two handlers below, which outlive this call. The guarded pointers
    // turn null if a mark is deleted elsewhere, for instance with the chart that is its parent.
    auto marks = std::make_shared<std::vector<QPointer<QGraphicsTextItem>>>();
    for (const auto& [label, count] : Counts) {
        auto* mark = new QGraphicsTextItem(Chart);
        mark->setObjectName(u"BarMark"_s);
        mark->setPlainText(u"%1 %2"_s.arg(label).arg(count));
        // Drawn above the bars, and without taking mouse clicks from what lies beneath.
        mark->setZValue(50);
        mark->setAcceptedMouseButtons(Qt::NoButton);
        marks->push_back(mark);
    }
    // Beyond the end of its bar; again whenever the plot moves (a resize).
    const auto place = [Chart, series, marks, Counts, Horizontal] {
        // Mark i belongs to count i. The counts are captured by copy because the caller's vector
        // may be gone when the plot is next resized.
        for (size_t i = 0; i < marks->size(); ++i)
            if (QGraphicsTextItem* mark = (*marks)[i]) {
                const qreal value = Counts[i].second;
                const QRectF box = mark->boundingRect();
                if (Horizontal) {
                    // The point is given as value and place for horizontal bars, and as place and
                    // value for upright ones.
                    const QPointF end = Chart->mapToPosition(QPointF(value, qreal(i)), series);
                    // Two pixels to the right of the bar's end, centred on its height.
                    mark->setPos(end.x() + 2, end.y() - box.height() / 2);
                } else {
                    const QPointF end = Chart->mapToPosition(QPointF(qreal(i), value), series);
                    // Centred over the bar, with the lower edge of the text on the bar's top.
                    mark->setPos(end.x() - box.width() / 2, end.y() - box.height());
                }
            }
    };
    place();
    // The series is the context object, so the connection ends with it and a replaced drawing is
    // not placed again on a series that no longer exists.
    QObject::connect(Chart, &QChart::plotAreaChanged, series, place);
    // Removed with the series (a new drawing removes every series first).
    QObject::connect(series, &QObject::destroyed, Chart, [marks] {
        // Deleting a null pointer does nothing, so marks that are already gone need no test.
        for (const QPointer<QGraphicsTextItem>& mark : *marks)
            delete mark.data();
    });
}

} // namespace

// Builds the empty page; no data is fetched until Open is called. Several object names do not
// match their content: StringGridRecentSale shows income, StringGridStockAge overdue orders,
// ChartShopProductName progress and ChartProductBrand warranty shares.
TFrameCSBriefReport::TFrameCSBriefReport(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    // Makes the hidden red label that stands above a panel. The index it is stored under follows
    // the steps in Open, not the position on the page.
    const auto panelError = [&](QLayout* layout) {
        auto* label = new QLabel(this);
        label->setStyleSheet(u"color: red;"_s);
        label->hide();
        layout->addWidget(label);
        return label;
    };
    m_stringGridRecentSale = MakeNamed<QTableWidget>(left, u"StringGridRecentSale"_s);
    m_stringGridRecentSale->setColumnCount(2);
    m_stringGridRecentSale->setColumnWidth(0, 162);
    m_stringGridRecentSale->setColumnWidth(1, 139);
    // Room for exactly five rows of 20 pixels and 4 more. Both scroll bars are off, so a sixth row
    // would be out of reach unless this height grows with it.
    m_stringGridRecentSale->setFixedHeight(5 * 20 + 4);
    m_stringGridStockAge = MakeNamed<QTableWidget>(left, u"StringGridStockAge"_s);
    m_stringGridStockAge->setColumnCount(4);
    for (const auto& [table, widths] : {std::pair{m_stringGridRecentSale, QList<int>{162, 139}},
                                        std::pair{m_stringGridStockAge, QList<int>{76, 68, 105, 50}}}) {
        table->horizontalHeader()->hide();
        table->verticalHeader()->hide();
        table->verticalHeader()->setDefaultSectionSize(20);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        for (int i = 0; i < widths.size(); ++i)
            table->setColumnWidth(i, widths[i]);
    }
    // The overdue orders: dates, brands and progress as wide as they are, the name takes what is
    // left of the panel (and offers itself whole as the cell's tooltip).
    for (int c : {0, 1, 3})
        m_stringGridStockAge->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    m_stringGridStockAge->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_stringGridRecentSale->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stringGridRecentSale->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_errors[0] = panelError(leftLayout);
    leftLayout->addWidget(m_stringGridRecentSale);
    m_errors[4] = panelError(leftLayout);
    leftLayout->addWidget(m_stringGridStockAge, 1);
    // The left side keeps its width and the charts take the rest. The two income columns use 162 +
    // 139 = 301 of these 330 pixels.
    left->setFixedWidth(330);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    // Kept as a member because resizeEvent sets its height.
    m_panelRightTop = MakeNamed<QWidget>(right, u"PanelRightTop"_s);
    auto* topLayout = new QHBoxLayout(m_panelRightTop);
    auto* progressBox = new QVBoxLayout;
    auto* shareBox = new QVBoxLayout;
    topLayout->addLayout(progressBox, 1);
    topLayout->addLayout(shareBox, 1);
    m_errors[3] = panelError(progressBox);
    m_chartShopProductName =
        AddChart(m_panelRightTop, progressBox, u"ChartShopProductName"_s, u"未完成工单进度"_s);
    m_errors[2] = panelError(shareBox);
    m_chartProductBrand =
        AddChart(m_panelRightTop, shareBox, u"ChartProductBrand"_s, u"本月保修及非保占比"_s);
    rightLayout->addWidget(m_panelRightTop);
    m_errors[1] = panelError(rightLayout);
    m_chartFixEngineer = AddChart(right, rightLayout, u"ChartFixEngineer"_s, u"本月维修工程师排行"_s);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(left);
    layout->addWidget(right, 1);
    AlignClient(this);
}

void TFrameCSBriefReport::resizeEvent(QResizeEvent* Event) {
    // The upper charts get two thirds of the height, for example 400 of 600, and the engineers'
    // chart what remains.
    m_panelRightTop->setFixedHeight(height() * 2 / 3);
    QWidget::resizeEvent(Event);
}

// isHidden tells whether the label itself was hidden, so the answer is right even while the whole
// page is not on screen.
QString TFrameCSBriefReport::PanelError(int Panel) const {
    return m_errors[Panel]->isHidden() ? QString() : m_errors[Panel]->text();
}

void TFrameCSBriefReport::Open() {
    // Without a signed-in session the page stays as it is, with no message.
    if (!::DmGlobal) return;
    // Each panel on its own: one that fails shows why and the next still fills.
    const std::function<void()> steps[] = {[this] { ShowRecentIncome(); }, [this] { ShowFixEngineer(); },
                                           [this] { ShowGuarantee(); }, [this] { ShowProgress(); },
                                           [this] { ShowOverdueBills(); }};
    // The old message goes before each try, so a panel that works again loses it. Only EKvoError
    // is caught; anything else leaves Open and the later panels are not filled. The chart panels
    // query before they clear, so after a failed query the previous drawing stays under the
    // message.
    for (int i = 0; i < 5; ++i) {
        m_errors[i]->hide();
        try {
            steps[i]();
        } catch (const EKvoError& e) {
            m_errors[i]->setText(e.message());
            m_errors[i]->show();
        }
    }
}

// Rows 0 and 1 are today's labour and parts, rows 3 and 4 yesterday's, and row 2 is an empty
// divider. The old amounts are cleared first, so a failure leaves the captions without figures.
void TFrameCSBriefReport::ShowRecentIncome() {
    QTableWidget* grid = m_stringGridRecentSale;
    grid->clearContents();
    grid->setRowCount(5);
    const QString captions[] = {u"今天人工费收入"_s, u"今天配件费收入"_s, QString(), u"昨天人工费收入"_s,
                                u"昨天配件费收入"_s};
    for (int r = 0; r < 5; ++r)
        grid->setItem(r, 0, new QTableWidgetItem(captions[r]));
    const auto put = [grid](int row, const QString& text) {
        grid->setItem(row, 1, new QTableWidgetItem(text));
    };
    TDmGlobal& global = *::DmGlobal;
    // Without the right to view the report the amounts show as stars, and the query is not made at
    // all.
    if (!global.DmErpPermission()->CheckPermission(u"售后报表"_s, u"查看"_s, QString(), false)) {
        for (int r : {0, 1, 3, 4})
            put(r, u"*"_s);
        return;
    }
    // The day comes from the server's time, so the clock of this computer does not decide what
    // counts as today.
    const QDate today = global.RapidServerTime().date(), yesterday = today.addDays(-1);
    TClientDataSet orders;
    Orders(orders,
           u"(ToCustomDate >= '%1') and  (ToCustomDate <= '%2') and  (Progress = '已完成') and %3"_s.arg(
               Day(yesterday), Day(today), FilterEquals(u"NodeId"_s, global.NodeId())));
    // Index 0 is today and index 1 yesterday.
    Currency labour[2], parts[2];
    for (orders.First(); !orders.Eof(); orders.Next()) {
        const QDate day = orders.FieldByName(u"ToCustomDate"_s)->AsDateTime().date();
        // A row of any other day would otherwise be added to yesterday, since the next line knows
        // only two cases.
        if (day != today && day != yesterday) throw EKvoError(u"日期范围必须介于昨天和今天"_s);
        const int i = day == today ? 0 : 1;
        // Two orders picked up today, with labour 50 and 30 and parts 20 and null, give labour[0]
        // = 80 and parts[0] = 20. A null fee is skipped.
        for (auto [sum, field] : {std::pair{&labour[i], u"LaborFee"}, std::pair{&parts[i], u"UsePartFee"}}) {
            TField* f = orders.FieldByName(QString::fromUtf16(field));
            if (!f->IsNull()) *sum += f->AsCurrency();
        }
    }
    const auto money = [](const Currency& c) { return kvo::FormatCurrency(u"#,###,###,###,##0.00", c); };
    // Written only after the whole loop, so an exception on the way leaves no partial sums on the
    // page.
    put(0, money(labour[0]));
    put(1, money(parts[0]));
    put(3, money(labour[1]));
    put(4, money(parts[1]));
}

// Counts the orders repaired in the shop and finished from the first of the month to today: on 15
// March, from 03-01 to 03-15. The month is decided by the pick-up date, not by the day of
// acceptance.
void TFrameCSBriefReport::ShowFixEngineer() {
    TDmGlobal& global = *::DmGlobal;
    const QDate today = global.RapidServerTime().date();
    TClientDataSet orders;
    Orders(orders,
           u"(ToCustomDate >= '%1') and  (ToCustomDate <= '%2') and  (ProcessMode = '自修') and "
           "(Progress = '已完成') and %3"_s.arg(Day(QDate(today.year(), today.month(), 1)), Day(today),
                                                FilterEquals(u"NodeId"_s, global.NodeId())));
    auto counts = CountBy(orders, u"FixEngineer"_s);
    // Orders without an engineer go before the cut to eight, or the empty name could take one of
    // the places.
    std::erase_if(counts, [](const auto& c) { return c.first.isEmpty() || c.second <= 0; });
    // Highest count first; engineers with equal counts stay in the order they first appeared.
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (counts.size() > 8) counts.resize(8);
    ShowBars(m_chartFixEngineer, counts, false);
}

// Here the month is decided by the bill date, and open orders count as well as finished ones.
void TFrameCSBriefReport::ShowGuarantee() {
    TDmGlobal& global = *::DmGlobal;
    const QDate today = global.RapidServerTime().date();
    TClientDataSet orders;
    Orders(orders, u"(BillDate >= '%1') and  (BillDate <= '%2') and %3"_s.arg(
                       Day(QDate(today.year(), today.month(), 1)), Day(today),
                       FilterEquals(u"NodeId"_s, global.NodeId())));
    m_chartProductBrand->removeAllSeries();
    // The pie belongs to the chart only after addSeries below, which is reached even when there
    // are no orders.
    auto* pie = new QPieSeries;
    QPieSlice* biggest = nullptr;
    // The strict comparison leaves the first of several equal slices as the biggest. Percentages
    // depend on the total, so the labels are written in a second pass once each slice is in:
    // counts 3 and 1 become 75.0% and 25.0%.
    for (const auto& [value, count] : CountBy(orders, u"Guarantee"_s)) {
        QPieSlice* slice = pie->append(value, count);
        if (!biggest || count > biggest->value()) biggest = slice;
    }
    // The shares are named in the legend under the pie: labels drawn around a pie of this size
    // would reach beyond the panel.
    for (QPieSlice* slice : pie->slices())
        slice->setLabel(u"%1 %2%"_s.arg(slice->label()).arg(slice->percentage() * 100, 0, 'f', 1));
    if (biggest) biggest->setExploded(true);
    m_chartProductBrand->addSeries(pie);
    m_chartProductBrand->legend()->setAlignment(Qt::AlignBottom);
    m_chartProductBrand->legend()->show();
    // No slice was made exactly when there is no biggest one.
    ShowNoData(m_chartProductBrand, !biggest);
}

// Takes the open orders of any date.
void TFrameCSBriefReport::ShowProgress() {
    TDmGlobal& global = *::DmGlobal;
    TClientDataSet orders;
    Orders(orders, u"(Progress <> '已完成') and %1"_s.arg(FilterEquals(u"NodeId"_s, global.NodeId())));
    auto counts = CountBy(orders, u"Progress"_s);
    // Sorted upwards, because horizontal bars are laid from the bottom: the largest count ends on
    // top.
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    ShowBars(m_chartShopProductName, counts, true);
}

void TFrameCSBriefReport::ShowOverdueBills() {
    TDmGlobal& global = *::DmGlobal;
    // On the 10th this gives the 7th, so orders accepted on the 7th or earlier and still open are
    // listed.
    const QDate due = global.RapidServerTime().date().addDays(-3);
    TClientDataSet orders;
    Orders(orders, u"(Progress <> '已完成') and (BillDate <= '%1') and %2"_s.arg(
                       Day(due), FilterEquals(u"NodeId"_s, global.NodeId())));
    struct TRow {
        QDate date;
        QString brand, name, progress;
    };
    // The rows are copied out of the data set to be sorted here. Texts are cut to 30, 60 and 10
    // characters, which limits the cells and their tooltips alike.
    std::vector<TRow> rows;
    for (orders.First(); !orders.Eof(); orders.Next())
        rows.push_back({orders.FieldByName(u"BillDate"_s)->AsDateTime().date(),
                        orders.FieldByName(u"ProductBrand"_s)->AsString().left(30),
                        orders.FieldByName(u"ProductName"_s)->AsString().left(60),
                        orders.FieldByName(u"Progress"_s)->AsString().left(10)});
    // Oldest first, then by brand, name and progress, each compared only when those before it are
    // equal.
    std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) {
        return std::tie(a.date, a.brand, a.name, a.progress) < std::tie(b.date, b.brand, b.name, b.progress);
    });
    QTableWidget* grid = m_stringGridStockAge;
    grid->clearContents();
    // One row more than there are orders: the table's own header is hidden, so row 0 serves as
    // heading and remains when the list is empty.
    grid->setRowCount(int(rows.size()) + 1);
    const QString heading[] = {u"受理日期"_s, u"商品品牌"_s, u"商品名称"_s, u"进度"_s};
    for (int c = 0; c < 4; ++c) {
        auto* item = new QTableWidgetItem(heading[c]);
        item->setBackground(palette().button());
        grid->setItem(0, c, item);
    }
    // Order r goes into table row r + 1, below the heading.
    for (size_t r = 0; r < rows.size(); ++r) {
        const QString cells[] = {Day(rows[r].date), rows[r].brand, rows[r].name, rows[r].progress};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setToolTip(cells[c]);
            grid->setItem(int(r) + 1, c, item);
        }
    }
}
