/*
 * Ties each finance bill type, by its Chinese name, to the dialog that opens it. Where one dialog
 * serves several types, the dialog tells them apart at run time by asking its module for the bill
 * type.
 */
#include "erp/finance/FinancePages.h"

#include "erp/finance/FormAlterMemberMobileEdit.h"
#include "erp/finance/FormBalanceAdjustEdit.h"
#include "erp/finance/FormBankAdjustEdit.h"
#include "erp/finance/FormBonuseAdjustEdit.h"
#include "erp/finance/FormFundsAdjustEdit.h"
#include "erp/finance/FormIncomeArriveEdit.h"
#include "erp/finance/FormIncomeDayEndEdit.h"
#include "erp/finance/FormPaymentEdit.h"
#include "erp/finance/FormTransferEdit.h"
#include "erp/finance/FormVirtualSalesEdit.h"
#include "erp/workspace/BillDialogs.h"
#include "erp/workspace/ErpPages.h"

using namespace Qt::StringLiterals;

void RegisterFinancePages() {
    // The registrations of the folders below are made first, so the finance dialogs are added to a
    // table that already holds them.
    RegisterErpPages();
    TDmBill::RegisterBillDialog({u"增值服务销售单"_s, u"增值服务退货单"_s},
                                BillDialogOpener<TFormVirtualSalesEdit>());
    TDmBill::RegisterBillDialog({u"收款单"_s, u"付款单"_s}, BillDialogOpener<TFormPaymentEdit>());
    // Six types share this dialog, which shows the bank account just for the advances and writes
    // an import sample just for the two opening balances.
    TDmBill::RegisterBillDialog(
        {u"应收初始化单"_s, u"应付初始化单"_s, u"应收调账单"_s, u"应付调账单"_s, u"预收单"_s, u"预付单"_s},
        BillDialogOpener<TFormBalanceAdjustEdit>());
    // Both types open the same dialog; the opening balance alone gets an import sample there. The
    // names must match the module's bill type text exactly, as the dialog compares against the
    // literal.
    TDmBill::RegisterBillDialog({u"银行初始化单"_s, u"银行记账单"_s},
                                BillDialogOpener<TFormBankAdjustEdit>());
    TDmBill::RegisterBillDialog({u"银行转账单"_s}, BillDialogOpener<TFormTransferEdit>());
    TDmBill::RegisterBillDialog({u"会员缴费单"_s, u"会员退款单"_s}, BillDialogOpener<TFormFundsAdjustEdit>());
    TDmBill::RegisterBillDialog({u"奖励金调整单"_s}, BillDialogOpener<TFormBonuseAdjustEdit>());
    TDmBill::RegisterBillDialog({u"会员手机变更单"_s}, BillDialogOpener<TFormAlterMemberMobileEdit>());
    TDmBill::RegisterBillDialog({u"营业款日结单"_s}, BillDialogOpener<TFormIncomeDayEndEdit>());
    TDmBill::RegisterBillDialog({u"营业款入账单"_s}, BillDialogOpener<TFormIncomeArriveEdit>());
}
