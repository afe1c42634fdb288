#pragma once

// The product cache: every product of the company, held by the global login object from the
// first read of DmProduct until sign-out. Bills, reports and pickers resolve ids and codes
// through its lookups; the product page and its dialog edit CdsProduct itself, so a saved change
// is at once what every bill sees. The four lists of distinct types, brands, specifications and
// units feed the edit dialog's combo boxes; CdsCloudProductType is the platform's catalogue of
// types.

#include "toolkit/DataModule.h"
#include "toolkit/DistinctList.h"

class TDmProduct : public TDataModule {
    Q_OBJECT
public:
    explicit TDmProduct(QObject* Owner);

    TClientDataSet* CdsProduct() const { return m_cdsProduct; }
    TClientDataSet* CdsProductType() const { return m_productType.DataSet(); }
    TClientDataSet* CdsProductBrand() const { return m_productBrand.DataSet(); }
    TClientDataSet* CdsProductEquip() const { return m_productEquip.DataSet(); }
    TClientDataSet* CdsProductUnit() const { return m_productUnit.DataSet(); }
    TClientDataSet* CdsCloudProductType() const { return m_cdsCloudProductType; }

    // (Re)loads the products and the platform's types; errors pass unchanged and the lists
    // keep what they hold.
    void Open();
    // Open's work on packets already fetched (GetProduct's and GetCloudProductType's answers).
    void LoadData(const QVariant& Products, const QVariant& CloudProductTypes);

    // By ProductId; a miss reloads and raises "没有找到商品".
    QString GetProductCode(const QString& ProductId);
    QString GetProductName(const QString& ProductId);
    QString GetProductType(const QString& ProductId);
    QString GetProductSubType(const QString& ProductId);
    QString GetProductBrand(const QString& ProductId);
    QString GetProductUnit(const QString& ProductId);
    QString GetProductEquip(const QString& ProductId);
    QString GetShopProductName(const QString& ProductId);
    QString GetProductState(const QString& ProductId);
    QString GetHasUniqueCode(const QString& ProductId);
    QString GetHasAuxCode(const QString& ProductId);
    // By ProductCode; a miss reloads and raises "没有找到商品，错误的商品编码：" + the code.
    QString GetProductId(const QString& ProductCode);
    bool IsProductCodeExists(const QString& ProductCode);
    bool IsShopProductNameExists(const QString& ShopProductName);

    // Saves every pending change of CdsProduct (TDataModule::Save); the code the server gave a
    // new product, or "".
    QString SetProduct(bool RestOnFail);

    void Reload() override { Open(); }

    // The full name: brand and model as they stand, then the trimmed colour, then the trimmed
    // specification in ASCII parentheses; no separators (华为Mate 8金(64G)).
    static QString EnCodeShopProductName(const QString& ProductBrand, const QString& ProductName,
                                         const QString& ProductColor, const QString& ProductEquip);

    // The current row's type pair, brand, specification and unit join the lists.
    void InnerAddLookupValues();

protected:
    void NewRecord() override;
    void BeforePost() override;
    QString SendDelta(const QVariant& PackedDelta) override;
    void AfterSavePost() override { InnerAddLookupValues(); }

private:
    QString ById(const QString& ProductId, const QString& Field);

    TClientDataSet* m_cdsProduct;
    TClientDataSet* m_cdsCloudProductType;
    TDistinctList m_productType;
    TDistinctList m_productBrand;
    TDistinctList m_productEquip;
    TDistinctList m_productUnit;
};
