/*
 * Runs a trend analysis from a declaration. ButtonOkClick drops the old pages, has the module
 * compute the chosen year and indicator, and then shows the tabs; PageControl1Change builds a page
 * when its tab is first visited. Tabs, sheets and pages share one index, and the pages use the
 * module, so they are freed before it.
 */
#include "erp/analyses/FrameTrendCentre.h"

#include "core/DmGlobal.h"
#include "erp/analyses/DmTrend.h"
#include "platform/base/Errors.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/PageBody.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Takes ownership of Module, which must not be null: even the description and the list of years
// are fetched through it.
TFrameTrendCentre::TFrameTrendCentre(QWidget* Owner, TTrendCentreSpec Spec, TDmTrend* Module)
    : QWidget(Owner), m_spec(std::move(Spec)), m_module(Module) {
    AssignUniqueComponentName(this);
    m_module->setParent(this);
    QFrame* panelTitle = MakeTitlePanel(this, m_spec.Caption, this, [this] { SpeedButtonShowHelpClick(); });
    m_labelDiscribe = MakeNamed<QLabel>(this, u"LabelDiscribe"_s);
    m_labelDiscribe->setWordWrap(true);
    m_labelDiscribe->setStyleSheet(u"color: purple;"_s);
    m_labelDiscribe->setText(m_spec.Discribe.isEmpty() ? Global().GetModuleDiscribe(m_spec.Caption)
                                                       : m_spec.Discribe);

    auto* panelQuery = MakeNamed<QFrame>(this, u"PanelQuery"_s);
    auto* row = new QHBoxLayout(panelQuery);
    row->addWidget(new QLabel(u"年度"_s, panelQuery));
    m_comboBoxYear = MakeNamed<QComboBox>(panelQuery, u"ComboBoxYear"_s);
    // This year by the server's clock and the two before, newest first.
    const int year = Global().RapidServerTime().date().year();
    for (int y = year; y > year - 3; --y)
        m_comboBoxYear->addItem(QString::number(y));
    row->addWidget(m_comboBoxYear);
    row->addWidget(new QLabel(u"指标"_s, panelQuery));
    m_comboBoxFieldName = MakeNamed<QComboBox>(panelQuery, u"ComboBoxFieldName"_s);
    for (const auto& [caption, field] : m_spec.Indicators)
        m_comboBoxFieldName->addItem(caption);
    row->addWidget(m_comboBoxFieldName);
    m_buttonOk = MakeButton(panelQuery, u"ButtonOk"_s, u"开始分析"_s, this, [this] { ButtonOkClick(); });
    row->addWidget(m_buttonOk);
    row->addStretch(1);
    // Connected after the lists are filled: adding the first item changes the current index, and
    // the handler uses m_pageControl1, which does not exist yet at that point.
    for (QComboBox* box : {m_comboBoxYear, m_comboBoxFieldName})
        ConnectGuarded(box, &QComboBox::currentIndexChanged, this, [this] { ComboBoxYearChange(); });

    m_pageControl1 = MakeNamed<QTabWidget>(this, u"PageControl1"_s);
    for (const TTrendTab& tab : m_spec.Tabs) {
        auto* sheet = new QWidget(m_pageControl1);
        auto* sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
        m_pageControl1->addTab(sheet, tab.Caption);
        m_sheets.push_back(sheet);
    }
    m_pages.resize(m_spec.Tabs.size());
    m_pageControl1->hide();
    // Connected after the tabs are added, since the first addTab changes the current tab and would
    // ask for a page before any analysis.
    ConnectGuarded(m_pageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panelTitle);
    layout->addWidget(m_labelDiscribe);
    layout->addWidget(panelQuery);
    AddPageBody(layout, m_pageControl1);
}

// Left to QWidget, the children would be deleted in its own order. Deleting the module here also
// takes it off the child list, so it is not freed twice.
TFrameTrendCentre::~TFrameTrendCentre() {
    FreePages();
    delete m_module;
}

TDmGlobal& TFrameTrendCentre::Global() const {
    return m_module->Global();
}

// Gives null both for an unknown caption and for a tab not visited since the last analysis.
QWidget* TFrameTrendCentre::Page(const QString& Caption) const {
    for (size_t i = 0; i < m_spec.Tabs.size(); ++i)
        if (m_spec.Tabs[i].Caption == Caption) return m_pages[i];
    return nullptr;
}

void TFrameTrendCentre::FreePages() {
    for (QPointer<QWidget>& page : m_pages) {
        // The slot is emptied before the delete, so code running during the destruction finds no
        // half-destroyed page.
        QWidget* p = page;
        page = nullptr;
        delete p;
    }
}

void TFrameTrendCentre::resizeEvent(QResizeEvent* Event) {
    // The description flows anew to the width.
    m_labelDiscribe->setWordWrap(false);
    m_labelDiscribe->setWordWrap(true);
    QWidget::resizeEvent(Event);
}

void TFrameTrendCentre::SpeedButtonShowHelpClick() {
    Global().ShowHelpDoc(m_spec.Caption);
}

void TFrameTrendCentre::ComboBoxYearChange() {
    // The pages of the last analysis stay, hidden, until the next one.
    m_pageControl1->hide();
}

void TFrameTrendCentre::ButtonOkClick() {
    // The pages of the last analysis go first, whatever stops this one.
    FreePages();
    m_pageControl1->hide();
    const int y = m_comboBoxYear->currentText().toInt();
    const QString caption = m_comboBoxFieldName->currentText();
    QString field;
    for (const auto& [c, f] : m_spec.Indicators)
        if (c == caption) field = f;
    // Also reached when the list of indicators is empty, as the caption is then empty and matches
    // nothing.
    if (field.isEmpty()) throw EKvoError(u"错误的指标："_s + caption);
    {
        // The scope ends the hourglass before any page is built. If Open throws, the tabs stay
        // hidden and m_fieldName keeps its former value.
        const THourGlass hourGlass({m_buttonOk});
        repaint();
        m_module->Open(y, field);
    }
    m_fieldName = field;
    for (size_t i = 0; i < m_spec.Tabs.size(); ++i) {
        const QStringList& shownFor = m_spec.Tabs[i].ShownFor;
        // The tab's list holds indicator captions, not field names, hence the comparison with
        // caption.
        m_pageControl1->setTabVisible(int(i), shownFor.isEmpty() || shownFor.contains(caption));
    }
    m_pageControl1->show();
    {
        // Returning to the first tab signals only if another one was current. Blocking the signal
        // and calling the handler directly gives one build in either case.
        const QSignalBlocker quiet(m_pageControl1);
        m_pageControl1->setCurrentIndex(0);
    }
    PageControl1Change();
}

void TFrameTrendCentre::PageControl1Change() {
    const int i = m_pageControl1->currentIndex();
    // An index of -1 means there is no current tab. A page already built is kept, so going back to
    // a tab costs no new computation.
    if (i < 0 || size_t(i) >= m_pages.size() || m_pages[size_t(i)]) return;
    const TTrendTab& tab = m_spec.Tabs[size_t(i)];
    QWidget* sheet = m_sheets[size_t(i)];
    QWidget* page = tab.Create(sheet, m_module, tab, m_comboBoxFieldName->currentText());
    m_pages[size_t(i)] = page;
    sheet->layout()->addWidget(page);
}

// Switches and builds like ButtonOkClick does, with the signal blocked. An unknown caption changes
// nothing, and a hidden m_pageControl1 stays hidden.
void TFrameTrendCentre::ShowTab(const QString& Caption) {
    for (size_t i = 0; i < m_spec.Tabs.size(); ++i)
        if (m_spec.Tabs[i].Caption == Caption) {
            {
                const QSignalBlocker quiet(m_pageControl1);
                m_pageControl1->setCurrentIndex(int(i));
            }
            PageControl1Change();
        }
}
