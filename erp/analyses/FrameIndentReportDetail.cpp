/*
 * Shows the order lines grouped by state and bill type, with quantity and amount summed. The
 * constructor fixes the page's options and declares the columns; handing over the module then
 * builds the page, and the rows are copied from the module's detail set. Colouring reads the
 * page's own result, not the module.
 */
#include "erp/analyses/FrameIndentReportDetail.h"

#include "erp/analyses/DmIndentReport.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TFrameIndentReportDetail::TFrameIndentReportDetail(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"订单报表明细"_s,
                               .ModuleName = u"订单报表"_s,
                               .GroupFields = u"State;BillType"_s,
                               .SortFields = u"BillDate;SerialNo"_s,
                               .SumFields = u"Quantity;Total"_s,
                               .Commands = rcOpen | rcSort | rcExport,
                               .UserQuery = true,
                               .ExportRefusal = u"没有导出订单报表的权限"_s}) {
    // The names in GroupFields, SortFields and SumFields above must be among these fields, and
    // RowColor reads State, so a renamed field has to be changed there too. ExecuteQuantity is
    // written out in full to carry its own number format.
    DeclareResult({Text(u"State", u"状态", 10),
                   Text(u"NodeName", u"门店", 60),
                   Text(u"BillType", u"单据类别", 30),
                   Text(u"SerialNo", u"单据编号", 30),
                   Date(u"BillDate", u"单据日期"),
                   Text(u"Note", u"备注", 300),
                   Amount(u"Total", u"金额"),
                   Amount(u"Price", u"单价"),
                   Int(u"Quantity", u"数量"),
                   {u"ExecuteQuantity", u"发货数量", ftInteger, 0, 0, u"###,###,###,##0"},
                   Text(u"ProductType", u"商品类别", 30),
                   Text(u"ProductSubType", u"商品子类别", 30),
                   Text(u"ShopProductName", u"商品全称", 100),
                   Text(u"ProductCode", u"商品编码", 30),
                   Text(u"ProductBrand", u"商品品牌", 30),
                   Text(u"ProductEquip", u"商品规格", 60),
                   Text(u"ProductUnit", u"单位", 10),
                   Text(u"ProductName", u"商品型号", 60),
                   Text(u"PartnerName", u"往来单位", 60)},
                  {});
}

// The module is stored before Build, since InnerBuildResult uses the pointer without a null test.
void TFrameIndentReportDetail::SetDmIndentReport(TDmIndentReport* Module) {
    m_dmIndentReport = Module;
    Build(Module);
}

void TFrameIndentReportDetail::InnerBuildResult() {
    CopyResultRows(m_dmIndentReport->CdsDetail());
}

// Active is tested first, so no field is read from a closed set. A state other than 未执行 yields a
// default QColor, which Qt treats as invalid, that is, no colour.
QColor TFrameIndentReportDetail::RowColor() const {
    const TClientDataSet* result = CdsResult();
    return result->Active() && result->FieldByName(u"State"_s)->AsString() == u"未执行" ? QColor(Qt::blue)
                                                                                        : QColor();
}
