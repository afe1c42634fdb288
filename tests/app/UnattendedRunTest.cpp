// The program itself, started as a person without a display would start it.

#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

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
