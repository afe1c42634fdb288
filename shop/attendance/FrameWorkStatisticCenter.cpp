/*
 * Hosts the two report tabs over one shared statistics module and one month bar. Open loads the
 * bar's month into the module and then has the active tab rebuild; switching tabs rebuilds the
 * page shown from the same loaded rows, without another load. The pages themselves are created
 * when their tab is first needed.
 */
#include "shop/attendance/FrameWorkStatisticCenter.h"

#include "core/DmGlobal.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"
#include "shop/attendance/DmWorkStatistic.h"
#include "shop/attendance/FrameWorkStatisticDetail.h"
#include "shop/attendance/FrameWorkStatisticSum.h"
#include "shop/attendance/MonthBar.h"

#include <QDate>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrameWorkStatisticCenter::TFrameWorkStatisticCenter(QWidget* Owner)
    : QWidget(Owner), m_dmWorkStatistic(new TDmWorkStatistic(this)), m_monthBar(new TMonthBar(this)) {
    setObjectName(u"FrameWorkStatisticCenter"_s);
    AssignUniqueComponentName(this);
    auto* root = new QVBoxLayout(this);
    m_labelDiscribe = MakeNamed<QLabel>(this, u"LabelDiscribe"_s);
    m_labelDiscribe->setText(u"【说明】"_s);
    m_labelDiscribe->setWordWrap(true);
    m_labelDiscribe->setStyleSheet(u"color: purple;"_s);
    root->addWidget(m_labelDiscribe);
    root->addWidget(MakeTitlePanel(this, u"考勤报表"_s, this, [this] { SpeedButtonShowHelpClick(); }));
    root->addWidget(m_monthBar);
    m_pageControl1 = MakeNamed<QTabWidget>(this, u"PageControl1"_s);
    m_pageControl1->addTab(MakeNamed<QWidget>(m_pageControl1, u"TabSheetSum"_s), u"汇总"_s);
    m_pageControl1->addTab(MakeNamed<QWidget>(m_pageControl1, u"TabSheetDetail"_s), u"明细"_s);
    // PageControl1Change adds each page through its sheet's layout, so both sheets need one before
    // any tab is shown.
    for (int i = 0; i < 2; ++i)
        new QVBoxLayout(m_pageControl1->widget(i));
    root->addWidget(m_pageControl1, 1);
    // Connected after the tabs are added, because QTabWidget emits currentChanged when its first
    // tab goes in. An earlier connection would build a page before the module had loaded a month.
    ConnectGuarded(m_pageControl1, &QTabWidget::currentChanged, this, [this](int) { PageControl1Change(); });
    const QDate today = m_dmWorkStatistic->Global().RapidServerTime().date();
    m_monthBar->SetMonth(today.year(), today.month());
    m_monthBar->Stepped = [this] { Open(); };
}

void TFrameWorkStatisticCenter::Open() {
    m_dmWorkStatistic->Open(m_monthBar->Y(), m_monthBar->M());
    // Comes after the load, so an exception there leaves the displayed month alone.
    m_monthBar->ShowMonth();
    PageControl1Change();
    m_labelDiscribe->setText(m_dmWorkStatistic->Global().GetModuleDiscribe(u"考勤报表"_s));
}

// The page is created once and then reused, but it is handed the module on each call, which
// rebuilds it. That is how a tab hidden during a load catches up: its rows are stale until it is
// shown again.
void TFrameWorkStatisticCenter::PageControl1Change() {
    QWidget* sheet = m_pageControl1->currentWidget();
    if (m_pageControl1->currentIndex() == 0) {
        if (!m_sum) {
            m_sum = new TFrameWorkStatisticSum(sheet);
            sheet->layout()->addWidget(m_sum);
        }
        m_sum->SetDmWorkStatistic(m_dmWorkStatistic);
    } else {
        if (!m_detail) {
            m_detail = new TFrameWorkStatisticDetail(sheet);
            sheet->layout()->addWidget(m_detail);
        }
        m_detail->SetDmWorkStatistic(m_dmWorkStatistic);
    }
}

void TFrameWorkStatisticCenter::SpeedButtonShowHelpClick() {
    m_dmWorkStatistic->Global().ShowHelpDoc(u"考勤报表"_s);
}
