/*
 * Builds the common frame of the brief panels and gives them the steps for filling it. A panel
 * either declares its fields once with DeclareResult, then empties, fills and shows the result on
 * each opening, or takes a whole answer through LoadResult. Tab clicks and SelectFirstTab meet in
 * RunTab, which calls the panel's TabChanged. Grid, data source and result set are shared by all
 * these steps, with ShowResult as the last of them.
 */
#include "erp/workspace/FrameBriefPanel.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/GlobalDataSet.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "toolkit/SumDBGrid.h"

#include <QChart>
#include <QChartView>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrameBriefPanel::TFrameBriefPanel(QWidget* Owner, const QString& Name, const QString& Title, bool AutoSort)
    : QFrame(Owner) {
    setObjectName(Name);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    m_labelTitle = MakeNamed<QLabel>(this, u"LabelTitle"_s);
    m_labelTitle->setText(Title);
    QFont bold = m_labelTitle->font();
    bold.setBold(true);
    m_labelTitle->setFont(bold);
    m_cdsResult = new TClientDataSet(this);
    m_cdsResult->setObjectName(u"CdsResult"_s);
    m_dsResult = new TDataSource(this);
    m_dsResult->setObjectName(u"DsResult"_s);
    m_sumDBGrid1 = MakeNamed<TSumDBGrid>(this, u"SumDBGrid1"_s);
    m_sumDBGrid1->setReadOnly(true);
    m_sumDBGrid1->AutoSort = AutoSort;
    m_sumDBGrid1->setDataSource(m_dsResult);
    // Many columns read at a glance in a panel of the board: columns keep less room beside
    // their texts.
    m_sumDBGrid1->setCellPadding(14);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(6, 4, 6, 6);
    m_layout->setSpacing(4);
    m_layout->addWidget(m_labelTitle);
    m_body = new QHBoxLayout();
    m_body->setSpacing(6);
    m_body->addWidget(m_sumDBGrid1, 1);
    m_layout->addLayout(m_body, 1);
}

QString TFrameBriefPanel::Title() const {
    return m_labelTitle->text();
}

TDmGlobal& TFrameBriefPanel::Global() const {
    // A panel can exist before login; the first use of the global module then raises this error
    // instead of following a null pointer.
    if (!::DmGlobal) throw EKvoError(u"尚未登录"_s);
    return *::DmGlobal;
}

void TFrameBriefPanel::DeclareResult(std::initializer_list<TFieldSpec> Fields, const QStringList& Columns) {
    DeclareFields(m_cdsResult, Fields);
    // The set is created, and so open, before the grid is bound to it. RestartResult relies on
    // this, as it only empties an open set.
    m_cdsResult->CreateDataSet();
    m_cdsResult->setLogChanges(false);
    m_dsResult->setDataSet(m_cdsResult);
    for (const QString& c : Columns)
        m_sumDBGrid1->AddColumn(c);
}

void TFrameBriefPanel::LoadResult(const QVariant& Packed) {
    // The packet replaces fields as well as rows, so labels and formats set on the earlier fields
    // have to be applied again after each call.
    m_cdsResult->setData(UnpackVariant(Packed).toByteArray());
    m_cdsResult->setLogChanges(false);
    m_dsResult->setDataSet(m_cdsResult);
}

void TFrameBriefPanel::AddTabs(const QStringList& Tabs) {
    m_tabSet1 = MakeNamed<QTabBar>(this, u"TabSet1"_s);
    m_tabSet1->setExpanding(false);
    m_tabSet1->setDrawBase(false);
    for (const QString& t : Tabs)
        m_tabSet1->addTab(t);
    // Position 1 is between the title and the row with the grid.
    m_layout->insertWidget(1, m_tabSet1);
    // Connected after the tabs are added: the first addTab already makes a tab current, and that
    // must not start a query while the panel is still being constructed.
    ConnectGuarded(m_tabSet1, &QTabBar::currentChanged, this, [this](int index) { RunTab(index); });
}

void TFrameBriefPanel::SelectFirstTab(const QStringList& Tabs) {
    {
        // Removing and adding tabs changes the current index several times, and each change would
        // run a query. The blocker ends with this scope, before the single RunTab below. With no
        // tabs the index passed on is -1, so TabChanged has to accept it.
        const QSignalBlocker quiet(m_tabSet1);
        while (m_tabSet1->count() > 0)
            m_tabSet1->removeTab(0);
        for (const QString& t : Tabs)
            m_tabSet1->addTab(t);
        m_tabSet1->setCurrentIndex(Tabs.isEmpty() ? -1 : 0);
    }
    RunTab(m_tabSet1->currentIndex());
}

void TFrameBriefPanel::RunTab(int Index) {
    THourGlass busy({m_tabSet1});
    TabChanged(Index);
}

QChart* TFrameBriefPanel::AddChart(int Stretch) {
    m_chart1 = new QChart();
    m_chart1->setObjectName(u"Chart1"_s);
    m_chart1->setMargins(QMargins(0, 0, 0, 0));
    m_chart1->setBackgroundRoundness(0);
    m_chartView = new QChartView(m_chart1, this);
    m_chartView->setObjectName(u"ChartView1"_s);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_body->addWidget(m_chartView, Stretch);
    return m_chart1;
}

void TFrameBriefPanel::AddSums(const QString& Fields) {
    m_body->removeWidget(m_sumDBGrid1);
    // Position 0 keeps the grid left of the chart, whether AddChart was called before or after.
    m_body->insertLayout(0, WithSumPanel(m_sumDBGrid1, u"PanelSum"_s), 1);
    m_sumDBGrid1->setSumFields(Fields);
}

void TFrameBriefPanel::AddFooter(QWidget* Footer) {
    m_layout->addWidget(Footer);
}

bool TFrameBriefPanel::HideFigures(const QString& Module, const QStringList& Fields) {
    if (Global().DmErpPermission()->CheckPermission(Module, u"查看"_s, QString(), false)) return false;
    for (const QString& name : Fields) {
        // FieldByName needs the fields to exist, so a panel calls this after DeclareResult.
        TField* f = m_cdsResult->FieldByName(name);
        f->setDisplayFormat(u"*"_s);
        f->setEditFormat(u"*"_s);
    }
    return true;
}

void TFrameBriefPanel::RestartResult() {
    m_cdsResult->EmptyDataSet();
}

void TFrameBriefPanel::ShowResult(const QString& SortFields) {
    // Sorting comes before First, so that the current row is the top one in the new order; the
    // widths are fitted once all rows are in.
    SortDataSet(m_cdsResult, SortFields);
    m_sumDBGrid1->Refresh();
    m_sumDBGrid1->AutoColWidth();
    m_cdsResult->First();
}

void TFrameBriefPanel::LoadAnswer(TClientDataSet& Answer, const QVariant& Packed) {
    Answer.setData(UnpackVariant(Packed).toByteArray());
}

QString TFrameBriefPanel::MonthFilter(int YY, int MM, const QString& Close) {
    // For 2024 and 2 the days are 2024-02-01 and 2024-02-29: one month on, one day back, which
    // also carries December over the year end. MM must be 1 to 12, as an invalid QDate is written
    // as empty text. Close has to supply the quote and bracket left open at the end.
    const QDate first(YY, MM, 1);
    return u"(BillDate >= '"_s + first.toString(u"yyyy-MM-dd"_s) + u"') and "_s + u" (BillDate <= '"_s +
           first.addMonths(1).addDays(-1).toString(u"yyyy-MM-dd"_s) + Close;
}

QStringList TFrameBriefPanel::MonthProductTypes(int YY, int MM) const {
    TDmGlobal& global = Global();
    TClientDataSet sales;
    LoadAnswer(sales, global.RIOErpWeb()->GetSalesStock(global.LoginId(), MonthFilter(YY, MM, u"') "_s),
                                                        u"ProductType,Sum(OutTotal)"_s));
    // The list keeps this order, so the type with the highest sales total comes first. A month
    // without sales gives an empty list.
    SortDataSet(&sales, u"OutTotal Desc"_s);
    QStringList types;
    for (sales.First(); !sales.Eof(); sales.Next())
        types << sales.FieldByName(u"ProductType"_s)->AsString();
    return types;
}
