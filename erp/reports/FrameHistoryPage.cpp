/*
 * Fills a balance-history page from a module's prior and detail rows. SetHistory stores the module
 * and starts the build; InnerBuildResult then either has BuildSummary fill the list or lays down
 * openings, adds the period's rows and runs the balance over them. The history_shape functions do
 * the sums, led by the field names in m_shape.
 */
#include "erp/reports/FrameHistoryPage.h"

#include "erp/reports/DmHistoryReport.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/Column.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

TFrameHistoryPage::TFrameHistoryPage(QWidget* Owner, TReportPageSpec Spec, THistoryShape Shape, TKind Kind,
                                     QString IndexFields)
    : TFrameReportPage(Owner, std::move(Spec)), m_shape(std::move(Shape)), m_kind(Kind),
      m_indexFields(std::move(IndexFields)) {
    // The running balance reads in index order only.
    if (m_kind == Detail) Grid()->AutoSort = false;
}

void TFrameHistoryPage::SetHistory(TDmHistoryReport* Module) {
    m_history = Module;
    Build(Module);
}

void TFrameHistoryPage::InnerBuildResult() {
    RestartResult();
    TClientDataSet* result = CdsResult();
    if (m_kind == Summary) {
        history_shape::BuildSummary(m_shape, m_history->CdsPrior(), m_history->CdsDetail(), result);
        return;
    }
    // Openings and period rows must both be in the list before RunBalance goes over it, and Finish
    // comes last so that an override sees the balances.
    history_shape::AddOpenings(m_shape, m_history->CdsPrior(), m_history->CdsDetail(), result,
                               m_history->FromDate());
    AddPeriodRows();
    history_shape::RunBalance(m_shape, result, m_indexFields);
    Finish();
    result->First();
}

void TFrameHistoryPage::AddPeriodRows() {
    history_shape::AddMovements(m_shape, m_history->CdsDetail(), CdsResult());
}

QColor TFrameHistoryPage::RowColor() const {
    // An empty SerialNo marks an opening row.
    if (m_kind == Detail && CdsResult()->Active() && !CdsResult()->IsEmpty() &&
        CdsResult()->FieldByName(u"SerialNo"_s)->AsString().isEmpty())
        return QColor(255, 128, 0);
    return TFrameReportPage::RowColor();
}

bool TFrameHistoryPage::InnerOpen() {
    if (CdsResult()->FieldByName(u"BillType"_s)->AsString().isEmpty()) return false;
    return TFrameReportPage::InnerOpen();
}

void TFrameHistoryPage::ShowForReceivable(const QString& BalanceType, const QString& Field) {
    // Any other balance type hides the field; a page without that field or column is left alone.
    const bool shown = BalanceType == u"应收账款";
    if (TField* f = CdsResult()->FindField(Field)) f->setVisible(shown);
    if (TColumn* c = Grid()->FindColumnByName(Field)) c->setVisible(shown);
}
