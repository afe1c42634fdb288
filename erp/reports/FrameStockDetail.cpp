/*
 * Lists the batches held in depots through the detail list that TFrameStockPage declares and
 * fills. This page adds the depot as the place column, a correction for the head office's rows,
 * the chart and the opening of a bill. The constructor declares the list before any fill, because
 * the fill looks its fields up by name.
 */
#include "erp/reports/FrameStockDetail.h"

#include "core/Global.h"
#include "erp/reports/DmStockReport.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TFrameStockDetail::TFrameStockDetail(QWidget* Owner)
    : TFrameStockPage(Owner, {.Key = u"库存明细"_s,
                              .ModuleName = u"实时库存"_s,
                              .GroupFields = u"ProductType,ProductBrand"_s,
                              .SortFields = u"ProductName Asc"_s,
                              .SumFields = u"InRemainQuantity;FirstInRemainTotal;InRemainTotal"_s,
                              .Commands = rcRefresh | rcOpen | rcSort | rcExport,
                              .UserQuery = true,
                              .LocateField = u"UniqueCode"_s,
                              .CostFields = {u"FirstInRemainPrice"_s, u"FirstInRemainTotal"_s},
                              .AssessFields = {u"InRemainPrice"_s, u"InRemainTotal"_s},
                              .ExportName = u"库存明细"_s}) {
    DeclareStockDetail(Text(u"DepotName", u"仓库", 30), u"门店入库日期", u"门店库龄");
}

void TFrameStockDetail::InnerBuildResult() {
    // The callback runs after the copy and the age calculation but before the row is posted, so it
    // can take back both the copied InBillDate and the Period worked out from it. FirstInPeriod
    // stays.
    FillStockDetail(DmStock()->CdsIn(), [](TClientDataSet* Result, TClientDataSet* Source) {
        // The head office's batches have no shop in-date of their own.
        if (Source->FieldByName(u"NodeId"_s)->AsString().compare(RootNodeId, Qt::CaseInsensitive) == 0) {
            Result->FieldByName(u"InBillDate"_s)->Clear();
            Result->FieldByName(u"Period"_s)->Clear();
        }
    });
}

void TFrameStockDetail::AfterBuild() {
    // The two lists hold labels, the last two arguments field names; NodeName and InRemainQuantity
    // are the fields behind the first choices, 门店 and 数量.
    SetChart({u"门店"_s, u"仓库"_s, u"商品类别"_s, u"商品品牌"_s, u"商品全称"_s, u"商品型号"_s, u"商品规格"_s,
              u"商品子类别"_s},
             {u"数量"_s, u"成本金额"_s, u"考核金额"_s}, u"NodeName"_s, u"InRemainQuantity"_s);
}

bool TFrameStockDetail::InnerOpen() {
    TDmBill bill(DmStockReport());
    // Type, number and unique code come from the list's current row, so the cursor decides which
    // bill opens.
    return bill.OpenBill(CdsResult()->FieldByName(u"InBillType"_s)->AsString(),
                         CdsResult()->FieldByName(u"InSerialNo"_s)->AsString(),
                         CdsResult()->FieldByName(u"UniqueCode"_s)->AsString());
}
