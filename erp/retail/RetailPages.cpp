/*
 * Ties five bill types to four dialog classes; an opener builds its dialog only when called, so
 * registering creates no window.
 */
#include "erp/retail/RetailPages.h"

#include "erp/retail/FormAlterUniqueCodeEdit.h"
#include "erp/retail/FormMoveEdit.h"
#include "erp/retail/FormRetailEdit.h"
#include "erp/retail/FormShiftEdit.h"
#include "erp/workspace/BillDialogs.h"
#include "erp/workspace/ErpPages.h"

using namespace Qt::StringLiterals;

void RegisterRetailPages() {
    RegisterErpPages();
    // Both types share one class, which learns the actual type through Open.
    TDmBill::RegisterBillDialog({u"零售出库单"_s, u"零售退货入库单"_s}, BillDialogOpener<TFormRetailEdit>());
    TDmBill::RegisterBillDialog({u"内部转仓单"_s}, BillDialogOpener<TFormShiftEdit>());
    TDmBill::RegisterBillDialog({u"外部调拨单"_s}, BillDialogOpener<TFormMoveEdit>());
    TDmBill::RegisterBillDialog({u"唯一码调整单"_s}, BillDialogOpener<TFormAlterUniqueCodeEdit>());
}
