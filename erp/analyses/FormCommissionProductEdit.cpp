/*
 * Lays out the dialog that edits one product's commission amount: key names first, then the amount
 * with its hint. The base form receives a newly made data module, so the dialog shares no rows
 * with its opener.
 */
#include "erp/analyses/FormCommissionProductEdit.h"

#include "erp/analyses/DmCommissionProduct.h"

#include <QGridLayout>

using namespace Qt::StringLiterals;

TFormCommissionProductEdit::TFormCommissionProductEdit(QWidget* Parent)
    : TFormKeptValueEdit(Parent, u"单品提成方案"_s, u"DsCommissionProduct"_s,
                         new TDmCommissionProduct(nullptr)) {
    setObjectName(u"FormCommissionProductEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    AddKeyNames(grid);
    AddValue(
        grid, u" 提成信息"_s, u"DBEditCommission"_s, u"提成金额"_s,
        u"零售出库单中，每销售一个商品，业务员（经手人）将获得相应的提成金额。零售退货入库单则扣减相应的提成金额。"_s);
    resize(560, 340);
}
