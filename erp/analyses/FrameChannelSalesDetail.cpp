/*
 * Lists the settled sales lines one by one with their gross profits and days to sale.
 * SetDmChannelSales keeps the module and builds the page; InnerBuildResult then copies the fields
 * that the module's lines and the result share by name, and works out the periods and profits
 * itself. RowColor and InnerOpen read the result's current row.
 */
#include "erp/analyses/FrameChannelSalesDetail.h"

#include "erp/analyses/DmChannelSales.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

#include <cstdlib>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

// The gross profits stand beside the prices in the cost and assessment lists, because a profit
// shown next to the sales amount gives the cost away: sales of 500 with a profit of 120 mean a
// cost of 380. The second column list sets its own order and leaves out NodeId, which is declared
// as a field only.
TFrameChannelSalesDetail::TFrameChannelSalesDetail(QWidget* Owner)
    : TFrameReportPage(
          Owner,
          {.Key = u"渠道销售报表明细"_s,
           .ModuleName = u"渠道销售报表"_s,
           .GroupFields = u"PartnerName"_s,
           .SortFields = u"OutBillDate"_s,
           .SumFields = u"OutQuantity;FirstInTotal;InTotal;OutTotal;FirstInProfitTotal;InProfitTotal"_s,
           .Commands = rcOpen | rcSort | rcExport,
           .UserQuery = true,
           .LocateField = u"UniqueCode"_s,
           .CostFields = {u"FirstInPrice"_s, u"FirstInTotal"_s, u"FirstInProfitTotal"_s},
           .AssessFields = {u"InPrice"_s, u"InTotal"_s, u"InProfitTotal"_s}}) {
    // The unit comes from the display format alone; the two period fields hold plain integers.
    const char16_t* days = u"#########0 天";
    DeclareResult({Text(u"NodeName", u"门店", 60),
                   Text(u"PartnerName", u"下游批发商", 60),
                   Text(u"OutBillType", u"单据类别", 30),
                   Date(u"OutBillDate", u"单据日期"),
                   Text(u"ShopProductName", u"商品全称", 100),
                   Text(u"ProductBrand", u"商品品牌", 30),
                   Text(u"ProductName", u"商品型号", 60),
                   Text(u"UniqueCode", u"唯一码", 30),
                   Text(u"AuxCode", u"附加码", 30),
                   Int(u"OutQuantity", u"数量"),
                   Amount(u"FirstInPrice", u"成本价"),
                   Amount(u"InPrice", u"考核价"),
                   Amount(u"FirstInTotal", u"成本金额"),
                   Amount(u"InTotal", u"考核金额"),
                   Amount(u"OutPrice", u"销售价"),
                   Amount(u"OutTotal", u"销售金额"),
                   Amount(u"FirstInProfitTotal", u"成本毛利金额"),
                   Amount(u"InProfitTotal", u"考核毛利金额"),
                   Text(u"OutSerialNo", u"单据编号", 30),
                   Text(u"Handler", u"经手人", 30),
                   Text(u"PartnerSubType", u"客户性质", 30),
                   Text(u"PartnerArea", u"区域", 30),
                   Text(u"FirstPartnerName", u"上游供货商", 60),
                   Date(u"FirstInBillDate", u"总部入库日期"),
                   {u"FirstSalePeriod", u"总部销售周期", ftInteger, 0, 0, days},
                   Date(u"InBillDate", u"渠道入库日期"),
                   {u"SalePeriod", u"渠道销售周期", ftInteger, 0, 0, days},
                   Text(u"ProductType", u"商品类别", 30),
                   Text(u"ProductSubType", u"商品子类别", 30),
                   Text(u"ProductCode", u"商品编码", 30),
                   Text(u"ProductEquip", u"商品规格", 60),
                   Text(u"ProductUnit", u"单位", 10),
                   Id(u"NodeId"),
                   Text(u"Note", u"备注", 300),
                   Text(u"Remark", u"明细摘要", 300),
                   Date(u"AppendTime", u"审核日期")},
                  {u"NodeName",
                   u"PartnerName",
                   u"OutBillType",
                   u"OutBillDate",
                   u"ProductType",
                   u"ProductBrand",
                   u"ShopProductName",
                   u"UniqueCode",
                   u"AuxCode",
                   u"OutQuantity",
                   u"FirstInPrice",
                   u"FirstInTotal",
                   u"InPrice",
                   u"InTotal",
                   u"OutPrice",
                   u"OutTotal",
                   u"FirstInProfitTotal",
                   u"InProfitTotal",
                   u"OutSerialNo",
                   u"Handler",
                   u"PartnerSubType",
                   u"PartnerArea",
                   u"FirstPartnerName",
                   u"FirstInBillDate",
                   u"FirstSalePeriod",
                   u"InBillDate",
                   u"SalePeriod",
                   u"ProductCode",
                   u"ProductName",
                   u"ProductEquip",
                   u"ProductUnit",
                   u"ProductSubType",
                   u"Note",
                   u"Remark",
                   u"AppendTime"});
    CdsResult()->FieldByName(u"OutSerialNo"_s)->setAlignment(taCenter);
    CdsResult()->FieldByName(u"ProductCode"_s)->setAlignment(taCenter);
}

// The module has to be kept before Build, since InnerBuildResult reads through m_dmChannelSales
// without a null check.
void TFrameChannelSalesDetail::SetDmChannelSales(TDmChannelSales* Module) {
    m_dmChannelSales = Module;
    Build(Module);
}

// Rebuilds the result from scratch. Field pointers are looked up once before the loop, so each
// line costs no search by name.
void TFrameChannelSalesDetail::InnerBuildResult() {
    RestartResult();
    TClientDataSet* result = CdsResult();
    TClientDataSet lines;
    // A cloned cursor shares the module's data but has a position of its own, so walking it leaves
    // the module's current row alone.
    lines.CloneCursor(m_dmChannelSales->CdsChannelSalesStock(), true);
    std::vector<std::pair<TField*, TField*>> copied;
    // A result field the lines don't have is skipped here and stays empty unless it is set by name
    // in the loop below.
    for (TField* f : *result->Fields())
        if (TField* from = lines.FindField(f->FieldName())) copied.emplace_back(f, from);
    TField* outDate = lines.FieldByName(u"OutBillDate"_s);
    TField* firstDate = lines.FieldByName(u"FirstInBillDate"_s);
    TField* inDate = lines.FieldByName(u"InBillDate"_s);
    TField* out = lines.FieldByName(u"OutTotal"_s);
    TField* firstIn = lines.FieldByName(u"FirstInTotal"_s);
    TField* in = lines.FieldByName(u"InTotal"_s);
    TField* firstPeriod = result->FieldByName(u"FirstSalePeriod"_s);
    TField* period = result->FieldByName(u"SalePeriod"_s);
    TField* firstProfit = result->FieldByName(u"FirstInProfitTotal"_s);
    TField* inProfit = result->FieldByName(u"InProfitTotal"_s);
    // Whole calendar days, whatever the time: 1 March 23:00 to 2 March 01:00 counts as 1. The sign
    // is dropped, so a sale dated three days before the in-date also shows 3.
    const auto days = [](const TField* from, const TField* to) {
        return int(std::abs(from->AsDateTime().date().daysTo(to->AsDateTime().date())));
    };
    // Lives until the method returns, so it spans every append and the closing First() as well.
    const TQuietScope quiet(result);
    for (lines.First(); !lines.Eof(); lines.Next()) {
        result->Append();
        for (const auto& [to, from] : copied) {
            // An empty source value leaves the new row's field untouched instead of writing a zero
            // or an empty text.
            if (from->IsNull()) continue;
            // Dates keep their day only.
            if (from->DataType() == ftDateTime || from->DataType() == ftDate)
                to->setAsDate(from->AsDateTime().date());
            else
                to->setValue(from->Value());
        }
        // Without both dates no period is set, because 0 would read as sold on the day the goods
        // came in.
        if (!firstDate->IsNull() && !outDate->IsNull()) firstPeriod->setAsInteger(days(firstDate, outDate));
        if (!inDate->IsNull() && !outDate->IsNull()) period->setAsInteger(days(inDate, outDate));
        // Subtracting the raw integer amounts keeps the result exact: sales 500.00 less cost
        // 380.00 give 120.00, and a loss comes out negative, which RowColor looks for. These two
        // assignments follow the copy loop, so they win over fields of the same name in the lines.
        firstProfit->setAsCurrency(Currency::fromRaw(out->AsCurrency().raw() - firstIn->AsCurrency().raw()));
        inProfit->setAsCurrency(Currency::fromRaw(out->AsCurrency().raw() - in->AsCurrency().raw()));
        result->Post();
    }
    // Appending leaves the cursor on the last row; the page starts at the top.
    result->First();
}

// Marks a row sold below cost in magenta; a profit of exactly 0 is not marked. The check for a
// closed or empty result comes first, as there would be no row to read. An invalid QColor stands
// for no colour of its own.
QColor TFrameChannelSalesDetail::RowColor() const {
    if (!CdsResult()->Active() || CdsResult()->IsEmpty()) return {};
    return CdsResult()->FieldByName(u"FirstInProfitTotal"_s)->AsCurrency().raw() < 0 ? QColor(Qt::magenta)
                                                                                     : QColor();
}

// Opens the settlement behind the current row by bill type and number, passing the row's unique
// code along. The bill module is a local object and is destroyed on return, so nothing may hold on
// to it after OpenBill.
bool TFrameChannelSalesDetail::InnerOpen() {
    TDmBill bill(m_dmChannelSales);
    bill.OpenBill(CdsResult()->FieldByName(u"OutBillType"_s)->AsString(),
                  CdsResult()->FieldByName(u"OutSerialNo"_s)->AsString(),
                  CdsResult()->FieldByName(u"UniqueCode"_s)->AsString());
    return false;
}
