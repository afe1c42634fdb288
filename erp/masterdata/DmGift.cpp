/*
 * Maintains the bonus price of each gift product. Rows reach the set in three ways: loaded by
 * Open, started by EditOrAppend for a known product id, or imported with only a product code and
 * completed in BeforePost. The last two copy the descriptive fields from the shared product cache,
 * and those fields are marked fsNotSent. Each post passes the bonus check before SendDelta hands
 * the changes to the server.
 */
#include "erp/masterdata/DmGift.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmProduct.h"
#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmGift::TDmGift(QObject* Owner)
    : TDataModule(Owner),
      m_cdsGift(DeclareDataSet(
          this, u"CdsGift"_s,
          {
              {u"ProductId", u"", ftGuid, 38, fsKey | fsHidden},
              {u"ProductType", u"商品类别", ftWideString, 30, fsNotSent | fsRequired},
              {u"ProductSubType", u"商品子类别", ftWideString, 30, fsNotSent},
              {u"ProductBrand", u"商品品牌", ftWideString, 30, fsNotSent | fsRequired},
              {u"ShopProductName", u"商品全称", ftWideString, 100, fsNotSent},
              {u"ProductCode", u"商品编码", ftWideString, 30, fsNotSent},
              {u"ProductUnit", u"商品单位", ftWideString, 10, fsNotSent},
              {u"Bonuse", u"兑换奖励金", ftBCD, 4, 0, u"###,###,###,##0.00", u"############0.00"},
              {u"ModifyUser", u"", ftWideString, 30, fsHidden},
              {u"ModifyTime", u"修改时间", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"},
          })) {
    setObjectName(u"DmGift"_s);
    SetMainDataSet(m_cdsGift, {.ModuleName = u"礼品"_s});
}

QString TDmGift::EnabledProducts() {
    return u"(Product.State = '启用')"_s;
}

void TDmGift::Open(const QString& Filter) {
    // Stored before the server call, so Reload uses the new filter even after a failed load.
    m_filter = Filter;
    LoadMainPacket(Global().RIOErpWeb()->GetGift(Global().LoginId(), Filter));
    m_cdsGift->First();
}

// Leaves the row in edit or insert state: the caller still has to set the bonus and post. Looking
// for the product first keeps a second row for it out of the loaded set; rows left out by the
// filter are not searched.
void TDmGift::EditOrAppend(const QString& ProductId) {
    TClientDataSet* cds = m_cdsGift;
    if (cds->Locate(u"ProductId"_s, ProductId)) {
        cds->Edit();
        return;
    }
    TDmProduct* products = Global().DmProduct();
    cds->Append();
    cds->FieldByName(u"ProductId"_s)->setAsString(ProductId);
    cds->FieldByName(u"ProductCode"_s)->setAsString(products->GetProductCode(ProductId));
    cds->FieldByName(u"ProductType"_s)->setAsString(products->GetProductType(ProductId));
    cds->FieldByName(u"ProductSubType"_s)->setAsString(products->GetProductSubType(ProductId));
    cds->FieldByName(u"ProductBrand"_s)->setAsString(products->GetProductBrand(ProductId));
    cds->FieldByName(u"ShopProductName"_s)->setAsString(products->GetShopProductName(ProductId));
    cds->FieldByName(u"ProductUnit"_s)->setAsString(products->GetProductUnit(ProductId));
}

// The explicit 0 is only a starting value. BeforePost refuses it, so an appended gift cannot be
// posted until someone enters a bonus.
void TDmGift::NewRecord() {
    TDataModule::NewRecord();
    m_cdsGift->FieldByName(u"Bonuse"_s)->setAsCurrency(Currency());
}

void TDmGift::BeforePost() {
    NormalizeRow();
    TClientDataSet* cds = m_cdsGift;
    // Rows from EditOrAppend already have their id and skip this block. For an imported row it
    // must come before CheckRequired, since ProductType and ProductBrand are required and a sheet
    // with just code and bonus lacks them.
    if (cds->FieldByName(u"ProductId"_s)->AsString().isEmpty()) {
        TDmProduct* products = Global().DmProduct();
        const QString id = products->GetProductId(cds->FieldByName(u"ProductCode"_s)->AsString());
        cds->FieldByName(u"ProductId"_s)->setAsString(id);
        for (const auto& [field, value] : {std::pair{u"ProductType"_s, products->GetProductType(id)},
                                           std::pair{u"ProductSubType"_s, products->GetProductSubType(id)},
                                           std::pair{u"ProductBrand"_s, products->GetProductBrand(id)},
                                           std::pair{u"ProductUnit"_s, products->GetProductUnit(id)},
                                           std::pair{u"ShopProductName"_s, products->GetShopProductName(id)}})
            cds->FieldByName(field)->setAsString(value);
    }
    CheckRequired();
    TField* bonuse = cds->FieldByName(u"Bonuse"_s);
    // Zero itself is refused: 0.00 raises, 0.01 goes on to CheckRanges.
    if (bonuse->AsCurrency() <= Currency()) {
        cds->FocusControl(bonuse);
        throw EKvoError(u"兑换奖励金必须大于零"_s);
    }
    CheckRanges();
}

QString TDmGift::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetGift(Global().LoginId(), PackedDelta);
    return QString();
}
