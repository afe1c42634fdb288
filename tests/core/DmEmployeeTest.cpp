// The employee cache against the stand-in server.

#include "core/DmEmployee.h"
#include "core/DmGlobal.h"
#include "platform/data/ClientDataSet.h"
#include "tests/server/DemoServerFixture.h"

#include <gtest/gtest.h>

using namespace kvo;
namespace dc = kvo::server::DemoCompany;

namespace {

QString errorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const EKvoError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

class DmEmployeeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Connect(server->serverIp()));
        g.Login(dc::CompanyCode, dc::Admin, test::AdminPassword);
        e = g.DmEmployee();
    }
    test::DemoServer server;
    TDmGlobal g;
    TDmEmployee* e = nullptr;
};

} // namespace

TEST_F(DmEmployeeFixture, LookUpsIgnoreCaseAndNeverMoveTheShownRow) {
    ASSERT_TRUE(e->CdsEmployee->Locate(QStringLiteral("EmployeeName"), dc::SegAssistant));
    const int shown = e->CdsEmployee->RecNo();
    EXPECT_EQ(e->GetNodeId(QStringLiteral("ADMIN")), dc::RootNodeId);
    EXPECT_EQ(e->GetMobile(dc::ShopAssistant), QStringLiteral("13800000003"));
    EXPECT_EQ(e->GetQQ(dc::ShopAssistant), QString());
    EXPECT_TRUE(e->IsEmployeeNameExists(QStringLiteral("Admin")));
    EXPECT_FALSE(e->IsEmployeeNameExists(QStringLiteral("admin ")));
    EXPECT_EQ(e->GetSaName(), dc::Admin);
    EXPECT_EQ(e->GetAssistantName(), dc::Assistant);
    EXPECT_EQ(e->CdsEmployee->RecNo(), shown);
}

TEST_F(DmEmployeeFixture, UnknownNameReloadsThenRaises) {
    // An employee added elsewhere shows up after the reload a failed look-up makes.
    server->db().exec(
        QStringLiteral("INSERT INTO Employee (CompanyCode, EmployeeName, NodeId) VALUES (?, '新人', ?)"),
        {dc::CompanyCode, dc::WalkNodeId});
    server->clearCallLog();
    EXPECT_EQ(errorText([&] { e->GetNodeId(QStringLiteral("无名")); }), QStringLiteral("没有找到员工: 无名"));
    EXPECT_EQ(server->callLog(), QStringList{QStringLiteral("IKvoErpWeb.GetEmployee")});
    EXPECT_EQ(e->GetNodeId(QStringLiteral("新人")), dc::WalkNodeId);
}

TEST_F(DmEmployeeFixture, NoAdministratorGivesEmptyNames) {
    server->db().exec(QStringLiteral("UPDATE Employee SET IsSa = 0, IsAssistant = 0"));
    e->Open();
    EXPECT_EQ(e->GetSaName(), QString());
    EXPECT_EQ(e->GetAssistantName(), QString());
}

TEST_F(DmEmployeeFixture, TheAdministratorsRowCannotBeEditedOrDeleted) {
    TClientDataSet* cds = e->CdsEmployee;
    ASSERT_TRUE(cds->Locate(QStringLiteral("EmployeeName"), dc::Admin));
    EXPECT_EQ(errorText([&] { cds->Edit(); }), QStringLiteral("不能编辑管理员"));
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(errorText([&] { cds->Delete(); }), QStringLiteral("不能删除管理员"));
    EXPECT_EQ(cds->RecordCount(), 4);
    EXPECT_EQ(cds->ChangeCount(), 0);
}

TEST_F(DmEmployeeFixture, AnAssistantOutsideTheHeadOfficeIsRefusedBeforeAnythingIsSent) {
    TClientDataSet* cds = e->CdsEmployee;
    ASSERT_TRUE(cds->Locate(QStringLiteral("EmployeeName"), dc::ShopAssistant));
    cds->Edit();
    cds->FieldByName(QStringLiteral("IsAssistant"))->setAsBoolean(true);
    server->clearCallLog();
    EXPECT_EQ(errorText([&] { e->SetEmployee(); }),
              QStringLiteral("辅助管理员必须隶属于总部，不能隶属于其它下属门店"));
    EXPECT_TRUE(server->callLog().isEmpty());
    EXPECT_FALSE(server->db()
                     .scalar(QStringLiteral("SELECT IsAssistant FROM Employee WHERE EmployeeName = ?"),
                             {dc::ShopAssistant})
                     .toBool());
}

TEST_F(DmEmployeeFixture, NewEmployeeIsSavedAndDeleted) {
    TClientDataSet* cds = e->CdsEmployee;
    cds->Append();
    EXPECT_FALSE(cds->FieldByName(QStringLiteral("IsSa"))->AsBoolean());
    EXPECT_FALSE(cds->FieldByName(QStringLiteral("Disabled"))->AsBoolean());
    cds->FieldByName(QStringLiteral("EmployeeName"))->setAsString(QStringLiteral("钱七"));
    cds->FieldByName(QStringLiteral("NodeId"))->setAsString(dc::WalkNodeId);
    cds->FieldByName(QStringLiteral("Mobile"))->setAsString(QStringLiteral("13912345678"));
    e->SetEmployee();
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(server->db()
                  .scalar(QStringLiteral("SELECT Mobile FROM Employee WHERE EmployeeName = '钱七'"))
                  .toString(),
              QStringLiteral("13912345678"));

    ASSERT_TRUE(cds->Locate(QStringLiteral("EmployeeName"), QStringLiteral("钱七")));
    e->DeleteEmployee(QStringLiteral("钱七"));
    EXPECT_FALSE(e->IsEmployeeNameExists(QStringLiteral("钱七")));
    EXPECT_FALSE(
        server->db().scalar(QStringLiteral("SELECT 1 FROM Employee WHERE EmployeeName = '钱七'")).isValid());
    EXPECT_EQ(errorText([&] { e->DeleteEmployee(QStringLiteral("钱七")); }),
              QStringLiteral("没有找到员工: 钱七"));
}

TEST_F(DmEmployeeFixture, ServerRefusalKeepsTheLocalChange) {
    // A shop assistant may not change employees: the server refuses, the row keeps its edit.
    TDmGlobal shop;
    ASSERT_TRUE(shop.Connect(server->serverIp()));
    shop.Login(dc::CompanyCode, dc::ShopAssistant, test::ShopPassword);
    TClientDataSet* cds = shop.DmEmployee()->CdsEmployee;
    ASSERT_TRUE(cds->Locate(QStringLiteral("EmployeeName"), dc::SegAssistant));
    cds->Edit();
    cds->FieldByName(QStringLiteral("Department"))->setAsString(QStringLiteral("新部门"));
    EXPECT_EQ(errorText([&] { shop.DmEmployee()->SetEmployee(); }), QStringLiteral("没有管理员的权限"));
    EXPECT_EQ(cds->ChangeCount(), 1);
    EXPECT_EQ(cds->FieldByName(QStringLiteral("Department"))->AsString(), QStringLiteral("新部门"));
}
