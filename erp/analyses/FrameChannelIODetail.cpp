/*
 * Lists the single movements behind the channel report, with their bill, product and cost.
 * SetDmChannelIO keeps the module and starts the build, and InnerBuildResult takes the rows from
 * the module's detail dataset. No figures are worked out here; the signs of the quantities come
 * with the rows, and RowColor relies on them.
 */
#include "erp/analyses/FrameChannelIODetail.h"

#include "erp/analyses/DmChannelIO.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TFrameChannelIODetail::TFrameChannelIODetail(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"渠道收发存报表明细"_s,
                               .ModuleName = u"渠道进销存报表"_s,
                               .GroupFields = u"BillType"_s,
                               .SortFields = u"BillDate"_s,
                               .SumFields = u"Quantity;FirstInTotal"_s,
                               .Commands = rcOpen | rcSort | rcExport,
                               .UserQuery = true,
                               .LocateField = u"UniqueCode"_s,
                               .CostFields = {u"FirstInPrice"_s, u"FirstInTotal"_s}}) {
    // The first list declares the fields, the second gives the same names in column order. A new
    // field belongs in both. State is declared hidden, yet it must stay because RowColor reads it.
    DeclareResult({Text(u"NodeName", u"门店", 60),
                   Text(u"PartnerName", u"往来单位", 60),
                   Text(u"BillType", u"单据类别", 30),
                   Date(u"BillDate", u"单据日期"),
                   Text(u"ProductType", u"商品类别", 30),
                   Text(u"ProductSubType", u"商品子类别", 30),
                   Text(u"ShopProductName", u"商品全称", 100),
                   Text(u"UniqueCode", u"唯一码", 30),
                   Text(u"AuxCode", u"附加码", 30),
                   Int(u"Quantity", u"数量"),
                   Amount(u"FirstInPrice", u"成本价"),
                   Amount(u"FirstInTotal", u"成本金额"),
                   Text(u"SerialNo", u"单据编号", 30),
                   Text(u"Handler", u"经手人", 30),
                   Text(u"ProductCode", u"商品编码", 30),
                   Text(u"ProductName", u"商品型号", 60),
                   Text(u"ProductBrand", u"商品品牌", 30),
                   Text(u"ProductEquip", u"商品规格", 60),
                   Text(u"ProductUnit", u"单位", 10),
                   Text(u"InSerialNo", u"出库批次", 30),
                   Text(u"Note", u"备注", 300),
                   Text(u"Remark", u"明细摘要", 300),
                   Date(u"AppendTime", u"审核日期"),
                   Text(u"State", u"启用状态", 10, fsHidden)},
                  {u"NodeName",     u"PartnerName",     u"BillType",     u"BillDate",    u"ProductType",
                   u"ProductBrand", u"ShopProductName", u"UniqueCode",   u"AuxCode",     u"Quantity",
                   u"FirstInPrice", u"FirstInTotal",    u"SerialNo",     u"Handler",     u"InSerialNo",
                   u"ProductCode",  u"ProductName",     u"ProductEquip", u"ProductUnit", u"ProductSubType",
                   u"Note",         u"Remark",          u"AppendTime",   u"State"});
    CdsResult()->FieldByName(u"SerialNo"_s)->setAlignment(taCenter);
    CdsResult()->FieldByName(u"ProductCode"_s)->setAlignment(taCenter);
}

void TFrameChannelIODetail::SetDmChannelIO(TDmChannelIO* Module) {
    // Stored before Build because InnerBuildResult takes no argument and reads the module from
    // this member.
    m_dmChannelIO = Module;
    Build(Module);
}

void TFrameChannelIODetail::InnerBuildResult() {
    CopyResultRows(m_dmChannelIO->CdsDetail());
}

QColor TFrameChannelIODetail::RowColor() const {
    // Without a current row there is nothing to judge, and an invalid colour stands for no special
    // colour.
    if (!CdsResult()->Active() || CdsResult()->IsEmpty()) return {};
    // Tested before the quantity, so a disabled product with quantity -2 is red, not magenta. An
    // enabled one is magenta at -2 and keeps the normal colour at 0 or above.
    if (CdsResult()->FieldByName(u"State"_s)->AsString() == u"禁用") return QColor(Qt::red);
    return CdsResult()->FieldByName(u"Quantity"_s)->AsInteger() < 0 ? QColor(Qt::magenta) : QColor();
}
