// The resident office ends with the program on every way out: a program that started it (the
// client does so for its first print) is ended from outside, and neither the office's processes,
// nor its folder and profile, nor its pipe outlive it. One that died is replaced.

#include "platform/office/OfficeConvert.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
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

namespace {

// A program that keeps the resident office, started with its temporary folder in Temp; its
// office's process id once it runs (0 when it does not).
qint64 StartOfficeChild(QProcess& Child, const QString& Temp, const QString& Work) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TMPDIR"_s, Temp);
    Child.setProcessEnvironment(env);
    Child.start(kvo::test::binaryDir() + u"/tests/kvo-office-child"_s, {Work});
    if (!Child.waitForStarted(10000)) return 0;
    QElapsedTimer waited;
    waited.start();
    while (!Child.canReadLine() && Child.state() == QProcess::Running && waited.elapsed() < 180000)
        Child.waitForReadyRead(1000);
    const QByteArray line = Child.readLine().trimmed();
    return line.startsWith("resident ") ? line.mid(9).toLongLong() : 0;
}

// The processes whose command line holds Argument.
QList<qint64> ProcessesWithArgument(const QByteArray& Argument) {
    QList<qint64> found;
    const QDir proc(u"/proc"_s);
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmdline(proc.filePath(entry + u"/cmdline"_s));
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        if (cmdline.readAll().split('\0').contains(Argument)) found << entry.toLongLong();
    }
    return found;
}

} // namespace

// A program that dies without its way out (killed, aborted, crashed) leaves no office behind: its
// office ends with it and the office's folder goes, within a few seconds.
TEST(ResidentOffice, EndsWithAProgramThatDies) {
    const struct {
        const char* name;
        int signal;        // sent from outside, or
        const char* input; // what the program is told to do to itself
    } ways[] = {{"SIGKILL", SIGKILL, nullptr}, {"abort", 0, "abort\n"}, {"crash", 0, "crash\n"}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const QString root = kvo::test::makeTempDir();
        const QString temp = root + u"/tmp"_s, work = root + u"/work"_s;
        ASSERT_TRUE(QDir().mkpath(temp) && QDir().mkpath(work));
        QProcess child;
        const qint64 office = StartOfficeChild(child, temp, work);
        struct TKill {
            qint64 group;
            ~TKill() {
                if (group > 0) ::kill(-pid_t(group), SIGKILL);
            }
        } kill{office};
        ASSERT_GT(office, 0) << child.readAllStandardError().toStdString();
        ASSERT_TRUE(GroupRunning(office));
        ASSERT_FALSE(Entries(temp).isEmpty());
        const qint64 childPid = child.processId();
        const QString profile = ProfileUrlOf(office);

        if (way.signal)
            ::kill(pid_t(childPid), way.signal);
        else
            child.write(way.input);
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_TRUE(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
        QElapsedTimer waited;
        waited.start();
        while ((GroupRunning(office) || !Entries(temp).isEmpty()) && waited.elapsed() < 5000)
            QThread::msleep(50);
        EXPECT_FALSE(GroupRunning(office));
        EXPECT_TRUE(Entries(temp).isEmpty()) << Entries(temp).join(u' ').toStdString();
        EXPECT_TRUE(PipesOf(childPid, profile).isEmpty())
            << PipesOf(childPid, profile).join(u' ').toStdString();
    }
}

// What a program left when even its watcher was killed with it (its folder, its office still
// running) is removed by the next program that starts; the folder of a program that runs stays.
TEST(ResidentOffice, TheNextStartRemovesWhatADeadProgramLeft) {
    const QString root = kvo::test::makeTempDir();
    const QString temp = root + u"/tmp"_s, work = root + u"/work"_s;
    ASSERT_TRUE(QDir().mkpath(temp) && QDir().mkpath(work));
    // A folder of a program that runs (this one) is not touched.
    const QString live = temp + u"/kvo-office-%1-live01"_s.arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(QDir().mkpath(live));

    QProcess dead;
    const qint64 office = StartOfficeChild(dead, temp, work);
    struct TKill {
        qint64 group;
        ~TKill() {
            if (group > 0) ::kill(-pid_t(group), SIGKILL);
        }
    } kill{office};
    ASSERT_GT(office, 0) << dead.readAllStandardError().toStdString();
    QStringList left = Entries(temp);
    left.removeAll(QFileInfo(live).fileName());
    ASSERT_EQ(left.size(), 1);
    const QString folder = temp + u'/' + left.first();
    // Its watcher goes first (it holds the folder's path among its arguments), then the program,
    // held stopped meanwhile so that it cannot start another watcher.
    const QList<qint64> watchers = ProcessesWithArgument(QFile::encodeName(folder));
    ASSERT_FALSE(watchers.isEmpty());
    ::kill(pid_t(dead.processId()), SIGSTOP);
    for (const qint64 w : watchers)
        ::kill(pid_t(w), SIGKILL);
    ::kill(pid_t(dead.processId()), SIGKILL);
    ASSERT_TRUE(dead.waitForFinished(30000));
    QThread::msleep(500);
    ASSERT_TRUE(GroupRunning(office)) << "the office should be left running for this test";
    ASSERT_TRUE(QFileInfo::exists(folder));

    QProcess next;
    const qint64 second = StartOfficeChild(next, temp, work);
    struct TKill nextKill {
        second
    };
    EXPECT_GT(second, 0);
    EXPECT_FALSE(GroupRunning(office));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(live));
    next.write("quit\n");
    EXPECT_TRUE(next.waitForFinished(60000));
}

// A program whose watcher is killed notices it (the watcher's socket closes) and has another: killed
// afterwards, it still takes its office, the office's folder and its pipes with it.
TEST(ResidentOffice, AProgramWhoseWatcherWasKilledStillTakesItsOfficeWithIt) {
    const QString root = kvo::test::makeTempDir();
    const QString temp = root + u"/tmp"_s, work = root + u"/work"_s;
    ASSERT_TRUE(QDir().mkpath(temp) && QDir().mkpath(work));
    QProcess child;
    const qint64 office = StartOfficeChild(child, temp, work);
    struct TKill {
        qint64 group;
        ~TKill() {
            if (group > 0) ::kill(-pid_t(group), SIGKILL);
        }
    } kill{office};
    ASSERT_GT(office, 0) << child.readAllStandardError().toStdString();
    const QStringList left = Entries(temp);
    ASSERT_EQ(left.size(), 1);
    const QByteArray folder = QFile::encodeName(temp + u'/' + left.first());
    const QString profile = ProfileUrlOf(office);
    const QList<qint64> watchers = ProcessesWithArgument(folder);
    ASSERT_FALSE(watchers.isEmpty());
    for (const qint64 w : watchers)
        ::kill(pid_t(w), SIGKILL);
    // The office goes on serving the program meanwhile.
    QElapsedTimer waited;
    waited.start();
    const auto replaced = [&] {
        for (const qint64 w : ProcessesWithArgument(folder))
            if (!watchers.contains(w) && GroupRunning(w)) return true;
        return false;
    };
    while (!replaced() && waited.elapsed() < 5000)
        QThread::msleep(50);
    EXPECT_TRUE(replaced()) << "a new watcher for the office";
    EXPECT_TRUE(GroupRunning(office));

    const qint64 childPid = child.processId();
    ::kill(pid_t(childPid), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(30000));
    waited.restart();
    while ((GroupRunning(office) || !Entries(temp).isEmpty()) && waited.elapsed() < 5000)
        QThread::msleep(50);
    EXPECT_FALSE(GroupRunning(office));
    EXPECT_TRUE(Entries(temp).isEmpty()) << Entries(temp).join(u' ').toStdString();
    EXPECT_TRUE(PipesOf(childPid, profile).isEmpty()) << PipesOf(childPid, profile).join(u' ').toStdString();
}
