#pragma once

// The gift bills: gifts handed to members against their bonus (礼品兑换出库单) and the members'
// orders of gifts (礼品兑换订单), on the bill engine.

namespace kvo::server::gift_bills {

// Their head and line tables and the views their packets are read from.
const char* SchemaStep();

} // namespace kvo::server::gift_bills
