/*
 * Asks the server for the unfinished order lines of one bill kind, shop and partner and copies
 * them into the picker's own rows, adding the quantity still to deliver. Nothing is loaded until
 * Open is called, and HideItem works on the rows Open produced, so the order is construct, Open,
 * hide, show. The bill kind given to Open is kept because the help page is chosen by it as well as
 * the caption.
 */
#include "erp/workspace/FormSelectIndent.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

TFormSelectIndent::TFormSelectIndent(QWidget* Parent)
    : TFormSelectBase(Parent, {.CloseName = u"BitBtnClose",
                               .Refresh = false,
                               .GroupTree = false,
                               .Search = false,
                               .SelectAll = false}) {
    setObjectName(u"FormSelectIndent"_s);
    // RemainQuantity is declared beside the order's own fields but is worked out in Open, not read
    // from the server's rows.
    m_cdsResult =
        DeclareDataSet(this, u"CdsResult"_s,
                       {
                           {u"SerialNo", u"单据编号", ftWideString, 30},
                           {u"BillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                           {u"ProductType", u"商品类别", ftWideString, 30},
                           {u"ShopProductName", u"商品全称", ftWideString, 100},
                           {u"Price", u"单价", ftBCD, 4, 0, u"###,###,###,##0.00", u"###########0.00"},
                           {u"ExecuteQuantity", u"已发货数量", ftInteger},
                           {u"Quantity", u"数量", ftInteger},
                           {u"Note", u"备注", ftWideString, 300},
                           {u"ProductId", u"", ftGuid, 38, fsHidden},
                           {u"ProductBrand", u"商品品牌", ftWideString, 30},
                           {u"ProductCode", u"商品编码", ftWideString, 30},
                           {u"ProductEquip", u"商品规格", ftWideString, 60, fsHidden},
                           {u"ProductName", u"商品名称", ftWideString, 60, fsHidden},
                           {u"RemainQuantity", u"未发货数量", ftInteger},
                           {u"Handler", u"经手人", ftWideString, 30},
                           {u"ProductUnit", u"商品单位", ftWideString, 10},
                       });
    SetResultDataSet(m_cdsResult);
    for (const QString& f :
         {u"SerialNo"_s, u"BillDate"_s, u"ProductType"_s, u"ShopProductName"_s, u"Price"_s, u"Quantity"_s,
          u"ExecuteQuantity"_s, u"RemainQuantity"_s, u"Handler"_s, u"Note"_s})
        Grid()->AddColumn(f);
}

void TFormSelectIndent::Open(const QString& BillType, const QString& NodeId, const QString& PartnerId) {
    TDmGlobal& global = SignedIn();
    // Help builds its document name from this, so before Open that name is just "选择" with no kind
    // after it.
    m_billType = BillType;
    SetCaption(u"选择"_s + BillType);
    // Comes before the query, so the rows of an earlier Open are not mixed with the new ones.
    RestartRows();
    // The server does the selecting. A line ordered 10 and executed 10 fails Quantity >
    // ExecuteQuantity and stays away; one ordered 10 and executed 4 comes back.
    const QString filter = FilterEquals(u"BillType"_s, BillType) + u" and "_s +
                           FilterEquals(u"NodeId"_s, FormatGuid(NodeId, false)) + u" and "_s +
                           FilterEquals(u"PartnerId"_s, FormatGuid(PartnerId, false)) +
                           u" and (State = '未执行') and (Quantity > ExecuteQuantity)"_s;
    // A local set takes the server's packet; its rows are copied over one by one because the
    // picker's set has its own field list.
    TClientDataSet lines;
    lines.setData(
        UnpackVariant(global.RIOErpWeb()->GetIndentBill(global.LoginId(), filter, QString())).toByteArray());
    TClientDataSet* ds = m_cdsResult;
    {
        const TQuietScope quiet(ds);
        // Only the text and id fields are copied as strings. The date, the price and the
        // quantities go through typed accessors below, so they do not pass through display text.
        static const QString copied[] = {u"SerialNo"_s,        u"Handler"_s,     u"ProductType"_s,
                                         u"ShopProductName"_s, u"Note"_s,        u"ProductId"_s,
                                         u"ProductBrand"_s,    u"ProductCode"_s, u"ProductEquip"_s,
                                         u"ProductName"_s,     u"ProductUnit"_s};
        for (lines.First(); !lines.Eof(); lines.Next()) {
            ds->Append();
            for (const QString& f : copied)
                ds->FieldByName(f)->setAsString(lines.FieldByName(f)->AsString());
            ds->FieldByName(u"BillDate"_s)->setAsDateTime(lines.FieldByName(u"BillDate"_s)->AsDateTime());
            ds->FieldByName(u"Price"_s)->setAsCurrency(lines.FieldByName(u"Price"_s)->AsCurrency());
            const int quantity = lines.FieldByName(u"Quantity"_s)->AsInteger();
            const int executed = lines.FieldByName(u"ExecuteQuantity"_s)->AsInteger();
            ds->FieldByName(u"Quantity"_s)->setAsInteger(quantity);
            ds->FieldByName(u"ExecuteQuantity"_s)->setAsInteger(executed);
            // With 10 ordered and 4 executed this gives 6. The filter lets through only lines with
            // more ordered than executed, so the result is at least 1.
            ds->FieldByName(u"RemainQuantity"_s)->setAsInteger(quantity - executed);
            ds->Post();
        }
    }
    // Sorted by order number first, which keeps the lines of one order together.
    ShowRows(QString(), u"SerialNo;ProductType;ShopProductName"_s);
}

void TFormSelectIndent::HideItem(const QString& ProductId) {
    HideRow(u"ProductId"_s, ProductId);
}

QString TFormSelectIndent::SearchCondition(const QString& Literal) const {
    // arg() replaces every %1 with the same literal, so one typed text is tried against the order
    // number, the full product name and the product code.
    return u"(SerialNo Like %1) or (ShopProductName Like %1) or (ProductCode Like %1)"_s.arg(Literal);
}

void TFormSelectIndent::Help() {
    SignedIn().ShowHelpDoc(u"选择"_s + m_billType);
}
