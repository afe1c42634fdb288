// Two signed-in users exchange employee messages through the stand-in server: the receiver's
// main window, its heartbeat and push channel, the messages panel and the open conversation.

#include "core/FormMain.h"
#include "core/FrameMessagesManager.h"
#include "core/Global.h"
#include "core/Heartbeat.h"
#include "core/KvoCrmWeb.h"
#include "core/KvoSystemWeb.h"
#include "crm/CrmPages.h"
#include "crm/FormViewOAMessage.h"
#include "crm/FrameOAMessages.h"
#include "platform/data/ClientDataSet.h"
#include "tests/support/WorkspaceFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace kvo::test;
namespace demo = kvo::server::demo_company;

// Each test signs the receiver in through a main window, then lets TSender post messages under a
// login of its own and waits until they surface in the receiver's widgets. Sending and receiving
// share one thread, so a test must hand control to the event loop through WaitFor before it looks
// for a result. The default hooks belong to the whole process: SetUp adds the heartbeat to them
// before a window is made, and TearDown puts the saved set back.
class MessagesPush : public TWorkspaceTest {
protected:
    void SetUp() override {
        TWorkspaceTest::SetUp();
        RegisterCrmPages();
        // The copy is taken before InstallHooks changes the defaults. Taken afterwards, it would
        // contain the heartbeat's hooks and TearDown would leave them to later tests.
        SavedHooks = TDmGlobal::DefaultHooks();
        THeartbeat::InstallHooks(TDmGlobal::DefaultHooks());
    }
    void TearDown() override {
        TDmGlobal::DefaultHooks() = SavedHooks;
        TWorkspaceTest::TearDown();
    }

    // Pumps events in slices of up to 50 ms until Done holds or 20 seconds have passed. Done runs
    // many times, so it should only look, not act. The last call decides the result, so a
    // condition met in the final slice still counts.
    template <class F> static bool WaitFor(F&& Done) {
        QDeadlineTimer deadline(20000);
        while (!Done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return Done();
    }

    // Picks the message texts out of the drawn items in display order. The cast relies on items of
    // kind "text" being labels.
    static QStringList Texts(TFormViewMessageBase& View) {
        QStringList out;
        for (QWidget* w : View.Items())
            if (w->property("ItemKind").toString() == u"text") out << static_cast<QLabel*>(w)->text();
        return out;
    }

    // The shop assistant sending from another program to the signed-in assistant, whose
    // conversation with him starts empty on both sides; signed out at the end.
    struct TSender {
        IKvoSystemWeb system{SharedDemoServer().serverIp()};
        IKvoCrmWeb crm{SharedDemoServer().serverIp()};
        QString li;
        explicit TSender(TFormMain& Receiver) {
            QDateTime at;
            // Login fills li, which each later call of the sender passes, so it has to come first.
            system.Login(demo::CompanyCode, demo::ShopAssistant, kLiPw, u"5.7.0.0"_s, u"WINDOWS"_s, li, at);
            // Each side is cleared under its own login, because the two hold separate copies. The
            // second test depends on this: it expects no row for the sender before its first
            // message.
            crm.ClearMessage(li, demo::Assistant);
            crm.ClearMessage(Receiver.DmGlobal()->LoginId(), demo::ShopAssistant);
        }
        // As a destructor this also runs when a failed ASSERT leaves the test early.
        ~TSender() { system.Logout(li); }
    };

    TDmGlobalHooks SavedHooks;
};

TEST_F(MessagesPush, TheReceiversOpenConversationShowsAPushedMessageAndTheAnswerGoesBack) {
    auto main = SignedIn(demo::Assistant, kZhangPw);
    THeartbeat& beat = THeartbeat::For(*main->DmGlobal());
    ASSERT_EQ(beat.Channel->State(), TPushChannel::TState::Started)
        << beat.Channel->LastError().toStdString();
    // The sender is another program: his own sign-in and service calls.
    TSender sender(*main);
    IKvoCrmWeb& crm = sender.crm;
    const QString& li = sender.li;

    // No conversation open: a balloon.
    crm.NewMessage(li, demo::Assistant, u"第一条"_s, {}, {}, {}, {}, QVariant());
    // Waiting here fixes the order: the first message has arrived before the conversation is
    // opened, so it counts as a balloon and not as a push into an open view.
    ASSERT_TRUE(WaitFor([&] { return beat.BalloonCount == 1; }));
    EXPECT_EQ(beat.LastBalloonTitle, demo::ShopAssistant);

    int opened = 0;
    QStringList shown, cds;
    {
        // The click below runs the second callback while the conversation is open, so sending,
        // waiting and answering all happen inside it. What is checked later is copied out, since
        // the view is not used after it closes.
        TScopedModalResponder answer(
            [](const TMessageRequest&) { return QMessageBox::Ok; },
            [&](QDialog& d) {
                auto& view = dynamic_cast<TFormViewOAMessage&>(d);
                ++opened;
                EXPECT_EQ(view.TalkToName(), demo::ShopAssistant);
                EXPECT_TRUE(view.DataChanged()); // read marks were set
                crm.NewMessage(li, demo::Assistant, u"第二条"_s, {}, {}, {}, {}, QVariant());
                // Pushed, not polled: the view asks the server only for the pushed row.
                EXPECT_TRUE(WaitFor([&] { return Texts(view).size() == 2; }));
                shown = Texts(view);
                // Read from the dataset as well as from the labels, so that the two are shown to
                // agree.
                cds = [&] {
                    QStringList out;
                    TClientDataSet* c = view.CdsMsg();
                    for (c->First(); !c->Eof(); c->Next())
                        out << c->FieldByName(u"Msg"_s)->AsString();
                    return out;
                }();
                // The blanks around the answer are there to be trimmed: the sender must get "收到"
                // alone.
                view.findChild<QPlainTextEdit*>(u"MemoMsg"_s)->setPlainText(u"  收到  "_s);
                view.findChild<QPushButton*>(u"ButtonSend"_s)->click();
                return int(QDialog::Rejected);
            });
        main->SpeedButtonMessageManager->click();
    }
    EXPECT_EQ(opened, 1); // after it closed, the first conversation has nothing unread
    EXPECT_EQ(shown, (QStringList{u"第一条"_s, u"第二条"_s}));
    EXPECT_EQ(cds, (QStringList{u"第一条"_s, u"第二条"_s}));
    // Still one: the second message went into the open conversation and raised no balloon.
    EXPECT_EQ(beat.BalloonCount, 1);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();

    auto* list = qobject_cast<TFrameOAMessages*>(main->FrameMessagesManager()->FrameOAMessages());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->FormViewOAMessage(), nullptr);
    ASSERT_EQ(list->CdsResult()->RecordCount(), 1);
    EXPECT_EQ(list->CdsResult()->FieldByName(u"UnReadCount"_s)->AsInteger(), 0);

    TClientDataSet back;
    // The filter keeps received rows only, so the two messages he sent himself are left out and
    // the answer is the single record.
    back.setData(UnpackVariant(crm.GetMessage(li, u"(Direction = '接收')"_s, QString())).toByteArray());
    ASSERT_EQ(back.RecordCount(), 1);
    EXPECT_EQ(back.FieldByName(u"Msg"_s)->AsString(), u"收到"_s);
    EXPECT_FALSE(back.FieldByName(u"Readed"_s)->AsBoolean());
}

// The contact list shows a conversation that begins while it is shown, without 刷新.
TEST_F(MessagesPush, TheListTakesInANewConversationAtOnce) {
    auto main = SignedIn(demo::Assistant, kZhangPw);
    THeartbeat& beat = THeartbeat::For(*main->DmGlobal());
    ASSERT_EQ(beat.Channel->State(), TPushChannel::TState::Started)
        << beat.Channel->LastError().toStdString();
    TSender sender(*main);
    IKvoCrmWeb& crm = sender.crm;
    const QString& li = sender.li;
    // The panel is opened before anything is sent, so the new row has to arrive while the list is
    // on display.
    main->SpeedButtonMessageManager->click();
    auto* list = qobject_cast<TFrameOAMessages*>(main->FrameMessagesManager()->FrameOAMessages());
    ASSERT_NE(list, nullptr);
    TClientDataSet* rows = list->CdsResult();
    // Gives -1 when the list is closed or has no such row, which keeps "no conversation" apart
    // from a conversation with 0 unread. Locate runs on each call, so reloaded rows are seen.
    const auto unread = [&]() -> int {
        if (!rows->Active() || !rows->Locate(u"TalkToName"_s, demo::ShopAssistant)) return -1;
        return rows->FieldByName(u"UnReadCount"_s)->AsInteger();
    };
    ASSERT_EQ(unread(), -1) << "no conversation yet";
    crm.NewMessage(li, demo::Assistant, u"新的对话"_s, {}, {}, {}, {}, QVariant());
    EXPECT_TRUE(WaitFor([&] { return unread() == 1; }));
    // Checked without a wait of its own, so the balloon must have been counted by the time the row
    // shows.
    EXPECT_EQ(beat.BalloonCount, 1) << "and the balloon says it too";
    crm.NewMessage(li, demo::Assistant, u"再一条"_s, {}, {}, {}, {}, QVariant());
    EXPECT_TRUE(WaitFor([&] { return unread() == 2; }));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}
