/*
 * Shared base of the product price dialogs: it opens the price row of a product and lays out the
 * names and the two price fields. A derived constructor passes in its data module and calls
 * AddPrices, then adds its own bands to the grid returned. LoadKey finds the row by product id, or
 * starts one when there is none.
 */
#include "erp/workspace/FormProductPriceEdit.h"

#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "erp/masterdata/DmKeptValue.h"
#include "erp/masterdata/DmProductPrice.h"
#include "erp/masterdata/FormSelectCloudProductPic.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "toolkit/FormPrint.h"

#include <QGridLayout>

using namespace Qt::StringLiterals;

TFormProductPriceEdit::TFormProductPriceEdit(QWidget* Parent, const QString& Caption,
                                             const QString& SourceName, TDmProductPrice* Dm)
    : TFormKeyedEdit(Parent, Caption, SourceName), m_dm(Dm) {
    // The module arrives without a parent; from here this dialog owns it and deletes it.
    m_dm->setParent(this);
}

QGridLayout* TFormProductPriceEdit::AddPrices(const QString& Price, const QString& PriceLabel,
                                              const QString& MinPrice, const QString& MinPriceLabel,
                                              const QString& Hint, const QString& MinHint) {
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    AddBand(grid, u" 基本信息"_s);
    for (const auto& [name, field, label] :
         {std::tuple{u"DBEditProductCode"_s, u"ProductCode"_s, u"商品编码"_s},
          std::tuple{u"DBEdit6"_s, u"ShopProductName"_s, u"商品全称"_s}}) {
        auto* e = MakeDB<TDBEdit>(name, field);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        AddField(grid, label, e);
    }
    AddBand(grid, u" 价格信息"_s);
    // Control names come from the field, so "TradePrice" gives "DBEditTradePrice".
    auto* price = MakeDB<TDBEdit>(u"DBEdit"_s + Price, Price);
    AddField(grid, PriceLabel, price, Hint, true);
    m_price = price;
    AddField(grid, MinPriceLabel, MakeDB<TDBEdit>(u"DBEdit"_s + MinPrice, MinPrice), MinHint, true);
    return grid;
}

void TFormProductPriceEdit::FocusFirst() {
    if (m_price) m_price->setFocus();
}

TDataModule* TFormProductPriceEdit::LoadKey(const QString& Id) {
    // The table name is the data set's object name less its first three characters: a set named
    // "CdsX" is filtered on "X.ProductId".
    m_dm->Open(FilterEquals(m_dm->PriceDataSet()->objectName().mid(3) + u".ProductId"_s, Id));
    // A product without a price row gets an appended one, which is not posted here.
    if (m_dm->PriceDataSet()->IsEmpty()) {
        m_dm->PriceDataSet()->Append();
        FillProductNames(m_dm->Global(), m_dm->PriceDataSet(), Id);
    }
    return m_dm;
}
