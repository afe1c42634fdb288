/*
 * Edits one user's rights on one CRM module: four flags and three filters for the module, and a
 * browse and a modify flag for its columns. Open loads the stored rights and copies them into two
 * in-memory data sets, on which the check boxes, memos and grid work. The change state of these
 * sets decides through UpdateButtons which buttons are enabled. Saving posts pending edits, sends
 * both sets through the permission data modules and calls Open again, so that copies and read
 * versions are loaded afresh. Cancelling takes the copies back to the last load.
 */
#include "crm/FrameSetCrmPermission.h"

#include "core/DmGlobal.h"
#include "core/DmModules.h"
#include "core/DmModulesPermission.h"
#include "crm/FormCopyCrmPermission.h"
#include "crm/data/DmFields.h"
#include "crm/data/DmFieldsPermission.h"
#include "crm/data/DmRecords.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/QuietScope.h"
#include "platform/data/ReadVersion.h"
#include "platform/dbctrls/DBCheckBox.h"
#include "platform/soap/SoapService.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/Column.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/FormSetFilter.h"
#include "toolkit/SumDBGrid.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The index ties these arrays to the check boxes, notes, links, memos and error texts: 0 is
// browsing, 1 modifying, 2 deleting, 3 exporting. Exporting has no filter, so loops over the
// filters stop at 3. Reordering one array means reordering the others.
const QString ModuleFlags[4] = {u"CanBrowse"_s, u"CanModify"_s, u"CanDelete"_s, u"CanExport"_s};
const QString FilterFields[3] = {u"BrowseFilter"_s, u"ModifyFilter"_s, u"DeleteFilter"_s};

// A strip over a grid that keeps each of its links centred over the grid's column of a field,
// wherever the columns move or however wide they grow.
class TLinksOverColumns : public QWidget {
public:
    // Place maps the grid's viewport into the strip's parent, so that parent must be an ancestor
    // of the grid as well. The signals cover what shifts a column without resizing the strip: a
    // new width, a new order, a new header layout and horizontal scrolling.
    TLinksOverColumns(QWidget* Parent, TSumDBGrid* Grid) : QWidget(Parent), m_grid(Grid) {
        setObjectName(u"PanelSelectAll"_s);
        setFixedHeight(fontMetrics().height() + 6);
        QHeaderView* header = Grid->horizontalHeader();
        connect(header, &QHeaderView::sectionResized, this, [this] { Place(); });
        connect(header, &QHeaderView::sectionMoved, this, [this] { Place(); });
        connect(header, &QHeaderView::geometriesChanged, this, [this] { Place(); });
        connect(Grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { Place(); });
    }
    void Add(QLabel* Link, const QString& Field) { m_links.push_back({Link, Field}); }

protected:
    void resizeEvent(QResizeEvent* Event) override {
        QWidget::resizeEvent(Event);
        Place();
    }
    void showEvent(QShowEvent* Event) override {
        QWidget::showEvent(Event);
        Place();
    }

private:
    void Place() {
        for (const auto& [link, field] : m_links) {
            const TColumn* c = link ? m_grid->FindColumnByName(field) : nullptr;
            // A link whose column can't be found keeps its last place.
            if (!c || c->Index() < 0) continue;
            const int column = c->Index();
            const int width = link->sizeHint().width();
            // The link is centred in viewport coordinates, carried over to the parent and then
            // made relative to the strip. With a column at 200 that is 80 wide and a link 24 wide,
            // the offset is 200 + 28 = 228; with the viewport at 410 and the strip at 400 in the
            // parent, x becomes 410 + 228 - 400 = 238.
            const int x = m_grid->viewport()
                              ->mapTo(parentWidget(), QPoint(m_grid->columnViewportPosition(column) +
                                                                 (m_grid->columnWidth(column) - width) / 2,
                                                             0))
                              .x() -
                          this->x();
            link->setGeometry(x, 0, width, height());
        }
    }
    TSumDBGrid* m_grid;
    // A pointer turns null when its label is deleted, and Place then passes over the pair.
    std::vector<std::pair<QPointer<QLabel>, QString>> m_links;
};

// The caption is wrapped in an anchor because QLabel emits linkActivated for anchors, not for
// plain text. The "#" target has no use of its own and is dropped before Click runs.
QLabel* MakeLink(QWidget* Parent, const QString& Name, const QString& Caption, const QObject* Context,
                 std::function<void()> Click) {
    QLabel* l = MakeLabel(Parent, u"<a href=\"#\">"_s + Caption + u"</a>"_s, Name);
    l->setTextFormat(Qt::RichText);
    ConnectGuarded(l, &QLabel::linkActivated, Context, [Click](const QString&) { Click(); });
    return l;
}

} // namespace

TFrameSetCrmPermission::TFrameSetCrmPermission(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    m_dmRecords = new TDmRecords(this);
    m_dmModulesPermission = new TDmModulesPermission(this);
    m_dmFieldsPermission = new TDmFieldsPermission(this);

    m_cdsTempModulePermission = DeclareDataSet(this, u"CdsTempModulePermission"_s,
                                               {{u"CanBrowse", u"允许查看数据", ftBoolean},
                                                {u"CanModify", u"允许编辑数据", ftBoolean},
                                                {u"CanDelete", u"允许删除数据", ftBoolean},
                                                {u"CanExport", u"允许打印及导出数据", ftBoolean},
                                                {u"BrowseFilter", u"", ftWideString, 1000},
                                                {u"ModifyFilter", u"", ftWideString, 1000},
                                                {u"DeleteFilter", u"", ftWideString, 1000}});
    // CreateDataSet makes the set active though empty; LoadRights can't empty it or append to it
    // before that.
    m_cdsTempModulePermission->CreateDataSet();
    m_cdsTempFieldsPermission = DeclareDataSet(this, u"CdsTempFieldsPermission"_s,
                                               {{u"FieldName", u"", ftWideString, 50, fsHidden},
                                                {u"DisplayLabel", u"列名", ftWideString, 50},
                                                {u"CanBrowse", u"查看", ftBoolean},
                                                {u"CanModify", u"编辑", ftBoolean}});
    m_cdsTempFieldsPermission->CreateDataSet();
    m_dsTempModulePermission = new TDataSource(this);
    m_dsTempModulePermission->setObjectName(u"DsTempModulePermission"_s);
    m_dsTempModulePermission->setDataSet(m_cdsTempModulePermission);
    m_dsTempFieldsPermission = new TDataSource(this);
    m_dsTempFieldsPermission->setObjectName(u"DsTempFieldsPermission"_s);
    m_dsTempFieldsPermission->setDataSet(m_cdsTempFieldsPermission);
    for (TDataSource* ds : {m_dsTempModulePermission, m_dsTempFieldsPermission}) {
        // UpdateButtons uses the tool buttons, which are made further down, so nothing between
        // here and there may change the state or data of these sets.
        connect(ds, &TDataSource::stateChanged, this, [this] { UpdateButtons(); });
        connect(ds, &TDataSource::dataChanged, this, [this] { UpdateButtons(); });
        connect(ds, &TDataSource::recordChanged, this, [this] { UpdateButtons(); });
    }

    auto* layout = new QVBoxLayout(this);
    m_labelModuleName = MakeLabel(this, QString(), u"LabelModuleName"_s);
    QFont big = m_labelModuleName->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    m_labelModuleName->setFont(big);
    m_labelModuleName->setStyleSheet(u"color: rgb(255, 0, 0);"_s);
    m_labelModuleName->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_labelModuleName);

    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(u"ToolBar1"_s);
    auto tool = [&](const QString& name, const QString& caption, std::function<void()> click) {
        QToolButton* b = MakeToolButton(toolBar, name, caption, this, std::move(click));
        toolBar->addWidget(b);
        return b;
    };
    m_toolButtonSelectAll = tool(u"ToolButtonSelectAll"_s, u"全选"_s, [this] { ToolButtonSelectAllClick(); });
    m_toolButtonClear = tool(u"ToolButtonClear"_s, u"清除"_s, [this] { ToolButtonClearClick(); });
    toolBar->addSeparator();
    m_toolButtonSave = tool(u"ToolButtonSave"_s, u"保存"_s, [this] { ToolButtonSaveClick(); });
    m_toolButtonCancel = tool(u"ToolButtonCancel"_s, u"取消"_s, [this] { ToolButtonCancelClick(); });
    toolBar->addSeparator();
    m_toolButtonCopy = tool(u"ToolButtonCopy"_s, u"复制权限"_s, [this] { ToolButtonCopyClick(); });
    layout->addWidget(toolBar);

    auto* grid = new QGridLayout;
    static const char16_t* boxNames[4] = {u"DBCheckBoxBrowse", u"DBCheckBoxModify", u"DBCheckBoxDelete",
                                          u"DBCheckBoxExport"};
    static const char16_t* notes[3] = {u"限制只有符合条件的数据才能被用户查看。",
                                       u"限制只有符合条件的数据才能被用户编辑。",
                                       u"限制只有符合条件的数据才能被用户删除。"};
    static const char16_t* filterNames[3] = {u"Browse", u"Modify", u"Delete"};
    int row = 0;
    for (int i = 0; i < 4; ++i) {
        auto* box = MakeNamed<TDBCheckBox>(this, QString::fromUtf16(boxNames[i]));
        // The caption comes from the field's declared label, so a new wording belongs in the field
        // list above.
        box->setText(m_cdsTempModulePermission->FieldByName(ModuleFlags[i])->DisplayLabel());
        box->setDataSource(m_dsTempModulePermission);
        box->setDataField(ModuleFlags[i]);
        m_checkBoxes[i] = box;
        // The first three rights take three grid rows each (box, note with link, memo): rows 0-2,
        // 3-5 and 6-8. Exporting has just its box in row 9, which leaves row 10 to take the spare
        // height below.
        grid->addWidget(box, row++, 0, 1, 2);
        // clicked fires for the user's clicks and not for setChecked, so showing loaded rights in
        // the box doesn't overwrite the columns' own flags.
        if (i == 0)
            ConnectGuarded(box, &QCheckBox::clicked, this, [this](bool on) { CheckBoxBrowseClick(on); });
        if (i == 1)
            ConnectGuarded(box, &QCheckBox::clicked, this, [this](bool on) { CheckBoxModifyClick(on); });
        if (i > 2) continue;
        const QString part = QString::fromUtf16(filterNames[i]);
        m_filterNotes[i] = MakeLabel(this, QString::fromUtf16(notes[i]), u"LabelNote"_s + part);
        m_filterLinks[i] = MakeLink(this, u"LabelChange"_s + part + u"Filter"_s, u"更改..."_s, this,
                                    [this, i] { ChangeFilterClick(i); });
        m_filterMemos[i] = MakeNamed<QPlainTextEdit>(this, u"Memo"_s + part + u"Filter"_s);
        m_filterMemos[i]->setReadOnly(true);
        m_filterMemos[i]->setMaximumHeight(m_filterMemos[i]->fontMetrics().height() * 3 + 8);
        grid->addWidget(m_filterNotes[i], row, 0);
        grid->addWidget(m_filterLinks[i], row++, 1, Qt::AlignRight);
        grid->addWidget(m_filterMemos[i], row++, 0, 1, 2);
    }
    grid->setRowStretch(row, 1);

    m_grid = MakeNamed<TSumDBGrid>(this, u"DBGridFields"_s);
    m_grid->setDataSource(m_dsTempFieldsPermission);
    m_grid->AddColumn(u"DisplayLabel"_s)->setReadOnly(true);
    m_grid->AddColumn(u"CanBrowse"_s);
    m_grid->AddColumn(u"CanModify"_s);
    // Each "全选" over the column it selects.
    auto* links = new TLinksOverColumns(this, m_grid);
    m_labelSelectAllBrowse =
        MakeLink(links, u"LabelSelectAllBrowse"_s, u"全选"_s, this, [this] { LabelSelectAllBrowseClick(); });
    m_labelSelectAllModify =
        MakeLink(links, u"LabelSelectAllModify"_s, u"全选"_s, this, [this] { LabelSelectAllModifyClick(); });
    links->Add(m_labelSelectAllBrowse, u"CanBrowse"_s);
    links->Add(m_labelSelectAllModify, u"CanModify"_s);
    // The module's rights beside its columns' rights, the columns' grid as tall as the page.
    auto* columns = new QVBoxLayout;
    columns->setSpacing(0);
    columns->addWidget(links);
    columns->addWidget(m_grid, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(grid, 1);
    body->addLayout(columns, 1);
    layout->addLayout(body, 1);
    // The sets are empty and no module is named yet, so Save, Cancel and Copy start disabled.
    UpdateButtons();
}

TFrameSetCrmPermission::~TFrameSetCrmPermission() {
    // The controls go after the data sets (children die in creation order): let go of them first.
    m_dsTempModulePermission->setDataSet(nullptr);
    m_dsTempFieldsPermission->setDataSet(nullptr);
}

// The order matters: the records module must know the module before its type is read, and the
// records' fields and both permission modules must be loaded before LoadRights combines them. It
// is also the way to reload after saving, and unsaved changes in the working copies are lost.
void TFrameSetCrmPermission::Open(const QString& UserName, const QString& ModuleName) {
    m_userName = UserName;
    m_moduleName = ModuleName;
    m_labelModuleName->setText(ModuleName);
    m_dmRecords->Open(ModuleName);
    AdjustToModuleType();
    // The condition matches no row: the fields alone are needed, as the list of columns and as the
    // base of the filter dialogs.
    m_dmRecords->GetData(u"1=0"_s);
    m_dmModulesPermission->Open(UserName);
    m_dmFieldsPermission->Open(UserName, ModuleName);
    // Taken from the rights as loaded, before anything is edited; ToolButtonSaveClick puts it in
    // scope around the write of the columns' rights.
    m_fieldRightsVersion = kvo::DataSetVersion(*m_dmFieldsPermission->CdsFieldsPermission(),
                                               {u"FieldName"_s, u"CanBrowse"_s, u"CanModify"_s});
    LoadRights();
    UpdateButtons();
}

// Modules of type "T" show the whole editor. For others the modify and delete boxes with their
// filters, the CanModify column and its link are hidden, which leaves browsing and exporting. Both
// branches go through setVisible, so a later Open of a "T" module brings the controls back.
void TFrameSetCrmPermission::AdjustToModuleType() {
    const bool table = m_dmRecords->ModuleType() == u"T";
    for (QWidget* w : {static_cast<QWidget*>(m_checkBoxes[1]), static_cast<QWidget*>(m_checkBoxes[2]),
                       static_cast<QWidget*>(m_labelSelectAllModify)})
        w->setVisible(table);
    for (int i = 1; i < 3; ++i) {
        m_filterNotes[i]->setVisible(table);
        m_filterMemos[i]->setVisible(table);
        m_filterLinks[i]->setVisible(table);
    }
    m_grid->FindColumnByName(u"CanModify"_s)->setVisible(table);
}

// Fills both working copies from the data opened before. Rights start as false and filters as
// empty, and stored values are laid over them, so a module or column without a stored row counts
// as not granted.
void TFrameSetCrmPermission::LoadRights() {
    TClientDataSet* module = m_cdsTempModulePermission;
    module->EmptyDataSet();
    // The set holds exactly this one record, which the check boxes and ShowFilters read as the
    // current one.
    module->Append();
    for (const QString& f : ModuleFlags)
        module->FieldByName(f)->setAsBoolean(false);
    for (const QString& f : FilterFields)
        module->FieldByName(f)->setAsString(QString());
    const QString table = OwningGlobal(this)->DmModules()->GetTableName(m_moduleName);
    TClientDataSet stored;
    // Stands for "no stored row" until one is found, so that the version of a module opened
    // earlier isn't carried into this one's save.
    m_moduleRightsVersion = kvo::RowsVersion({});
    if (m_dmModulesPermission->CdsModulesPermission()->Active()) {
        // The clone has a cursor of its own, so Locate doesn't move the permission module's
        // current row.
        stored.CloneCursor(m_dmModulesPermission->CdsModulesPermission(), true);
        // Stored rights are looked up by table name, not by module name; without a table name the
        // defaults stay.
        if (!table.isEmpty() && stored.Locate(u"TableName"_s, table)) {
            m_moduleRightsVersion = kvo::CurrentRowVersion(
                stored, QStringList(std::begin(ModuleFlags), std::end(ModuleFlags)) +
                            QStringList(std::begin(FilterFields), std::end(FilterFields)));
            for (const QString& f : ModuleFlags)
                module->FieldByName(f)->setAsBoolean(stored.FieldByName(f)->AsBoolean());
            for (const QString& f : FilterFields)
                module->FieldByName(f)->setAsString(stored.FieldByName(f)->AsString());
        }
    }
    module->Post();
    // Makes the loaded values the baseline: ChangeCount drops to 0, so Editing reports no change,
    // and CancelUpdates later comes back to this point.
    module->MergeChangeLog();
    // Comes after the merge on purpose: a filter that ShowFilters has to drop then counts as a
    // change, which enables Save.
    ShowFilters();

    TClientDataSet* columns = m_cdsTempFieldsPermission;
    {
        // The many appends and edits below run under the quiet scope; the grid is refreshed once
        // after it ends.
        TQuietScope quiet(columns, m_dsTempFieldsPermission);
        columns->EmptyDataSet();
        auto append = [&](const QString& label, const QString& name) {
            columns->Append();
            columns->FieldByName(u"DisplayLabel"_s)->setAsString(label);
            columns->FieldByName(u"FieldName"_s)->setAsString(name);
            columns->FieldByName(u"CanBrowse"_s)->setAsBoolean(false);
            columns->FieldByName(u"CanModify"_s)->setAsBoolean(false);
            columns->Post();
        };
        TClientDataSet definitions;
        definitions.CloneCursor(m_dmRecords->DmFields()->CdsFields(), true);
        for (TField* f : *m_dmRecords->CdsRecords()->Fields()) {
            if (TDmRecords::IsServerColumn(f->FieldName())) continue;
            // The definition is matched by label, not by field name. A field without a definition
            // is still listed; one of the type named here is left out.
            if (definitions.Locate(u"DisplayLabel"_s, f->DisplayLabel()) &&
                definitions.FieldByName(u"DataType"_s)->AsString() == u"模板类型")
                continue;
            append(f->DisplayLabel(), f->FieldName());
        }
        if (m_dmRecords->ModuleType() == u"T") {
            // Pictures and attachments are kept apart from the records, yet have rights of their own.
            for (definitions.First(); !definitions.Eof(); definitions.Next()) {
                const QString type = definitions.FieldByName(u"DataType"_s)->AsString();
                const QString name = definitions.FieldByName(u"FieldName"_s)->AsString();
                // FindField keeps out a picture or attachment column that the records do contain,
                // as the loop above has dealt with it and it would be listed twice.
                if ((type == u"图片类型" || type == u"附件类型") &&
                    !m_dmRecords->CdsRecords()->FindField(name))
                    append(definitions.FieldByName(u"DisplayLabel"_s)->AsString(), name);
            }
        }
        TClientDataSet* rights = m_dmFieldsPermission->CdsFieldsPermission();
        if (rights->Active()) {
            TClientDataSet right;
            right.CloneCursor(rights, true);
            for (columns->First(); !columns->Eof(); columns->Next()) {
                // A column with no stored right keeps the two false flags it was appended with.
                if (!right.Locate(u"FieldName"_s, columns->FieldByName(u"FieldName"_s)->AsString())) continue;
                columns->Edit();
                columns->FieldByName(u"CanBrowse"_s)
                    ->setAsBoolean(right.FieldByName(u"CanBrowse"_s)->AsBoolean());
                columns->FieldByName(u"CanModify"_s)
                    ->setAsBoolean(right.FieldByName(u"CanModify"_s)->AsBoolean());
                columns->Post();
            }
        }
        // As with the module's record, loading must not count as a change.
        columns->MergeChangeLog();
        columns->First();
    }
    m_grid->Refresh();
}

// The memos aren't bound to data, so this has to run whenever a filter field changes. Each stored
// filter goes through a filter dialog that is never shown, just to check it and get its readable
// text from CNFilter. The field keeps the raw filter, the memo the readable one.
void TFrameSetCrmPermission::ShowFilters() {
    static const char16_t* errors[3] = {u"查看条件错误, 请重新设置查看条件。",
                                        u"编辑条件错误, 请重新设置编辑条件。",
                                        u"删除条件错误, 请重新设置删除条件。"};
    for (int i = 0; i < 3; ++i) {
        TField* field = m_cdsTempModulePermission->FieldByName(FilterFields[i]);
        const QString text = field->AsString();
        TFormSetFilter dialog(this);
        dialog.SetDataset(m_dmRecords->CdsRecords());
        try {
            dialog.SetFilter(text);
            m_filterMemos[i]->setPlainText(dialog.CNFilter());
        } catch (const EKvoError& e) {
            ShowMessage(QString::fromUtf16(errors[i]) + e.message());
            // Dropped from the editor, so that saving stores the empty filter.
            m_cdsTempModulePermission->Edit();
            field->setAsString(QString());
            m_cdsTempModulePermission->Post();
            m_filterMemos[i]->setPlainText(QString());
        }
    }
}

// Both tests are needed: the state shows an edit still open, while ChangeCount shows edits already
// posted, such as those SetEveryColumn makes row by row.
bool TFrameSetCrmPermission::Editing() const {
    for (TClientDataSet* cds : {m_cdsTempModulePermission, m_cdsTempFieldsPermission})
        if (cds->State() == dsEdit || cds->State() == dsInsert || cds->ChangeCount() > 0) return true;
    return false;
}

void TFrameSetCrmPermission::UpdateButtons() {
    const bool editing = Editing();
    m_toolButtonSave->setEnabled(editing);
    m_toolButtonCancel->setEnabled(editing);
    // Copying hands over the working copies, so it waits until they hold no unsaved change.
    m_toolButtonCopy->setEnabled(!editing && !m_moduleName.isEmpty());
}

// Leaves the record in edit state, so several flags can be set in a row; PostBoth or Cancel ends
// the edit later.
void TFrameSetCrmPermission::SetModuleFlag(const QString& FieldName, bool Value) {
    TClientDataSet* module = m_cdsTempModulePermission;
    if (module->State() != dsEdit) module->Edit();
    module->FieldByName(FieldName)->setAsBoolean(Value);
}

// Posts row by row with the controls kept quiet and the position kept, hence the explicit refresh
// of grid and buttons at the end. The module's own flag isn't touched; callers set it themselves.
void TFrameSetCrmPermission::SetEveryColumn(const QString& FieldName, bool Value) {
    TClientDataSet* columns = m_cdsTempFieldsPermission;
    {
        TQuietScope quiet(columns, m_dsTempFieldsPermission, qsKeepPosition);
        for (columns->First(); !columns->Eof(); columns->Next()) {
            columns->Edit();
            columns->FieldByName(FieldName)->setAsBoolean(Value);
            columns->Post();
        }
    }
    m_grid->Refresh();
    UpdateButtons();
}

void TFrameSetCrmPermission::CheckBoxBrowseClick(bool) {
    // The value comes from the data set, not from the signal's argument, so this relies on the box
    // having written its field before the handler runs.
    SetEveryColumn(u"CanBrowse"_s, m_cdsTempModulePermission->FieldByName(u"CanBrowse"_s)->AsBoolean());
}

void TFrameSetCrmPermission::CheckBoxModifyClick(bool) {
    SetEveryColumn(u"CanModify"_s, m_cdsTempModulePermission->FieldByName(u"CanModify"_s)->AsBoolean());
}

// Works as a switch steered by the first column: if its flag is off, the whole grid is turned on,
// otherwise off. With flags on, off, off the first click clears them and the second sets all
// three. Turning on also grants the module's browse flag; turning off leaves that flag as it is.
void TFrameSetCrmPermission::LabelSelectAllBrowseClick() {
    TClientDataSet* columns = m_cdsTempFieldsPermission;
    if (columns->IsEmpty()) return;
    TClientDataSet first;
    // Reading the first row through a clone leaves the grid's current row alone.
    first.CloneCursor(columns, true);
    first.First();
    const bool on = !first.FieldByName(u"CanBrowse"_s)->AsBoolean();
    SetEveryColumn(u"CanBrowse"_s, on);
    if (on) SetModuleFlag(u"CanBrowse"_s, true);
    UpdateButtons();
}

// The same switch for modifying. Turning on raises the module's browse flag along with its modify
// flag, but the CanBrowse flags of the columns stay unchanged.
void TFrameSetCrmPermission::LabelSelectAllModifyClick() {
    TClientDataSet* columns = m_cdsTempFieldsPermission;
    if (columns->IsEmpty()) return;
    TClientDataSet first;
    first.CloneCursor(columns, true);
    first.First();
    const bool on = !first.FieldByName(u"CanModify"_s)->AsBoolean();
    SetEveryColumn(u"CanModify"_s, on);
    if (on) {
        SetModuleFlag(u"CanBrowse"_s, true);
        SetModuleFlag(u"CanModify"_s, true);
    }
    UpdateButtons();
}

// The module's flags go first, so that the button update at the end of SetEveryColumn sees those
// changes too. Filters are left alone, here and in ToolButtonClearClick.
void TFrameSetCrmPermission::ToolButtonSelectAllClick() {
    for (const QString& f : ModuleFlags)
        SetModuleFlag(f, true);
    SetEveryColumn(u"CanBrowse"_s, true);
    SetEveryColumn(u"CanModify"_s, true);
}

void TFrameSetCrmPermission::ToolButtonClearClick() {
    for (const QString& f : ModuleFlags)
        SetModuleFlag(f, false);
    SetEveryColumn(u"CanBrowse"_s, false);
    SetEveryColumn(u"CanModify"_s, false);
}

void TFrameSetCrmPermission::ChangeFilterClick(int Which) {
    TField* field = m_cdsTempModulePermission->FieldByName(FilterFields[Which]);
    TFormSetFilter dialog(this);
    dialog.SetDataset(m_dmRecords->CdsRecords());
    // The filter can be taken as readable here, because ShowFilters has already emptied those the
    // dialog refused.
    dialog.SetFilter(field->AsString());
    if (ExecModal(dialog) != QDialog::Accepted) return;
    if (m_cdsTempModulePermission->State() != dsEdit) m_cdsTempModulePermission->Edit();
    // Stores the raw filter; ShowFilters then rewrites the memo from it. Unless ShowFilters drops
    // a filter, the record stays in edit state until saving or cancelling.
    field->setAsString(dialog.Filter());
    ShowFilters();
    UpdateButtons();
}

// Sends a Tab key to the focused control of this frame, or to the frame itself if the focus is
// elsewhere, so that a control can finish its input as the focus moves on. postEvent merely queues
// the key; processEvents delivers it before the caller goes on.
void TFrameSetCrmPermission::PostTabAndProcess() {
    QWidget* focused = QApplication::focusWidget();
    QWidget* target = focused && isAncestorOf(focused) ? focused : this;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
    QCoreApplication::processEvents();
}

// Data sets in browse state are passed over, since Post needs an open edit or insert.
void TFrameSetCrmPermission::PostBoth() {
    for (TClientDataSet* cds : {m_cdsTempModulePermission, m_cdsTempFieldsPermission})
        if (cds->State() == dsEdit || cds->State() == dsInsert) cds->Post();
}

// Input still in a control must reach the data sets, and open edits must be posted, before Data()
// is taken. An exception in either write skips the reload, so the edits stay in the working
// copies.
void TFrameSetCrmPermission::ToolButtonSaveClick() {
    PostTabAndProcess();
    PostBoth();
    {
        // Each write gets a scope of its own, as module and column rights have separate versions;
        // the braces end the first before the second begins.
        const kvo::soap::ReadVersionScope read(m_moduleRightsVersion);
        m_dmModulesPermission->SetModulesPermission(m_userName, m_moduleName,
                                                    m_cdsTempModulePermission->Data());
    }
    {
        const kvo::soap::ReadVersionScope read(m_fieldRightsVersion);
        m_dmFieldsPermission->SetFieldsPermission(m_userName, m_moduleName,
                                                  m_cdsTempFieldsPermission->Data());
    }
    // Reads the rights back, which renews both versions for the next save and resets the change
    // counts.
    Open(m_userName, m_moduleName);
}

// The Tab comes first here too, so that unfinished input lands in the data sets before they are
// reset and not afterwards.
void TFrameSetCrmPermission::ToolButtonCancelClick() {
    PostTabAndProcess();
    for (TClientDataSet* cds : {m_cdsTempModulePermission, m_cdsTempFieldsPermission}) {
        if (cds->State() == dsEdit || cds->State() == dsInsert) cds->Cancel();
        // Cancel drops just the open edit; this undoes the posted ones back to the last
        // MergeChangeLog.
        cds->CancelUpdates();
    }
    // Brings the memos back in line with the restored filter fields.
    ShowFilters();
    m_grid->Refresh();
    UpdateButtons();
}

// The dialog receives the user, the module and the data of both working copies. UpdateButtons
// enables this button for an opened module without pending changes, so what is copied is what was
// loaded.
void TFrameSetCrmPermission::ToolButtonCopyClick() {
    TFormCopyCrmPermission dialog(this);
    dialog.SetUserName(m_userName);
    dialog.SetModuleName(m_moduleName);
    dialog.SetModulesPermissionData(m_cdsTempModulePermission->Data());
    dialog.SetFieldsPermissionData(m_cdsTempFieldsPermission->Data());
    ExecModal(dialog);
}
