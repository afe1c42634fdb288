#pragma once

// The stand-in server's schema and its demo company, created and seeded on first start.
//
// Company "10000" 星笺演示通讯连锁 with the head office ("{88888888-8888-8888-8888-888888888888}",
// 总部) and two shops: 步行街店 (启用) and 赛格店 (禁用); depots per shop; the users
//   admin  administrator, head office
//   张敏   assistant administrator, head office
//   李明   shop assistant, 步行街店 (also the account GetDemoAccount hands out)
//   赵强   shop assistant, 赛格店
// with ERP rights for the shop assistants and a permission mask over the client's modules.
// Passwords are stored only as salted hashes; their plain texts come from the seed options.

#include <QMap>
#include <QString>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace kvo::server {

class ServerDb;
struct ServerOptions;

namespace demo_company {

inline const QString CompanyCode = u"10000"_s;
inline const QString CompanyName = u"星笺演示通讯连锁"_s;
inline const QString RootNodeId = u"{88888888-8888-8888-8888-888888888888}"_s;
inline const QString RootNodeName = u"总部"_s;
inline const QString WalkNodeId = u"{2C0B5E2A-7D4F-4A61-9B1E-5F3A8C6D1E01}"_s;
inline const QString WalkNodeName = u"步行街店"_s;
inline const QString SegNodeId = u"{6E1D3F4B-2A5C-4B7D-8E9F-0A1B2C3D4E02}"_s;
inline const QString SegNodeName = u"赛格店"_s;
inline const QString Admin = u"admin"_s;
inline const QString Assistant = u"张敏"_s;
inline const QString ShopAssistant = u"李明"_s;
inline const QString SegAssistant = u"赵强"_s;

// The seeded users in order.
QStringList Users();

// Creates the schema when missing and seeds the demo company into an empty database.
// Returns the passwords it generated (users the options gave none for); empty when the
// database already existed. With a data folder they are in "demo-accounts.txt", synced, before
// the company is committed: when the file cannot be written nothing is created and EKvoError
// says why, so the next start seeds afresh.
QMap<QString, QString> ensure(ServerDb& db, const ServerOptions& options);

// The version of the schema this server keeps (its upgrade steps and one).
int SchemaVersion();

// The client's ERP module names (page captions and bill types) the mask covers.
QStringList ErpModuleNames();
// A module's mask words in the order CanBrowse, CanModify, CanDelete, CanPrint, CanExport,
// CanApprove, CanUnApprove.
QStringList MaskWords(const QString& module);
// The schema step that gives a company kept from before the bills' words MaskWords has.
const char* BillMaskStep();

} // namespace demo_company

} // namespace kvo::server
