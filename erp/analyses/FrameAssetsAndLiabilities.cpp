/*
 * Shows the totals of a company balance, a master grid of its items and, beside it, the breakdown
 * of the current item. The page owns its data module and links the two grids to the module's
 * datasets through data sources. The button leads to Open, which loads the figures, writes the
 * totals and then asks for the first breakdown. After that, scrolling the master drives
 * MasterAfterScroll. The flag m_following separates the two phases, so movements of the master
 * during loading do not fetch breakdowns.
 */
#include "erp/analyses/FrameAssetsAndLiabilities.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "erp/analyses/DmAssetsAndLiabilities.h"
#include "platform/base/DisplayFormat.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "toolkit/SumDBGrid.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrameAssetsAndLiabilities::TFrameAssetsAndLiabilities(QWidget* Owner)
    : QWidget(Owner), m_dm(new TDmAssetsAndLiabilities(this)) {
    AssignUniqueComponentName(this);
    m_dsMaster = new TDataSource(this);
    m_dsMaster->setObjectName(u"DsMaster"_s);
    m_dsMaster->setDataSet(m_dm->CdsMaster());
    m_dsDetail = new TDataSource(this);
    m_dsDetail->setObjectName(u"DsDetail"_s);
    m_dsDetail->setDataSet(m_dm->CdsDetail());

    m_labelDiscribe = MakeNamed<QLabel>(this, u"LabelDiscribe"_s);
    m_labelDiscribe->setWordWrap(true);
    m_labelDiscribe->setText(m_dm->Global().GetModuleDiscribe(u"资产及负债"_s));
    QFrame* title = MakeTitlePanel(this, u"资产及负债"_s, this, [this] { SpeedButtonShowHelpClick(); });

    auto* totals = new QHBoxLayout;
    totals->addWidget(MakeButton(this, u"ButtonOk"_s, u"开始分析"_s, this, [this] { ButtonOkClick(); }));
    // Adds a caption and a read-only box to the row of totals and returns the box, so the order of
    // the calls is the order on screen. The boxes read 0.00 until the first analysis.
    const auto total = [&](const QString& name, const QString& caption) {
        totals->addWidget(new QLabel(caption, this));
        auto* edit = MakeNamed<QLineEdit>(this, name);
        edit->setReadOnly(true);
        edit->setText(u"0.00"_s);
        totals->addWidget(edit);
        return edit;
    };
    m_editAssets = total(u"EditAssetsTotal"_s, u"资产合计"_s);
    m_editLiabilities = total(u"EditLiabilitiesTotal"_s, u"负债合计"_s);
    m_editEquity = total(u"EditEquityTotal"_s, u"所有者权益合计"_s);
    totals->addStretch();

    m_gridMaster = MakeNamed<TSumDBGrid>(this, u"SumDBGridMaster"_s);
    m_gridMaster->setReadOnly(true);
    m_gridMaster->AutoSort = false;
    m_gridMaster->setDataSource(m_dsMaster);
    for (const char16_t* c : {u"ItemType", u"ItemName", u"ItemValue"})
        m_gridMaster->AddColumn(QString::fromUtf16(c));
    // Liabilities in red.
    m_gridMaster->OnDrawColumnCell = [this](TSumDBGrid* grid, const QRect&, int, TColumn*, int) {
        if (m_dm->CdsMaster()->FieldByName(u"ItemType"_s)->AsString() == u"负债")
            grid->Canvas().FontColor = Qt::red;
    };
    // Ignored until Open has finished, since m_following starts as false and is cleared again
    // during a reload.
    connect(m_dsMaster, &TDataSource::scrolled, this, [this] {
        if (m_following) MasterAfterScroll();
    });

    m_pageControl1 = MakeNamed<QTabWidget>(this, u"PageControl1"_s);
    auto* sheet = MakeNamed<QWidget>(m_pageControl1, u"TabSheetDetail"_s);
    m_pageControl1->addTab(sheet, u"明细"_s);
    auto* bar = MakeNamed<QToolBar>(sheet, u"ToolBar1"_s);
    bar->addWidget(
        MakeToolButton(bar, u"ToolButtonExport"_s, u"导出"_s, this, [this] { ToolButtonExportClick(); }));
    m_labelDetail = MakeNamed<QLabel>(sheet, u"LabelDetail"_s);
    m_gridDetail = MakeNamed<TSumDBGrid>(sheet, u"SumDBGridDetail"_s);
    m_gridDetail->setReadOnly(true);
    m_gridDetail->AutoSort = false;
    m_gridDetail->setDataSource(m_dsDetail);
    for (const char16_t* c : {u"ItemName", u"ItemValue"})
        m_gridDetail->AddColumn(QString::fromUtf16(c));
    auto* panelSum = MakeNamed<QFrame>(sheet, u"PanelSum"_s);
    panelSum->setFixedHeight(22);
    m_gridDetail->setDisplayPanel(panelSum);
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->addWidget(bar);
    sheetLayout->addWidget(m_labelDetail);
    sheetLayout->addWidget(m_gridDetail, 1);
    sheetLayout->addWidget(panelSum);
    // There is no breakdown before the first analysis; ButtonOkClick brings the tab up.
    m_pageControl1->hide();

    auto* body = new QHBoxLayout;
    body->addWidget(m_gridMaster, 1);
    body->addWidget(m_pageControl1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_labelDiscribe);
    layout->addLayout(totals);
    layout->addLayout(body, 1);
}

void TFrameAssetsAndLiabilities::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // Switching the wrapping off and on again makes the label drop its cached size hint, so that
    // its height is worked out anew for the new width.
    m_labelDiscribe->setWordWrap(false);
    m_labelDiscribe->setWordWrap(true);
}

void TFrameAssetsAndLiabilities::SpeedButtonShowHelpClick() {
    m_dm->Global().ShowHelpDoc(u"资产及负债"_s);
}

void TFrameAssetsAndLiabilities::ButtonOkClick() {
    // The old breakdown is taken away while the new figures load, and comes back only when Open
    // has returned. If Open throws, the tab stays hidden.
    m_pageControl1->hide();
    const THourGlass hourGlass;
    // Paints at once, because Open keeps the event loop from doing so until it is done.
    repaint();
    Open();
    m_pageControl1->show();
}

void TFrameAssetsAndLiabilities::Open() {
    // Loading moves the master's cursor. Without this each movement could fetch a breakdown for a
    // row that is about to change.
    m_following = false;
    m_dm->Open();
    // A total with an amount the user may not see in it is "*".
    const auto show = [](QLineEdit* Edit, const std::optional<Currency>& Total) {
        // An amount of 1234567.5 reads 1,234,567.50. A total without a value must not be shown as
        // zero, as that would pass for a real balance.
        Edit->setText(Total ? kvo::FormatFloat(u"###,###,###,###,##0.00"_s, *Total) : u"*"_s);
    };
    show(m_editAssets, m_dm->AssetsTotal());
    show(m_editLiabilities, m_dm->LiabilitiesTotal());
    show(m_editEquity, m_dm->EquityTotal());
    m_gridMaster->AutoColWidth();
    m_following = true;
    // Called by hand because the scroll signals that came during loading were ignored; otherwise
    // the breakdown would still belong to the previous analysis.
    MasterAfterScroll();
}

void TFrameAssetsAndLiabilities::MasterAfterScroll() {
    const THourGlass hourGlass;
    // An empty master has no row to read a name from. The empty name then clears the heading and
    // is passed on to ShowDetail like any other.
    const QString name =
        m_dm->CdsMaster()->IsEmpty() ? QString() : m_dm->CdsMaster()->FieldByName(u"ItemName"_s)->AsString();
    m_labelDetail->setText(name);
    m_dm->ShowDetail(name);
    // Widths and sums are set after ShowDetail, once the rows of the new item are in place.
    m_gridDetail->AutoColWidth();
    m_gridDetail->setSumFields(u"ItemValue"_s);
}

void TFrameAssetsAndLiabilities::ToolButtonExportClick() {
    // No separate right: what the page shows is what the user may see.
    if (m_dm->CdsDetail()->IsEmpty()) return;
    m_dm->Global().ExportData(m_gridDetail, u"资产及负债明细"_s);
}
