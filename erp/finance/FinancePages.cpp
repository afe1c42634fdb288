#include "erp/finance/FinancePages.h"

#include "erp/finance/FormVirtualSalesEdit.h"
#include "erp/workspace/BillDialogs.h"
#include "erp/workspace/ErpPages.h"

using namespace Qt::StringLiterals;

void RegisterFinancePages() {
    RegisterErpPages();
    TDmBill::RegisterBillDialog({u"增值服务销售单"_s, u"增值服务退货单"_s},
                                BillDialogOpener<TFormVirtualSalesEdit>());
}
