#pragma once

// The demo company's history of bills, so stock, reports and traces have something to show:
// purchases into the head office with real-looking IMEIs, transfers to the shop, retail sales
// there, wholesale deliveries and returns, a few orders, a transfer still on its way and bills not
// yet approved. Stock moves through the same stock book approvals use, so every record is one a
// real approval would have made. Generated from a fixed seed: the same on every machine.

#include <QDateTime>
#include <QString>

namespace kvo::server {

class ServerDb;

namespace demo_history {

// Rights of a user on the in/out bills (all but un-approving); the history gives them to the
// shop assistant, who then has bills of his own to work on.
void SeedBillRights(ServerDb& db, const QString& companyCode, const QString& user);

// Seeds `days` days of history ending today into the company once (remembered in the server's
// settings); nothing when days is 0 or the history is there already. Today's bills are made by
// `now`, in local time as the server keeps and answers times.
void EnsureSeeded(ServerDb& db, const QString& companyCode, int days,
                  const QDateTime& now = QDateTime::currentDateTime());

// The letters every IMEI of the history begins with (none of a test's own codes do).
inline constexpr const char* ImeiPrefix = "86";

} // namespace demo_history

} // namespace kvo::server
