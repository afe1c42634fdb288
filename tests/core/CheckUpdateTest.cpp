/*
 * Exercises the client's update check from the offer to the launch of the updater, against a
 * KvoServer that runs on a temporary data directory. The tests publish zip archives with tiny ELF
 * files inside, stamped with a version derived from the running program's, and set the server
 * settings that announce them. A scoped responder answers the message boxes, while the fixture
 * records program launches and termination requests instead of carrying them out. Publishing has
 * to come before the check or the Connect that is meant to find the new version.
 */
#include "core/CheckUpdate.h"
#include "core/DmGlobal.h"
#include "core/FormShowException.h"
#include "platform/base/Errors.h"
#include "platform/net/FileDigest.h"
#include "platform/system/FileVersion.h"
#include "platform/system/Folders.h"
#include "server/CompanyData.h"
#include "tests/support/WorkspaceFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

using namespace Qt::StringLiterals;

using namespace kvo::test;
namespace demo = kvo::server::demo_company;

namespace {

// Writes the low width bytes of value in little-endian order, overwriting what b holds at offset:
// put(b, 0x3A, 64, 2) stores 0x40, 0x00. The buffer must already reach offset + width.
void put(QByteArray& b, int offset, quint64 value, int width) {
    for (int i = 0; i < width; ++i)
        b[offset + i] = char((value >> (8 * i)) & 0xff);
}

// A small 64-bit ELF file whose ".kvo_version" section carries Version, as the build stamps programs.
QByteArray ElfWithVersion(const QString& Version) {
    // The explicit length keeps the embedded NULs, at which a plain C string would end. Section
    // names are referred to by their offset in this table: .shstrtab starts at 1 and .kvo_version
    // at 11.
    const QByteArray names("\0.shstrtab\0.kvo_version\0", 24);
    const QByteArray stamp = "KVO_FILE_VERSION=" + Version.toLatin1() + '\0';
    QByteArray b(64, '\0');
    // The literal is split because E is a hex digit: written in one piece, the \x escape would
    // swallow it.
    b.replace(0, 4,
              "\x7f"
              "ELF");
    // The identification bytes say 64-bit, little-endian, ELF version 1, which matches the byte
    // order put writes.
    b[4] = 2;
    b[5] = 1;
    b[6] = 1;
    const int namesAt = b.size();
    b += names;
    const int stampAt = b.size();
    b += stamp;
    while (b.size() % 8)
        b += '\0';
    const int shoff = b.size();
    // ELF header fields: where the section headers start, the size of one, how many there are, and
    // which of them holds the names (index 1).
    put(b, 0x28, quint64(shoff), 8);
    put(b, 0x3A, 64, 2);
    put(b, 0x3C, 3, 2);
    put(b, 0x3E, 1, 2);
    // Header 0 stays all zero, as ELF reserves it. Header 1 describes the name table (type 3,
    // string table), header 2 the version stamp (type 1, program data).
    QByteArray sections(3 * 64, '\0');
    put(sections, 64 + 0, 1, 4);
    put(sections, 64 + 4, 3, 4);
    put(sections, 64 + 0x18, quint64(namesAt), 8);
    put(sections, 64 + 0x20, quint64(names.size()), 8);
    put(sections, 128 + 0, 11, 4);
    put(sections, 128 + 4, 1, 4);
    put(sections, 128 + 0x18, quint64(stampAt), 8);
    put(sections, 128 + 0x20, quint64(stamp.size()), 8);
    return b + sections;
}

// Builds a one-file archive on disk through libzip and returns its bytes. Name may contain a
// folder, as in KvoMain/kvo.
QByteArray ZipOf(const QString& Name, const QByteArray& Content) {
    const QString path = makeTempDir() + u"/p.zip"_s;
    int error = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(z, nullptr);
    // The last argument 0 leaves the buffer with the caller. libzip reads it only in zip_close, so
    // Content has to live until then.
    zip_source_t* src = zip_source_buffer(z, Content.constData(), zip_uint64_t(Content.size()), 0);
    const zip_int64_t index = zip_file_add(z, Name.toUtf8().constData(), src, ZIP_FL_OVERWRITE);
    // The upper 16 bits carry the Unix mode, here a regular file with rwxr-xr-x. The test of the
    // accepted offer expects the unpacked program to be executable.
    zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (0100755u) << 16);
    // The archive is written here, so the file can be read back only after this call.
    zip_close(z);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

// Shares its name with the function under test, which therefore has to be called as ::CheckUpdate
// inside the fixture.
class CheckUpdate : public TWorkspaceTest {
protected:
    void SetUp() override {
        TWorkspaceTest::SetUp();
        DataDir = makeTempDir();
        kvo::server::ServerOptions options;
        options.dataDir = DataDir;
        options.passwordIterations = 1000;
        Server = std::make_unique<kvo::server::KvoServer>(options);
        Server->start();
        ASSERT_TRUE(Global.Connect(Server->serverIp()));
        // Answers true as if the program had started, and keeps its path and arguments for the
        // tests to compare.
        SetProgramLauncher([this](const QString& program, const QStringList& args) {
            Launched.append(program);
            LaunchArgs = args;
            return true;
        });
        // Counts the requests to end, since really quitting would take the test process down.
        SetTerminateApplication([this] { ++Ended; });
        Running = GetFileVersionText(RunningProgramFile());
        // Bumped indexes the fields of this version, so an empty text must stop the test here.
        ASSERT_FALSE(Running.isEmpty());
    }
    void TearDown() override {
        // Both hooks capture this fixture, which is destroyed after its test, so they must not
        // outlive it.
        SetProgramLauncher({});
        SetTerminateApplication({});
        Server.reset();
        TWorkspaceTest::TearDown();
    }

    // Puts an archive and its .sha256 companion into the server's download folder. The companion
    // holds the digest, two spaces and the file name; an empty Digest means the true one, so a
    // test passes its own only to make the two disagree.
    void Publish(const QString& File, const QByteArray& Bytes, const QByteArray& Digest = {}) {
        const QString dir = DataDir + u"/download/"_s;
        QDir().mkpath(dir);
        QFile f(dir + File);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        QFile d(dir + File + u".sha256"_s);
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.write((Digest.isEmpty() ? Sha256Hex(Bytes) : Digest) + "  " + File.toUtf8() + '\n');
    }
    void Setting(const QString& Key, const QString& Value) {
        kvo::server::SetServerSetting(Server->db(), Key, Value);
    }
    // Announces the same version that is stamped into the program, with the release notes under a
    // key that ends in that version.
    void PublishMain(const QString& Version) {
        Publish(u"KvoMain.zip"_s, ZipOf(u"KvoMain/kvo"_s, ElfWithVersion(Version)));
        Setting(u"KvoMainExeVersion"_s, Version);
        Setting(u"KvoMainExeUpdateInfo."_s + Version, u"修正了若干问题"_s);
    }
    // Runs the check answering the question with Answer; the texts asked and shown are kept.
    bool Check(QMessageBox::StandardButton Answer) {
        TScopedModalResponder answer([&](const TMessageRequest& r) {
            (r.Buttons & QMessageBox::Yes ? Questions : Notices).append(r.Text);
            // A box with a Yes button counts as a question and gets Answer; any other is a notice
            // and gets OK.
            return r.Buttons & QMessageBox::Yes ? Answer : QMessageBox::Ok;
        });
        return ::CheckUpdate(Global);
    }

    QString DataDir;
    std::unique_ptr<kvo::server::KvoServer> Server;
    TDmGlobal Global;
    QString Running;
    QStringList Launched;
    QStringList LaunchArgs;
    QStringList Questions;
    QStringList Notices;
    int Ended = 0;
};

namespace {

QString Bumped(const QString& Version, int Field) {
    QStringList parts = Version.split(u'.');
    parts[Field] = QString::number(parts[Field].toInt() + 1);
    return parts.join(u'.');
}

} // namespace

TEST_F(CheckUpdate, SameVersionAsksNothing) {
    PublishMain(Running);
    EXPECT_FALSE(Check(QMessageBox::Yes));
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_TRUE(Notices.isEmpty());
    EXPECT_FALSE(QFile::exists(DownloadedMainFile()));
}

TEST_F(CheckUpdate, DeclinedOfferDownloadsNothing) {
    const QString newer = Bumped(Running, 1);
    PublishMain(newer);
    EXPECT_FALSE(Check(QMessageBox::No));
    ASSERT_EQ(Questions.size(), 1);
    // The offer names the new version and quotes the release notes stored by PublishMain.
    EXPECT_EQ(Questions[0],
              u"发现新版本"_s + newer + u"的软件，是否立即下载?\n\n升级内容: \n\n修正了若干问题"_s);
    EXPECT_FALSE(QFile::exists(DownloadedMainFile()));
    EXPECT_FALSE(QFile::exists(GetUserConfigFolder() + u"KvoMain.zip"_s));
}

TEST_F(CheckUpdate, AcceptedOfferIsDownloadedVerifiedUnpackedAndHandedToTheUpdater) {
    // Versions compare as numbers: a two-digit field is newer than a one-digit one.
    QStringList parts = Running.split(u'.');
    // A field of 2 becomes 12, which a comparison as text would place before 2.
    parts[1] = QString::number(parts[1].toInt() + 10);
    const QString newer = parts.join(u'.');
    PublishMain(newer);
    Publish(u"KvoUpdate.zip"_s, ZipOf(u"KvoUpdate"_s, ElfWithVersion(u"1.0.0.0"_s)));
    Setting(u"KvoUpdateExeVersion"_s, u"1.0.0.0"_s);
    {
        TScopedModalResponder answer([&](const TMessageRequest& r) {
            (r.Buttons & QMessageBox::Yes ? Questions : Notices).append(r.Text);
            return r.Buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok;
        });
        // Goes through RunUpdateCheck, the entry that also launches the updater and ends the
        // program, so Check and its responder cannot be used.
        RunUpdateCheck(Global);
    }
    EXPECT_EQ(Questions.size(), 1);
    EXPECT_EQ(Notices, QStringList{u"已经下载了新版本的星笺软件，即将开始更新"_s});
    EXPECT_EQ(GetFileVersionText(DownloadedMainFile()), newer);
    EXPECT_TRUE(QFileInfo(DownloadedMainFile()).isExecutable());
    EXPECT_EQ(GetFileVersionText(UpdaterFile()), u"1.0.0.0"_s);
    ASSERT_EQ(Launched, QStringList{UpdaterFile()});
    ASSERT_GE(LaunchArgs.size(), 2);
    // The updater is given the folder of the running program first, then the process id of this
    // one.
    EXPECT_EQ(LaunchArgs[0], QFileInfo(RunningProgramFile()).absolutePath());
    EXPECT_EQ(LaunchArgs[1], QString::number(QCoreApplication::applicationPid()));
    EXPECT_TRUE(LaunchArgs.contains(GetUserConfigFolder() + u"KvoMain"_s));
    EXPECT_EQ(Ended, 1);

    // The next connection finds the downloaded program: no question, the updater again.
    Questions.clear();
    Notices.clear();
    // Answering No would decline an offer, so true here shows that none was made.
    EXPECT_TRUE(Check(QMessageBox::No));
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_EQ(Notices.size(), 1);
}

TEST_F(CheckUpdate, ArchiveWithAWrongDigestIsNotKept) {
    const QString newer = Bumped(Running, 2);
    // The digest has the length of a SHA-256 in hex but does not belong to the archive.
    Publish(u"KvoMain.zip"_s, ZipOf(u"KvoMain/kvo"_s, ElfWithVersion(newer)), QByteArray(64, 'a'));
    Setting(u"KvoMainExeVersion"_s, newer);
    QString error;
    try {
        Check(QMessageBox::Yes);
    } catch (const EKvoError& e) {
        error = e.message();
    }
    EXPECT_FALSE(error.isEmpty());
    // Neither the unpacked program nor the archive may remain, or a later check could pick it up.
    EXPECT_FALSE(QFile::exists(DownloadedMainFile()));
    EXPECT_FALSE(QFile::exists(GetUserConfigFolder() + u"KvoMain.zip"_s));
}

TEST_F(CheckUpdate, ConnectRunsTheCheckAndSwallowsItsFailure) {
    const QString newer = Bumped(Running, 3);
    PublishMain(newer);
    TDmGlobal global;
    // Connect runs this hook, so it has to be set before the connection is made.
    global.Hooks.UpdateCheck = [](TDmGlobal& g) { RunUpdateCheck(g); };
    {
        TScopedModalResponder answer([&](const TMessageRequest& r) {
            return r.Buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok;
        });
        EXPECT_TRUE(global.Connect(Server->serverIp()));
    }
    EXPECT_EQ(Launched, QStringList{UpdaterFile()});
    // A download server that answers nothing: Connect still answers True.
    QFile::remove(DownloadedMainFile());
    Launched.clear();
    // The version setting stays, so the update is still announced, but its archive can no longer
    // be fetched.
    QDir(DataDir + u"/download"_s).removeRecursively();
    {
        TScopedModalResponder answer([&](const TMessageRequest& r) {
            return r.Buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok;
        });
        EXPECT_TRUE(global.Connect(Server->serverIp()));
    }
    EXPECT_TRUE(Launched.isEmpty());
}
