/*
 * Sets up the kept-value page for commission per product, handing its base a spec, a new data
 * module and the filter for enabled products, and creates the matching edit dialog on request.
 */
#include "erp/analyses/FrameCommissionProductBrowse.h"

#include "erp/analyses/DmCommissionProduct.h"
#include "erp/analyses/FormCommissionProductEdit.h"

using namespace Qt::StringLiterals;

TFrameCommissionProductBrowse::TFrameCommissionProductBrowse(QWidget* Owner)
    : TFrameKeptValueBrowse(Owner, ProductSpec(u"单品提成方案"_s, u"DsCommissionProduct"_s, u"Commission"_s),
                            TKeyPicker::Product, new TDmCommissionProduct(nullptr),
                            u"(Product.State = '启用')"_s, {u"商品编码"_s}) {}

TFormKeyedEdit* TFrameCommissionProductBrowse::CreateKeyedDialog() {
    return new TFormCommissionProductEdit(this);
}
