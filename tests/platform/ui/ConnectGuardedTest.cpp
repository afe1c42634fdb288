/*
 * Checks that exceptions thrown in guarded slots and callbacks end up in the application-wide
 * error handler instead of passing through Qt's event delivery. The tests install a collector as
 * that handler, trigger slots by clicks or a signal, and compare the collected messages with what
 * was thrown. Since the handler is shared by the whole process, each test that replaces it puts
 * the previous one back. Direct and queued connections, lambda and member slots, and the backstop
 * around event delivery are covered.
 */
#include "platform/ui/ConnectGuarded.h"
#include "platform/base/Errors.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/KvoApplication.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Collects what reaches the application-wide handler while it lives.
class TCollectErrors {
public:
    TCollectErrors() {
        // The handler captures this, so the collector must stay in place until its destructor
        // swaps the old handler back. Nested collectors must end in reverse order.
        m_previous = SetApplicationErrorHandler([this](const std::exception& e) {
            // The message of an EKvoError is taken as a QString; other exceptions offer only
            // what(), read here as UTF-8.
            if (auto* k = dynamic_cast<const EKvoError*>(&e))
                Messages.append(k->message());
            else
                Messages.append(QString::fromUtf8(e.what()));
        });
    }
    ~TCollectErrors() { SetApplicationErrorHandler(m_previous); }
    QStringList Messages;

private:
    TApplicationErrorHandler m_previous;
};

class TSource : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void Fired(int Number, const QString& Text);
};

class TTarget : public QObject {
    Q_OBJECT
public:
    QString Seen;
    void TakeNumber(int Number) { Seen = QString::number(Number); }
    void Fail() { throw EKvoError(u"成员槽失败"_s); }
};

} // namespace

TEST(ConnectGuarded, ExceptionOfQueuedActionReachesHandlerAndLoopGoesOn) {
    TCollectErrors errors;
    QPushButton button;
    QObject context;
    ConnectGuarded(
        &button, &QPushButton::clicked, &context, [] { throw EKvoError(u"请填写企业编号"_s); },
        Qt::QueuedConnection);

    QEventLoop loop;
    bool laterRan = false;
    button.click(); // queued: the slot runs inside the loop below
    // Posted after the click, so it is handled after the throwing slot. That it runs at all shows
    // the loop survived the exception.
    QMetaObject::invokeMethod(
        &context,
        [&] {
            laterRan = true;
            loop.quit();
        },
        Qt::QueuedConnection);
    // exit(1) makes exec() return 1, so a timeout fails the expectation below instead of stalling
    // the run.
    QTimer::singleShot(10000, &loop, [&] { loop.exit(1); }); // guards against a hang only
    EXPECT_EQ(loop.exec(), 0);

    EXPECT_TRUE(laterRan);
    EXPECT_EQ(errors.Messages, QStringList{u"请填写企业编号"_s});
}

TEST(ConnectGuarded, KindsOfErrors) {
    struct TCase {
        const char* Name;
        std::function<void()> Throw;
        QStringList Expected;
    };
    // A thrown int is no std::exception, so the handler gets a fixed text for it. EAbort reaches
    // the handler not at all: its expected list is empty.
    const std::vector<TCase> cases = {
        {"kvo error", [] { throw EConvertError(u"数据类型错误"_s); }, {u"数据类型错误"_s}},
        {"std error", [] { throw std::runtime_error("disk full"); }, {u"disk full"_s}},
        {"unknown", [] { throw 42; }, {u"未知错误"_s}},
        {"abort is silent", [] { throw EAbort(); }, {}},
        {"no error", [] {}, {}},
    };
    for (const TCase& c : cases) {
        // A new collector for each case keeps messages of earlier cases out of the comparison.
        TCollectErrors errors;
        QPushButton button;
        ConnectGuarded(&button, &QPushButton::clicked, &button, c.Throw);
        button.click();
        EXPECT_EQ(errors.Messages, c.Expected) << c.Name;
    }
}

TEST(ConnectGuarded, SlotTakesLeadingArgumentsOrIsAMember) {
    TCollectErrors errors;
    TSource source;
    TTarget target;
    QString both;
    int only = 0;
    ConnectGuarded(&source, &TSource::Fired, &target,
                   [&](int n, const QString& t) { both = QString::number(n) + t; });
    ConnectGuarded(&source, &TSource::Fired, &target, [&](int n) { only = n; });
    ConnectGuarded(&source, &TSource::Fired, &target, &TTarget::TakeNumber);
    ConnectGuarded(&source, &TSource::Fired, &target, &TTarget::Fail);
    // Direct connections run in the order they were made, within the emit. The failing slot is the
    // last one, and its exception does not come out of the emit.
    Q_EMIT source.Fired(7, u"号"_s);
    EXPECT_EQ(both, u"7号"_s);
    EXPECT_EQ(only, 7);
    EXPECT_EQ(target.Seen, u"7"_s);
    EXPECT_EQ(errors.Messages, QStringList{u"成员槽失败"_s});
}

TEST(ConnectGuarded, ConnectionEndsWithContext) {
    TCollectErrors errors;
    QPushButton button;
    int calls = 0;
    {
        // The context dies at the end of this block and takes the connection with it, so the
        // second click no longer counts and calls stays 1.
        QObject context;
        ConnectGuarded(&button, &QPushButton::clicked, &context, [&] { ++calls; });
        button.click();
    }
    button.click();
    EXPECT_EQ(calls, 1);
}

TEST(ErrorHandler, FailingHandlerIsContainedAndDefaultComesBack) {
    TApplicationErrorHandler previous =
        SetApplicationErrorHandler([](const std::exception&) { throw std::runtime_error("handler broke"); });
    // The action throws and then the handler throws too; RunGuarded still returns false and lets
    // neither exception out.
    EXPECT_FALSE(RunGuarded([] { throw EKvoError(u"x"_s); }));
    SetApplicationErrorHandler({}); // the default logs; must not throw either
    EXPECT_FALSE(RunGuarded([] { throw EKvoError(u"y"_s); }));
    SetApplicationErrorHandler(previous);
}

TEST(KvoApplication, DeliveryBackstopHandsErrorOnAndReportsUnhandled) {
    TCollectErrors errors;
    EXPECT_TRUE(TKvoApplication::DeliverGuarded([] { return true; }));
    // The false returned here tells the caller that the event was not handled.
    EXPECT_FALSE(TKvoApplication::DeliverGuarded([]() -> bool { throw EKvoError(u"事件失败"_s); }));
    EXPECT_EQ(errors.Messages, QStringList{u"事件失败"_s});
}

#include "ConnectGuardedTest.moc"
