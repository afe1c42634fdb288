#pragma once

// The company's member settings: member classes (bands of cumulative sales), call-backs to
// members, gifts bought with bonus money and the two bonus rules (new-member amounts and sales
// rebates).

#include <QString>

namespace kvo::server {

class ServerDb;

namespace member_settings {

// Tables and views of the member settings, with the demo company's default classes and the
// mask of "奖励金规则" that lets its editors save (schema step).
const char* SchemaStep();

// The three classes every company starts with, for a company registered after that step.
void SeedClasses(ServerDb& db, const QString& companyCode);

} // namespace member_settings

} // namespace kvo::server
