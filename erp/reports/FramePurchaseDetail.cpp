/*
 * Shows the purchase lines one by one, without summing or leaving out bill types. The constructor
 * declares the page's options and result fields, SetDmPurchase hands over the module and builds,
 * and InnerBuildResult copies the module's rows into the result by field name. The report centre
 * also reads this page's result for its pivot and statistics tabs, so field names and captions
 * matter beyond this grid.
 */
#include "erp/reports/FramePurchaseDetail.h"

#include "erp/reports/DmPurchase.h"
#include "erp/reports/ReportRows.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TFramePurchaseDetail::TFramePurchaseDetail(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"采购报表明细"_s,
                               .ModuleName = u"采购报表"_s,
                               .GroupFields = u"BillType"_s,
                               .SortFields = u"BillDate"_s,
                               .SumFields = u"Quantity;Total"_s,
                               .Commands = rcOpen | rcSort | rcExport,
                               .UserQuery = true,
                               .LocateField = u"UniqueCode"_s,
                               .FuchsiaBillTypes = {u"采购退货出库单"_s},
                               // A purchase's price is the goods' first cost.
                               .CostFields = {u"Price"_s, u"Total"_s}}) {
    // The first list declares the fields with caption and size, the second names them in another
    // order. NodeId is in the first list alone. Since the rows are copied by name, a field spelled
    // differently from the one in CdsPurchaseStock gets no value from it. The captions are also
    // what the centre's statistics definitions refer to, such as 门店 or 经手人.
    DeclareResult({Text(u"NodeName", u"门店", 60),
                   Text(u"DepotName", u"仓库", 30),
                   Text(u"BillType", u"单据类别", 30),
                   Date(u"BillDate", u"单据日期"),
                   Text(u"ShopProductName", u"商品全称", 100),
                   Text(u"ProductBrand", u"商品品牌", 30),
                   Text(u"ProductName", u"商品名称", 60),
                   Text(u"UniqueCode", u"唯一码", 30),
                   Text(u"AuxCode", u"附加码", 30),
                   Int(u"Quantity", u"数量"),
                   Amount(u"Price", u"单价"),
                   Amount(u"Total", u"金额"),
                   Text(u"SerialNo", u"单据编号", 30),
                   Text(u"Handler", u"经手人", 30),
                   Text(u"PartnerName", u"上游供货商", 60),
                   Date(u"InBillDate", u"入库日期"),
                   Text(u"ProductType", u"商品类别", 30),
                   Text(u"ProductSubType", u"商品子类别", 30),
                   Text(u"ProductCode", u"商品编码", 30),
                   Text(u"ProductEquip", u"商品规格", 60),
                   Text(u"ProductUnit", u"单位", 10),
                   Id(u"NodeId"),
                   Text(u"Note", u"备注", 300),
                   Text(u"Remark", u"明细摘要", 300)},
                  {u"NodeName",       u"DepotName",    u"BillType",        u"BillDate",
                   u"ProductType",    u"ProductBrand", u"ShopProductName", u"UniqueCode",
                   u"AuxCode",        u"Quantity",     u"Price",           u"Total",
                   u"SerialNo",       u"Handler",      u"PartnerName",     u"InBillDate",
                   u"ProductCode",    u"ProductName",  u"ProductEquip",    u"ProductUnit",
                   u"ProductSubType", u"Note",         u"Remark"});
    // This has to follow DeclareResult, because the fields looked up here do not exist before it.
    for (const QString& name : {u"SerialNo"_s, u"ProductCode"_s})
        CdsResult()->FieldByName(name)->setAlignment(taCenter);
}

// The module is stored before Build, since InnerBuildResult reads m_dmPurchase, which is null
// until then.
void TFramePurchaseDetail::SetDmPurchase(TDmPurchase* Module) {
    m_dmPurchase = Module;
    Build(Module);
}

// The result is restarted before the copy, so that a second build does not start from the rows of
// the first.
void TFramePurchaseDetail::InnerBuildResult() {
    RestartResult();
    report_rows::CopySameNamed(m_dmPurchase->CdsPurchaseStock(), CdsResult());
}
