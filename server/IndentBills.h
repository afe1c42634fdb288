#pragma once

// The orders: purchase and wholesale orders (采购订单, 批发订单), transfer orders (调拨订单) and
// retail orders (零售订单), on the bill engine.

#include "server/BillEngine.h"

namespace kvo::server::indent_bills {

// The transfer and retail orders' tables and views, and every order kind among the open orders.
const char* SchemaStep();

// How the bills that execute them find each kind: a transfer order between the same two shops in
// the same direction, a retail order of the sale's shop and member.
inline const OrderLink MoveOrders{
    .orderType = u"调拨订单"_s,
    .tables = {u"MoveIndent"_s, u"MoveIndentDtl"_s},
    .same = {{u"FromNodeId"_s, u"FromNodeId"_s}, {u"ToNodeId"_s, u"ToNodeId"_s}},
    .notFound = u"没有找到调拨订单：%1"_s};
inline const OrderLink RetailOrders{.orderType = u"零售订单"_s,
                                    .tables = {u"O2OIndent"_s, u"O2OIndentDtl"_s},
                                    .same = {{u"NodeId"_s, u"NodeId"_s}, {u"MemberId"_s, u"MemberId"_s}}};

} // namespace kvo::server::indent_bills
