#pragma once

// The sales commission plans: a fixed amount per unit sold of a product (单品提成方案) and a rate
// per band of a retail bill's profit (毛利提成方案). The bands are kept gapless by the server:
// whatever the client sends, the stored bands start at 0.00, each at least 10.00 above the one
// before, each ending 0.01 below the next and the last at 9999999.00.

#include <QString>

namespace kvo::server {

class KvoServer;
class ServerDb;

namespace commission_plans {

// The schema step: the two plans' tables and the per-product plan's view.
const char* SchemaStep();

// The demo company's plans (two bands, amounts for a few phones), when it has no bands.
void SeedDemo(ServerDb& db, const QString& CompanyCode);

} // namespace commission_plans

// GetCommissionProduct, SetCommissionProduct, GetCommissionProfit, SetCommissionProfit (ERP).
void RegisterCommissionMethods(KvoServer& server);

} // namespace kvo::server
