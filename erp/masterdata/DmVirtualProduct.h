#pragma once

// The value-added service cache (the services the value-added service sales bill sells): the
// product cache's twin with a price, held by the global login object as DmVirtualProduct.

#include "toolkit/DataModule.h"
#include "toolkit/DistinctList.h"

class TDmVirtualProduct : public TDataModule {
    Q_OBJECT
public:
    explicit TDmVirtualProduct(QObject* Owner);

    TClientDataSet* CdsVirtualProduct() const { return m_cdsVirtualProduct; }
    TClientDataSet* CdsProductType() const { return m_productType.DataSet(); }
    TClientDataSet* CdsProductBrand() const { return m_productBrand.DataSet(); }

    void Open();
    void LoadData(const QVariant& VirtualProducts);

    // By ProductId; a miss reloads and raises "没有找到增值服务".
    QString GetProductCode(const QString& ProductId);
    QString GetProductBrand(const QString& ProductId);
    QString GetProductName(const QString& ProductId);
    QString GetShopProductName(const QString& ProductId);
    QString GetProductType(const QString& ProductId);
    QString GetProductState(const QString& ProductId);
    // By ProductCode; a miss reloads and raises "没有找到增值服务，错误的增值服务编码：" + the code.
    QString GetProductId(const QString& ProductCode);
    bool IsProductCodeExists(const QString& ProductCode);
    bool IsShopProductNameExists(const QString& ShopProductName);

    QString SetVirtualProduct(bool RestOnFail);

    void Reload() override { Open(); }

    // Brand immediately followed by name, as they stand.
    static QString EnCodeShopProductName(const QString& ProductBrand, const QString& ProductName);

    void InnerAddLookupValues();

protected:
    void BeforePost() override;
    QString SendDelta(const QVariant& PackedDelta) override;
    void AfterSavePost() override { InnerAddLookupValues(); }

private:
    QString ById(const QString& ProductId, const QString& Field);

    TClientDataSet* m_cdsVirtualProduct;
    TDistinctList m_productType;
    TDistinctList m_productBrand;
};
