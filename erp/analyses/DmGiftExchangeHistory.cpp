/*
 * Fetches the gift exchange lines that match a filter and puts them into the declared report rows.
 * Fetch returns the server's packed answer unchanged, and LoadRows copies it into the columns set
 * up in the constructor. A new report column therefore needs a field declared there under the name
 * the answer uses.
 */
#include "erp/analyses/DmGiftExchangeHistory.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/StockFields.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TDmGiftExchangeHistory::TDmGiftExchangeHistory(QObject* Owner) : TDmReport(Owner) {
    SetRows(DeclareDataSet(this, u"CdsDetail"_s,
                           {Text(u"NodeName", u"门店", 60), Text(u"DepotName", u"仓库", 30),
                            Text(u"BillType", u"单据类别", 30), Date(u"BillDate", u"单据日期"),
                            Text(u"SerialNo", u"单据编号", 30), Text(u"ProductType", u"商品类别", 30),
                            Text(u"ProductBrand", u"商品品牌", 30, fsHidden),
                            Text(u"ShopProductName", u"商品全称", 100), Text(u"UniqueCode", u"唯一码", 30),
                            Int(u"Quantity", u"数量"), Amount(u"Bonuse", u"抵扣奖励金"),
                            Amount(u"TotalBonuse", u"合计抵扣奖励金"), Text(u"Mobile", u"会员手机号", 20),
                            Text(u"MemberName", u"会员姓名", 30), Text(u"IndentSerialNo", u"订单编号", 30),
                            Id(u"NodeId"), Text(u"ProductSubType", u"商品子类别", 30),
                            Text(u"Note", u"备注", 300), Text(u"Remark", u"明细摘要", 300)}));
}

// The filter goes to the server as it stands; no condition is added here.
QVariant TDmGiftExchangeHistory::Fetch(const QString& Filter) {
    return Global().RIOErpWeb()->GetGiftExchangeHistory(Global().LoginId(), Filter);
}

void TDmGiftExchangeHistory::LoadRows(const QVariant& Packed) {
    // The answer carries further columns (handler, product code): the rows take theirs by name.
    CopyRows(Packed);
}
