/*
 * Declares the columns of the sales rows and names the service call that fills them. When the
 * report is opened, TDmReport::Query takes the packet from Fetch and the default LoadRows binds it
 * to these fields by name. Nothing is computed on this side: the cost, assessment and profit
 * amounts are all shown as the service sends them.
 */
#include "erp/reports/DmSales.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/StockFields.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TDmSales::TDmSales(QObject* Owner) : TDmReport(Owner) {
    // Each name must match a column of the answer, while labels can be changed freely. The amounts
    // come in three pairs of price and total: FirstIn is labelled as cost, In as assessment and
    // Out as sale. The two profit columns follow the FirstIn and In pairs. A new figure therefore
    // needs a column in the service's answer as well as a declaration here.
    SetRows(DeclareDataSet(this, u"CdsSalesStock"_s,
                           {Text(u"NodeName", u"门店", 60),
                            Text(u"DepotName", u"仓库", 30),
                            Text(u"BillType", u"单据类别", 30),
                            Date(u"BillDate", u"单据日期"),
                            Text(u"ShopProductName", u"商品全称", 100),
                            Text(u"UniqueCode", u"唯一码", 30),
                            Text(u"AuxCode", u"附加码", 30),
                            Int(u"Quantity", u"数量"),
                            Amount(u"FirstInPrice", u"成本单价"),
                            Amount(u"FirstInTotal", u"成本金额"),
                            Amount(u"InPrice", u"考核单价"),
                            Amount(u"InTotal", u"考核金额"),
                            Amount(u"OutPrice", u"销售单价"),
                            Amount(u"OutTotal", u"销售金额"),
                            Amount(u"FirstInProfitTotal", u"成本毛利金额"),
                            Amount(u"InProfitTotal", u"考核毛利金额"),
                            Text(u"SerialNo", u"单据编号", 30),
                            Text(u"Handler", u"经手人", 30),
                            Text(u"PartnerArea", u"区域", 30),
                            Text(u"PartnerName", u"下游批发商", 60),
                            Text(u"PartnerSubType", u"客户性质", 30),
                            Text(u"FirstPartnerName", u"上游供货商", 60),
                            Date(u"FirstInBillDate", u"总部入库日期"),
                            Date(u"InBillDate", u"门店入库日期"),
                            Text(u"ProductType", u"商品类别", 30),
                            Text(u"ProductSubType", u"商品子类别", 30),
                            Text(u"ProductCode", u"商品编码", 30),
                            Text(u"ProductEquip", u"商品规格", 60, fsHidden),
                            Text(u"ProductUnit", u"单位", 10),
                            Id(u"NodeId"),
                            Text(u"ProductName", u"商品型号", 60, fsHidden),
                            Text(u"ProductBrand", u"商品品牌", 30, fsHidden),
                            Text(u"Note", u"备注", 300),
                            Text(u"Remark", u"明细摘要", 300),
                            Date(u"AppendTime", u"审核日期"),
                            Text(u"Mobile", u"会员手机号", 20),
                            Text(u"MemberName", u"会员姓名", 60)}));
}

// Called by TDmReport::Query on every Open and Reload. The packet is returned unopened, and the
// filter is passed on unchanged.
QVariant TDmSales::Fetch(const QString& Filter) {
    return Global().RIOErpWeb()->GetSalesStock(Global().LoginId(), Filter, QString());
}
