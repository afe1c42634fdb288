/*
 * Lists the open takings line by line from the rows the finance module holds, and opens the bill
 * behind a line. Setting the module builds the page; a refresh only builds it again.
 */
#include "erp/analyses/FrameOnwayIncomeDetail.h"

#include "erp/finance/DmOnwayIncome.h"
#include "erp/workspace/DmBill.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

using namespace Qt::StringLiterals;

TFrameOnwayIncomeDetail::TFrameOnwayIncomeDetail(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"在途营业款明细"_s,
                               .ModuleName = u"在途营业款"_s,
                               .SortFields = u"IncBillDate"_s,
                               .SumFields = u"IncRemainTotal"_s,
                               .Commands = rcRefresh | rcOpen | rcSort | rcExport,
                               .UserQuery = true}) {
    // The columns are the finance module's own field list, not a second one kept here.
    DeclareFields(CdsResult(), TDmOnwayIncome::Fields());
}

void TFrameOnwayIncomeDetail::SetDmOnwayIncome(TDmOnwayIncome* Module) {
    m_dmOnwayIncome = Module;
    Build(Module);
}

void TFrameOnwayIncomeDetail::ToolButtonRefreshClick() {
    Build(m_dmOnwayIncome);
}

void TFrameOnwayIncomeDetail::InnerBuildResult() {
    CopyResultRows(m_dmOnwayIncome->CdsDetail());
}

// The bill is found by the type and number in the result's current row; the bill module lives only
// for this call.
bool TFrameOnwayIncomeDetail::InnerOpen() {
    TDmBill bill(m_dmOnwayIncome);
    return bill.OpenBill(CdsResult()->FieldByName(u"IncBillType"_s)->AsString(),
                         CdsResult()->FieldByName(u"IncSerialNo"_s)->AsString(), QString());
}
