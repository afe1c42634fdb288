/*
 * Exercises ExtractZip on archives built here with libzip, which gives control over names,
 * contents, compression and Unix modes. One test covers normal unpacking; the others take a
 * Snapshot before the call and compare it afterwards, to show that a refused or damaged archive
 * changed nothing. The archives lie outside the tree being compared, or they would count as a
 * change themselves. Refusals are expected as EKvoError with a telling text.
 */
#include "platform/net/Unzip.h"
#include "platform/base/Errors.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A Name ending in a slash makes a folder entry, and its Data is ignored.
struct TZipItem {
    QByteArray Name;
    QByteArray Data;
    // The full mode with the file type: 0100755 is an executable regular file, 0120777 a symbolic
    // link whose target is in Data.
    unsigned UnixMode = 0; // 0: no Unix attributes
    // Without compression Data stands in the archive byte for byte, so a test can find and change
    // it there.
    bool Stored = false;
};

// Writes a zip with exactly these entry names (libzip accepts any name, as a hostile archive may).
QString MakeZip(const QString& path, const std::vector<TZipItem>& items) {
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(z, nullptr);
    for (const TZipItem& item : items) {
        zip_int64_t index;
        if (item.Name.endsWith('/')) {
            index = zip_dir_add(z, item.Name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip does not copy the buffer and reads it only in zip_close, so items has to live
            // until then. The final 0 keeps libzip from freeing memory the QByteArray owns.
            zip_source_t* src = zip_source_buffer(z, item.Data.constData(), item.Data.size(), 0);
            index = zip_file_add(z, item.Name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        }
        EXPECT_GE(index, 0) << item.Name.constData();
        if (item.Stored) zip_set_file_compression(z, index, ZIP_CM_STORE, 0);
        // The mode belongs in the upper 16 bits of the attributes: 0100755 becomes 0x81ED0000.
        if (item.UnixMode) zip_file_set_external_attributes(z, index, 0, ZIP_OPSYS_UNIX, item.UnixMode << 16);
    }
    // The archive is written here, so errors in reading the sources or writing the file show up
    // now.
    EXPECT_EQ(zip_close(z), 0);
    return path;
}

QByteArray ReadZipFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteZipFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Every path below a folder, with file contents, to show that nothing changed.
QStringList Snapshot(const QString& root) {
    QStringList out;
    // Hidden and System bring in dot files and dangling links. Linked folders are listed but not
    // entered.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        // A file a.txt holding "old" gives a.txt=6f6c64; folders and links have nothing after the
        // equals sign.
        out << QDir(root).relativeFilePath(f.filePath()) + u'=' +
                   (f.isFile() && !f.isSymLink() ? QString::fromLatin1(ReadZipFile(f.filePath()).toHex())
                                                 : QString());
    }
    // The iterator promises no order, so two snapshots compare only once sorted.
    out.sort();
    return out;
}

// Names with a backslash or a leading ./ must land in lib/plugins and notes. In the end dest holds
// five entries: KvoMain.exe, keep.ini, docs, lib and notes.
TEST(ExtractZip, UnpacksFoldersAndFilesAndReplacesOldOnes) {
    const QString work = kvo::test::makeTempDir();
    const QString dest = work + u"/dest"_s;
    QDir().mkpath(dest);
    WriteZipFile(dest + u"/KvoMain.exe"_s, "old program");
    WriteZipFile(dest + u"/keep.ini"_s, "kept");
    const QString zip = MakeZip(work + u"/KvoMain.zip"_s, {{"KvoMain.exe", "new program", 0100755},
                                                           {"docs/", {}},
                                                           {"lib\\plugins\\a.so", "plugin", 0100644},
                                                           {"./notes/说明.txt", QByteArray("中文"), 0}});
    const QStringList files = ExtractZip(zip, dest);
    // The folder entry docs/ is not counted among the files.
    EXPECT_EQ(files.size(), 3);
    EXPECT_EQ(ReadZipFile(dest + u"/KvoMain.exe"_s), QByteArray("new program"));
    EXPECT_EQ(ReadZipFile(dest + u"/keep.ini"_s), QByteArray("kept"));
    EXPECT_EQ(ReadZipFile(dest + u"/lib/plugins/a.so"_s), QByteArray("plugin"));
    EXPECT_EQ(ReadZipFile(dest + u"/notes/说明.txt"_s), QByteArray("中文"));
    EXPECT_TRUE(QFileInfo(dest + u"/docs"_s).isDir());
    EXPECT_TRUE(QFileInfo(dest + u"/KvoMain.exe"_s).isExecutable());
    EXPECT_FALSE(QFileInfo(dest + u"/lib/plugins/a.so"_s).isExecutable());
    // No staging folder is left behind.
    EXPECT_EQ(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 5);
}

// A hostile archive is refused as a whole: nothing is written inside or outside the folder.
TEST(ExtractZip, RefusesEntriesThatWouldLeaveTheFolder) {
    struct Case {
        const char* name;
        std::vector<TZipItem> items;
        const char* text;
    };
    // good.txt comes first each time, so unpacking entry by entry would leave it behind and the
    // snapshots would differ.
    const std::vector<Case> cases = {
        {"dot-dot", {{"good.txt", "g"}, {"../evil.txt", "e"}}, "不安全的路径"},
        {"nested dot-dot", {{"good.txt", "g"}, {"a/../../evil.txt", "e"}}, "不安全的路径"},
        {"backslash dot-dot", {{"good.txt", "g"}, {"..\\evil.txt", "e"}}, "不安全的路径"},
        {"absolute", {{"good.txt", "g"}, {"/tmp/evil.txt", "e"}}, "不安全的路径"},
        {"drive", {{"good.txt", "g"}, {"C:/evil.txt", "e"}}, "不安全的路径"},
        {"symlink entry", {{"good.txt", "g"}, {"link", "../../outside", 0120777}}, "符号链接"},
        {"through existing link", {{"good.txt", "g"}, {"out/evil.txt", "e"}}, "不安全的路径"},
    };
    for (const Case& c : cases) {
        const QString work = kvo::test::makeTempDir();
        // Two levels below work, so ../evil.txt would land in work/a, where the snapshot of work
        // sees it.
        const QString dest = work + u"/a/dest"_s;
        const QString outside = work + u"/outside"_s;
        QDir().mkpath(dest);
        QDir().mkpath(outside);
        // The name out/evil.txt has no dot-dot in it; this link alone would carry it out of dest,
        // to outside/evil.txt, which the snapshot covers too.
        QFile::link(outside, dest + u"/out"_s);
        const QStringList before = Snapshot(work);
        const QString zip = MakeZip(kvo::test::makeTempDir() + u"/x.zip"_s, c.items);
        try {
            ExtractZip(zip, dest);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const EKvoError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.text))) << c.name << ": " << e.what();
        }
        EXPECT_EQ(Snapshot(work), before) << c.name;
    }
}

TEST(ExtractZip, CorruptArchivesFailClearlyAndChangeNothing) {
    const QString work = kvo::test::makeTempDir();
    const QString dest = work + u"/dest"_s;
    QDir().mkpath(dest);
    WriteZipFile(dest + u"/a.txt"_s, "old a");

    // Stored data with one byte changed: the CRC check catches it while reading.
    const QByteArray payload(5000, 'p');
    const QString good =
        MakeZip(work + u"/good.zip"_s, {{"a.txt", "new a", 0, true}, {"b.txt", payload, 0, true}});
    QByteArray bytes = ReadZipFile(good);
    // Finds where the data of b.txt begins, which works because it is stored uncompressed.
    const qsizetype at = bytes.indexOf(payload.left(100));
    ASSERT_GT(at, 0);
    // Damages b.txt alone. a.txt is intact and comes first, yet the old a.txt must still be there
    // afterwards.
    bytes[at + 10] = 'q';
    const QString badCrc = work + u"/crc.zip"_s;
    WriteZipFile(badCrc, bytes);
    const QString truncated = work + u"/truncated.zip"_s;
    // A zip keeps its central directory at the end, so half the file has lost it.
    WriteZipFile(truncated, ReadZipFile(good).left(ReadZipFile(good).size() / 2));
    const QString garbage = work + u"/garbage.zip"_s;
    WriteZipFile(garbage, "this is not a zip archive at all");

    const QStringList before = Snapshot(dest);
    for (const QString& zip : {badCrc, truncated, garbage}) {
        try {
            ExtractZip(zip, dest);
            ADD_FAILURE() << zip.toStdString() << ": accepted";
        } catch (const EKvoError& e) {
            // The same wording is expected whether the damage shows on opening or only while
            // reading an entry.
            EXPECT_TRUE(e.message().contains(u"已损坏"_s)) << e.what();
        }
        EXPECT_EQ(Snapshot(dest), before) << zip.toStdString();
    }
    try {
        // A missing archive must be told apart from a damaged one by its own message.
        ExtractZip(work + u"/missing.zip"_s, dest);
        ADD_FAILURE() << "missing archive accepted";
    } catch (const EKvoError& e) {
        EXPECT_TRUE(e.message().contains(u"无法打开压缩包"_s)) << e.what();
    }
}

} // namespace
