#pragma once

// The company's member settings: member classes (bands of cumulative sales), call-backs to
// members, gifts bought with bonus money and the two bonus rules (new-member amounts and sales
// rebates).

namespace kvo::server {

namespace member_settings {

// Tables and views of the member settings, with the demo company's default classes and the
// mask of "奖励金规则" that lets its editors save (schema step).
const char* SchemaStep();

} // namespace member_settings

} // namespace kvo::server
