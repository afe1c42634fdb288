/*
 * Runs a report from its specification: a query bar, a data module and a row of tabs whose pages
 * are made when first shown. ButtonOkClick leads either to the filter dialog and InnerQuery or,
 * where the specification lists date kinds, to RangeQuery; both open the module and end in
 * ShowFirstTab. PageControl1Change then makes, keeps or rebuilds the current tab's page, held in
 * m_pages at the tab's own index. Pivot and statistics tabs work on the detail page's result, so
 * that page must have been made since the last query. Hidden tabs mean that the pages no longer
 * match the query bar.
 */
#include "erp/reports/FrameReportCentre.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/FormMultiSelectAddressBook.h"
#include "erp/reports/DmReport.h"
#include "erp/reports/FrameReportPage.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "platform/ui/PageBody.h"
#include "toolkit/AnalysisFields.h"
#include "toolkit/FormSetFilter.h"
#include "toolkit/FrameCustomChart.h"
#include "toolkit/FrameCustomDataSum.h"
#include "toolkit/FrameTwoDimData.h"
#include "toolkit/PersonalSettings.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

TFrameReportCentre::TFrameReportCentre(QWidget* Owner, TReportCentreSpec Spec, TDmReport* Module)
    : QWidget(Owner), m_spec(std::move(Spec)), m_module(Module) {
    AssignUniqueComponentName(this);
    // The centre takes the module over. Global() goes through it, so it must not be null and must
    // outlive every use of Global() here.
    m_module->setParent(this);
    m_labelDiscribe = MakeNamed<QLabel>(this, u"LabelDiscribe"_s);
    m_labelDiscribe->setWordWrap(true);
    m_labelDiscribe->setStyleSheet(u"color: purple;"_s);
    m_labelDiscribe->setText(Global().GetModuleDiscribe(m_spec.ReportName));
    QFrame* panelTitle =
        MakeTitlePanel(this, m_spec.ReportName, this, [this] { SpeedButtonShowHelpClick(); });

    auto* panel1 = MakeNamed<QFrame>(this, u"Panel1"_s);
    m_editNodeName = MakeNamed<QLineEdit>(panel1, u"EditNodeName"_s);
    m_editNodeName->setReadOnly(true);
    m_editNodeName->setFocusPolicy(Qt::NoFocus);
    m_buttonSelectNode =
        MakeButton(panel1, u"ButtonSelectNode"_s, u"…"_s, this, [this] { ButtonSelectNodeClick(); });
    m_buttonOk = MakeButton(panel1, u"ButtonOk"_s, m_spec.QueryCaption, this, [this] { ButtonOkClick(); });
    auto* row = new QHBoxLayout(panel1);
    m_queryBar = row;
    if (!m_spec.DateKinds.empty()) {
        // Changing the range or its kind leaves the tabs of the last query behind.
        const QDate today = Global().RapidServerTime().date();
        // The date is set before the signal is connected. The handler uses m_pageControl1, which
        // is created further down, so a change signalled here would reach a control that does not
        // exist yet.
        const auto picker = [&](const QString& name, const QString& label, const QDate& date) {
            row->addWidget(new QLabel(label, panel1));
            auto* edit = MakeNamed<QDateEdit>(panel1, name);
            edit->setDisplayFormat(u"yyyy-MM-dd"_s);
            edit->setCalendarPopup(true);
            edit->setDate(date);
            ConnectGuarded(edit, &QDateEdit::dateChanged, this, [this] { m_pageControl1->hide(); });
            return edit;
        };
        m_dateTimePicker1 = picker(u"DateTimePicker1"_s, u"从"_s, QDate(today.year(), today.month(), 1));
        row->addWidget(m_dateTimePicker1);
        m_dateTimePicker2 = picker(u"DateTimePicker2"_s, u"到"_s, today);
        row->addWidget(m_dateTimePicker2);
        m_comboBoxFieldName = MakeNamed<QComboBox>(panel1, u"ComboBoxFieldName"_s);
        for (const auto& [label, field] : m_spec.DateKinds)
            m_comboBoxFieldName->addItem(label, field);
        // Connected after the items are added, since adding the first item to an empty combo box
        // changes its current index and would call the handler before m_pageControl1 exists.
        ConnectGuarded(m_comboBoxFieldName, &QComboBox::currentIndexChanged, this,
                       [this] { m_pageControl1->hide(); });
        row->addWidget(m_comboBoxFieldName);
    }
    row->addWidget(m_editNodeName, 1);
    row->addWidget(m_buttonSelectNode);
    row->addWidget(m_buttonOk);

    m_pageControl1 = MakeNamed<QTabWidget>(this, u"PageControl1"_s);
    m_pageControl1->setStyleSheet(u"QTabBar::tab { height: 22px; width: 120px; }"_s);
    for (const TReportTab& tab : m_spec.Tabs) {
        auto* sheet = MakeNamed<QWidget>(m_pageControl1, tab.SheetName);
        auto* sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
        m_pageControl1->addTab(sheet, tab.Caption);
    }
    // One empty slot per tab, with the same index as in m_spec.Tabs. It must be sized before
    // currentChanged is connected, because PageControl1Change indexes it.
    m_pages.resize(m_spec.Tabs.size());
    m_pageControl1->hide();
    ConnectGuarded(m_pageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_labelDiscribe);
    layout->addWidget(panelTitle);
    layout->addWidget(panel1);
    AddPageBody(layout, m_pageControl1);

    // Today's range of the server's date, and the user's own shop.
    if (!m_spec.DateField.isEmpty()) {
        const QDate today = Global().RapidServerTime().date();
        const QString day = today.toString(u"yyyy-M-d"_s);
        // For a DateField of BillDate on 5 January 2027 this gives "(BillDate >= '2027-1-5') and
        // (BillDate <= '2027-1-5')", the filter the dialog first opens with.
        m_userFilter = u"(%1 >= '%2') and (%1 <= '%2')"_s.arg(m_spec.DateField, day);
    }
    m_cdsFilter = new TClientDataSet(this);
    m_cdsFilter->setObjectName(u"CdsFilter"_s);
    DeclareFields(m_cdsFilter, m_spec.FilterFields);
    if (m_spec.Shops == TShopChoice::None) {
        m_editNodeName->hide();
        m_buttonSelectNode->hide();
    } else {
        SetNodes({Global().NodeId()}, {Global().DmNode()->GetAddressBookName(Global().NodeId())});
        // Users of a shop query their own shop where only the head office chooses.
        if (m_spec.Shops == TShopChoice::HeadOffice && !Global().IsSa() && !Global().IsAssistant() &&
            Global().NodeId().compare(RootNodeId, Qt::CaseInsensitive) != 0) {
            m_buttonSelectNode->hide();
            // Hiding alone would not do: ButtonSelectNodeClick checks isEnabled, so a call from
            // code is turned away as well.
            m_buttonSelectNode->setEnabled(false);
            m_editNodeName->setStyleSheet(u"background-color: rgb(255, 255, 217);"_s);
        }
        if (!m_spec.PickerRight.isEmpty() &&
            !Global().DmErpPermission()->CheckPermission(m_spec.PickerRight, u"查看"_s, QString(), false)) {
            m_buttonSelectNode->hide();
            m_buttonSelectNode->setEnabled(false);
            m_editNodeName->setStyleSheet(u"background-color: rgb(255, 255, 217);"_s);
        }
    }
}

// The pages work on the module's data, so they go first. Left to QWidget's own destructor, the
// children would be deleted in an order that does not ensure this.
TFrameReportCentre::~TFrameReportCentre() {
    FreePages();
    delete m_module;
}

TDmGlobal& TFrameReportCentre::Global() const {
    return m_module->Global();
}

// Returns null for an unknown sheet name and also for a tab whose page has not been made yet.
QWidget* TFrameReportCentre::Page(const QString& SheetName) const {
    for (size_t i = 0; i < m_spec.Tabs.size(); ++i)
        if (m_spec.Tabs[i].SheetName == SheetName) return m_pages[i];
    return nullptr;
}

// Finds the page of the first tab marked Detail. The result is null until that tab has been
// visited after a query, or if its page is not a TFrameReportPage, so callers must check it.
TFrameReportPage* TFrameReportCentre::DetailPage() const {
    for (size_t i = 0; i < m_spec.Tabs.size(); ++i)
        if (m_spec.Tabs[i].Detail) return qobject_cast<TFrameReportPage*>(m_pages[i].data());
    return nullptr;
}

void TFrameReportCentre::FreePages() {
    for (QPointer<QWidget>& page : m_pages) {
        // The slot is emptied before the page is deleted, so code that runs during the deletion
        // already finds no page there.
        QWidget* p = page;
        page = nullptr;
        delete p;
    }
}

void TFrameReportCentre::resizeEvent(QResizeEvent* Event) {
    // The description flows anew to the width.
    m_labelDiscribe->setWordWrap(false);
    m_labelDiscribe->setWordWrap(true);
    QWidget::resizeEvent(Event);
}

void TFrameReportCentre::SpeedButtonShowHelpClick() {
    Global().ShowHelpDoc(m_spec.ReportName);
}

// ------------------------------------------------------------------------------- shops

QStringList TFrameReportCentre::PickableShops() const {
    TClientDataSet shops;
    // The clone has a cursor of its own, so walking it does not move the current row of the shared
    // address book.
    shops.CloneCursor(Global().DmNode()->CdsAddressBook(), true);
    // Holders of the picker's right pick among every shop; the server keeps to his rights.
    const bool all = Global().IsSa() || Global().IsAssistant() || !m_spec.PickerRight.isEmpty();
    QStringList ids;
    for (shops.First(); !shops.Eof(); shops.Next()) {
        // Shops that are not 启用 are left out for everyone, administrators included. Other users
        // get their own shop and those listed in MoreStockPermissionNodeId.
        if (shops.FieldByName(u"State"_s)->AsString() != u"启用") continue;
        const QString id = shops.FieldByName(u"AddressBookId"_s)->AsString();
        if (all || id.compare(Global().NodeId(), Qt::CaseInsensitive) == 0 ||
            Global().MoreStockPermissionNodeId().contains(id, Qt::CaseInsensitive))
            ids << id;
    }
    return ids;
}

void TFrameReportCentre::ButtonSelectNodeClick() {
    if (m_spec.Shops == TShopChoice::None || !m_buttonSelectNode->isEnabled()) return;
    const QStringList pickable = PickableShops();
    // The chooser takes the shops to hide, not those to offer, so the complement of the pickable
    // ones is built here.
    QStringList hide;
    TClientDataSet shops;
    shops.CloneCursor(Global().DmNode()->CdsAddressBook(), true);
    for (shops.First(); !shops.Eof(); shops.Next()) {
        const QString id = shops.FieldByName(u"AddressBookId"_s)->AsString();
        if (!pickable.contains(id)) hide << id;
    }
    TFormMultiSelectAddressBook::Choose(this, u"下属门店"_s,
                                        [this](TClientDataSet* rows) { NodeSelected(rows); },
                                        {.Checked = {m_nodeId}, .Hide = hide});
}

// m_nodeId holds the ids joined by semicolons, as in "A;B"; this is the form passed to
// BuildOrFilter and OpenRange. Every change of shops goes through here to keep the ids and the
// shown names together.
void TFrameReportCentre::SetNodes(const QStringList& Ids, const QStringList& Names) {
    m_nodeId = Ids.join(u';');
    m_editNodeName->setText(Names.join(u"; "_s));
}

void TFrameReportCentre::NodeSelected(TClientDataSet* DataSet) {
    QStringList ids, names;
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
        ids << DataSet->FieldByName(u"AddressBookId"_s)->AsString();
        names << DataSet->FieldByName(u"AddressBookName"_s)->AsString();
    }
    SetNodes(ids, names);
    // The tabs no longer match the shops; their pages stay until the next query.
    m_pageControl1->hide();
}

// ------------------------------------------------------------------------------- the query

void TFrameReportCentre::ButtonOkClick() {
    // A click that arrives while a query is still running is dropped.
    if (m_querying) return;
    if (!m_spec.DateKinds.empty()) {
        RangeQuery();
        return;
    }
    if (m_spec.Shops != TShopChoice::None && m_nodeId.isEmpty()) throw EKvoError(u"请选择门店"_s);
    if (m_spec.DateField.isEmpty() && m_spec.FilterFields.empty()) {
        InnerQuery(QString());
        return;
    }
    TFormSetFilter dialog(this);
    // The filter dataset is created at the first dialog and kept for the later ones.
    if (!m_cdsFilter->Active()) {
        m_cdsFilter->CreateDataSet();
        if (TField* date = m_cdsFilter->FindField(m_spec.DateField)) date->setVisible(false);
    }
    dialog.SetDataset(m_cdsFilter);
    dialog.SetFilter(m_userFilter);
    if (!m_spec.DateField.isEmpty()) {
        dialog.AddRequired(m_spec.DateLabel, u"大于或等于"_s);
        dialog.AddRequired(m_spec.DateLabel, u"小于或等于"_s);
    }
    // Cancelling leaves m_userFilter as it was, so the next dialog opens with the last accepted
    // filter and the last query's result stays on show.
    if (ExecModal(dialog) != QDialog::Accepted) return;
    m_userFilter = dialog.Filter();
    InnerQuery(m_userFilter);
}

// The report name is more than a title: it also selects the help text, the module whose 导出 right
// is checked for the pivot, and the name given to the statistics. All of these follow the new name
// from the next use on.
void TFrameReportCentre::Rename(const QString& ReportName) {
    m_spec.ReportName = ReportName;
    if (auto* title = findChild<QLabel*>(u"LabelTitle"_s)) title->setText(ReportName);
    m_labelDiscribe->setText(Global().GetModuleDiscribe(ReportName));
}

void TFrameReportCentre::InnerQuery(const QString& Filter) {
    if (m_querying) return;
    if (!m_spec.DateField.isEmpty()) {
        const TDmReport::TDateRange range = TDmReport::DateRange(Filter, m_spec.DateField);
        const QDate start = range.From, end = range.To;
        // Whole days whichever date is later: a start after the end is the user's to send.
        if (std::abs(start.daysTo(end)) > 366) throw EKvoError(u"开始日期和结束日期之间不能超过一年。"_s);
    }
    m_querying = true;
    // Done clears the flag on every way out, exceptions included; otherwise one failed query would
    // block all later ones.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_querying};
    m_pageControl1->hide();
    const THourGlass hourGlass;
    // Draws the hidden tabs at once, before Open keeps the thread busy.
    repaint();
    QString query;
    if (m_spec.Shops != TShopChoice::None) query = BuildOrFilter(m_spec.ShopColumn, m_nodeId);
    // The brackets keep an "or" in the user's filter within its own part. Without them "shop and a
    // or b" would also let in rows of other shops that satisfy b.
    if (!Filter.trimmed().isEmpty())
        query = query.isEmpty() ? u'(' + Filter + u')' : query + u" and ("_s + Filter + u')';
    m_queryText = query;
    m_module->Open(query);
    // The old pages must be gone before the first tab is shown, since PageControl1Change keeps a
    // page that already exists. When Open raises, they are not freed and the tabs stay hidden.
    FreePages();
    ShowFirstTab();
}

void TFrameReportCentre::RangeQuery() {
    // The pages of the last query go first, whatever stops this one.
    FreePages();
    m_pageControl1->hide();
    const QDate from = m_dateTimePicker1->date(), to = m_dateTimePicker2->date();
    // The same day at both ends is allowed and queries that one day.
    if (to < from) throw EKvoError(u"起始日期不能大于终止日期"_s);
    if (m_spec.Shops != TShopChoice::None && m_nodeId.isEmpty()) throw EKvoError(u"请选择门店"_s);
    m_querying = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_querying};
    const THourGlass hourGlass({m_buttonOk});
    repaint();
    QString field;
    // The column is looked up by the label shown in the combo box, so the labels in DateKinds have
    // to differ from each other.
    for (const auto& [label, column] : m_spec.DateKinds)
        if (label == m_comboBoxFieldName->currentText()) field = column;
    if (field.isEmpty()) throw EKvoError(u"未定义的日期"_s);
    const QString nodeId = m_spec.Shops == TShopChoice::None ? QString() : m_nodeId;
    m_queryText = u"(%1 >= '%2') and (%1 <= '%3')"_s.arg(field, from.toString(u"yyyy-MM-dd"_s),
                                                         to.toString(u"yyyy-MM-dd"_s));
    // The shops go to OpenRange as a separate argument; unlike in InnerQuery, m_queryText holds
    // just the date range.
    m_spec.OpenRange(m_module, field, from, to, nodeId);
    ShowFirstTab();
}

void TFrameReportCentre::ShowFirstTab() {
    // The control has to be shown first, because PageControl1Change does nothing while it is
    // hidden. The signal is blocked and the handler called by hand: setCurrentIndex emits nothing
    // if tab 0 is already current, and would otherwise build the page twice.
    m_pageControl1->show();
    {
        const QSignalBlocker quiet(m_pageControl1);
        m_pageControl1->setCurrentIndex(0);
    }
    PageControl1Change();
}

// ------------------------------------------------------------------------------- tabs

void TFrameReportCentre::ShowTab(const QString& SheetName) {
    // Looks the sheet up by its object name, the SheetName of the specification; an unknown name
    // changes nothing.
    QWidget* sheet = m_pageControl1->findChild<QWidget*>(SheetName);
    if (!sheet) return;
    {
        const QSignalBlocker quiet(m_pageControl1);
        m_pageControl1->setCurrentWidget(sheet);
    }
    PageControl1Change();
}

void TFrameReportCentre::PageControl1Change() {
    const int index = m_pageControl1->currentIndex();
    // isHidden asks whether the control itself was hidden, not whether it is on screen, so pages
    // can be built before the window is shown.
    if (index < 0 || size_t(index) >= m_spec.Tabs.size() || m_pageControl1->isHidden()) return;
    const TReportTab& tab = m_spec.Tabs[size_t(index)];
    QPointer<QWidget>& page = m_pages[size_t(index)];
    if (tab.Kind == TReportTab::Pivot && m_spec.PivotKept && page) {
        RefreshPivot(static_cast<TFrameTwoDimData*>(page.data()));
        return;
    }
    // Pivot and statistics frames are rebuilt on each visit, apart from a pivot kept by PivotKept
    // above. An ordinary page is made once per query unless its tab asks for Rebuild.
    const bool rebuild = tab.Rebuild || tab.Kind != TReportTab::Page;
    if (page && !rebuild) return;
    QWidget* sheet = m_pageControl1->widget(index);
    QWidget* made = nullptr;
    switch (tab.Kind) {
    case TReportTab::Page: {
        // Deleting the old page empties its QPointer, so if Create raises, the tab has no page and
        // the next visit tries again.
        delete page.data();
        made = tab.Create(sheet, m_module);
        break;
    }
    case TReportTab::Statistics:
        made = BuildStatistics(sheet);
        break;
    case TReportTab::Pivot:
        made = BuildPivot(sheet);
        break;
    }
    page = made;
    // Create may return a page without a parent or one already placed in the sheet's layout, so
    // both are checked. The show call is needed because a child added to a visible parent stays
    // hidden until shown.
    if (made && !made->parentWidget()) made->setParent(sheet);
    if (made && sheet->layout()->indexOf(made) < 0) sheet->layout()->addWidget(made);
    if (made) made->show();
}

QWidget* TFrameReportCentre::BuildStatistics(QWidget* Sheet) {
    TFrameReportPage* detail = DetailPage();
    // Both checks come before anything is deleted, so a refusal leaves the earlier statistics
    // frame in place.
    if (!detail) throw ENotice(u"请先切换到明细页面，获取明细数据"_s);
    if (detail->CdsResult()->IsEmpty()) throw EKvoError(u"没有明细数据可以统计"_s);
    auto* frame =
        TFrameCustomDataSum::Make(Sheet, Global(), detail->CdsResult(), m_spec.ReportName, m_spec.Statistics);
    // The page before goes after the presets are in place: it keeps its definition as "上一次".
    delete m_pages[size_t(m_pageControl1->indexOf(Sheet))].data();
    return frame;
}

void TFrameReportCentre::RefreshPivot(TFrameTwoDimData* Frame) {
    TFrameReportPage* detail = DetailPage();
    if (!detail) return;
    // The user's choices are read before the dataset is exchanged and put back afterwards. The
    // detail page may have been rebuilt since, with a new result dataset. If row, column or value
    // was not chosen yet, no table is preset.
    const QString row = Frame->RowFieldName(), col = Frame->ColFieldName(), value = Frame->ValueFieldName();
    const QStringList labels = Frame->LabelChoices(), values = Frame->ValueChoices();
    Frame->setDataSet(detail->CdsResult());
    Frame->SetChoices(labels, values);
    if (row.isEmpty() || col.isEmpty() || value.isEmpty()) return;
    Frame->Preset(row, col, value);
}

QWidget* TFrameReportCentre::BuildPivot(QWidget* Sheet) {
    TFrameReportPage* detail = DetailPage();
    if (!detail) throw ENotice(u"请先切换到明细页面，获取明细数据"_s);
    if (detail->CdsResult()->IsEmpty()) throw EKvoError(u"没有明细数据可以生成二维表"_s);
    const int index = m_pageControl1->indexOf(Sheet);
    delete m_pages[size_t(index)].data();
    auto* frame = new TFrameTwoDimData(Sheet);
    frame->Global = &Global();
    frame->setDataSet(detail->CdsResult());
    frame->setCanExport(
        Global().DmErpPermission()->CheckPermission(m_spec.ReportName, u"导出"_s, QString(), false));
    // A value with a RightModule is offered just to users with the 查看 right on it; one with an
    // empty RightModule is offered to all.
    QStringList values;
    for (const TPivotValue& v : m_spec.PivotValues)
        if (v.RightModule.isEmpty() ||
            Global().DmErpPermission()->CheckPermission(v.RightModule, u"查看"_s, QString(), false))
            values << v.Label;
    frame->SetChoices(m_spec.PivotLabels, values);
    if (!m_spec.PivotRow.isEmpty()) frame->Preset(m_spec.PivotRow, m_spec.PivotCol, m_spec.PivotValue);
    return frame;
}
