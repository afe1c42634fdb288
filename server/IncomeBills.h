#pragma once

// The shops' takings: the daily takings bill (营业款日结单) closes a shop's day with its takings per
// bill type and pay type, as the approved pay lines of that shop and day hold them (vPay, every
// bill that takes payment); approving it puts the takings, per pay type, in transit
// (IncomeOnWay). The takings arrival bill (营业款入账单) of the head office books takings in
// transit of any shop into a bank account: approving it lowers what is left in transit and books
// the total on the account; un-approving gives back exactly that.

namespace kvo::server {

class KvoServer;

namespace income_bills {

// The schema step: the pay lines of every bill (vPay), the two families' tables and views, the
// takings in transit and its view.
const char* SchemaStep();

} // namespace income_bills

// The two families and GetIncIncome (the takings in transit).
void RegisterIncomeBills(KvoServer& server);

} // namespace kvo::server
