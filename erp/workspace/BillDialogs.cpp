/*
 * Maps eight bill types to two dialog classes; the type handed to Open tells bills of the same
 * class apart.
 */
#include "erp/workspace/BillDialogs.h"

#include "erp/workspace/FormInOutEdit.h"
#include "erp/workspace/FormStockAdjustEdit.h"

using namespace Qt::StringLiterals;

void RegisterBillDialogs() {
    TDmBill::RegisterBillDialog(
        {u"采购入库单"_s, u"采购退货出库单"_s, u"批发出库单"_s, u"批发退货入库单"_s, u"保修坏品返厂单"_s},
        BillDialogOpener<TFormInOutEdit>());
    TDmBill::RegisterBillDialog({u"库存初始化单"_s, u"库存盘盈单"_s, u"库存盘亏单"_s},
                                BillDialogOpener<TFormStockAdjustEdit>());
}
