/*
 * Checks the folder lookups and the facts gathered about the machine. The config folder is tested
 * against a redirected XDG_CONFIG_HOME; the other results depend on the host, so mostly their form
 * is checked rather than their value.
 */
#include "platform/system/Folders.h"
#include "platform/system/MachineInfo.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

TEST(Folders, ConfigFolderFollowsXdgAndIsCreated) {
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // The cfg folder does not exist yet, so the existence check below shows that the lookup itself
    // creates the whole path.
    const QString home = kvo::test::makeTempDir() + u"/cfg"_s;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
    const QString folder = GetUserConfigFolder();
    // Restored before the expectations. A null value means the variable was unset, which differs
    // from set but empty.
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_EQ(folder, home + u"/rongxiu/kvo/"_s);
    EXPECT_TRUE(QDir(folder).exists());
}

TEST(Folders, TrailingSeparator) {
    for (const QString& folder : {GetSystemTempFolder(), GetUserDesktopFolder()}) {
        EXPECT_TRUE(folder.endsWith(QLatin1Char('/'))) << folder.toStdString();
        EXPECT_FALSE(folder.endsWith(u"//"_s)) << folder.toStdString();
    }
    EXPECT_EQ(WithTrailingSeparator(u"/tmp"_s), u"/tmp/"_s);
    EXPECT_EQ(WithTrailingSeparator(u"/tmp/"_s), u"/tmp/"_s);
    // An empty path stays empty; a separator added to it would turn it into the root folder.
    EXPECT_EQ(WithTrailingSeparator(QString()), QString());
}

TEST(MachineInfo, ProcessCountByExecutableName) {
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // At least 1, not exactly 1, since other runs of the same executable may be active.
    EXPECT_GE(CountProcessesByName(self), 1);
    EXPECT_GE(CountProcessesByName(self.toUpper()), 1);
    EXPECT_EQ(CountProcessesByName(self + u".nothere"_s), 0);
    EXPECT_EQ(CountProcessesByName(QString()), 0);
}

TEST(MachineInfo, IdentityShapes) {
    EXPECT_FALSE(GetComputerName().isEmpty());
    EXPECT_FALSE(GetComputerName().contains(QLatin1Char('.')));
    const QString mac = GetNetworkAdapterAddress();
    // An empty address is accepted, as a host may have no usable adapter.
    EXPECT_TRUE(mac.isEmpty() || QRegularExpression(u"^[0-9A-F]{12}$"_s).match(mac).hasMatch())
        << mac.toStdString();
    const QString ips = GetIpv4List();
    // Splitting an empty string gives one empty entry, which would fail as an address, so an empty
    // list is skipped.
    if (!ips.isEmpty())
        for (const QString& ip : ips.split(QLatin1Char(';'))) {
            QHostAddress a;
            EXPECT_TRUE(a.setAddress(ip) && a.protocol() == QAbstractSocket::IPv4Protocol)
                << ip.toStdString();
            EXPECT_FALSE(a.isLoopback());
        }
}
