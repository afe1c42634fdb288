/*
 * Lays out the credit-limit editor on the shared kept-value form, passing it a TDmBalanceLimit and
 * adding one tab with the key names above the limit and its explanation.
 */
#include "erp/workspace/FormBalanceLimitEdit.h"

#include "erp/masterdata/DmBalanceLimit.h"

#include <QGridLayout>

using namespace Qt::StringLiterals;

TFormBalanceLimitEdit::TFormBalanceLimitEdit(QWidget* Parent)
    : TFormKeptValueEdit(Parent, u"信用额度"_s, u"DsBalanceLimit"_s, new TDmBalanceLimit(nullptr)) {
    setObjectName(u"FormBalanceLimitEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    AddKeyNames(grid);
    AddValue(grid, u" 控制信息"_s, u"DBEditMaxBalance"_s, u"信用额度"_s,
             u"如果应收账款超过信用额度，则相应的批发出库单将无法审核。"_s);
    resize(480, 320);
}
