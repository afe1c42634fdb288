// The stand-in server's help documents, published update files and admin push route, over real
// SOAP and HTTP on 127.0.0.1.

#include "tests/server/DemoServerFixture.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoSystemWeb.h"
#include "platform/data/ClientDataSet.h"
#include "platform/net/UpdatePackage.h"
#include "platform/push/PushChannel.h"
#include "platform/web/MhtDocument.h"
#include "server/HelpDocs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace kvo;
namespace dc = kvo::server::DemoCompany;

namespace {

QStringList titles(const QVariant& packed) {
    TClientDataSet cds;
    cds.setData(UnpackVariant(packed).toByteArray());
    QStringList out;
    for (cds.First(); !cds.Eof(); cds.Next())
        out << cds.FieldByName(QStringLiteral("Category"))->AsString() + u'/' +
                   cds.FieldByName(QStringLiteral("Title"))->AsString();
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

} // namespace

TEST(HelpDocs, StartPageIsAnMhtWithPictureAndLinksToKnownDocuments) {
    test::DemoServer server;
    IKvoSystemWeb system(server->serverIp());
    const QVariant blob = system.GetHelpDocBlob(QStringLiteral("首页"));
    ASSERT_FALSE(blob.isNull());
    const TMhtDocument doc = TMhtDocument::Decode(UnpackVariant(blob).toByteArray());
    EXPECT_TRUE(doc.Html().contains(QStringLiteral("欢迎使用"))) << doc.Html().toStdString();
    ASSERT_EQ(doc.Resources().size(), 1);
    EXPECT_EQ(doc.Resources()[0].ContentType, u"image/png");
    EXPECT_FALSE(QImage::fromData(doc.Resources()[0].Data, "PNG").isNull());
    EXPECT_TRUE(doc.Html().contains(doc.ResourceUrl(0).toString())) << doc.Html().toStdString();

    QStringList linked;
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
    for (auto it = href.globalMatch(doc.Html()); it.hasNext();) {
        const QString title = HelpTitleOfLink(QUrl(it.next().captured(1)));
        if (!title.isEmpty()) linked << title;
    }
    ASSERT_EQ(linked.size(), 2) << doc.Html().toStdString();
    for (const QString& t : linked) {
        EXPECT_FALSE(system.GetHelpDocBlob(t).isNull()) << t.toStdString();
        EXPECT_TRUE(system.GetHelpDocAppendTime(t).isValid()) << t.toStdString();
    }
}

TEST(HelpDocs, ListTimeStampsUnknownTitlesAndDocumentsSetByTheServer) {
    test::DemoServer server;
    IKvoSystemWeb system(server->serverIp());
    const QStringList seeded = titles(system.GetHelpDoc(QStringLiteral("(Visible = 1)")));
    EXPECT_EQ(seeded.first(), u"首页/首页");
    QStringList categories;
    for (const QString& row : seeded)
        if (!row.startsWith(u"首页/") && !categories.contains(row.section(u'/', 0, 0)))
            categories << row.section(u'/', 0, 0);
    EXPECT_EQ(categories.size(), 2) << seeded.join(u',').toStdString();

    EXPECT_TRUE(system.GetHelpDocBlob(QStringLiteral("没有这个文档")).isNull());
    EXPECT_FALSE(system.GetHelpDocAppendTime(QStringLiteral("没有这个文档")).isValid());

    // Replacing keeps the place in the order; a hidden document is listed only without the filter.
    const QDateTime stamp(QDate(2024, 3, 5), QTime(8, 30, 15));
    server::SetHelpDoc(server->db(), QStringLiteral("入门"), QStringLiteral("登录与密码"),
                       server::BuildMht(QStringLiteral("<html><body>新版说明</body></html>")), true, stamp);
    server::SetHelpDoc(server->db(), QStringLiteral("其它"), QStringLiteral("内部资料"),
                       server::BuildMht(QStringLiteral("<html><body>x</body></html>")), false);
    EXPECT_EQ(system.GetHelpDocAppendTime(QStringLiteral("登录与密码")), stamp);
    EXPECT_TRUE(TMhtDocument::Decode(UnpackVariant(system.GetHelpDocBlob(QStringLiteral("登录与密码"))).toByteArray())
                    .Html()
                    .contains(QStringLiteral("新版说明")));
    EXPECT_EQ(titles(system.GetHelpDoc(QStringLiteral("(Visible = 1)"))), seeded);
    EXPECT_TRUE(titles(system.GetHelpDoc(QString())).contains(QStringLiteral("其它/内部资料")));
}

TEST(HelpDocs, SearchFindsVisibleDocumentsByEveryWordOfTitleOrText) {
    test::DemoServer server;
    server::SetHelpDoc(server->db(), QStringLiteral("其它"), QStringLiteral("隐藏的库存说明"),
                       server::BuildMht(QStringLiteral("<html><body>库存</body></html>")), false);
    IKvoSystemWeb system(server->serverIp());
    struct Case {
        const char* input;
        QStringList expected;
    } cases[] = {
        {"库存\r", {QStringLiteral("进销存/零售出库单"), QStringLiteral("进销存/采购入库单")}},
        {"库存 供货商\r", {QStringLiteral("进销存/采购入库单")}},
        // The start page links to it, so it is found too (the client leaves it out of the results).
        {"登录与密码\r", {QStringLiteral("首页/首页"), QStringLiteral("入门/登录与密码")}},
        {"没有的词\r", {}},
        {"  \r", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titles(system.SearchHelpDoc(QString::fromUtf8(c.input))), c.expected) << c.input;
}

TEST(UpdateFiles, PublishedArchivesArriveWithTheirDigestAndNothingOutsideIsServed) {
    const QString root = test::makeTempDir();
    const QString dir = root + QStringLiteral("/published");
    auto options = test::demoServerOptions();
    options.downloadDir = dir;
    test::DemoServer server(options);
    IKvoSystemWeb system(server->serverIp());

    server->setSetting(QStringLiteral("KvoMainExeVersion"), QStringLiteral("5.7.1.0"));
    server->setSetting(QStringLiteral("KvoUpdateExeVersion"), QStringLiteral("1.0.2.0"));
    server->setSetting(QStringLiteral("KvoMainExeUpdateInfo.5.7.1.0"), QStringLiteral("修正了若干问题"));
    EXPECT_EQ(system.GetKvoMainExeVersion(), u"5.7.1.0");
    EXPECT_EQ(system.GetKvoUpdateExeVersion(), u"1.0.2.0");
    EXPECT_EQ(system.GetKvoMainExeUpdateInfo(QStringLiteral("5.7.1.0")), u"修正了若干问题");

    const QByteArray notes = "release notes \x01\x02";
    server->publishDownload(QStringLiteral("更新说明.txt"), notes);
    writeFile(dir + QStringLiteral("/copied.bin"), "copied by hand"); // no digest file: computed
    const QString dest = test::makeTempDir();
    DownloadUpdatePackage(system.GetDownloadPath(), QStringLiteral("更新说明.txt"), dest);
    DownloadUpdatePackage(system.GetDownloadPath(), QStringLiteral("copied.bin"), dest);
    QFile got(dest + QStringLiteral("/更新说明.txt"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), notes);
    EXPECT_TRUE(QFile::exists(dest + QStringLiteral("/copied.bin")));

    // A digest that does not match keeps the file from being used.
    writeFile(dir + QStringLiteral("/bad.bin.sha256"),
              QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex() + "  bad.bin\n");
    writeFile(dir + QStringLiteral("/bad.bin"), "tampered");
    EXPECT_THROW(DownloadUpdatePackage(system.GetDownloadPath(), QStringLiteral("bad.bin"), dest), EKvoError);
    EXPECT_FALSE(QFile::exists(dest + QStringLiteral("/bad.bin")));

    writeFile(root + QStringLiteral("/secret.txt"), "secret");
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/secret.txt"), dir + QStringLiteral("/link.txt")));
    httplib::Client http("127.0.0.1", server->port());
    for (const char* path : {"/download/..%2Fsecret.txt", "/download/%2E%2E%2Fsecret.txt", "/download/../secret.txt",
                             "/download/link.txt", "/download/link.txt.sha256", "/download/.hidden",
                             "/download/", "/download/nothere.zip"}) {
        const auto res = http.Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_NE(res->status, 200) << path;
        EXPECT_EQ(res->body.find("secret"), std::string::npos) << path;
    }
    EXPECT_THROW(system.GetDownloadFileBlob(QStringLiteral("link.txt")), soap::ESoapFault);
}

TEST(AdminPush, DeliversToASignedInUsersChannelOnlyWithTheToken) {
    auto options = test::demoServerOptions();
    options.pushChannel = true;
    test::DemoServer server(options);
    IKvoSystemWeb system(server->serverIp());
    QString id;
    QDateTime at;
    system.Login(dc::CompanyCode, dc::ShopAssistant, test::ShopPassword, QStringLiteral("5.7.0.0"),
                 QStringLiteral("WINDOWS"), id, at);

    TPushChannel channel;
    QList<TPushMessage> messages;
    QObject::connect(&channel, &TPushChannel::MessageReceived, [&](const TPushMessage& m) { messages.append(m); });
    QSignalSpy received(&channel, &TPushChannel::MessageReceived);
    channel.Register(TPushChannelSettings::ForServer(server->serverIp(), dc::CompanyCode, dc::ShopAssistant, id));

    httplib::Client http("127.0.0.1", server->port());
    const std::string body = QJsonDocument(QJsonObject{{QStringLiteral("CompanyCode"), dc::CompanyCode},
                                                       {QStringLiteral("UserName"), dc::ShopAssistant},
                                                       {QStringLiteral("Message"), QStringLiteral("今晚盘点")}})
                                 .toJson()
                                 .toStdString();
    const std::string token = "Bearer " + server->adminToken().toStdString();
    for (const std::string& auth : {std::string(), std::string("Bearer wrong"), token + "x"}) {
        const auto res = http.Post("/admin/push", {{"Authorization", auth}}, body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401) << auth;
    }
    const auto unknown = http.Post(
        "/admin/push", {{"Authorization", token}},
        R"({"CompanyCode":"10000","UserName":"nobody","Message":"x"})", "application/json");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(received.count(), 0);

    const auto res = http.Post("/admin/push", {{"Authorization", token}}, body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    ASSERT_TRUE(!messages.isEmpty() || received.wait(20000));
    ASSERT_EQ(messages.size(), 1);
    const TPushMessage message = messages.first();
    EXPECT_EQ(message.SenderName, u"系统通知");
    EXPECT_EQ(message.Message, u"今晚盘点");
    EXPECT_GT(message.Id, 0);
    channel.Stop();
}

TEST(DmGlobalShops, NodeStateAnswersTheShopsState) {
    test::DemoServer server;
    TDmGlobal global;
    global.Hooks = {};
    ASSERT_TRUE(global.Connect(server->serverIp()));
    global.Login(dc::CompanyCode, dc::Admin, test::AdminPassword);
    EXPECT_EQ(global.NodeState(dc::WalkNodeId), u"启用");
    EXPECT_EQ(global.NodeState(dc::SegNodeId), u"禁用");
    EXPECT_THROW(global.NodeState(QStringLiteral("{00000000-0000-0000-0000-000000000000}")), EKvoError);
    EXPECT_THROW(global.NodeState(QStringLiteral("x') or (1 = 1")), EKvoError);
}
