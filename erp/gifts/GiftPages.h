#pragma once

// Registers the gift bills' dialogs (礼品兑换出库单, 礼品兑换订单) for the ERP home page and the bill
// dispatch, with the workspace pages they build on.
void RegisterGiftPages();
