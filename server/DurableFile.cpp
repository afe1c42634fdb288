/*
 * Replaces a file in one step: the bytes go to a randomly named temporary in the target's own
 * folder, are synced there, and only then take the target's name by rename. System call failures
 * travel as errno values until they are turned into an EKvoError message. A table of injected
 * errors, keyed by bare file name and guarded by a mutex, lets tests send the write step down that
 * same error path.
 */
#include "server/DurableFile.h"

#include "platform/base/Errors.h"
#include "server/PasswordHash.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

std::mutex faultsMutex;
// Callers hold faultsMutex for as long as they use the returned reference.
QHash<QString, int>& faults() {
    static QHash<QString, int> map;
    return map;
}

int faultFor(const QString& path) {
    const std::lock_guard lock(faultsMutex);
    return faults().value(QFileInfo(path).fileName(), 0);
}

QString reasonOf(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return u"磁盘空间不足"_s;
    case EACCES:
    case EPERM:
    case EROFS:
        return u"没有写入的权限"_s;
    case EIO:
        return u"磁盘读写错误"_s;
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

bool writeAll(int fd, const QByteArray& content, const QString& path) {
    // An injected error is left in errno before a byte is written, so the caller handles it like a
    // failed write.
    if (const int error = faultFor(path)) {
        errno = error;
        return false;
    }
    const char* p = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        // A signal that interrupts the call before it writes anything only means trying again; a
        // short write also loops, going on from p.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A zero return sets no errno, so EIO is put there instead of reporting a stale value.
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

void WriteFileDurably(const QString& path, const QByteArray& content) {
    const QFileInfo target(path);
    const QString dir = target.absolutePath();
    const QString temp = QDir(dir).filePath(u"."_s + target.fileName() + u"."_s +
                                            QString::fromLatin1(RandomBytes(6).toHex()) + u".tmp"_s);
    const QByteArray tempName = QFile::encodeName(temp);
    // The error comes in by value, so the unlink cannot overwrite the errno being reported.
    auto fail = [&](int error) {
        ::unlink(tempName.constData());
        throw EKvoError(u"无法写入文件 %1：%2"_s.arg(QDir::toNativeSeparators(path), reasonOf(error)));
    };
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail(errno);
    if (!writeAll(fd, content, path) || ::fsync(fd) != 0) {
        // close may change errno, so the cause is saved first.
        const int error = errno;
        ::close(fd);
        fail(error);
    }
    if (::close(fd) != 0) fail(errno);
    if (::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) fail(errno);
    // The new name is on disk only once its folder is.
    const int dirFd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        throw EKvoError(u"无法写入文件 %1：%2"_s.arg(QDir::toNativeSeparators(path), reasonOf(errno)));
    const bool synced = ::fsync(dirFd) == 0;
    const int error = errno;
    ::close(dirFd);
    if (!synced)
        throw EKvoError(u"无法写入文件 %1：%2"_s.arg(QDir::toNativeSeparators(path), reasonOf(error)));
}

void FailFileWritesForTest(const QString& fileName, int error) {
    const std::lock_guard lock(faultsMutex);
    if (error == 0)
        faults().remove(fileName);
    else
        faults().insert(fileName, error);
}

} // namespace kvo::server
