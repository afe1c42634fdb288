/*
 * Lists the batches in transit, one row each. The constructor declares the fields and the order of
 * the columns; each build walks a cloned cursor over the module's transit batches, copies the
 * fields both sides share and works out the days on the way. The chart and the opening of the
 * transfer bill then read the finished list.
 */
#include "erp/reports/FrameStockOnway.h"

#include "erp/reports/DmStockReport.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

TFrameStockOnway::TFrameStockOnway(QWidget* Owner)
    : TFrameStockPage(Owner, {.Key = u"在途明细"_s,
                              .ModuleName = u"实时库存"_s,
                              .GroupFields = u"ProductType,ProductBrand"_s,
                              .SortFields = u"ProductName Asc"_s,
                              .SumFields = u"OnWayQuantity;FirstInTotal;OnWayTotal"_s,
                              .Commands = rcRefresh | rcOpen | rcSort | rcExport,
                              .UserQuery = true,
                              .CostFields = {u"FirstInPrice"_s, u"FirstInTotal"_s},
                              .AssessFields = {u"OnWayPrice"_s, u"OnWayTotal"_s},
                              .ExportName = u"在途明细"_s}) {
    // The first list gives the fields, the second the columns in their order on screen.
    // ProductBrand is a field without a column, yet it must stay declared because the grouping and
    // the chart use it.
    DeclareResult({Text(u"NodeName", u"门店", 60),
                   Text(u"ProductType", u"商品类别", 30),
                   Text(u"ProductSubType", u"商品子类别", 30),
                   Text(u"ProductBrand", u"商品品牌", 30),
                   Text(u"ProductName", u"商品型号", 60),
                   Text(u"UniqueCode", u"唯一码", 30),
                   Text(u"AuxCode", u"附加码", 30),
                   Int(u"OnWayQuantity", u"数量"),
                   Amount(u"FirstInPrice", u"成本价"),
                   Money(u"FirstInTotal", u"成本金额"),
                   Amount(u"OnWayPrice", u"考核价"),
                   Money(u"OnWayTotal", u"考核金额"),
                   Days(u"Period", u"在途天数"),
                   Text(u"PartnerName", u"调出方", 60),
                   Text(u"OnWaySerialNo", u"单据编号", 30),
                   Date(u"OnWayBillDate", u"单据日期"),
                   Text(u"OnWayBillType", u"单据类别", 30),
                   Text(u"ProductCode", u"商品编码", 30),
                   Text(u"ShopProductName", u"商品全称", 100),
                   Text(u"ProductEquip", u"商品规格", 60),
                   Text(u"ProductUnit", u"单位", 10),
                   Text(u"Note", u"备注", 300),
                   Text(u"Remark", u"明细摘要", 300)},
                  {u"NodeName",      u"ProductType",  u"ShopProductName", u"UniqueCode",    u"AuxCode",
                   u"OnWayQuantity", u"FirstInPrice", u"FirstInTotal",    u"OnWayPrice",    u"OnWayTotal",
                   u"Period",        u"PartnerName",  u"OnWaySerialNo",   u"OnWayBillDate", u"OnWayBillType",
                   u"ProductCode",   u"ProductName",  u"ProductEquip",    u"ProductUnit",   u"ProductSubType",
                   u"Note",          u"Remark"});
}

void TFrameStockOnway::InnerBuildResult() {
    RestartResult();
    TClientDataSet* result = CdsResult();
    TClientDataSet batches;
    // The walk has a cursor of its own, so it does not move the module's current record.
    batches.CloneCursor(DmStock()->CdsOnWay(), true);
    std::vector<std::pair<TField*, TField*>> copied;
    // Fields are paired by name once per build, which spares the row loop any lookup. A list field
    // with no namesake is passed over here and has to be filled separately, as Period is.
    for (TField* f : *result->Fields())
        if (TField* from = batches.FindField(f->FieldName())) copied.emplace_back(f, from);
    // The module names the amount in transit OnwayTotal.
    copied.emplace_back(result->FieldByName(u"OnWayTotal"_s), batches.FieldByName(u"OnwayTotal"_s));
    TField* billDate = batches.FieldByName(u"OnWayBillDate"_s);
    TField* period = result->FieldByName(u"Period"_s);
    // The scope object lives to the end of the method, so it covers the final First() as well as
    // the appending.
    const TQuietScope quiet(result);
    for (batches.First(); !batches.Eof(); batches.Next()) {
        result->Append();
        // Values are copied untyped, so one loop serves texts, dates, quantities and amounts.
        for (const auto& [to, from] : copied)
            to->setValue(from->Value());
        // Both sides are day numbers, so the time of day drops out: a bill dated 3 March gives 7
        // on 10 March, and one of today gives 0. Without a bill date no number is written, since 0
        // would read as sent today.
        if (!billDate->IsNull())
            period->setAsInteger(int(Today() - DayNumber(billDate->AsDateTime().date())));
        result->Post();
    }
    // Appending leaves the cursor on the last row; the list should open on its first.
    result->First();
}

void TFrameStockOnway::AfterBuild() {
    // Both lists hold labels of fields declared in the constructor, while NodeName and
    // OnWayQuantity are the field names behind 门店 and 数量.
    SetChart({u"门店"_s, u"商品类别"_s, u"商品品牌"_s, u"商品全称"_s, u"商品型号"_s, u"商品规格"_s,
              u"商品子类别"_s, u"调出方"_s},
             {u"数量"_s, u"成本金额"_s, u"考核金额"_s}, u"NodeName"_s, u"OnWayQuantity"_s);
}

bool TFrameStockOnway::InnerOpen() {
    TDmBill bill(DmStockReport());
    // The bill is the transfer the batch travels on, taken from the OnWay fields of the current
    // row, not the in-bill that the detail tab opens.
    return bill.OpenBill(CdsResult()->FieldByName(u"OnWayBillType"_s)->AsString(),
                         CdsResult()->FieldByName(u"OnWaySerialNo"_s)->AsString(),
                         CdsResult()->FieldByName(u"UniqueCode"_s)->AsString());
}
