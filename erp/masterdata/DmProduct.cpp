/*
 * Loads the products, answers lookups by id or code, and applies the rules for new and changed
 * rows. Open fetches two packets and LoadData fills the data sets from them, gathers the distinct
 * types, brands, specifications and units, and drops the old lookup. On a post, BeforePost checks
 * the code flags and composes the full name. After a saved post, InnerAddLookupValues adds the
 * row's values to the same lists.
 */
#include "erp/masterdata/DmProduct.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FieldValueReader.h"

using namespace Qt::StringLiterals;

TDmProduct::TDmProduct(QObject* Owner)
    : TDataModule(Owner),
      m_cdsProduct(
          DeclareDataSet(this, u"CdsProduct"_s,
                         {
                             {u"ProductId", u"", ftGuid, 38, fsKey | fsHidden},
                             {u"ProductType", u"商品类别", ftWideString, 30, fsRequired},
                             {u"ProductSubType", u"商品子类别", ftWideString, 30, fsRequired},
                             {u"ProductBrand", u"商品品牌", ftWideString, 30, fsRequired},
                             {u"ProductName", u"商品型号", ftWideString, 60, fsRequired},
                             {u"ProductEquip", u"商品规格", ftWideString, 60},
                             {u"ShopProductName", u"商品全称", ftWideString, 100},
                             {u"ProductCode", u"商品编码", ftWideString, 30},
                             {u"ProductUnit", u"商品单位", ftWideString, 10},
                             {u"ProductColor", u"商品颜色", ftWideString, 10},
                             {u"Note", u"备注", ftWideString, 300},
                             {u"HasUniqueCode", u"有无唯一码", ftWideString, 10, fsRequired},
                             {u"HasAuxCode", u"有无附加码", ftWideString, 10, fsRequired},
                             {u"State", u"启用状态", ftWideString, 10, fsRequired | fsHidden},
                             {u"ModifyUser", u"", ftWideString, 30, fsHidden},
                             {u"ModifyTime", u"修改时间", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"},
                         })),
      m_cdsCloudProductType(DeclareDataSet(
          this, u"CdsCloudProductType"_s,
          {{u"ProductType", u"", ftWideString, 30}, {u"ProductSubType", u"", ftWideString, 30}})),
      m_productType(this, u"CdsProductType"_s,
                    {{u"ProductType", u"", ftWideString, 30}, {u"ProductSubType", u"", ftWideString, 30}}),
      m_productBrand(this, u"CdsProductBrand"_s, {{u"ProductBrand", u"", ftWideString, 30}}),
      m_productEquip(this, u"CdsProductEquip"_s, {{u"ProductEquip", u"", ftWideString, 60}}),
      m_productUnit(this, u"CdsProductUnit"_s, {{u"ProductUnit", u"", ftWideString, 10}}) {
    setObjectName(u"DmProduct"_s);
    // With a CodeField named, the module knows the product code beside the id; SetProduct returns
    // the code the server gave.
    SetMainDataSet(m_cdsProduct, {.ModuleName = u"商品"_s,
                                  .KeyField = u"ProductId"_s,
                                  .CodeField = u"ProductCode"_s,
                                  .CodeLabel = u"商品编码"_s});
}

void TDmProduct::Open() {
    // Both packets are fetched before LoadData touches a data set, so a failure of either call
    // leaves the loaded products as they were.
    const QVariant products = Global().RIOErpWeb()->GetProduct(Global().LoginId(), QString(), QString());
    LoadData(products, Global().RIOSystemWeb()->GetCloudProductType(QString()));
}

void TDmProduct::LoadData(const QVariant& Products, const QVariant& CloudProductTypes) {
    // The lists must be open before the walk below adds to them. Nothing here empties them, so a
    // reload adds to the values they already hold.
    for (TDistinctList* l : {&m_productBrand, &m_productType, &m_productUnit, &m_productEquip})
        l->EnsureOpen();
    LoadMainPacket(Products);
    LoadPacket(m_cdsCloudProductType, CloudProductTypes);
    {
        // Every row's values join the lists; read in place, so nothing watches the walk.
        const TQuietScope quiet(m_cdsProduct);
        TFieldValueReader type(m_cdsProduct->FieldByName(u"ProductType"_s));
        TFieldValueReader subType(m_cdsProduct->FieldByName(u"ProductSubType"_s));
        TFieldValueReader brand(m_cdsProduct->FieldByName(u"ProductBrand"_s));
        TFieldValueReader equip(m_cdsProduct->FieldByName(u"ProductEquip"_s));
        TFieldValueReader unit(m_cdsProduct->FieldByName(u"ProductUnit"_s));
        // One buffer for each reader, because type and subtype are both read within a single Add
        // and a shared buffer could lose the first text. They live outside the lambda so that all
        // rows reuse them.
        QString b1, b2, b3, b4, b5;
        TFieldValueReader::ForEachShownRow(m_cdsProduct, {&type, &subType, &brand, &equip, &unit}, [&] {
            // Type and subtype are added as a pair, so the same subtype under two types makes two
            // entries.
            m_productType.Add({type.Text(b1), subType.Text(b2)});
            m_productBrand.Add({brand.Text(b3)});
            m_productEquip.Add({equip.Text(b4)});
            m_productUnit.Add({unit.Text(b5)});
        });
        // Done while the quiet scope still holds, so that the move is as unwatched as the walk.
        m_cdsProduct->First();
    }
    // The rows have been replaced, so a lookup built over the former ones must not answer for
    // them.
    DropLookup();
}

void TDmProduct::InnerAddLookupValues() {
    // Reads the current row, so the caller must stand on the product whose values are to join. One
    // row is enough after a save, where LoadData has to walk them all.
    const auto text = [this](const char16_t* name) {
        return m_cdsProduct->FieldByName(QString::fromUtf16(name))->AsString();
    };
    m_productType.Add({text(u"ProductType"), text(u"ProductSubType")});
    m_productBrand.Add({text(u"ProductBrand")});
    m_productEquip.Add({text(u"ProductEquip")});
    m_productUnit.Add({text(u"ProductUnit")});
}

// ------------------------------------------------------------------------------- lookups

QString TDmProduct::ById(const QString& ProductId, const QString& Field) {
    // The getters below all come through here and differ only in the field they ask for, so they
    // share one treatment of an unknown id.
    return LookupText(u"ProductId"_s, ProductId, Field, u"没有找到商品"_s);
}

QString TDmProduct::GetProductCode(const QString& ProductId) {
    return ById(ProductId, u"ProductCode"_s);
}
QString TDmProduct::GetProductName(const QString& ProductId) {
    return ById(ProductId, u"ProductName"_s);
}
QString TDmProduct::GetProductType(const QString& ProductId) {
    return ById(ProductId, u"ProductType"_s);
}
QString TDmProduct::GetProductSubType(const QString& ProductId) {
    return ById(ProductId, u"ProductSubType"_s);
}
QString TDmProduct::GetProductBrand(const QString& ProductId) {
    return ById(ProductId, u"ProductBrand"_s);
}
QString TDmProduct::GetProductUnit(const QString& ProductId) {
    return ById(ProductId, u"ProductUnit"_s);
}
QString TDmProduct::GetProductEquip(const QString& ProductId) {
    return ById(ProductId, u"ProductEquip"_s);
}
QString TDmProduct::GetShopProductName(const QString& ProductId) {
    return ById(ProductId, u"ShopProductName"_s);
}
QString TDmProduct::GetProductState(const QString& ProductId) {
    return ById(ProductId, u"State"_s);
}
QString TDmProduct::GetHasUniqueCode(const QString& ProductId) {
    return ById(ProductId, u"HasUniqueCode"_s);
}
QString TDmProduct::GetHasAuxCode(const QString& ProductId) {
    return ById(ProductId, u"HasAuxCode"_s);
}

QString TDmProduct::GetProductId(const QString& ProductCode) {
    // Searches by code instead of id. The last argument, which ById leaves out, goes with a
    // message ending in a colon, after which the wrong code is shown.
    return LookupText(u"ProductCode"_s, ProductCode, u"ProductId"_s, u"没有找到商品，错误的商品编码："_s,
                      true);
}

bool TDmProduct::IsProductCodeExists(const QString& ProductCode) {
    return Exists(u"ProductCode"_s, ProductCode);
}

bool TDmProduct::IsShopProductNameExists(const QString& ShopProductName) {
    return Exists(u"ShopProductName"_s, ShopProductName);
}

// ------------------------------------------------------------------------------- rules

QString TDmProduct::EnCodeShopProductName(const QString& ProductBrand, const QString& ProductName,
                                          const QString& ProductColor, const QString& ProductEquip) {
    // Only the colour is trimmed here; spaces in the brand and model stay in the name.
    QString name = ProductBrand + ProductName + ProductColor.trimmed();
    // A blank specification adds no parentheses: 华为, Mate 8, 金 and a single space give 华为Mate 8金.
    if (!ProductEquip.trimmed().isEmpty()) name += u'(' + ProductEquip.trimmed() + u')';
    return name;
}

void TDmProduct::NewRecord() {
    TDataModule::NewRecord();
    // Both defaults are among the texts BeforePost accepts, and together they satisfy its rule on
    // the pair, so a new product passes these checks untouched.
    m_cdsProduct->FieldByName(u"HasUniqueCode"_s)->setAsString(u"无唯一码"_s);
    m_cdsProduct->FieldByName(u"HasAuxCode"_s)->setAsString(u"无附加码"_s);
}

void TDmProduct::BeforePost() {
    TDataModule::BeforePost();
    TClientDataSet* cds = m_cdsProduct;
    const QString unique = cds->FieldByName(u"HasUniqueCode"_s)->AsString();
    const QString aux = cds->FieldByName(u"HasAuxCode"_s)->AsString();
    // The flags are stored as texts and compared exactly, so any other wording, an empty one
    // included, is refused.
    if (unique != u"有唯一码" && unique != u"无唯一码")
        throw EKvoError(u"是否有唯一码的值只能是 有唯一码 或者 无唯一码"_s);
    if (aux != u"有附加码" && aux != u"无附加码")
        throw EKvoError(u"是否有附加码的值只能是 有附加码 或者 无附加码"_s);
    // Of the four pairs of flags, three pass: neither code, the unique code alone, or both. An
    // additional code without a unique code is refused.
    if (aux == u"有附加码" && unique != u"有唯一码")
        throw EKvoError(u"只有启用了 有唯一码，才能启用 有附加码"_s);
    const auto text = [cds](const char16_t* name) {
        return cds->FieldByName(QString::fromUtf16(name))->AsString();
    };
    // Composed anew on every post, after the checks, so it follows a change of brand, model,
    // colour or specification, and a name typed in by hand is overwritten.
    cds->FieldByName(u"ShopProductName"_s)
        ->setAsString(EnCodeShopProductName(text(u"ProductBrand"), text(u"ProductName"),
                                            text(u"ProductColor"), text(u"ProductEquip")));
}

// ------------------------------------------------------------------------------- save

QString TDmProduct::SetProduct(bool RestOnFail) {
    // Hands back what SendDelta returned, so the server's answer reaches the caller.
    return Save(RestOnFail);
}

QString TDmProduct::SendDelta(const QVariant& PackedDelta) {
    // The server's answer is returned here because it carries the code of a new product.
    return Global().RIOErpWeb()->SetProduct(Global().LoginId(), PackedDelta);
}

// The global object's cache, created and opened on first read.
TDmProduct* TDmGlobal::DmProduct() {
    // Open runs as part of the first read, so that first caller waits for both server calls and
    // receives their errors.
    return SharedModule<TDmProduct>(u"DmProduct"_s, [](TDmProduct& m) { m.Open(); });
}
