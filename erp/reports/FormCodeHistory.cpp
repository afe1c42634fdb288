/*
 * Common part of the pages that list rows for one unique code: toolbar, read-only grid and the
 * steps of a load. SetRows must come before MakeGrid, which binds the grid to the source and reads
 * the rows' state. Each load then calls RestartRows, appends its rows and finishes with ShowRows,
 * which sorts them and updates the buttons.
 */
#include "erp/reports/FormCodeHistory.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "toolkit/SumDBGrid.h"

#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

TFormCodeHistory::TFormCodeHistory(QWidget* Parent, TDmGlobal* Global) : TFormBase(Parent), m_global(Global) {
    m_toolBar = Make<QToolBar>(u"ToolBar1"_s);
    m_open = MakeToolButton(
        u"ToolButtonOpen"_s, u"打开"_s, [this] { ToolButtonOpenClick(); }, m_toolBar);
    m_export = MakeToolButton(
        u"ToolButtonExport"_s, u"导出"_s, [this] { ToolButtonExportClick(); }, m_toolBar);
    m_toolBar->addWidget(m_open);
    m_toolBar->addWidget(m_export);
}

TDmGlobal& TFormCodeHistory::Global() const {
    // A module given to the constructor wins over the application-wide one.
    if (m_global) return *m_global;
    if (!::DmGlobal) throw EKvoError(u"尚未登录"_s);
    return *::DmGlobal;
}

void TFormCodeHistory::SetRows(TClientDataSet* Rows, const QString& SourceName) {
    m_rows = Rows;
    m_source = new TDataSource(this);
    m_source->setObjectName(SourceName);
    m_source->setDataSet(Rows);
}

TSumDBGrid* TFormCodeHistory::MakeGrid(const QString& Name) {
    m_grid = Make<TSumDBGrid>(Name);
    m_grid->setReadOnly(true);
    m_grid->setDataSource(m_source);
    m_grid->OnDblClick = [this](TSumDBGrid*) {
        // Going through the button means a disabled button blocks the double click too.
        if (HasRows()) m_open->click();
    };
    InnerSetButtonState();
    return m_grid;
}

void TFormCodeHistory::RestartRows(const QString& UniqueCode) {
    m_uniqueCode = UniqueCode;
    if (m_rows->Active()) m_rows->Close();
    // Rows are filled unsorted; ShowRows sets the order afterwards.
    m_rows->setIndexFieldNames(QString());
    m_rows->CreateDataSet();
    m_rows->setLogChanges(false);
}

void TFormCodeHistory::ShowRows(const QString& Order) {
    m_rows->setIndexFieldNames(Order);
    m_rows->First();
    InnerSetButtonState();
    m_grid->AutoColWidth();
}

void TFormCodeHistory::ToolButtonOpenClick() {
    if (!HasRows()) return;
    // When OpenRow reports true, the list is loaded again for the code RestartRows remembered.
    if (OpenRow()) Open(m_uniqueCode);
}

bool TFormCodeHistory::HasRows() const {
    return m_rows->Active() && !m_rows->IsEmpty();
}

void TFormCodeHistory::InnerSetButtonState() {
    const bool rows = HasRows();
    m_open->setEnabled(rows);
    m_export->setEnabled(rows);
}
