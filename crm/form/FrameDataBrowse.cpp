/*
 * Loads one module's rows into a records module of its own and shows that same data set on three
 * pages, chosen by tab caption. Open comes first: it names the module and fetches the rows, and
 * until then PageControl1Change returns at once. The list page is made once and kept, while the
 * statistics and the pivot table are deleted and rebuilt at each visit. The pin button moves
 * nothing itself; it calls OnFix or OnUnFix, and SetPinned then records the outcome.
 */
#include "crm/form/FrameDataBrowse.h"

#include "core/DmGlobal.h"
#include "core/DmModules.h"
#include "core/DmModulesPermission.h"
#include "crm/data/DmRecords.h"
#include "crm/form/FrameDataDetail.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"
#include "toolkit/FrameCustomDataSum.h"
#include "toolkit/FrameTwoDimData.h"

#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrameDataBrowse::TFrameDataBrowse(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    m_dmRecords = new TDmRecords(this);
    QFrame* panelTitle = MakeTitlePanel(this, QString(), this, [this] {
        if (TDmGlobal* g = OwningGlobal(this)) g->ShowHelpDoc(u"数据管理"_s);
    });
    // Found by object name, so it may be null; Open tests it before setting the title.
    m_labelTitle = panelTitle->findChild<QLabel*>(u"LabelTitle"_s);
    m_speedButtonFixDisplay = MakeToolButton(panelTitle, u"SpeedButtonFixDisplay"_s, u"<"_s, this,
                                             [this] { SpeedButtonFixDisplayClick(); });
    if (panelTitle->layout()) panelTitle->layout()->addWidget(m_speedButtonFixDisplay);
    m_labelModuleDiscribe = new QLabel(this);
    m_labelModuleDiscribe->setObjectName(u"LabelModuleDiscribe"_s);
    m_labelModuleDiscribe->setWordWrap(true);
    m_labelModuleDiscribe->hide();
    m_pageControl = new QTabWidget(this);
    m_pageControl->setObjectName(u"PageControl1"_s);
    for (const QString& caption : {u"明细"_s, u"汇总"_s, u"二维表"_s}) {
        // Each sheet needs its layout from the start, since PageControl1Change adds the page to it
        // without a test.
        auto* sheet = new QWidget(m_pageControl);
        auto* l = new QVBoxLayout(sheet);
        l->setContentsMargins(0, 0, 0, 0);
        m_pageControl->addTab(sheet, caption);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panelTitle);
    layout->addWidget(m_labelModuleDiscribe);
    layout->addWidget(m_pageControl, 1);
    ConnectGuarded(m_pageControl, &QTabWidget::currentChanged, this,
                   [this](int i) { PageControl1Change(i); });
}

// The pages first: they read the records module, which goes last.
TFrameDataBrowse::~TFrameDataBrowse() {
    delete m_frameTwoDimData.data();
    delete m_frameCustomDataSum.data();
    delete m_frameDataDetail.data();
}

QString TFrameDataBrowse::ModuleName() const {
    return m_dmRecords->ModuleName();
}

void TFrameDataBrowse::Open(const QString& ModuleName) {
    m_dmRecords->Open(ModuleName);
    m_dmRecords->GetData(QString());
    // The title and description follow the load, so they stay as they were if loading throws.
    if (m_labelTitle) m_labelTitle->setText(ModuleName);
    const QString discribe = m_dmRecords->Global().DmModules()->GetModuleDiscribe(ModuleName);
    m_labelModuleDiscribe->setText(discribe);
    m_labelModuleDiscribe->setVisible(!discribe.isEmpty());
    // The selected tab has not changed, so no signal would come; the page is made by this call. It
    // has to follow the load, because the list page reads the records' columns in its constructor.
    PageControl1Change(m_pageControl->currentIndex());
}

void TFrameDataBrowse::PageControl1Change(int Index) {
    if (m_dmRecords->ModuleName().isEmpty() || Index < 0) return;
    QWidget* sheet = m_pageControl->widget(Index);
    const QString caption = m_pageControl->tabText(Index);
    TClientDataSet* cds = m_dmRecords->CdsRecords();
    const bool canExport =
        m_dmRecords->Global().DmModulesPermission()->HasModulePermission(ModuleName(), u"导出"_s);
    if (caption == u"明细") {
        // Kept between visits, so the list's sort, query and preview survive a look at the other
        // pages.
        if (!m_frameDataDetail) {
            m_frameDataDetail = new TFrameDataDetail(sheet, m_dmRecords);
            sheet->layout()->addWidget(m_frameDataDetail);
        }
    } else if (caption == u"汇总") {
        // Selecting tab 0 runs this handler again for the list page, and the exception follows.
        // The user is back on the list when the message comes, and an earlier statistics page is
        // not deleted.
        if (cds->IsEmpty()) {
            m_pageControl->setCurrentIndex(0);
            throw EKvoError(u"没有明细数据可以统计"_s);
        }
        delete m_frameCustomDataSum.data();
        m_frameCustomDataSum = new TFrameCustomDataSum(sheet);
        m_frameCustomDataSum->Global = &m_dmRecords->Global();
        m_frameCustomDataSum->setCanExport(canExport);
        m_frameCustomDataSum->setDataSet(cds);
        m_frameCustomDataSum->setModuleName(ModuleName());
        sheet->layout()->addWidget(m_frameCustomDataSum);
    } else if (caption == u"二维表") {
        if (cds->IsEmpty()) {
            m_pageControl->setCurrentIndex(0);
            throw EKvoError(u"没有明细数据可以生成二维表"_s);
        }
        // Rebuilt because a query or an edit on the list may have changed the rows since the last
        // visit. The new page gets the list's own data set, so it covers the rows of the last
        // query and not the whole module.
        delete m_frameTwoDimData.data();
        m_frameTwoDimData = new TFrameTwoDimData(sheet);
        m_frameTwoDimData->setCanExport(canExport);
        m_frameTwoDimData->setDataSet(cds);
        sheet->layout()->addWidget(m_frameTwoDimData);
    }
}

void TFrameDataBrowse::SetPinned(bool Value) {
    // Only the flag and the button's text change here; the caller moves the widget. The text "<"
    // offers to pin and ">>" to undo it.
    m_pinned = Value;
    m_speedButtonFixDisplay->setText(Value ? u">>"_s : u"<"_s);
}

void TFrameDataBrowse::SpeedButtonFixDisplayClick() {
    // The flag is left alone, so without a callback a click has no effect and the button keeps its
    // text.
    if (!m_pinned) {
        if (OnFix) OnFix(this);
    } else if (OnUnFix) {
        OnUnFix(this);
    }
}
