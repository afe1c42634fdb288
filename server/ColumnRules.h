#pragma once

// The declared columns of the stand-in server's tables and the rules every value written through
// a change set passes: converted to the column's declared type and width (a refusal names the
// field), ids checked, and the columns the server owns (company, modifier and time stamps,
// approval) never taken from the client.

#include "server/Packets.h"

#include <QMap>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <vector>

namespace kvo::server {

class ServerDb;

struct TableColumn {
    QString name;        // as declared
    ResultColumn column; // packet type and size (VARCHAR(n): n characters)
    bool currency = false;
    bool notNull = false;
    bool hasDefault = false; // a default value or an automatic key
};

// SQLite keeps no declared type for a view's computed columns (ages, totals), so a view names
// them once here; TableColumns then answers them typed like a table's columns. Idempotent.
void DeclareViewColumnTypes(const QString& view, const QMap<QString, QString>& types);
// The declared type a view's computed column was given; empty when none.
QString ViewColumnType(const QString& view, const QString& column);

// The columns of a table or view in declared order, the company column included.
std::vector<TableColumn> TableColumns(ServerDb& db, const QString& source);
// The same as kept for the connection while the schema stays as it was (a new one after any change).
std::shared_ptr<const std::vector<TableColumn>> KeptTableColumns(ServerDb& db, const QString& source);
const TableColumn* FindColumn(const std::vector<TableColumn>& columns, QStringView name);

// A value as the column stores it: text within the declared width, a GUID in braces, a Boolean,
// an integer in range, a finite number, money, a valid date (QDate for DATE, QDateTime for
// DATETIME), bytes; null stays null. Anything else raises EKvoError naming the field and value.
QVariant StoredValue(const TableColumn& column, const QVariant& value);
// A value a client writes through a change set (a settings list's row, a bill's head or line),
// as StoredValue, money rounded to cents half to even: every client rounds the amounts it sends
// to two decimals, so a third is no money of anyone's (0.004 is nothing, 12.345 is 12.34), and
// the rules of the list or bill judge what is kept.
QVariant WrittenValue(const TableColumn& column, const QVariant& value);

// Who writes a column: the client, the server on every write (ModifyUser, ModifyTime), the
// server when the row is added (AppendUser, AppendTime), or nobody through a change set
// (approval columns such as ApproveUser, ApproveTime, FromApproveUser: only approving sets them).
enum class ColumnOwner { Client, ServerOnWrite, ServerOnInsert, Approval };
ColumnOwner OwnerOfColumn(QStringView name);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with hexadecimal digits in any case.
bool IsGuidText(QStringView text);
// Characters, a pair of surrogates counting as one.
qsizetype CharacterCount(QStringView text);

} // namespace kvo::server
