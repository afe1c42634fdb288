#include "erp/gifts/GiftPages.h"

#include "erp/gifts/FormGiftExchangeEdit.h"
#include "erp/gifts/FormGiftExchangeIndentEdit.h"
#include "erp/workspace/BillDialogs.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/ErpPages.h"

using namespace Qt::StringLiterals;

void RegisterGiftPages() {
    RegisterErpPages();
    TDmBill::RegisterBillDialog({u"礼品兑换出库单"_s}, BillDialogOpener<TFormGiftExchangeEdit>());
    TDmBill::RegisterBillDialog({u"礼品兑换订单"_s}, BillDialogOpener<TFormGiftExchangeIndentEdit>());
}
