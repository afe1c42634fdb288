/*
 * Sets up a kept-value dialog on a TDmProductInPrice: a purple note, the key's names and a
 * DiffPrice field whose hint works through an example.
 */
#include "erp/workspace/FormProductInPriceEdit.h"

#include "erp/masterdata/DmProductInPrice.h"

#include <QGridLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

TFormProductInPriceEdit::TFormProductInPriceEdit(QWidget* Parent)
    : TFormKeptValueEdit(Parent, u"考核价"_s, u"DsProductInPrice"_s, new TDmProductInPrice(nullptr)) {
    setObjectName(u"FormProductInPriceEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    auto* describe = Make<QLabel>(u"PanelDiscribe"_s);
    describe->setText(u"如果要调整库内已有商品的考核价，请使用考核价调整单。"_s);
    describe->setWordWrap(true);
    describe->setStyleSheet(u"color: purple;"_s);
    // Takes the next row across both columns; added before the names and the value, so the note
    // stands above them.
    grid->addWidget(describe, grid->rowCount(), 0, 1, 2);
    AddKeyNames(grid);
    AddValue(
        grid, u" 价格信息"_s, u"DBEditDiffPrice"_s, u"加价"_s,
        u"例如：加价是50，采购入库单中的单价是2000，则采购入库单审核后，实时库存中的成本价是2000，考核价是2050。"_s);
    resize(520, 360);
}
