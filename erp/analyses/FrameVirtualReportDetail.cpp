/*
 * Shows the service lines of the report module one by one, grouped by bill type and sorted by
 * date. SetDmVirtualReport supplies the module and starts the build; InnerBuildResult then copies
 * the module's sales rows into the fields declared in the constructor.
 */
#include "erp/analyses/FrameVirtualReportDetail.h"

#include "erp/analyses/DmVirtualReport.h"
#include "erp/workspace/StockFields.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TFrameVirtualReportDetail::TFrameVirtualReportDetail(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"增值服务报表明细"_s,
                               .ModuleName = u"增值服务报表"_s,
                               .GroupFields = u"BillType"_s,
                               .SortFields = u"BillDate"_s,
                               .SumFields = u"Quantity;Total"_s,
                               .Commands = rcOpen | rcSort | rcExport,
                               .UserQuery = true,
                               .FuchsiaBillTypes = {u"增值服务退货单"_s}}) {
    // The brand is declared but hidden, so it is part of the result without taking a column at
    // first.
    DeclareResult({Text(u"NodeName", u"门店", 60), Text(u"BillType", u"单据类别", 30),
                   Date(u"BillDate", u"单据日期"), Text(u"ShopProductName", u"服务全称", 100),
                   Int(u"Quantity", u"数量"), Amount(u"Price", u"单价"), Amount(u"Total", u"金额"),
                   Text(u"SerialNo", u"单据编号", 30), Text(u"Handler", u"经手人", 30),
                   Text(u"ProductType", u"服务类别", 30), Text(u"ProductCode", u"服务编码", 30),
                   Id(u"NodeId"), Text(u"ProductBrand", u"服务品牌", 30, fsHidden),
                   Text(u"Note", u"备注", 300), Text(u"Remark", u"明细摘要", 300),
                   Text(u"Mobile", u"会员手机号", 20), Text(u"CustomName", u"顾客姓名", 60)},
                  {});
}

// The pointer must be set before Build, because InnerBuildResult reads the module's rows through
// it.
void TFrameVirtualReportDetail::SetDmVirtualReport(TDmVirtualReport* Module) {
    m_dmVirtualReport = Module;
    Build(Module);
}

void TFrameVirtualReportDetail::InnerBuildResult() {
    CopyResultRows(m_dmVirtualReport->CdsVirtualSales());
}
