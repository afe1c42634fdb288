#include "erp/analyses/FrameChannelStockDetail.h"

#include "erp/analyses/DmChannelStockReport.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"

#include <utility>

using namespace Qt::StringLiterals;
using namespace stock_fields;

TFrameChannelStockDetail::TFrameChannelStockDetail(QWidget* Owner)
    : TFrameChannelStockPage(Owner, {.Key = u"渠道库存明细"_s,
                                     .ModuleName = u"渠道库存"_s,
                                     .GroupFields = u"ProductType,ProductBrand"_s,
                                     .SortFields = u"ProductName Asc"_s,
                                     .SumFields = u"InRemainQuantity;FirstInRemainTotal;InRemainTotal"_s,
                                     .Commands = rcRefresh | rcOpen | rcSort | rcExport,
                                     .UserQuery = true,
                                     .LocateField = u"UniqueCode"_s,
                                     .CostFields = {u"FirstInRemainPrice"_s, u"FirstInRemainTotal"_s},
                                     .AssessFields = {u"InRemainPrice"_s, u"InRemainTotal"_s}}) {
    DeclareResult({Text(u"ShopProductName", u"商品全称", 100), Text(u"NodeName", u"门店", 60),
                   Text(u"PartnerName", u"往来单位", 60),      Text(u"ProductBrand", u"商品品牌", 30),
                   Text(u"ProductEquip", u"商品规格", 60),     Text(u"ProductName", u"商品型号", 60),
                   Text(u"UniqueCode", u"唯一码", 30),         Text(u"AuxCode", u"附加码", 30),
                   Int(u"InRemainQuantity", u"数量"),          Amount(u"FirstInRemainPrice", u"成本价"),
                   Money(u"FirstInRemainTotal", u"成本金额"),  Amount(u"InRemainPrice", u"考核价"),
                   Money(u"InRemainTotal", u"考核金额"),       Date(u"FirstInBillDate", u"总部入库日期"),
                   Days(u"FirstInPeriod", u"总部库龄"),        Days(u"HighPeriod", u"库龄警戒线"),
                   Date(u"InBillDate", u"渠道入库日期"),       Days(u"Period", u"渠道库龄"),
                   Text(u"FirstPartnerName", u"供货商", 60),   Text(u"InBillType", u"单据类别", 30),
                   Text(u"InSerialNo", u"单据编号", 30),       Text(u"ProductType", u"商品类别", 30),
                   Text(u"ProductSubType", u"商品子类别", 30), Text(u"ProductCode", u"商品编码", 30),
                   Text(u"ProductUnit", u"单位", 10),          Id(u"NodeId"),
                   Text(u"Remark", u"明细摘要", 300),          Text(u"Note", u"备注", 300)},
                  {u"NodeName",
                   u"PartnerName",
                   u"ProductType",
                   u"ProductBrand",
                   u"ShopProductName",
                   u"UniqueCode",
                   u"AuxCode",
                   u"InRemainQuantity",
                   u"FirstInRemainPrice",
                   u"FirstInRemainTotal",
                   u"InRemainPrice",
                   u"InRemainTotal",
                   u"FirstInBillDate",
                   u"FirstInPeriod",
                   u"HighPeriod",
                   u"InBillDate",
                   u"Period",
                   u"FirstPartnerName",
                   u"InBillType",
                   u"InSerialNo",
                   u"ProductCode",
                   u"ProductName",
                   u"ProductEquip",
                   u"ProductUnit",
                   u"ProductSubType",
                   u"Note",
                   u"Remark"});
    CdsResult()->FieldByName(u"FirstInBillDate"_s)->setAlignment(taCenter);
    AddQueryLink(u"LabelLessLowQuantity"_s, u"总部库龄大于库龄警戒线"_s,
                 [this] { LabelLessLowQuantityClick(); });
}

void TFrameChannelStockDetail::InnerBuildResult() {
    FillStockDetail(Records(), [](TClientDataSet* Result, TClientDataSet* Source) {
        // A record without a date shows an age of 0 days here.
        for (const auto& [date, age] :
             {std::pair{u"FirstInBillDate"_s, u"FirstInPeriod"_s}, {u"InBillDate"_s, u"Period"_s}})
            if (Source->FieldByName(date)->IsNull()) Result->FieldByName(age)->setAsInteger(0);
    });
}

void TFrameChannelStockDetail::AfterBuild() {
    SetChart({u"门店"_s, u"商品类别"_s, u"商品品牌"_s, u"商品全称"_s, u"商品规格"_s, u"商品子类别"_s},
             {u"数量"_s, u"成本金额"_s, u"考核金额"_s}, u"NodeName"_s, u"InRemainQuantity"_s);
}

void TFrameChannelStockDetail::LabelLessLowQuantityClick() {
    ShowOnly(u"FirstInPeriod > HighPeriod"_s);
}

QColor TFrameChannelStockDetail::RowColor() const {
    if (!CdsResult()->Active() || CdsResult()->IsEmpty()) return {};
    const int high = CdsResult()->FieldByName(u"HighPeriod"_s)->AsInteger();
    return high > 0 && CdsResult()->FieldByName(u"FirstInPeriod"_s)->AsInteger() >= high ? QColor(Qt::red)
                                                                                         : QColor();
}

bool TFrameChannelStockDetail::InnerOpen() {
    TDmBill bill(DmChannelStock());
    bill.OpenBill(CdsResult()->FieldByName(u"InBillType"_s)->AsString(),
                  CdsResult()->FieldByName(u"InSerialNo"_s)->AsString(),
                  CdsResult()->FieldByName(u"UniqueCode"_s)->AsString());
    // The placing bill changes no channel stock shown here.
    return false;
}
