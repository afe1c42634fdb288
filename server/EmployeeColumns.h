#pragma once

// Every column of the schema that names an employee, and what it makes of him. Employees have no
// key but their name, so whatever names one names whoever holds that name: while business
// records name him (bills, their stock and money records, orders, work orders, rosters,
// clock-ins, attendance requests, messages, alerts, CRM records, flows and approvals, a
// member's handler, the online shop's customer service) he is disabled, never deleted, or a
// later employee of his name would take them over, an approval he is awaited for among them.
// His own settings (rights, page settings) go with him; stamps on master data and log lines
// only say who did something once and keep nothing. A test walks the schema and fails on a
// column of an employee that is not declared here.

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace kvo::server {

class CallContext;
class ServerDb;

enum class EmployeeUse {
    Keeps,     // business data: the employee is kept while a row names him
    Settings,  // his own settings: deleted with him
    Describes, // a stamp on master data or a log line: neither
};

// A declared column outside the bills; a list column holds several names between separators.
struct EmployeeColumn {
    QString table;
    QString column;
    EmployeeUse use;
    QChar separator = {};
};
const std::vector<EmployeeColumn>& EmployeeColumns();

// The columns by which a bill names its people, in every table with a SerialNo (heads, lines,
// the records a bill books), a bill family added later included.
const QStringList& BillEmployeeColumns();

// The use of a column of the schema as declared (a CRM module's record table: its author and
// modifier keep him); none for a column not declared.
std::optional<EmployeeUse> EmployeeUseOf(ServerDb& db, const QString& table, const QString& column);

// Refuses deleting the employee of that name while business data of the caller's company names
// him ("员工已经存在业务数据，不能删除。如果不再使用，请把它设置为禁用: " + name).
void RefuseDeletingEmployeeInUse(CallContext& c, const QString& name);

// Deletes the employee's own settings.
void DeleteEmployeeSettings(CallContext& c, const QString& name);

} // namespace kvo::server
