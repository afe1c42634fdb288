/*
 * Builds a list page around one dataset: a group tree, a keyword search, a grid and command
 * buttons, all bound to a shared data source. The constructor makes the widgets with no data, and
 * OpenOn later supplies the module and rows, so commands that need the module return early until
 * then. Lists held whole are narrowed through the tree's dataset filter, while server-filtered
 * lists reload through Query and InnerQuery. After a change, the key of the current row is carried
 * across the reload so the same row can be found again. Derived pages plug in through the virtual
 * Inner methods and CreateEditDialog.
 */
#include "toolkit/FrameBrowseBase.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FlowLayout.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/Column.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/DataModule.h"
#include "toolkit/FormEditBase.h"
#include "toolkit/FormImportData.h"
#include "toolkit/FormSetGroup.h"
#include "toolkit/FormSetSort.h"
#include "toolkit/FrameCustomDataSum.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/PersonalSettings.h"
#include "toolkit/SumDBGrid.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A label that runs Click when pressed.
class TClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    // May be left empty; a press then does nothing.
    std::function<void()> Click;

protected:
    void mousePressEvent(QMouseEvent*) override {
        // The press itself runs Click, wherever on the label it lands. QLabel's own handler is not
        // called, so the link markup ShowActiveQuery writes into this label serves for its look
        // alone.
        if (Click) RunGuarded(Click);
    }
};

} // namespace

// Leaves m_module null and the data source without a dataset. Spec is moved into m_spec, so the
// body must read m_spec and not the parameter. The order matters in places: ShowActiveQuery and
// InnerSetButtonState run in here and use widgets made above them.
TFrameBrowseBase::TFrameBrowseBase(QWidget* Owner, TBrowseSpec Spec)
    : QWidget(Owner), m_spec(std::move(Spec)) {
    // With the caption 银行账户 and no SampleFile, the name becomes 银行账户.xls.
    if (m_spec.SampleFile.isEmpty()) m_spec.SampleFile = m_spec.Caption + u".xls"_s;
    AssignUniqueComponentName(this);
    m_dataSource = new TDataSource(this);
    m_dataSource->setObjectName(m_spec.SourceName);

    m_labelDiscribe = MakeNamed<QLabel>(this, u"LabelDiscribe"_s);
    m_labelDiscribe->setText(u"【说明】"_s);
    m_labelDiscribe->setWordWrap(true);
    m_labelDiscribe->setStyleSheet(u"color: purple;"_s);

    QFrame* panelTitle = MakeTitlePanel(this, m_spec.Caption, this, [this] { SpeedButtonShowHelpClick(); });

    auto* pages = MakeNamed<QTabWidget>(this, u"PageControl1"_s);
    auto* sheet = MakeNamed<QWidget>(pages, u"TabSheet1"_s);
    pages->addTab(sheet, u"明细"_s);

    auto* panelLeft = MakeNamed<QFrame>(sheet, u"PanelLeft"_s);
    auto* group = MakeToolButton(panelLeft, u"SpeedButtonGroup"_s, u"分组"_s, this,
                                 [this] { SpeedButtonGroupClick(); });
    // This button sits above the tree, not in the tool bar, but is registered with the others so
    // that Command and SetCommandVisible work for it too.
    m_commands[TBrowseCommand::Group] = group;
    m_tree = MakeNamed<TDBTreeView>(panelLeft, u"DBTreeView1"_s);
    m_tree->setMaxLimit(0);
    m_tree->setDataSource(m_dataSource);
    m_panelInfo = MakeNamed<QLabel>(panelLeft, u"PanelInfo"_s);
    auto* leftColumn = new QVBoxLayout(panelLeft);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->addWidget(group, 0, Qt::AlignLeft);
    leftColumn->addWidget(m_tree, 1);
    leftColumn->addWidget(m_panelInfo);
    // The group tree keeps to a narrow column; the rows get the rest.
    panelLeft->setMinimumWidth(180);
    panelLeft->setMaximumWidth(220);

    auto* toolBar = MakeNamed<QToolBar>(sheet, u"ToolBar1"_s);
    m_toolBar = toolBar;
    // Each entry pairs a command with its button and handler. The handlers are member pointers, so
    // a virtual one such as ToolButtonDeleteClick still reaches a derived page's override when
    // clicked.
    const struct {
        TBrowseCommand command;
        const char16_t* name;
        const char16_t* caption;
        void (TFrameBrowseBase::*click)();
    } commands[] = {
        {TBrowseCommand::Refresh, u"ToolButtonRefresh", u"刷新", &TFrameBrowseBase::ToolButtonRefreshClick},
        {TBrowseCommand::Open, u"ToolButtonOpen", u"打开", &TFrameBrowseBase::ToolButtonOpenClick},
        {TBrowseCommand::New, u"ToolButtonNew", u"新建", &TFrameBrowseBase::ToolButtonNewClick},
        {TBrowseCommand::Delete, u"ToolButtonDelete", u"删除", &TFrameBrowseBase::ToolButtonDeleteClick},
        {TBrowseCommand::Sort, u"ToolButtonSort", u"排序", &TFrameBrowseBase::ToolButtonSortClick},
        {TBrowseCommand::Import, u"ToolButtonImport", u"导入", &TFrameBrowseBase::ToolButtonImportClick},
        {TBrowseCommand::Export, u"ToolButtonExport", u"导出", &TFrameBrowseBase::ToolButtonExportClick},
    };
    for (const auto& c : commands) {
        // The member pointer is copied into the lambda because the table is a local that is gone
        // once the constructor returns.
        auto* b = MakeToolButton(toolBar, QString::fromUtf16(c.name), QString::fromUtf16(c.caption), this,
                                 [this, click = c.click] { (this->*click)(); });
        toolBar->addWidget(b);
        m_commands[c.command] = b;
    }

    m_popupMenuImport = MakeNamed<QMenu>(this, u"PopupMenuImport"_s);
    QAction* importXls = m_popupMenuImport->addAction(u"导入Excel文件"_s);
    importXls->setObjectName(u"MenuImportXLS"_s);
    ConnectGuarded(importXls, &QAction::triggered, this, [this] { MenuImportXLSClick(); });
    QAction* downloadXls = m_popupMenuImport->addAction(u"下载Excel示例文件"_s);
    downloadXls->setObjectName(u"MenuDownloadXLS"_s);
    ConnectGuarded(downloadXls, &QAction::triggered, this, [this] { MenuDownloadXLSClick(); });

    auto* panelQuery = MakeNamed<QFrame>(sheet, u"PanelQuery"_s);
    m_fastFilter = new TFrameFastFilter(panelQuery);
    m_fastFilter->OnExecute = [this](TFrameFastFilter*) { FastFilterExecute(); };
    // A list held whole narrows as the user types, as the pickers do; one the server filters
    // searches on Enter.
    m_fastFilter->SetSearchAsYouType(!m_spec.ServerFiltered);
    auto* allData = new TClickLabel(panelQuery);
    allData->setObjectName(u"LabelAllData"_s);
    // The plain caption is kept as a property because ShowActiveQuery overwrites the label's text
    // with markup and needs the original each time.
    allData->setProperty("caption", u"所有数据"_s);
    allData->Click = [this] { LabelAllDataClick(); };
    m_labelAllData = allData;
    // The pages' own quick filters follow 所有数据 and wrap onto a second row on a narrow window.
    m_panelQueryLinks = MakeNamed<QWidget>(panelQuery, u"PanelQueryLinks"_s);
    auto* links = new TFlowLayout(m_panelQueryLinks);
    links->setContentsMargins(0, 0, 0, 0);
    auto* queryRow = new QHBoxLayout(panelQuery);
    queryRow->setContentsMargins(8, 5, 0, 5);
    queryRow->addWidget(m_fastFilter);
    queryRow->addWidget(allData);
    // Gives the label its first text. It needs m_panelInfo, m_fastFilter, m_labelAllData and
    // m_panelQueryLinks to exist already, since it walks the links and then writes the count.
    ShowActiveQuery(u"LabelAllData"_s);
    queryRow->addWidget(m_panelQueryLinks, 1);

    m_grid = MakeNamed<TSumDBGrid>(sheet, u"SumDBGrid1"_s);
    // A list's long texts take the room its columns leave rather than stay cut beside it.
    m_grid->setRoomToCutTexts(true);
    m_grid->setReadOnly(true);
    m_grid->AutoSort = true;
    m_grid->setDataSource(m_dataSource);
    m_grid->OnDblClick = [this](TSumDBGrid*) { SumDBGrid1DblClick(); };
    // RowFontColor is asked for each cell drawn; an invalid colour leaves the canvas with the font
    // colour it already had.
    m_grid->OnDrawColumnCell = [this](TSumDBGrid* grid, const QRect&, int, TColumn*, int) {
        if (const QColor c = RowFontColor(); c.isValid()) grid->Canvas().FontColor = c;
    };
    auto* panelSum = MakeNamed<QFrame>(sheet, u"PanelSum"_s);
    panelSum->setFixedHeight(22);
    m_grid->setDisplayPanel(panelSum);
    // The panel is always made and handed to the grid, and merely stays hidden when the spec sums
    // no fields.
    panelSum->setVisible(!m_spec.SumFields.isEmpty());

    auto* right = new QVBoxLayout;
    right->addWidget(toolBar);
    right->addWidget(panelQuery);
    right->addWidget(m_grid, 1);
    right->addWidget(panelSum);
    auto* sheetRow = new QHBoxLayout(sheet);
    sheetRow->addWidget(panelLeft);
    sheetRow->addLayout(right, 1);

    if (!m_spec.Statistics.empty()) {
        auto* statistics = MakeNamed<QWidget>(pages, u"TabSheet2"_s);
        new QVBoxLayout(statistics);
        pages->addTab(statistics, u"自定义统计"_s);
        // Index 1 is this sheet, added right after 明细 at index 0. A tab inserted before it would
        // break the test below.
        ConnectGuarded(pages, &QTabWidget::currentChanged, this, [this](int index) {
            if (index == 1) PageControl1Change();
        });
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_labelDiscribe);
    layout->addWidget(panelTitle);
    layout->addWidget(pages, 1);

    // Choosing another node changes which rows are shown, so the buttons and the count must
    // follow.
    m_tree->OnChange = [this](TDBTreeView*, QTreeWidgetItem*) {
        InnerSetButtonState();
        InnerShowRecordCount();
        m_grid->Refresh();
    };
    // No dataset is bound yet, so 打开, 删除, 排序 and 导出 start disabled.
    InnerSetButtonState();
}

// The tree and grid are child widgets, which QWidget's destructor deletes after this body, so
// their settings can still be read here. m_module is a QPointer and turns null if the module went
// first; the global one then stands in, and with neither nothing is saved. No exception may leave
// a destructor, or the program would terminate.
TFrameBrowseBase::~TFrameBrowseBase() {
    if (m_spec.FixedGrouping) return;
    try {
        TDmGlobal* global = m_module ? &m_module->Global() : ::DmGlobal;
        if (global)
            personal_settings::SavePageSettings(personal_settings::ErpStore(*global), m_spec.Caption, m_tree,
                                                m_grid);
    } catch (...) {
        // A page always closes; its settings are simply not kept this time.
    }
}

// Uses FindField because a list may have either field, both or neither. State is tested first, and
// Disabled counts only when it is a boolean field, so a field of that name with another type never
// colours a row.
bool TFrameBrowseBase::RowIsRed() const {
    const TClientDataSet* ds = DataSet();
    if (const TField* state = ds ? ds->FindField(u"State"_s) : nullptr)
        if (state->AsString() == u"禁用") return true;
    // Lists of users mark a disabled one by a flag.
    if (const TField* disabled = ds ? ds->FindField(u"Disabled"_s) : nullptr)
        if (disabled->DataType() == ftBoolean && disabled->AsBoolean()) return true;
    return false;
}

QColor TFrameBrowseBase::RowFontColor() const {
    return RowIsRed() ? QColor(Qt::red) : QColor();
}

TClientDataSet* TFrameBrowseBase::DataSet() const {
    return m_dataSource->DataSet();
}

// The button goes into m_rowCommands at most, not m_commands, so SetCommandVisible cannot reach
// it. NeedsRows takes effect at the next InnerSetButtonState, which OpenOn runs.
QToolButton* TFrameBrowseBase::AddToolButton(const QString& Name, const QString& Caption,
                                             std::function<void()> Click, bool NeedsRows) {
    auto* b = MakeToolButton(m_toolBar, Name, Caption, this, std::move(Click));
    m_toolBar->addWidget(b);
    if (NeedsRows) m_rowCommands.push_back(b);
    return b;
}

// std::map::at throws for a command without a button; the constructor registers one for each value
// of TBrowseCommand.
QToolButton* TFrameBrowseBase::Command(TBrowseCommand Command) const {
    return m_commands.at(Command);
}

QLabel* TFrameBrowseBase::AddQueryLink(const QString& Name, const QString& Caption,
                                       std::function<void()> Click) {
    auto* label = MakeNamed<QLabel>(m_panelQueryLinks, Name);
    label->setProperty("caption", Caption);
    // The caption is escaped so that a character such as < shows as text. The href is a dummy:
    // QLabel needs an anchor to emit linkActivated, and the click handler ignores the target.
    label->setText(u"<a href=\"#\">"_s + Caption.toHtmlEscaped() + u"</a>"_s);
    ConnectGuarded(label, &QLabel::linkActivated, this, [click = std::move(Click)] { click(); });
    m_panelQueryLinks->layout()->addWidget(label);
    return label;
}

QLabel* TFrameBrowseBase::AddServerQuery(const QString& Name, const QString& Caption,
                                         std::function<QString()> Filter) {
    // The function is stored, not its result: QueryLink calls it at each click, so a condition
    // built on the current date stays current. Name is the key, and using it twice replaces the
    // earlier filter.
    m_serverQueries[Name] = std::move(Filter);
    return AddQueryLink(Name, Caption, [this, Name] { QueryLink(Name); });
}

// Three cases. A link name makes that link bold and its caption the active one. An empty name with
// search text makes no link bold and the caption 查询结果. An empty name with an empty search falls
// back to LabelAllData.
void TFrameBrowseBase::ShowActiveQuery(const QString& LinkName) {
    QList<QLabel*> links = m_panelQueryLinks->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    // 所有数据 lies outside the links panel, so the search of its children does not find it.
    links.prepend(m_labelAllData);
    const bool search = LinkName.isEmpty() && !m_fastFilter->Sql().isEmpty();
    const QString active = LinkName.isEmpty() && !search ? u"LabelAllData"_s : LinkName;
    m_activeCaption.clear();
    for (QLabel* l : std::as_const(links)) {
        const QString caption = l->property("caption").toString().toHtmlEscaped();
        const bool on = l->objectName() == active;
        // The one in force is bold and still a link: a click loads it again.
        l->setText(u"<a href=\"#\">"_s + (on ? u"<b>"_s + caption + u"</b>"_s : caption) + u"</a>"_s);
        // 所有数据 leaves the caption empty, which InnerShowRecordCount takes to mean a bare count.
        if (on && l != m_labelAllData) m_activeCaption = l->property("caption").toString();
    }
    if (search) m_activeCaption = u"查询结果"_s;
    InnerShowRecordCount();
}

// Hiding is separate from enabling: InnerSetButtonState still sets the state of a hidden button.
// The set is what CommandVisible reads, for example before a double click runs a command.
void TFrameBrowseBase::SetCommandVisible(TBrowseCommand Command, bool Visible) {
    if (Visible)
        m_hiddenCommands.erase(Command);
    else
        m_hiddenCommands.insert(Command);
    // The parameter hides the method of the same name, hence the explicit this.
    SetControlVisible(this->Command(Command), Visible);
}

// ------------------------------------------------------------------------------- open

void TFrameBrowseBase::OpenOn(TDataModule* Module, TClientDataSet* Shown) {
    // Named after the concrete class, which the base's constructor cannot see yet.
    if (!m_module) AssignUniqueComponentName(this);
    // The grid stays hidden while its dataset, columns and order change, and is shown again once
    // it is laid out.
    m_grid->hide();
    m_module = Module;
    TClientDataSet* ds = Shown ? Shown : Module->MainDataSet();
    m_dataSource->setDataSet(ds);
    m_fastFilter->SetDataset(ds);
    m_fastFilter->SetDefaultField(QString());
    // Opening the page again keeps persistent columns already in place. They must exist before the
    // personal settings are loaded, since those rearrange them.
    if (m_grid->ColumnCount() == 0 || !m_grid->HasPersistentColumns()) m_grid->AddColumns(m_spec.Columns);
    if (m_spec.FixedGrouping)
        m_tree->setGroupFields(m_spec.GroupFields);
    else
        personal_settings::LoadPageSettings(personal_settings::ErpStore(Module->Global()), m_spec.Caption,
                                            m_tree, m_spec.GroupFields, m_grid);
    // The spec's order is applied on each opening, after the personal settings.
    m_grid->setSortFields(m_spec.SortFields);
    if (!m_spec.SumFields.isEmpty()) m_grid->setSumFields(m_spec.SumFields);
    m_grid->AutoColWidth();
    InnerSetButtonState();
    InnerShowRecordCount();
    m_grid->show();
    m_labelDiscribe->setText(Module->Global().GetModuleDiscribe(m_spec.Caption));
}

// ------------------------------------------------------------------------------- state

void TFrameBrowseBase::InnerSetButtonState() {
    // A missing or closed dataset counts as having no rows; the checks run in that order so
    // RecordCount is never asked of either.
    const TClientDataSet* ds = DataSet();
    const bool rows = ds && ds->Active() && ds->RecordCount() > 0;
    for (TBrowseCommand c :
         {TBrowseCommand::Open, TBrowseCommand::Delete, TBrowseCommand::Sort, TBrowseCommand::Export})
        Command(c)->setEnabled(rows);
    for (QToolButton* b : m_rowCommands)
        b->setEnabled(rows);
    for (TBrowseCommand c : {TBrowseCommand::Refresh, TBrowseCommand::New, TBrowseCommand::Import})
        Command(c)->setEnabled(true);
}

void TFrameBrowseBase::InnerShowRecordCount() {
    // Twelve rows with no active caption give 共 12 条数据; three rows found by a search give 查询结果
    // and, on the next line, 共 3 条数据.
    const TClientDataSet* ds = DataSet();
    // Rows of a quick filter or a search are said to be that: never taken for all the data.
    const QString count =
        u"共 "_s + QString::number(ds && ds->Active() ? ds->RecordCount() : 0) + u" 条数据"_s;
    m_panelInfo->setText(m_activeCaption.isEmpty() ? count : m_activeCaption + u"\n"_s + count);
}

void TFrameBrowseBase::RefreshView() {
    // Rows loaded again without the grid's index (a list built anew) take the grid's order again,
    // not the server's: a row changed through 打开 stays in its place.
    if (TClientDataSet* ds = DataSet();
        ds && ds->Active() && ds->IndexName().isEmpty() && !m_grid->SortFields().isEmpty())
        m_grid->setSortFields(m_grid->SortFields());
    m_tree->Refresh();
    m_grid->Refresh();
    InnerSetButtonState();
    InnerShowRecordCount();
}

// Empty means there is no row to come back to: no open dataset, no rows, or a spec without
// KeyField. LocateKey accepts that value and does nothing.
QString TFrameBrowseBase::CurrentKey() const {
    const TClientDataSet* ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty() || m_spec.KeyField.isEmpty()) return {};
    return ds->FieldByName(m_spec.KeyField)->AsString();
}

void TFrameBrowseBase::LocateKey(const QString& Key) {
    if (Key.isEmpty() || !DataSet() || !DataSet()->Active()) return;
    DataSet()->Locate(m_spec.KeyField, Key);
}

// Refuses by raising, so a caller simply goes on when it returns. It reads m_module unchecked, so
// callers test that first.
void TFrameBrowseBase::CheckRight(const QString& Operation) {
    const TMainDataSetSpec& s = m_module->MainSpec();
    TDmGlobal& g = m_module->Global();
    switch (s.Rights) {
    case TModuleRights::Permission:
        g.DmErpPermission()->CheckPermission(m_spec.Caption, Operation, QString(), true);
        break;
    case TModuleRights::Administrators:
        if (!g.IsSa() && !g.IsAssistant()) throw EKvoError(u"没有管理员的权限"_s);
        break;
    case TModuleRights::Anyone:
        break;
    }
}

// ------------------------------------------------------------------------------- browsing

// ------------------------------------------------------------------------------- server-filtered lists

void TFrameBrowseBase::Query(const QString& Filter, const QString& LinkName) {
    // An empty link name means the keyword search is the query, so its text must stay in the box.
    if (!LinkName.isEmpty()) m_fastFilter->SetDefaultContent(QString());
    m_grid->hide();
    // Shows the grid again on every way out, also when InnerQuery throws.
    struct Finally {
        QWidget* grid;
        ~Finally() { grid->show(); }
    } finally{m_grid};
    {
        const THourGlass hourGlass;
        InnerQuery(Filter);
    }
    // Remembered only after the load succeeded, so a failed query leaves the previous one to be
    // repeated. QueryAgain passes these two members in by reference, which makes the assignments
    // harmless self-assignments.
    m_lastFilter = Filter;
    m_lastLink = LinkName;
    // The server chose the rows: the tree narrows nothing more (所有数据: the whole tree).
    m_tree->setDatasetFilter(QString());
    if (LinkName == u"LabelAllData" && m_tree->Root()) m_tree->setSelected(m_tree->Root());
    RefreshView();
    m_grid->AutoColWidth();
    // Comes after RefreshView because it sets the new caption and then writes the count once more
    // with it.
    ShowActiveQuery(LinkName);
}

void TFrameBrowseBase::QueryAgain() {
    if (m_spec.RefreshLastQuery)
        Query(m_lastFilter, m_lastLink);
    else
        QueryHome();
}

void TFrameBrowseBase::QueryLink(const QString& Name) {
    // Handled before the lookup, since 所有数据 has no entry in m_serverQueries; the call is virtual,
    // so an override runs here as on a click.
    if (Name == u"LabelAllData") return LabelAllDataClick();
    const auto it = m_serverQueries.find(Name);
    // An unknown name is a programming mistake, such as a HomeQuery that no AddServerQuery
    // registered, hence logic_error and not a message for the user.
    if (it == m_serverQueries.end()) throw std::logic_error("no server query of that name");
    Query(it->second(), Name);
}

// A page with ServerFiltered set must override this, or its first query throws.
void TFrameBrowseBase::InnerQuery(const QString&) {
    throw std::logic_error("a server-filtered list loads in its InnerQuery");
}

// Nothing returned means no change, and the caller then skips the reload. An empty string is
// different: data changed but there is no key to return to. A non-empty Key is not looked up here,
// because the dialog works on the row already current.
std::optional<QString> TFrameBrowseBase::InnerEdit(const QString& Key) {
    if (Key.isEmpty()) DataSet()->Append();
    if (!InnerExecEditDialog()) return std::nullopt;
    return CurrentKey();
}

// Works on the current row and ignores the key, which the caller took from that same row.
void TFrameBrowseBase::InnerDelete(const QString&) {
    DataSet()->Delete();
    m_module->Save(true);
}

// After an edit or a new row, whatever changed: the home query again, on the row edited.
void TFrameBrowseBase::EditServerRow(const QString& Key) {
    // The key must be located after the reload, which replaces the rows. A row outside the
    // repeated query's condition will not be among them.
    const std::optional<QString> shown = InnerEdit(Key);
    if (!shown) return;
    QueryAgain();
    LocateKey(*shown);
}

// ------------------------------------------------------------------------------- browsing

void TFrameBrowseBase::FastFilterExecute() {
    // The keywords go to the server as the search frame wrote them (values quoted).
    if (m_spec.ServerFiltered) return Query(m_fastFilter->Sql(), QString());
    // The chosen tree node is left as it is, unlike in LabelAllDataClick, which goes back to the
    // root.
    m_tree->setDatasetFilter(m_fastFilter->Sql());
    m_grid->Refresh();
    InnerSetButtonState();
    ShowActiveQuery(QString());
}

void TFrameBrowseBase::LabelAllDataClick() {
    if (m_spec.ServerFiltered) return Query(QString(), u"LabelAllData"_s);
    m_fastFilter->SetDefaultContent(QString());
    m_tree->setDatasetFilter(QString());
    // Every row: the whole tree too, not only the rows of the chosen node.
    if (m_tree->Root()) m_tree->setSelected(m_tree->Root());
    m_grid->Refresh();
    InnerSetButtonState();
    ShowActiveQuery(u"LabelAllData"_s);
}

void TFrameBrowseBase::SpeedButtonGroupClick() {
    // A false answer from the dialog leaves buttons and count untouched.
    if (!DataSet() || !TFormSetGroup::Choose(this, DataSet(), m_tree)) return;
    InnerSetButtonState();
    InnerShowRecordCount();
}

void TFrameBrowseBase::ToolButtonSortClick() {
    if (DataSet()) TFormSetSort::Choose(this, DataSet(), m_grid);
}

void TFrameBrowseBase::ToolButtonRefreshClick() {
    if (!m_module) return;
    // Read before the reload, which may leave another row current, and located again at the end.
    const QString key = CurrentKey();
    if (m_spec.ServerFiltered) {
        QueryAgain();
    } else {
        {
            const THourGlass hourGlass;
            InnerReload();
        }
        RefreshView();
    }
    LocateKey(key);
}

void TFrameBrowseBase::InnerReload() {
    m_module->Reload();
}

TClientDataSet* TFrameBrowseBase::InnerImportDataSet() {
    return DataSet();
}

void TFrameBrowseBase::FillSampleFile(const QString&) {}

// An empty list offers 新建, otherwise 打开. It goes through the button's click, which Qt ignores on a
// disabled button but not on a hidden one, hence the CommandVisible test.
void TFrameBrowseBase::SumDBGrid1DblClick() {
    const TClientDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    TBrowseCommand c = ds->IsEmpty() ? TBrowseCommand::New : TBrowseCommand::Open;
    if (CommandVisible(c)) Command(c)->click();
}

// Works before the page is opened too, through the global module if there is one.
void TFrameBrowseBase::SpeedButtonShowHelpClick() {
    if (m_module)
        m_module->Global().ShowHelpDoc(m_spec.Caption);
    else if (::DmGlobal)
        ::DmGlobal->ShowHelpDoc(m_spec.Caption);
}

// Runs each time the tab is shown and builds a new frame from the rows at that moment, so no stale
// figures remain.
void TFrameBrowseBase::PageControl1Change() {
    const TClientDataSet* ds = DataSet();
    if (!m_module || !ds || !ds->Active() || ds->IsEmpty()) throw EKvoError(u"没有明细数据可以统计"_s);
    auto* sheet = findChild<QWidget*>(u"TabSheet2"_s);
    // Held aside because m_dataSum is overwritten by the next statement. It is null on the first
    // showing, and deleting null does nothing.
    QPointer<TFrameCustomDataSum> before = m_dataSum;
    m_dataSum =
        TFrameCustomDataSum::Make(sheet, m_module->Global(), DataSet(), m_spec.Caption, m_spec.Statistics);
    // The frame before goes after the presets are in place: it keeps its definition as "上一次".
    delete before.data();
    sheet->layout()->addWidget(m_dataSum);
}

// ------------------------------------------------------------------------------- editing

void TFrameBrowseBase::ToolButtonOpenClick() {
    if (!m_module) return;
    if (m_spec.ServerFiltered) {
        if (const QString key = CurrentKey(); !key.isEmpty()) EditServerRow(key);
        return;
    }
    // Must be declared before the guard: locals are destroyed in reverse order, so the guard can
    // still read it. If the dialog throws, the key is still empty and no row is sought.
    QString key;
    struct Finally {
        TFrameBrowseBase* page;
        QString& key;
        ~Finally() { page->LocateKey(key); }
    } finally{this, key};
    const bool changed = InnerExecEditDialog();
    // Taken after the dialog, so a row just created is found by its new key, and before
    // RefreshView can move the current row.
    key = CurrentKey();
    if (changed) RefreshView();
}

// The dialog is deleted on return, on every path, so DataChanged is read while it still exists.
// The hourglass ends with the inner block, before the modal dialog waits for the user.
bool TFrameBrowseBase::InnerExecEditDialog() {
    std::unique_ptr<TFormEditBase> dialog;
    {
        const THourGlass hourGlass;
        dialog.reset(CreateEditDialog());
        if (!dialog) return false;
        dialog->Open(m_module);
    }
    ExecModal(*dialog);
    return dialog->DataChanged();
}

void TFrameBrowseBase::ToolButtonNewClick() {
    if (!m_module) return;
    // A new row of a list the server filters is the editor's own: the rows shown stay.
    if (m_spec.ServerFiltered) return EditServerRow(QString());
    // Clears search, filter and chosen node first, as any of them could leave the new row out of
    // view.
    LabelAllDataClick();
    InnerNewRecord();
}

void TFrameBrowseBase::InnerNewRecord() {
    // The appended row becomes the current one, which is the row 打开 then edits.
    DataSet()->Append();
    ToolButtonOpenClick();
}

// For a held list, say row 7 is deleted and row 8 becomes current. If the save succeeds, the guard
// refreshes and returns to 8. If it throws, the key is set back to 7 before the error travels on,
// and the guard then seeks 7.
void TFrameBrowseBase::ToolButtonDeleteClick() {
    TClientDataSet* ds = DataSet();
    if (!m_module || !ds || ds->IsEmpty()) return;
    if (!MessageBoxQuestion(DeleteQuestionOf())) return;
    // After the delete the row then current stays current; a refused delete stays on the row
    // refused, so the next 删除 aims at the same record.
    const QString deleted = CurrentKey();
    if (m_spec.ServerFiltered) {
        // A server-filtered list needs no reload when the delete fails: the view is redrawn on the
        // refused row and the error passes on.
        try {
            InnerDelete(deleted);
        } catch (...) {
            RefreshView();
            LocateKey(deleted);
            throw;
        }
        return QueryAgain();
    }
    QString key;
    struct Finally {
        TFrameBrowseBase* page;
        QString& key;
        ~Finally() {
            page->RefreshView();
            page->LocateKey(key);
        }
    } finally{this, key};
    // If this throws, the key is still empty, so the guard refreshes without seeking a row.
    ds->Delete();
    key = CurrentKey();
    try {
        m_module->Save(true);
    } catch (...) {
        key = deleted;
        throw;
    }
}

// With the key fields ProductBrand;ProductName, the caption 商品 and the values A and B, the line
// 商品：A B follows the question. Unknown fields and blank values are left out; if nothing remains,
// the bare question is returned.
QString TFrameBrowseBase::DeleteQuestionOf() const {
    const TClientDataSet* ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) return m_spec.DeleteQuestion;
    QStringList fields = m_spec.ImportKeyFields.split(u';', Qt::SkipEmptyParts);
    if (fields.isEmpty())
        for (int c = 0; c < m_grid->ColumnCount(); ++c)
            if (!m_grid->isColumnHidden(c) && m_grid->Columns(c) && m_grid->Columns(c)->Field()) {
                // The first visible column bound to a field stands in when the spec names no key
                // fields.
                fields << m_grid->Columns(c)->Field()->FieldName();
                break;
            }
    QStringList name;
    for (const QString& f : fields)
        if (const TField* field = ds->FindField(f.trimmed()))
            if (const QString text = field->DisplayText().trimmed(); !text.isEmpty()) name << text;
    if (name.isEmpty()) return m_spec.DeleteQuestion;
    return m_spec.DeleteQuestion + u"\n"_s + m_spec.Caption + u"："_s + name.join(u' ');
}

// ------------------------------------------------------------------------------- export and import

void TFrameBrowseBase::ToolButtonExportClick() {
    if (!m_module) return;
    // A refusal raises here, before anything is exported.
    if (m_spec.ExportAsksRight) CheckRight(u"导出"_s);
    m_module->Global().ExportData(m_grid, m_spec.Caption);
}

void TFrameBrowseBase::ToolButtonImportClick() {
    QToolButton* b = Command(TBrowseCommand::Import);
    // Opens 4 pixels in from the left and 4 below the button: for a height of 24, at (4, 28) in
    // its coordinates. popup returns at once, and the menu's actions do the work later.
    m_popupMenuImport->popup(b->mapToGlobal(QPoint(4, b->height() + 4)));
}

void TFrameBrowseBase::MenuImportXLSClick() {
    if (!m_module) return;
    // Clears the filters first, so InnerImportDataSet, evaluated in the call below, sees all the
    // rows and not a filtered part. On a server-filtered list this is a query of its own.
    LabelAllDataClick();
    CheckRight(u"编辑"_s);
    const bool done = m_module->Global().ImportData(
        InnerImportDataSet(), m_spec.ImportKeyFields,
        [this] { InnerCheckImportData(TFormImportData::Current()); }, [this] { InnerSaveImportData(); });
    if (!done) return;
    RefreshView();
    m_grid->AutoColWidth();
    // The view is refreshed a second time because the reload replaces the rows just shown.
    if (m_spec.ReloadAfterImport) {
        InnerReload();
        RefreshView();
    }
}

void TFrameBrowseBase::InnerCheckImportData(TFormImportData*) {}

void TFrameBrowseBase::InnerSaveImportData() {
    m_module->Save(true);
}

void TFrameBrowseBase::MenuDownloadXLSClick() {
    if (!m_module) return;
    const QString path = m_module->Global().DownloadSample(m_spec.SampleFile);
    // An empty path means there is no file to fill.
    if (!path.isEmpty()) FillSampleFile(path);
}

void TFrameBrowseBase::RefuseColumn(TFormImportData* Import, const QString& Title) {
    const int col = Import->FindCol(Title);
    if (col < 0) return;
    // Selects the offending column before raising, so the user sees which one is meant.
    Import->FocusCol(col);
    throw EKvoError(u"导入的数据中不能存在列："_s + Title);
}

void TFrameBrowseBase::RequireColumns(TFormImportData* Import, std::initializer_list<QString> Titles) {
    // Stops at the first title missing, in the order given, so the message names one column at a
    // time.
    for (const QString& t : Titles)
        if (Import->FindCol(t) < 0) throw EKvoError(u"导入的数据中欠缺列："_s + t);
}

void TFrameBrowseBase::CheckImportKeys(
    TFormImportData* Import, const std::function<QString(int Row)>& Key,
    const std::function<QString(const QString& Key)>& Existing,
    const std::function<QString(int EarlierRow, const QString& Key)>& Repeated, Qt::CaseSensitivity Case) {
    // Maps each key, folded if case is ignored, to the row that first held it. Row 0 is skipped:
    // with a RowCount of 4, rows 1 to 3 are checked.
    QHash<QString, int> seen;
    const int rows = Import->RowCount();
    for (int r = 1; r < rows; ++r) {
        const QString key = Key(r);
        if (key.isEmpty()) continue;
        // Existing gets the key as written, not folded, so ignoring case in that comparison is the
        // callback's own concern.
        if (const QString refusal = Existing(key); !refusal.isEmpty()) {
            Import->FocusRow(r);
            throw EKvoError(refusal);
        }
        // When case is ignored, Abc in row 2 and ABC in row 5 fold to the same text, so row 5 is
        // selected and Repeated is called with 2 and ABC.
        const QString folded = Case == Qt::CaseSensitive ? key : key.toCaseFolded();
        if (const auto it = seen.constFind(folded); it != seen.cend()) {
            Import->FocusRow(r);
            throw EKvoError(Repeated(*it, key));
        }
        seen.insert(folded, r);
    }
}

void TFrameBrowseBase::CheckImportNewNames(TFormImportData* Import, const QString& Title,
                                           const std::function<bool(const QString& Name)>& Exists) {
    RequireColumns(Import, {Title});
    // Cannot be negative here, because RequireColumns has already raised for a missing column.
    const int col = Import->FindCol(Title);
    // Trimming makes a cell of blanks an empty key, which is skipped, and lets a name with stray
    // spaces match the same name without them. Case still counts, by the default of
    // CheckImportKeys.
    CheckImportKeys(
        Import, [&](int row) { return Import->Cells(col, row).trimmed(); },
        [&](const QString& key) {
            return Exists(key) ? Title + u"不能重复，数据库中已存在相同的记录"_s : QString();
        },
        [&](int earlier, const QString&) {
            return Title + u"不能重复，与第"_s + QString::number(earlier) + u"行重复"_s;
        });
}
