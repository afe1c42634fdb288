/*
 * Lays out the gift dialog: two product fields that cannot be typed in, a button for the product's
 * picture and the bonus price, which is the one value edited here. Fields are bound by name to
 * DsGift, and the picture button works on the row that is current when it is pressed.
 */
#include "erp/masterdata/FormGiftEdit.h"

#include "erp/masterdata/FormSelectCloudProductPic.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"

#include <QGridLayout>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

TFormGiftEdit::TFormGiftEdit(QWidget* Parent) : TFormEditBase(Parent, u"礼品"_s, u"DsGift"_s) {
    setObjectName(u"FormGiftEdit"_s);
    // New gifts come from the list's product picker.
    SetAppendVisible(false);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    AddBand(grid, u" 基本信息"_s);
    for (const auto& [name, field, label] :
         {std::tuple{u"DBEditProductCode"_s, u"ProductCode"_s, u"商品编码"_s},
          std::tuple{u"DBEditShopProductName"_s, u"ShopProductName"_s, u"商品全称"_s}}) {
        auto* edit = MakeDB<TDBEdit>(name, field);
        // Code and name identify the product the gift was made from, so they are for reading only.
        edit->setReadOnly(true);
        AddField(grid, label, edit);
    }
    AddField(
        grid, QString(),
        MakeButton(u"ButtonProductPic"_s, u"指定商品图片"_s, [this] { ButtonProductPicClick(); }),
        u"为了保证商城的布局效果和展示质量，商品的图片以及功能参数统一从星笺平台的图库中选择，每个商品的服务费用是1元。"_s);
    AddBand(grid, u" 价格信息"_s);
    m_dbEditBonuse = MakeDB<TDBEdit>(u"DBEditBonuse"_s, u"Bonuse"_s);
    AddField(grid, u"兑换奖励金"_s, m_dbEditBonuse,
             u"在礼品兑换出库单中，会根据礼品自动扣减会员相应的奖励金。"_s, true);
    resize(520, 400);
}

void TFormGiftEdit::FocusFirst() {
    // The bonus is the only box that takes input, so the cursor starts there.
    m_dbEditBonuse->setFocus();
}

void TFormGiftEdit::ButtonProductPicClick() {
    TClientDataSet* cds = DataSet();
    // The product's id and full name are taken from the current row. Nothing is written back to
    // the gift's row here.
    TFormSelectCloudProductPic::Choose(this, cds->FieldByName(u"ProductId"_s)->AsString(),
                                       cds->FieldByName(u"ShopProductName"_s)->AsString(), {},
                                       &Module()->Global());
}
