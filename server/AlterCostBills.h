#pragma once

// The price adjustments of stock batches (成本价调整单, 考核价调整单) on the bill engine.

namespace kvo::server::alter_cost_bills {

// Their head and line tables and the views their packets are read from.
const char* SchemaStep();

} // namespace kvo::server::alter_cost_bills
