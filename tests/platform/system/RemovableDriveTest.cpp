/*
 * Checks the rule that decides whether a mount counts as removable, against a fake sysfs tree
 * built in a temp folder, so the machine's real disks play no part. The tree holds one removable
 * disk, sdb, and one fixed disk, sda, each with a partition, and its root is passed to the check
 * as the last argument. A second group asks about real paths: the running program, an empty path
 * and a missing file.
 */
#include "platform/system/RemovableDrive.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

void WriteText(const QString& path, const QByteArray& text) {
    // Opening a file for writing does not create its folders, so they are made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A failed ASSERT leaves only this helper; the calling test runs on with an incomplete tree.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A block-device tree laid out as the kernel's: disks under block/, every device (partitions
// included) linked from class/block/ to its folder below its disk.
QString MakeSysTree() {
    const QString root = kvo::test::makeTempDir();
    WriteText(root + u"/block/sdb/removable"_s, "1\n");
    WriteText(root + u"/block/sda/removable"_s, "0\n");
    QDir().mkpath(root + u"/block/sdb/sdb1"_s);
    QDir().mkpath(root + u"/block/sda/sda2"_s);
    QDir().mkpath(root + u"/class/block"_s);
    QFile::link(root + u"/block/sdb/sdb1"_s, root + u"/class/block/sdb1"_s);
    QFile::link(root + u"/block/sda/sda2"_s, root + u"/class/block/sda2"_s);
    return root;
}

} // namespace

TEST(RemovableDrive, DecisionPerMount) {
    const QString sys = MakeSysTree();
    const struct {
        const char* Name;
        QString Root;
        QString Device;
        bool Expected;
    } cases[] = {
        {"removable disk", u"/mnt/stick"_s, u"/dev/sdb"_s, true},
        {"partition of a removable disk", u"/mnt/stick"_s, u"/dev/sdb1"_s, true},
        {"fixed disk partition", u"/"_s, u"/dev/sda2"_s, false},
        {"fixed disk", u"/home"_s, u"/dev/sda"_s, false},
        {"mounted by the desktop", u"/media/li/U盘"_s, u"/dev/sdc1"_s, true},
        {"mounted by udisks", u"/run/media/li/CARD"_s, u"/dev/mmcblk0p1"_s, true},
        {"unknown device", u"/srv"_s, u"/dev/nvme9n1p1"_s, false},
        {"not a device", u"/"_s, u"overlay"_s, false},
        {"media itself is no mount of media", u"/media"_s, u"tmpfs"_s, false},
    };
    // sdb1 has no removable file of its own: its answer comes from the "1" of sdb, the folder
    // above it. sdc1 and mmcblk0p1 are not in the tree at all, so only their mount points can make
    // them removable.
    for (const auto& c : cases)
        EXPECT_EQ(IsRemovableMount(c.Root, c.Device, sys), c.Expected) << c.Name;
    // The same mount and device as in the first case, but with a system folder that does not
    // exist: false, not an error.
    EXPECT_FALSE(IsRemovableMount(u"/mnt/stick"_s, u"/dev/sdb"_s, kvo::test::makeTempDir() + u"/none"_s));
}

TEST(RemovableDrive, ThisProgramAndNonsense) {
    EXPECT_FALSE(IsOnRemovableDrive(QCoreApplication::applicationFilePath()));
    EXPECT_FALSE(IsOnRemovableDrive(QString()));
    EXPECT_FALSE(IsOnRemovableDrive(u"/no/such/file"_s));
}
