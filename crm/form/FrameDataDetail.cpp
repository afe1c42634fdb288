/*
 * Shows a module's records in the browse page of TFrameBrowseBase and adds queries, bulk changes,
 * import checks and named shortcuts. DetailSpec turns the module's columns and the user's stored
 * choices into the base's declaration, and the constructor then adjusts the tools. The query
 * links, the search and the shortcuts load through QueryData, which asks the server anew and puts
 * the sort and column order back. Bulk changes work on the local rows first and then send them
 * with SetData. A module whose type is not T is a report: it has no editing, and its calculated
 * columns are filled here after each load.
 */
#include "crm/form/FrameDataDetail.h"

#include "core/DmGlobal.h"
#include "core/DmModulesPermission.h"
#include "crm/data/DmFields.h"
#include "crm/data/DmRecords.h"
#include "crm/form/FormEditData.h"
#include "crm/form/FormSetReCalculateField.h"
#include "crm/form/FormSetVisibleFields.h"
#include "crm/form/FrameDataPreview.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FormImportData.h"
#include "toolkit/FormSetReplace.h"
#include "toolkit/FormSetShortCut.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/PersonalSettings.h"
#include "toolkit/SumDBGrid.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// A stored value is found by one of these names and the module's name. A shortcut's content adds a
// dot and the shortcut's own name to the module.
const QString SortFieldsApp = u"SortFields"_s;
const QString HideFieldsApp = u"HideFields"_s;
const QString DataPreviewApp = u"DataPreview"_s;
const QString QueryShortcutApp = u"QueryShortcut"_s;

bool IsReport(const TDmRecords* Records) {
    // An empty type counts as a report too, so the module has to be open before this is asked.
    return Records->ModuleType() != u"T";
}

// The page's declaration from the module and the user's stored choices: the columns not hidden,
// the stored sort (newest first by default; a report by its first column), the columns summed.
TBrowseSpec DetailSpec(TDmRecords* Records) {
    const TPersonalStore store = personal_settings::ErpStore(Records->Global());
    const QString module = Records->ModuleName();
    // A report's rows have no id of their own.
    TBrowseSpec spec{
        .Caption = module, .SourceName = u"DsRecord"_s, .KeyField = IsReport(Records) ? QString() : u"Id"_s};
    // A comma list of field names: "Phone,Fax" takes these two columns away, in whatever case they
    // are written. Skipping empty parts makes an empty setting hide nothing.
    const QStringList hidden = store.GetPersonal(HideFieldsApp, module).split(u',', Qt::SkipEmptyParts);
    TClientDataSet* cds = Records->CdsRecords();
    for (int i = 0; i < cds->FieldCount(); ++i) {
        const TField* f = (*cds->Fields())[i];
        if (f->Visible() && !hidden.contains(f->FieldName(), Qt::CaseInsensitive))
            spec.Columns << f->FieldName();
    }
    // A setting of blanks counts as none and gets the default. A report without columns keeps an
    // empty sort, as it has no first field to take.
    spec.SortFields = store.GetPersonal(SortFieldsApp, module).trimmed();
    if (spec.SortFields.isEmpty()) {
        if (!IsReport(Records))
            spec.SortFields = u"AppendTime desc"_s;
        else if (cds->FieldCount() > 0)
            spec.SortFields = (*cds->Fields())[0]->FieldName() + u" asc"_s;
    }
    QStringList sums;
    if (!IsReport(Records)) {
        TClientDataSet rows;
        // Walks a clone, so the current row of the shared column definitions does not move.
        rows.CloneCursor(Records->DmFields()->CdsFields(), true);
        // A column marked for summing is left out when the records have no field of that name.
        for (rows.First(); !rows.Eof(); rows.Next())
            if (rows.FieldByName(u"IsSum"_s)->AsBoolean() &&
                cds->FindField(rows.FieldByName(u"FieldName"_s)->AsString()))
                sums << rows.FieldByName(u"FieldName"_s)->AsString();
    } else {
        // A report's IsSum marks are not consulted: each column of one of these five numeric types
        // is summed, even one the user has hidden.
        for (int i = 0; i < cds->FieldCount(); ++i) {
            const TFieldType t = (*cds->Fields())[i]->DataType();
            if (t == ftInteger || t == ftFloat || t == ftCurrency || t == ftBCD || t == ftLargeint)
                sums << (*cds->Fields())[i]->FieldName();
        }
    }
    spec.SumFields = sums.join(u';');
    return spec;
}

} // namespace

// DetailSpec runs before the base is built, so Records must already be open with its columns
// loaded.
TFrameDataDetail::TFrameDataDetail(QWidget* Owner, TDmRecords* Records)
    : TFrameBrowseBase(Owner, DetailSpec(Records)), m_dmRecords(Records) {
    // The browser above shows the module's title and description.
    if (auto* title = findChild<QWidget*>(u"PanelTitle"_s)) title->hide();
    if (auto* discribe = findChild<QWidget*>(u"LabelDiscribe"_s)) discribe->hide();
    if (auto* pages = findChild<QTabWidget*>(u"PageControl1"_s)) pages->tabBar()->hide();
    // Its search asks the server: on Enter, not per key.
    FastFilter()->SetSearchAsYouType(false);
    const bool report = IsReport(Records);
    if (!report) {
        AddQueryLink(u"LabelToday"_s, u"今天修改"_s, [this] { QueryModifiedSince(0); });
        AddQueryLink(u"Label7Days"_s, u"7天内修改"_s, [this] { QueryModifiedSince(7); });
        AddQueryLink(u"Label30Days"_s, u"30天内修改"_s, [this] { QueryModifiedSince(30); });
    }
    AddToolButton(u"ToolButtonVisibleFields"_s, u"显示列"_s, [this] { ToolButtonVisibleFieldsClick(); });
    // For a report this button and the next two are made but hidden, and their handlers return at
    // once for a report as well, in case they are called another way.
    AddToolButton(
        u"ToolButtonReplace"_s, u"替换"_s, [this] { ToolButtonReplaceClick(); }, true)
        ->setVisible(!report);
    AddToolButton(
        u"ToolButtonEmpty"_s, u"清空"_s, [this] { ToolButtonEmptyClick(); }, true)
        ->setVisible(!report);
    AddToolButton(
        u"ToolButtonReCalc"_s, u"公式重算"_s, [this] { ToolButtonReCalcClick(); }, true)
        ->setVisible(!report);
    AddToolButton(u"ToolButtonPreview"_s, u"预览"_s, [this] { ToolButtonPreviewClick(); });
    for (TBrowseCommand c :
         {TBrowseCommand::New, TBrowseCommand::Open, TBrowseCommand::Delete, TBrowseCommand::Import})
        SetCommandVisible(c, !report);
    // A report's calculated columns are the client's to compute.
    if (report) Records->FillReportCalcFields(false);
    // Calculated columns that need no row order are filled before this. Those that read a
    // neighbouring row wait for FillOrderDependent, when the grid has its sort.
    OpenOn(Records);
    FillOrderDependent();
    // The shortcuts' buttons at the right of the query strip.
    if (auto* strip = findChild<QFrame*>(u"PanelQuery"_s)) {
        for (const auto& [name, hint, click] :
             {std::tuple{u"SpeedButtonNewShortcut"_s, u"添加查询快捷"_s,
                         &TFrameDataDetail::SpeedButtonNewShortcutClick},
              std::tuple{u"SpeedButtonDeleteShortcut"_s, u"删除查询快捷"_s,
                         &TFrameDataDetail::SpeedButtonDeleteShortcutClick}}) {
            auto* button = new QToolButton(strip);
            // The name matters later: SpeedButtonDeleteShortcutClick finds its button by it to
            // place the menu.
            button->setObjectName(name);
            button->setText(name.endsWith(u"NewShortcut") ? u"+"_s : u"-"_s);
            button->setToolTip(hint);
            // The method pointer is copied into the handler, since the loop's own variable is gone
            // by the time of a click.
            ConnectGuarded(button, &QToolButton::clicked, this, [this, click = click] { (this->*click)(); });
            strip->layout()->addWidget(button);
        }
    }
    m_popupMenuDeleteShortCut = new QMenu(this);
    m_popupMenuDeleteShortCut->setObjectName(u"PopupMenuDeleteShortCut"_s);
    BuildShortcutLabels();
    const QString preview =
        personal_settings::ErpStore(Records->Global()).GetPersonal(DataPreviewApp, Records->ModuleName());
    // The preview is still closed here, so one call of the toggle opens it. SaveLayout stored the
    // word compared.
    if (preview.compare(u"True"_s, Qt::CaseInsensitive) == 0) ToolButtonPreviewClick();
}

TFrameDataDetail::~TFrameDataDetail() {
    try {
        // Saved in this destructor because the grid and the records are still there; the browser
        // deletes this page before its records go.
        SaveLayout();
    } catch (...) {
        // The page closes whatever the server says; the order is simply not kept this time.
    }
}

void TFrameDataDetail::SaveLayout() {
    const TPersonalStore store = personal_settings::ErpStore(m_dmRecords->Global());
    store.SetPersonal(SortFieldsApp, m_dmRecords->ModuleName(), Grid()->SortFields());
    store.SetPersonal(DataPreviewApp, m_dmRecords->ModuleName(), m_frameDataPreview ? u"True"_s : u"False"_s);
}

void TFrameDataDetail::ToolButtonReCalcClick() {
    if (IsReport(m_dmRecords)) return;
    // Checked before the dialog appears, and again in ReCalculate, which can be called without it.
    if (!IsAdministrator()) throw EKvoError(u"没有管理员的权限"_s);
    TFormSetReCalculateField dialog(this, this);
    ExecModal(dialog);
}

void TFrameDataDetail::ToolButtonPreviewClick() {
    // The pointer is also the state: null means closed. It is therefore cleared after the delete,
    // and SaveLayout stores what it finds there.
    if (m_frameDataPreview) {
        delete m_frameDataPreview;
        m_frameDataPreview = nullptr;
        return;
    }
    QWidget* sheet = findChild<QWidget*>(u"TabSheet1"_s);
    m_frameDataPreview = new TFrameDataPreview(sheet, m_dmRecords->CdsRecords());
    sheet->layout()->addWidget(m_frameDataPreview);
}

bool TFrameDataDetail::IsAdministrator() const {
    const TDmGlobal& g = m_dmRecords->Global();
    return g.IsSa() || g.IsAssistant();
}

bool TFrameDataDetail::HasRight(const QString& Operation) const {
    return m_dmRecords->Global().DmModulesPermission()->HasModulePermission(m_dmRecords->ModuleName(),
                                                                            Operation);
}

void TFrameDataDetail::CheckRight(const QString& Operation) {
    if (HasRight(Operation)) return;
    if (Operation == u"导出") throw EKvoError(u"没有导出数据的权限"_s);
    if (Operation == u"删除") throw EKvoError(u"没有删除数据的权限"_s);
    // An operation other than the two named above gets the message about editing.
    throw EKvoError(u"没有编辑数据的权限"_s);
}

// ------------------------------------------------------------------------------- queries

QString TFrameDataDetail::ModifiedBetween(const QDate& From, const QDate& To) {
    // The first day is included and the last is not. From the 10th to the 11th covers the whole of
    // the 10th, whatever the time of day.
    return u"(ModifyTime >= '"_s + From.toString(u"yyyy-MM-dd"_s) + u"') and (ModifyTime < '"_s +
           To.toString(u"yyyy-MM-dd"_s) + u"')"_s;
}

void TFrameDataDetail::QueryModifiedSince(int Days) {
    // Today is the server's date, so a wrong clock on the user's machine does not shift the range.
    // With 7 on the 10th the range starts on the 3rd and ends before the 11th, which is today and
    // the seven days before it.
    const QDate today = m_dmRecords->Global().RapidServerTime().date();
    QueryData(ModifiedBetween(today.addDays(-Days), today.addDays(1)));
    // A number other than 0 and 7 marks the 30-day link.
    const QString link = Days == 0 ? u"LabelToday"_s : Days == 7 ? u"Label7Days"_s : u"Label30Days"_s;
    ShowActiveQuery(link);
}

void TFrameDataDetail::QueryData(const QString& Filter) {
    const THourGlass hourGlass;
    // Sort and column order are read before the load and put back after it, so a query does not
    // cost the user the grid's layout.
    const QString order = personal_settings::FieldsOrderOf(Grid());
    const QString sort = Grid()->SortFields();
    Grid()->hide();
    // Brings the grid back even when the server refuses the query.
    struct Show {
        TSumDBGrid* grid;
        ~Show() { grid->show(); }
    } show{Grid()};
    m_dmRecords->GetData(Filter);
    // Remembered only once the load has succeeded, so a shortcut saved later holds the filter of
    // the rows on screen.
    m_userFilter = Filter;
    // The group tree's filter was chosen among the previous rows, so it is dropped for the new
    // ones.
    Tree()->setDatasetFilter(QString());
    if (IsReport(m_dmRecords)) m_dmRecords->FillReportCalcFields(false);
    // The order of steps counts: plain calculated columns are filled first, then the sort is set,
    // and only then can columns that read neighbouring rows be filled.
    Grid()->setSortFields(sort);
    FillOrderDependent();
    personal_settings::ApplyFieldsOrder(Grid(), order);
    RefreshView();
}

void TFrameDataDetail::LabelAllDataClick() {
    FastFilter()->SetDefaultContent(QString());
    QueryData(QString());
    ShowActiveQuery(u"LabelAllData"_s);
}

// The keyword search asks the server: the list holds only the last query's rows.
void TFrameDataDetail::FastFilterExecute() {
    // The search text becomes the remembered filter as well, so a shortcut made after a search
    // repeats it.
    QueryData(FastFilter()->Sql());
    ShowActiveQuery(QString());
}

void TFrameDataDetail::InnerReload() {
    SaveLayout();
    m_dmRecords->GetData(QString());
    if (IsReport(m_dmRecords)) m_dmRecords->FillReportCalcFields(false);
}

// A report's columns that read the previous or next row follow the order shown.
void TFrameDataDetail::FillOrderDependent() {
    // A sort on a field with "Calc" in its name skips this pass: the values would depend on the
    // order while the order depends on the values. "Calc1 desc" is skipped, "City asc" is not.
    if (IsReport(m_dmRecords) && !Grid()->SortFields().contains(u"Calc"_s, Qt::CaseInsensitive))
        m_dmRecords->FillReportCalcFields(true);
}

// ------------------------------------------------------------------------------- editing

bool TFrameDataDetail::InnerExecEditDialog() {
    // False tells the caller that nothing was changed.
    if (IsReport(m_dmRecords)) return false;
    // Declared outside the block so that the dialog outlives the hourglass: the wait covers its
    // making, and the cursor is normal again while the user works in it.
    std::unique_ptr<TFormEditData> dialog;
    {
        const THourGlass hourGlass;
        dialog = std::make_unique<TFormEditData>(this);
        dialog->SetDmRecords(m_dmRecords);
    }
    ExecModal(*dialog);
    return dialog->DataChanged();
}

void TFrameDataDetail::ToolButtonNewClick() {
    if (IsReport(m_dmRecords)) return;
    if (!HasRight(u"编辑"_s)) throw EKvoError(u"没有编辑数据的权限"_s);
    TFrameBrowseBase::ToolButtonNewClick();
}

void TFrameDataDetail::ToolButtonDeleteClick() {
    if (IsReport(m_dmRecords)) return;
    if (!HasRight(u"删除"_s)) throw EKvoError(u"没有删除数据的权限"_s);
    TFrameBrowseBase::ToolButtonDeleteClick();
}

void TFrameDataDetail::InnerCheckImportData(TFormImportData* Import) {
    QStringList replaced;
    for (TField* f : *m_dmRecords->CdsRecords()->Fields()) {
        if (!f->Visible()) continue;
        // The sheet's columns are matched by the caption the user sees, not by field name, and a
        // column the sheet lacks is passed over.
        const int col = Import->FindCol(f->DisplayLabel());
        if (col < 0) continue;
        const QString why = m_dmRecords->ReplacedOnSave(f->FieldName());
        if (why.isEmpty()) continue;
        // Starts at 1, so row 0 is not taken for data. One filled cell is enough to list the
        // column: with only row 5 filled out of 200, the search stops there and the column is
        // named once.
        for (int row = 1; row < Import->RowCount(); ++row)
            if (!Import->Cells(col, row).trimmed().isEmpty()) {
                replaced << f->DisplayLabel() + u"（"_s + why + u"）"_s;
                break;
            }
    }
    if (replaced.isEmpty()) return;
    // Refusing leaves by an exception, which keeps the import from going on to the save.
    if (!MessageBoxQuestion(u"以下列的值在保存时由系统重新填写，表格中的值不会保留：\n"_s +
                            replaced.join(u'\n') + u"\n是否继续导入？"_s))
        throw EAbort();
}

void TFrameDataDetail::InnerSaveImportData() {
    m_dmRecords->SetData(true);
}

// Deletes the rows the list shows now (after its query and its group tree), nothing else.
void TFrameDataDetail::ToolButtonEmptyClick() {
    if (IsReport(m_dmRecords)) return;
    if (!IsAdministrator()) throw EKvoError(u"没有管理员的权限"_s);
    TClientDataSet* cds = m_dmRecords->CdsRecords();
    if (!MessageBoxQuestion(u"确定要清空当前的 "_s + QString::number(cds->RecordCount()) + u" 条数据吗?"_s))
        return;
    // Declared before the inner block, so it runs last, and the view is refreshed even when a
    // delete or the save throws.
    struct Refresh {
        TFrameDataDetail* page;
        ~Refresh() { page->RefreshView(); }
    } refresh{this};
    {
        TQuietScope quiet(cds, nullptr, qsControlsOnly);
        cds->First();
        // Tests for emptiness and does not step: after a delete the next row becomes current, so a
        // Next would pass over it. Three rows take three deletes.
        while (!cds->IsEmpty())
            cds->Delete();
    }
    m_dmRecords->SetData(true);
}

void TFrameDataDetail::ReCalculate(const QString& FieldName) {
    if (!IsAdministrator()) throw EKvoError(u"没有管理员的权限"_s);
    // The view is refreshed on failure too, since some rows may have been recalculated by then.
    struct Refresh {
        TFrameDataDetail* page;
        ~Refresh() { page->RefreshView(); }
    } refresh{this};
    m_dmRecords->RecalcFormula(FieldName);
    m_dmRecords->SetData(true);
}

// ------------------------------------------------------------------------------- columns

void TFrameDataDetail::ToolButtonVisibleFieldsClick() {
    TFormSetVisibleFields dialog(this, Grid(), m_dmRecords->ModuleName(), m_dmRecords->CdsRecords());
    ExecModal(dialog);
}

void TFrameDataDetail::ToolButtonReplaceClick() {
    if (IsReport(m_dmRecords)) return;
    if (!HasRight(u"编辑"_s)) throw EKvoError(u"没有修改数据的权限"_s);
    TClientDataSet* cds = m_dmRecords->CdsRecords();
    TFormSetReplace dialog(this);
    dialog.Dataset = cds;
    // These are the choices the dialog starts with; the ones used are read back after it is
    // accepted.
    dialog.Options = TReplaceOptions(roNoCase) | roFullMatch | roConfirm;
    if (ExecModal(dialog) != QDialog::Accepted) return;
    const QString fieldName = dialog.FieldName;
    TField* field = cds->FindField(fieldName);
    if (!field) return;
    // The column's definition is looked up on a clone, which leaves the shared definitions on
    // their row. A default value that begins with "=" marks a formula, so "=Price*Qty" is refused
    // and a plain "5" is not.
    TClientDataSet row;
    row.CloneCursor(m_dmRecords->DmFields()->CdsFields(), true);
    if (row.Locate(u"FieldName"_s, fieldName, TLocateOptions(loCaseInsensitive)) &&
        row.FieldByName(u"DefaultValue"_s)->AsString().trimmed().startsWith(u'='))
        throw EKvoError(u"不能替换有计算公式的列: "_s + row.FieldByName(u"DisplayLabel"_s)->AsString());
    // The server refuses the change anyway; the user hears it before anything is touched.
    if (!m_dmRecords->ColumnWritable(fieldName))
        throw EKvoError(u"没有修改该列的权限: "_s + field->DisplayLabel());
    const bool noCase = dialog.Options.testFlag(roNoCase), whole = dialog.Options.testFlag(roFullMatch),
               confirm = dialog.Options.testFlag(roConfirm);
    const QString oldValue = dialog.OldValue, newValue = dialog.NewValue;
    const Qt::CaseSensitivity cs = noCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString sort = Grid()->SortFields();
    // Restores the user's sort on each way out from here on, including an exception from the final
    // save.
    struct Restore {
        TFrameDataDetail* page;
        QString sort;
        ~Restore() {
            page->Grid()->setSortFields(sort);
            page->RefreshView();
        }
    } restore{this, sort};
    // A stable order while values change under the sort.
    Grid()->setSortFields(u"Id"_s);
    for (cds->First(); !cds->Eof(); cds->Next()) {
        const QString v = field->AsString().trimmed();
        // In whole mode an empty search text finds the empty cells. In partial mode it has to find
        // nothing, because any text contains the empty one.
        const bool match =
            whole ? v.compare(oldValue, cs) == 0 : !oldValue.isEmpty() && v.contains(oldValue, cs);
        if (!match) continue;
        if (confirm) {
            const auto answer = MessageBoxShow(QMessageBox::Question, u"是否替换当前的内容？"_s,
                                               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            // Cancel ends the loop but not the method: rows already replaced are still sent below.
            // No skips just this row.
            if (answer == QMessageBox::Cancel) break;
            if (answer != QMessageBox::Yes) continue;
        }
        QString replaced = v;
        // An empty value gets here only in whole mode with an empty search text, and simply takes
        // the new value. Otherwise the found part is exchanged: "red" to "blue" turns "dark red"
        // into "dark blue".
        replaced = v.isEmpty() ? newValue : replaced.replace(oldValue, newValue, Qt::CaseInsensitive);
        try {
            cds->Edit();
            field->setAsString(replaced);
            cds->Post();
        } catch (const EKvoError& e) {
            // Drops the edit of this row alone; after the message the loop goes on with the next
            // one.
            cds->Cancel();
            ShowMessage(e.message());
        }
    }
    m_dmRecords->SetData(true);
}

// ------------------------------------------------------------------------------- shortcuts

QStringList TFrameDataDetail::ShortcutNames() {
    const QString stored = personal_settings::ErpStore(m_dmRecords->Global())
                               .GetPersonal(QueryShortcutApp, m_dmRecords->ModuleName());
    QStringList names;
    // Blank pieces are dropped and the rest trimmed, so "a, ,b" gives "a" and "b", and an empty
    // setting gives no names.
    for (const QString& piece : stored.split(u','))
        if (!piece.trimmed().isEmpty()) names << piece.trimmed();
    return names;
}

void TFrameDataDetail::BuildShortcutLabels() {
    // The search returns a list of its own, so labels can be deleted while it is walked. The
    // prefix spares the fixed links such as LabelToday.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->objectName().startsWith(u"LabelShortcut", Qt::CaseInsensitive)) delete label;
    const QStringList names = ShortcutNames();
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names[i];
        // The label is numbered by position, but the click carries the name, which is what the
        // stored content is found by.
        AddQueryLink(u"LabelShortcut%1"_s.arg(i), name, [this, name] { ApplyShortcut(name); });
    }
}

void TFrameDataDetail::SpeedButtonNewShortcutClick() {
    TFormSetShortCut dialog(this);
    if (ExecModal(dialog) != QDialog::Accepted) return;
    AddShortcut(dialog.ShotcutName());
}

// Kept as "filter | sort | grouping"; an existing name is overwritten, not listed twice.
void TFrameDataDetail::AddShortcut(const QString& Name) {
    const TPersonalStore store = personal_settings::ErpStore(m_dmRecords->Global());
    const QString module = m_dmRecords->ModuleName();
    // A full entry reads like "City = 'A' | Id asc | Owner". It is written before the name joins
    // the list, so a listed name has its content behind it even if the second write fails.
    store.SetPersonal(QueryShortcutApp, module + u'.' + Name,
                      m_userFilter + u" | "_s + Grid()->SortFields() + u" | "_s + Tree()->GroupFields());
    QStringList names = ShortcutNames();
    if (!names.contains(Name, Qt::CaseInsensitive)) {
        names << Name;
        store.SetPersonal(QueryShortcutApp, module, names.join(u','));
    }
    BuildShortcutLabels();
}

void TFrameDataDetail::ApplyShortcut(const QString& Name) {
    const QString stored = personal_settings::ErpStore(m_dmRecords->Global())
                               .GetPersonal(QueryShortcutApp, m_dmRecords->ModuleName() + u'.' + Name);
    const QStringList pieces = stored.split(u'|');
    // QueryData puts back the sort it finds, so the old one is cleared first and is not applied to
    // the new rows.
    Grid()->setSortFields(QString());
    // Splitting gives at least one piece, so a name with nothing stored runs a query with an empty
    // filter and leaves sort and grouping alone.
    if (pieces.size() > 0) QueryData(pieces[0].trimmed());
    // Sort and grouping come after the load, because QueryData sets the sort itself and clears the
    // tree's filter.
    if (pieces.size() > 1) Grid()->setSortFields(pieces[1].trimmed());
    if (pieces.size() > 2) Tree()->setGroupFields(pieces[2].trimmed());
    // Repeated here because the pass inside QueryData ran before the shortcut's sort was set.
    FillOrderDependent();
    RefreshView();
    ShowActiveQuery(QString());
}

void TFrameDataDetail::SpeedButtonDeleteShortcutClick() {
    // The menu is a lasting member, filled anew each time so that it matches the stored list.
    m_popupMenuDeleteShortCut->clear();
    for (const QString& name : ShortcutNames())
        ConnectGuarded(m_popupMenuDeleteShortCut->addAction(name), &QAction::triggered, this,
                       [this, name] { DeleteShortcut(name); });
    if (m_popupMenuDeleteShortCut->isEmpty()) throw EKvoError(u"没有快捷方式可删除"_s);
    // Opens just below the button and 16 pixels in from its left edge.
    if (auto* button = findChild<QToolButton*>(u"SpeedButtonDeleteShortcut"_s))
        m_popupMenuDeleteShortCut->popup(button->mapToGlobal(QPoint(16, button->height())));
}

void TFrameDataDetail::DeleteShortcut(const QString& Name) {
    const TPersonalStore store = personal_settings::ErpStore(m_dmRecords->Global());
    const QString module = m_dmRecords->ModuleName();
    store.SetPersonal(QueryShortcutApp, module + u'.' + Name, QString());
    QStringList names = ShortcutNames();
    // Removes each spelling of the name, ignoring case as AddShortcut does when it looks for an
    // existing one.
    names.removeIf([&](const QString& n) { return n.compare(Name, Qt::CaseInsensitive) == 0; });
    store.SetPersonal(QueryShortcutApp, module, names.join(u','));
    BuildShortcutLabels();
}
