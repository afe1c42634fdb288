#pragma once

// The channel bills: goods placed with wholesale customers on consignment (渠道出库单), handed
// back (渠道退货入库单) and settled (渠道结算单), on the bill engine.

namespace kvo::server {
class KvoServer;
}

namespace kvo::server::channel_bills {

// Their head and line tables and the views their packets are read from.
const char* SchemaStep();

} // namespace kvo::server::channel_bills
