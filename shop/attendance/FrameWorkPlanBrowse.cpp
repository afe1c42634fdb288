/*
 * Turns a month's roster rows, one per employee and day, into a summary with a column for each
 * shift name found. The month bar holds the month; opening the page, stepping the bar, or a saved
 * or deleted roster leads to InnerBuildResult, which reloads the module and refills m_cdsResult.
 * The grid and tree show that result set, not the module's rows. Because the columns depend on the
 * month's data, the result set is recreated on each build instead of just being emptied.
 */
#include "shop/attendance/FrameWorkPlanBrowse.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/ModalSeam.h"
#include "shop/attendance/DmWorkPlan.h"
#include "shop/attendance/FormWorkPlanEdit.h"
#include "shop/attendance/MonthBar.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/SumDBGrid.h"

#include <QDate>
#include <QHash>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrameWorkPlanBrowse::TFrameWorkPlanBrowse(QWidget* Owner)
    : TFrameBrowseBase(Owner, {.Caption = u"排班计划"_s,
                               .SourceName = u"DsResult"_s,
                               .GroupFields = u"NodeName"_s,
                               .FixedGrouping = true,
                               .SortFields = u"NodeName,EmployeeName"_s,
                               .KeyField = u"EmployeeName"_s}),
      m_dmWorkPlan(new TDmWorkPlan(this)), m_cdsResult(new TClientDataSet(this)),
      m_monthBar(new TMonthBar(this)) {
    m_cdsResult->setObjectName(u"CdsResult"_s);
    for (TBrowseCommand c :
         {TBrowseCommand::Delete, TBrowseCommand::Sort, TBrowseCommand::Import, TBrowseCommand::Group})
        SetCommandVisible(c, false);
    FastFilter()->hide();
    Grid()->AutoSort = false;
    Grid()->setReadOnly(true);
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) column->insertWidget(2, m_monthBar);
    const QDate today = m_dmWorkPlan->Global().RapidServerTime().date();
    m_monthBar->SetMonth(today.year(), today.month());
    m_monthBar->Stepped = [this] { InnerBuildResult(); };
}

// The first build must precede OpenOn, because m_cdsResult has no fields until InnerBuildResult
// creates them. m_opened is still false during that build, which keeps it from refreshing a view
// not yet bound.
void TFrameWorkPlanBrowse::Open() {
    InnerBuildResult();
    if (!m_opened) {
        m_opened = true;
        OpenOn(m_dmWorkPlan, m_cdsResult);
    }
}

// Works in two passes over the rows: the first collects the shift names to fix the columns, the
// second counts days into them. An employee with the day rows 早班, 早班, 晚班, the first rows of the
// month, ends with WorkClass0 = 2, WorkClass1 = 1 and SumDays = 3.
void TFrameWorkPlanBrowse::InnerBuildResult() {
    const int y = m_monthBar->Y(), m = m_monthBar->M();
    m_dmWorkPlan->Open(y, m);
    TClientDataSet* rows = m_dmWorkPlan->CdsWorkPlan();
    TField* node = rows->FieldByName(u"NodeId"_s);
    TField* nodeName = rows->FieldByName(u"NodeName"_s);
    TField* employee = rows->FieldByName(u"EmployeeName"_s);
    TField* shift = rows->FieldByName(u"WorkClassName"_s);
    // One column per shift name in the order the names first occur (letter case aside).
    QHash<QString, int> columnOf;
    QStringList names;
    for (rows->First(); !rows->Eof(); rows->Next())
        if (const QString key = shift->AsString().toLower(); !columnOf.contains(key)) {
            // The lowercased name is the key and the current size the column number, so the
            // numbers run from 0 without gaps and match the index in names. The spelling met first
            // becomes the heading.
            columnOf.insert(key, int(names.size()));
            names << shift->AsString();
        }

    TClientDataSet* result = m_cdsResult;
    {
        TQuietScope quiet(result);
        // The old structure has to go before new definitions are added. The filter and index are
        // cleared as well, since they could name a column such as WorkClass3 that the new month
        // does not have.
        result->Close();
        result->setFilter(QString());
        result->setFiltered(false);
        result->setIndexFieldNames(QString());
        result->FieldDefs()->Clear();
        result->FieldDefs()->Add(u"NodeId"_s, ftWideString, 40);
        result->FieldDefs()->Add(u"NodeName"_s, ftWideString, 60);
        result->FieldDefs()->Add(u"EmployeeName"_s, ftWideString, 30);
        for (int i = 0; i < names.size(); ++i)
            result->FieldDefs()->Add(u"WorkClass"_s + QString::number(i), ftInteger);
        result->FieldDefs()->Add(u"SumDays"_s, ftInteger);
        result->CreateDataSet();
        // These rows are derived and are not sent back, so no change log is needed for them.
        result->setLogChanges(false);
        result->FieldByName(u"SumDays"_s)->setDisplayLabel(u"合计天数"_s);
        result->FieldByName(u"NodeName"_s)->setDisplayLabel(u"门店"_s);
        result->FieldByName(u"EmployeeName"_s)->setDisplayLabel(u"员工"_s);
        result->FieldByName(u"NodeId"_s)->setVisible(false);
        for (int i = 0; i < names.size(); ++i)
            result->FieldByName(u"WorkClass"_s + QString::number(i))->setDisplayLabel(names[i]);
        // FindKey below searches by this index, so it must be set before the loop and its fields
        // must stay in the order of the values passed there.
        result->setIndexFieldNames(u"NodeName;EmployeeName"_s);
        TField* sum = result->FieldByName(u"SumDays"_s);
        for (rows->First(); !rows->Eof(); rows->Next()) {
            if (result->FindKey({nodeName->AsString(), employee->AsString()})) {
                result->Edit();
            } else {
                result->Append();
                result->FieldByName(u"NodeId"_s)->setAsString(node->AsString());
                result->FieldByName(u"NodeName"_s)->setAsString(nodeName->AsString());
                result->FieldByName(u"EmployeeName"_s)->setAsString(employee->AsString());
            }
            // The lookup must lowercase the name just as the first pass did. A key that differed
            // would not be found, and value() would return 0, counting the day under the first
            // shift.
            TField* days = result->FieldByName(u"WorkClass"_s +
                                               QString::number(columnOf.value(shift->AsString().toLower())));
            days->setAsInteger(days->AsInteger() + 1);
            sum->setAsInteger(sum->AsInteger() + 1);
            result->Post();
        }
        result->First();
    }
    m_monthBar->ShowMonth();
    // By now the quiet scope has ended with its block, so the view is refreshed over the finished
    // rows. The tree and column widths are redone because the columns may have changed.
    if (m_opened) {
        Tree()->Refresh();
        RefreshView();
        Grid()->AutoColWidth();
    }
}

bool TFrameWorkPlanBrowse::ExecRoster(int Y, int M, const QString& NodeId) {
    TFormWorkPlanEdit dialog(this);
    dialog.Open(Y, M, NodeId);
    ExecModal(dialog);
    return dialog.DataChanged();
}

// Without a current row there is no shop to show, so an empty month opens nothing. The shop comes
// from the hidden NodeId column. The result is false even after a save, as the summary has already
// been rebuilt here.
bool TFrameWorkPlanBrowse::InnerExecEditDialog() {
    if (m_cdsResult->IsEmpty()) return false;
    if (ExecRoster(m_monthBar->Y(), m_monthBar->M(), m_cdsResult->FieldByName(u"NodeId"_s)->AsString()))
        InnerBuildResult();
    return false;
}

// addMonths carries over the year: in December 2024 the dialog opens on January 2025. The page
// moves to that month only if the dialog changed data; otherwise it keeps the month it was
// showing.
void TFrameWorkPlanBrowse::ToolButtonNewClick() {
    const QDate next = m_dmWorkPlan->Global().RapidServerTime().date().addMonths(1);
    if (ExecRoster(next.year(), next.month(), m_dmWorkPlan->Global().NodeId())) {
        m_monthBar->SetMonth(next.year(), next.month());
        InnerBuildResult();
    }
}

// Passes on whichever operation the base asks about, without picking out 导出.
void TFrameWorkPlanBrowse::CheckRight(const QString& Operation) {
    m_dmWorkPlan->Global().DmErpPermission()->CheckPermission(u"排班计划"_s, Operation, QString(), true);
}
