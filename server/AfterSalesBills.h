#pragma once

// The after-sales work orders on the bill engine: the acceptance (售后工单, the order itself), its
// repair and pick-up records (keyed by the order's number), and the manufacturer's send and
// return bills (售后返厂单, 售后返回单) whose lines name orders. The server alone moves an order's
// progress, on the approvals of its steps, and takes it back on their un-approvals.

#include <QDateTime>
#include <QString>

namespace kvo::server {
class KvoServer;
class ServerDb;
} // namespace kvo::server

namespace kvo::server::after_sales {

// Their tables and the work orders' joint list (vCSBill).
const char* SchemaStep();

// Demo work orders in every state of their progress, once per company.
void SeedDemo(ServerDb& db, const QString& companyCode, const QDateTime& now = QDateTime::currentDateTime());

} // namespace kvo::server::after_sales
