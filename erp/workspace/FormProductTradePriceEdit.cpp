/*
 * Builds the wholesale variant of the product price dialog: the two trade price fields from
 * AddPrices, then a mall band with the B2BVisible choice. Loading and saving are inherited
 * unchanged.
 */
#include "erp/workspace/FormProductTradePriceEdit.h"

#include "erp/masterdata/DmProductTradePrice.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBFieldLink.h"

#include <QGridLayout>

using namespace Qt::StringLiterals;

TFormProductTradePriceEdit::TFormProductTradePriceEdit(QWidget* Parent)
    : TFormProductPriceEdit(Parent, u"批发价"_s, u"DsProductTradePrice"_s,
                            new TDmProductTradePrice(nullptr)) {
    setObjectName(u"FormProductTradePriceEdit"_s);
    QGridLayout* grid = AddPrices(
        u"TradePrice"_s, u"批发报价"_s, u"MinTradePrice"_s, u"最低批发价"_s,
        u"录入批发出库单时，默认取这里定义的价格作为出库价格。批发微商城中显示的价格也是这里定义的价格。"_s,
        u"如果批发出库单的销售价格低于最低批发价，则只有具备【最低价审核权限】的账号才能审核该批发出库单。"_s);
    // Continues in the grid AddPrices returned, so the mall band follows the prices on the same
    // page.
    AddBand(grid, u" 商城信息"_s);
    auto* visible = MakeDB<TDBComboBox>(u"DBComboBox2"_s, u"B2BVisible"_s);
    visible->setItems({u"发布"_s, u"不发布"_s});
    AddField(grid, u"发布批发商城"_s, visible, u"是否在批发商城上展示。"_s);
    resize(560, 460);
}
