/*
 * Unpacks a zip archive into a folder with libzip, replacing files that are already there.
 * ExtractZip works in stages whose order matters: it checks the names and kinds of the entries,
 * creates the destination and checks where each path would lead, writes the files into a staging
 * folder, and only then moves them into place. Fail leaves a stage by an exception, and the
 * closers and the staging folder clean up as the stack unwinds.
 */
#include "platform/net/Unzip.h"

#include "platform/base/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct TEntry {
    // The entry's number in the archive, kept because skipped entries make it differ from the
    // place in the list.
    zip_uint64_t Index = 0;
    QString Path; // relative, "/"-separated, without a trailing "/"
    bool IsDir = false;
    QFile::Permissions Mode;
};

struct TZipCloser {
    // The archive is only read, so it is let go without the write-back that zip_close is for.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct TZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void Fail(const QString& text) {
    throw EKvoError(text);
}

QString ZipErrorText(zip_error_t* error) {
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

// The entry's name as a safe relative path, or an empty string when it must be refused.
QString SafeRelativePath(QString name, bool* isDir) {
    // Backslashes become separators first, so that "..\x" is caught by the ".." test below.
    // "a//./b" comes out as "a/b". "./" comes out empty with isDir set, which the caller skips
    // rather than refuses.
    name.replace(u'\\', u'/');
    *isDir = name.endsWith(u'/');
    if (name.startsWith(u'/') || (name.size() >= 2 && name[1] == u':')) return {};
    QStringList kept;
    for (const QString& part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".."_s) return {};
        if (part != u"."_s) kept << part;
    }
    return kept.join(u'/');
}

QFile::Permissions FileMode(zip_t* z, zip_uint64_t index, bool* isLink) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    *isLink = false;
    // This is 0644. It is used as it stands for entries not marked as made on Unix, whose
    // attributes are not read as a Unix mode.
    QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                              QFile::ReadGroup | QFile::ReadOther;
    if (zip_file_get_external_attributes(z, index, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX)
        return mode;
    // The Unix mode sits in the high 16 bits: 0x81ED0000 gives 0100755, a plain file with execute
    // bits, so the result becomes 0755.
    const mode_t unixMode = attributes >> 16;
    *isLink = (unixMode & S_IFMT) == S_IFLNK;
    // Programs in update packages keep their execute bit; nothing more than 0755 is granted.
    if (unixMode & 0111) mode |= QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    return mode;
}

// True when the path, resolved through any links that already exist, stays inside root.
bool StaysInside(const QString& canonicalRoot, const QString& path) {
    QFileInfo probe(path);
    // Climbs to the nearest ancestor that exists, since a missing path cannot be resolved. A link
    // whose target is missing stops the climb too; its canonical path is empty, so it is refused.
    while (!probe.exists() && !probe.isSymLink()) {
        const QString parent = probe.absolutePath();
        if (parent == probe.absoluteFilePath()) return false;
        probe = QFileInfo(parent);
    }
    const QString resolved = probe.canonicalFilePath();
    // The added "/" keeps "/opt/app2" from passing as inside "/opt/app".
    return !resolved.isEmpty() && (resolved == canonicalRoot || resolved.startsWith(canonicalRoot + u'/'));
}

} // namespace

QStringList ExtractZip(const QString& zipFileName, const QString& destDir) {
    const QString shownZip = Native(zipFileName);
    int code = 0;
    std::unique_ptr<zip_t, TZipCloser> z(
        zip_open(QFile::encodeName(zipFileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!z) {
        // There is no archive to ask for the error, so it is rebuilt from code. The text is copied
        // out before zip_error_fini frees it.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString why = ZipErrorText(&error);
        zip_error_fini(&error);
        // With these codes the file itself could not be opened or read; the others are reported as
        // damage.
        if (code == ZIP_ER_NOENT || code == ZIP_ER_OPEN || code == ZIP_ER_READ)
            Fail(u"无法打开压缩包 %1：%2"_s.arg(shownZip, why));
        Fail(u"压缩包 %1 已损坏：%2"_s.arg(shownZip, why));
    }

    // Every name is judged before anything is written.
    std::vector<TEntry> entries;
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // libzip guesses the stored encoding and hands the name back as UTF-8, which is why
        // fromUtf8 reads it below.
        const char* raw = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!raw) Fail(u"压缩包 %1 已损坏：%2"_s.arg(shownZip, ZipErrorText(zip_get_error(z.get()))));
        const QString name = QString::fromUtf8(raw);
        TEntry entry;
        entry.Index = static_cast<zip_uint64_t>(i);
        entry.Path = SafeRelativePath(name, &entry.IsDir);
        if (entry.Path.isEmpty() && !entry.IsDir)
            Fail(u"压缩包 %1 含有不安全的路径，已拒绝解压：%2"_s.arg(shownZip, name));
        bool isLink = false;
        entry.Mode = FileMode(z.get(), entry.Index, &isLink);
        if (isLink) Fail(u"压缩包 %1 含有符号链接，已拒绝解压：%2"_s.arg(shownZip, name));
        if (!entry.Path.isEmpty()) entries.push_back(entry);
    }

    if (!QDir().mkpath(destDir)) Fail(u"无法创建文件夹 %1"_s.arg(Native(destDir)));
    // The folder has to exist by now, as canonicalFilePath gives an empty string for a missing
    // one.
    const QString root = QFileInfo(destDir).canonicalFilePath();
    for (const TEntry& entry : entries)
        if (!StaysInside(root, root + u'/' + entry.Path))
            Fail(u"压缩包 %1 含有不安全的路径，已拒绝解压：%2"_s.arg(shownZip, entry.Path));

    // Unpack into a staging folder inside the destination, so the final moves are renames.
    QTemporaryDir staging(root + u"/.kvo-unzip-XXXXXX"_s);
    if (!staging.isValid()) Fail(u"无法在 %1 中解压：%2"_s.arg(Native(root), staging.errorString()));
    // These point into entries, which must not grow or be reordered from here on.
    std::vector<const TEntry*> files;
    for (const TEntry& entry : entries) {
        if (entry.IsDir) continue;
        const QString staged = staging.filePath(entry.Path);
        if (!QDir().mkpath(QFileInfo(staged).absolutePath()))
            Fail(u"无法创建文件夹 %1"_s.arg(Native(QFileInfo(staged).absolutePath())));
        std::unique_ptr<zip_file_t, TZipFileCloser> in(zip_fopen_index(z.get(), entry.Index, 0));
        if (!in) Fail(u"压缩包 %1 已损坏：%2"_s.arg(shownZip, ZipErrorText(zip_get_error(z.get()))));
        QFile out(staged);
        if (!out.open(QIODevice::WriteOnly))
            Fail(u"无法写入文件 %1：%2"_s.arg(Native(staged), out.errorString()));
        char buffer[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
            if (n < 0)
                Fail(u"压缩包 %1 已损坏（%2）：%3"_s.arg(shownZip, entry.Path,
                                                         ZipErrorText(zip_file_get_error(in.get()))));
            if (n == 0) break;
            if (out.write(buffer, n) != n)
                Fail(u"无法写入文件 %1：%2"_s.arg(Native(staged), out.errorString()));
        }
        out.close();
        // Set on the staged file, so that the rename brings the mode along with the content.
        out.setPermissions(entry.Mode);
        files.push_back(&entry);
    }

    // Up to here existing files are untouched, as file contents went only into the staging folder.
    // The list returned names the moved files in archive order, without folders.
    QStringList extracted;
    for (const TEntry& entry : entries)
        if (entry.IsDir && !QDir().mkpath(root + u'/' + entry.Path))
            Fail(u"无法创建文件夹 %1"_s.arg(Native(root + u'/' + entry.Path)));
    for (const TEntry* entry : files) {
        const QString target = root + u'/' + entry->Path;
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            Fail(u"无法创建文件夹 %1"_s.arg(Native(QFileInfo(target).absolutePath())));
        // A file cannot be renamed over a folder. A link to a folder is let through, because the
        // rename replaces the link itself.
        if (QFileInfo(target).isDir() && !QFileInfo(target).isSymLink())
            Fail(u"无法替换文件 %1：同名的文件夹已存在"_s.arg(Native(target)));
        std::error_code error;
        // rename replaces an existing file, or a link standing in its place, not what it points to.
        std::filesystem::rename(QFile::encodeName(staging.filePath(entry->Path)).toStdString(),
                                QFile::encodeName(target).toStdString(), error);
        if (error)
            Fail(u"无法替换文件 %1：%2"_s.arg(Native(target), QString::fromLocal8Bit(error.message())));
        extracted << target;
    }
    return extracted;
}
