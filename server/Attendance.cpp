/*
 * Keeps a company's attendance: named shifts, monthly rosters per shop, leave requests with their
 * approval, the PC that stands for a shop's network, and the clock-ins of phones seen there.
 * RegisterAttendanceMethods ties the handlers to their method names; they share no state in memory
 * and meet in the tables that SchemaStep creates. A host is registered, then reports its address,
 * and from then on clockIn accepts phones from that address for a limited time. getWorkStatistic
 * stores nothing: it works out a month's day rows on each call from roster, shifts, clock-ins and
 * approved requests, so a change to one of these shows at the next reading.
 */
#include "server/Attendance.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "server/BillEngine.h"
#include "server/ChangeRow.h"
#include "server/CompanyData.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/Packets.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"
#include "server/TableMethods.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

// Roster days and request dates are stored as local midnight. WorkDate is part of WorkPlan's
// primary key, so two writes for one day must give the same value, and month ranges of the form >=
// first and < next rely on it too.
QDateTime dayStart(const QDate& d) {
    return QDateTime(d, QTime(0, 0));
}

} // namespace

namespace attendance {

// The text is a literal, so the returned pointer stays valid for the whole run. Its last statement
// updates ErpPermissionMask, which is not created here, so the step that creates that table has to
// run earlier.
const char* SchemaStep() {
    return R"SQL(
-- A named working time of a day; a shift ending before it starts ends on the next day.
CREATE TABLE WorkClass (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  WorkClassId GUID NOT NULL COLLATE NOCASE,
  WorkClassName VARCHAR(30) NOT NULL,
  FromH INTEGER NOT NULL DEFAULT 0,
  FromM INTEGER NOT NULL DEFAULT 0,
  ToH INTEGER NOT NULL DEFAULT 0,
  ToM INTEGER NOT NULL DEFAULT 0,
  Note VARCHAR(300),
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, WorkClassId));
CREATE UNIQUE INDEX WorkClassName ON WorkClass (CompanyCode, WorkClassName COLLATE NOCASE);

-- One shift per shop, employee and day; a day without a row is a day off.
CREATE TABLE WorkPlan (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  NodeId GUID NOT NULL COLLATE NOCASE,
  WorkDate DATETIME NOT NULL,
  EmployeeName VARCHAR(30) NOT NULL COLLATE NOCASE,
  WorkClassId GUID NOT NULL COLLATE NOCASE,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, NodeId, WorkDate, EmployeeName));
CREATE INDEX WorkPlanDate ON WorkPlan (CompanyCode, WorkDate);

CREATE VIEW vWorkPlan AS
  SELECT p.CompanyCode, p.NodeId, n.AddressBookName AS NodeName, p.EmployeeName, p.WorkDate,
         p.WorkClassId, c.WorkClassName
  FROM WorkPlan p
  JOIN AddressBook n ON n.CompanyCode = p.CompanyCode AND n.AddressBookId = p.NodeId COLLATE NOCASE
  JOIN WorkClass c ON c.CompanyCode = p.CompanyCode AND c.WorkClassId = p.WorkClassId COLLATE NOCASE;

-- An employee's request to be away (事假, 病假, 出差, 休假), approved or refused once.
CREATE TABLE WorkException (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  SerialNo VARCHAR(30) NOT NULL COLLATE NOCASE,
  BillType VARCHAR(30) NOT NULL,
  NodeId GUID NOT NULL COLLATE NOCASE,
  EmployeeName VARCHAR(30) NOT NULL COLLATE NOCASE,
  WorkExceptionType VARCHAR(30) NOT NULL,
  FromDate DATETIME NOT NULL,
  ToDate DATETIME NOT NULL,
  SubmitNote VARCHAR(300),
  ApproveResult VARCHAR(10),
  ApproveNote VARCHAR(300),
  State VARCHAR(10) NOT NULL DEFAULT '未审核',
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  ApproveUser VARCHAR(30),
  ApproveTime DATETIME,
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX WorkExceptionEmployee ON WorkException (CompanyCode, EmployeeName, FromDate);

CREATE VIEW vWorkException AS
  SELECT w.CompanyCode, w.BillType, w.SerialNo, n.AddressBookName AS NodeName, w.EmployeeName,
         w.WorkExceptionType, w.FromDate, w.ToDate, w.SubmitNote, w.ApproveResult, w.ApproveNote,
         w.State, w.ModifyUser, w.ModifyTime, w.ApproveUser, w.ApproveTime, w.NodeId
  FROM WorkException w
  LEFT JOIN AddressBook n ON n.CompanyCode = w.CompanyCode AND n.AddressBookId = w.NodeId COLLATE NOCASE;

-- The PC registered as a shop's clock-in host, and when it last reported.
CREATE TABLE WorkWifiHost (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  NodeId GUID NOT NULL COLLATE NOCASE,
  MacAddr VARCHAR(30),
  HostName VARCHAR(60),
  WanIp VARCHAR(60),
  ReportTime DATETIME,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, NodeId));

-- A phone seen by a shop's clock-in host: the employee clocked in or out at that time.
CREATE TABLE WorkClockIn (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  NodeId GUID NOT NULL COLLATE NOCASE,
  EmployeeName VARCHAR(30) NOT NULL COLLATE NOCASE,
  ClockTime DATETIME NOT NULL);
CREATE INDEX WorkClockInEmployee ON WorkClockIn (CompanyCode, EmployeeName, ClockTime);

-- The clock-in area is registered with the right 编辑.
UPDATE ErpPermissionMask SET CanModify = 'Custom' WHERE ModuleName = '考勤区域';
)SQL";
}

namespace {

// A plain INSERT: the same id or name a second time in one company breaks a unique key. SeedDemo
// avoids that by checking for existing shifts first.
void addShift(ServerDb& db, const QString& company, const QString& id, const QString& name, int fh, int fm,
              int th, int tm) {
    db.exec(u"INSERT INTO WorkClass (CompanyCode, WorkClassId, WorkClassName, FromH, FromM, ToH, ToM, Note, "
            "ModifyUser, ModifyTime) VALUES (?, ?, ?, ?, ?, ?, ?, '', ?, ?)"_s,
            {company, id, name, fh, fm, th, tm, demo_company::Admin, QDateTime::currentDateTime()});
}

} // namespace

// Fills a company with two shifts, rosters for last month and this one, clock-ins for the days
// already past and two leave requests. The order matters little to SQLite here, but the roster
// rows name the shift ids inserted first, and vWorkPlan drops a row whose shift is missing.
void SeedDemo(ServerDb& db, const QString& CompanyCode) {
    // One shift of any kind is enough to leave the company alone, so a repeated call neither
    // doubles the demo data nor mixes it with real shifts.
    if (db.scalar(u"SELECT 1 FROM WorkClass WHERE CompanyCode = ?"_s, {CompanyCode}).isValid()) return;
    // The rosters are written for the demo staff by name; a company without the shop assistant
    // gets nothing at all, not even the shifts.
    if (!db.scalar(u"SELECT 1 FROM Employee WHERE CompanyCode = ? AND EmployeeName = ?"_s,
                   {CompanyCode, demo_company::ShopAssistant})
             .isValid())
        return;
    // Fixed ids can serve several companies because the company code is part of WorkClass's
    // primary key.
    const QString day = u"{B1000000-0000-4000-8000-000000000001}"_s;
    const QString office = u"{B1000000-0000-4000-8000-000000000002}"_s;
    addShift(db, CompanyCode, day, u"日班"_s, 9, 0, 18, 0);
    addShift(db, CompanyCode, office, u"正班"_s, 8, 30, 17, 30);
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    // Going back from the first of the month avoids the clipping of long months: on 31 March the
    // range is 1 February to 31 March.
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    const QDate last = QDate(today.year(), today.month(), today.daysInMonth());
    struct Staff {
        QString name, node, shift;
        int restDay; // day of the week off (1 Monday … 7 Sunday); 0: Saturday and Sunday
        // Minutes since midnight, 9:00 being 540. They repeat the hours given to addShift above
        // and have to be changed together with them, or the demo clock-ins no longer fit their
        // shift.
        int fromMinutes, toMinutes;
    };
    const Staff staff[] = {
        {demo_company::ShopAssistant, demo_company::WalkNodeId, day, 7, 9 * 60, 18 * 60},
        {demo_company::SegAssistant, demo_company::SegNodeId, day, 6, 9 * 60, 18 * 60},
        {demo_company::Assistant, demo_company::RootNodeId, office, 0, 8 * 60 + 30, 17 * 60 + 30},
    };
    for (const Staff& s : staff) {
        int n = 0;
        for (QDate d = first; d <= last; d = d.addDays(1)) {
            const int dow = d.dayOfWeek();
            // With restDay 7 only Sunday is skipped; with 0 the test becomes dow >= 6, which skips
            // Saturday and Sunday. A skipped day gets no roster row, which is how a day off is
            // stored.
            if (s.restDay ? dow == s.restDay : dow >= 6) continue;
            // Counts rostered days, not calendar days, so the patterns below fall on working days
            // whatever the weekday.
            ++n;
            db.exec(u"INSERT INTO WorkPlan (CompanyCode, NodeId, WorkDate, EmployeeName, WorkClassId, "
                    u"ModifyUser, "
                    "ModifyTime) VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                    {CompanyCode, s.node, dayStart(d), s.name, s.shift, demo_company::Admin, now});
            // Today and later days are planned but have no clock-ins yet, which getWorkStatistic
            // shows as a day without a state.
            if (d >= today) continue;
            // Most days in time; every seventh working day 12 minutes late, every eleventh 7 minutes
            // early, every thirteenth without a clock-out.
            const int in = s.fromMinutes - 5 + (n % 7 == 0 ? 17 : 0);
            // On an ordinary day of the 9:00 to 18:00 shift this gives 8:55 in and 18:03 out. On
            // the seventh the start moves by -5 + 17 = 12 minutes to 9:12, on the eleventh the end
            // by 3 - 10 = -7 minutes to 17:53.
            const int out = s.toMinutes + 3 - (n % 11 == 0 ? 10 : 0);
            db.exec(
                u"INSERT INTO WorkClockIn (CompanyCode, NodeId, EmployeeName, ClockTime) VALUES (?, ?, ?, ?)"_s,
                {CompanyCode, s.node, s.name, dayStart(d).addSecs(in * 60)});
            // Without this row the day has a single clock, which the statistics take as a clock-in
            // with no clock-out and so count as absence.
            if (n % 13 != 0)
                db.exec(u"INSERT INTO WorkClockIn (CompanyCode, NodeId, EmployeeName, ClockTime) "
                        "VALUES (?, ?, ?, ?)"_s,
                        {CompanyCode, s.node, s.name, dayStart(d).addSecs(out * 60)});
        }
    }
    // 李明's approved personal leave over two days of last month, and a sick leave still waiting.
    auto request = [&](const QString& serial, const QString& type, const QDate& from, const QDate& to,
                       bool approved) {
        // Result, note, approver, approval time and state go together: an approved request has
        // them filled and 已完成, a waiting one has NULLs and 未审核. The empty QVariant is what binds
        // NULL.
        db.exec(
            u"INSERT INTO WorkException (CompanyCode, SerialNo, BillType, NodeId, EmployeeName, "
            "WorkExceptionType, FromDate, ToDate, SubmitNote, ApproveResult, ApproveNote, State, ModifyUser, "
            "ModifyTime, ApproveUser, ApproveTime) VALUES (?, ?, '考勤申请单', ?, ?, ?, ?, ?, '', ?, ?, ?, "
            "?, ?, "
            "?, ?)"_s,
            {CompanyCode, serial, demo_company::WalkNodeId, demo_company::ShopAssistant, type, dayStart(from),
             dayStart(to), approved ? u"同意"_s : QVariant(), approved ? u"家中有事"_s : QVariant(),
             approved ? u"已完成"_s : u"未审核"_s, demo_company::ShopAssistant, now,
             approved ? QVariant(demo_company::Admin) : QVariant(), approved ? QVariant(now) : QVariant()});
    };
    // Counted from the first of last month, addDays(9) and addDays(10) are the 10th and 11th. The
    // second request begins and ends on the 17th, which is how a single day is written, since both
    // ends are included.
    request(u"KQSQ0001-DEMO-0001"_s, u"事假"_s, first.addDays(9), first.addDays(10), true);
    request(u"KQSQ0001-DEMO-0002"_s, u"病假"_s, first.addDays(16), first.addDays(16), false);
}

} // namespace attendance

namespace {

// The allowed values of WorkExceptionType. The error text in checkWorkException spells out the
// same four, so a new type has to be added in both places.
const QStringList RequestTypes{u"事假"_s, u"病假"_s, u"出差"_s, u"休假"_s};

// Names and ids are compared without regard to case, in line with the COLLATE NOCASE of their
// columns.
bool sameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The shops whose rosters a user reads and plans: every shop (empty) for the administrators and
// the head office, else his own shop only.
QStringList PlannedShops(CallContext& c) {
    const EmployeeRow me = SessionEmployee(c.db(), c.session());
    if (me.isSa || me.isAssistant || sameText(me.nodeId, RootNode)) return {};
    // A list of one entry even when the shop id is blank, so such a user is still restricted; an
    // empty list would open all shops to him.
    return {me.nodeId};
}

// Appends one condition with a placeholder per shop, for two shops (NodeId IN (?, ?)), and their
// values in the same order. Binding is by position, so a caller has to add its own conditions and
// values in step, as getWorkPlan does with its dates. An empty list adds nothing, which means no
// limit.
void restrictToShops(const QStringList& shops, QStringList& conditions, std::vector<QVariant>& params) {
    if (shops.isEmpty()) return;
    QStringList marks;
    for (const QString& s : shops) {
        marks << u"?"_s;
        params.push_back(s);
    }
    conditions << u"(NodeId IN (%1))"_s.arg(marks.join(u", "_s));
}

// Reads Y and M of the call and gives the first day of that month. Callers take addMonths(1) as
// the exclusive end, so December 2024 runs from 1 December 2024 up to, but not including, 1
// January 2025.
QDate monthOf(CallContext& c) {
    const int y = c.integer(u"Y");
    const int m = c.integer(u"M");
    // Checked before the QDate is built, so the date returned is always a valid one.
    if (y < 2000 || y > 2100 || m < 1 || m > 12)
        throw EKvoError(u"年份或月份不正确：%1年%2月"_s.arg(y).arg(m));
    return QDate(y, m, 1);
}

// --- shifts ---------------------------------------------------------------------------------

void checkWorkClass(CallContext& c, const DeltaSet& d, DeltaChange& change) {
    // Deleting a shift takes a right of its own; adding and changing share CanModify.
    c.requireErpRight(u"班次"_s, change.kind == DeltaChange::Delete ? u"CanDelete"_s : u"CanModify"_s);
    ChangeRow row(d, change);
    // A deleted row has no new values to check. Whether the shift is still in use is found out
    // after the write, by keepPlannedShifts.
    if (row.isDelete()) return;
    // Trimmed first, so a name made of spaces counts as blank and a trailing space cannot get
    // round the test for duplicates.
    row.trimTexts();
    RequireTexts(row, {{u"WorkClassName", u"班次名称"}});
    const struct {
        const char16_t* field;
        int max;
        QString message;
    } times[] = {{u"FromH", 23, u"上班时间中的时必须介于0至23之间"_s},
                 {u"ToH", 23, u"下班时间中的时必须介于0至23之间"_s},
                 {u"FromM", 59, u"上班时间中的分必须介于0至59之间"_s},
                 {u"ToM", 59, u"下班时间中的分必须介于0至59之间"_s}};
    // A null hour or minute passes as 0, the column's default. Start and end are not compared with
    // each other, because an end before the start is a valid night shift.
    for (const auto& t : times) {
        const QVariant v = row.value(t.field);
        const int n = v.isNull() ? 0 : v.toInt();
        if (n < 0 || n > t.max) throw EKvoError(t.message);
    }
    const QString name = row.text(u"WorkClassName");
    const QString id = row.text(u"WorkClassId");
    // The row itself is left out of the search by its id, so saving a shift under its unchanged
    // name does not collide with itself. A changed row is known by its old id, a new one by the id
    // it brings.
    if (c.db()
            .scalar(u"SELECT 1 FROM WorkClass WHERE CompanyCode = ? AND WorkClassName = ? COLLATE NOCASE AND "
                    "WorkClassId <> ? COLLATE NOCASE"_s,
                    {c.company(), name, row.isInsert() ? id : row.oldValue(u"WorkClassId").toString()})
            .isValid())
        throw EKvoError(u"班次名称不能重复：%1"_s.arg(name));
}

// A shift still named by a roster is not deleted: the rosters would lose their days.
void keepPlannedShifts(CallContext& c) {
    // Runs after the changes are written and looks for roster rows whose shift no longer exists,
    // which covers a deleted shift as well as one whose id was changed. It depends on the
    // exception undoing what was just written.
    if (c.db()
            .scalar(
                u"SELECT 1 FROM WorkPlan p WHERE p.CompanyCode = ? AND NOT EXISTS (SELECT 1 FROM WorkClass w "
                "WHERE w.CompanyCode = p.CompanyCode AND w.WorkClassId = p.WorkClassId COLLATE NOCASE)"_s,
                {c.company()})
            .isValid())
        throw EKvoError(u"班次已经用于排班计划，不能删除"_s);
}

// --- rosters --------------------------------------------------------------------------------

void getWorkPlan(CallContext& c) {
    const QDate first = monthOf(c);
    QuerySpec spec;
    spec.source = u"vWorkPlan"_s;
    spec.filterParam.clear();
    spec.selectParam.clear();
    spec.orderBy = u"NodeName,EmployeeName,WorkDate"_s;
    spec.hiddenColumns = {u"WorkClassId"_s};
    const QStringList shops = PlannedShops(c);
    // The lambda holds first and shops by reference, which works because RunQuery is called before
    // this function returns. The two dates are pushed ahead of the shop ids to match the order of
    // the placeholders.
    spec.restrict = [&](CallContext&, QStringList& conditions, std::vector<QVariant>& params) {
        conditions << u"(WorkDate >= ?) AND (WorkDate < ?)"_s;
        params.push_back(dayStart(first));
        params.push_back(dayStart(first.addMonths(1)));
        restrictToShops(shops, conditions, params);
    };
    c.setResult(soap::toSoap(RunQuery(c, spec, QString(), QString())));
}

// SetWorkPlan(LoginId, NodeId, Y, M, ModifyUser, Data): the shop's whole roster of the month is
// replaced by Data (null: removed). The stamp is the caller's whatever ModifyUser says.
void setWorkPlan(CallContext& c) {
    // The whole of Data is read and checked before the lock is taken and the old roster deleted,
    // so a bad row leaves the stored month as it was and other writers do not wait for the
    // checking.
    const QDate first = monthOf(c);
    const QString node = c.text(u"NodeId").trimmed();
    (void)c.text(u"ModifyUser");
    const QByteArray packed = c.bytes(u"Data");
    // The test is for null, not for empty: a null Data is the request to remove the month and
    // takes the right to delete.
    c.requireErpRight(u"排班计划"_s, packed.isNull() ? u"CanDelete"_s : u"CanModify"_s);
    if (!NodeExists(c.db(), c.company(), node)) throw EKvoError(u"没有找到门店"_s);
    const QStringList shops = PlannedShops(c);
    // PlannedShops gives either no entry or exactly one, so comparing the first is enough.
    if (!shops.isEmpty() && !sameText(shops.front(), node)) throw EKvoError(u"不能编辑其它门店的排班计划"_s);

    struct Day {
        QDate date;
        QString employee, shift;
    };
    // Holds copies of the values, since the data set they come from is gone at the end of the
    // block below.
    std::vector<Day> days;
    if (!packed.isNull()) {
        const std::unique_ptr<TClientDataSet> read =
            ReadClientRows(c, packed, c.server().options().limits.maxChangeRows);
        TClientDataSet& rows = *read;
        TField* fd = rows.FindField(u"D"_s);
        TField* fe = rows.FindField(u"EmployeeName"_s);
        TField* fw = rows.FindField(u"WorkClassId"_s);
        // The packet comes from the client, so its columns are looked up by name and a missing one
        // is refused before a field is used.
        if (!fd || !fe || !fw) throw EKvoError(u"排班计划的数据不正确"_s);
        // Remember the names and ids already found, in lower case. A month for ten employees has
        // some 300 rows but needs only ten employee lookups.
        QHash<QString, bool> employees, shifts;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const int d = fd->AsInteger();
            // D is the day of the month, so its upper limit follows the month: 29 is accepted for
            // February 2024 and refused for February 2023.
            if (d < 1 || d > first.daysInMonth()) throw EKvoError(u"日期不正确：%1"_s.arg(d));
            const QString employee = fe->AsString().trimmed();
            const QString shift = fw->AsString().trimmed();
            if (employee.isEmpty()) throw EKvoError(u"员工 不能空白"_s);
            if (!employees.contains(employee.toLower())) {
                if (!FindEmployee(c.db(), c.company(), employee))
                    throw EKvoError(u"没有找到员工: "_s + employee);
                employees.insert(employee.toLower(), true);
            }
            if (!shifts.contains(shift.toLower())) {
                if (!c.db()
                         .scalar(
                             u"SELECT 1 FROM WorkClass WHERE CompanyCode = ? AND WorkClassId = ? COLLATE NOCASE"_s,
                             {c.company(), shift})
                         .isValid())
                    throw EKvoError(u"没有找到班次：%1"_s.arg(shift));
                shifts.insert(shift.toLower(), true);
            }
            // Day 1 is the first itself, hence the minus one.
            days.push_back({first.addDays(d - 1), employee, shift});
        }
    }
    // The method is registered as LocksItself, so taking the write lock is its own duty, and it
    // does so before the transaction begins.
    c.lockWrites();
    // Delete and inserts form one transaction, so that a failure between them does not leave the
    // shop with part of a roster.
    ServerDb::Transaction tx(c.db());
    c.db().exec(
        u"DELETE FROM WorkPlan WHERE CompanyCode = ? AND NodeId = ? COLLATE NOCASE AND WorkDate >= ? AND "
        "WorkDate < ?"_s,
        {c.company(), node, dayStart(first), dayStart(first.addMonths(1))});
    const QString user = c.session().employeeName;
    const QDateTime now = QDateTime::currentDateTime();
    // If Data names an employee twice for one day, the later row replaces the earlier instead of
    // failing on the primary key. The statement is prepared once and reset before each new set of
    // values.
    Statement insert(c.db(), u"INSERT OR REPLACE INTO WorkPlan (CompanyCode, NodeId, WorkDate, EmployeeName, "
                             "WorkClassId, ModifyUser, ModifyTime) VALUES (?, ?, ?, ?, ?, ?, ?)"_s);
    for (const Day& d : days) {
        insert.reset();
        insert.bindAll({c.company(), node, dayStart(d.date), d.employee, d.shift, user, now});
        insert.exec();
    }
    tx.commit();
}

// --- requests -------------------------------------------------------------------------------

QDateTime dateOnly(const QVariant& v) {
    // A blank or unreadable date comes back invalid, which the caller tests for; otherwise the
    // time of day is cut off, so 10 May 14:30 becomes 10 May 0:00.
    const QDateTime t = v.toDateTime();
    return t.isValid() ? dayStart(t.date()) : QDateTime();
}

// Checks one changed row of a request and completes it. A deletion is settled early; a change and
// a new request first get the fields the client may not choose and then go through the same checks
// of type and dates.
void checkWorkException(CallContext& c, const DeltaSet& d, DeltaChange& change) {
    ChangeRow row(d, change);
    const EmployeeRow me = SessionEmployee(c.db(), c.session());
    if (!row.isInsert()) {
        // The decisions below rest on the row as the database holds it now, not on the old values
        // the client sent. A row that is gone was deleted by someone else.
        if (!row.readStored(c, u"WorkException"_s, {u"SerialNo"}))
            throw EKvoError(u"数据已被其他用户修改或删除，请重新打开后再保存"_s);
        const bool open = row.storedValue(u"State").toString() == u"未审核";
        const bool author = sameText(row.storedValue(u"EmployeeName").toString(), me.employeeName);
        if (row.isDelete()) {
            if (!open) throw EKvoError(u"不能删除已审核的单据"_s);
            // This holds for administrators too: they may delete another employee's request, but
            // within their own shop.
            if (!sameText(row.storedValue(u"NodeId").toString(), me.nodeId))
                throw EKvoError(u"不能删除其它门店的单据"_s);
            if (!author && !me.isSa && !me.isAssistant) throw EKvoError(u"不能删除其它员工的单据"_s);
            c.setResult(soap::toSoap(row.storedValue(u"SerialNo").toString()));
            return;
        }
        if (!open) throw EKvoError(u"不能编辑已审核的单据"_s);
        // Editing is narrower than deleting: administrators get no exception, so a request keeps
        // the words of its author.
        if (!author) throw EKvoError(u"不能编辑其它员工的单据"_s);
        // The author, his shop and the type of bill stay as stored.
        for (const char16_t* f : {u"EmployeeName", u"NodeId", u"BillType"})
            row.set(f, row.storedValue(f));
    } else {
        // The author writes for himself in his own shop; the server numbers the request.
        row.set(u"EmployeeName", me.employeeName);
        row.set(u"NodeId", me.nodeId);
        row.set(u"BillType", u"考勤申请单"_s);
        // A number sent by the client is overwritten. The new one is made from the prefix, the
        // author's shop and today's date.
        row.set(u"SerialNo", NextSerialNo(c.db(), c.company(), u"WorkException"_s, u"KQSQ"_s, me.nodeId,
                                          QDate::currentDate()));
    }
    row.trimTexts();
    RequireTexts(row, {{u"WorkExceptionType", u"申请类别"}});
    if (!RequestTypes.contains(row.text(u"WorkExceptionType")))
        throw EKvoError(u"申请类别的值只能是 事假、病假、出差 或者 休假"_s);
    const QDateTime from = dateOnly(row.value(u"FromDate"));
    const QDateTime to = dateOnly(row.value(u"ToDate"));
    if (!from.isValid()) throw EKvoError(u"开始日期 不能空白"_s);
    if (!to.isValid()) throw EKvoError(u"结束日期 不能空白"_s);
    // Equal dates are allowed and mean one day. Since both were cut to midnight, a later hour in
    // the first cannot upset the comparison.
    if (from > to) throw EKvoError(u"结束日期不能小于开始日期"_s);
    row.set(u"FromDate", from);
    row.set(u"ToDate", to);
    // The client learns here which number its new request was given.
    c.setResult(soap::toSoap(row.text(u"SerialNo")));
}

// What a user keeps waiting for approval is bounded: requests nobody has answered yet pile up
// only by his own sending.
void boundOpenRequests(CallContext& c) {
    // Runs after the write, so the count already includes the requests just saved. With a limit of
    // 5 the fifth passes and the sixth, making 6 > 5, is refused. Approving, refusing or deleting
    // a request makes room again.
    const int most = c.server().options().limits.stores.openWorkRequestsPerUser;
    const EmployeeRow me = SessionEmployee(c.db(), c.session());
    const qlonglong open =
        c.db()
            .scalar(u"SELECT count(*) FROM WorkException WHERE CompanyCode = ? AND EmployeeName = ? COLLATE "
                    "NOCASE AND State = '未审核'"_s,
                    {c.company(), me.employeeName})
            .toLongLong();
    if (open > most) throw EKvoError(u"未审核的考勤申请太多，每个员工最多 %1 张"_s.arg(most));
}

struct StoredRequest {
    QString node, state;
};

// Gives the shop and state an approval step needs before it may act. An unknown number ends in an
// exception, so callers need not test for a missing row.
StoredRequest requireRequest(CallContext& c, const QString& serial) {
    Statement st(c.db(), u"SELECT NodeId, State FROM WorkException WHERE CompanyCode = ? AND SerialNo = ?"_s);
    st.bindAll({c.company(), serial});
    if (!st.next()) throw EKvoError(u"没有找到考勤申请单：%1"_s.arg(serial));
    return {st.text(0), st.text(1)};
}

void approveWorkException(CallContext& c) {
    const QString serial = c.text(u"SerialNo").trimmed();
    const QString result = c.text(u"ApproveResult").trimmed();
    const QString note = c.text(u"ApproveNote").trimmed();
    const StoredRequest r = requireRequest(c, serial);
    // The right is asked for the shop of the request, which is why the request is read before the
    // right is checked.
    c.requireErpRight(u"考勤申请单"_s, u"CanApprove"_s, r.node);
    if (r.state != u"未审核") throw EKvoError(u"单据已经审核，不能再次审核"_s);
    if (result != u"同意" && result != u"不同意") throw EKvoError(u"请选择审批结果"_s);
    if (result == u"不同意" && note.isEmpty()) throw EKvoError(u"不同意的情况下，请填写备注"_s);
    // Matches the VARCHAR(300) of the column, a width that SQLite itself does not enforce.
    if (note.size() > 300) throw EKvoError(u"审批备注太长，最多 300 个字符"_s);
    // A refusal ends in 已完成 just as an agreement does; only ApproveResult tells them apart, so a
    // reader looking for granted leave has to test both, as getWorkStatistic does. The state is
    // repeated in the WHERE so that a request no longer waiting is not overwritten.
    c.db().exec(
        u"UPDATE WorkException SET ApproveResult = ?, ApproveNote = ?, State = '已完成', ApproveUser = ?, "
        "ApproveTime = ? WHERE CompanyCode = ? AND SerialNo = ? AND State = '未审核'"_s,
        {result, note, c.session().employeeName, QDateTime::currentDateTime(), c.company(), serial});
}

void unapproveWorkException(CallContext& c) {
    const QString serial = c.text(u"SerialNo").trimmed();
    const StoredRequest r = requireRequest(c, serial);
    c.requireErpRight(u"考勤申请单"_s, u"CanUnApprove"_s, r.node);
    if (r.state != u"已完成") throw EKvoError(u"单据尚未审核，不能反审核"_s);
    // Clears everything the approval wrote, so the author can edit or delete the request again and
    // the next approval starts from blank fields. The days it covered fall back to what the
    // clock-ins say.
    c.db().exec(u"UPDATE WorkException SET ApproveResult = NULL, ApproveNote = NULL, State = '未审核', "
                "ApproveUser = NULL, ApproveTime = NULL WHERE CompanyCode = ? AND SerialNo = ?"_s,
                {c.company(), serial});
}

// --- the month's day rows -------------------------------------------------------------------

struct Shift {
    // Full points in time, not hours of a day, so that a night shift can end on the following
    // date.
    QDateTime from, to;
};

// The day rows of the month for the shops the caller may see, open to every user (the report asks
// no right). Each rostered day: the first clock within the shift's window (six hours either side)
// is the clock-in, the last one after it the clock-out; late and early minutes against the shift;
// an approved request of the employee covering the day gives its type as the state, on whichever
// shop's roster the day is; a day without a clock-in or a clock-out counts as absent, and a day
// from today on has no state yet unless a request covers it.
void getWorkStatistic(CallContext& c) {
    const QDate first = monthOf(c);
    const QStringList shops = VisibleShops(c);
    const QDate next = first.addMonths(1);
    const QDate today = QDate::currentDate();
    const QString company = c.company();

    // Every clock-in of an employee counts, at whichever shop it was made; the shop limit applies
    // to the roster rows further down.
    QHash<QString, std::vector<QDateTime>> clocks; // by employee, lower case
    {
        Statement st(c.db(), u"SELECT EmployeeName, ClockTime FROM WorkClockIn WHERE CompanyCode = ? AND "
                             "ClockTime >= ? AND ClockTime < ? ORDER BY ClockTime"_s);
        // The range is wider than the month because a shift's window crosses its edges. A shift on
        // the 31st from 22:00 to 6:00 accepts clocks until 12:00 on the 1st, and one starting at
        // 5:00 on the 1st looks back to 23:00 the day before. The ORDER BY is needed too, as the
        // search for first and last clock relies on it.
        st.bindAll({company, dayStart(first.addDays(-1)), dayStart(next.addDays(2))});
        while (st.next())
            clocks[st.text(0).toLower()].push_back(
                QDateTime::fromString(st.text(1), u"yyyy-MM-dd HH:mm:ss.zzz"_s));
    }
    struct Request {
        QDate from, to;
        QString type;
    };
    QHash<QString, std::vector<Request>> requests; // approved ones, by employee
    {
        Statement st(c.db(),
                     u"SELECT EmployeeName, FromDate, ToDate, WorkExceptionType FROM WorkException "
                     "WHERE CompanyCode = ? AND State = '已完成' AND ApproveResult = '同意' AND FromDate < ? "
                     "AND ToDate >= ?"_s);
        // An overlap test: leave from 30 April to 2 May is found for April and for May, though
        // neither month contains it whole.
        st.bindAll({company, dayStart(next), dayStart(first)});
        auto date = [](const QString& t) { return QDate::fromString(t.left(10), u"yyyy-MM-dd"_s); };
        while (st.next())
            requests[st.text(0).toLower()].push_back({date(st.text(1)), date(st.text(2)), st.text(3)});
    }

    ResultSet out;
    const auto col = [](const char16_t* name, TFieldType type, int size = 0) {
        ResultColumn r;
        r.name = QString::fromUtf16(name);
        r.type = type;
        r.size = size;
        return r;
    };
    // The rows below are filled by position, so the order here must be that of the values in
    // out.rows.push_back.
    out.columns = {col(u"D", ftInteger),
                   col(u"NodeId", ftWideString, 40),
                   col(u"NodeName", ftWideString, 60),
                   col(u"EmployeeName", ftWideString, 30),
                   col(u"WorkClassId", ftWideString, 40),
                   col(u"WorkClassName", ftWideString, 30),
                   col(u"FromTime", ftDateTime),
                   col(u"ToTime", ftDateTime),
                   col(u"OnDutyTime", ftDateTime),
                   col(u"OffDutyTime", ftDateTime),
                   col(u"OnDutyAfter", ftInteger),
                   col(u"OffDutyBefore", ftInteger),
                   col(u"State", ftWideString, 10)};

    QStringList conditions{u"p.CompanyCode = ?"_s, u"p.WorkDate >= ?"_s, u"p.WorkDate < ?"_s};
    std::vector<QVariant> params{company, dayStart(first), dayStart(next)};
    if (!shops.isEmpty()) {
        QStringList marks;
        for (const QString& shop : shops) {
            marks << u"?"_s;
            params.push_back(shop);
        }
        conditions << u"p.NodeId COLLATE NOCASE IN (%1)"_s.arg(marks.join(u", "_s));
    }
    // A roster row whose shop has no address book entry is kept with a blank name, while one
    // without its shift is left out, since there would be no hours to measure against.
    Statement st(c.db(),
                 u"SELECT p.WorkDate, p.NodeId, n.AddressBookName, p.EmployeeName, p.WorkClassId, "
                 "w.WorkClassName, w.FromH, w.FromM, w.ToH, w.ToM FROM WorkPlan p "
                 "JOIN WorkClass w ON w.CompanyCode = p.CompanyCode AND w.WorkClassId = p.WorkClassId "
                 "COLLATE NOCASE "
                 "LEFT JOIN AddressBook n ON n.CompanyCode = p.CompanyCode AND n.AddressBookId = p.NodeId "
                 "COLLATE NOCASE WHERE %1 ORDER BY n.AddressBookName, p.EmployeeName, p.WorkDate"_s.arg(
                     conditions.join(u" AND "_s)));
    st.bindAll(params);
    while (st.next()) {
        const QDate date = QDate::fromString(st.text(0).left(10), u"yyyy-MM-dd"_s);
        const QString node = st.text(1);
        const QString employee = st.text(3);
        Shift shift;
        // Hours and minutes become seconds from midnight: 22:30 gives (22 * 60 + 30) * 60 = 81000.
        shift.from = dayStart(date).addSecs((st.integer(6) * 60 + st.integer(7)) * 60);
        shift.to = dayStart(date).addSecs((st.integer(8) * 60 + st.integer(9)) * 60);
        // 22:00 to 6:00 on the 10th ends at 6:00 on the 11th. Equal times count as a full 24
        // hours.
        if (shift.to <= shift.from) shift.to = shift.to.addDays(1);

        // These stay null without a clock, so the report can show a blank where 0 would mean on
        // time.
        QVariant onDuty, offDuty, after, before;
        const QDateTime windowFrom = shift.from.addSecs(-6 * 3600), windowTo = shift.to.addSecs(6 * 3600);
        QDateTime in, outTime;
        // With clocks at 8:55, 12:01 and 18:03 the first becomes the clock-in, and each later one
        // overwrites outTime until 18:03 remains. A single clock is always the clock-in, even if
        // made in the evening.
        for (const QDateTime& t : clocks.value(employee.toLower())) {
            if (t < windowFrom || t > windowTo) continue;
            if (!in.isValid())
                in = t;
            else
                outTime = t;
        }
        if (in.isValid()) {
            onDuty = in;
            // Whole minutes, rounded down: 9:00:59 for a 9:00 shift is 0 and on time, 9:12 is 12.
            // Coming early gives a negative number, which is raised to 0.
            after = int(std::max<qint64>(0, shift.from.secsTo(in) / 60));
        }
        if (outTime.isValid()) {
            offDuty = outTime;
            // The same from the other side: leaving at 17:53 before an 18:00 end gives 7, leaving
            // at 18:03 gives 0.
            before = int(std::max<qint64>(0, outTime.secsTo(shift.to) / 60));
        }
        QString state;
        // Both ends of the request are included. If several cover the day, the last one read gives
        // the type. A request goes before the clock-ins, so a covered day is never late or absent.
        for (const Request& r : requests.value(employee.toLower()))
            if (r.from <= date && date <= r.to) state = r.type;
        // Today is left open because its shift may still be running and a missing clock-out would
        // look like absence.
        if (state.isEmpty() && date < today) {
            const int late = after.isNull() ? 0 : after.toInt();
            const int early = before.isNull() ? 0 : before.toInt();
            // Absence is tested first, so the zeros put in for null minutes above never make a day
            // with a missing clock look on time.
            if (!in.isValid() || !outTime.isValid())
                state = u"旷工"_s;
            else if (late > 0 && early > 0)
                state = u"迟到早退"_s;
            else if (late > 0)
                state = u"迟到"_s;
            else if (early > 0)
                state = u"早退"_s;
            else
                state = u"出勤"_s;
        }
        out.rows.push_back({date.day(), node, st.text(2), employee, st.text(4), st.text(5), shift.from,
                            shift.to, onDuty, offDuty, after, before, state});
    }
    c.setResult(soap::toSoap(PackBytes(BuildPacket(out))));
}

// --- clock-in hosts -------------------------------------------------------------------------

void setWorkWifiHost(CallContext& c) {
    const QString node = c.text(u"NodeId").trimmed();
    c.requireErpRight(u"考勤区域"_s, u"CanModify"_s);
    const EmployeeRow me = SessionEmployee(c.db(), c.session());
    // A PC is registered for the shop of the user who signed in on it.
    if (!sameText(node, me.nodeId)) throw EKvoError(u"只能把当前电脑设置为本门店的打卡范围"_s);
    const QString mac = c.text(u"MacAddr").trimmed();
    const QString host = c.text(u"HostName").trimmed();
    RequireTextWidth(mac, 30, u"网卡地址"_s);
    RequireTextWidth(host, 60, u"计算机名称"_s);
    // The host name may not be blank but the MAC address may; a later report has to repeat both to
    // be recognised.
    if (host.isEmpty()) throw EKvoError(u"计算机名称 不能空白"_s);
    const QDateTime now = QDateTime::currentDateTime();
    // A shop has one host, so registering another PC replaces the former. Address and report time
    // are cleared with it, so the old PC's last report no longer lets phones clock in and the new
    // one has to report first.
    c.db().exec(
        u"INSERT INTO WorkWifiHost (CompanyCode, NodeId, MacAddr, HostName, WanIp, ReportTime, ModifyUser, "
        "ModifyTime) VALUES (?, ?, ?, ?, NULL, NULL, ?, ?) ON CONFLICT (CompanyCode, NodeId) DO UPDATE SET "
        "MacAddr = excluded.MacAddr, HostName = excluded.HostName, WanIp = NULL, ReportTime = NULL, "
        "ModifyUser = excluded.ModifyUser, ModifyTime = excluded.ModifyTime"_s,
        {c.company(), me.nodeId, mac, host, me.employeeName, now});
}

// The report of a running host: only a PC registered in the caller's company is kept up to date;
// anything else changes nothing.
void setWorkWifiWanIp(CallContext& c) {
    // The address stored is c.peer(), not a value from the call's parameters. The MAC address has
    // to match the registered one exactly, the host name without regard to case, and both are
    // trimmed as they were at registration.
    const QString company = c.company();
    c.db().exec(
        u"UPDATE WorkWifiHost SET WanIp = ?, ReportTime = ? WHERE CompanyCode = ? AND MacAddr = ? AND "
        "HostName = ? COLLATE NOCASE"_s,
        {c.peer(), QDateTime::currentDateTime(), company, c.text(u"MacAddr").trimmed(),
         c.text(u"HostName").trimmed()});
}

// --- clock-ins --------------------------------------------------------------------------------

// How long a host's last report keeps its shop's network open for clock-ins: two heartbeats.
constexpr qint64 HostReportSeconds = 600;

// A phone seen on a shop's network, as the platform's phone gateway passes it on: the employee
// and the wide-area address the phone came from. It counts only for an enabled employee whose
// shop's registered host last reported from that very address, and reported lately; the time is
// the server's. Body {"CompanyCode":…,"EmployeeName":…,"WanIp":…}.
QJsonObject clockIn(KvoServer& server, const QJsonObject& o) {
    const QString company = o.value(u"CompanyCode"_s).toString().trimmed();
    const QString name = o.value(u"EmployeeName"_s).toString().trimmed();
    const QString ip = o.value(u"WanIp"_s).toString().trimmed();
    if (company.isEmpty() || name.isEmpty() || ip.isEmpty())
        throw EAdminRequest(u"需要 CompanyCode、EmployeeName 和 WanIp"_s);
    // This is an admin route without a CallContext, so it takes the write lock and borrows a
    // database connection itself. The lease is declared after the lock and therefore given back
    // before the lock is released; db is valid only while the lease lives.
    std::lock_guard lock(server.writeMutex());
    const DbPool::Lease lease = server.pool().acquire();
    ServerDb& db = lease.db();
    const std::optional<EmployeeRow> employee = FindEmployee(db, company, name);
    if (!employee) throw EKvoError(u"没有这个员工："_s + name.left(30));
    if (employee->disabled) throw EKvoError(u"该员工已被禁用："_s + employee->employeeName);
    // The host is looked up in the employee's own shop, so a phone on another shop's network is
    // refused. A host that has not reported yet has a NULL WanIp, which equals no address in SQL.
    const QVariant reported =
        db.scalar(u"SELECT ReportTime FROM WorkWifiHost WHERE CompanyCode = ? AND NodeId = ? COLLATE NOCASE "
                  "AND WanIp = ?"_s,
                  {company, employee->nodeId, ip});
    if (!reported.isValid()) throw EKvoError(u"不在门店的打卡范围内"_s);
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime last = QDateTime::fromString(reported.toString(), u"yyyy-MM-dd HH:mm:ss.zzz"_s);
    // A report 600 seconds old still counts, one of 601 does not.
    if (!last.isValid() || last.secsTo(now) > HostReportSeconds) throw EKvoError(u"门店的打卡电脑不在线"_s);
    // The row does not say whether it is an arrival or a departure; getWorkStatistic decides that
    // from the order of the times. The name is stored as the employee record spells it, not as the
    // request did.
    db.exec(u"INSERT INTO WorkClockIn (CompanyCode, NodeId, EmployeeName, ClockTime) VALUES (?, ?, ?, ?)"_s,
            {company, employee->nodeId, employee->employeeName, now});
    return {{u"NodeId"_s, employee->nodeId},
            {u"EmployeeName"_s, employee->employeeName},
            {u"ClockTime"_s, dbDateTimeText(now)}};
}

} // namespace

// Called with the server that will answer the methods. The MethodAccess given here and the
// handler's own locking have to agree: a handler marked LocksItself must call lockWrites before it
// writes.
void RegisterAttendanceMethods(KvoServer& server) {
    AddQueryMethod(server, Erp, u"GetWorkClass"_s,
                   {.source = u"WorkClass"_s,
                    .keyFields = {u"WorkClassId"_s},
                    .filterParam = QString(),
                    .selectParam = QString(),
                    .orderBy = u"WorkClassName"_s});
    AddApplyMethod(server, Erp, u"SetWorkClass"_s,
                   {.table = u"WorkClass"_s,
                    .keyFields = {u"WorkClassId"_s},
                    .module = [](CallContext&) { return u"班次"_s; },
                    .check = checkWorkClass,
                    .afterWrite = keepPlannedShifts});
    server.addDeclaredMethod(Erp, u"GetWorkPlan"_s, getWorkPlan, MethodAccess::Read);
    server.addDeclaredMethod(Erp, u"SetWorkPlan"_s, setWorkPlan, MethodAccess::LocksItself);

    QuerySpec requests;
    requests.source = u"vWorkException"_s;
    requests.keyFields = {u"SerialNo"_s};
    requests.readOnlyFields = {u"NodeName"_s};
    requests.selectParam.clear();
    requests.orderBy = u"SerialNo"_s;
    // Captures nothing, because the spec is used long after this function has returned; the
    // visible shops are worked out anew for the caller of each query.
    requests.restrict = [](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
        restrictToShops(VisibleShops(c), conditions, params);
    };
    AddQueryMethod(server, Erp, u"GetWorkException"_s, requests);
    AddApplyMethod(server, Erp, u"SetWorkException"_s,
                   {.table = u"WorkException"_s,
                    .keyFields = {u"SerialNo"_s},
                    .serverColumns = {u"State"_s, u"ApproveResult"_s, u"ApproveNote"_s},
                    .check = checkWorkException,
                    .afterWrite = boundOpenRequests,
                    .answer = [](CallContext& c, const DeltaSet&) {
                        // A delta that led to no answer in checkWorkException, such as one without
                        // rows, is answered with an empty text instead of no result.
                        if (!c.result()) c.setResult(soap::toSoap(QString()));
                    }});
    server.addDeclaredMethod(Erp, u"ApproveWorkException"_s, approveWorkException);
    server.addDeclaredMethod(Erp, u"UnApproveWorkException"_s, unapproveWorkException);
    server.addDeclaredMethod(Erp, u"GetWorkStatistic"_s, getWorkStatistic, MethodAccess::Read);
    server.addDeclaredMethod(Erp, u"SetWorkWifiHost"_s, setWorkWifiHost);
    server.addDeclaredMethod(Erp, u"SetWorkWifiWanIp"_s, setWorkWifiWanIp);
    // The route keeps a reference to the server, so the server must exist for as long as the route
    // can be called.
    server.addAdminRoute("/admin/clock-in", [&server](const QJsonObject& o) { return clockIn(server, o); });
}

} // namespace kvo::server
