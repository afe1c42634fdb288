/*
 * Shows the module's folded receipts as they stand, one result row per source row. SetDmPay stores
 * the module and starts the build, and InnerBuildResult takes over the whole data packet, then
 * dresses its fields like the module's.
 */
#include "erp/reports/FramePayDetail.h"

#include "erp/reports/DmPay.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TFramePayDetail::TFramePayDetail(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"营业收款报表明细"_s,
                               .ModuleName = u"营业收款报表"_s,
                               .GroupFields = u"NodeName;BillType"_s,
                               .SortFields = u"NodeName;BillDate;SerialNo"_s,
                               .Commands = rcOpen | rcSort | rcExport,
                               .UserQuery = true,
                               .KeepFieldsOrder = false,
                               .FuchsiaBillTypes = {u"零售退货入库单"_s, u"会员退款单"_s}}) {}

void TFramePayDetail::SetDmPay(TDmPay* Module) {
    m_dmPay = Module;
    Build(Module);
}

// The rows as they are, with the module's labels and formats (the pay-type columns differ from
// one query to the next).
void TFramePayDetail::InnerBuildResult() {
    TClientDataSet* rows = m_dmPay->CdsRetailPay();
    TClientDataSet* result = CdsResult();
    if (result->Active()) result->Close();
    // An index from an earlier sort could name a pay-type column that the new rows lack, so it is
    // cleared before the data goes in.
    result->setIndexFieldNames(QString());
    // Brings the columns along with the rows, which is why the constructor declares no result
    // fields.
    result->setData(rows->Data());
    result->setLogChanges(false);
    // Labels and formats are set again after each load, matched by field name; a field that the
    // module lacks keeps its own.
    for (TField* f : *result->Fields()) {
        const TField* from = rows->FindField(f->FieldName());
        if (!from) continue;
        f->setDisplayLabel(from->DisplayLabel());
        f->setDisplayFormat(from->DisplayFormat());
        f->setEditFormat(from->EditFormat());
    }
    result->First();
}
