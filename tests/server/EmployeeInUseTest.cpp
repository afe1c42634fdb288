// An employee is named by name wherever records name him, so one whom business data names is
// disabled, never deleted: a later employee of his name would take over his bills, his CRM
// approvals waiting for him, his messages. His own settings go with him. A walk over the schema
// finds every column of an employee declared.

#include "core/KvoCrmWeb.h"
#include "platform/data/ClientDataSet.h"
#include "server/DemoMembers.h"
#include "server/EmployeeColumns.h"
#include "server/ServerDb.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <functional>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;
namespace dm = kvo::server::demo_members;

namespace {

// Kept as the module's name, since Submit and Approve take that; the tests look up
// CrmModule.TableName by it wherever they write SQL.
const QString RepairModule = u"维修登记"_s;
const QString UnsubmittedRepair = u"{2D4E6F80-0000-4000-8000-000000000002}"_s; // 李明's, not yet submitted
// NewEmployee gives this password to each employee it creates, so a test can later sign in as one
// of them.
const QString LeaverPassword = u"lz-pw-123"_s;

// The whole fault text expected from a refused deletion. The tests compare it for equality, so a
// changed word, or another employee's name after the colon, fails them.
QString employeeInUse(const QString& name) {
    return u"员工已经存在业务数据，不能删除。如果不再使用，请把它设置为禁用: "_s + name;
}

} // namespace

// Each test gets its own fixture, hence its own server and demo company: rows planted or flows
// changed in one test don't reach the next.
class EmployeeInUse : public ::testing::Test {
protected:
    server::ServerDb& Db() { return Server->db(); }
    // Creates an employee who can sign in and whom no earlier call named: the counter makes 离职员工1,
    // then 离职员工2 and so on. A fresh name matters because records refer to employees by name, so a
    // reused one would inherit what an earlier case planted.
    QString NewEmployee() {
        const QString name = u"离职员工%1"_s.arg(++m_employees);
        C.erp.SetEmployee(Admin, dc::WalkNodeId, name, u"销售部"_s, QString(), QString(), false, false);
        C.system.ResetPassword(Admin, name, LeaverPassword);
        return name;
    }
    // Returns the fault's text instead of throwing, or "<no fault>" when the deletion went
    // through, so both outcomes can be compared as strings.
    QString Delete(const QString& name) {
        return test::faultText([&] { C.erp.DeleteEmployee(Admin, name); });
    }
    // The repair flow with the given approvers, one level each.
    void RepairFlow(const QStringList& levels) {
        // Goes the way a client does: fetch the flows, edit the row locally, send back only the
        // delta. The ASSERT below leaves just this helper when the flow is not found; the calling
        // test carries on, already marked as failed.
        auto flows = test::openPacket(Crm.GetFlows(Admin));
        ASSERT_TRUE(flows->Locate(u"FlowName"_s, u"维修审批"_s));
        flows->Edit();
        flows->FieldByName(u"LevelCount"_s)->setAsInteger(int(levels.size()));
        // Writes all eight level columns, not just those in use: QStringList::value gives an empty
        // string past the end, which clears approvers left by an earlier call. With one name, L1
        // holds it and L2 to L8 become empty.
        for (int i = 0; i < 8; ++i)
            flows->FieldByName(u"L%1"_s.arg(i + 1))->setAsString(levels.value(i));
        flows->Post();
        Crm.SetFlows(Admin, u"维修审批"_s, PackVariant(flows->Delta()));
    }

    // The declaration order matters: C and Crm are built from the running server, and Admin's
    // initialiser signs in through C. Destruction runs in reverse, so the server outlives its
    // clients.
    test::DemoServer Server;
    test::ServerClient C{*Server};
    IKvoCrmWeb Crm{Server->serverIp()};
    // The login id of the administrator's session, which the service calls take; the user name is
    // dc::Admin.
    QString Admin = C.login(dc::Admin, test::AdminPassword);

private:
    int m_employees = 0;
};

// The only approver of a flow, with a record waiting for her, stays: while the flow names her,
// while the record awaits her after the flow changed, and once she gave her opinion on it.
TEST_F(EmployeeInUse, TheApproverAFlowOrAWaitingRecordNamesStays) {
    const QString approver = NewEmployee();
    RepairFlow({approver});
    EXPECT_EQ(Delete(approver), employeeInUse(approver)) << "the flow names her";

    test::ServerClient li(*Server);
    const QString liId = li.login(dc::ShopAssistant, test::ShopPassword);
    IKvoCrmWeb liCrm(Server->serverIp());
    // Submitted while the flow still names the approver as its one level, so the record takes her
    // as the person it waits for.
    liCrm.Submit(liId, RepairModule, UnsubmittedRepair, u"请审批"_s);
    // Replaces her in the flow, so that the next refusal can't come from the flow and has to come
    // from the waiting record.
    RepairFlow({dc::Assistant});
    EXPECT_EQ(Delete(approver), employeeInUse(approver)) << "the record waits for her";
    // Nobody else acts in her place, the administrator included.
    EXPECT_EQ(test::faultText([&] { Crm.Approve(Admin, RepairModule, UnsubmittedRepair, true, QString()); }),
              u"你不是当前流程的操作人"_s);

    // She sees the module's records, as an approver must.
    Db().exec(u"INSERT INTO CrmModulePermission (CompanyCode, UserName, TableName, CanBrowse) "
              "SELECT CompanyCode, ?, TableName, 1 FROM CrmModule WHERE ModuleName = ?"_s,
              {approver, RepairModule});
    const QString herId = C.login(approver, LeaverPassword);
    // Hers was the only level when the record was submitted, so after this it waits for nobody,
    // and the flow no longer names her either. What is left to keep her is the opinion just given.
    Crm.Approve(herId, RepairModule, UnsubmittedRepair, true, u"同意"_s);
    EXPECT_EQ(Delete(approver), employeeInUse(approver)) << "her opinion names her";
    // The refusals must also have left her row alone, which the fault texts by themselves don't
    // show.
    EXPECT_TRUE(Db().scalar(u"SELECT 1 FROM Employee WHERE EmployeeName = ?"_s, {approver}).isValid());
}

// Every kind of record that names an employee keeps him; his sign-ins and his own settings do
// not, and go with him.
TEST_F(EmployeeInUse, EveryRecordThatNamesAnEmployeeKeepsHimAndHisSettingsGoWithHim) {
    const QString now = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
    // CRM records lie in a table of their own per module, called "Crm" plus this TableName. The
    // name is read from CrmModule, so the test doesn't fix it.
    const QString repairs =
        Db().scalar(u"SELECT TableName FROM CrmModule WHERE ModuleName = ?"_s, {RepairModule}).toString();
    const QString visits =
        Db().scalar(u"SELECT TableName FROM CrmModule WHERE ModuleName = '客户回访'"_s).toString();
    // Puts the company code in front of the parameters, so the first placeholder of each statement
    // passed here must be CompanyCode. Statements without that leading column call Db().exec
    // directly.
    const auto insert = [&](const QString& sql, std::vector<QVariant> params) {
        params.insert(params.begin(), dc::CompanyCode);
        Db().exec(sql, params);
    };
    const auto newId = [] { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); };
    // The name function plants a trace of the employee it is given; stays tells whether that trace
    // must block his deletion.
    struct Case {
        const char* what;
        std::function<void(const QString& name)> name;
        bool stays;
    };
    // All cases but the last plant a single trace by one SQL statement and expect a refusal.
    // Writing to the tables directly keeps other traces, such as a sign-in, from being the reason.
    const Case cases[] = {
        {"a level of a flow",
         [&](const QString& e) {
             // He stands at L2 behind the administrator, so looking at the first level alone would
             // miss him.
             insert(
                 u"INSERT INTO CrmFlow (CompanyCode, FlowName, LevelCount, L1, L2) VALUES (?, ?, 2, ?, ?)"_s,
                 {u"流程-"_s + e, dc::Admin, e});
         },
         true},
        {"the next approver of a record",
         [&](const QString& e) {
             insert(u"INSERT INTO CrmApproval (CompanyCode, TableName, RecordId, AppendUser, LevelCount, "
                    "LevelDefine, LastLevel, NextLevel, NextUser) VALUES (?, ?, ?, 'admin', 1, ?, 0, 1, ?)"_s,
                    {repairs, newId(), e, e});
         },
         true},
        {"a later level of a waiting record",
         [&](const QString& e) {
             // NextUser is the administrator here, and the employee appears only inside
             // LevelDefine, whose levels are joined by "|": "admin|离职员工3" for this third case.
             // Comparing the whole column with his name would not find him.
             insert(
                 u"INSERT INTO CrmApproval (CompanyCode, TableName, RecordId, AppendUser, LevelCount, "
                 "LevelDefine, LastLevel, NextLevel, NextUser) VALUES (?, ?, ?, 'admin', 2, ?, 0, 1, 'admin')"_s,
                 {repairs, newId(), u"admin|"_s + e});
         },
         true},
        {"the author of a CRM record",
         [&](const QString& e) {
             Db().exec(u"INSERT INTO Crm%1 (Id, AppendUser, AppendTime) VALUES (?, ?, ?)"_s.arg(repairs),
                       {newId(), e, now});
         },
         true},
        {"the visitor a CRM record's formula names",
         [&](const QString& e) {
             // The column is found by its default, the formula for the signed-in user, since its
             // name depends on the module's definition. AppendUser is 'admin' below, so this
             // column alone names him.
             const QString column =
                 Db().scalar(
                         u"SELECT FieldName FROM CrmField WHERE TableName = ? AND DefaultValue = '=&登录用户'"_s,
                         {visits})
                     .toString();
             Db().exec(u"INSERT INTO Crm%1 (Id, AppendUser, %2) VALUES (?, 'admin', ?)"_s.arg(visits, column),
                       {newId(), e});
         },
         true},
        {"his roster",
         [&](const QString& e) {
             insert(u"INSERT INTO WorkPlan (CompanyCode, NodeId, WorkDate, EmployeeName, WorkClassId) "
                    "VALUES (?, ?, ?, ?, ?)"_s,
                    {dc::WalkNodeId, now, e, newId()});
         },
         true},
        {"his clock-in",
         [&](const QString& e) {
             insert(
                 u"INSERT INTO WorkClockIn (CompanyCode, NodeId, EmployeeName, ClockTime) VALUES (?, ?, ?, ?)"_s,
                 {dc::WalkNodeId, e, now});
         },
         true},
        {"a message to him",
         [&](const QString& e) {
             // The message belongs to admin, so only TalkToName can keep him.
             insert(u"INSERT INTO Message (CompanyCode, OwnerName, TalkToName, Direction, Msg) "
                    "VALUES (?, 'admin', ?, '发送', '你好')"_s,
                    {e});
         },
         true},
        {"an alert he receives among others",
         [&](const QString& e) {
             // AlertTo is a comma-separated list, and he is put in the middle, "admin,离职员工9,李明",
             // so neither an exact match nor a look at one end of the list finds him.
             insert(u"INSERT INTO Alert (CompanyCode, AlertId, AlertTo, AlertContent, AlertCycle, AlertTime, "
                    "AppendUser) VALUES (?, ?, ?, '盘点', '每天', ?, 'admin')"_s,
                    {newId(), u"admin,"_s + e + u",李明"_s, now});
         },
         true},
        {"a member he handles",
         [&](const QString& e) {
             Db().exec(u"UPDATE Member SET Handler = ? WHERE MemberId = ?"_s, {e, dm::WalkMemberId});
         },
         true},
        {"a call-back he made",
         [&](const QString& e) {
             insert(u"INSERT INTO MemberCommunication (CompanyCode, CommunicationId, MemberId, NodeId, "
                    "CommunicationDate, ModifyUser) VALUES (?, ?, ?, ?, ?, ?)"_s,
                    {newId(), dm::KnownMemberId, dc::WalkNodeId, now, e});
         },
         true},
        {"the online shop's customer service",
         [&](const QString& e) {
             // Overwrites a single value of the company row, which still holds this case's
             // employee when the next case runs; that does no harm, as the next one has a new
             // name.
             Db().exec(u"UPDATE Company SET O2OAssistant = ? WHERE CompanyCode = ?"_s, {e, dc::CompanyCode});
         },
         true},
        // Signed in, given rights of both services and page settings, changed a product: none of
        // it is business of his.
        {"his sign-ins, rights and settings",
         [&](const QString& e) {
             // He signs in for real here, through a client of his own, so his deletion is also
             // tried with a sign-in behind him.
             test::ServerClient own(*Server);
             const QString id = own.login(e, LeaverPassword);
             own.erp.SetPersonal(id, u"进销存"_s, u"GroupFields"_s, u"BillType"_s);
             C.erp.SetPermission(Admin, e, test::fullRights({u"商品"_s}));
             insert(u"INSERT INTO CrmModulePermission (CompanyCode, UserName, TableName, CanBrowse) "
                    "VALUES (?, ?, ?, 1)"_s,
                    {e, repairs});
             insert(
                 u"INSERT INTO CrmFieldPermission (CompanyCode, UserName, TableName, FieldName, CanBrowse) "
                 "VALUES (?, ?, ?, 'F001', 1)"_s,
                 {e, repairs});
             // A ModifyUser on a product doesn't keep him, while the one on a call-back above
             // does: the column's name alone doesn't decide, the table counts too.
             Db().exec(u"UPDATE Product SET ModifyUser = ? WHERE ProductId = "
                       "(SELECT ProductId FROM Product WHERE CompanyCode = ? LIMIT 1)"_s,
                       {e, dc::CompanyCode});
         },
         false},
    };
    // Refused employees and their planted rows stay in the database for the rest of the loop; the
    // new name per case keeps them apart.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString e = NewEmployee();
        k.name(e);
        EXPECT_EQ(Delete(e), k.stays ? employeeInUse(e) : u"<no fault>"_s);
        EXPECT_EQ(Db().scalar(u"SELECT 1 FROM Employee WHERE EmployeeName = ?"_s, {e}).isValid(), k.stays);
        if (k.stays) continue;
        // Each string is a table and its name column, completed to a query by " = ?" below. A
        // scalar without a row is an invalid QVariant, so invalid means that nothing of his is
        // left.
        for (const char* settings :
             {"ErpPermission WHERE EmployeeName", "Personal WHERE EmployeeName",
              "CrmModulePermission WHERE UserName", "CrmFieldPermission WHERE UserName"})
            EXPECT_FALSE(
                Db().scalar(u"SELECT 1 FROM %1 = ?"_s.arg(QString::fromLatin1(settings)), {e}).isValid())
                << settings;
        // A newcomer of his name starts with nothing of his.
        C.erp.SetEmployee(Admin, dc::WalkNodeId, e, u"销售部"_s, QString(), QString(), false, false);
        // Rights are stored by name, so rows surviving the deletion would show up here as the
        // newcomer's own.
        EXPECT_EQ(test::openPacket(C.erp.GetPermission(Admin, e))->RecordCount(), 0);
    }
}

// Every column of the schema that looks like it names an employee is declared, in every table a
// later step adds too; and every declared column is in the schema.
TEST_F(EmployeeInUse, EveryColumnThatNamesAnEmployeeIsDeclared) {
    // Anchored at both ends: "L[1-8]" takes L1 to L8 but not LevelCount, and ".*User" takes
    // AppendUser, NextUser and ModifyUser. A new column naming an employee in some other style
    // needs its pattern added here, or this walk passes over it.
    static const QRegularExpression employeeLike(
        u"^(.*User|.*Handler|.*Engineer|EmployeeName|Collector|OwnerName|TalkToName|O2OAssistant|UserName|"
        "L[1-8]|LevelDefine|AlertTo)$"_s,
        QRegularExpression::CaseInsensitiveOption);
    server::Statement st(Db(), u"SELECT m.name, p.name FROM sqlite_master m JOIN pragma_table_info(m.name) p "
                               "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite%' ORDER BY m.name"_s);
    // Filled with each column before the filter below, so the reverse check can also find declared
    // columns that the pattern doesn't match. Both sides are lower-cased, as SQLite ignores case
    // in such names.
    QSet<QString> present;
    int looked = 0;
    while (st.next()) {
        const QString table = st.text(0), column = st.text(1);
        present << table.toLower() + u'.' + column.toLower();
        // The Employee table is left out because its rows are the employees themselves, not
        // records about them.
        if (table == u"Employee" || !employeeLike.match(column).hasMatch()) continue;
        ++looked;
        EXPECT_TRUE(server::EmployeeUseOf(Db(), table, column).has_value())
            << table.toStdString() << "." << column.toStdString()
            << " names an employee: declare what it makes of him";
    }
    // Guards against passing on nothing: if the query or the pattern stopped matching, the loop
    // would check no column and still succeed.
    EXPECT_GT(looked, 100);
    // The other direction: a declaration whose table or column was renamed or dropped fails here
    // instead of lingering unnoticed.
    for (const server::EmployeeColumn& e : server::EmployeeColumns())
        EXPECT_TRUE(present.contains(e.table.toLower() + u'.' + e.column.toLower()))
            << e.table.toStdString() << "." << e.column.toStdString() << " is declared but not in the schema";
}
