#pragma once

// The rest of the demo company's master data: vendors and wholesale customers, the depots of
// every shop (each with the two depots of faulty goods), bank accounts, pay types, finance
// categories and the wholesale and retail prices of most products. Generated the same way on
// every machine, so tests may name rows.

#include <QString>

using namespace Qt::StringLiterals;

namespace kvo::server {

class ServerDb;

namespace demo_masterdata {

// A vendor and a wholesale customer every test may rely on, and a disabled one of each.
inline const QString KnownVendorId = u"{B1000000-0000-4000-8000-000000000001}"_s;
inline const QString KnownVendorName = u"华为终端有限公司"_s;
inline const QString DisabledVendorName = u"诺基亚通信（停止合作）"_s;
inline const QString KnownCustomId = u"{B2000000-0000-4000-8000-000000000001}"_s;
inline const QString KnownCustomName = u"龙华通讯城"_s;
inline const QString DisabledCustomName = u"坂田手机店（已关闭）"_s;
// The head office's main depot and a bank account of the walking-street shop.
inline const QString MainDepotId = u"{A1000000-0000-4000-8000-000000000001}"_s;
inline const QString WalkBankName = u"招商银行（尾号288）"_s;

// Tables and views of bank accounts, pay types, finance categories and prices (schema step).
const char* SchemaStep();

// Fills what the company lacks of the rows above (a database of an earlier version keeps its own
// rows and gains the missing ones).
void Seed(ServerDb& db, const QString& companyCode, const QString& modifyUser);

// The pay types every company has from its registration: those the bills' rules know by name
// ("现金", "会员储蓄金", "会员奖励金", "对公微信"), each once.
void SeedSystemPayTypes(ServerDb& db, const QString& companyCode, const QString& modifyUser);

// How many rows Seed writes of each kind for a fresh company.
int VendorCount();
int CustomCount();
QStringList PayTypes();
QStringList FinanceCategories();

} // namespace demo_masterdata

} // namespace kvo::server
