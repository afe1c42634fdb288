// The stores of free text and files on the stand-in server, over real SOAP and HTTP: each keeps
// a bounded value and a bounded amount per user or company, refused in words as the user who
// writes it (a clerk without rights where anybody may write), nothing of a refused write kept.

#include "tests/server/DemoServerFixture.h"

#include "core/KvoCrmWeb.h"
#include "server/AccountData.h"
#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <functional>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;

namespace {

using test::faultText;

// Both limit tests have the admin create this employee and set this password before signing in as
// him, so the name must match the one the final counts look up.
const QString Clerk = u"钱芳"_s;
const QString ClerkPassword = u"qf-pw-123"_s;
// Fractions of it are written multiply first, divide after, and round down: MB * 6 / 10 is 629145
// bytes. The sums below that land just under a limit rely on this rounding.
constexpr qsizetype MB = qsizetype(1) << 20;

// A signed-in user with the three services.
struct User {
    // Signs in while being constructed, so the employee must already exist and have this password.
    // The company defaults to the demo one; a user of a newly registered company passes that
    // company's code.
    User(server::KvoServer& s, const QString& name, const QString& password,
         const QString& company = dc::CompanyCode)
        : client(s), crm(s.serverIp()) {
        // The session id that the calls on all three services take as their first argument.
        id = client.login(name, password, company);
    }
    IKvoSystemWeb& sys() { return client.system; }
    IKvoErpWeb& erp() { return client.erp; }
    test::ServerClient client;
    IKvoCrmWeb crm;
    QString id;
};

// Bytes of an Office file (as the template library takes them), n in all.
QByteArray officeFile(qsizetype n) {
    // Overwrites the first four bytes with the ZIP signature that opens an Office file. Four bytes
    // replace four, so the size stays exactly n, which the tests at the edge of a limit need; n
    // must be at least 4.
    QByteArray b(n, 'x');
    b.replace(0, 4, "PK\x03\x04");
    return b;
}

// Limits low enough for a handful of writes to reach them. The refusal texts in the tests repeat
// these numbers, and the number of writes that fit is worked out from them, so changing a value
// here means changing both.
server::ServerOptions smallStores() {
    auto o = test::demoServerOptions();
    server::StoreLimits& l = o.limits.stores;
    l.personalValueChars = 100;
    l.personalKeysPerUser = 3;
    // Lower than three full values, so the character limit can be reached before the key limit:
    // two values of 100 make 200 and fit, a third would make 300 although only three keys are in
    // use.
    l.personalCharsPerUser = 250;
    l.printStyleBytes = MB;
    l.printStylesPerCompany = 2;
    l.printStyleBytesPerCompany = 2 * MB;
    l.crmFileBytes = MB;
    l.crmFileBytesPerCompany = 4 * MB;
    l.crmModulesPerCompany = 2;
    l.crmFlowsPerCompany = 2;
    l.messagesPerUser = 8;
    l.attachmentBytes = MB;
    // Attachments of 629145 bytes: three make about 1.8 MB and fit, a fourth would make 2.4 MB.
    // The company's limit lies above one user's, so the user's refusal comes first.
    l.attachmentBytesPerUser = 2 * MB;
    l.attachmentBytesPerCompany = 3 * MB;
    l.chatsPerMember = 3;
    l.bulletinsPerCompany = 2;
    l.alertsPerUser = 2;
    l.feedbackPerUserPerDay = 2;
    l.unpaidOrdersPerUser = 2;
    l.openWorkRequestsPerUser = 2;
    return o;
}

// The change set of `n` new attendance requests (leave for today) of an employee of the shop.
QVariant workRequests(int n, const QString& shop) {
    // Builds the rows in a local data set and returns only its change log, in which all n rows are
    // inserts. SerialNo is declared but left unset, as these are new requests. The employee is
    // written as "-"; the test later finds the rows under the signed-in clerk's name, so the name
    // sent here is not the one kept.
    TClientDataSet cds;
    cds.FieldDefs()->Add(u"SerialNo"_s, ftWideString, 30);
    cds.FieldDefs()->Add(u"BillType"_s, ftWideString, 30);
    cds.FieldDefs()->Add(u"NodeId"_s, ftWideString, 38);
    cds.FieldDefs()->Add(u"EmployeeName"_s, ftWideString, 30);
    cds.FieldDefs()->Add(u"WorkExceptionType"_s, ftWideString, 30);
    cds.FieldDefs()->Add(u"FromDate"_s, ftDateTime);
    cds.FieldDefs()->Add(u"ToDate"_s, ftDateTime);
    cds.CreateDataSet();
    // Midnight of the current day, used for both ends of the leave.
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    for (int i = 0; i < n; ++i) {
        cds.Append();
        cds.FieldByName(u"BillType"_s)->setAsString(u"考勤申请单"_s);
        cds.FieldByName(u"NodeId"_s)->setAsString(shop);
        cds.FieldByName(u"EmployeeName"_s)->setAsString(u"-"_s);
        cds.FieldByName(u"WorkExceptionType"_s)->setAsString(u"事假"_s);
        cds.FieldByName(u"FromDate"_s)->setAsDateTime(today);
        cds.FieldByName(u"ToDate"_s)->setAsDateTime(today);
        cds.Post();
    }
    // The delta holds the rows as changes to apply; n rows travel in one call, which lets a test
    // pass a limit with a single write.
    return PackVariant(cds.Delta());
}

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

} // namespace

// Tries one value just past each bound and compares the exact refusal, then a value exactly at the
// bound for the byte stores and the page setting. The stores share one server, and the row counts
// at the end depend on what was accepted.
TEST(StoreBounds, EveryStoreRefusesAValuePastItsBound) {
    test::DemoServer server(smallStores());
    User admin(*server, dc::Admin, test::AdminPassword);
    // The clerk must be created and given a password before the User below signs in with them.
    admin.erp().SetEmployee(admin.id, dc::WalkNodeId, Clerk, u"销售部"_s, QString(), QString(), false, false);
    admin.sys().ResetPassword(admin.id, Clerk, ClerkPassword);
    User clerk(*server, Clerk, ClerkPassword), li(*server, dc::ShopAssistant, test::ShopPassword),
        zhang(*server, dc::Assistant, test::AssistantPassword);
    // Chinese characters show that the bound counts characters, not bytes: 100 of them take 300
    // bytes in UTF-8 and still fit.
    const QString within(100, u'设'), past(101, u'设');
    struct Case {
        const char* what;
        // Takes both kinds of content, and a case uses the one it needs. The cases for a setting's
        // kind and name ignore both, since their overlong part is fixed in the call.
        std::function<void(const QString& text, const QByteArray& bytes)> write;
        QString refusal;
        bool bytes; // the bound is on bytes (1 MB), else on the text
    } cases[] = {
        {"a page setting",
         [&](const QString& t, const QByteArray&) {
             clerk.erp().SetPersonal(clerk.id, u"GroupFields"_s, u"商品"_s, t);
         },
         u"个人设置太长（101个字符），最多 100 个字符"_s, false},
        {"a page setting's kind, as wide as its column",
         [&](const QString&, const QByteArray&) {
             clerk.erp().SetPersonal(clerk.id, QString(61, u'类'), u"商品"_s, u"x"_s);
         },
         u"设置类别太长（61个字符），最多 60 个字符"_s, false},
        {"a page setting's name",
         [&](const QString&, const QByteArray&) {
             clerk.erp().SetPersonal(clerk.id, u"GroupFields"_s, QString(201, u'名'), u"x"_s);
         },
         u"设置名称太长（201个字符），最多 200 个字符"_s, false},
        {"a print template",
         [&](const QString&, const QByteArray& b) {
             // The refusal repeats the file name, so the name here and in the expected text must
             // agree.
             zhang.erp().SetPrintStyle(zhang.id, u"大.xlt"_s, PackVariant(b));
         },
         u"样式文件太大：大.xlt，最多 1 MB"_s, true},
        {"a CRM file",
         [&](const QString&, const QByteArray& b) {
             // The refused and the accepted file go to the same record and field.
             li.crm.SetBlob(li.id, u"维修登记"_s, u"照片"_s, u"{2D4E6F80-0000-4000-8000-000000000002}"_s,
                            PackVariant(b));
         },
         u"文件太大，最多 1 MB"_s, true},
        {"a message's attachment",
         [&](const QString&, const QByteArray& b) {
             clerk.crm.NewMessage(clerk.id, dc::ShopAssistant, u"附件"_s, {}, {}, {}, u"a.xlsx"_s,
                                  QVariant(server::PackBytes(b)));
         },
         u"附件太大，最多 1 MB"_s, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.bytes) {
            // One byte past the bound is refused, then exactly 1 MB is taken, which pins the
            // comparison to "greater than".
            EXPECT_EQ(faultText([&] { k.write(QString(), officeFile(MB + 1)); }), k.refusal);
            EXPECT_EQ(faultText([&] { k.write(QString(), officeFile(MB)); }), u"<no fault>"_s);
        } else {
            // Only the refusal is tried here, as the kind and name cases have no accepted form;
            // the page setting at its bound follows after the loop.
            EXPECT_EQ(faultText([&] { k.write(past, {}); }), k.refusal);
        }
    }
    EXPECT_EQ(faultText([&] { clerk.erp().SetPersonal(clerk.id, u"GroupFields"_s, u"商品"_s, within); }),
              u"<no fault>"_s);
    // Reads the value back whole, so a setting silently cut to fit would show.
    EXPECT_EQ(clerk.erp().GetPersonal(clerk.id, u"GroupFields"_s, u"商品"_s), within);
    // Nothing of a refused write was kept.
    EXPECT_EQ(server->db().scalar(u"SELECT COUNT(*) FROM Personal"_s).toInt(), 1);
    // The one row comes from the template of exactly 1 MB.
    EXPECT_EQ(server->db().scalar(u"SELECT COUNT(*) FROM PrintStyle WHERE FileName = '大.xlt'"_s).toInt(), 1);
}

// Fills each store to its limit and checks that the next write is refused. The cases run in order
// on one server and build on each other: the company's attachments count those the user sent
// before, and the receiver's box counts earlier messages. Moving, adding or dropping a case can
// change how many writes fit in a later one.
TEST(StoreBounds, AUserOrCompanyKeepsABoundedAmountOfEachStore) {
    auto options = smallStores();
    // Lowered from 4 MB so the demo company's 0.6 MB record leaves room for about 0.4 MB more.
    options.limits.stores.crmFileBytesPerCompany = MB;
    test::DemoServer server(options);
    server::ServerDb& db = server->db();
    User admin(*server, dc::Admin, test::AdminPassword);
    admin.erp().SetEmployee(admin.id, dc::WalkNodeId, Clerk, u"销售部"_s, QString(), QString(), false, false);
    admin.sys().ResetPassword(admin.id, Clerk, ClerkPassword);
    User clerk(*server, Clerk, ClerkPassword), li(*server, dc::ShopAssistant, test::ShopPassword),
        zhang(*server, dc::Assistant, test::AssistantPassword),
        zhao(*server, dc::SegAssistant, test::SegPassword);
    // A company of its own for the stores a company designs: none of them yet.
    const QString code =
        admin.sys().RegisterCompany(u"广东"_s, u"深圳"_s, u"新星通讯"_s, u"王总"_s, u"管理部"_s,
                                    u"wang-pw-1"_s, u"13900000009"_s, QString(), QString());
    User wang(*server, u"王总"_s, u"wang-pw-1"_s, code);
    // Another company's file of 0.6 MB, and one of the demo company's records holding as much.
    const QByteArray part(MB * 6 / 10, 'p');
    // Written straight to the table, so the service's limits play no part in the setup.
    db.exec(
        u"INSERT INTO CrmBlob (CompanyCode, TableName, FieldName, RecordId, Content) VALUES (?, 'T1', 'F010', ?, ?)"_s,
        {dc::CompanyCode, newId(), part});
    db.exec(
        u"INSERT INTO CrmBlob (CompanyCode, TableName, FieldName, RecordId, Content) VALUES (?, 'T1', 'F010', ?, ?)"_s,
        {code, newId(), part});
    const QString member =
        db.scalar(u"SELECT MemberId FROM Member WHERE CompanyCode = ? LIMIT 1"_s, {dc::CompanyCode})
            .toString();
    // Two templates of 0.9 MB make 1.8 MB, inside both the count of 2 and the 2 MB; a third would
    // pass both.
    const QByteArray nearMB = officeFile(MB * 9 / 10), sixTenths = officeFile(MB * 6 / 10);
    const QDateTime tomorrow = QDateTime::currentDateTime().addDays(1);

    // The head office has numbered all but one of today's attendance requests.
    const QString rootCode =
        db.scalar(u"SELECT AddressBookCode FROM AddressBook WHERE CompanyCode = ? AND AddressBookId = ?"_s,
                  {dc::CompanyCode, dc::RootNodeId})
            .toString();
    // The last number used is 9998, so one request gets 9999 and the next has none left. The
    // prefix is made of the head office's code, cut to 8 characters, and today's date, so it
    // covers that shop and day only; the clerk's requests go to another shop and do not use up the
    // last number.
    db.exec(
        u"INSERT INTO BillSerial (CompanyCode, Prefix, LastNo) VALUES (?, ?, 9998)"_s,
        {dc::CompanyCode, u"KQSQ%1-%2-"_s.arg(rootCode.left(8), QDate::currentDate().toString(u"yyMMdd"_s))});
    // Each store: what one more write adds, how many such writes fit, and the refusal past them.
    struct Case {
        const char* what;
        // Gets the number of the write, from 0, so that it can make its key, name or size differ.
        std::function<void(int i)> add;
        // Writes 0 to fit - 1 must succeed; the write numbered fit must be refused.
        int fit;
        QString refusal;
    } cases[] = {
        {"a user's page settings",
         [&](int i) { clerk.erp().SetPersonal(clerk.id, u"GroupFields"_s, u"页%1"_s.arg(i), u"x"_s); }, 3,
         u"个人设置太多，每个用户最多保存 3 项、250 个字符"_s},
        {"their characters",
         [&](int i) { li.erp().SetPersonal(li.id, u"FieldsOrder"_s, u"页%1"_s.arg(i), QString(100, u'列')); },
         2, u"个人设置太多，每个用户最多保存 3 项、250 个字符"_s},
        {"a company's print templates",
         [&](int i) { zhang.erp().SetPrintStyle(zhang.id, u"样式%1.xlt"_s.arg(i), PackVariant(nearMB)); }, 2,
         u"打印样式太多，每个企业最多保存 2 个、2 MB"_s},
        {"a company's CRM files (another company's not counted, nor the file replaced)",
         [&](int i) {
             // The same record is replaced by 0.2, 0.3 and 0.4 MB. Beside the stored 629145 bytes
             // the last makes 1048575, one byte under 1 MB; 0.5 MB then passes it. Were the
             // replaced file counted too, the second write would already fail with 0.6 + 0.2 +
             // 0.3.
             li.crm.SetBlob(li.id, u"维修登记"_s, u"照片"_s, u"{2D4E6F80-0000-4000-8000-000000000002}"_s,
                            PackVariant(QByteArray(MB * (2 + i) / 10, 'f')));
         },
         3, u"文件太多，每个企业最多保存 1 MB"_s},
        {"a user's attachments",
         [&](int) {
             li.crm.NewMessage(li.id, dc::SegAssistant, u"附件"_s, {}, {}, {}, u"a.xlsx"_s,
                               QVariant(server::PackBytes(sixTenths)));
         },
         3, u"你的附件太多，最多保存 2 MB，请先删除一些消息"_s},
        {"a company's attachments",
         [&](int) {
             // The three attachments sent in the case before count here: with two more, five of
             // 629145 bytes make 3145725, three bytes under 3 MB. The admin's own total stays far
             // below 2 MB, so the refusal is the company's.
             admin.crm.NewMessage(admin.id, dc::Assistant, u"附件"_s, {}, {}, {}, u"a.xlsx"_s,
                                  QVariant(server::PackBytes(sixTenths)));
         },
         2, u"附件太多，每个企业最多保存 3 MB"_s},
        // The clerk writes to two, whose boxes fill more slowly than his own.
        {"a user's messages",
         [&](int i) {
             // Even numbers go to the admin, odd ones to the other. The admin then holds 2
             // messages he sent and 4 from the clerk, which leaves room for exactly the 2 of the
             // next case before his box reaches 8.
             clerk.crm.NewMessage(clerk.id, i % 2 ? dc::Assistant : dc::Admin, u"第%1条"_s.arg(i), {}, {}, {},
                                  {}, QVariant());
         },
         8, u"你的消息太多，最多保存 8 条，请先删除一些消息"_s},
        {"the receiver's box",
         [&](int) { li.crm.NewMessage(li.id, dc::Admin, u"还有"_s, {}, {}, {}, {}, QVariant()); }, 2,
         u"admin的消息太多，不能再接收消息"_s},
        {"a member's chat", [&](int i) { li.crm.NewO2OChat(li.id, member, u"您好%1"_s.arg(i)); }, 3,
         u"与该会员的消息太多，最多保存 3 条，请先清除消息"_s},
        {"a user's alerts",
         [&](int i) {
             clerk.sys().SetAlert(clerk.id, newId(), QString(), Clerk, u"提醒%1"_s.arg(i), u"无"_s, tomorrow,
                                  QString(), QString());
         },
         2, u"事件提醒太多，每个用户最多 2 条"_s},
        {"a user's feedback of a day",
         [&](int i) { clerk.sys().AddFeedBack(clerk.id, u"建议%1"_s.arg(i), u"5.7"_s, u"WINDOWS"_s); }, 2,
         u"意见反馈太多，每个用户每天最多 2 条"_s},
        {"a user's unpaid orders",
         [&](int) {
             QString serial, url;
             clerk.sys().NewPaySms(clerk.id, 0, 1000, QString(), serial, url);
         },
         2, u"未支付的订单太多，最多 2 个，请先支付或者稍后再试"_s},
        {"a company's CRM modules", [&](int i) { wang.crm.NewModule(wang.id, u"T"_s, u"模块%1"_s.arg(i)); },
         2, u"模板太多，每个企业最多 2 个"_s},
        {"a company's flows", [&](int i) { wang.crm.NewFlow(wang.id, u"流程%1"_s.arg(i)); }, 2,
         u"审批流程太多，每个企业最多 2 个"_s},
        {"an online shop's bulletins",
         [&](int i) {
             // The list is fetched anew for every write, and only the appended row is sent back as
             // a change.
             auto list = test::openPacket(wang.erp().GetO2OBulletin(wang.id, QString()));
             list->Append();
             list->FieldByName(u"Id"_s)->setAsString(newId());
             list->FieldByName(u"Note"_s)->setAsString(u"公告%1"_s.arg(i));
             list->Post();
             wang.erp().SetO2OBulletin(wang.id, PackVariant(list->Delta()));
         },
         2, u"公告太多，最多保存 2 条，请先删除一些公告"_s},
        {"a user's attendance requests waiting for approval (a change set of many at once)",
         [&](int i) { clerk.erp().SetWorkException(clerk.id, workRequests(i == 0 ? 2 : 1, dc::WalkNodeId)); },
         1, u"未审核的考勤申请太多，每个员工最多 2 张"_s},
        {"a shop's numbers of a kind of bill in a day",
         [&](int) { zhang.erp().SetWorkException(zhang.id, workRequests(1, dc::RootNodeId)); }, 1,
         u"今天的单据太多，每个门店每天每种单据最多 9999 张"_s},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // An ASSERT, which ends the whole test: if a write that should fit is refused, the later
        // cases no longer start from the amounts they count on.
        for (int i = 0; i < k.fit; ++i)
            ASSERT_EQ(faultText([&] { k.add(i); }), u"<no fault>"_s) << i;
        EXPECT_EQ(faultText([&] { k.add(k.fit); }), k.refusal);
    }
    // Both rows come from the first change set, which filled the limit in one call; the single
    // request after it left nothing.
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM WorkException WHERE CompanyCode = ? AND EmployeeName = ?"_s,
                        {dc::CompanyCode, Clerk})
                  .toInt(),
              2);
    // What was refused was not kept; what a user takes away makes room again.
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM O2OBulletin WHERE CompanyCode = ?"_s, {code}).toInt(), 2);
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM Alert WHERE AppendUser = ?"_s, {Clerk}).toInt(), 2);
    // Saving an empty text removes the setting, so the clerk drops from three keys to two and a
    // new one fits.
    clerk.erp().SetPersonal(clerk.id, u"GroupFields"_s, u"页0"_s, QString());
    EXPECT_EQ(faultText([&] { clerk.erp().SetPersonal(clerk.id, u"GroupFields"_s, u"页9"_s, u"x"_s); }),
              u"<no fault>"_s);
    // The clerk has only sent messages, so his oldest is one of those he sent, and it is deleted
    // from the sent box.
    const int mine = db.scalar(u"SELECT MIN(Id) FROM Message WHERE OwnerName = ?"_s, {Clerk}).toInt();
    clerk.crm.DeleteMessage(clerk.id, u"发送"_s, mine);
    EXPECT_EQ(faultText([&] {
                  // Goes to the shop assistant, whose box holds 5 messages; the admin's is full at
                  // 8 and would refuse it for another reason.
                  clerk.crm.NewMessage(clerk.id, dc::ShopAssistant, u"再来"_s, {}, {}, {}, {}, QVariant());
              }),
              u"<no fault>"_s);
}

// Fills the log so that its highest Id is EventLogKept + 999. The number of rows added allows for
// those already there: with a highest Id of 40, EventLogKept + 959 are added. The sign-in then
// writes the line that makes the log trim itself.
TEST(StoreBounds, TheEventLogKeepsItsNewestLines) {
    test::DemoServer server;
    server::ServerDb& db = server->db();
    // Lines up to one short of a thousand past what a log keeps; the next line makes the log drop
    // its oldest.
    db.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO EventLog (CompanyCode, EmployeeName, EventType, Operation, AppendTime) "
            "SELECT ?, 'admin', '账号', '旧的', '2020-01-01 00:00:00.000' FROM n"_s,
            {server::accounts::EventLogKept + 999 -
                 db.scalar(u"SELECT COALESCE(MAX(Id), 0) FROM EventLog"_s).toInt(),
             dc::CompanyCode});
    // Signs in only after the log is filled, as the sign-in's own line has to be the one that
    // triggers the trimming.
    test::ServerClient c(*server);
    c.login(dc::Admin, test::AdminPassword);
    // The sign-in's line reaches the log from the sessions' store a moment later; move it now.
    server->moveSessionEvents();
    // An exact count: the trimming goes down to the kept number at once, not merely by one line
    // for the one added.
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM EventLog WHERE CompanyCode = ?"_s, {dc::CompanyCode}).toInt(),
              server::accounts::EventLogKept);
    // The newest line is still there, so the lines dropped were taken from the old end.
    EXPECT_EQ(db.scalar(u"SELECT Operation FROM EventLog ORDER BY Id DESC LIMIT 1"_s).toString(),
              u"登录系统"_s);
}
