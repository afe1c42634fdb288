/*
 * Supplies one row for each replaced unique code: the constructor fixes the columns, Fetch asks
 * the ERP service under the current login with the given filter, and LoadRows copies the packed
 * answer into the rows. The quantity is written here rather than read from the answer.
 */
#include "erp/reports/DmAlterUniqueCodeHistory.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TDmAlterUniqueCodeHistory::TDmAlterUniqueCodeHistory(QObject* Owner) : TDmReport(Owner) {
    SetRows(DeclareDataSet(
        this, u"CdsDetail"_s,
        {Text(u"SerialNo", u"单据编号", 30), Date(u"BillDate", u"单据日期"), Text(u"NodeName", u"门店", 60),
         Text(u"DepotName", u"仓库", 30, fsRequired), Text(u"ShopProductName", u"商品全称", 100),
         Text(u"OldUniqueCode", u"原唯一码", 30), Text(u"NewUniqueCode", u"新唯一码", 30),
         Int(u"Quantity", u"数量"), Text(u"Note", u"备注", 300), Text(u"Remark", u"明细摘要", 300),
         Text(u"ProductBrand", u"商品品牌", 30, fsRequired),
         Text(u"ProductType", u"商品类别", 30, fsRequired), Text(u"ProductCode", u"商品编码", 30),
         Text(u"ProductEquip", u"商品规格", 60), Text(u"ProductUnit", u"单位", 10),
         Text(u"ProductName", u"商品型号", 60), Text(u"ProductSubType", u"商品子类别", 30, fsRequired)}));
    // This has to follow SetRows, because CdsDetail() returns the data set handed over there.
    CdsDetail()->FieldByName(u"ProductCode"_s)->setAlignment(taCenter);
}

QVariant TDmAlterUniqueCodeHistory::Fetch(const QString& Filter) {
    return Global().RIOErpWeb()->GetAlterUniqueCodeHistory(Global().LoginId(), Filter);
}

// One code per row, so sums and statistics of 数量 count codes.
void TDmAlterUniqueCodeHistory::LoadRows(const QVariant& Packed) {
    CopyRows(Packed, [](TClientDataSet* rows, const TClientDataSet*) {
        // The value does not depend on the source line, so three rows add up to 3.
        rows->FieldByName(u"Quantity"_s)->setAsInteger(1);
    });
}
