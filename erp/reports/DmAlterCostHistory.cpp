/*
 * Supplies the report on changed cost prices. The constructor declares the result columns, Fetch
 * asks the server for the rows matching a filter, and LoadRows copies the packed answer into the
 * set while working out the price difference and its amount for each row.
 */
#include "erp/reports/DmAlterCostHistory.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TDmAlterCostHistory::TDmAlterCostHistory(QObject* Owner) : TDmReport(Owner) {
    SetRows(
        DeclareDataSet(this, u"CdsDetail"_s,
                       {Text(u"SerialNo", u"单据编号", 30),
                        Date(u"BillDate", u"单据日期"),
                        Text(u"NodeName", u"门店", 60),
                        Text(u"ShopProductName", u"商品全称", 100),
                        Text(u"UniqueCode", u"唯一码", 30),
                        Int(u"Quantity", u"数量"),
                        {u"OldPrice", u"原单价", ftBCD, 4, 0, u"###,###,###,##0.00", u"###########0.00"},
                        {u"NewPrice", u"新单价", ftBCD, 4, 0, u"###,###,###,##0.00", u"###########0.00"},
                        {u"Difference", u"差价", ftCurrency, 0, 0, u"###,###,###,##0.00", u"###########0.00"},
                        {u"Total", u"差额", ftBCD, 4, 0, u"###,###,###,##0.00", u"###########0.00"},
                        Text(u"Note", u"备注", 300),
                        Text(u"Remark", u"明细摘要", 300),
                        Text(u"InSerialNo", u"入库批次", 30),
                        Text(u"Handler", u"经手人", 30),
                        Text(u"ProductBrand", u"商品品牌", 30, fsRequired),
                        Text(u"ProductType", u"商品类别", 30, fsRequired),
                        Text(u"ProductCode", u"商品编码", 30),
                        Text(u"ProductEquip", u"商品规格", 60),
                        Text(u"ProductUnit", u"单位", 10),
                        Text(u"ProductName", u"商品型号", 60),
                        Text(u"ProductSubType", u"商品子类别", 30, fsRequired),
                        Text(u"BillType", u"单据类别", 30, fsRequired),
                        Text(u"FirstPartnerName", u"上游供货商", 60)}));
    // Alignment is not given in the column list above, so it is set on the finished field.
    CdsDetail()->FieldByName(u"ProductCode"_s)->setAlignment(taCenter);
}

QVariant TDmAlterCostHistory::Fetch(const QString& Filter) {
    return Global().RIOErpWeb()->GetAlterCostHistory(Global().LoginId(), Filter);
}

// The function passed to CopyRows works on the row being filled; the source row is not needed, as
// prices and quantity are read from the copy.
void TDmAlterCostHistory::LoadRows(const QVariant& Packed) {
    CopyRows(Packed, [](TClientDataSet* rows, const TClientDataSet*) {
        const auto money = [rows](const QString& name) {
            const TField* f = rows->FieldByName(name);
            return f->IsNull() ? Currency() : f->AsCurrency();
        };
        // Prices the user may not see come empty: no difference is made of them.
        if (rows->FieldByName(u"NewPrice"_s)->IsNull() || rows->FieldByName(u"OldPrice"_s)->IsNull()) return;
        // New minus old, so a lowered cost gives a negative difference. From 10.00 to 12.50 with a
        // quantity of 4 makes a Difference of 2.50 and a Total of 10.00.
        const Currency difference = money(u"NewPrice"_s) - money(u"OldPrice"_s);
        rows->FieldByName(u"Difference"_s)->setAsCurrency(difference);
        // The quantity is widened to a 64-bit integer, so the amount is multiplied by a whole
        // number and not by a floating-point one.
        rows->FieldByName(u"Total"_s)
            ->setAsCurrency(difference * int64_t(rows->FieldByName(u"Quantity"_s)->AsInteger()));
    });
}
