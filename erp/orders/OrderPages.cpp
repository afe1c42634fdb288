/*
 * Ties the order kinds to the dialogs that open them, after registering the workspace pages.
 */
#include "erp/orders/OrderPages.h"

#include "erp/orders/FormB2BIndentEdit.h"
#include "erp/orders/FormMoveIndentEdit.h"
#include "erp/orders/FormO2OIndentEdit.h"
#include "erp/workspace/BillDialogs.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/ErpPages.h"

using namespace Qt::StringLiterals;

void RegisterOrderPages() {
    RegisterErpPages();
    // Purchase and wholesale orders share one dialog class, so a change to it affects both kinds.
    TDmBill::RegisterBillDialog({u"采购订单"_s, u"批发订单"_s}, BillDialogOpener<TFormB2BIndentEdit>());
    TDmBill::RegisterBillDialog({u"调拨订单"_s}, BillDialogOpener<TFormMoveIndentEdit>());
    TDmBill::RegisterBillDialog({u"零售订单"_s}, BillDialogOpener<TFormO2OIndentEdit>());
}
