/*
 * Runs the push channel against the real hub on a loopback HTTP server inside the same process. A
 * channel registers with the hub and then keeps a poll waiting there; a message pushed to the hub
 * answers that poll, and the channel's own thread hands it to a handler on the main thread. Tests
 * therefore have to run the event loop while they wait, and often wait first until the hub reports
 * a held poll, so that they know which state they act on. Settings parsing and message parsing are
 * tested without a server.
 */
#include "platform/push/PushChannel.h"
#include "tests/platform/net/LoopbackServer.h"

// The hub is compiled into this test as well, so the channel is tested against the real server
// side without linking the whole stand-in server.
#include "server/PushHub.cpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using kvo::test::TLoopbackServer;

namespace {

// Runs the event loop until the condition holds; the limit only guards against a hang.
template <class F> bool WaitUntil(F condition) {
    QDeadlineTimer limit(30000);
    // The condition is tested before the limit, so one that already holds succeeds at once.
    while (!condition()) {
        if (limit.hasExpired()) return false;
        // Must process events rather than just sleep: handlers run on this thread, and a blocked
        // loop would keep the awaited message from arriving.
        QTest::qWait(2);
    }
    return true;
}

// Builds the text a sender would push, with the id as a JSON number; ids given as strings have
// cases of their own in the parsing test.
QString Msg(const char* sender, const char* text, int id) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{u"SenderName"_s, QString::fromUtf8(sender)},
                                                       {u"Message"_s, QString::fromUtf8(text)},
                                                       {u"Id"_s, id}})
                                 .toJson(QJsonDocument::Compact));
}

TEST(PushChannelSettings, ChannelPortIsTheServicePortWithNineLast) {
    // The last decimal digit is replaced, not added to: 10021 gives 10029, 10009 stays as it is,
    // and 8 becomes 9.
    const std::pair<int, int> ports[] = {{10001, 10009}, {10021, 10029}, {10009, 10009}, {80, 89}, {8, 9}};
    for (auto [service, channel] : ports)
        EXPECT_EQ(TPushChannelSettings::ChannelPortFor(service), channel) << service;
    const auto s = TPushChannelSettings::ForServer(u"kvo.example:10021"_s, u"C01"_s, u"张三"_s, u"L-1"_s);
    EXPECT_EQ(s.Host, u"kvo.example"_s);
    EXPECT_EQ(s.Port, 10029);
    // In turn: no port, an empty port, a port that is no number, an empty host, and a port above
    // 65535.
    for (const char* bad : {"kvo.example", "kvo.example:", "kvo.example:abc", ":10001", "h:99999"})
        EXPECT_THROW(TPushChannelSettings::ForServer(QString::fromUtf8(bad), {}, {}, {}), EKvoError) << bad;
}

TEST(PushMessage, ReadsTheThreeMembers) {
    // An id may be a whole number or a string holding one, with blanks around it allowed; trailing
    // letters and fractions are refused. The large values sit near the 64-bit limit:
    // 9223372036854775808 is 2^63, one more than the type holds, and 9.3e18 lies just above that.
    struct {
        const char* json;
        bool ok;
        qint64 id;
    } cases[] = {
        {R"({"SenderName":"李四","Message":"你好","Id":42})", true, 42},
        {R"({"SenderName":"13800000000","Message":"x","Id":"1234567890123"})", true, 1234567890123},
        {R"({"SenderName":"a","Message":"x","Id":" 7 "})", true, 7},
        {R"({"SenderName":"a","Message":"x","Id":"7a"})", false, 0},
        {R"({"SenderName":"a","Message":"x","Id":1.5})", false, 0},
        // Numbers no 64-bit integer holds are refused, not converted.
        {R"({"SenderName":"a","Message":"x","Id":1e300})", false, 0},
        {R"({"SenderName":"a","Message":"x","Id":-1e300})", false, 0},
        {R"({"SenderName":"a","Message":"x","Id":9.3e18})", false, 0},
        {R"({"SenderName":"a","Message":"x","Id":-9.3e18})", false, 0},
        {R"({"SenderName":"a","Message":"x","Id":9223372036854775808})", false, 0},
        {R"({"SenderName":"a","Message":"x","Id":-9007199254740992})", true, -9007199254740992},
        {R"({"Message":"x","Id":1})", false, 0},
        {R"([1,2])", false, 0},
        {R"("text")", false, 0},
    };
    for (const auto& c : cases) {
        // Wrapped in an array because a JSON document needs an array or object at its root, and
        // one case is a bare string.
        const QJsonValue v = QJsonDocument::fromJson(QByteArray("[") + c.json + "]").array().at(0);
        TPushMessage m;
        EXPECT_EQ(ParsePushMessage(v, &m), c.ok) << c.json;
        // The id is compared only after success; what a refused message leaves in m is not part of
        // the check.
        if (c.ok) {
            EXPECT_EQ(m.Id, c.id) << c.json;
        }
    }
    // Not a number at all (JSON text cannot carry these; a value built in code can).
    for (const double bad : {qQNaN(), qInf(), -qInf()}) {
        TPushMessage m;
        EXPECT_FALSE(ParsePushMessage(QJsonObject{{u"SenderName"_s, u"a"_s}, {u"Id"_s, bad}}, &m)) << bad;
    }
}

// Gives each test a fresh hub and server, and settings that the hub's login check accepts.
class PushChannelTest : public ::testing::Test {
protected:
    void SetUp() override { StartHub(std::chrono::seconds(20)); }

    // Separate from SetUp so that a test can start again with another poll timeout. The old hub is
    // replaced while the old server object still exists, so a test must shut both down before
    // calling this.
    void StartHub(std::chrono::milliseconds pollTimeout) {
        m_hub = std::make_unique<TPushHub>(
            [](const QString& company, const QString& user, const QString& loginId) {
                // Stands in for the login service: C01 and 张三 are accepted with login-C01-张三 and
                // nothing else. Settings builds its id by the same rule, so the two must change
                // together.
                return loginId == u"login-"_s + company + u'-' + user;
            },
            pollTimeout);
        m_server = std::make_unique<TLoopbackServer>();
        // The hub's routes are in place before the server starts to answer.
        m_hub->Register(m_server->Http());
        m_server->Start();
    }

    void TearDown() override {
        // A held poll is a request still running in the server, so the hub is shut down before the
        // server is stopped. Both calls must bear being repeated, since one test has already made
        // them when this runs.
        m_hub->Shutdown();
        m_server->Stop();
    }

    TPushChannelSettings Settings(const QString& company, const QString& user) const {
        TPushChannelSettings s;
        s.Host = u"127.0.0.1"_s;
        // Read from the running server, so settings made before a restart with StartHub may name
        // the wrong port.
        s.Port = m_server->Port();
        s.CompanyCode = company;
        s.UserName = user;
        s.LoginId = u"login-"_s + company + u'-' + user;
        return s;
    }

    // Declared before the server and thus destroyed after it: the server's routes lead into the
    // hub.
    std::unique_ptr<TPushHub> m_hub;
    std::unique_ptr<TLoopbackServer> m_server;
};

TEST_F(PushChannelTest, PushedMessageReachesTheMainThreadWhileTheChannelWaits) {
    TPushChannel channel;
    std::vector<TPushMessage> got;
    bool onMainThread = true;
    // Starts at a value the hub cannot report, so the later check for 0 also proves that the
    // handler ran.
    int pollsDuringHandler = -1;
    QObject::connect(&channel, &TPushChannel::MessageReceived, [&](const TPushMessage& m) {
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        // The channel's thread is still in the hand-over, so it cannot be polling again yet.
        pollsDuringHandler = m_hub->WaitingPolls();
        got.push_back(m);
    });
    // Register finishes the registration before it returns: the state can be checked on the next
    // line without waiting.
    channel.Register(Settings(u"C01"_s, u"张三"_s));
    EXPECT_EQ(channel.State(), TPushChannel::TState::Started);
    // Makes sure the message meets a waiting poll instead of being queued for the next one.
    ASSERT_TRUE(WaitUntil([&] { return m_hub->WaitingPolls() == 1; }));

    // Push returns how many channels took the message: 1 here, and 0 where nobody is registered
    // under that name.
    EXPECT_EQ(m_hub->Push(u"C01"_s, u"张三"_s, Msg("李四", "下午开会", 1234)), 1);
    ASSERT_TRUE(WaitUntil([&] { return got.size() == 1; }));
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(pollsDuringHandler, 0);
    EXPECT_EQ(got[0].SenderName, u"李四"_s);
    EXPECT_EQ(got[0].Message, u"下午开会"_s);
    EXPECT_EQ(got[0].Id, 1234);
    // Polling goes on after the hand-over.
    EXPECT_TRUE(WaitUntil([&] { return m_hub->WaitingPolls() == 1; }));
    EXPECT_EQ(channel.State(), TPushChannel::TState::Started);
}

TEST_F(PushChannelTest, MessagesThatAreNotWellFormedObjectsAreAcknowledgedAndSkipped) {
    TPushChannel channel;
    std::vector<qint64> ids;
    QObject::connect(&channel, &TPushChannel::MessageReceived,
                     [&](const TPushMessage& m) { ids.push_back(m.Id); });
    channel.Register(Settings(u"C01"_s, u"zhang"_s));
    // The user registered as zhang and is addressed as ZHANG: names match regardless of case.
    // Three unusable messages go first and a good one last, so the arrival of 7 shows that the bad
    // ones neither stopped the channel nor blocked the queue.
    for (const QString& m : {u"[1,2]"_s, u"\"text\""_s, u"{\"Id\":\"x\"}"_s, Msg("a", "b", 7)})
        EXPECT_EQ(m_hub->Push(u"C01"_s, u"ZHANG"_s, m), 1) << m.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !ids.empty(); }));
    EXPECT_EQ(ids, std::vector<qint64>{7});
    EXPECT_EQ(channel.State(), TPushChannel::TState::Started);
}

// The same user name in two companies and two users in one company must stay apart, so both parts
// of the address have to count.
TEST_F(PushChannelTest, TwoUsersGetOnlyTheirOwnMessages) {
    TPushChannel a, b, other;
    std::vector<QString> gotA, gotB, gotOther;
    QObject::connect(&a, &TPushChannel::MessageReceived,
                     [&](const TPushMessage& m) { gotA.push_back(m.Message); });
    QObject::connect(&b, &TPushChannel::MessageReceived,
                     [&](const TPushMessage& m) { gotB.push_back(m.Message); });
    QObject::connect(&other, &TPushChannel::MessageReceived,
                     [&](const TPushMessage& m) { gotOther.push_back(m.Message); });
    a.Register(Settings(u"C01"_s, u"张三"_s));
    b.Register(Settings(u"C01"_s, u"李四"_s));
    other.Register(Settings(u"C02"_s, u"张三"_s));

    EXPECT_EQ(m_hub->Push(u"C01"_s, u"张三"_s, Msg("x", "a1", 1)), 1);
    EXPECT_EQ(m_hub->Push(u"C01"_s, u"李四"_s, Msg("x", "b1", 2)), 1);
    EXPECT_EQ(m_hub->Push(u"C01"_s, u"张三"_s, Msg("x", "a2", 3)), 1);
    EXPECT_EQ(m_hub->Push(u"C02"_s, u"张三"_s, Msg("x", "o1", 4)), 1);
    // Nobody is registered as 王五, so the message is taken by no channel and must not turn up with
    // anyone else.
    EXPECT_EQ(m_hub->Push(u"C01"_s, u"王五"_s, Msg("x", "nobody", 5)), 0);
    ASSERT_TRUE(WaitUntil([&] { return gotA.size() == 2 && gotB.size() == 1 && gotOther.size() == 1; }));
    // Two messages to one user arrive in the order they were pushed.
    EXPECT_EQ(gotA, (std::vector<QString>{u"a1"_s, u"a2"_s}));
    EXPECT_EQ(gotB, std::vector<QString>{u"b1"_s});
    EXPECT_EQ(gotOther, std::vector<QString>{u"o1"_s});
}

TEST_F(PushChannelTest, RegistrationFailsClearly) {
    struct Case {
        const char* name;
        TPushChannelSettings settings;
        QString text;
    };
    // The first case reaches the hub and is turned away there; the second differs only in its port
    // and finds no server at all.
    TPushChannelSettings wrongLogin = Settings(u"C01"_s, u"张三"_s);
    wrongLogin.LoginId = u"stolen"_s;
    TPushChannelSettings gone = Settings(u"C01"_s, u"张三"_s);
    gone.Port = kvo::test::ClosedLoopbackPort();
    const Case cases[] = {
        {"wrong login id", wrongLogin, u"拒绝登录"_s},
        {"server gone", gone, u"无法连接到消息推送服务"_s},
    };
    for (const Case& c : cases) {
        TPushChannel channel;
        try {
            channel.Register(c.settings);
            // Records the failure without leaving the test, so the state checks and the remaining
            // case still run.
            ADD_FAILURE() << c.name << ": registered";
        } catch (const EPushError& e) {
            EXPECT_TRUE(e.message().contains(c.text)) << c.name << ": " << e.what();
        }
        // The error is thrown and also kept: after the exception the channel itself still tells
        // that it failed and why.
        EXPECT_EQ(channel.State(), TPushChannel::TState::Failed) << c.name;
        EXPECT_FALSE(channel.LastError().isEmpty()) << c.name;
    }
    // A refused registration must leave no channel behind on the hub that would go on collecting
    // messages.
    EXPECT_EQ(m_hub->Push(u"C01"_s, u"张三"_s, Msg("x", "y", 1)), 0);
}

// The hub answers this poll only after minutes; Stop must not wait for that answer.
TEST_F(PushChannelTest, StopWhilePollingReturnsWithoutWaitingForTheServer) {
    m_hub->Shutdown();
    m_server->Stop();
    // With SetUp's 20 seconds a Stop that waited for the answer would still return in the end. Ten
    // minutes rule out that the poll ran into its timeout.
    StartHub(std::chrono::minutes(10));
    auto channel = std::make_unique<TPushChannel>();
    channel->Register(Settings(u"C01"_s, u"张三"_s));
    // Stop has to be called while a poll is really held; without this wait it could come before
    // the first one.
    ASSERT_TRUE(WaitUntil([&] { return m_hub->WaitingPolls() == 1; }));
    channel->Stop();
    EXPECT_EQ(channel->State(), TPushChannel::TState::Stopped);
    EXPECT_EQ(m_hub->WaitingPolls(), 1); // still waiting: the client did not wait for it

    // Unregistering with the server gone returns too, and so does destruction.
    channel->Register(Settings(u"C01"_s, u"张三"_s));
    m_hub->Shutdown();
    m_server->Stop();
    // The server can no longer be told, yet the channel must still end up Stopped and not Failed.
    channel->Unregister();
    EXPECT_EQ(channel->State(), TPushChannel::TState::Stopped);
    channel.reset();
}

// Stopping from inside the handler (the UI thread) while the channel's thread waits for it.
TEST_F(PushChannelTest, StopFromTheHandlerDoesNotDeadlock) {
    TPushChannel channel;
    int handled = 0;
    QObject::connect(&channel, &TPushChannel::MessageReceived, [&](const TPushMessage&) {
        ++handled;
        // This runs on the main thread while the channel's thread waits for the handler to return.
        // If Stop simply waited for that thread to end, each would wait for the other for ever.
        channel.Stop();
    });
    channel.Register(Settings(u"C01"_s, u"张三"_s));
    m_hub->Push(u"C01"_s, u"张三"_s, Msg("x", "y", 1));
    ASSERT_TRUE(WaitUntil([&] { return handled == 1; }));
    EXPECT_EQ(channel.State(), TPushChannel::TState::Stopped);
}

TEST_F(PushChannelTest, UnregisterClosesTheChannelOnTheServer) {
    TPushChannel channel;
    channel.Register(Settings(u"C01"_s, u"张三"_s));
    // No event loop runs between this push and Unregister, so the message is still undelivered
    // when the channel closes; it must not hold up the closing.
    EXPECT_EQ(m_hub->Push(u"C01"_s, u"张三"_s, Msg("x", "queued", 1)), 1);
    channel.Unregister();
    EXPECT_EQ(channel.State(), TPushChannel::TState::Stopped);
    // The 0 shows that the hub has dropped the channel, where Stopped alone describes just the
    // client's side.
    EXPECT_EQ(m_hub->Push(u"C01"_s, u"张三"_s, Msg("x", "y", 2)), 0);
}

// A channel the server closes reports Failed; registering again (the heartbeat's repair) works.
TEST_F(PushChannelTest, AClosedChannelFailsAndCanBeRegisteredAgain) {
    TPushChannel channel;
    QString failure;
    std::vector<QString> got;
    QObject::connect(&channel, &TPushChannel::ChannelFailed, [&](const QString& e) { failure = e; });
    QObject::connect(&channel, &TPushChannel::MessageReceived,
                     [&](const TPushMessage& m) { got.push_back(m.Message); });
    // Kept in a variable because the same settings, login id included, serve for the second
    // registration.
    const TPushChannelSettings s = Settings(u"C01"_s, u"张三"_s);
    channel.Register(s);
    ASSERT_TRUE(WaitUntil([&] { return m_hub->WaitingPolls() == 1; }));

    // Someone else cannot close it; its owner (here: a plain HTTP call) can.
    httplib::Client http("127.0.0.1", m_server->Port());
    // The user name for basic authentication is company, dot, user. 李四 logs in correctly here, so
    // the refusal below is about ownership and not about a bad login.
    http.set_basic_auth("C01.李四", "login-C01-李四");
    auto refused = http.Get("/datasnap/rest/DSAdmin/CloseClientChannel/" + s.LoginId.toStdString() + "/1.1/");
    // The result is false only when no HTTP response came; a refusal is a normal response with
    // false in its body. The check also has to come before the body is read.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->body, R"({"result":[false]})");
    http.set_basic_auth("C01.张三", "login-C01-张三");
    auto closed = http.Get("/datasnap/rest/DSAdmin/CloseClientChannel/" + s.LoginId.toStdString() + "/1.1/");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->body, R"({"result":[true]})");

    // The failure is reported through the event loop some time after the hub has answered the
    // closing call.
    ASSERT_TRUE(WaitUntil([&] { return !failure.isEmpty(); }));
    EXPECT_EQ(channel.State(), TPushChannel::TState::Failed);
    EXPECT_TRUE(failure.contains(u"关闭"_s)) << failure.toStdString();

    // Registers the failed object again directly, with no Stop or Unregister in between. The
    // message that follows proves that it polls again and does not merely report Started.
    channel.Register(s);
    EXPECT_EQ(channel.State(), TPushChannel::TState::Started);
    m_hub->Push(u"C01"_s, u"张三"_s, Msg("x", "again", 3));
    ASSERT_TRUE(WaitUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0], u"again"_s);
}

} // namespace
