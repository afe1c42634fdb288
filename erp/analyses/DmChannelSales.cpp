/*
 * Feeds the report base with settled channel lines. The constructor declares the columns and hands
 * the set to the base, Fetch asks the service for the matching records, and LoadRows copies the
 * answer into that set. The query names no columns, so the declared list alone decides what is
 * kept.
 */
#include "erp/analyses/DmChannelSales.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/StockFields.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TDmChannelSales::TDmChannelSales(QObject* Owner) : TDmReport(Owner) {
    // The field names have to match those of the service's answer, because the rows are filled by
    // name. Fields marked fsHidden are loaded like the others.
    SetRows(DeclareDataSet(this, u"CdsChannelSalesStock"_s,
                           {Text(u"NodeName", u"门店", 60),
                            Text(u"OutBillType", u"单据类别", 30),
                            Date(u"OutBillDate", u"单据日期"),
                            Text(u"ShopProductName", u"商品全称", 100),
                            Text(u"UniqueCode", u"唯一码", 30),
                            Text(u"AuxCode", u"附加码", 30),
                            Int(u"OutQuantity", u"数量"),
                            Amount(u"FirstInPrice", u"成本单价"),
                            Amount(u"FirstInTotal", u"成本金额"),
                            Amount(u"InPrice", u"考核单价"),
                            Amount(u"InTotal", u"考核金额"),
                            Amount(u"OutPrice", u"销售单价"),
                            Amount(u"OutTotal", u"销售金额"),
                            Text(u"OutSerialNo", u"单据编号", 30),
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
                            Date(u"AppendTime", u"审核日期")}));
}

QVariant TDmChannelSales::Fetch(const QString& Filter) {
    // Fixed in front of whatever the user chose, so placements and returns, which come from the
    // same source of outgoing records, stay out.
    QString condition = u"(OutBillType = '渠道结算单')"_s;
    // The brackets keep the user's conditions together. With "A or B" and no brackets, "and" would
    // bind first, and every record matching B would come in, whatever its bill type.
    if (!Filter.trimmed().isEmpty()) condition += u" and ("_s + Filter + u')';
    return Global().RIOErpWeb()->GetChannelOutStock(Global().LoginId(), condition, QString());
}

void TDmChannelSales::LoadRows(const QVariant& Packed) {
    // The answer carries further columns: the rows take theirs by name.
    CopyRows(Packed);
}
