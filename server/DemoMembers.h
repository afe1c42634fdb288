#pragma once

// Members of the demo company: a few thousand retail customers spread over the head office and
// the walking-street shop, registered over the last three years (some this month), with WeChat
// bindings, delivery addresses, and the approved savings and bonus bills behind their ledgers.
// Generated the same way on every machine, so tests may name rows. The demo sales (DemoHistory)
// pick their members from these and earn bonus through SeedSalesBonuses.

#include <QString>

using namespace Qt::StringLiterals;

namespace kvo::server {

class ServerDb;

namespace demo_members {

// A member of the head office with a WeChat binding, a child in the referral tree, addresses,
// savings and bonus; a member of the walking-street shop; a disabled one; one who owes savings
// (from a sale on credit in the demo sales: the child's sale there earns the known member his
// share of the rebate).
inline const QString KnownMemberId = u"{C1000000-0000-4000-8000-000000000001}"_s;
inline const QString KnownMobile = u"13900000001"_s;
inline const QString KnownName = u"王丽"_s;
inline const QString ChildMemberId = u"{C1000000-0000-4000-8000-000000000002}"_s;
inline const QString WalkMemberId = u"{C1000000-0000-4000-8000-000000000003}"_s;
inline const QString WalkMobile = u"13900000003"_s;
inline const QString DisabledMobile = u"13900000004"_s;
inline const QString OwingMemberId = u"{C1000000-0000-4000-8000-000000000005}"_s;
inline const QString OwingMobile = u"13900000005"_s;

// The member columns, the WeChat fans, addresses, the bonus and savings ledgers and the views
// the member methods read (schema step).
const char* SchemaStep();

// The members' sales total, bonus and savings balances kept current by triggers on the bills and
// ledgers that move them, the indexes the member filters use, and the overview view reading them
// (schema step).
const char* TotalsSchemaStep();

// The month's registrations read from an index that also holds the name and mobile, so that a
// keyword fetches only the members it matches (schema step).
const char* KeywordIndexStep();

// Filters now compare dates and mobiles in the columns' own collation: the member indexes drop
// their NOCASE twins (schema step).
const char* BinaryDateIndexStep();

// The month's registrations read from their index alone: it holds every column the overview
// takes from a member, so the month's rows are not each looked up in the table (schema step).
const char* CoveringMonthIndexStep();

// Samples the member indexes for the query planner (on every start, cheaply): without figures
// it would read a whole company's members in mobile order rather than the month's few.
void RefreshStatistics(ServerDb& db);

// Fills a company without members with Count members (the named ones first).
void Seed(ServerDb& db, const QString& companyCode, const QString& modifyUser, int count = 3000);
int MemberCount();

// The rebates the demo sales of members earned under the company's rule (the demo's own when
// it has none), as the till's approval books them, once per company.
void SeedSalesBonuses(ServerDb& db, const QString& companyCode);

} // namespace demo_members

} // namespace kvo::server
