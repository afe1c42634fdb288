// The stand-in server under hostile use, over real SOAP and HTTP on 127.0.0.1: oversized
// filters, ended accounts, packet bombs, unchecked change sets, slow connections, greedy push
// channels, password guessing and malformed requests.

#include "tests/server/DemoServerFixture.h"

#include "tests/server/ServerClient.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo;
using kvo::soap::ESoapFault;
namespace dc = kvo::server::demo_company;

namespace {

using Client = test::ServerClient;
using test::faultText;

// "(EmployeeName = 'x0') or (EmployeeName = 'x1') or …", n conditions.
QString orList(int n, const QStringList& alsoNames = {}) {
    QStringList terms;
    terms.reserve(n + alsoNames.size());
    for (int i = 0; i < n; ++i)
        terms << u"(EmployeeName = 'x%1')"_s.arg(i);
    for (const QString& name : alsoNames)
        terms << u"(EmployeeName = '%1')"_s.arg(name);
    return terms.join(u" or "_s);
}

bool looksLikeSql(const QString& text) {
    for (const char* word : {"SELECT", "FROM", "WHERE", "INSERT", "COLLATE", "\""})
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
    return false;
}

} // namespace

TEST(HostileUse, LongFiltersAreAnsweredOrRefusedClearlyAndNeverShowSql) {
    test::DemoServer server;
    Client c(*server);
    const QString id = c.login(dc::Admin, test::AdminPassword);

    // 3,000 conditions: far beyond SQLite's bound on expression depth, still answered.
    const QStringList everybody = dc::Users();
    auto cds = test::openPacket(c.erp.GetEmployee(id, orList(3000, everybody)));
    EXPECT_EQ(cds->RecordCount(), everybody.size());

    // 100,000 conditions (2 MB) are refused at once, in words, while others keep being served.
    const QString huge = orList(100000);
    std::atomic<bool> done = false;
    QString refusal;
    std::thread hostile([&] {
        Client h(*server);
        refusal = faultText([&] { h.erp.GetEmployee(id, huge); });
        done = true;
    });
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(c.system.GetCompanyName(id), dc::CompanyName);
    hostile.join();
    EXPECT_TRUE(refusal.startsWith(u"过滤条件错误：条件太长"_s)) << refusal.toStdString();

    // Below the length bound but beyond the bound on conditions; then beyond what SQLite binds.
    struct Case {
        server::ServerLimits limits;
        int terms;
        QString message;
    } cases[] = {
        {{.maxFilterTerms = 100},
         101,
         u"过滤条件错误（第 %1 个字符）：条件太多，最多 100 个"_s.arg(orList(100).size() + 6)},
        {{.maxFilterTerms = 3000, .maxSqlParameters = 2000}, 2500, u"过滤条件太复杂，请减少条件的数量"_s},
    };
    for (const Case& k : cases) {
        auto options = test::demoServerOptions();
        options.limits = k.limits;
        test::DemoServer limited(options);
        Client l(*limited);
        const QString lid = l.login(dc::Admin, test::AdminPassword);
        const QString text = faultText([&] { l.erp.GetEmployee(lid, orList(k.terms)); });
        EXPECT_EQ(text, k.message);
        EXPECT_FALSE(looksLikeSql(text)) << text.toStdString();
    }

    // A failing statement tells its kind of failure, not its text: a partner added twice.
    const QString shops = u"下属门店"_s;
    auto book = test::openPacket(c.erp.GetAddressBook(id, shops, QString(), QString()));
    book->Append();
    book->FieldByName(u"AddressBookId"_s)->setAsString(dc::WalkNodeId);
    book->FieldByName(u"AddressBookName"_s)->setAsString(u"重复的门店"_s);
    book->FieldByName(u"State"_s)->setAsString(u"启用"_s);
    book->Post();
    const QString duplicate = faultText([&] { c.erp.SetAddressBook(id, shops, PackVariant(book->Delta())); });
    EXPECT_TRUE(duplicate.startsWith(u"数据库错误：数据重复"_s)) << duplicate.toStdString();
    EXPECT_FALSE(duplicate.contains(u"INSERT"_s)) << duplicate.toStdString();
}
