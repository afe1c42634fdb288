#include "platform/system/RemovableDrive.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

void WriteText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A block-device tree laid out as the kernel's: disks under block/, every device (partitions
// included) linked from class/block/ to its folder below its disk.
QString MakeSysTree() {
    const QString root = kvo::test::makeTempDir();
    WriteText(root + QStringLiteral("/block/sdb/removable"), "1\n");
    WriteText(root + QStringLiteral("/block/sda/removable"), "0\n");
    QDir().mkpath(root + QStringLiteral("/block/sdb/sdb1"));
    QDir().mkpath(root + QStringLiteral("/block/sda/sda2"));
    QDir().mkpath(root + QStringLiteral("/class/block"));
    QFile::link(root + QStringLiteral("/block/sdb/sdb1"), root + QStringLiteral("/class/block/sdb1"));
    QFile::link(root + QStringLiteral("/block/sda/sda2"), root + QStringLiteral("/class/block/sda2"));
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
        {"removable disk", QStringLiteral("/mnt/stick"), QStringLiteral("/dev/sdb"), true},
        {"partition of a removable disk", QStringLiteral("/mnt/stick"), QStringLiteral("/dev/sdb1"), true},
        {"fixed disk partition", QStringLiteral("/"), QStringLiteral("/dev/sda2"), false},
        {"fixed disk", QStringLiteral("/home"), QStringLiteral("/dev/sda"), false},
        {"mounted by the desktop", QStringLiteral("/media/li/U盘"), QStringLiteral("/dev/sdc1"), true},
        {"mounted by udisks", QStringLiteral("/run/media/li/CARD"), QStringLiteral("/dev/mmcblk0p1"), true},
        {"unknown device", QStringLiteral("/srv"), QStringLiteral("/dev/nvme9n1p1"), false},
        {"not a device", QStringLiteral("/"), QStringLiteral("overlay"), false},
        {"media itself is no mount of media", QStringLiteral("/media"), QStringLiteral("tmpfs"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRemovableMount(c.Root, c.Device, sys), c.Expected) << c.Name;
    EXPECT_FALSE(IsRemovableMount(QStringLiteral("/mnt/stick"), QStringLiteral("/dev/sdb"),
                                  kvo::test::makeTempDir() + QStringLiteral("/none")));
}

TEST(RemovableDrive, ThisProgramAndNonsense) {
    EXPECT_FALSE(IsOnRemovableDrive(QCoreApplication::applicationFilePath()));
    EXPECT_FALSE(IsOnRemovableDrive(QString()));
    EXPECT_FALSE(IsOnRemovableDrive(QStringLiteral("/no/such/file")));
}
