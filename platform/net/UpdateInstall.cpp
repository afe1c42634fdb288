/*
 * Waits for a program to stop and then replaces its files in two phases. The wait polls two
 * conditions together: the given process id is gone, and no entry in /proc has its executable
 * below the program folder. The install copies each plain file beside its target first and starts
 * renaming only after the last copy succeeded. Folder checks compare path text, so both sides are
 * made canonical beforehand.
 */
#include "platform/net/UpdateInstall.h"

#include "platform/base/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <thread>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString NativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The added slash keeps siblings apart: with root "/opt/app", "/opt/app/bin" is inside but
// "/opt/app2" is not.
bool IsInside(const QString& root, const QString& path) {
    return path == root || path.startsWith(root + u'/');
}

} // namespace

bool IsProcessRunning(qint64 pid) {
    // For kill(), zero and negative ids address process groups, not one process.
    if (pid <= 0) return false;
    // Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but
    // may not be signalled by this user.
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    return errno == EPERM;
}

QList<qint64> ProcessesRunningFrom(const QString& folder) {
    QList<qint64> found;
    const QString root = QFileInfo(folder).canonicalFilePath();
    // A folder that does not exist resolves to an empty path and counts as having no processes.
    if (root.isEmpty()) return found;
    const qint64 self = ::getpid();
    const QStringList ids = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& id : ids) {
        bool ok = false;
        const qint64 pid = id.toLongLong(&ok);
        if (!ok || pid == self) continue;
        // A deleted program file shows as "<path> (deleted)"; its folder still counts.
        QString exe = QFileInfo(u"/proc/%1/exe"_s.arg(id)).symLinkTarget();
        if (exe.endsWith(u" (deleted)"_s)) exe.chop(10);
        if (!exe.isEmpty() && IsInside(root, exe)) found << pid;
    }
    return found;
}

bool WaitForProgramExit(const QString& folder, qint64 pid, std::chrono::milliseconds limit,
                        std::chrono::milliseconds interval) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Checked before the deadline, so even a zero limit gets one test; a pid of 0 or less
        // leaves only the folder scan.
        if (!IsProcessRunning(pid) && ProcessesRunningFrom(folder).isEmpty()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(interval);
    }
}

QStringList InstallUpdate(const QString& updateDir, const QString& programDir) {
    const QString source = QFileInfo(updateDir).canonicalFilePath();
    if (source.isEmpty() || !QFileInfo(source).isDir())
        throw EKvoError(u"找不到更新文件夹 %1"_s.arg(NativePath(updateDir)));
    if (!QDir().mkpath(programDir)) throw EKvoError(u"无法创建文件夹 %1"_s.arg(NativePath(programDir)));
    // Resolved only after mkpath, because canonicalFilePath() is empty for a path that does not
    // exist.
    const QString target = QFileInfo(programDir).canonicalFilePath();
    if (IsInside(source, target) || IsInside(target, source))
        throw EKvoError(u"更新文件夹与程序文件夹不能相互包含"_s);

    struct TStaged {
        QString Temp;
        QString Final;
    };
    std::vector<TStaged> staged;
    auto removeStaged = [&staged] {
        for (const TStaged& s : staged)
            QFile::remove(s.Temp);
    };
    try {
        QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            // Links could point anywhere; an update carries plain files only.
            if (file.isSymLink() || !IsInside(source, file.canonicalFilePath())) continue;
            // With source "/tmp/up", the file "/tmp/up/bin/a.so" gives "bin/a.so" and lands in
            // target + "/bin/a.so".
            const QString relative = QDir(source).relativeFilePath(file.absoluteFilePath());
            const QString finalPath = target + u'/' + relative;
            const QString folder = QFileInfo(finalPath).absolutePath();
            // An existing link inside the program folder could lead the new path elsewhere, so the
            // created folder is resolved and checked again.
            if (!QDir().mkpath(folder) || !IsInside(target, QFileInfo(folder).canonicalFilePath()))
                throw EKvoError(u"无法创建文件夹 %1"_s.arg(NativePath(folder)));
            const QString temp = finalPath + u".kvo-update"_s;
            // QFile::copy refuses to overwrite, so a leftover from an interrupted run would block
            // this one.
            QFile::remove(temp);
            if (!QFile::copy(file.absoluteFilePath(), temp))
                throw EKvoError(
                    u"无法复制文件 %1 到 %2"_s.arg(NativePath(file.absoluteFilePath()), NativePath(temp)));
            staged.push_back({temp, finalPath});
        }
    } catch (...) {
        removeStaged();
        throw;
    }

    QStringList replaced;
    for (size_t i = 0; i < staged.size(); ++i) {
        std::error_code error;
        // Unlike QFile::rename, this replaces an existing target; both names share a folder.
        std::filesystem::rename(QFile::encodeName(staged[i].Temp).toStdString(),
                                QFile::encodeName(staged[i].Final).toStdString(), error);
        if (error) {
            for (size_t j = i; j < staged.size(); ++j)
                QFile::remove(staged[j].Temp);
            throw EKvoError(u"无法替换文件 %1：%2"_s.arg(NativePath(staged[i].Final),
                                                         QString::fromLocal8Bit(error.message())));
        }
        replaced << staged[i].Final;
    }
    return replaced;
}
