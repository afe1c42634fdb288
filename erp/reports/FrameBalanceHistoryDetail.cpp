/*
 * Lists a partner's receivable or payable movements row by row and gives the lines of goods a unit
 * price worked out from their amount. The page is a history page in detail mode: the constructor
 * declares the result fields, and SetDmBalanceHistory hands over the module that holds the
 * movements. AddPeriodRows copies those movements into the result and fills in the price during
 * the copy. Finish then goes over the finished rows and blanks the quantity and price where there
 * is no product.
 */
#include "erp/reports/FrameBalanceHistoryDetail.h"

#include "erp/reports/BalanceHistoryNames.h"
#include "erp/reports/DmBalanceHistory.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TFrameBalanceHistoryDetail::TFrameBalanceHistoryDetail(QWidget* Owner, const QString& BalanceType)
    : TFrameHistoryPage(Owner,
                        {.Key = BalanceType + u"报表明细"_s,
                         .ModuleName = balance_history::ReportName(BalanceType),
                         .GroupFields = u"Area;PartnerName"_s,
                         .SumFields = u"IncTotal;DecTotal"_s,
                         .Commands = rcOpen | rcExport,
                         .UserQuery = true},
                        balance_history::PartnerShape(), Detail,
                        u"PartnerName;BillDate;SerialNo;ShopProductName"_s),
      m_balanceType(BalanceType) {
    // The second list names the same 22 fields as the first in a different order, so a field that
    // is added, renamed or removed has to be changed in both.
    DeclareResult(
        {Text(u"PartnerName", u"往来单位", 60),
         Text(u"PartnerSubType", u"客户性质", 30),
         Text(u"Area", u"区域", 30),
         Text(u"BillType", u"单据类别", 30),
         Date(u"BillDate", u"单据日期"),
         Text(u"ProductType", u"商品类别", 30),
         Text(u"ProductSubType", u"商品子类别", 30),
         Text(u"ShopProductName", u"商品全称", 100),
         Text(u"ProductBrand", u"商品品牌", 30),
         Text(u"ProductName", u"商品型号", 60),
         Int(u"Quantity", u"数量"),
         {u"Price", u"单价", ftBCD, 4, 0, u"###,###,###,##0.00", u"###########0.00"},
         Money(u"IncTotal", u"增加金额"),
         Money(u"DecTotal", u"减少金额"),
         Money(u"EndTotal", u"结余金额"),
         Text(u"SerialNo", u"单据编号", 30),
         Text(u"ProductCode", u"商品编码", 30),
         Text(u"ProductEquip", u"商品规格", 60),
         Text(u"ProductUnit", u"单位", 10),
         Text(u"Handler", u"经手人", 30),
         Text(u"Remark", u"明细摘要", 300),
         Text(u"Note", u"备注", 300)},
        {u"PartnerName",  u"PartnerSubType",  u"Area",     u"BillType",    u"BillDate",    u"ProductType",
         u"ProductBrand", u"ShopProductName", u"Quantity", u"Price",       u"IncTotal",    u"DecTotal",
         u"EndTotal",     u"SerialNo",        u"Handler",  u"ProductCode", u"ProductName", u"ProductEquip",
         u"ProductUnit",  u"ProductSubType",  u"Note",     u"Remark"});
    CdsResult()->FieldByName(u"SerialNo"_s)->setAlignment(taCenter);
}

void TFrameBalanceHistoryDetail::SetDmBalanceHistory(TDmBalanceHistory* Module) {
    SetHistory(Module);
    ShowForReceivable(m_balanceType, u"PartnerSubType"_s);
}

// The callback runs while movements are added and reads Quantity from the result row but Total
// from the detail row, so both datasets must stand on the same movement. A Total of 100 with a
// Quantity of 4 gives a price of 25. The test for a quantity above 0 keeps the division away from
// zero, and null or negative quantities get no price here.
void TFrameBalanceHistoryDetail::AddPeriodRows() {
    TClientDataSet* result = CdsResult();
    const TField* quantity = result->FieldByName(u"Quantity"_s);
    TField* price = result->FieldByName(u"Price"_s);
    const TField* total = History()->CdsDetail()->FieldByName(u"Total"_s);
    history_shape::AddMovements(Shape(), History()->CdsDetail(), result, [&] {
        if (!quantity->IsNull() && quantity->AsInteger() > 0)
            price->setAsCurrency(AverageAmount(total->AsCurrency(), quantity->AsInteger()));
    });
}

void TFrameBalanceHistoryDetail::Finish() {
    TClientDataSet* result = CdsResult();
    TField* quantity = result->FieldByName(u"Quantity"_s);
    TField* price = result->FieldByName(u"Price"_s);
    const TField* product = result->FieldByName(u"ShopProductName"_s);
    TQuietScope quiet(result);
    for (result->First(); !result->Eof(); result->Next()) {
        // Rows that name a product keep their figures. Rows where both fields are already null are
        // passed over, which spares them a needless edit and post.
        if (!product->AsString().isEmpty() || (quantity->IsNull() && price->IsNull())) continue;
        result->Edit();
        quantity->Clear();
        price->Clear();
        result->Post();
    }
}
