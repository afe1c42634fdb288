/*
 * Shows one query page per kind of bill and builds each page only when its tab is first needed.
 * Open, ShowTab and a user's click on a tab all lead to PageControl1Change, which makes the page,
 * records it in m_pages and binds it to the one TDmBill they share. The after-sales page comes
 * from a maker kept in a static slot, so SetCSPage has to run before that tab is shown; until then
 * the tab stays empty.
 */
#include "erp/reports/FrameBillCenter.h"

#include "core/DmGlobal.h"
#include "erp/reports/FrameBillIndent.h"
#include "erp/reports/FrameBillMember.h"
#include "erp/reports/FrameBillPayment.h"
#include "erp/reports/FrameBillStock.h"
#include "erp/reports/FrameBillVirtual.h"
#include "erp/workspace/DmBill.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

TFrameBillCenter::TPageMaker& CSPage() {
    // A function-local static is built on first use, so a maker can be registered even during
    // another file's static initialisation.
    static TFrameBillCenter::TPageMaker maker;
    return maker;
}

template <class TPage> TFrameBillList* MakeList(QWidget* Sheet) {
    auto* page = new TPage(Sheet);
    Sheet->layout()->addWidget(page);
    return page;
}

} // namespace

void TFrameBillCenter::SetCSPage(TPageMaker Maker) {
    CSPage() = std::move(Maker);
}

TFrameBillCenter::TFrameBillCenter(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    m_dmBill = new TDmBill(this);
    m_dmBill->setObjectName(u"FDmBill"_s);
    m_labelDiscribe = MakeNamed<QLabel>(this, u"LabelDiscribe"_s);
    m_labelDiscribe->setWordWrap(true);
    m_labelDiscribe->setStyleSheet(u"color: purple;"_s);
    m_labelDiscribe->setText(m_dmBill->Global().GetModuleDiscribe(u"单据查询"_s));
    QFrame* panelTitle = MakeTitlePanel(this, u"单据查询"_s, this, [this] { SpeedButtonShowHelpClick(); });
    m_pageControl1 = MakeNamed<QTabWidget>(this, u"PageControl1"_s);
    m_pageControl1->setStyleSheet(u"QTabBar::tab { height: 22px; width: 120px; }"_s);
    const struct {
        const char16_t* name;
        const char16_t* caption;
    } sheets[] = {{u"TabSheetStock", u"出入库单据"}, {u"TabSheetVirtual", u"增值服务单据"},
                  {u"TabSheetIndent", u"订单单据"},  {u"TabSheetFinance", u"财务单据"},
                  {u"TabSheetMember", u"会员单据"},  {u"TabSheetCS", u"售后单据"}};
    for (const auto& s : sheets) {
        auto* sheet = MakeNamed<QWidget>(m_pageControl1, QString::fromUtf16(s.name));
        auto* sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
        m_pageControl1->addTab(sheet, QString::fromUtf16(s.caption));
    }
    // Connected only after the tabs are added: adding the first tab makes it current and emits
    // currentChanged, which would build a page inside the constructor.
    ConnectGuarded(m_pageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_labelDiscribe);
    layout->addWidget(panelTitle);
    layout->addWidget(m_pageControl1, 1);
}

TFrameBillCenter::~TFrameBillCenter() {
    // In the order stock, value-added service, finance, member, order, after-sales; then the
    // bill services they point to.
    for (int i : {TabStock, TabVirtual, TabFinance, TabMember, TabIndent, TabCS}) {
        // The slot is emptied before the delete, so nothing reached from the page's destructor
        // finds a half-destroyed page through Page(). A tab that was never shown holds null, and
        // deleting null does nothing.
        QWidget* page = m_pages[size_t(i)];
        m_pages[size_t(i)] = nullptr;
        delete page;
    }
    delete m_dmBill;
}

void TFrameBillCenter::resizeEvent(QResizeEvent* Event) {
    // Switching word wrap off and on makes QLabel lay out its text again, so its height is worked
    // out afresh for the new width.
    m_labelDiscribe->setWordWrap(false);
    m_labelDiscribe->setWordWrap(true);
    QWidget::resizeEvent(Event);
}

void TFrameBillCenter::SpeedButtonShowHelpClick() {
    m_dmBill->Global().ShowHelpDoc(u"单据查询"_s);
}

void TFrameBillCenter::Open() {
    ShowTab(TabStock);
}

void TFrameBillCenter::ShowTab(int Index) {
    {
        // The signal is blocked and the handler called by hand because setCurrentIndex emits
        // nothing when the index is already current, as tab 0 is on the first Open. This way the
        // handler runs exactly once in both cases.
        const QSignalBlocker quiet(m_pageControl1);
        m_pageControl1->setCurrentIndex(Index);
    }
    PageControl1Change();
}

void TFrameBillCenter::PageControl1Change() {
    const int index = m_pageControl1->currentIndex();
    // The index is -1 when there is no current tab. A page that exists is kept, with its condition
    // and rows.
    if (index < 0 || index >= TabCount || m_pages[size_t(index)]) return;
    QWidget* sheet = m_pageControl1->widget(index);
    using TMaker = TFrameBillList* (*)(QWidget*);
    // Indexed directly by the tab number, so the order must follow the enum from TabStock to
    // TabMember. TabCS is 5, one past the last entry, and therefore has to be dealt with before
    // the lookup.
    static const TMaker lists[] = {&MakeList<TFrameBillStock>, &MakeList<TFrameBillVirtual>,
                                   &MakeList<TFrameBillIndent>, &MakeList<TFrameBillPayment>,
                                   &MakeList<TFrameBillMember>};
    if (index == TabCS) {
        if (!CSPage()) return;
        QWidget* page = CSPage()(sheet, m_dmBill);
        sheet->layout()->addWidget(page);
        m_pages[size_t(index)] = page;
        return;
    }
    // The page is kept even when its first query fails: its 刷新 repeats the condition.
    TFrameBillList* page = lists[index](sheet);
    m_pages[size_t(index)] = page;
    // Binding runs the first query at once, so it comes after the page is recorded: a nested call
    // for the same tab then finds the page instead of building a second one.
    page->SetDMBill(m_dmBill);
}
