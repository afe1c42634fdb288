#pragma once

// What the account methods keep: the event log, verification codes, the SMS outbox, SMS credit,
// payment orders and feedback; the company's right mask and a new company's first rows.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kvo::server {

class ServerDb;

namespace accounts {

// The schema step of these tables (one step of the upgrade list).
const char* SchemaStep();
// A later step: what registration now gives a company, for those registered before.
const char* CompanyBasicsStep();
// After the step: masks of modules the first mask left out, for every company.
void Seed(ServerDb& db);

// The newest events a company's log keeps: a log is never full, its oldest lines go.
constexpr int EventLogKept = 100000;

// Appends one event to the company's log, at the time given (now when none). Callers pass texts
// that never hold a password.
void RecordEvent(ServerDb& db, const QString& companyCode, const QString& employeeName,
                 const QString& eventType, const QString& operation, const QString& note = QString(),
                 const QDateTime& at = QDateTime());

// The company's mask rows for every module the client knows (rows already there are kept).
void SeedMask(ServerDb& db, const QString& companyCode);

// Puts a text message into the outbox, as the platform's SMS gateway would send it.
void SendSms(ServerDb& db, const QString& companyCode, const QString& mobile, const QString& text);

// 11 ASCII digits starting with 1.
bool IsMobileNumber(const QString& text);

// Refuses a new payment order of a user who left `most` orders unpaid already.
void RequireOrderRoom(ServerDb& db, const QString& companyCode, const QString& employeeName, int most);

} // namespace accounts

} // namespace kvo::server
