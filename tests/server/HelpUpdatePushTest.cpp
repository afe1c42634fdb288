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
#include "tests/server/ServerClient.h"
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

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;

namespace {

// Gives one "Category/Title" string for each row, in the order the packet holds them, so comparing
// two results checks the order as well as the content. A packet without rows gives an empty list.
QStringList titles(const QVariant& packed) {
    TClientDataSet cds;
    cds.setData(UnpackVariant(packed).toByteArray());
    QStringList out;
    for (cds.First(); !cds.Eof(); cds.Next())
        out << cds.FieldByName(u"Category"_s)->AsString() + u'/' + cds.FieldByName(u"Title"_s)->AsString();
    return out;
}

// A failed ASSERT_TRUE leaves only this helper: the failure is recorded, but the calling test runs
// on. The file is closed when f goes out of scope, so its bytes are written out before the caller
// asks the server for it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

} // namespace

TEST(HelpDocs, StartPageIsAnMhtWithPictureAndLinksToKnownDocuments) {
    test::DemoServer server;
    IKvoSystemWeb system(server->serverIp());
    const QVariant blob = system.GetHelpDocBlob(u"首页"_s);
    ASSERT_FALSE(blob.isNull());
    const TMhtDocument doc = TMhtDocument::Decode(UnpackVariant(blob).toByteArray());
    EXPECT_TRUE(doc.Html().contains(u"欢迎使用"_s)) << doc.Html().toStdString();
    // An ASSERT rather than an EXPECT, because the next lines index the first resource.
    ASSERT_EQ(doc.Resources().size(), 1);
    EXPECT_EQ(doc.Resources()[0].ContentType, u"image/png");
    EXPECT_FALSE(QImage::fromData(doc.Resources()[0].Data, "PNG").isNull());
    // The page must refer to its picture by the very URL the decoded document gives that resource,
    // or the picture would be present but not shown.
    EXPECT_TRUE(doc.Html().contains(doc.ResourceUrl(0).toString())) << doc.Html().toStdString();

    QStringList linked;
    static const QRegularExpression href(u"href=\"([^\"]+)\""_s);
    for (auto it = href.globalMatch(doc.Html()); it.hasNext();) {
        // An empty title marks a link that does not lead to a help document; such links are
        // skipped, not counted as errors.
        const QString title = HelpTitleOfLink(QUrl(it.next().captured(1)));
        if (!title.isEmpty()) linked << title;
    }
    // The fixed count also keeps the loop below from passing without having checked a single link.
    ASSERT_EQ(linked.size(), 2) << doc.Html().toStdString();
    for (const QString& t : linked) {
        EXPECT_FALSE(system.GetHelpDocBlob(t).isNull()) << t.toStdString();
        EXPECT_TRUE(system.GetHelpDocAppendTime(t).isValid()) << t.toStdString();
    }
}

TEST(HelpDocs, ListTimeStampsUnknownTitlesAndDocumentsSetByTheServer) {
    test::DemoServer server;
    IKvoSystemWeb system(server->serverIp());
    const QStringList seeded = titles(system.GetHelpDoc(u"(Visible = 1)"_s));
    EXPECT_EQ(seeded.first(), u"首页/首页");
    QStringList categories;
    // Collects the distinct categories apart from the start page's. section(u'/', 0, 0) takes the
    // text before the first slash, so 进销存/零售出库单 counts as 进销存.
    for (const QString& row : seeded)
        if (!row.startsWith(u"首页/") && !categories.contains(row.section(u'/', 0, 0)))
            categories << row.section(u'/', 0, 0);
    EXPECT_EQ(categories.size(), 2) << seeded.join(u',').toStdString();

    EXPECT_TRUE(system.GetHelpDocBlob(u"没有这个文档"_s).isNull());
    EXPECT_FALSE(system.GetHelpDocAppendTime(u"没有这个文档"_s).isValid());

    // Replacing keeps the place in the order; a hidden document is listed only without the filter.
    const QDateTime stamp(QDate(2024, 3, 5), QTime(8, 30, 15));
    // The stamp is given explicitly, in whole seconds, so that the time read back can be compared
    // for equality.
    server::SetHelpDoc(server->db(), u"入门"_s, u"登录与密码"_s,
                       server::BuildMht(u"<html><body>新版说明</body></html>"_s), true, stamp);
    server::SetHelpDoc(server->db(), u"其它"_s, u"内部资料"_s,
                       server::BuildMht(u"<html><body>x</body></html>"_s), false);
    EXPECT_EQ(system.GetHelpDocAppendTime(u"登录与密码"_s), stamp);
    EXPECT_TRUE(TMhtDocument::Decode(UnpackVariant(system.GetHelpDocBlob(u"登录与密码"_s)).toByteArray())
                    .Html()
                    .contains(u"新版说明"_s));
    // Equality with the list taken before both changes shows three things at once: the replaced
    // document kept its place, it was not listed twice, and the hidden one is left out.
    EXPECT_EQ(titles(system.GetHelpDoc(u"(Visible = 1)"_s)), seeded);
    EXPECT_TRUE(titles(system.GetHelpDoc(QString())).contains(u"其它/内部资料"_s));
}

TEST(HelpDocs, SearchFindsVisibleDocumentsByEveryWordOfTitleOrText) {
    test::DemoServer server;
    // Holds 库存 in both its title and its text, so it would turn up in the first case below if the
    // search ignored visibility.
    server::SetHelpDoc(server->db(), u"其它"_s, u"隐藏的库存说明"_s,
                       server::BuildMht(u"<html><body>库存</body></html>"_s), false);
    IKvoSystemWeb system(server->serverIp());
    struct Case {
        const char* input;
        QStringList expected;
    } cases[] = {
        {"库存\r", {u"进销存/零售出库单"_s, u"进销存/采购入库单"_s}},
        {"库存 供货商\r", {u"进销存/采购入库单"_s}},
        // The start page links to it, so it is found too (the client leaves it out of the results).
        {"登录与密码\r", {u"首页/首页"_s, u"入门/登录与密码"_s}},
        {"没有的词\r", {}},
        {"  \r", {}},
    };
    // The expected lists fix the order of the hits too. Adding 供货商 to 库存 narrows two hits to one,
    // so words are combined with "and"; input of nothing but white space finds nothing rather than
    // everything.
    for (const Case& c : cases)
        EXPECT_EQ(titles(system.SearchHelpDoc(QString::fromUtf8(c.input))), c.expected) << c.input;
}

TEST(UpdateFiles, PublishedArchivesArriveWithTheirDigestAndNothingOutsideIsServed) {
    // The published folder lies one level below root, so a single ".." from it reaches the file
    // placed in root further down.
    const QString root = test::makeTempDir();
    const QString dir = root + u"/published"_s;
    auto options = test::demoServerOptions();
    options.downloadDir = dir;
    test::DemoServer server(options);
    IKvoSystemWeb system(server->serverIp());

    server->setSetting(u"KvoMainExeVersion"_s, u"5.7.1.0"_s);
    server->setSetting(u"KvoUpdateExeVersion"_s, u"1.0.2.0"_s);
    // The key ends in the version the notes belong to, the same text later passed to
    // GetKvoMainExeUpdateInfo.
    server->setSetting(u"KvoMainExeUpdateInfo.5.7.1.0"_s, u"修正了若干问题"_s);
    EXPECT_EQ(system.GetKvoMainExeVersion(), u"5.7.1.0");
    EXPECT_EQ(system.GetKvoUpdateExeVersion(), u"1.0.2.0");
    EXPECT_EQ(system.GetKvoMainExeUpdateInfo(u"5.7.1.0"_s), u"修正了若干问题");

    // The two control bytes would show up any treatment of the content as text on its way.
    const QByteArray notes = "release notes \x01\x02";
    server->publishDownload(u"更新说明.txt"_s, notes);
    writeFile(dir + u"/copied.bin"_s, "copied by hand"); // no digest file: computed
    const QString dest = test::makeTempDir();
    DownloadUpdatePackage(system.GetDownloadPath(), u"更新说明.txt"_s, dest);
    DownloadUpdatePackage(system.GetDownloadPath(), u"copied.bin"_s, dest);
    QFile got(dest + u"/更新说明.txt"_s);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), notes);
    EXPECT_TRUE(QFile::exists(dest + u"/copied.bin"_s));

    // A digest that does not match keeps the file from being used.
    writeFile(dir + u"/bad.bin.sha256"_s,
              QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex() + "  bad.bin\n");
    // The digest file written just before is that of "other". Without it the digest would be
    // computed from the file itself, as for copied.bin, and would match.
    writeFile(dir + u"/bad.bin"_s, "tampered");
    EXPECT_THROW(DownloadUpdatePackage(system.GetDownloadPath(), u"bad.bin"_s, dest), EKvoError);
    EXPECT_FALSE(QFile::exists(dest + u"/bad.bin"_s));

    writeFile(root + u"/secret.txt"_s, "secret");
    // The link's own name is harmless and lies inside the published folder; only where it points
    // gives it away, so checking the path's text for ".." would not be enough.
    ASSERT_TRUE(QFile::link(root + u"/secret.txt"_s, dir + u"/link.txt"_s));
    httplib::Client http("127.0.0.1", server->port());
    for (const char* path : {"/download/..%2Fsecret.txt", "/download/%2E%2E%2Fsecret.txt",
                             "/download/../secret.txt", "/download/link.txt", "/download/link.txt.sha256",
                             "/download/.hidden", "/download/", "/download/nothere.zip"}) {
        const auto res = http.Get(path);
        // Every path must get an answer, if only a refusal; a dropped connection fails the test.
        // The refusal's status is left open, but its body must not carry the file's content
        // either.
        ASSERT_TRUE(res) << path;
        EXPECT_NE(res->status, 200) << path;
        EXPECT_EQ(res->body.find("secret"), std::string::npos) << path;
    }
    // The SOAP way to the same folder must refuse the link as the HTTP route does.
    EXPECT_THROW(system.GetDownloadFileBlob(u"link.txt"_s), soap::ESoapFault);
}

TEST(AdminPush, DeliversToASignedInUsersChannelOnlyWithTheToken) {
    auto options = test::demoServerOptions();
    options.pushChannel = true;
    test::DemoServer server(options);
    IKvoSystemWeb system(server->serverIp());
    QString id;
    QDateTime at;
    system.Login(dc::CompanyCode, dc::ShopAssistant, test::ShopPassword, u"5.7.0.0"_s, u"WINDOWS"_s, id, at);

    TPushChannel channel;
    QList<TPushMessage> messages;
    // Connected before the spy: slots run in the order they were connected, so messages already
    // holds the new message when the spy's wait returns.
    QObject::connect(&channel, &TPushChannel::MessageReceived,
                     [&](const TPushMessage& m) { messages.append(m); });
    QSignalSpy received(&channel, &TPushChannel::MessageReceived);
    channel.Register(
        TPushChannelSettings::ForServer(server->serverIp(), dc::CompanyCode, dc::ShopAssistant, id));

    httplib::Client http("127.0.0.1", server->port());
    const std::string body = QJsonDocument(QJsonObject{{u"CompanyCode"_s, dc::CompanyCode},
                                                       {u"UserName"_s, dc::ShopAssistant},
                                                       {u"Message"_s, u"今晚盘点"_s}})
                                 .toJson()
                                 .toStdString();
    const std::string token = "Bearer " + server->adminToken().toStdString();
    // The last value is the right token with one character added, which a comparison of the
    // beginning alone would accept.
    for (const std::string& auth : {std::string(), std::string("Bearer wrong"), token + "x"}) {
        const auto res = http.Post("/admin/push", {{"Authorization", auth}}, body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401) << auth;
    }
    // The token is right here, so the 404 comes from the unknown user.
    const auto unknown =
        http.Post("/admin/push", {{"Authorization", token}},
                  R"({"CompanyCode":"10000","UserName":"nobody","Message":"x"})", "application/json");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(received.count(), 0);

    const auto res = http.Post("/admin/push", {{"Authorization", token}}, body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    // wait() notices only signals emitted after it starts, so a message that has already arrived
    // is looked for first; otherwise the test would sit out the 20 seconds and fail.
    ASSERT_TRUE(!messages.isEmpty() || received.wait(20000));
    // Exactly one: a late delivery from one of the refused requests, which carried the same body,
    // would make it more.
    ASSERT_EQ(messages.size(), 1);
    const TPushMessage message = messages.first();
    EXPECT_EQ(message.SenderName, u"系统通知");
    EXPECT_EQ(message.Message, u"今晚盘点");
    EXPECT_GT(message.Id, 0);
    // Stopped while messages still exists: the handler refers to that list, and locals are
    // destroyed in reverse order, the list before the channel.
    channel.Stop();
}

TEST(DmGlobalShops, NodeStateAnswersTheShopsState) {
    test::DemoServer server;
    TDmGlobal global;
    global.Hooks = {};
    ASSERT_TRUE(global.Connect(server->serverIp()));
    global.Login(dc::CompanyCode, dc::Admin, test::AdminPassword);
    // One enabled and one disabled shop, so a constant answer cannot pass.
    EXPECT_EQ(global.NodeState(dc::WalkNodeId), u"启用");
    EXPECT_EQ(global.NodeState(dc::SegNodeId), u"禁用");
    // A well-formed id that belongs to no shop is an error, not an empty state.
    EXPECT_THROW(global.NodeState(u"{00000000-0000-0000-0000-000000000000}"_s), EKvoError);
    // Pasted unescaped into a filter, the quote would end the value and the rest would become a
    // condition of its own. It must fail like an unknown id, not answer with some shop's state.
    EXPECT_THROW(global.NodeState(u"x') or (1 = 1"_s), EKvoError);
}
