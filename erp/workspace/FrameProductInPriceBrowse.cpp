/*
 * Sets up the kept-value list for the field DiffPrice of enabled products and supplies its edit
 * dialog; the page's behaviour is otherwise that of the base class.
 */
#include "erp/workspace/FrameProductInPriceBrowse.h"

#include "erp/masterdata/DmProductInPrice.h"

#include "erp/workspace/FormProductInPriceEdit.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TFrameProductInPriceBrowse::TFrameProductInPriceBrowse(QWidget* Owner)
    : TFrameKeptValueBrowse(Owner, ProductSpec(u"考核价"_s, u"DsProductInPrice"_s, u"DiffPrice"_s),
                            TKeyPicker::Product, new TDmProductInPrice(nullptr),
                            u"(Product.State = '启用')"_s, {u"商品编码"_s}) {}

TFormKeyedEdit* TFrameProductInPriceBrowse::CreateKeyedDialog() {
    return new TFormProductInPriceEdit(this);
}
