/*
 * Ties the channel bills and the price adjustment bills to the dialogs that open them, on top of
 * the workspace pages registered first.
 */
#include "erp/channel/ChannelPages.h"

#include "erp/channel/FormAlterCostEdit.h"
#include "erp/channel/FormChannelInOutEdit.h"
#include "erp/channel/FormChannelSettlementEdit.h"
#include "erp/workspace/BillDialogs.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/ErpPages.h"

using namespace Qt::StringLiterals;

void RegisterChannelPages() {
    RegisterErpPages();
    // Both bill types share one dialog class, as do the two price adjustments below.
    TDmBill::RegisterBillDialog({u"渠道出库单"_s, u"渠道退货入库单"_s},
                                BillDialogOpener<TFormChannelInOutEdit>());
    TDmBill::RegisterBillDialog({u"渠道结算单"_s}, BillDialogOpener<TFormChannelSettlementEdit>());
    TDmBill::RegisterBillDialog({u"成本价调整单"_s, u"考核价调整单"_s},
                                BillDialogOpener<TFormAlterCostEdit>());
}
