#pragma once

// The shops' takings: the daily takings bill (营业款日结单) closes a shop's day with its takings per
// bill type and pay type, as the approved pay lines of that shop and day hold them (vPay, every
// bill that takes payment); approving it puts the takings, per pay type, in transit
// (IncomeOnWay). The takings arrival bill (营业款入账单) of the head office books takings in
// transit of any shop into a bank account: approving it lowers what is left in transit and books
// the total on the account; un-approving gives back exactly that.
//
// A day's takings are closed once: while its daily takings bill stands approved, no bill of that
// shop and day with takings is un-approved, and a bill approved into the day later (a late sale)
// joins its takings to that bill's lines and to the takings in transit, so every pay line reaches
// a bank exactly once.

#include <QString>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace kvo::server {

class KvoServer;
struct Bill;
struct BillContext;

namespace income_bills {

// The schema step: the pay lines of every bill (vPay), the two families' tables and views, the
// takings in transit and its view.
const char* SchemaStep();
// The step that signs a bill paying money back negative in its total and debt too (vPay).
const char* PaySignStep();

// Where a bill that takes payment keeps its takings: its shop's day (the head's dateField) and its
// pay lines (line set lineSet with PayType and amountField), counted negative for the bill types
// that pay money back. Member money is no takings.
struct TakingsSpec {
    QString dateField = u"BillDate"_s;
    int lineSet = 1;
    QString amountField = u"PayTotal"_s;
    QStringList paidBack;
};

// A bill approved into a day whose takings are closed already: its takings join that day's daily
// takings bill and go into transit with it. Nothing while the day is open.
void JoinClosedDay(BillContext& c, const Bill& bill, const TakingsSpec& spec);

// Refuses to take back a bill with takings while a daily takings bill closes its day.
void RequireDayOpen(BillContext& c, const Bill& bill, const TakingsSpec& spec);

} // namespace income_bills

// The two families and GetIncIncome (the takings in transit).
void RegisterIncomeBills(KvoServer& server);

} // namespace kvo::server
