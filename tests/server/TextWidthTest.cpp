// Texts the server takes outside a change set are held as their editors hold them, over real
// SOAP and HTTP: refused past their width or when the editor would find them empty, never cut,
// and nothing of a refused call kept.

#include "tests/server/DemoServerFixture.h"

#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;

TEST(TextWidth, MethodsOutsideChangeSetsRefuseTextsTheirEditorsWouldNotTake) {
    test::DemoServer server;
    test::ServerClient c(*server);
    const QString admin = c.login(dc::Admin, test::AdminPassword);
    server::ServerDb& db = server->db();
    // Reads the shop assistant's row straight from the database, so the checks see what was kept
    // and not what a call answers. The column name goes in through arg because SQL cannot bind a
    // name; the employee's name is bound.
    const auto stored = [&](const char* column) {
        return db
            .scalar(u"SELECT %1 FROM Employee WHERE EmployeeName = ?"_s.arg(QString::fromLatin1(column)),
                    {dc::ShopAssistant})
            .toString();
    };
    const QString department = stored("Department");
    // Only the three texts vary between calls; the shop, the employee and the two flags stay the
    // same.
    const auto employee = [&](const QString& dept, const QString& mobile, const QString& qq) {
        c.erp.SetEmployee(admin, dc::WalkNodeId, dc::ShopAssistant, dept, mobile, qq, false, false);
    };
    // In each case one text breaks its rule while the others pass, so the refusal can come from
    // that text alone. The first sends two spaces, which must count as blank.
    struct Case {
        const char* what;
        std::function<void()> call;
        QString refusal;
    } cases[] = {
        {"a user without a department", [&] { employee(u"  "_s, QString(), QString()); }, u"部门不能空白"_s},
        {"a department of 5,000 characters", [&] { employee(QString(5000, u'部'), QString(), QString()); },
         u"部门太长（5000个字符），最多 30 个字符"_s},
        {"a QQ of 5,000", [&] { employee(u"销售部"_s, QString(), QString(5000, u'9')); },
         u"QQ太长（5000个字符），最多 30 个字符"_s},
        {"a mobile of 31", [&] { employee(u"销售部"_s, QString(31, u'1'), QString()); },
         u"手机太长（31个字符），最多 30 个字符"_s},
        {"a clock-in host's name",
         [&] { c.erp.SetWorkWifiHost(admin, u"00AABBCCDDEE"_s, QString(61, u'h'), dc::RootNodeId); },
         u"计算机名称太长（61个字符），最多 60 个字符"_s},
        {"feedback's client version",
         [&] { c.system.AddFeedBack(admin, u"建议"_s, QString(31, u'5'), u"WINDOWS"_s); },
         u"客户端版本太长（31个字符），最多 30 个字符"_s},
        {"a sign-in's device",
         [&] {
             QString id;
             QDateTime at;
             c.system.Login(dc::CompanyCode, dc::ShopAssistant, test::ShopPassword, u"5.7.0.0"_s,
                            QString(31, u'W'), id, at);
         },
         u"设备太长（31个字符），最多 30 个字符"_s},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The whole message is compared, so the counted length and the width are checked too: 31
        // characters against 30.
        EXPECT_EQ(test::faultText(k.call), k.refusal);
    }
    EXPECT_EQ(stored("Department"), department);
    EXPECT_EQ(stored("QQ"), QString());
    // Neither count has a filter, so both rely on the demo server starting with no hosts and no
    // feedback.
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM WorkWifiHost"_s).toInt(), 0);
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM FeedBack"_s).toInt(), 0);
    // At their widths they are taken whole.
    employee(QString(30, u'部'), QString(30, u'1'), QString(30, u'9'));
    EXPECT_EQ(stored("Department"), QString(30, u'部'));
    EXPECT_EQ(stored("QQ"), QString(30, u'9'));
    c.erp.SetWorkWifiHost(admin, u"00AABBCCDDEE"_s, QString(60, u'h'), dc::RootNodeId);
    // 61 characters were refused above and 60 are kept whole. The query needs no filter because
    // this call made the table's single row.
    EXPECT_EQ(db.scalar(u"SELECT HostName FROM WorkWifiHost"_s).toString(), QString(60, u'h'));
}
