/*
 * Builds the page with a description, a help button and three tabs, and fills each tab when it is
 * first shown. Both Open and a tab switch end in PageControl1Change, which looks at the current
 * tab and constructs its page if there is none. The pages load their data in their constructors,
 * so that first visit is the slow one and later visits show the same page again.
 */
#include "shop/FrameCloudManager.h"

#include "core/DmGlobal.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/HourGlass.h"
#include "shop/FrameCloudPriceRange.h"
#include "shop/FrameCloudProfitRate.h"
#include "shop/FrameCloudSaleAge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrameCloudManager::TFrameCloudManager(QWidget* Owner) : QWidget(Owner) {
    setObjectName(u"FrameCloudManager"_s);
    AssignUniqueComponentName(this);
    auto* body = new QVBoxLayout(this);
    m_labelDiscribe =
        new QLabel(u"基于海量真实数据倾力打造的行业趋势引擎，对经营管理具有一定的参考价值。"_s, this);
    m_labelDiscribe->setObjectName(u"LabelDiscribe"_s);
    m_labelDiscribe->setWordWrap(true);
    m_labelDiscribe->setStyleSheet(u"color: purple;"_s);
    body->addWidget(m_labelDiscribe);
    auto* title = new QWidget(this);
    title->setObjectName(u"PanelTitle"_s);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->addWidget(new QLabel(u"大数据"_s, title));
    titleRow->addStretch();
    auto* help = new QToolButton(title);
    help->setObjectName(u"SpeedButtonShowHelp"_s);
    help->setText(u"使用帮助"_s);
    ConnectGuarded(help, &QToolButton::clicked, this, [this] { SpeedButtonShowHelpClick(); });
    titleRow->addWidget(help);
    body->addWidget(title);
    m_pageControl1 = new QTabWidget(this);
    m_pageControl1->setObjectName(u"PageControl1"_s);
    // The order of these tabs must match the case numbers in PageControl1Change, which picks the
    // page by index.
    for (const auto& [name, caption] :
         {std::pair{u"TabSheetPriceRange"_s, u"价格区间"_s}, std::pair{u"TabSheetProfitRate"_s, u"毛利率"_s},
          std::pair{u"TabSheetSaleAge"_s, u"销售周期"_s}}) {
        auto* sheet = new QWidget(m_pageControl1);
        sheet->setObjectName(name);
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        m_pageControl1->addTab(sheet, caption);
    }
    body->addWidget(m_pageControl1, 1);
    // Connected after the tabs are added: adding the first tab already changes the current index
    // and would otherwise load its page during construction.
    ConnectGuarded(m_pageControl1, &QTabWidget::currentChanged, this, [this](int) { PageControl1Change(); });
}

void TFrameCloudManager::Open() {
    {
        // Without the blocker, coming from another tab would run the handler through the signal
        // and then again through the call below.
        const QSignalBlocker quiet(m_pageControl1);
        m_pageControl1->setCurrentIndex(0);
    }
    // Called directly because no signal comes when the first tab is already the current one.
    PageControl1Change();
}

void TFrameCloudManager::PageControl1Change() {
    QWidget* sheet = m_pageControl1->currentWidget();
    if (!sheet) return;
    THourGlass hourGlass;
    TDmGlobal& g = *::DmGlobal;
    // A page whose loading failed is not kept: the next visit makes it again.
    const auto place = [&](auto& member, auto make) {
        if (member) return;
        auto* page = make();
        sheet->layout()->addWidget(page);
        // Set last: if the page's constructor throws, the member stays null and the tab stays
        // empty.
        member = page;
    };
    switch (m_pageControl1->currentIndex()) {
    case 0:
        place(m_frameCloudPriceRange, [&] { return new TFrameCloudPriceRange(sheet, g); });
        break;
    case 1:
        place(m_frameCloudProfitRate, [&] { return new TFrameCloudProfitRate(sheet, g); });
        break;
    case 2:
        place(m_frameCloudSaleAge, [&] { return new TFrameCloudSaleAge(sheet, g); });
        break;
    }
}

void TFrameCloudManager::SpeedButtonShowHelpClick() {
    ::DmGlobal->ShowHelpDoc(u"大数据"_s);
}

// Null until the tab has been visited; being a QPointer, it also turns null when the page is
// destroyed.
TFrameCloudPriceRange* TFrameCloudManager::FrameCloudPriceRange() const {
    return m_frameCloudPriceRange;
}

TFrameCloudProfitRate* TFrameCloudManager::FrameCloudProfitRate() const {
    return m_frameCloudProfitRate;
}

TFrameCloudSaleAge* TFrameCloudManager::FrameCloudSaleAge() const {
    return m_frameCloudSaleAge;
}
