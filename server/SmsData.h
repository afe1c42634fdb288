#pragma once

// What the SMS methods keep beside the outbox and credit of the account tables: who submitted a
// message and when (the company's SMS history), the company's signature and its automatic
// messages.

namespace kvo::server::sms {

// The schema step of these tables (one step of the upgrade list).
const char* SchemaStep();

} // namespace kvo::server::sms
