// The resident office ends with the program on every way out: a program that started it (the
// client does so for its first print) is ended from outside, and neither the office's processes,
// nor its folder and profile, nor its pipe outlive it. One that died is replaced.

#include "platform/office/OfficeConvert.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Whether a process of the group runs (a zombie has ended).
bool GroupRunning(qint64 Group) {
    const QDir proc(u"/proc"_s);
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(proc.filePath(entry + u"/stat"_s));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
        if (fields.size() >= 3 && fields[0] != "Z" && fields[0] != "X" && fields[2].toLongLong() == Group)
            return true;
    }
    return false;
}

QStringList Entries(const QString& Folder) {
    return QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// The socket files of an office's pipes: the one a process named after itself, and the one by
// which LibreOffice finds the office running on a profile (named after the MD5 of the profile's URL
// in UTF-16, read from the office's command line, each byte in hex without leading zeros).
QStringList PipesOf(qint64 Pid, const QString& ProfileUrl) {
    QString single = u"SingleOfficeIPC_"_s;
    const QByteArray url(reinterpret_cast<const char*>(ProfileUrl.utf16()), ProfileUrl.size() * 2);
    for (const char b : QCryptographicHash::hash(url, QCryptographicHash::Md5))
        single += QString::number(uchar(b), 16);
    QStringList found;
    for (const QString& folder : {u"/tmp"_s, u"/var/tmp"_s})
        for (const QString& name :
             QDir(folder).entryList({u"OSL_PIPE_%1_kvo_office_%2_*"_s.arg(::getuid()).arg(Pid),
                                     u"OSL_PIPE_%1_%2"_s.arg(::getuid()).arg(single)},
                                    QDir::AllEntries | QDir::System))
            found << folder + u'/' + name;
    return found;
}

// The profile an office was started with.
QString ProfileUrlOf(qint64 Pid) {
    QFile cmdline(u"/proc/%1/cmdline"_s.arg(Pid));
    if (!cmdline.open(QIODevice::ReadOnly)) return QString();
    for (const QByteArray& argument : cmdline.readAll().split('\0'))
        if (argument.startsWith("-env:UserInstallation=")) return QString::fromUtf8(argument.mid(22));
    return QString();
}

} // namespace

TEST(ResidentOffice, EndsWithTheProgramOnEveryWayOut) {
    struct TWayOut {
        const char* name;
        int signal;      // 0: a normal close
        bool background; // started in the background, maybe not ready yet when the program ends
    } const ways[] = {{"SIGTERM", SIGTERM, false},
                      {"SIGINT", SIGINT, false},
                      {"SIGHUP", SIGHUP, false},
                      {"normal close", 0, false},
                      {"SIGTERM, started in the background", SIGTERM, true},
                      {"normal close, started in the background", 0, true}};
    for (const TWayOut& way : ways) {
        SCOPED_TRACE(way.name);
        const QString root = kvo::test::makeTempDir();
        const QString temp = root + u"/tmp"_s, work = root + u"/work"_s;
        ASSERT_TRUE(QDir().mkpath(temp) && QDir().mkpath(work));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"TMPDIR"_s, temp);
        QProcess child;
        child.setProcessEnvironment(env);
        QStringList arguments{work};
        if (way.background) arguments << u"start"_s;
        child.start(kvo::test::binaryDir() + u"/tests/kvo-office-child"_s, arguments);
        ASSERT_TRUE(child.waitForStarted(10000)) << child.errorString().toStdString();
        QElapsedTimer waited;
        waited.start();
        while (!child.canReadLine() && child.state() == QProcess::Running && waited.elapsed() < 180000)
            child.waitForReadyRead(1000);
        const QByteArray line = child.readLine().trimmed();
        const qint64 office = line.startsWith("resident ") ? line.mid(9).toLongLong() : 0;
        // Whatever fails below, no office of this test is left running.
        struct TKill {
            qint64 group;
            ~TKill() {
                if (group > 0) ::kill(-pid_t(group), SIGKILL);
            }
        } kill{office};
        ASSERT_GT(office, 0) << line.toStdString() << child.readAllStandardError().toStdString();
        ASSERT_TRUE(GroupRunning(office));
        ASSERT_FALSE(Entries(temp).isEmpty()); // the office's folder with its profile
        const qint64 childPid = child.processId();
        const QString profile = ProfileUrlOf(office);
        ASSERT_TRUE(profile.startsWith(u"file://"_s + temp)) << profile.toStdString();
        if (!way.background) {
            ASSERT_EQ(PipesOf(childPid, profile).size(), 2)
                << PipesOf(childPid, profile).join(u' ').toStdString();
        }

        if (way.signal)
            ::kill(pid_t(childPid), way.signal);
        else
            child.write("quit\n");
        const bool ended = child.waitForFinished(60000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        ASSERT_TRUE(ended);
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), way.signal ? 128 + way.signal : 0);
        EXPECT_FALSE(GroupRunning(office));
        EXPECT_TRUE(Entries(temp).isEmpty()) << Entries(temp).join(u' ').toStdString();
        EXPECT_TRUE(PipesOf(childPid, profile).isEmpty())
            << PipesOf(childPid, profile).join(u' ').toStdString();
    }
}

// An office that died (killed, or crashed) is no longer counted as running, though its process
// waits unreaped: the next conversion starts another instead of handing its work to a profile
// nobody serves (each conversion would then start an office of its own).
TEST(ResidentOffice, OneThatDiedIsStartedAgain) {
    if (!TOfficeConvert::isAvailable()) GTEST_SKIP() << "LibreOffice is not installed";
    const QDir work(kvo::test::makeTempDir());
    QFile sheet(work.filePath(u"sheet.csv"_s));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly) && sheet.write("a,b\n1,2\n") > 0);
    sheet.close();
    TOfficeConvert::setResident(true);
    struct TStop {
        ~TStop() {
            TOfficeConvert::stopResident();
            TOfficeConvert::setResident(false);
        }
    } stop;
    TOfficeConvert::convert(sheet.fileName(), work.filePath(u"first.pdf"_s), u"pdf"_s);
    const qint64 first = TOfficeConvert::residentProcessId();
    ASSERT_GT(first, 0);
    ::kill(-pid_t(first), SIGKILL);
    QElapsedTimer waited;
    waited.start();
    while (GroupRunning(first) && waited.elapsed() < 10000)
        QThread::msleep(20);
    ASSERT_FALSE(GroupRunning(first));
    EXPECT_EQ(TOfficeConvert::residentProcessId(), 0);

    TOfficeConvert::convert(sheet.fileName(), work.filePath(u"second.pdf"_s), u"pdf"_s);
    EXPECT_TRUE(QFileInfo(work.filePath(u"second.pdf"_s)).size() > 0);
    const qint64 second = TOfficeConvert::residentProcessId();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_TRUE(GroupRunning(second));
    TOfficeConvert::stopResident();
    EXPECT_FALSE(GroupRunning(second));
}
