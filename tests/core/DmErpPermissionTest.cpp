// The ERP permission check over a table of users, mask words, shops and operations, with the
// refusal texts, against rights and masks served by the stand-in server.

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/ModuleDiscribe.h"
#include "platform/data/ClientDataSet.h"
#include "server/PasswordHash.h"
#include "tests/server/DemoServerFixture.h"

#include <gtest/gtest.h>

using namespace kvo;
namespace dc = kvo::server::DemoCompany;

namespace {

const QString HeadUser = QStringLiteral("王五"); // head office, no administrator
const QString HeadPassword = QStringLiteral("ww-pw-55555");
const QString Module = QStringLiteral("测试单");

// One word per operation on 测试单; rights per user.
void prepare(server::KvoServer& s) {
    server::ServerDb& db = s.db();
    db.exec(QStringLiteral(
                "INSERT INTO ErpPermissionMask (CompanyCode, ModuleName, CanBrowse, CanModify, CanDelete, "
                "CanPrint, CanExport, CanApprove, CanUnApprove) VALUES "
                "(?, '测试单', 'Pass', 'Owner', 'OwnerOrRoot', 'Custom', 'Sa', 'Root', 'Unused'), "
                "(?, 'Report', 'Custom', 'Custom', 'Custom', 'Custom', 'Custom', 'Custom', 'Custom'), "
                "(?, '坏掩码', 'Bogus', 'Pass', 'Pass', 'Pass', 'Pass', 'Pass', 'Pass')"),
            {dc::CompanyCode, dc::CompanyCode, dc::CompanyCode});
    db.exec(QStringLiteral(
                "INSERT INTO Employee (CompanyCode, EmployeeName, NodeId, PasswordHash) VALUES (?, ?, ?, ?)"),
            {dc::CompanyCode, HeadUser, dc::RootNodeId, server::HashPassword(HeadPassword, 1000)});
    auto right = [&](const QString& user, const QString& module, const char* flags) {
        std::vector<QVariant> p{dc::CompanyCode, user, module};
        for (int i = 0; i < 7; ++i)
            p.push_back(flags[i] == '1');
        db.exec(QStringLiteral(
                    "INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, CanModify, "
                    "CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                p);
    };
    //                                    查看 编辑 删除 打印 导出 审核 反审核
    right(dc::ShopAssistant, Module, "0111100");
    right(HeadUser, Module, "0010011");
    right(dc::ShopAssistant, QStringLiteral("Report"), "1000000");
}

struct Case {
    QString user;
    QString module;
    QString operation;
    QString billNode;
    QString answer; // "true", "false", or the refusal text (raised with RaiseError)
};

} // namespace

TEST(DmErpPermission, MaskWordsShopsAndRightsDecide) {
    test::DemoServer server;
    prepare(*server);
    const QString walk = dc::WalkNodeId;
    const QString seg = dc::SegNodeId;
    const QString lowerWalk = dc::WalkNodeId.toLower();
    const QString otherShop = QStringLiteral("不能操作其它门店的数据");
    const QString notAdmin = QStringLiteral("登录用户不是管理员或者辅助管理员");
    const QString notRoot = QStringLiteral("登录用户不隶属于企业的总部（总部）");
    auto noRight = [](const char* op) {
        return QStringLiteral("没有测试单的") + QString::fromUtf8(op) +
               QStringLiteral("权限，如果确实需要使用本功能，请向管理员申请授权。");
    };
    const QString admin = dc::Admin, shop = dc::ShopAssistant, head = HeadUser, asst = dc::Assistant;
    const std::vector<Case> cases = {
        // Administrators pass everything but "Root" outside the head office.
        {admin, Module, QStringLiteral("查看"), seg, QStringLiteral("true")},
        {admin, Module, QStringLiteral("编辑"), seg, QStringLiteral("true")},
        {admin, Module, QStringLiteral("删除"), seg, QStringLiteral("true")},
        {admin, Module, QStringLiteral("打印"), QString(), QStringLiteral("true")},
        {asst, Module, QStringLiteral("导出"), QString(), QStringLiteral("true")},
        {asst, Module, QStringLiteral("审核"), walk, QStringLiteral("true")},
        // A shop assistant of 步行街店.
        {shop, Module, QStringLiteral("查看"), seg, QStringLiteral("true")},
        {shop, Module, QStringLiteral("编辑"), QString(), QStringLiteral("true")},
        {shop, Module, QStringLiteral("编辑"), lowerWalk, QStringLiteral("true")},
        {shop, Module, QStringLiteral("编辑"), seg, otherShop},
        {shop, Module, QStringLiteral("删除"), seg, otherShop},
        {shop, Module, QStringLiteral("删除"), walk, QStringLiteral("true")},
        {shop, Module, QStringLiteral("打印"), seg, QStringLiteral("true")},
        {shop, Module, QStringLiteral("导出"), QString(), notAdmin},
        {shop, Module, QStringLiteral("审核"), walk, notRoot},
        // A head-office user without administrator rights.
        {head, Module, QStringLiteral("删除"), seg, QStringLiteral("true")},
        {head, Module, QStringLiteral("编辑"), seg, otherShop},
        {head, Module, QStringLiteral("编辑"), QString(), noRight("编辑")},
        {head, Module, QStringLiteral("审核"), seg, QStringLiteral("true")},
        {head, Module, QStringLiteral("打印"), QString(), noRight("打印")},
        // The mask row is found ignoring case, the user's right row only exactly.
        {shop, QStringLiteral("REPORT"), QStringLiteral("查看"), QString(),
         QStringLiteral("没有REPORT的查看权限，如果确实需要使用本功能，请向管理员申请授权。")},
        {shop, QStringLiteral("Report"), QStringLiteral("查看"), QString(), QStringLiteral("true")},
    };
    std::map<QString, std::unique_ptr<TDmGlobal>> logins;
    auto loginOf = [&](const QString& user) -> TDmGlobal& {
        auto& g = logins[user];
        if (!g) {
            g = std::make_unique<TDmGlobal>();
            EXPECT_TRUE(g->Connect(server->serverIp()));
            const QString pw = user == admin  ? test::AdminPassword
                               : user == asst ? test::AssistantPassword
                               : user == shop ? test::ShopPassword
                                              : HeadPassword;
            g->Login(dc::CompanyCode, user, pw);
        }
        return *g;
    };
    for (const Case& c : cases) {
        TDmErpPermission* p = loginOf(c.user).DmErpPermission();
        const std::string label =
            (c.user + u' ' + c.module + u' ' + c.operation + u' ' + c.billNode).toStdString();
        const bool allowed = c.answer == u"true";
        EXPECT_EQ(p->CheckPermission(c.module, c.operation, c.billNode, false), allowed) << label;
        try {
            EXPECT_TRUE(p->CheckPermission(c.module, c.operation, c.billNode, true)) << label;
            EXPECT_TRUE(allowed) << label << " passed with RaiseError";
        } catch (const EKvoError& e) {
            EXPECT_EQ(e.message(), c.answer) << label;
        }
    }
}

TEST(DmErpPermission, MaskErrorsAlwaysRaise) {
    test::DemoServer server;
    prepare(*server);
    TDmGlobal g;
    ASSERT_TRUE(g.Connect(server->serverIp()));
    g.Login(dc::CompanyCode, dc::Admin, test::AdminPassword);
    TDmErpPermission* p = g.DmErpPermission();
    struct Case {
        QString module, operation, message;
    } cases[] = {
        {QStringLiteral("没有的模块"), QStringLiteral("查看"),
         QStringLiteral("没有找到权限掩码对应的功能模块：没有的模块")},
        {Module, QStringLiteral("修改"), QStringLiteral("错误的权限操作描述：修改")},
        {Module, QStringLiteral("反审核"), QStringLiteral("权限掩码中未启用：测试单.反审核")},
        {QStringLiteral("坏掩码"), QStringLiteral("查看"), QStringLiteral("错误的权限掩码：Bogus")},
    };
    for (const Case& c : cases)
        for (bool raise : {false, true}) {
            try {
                p->CheckPermission(c.module, c.operation, QString(), raise);
                ADD_FAILURE() << c.message.toStdString();
            } catch (const EKvoError& e) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
}

TEST(DmErpPermission, RefusalCarriesTheModuleDescriptionOnOneLine) {
    test::DemoServer server;
    TDmGlobal g;
    ASSERT_TRUE(g.Connect(server->serverIp()));
    g.Login(dc::CompanyCode, dc::SegAssistant, test::SegPassword);
    TDmErpPermission* p = g.DmErpPermission();
    EXPECT_EQ(p->UserName, dc::SegAssistant);
    EXPECT_TRUE(p->CheckPermission(QStringLiteral("零售出库单"), QStringLiteral("查看"), QString(), true));
    QString describe = GetModuleDiscribe(QStringLiteral("零售出库单"));
    ASSERT_FALSE(describe.isEmpty());
    describe.remove(u'\r');
    describe.remove(u'\n');
    try {
        p->CheckPermission(QStringLiteral("零售出库单"), QStringLiteral("编辑"), QString(), true);
        FAIL();
    } catch (const EKvoError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("没有零售出库单的编辑权限，如果确实需要使用本功能，请向管理员申请授权。\r\r"
                                 "【零售出库单功能概述】\r") +
                      describe);
    }
}

TEST(DmErpPermission, OpenForAnotherUserNeedsAKnownEmployee) {
    test::DemoServer server;
    TDmGlobal g;
    ASSERT_TRUE(g.Connect(server->serverIp()));
    g.Login(dc::CompanyCode, dc::Admin, test::AdminPassword);
    TDmErpPermission other(&g);
    other.Open(dc::ShopAssistant);
    EXPECT_EQ(other.CdsErpPermission->RecordCount(), 9);
    try {
        other.Open(QStringLiteral("陌生人"));
        FAIL();
    } catch (const EKvoError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("没有找到员工: 陌生人"));
    }
}
