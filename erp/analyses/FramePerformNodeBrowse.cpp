/*
 * Browses the shops' sales targets through conditions sent to the server. The constructor sets up
 * the list and registers the links that supply a condition: a fixed three-month range and the
 * user's own filter dialog. Whichever is used, the condition ends in InnerQuery, which opens the
 * module with it. Row colour is worked out from the target's end date and the server's day.
 */
#include "erp/analyses/FramePerformNodeBrowse.h"

#include "core/DmGlobal.h"
#include "erp/analyses/DmPerformNode.h"
#include "erp/analyses/FormPerformNodeEdit.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FormSetFilter.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/SumDBGrid.h"

#include <QDate>
#include <QLabel>

using namespace Qt::StringLiterals;

TFramePerformNodeBrowse::TFramePerformNodeBrowse(QWidget* Owner)
    : TFrameBrowseBase(
          Owner, {.Caption = u"门店绩效考核"_s,
                  .SourceName = u"DsPerformNode"_s,
                  .GroupFields = u"NodeName"_s,
                  .FixedGrouping = true,
                  .SortFields = u"ToDate Desc;FromDate Desc;NodeName Asc"_s,
                  .Columns = {u"NodeName"_s, u"FromDate"_s, u"ToDate"_s, u"SaleType"_s, u"ProductType"_s,
                              u"ProductBrandAndName"_s, u"GoalQuantity"_s, u"GoalTotal"_s, u"GoalProfit"_s,
                              u"FinishQuantity"_s, u"FinishTotal"_s, u"FinishProfit"_s, u"RateQuantity"_s,
                              u"RateTotal"_s, u"RateProfit"_s, u"Note"_s},
                  .KeyField = u"Id"_s,
                  .ExportAsksRight = false,
                  .ServerFiltered = true,
                  .HomeQuery = u"Label3Month"_s,
                  // The figures reached are the server's: 刷新 and every change read the query
                  // in force again.
                  .RefreshLastQuery = true}),
      m_dmPerformNode(new TDmPerformNode(this)) {
    // Targets can't be deleted or imported from this page, so both commands are hidden.
    SetCommandVisible(TBrowseCommand::Delete, false);
    SetCommandVisible(TBrowseCommand::Import, false);
    // The list is the server's answer to a query: "所有数据" would load every target there is.
    if (auto* all = findChild<QLabel*>(u"LabelAllData"_s)) all->hide();
    // Targets ending from the first day of the month two months back to the end of this month.
    AddServerQuery(u"Label3Month"_s, u"最近三个月"_s, [this] {
        // Read inside the function, so the range follows the day the query is made, not the day
        // the page was created.
        const QDate today = m_dmPerformNode->Global().RapidServerTime().date();
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-2);
        // Going to the first of the next month and back one day gives the right end for months of
        // any length. On a 15 January the range runs from 1 November of the year before to 31
        // January.
        const QDate last = QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1);
        return u"(ToDate >= '%1') and (ToDate <= '%2')"_s.arg(first.toString(u"yyyy-MM-dd"_s),
                                                              last.toString(u"yyyy-MM-dd"_s));
    });
    AddQueryLink(u"SpeedButtonUserQuery"_s, u"高级查询"_s, [this] { SpeedButtonUserQueryClick(); });
}

// The home query is Label3Month, named in the constructor's options, so the page starts on the
// three-month range.
void TFramePerformNodeBrowse::Open() {
    QueryHome();
    OpenOn(m_dmPerformNode);
}

void TFramePerformNodeBrowse::InnerQuery(const QString& Filter) {
    m_dmPerformNode->Open(Filter);
}

// The dialog starts from the filter last used, so it can be refined. Cancelling returns before
// Query and leaves the rows and their filter as they were.
void TFramePerformNodeBrowse::SpeedButtonUserQueryClick() {
    TFormSetFilter dialog(this);
    dialog.SetDataset(m_dmPerformNode->CdsPerformNode());
    dialog.SetFilter(LastFilter());
    if (ExecModal(dialog) != QDialog::Accepted) return;
    Query(dialog.Filter(), u"SpeedButtonUserQuery"_s);
}

bool TFramePerformNodeBrowse::RowIsRed() const {
    // A current or future target.
    const TClientDataSet* ds = m_dmPerformNode->CdsPerformNode();
    // A closed or empty set has no row whose end date could be read.
    if (!ds->Active() || ds->IsEmpty()) return false;
    // Only the days are compared, and with >=, so a target ending today stays red through today
    // and loses the colour tomorrow.
    return ds->FieldByName(u"ToDate"_s)->AsDateTime().date() >=
           m_dmPerformNode->Global().RapidServerTime().date();
}

TFormEditBase* TFramePerformNodeBrowse::CreateEditDialog() {
    return new TFormPerformNodeEdit(this);
}
