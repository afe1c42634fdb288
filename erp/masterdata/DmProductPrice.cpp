/*
 * Loads, defaults and checks product price rows for modules that differ in table, field names and
 * service calls. A derived constructor passes those names and must then call DeclarePriceDataSet,
 * because opening, new rows and posting work on the main data set registered there. Open gets its
 * rows from the derived Fetch, and posting checks the floor before it completes the product's
 * fields.
 */
#include "erp/masterdata/DmProductPrice.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmProduct.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TDmProductPrice::TDmProductPrice(QObject* Owner, TNames Names)
    : TDataModule(Owner), m_names(std::move(Names)) {}

void TDmProductPrice::DeclarePriceDataSet(const QString& Name, std::initializer_list<TFieldSpec> Fields) {
    // The product's descriptive fields are shown beside the price and never sent.
    TClientDataSet* cds = DeclareDataSet(this, Name,
                                         {
                                             {u"ProductId", u"", ftGuid, 38, fsKey | fsHidden},
                                             {u"ProductType", u"商品类别", ftWideString, 30, fsNotSent},
                                             {u"ProductSubType", u"商品子类别", ftWideString, 30, fsNotSent},
                                             {u"ProductBrand", u"商品品牌", ftWideString, 30, fsNotSent},
                                             {u"ShopProductName", u"商品全称", ftWideString, 100, fsNotSent},
                                             {u"ProductCode", u"商品编码", ftWideString, 30, fsNotSent},
                                             {u"ProductUnit", u"商品单位", ftWideString, 10, fsNotSent},
                                         });
    DeclareFields(cds, Fields);
    SetMainDataSet(cds, {.ModuleName = m_names.ModuleName});
}

void TDmProductPrice::Open(const QString& Filter) {
    // Kept before the fetch, so Reload repeats the latest filter. PriceOf also passes through here
    // and leaves its one-product filter behind.
    m_filter = Filter;
    LoadMainPacket(Fetch(Filter));
    MainDataSet()->First();
}

// Replaces the loaded rows with those of one product. For table ProductTradePrice and id A1 the
// filter is (ProductTradePrice.ProductId = 'A1').
Currency TDmProductPrice::PriceOf(const QString& ProductId) {
    QString id = ProductId;
    id.replace(u'\'', u"''"_s); // the id stays one literal of the filter
    Open(u"("_s + m_names.Table + u".ProductId = '"_s + id + u"')"_s);
    // No row gives zero, which a caller cannot tell from a stored price of zero.
    if (MainDataSet()->IsEmpty()) return Currency();
    return MainDataSet()->FieldByName(m_names.PriceField)->AsCurrency();
}

void TDmProductPrice::NewRecord() {
    TDataModule::NewRecord();
    TClientDataSet* cds = MainDataSet();
    // Price and floor both start at zero, so the floor check in BeforePost holds until one of them
    // is edited.
    cds->FieldByName(m_names.PriceField)->setAsCurrency(Currency());
    cds->FieldByName(m_names.MinPriceField)->setAsCurrency(Currency());
    cds->FieldByName(m_names.VisibleField)->setAsString(u"发布"_s);
}

void TDmProductPrice::BeforePost() {
    NormalizeRow();
    CheckRequired();
    CheckRanges();
    TClientDataSet* cds = MainDataSet();
    TField* minPrice = cds->FieldByName(m_names.MinPriceField);
    // An equal floor is allowed: with a price of 80.00, a floor of 80.00 passes and 80.01 throws.
    // The throw also skips the product lookup below.
    if (minPrice->AsCurrency() > cds->FieldByName(m_names.PriceField)->AsCurrency()) {
        cds->FocusControl(minPrice);
        throw EKvoError(m_names.MinMessage);
    }
    // A row imported by code: the product comes from the product cache.
    TField* code = cds->FindField(u"ProductCode"_s);
    TField* id = cds->FieldByName(u"ProductId"_s);
    // A row that already has its id keeps its descriptive fields and costs no lookup.
    if (code && id->AsString().isEmpty()) {
        TDmProduct* products = Global().DmProduct();
        const QString productId = products->GetProductId(code->AsString());
        id->setAsString(productId);
        cds->FieldByName(u"ProductType"_s)->setAsString(products->GetProductType(productId));
        cds->FieldByName(u"ProductBrand"_s)->setAsString(products->GetProductBrand(productId));
        cds->FieldByName(u"ProductUnit"_s)->setAsString(products->GetProductUnit(productId));
        cds->FieldByName(u"ShopProductName"_s)->setAsString(products->GetShopProductName(productId));
    }
}

// ------------------------------------------------------------------------------- wholesale

// ------------------------------------------------------------------------------- retail
