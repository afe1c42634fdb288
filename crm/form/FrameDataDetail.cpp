#include "crm/form/FrameDataDetail.h"

#include "core/DmGlobal.h"
#include "core/DmModulesPermission.h"
#include "crm/data/DmFields.h"
#include "crm/data/DmRecords.h"
#include "crm/form/FormEditData.h"
#include "crm/form/FormSetReCalculateField.h"
#include "crm/form/FrameDataPreview.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/PersonalSettings.h"
#include "toolkit/SumDBGrid.h"

#include <QDate>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString SortFieldsApp = u"SortFields"_s;
const QString HideFieldsApp = u"HideFields"_s;
const QString DataPreviewApp = u"DataPreview"_s;

bool IsReport(const TDmRecords* Records) {
    return Records->ModuleType() != u"T";
}

// The page's declaration from the module and the user's stored choices: the columns not hidden,
// the stored sort (newest first by default; a report by its first column), the columns summed.
TBrowseSpec DetailSpec(TDmRecords* Records) {
    const TPersonalStore store = personal_settings::ErpStore(Records->Global());
    const QString module = Records->ModuleName();
    TBrowseSpec spec{.Caption = module, .SourceName = u"DsRecord"_s, .KeyField = u"Id"_s};
    const QStringList hidden = store.GetPersonal(HideFieldsApp, module).split(u',', Qt::SkipEmptyParts);
    TClientDataSet* cds = Records->CdsRecords();
    for (int i = 0; i < cds->FieldCount(); ++i) {
        const TField* f = (*cds->Fields())[i];
        if (f->Visible() && !hidden.contains(f->FieldName(), Qt::CaseInsensitive))
            spec.Columns << f->FieldName();
    }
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
        rows.CloneCursor(Records->DmFields()->CdsFields(), true);
        for (rows.First(); !rows.Eof(); rows.Next())
            if (rows.FieldByName(u"IsSum"_s)->AsBoolean() &&
                cds->FindField(rows.FieldByName(u"FieldName"_s)->AsString()))
                sums << rows.FieldByName(u"FieldName"_s)->AsString();
    } else {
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

TFrameDataDetail::TFrameDataDetail(QWidget* Owner, TDmRecords* Records)
    : TFrameBrowseBase(Owner, DetailSpec(Records)), m_dmRecords(Records) {
    // The browser above shows the module's title and description.
    if (auto* title = findChild<QWidget*>(u"PanelTitle"_s)) title->hide();
    if (auto* discribe = findChild<QWidget*>(u"LabelDiscribe"_s)) discribe->hide();
    if (auto* pages = findChild<QTabWidget*>(u"PageControl1"_s)) pages->tabBar()->hide();
    const bool report = IsReport(Records);
    if (!report) {
        AddQueryLink(u"LabelToday"_s, u"今天修改"_s, [this] { QueryModifiedSince(0); });
        AddQueryLink(u"Label7Days"_s, u"7天内修改"_s, [this] { QueryModifiedSince(7); });
        AddQueryLink(u"Label30Days"_s, u"30天内修改"_s, [this] { QueryModifiedSince(30); });
    }
    AddToolButton(u"ToolButtonEmpty"_s, u"清空"_s, [this] { ToolButtonEmptyClick(); })->setVisible(!report);
    AddToolButton(u"ToolButtonReCalc"_s, u"公式重算"_s, [this] {
        ToolButtonReCalcClick();
    })->setVisible(!report);
    AddToolButton(u"ToolButtonPreview"_s, u"预览"_s, [this] { ToolButtonPreviewClick(); });
    for (TBrowseCommand c :
         {TBrowseCommand::New, TBrowseCommand::Open, TBrowseCommand::Delete, TBrowseCommand::Import})
        SetCommandVisible(c, !report);
    OpenOn(Records);
    const QString preview =
        personal_settings::ErpStore(Records->Global()).GetPersonal(DataPreviewApp, Records->ModuleName());
    if (preview.compare(u"True"_s, Qt::CaseInsensitive) == 0) ToolButtonPreviewClick();
}

TFrameDataDetail::~TFrameDataDetail() {
    try {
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
    if (!IsAdministrator()) throw EKvoError(u"没有管理员的权限"_s);
    TFormSetReCalculateField dialog(this, this);
    ExecModal(dialog);
}

void TFrameDataDetail::ToolButtonPreviewClick() {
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
    throw EKvoError(u"没有编辑数据的权限"_s);
}

// ------------------------------------------------------------------------------- queries

QString TFrameDataDetail::ModifiedBetween(const QDate& From, const QDate& To) {
    return u"(ModifyTime >= '"_s + From.toString(u"yyyy-MM-dd"_s) + u"') and (ModifyTime < '"_s +
           To.toString(u"yyyy-MM-dd"_s) + u"')"_s;
}

void TFrameDataDetail::QueryModifiedSince(int Days) {
    const QDate today = m_dmRecords->Global().RapidServerTime().date();
    QueryData(ModifiedBetween(today.addDays(-Days), today.addDays(1)));
    const QString link = Days == 0 ? u"LabelToday"_s : Days == 7 ? u"Label7Days"_s : u"Label30Days"_s;
    ShowActiveQuery(link);
}

void TFrameDataDetail::QueryData(const QString& Filter) {
    const THourGlass hourGlass;
    const QString order = personal_settings::FieldsOrderOf(Grid());
    const QString sort = Grid()->SortFields();
    Grid()->hide();
    struct Show {
        TSumDBGrid* grid;
        ~Show() { grid->show(); }
    } show{Grid()};
    m_dmRecords->GetData(Filter);
    m_userFilter = Filter;
    Tree()->setDatasetFilter(QString());
    Grid()->setSortFields(sort);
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
    QueryData(FastFilter()->Sql());
    ShowActiveQuery(QString());
}

void TFrameDataDetail::InnerReload() {
    SaveLayout();
    m_dmRecords->GetData(QString());
}

// ------------------------------------------------------------------------------- editing

bool TFrameDataDetail::InnerExecEditDialog() {
    if (IsReport(m_dmRecords)) return false;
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
    struct Refresh {
        TFrameDataDetail* page;
        ~Refresh() { page->RefreshView(); }
    } refresh{this};
    {
        TQuietScope quiet(cds, nullptr, qsControlsOnly);
        cds->First();
        while (!cds->IsEmpty())
            cds->Delete();
    }
    m_dmRecords->SetData(true);
}

void TFrameDataDetail::ReCalculate(const QString& FieldName) {
    if (!IsAdministrator()) throw EKvoError(u"没有管理员的权限"_s);
    struct Refresh {
        TFrameDataDetail* page;
        ~Refresh() { page->RefreshView(); }
    } refresh{this};
    m_dmRecords->RecalcFormula(FieldName);
    m_dmRecords->SetData(true);
}
