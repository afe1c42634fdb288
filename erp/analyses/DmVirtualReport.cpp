/*
 * Builds the rows of the value-added service report. The constructor declares the dataset and
 * hands it to the base through SetRows; Fetch asks the service for the completed bills that match
 * a filter, and LoadRows copies the packed answer into that dataset, setting signs and amounts as
 * it goes.
 */
#include "erp/analyses/DmVirtualReport.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TDmVirtualReport::TDmVirtualReport(QObject* Owner) : TDmReport(Owner) {
    SetRows(DeclareDataSet(this, u"CdsVirtualSales"_s,
                           {Text(u"NodeName", u"门店", 60), Text(u"BillType", u"单据类别", 30),
                            Date(u"BillDate", u"单据日期"), Text(u"ShopProductName", u"服务全称", 100),
                            Int(u"Quantity", u"数量"), Amount(u"Price", u"单价"), Amount(u"Total", u"金额"),
                            Text(u"SerialNo", u"单据编号", 30), Text(u"Handler", u"经手人", 30),
                            Text(u"ProductType", u"服务类别", 30), Text(u"ProductCode", u"服务编码", 30),
                            Id(u"NodeId"), Text(u"ProductBrand", u"服务品牌", 30, fsHidden),
                            Text(u"Note", u"备注", 300), Text(u"Remark", u"明细摘要", 300),
                            Text(u"Mobile", u"会员手机号", 20), Text(u"CustomName", u"顾客姓名", 60)}));
}

QVariant TDmVirtualReport::Fetch(const QString& Filter) {
    // Only completed bills.
    QString condition = u"(State = '已完成')"_s;
    // The parentheses keep an "or" inside the filter from bypassing the state condition. A blank
    // filter is left out, since "and ()" would be no valid condition.
    if (!Filter.trimmed().isEmpty()) condition += u"and ("_s + Filter + u')';
    return Global().RIOErpWeb()->GetVirtualBill(Global().LoginId(), condition, QString());
}

void TDmVirtualReport::LoadRows(const QVariant& Packed) {
    // A return takes back: its quantity and amount count negative. The amount is the line's
    // own, not the bill's total.
    CopyRows(Packed, [](TClientDataSet* Rows, const TClientDataSet*) {
        TField* quantity = Rows->FieldByName(u"Quantity"_s);
        if (Rows->FieldByName(u"BillType"_s)->AsString() == u"增值服务退货单")
            quantity->setAsInteger(-quantity->AsInteger());
        // Worked out after the sign is set, so the amount follows it: a return of 2 at 50 gives
        // quantity -2 and total -100.
        Rows->FieldByName(u"Total"_s)
            ->setAsCurrency(Rows->FieldByName(u"Price"_s)->AsCurrency() * quantity->AsInteger());
    });
}
