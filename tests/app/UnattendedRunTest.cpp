// The program itself, started as a person without a display would start it.

#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// A loopback port nobody listens on.
quint16 ClosedPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// Without a server, sign-in fails: the unattended run reports it on stderr and ends non-zero
// instead of waiting for somebody to close the error dialog.
TEST(UnattendedRun, FailedSignInEndsWithMessageOnStderr) {
    const quint16 port = ClosedPort();
    ASSERT_NE(port, 0);
    const QString home = kvo::test::makeTempDir();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
    env.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
    QProcess kvo;
    kvo.setProcessEnvironment(env);
    kvo.start(kvo::test::binaryDir() + u"/app/kvo"_s,
              {u"127.0.0.1:%1"_s.arg(port), u"--demo"_s, u"--screenshot"_s, home + u"/shot.png"_s});
    ASSERT_TRUE(kvo.waitForStarted(10000)) << kvo.errorString().toStdString();
    const bool ended = kvo.waitForFinished(60000);
    if (!ended) {
        kvo.kill();
        kvo.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the client was still running after 60 s";
    EXPECT_EQ(kvo.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(kvo.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(kvo.readAllStandardError());
    EXPECT_TRUE(err.contains(u"kvo: "_s)) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home + u"/shot.png"_s));
}

// A logout of the desktop session ends the client with SIGTERM: it leaves through its normal way
// out (an exit code, not a death by the signal), also from a dialog's own event loop (the error of
// the failed sign-in waits for somebody to close it).
TEST(UnattendedRun, TerminationSignalLeavesThroughTheNormalWayOut) {
    const quint16 port = ClosedPort();
    ASSERT_NE(port, 0);
    const QString home = kvo::test::makeTempDir();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
    env.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
    QProcess kvo;
    kvo.setProcessEnvironment(env);
    kvo.start(kvo::test::binaryDir() + u"/app/kvo"_s, {u"127.0.0.1:%1"_s.arg(port), u"--demo"_s});
    ASSERT_TRUE(kvo.waitForStarted(10000)) << kvo.errorString().toStdString();
    // Signalled only once it handles the signal (its mask of caught signals says so), and once
    // the sign-in has had time to fail.
    const auto catches = [&kvo] {
        QFile status(u"/proc/%1/status"_s.arg(kvo.processId()));
        if (!status.open(QIODevice::ReadOnly)) return false;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:"))
                return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
        return false;
    };
    QElapsedTimer waited;
    waited.start();
    while (!catches() && kvo.state() == QProcess::Running && waited.elapsed() < 30000)
        kvo.waitForFinished(100);
    ASSERT_TRUE(catches()) << "the client does not handle SIGTERM";
    kvo.waitForFinished(2000);
    ASSERT_EQ(kvo.state(), QProcess::Running);
    ::kill(pid_t(kvo.processId()), SIGTERM);
    const bool ended = kvo.waitForFinished(30000);
    if (!ended) {
        kvo.kill();
        kvo.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the client was still running 30 s after SIGTERM";
    EXPECT_EQ(kvo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kvo.exitCode(), 128 + SIGTERM);
}
