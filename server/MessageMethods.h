#pragma once

// Employee messages with their attachments, the online shop's member chats and alerts: the
// tables, the service methods and what the server does on its own (pushing every new message
// or chat to the receiver's channels, firing due alerts).

#include <QDateTime>
#include <QString>

namespace kvo::server {

class KvoServer;
class ServerDb;

namespace messages {

// The schema step of attachments and alerts.
const char* SchemaStep();

// The system notice's sender name; nobody answers it.
inline const QString SystemSender = QStringLiteral("系统通知");

// The occurrence of an alert after `after` (strictly later), or null when a one-time alert has
// none left. Monthly and yearly alerts keep the first time's day (the last day of a shorter
// month).
QDateTime NextAlertTime(const QString& Cycle, const QDateTime& AlertTime, const QDateTime& after);

// Delivers every alert due at `now` as a system notice to each of its receivers (pushed to their
// channels) and moves it to its next occurrence. Returns the number of notices written.
int FireDueAlerts(KvoServer& server, ServerDb& db, const QDateTime& now);

// A member of the online shop writes to the company: kept as an unread chat and pushed to the
// customer-service employee's channels (sender: the member's id). Returns the chat's id.
int PostMemberChat(KvoServer& server, const QString& companyCode, const QString& memberId,
                   const QString& text);

} // namespace messages

void RegisterMessageMethods(KvoServer& server);

} // namespace kvo::server
