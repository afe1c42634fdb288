#include "platform/system/SignInMarker.h"

#include "platform/system/Folders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>

#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

std::mutex& HeldMutex() {
    static std::mutex m;
    return m;
}

// Folded name → descriptor of the locked file.
QHash<QString, int>& Held() {
    static QHash<QString, int> held;
    return held;
}

QString FoldName(const QString& Name) {
    return Name.toCaseFolded();
}

QString LockFolder() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists()) folder = GetUserConfigFolder();
    folder = WithTrailingSeparator(folder) + u"rongxiu-kvo-signin/"_s;
    QDir().mkpath(folder);
    return folder;
}

// Opens (creating) the lock file and tries the exclusive lock; -1 when it is locked or unusable.
int OpenLocked(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

QString TSignInMarker::LockFilePath(const QString& Name) {
    // A hash keeps any character of a company code or user name out of the file name.
    const QByteArray hash = QCryptographicHash::hash(FoldName(Name).toUtf8(), QCryptographicHash::Sha256);
    return LockFolder() + QString::fromLatin1(hash.toHex().left(40)) + u".lock"_s;
}

bool TSignInMarker::TryAcquire(const QString& Name) {
    std::lock_guard lock(HeldMutex());
    const QString key = FoldName(Name);
    if (Held().contains(key)) return true;
    const int fd = OpenLocked(LockFilePath(Name));
    if (fd < 0) return false;
    // Who holds it, for a person looking at the folder.
    const QByteArray text = Name.toUtf8() + '\n';
    if (::ftruncate(fd, 0) == 0 && ::write(fd, text.constData(), size_t(text.size())) < 0) {
        // The content is informative only; the lock is what counts.
    }
    Held().insert(key, fd);
    return true;
}

bool TSignInMarker::IsHeld(const QString& Name) {
    {
        std::lock_guard lock(HeldMutex());
        if (Held().contains(FoldName(Name))) return true;
    }
    const QString path = LockFilePath(Name);
    if (!QFile::exists(path)) return false;
    const int fd = OpenLocked(path);
    if (fd < 0) return true;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return false;
}

void TSignInMarker::Release(const QString& Name) {
    std::lock_guard lock(HeldMutex());
    const auto it = Held().find(FoldName(Name));
    if (it == Held().end()) return;
    // The file stays: removing it could race with another process that just opened it.
    ::flock(it.value(), LOCK_UN);
    ::close(it.value());
    Held().erase(it);
}

void TSignInMarker::ReleaseAll() {
    std::lock_guard lock(HeldMutex());
    for (auto it = Held().cbegin(); it != Held().cend(); ++it) {
        ::flock(it.value(), LOCK_UN);
        ::close(it.value());
    }
    Held().clear();
}
