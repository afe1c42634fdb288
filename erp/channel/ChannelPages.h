#pragma once

// Registers the dialogs of the channel bills (渠道出库单, 渠道退货入库单, 渠道结算单) and of the price
// adjustments (成本价调整单, 考核价调整单) for the ERP home page
// and the bill dispatch, with the workspace pages they build on.
void RegisterChannelPages();
