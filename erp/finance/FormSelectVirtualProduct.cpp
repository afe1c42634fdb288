/*
 * Shows the company's services from the set that the global data module already holds, leaving out
 * the disabled ones. Fill copies from that shared set and runs no query of its own; Refresh opens
 * the shared module again first and then fills. The constructor ends with Fill, so a new picker
 * has its rows before it is shown.
 */
#include "erp/finance/FormSelectVirtualProduct.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmVirtualProduct.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/HourGlass.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

TFormSelectVirtualProduct::TFormSelectVirtualProduct(QWidget* Parent)
    : TFormSelectBase(Parent, {.SelectAll = false, .GroupingKey = u"选择增值服务"}) {
    setObjectName(u"FormSelectVirtualProduct"_s);
    SetCaption(u"选择增值服务"_s);
    m_cdsResult = DeclareDataSet(this, u"CdsResult"_s,
                                 {{u"ProductId", u"", ftGuid, 38, fsHidden},
                                  {u"ProductType", u"服务类别", ftWideString, 30},
                                  {u"ProductBrand", u"服务品牌", ftWideString, 30},
                                  {u"ShopProductName", u"服务全称", ftWideString, 100},
                                  {u"Price", u"服务价格", ftBCD, 4, 0, u"###,###,###,##0.00"},
                                  {u"Note", u"备注", ftWideString, 300},
                                  {u"State", u"启用状态", ftWideString, 10, fsHidden},
                                  {u"ProductCode", u"服务编码", ftWideString, 30},
                                  {u"ProductName", u"服务名称", ftWideString, 60},
                                  {u"ModifyUser", u"", ftWideString, 30, fsHidden},
                                  {u"ModifyTime", u"", ftDateTime, 0, fsHidden}});
    SetResultDataSet(m_cdsResult);
    for (const QString& f :
         {u"ProductType"_s, u"ProductBrand"_s, u"ShopProductName"_s, u"Price"_s, u"Note"_s, u"ProductCode"_s})
        Grid()->AddColumn(f);
    // Comes last because Fill needs the result set and the columns. As the rows are in place on
    // return, the caller can use HideItem straight after construction.
    Fill();
}

void TFormSelectVirtualProduct::Fill() {
    // Only the exact state 禁用 is left out; a row with an empty or other state is copied.
    CopyRows(SignedIn().DmVirtualProduct()->CdsVirtualProduct(),
             [](TClientDataSet* Row) { return Row->FieldByName(u"State"_s)->AsString() != u"禁用"; });
    ShowRows(GroupingOr(u"ProductType;ProductBrand"_s), u"ShopProductName"_s);
}

void TFormSelectVirtualProduct::HideItem(const QString& ProductId) {
    HideRow(u"ProductId"_s, ProductId);
}

QString TFormSelectVirtualProduct::SearchCondition(const QString& Literal) const {
    return u"(ShopProductName Like %1) or (ProductCode Like %1) or (ProductType Like %1)"_s.arg(Literal);
}

// Looks at the row the result set stands on, with the same comparison that Fill uses.
bool TFormSelectVirtualProduct::RowDisabled() const {
    return m_cdsResult->FieldByName(u"State"_s)->AsString() == u"禁用";
}

void TFormSelectVirtualProduct::Refresh() {
    {
        // The inner block ends the hourglass after the query, before Fill starts.
        const THourGlass hourGlass;
        // This reopens the shared module, so whatever else reads that set sees the new rows too.
        SignedIn().DmVirtualProduct()->Open();
    }
    Fill();
}

void TFormSelectVirtualProduct::Help() {
    SignedIn().ShowHelpDoc(u"选择增值服务"_s);
}
