/*
 * Runs DownloadToMemory and DownloadToFile against a real HTTP server on the loopback address. The
 * fixture adds its routes and then starts the server; gtest builds a new fixture for each test, so
 * each has its own server and folder. Tests that write to disk first put an old file at the
 * destination, which tells a replaced file from an untouched one. Where leftovers matter, the
 * folder is listed with its hidden entries.
 */
#include "platform/net/Download.h"
#include "platform/net/FileDigest.h"
#include "tests/platform/net/LoopbackServer.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using kvo::test::TLoopbackServer;

namespace {

// Byte i is (i * 131 + 7) mod 256, so the data starts 7, 138, 13. Neighbouring bytes differ, so a
// piece that is off by one byte changes the content. At the fixture's size i * 131 stays near 412
// million, within int.
QByteArray Pattern(int size) {
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return b;
}

// A file that cannot be opened reads as "<missing>", so it is not mistaken for an empty one.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE leaves only this helper, which must return void for it; the calling test runs on
// with the failure recorded.
void WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& http = m_server.Http();
        http.Get("/files/big.bin", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(m_big.constData(), m_big.size()), "application/octet-stream");
        });
        http.Get("/files/帮助 文档.txt", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("chinese name", "text/plain");
        });
        http.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/files/big.bin");
        });
        http.Get("/forbidden", [](const httplib::Request&, httplib::Response& res) {
            res.status = 403;
            res.set_content("no", "text/plain");
        });
        // Announces more than it sends, then drops the connection.
        http.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000000, "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The first call, at offset 0, sends 4096 of the
                                         // 1,000,000 announced bytes. The next comes with offset
                                         // 4096, and false makes httplib abandon the response.
                                         if (offset > 0) return false;
                                         std::string chunk(4096, 'x');
                                         sink.write(chunk.data(), chunk.size());
                                         return true;
                                     });
        });
        m_server.Start();
        m_dir = kvo::test::makeTempDir();
    }

    TLoopbackServer m_server;
    // 3,145,745 bytes, an odd number, so reading in blocks of 1024 or 4096 always ends with a
    // partial one.
    QByteArray m_big = Pattern(3 * 1024 * 1024 + 17);
    QString m_dir;
};

TEST_F(DownloadTest, FetchesIntoMemoryWithProgressUpToTheTotal) {
    qint64 lastDone = -1, lastTotal = 0;
    bool monotonic = true;
    TDownloadOptions options;
    options.Progress = [&](qint64 done, qint64 total) {
        monotonic = monotonic && done >= lastDone;
        lastDone = done;
        // Keeps the largest total, so a call reporting a smaller one does not spoil the check.
        lastTotal = std::max(lastTotal, total);
        // True lets the transfer go on; false cancels it, as the failure test does.
        return true;
    };
    EXPECT_EQ(DownloadToMemory(m_server.Url(u"/files/big.bin"_s), options), m_big);
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(lastTotal, m_big.size());
    EXPECT_EQ(lastDone, m_big.size());
}

TEST_F(DownloadTest, ReplacesAnExistingFileAndFollowsA302WithGet) {
    const QString dest = m_dir + u"/sub/folder/big.bin"_s;
    QDir().mkpath(m_dir + u"/sub/folder"_s);
    WriteFile(dest, "old");
    DownloadToFile(m_server.Url(u"/moved"_s), dest);
    EXPECT_EQ(ReadAll(dest), m_big);
    // One entry, hidden ones counted: the target itself, with no temporary file beside it.
    EXPECT_EQ(QDir(m_dir + u"/sub/folder"_s).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The URL is given with raw Chinese characters and a blank. The route is registered under the
// plain path, so it matches only if the server decodes the request back to that name.
TEST_F(DownloadTest, PercentEncodesNonAsciiAndBlanksInTheUrl) {
    EXPECT_EQ(DownloadToMemory(m_server.Url(u"/files/帮助 文档.txt"_s)), QByteArray("chinese name"));
}

TEST_F(DownloadTest, KeepsTheFileOnlyWhenTheDigestMatches) {
    const QString dest = m_dir + u"/big.bin"_s;
    WriteFile(dest, "old");
    TDownloadOptions options;
    options.ExpectedSha256 = Sha256Hex("something else");
    try {
        DownloadToFile(m_server.Url(u"/files/big.bin"_s), dest, options);
        FAIL() << "digest mismatch accepted";
    } catch (const EDownloadError& e) {
        EXPECT_EQ(e.kind(), EDownloadError::TKind::Digest);
        EXPECT_TRUE(e.message().contains(u"校验失败"_s)) << e.what();
    }
    EXPECT_EQ(ReadAll(dest), QByteArray("old"));
    // An expected digest in capitals has to be accepted as well.
    options.ExpectedSha256 = Sha256Hex(m_big).toUpper();
    DownloadToFile(m_server.Url(u"/files/big.bin"_s), dest, options);
    EXPECT_EQ(ReadAll(dest), m_big);
}

// Every failure leaves the old file untouched and no partial file behind.
TEST_F(DownloadTest, FailuresKeepTheOldFileAndLeaveNoPartialFile) {
    struct Case {
        const char* name;
        QString url;
        bool cancel;
        EDownloadError::TKind kind;
        // Must occur in the message. For Http cases it also supplies the expected status: "HTTP
        // 404" without its first five characters is 404.
        QString text;
    };
    // The port is already released again, so the refusal depends on nothing else taking it
    // meanwhile.
    const int closedPort = kvo::test::ClosedLoopbackPort();
    const Case cases[] = {
        {"404", m_server.Url(u"/nothing.zip"_s), false, EDownloadError::TKind::Http, u"HTTP 404"_s},
        {"403", m_server.Url(u"/forbidden"_s), false, EDownloadError::TKind::Http, u"HTTP 403"_s},
        {"refused", u"http://127.0.0.1:%1/x.zip"_s.arg(closedPort), false, EDownloadError::TKind::Connect,
         u"无法连接到下载服务器"_s},
        {"cancel", m_server.Url(u"/files/big.bin"_s), true, EDownloadError::TKind::Cancelled,
         u"下载已取消"_s},
        {"dropped", m_server.Url(u"/broken"_s), false, EDownloadError::TKind::Other, u"下载失败"_s},
        {"not http", u"file:///etc/hostname"_s, false, EDownloadError::TKind::Other, u"下载失败"_s},
    };
    for (const Case& c : cases) {
        // A folder for each case, so the listing at the end must be exactly target.zip.
        const QString folder = kvo::test::makeTempDir();
        const QString dest = folder + u"/target.zip"_s;
        WriteFile(dest, "old");
        TDownloadOptions options;
        // Stops the cancel case only after bytes have arrived, so it breaks off a transfer under
        // way.
        options.Progress = [&c](qint64 done, qint64) { return !(c.cancel && done > 0); };
        try {
            DownloadToFile(c.url, dest, options);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EDownloadError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.what();
            EXPECT_TRUE(e.message().contains(c.text)) << c.name << ": " << e.what();
            // Besides the address, the reason reads in the user's words.
            QString reason = e.message();
            // The address and the word HTTP may be in Latin letters. Nothing else may, so an
            // English error text passed on from a library fails the next check.
            reason.remove(c.url).remove(u"HTTP"_s);
            EXPECT_FALSE(reason.contains(QRegularExpression(u"[A-Za-z]"_s))) << c.name << ": " << e.what();
            if (c.kind == EDownloadError::TKind::Http) {
                EXPECT_EQ(e.httpStatus(), QStringView(c.text).mid(5).toInt()) << c.name;
            }
        }
        EXPECT_EQ(ReadAll(dest), QByteArray("old")) << c.name;
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"target.zip"_s}) << c.name;
    }
}

} // namespace
