/*
 * Checks the client's update path in the order an update takes: comparing versions, parsing a
 * published digest, downloading and unpacking a package, replacing program files, and last running
 * the updater program itself. The helpers read and write whole files, so the tests judge an update
 * by the bytes left in temp folders. Download tests serve packages from a loopback HTTP server
 * whose file map they fill before each download. Install tests use symbolic links, real child
 * processes and shell scripts, so they depend on a Unix-like system.
 */
#include "platform/base/Errors.h"
#include "platform/net/FileDigest.h"
#include "platform/net/UpdateInstall.h"
#include "platform/net/UpdatePackage.h"
#include "platform/net/VersionText.h"
#include "tests/platform/net/LoopbackServer.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <zip.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using kvo::test::TLoopbackServer;

namespace {

// A file that cannot be opened reads as a marker text, which keeps it apart from an empty file and
// shows up plainly in a failed comparison.
QByteArray ReadUpdateFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first and replaces old contents. The assertion inside leaves only
// this helper, so the calling test goes on after a failure; the void return type is what lets
// ASSERT_TRUE be used here.
void WriteUpdateFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

TEST(VersionText, ComparesFieldByFieldAsNumbers) {
    struct {
        const char* a;
        const char* b;
        // Compared for equality, so the result must be exactly -1, 0 or 1, not just any number of
        // the right sign.
        int expected;
    } cases[] = {
        {"5.10.0.0", "5.6.5.0", 1},
        {"5.6.5.0", "5.10.0.0", -1},
        {"5.6.5.0", "5.6.5.0", 0},
        {"5.6", "5.6.0.0", 0},
        {"5.6.0.1", "5.6", 1},
        {"", "0.0.0.1", -1},
        {"", "", 0},
        {"1.0", "", 1},
        {"05.006.0.0", "5.6.0.0", 0},
        {"5.6.100.0", "5.6.99.9", 1},
        {"99999999999999999999.0", "9.0", 1},
        {" 5.7.0.0 ", "5.7.0.0", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected)
            << c.a << " vs " << c.b;
    // The candidate comes first and the installed version second; equal versions do not count as
    // newer.
    EXPECT_TRUE(IsNewerVersion(u"5.10.0.0"_s, u"5.6.5.0"_s));
    EXPECT_FALSE(IsNewerVersion(u"5.6.5.0"_s, u"5.6.5.0"_s));
}

TEST(FileDigest, ReadsPublishedDigestTexts) {
    // The known digest of this text pins the hash to an outside value, so the later checks do not
    // merely compare the function with itself.
    const QByteArray hex = Sha256Hex("abc");
    EXPECT_EQ(hex, QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // Whatever follows the digest (a line end, or blanks or a tab and a file name) is dropped, and
    // upper-case letters come back in lower case.
    EXPECT_EQ(ParsePublishedSha256(hex + "\n"), hex);
    EXPECT_EQ(ParsePublishedSha256(hex.toUpper() + "  KvoMain.zip\r\n"), hex);
    EXPECT_EQ(ParsePublishedSha256(hex + "\tKvoMain.zip"), hex);
    // The last three are near misses: 63 digits, 65 digits, and 64 characters of which the first
    // is not a hex digit.
    for (const QByteArray& bad : {QByteArray(), QByteArray("not a digest"), hex.left(63), hex + "0",
                                  QByteArray(hex).replace(0, 1, "g")})
        EXPECT_THROW(ParsePublishedSha256(bad), EKvoError) << bad.constData();
}

QByteArray ZipBytes(const QByteArray& name, const QByteArray& data) {
    const QString path = kvo::test::makeTempDir() + u"/p.zip"_s;
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // The final 0 leaves the buffer with the caller. libzip reads it when the archive is closed,
    // so data must stay alive until then.
    zip_file_add(z, name.constData(), zip_source_buffer(z, data.constData(), data.size(), 0), 0);
    // The archive is written to disk here, so the file can be read back only after this call.
    zip_close(z);
    return ReadUpdateFile(path);
}

class UpdatePackageTest : public ::testing::Test {
protected:
    // The old program put into the destination lets a test tell a package that landed from one
    // that was refused.
    void SetUp() override {
        // The map is searched at request time, so a test can add or remove files after the server
        // has started.
        m_server.Http().Get(R"(/download/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            const auto it = m_files.find(req.matches[1].str());
            if (it == m_files.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second.toStdString(), "application/octet-stream");
        });
        m_server.Start();
        m_dest = kvo::test::makeTempDir();
        WriteUpdateFile(m_dest + u"/KvoMain.exe"_s, "old program");
    }
    QString Base() const { return m_server.Url(u"/download"_s); }

    TLoopbackServer m_server;
    // Keyed by the path after /download/, so a package and its digest are two separate entries.
    std::map<std::string, QByteArray> m_files;
    QString m_dest;
};

TEST_F(UpdatePackageTest, UnpacksAnArchiveWhoseDigestMatchesThePublishedOne) {
    const QByteArray zip = ZipBytes("KvoMain.exe", "new program");
    m_files["KvoMain.zip"] = zip;
    m_files["KvoMain.zip.sha256"] = Sha256Hex(zip) + "  KvoMain.zip\n";
    const QStringList files = DownloadUpdatePackage(Base(), u"KvoMain.zip"_s, m_dest);
    // The returned paths are canonical, so the temp folder is resolved the same way before
    // comparing. The archive itself is not in the list, though it stays in the folder.
    EXPECT_EQ(files, QStringList{QFileInfo(m_dest).canonicalFilePath() + u"/KvoMain.exe"_s});
    EXPECT_EQ(ReadUpdateFile(m_dest + u"/KvoMain.exe"_s), QByteArray("new program"));
    EXPECT_EQ(ReadUpdateFile(m_dest + u"/KvoMain.zip"_s), zip);
}

// Code that does not match the published digest never lands, nor does code without one.
TEST_F(UpdatePackageTest, RefusesAnArchiveWithoutAMatchingPublishedDigest) {
    const QByteArray zip = ZipBytes("KvoMain.exe", "tampered program");
    struct Case {
        const char* name;
        // Without a value no digest entry is served, and the request for it gets a 404.
        std::optional<QByteArray> digest;
        const char* text;
    } cases[] = {
        {"other digest", Sha256Hex("the genuine archive"), "校验失败"},
        {"no digest", std::nullopt, "没有公布"},
        {"bad digest text", QByteArray("<html>oops</html>"), "格式不正确"},
    };
    for (const Case& c : cases) {
        // Without this the digest of the first case would still be served in the second, which
        // needs it absent.
        m_files.clear();
        m_files["KvoMain.zip"] = zip;
        if (c.digest) m_files["KvoMain.zip.sha256"] = *c.digest;
        try {
            // The slash at the end must not double up in the request: the route would then look
            // for /KvoMain.zip, which is not in the map.
            DownloadUpdatePackage(Base() + u'/', u"KvoMain.zip"_s, m_dest);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const EDownloadError& e) {
            EXPECT_EQ(e.kind(), EDownloadError::TKind::Digest) << c.name;
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.text))) << c.name << ": " << e.what();
        }
        EXPECT_EQ(ReadUpdateFile(m_dest + u"/KvoMain.exe"_s), QByteArray("old program")) << c.name;
        EXPECT_FALSE(QFile::exists(m_dest + u"/KvoMain.zip"_s)) << c.name;
    }
}

TEST(InstallUpdate, ReplacesProgramFilesAndKeepsTheRest) {
    const QString update = kvo::test::makeTempDir();
    const QString program = kvo::test::makeTempDir();
    WriteUpdateFile(update + u"/kvo"_s, "new program");
    // The old program has no execute permission, so the later check passes only if the permissions
    // travel with the file.
    QFile::setPermissions(update + u"/kvo"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    WriteUpdateFile(update + u"/lib/libkvo.so"_s, "new lib");
    // A link leading out of the update folder must be skipped, neither copied nor counted among
    // the replaced files.
    QFile::link(u"/etc/passwd"_s, update + u"/passwd"_s);
    WriteUpdateFile(program + u"/kvo"_s, "old program");
    WriteUpdateFile(program + u"/settings.ini"_s, "mine");

    const QStringList replaced = InstallUpdate(update, program);
    EXPECT_EQ(replaced.size(), 2);
    EXPECT_EQ(ReadUpdateFile(program + u"/kvo"_s), QByteArray("new program"));
    EXPECT_TRUE(QFileInfo(program + u"/kvo"_s).isExecutable());
    EXPECT_EQ(ReadUpdateFile(program + u"/lib/libkvo.so"_s), QByteArray("new lib"));
    EXPECT_EQ(ReadUpdateFile(program + u"/settings.ini"_s), QByteArray("mine"));
    EXPECT_FALSE(QFileInfo::exists(program + u"/passwd"_s));
    // The two are kvo and settings.ini, as the listing does not enter lib. Hidden files are
    // included so that a leftover temporary file would be noticed.
    EXPECT_EQ(QDir(program).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(InstallUpdate, AFailedCopyLeavesTheProgramFolderUnchanged) {
    const QString update = kvo::test::makeTempDir();
    const QString program = kvo::test::makeTempDir();
    WriteUpdateFile(update + u"/kvo"_s, "new program");
    WriteUpdateFile(update + u"/zlib/libz.so"_s, "new lib");
    WriteUpdateFile(program + u"/kvo"_s, "old program");
    // A plain file named zlib keeps the folder zlib from being created, so the second file of the
    // update cannot be put in place.
    WriteUpdateFile(program + u"/zlib"_s, "a file where the update needs a folder");
    EXPECT_THROW(InstallUpdate(update, program), EKvoError);
    EXPECT_EQ(ReadUpdateFile(program + u"/kvo"_s), QByteArray("old program"));
    EXPECT_EQ(QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{u"kvo"_s, u"zlib"_s}));
    // A missing update folder is an error, not an update with nothing to do.
    EXPECT_THROW(InstallUpdate(program + u"/none"_s, program), EKvoError);
}

TEST(InstallUpdate, WaitsForTheClientRunningFromTheProgramFolder) {
    const QString program = kvo::test::makeTempDir();
    const QString sleeper = program + u"/kvo"_s;
    // A copy of sleep makes a real process whose executable lies in the program folder.
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(u"sleep"_s), sleeper));
    QProcess client;
    client.start(sleeper, {u"600"_s});
    ASSERT_TRUE(client.waitForStarted());
    EXPECT_EQ(ProcessesRunningFrom(program), QList<qint64>{client.processId()});
    EXPECT_TRUE(IsProcessRunning(client.processId()));
    // A limit of zero checks once without waiting. Here the folder alone gives the client away;
    // the next check has an unrelated folder and relies on the process id.
    EXPECT_FALSE(WaitForProgramExit(program, 0, std::chrono::milliseconds(0)));
    EXPECT_FALSE(
        WaitForProgramExit(kvo::test::makeTempDir(), client.processId(), std::chrono::milliseconds(0)));
    // QProcess reports 0 once the process has ended, so the id is kept before the kill.
    const qint64 pid = client.processId();
    client.kill();
    client.waitForFinished();
    EXPECT_TRUE(ProcessesRunningFrom(program).isEmpty());
    EXPECT_TRUE(WaitForProgramExit(program, pid, std::chrono::milliseconds(0)));
}

} // namespace

namespace {

// The updater program itself on temp folders: replaces the client and starts the new one.
TEST(KvoUpdateProgram, ReplacesTheClientAndStartsItAgain) {
    const QString updater = kvo::test::binaryDir() + u"/app/KvoUpdate"_s;
    if (!QFileInfo(updater).isExecutable()) GTEST_SKIP() << "KvoUpdate is not built in this tree";
    const QString update = kvo::test::makeTempDir();
    const QString program = kvo::test::makeTempDir();
    // Each script writes its own word to a relative path, so the mark shows which version ran, and
    // that it ran with the program folder as its working directory.
    WriteUpdateFile(program + u"/kvo"_s, "#!/bin/sh\necho old > started.txt\n");
    WriteUpdateFile(update + u"/kvo"_s, "#!/bin/sh\necho new > started.txt\n");
    QFile::setPermissions(update + u"/kvo"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess run;
    run.start(updater, {program, u"--from"_s, update});
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_EQ(ReadUpdateFile(program + u"/kvo"_s), QByteArray("#!/bin/sh\necho new > started.txt\n"));
    // The restarted client runs detached; wait for its mark (the limit only guards a hang).
    QDeadlineTimer limit(30000);
    while (ReadUpdateFile(program + u"/started.txt"_s) != "new\n" && !limit.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(ReadUpdateFile(program + u"/started.txt"_s), QByteArray("new\n"));

    QProcess usage;
    usage.start(updater, {});
    ASSERT_TRUE(usage.waitForFinished(30000));
    // A call without arguments must end with its own exit code, distinct from success.
    EXPECT_EQ(usage.exitCode(), 64);
}

} // namespace
