#include "platform/system/RemovableDrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

using namespace Qt::StringLiterals;

namespace {

bool ReadsOne(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return f.read(16).trimmed() == "1";
}

} // namespace

bool IsRemovableMount(const QString& MountRoot, const QString& Device, const QString& SysRoot) {
    // Desktops mount removable media under these folders.
    if (MountRoot.startsWith(u"/media/"_s) || MountRoot.startsWith(u"/run/media/"_s)) return true;
    if (!Device.startsWith(u"/dev/"_s)) return false;
    // /dev/disk/by-uuid/… and /dev/mapper/… are links to the kernel's device node.
    const QString canonical = QFileInfo(Device).canonicalFilePath();
    const QString name = QFileInfo(canonical.isEmpty() ? Device : canonical).fileName();
    if (name.isEmpty()) return false;
    if (ReadsOne(SysRoot + u"/block/"_s + name + u"/removable"_s)) return true;
    // A partition: the disk it belongs to is the parent folder of its sysfs entry.
    const QString classEntry = SysRoot + u"/class/block/"_s + name;
    const QString real = QFileInfo(classEntry).canonicalFilePath();
    if (real.isEmpty()) return false;
    const QString disk = QFileInfo(QFileInfo(real).path()).fileName();
    if (disk.isEmpty() || disk == name) return false;
    return ReadsOne(SysRoot + u"/block/"_s + disk + u"/removable"_s);
}

bool IsOnRemovableDrive(const QString& FilePath) {
    if (FilePath.isEmpty()) return false;
    const QStorageInfo storage(FilePath);
    if (!storage.isValid()) return false;
    return IsRemovableMount(storage.rootPath(), QString::fromLocal8Bit(storage.device()), u"/sys"_s);
}
