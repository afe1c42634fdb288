#pragma once

// What the SMS methods keep beside the outbox and credit of the account tables: who submitted a
// message and when (the company's SMS history), the company's signature and its automatic
// messages, and what the server sends on its own when a switch of those is on.

#include <QDate>
#include <QString>
#include <QStringList>

namespace kvo::server {

class CallContext;
class ServerDb;
struct Bill;
struct BillContext;

namespace sms {

// The schema step of these tables (one step of the upgrade list).
const char* SchemaStep();
// A later step: the automatic messages sent, one per bill or member's birthday.
const char* AutomaticStep();

// A message as it goes out: the company's signature in front ("【…】", when it set one) and,
// for messages to many, the unsubscribe line behind.
QString Composed(ServerDb& db, const QString& companyCode, const QString& text, bool unsubscribe);

// The automatic message of an approved bill, when its switch is on: a till sale or a gift
// exchange to its member, a wholesale delivery to the customer; charged to the company's credit,
// none when the credit is short, never a second one for the same bill. Called by the approvals
// of those families within their transaction; other bill types send nothing.
void AfterApproval(BillContext& c, const Bill& bill);

// The birthday greetings of the day, when their switch is on: the first call of a day (a
// sign-in or a client's heartbeat) sends them to the company's enabled members born on that day
// (those born on 29 February on 28 February of other years), once a year each.
void GreetBirthdays(CallContext& c, const QString& companyCode);
// The birthdays ("MM-dd") greeted on a day.
QStringList BirthdaysGreetedOn(const QDate& day);

} // namespace sms

} // namespace kvo::server
