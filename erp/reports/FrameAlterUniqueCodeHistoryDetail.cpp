/*
 * Lists each replaced unique code beside its new one and opens the adjustment bill behind a row.
 * SetDmAlterUniqueCodeHistory attaches the module and builds the page. InnerBuildResult copies the
 * module's detail rows into the result, and InnerOpen takes the bill number and the old code from
 * the current row.
 */
#include "erp/reports/FrameAlterUniqueCodeHistoryDetail.h"

#include "erp/reports/DmAlterUniqueCodeHistory.h"
#include "erp/reports/ReportRows.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TFrameAlterUniqueCodeHistoryDetail::TFrameAlterUniqueCodeHistoryDetail(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"唯一码调整报表明细"_s,
                               .ModuleName = u"唯一码调整报表"_s,
                               .GroupFields = u"NodeName"_s,
                               .SortFields = u"BillDate"_s,
                               .SumFields = u"Quantity"_s,
                               .Commands = rcOpen | rcSort | rcExport,
                               .UserQuery = true}) {
    // Quantity is declared because SumFields names it, but it is absent from the second list,
    // which gives the column order.
    DeclareResult({Text(u"SerialNo", u"单据编号", 30), Date(u"BillDate", u"单据日期"),
                   Text(u"NodeName", u"门店", 60), Text(u"DepotName", u"仓库", 30),
                   Text(u"ShopProductName", u"商品全称", 100), Text(u"OldUniqueCode", u"原唯一码", 30),
                   Text(u"NewUniqueCode", u"新唯一码", 30), Int(u"Quantity", u"数量"),
                   Text(u"Note", u"备注", 300), Text(u"Remark", u"明细摘要", 300),
                   Text(u"ProductBrand", u"商品品牌", 30), Text(u"ProductType", u"商品类别", 30),
                   Text(u"ProductCode", u"商品编码", 30), Text(u"ProductEquip", u"商品规格", 60),
                   Text(u"ProductUnit", u"单位", 10), Text(u"ProductName", u"商品型号", 60),
                   Text(u"ProductSubType", u"商品子类别", 30)},
                  {u"SerialNo", u"BillDate", u"NodeName", u"DepotName", u"ProductType", u"ProductBrand",
                   u"ShopProductName", u"OldUniqueCode", u"NewUniqueCode", u"ProductCode", u"ProductName",
                   u"ProductEquip", u"ProductUnit", u"ProductSubType", u"Note", u"Remark"});
    CdsResult()->FieldByName(u"ProductCode"_s)->setAlignment(taCenter);
}

// The member is set ahead of Build because InnerBuildResult reads the module from it.
void TFrameAlterUniqueCodeHistoryDetail::SetDmAlterUniqueCodeHistory(TDmAlterUniqueCodeHistory* Module) {
    m_dmAlterUniqueCodeHistory = Module;
    Build(Module);
}

// Fields are matched by name, so a declared field without a namesake in the module's detail data
// is not filled.
void TFrameAlterUniqueCodeHistoryDetail::InnerBuildResult() {
    RestartResult();
    report_rows::CopySameNamed(m_dmAlterUniqueCodeHistory->CdsDetail(), CdsResult());
}

// The kind of bill is a constant, as the result has no BillType field to read it from. The answer
// from OpenBill is passed on to the base class.
bool TFrameAlterUniqueCodeHistoryDetail::InnerOpen() {
    TDmBill bill(m_dmAlterUniqueCodeHistory);
    return bill.OpenBill(u"唯一码调整单"_s, CdsResult()->FieldByName(u"SerialNo"_s)->AsString(),
                         CdsResult()->FieldByName(u"OldUniqueCode"_s)->AsString());
}
