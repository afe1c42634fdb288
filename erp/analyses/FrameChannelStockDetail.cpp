/*
 * Lists the records customers still hold, one row each, using the detail layout and filling shared
 * by stock pages. The class adds its own captions, a rule for missing dates, the chart's choices
 * and the opening of the placing bill.
 */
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
                                     .AssessFields = {u"InRemainPrice"_s, u"InRemainTotal"_s},
                                     .ExportName = u"渠道库存明细"_s}) {
    // Adds the customer column to the shared layout and captions the second in-date and age as
    // counted from placing.
    DeclareStockDetail(Text(u"PartnerName", u"往来单位", 60), u"渠道入库日期", u"渠道库龄");
}

void TFrameChannelStockDetail::InnerBuildResult() {
    // The callback corrects ages only and leaves a record with both dates alone. If just
    // FirstInBillDate is missing, FirstInPeriod becomes 0 and Period keeps its value.
    FillStockDetail(Records(), [](TClientDataSet* Result, TClientDataSet* Source) {
        // A record without a date shows an age of 0 days here.
        for (const auto& [date, age] :
             {std::pair{u"FirstInBillDate"_s, u"FirstInPeriod"_s}, {u"InBillDate"_s, u"Period"_s}})
            if (Source->FieldByName(date)->IsNull()) Result->FieldByName(age)->setAsInteger(0);
    });
}

// The lists hold captions, but the last two arguments are field names: shop and remaining
// quantity.
void TFrameChannelStockDetail::AfterBuild() {
    SetChart({u"门店"_s, u"商品类别"_s, u"商品品牌"_s, u"商品全称"_s, u"商品规格"_s, u"商品子类别"_s},
             {u"数量"_s, u"成本金额"_s, u"考核金额"_s}, u"NodeName"_s, u"InRemainQuantity"_s);
}

bool TFrameChannelStockDetail::InnerOpen() {
    // Lives only for this call, so the bill must be done with when OpenBill returns.
    TDmBill bill(DmChannelStock());
    bill.OpenBill(CdsResult()->FieldByName(u"InBillType"_s)->AsString(),
                  CdsResult()->FieldByName(u"InSerialNo"_s)->AsString(),
                  CdsResult()->FieldByName(u"UniqueCode"_s)->AsString());
    // The placing bill changes no channel stock shown here.
    return false;
}
