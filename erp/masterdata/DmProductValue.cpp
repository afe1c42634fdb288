/*
 * Gives modules that keep one value per product a common row layout and fills in the product's
 * details. The value column comes from the derived class and is placed among the product and
 * modification fields. A row gets its product either by id through AppendProduct or by code
 * through ResolveKey, and both use FillProductNames.
 */
#include "erp/masterdata/DmProductValue.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmProduct.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TDmProductValue::TDmProductValue(QObject* Owner, TKeptValueSpec Spec, TFieldSpec Value)
    : TDmKeptValue(Owner, std::move(Spec)) {
    // Spec has been moved into the base by now, so the table is read through Kept();
    // ProductInPrice gives CdsProductInPrice.
    const QString name = u"Cds"_s + Kept().Table;
    DeclareKept(name, {
                          {u"ProductId", u"", ftGuid, 38, fsKey | fsHidden},
                          {u"ProductType", u"商品类别", ftWideString, 30, fsNotSent | fsRequired},
                          {u"ProductBrand", u"商品品牌", ftWideString, 30, fsNotSent | fsRequired},
                          {u"ShopProductName", u"商品全称", ftWideString, 100, fsNotSent},
                          {u"ProductCode", u"商品编码", ftWideString, 30, fsNotSent},
                          {u"ProductUnit", u"商品单位", ftWideString, 10, fsNotSent},
                          {u"ProductSubType", u"商品子类别", ftWideString, 30, fsNotSent},
                          Value,
                          {u"ModifyUser", u"", ftWideString, 30, fsHidden},
                          {u"ModifyTime", u"修改时间", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"},
                      });
    // Must follow DeclareKept, which provides the main data set that is registered here with its
    // code field.
    SetMainDataSet(
        MainDataSet(),
        {.ModuleName = Kept().ModuleName, .CodeField = u"ProductCode"_s, .CodeLabel = u"商品编码"_s});
}

// The new row is not posted here; that is left to the caller.
void TDmProductValue::AppendProduct(const QString& ProductId) {
    TClientDataSet* cds = MainDataSet();
    cds->Append();
    FillProductNames(Global(), cds, ProductId);
}

void TDmProductValue::ResolveKey() {
    TClientDataSet* cds = MainDataSet();
    FillProductNames(Global(), cds,
                     Global().DmProduct()->GetProductId(cds->FieldByName(u"ProductCode"_s)->AsString()));
}
