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

namespace kvo::server {

class ServerDb;
struct ServerOptions;

namespace DemoCompany {

inline const QString CompanyCode = QStringLiteral("10000");
inline const QString CompanyName = QStringLiteral("星笺演示通讯连锁");
inline const QString RootNodeId = QStringLiteral("{88888888-8888-8888-8888-888888888888}");
inline const QString RootNodeName = QStringLiteral("总部");
inline const QString WalkNodeId = QStringLiteral("{2C0B5E2A-7D4F-4A61-9B1E-5F3A8C6D1E01}");
inline const QString WalkNodeName = QStringLiteral("步行街店");
inline const QString SegNodeId = QStringLiteral("{6E1D3F4B-2A5C-4B7D-8E9F-0A1B2C3D4E02}");
inline const QString SegNodeName = QStringLiteral("赛格店");
inline const QString Admin = QStringLiteral("admin");
inline const QString Assistant = QStringLiteral("张敏");
inline const QString ShopAssistant = QStringLiteral("李明");
inline const QString SegAssistant = QStringLiteral("赵强");

// The seeded users in order.
QStringList Users();

// Creates the schema when missing and seeds the demo company into an empty database.
// Returns the passwords it generated (users the options gave none for); empty when the
// database already existed.
QMap<QString, QString> ensure(ServerDb& db, const ServerOptions& options);

// The client's ERP module names (page captions and bill types) the mask covers.
QStringList ErpModuleNames();

} // namespace DemoCompany

} // namespace kvo::server
