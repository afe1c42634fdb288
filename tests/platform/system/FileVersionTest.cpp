/*
 * Checks that a four-part version stamp is read from a named ELF section, and that anything else
 * gives an empty string. The images are built in memory for both word sizes and byte orders, and
 * damaged copies are made by cutting the data or overwriting single header fields. The same
 * damaged bytes go through the reader that takes a byte array and, by way of a temporary file,
 * through the one that takes a path. The running test program serves as a real sample.
 */
#include "platform/system/FileVersion.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QtEndian>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A file that can't be opened and an empty one give the same result, so a caller that needs
// content has to check the size.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString WriteTemp(const QByteArray& bytes) {
    static int n = 0;
    const QString path = kvo::test::makeTempDir() + u"/file"_s + QString::number(++n);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
}

// A minimal ELF image with a section-name table and one more section carrying Content under Name.
QByteArray BuildElf(bool is64, bool little, const QByteArray& name, const QByteArray& content) {
    // Writes the low width bytes of v at the given position in the image's byte order: 0x0102 in
    // two bytes becomes 02 01 if little and 01 02 if big.
    auto put = [&](QByteArray& b, qsizetype at, quint64 v, int width) {
        for (int i = 0; i < width; ++i)
            b[at + (little ? i : width - 1 - i)] = char((v >> (8 * i)) & 0xFF);
    };
    const int ehsize = is64 ? 64 : 52;
    const int shentsize = is64 ? 64 : 40;
    // Names are found by their offset in this table. The leading null is the empty name at 0,
    // .shstrtab starts at 1, and with its nine letters and a null the next name starts at 11; the
    // section() calls below rely on these offsets.
    const QByteArray strtab = QByteArray("\0.shstrtab\0", 11) + name + QByteArray(1, '\0');
    const qsizetype strtabOffset = ehsize;
    const qsizetype contentOffset = strtabOffset + strtab.size();
    const qsizetype shoff = contentOffset + content.size();
    // The parts follow one another: file header, names, content, then three section headers.
    // Filling with zeros leaves header 0 as the null section that ELF requires.
    QByteArray b(shoff + 3 * shentsize, '\0');
    // The literal is split because E is a hex digit and would otherwise be taken into the \x7f
    // escape.
    b.replace(0, 4,
              "\x7f"
              "ELF");
    b[4] = char(is64 ? 2 : 1);
    b[5] = char(little ? 1 : 2);
    b[6] = 1;
    b.replace(strtabOffset, strtab.size(), strtab);
    b.replace(contentOffset, content.size(), content);
    if (is64) {
        // Offset of the section table, size of an entry, three entries, and entry 1 as the one
        // that holds the names. The 32-bit branch writes the same four at that class's positions.
        put(b, 0x28, quint64(shoff), 8);
        put(b, 0x3A, quint64(shentsize), 2);
        put(b, 0x3C, 3, 2);
        put(b, 0x3E, 1, 2);
    } else {
        put(b, 0x20, quint64(shoff), 4);
        put(b, 0x2E, quint64(shentsize), 2);
        put(b, 0x30, 3, 2);
        put(b, 0x32, 1, 2);
    }
    auto section = [&](int index, quint64 nameAt, quint64 type, quint64 offset, quint64 size) {
        const qsizetype at = shoff + index * shentsize;
        put(b, at, nameAt, 4);
        put(b, at + 4, type, 4);
        // Name and type lie at the same place in both classes; offset and size move because the
        // fields between are eight bytes wide in 64-bit files.
        put(b, at + (is64 ? 0x18 : 0x10), offset, is64 ? 8 : 4);
        put(b, at + (is64 ? 0x20 : 0x14), size, is64 ? 8 : 4);
    };
    section(1, 1, 3, quint64(strtabOffset), quint64(strtab.size()));
    section(2, 11, 1, quint64(contentOffset), quint64(content.size()));
    return b;
}

} // namespace

TEST(FileVersion, ReadBackFromThisTestProgram) {
    const QString self = QCoreApplication::applicationFilePath();
    EXPECT_EQ(GetFileVersionText(self), QStringLiteral(KVO_VERSION_TEXT));
    EXPECT_EQ(GetFileVersionText(self).count(QLatin1Char('.')), 3);
}

TEST(FileVersion, EveryElfClassAndByteOrder) {
    const QByteArray stamp("KVO_FILE_VERSION=1.22.333.4444\0", 31);
    for (bool is64 : {false, true})
        for (bool little : {false, true})
            EXPECT_EQ(FileVersionFromElf(BuildElf(is64, little, ".kvo_version", stamp)), u"1.22.333.4444"_s)
                << is64 << little;
}

TEST(FileVersion, StampText) {
    // A stamp may end at a null or at the section's end, and missing parts count as 0. A part that
    // is no number, a fifth part, no number at all or another key makes the whole stamp void.
    const struct {
        QByteArray Content;
        QString Expected;
    } cases[] = {
        {QByteArray("KVO_FILE_VERSION=5.7", 20), u"5.7.0.0"_s},
        {QByteArray("KVO_FILE_VERSION=5.7.0.12\0junk", 30), u"5.7.0.12"_s},
        {QByteArray("KVO_FILE_VERSION=5.x.0.0\0", 25), QString()},
        {QByteArray("KVO_FILE_VERSION=1.2.3.4.5\0", 27), QString()},
        {QByteArray("KVO_FILE_VERSION=\0", 18), QString()},
        {QByteArray("VERSION=1.2.3.4\0", 16), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileVersionFromElf(BuildElf(true, true, ".kvo_version", c.Content)), c.Expected)
            << c.Content.toStdString();
    // A section of another name is no stamp.
    EXPECT_EQ(FileVersionFromElf(BuildElf(true, true, ".kvo_versions", "KVO_FILE_VERSION=1.2.3.4")),
              QString());
}

TEST(FileVersion, DamagedOrForeignFilesGiveEmpty) {
    const QByteArray self = ReadAll(QCoreApplication::applicationFilePath());
    // Shows that the program could be read and is longer than a page, so the cuts below really
    // shorten it.
    ASSERT_GT(self.size(), 4096);
    const QByteArray good = BuildElf(true, true, ".kvo_version", "KVO_FILE_VERSION=1.2.3.4");
    // Taken from the image's own header, so the patches find the section entries: entry 1 starts
    // 64 bytes further on, entry 2 at 128.
    const qsizetype shoff = qsizetype(qFromLittleEndian<quint64>(good.constData() + 0x28));
    auto patched = [&](qsizetype at, QByteArray bytes) {
        QByteArray b = good;
        // Replaces as many bytes as it inserts, so the image keeps its length and the later
        // offsets stay valid.
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("KVO_FILE_VERSION=1.2.3.4\n")},
        {"elf magic only", QByteArray("\x7f"
                                      "ELF")},
        {"headers only", self.left(64)},
        {"first page", self.left(4096)},
        {"section headers cut off", self.left(self.size() - 10)},
        {"bad class", patched(4, QByteArray(1, '\x07'))},
        {"section table beyond the end", patched(0x28, QByteArray(8, '\xff'))},
        {"huge section count", patched(0x3C, QByteArray(2, '\xfe'))},
        {"name table index out of range", patched(0x3E, QByteArray("\x09\x00", 2))},
        {"tiny entry size", patched(0x3A, QByteArray("\x08\x00", 2))},
        {"name table offset beyond the end", patched(shoff + 64 + 0x18, QByteArray(8, '\x7f'))},
        {"stamp offset beyond the end", patched(shoff + 128 + 0x18, QByteArray(8, '\x7f'))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileVersionFromElf(c.Bytes), QString()) << c.Name;
        EXPECT_EQ(GetFileVersionText(WriteTemp(c.Bytes)), QString()) << c.Name;
    }
    EXPECT_EQ(GetFileVersionText(kvo::test::makeTempDir() + u"/missing"_s), QString());
    EXPECT_EQ(GetFileVersionText(kvo::test::makeTempDir()), QString()); // a folder
}
