#include "core/Heartbeat.h"
#include "core/DmGlobal.h"
#include "core/FormLogin.h"
#include "core/FormMain.h"
#include "core/FrameHelpDoc.h"
#include "core/FrameMessagesManager.h"
#include "core/KvoCommon.h"
#include "server/PushHub.h"
#include "tests/support/WorkspaceFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

using namespace kvo::test;
namespace demo = kvo::server::demo_company;

class Heartbeat : public TWorkspaceTest {
protected:
    void SetUp() override {
        TWorkspaceTest::SetUp();
        SavedHooks = TDmGlobal::DefaultHooks();
        THeartbeat::InstallHooks(TDmGlobal::DefaultHooks());
    }
    void TearDown() override {
        TDmGlobal::DefaultHooks() = SavedHooks;
        TWorkspaceTest::TearDown();
    }

    static THeartbeat& HeartbeatOf(TFormMain& main) { return THeartbeat::For(*main.DmGlobal()); }

    // Runs the event loop until Done holds (the push arrives on the channel's own thread).
    template <class F> static bool WaitFor(F&& Done) {
        QDeadlineTimer deadline(20000);
        while (!Done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return Done();
    }

    static int Push(const QString& User, const QString& Sender, const QString& Text, int Id) {
        const QString json =
            u"{\"SenderName\":\"%1\",\"Message\":\"%2\",\"Id\":%3}"_s.arg(Sender, Text).arg(Id);
        return SharedDemoServer().pushHub()->Push(demo::CompanyCode, User, json);
    }

    TDmGlobalHooks SavedHooks;
};

TEST_F(Heartbeat, ChannelPortFollowsTheServicePort) {
    EXPECT_EQ(TPushChannelSettings::ChannelPortFor(10001), 10009);
    EXPECT_EQ(TPushChannelSettings::ChannelPortFor(10021), 10029);
    EXPECT_EQ(SharedDemoServer().pushPort(), TPushChannelSettings::ChannelPortFor(SharedDemoServer().port()));
}

TEST_F(Heartbeat, PushedMessageReachesTheUiThreadAsBalloonAndFlashingButton) {
    auto main = SignedIn(demo::ShopAssistant, kLiPw);
    THeartbeat& beat = HeartbeatOf(*main);
    ASSERT_EQ(beat.Channel->State(), TPushChannel::TState::Started)
        << beat.Channel->LastError().toStdString();
    EXPECT_TRUE(main->DmGlobal()->Timer()->isActive());
    EXPECT_EQ(main->DmGlobal()->Timer()->interval(), 300000);

    QThread* handledOn = nullptr;
    QObject::connect(beat.Channel, &TPushChannel::MessageReceived, &beat,
                     [&](const TPushMessage&) { handledOn = QThread::currentThread(); });
    ASSERT_EQ(Push(demo::ShopAssistant, demo::Assistant, u"盘点请复核"_s, 11), 1);
    ASSERT_TRUE(WaitFor([&] { return beat.BalloonCount == 1; }));
    EXPECT_EQ(handledOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(beat.LastBalloonTitle, demo::Assistant);
    EXPECT_EQ(beat.LastBalloonText, u"盘点请复核"_s);
    EXPECT_TRUE(beat.TrayIcon1->isVisible());
    EXPECT_TRUE(main->TimerFlashMessage->isActive());
    EXPECT_EQ(main->SpeedButtonMessageManager->text(), QString());

    // A click on the balloon opens the messages page and stops the flashing.
    beat.TrayIcon1BalloonClick();
    EXPECT_NE(main->FrameMessagesManager(), nullptr);
    EXPECT_FALSE(main->TimerFlashMessage->isActive());
    EXPECT_EQ(main->SpeedButtonMessageManager->text(), u"消息"_s);
    EXPECT_FALSE(beat.TrayIcon1->isVisible());

    // From the employee whose conversation is open: shown there, no balloon; from anybody else: a balloon.
    main->FrameMessagesManager()->OpenTalkToName = demo::Assistant;
    ASSERT_GT(Push(demo::ShopAssistant, demo::Assistant, u"收到"_s, 12), 0);
    ASSERT_TRUE(WaitFor([&] { return !main->FrameMessagesManager()->ReceivedIds.isEmpty(); }));
    EXPECT_EQ(main->FrameMessagesManager()->ReceivedIds, QList<int>{12});
    ASSERT_GT(Push(demo::ShopAssistant, demo::Admin, u"开会"_s, 13), 0);
    ASSERT_TRUE(WaitFor([&] { return beat.BalloonCount == 2; }));
    EXPECT_EQ(beat.LastBalloonTitle, demo::Admin);
    EXPECT_EQ(main->FrameMessagesManager()->ReceivedIds, QList<int>{12});
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(Heartbeat, RunningChannelMakesNoCrmCallAndTheClockInHostIsReported) {
    auto main = SignedIn(demo::ShopAssistant, kLiPw);
    ASSERT_EQ(HeartbeatOf(*main).Channel->State(), TPushChannel::TState::Started);
    WriteConfig(u"KvoMain"_s, u"WorkHost"_s, u"true"_s);
    SharedDemoServer().clearCallLog();
    main->DmGlobal()->TimerTimer();
    const QStringList calls = SharedDemoServer().callLog();
    EXPECT_TRUE(calls.contains(u"IKvoSystemWeb.SetLastActiveTime"_s)) << calls.join(u',').toStdString();
    EXPECT_TRUE(calls.contains(u"IKvoSystemWeb.GetDBServerDateTime"_s));
    EXPECT_TRUE(calls.contains(u"IKvoErpWeb.SetWorkWifiWanIp"_s));
    for (const QString& c : calls)
        EXPECT_FALSE(c.startsWith(u"IKvoCrmWeb."_s)) << c.toStdString();
    EXPECT_TRUE(main->DmGlobal()->Timer()->isActive());
}

TEST_F(Heartbeat, ErrorsAreSwallowedAndTheTimerRearmed) {
    auto main = SignedIn(demo::ShopAssistant, kLiPw);
    SharedDemoServer().sessions().expire(main->DmGlobal()->LoginId());
    const QDateTime before = main->DmGlobal()->RapidServerTime();
    main->DmGlobal()->TimerTimer();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_TRUE(main->DmGlobal()->Timer()->isActive());
    EXPECT_EQ(main->DmGlobal()->RapidServerTime(), before);
}

TEST_F(Heartbeat, FirstRegistrationWithAnUnreadMessageOpensTheMessagesPage) {
    auto& db = SharedDemoServer().db();
    db.exec(u"INSERT INTO Message (CompanyCode, OwnerName, TalkToName, Direction, Msg, Readed, AppendTime) "
            "VALUES (?, ?, ?, '接收', ?, 0, ?)"_s,
            {demo::CompanyCode, demo::Admin, demo::Assistant, u"月报已上传"_s, QDateTime::currentDateTime()});
    auto main = SignedIn(demo::Admin, kAdminPw);
    db.exec(u"DELETE FROM Message WHERE OwnerName = ?"_s, {demo::Admin});
    EXPECT_NE(main->FrameMessagesManager(), nullptr);
    EXPECT_EQ(HeartbeatOf(*main).BalloonCount, 0);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

// A server without the push channel: its registration fails on every heartbeat, yet the unread
// message is announced (the messages page at sign-in, a balloon and the flashing button later).
TEST_F(Heartbeat, UnreadMessageIsAnnouncedWhenTheChannelCannotBeRegistered) {
    kvo::server::ServerOptions options;
    options.seedPasswords = {{demo::Admin, kAdminPw}};
    options.passwordIterations = 1000;
    kvo::server::KvoServer noPush(options);
    noPush.start();
    if (TPushChannelSettings::ChannelPortFor(noPush.port()) == SharedDemoServer().pushPort())
        GTEST_SKIP() << "the second server's channel port is the first server's";
    TFormLogin::SetServerListParam(noPush.serverIp());
    noPush.db().exec(
        u"INSERT INTO Message (CompanyCode, OwnerName, TalkToName, Direction, Msg, Readed, AppendTime) "
        "VALUES (?, ?, ?, '接收', ?, 0, ?)"_s,
        {demo::CompanyCode, demo::Admin, demo::Assistant, u"月报已上传"_s, QDateTime::currentDateTime()});

    auto main = SignedIn(demo::Admin, kAdminPw);
    THeartbeat& beat = HeartbeatOf(*main);
    EXPECT_EQ(beat.Channel->State(), TPushChannel::TState::Failed);
    EXPECT_NE(main->FrameMessagesManager(), nullptr);
    EXPECT_EQ(beat.BalloonCount, 0);

    main->DmGlobal()->TimerTimer();
    EXPECT_EQ(beat.Channel->State(), TPushChannel::TState::Failed);
    EXPECT_EQ(beat.BalloonCount, 1);
    EXPECT_EQ(beat.LastBalloonTitle, demo::Assistant);
    EXPECT_EQ(beat.LastBalloonText, u"月报已上传"_s);
    EXPECT_TRUE(main->TimerFlashMessage->isActive());
    main.reset();
    noPush.stop();
}
