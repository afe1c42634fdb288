// The ERP permission check over a table of users, mask words, shops and operations, with the
// refusal texts, against rights and masks served by the stand-in server.

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/ModuleDiscribe.h"
#include "platform/data/ClientDataSet.h"
#include "server/PasswordHash.h"
#include "tests/server/DemoServerFixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;

namespace {

const QString HeadUser = u"王五"_s; // head office, no administrator
const QString HeadPassword = u"ww-pw-55555"_s;
const QString Module = u"测试单"_s;

// A user's rights on a module as seven flags in the order of the mask.
void addRight(server::ServerDb& db, const QString& user, const QString& module, const char* flags) {
    std::vector<QVariant> p{dc::CompanyCode, user, module};
    for (int i = 0; i < 7; ++i)
        p.push_back(flags[i] == '1');
    db.exec(
        u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
        "CanModify, CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) VALUES (?,?,?,?,?,?,?,?,?,?)"_s,
        p);
}

// One word per operation on 测试单; rights per user.
void prepare(server::KvoServer& s) {
    server::ServerDb& db = s.db();
    db.exec(u"INSERT INTO ErpPermissionMask (CompanyCode, ModuleName, CanBrowse, CanModify, CanDelete, "
            "CanPrint, CanExport, CanApprove, CanUnApprove) VALUES "
            "(?, '测试单', 'Pass', 'Owner', 'OwnerOrRoot', 'Custom', 'Sa', 'Root', 'Unused'), "
            "(?, 'Report', 'Custom', 'Custom', 'Custom', 'Custom', 'Custom', 'Custom', 'Custom'), "
            "(?, '坏掩码', 'Bogus', 'Pass', 'Pass', 'Pass', 'Pass', 'Pass', 'Pass')"_s,
            {dc::CompanyCode, dc::CompanyCode, dc::CompanyCode});
    db.exec(u"INSERT INTO Employee (CompanyCode, EmployeeName, NodeId, PasswordHash) VALUES (?, ?, ?, ?)"_s,
            {dc::CompanyCode, HeadUser, dc::RootNodeId, server::HashPassword(HeadPassword, 1000)});
    auto right = [&](const QString& user, const QString& module, const char* flags) {
        addRight(db, user, module, flags);
    };
    //                                    查看 编辑 删除 打印 导出 审核 反审核
    right(dc::ShopAssistant, Module, "0111100");
    right(HeadUser, Module, "0010011");
    right(dc::ShopAssistant, u"Report"_s, "1000000");
}

struct Case {
    QString user;
    QString module;
    QString operation;
    QString billNode;
    QString answer; // "true", "false", or the refusal text (raised with RaiseError)
};

// Each case asked of the permission module of its user, signed in to the server, with and
// without RaiseError.
void expectAnswers(test::DemoServer& server, const std::vector<Case>& cases) {
    std::map<QString, std::unique_ptr<TDmGlobal>> logins;
    auto loginOf = [&](const QString& user) -> TDmGlobal& {
        auto& g = logins[user];
        if (!g) {
            g = std::make_unique<TDmGlobal>();
            EXPECT_TRUE(g->Connect(server->serverIp()));
            const QString pw = user == dc::Admin           ? test::AdminPassword
                               : user == dc::Assistant     ? test::AssistantPassword
                               : user == dc::ShopAssistant ? test::ShopPassword
                               : user == dc::SegAssistant  ? test::SegPassword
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

} // namespace

TEST(DmErpPermission, MaskWordsShopsAndRightsDecide) {
    test::DemoServer server;
    prepare(*server);
    const QString walk = dc::WalkNodeId;
    const QString seg = dc::SegNodeId;
    const QString lowerWalk = dc::WalkNodeId.toLower();
    const QString otherShop = u"不能操作其它门店的数据"_s;
    const QString notAdmin = u"登录用户不是管理员或者辅助管理员"_s;
    const QString notRoot = u"登录用户不隶属于企业的总部（总部）"_s;
    auto noRight = [](const char* op) {
        return u"没有测试单的"_s + QString::fromUtf8(op) +
               u"权限，如果确实需要使用本功能，请向管理员申请授权。"_s;
    };
    const QString admin = dc::Admin, shop = dc::ShopAssistant, head = HeadUser, asst = dc::Assistant;
    const std::vector<Case> cases = {
        // Administrators pass everything but "Root" outside the head office.
        {admin, Module, u"查看"_s, seg, u"true"_s},
        {admin, Module, u"编辑"_s, seg, u"true"_s},
        {admin, Module, u"删除"_s, seg, u"true"_s},
        {admin, Module, u"打印"_s, QString(), u"true"_s},
        {asst, Module, u"导出"_s, QString(), u"true"_s},
        {asst, Module, u"审核"_s, walk, u"true"_s},
        // A shop assistant of 步行街店.
        {shop, Module, u"查看"_s, seg, u"true"_s},
        {shop, Module, u"编辑"_s, QString(), u"true"_s},
        {shop, Module, u"编辑"_s, lowerWalk, u"true"_s},
        {shop, Module, u"编辑"_s, seg, otherShop},
        {shop, Module, u"删除"_s, seg, otherShop},
        {shop, Module, u"删除"_s, walk, u"true"_s},
        {shop, Module, u"打印"_s, seg, u"true"_s},
        {shop, Module, u"导出"_s, QString(), notAdmin},
        {shop, Module, u"审核"_s, walk, notRoot},
        // A head-office user without administrator rights.
        {head, Module, u"删除"_s, seg, u"true"_s},
        {head, Module, u"编辑"_s, seg, otherShop},
        {head, Module, u"编辑"_s, QString(), noRight("编辑")},
        {head, Module, u"审核"_s, seg, u"true"_s},
        {head, Module, u"打印"_s, QString(), noRight("打印")},
        // The mask row is found ignoring case, the user's right row only exactly.
        {shop, u"REPORT"_s, u"查看"_s, QString(),
         u"没有REPORT的查看权限，如果确实需要使用本功能，请向管理员申请授权。"_s},
        {shop, u"Report"_s, u"查看"_s, QString(), u"true"_s},
    };
    expectAnswers(server, cases);
}

// The words the stand-in gives every company for the bills, as the client reads them: a head-office
// user who is no administrator passes the shop test where the head office acts on every shop's
// bills (un-approving and annotating a shop's sale, writing and approving its stock-take, writing its
// orders, approving its receipts), a shop's user keeps to his shop and takes no step that is the head
// office's alone (he still opens a new receipt, which he cannot save); a bank transfer's rights are
// asked of the receiving shop, which the sending shop's note passes.
TEST(DmErpPermission, TheBillsWordsGiveTheHeadOfficeItsStepsAndKeepAShopToItself) {
    test::DemoServer server;
    prepare(*server);
    const QStringList bills{u"零售出库单"_s, u"库存盘盈单"_s, u"批发订单"_s, u"收款单"_s, u"银行转账单"_s};
    for (const QString& user : {HeadUser, dc::ShopAssistant, dc::SegAssistant})
        for (const QString& module : bills)
            addRight(server->db(), user, module, "1111111");
    const QString walk = dc::WalkNodeId, root = dc::RootNodeId;
    const QString head = HeadUser, li = dc::ShopAssistant, zhao = dc::SegAssistant;
    const QString otherShop = u"不能操作其它门店的数据"_s;
    const QString notRoot = u"登录用户不隶属于企业的总部（总部）"_s;
    const QString yes = u"true"_s;
    expectAnswers(server, {
                              {head, u"零售出库单"_s, u"反审核"_s, walk, yes},
                              {head, u"零售出库单"_s, u"审核"_s, walk, yes},
                              {head, u"零售出库单"_s, u"编辑"_s, walk, otherShop},
                              {head, u"零售出库单"_s, u"删除"_s, walk, otherShop},
                              {li, u"零售出库单"_s, u"编辑"_s, walk, yes},
                              {zhao, u"零售出库单"_s, u"反审核"_s, walk, otherShop},
                              {head, u"库存盘盈单"_s, u"编辑"_s, walk, yes},
                              {head, u"库存盘盈单"_s, u"审核"_s, walk, yes},
                              {head, u"库存盘盈单"_s, u"反审核"_s, walk, yes},
                              {li, u"库存盘盈单"_s, u"编辑"_s, walk, yes},
                              {li, u"库存盘盈单"_s, u"审核"_s, walk, notRoot},
                              {zhao, u"库存盘盈单"_s, u"编辑"_s, walk, otherShop},
                              {head, u"批发订单"_s, u"编辑"_s, walk, yes},
                              {head, u"批发订单"_s, u"审核"_s, walk, yes},
                              {zhao, u"批发订单"_s, u"编辑"_s, walk, otherShop},
                              {head, u"收款单"_s, u"编辑"_s, walk, yes},
                              {head, u"收款单"_s, u"审核"_s, walk, yes},
                              {li, u"收款单"_s, u"编辑"_s, QString(), yes},
                              {li, u"收款单"_s, u"审核"_s, walk, notRoot},
                              {li, u"银行转账单"_s, u"审核"_s, root, yes},
                              {li, u"银行转账单"_s, u"反审核"_s, root, notRoot},
                          });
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
        {u"没有的模块"_s, u"查看"_s, u"没有找到权限掩码对应的功能模块：没有的模块"_s},
        {Module, u"修改"_s, u"错误的权限操作描述：修改"_s},
        {Module, u"反审核"_s, u"权限掩码中未启用：测试单.反审核"_s},
        {u"坏掩码"_s, u"查看"_s, u"错误的权限掩码：Bogus"_s},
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
    EXPECT_TRUE(p->CheckPermission(u"零售出库单"_s, u"查看"_s, QString(), true));
    QString describe = GetModuleDiscribe(u"零售出库单"_s);
    ASSERT_FALSE(describe.isEmpty());
    describe.remove(u'\r');
    describe.remove(u'\n');
    try {
        p->CheckPermission(u"零售出库单"_s, u"编辑"_s, QString(), true);
        FAIL();
    } catch (const EKvoError& e) {
        EXPECT_EQ(e.message(), u"没有零售出库单的编辑权限，如果确实需要使用本功能，请向管理员申请授权。\r\r"
                               "【零售出库单功能概述】\r"_s +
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
    // The rows of the rights the demo gives the shop's clerk.
    EXPECT_EQ(other.CdsErpPermission()->RecordCount(), 12);
    try {
        other.Open(u"陌生人"_s);
        FAIL();
    } catch (const EKvoError& e) {
        EXPECT_EQ(e.message(), u"没有找到员工: 陌生人"_s);
    }
}
