/*
 * Wires one result list to a group tree and a summing grid through a single data source, so both
 * show the same rows. A derived page declares fields and columns in its constructor, then calls
 * Build, which has the page's hook fill the list and afterwards applies grouping, masks, sort
 * order, sums and widths, in that order. Search, advanced query and "所有数据" all set the one
 * condition held by the tree, after which the count and the buttons are worked out again. The
 * destructor writes the layout back for a page that was built and has a key.
 */
#include "erp/reports/FrameReportPage.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "erp/workspace/DmBill.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FlowLayout.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/DataModule.h"
#include "toolkit/FormSetFilter.h"
#include "toolkit/FormSetGroup.h"
#include "toolkit/FormSetSort.h"
#include "toolkit/FrameCustomChart.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/PersonalSettings.h"
#include "toolkit/SumDBGrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopedValueRollback>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Decides which fields are summed when the spec names none. A type not listed, such as a string or
// a date, is left out of the sums.
bool IsNumeric(const TField* f) {
    switch (f->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return true;
    default:
        return false;
    }
}

// The page is drawn before long work and after the list changed; no user input runs meanwhile.
void LetPaint() {
    // Timers and posted events still run in here, so other slots may be entered in the middle of a
    // Build or a button update.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

// Spec is moved from in the initialiser, so the body reads m_spec. A derived class calls
// DeclareResult only after this constructor, hence no field or grid column exists yet and the list
// stays closed until Build.
TFrameReportPage::TFrameReportPage(QWidget* Owner, TReportPageSpec Spec)
    : QWidget(Owner), m_spec(std::move(Spec)) {
    AssignUniqueComponentName(this);
    m_cdsResult = new TClientDataSet(this);
    m_cdsResult->setObjectName(u"CdsResult"_s);
    m_dsResult = new TDataSource(this);
    m_dsResult->setObjectName(u"DsResult"_s);
    m_dsResult->setDataSet(m_cdsResult);

    auto* toolBar = MakeNamed<QToolBar>(this, u"ToolBar1"_s);
    const struct {
        TReportCommand command;
        const char16_t* name;
        const char16_t* caption;
        void (TFrameReportPage::*click)();
    } commands[] = {
        {rcRefresh, u"ToolButtonRefresh", u"刷新", &TFrameReportPage::ToolButtonRefreshClick},
        {rcOpen, u"ToolButtonOpen", u"打开", &TFrameReportPage::ToolButtonOpenClick},
        {rcSort, u"ToolButtonSort", u"排序", &TFrameReportPage::ToolButtonSortClick},
        {rcExport, u"ToolButtonExport", u"导出", &TFrameReportPage::ToolButtonExportClick},
    };
    // Commands is a bit set: rcOpen | rcSort is 2 | 4 = 6, so 6 & 1 skips 刷新 while 6 & 2 makes 打开.
    // A command left out gets no map entry, and Command() answers null for it.
    for (const auto& c : commands) {
        if (!(m_spec.Commands & c.command)) continue;
        // The handler pointer is captured by value because the table is local to the constructor.
        // Calling through it still reaches a page's override of the virtual
        // ToolButtonRefreshClick.
        auto* b = MakeToolButton(toolBar, QString::fromUtf16(c.name), QString::fromUtf16(c.caption), this,
                                 [this, click = c.click] { (this->*click)(); });
        toolBar->addWidget(b);
        m_commands[c.command] = b;
    }

    auto* panelQuery = MakeNamed<QFrame>(this, u"PanelQuery"_s);
    m_fastFilter = new TFrameFastFilter(panelQuery);
    m_fastFilter->OnExecute = [this](TFrameFastFilter*) { FastFilterExecute(); };
    auto* queryRow = new QHBoxLayout(panelQuery);
    queryRow->setContentsMargins(8, 5, 0, 5);
    queryRow->addWidget(m_fastFilter);
    if (m_spec.AllData) {
        auto* allData = MakeNamed<QLabel>(panelQuery, u"LabelAllData"_s);
        allData->setText(u"<a href=\"#\">所有数据</a>"_s);
        ConnectGuarded(allData, &QLabel::linkActivated, this, [this] { LabelAllDataClick(); });
        queryRow->addWidget(allData);
    }
    if (m_spec.UserQuery)
        queryRow->addWidget(MakeToolButton(panelQuery, u"SpeedButtonUserQuery"_s, u"高级查询"_s, this,
                                           [this] { SpeedButtonUserQueryClick(); }));
    // Made even when no link is known yet, since pages add theirs later through AddQueryLink. Its
    // stretch of 1 gives it the rest of the row.
    m_panelQueryLinks = MakeNamed<QWidget>(panelQuery, u"PanelQueryLinks"_s);
    auto* links = new TFlowLayout(m_panelQueryLinks);
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(20);
    queryRow->addWidget(m_panelQueryLinks, 1);

    auto* panelLeft = MakeNamed<QFrame>(this, u"PanelLeft"_s);
    auto* group = MakeToolButton(panelLeft, u"SpeedButtonGroup"_s, u"分组"_s, this,
                                 [this] { SpeedButtonGroupClick(); });
    m_tree = MakeNamed<TDBTreeView>(panelLeft, u"DBTreeView1"_s);
    m_tree->setMaxLimit(0);
    m_tree->setDataSource(m_dsResult);
    m_tree->OnChange = [this](TDBTreeView*, QTreeWidgetItem*) { DBTreeView1Change(); };
    m_panelInfo = MakeNamed<QLabel>(panelLeft, u"PanelInfo"_s);
    auto* leftColumn = new QVBoxLayout(panelLeft);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->addWidget(group, 0, Qt::AlignLeft);
    leftColumn->addWidget(m_tree, 1);
    leftColumn->addWidget(m_panelInfo);
    panelLeft->setFixedWidth(m_spec.TreeWidth);
    // Parts the spec turns off are hidden, not left out: the tree holds the list's condition and
    // grouping and the search box is set by Build, so the other methods use both without a null
    // check.
    panelLeft->setVisible(m_spec.Tree);
    group->setVisible(m_spec.GroupButton);
    panelQuery->setVisible(m_spec.QueryBar);

    m_grid = MakeNamed<TSumDBGrid>(this, u"SumDBGrid1"_s);
    // A list's long texts take the room its columns leave rather than stay cut beside it.
    m_grid->setRoomToCutTexts(true);
    m_grid->setReadOnly(true);
    m_grid->AutoSort = true;
    m_grid->setDataSource(m_dsResult);
    m_grid->OnDblClick = [this](TSumDBGrid*) { SumDBGrid1DblClick(); };
    // Runs for each drawn cell. An invalid row colour leaves the grid's own font colour, and
    // StyleCell comes second so that a column's style can override the row's.
    m_grid->OnDrawColumnCell = [this](TSumDBGrid* grid, const QRect&, int, TColumn* column, int) {
        if (const QColor c = RowColor(); c.isValid()) grid->Canvas().FontColor = c;
        if (column) StyleCell(grid->Canvas(), column);
    };
    auto* panelSum = MakeNamed<QFrame>(this, u"PanelSum"_s);
    panelSum->setFixedHeight(22);
    m_grid->setDisplayPanel(panelSum);

    auto* right = new QVBoxLayout;
    right->addWidget(m_grid, 1);
    right->addWidget(panelSum);
    // This layout and m_body are kept so that AddBelowGrid and Chart can append widgets after
    // construction.
    m_right = right;
    auto* body = new QHBoxLayout;
    body->addWidget(panelLeft);
    body->addLayout(right, 1);
    m_body = body;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    layout->addWidget(panelQuery);
    layout->addLayout(body, 1);
    InnerSetButtonState();
}

TFrameReportPage::~TFrameReportPage() {
    // A page never built has not loaded its stored layout, so saving it would overwrite the user's
    // settings with an empty one. The tree and the grid are still alive here, as child widgets are
    // deleted later by the base destructor.
    if (!m_built || m_spec.Key.isEmpty()) return;
    try {
        personal_settings::SavePageSettings(personal_settings::ErpStore(Global()), m_spec.Key, m_tree,
                                            m_spec.KeepFieldsOrder ? m_grid : nullptr);
    } catch (...) {
        // A page is always freed; its layout is simply not kept this time.
    }
}

TDmGlobal& TFrameReportPage::Global() const {
    // m_module is a QPointer and turns null when the module is destroyed or before Build sets it.
    // The application-wide object then serves, and without a login the call throws.
    if (m_module) return m_module->Global();
    if (!::DmGlobal) throw EKvoError(u"尚未登录"_s);
    return *::DmGlobal;
}

QToolButton* TFrameReportPage::Command(TReportCommand Command) const {
    const auto it = m_commands.find(Command);
    return it == m_commands.end() ? nullptr : it->second;
}

void TFrameReportPage::DeclareResult(std::initializer_list<TFieldSpec> Fields,
                                     std::initializer_list<const char16_t*> Columns) {
    DeclareFields(m_cdsResult, Fields);
    // Names are appended, so a second call would add to the columns of the first. They reach the
    // grid only in the first Build.
    for (const char16_t* c : Columns)
        m_columns << QString::fromUtf16(c);
}

void TFrameReportPage::DeclareResult(const std::vector<TFieldSpec>& Fields,
                                     const std::vector<const char16_t*>& Columns) {
    DeclareFields(m_cdsResult, Fields);
    for (const char16_t* c : Columns)
        m_columns << QString::fromUtf16(c);
}

void TFrameReportPage::RestartResult() {
    if (m_cdsResult->Active()) m_cdsResult->Close();
    // An index left from an earlier sort would order the new rows as they are appended. Without it
    // they stand in the order they are added until Build sets the sort.
    m_cdsResult->setIndexFieldNames(QString());
    m_cdsResult->CreateDataSet();
    m_cdsResult->setLogChanges(false);
}

// Rows must not be the page's own list, which is emptied before anything is read.
void TFrameReportPage::CopyResultRows(TClientDataSet* Rows, bool InRowsOrder) {
    RestartResult();
    TClientDataSet lines;
    // The clone has a cursor of its own, so the loop does not move the current row of Rows.
    lines.CloneCursor(Rows, !InRowsOrder);
    // Fields are paired by name once, before the loop. With a list of BillType, SerialNo and
    // Amount over Rows holding only the first two, two pairs result and Amount stays null in each
    // row.
    std::vector<std::pair<TField*, TField*>> copied;
    for (TField* f : *m_cdsResult->Fields())
        if (TField* from = lines.FindField(f->FieldName())) copied.emplace_back(f, from);
    const TQuietScope quiet(m_cdsResult);
    for (lines.First(); !lines.Eof(); lines.Next()) {
        m_cdsResult->Append();
        for (const auto& [to, from] : copied)
            if (!from->IsNull()) to->setValue(from->Value());
        m_cdsResult->Post();
    }
    // Appending leaves the cursor on the last row; the page opens on the first.
    m_cdsResult->First();
}

// ------------------------------------------------------------------------------- building

void TFrameReportPage::Build(TDataModule* Module) {
    // Set before the hook runs, because InnerBuildResult reads Module() and Global() depends on
    // it.
    m_module = Module;
    m_grid->hide();
    // The destructor shows the grid again on the normal way out and also when filling the list
    // throws.
    struct Show {
        TSumDBGrid* grid;
        ~Show() { grid->show(); }
    } show{m_grid};
    const THourGlass hourGlass;
    LetPaint();
    const bool first = !m_built;
    // Columns a page has already put on the grid itself are respected. With none declared nothing
    // is added, and the grid falls back to the visible fields.
    if (first && m_grid->ColumnCount() == 0)
        for (const QString& c : m_columns)
            m_grid->AddColumn(c);
    m_built = true;
    {
        // The grid and the tree follow the list once, when it is whole.
        m_dsResult->setDataSet(nullptr);
        // Reattaches the list at the closing brace, also after an exception. That must happen
        // before the settings, the tree refresh and the sort below, which work on the attached
        // list.
        struct Rebind {
            TDataSource* source;
            TClientDataSet* rows;
            ~Rebind() { source->setDataSet(rows); }
        } rebind{m_dsResult, m_cdsResult};
        // Build neither creates nor empties the list. The hook does so through RestartResult or
        // CopyResultRows; otherwise a second build would add to the rows of the first.
        InnerBuildResult();
    }
    if (first) {
        // What the user set stays from one list to the next: search, grouping, column order.
        m_fastFilter->SetDataset(SearchDataSet());
        m_fastFilter->SetDefaultField(m_spec.SearchField);
        m_fastFilter->SetDefaultContent(QString());
        LoadSettings();
    } else if (m_asStored) {
        // The stored layout comes back; the tree keeps its node where the grouping still has it,
        // and its condition.
        LoadSettings();
        m_tree->Refresh();
    } else {
        // An ordinary rebuild drops the chosen node, which may not exist among the new rows, and
        // keeps the grouping.
        m_tree->setSelected(nullptr);
        m_tree->Refresh();
    }
    // Fields a page defines anew on every build are masked anew.
    ApplyMasks();
    m_grid->setSortFields(m_spec.SortFields);
    // Worked out on each build, since a page may redefine its fields. With BillType a string, Qty
    // an integer and Amount a currency, the result is "Qty;Amount".
    QString sums = m_spec.SumFields;
    if (sums.isEmpty()) {
        QStringList numeric;
        for (const TField* f : *m_cdsResult->Fields())
            if (IsNumeric(f)) numeric << f->FieldName();
        sums = numeric.join(u';');
    }
    m_grid->setSumFields(sums);
    m_grid->AutoColWidth();
    InnerSetButtonState();
    InnerShowRecordCount();
}

void TFrameReportPage::LoadSettings() {
    // Without a key the default grouping is set again on each call and the column order is left
    // alone. With a key, GroupFields is passed along as the default.
    if (m_spec.Key.isEmpty())
        m_tree->setGroupFields(m_spec.GroupFields);
    else
        personal_settings::LoadPageSettings(personal_settings::ErpStore(Global()), m_spec.Key, m_tree,
                                            m_spec.GroupFields, m_spec.KeepFieldsOrder ? m_grid : nullptr);
}

void TFrameReportPage::RebuildAsStored(const std::function<void()>& Rebuild) {
    // The flag is put back even when Rebuild throws, so a later ordinary Build does not take the
    // stored-layout branch. On a page's first build the flag changes nothing.
    const QScopedValueRollback asStored(m_asStored, true);
    Rebuild();
}

TClientDataSet* TFrameReportPage::SearchDataSet() const {
    return m_cdsResult;
}

// A user with 查看 on 成本价 but not on 考核价 sees CostFields and CostOrAssessFields, while AssessFields
// and CostAndAssessFields show "*". Only the display and edit formats are set, and nothing here
// puts a former format back. A field name missing from the list is skipped.
void TFrameReportPage::ApplyMasks() {
    for (const auto& [module, fields] :
         {std::pair{u"成本价"_s, m_spec.CostFields}, {u"考核价"_s, m_spec.AssessFields}}) {
        // The empty test comes first, so a page without such columns asks for no permission. The
        // last argument false makes the check answer instead of raising its own refusal.
        if (fields.isEmpty() ||
            Global().DmErpPermission()->CheckPermission(module, u"查看"_s, QString(), false))
            continue;
        for (const QString& name : fields)
            if (TField* f = m_cdsResult->FindField(name)) {
                f->setDisplayFormat(u"*"_s);
                f->setEditFormat(u"*"_s);
            }
    }
    const auto sees = [this](const QString& module) {
        return Global().DmErpPermission()->CheckPermission(module, u"查看"_s, QString(), false);
    };
    // One missing right is enough to mask these columns.
    if (!m_spec.CostAndAssessFields.isEmpty() && !(sees(u"成本价"_s) && sees(u"考核价"_s)))
        for (const QString& name : m_spec.CostAndAssessFields)
            if (TField* f = m_cdsResult->FindField(name)) {
                f->setDisplayFormat(u"*"_s);
                f->setEditFormat(u"*"_s);
            }
    // Either right is enough to show these, so masking goes on only when both are missing.
    if (m_spec.CostOrAssessFields.isEmpty() || sees(u"成本价"_s) || sees(u"考核价"_s)) return;
    for (const QString& name : m_spec.CostOrAssessFields)
        if (TField* f = m_cdsResult->FindField(name)) {
            f->setDisplayFormat(u"*"_s);
            f->setEditFormat(u"*"_s);
        }
}

void TFrameReportPage::RefreshView() {
    // The node is cleared and the tree refreshed before the count and buttons, which read the
    // number of rows the tree leaves.
    m_tree->setSelected(nullptr);
    m_tree->Refresh();
    m_grid->Refresh();
    InnerSetButtonState();
    InnerShowRecordCount();
}

TFrameCustomChart* TFrameReportPage::Chart() {
    if (!m_chart) {
        m_chart = new TFrameCustomChart(this);
        m_chart->setObjectName(u"FrameCustomChart"_s);
        m_chart->setContentsMargins(3, 3, 2, 0);
        m_body->addWidget(m_chart);
    }
    return m_chart;
}

void TFrameReportPage::AddBelowGrid(QWidget* Widget, int Stretch) {
    // The grid has stretch 1 and the sum panel a fixed height of 22. A widget added with 1
    // therefore shares the remaining height about equally with the grid, and one with 0 takes only
    // what it needs.
    m_right->addWidget(Widget, Stretch);
}

QLabel* TFrameReportPage::AddQueryLink(const QString& Name, const QString& Caption,
                                       std::function<void()> Click) {
    auto* label = MakeNamed<QLabel>(m_panelQueryLinks, Name);
    // The caption is escaped so that characters such as "<" and "&" appear as text. The anchor is
    // needed because linkActivated fires only for a link.
    label->setText(u"<a href=\"#\">"_s + Caption.toHtmlEscaped() + u"</a>"_s);
    label->setCursor(Qt::PointingHandCursor);
    ConnectGuarded(label, &QLabel::linkActivated, this, [click = std::move(Click)] { click(); });
    m_panelQueryLinks->layout()->addWidget(label);
    return label;
}

// ------------------------------------------------------------------------------- state

void TFrameReportPage::InnerSetButtonState() {
    // A list not yet open, as in the constructor, counts as having no rows, so the three commands
    // start disabled.
    const bool rows = m_cdsResult->Active() && m_cdsResult->RecordCount() > 0;
    for (TReportCommand c : {rcOpen, rcSort, rcExport})
        if (QToolButton* b = Command(c)) b->setEnabled(rows);
    if (QToolButton* b = Command(rcRefresh)) b->setEnabled(true);
    LetPaint();
}

void TFrameReportPage::InnerShowRecordCount() {
    m_panelInfo->setText(u"共 "_s + QString::number(m_cdsResult->Active() ? m_cdsResult->RecordCount() : 0) +
                         u" 条数据"_s);
}

// Reads the list's current record, so it is right only while the cursor stands on the row being
// drawn. The empty test comes first because this is asked for each cell; a list without BillType
// gives the invalid colour.
QColor TFrameReportPage::RowColor() const {
    if (m_spec.FuchsiaBillTypes.isEmpty() || !m_cdsResult->Active()) return {};
    const TField* type = m_cdsResult->FindField(u"BillType"_s);
    return type && m_spec.FuchsiaBillTypes.contains(type->AsString()) ? QColor(Qt::magenta) : QColor();
}

// ------------------------------------------------------------------------------- browsing

void TFrameReportPage::DBTreeView1Change() {
    InnerSetButtonState();
    InnerShowRecordCount();
    m_grid->Refresh();
}

void TFrameReportPage::FastFilterExecute() {
    // The search text stays in its box, as the condition comes from it.
    ShowFiltered(m_fastFilter->Sql(), false);
}

void TFrameReportPage::LabelAllDataClick() {
    ShowFiltered(QString(), true);
}

void TFrameReportPage::SpeedButtonUserQueryClick() {
    if (!m_cdsResult->Active()) return;
    TFormSetFilter dialog(this);
    dialog.SetDataset(m_cdsResult);
    // The dialog starts from the condition in force, which may come from the keyword search. The
    // accepted one replaces it rather than narrowing it further, and cancelling leaves the list as
    // it was.
    dialog.SetFilter(m_tree->DatasetFilter());
    if (ExecModal(dialog) == QDialog::Accepted) ShowFiltered(dialog.Filter(), true);
}

// The tree holds a single condition, so a search, an advanced query and a page's own ShowOnly
// replace one another. ClearSearch empties the search box when the new condition does not come
// from it, so that the box does not show words no longer applied. An empty Filter lifts the
// condition.
void TFrameReportPage::ShowFiltered(const QString& Filter, bool ClearSearch) {
    if (ClearSearch) m_fastFilter->SetDefaultContent(QString());
    m_tree->setDatasetFilter(Filter);
    m_grid->Refresh();
    InnerShowRecordCount();
    InnerSetButtonState();
}

void TFrameReportPage::SpeedButtonGroupClick() {
    if (!m_cdsResult->Active() || !TFormSetGroup::Choose(this, m_cdsResult, m_tree)) return;
    InnerSetButtonState();
    InnerShowRecordCount();
}

void TFrameReportPage::ToolButtonSortClick() {
    if (m_cdsResult->Active()) TFormSetSort::Choose(this, m_cdsResult, m_grid);
}

void TFrameReportPage::ToolButtonExportClick() {
    // An export asks the right on the report first, unless the report is open to every user.
    if (m_spec.ExportAsksRight && !m_spec.ExportRefusal.isEmpty()) {
        // Asks without raising, so that the report's own text can be thrown.
        if (!Global().DmErpPermission()->CheckPermission(m_spec.ModuleName, u"导出"_s, QString(), false))
            throw EKvoError(m_spec.ExportRefusal);
    } else if (m_spec.ExportAsksRight) {
        // The answer is ignored here: with true as last argument the permission module raises the
        // refusal itself.
        Global().DmErpPermission()->CheckPermission(m_spec.ModuleName, u"导出"_s, QString(), true);
    }
    // The right is checked on ModuleName even when ExportName gives the file another name.
    Global().ExportData(m_grid, m_spec.ExportName.isEmpty() ? m_spec.ModuleName : m_spec.ExportName);
}

void TFrameReportPage::ToolButtonOpenClick() {
    // Tested again although the button is disabled without rows, since this public handler can be
    // called directly and InnerOpen reads the current row.
    if (!m_cdsResult->Active() || m_cdsResult->IsEmpty()) return;
    InnerOpen();
}

// A page whose list lacks BillType or SerialNo must override this. ToolButtonOpenClick drops the
// answer, so a page that reacts to changed data does it in its override.
bool TFrameReportPage::InnerOpen() {
    const QString locate =
        m_spec.LocateField.isEmpty() ? QString() : m_cdsResult->FieldByName(m_spec.LocateField)->AsString();
    // Owned by the module, or by the page when there is none, and destroyed on return, before
    // either owner. The cast gives both branches one pointer type.
    TDmBill bill(m_module ? static_cast<QObject*>(m_module.data()) : this);
    return bill.OpenBill(m_cdsResult->FieldByName(u"BillType"_s)->AsString(),
                         m_cdsResult->FieldByName(u"SerialNo"_s)->AsString(), locate);
}

void TFrameReportPage::SumDBGrid1DblClick() {
    QToolButton* open = Command(rcOpen);
    // A page without 打开 ignores the double click. isHidden asks about the button itself, whereas
    // isVisible would also be false while the whole page is off screen.
    if (!open || open->isHidden() || !m_cdsResult->Active() || m_cdsResult->IsEmpty()) return;
    // Going through the button keeps its enable rule, since click() does nothing on a disabled
    // one.
    open->click();
}
