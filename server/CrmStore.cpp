/*
 * Keeps one company's designed modules in SQLite: definition rows describe each module's columns,
 * and a separate records table holds its data. StorageOf turns a row's data type into a storage
 * kind, and packet types, column declarations, indexes and value conversion all follow from that
 * kind. A records table starts with its fixed columns, and SyncRecordTable then moves it from one
 * list of rows to the next. Values leave through FromStore and enter through ToStore, which also
 * refuses what does not fit. The remaining functions read rights, approval states and flows. No
 * function here opens a transaction, so changes of several statements rely on the caller's.
 */
#include "server/CrmStore.h"

#include "platform/base/Errors.h"
#include "server/CompanyData.h"
#include "server/ServerDb.h"
#include "server/Sessions.h"

#include <QRegularExpression>

#include <cmath>
#include <set>

using namespace Qt::StringLiterals;

namespace kvo::server::crm {

namespace {

// CrmModule is not created here, yet the last lines index it, so the server's main schema must be
// in place first. The unique index covers TableName without the company, which stops two companies
// from sharing one records table. IF NOT EXISTS leaves existing tables as they are, so a column
// added to this text does not reach an older database.
const char* const CrmSchema = R"SQL(
CREATE TABLE IF NOT EXISTS CrmField (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  TableName VARCHAR(50) NOT NULL,
  FieldName VARCHAR(50) NOT NULL,
  Sequence INTEGER,
  DisplayLabel VARCHAR(50),
  DataType VARCHAR(50),
  DataLength INTEGER,
  "Decimal" INTEGER,
  ColWidth INTEGER,
  RowHeight INTEGER,
  ControlType VARCHAR(50),
  SplitType VARCHAR(50),
  SplitCaption VARCHAR(300),
  IsSum BOOLEAN,
  IsUnique BOOLEAN,
  IsRequired BOOLEAN,
  DefaultValue VARCHAR(2000),
  PRIMARY KEY (CompanyCode, TableName, FieldName));

CREATE TABLE IF NOT EXISTS CrmFieldPermission (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  UserName VARCHAR(30) NOT NULL COLLATE NOCASE,
  TableName VARCHAR(50) NOT NULL,
  FieldName VARCHAR(50) NOT NULL,
  CanBrowse BOOLEAN NOT NULL DEFAULT 0,
  CanModify BOOLEAN NOT NULL DEFAULT 0,
  PRIMARY KEY (CompanyCode, UserName, TableName, FieldName));

CREATE TABLE IF NOT EXISTS CrmApproval (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  TableName VARCHAR(50) NOT NULL,
  RecordId GUID NOT NULL,
  AppendUser VARCHAR(30),
  LevelCount INTEGER,
  LevelDefine VARCHAR(300),
  LastLevel INTEGER,
  NextLevel INTEGER,
  NextUser VARCHAR(30),
  PRIMARY KEY (CompanyCode, TableName, RecordId));

CREATE TABLE IF NOT EXISTS CrmOpinion (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  TableName VARCHAR(50) NOT NULL,
  RecordId GUID NOT NULL,
  EmployeeName VARCHAR(30),
  AppendTime DATETIME,
  Passed BOOLEAN NOT NULL DEFAULT 1,
  Opinion VARCHAR(2000));

CREATE TABLE IF NOT EXISTS CrmBlob (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  TableName VARCHAR(50) NOT NULL,
  FieldName VARCHAR(50) NOT NULL,
  RecordId GUID NOT NULL,
  Content BLOB,
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, TableName, FieldName, RecordId));

CREATE UNIQUE INDEX IF NOT EXISTS CrmModuleTable ON CrmModule (TableName);
CREATE INDEX IF NOT EXISTS CrmOpinionRecord ON CrmOpinion (CompanyCode, TableName, RecordId, Id);
)SQL";

// Identifiers cannot be bound as parameters, so they are put into the SQL text; an inner quote is
// doubled, turning a"b into "a""b".
QString quote(const QString& name) {
    QString q = name;
    q.replace(u'"', u"\"\""_s);
    return u'"' + q + u'"';
}

// Text columns compare without regard to case as filters do, so their indexes (in the column's
// collation) serve both a filter's compare and one of a text without letters.
const char* declTypeOf(Storage s) {
    // Html and date-times take the default branch and compare byte by byte. Callers skip
    // Storage::None before asking.
    switch (s) {
    case Storage::Integer:
        return "INTEGER";
    case Storage::Real:
        return "REAL";
    case Storage::Text:
        return "TEXT COLLATE NOCASE";
    default:
        return "TEXT";
    }
}

// The three texts go through a single arg call, so a %1 inside the user's value is not replaced in
// turn. Being noreturn, it lets ToStore carry on after a check without a return.
[[noreturn]] void badValue(const Field& f, const QVariant& v, const QString& what) {
    throw EKvoError(u"列 %1 的值 %2 不是%3"_s.arg(f.displayLabel, v.toString(), what));
}

} // namespace

void EnsureSchema(ServerDb& db) {
    db.execScript(QString::fromUtf8(CrmSchema));
}

// The company code compares without case, as its column is declared, but the module name must
// match exactly. The primary key allows one row at most, and the selected columns stand in the
// order of Module's members, which the brace initialisation depends on.
std::optional<Module> FindModule(ServerDb& db, const QString& companyCode, const QString& moduleName) {
    Statement st(db, u"SELECT ModuleName, TableName, GroupName, Sequence, Discribe FROM CrmModule "
                     "WHERE CompanyCode = ? AND ModuleName = ?"_s);
    st.bind(companyCode).bind(moduleName);
    if (!st.next()) return std::nullopt;
    return Module{st.text(0), st.text(1), st.text(2), int(st.integer(3)), st.text(4)};
}

Module RequireModule(ServerDb& db, const QString& companyCode, const QString& moduleName) {
    if (auto m = FindModule(db, companyCode, moduleName)) return *m;
    throw EKvoError(u"模板不存在："_s + moduleName);
}

// The numbers passed to text and integer are positions in the SELECT list, so a column added there
// must go last or shift them all. FieldName breaks ties between equal Sequence values, which keeps
// the order stable. A table name without rows gives an empty list.
std::vector<Field> LoadFields(ServerDb& db, const QString& companyCode, const QString& tableName) {
    Statement st(db,
                 u"SELECT FieldName, Sequence, DisplayLabel, DataType, DataLength, \"Decimal\", ColWidth, "
                 "RowHeight, ControlType, SplitType, SplitCaption, IsSum, IsUnique, IsRequired, DefaultValue "
                 "FROM CrmField WHERE CompanyCode = ? AND TableName = ? ORDER BY Sequence, FieldName"_s);
    st.bind(companyCode).bind(tableName);
    std::vector<Field> out;
    while (st.next()) {
        Field f;
        f.fieldName = st.text(0);
        f.sequence = int(st.integer(1));
        f.displayLabel = st.text(2);
        f.dataType = st.text(3);
        f.dataLength = int(st.integer(4));
        f.decimal = int(st.integer(5));
        f.colWidth = int(st.integer(6));
        f.rowHeight = int(st.integer(7));
        f.controlType = st.text(8);
        f.splitType = st.text(9);
        f.splitCaption = st.text(10);
        f.isSum = st.integer(11) != 0;
        f.isUnique = st.integer(12) != 0;
        f.isRequired = st.integer(13) != 0;
        f.defaultValue = st.text(14);
        out.push_back(std::move(f));
    }
    return out;
}

// Types are compared as exact text, so a misspelt or empty type falls through to Text.
Storage StorageOf(const Field& f) {
    const QString& t = f.dataType;
    if (t == u"图片类型" || t == u"附件类型" || t == u"模板类型") return Storage::None;
    if (t == u"Html类型") return Storage::Html;
    if (t == u"整数类型") return Storage::Integer;
    if (t == u"实数类型") return Storage::Real;
    if (t == u"日期类型" || t == u"时间类型") return Storage::DateTime;
    return Storage::Text;
}

// A length of 0 or 5 counts as 10, 30 stays 30, and 5000 becomes 2000. Packet size, the check in
// ToStore and the shortening test in SyncRecordTable share this result and so agree.
int TextLength(const Field& f) {
    return std::clamp(f.dataLength, 10, 2000);
}

// Columns without storage still get a packet column, so a client sees every row of the definition.
ResultColumn PacketColumn(const Field& f) {
    ResultColumn c;
    c.name = f.fieldName;
    switch (StorageOf(f)) {
    case Storage::Integer:
        c.type = ftInteger;
        break;
    case Storage::Real:
        c.type = ftFloat;
        break;
    case Storage::DateTime:
        c.type = ftDateTime;
        break;
    case Storage::Html:
        c.type = ftWideMemo;
        c.flags = TProviderFlags(pfInUpdate); // not sent unless asked for, so never compared
        break;
    case Storage::Text:
        c.type = ftWideString;
        c.size = TextLength(f);
        break;
    case Storage::None:
        c.type = ftWideString;
        c.size = 50;
        // There is no table column behind this one, so it must take no part in updates or
        // comparisons.
        c.flags = {};
        break;
    }
    return c;
}

// F001 and F123456 match; F1, f001 and the stamp AppendTime do not.
bool IsFieldName(const QString& name) {
    static const QRegularExpression id(u"^F[0-9]{3,6}$"_s);
    return id.match(name).hasMatch();
}

// T12 becomes "CrmT12", already quoted for use in SQL. The table name of a report module starts
// with R and raises here, so reports have no records table.
QString RecordTable(const QString& tableName) {
    static const QRegularExpression made(u"^T[0-9]{1,9}$"_s);
    if (!made.match(tableName).hasMatch()) throw EKvoError(u"模板的数据表名称错误："_s + tableName);
    return u"\"Crm"_s + tableName + u'"';
}

// This quotes without checking that the column exists or has the form of a column id; IsFieldName
// tests the form.
QString QuotedColumn(const QString& name) {
    return quote(name);
}

// Users filter and sort a module's list by any of its columns (the date links by ModifyTime, the
// default order by AppendTime), so each stored column has an index of its own. SQLite drops no
// column an index names: the index goes first.
namespace {

// SQLite index names are shared by the whole database, so the table is part of the name: F001 of
// T12 gives "CrmT12_F001".
QString columnIndex(const QString& tableName, const QString& column) {
    return quote(u"Crm"_s + tableName + u'_' + column);
}

// Html is left out because it is long text that lists do not carry unless asked.
bool indexed(Storage s) {
    return s == Storage::Text || s == Storage::Integer || s == Storage::Real || s == Storage::DateTime;
}

// With no COLLATE given, the index takes the collation of the column's declaration, so the column
// must exist first.
void createColumnIndex(ServerDb& db, const QString& tableName, const QString& column) {
    db.exec(u"CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)"_s.arg(columnIndex(tableName, column),
                                                              RecordTable(tableName), quote(column)));
}

void dropColumnIndex(ServerDb& db, const QString& tableName, const QString& column) {
    db.exec(u"DROP INDEX IF EXISTS %1"_s.arg(columnIndex(tableName, column)));
}

} // namespace

// Only the fixed columns are made here; SyncRecordTable called with an empty list of old rows adds
// the others. An existing table raises, as there is no IF NOT EXISTS. Id ignores case, so a GUID
// is found in either case.
void CreateRecordTable(ServerDb& db, const QString& tableName) {
    db.exec(
        u"CREATE TABLE %1 (Id TEXT NOT NULL PRIMARY KEY COLLATE NOCASE, AppendUser TEXT, AppendTime TEXT, "
        "ModifyUser TEXT, ModifyTime TEXT)"_s.arg(RecordTable(tableName)));
    for (const QString& stamp : {u"AppendTime"_s, u"ModifyTime"_s})
        createColumnIndex(db, tableName, stamp);
}

// SQLite drops a table's indexes along with it, so they need no separate step.
void DropRecordTable(ServerDb& db, const QString& tableName) {
    db.exec(u"DROP TABLE IF EXISTS %1"_s.arg(RecordTable(tableName)));
}

// NULL becomes an invalid QVariant whatever the storage. The storage passed must be the one the
// value was written with, which is why SyncRecordTable gives the old kind here.
QVariant FromStore(const QVariant& stored, Storage s) {
    if (!stored.isValid() || stored.isNull()) return {};
    switch (s) {
    case Storage::Integer:
        return stored.toLongLong();
    case Storage::Real:
        return stored.toDouble();
    case Storage::DateTime:
        return dbParseDateTime(stored.toString());
    default:
        return stored.toString();
    }
}

// Null passes through for every type, so a required column is not enforced here. An empty string
// is not null: a text column keeps it, while a number column refuses it.
QVariant ToStore(const QVariant& value, const Field& f) {
    if (!value.isValid() || value.isNull()) return {};
    const Storage s = StorageOf(f);
    switch (s) {
    case Storage::None:
        return {};
    case Storage::Text:
    case Storage::Html: {
        // Date-times are written in the store's own format instead of QVariant's, so a date column
        // changed to text keeps the text it had.
        const QString text = value.metaType().id() == QMetaType::QDateTime
                                 ? dbDateTimeText(value.toDateTime())
                                 : value.toString();
        // The length counts UTF-16 units, so a character outside the basic plane counts as two.
        // Html has no limit.
        if (s == Storage::Text && text.size() > TextLength(f))
            throw EKvoError(u"列 %1 的内容不能超过 %2 个字符"_s.arg(f.displayLabel).arg(TextLength(f)));
        return text;
    }
    case Storage::Integer: {
        bool ok = false;
        // Going through double lets "12", " 12 " and 12.0 all become 12, while 12.5 is refused
        // below.
        double d = 0;
        switch (value.metaType().id()) {
        case QMetaType::Bool:
            return qlonglong(value.toBool() ? 1 : 0);
        case QMetaType::QString:
            d = value.toString().trimmed().toDouble(&ok);
            break;
        default:
            d = value.toDouble(&ok);
        }
        // Infinity equals its own floor, so the finite test is needed besides the comparison.
        if (!ok || !std::isfinite(d) || d != std::floor(d)) badValue(f, value, u"整数"_s);
        // The packet sends this column as a 32-bit integer, so 3000000000 is refused here instead
        // of being cut off later.
        if (d < -2147483648.0 || d > 2147483647.0) badValue(f, value, u"有效范围内的整数"_s);
        return qlonglong(d);
    }
    case Storage::Real: {
        bool ok = false;
        const double d = value.metaType().id() == QMetaType::QString
                             ? value.toString().trimmed().toDouble(&ok)
                             : value.toDouble(&ok);
        if (!ok || !std::isfinite(d)) badValue(f, value, u"数值"_s);
        return d;
    }
    case Storage::DateTime: {
        // dt stays invalid for any other type, such as a number, and is then refused. A plain date
        // gets midnight as its time.
        QDateTime dt;
        if (value.metaType().id() == QMetaType::QDateTime)
            dt = value.toDateTime();
        else if (value.metaType().id() == QMetaType::QDate)
            dt = QDateTime(value.toDate(), QTime(0, 0));
        else if (value.metaType().id() == QMetaType::QString)
            dt = dbParseDateTime(value.toString().trimmed());
        if (!dt.isValid()) badValue(f, value, u"日期"_s);
        return dbDateTimeText(dt);
    }
    }
    return {};
}

// The before list must describe the table as it stands, since the columns themselves are not
// inspected. Calling it with a wrong list adds a column that exists or drops one that does not,
// and SQLite raises.
void SyncRecordTable(ServerDb& db, const QString& tableName, const std::vector<Field>& before,
                     const std::vector<Field>& after) {
    const QString table = RecordTable(tableName);
    // SQLite column names ignore case, so f001 and F001 must count as the same column.
    auto find = [](const std::vector<Field>& list, const QString& name) -> const Field* {
        for (const Field& f : list)
            if (f.fieldName.compare(name, Qt::CaseInsensitive) == 0) return &f;
        return nullptr;
    };
    // A column is dropped with its values when its row is gone or its new type has no table
    // column, for example text changed to a picture.
    for (const Field& old : before) {
        const Field* now = find(after, old.fieldName);
        if (StorageOf(old) != Storage::None && (!now || StorageOf(*now) == Storage::None)) {
            dropColumnIndex(db, tableName, old.fieldName);
            db.exec(u"ALTER TABLE %1 DROP COLUMN %2"_s.arg(table, quote(old.fieldName)));
        }
    }
    for (const Field& f : after) {
        const Storage s = StorageOf(f);
        if (s == Storage::None) continue;
        const Field* old = find(before, f.fieldName);
        const Storage was = old ? StorageOf(*old) : Storage::None;
        // Existing records get NULL in the new column; the row's default value is not filled in.
        if (was == Storage::None) {
            db.exec(u"ALTER TABLE %1 ADD COLUMN %2 %3"_s.arg(table, quote(f.fieldName),
                                                             QString::fromLatin1(declTypeOf(s))));
            if (indexed(s)) createColumnIndex(db, tableName, f.fieldName);
            continue;
        }
        // The declared column type carries no length, so growing from 20 to 50 needs no work,
        // while shrinking from 50 to 20 must check the stored texts. Going from 8 to 5 is no
        // shrinking, as both count as 10.
        const bool shorter = s == Storage::Text && TextLength(f) < TextLength(*old);
        if (was == s && !shorter) continue;
        // Every value is read back in its old form and written in its new one; the first value
        // that does not fit refuses the change.
        Statement read(db, u"SELECT Id, %1 FROM %2 WHERE %1 IS NOT NULL"_s.arg(quote(f.fieldName), table));
        // All values are converted before this column is altered, so memory grows with the number
        // of filled records. NULLs are skipped and simply stay NULL in a new column.
        std::vector<std::pair<QString, QVariant>> converted;
        while (read.next())
            converted.emplace_back(read.text(0), ToStore(FromStore(read.value(1), was), f));
        // If the storage is unchanged, the conversion served as a length check and its results are
        // dropped.
        if (was != s) {
            // SQLite cannot change a column's type in place, so a second column is filled and
            // takes over the name. It ends up last in the table, so the physical order need not
            // follow Sequence. The suffix keeps the temporary name apart from any column id.
            const QString temp = quote(f.fieldName + u"_new"_s);
            db.exec(
                u"ALTER TABLE %1 ADD COLUMN %2 %3"_s.arg(table, temp, QString::fromLatin1(declTypeOf(s))));
            for (const auto& [id, value] : converted)
                db.exec(u"UPDATE %1 SET %2 = ? WHERE Id = ?"_s.arg(table, temp), {value, id});
            dropColumnIndex(db, tableName, f.fieldName);
            db.exec(u"ALTER TABLE %1 DROP COLUMN %2"_s.arg(table, quote(f.fieldName)));
            db.exec(u"ALTER TABLE %1 RENAME COLUMN %2 TO %3"_s.arg(table, temp, quote(f.fieldName)));
            // The index can be made again under its old name once the rename has given the new
            // column its final one.
            if (indexed(s)) createColumnIndex(db, tableName, f.fieldName);
        }
    }
}

// Without a permission row the user has no right at all. Rights hang on the table name, so they
// survive renaming the module. The filters are returned as text, trimmed so that blanks count as
// no filter; applying them is up to the caller.
Rights ModuleRights(ServerDb& db, const Session& session, const EmployeeRow& me, const Module& module) {
    Rights r;
    if (me.isSa || me.isAssistant) {
        r.admin = r.browse = r.modify = r.remove = r.exportData = true;
        return r;
    }
    Statement st(
        db, u"SELECT CanBrowse, CanModify, CanDelete, CanExport, BrowseFilter, ModifyFilter, DeleteFilter "
            "FROM CrmModulePermission WHERE CompanyCode = ? AND UserName = ? AND TableName = ?"_s);
    st.bind(session.companyCode).bind(me.employeeName).bind(module.tableName);
    if (st.next()) {
        r.browse = st.integer(0) != 0;
        r.modify = st.integer(1) != 0;
        r.remove = st.integer(2) != 0;
        r.exportData = st.integer(3) != 0;
        r.browseFilter = st.text(4).trimmed();
        r.modifyFilter = st.text(5).trimmed();
        r.deleteFilter = st.text(6).trimmed();
    }
    return r;
}

// Callers must look up with a lower-case id and read a missing entry as no right. For ordinary
// users the stored rows are returned as they are, not matched against fields, so an entry may name
// a column the module no longer has.
std::map<QString, ColumnRight> ColumnRights(ServerDb& db, const Session& session, const Module& module,
                                            const std::vector<Field>& fields, bool admin) {
    std::map<QString, ColumnRight> out;
    if (admin) {
        for (const Field& f : fields)
            out[f.fieldName.toLower()] = {true, true};
        return out;
    }
    Statement st(db, u"SELECT FieldName, CanBrowse, CanModify FROM CrmFieldPermission "
                     "WHERE CompanyCode = ? AND UserName = ? AND TableName = ?"_s);
    st.bind(session.companyCode).bind(session.employeeName).bind(module.tableName);
    while (st.next())
        out[st.text(0).toLower()] = {st.integer(1) != 0, st.integer(2) != 0};
    return out;
}

// An empty result means the record was not submitted, which ProgressOf reports as WaitForSubmit.
std::optional<Approval> FindApproval(ServerDb& db, const QString& companyCode, const QString& tableName,
                                     const QString& recordId) {
    Statement st(
        db, u"SELECT AppendUser, LevelCount, LevelDefine, LastLevel, NextLevel, NextUser FROM CrmApproval "
            "WHERE CompanyCode = ? AND TableName = ? AND RecordId = ?"_s);
    st.bind(companyCode).bind(tableName).bind(recordId);
    if (!st.next()) return std::nullopt;
    return Approval{st.text(0),         int(st.integer(1)), st.text(2),
                    int(st.integer(3)), int(st.integer(4)), st.text(5)};
}

// If several flows name the same module, the first by flow name is taken.
std::optional<Flow> FlowOfModule(ServerDb& db, const QString& companyCode, const QString& moduleName) {
    Statement st(db, u"SELECT FlowName, LevelCount, L1, L2, L3, L4, L5, L6, L7, L8 FROM CrmFlow "
                     "WHERE CompanyCode = ? AND ModuleName = ? ORDER BY FlowName"_s);
    st.bind(companyCode).bind(moduleName);
    if (!st.next()) return std::nullopt;
    Flow f;
    f.flowName = st.text(0);
    f.levelCount = int(st.integer(1));
    // The table has eight level columns, so a larger count stops at L8. levelCount keeps the
    // stored number and levels may then be shorter, so loops should go by the size of levels.
    for (int i = 0; i < f.levelCount && i < 8; ++i)
        f.levels << st.text(2 + i);
    return f;
}

// With two levels, last 0 and next 1 waits for the first approver, 1 and 2 for another, 2 and 2 is
// finished, and last 1 with next 0 was sent back.
Progress ProgressOf(const std::optional<Approval>& a) {
    if (!a) return Progress::WaitForSubmit;
    // This must come before the test for another approver, which a finished 2 and 2 would also
    // satisfy.
    if (a->lastLevel == a->levelCount && a->lastLevel == a->nextLevel) return Progress::Finish;
    if (a->nextLevel == 1 && a->lastLevel == 0) return Progress::WaitForFirstApprove;
    if (a->nextLevel > 0 && a->nextLevel <= a->levelCount) return Progress::WaitForOtherApprove;
    if (a->nextLevel == 0 && a->lastLevel > 0) return Progress::WaitForReSubmit;
    // A row with last and next both 0 ends here if it has levels, since nobody has approved it and
    // nobody is next.
    return Progress::Error;
}

} // namespace kvo::server::crm
