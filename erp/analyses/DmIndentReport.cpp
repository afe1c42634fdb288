/*
 * Lists order lines and works out the amount and state of each line on the client. Fetch puts the
 * approval condition in front of the user's filter and asks the server. LoadRows copies the answer
 * and then overwrites Total and State, using the Price, Quantity and ExecuteQuantity that came
 * with the line.
 */
#include "erp/analyses/DmIndentReport.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TDmIndentReport::TDmIndentReport(QObject* Owner) : TDmReport(Owner) {
    SetRows(DeclareDataSet(this, u"CdsDetail"_s,
                           {Text(u"NodeName", u"门店", 60),
                            Text(u"BillType", u"单据类别", 30),
                            Text(u"SerialNo", u"单据编号", 30),
                            Date(u"BillDate", u"单据日期"),
                            Text(u"Note", u"备注", 300),
                            Amount(u"Total", u"金额"),
                            Amount(u"Price", u"单价"),
                            Int(u"Quantity", u"数量"),
                            {u"ExecuteQuantity", u"发货数量", ftInteger, 0, 0, u"###,###,###,##0"},
                            Text(u"ProductType", u"商品类别", 30),
                            Text(u"ProductSubType", u"商品子类别", 30),
                            Text(u"ShopProductName", u"商品全称", 100),
                            Text(u"ProductCode", u"商品编码", 30),
                            Text(u"ProductBrand", u"商品品牌", 30),
                            Text(u"ProductEquip", u"商品规格", 60),
                            Text(u"ProductUnit", u"单位", 10),
                            Text(u"ProductName", u"商品型号", 60),
                            Text(u"PartnerName", u"往来单位", 60),
                            Text(u"State", u"状态", 10)}));
}

QVariant TDmIndentReport::Fetch(const QString& Filter) {
    // Orders not yet approved are never listed.
    QString condition = u"(State <> '未审核')"_s;
    // The parentheses keep an "or" in the filter from letting unapproved orders through. A
    // condition on State is tested by the server against the order's state, not against the line
    // state that LoadRows sets later.
    if (!Filter.trimmed().isEmpty()) condition += u" and ("_s + Filter + u')';
    return Global().RIOErpWeb()->GetIndentBill(Global().LoginId(), condition, QString());
}

void TDmIndentReport::LoadRows(const QVariant& Packed) {
    // The amount and the state are the line's own: the answer's order total and order state are
    // not the line's.
    CopyRows(Packed, [](TClientDataSet* Rows, const TClientDataSet*) {
        // A Price of 12.50 with Quantity 4 and ExecuteQuantity 3 gives a Total of 50.00 and 未执行;
        // once ExecuteQuantity is 4 the state is 已完成.
        const int quantity = Rows->FieldByName(u"Quantity"_s)->AsInteger();
        const int executed = Rows->FieldByName(u"ExecuteQuantity"_s)->AsInteger();
        Rows->FieldByName(u"Total"_s)->setAsCurrency(Rows->FieldByName(u"Price"_s)->AsCurrency() * quantity);
        // A line delivered in full, or beyond, is done.
        Rows->FieldByName(u"State"_s)->setAsString(executed >= quantity ? u"已完成"_s : u"未执行"_s);
    });
}
