#pragma once

// The orders: purchase and wholesale orders (采购订单, 批发订单), transfer orders (调拨订单) and
// retail orders (零售订单), on the bill engine.

#include "server/BillEngine.h"

namespace kvo::server::indent_bills {

// The transfer and retail orders' tables and views, and every order kind among the open orders.
const char* SchemaStep();

// Where the bills that execute them find each kind.
inline const OrderTables MoveOrders{u"MoveIndent"_s, u"MoveIndentDtl"_s};
inline const OrderTables RetailOrders{u"O2OIndent"_s, u"O2OIndentDtl"_s};

} // namespace kvo::server::indent_bills
