/*
 * Sets up a kept-value dialog on a TDmPeriodAlert, with the key's names above a HighPeriod field;
 * loading and saving are left to the base class.
 */
#include "erp/workspace/FormPeriodAlertEdit.h"

#include "erp/masterdata/DmPeriodAlert.h"

#include <QGridLayout>

using namespace Qt::StringLiterals;

TFormPeriodAlertEdit::TFormPeriodAlertEdit(QWidget* Parent)
    : TFormKeptValueEdit(Parent, u"滞销库龄"_s, u"DsPeriodAlert"_s, new TDmPeriodAlert(nullptr)) {
    setObjectName(u"FormPeriodAlertEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    AddKeyNames(grid);
    AddValue(grid, u" 预警信息"_s, u"DBEditHighPeriod"_s, u"库龄上限"_s,
             u"当库存商品的库龄天数达到库龄上限时，商品将被认为是滞销商品。"_s);
    resize(520, 340);
}
