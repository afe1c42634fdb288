#pragma once

// The company's print templates ("打印样式") on the stand-in server, and the platform's default
// templates offered in the download catalogue under the category "打印样式".

#include <QString>
#include <QStringList>

namespace kvo::server {

class KvoServer;
class ServerDb;

void RegisterPrintStyleMethods(KvoServer& server);

// Lists the template files of the download folder in the catalogue under "打印样式" (the server
// program writes the platform's defaults there at its first start).
void EnsureDefaultPrintStyles(KvoServer& server);

// Stores the download folder's default templates in the company's library where it has none of
// that name (and the name is not in Skip); returns the names stored. A new company's library
// starts so, and the demo company's (ServerOptions::companyPrintStyles).
QStringList PublishDefaultPrintStyles(ServerDb& db, const QString& downloadDir, const QString& companyCode,
                                      const QStringList& skip = {});

} // namespace kvo::server
