// The employee cache against the stand-in server.

#include "core/DmEmployee.h"
#include "core/DmGlobal.h"
#include "platform/data/ClientDataSet.h"
#include "tests/server/DemoServerFixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;

namespace {

// Returns the message of the EKvoError that f raises. The marker for no error lets a comparison
// with an expected text fail when nothing was raised; exceptions of other types pass through.
QString errorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const EKvoError& e) {
        return e.message();
    }
    return u"<no error>"_s;
}

} // namespace

// Logs in to the demo company as its administrator and takes the employee cache from that session.
// The session is declared after the server and so is destroyed before it.
class DmEmployeeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Connect(server->serverIp()));
        g.Login(dc::CompanyCode, dc::Admin, test::AdminPassword);
        e = g.DmEmployee();
    }
    test::DemoServer server;
    TDmGlobal g;
    // Obtained from g in SetUp and not deleted here.
    TDmEmployee* e = nullptr;
};

TEST_F(DmEmployeeFixture, LookUpsIgnoreCaseAndNeverMoveTheShownRow) {
    ASSERT_TRUE(e->CdsEmployee()->Locate(u"EmployeeName"_s, dc::SegAssistant));
    // The cursor rests on an employee that none of the look-ups below asks for, so one that moved
    // it would change this number.
    const int shown = e->CdsEmployee()->RecNo();
    EXPECT_EQ(e->GetNodeId(u"ADMIN"_s), dc::RootNodeId);
    EXPECT_EQ(e->GetMobile(dc::ShopAssistant), u"13800000003"_s);
    EXPECT_EQ(e->GetQQ(dc::ShopAssistant), QString());
    EXPECT_TRUE(e->IsEmployeeNameExists(u"Admin"_s));
    // Only case is ignored: a trailing blank makes it a different name.
    EXPECT_FALSE(e->IsEmployeeNameExists(u"admin "_s));
    EXPECT_EQ(e->GetSaName(), dc::Admin);
    EXPECT_EQ(e->GetAssistantName(), dc::Assistant);
    EXPECT_EQ(e->CdsEmployee()->RecNo(), shown);
}

TEST_F(DmEmployeeFixture, UnknownNameReloadsThenRaises) {
    // An employee added elsewhere shows up after the reload a failed look-up makes.
    server->db().exec(u"INSERT INTO Employee (CompanyCode, EmployeeName, NodeId) VALUES (?, '新人', ?)"_s,
                      {dc::CompanyCode, dc::WalkNodeId});
    // Emptied so that the log shows just what the failed look-up sends, which is a single reload
    // before it raises.
    server->clearCallLog();
    EXPECT_EQ(errorText([&] { e->GetNodeId(u"无名"_s); }), u"没有找到员工: 无名"_s);
    EXPECT_EQ(server->callLog(), QStringList{u"IKvoErpWeb.GetEmployee"_s});
    EXPECT_EQ(e->GetNodeId(u"新人"_s), dc::WalkNodeId);
}

TEST_F(DmEmployeeFixture, NoAdministratorGivesEmptyNames) {
    server->db().exec(u"UPDATE Employee SET IsSa = 0, IsAssistant = 0"_s);
    // The flags were cleared in the server's database, so the cache has to be loaded again to see
    // it.
    e->Open();
    EXPECT_EQ(e->GetSaName(), QString());
    EXPECT_EQ(e->GetAssistantName(), QString());
}

TEST_F(DmEmployeeFixture, TheAdministratorsRowCannotBeEditedOrDeleted) {
    TClientDataSet* cds = e->CdsEmployee();
    ASSERT_TRUE(cds->Locate(u"EmployeeName"_s, dc::Admin));
    EXPECT_EQ(errorText([&] { cds->Edit(); }), u"不能编辑管理员"_s);
    // The refusal comes before the dataset changes state: no edit is left open, the row stays, and
    // nothing waits to be sent.
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(errorText([&] { cds->Delete(); }), u"不能删除管理员"_s);
    EXPECT_EQ(cds->RecordCount(), 4);
    EXPECT_EQ(cds->ChangeCount(), 0);
}

TEST_F(DmEmployeeFixture, AnAssistantOutsideTheHeadOfficeIsRefusedBeforeAnythingIsSent) {
    TClientDataSet* cds = e->CdsEmployee();
    ASSERT_TRUE(cds->Locate(u"EmployeeName"_s, dc::ShopAssistant));
    cds->Edit();
    cds->FieldByName(u"IsAssistant"_s)->setAsBoolean(true);
    // Cleared after the edit, so the empty log below speaks for SetEmployee alone.
    server->clearCallLog();
    EXPECT_EQ(errorText([&] { e->SetEmployee(); }), u"辅助管理员必须隶属于总部，不能隶属于其它下属门店"_s);
    EXPECT_TRUE(server->callLog().isEmpty());
    // The flag is read from the server's own table, as the cache still holds the refused edit.
    EXPECT_FALSE(
        server->db()
            .scalar(u"SELECT IsAssistant FROM Employee WHERE EmployeeName = ?"_s, {dc::ShopAssistant})
            .toBool());
}

TEST_F(DmEmployeeFixture, NewEmployeeIsSavedAndDeleted) {
    TClientDataSet* cds = e->CdsEmployee();
    cds->Append();
    // A fresh row reads as neither administrator nor disabled before the test fills in a field.
    EXPECT_FALSE(cds->FieldByName(u"IsSa"_s)->AsBoolean());
    EXPECT_FALSE(cds->FieldByName(u"Disabled"_s)->AsBoolean());
    cds->FieldByName(u"EmployeeName"_s)->setAsString(u"钱七"_s);
    cds->FieldByName(u"NodeId"_s)->setAsString(dc::WalkNodeId);
    cds->FieldByName(u"Department"_s)->setAsString(u"销售部"_s);
    cds->FieldByName(u"Mobile"_s)->setAsString(u"13912345678"_s);
    // Called with the appended row not explicitly posted. Afterwards no change is pending and the
    // server has the row.
    e->SetEmployee();
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(server->db().scalar(u"SELECT Mobile FROM Employee WHERE EmployeeName = '钱七'"_s).toString(),
              u"13912345678"_s);

    ASSERT_TRUE(cds->Locate(u"EmployeeName"_s, u"钱七"_s));
    // Removes the employee from the cache and from the server, so a second call finds no such name
    // and raises the same text as a failed look-up.
    e->DeleteEmployee(u"钱七"_s);
    EXPECT_FALSE(e->IsEmployeeNameExists(u"钱七"_s));
    // The query yields an invalid value when no row matches.
    EXPECT_FALSE(server->db().scalar(u"SELECT 1 FROM Employee WHERE EmployeeName = '钱七'"_s).isValid());
    EXPECT_EQ(errorText([&] { e->DeleteEmployee(u"钱七"_s); }), u"没有找到员工: 钱七"_s);
}

TEST_F(DmEmployeeFixture, ServerRefusalKeepsTheLocalChange) {
    // A shop assistant may not change employees: the server refuses, the row keeps its edit.
    TDmGlobal shop;
    // A second session on the same server, with its own login and its own employee cache; the
    // fixture's session remains the administrator's.
    ASSERT_TRUE(shop.Connect(server->serverIp()));
    shop.Login(dc::CompanyCode, dc::ShopAssistant, test::ShopPassword);
    TClientDataSet* cds = shop.DmEmployee()->CdsEmployee();
    ASSERT_TRUE(cds->Locate(u"EmployeeName"_s, dc::SegAssistant));
    // The local dataset allows this edit, so the refusal appears only once SetEmployee reaches the
    // server.
    cds->Edit();
    cds->FieldByName(u"Department"_s)->setAsString(u"新部门"_s);
    EXPECT_EQ(errorText([&] { shop.DmEmployee()->SetEmployee(); }), u"没有管理员的权限"_s);
    // The change is still pending, so the user's input is not lost with the error.
    EXPECT_EQ(cds->ChangeCount(), 1);
    EXPECT_EQ(cds->FieldByName(u"Department"_s)->AsString(), u"新部门"_s);
}

TEST_F(DmEmployeeFixture, DeleteTakesTheNamedRowWhereverTheCursorStands) {
    TClientDataSet* cds = e->CdsEmployee();
    // 赵强 is a newcomer: no roster and no clock-ins keep him yet.
    for (const QString& table : {u"WorkPlan"_s, u"WorkClockIn"_s})
        server->db().exec(u"DELETE FROM %1 WHERE EmployeeName = ?"_s.arg(table), {dc::SegAssistant});
    // A page stands on another employee (and on the administrator): the named one goes, the
    // others stay, and the administrator is refused before anything is sent.
    for (const QString& shown : {dc::ShopAssistant, dc::Admin}) {
        // Names the employee under the cursor when a check fails, to tell the two passes apart.
        SCOPED_TRACE(shown.toStdString());
        ASSERT_TRUE(cds->Locate(u"EmployeeName"_s, shown));
        e->DeleteEmployee(dc::SegAssistant.toUpper());
        EXPECT_FALSE(e->IsEmployeeNameExists(dc::SegAssistant));
        EXPECT_TRUE(e->IsEmployeeNameExists(dc::ShopAssistant));
        EXPECT_FALSE(server->db()
                         .scalar(u"SELECT 1 FROM Employee WHERE EmployeeName = ?"_s, {dc::SegAssistant})
                         .isValid());
        // The deletion has already been sent, so it must not linger as a pending change.
        EXPECT_EQ(cds->ChangeCount(), 0);
        // Puts the deleted employee back and reloads the cache, so that the next pass, and the
        // count of four at the end, start from a full list.
        server->db().exec(u"INSERT INTO Employee (CompanyCode, EmployeeName, NodeId) VALUES (?, ?, ?)"_s,
                          {dc::CompanyCode, dc::SegAssistant, dc::SegNodeId});
        e->Open();
    }
    // With the cursor on someone else, the refusal has to come from the name passed in and not
    // from the current row.
    ASSERT_TRUE(cds->Locate(u"EmployeeName"_s, dc::ShopAssistant));
    server->clearCallLog();
    EXPECT_EQ(errorText([&] { e->DeleteEmployee(dc::Admin); }), u"不能删除管理员"_s);
    EXPECT_TRUE(server->callLog().isEmpty());
    EXPECT_EQ(cds->RecordCount(), 4);
}
