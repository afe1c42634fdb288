#pragma once

// Registers the orders' dialogs (采购订单, 批发订单, 调拨订单, 零售订单) for the ERP home page and the
// bill dispatch, with the workspace pages they build on.
void RegisterOrderPages();
