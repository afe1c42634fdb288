/*
 * Declares the columns of the purchase rows and names the service call that fills them. Everything
 * else is inherited: TDmReport::Query calls Fetch, and the default LoadRows binds the packet to
 * the declared fields.
 */
#include "erp/reports/DmPurchase.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/StockFields.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TDmPurchase::TDmPurchase(QObject* Owner) : TDmReport(Owner) {
    // The field names are the contract with the service, since binding goes by name; renaming one
    // here breaks the load unless the answer changes too. The labels are free to change. Fields
    // marked fsHidden are declared and filled like the others.
    SetRows(DeclareDataSet(this, u"CdsPurchaseStock"_s,
                           {Text(u"NodeName", u"门店", 60),
                            Text(u"DepotName", u"仓库", 30),
                            Text(u"BillType", u"单据类别", 30),
                            Date(u"BillDate", u"单据日期"),
                            Text(u"ShopProductName", u"商品全称", 100),
                            Text(u"UniqueCode", u"唯一码", 30),
                            Text(u"AuxCode", u"附加码", 30),
                            Int(u"Quantity", u"数量"),
                            Amount(u"Price", u"单价"),
                            Amount(u"Total", u"金额"),
                            Text(u"SerialNo", u"单据编号", 30),
                            Text(u"Handler", u"经手人", 30),
                            Text(u"PartnerName", u"上游供货商", 60),
                            Text(u"ProductType", u"商品类别", 30),
                            Text(u"ProductSubType", u"商品子类别", 30),
                            Text(u"ProductCode", u"商品编码", 30),
                            Text(u"ProductEquip", u"商品规格", 60, fsHidden),
                            Text(u"ProductUnit", u"单位", 10),
                            Id(u"NodeId"),
                            Text(u"ProductName", u"商品型号", 60, fsHidden),
                            Text(u"ProductBrand", u"商品品牌", 30, fsHidden),
                            Text(u"Note", u"备注", 300),
                            Text(u"Remark", u"明细摘要", 300)}));
}

// Returns the packet still packed, because unpacking is left to LoadRows. The filter goes to the
// service exactly as it was given to Open.
QVariant TDmPurchase::Fetch(const QString& Filter) {
    return Global().RIOErpWeb()->GetPurchaseStock(Global().LoginId(), Filter, QString());
}
