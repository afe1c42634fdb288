#pragma once

#include <QString>

// The company's two online shops: the settings each shop shows its customers (one row per
// company and shop), their bulletins, the wholesale customers' shop accounts (the login code kept
// only as a hash, never answered) and the retail shops' locations with their pictures; and the
// industry comparison of the platform's companies by month.

namespace kvo::server {

class KvoServer;
class ServerDb;

namespace online_shop {

// The schema step: the two shops' settings, bulletins, accounts, locations, the wholesale
// customers' shop sign-ins, and the rights of the shop settings' modules.
const char* SchemaStep();
// The platform's monthly retail figures of the demo company and three other companies for the
// last seven months; rows already there stay.
void SeedCloud(ServerDb& db, const QString& CompanyCode);

} // namespace online_shop

// GetB2BShop, SetB2BShop, GetO2OShop, SetO2OShop, SetO2OAssistant, GetB2BBulletin,
// SetB2BBulletin, GetO2OBulletin, SetO2OBulletin, GetB2BAccount, SetB2BAccount, GetO2ONode and
// SetO2ONode (ERP); GetCloudPriceRangeSum, GetCloudProfitRateSum and GetCloudSaleAgeSum (system).
void RegisterOnlineShopMethods(KvoServer& server);

} // namespace kvo::server
