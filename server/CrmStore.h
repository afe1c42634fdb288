#pragma once

// How the stand-in server keeps a company's CRM modules: the module list (CrmModule), the
// field-definition rows (CrmField), one table of records per table module, named after the
// module's server-made table name ("CrmT12" for "T12"; never after anything a user typed), the
// rights per user and module (CrmModulePermission) and per column (CrmFieldPermission), the
// approval state and opinions of records (CrmApproval, CrmOpinion) and the pictures and
// attachments of records (CrmBlob, by column id, so renaming a column keeps them).
//
// Records tables hold Id (GUID text), AppendUser, AppendTime, ModifyUser, ModifyTime and one
// column per field row named by its FieldName; pictures, attachments and related-record columns
// have no column. Date-times are stored as the server's date-time text.

#include "platform/data/DataTypes.h"
#include "server/Packets.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <optional>
#include <vector>

namespace kvo::server {

class ServerDb;
struct Session;
struct EmployeeRow;

namespace crm {

// Creates the CRM tables that are missing (safe on every start).
void EnsureSchema(ServerDb& db);
// Seeds designed modules, a flow, rights and records for the demo company, once.
void SeedDemo(ServerDb& db);

struct Module {
    QString moduleName;
    QString tableName;
    QString groupName;
    int sequence = 0;
    QString discribe;
    bool isReport() const { return tableName.startsWith(u'R'); }
};

std::optional<Module> FindModule(ServerDb& db, const QString& companyCode, const QString& moduleName);
// Raises "模板不存在：" + name.
Module RequireModule(ServerDb& db, const QString& companyCode, const QString& moduleName);

// A field-definition row.
struct Field {
    QString fieldName;
    int sequence = 0;
    QString displayLabel;
    QString dataType;
    int dataLength = 0;
    int decimal = 0;
    int colWidth = 0;
    int rowHeight = 0;
    QString controlType;
    QString splitType;
    QString splitCaption;
    bool isSum = false;
    bool isUnique = false;
    bool isRequired = false;
    QString defaultValue;
};

// The rows of a module in Sequence order.
std::vector<Field> LoadFields(ServerDb& db, const QString& companyCode, const QString& tableName);

// How a column of a record is kept.
enum class Storage {
    None,     // pictures and attachments (kept apart) and related-record columns
    Text,     // 字符串类型 and any unknown type: text of at most the row's length
    Html,     // Html类型: text, sent only when asked for
    Integer,  // 整数类型
    Real,     // 实数类型
    DateTime, // 日期类型, 时间类型
};
Storage StorageOf(const Field& f);
// The packet type and size of a column.
ResultColumn PacketColumn(const Field& f);
// Characters a text column holds at most.
int TextLength(const Field& f);

// The SQL name of a module's records table, quoted; raises for a table name the server did not
// make.
QString RecordTable(const QString& tableName);
// A quoted column name of a records table (a column id or a stamp).
QString QuotedColumn(const QString& name);
bool IsFieldName(const QString& name);

void CreateRecordTable(ServerDb& db, const QString& tableName);
void DropRecordTable(ServerDb& db, const QString& tableName);
// Brings a records table in line with the rows: adds, drops and converts columns while
// keeping every record. A value that does not fit its new type raises (and nothing changes,
// the caller's transaction being rolled back).
void SyncRecordTable(ServerDb& db, const QString& tableName, const std::vector<Field>& before,
                     const std::vector<Field>& after);

// A stored value in the packet's terms, and a packet value in the store's (raising for values
// that do not fit the column: "列 … 的值 … 不是…").
QVariant FromStore(const QVariant& stored, Storage s);
QVariant ToStore(const QVariant& value, const Field& f);

// The signed-in user's rights in a module (me: the user's employee row, as read with the session).
// Administrators (and assistant administrators) have every right and no filters.
struct Rights {
    bool admin = false;
    bool browse = false, modify = false, remove = false, exportData = false;
    QString browseFilter, modifyFilter, deleteFilter;
};
Rights ModuleRights(ServerDb& db, const Session& session, const EmployeeRow& me, const Module& module);

struct ColumnRight {
    bool browse = false;
    bool modify = false;
};
// By lower-case column id; every column of the rows for administrators.
std::map<QString, ColumnRight> ColumnRights(ServerDb& db, const Session& session, const Module& module,
                                            const std::vector<Field>& fields, bool admin);

// The approval state row of a record, when it has one.
struct Approval {
    QString appendUser;
    int levelCount = 0;
    QString levelDefine;
    int lastLevel = 0;
    int nextLevel = 0;
    QString nextUser;
};
std::optional<Approval> FindApproval(ServerDb& db, const QString& companyCode, const QString& tableName,
                                     const QString& recordId);
// The flow of a module, when it has one.
struct Flow {
    QString flowName;
    int levelCount = 0;
    QStringList levels;
};
std::optional<Flow> FlowOfModule(ServerDb& db, const QString& companyCode, const QString& moduleName);

// Progress of an approval: waiting for the author (no row, or sent back), for an approver, or
// finished.
enum class Progress {
    WaitForSubmit,
    Finish,
    WaitForOtherApprove,
    WaitForReSubmit,
    WaitForFirstApprove,
    Error
};
Progress ProgressOf(const std::optional<Approval>& a);

} // namespace crm

} // namespace kvo::server
