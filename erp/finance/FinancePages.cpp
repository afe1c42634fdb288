#include "erp/finance/FinancePages.h"

#include "erp/finance/FormBalanceAdjustEdit.h"
#include "erp/finance/FormBankAdjustEdit.h"
#include "erp/finance/FormPaymentEdit.h"
#include "erp/finance/FormTransferEdit.h"
#include "erp/finance/FormVirtualSalesEdit.h"
#include "erp/workspace/BillDialogs.h"
#include "erp/workspace/ErpPages.h"

using namespace Qt::StringLiterals;

void RegisterFinancePages() {
    RegisterErpPages();
    TDmBill::RegisterBillDialog({u"增值服务销售单"_s, u"增值服务退货单"_s},
                                BillDialogOpener<TFormVirtualSalesEdit>());
    TDmBill::RegisterBillDialog({u"收款单"_s, u"付款单"_s}, BillDialogOpener<TFormPaymentEdit>());
    TDmBill::RegisterBillDialog(
        {u"应收初始化单"_s, u"应付初始化单"_s, u"应收调账单"_s, u"应付调账单"_s, u"预收单"_s, u"预付单"_s},
        BillDialogOpener<TFormBalanceAdjustEdit>());
    TDmBill::RegisterBillDialog({u"银行初始化单"_s, u"银行记账单"_s},
                                BillDialogOpener<TFormBankAdjustEdit>());
    TDmBill::RegisterBillDialog({u"银行转账单"_s}, BillDialogOpener<TFormTransferEdit>());
}
