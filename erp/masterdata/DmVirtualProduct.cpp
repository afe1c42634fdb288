/*
 * Caches the value-added services and answers lookups by id or code. LoadData takes a packet,
 * fills the main set and collects the types and brands found in it into two lists for choosing
 * from. The getters go through the inherited lookup, which LoadData resets after new rows arrive.
 * Posting composes the full service name, and saving adds a new type or brand to the lists.
 */
#include "erp/masterdata/DmVirtualProduct.h"

#include "core/DmGlobal.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FieldValueReader.h"

using namespace Qt::StringLiterals;

TDmVirtualProduct::TDmVirtualProduct(QObject* Owner)
    : TDataModule(Owner),
      m_cdsVirtualProduct(DeclareDataSet(
          this, u"CdsVirtualProduct"_s,
          {
              {u"ProductId", u"", ftGuid, 38, fsKey | fsHidden},
              {u"ProductType", u"服务类别", ftWideString, 30, fsRequired},
              {u"ProductBrand", u"服务品牌", ftWideString, 30, fsRequired},
              {u"ProductName", u"服务名称", ftWideString, 60, fsRequired},
              {u"ShopProductName", u"服务全称", ftWideString, 100},
              {u"ProductCode", u"服务编码", ftWideString, 30},
              {u"Note", u"备注", ftWideString, 300},
              {u"State", u"启用状态", ftWideString, 10, fsRequired | fsHidden},
              {u"Price", u"服务价格", ftCurrency, 0, 0, u"###,###,###,##0.00", u"############0.00"},
              {u"ModifyUser", u"", ftWideString, 30, fsHidden},
              {u"ModifyTime", u"修改时间", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"},
          })),
      m_productType(this, u"CdsProductType"_s, {{u"ProductType", u"", ftWideString, 30}}),
      m_productBrand(this, u"CdsProductBrand"_s, {{u"ProductBrand", u"", ftWideString, 30}}) {
    setObjectName(u"DmVirtualProduct"_s);
    SetMainDataSet(m_cdsVirtualProduct, {.ModuleName = u"增值服务"_s,
                                         .KeyField = u"ProductId"_s,
                                         .CodeField = u"ProductCode"_s,
                                         .CodeLabel = u"增值服务编码"_s});
}

void TDmVirtualProduct::Open() {
    LoadData(Global().RIOErpWeb()->GetVirtualProduct(Global().LoginId(), QString(), QString()));
}

void TDmVirtualProduct::LoadData(const QVariant& VirtualProducts) {
    // Both lists must be open before the walk below adds to them.
    m_productType.EnsureOpen();
    m_productBrand.EnsureOpen();
    LoadMainPacket(VirtualProducts);
    {
        // The quiet scope covers the walk and the return to the first row, and ends before the
        // lookup is dropped.
        const TQuietScope quiet(m_cdsVirtualProduct);
        TFieldValueReader type(m_cdsVirtualProduct->FieldByName(u"ProductType"_s));
        TFieldValueReader brand(m_cdsVirtualProduct->FieldByName(u"ProductBrand"_s));
        // Declared outside the callback so that one string per reader serves the whole walk.
        QString b1, b2;
        TFieldValueReader::ForEachShownRow(m_cdsVirtualProduct, {&type, &brand}, [&] {
            m_productType.Add({type.Text(b1)});
            m_productBrand.Add({brand.Text(b2)});
        });
        m_cdsVirtualProduct->First();
    }
    // The lookup belongs to the rows held before this load, so it is dropped once the new ones are
    // in place.
    DropLookup();
}

// Runs after a saved post through AfterSavePost, so a type or brand typed for the first time can
// be chosen without a reload. The value is often in the list already, as it is for repeated rows
// in LoadData.
void TDmVirtualProduct::InnerAddLookupValues() {
    m_productType.Add({m_cdsVirtualProduct->FieldByName(u"ProductType"_s)->AsString()});
    m_productBrand.Add({m_cdsVirtualProduct->FieldByName(u"ProductBrand"_s)->AsString()});
}

// Common path of the getters by id; they differ only in the field they ask for and share one error
// text.
QString TDmVirtualProduct::ById(const QString& ProductId, const QString& Field) {
    return LookupText(u"ProductId"_s, ProductId, Field, u"没有找到增值服务"_s);
}

QString TDmVirtualProduct::GetProductCode(const QString& ProductId) {
    return ById(ProductId, u"ProductCode"_s);
}
QString TDmVirtualProduct::GetProductBrand(const QString& ProductId) {
    return ById(ProductId, u"ProductBrand"_s);
}
QString TDmVirtualProduct::GetProductName(const QString& ProductId) {
    return ById(ProductId, u"ProductName"_s);
}
QString TDmVirtualProduct::GetShopProductName(const QString& ProductId) {
    return ById(ProductId, u"ShopProductName"_s);
}
QString TDmVirtualProduct::GetProductType(const QString& ProductId) {
    return ById(ProductId, u"ProductType"_s);
}
QString TDmVirtualProduct::GetProductState(const QString& ProductId) {
    return ById(ProductId, u"State"_s);
}

// The lookup the other way round, from code to id. The closing true goes with a message that ends
// in a colon and has the code added to it.
QString TDmVirtualProduct::GetProductId(const QString& ProductCode) {
    return LookupText(u"ProductCode"_s, ProductCode, u"ProductId"_s,
                      u"没有找到增值服务，错误的增值服务编码："_s, true);
}

bool TDmVirtualProduct::IsProductCodeExists(const QString& ProductCode) {
    return Exists(u"ProductCode"_s, ProductCode);
}

bool TDmVirtualProduct::IsShopProductNameExists(const QString& ShopProductName) {
    return Exists(u"ShopProductName"_s, ShopProductName);
}

// Joins without a separator: brand AB and name Repair give ABRepair.
QString TDmVirtualProduct::EnCodeShopProductName(const QString& ProductBrand, const QString& ProductName) {
    return ProductBrand + ProductName;
}

void TDmVirtualProduct::BeforePost() {
    // The base step runs first, then the full name is built from brand and name. It is rebuilt at
    // each post, so a text entered in ShopProductName by hand is overwritten and a changed brand
    // or name carries through.
    TDataModule::BeforePost();
    m_cdsVirtualProduct->FieldByName(u"ShopProductName"_s)
        ->setAsString(EnCodeShopProductName(m_cdsVirtualProduct->FieldByName(u"ProductBrand"_s)->AsString(),
                                            m_cdsVirtualProduct->FieldByName(u"ProductName"_s)->AsString()));
}

QString TDmVirtualProduct::SetVirtualProduct(bool RestOnFail) {
    return Save(RestOnFail);
}

// Passes on the text the service returns, which reaches the caller of SetVirtualProduct through
// Save.
QString TDmVirtualProduct::SendDelta(const QVariant& PackedDelta) {
    return Global().RIOErpWeb()->SetVirtualProduct(Global().LoginId(), PackedDelta);
}

// Gives SharedModule the step that opens the module, so callers get the cache without calling Open
// themselves.
TDmVirtualProduct* TDmGlobal::DmVirtualProduct() {
    return SharedModule<TDmVirtualProduct>(u"DmVirtualProduct"_s, [](TDmVirtualProduct& m) { m.Open(); });
}
