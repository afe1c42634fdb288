#include "erp/retail/RetailPages.h"

#include "erp/retail/FormRetailEdit.h"
#include "erp/workspace/BillDialogs.h"
#include "erp/workspace/ErpPages.h"

using namespace Qt::StringLiterals;

void RegisterRetailPages() {
    RegisterErpPages();
    TDmBill::RegisterBillDialog({u"零售出库单"_s, u"零售退货入库单"_s}, BillDialogOpener<TFormRetailEdit>());
}
