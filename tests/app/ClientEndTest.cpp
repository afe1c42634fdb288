// The client ended from outside (a desktop logout's SIGTERM) with a designer, a bill being typed,
// the user rights or a list page open: it leaves through its normal way out, as a close does (an
// exit code, no crash), signs out at the server and ends its office, whose folder goes.

#include "tests/app/SavedPurchase.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WorkspaceFixture.h"

#include "server/CompanyData.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace kvo::test;
namespace demo = kvo::server::demo_company;

namespace {

int SessionsOf(const QString& Employee) {
    int n = 0;
    for (const auto& s : SharedDemoServer().sessions().list(demo::CompanyCode))
        if (s.employeeName == Employee) ++n;
    return n;
}

class ClientEnd : public TWorkspaceTest {
protected:
    void SetUp() override {
        TWorkspaceTest::SetUp();
        // The client's own demo sign-in, as the company's administrator (the design centre is his).
        auto& db = SharedDemoServer().db();
        m_demoAccount = kvo::server::ServerSetting(db, u"DemoAccount"_s);
        kvo::server::SetServerSetting(db, u"DemoAccount"_s,
                                      demo::CompanyCode + u'\n' + demo::Admin + u'\n' + kAdminPw);
    }
    void TearDown() override {
        kvo::server::SetServerSetting(SharedDemoServer().db(), u"DemoAccount"_s, m_demoAccount);
        TWorkspaceTest::TearDown();
    }

private:
    QString m_demoAccount;
};

TEST_F(ClientEnd, SigtermWithEachFormOpenSignsOutAndEndsTheOffice) {
    for (const char* scenario : {"designer", "bill", "rights", "page"}) {
        SCOPED_TRACE(scenario);
        const int before = SessionsOf(demo::Admin);
        const QString home = makeTempDir();
        const QString temp = home + u"/tmp"_s;
        ASSERT_TRUE(QDir().mkpath(temp));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"HOME"_s, home);
        env.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
        env.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, home + u"/run"_s);
        env.insert(u"TMPDIR"_s, temp);
        QProcess kvo;
        kvo.setProcessEnvironment(env);
        kvo.start(binaryDir() + u"/tests/kvo-client-child"_s,
                  {SharedDemoServer().serverIp(), u"--demo"_s,
                   u"--scenario="_s + QString::fromLatin1(scenario), u"--serial="_s + SavedPurchase()});
        ASSERT_TRUE(kvo.waitForStarted(10000)) << kvo.errorString().toStdString();
        QElapsedTimer waited;
        waited.start();
        // The events of this process run meanwhile: the server lives in it.
        while (!kvo.canReadLine() && kvo.state() == QProcess::Running && waited.elapsed() < 120000)
            kvo.waitForReadyRead(100);
        const QByteArray line = kvo.readLine().trimmed();
        if (line != "ready") kvo.kill();
        ASSERT_EQ(line, QByteArray("ready")) << "exit " << kvo.exitCode() << " after " << waited.elapsed()
                                             << " ms " << kvo.readAllStandardError().toStdString();
        EXPECT_EQ(SessionsOf(demo::Admin), before + 1);

        ::kill(pid_t(kvo.processId()), SIGTERM);
        const bool ended = kvo.waitForFinished(60000);
        if (!ended) {
            kvo.kill();
            kvo.waitForFinished();
        }
        const QString err = QString::fromLocal8Bit(kvo.readAllStandardError());
        ASSERT_TRUE(ended) << "still running 60 s after SIGTERM";
        EXPECT_EQ(kvo.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(kvo.exitCode(), 128 + SIGTERM) << err.toStdString();
        EXPECT_FALSE(err.contains(u"runtime error"_s) || err.contains(u"Sanitizer"_s)) << err.toStdString();
        EXPECT_EQ(SessionsOf(demo::Admin), before) << "signed out";
        EXPECT_TRUE(QDir(temp).entryList({u"kvo-office-*"_s}, QDir::Dirs).isEmpty())
            << "the office's folder goes";
    }
}

} // namespace
