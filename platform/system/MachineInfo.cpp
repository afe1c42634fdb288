/*
 * Gathers host, network and process facts afresh on each call, from Qt's system classes and from
 * /proc; no state is kept, so the functions can be called in any order. Where a fact cannot be
 * had, the result is an empty string or a zero count, not an error. The process count walks the
 * numeric folders of /proc and asks ProcessExeName for each name.
 */
#include "platform/system/MachineInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QStringList>
#include <QSysInfo>

using namespace Qt::StringLiterals;

QString GetComputerName() {
    const QString host = QSysInfo::machineHostName();
    const qsizetype dot = host.indexOf(QLatin1Char('.'));
    // "pc7.office.lan" gives "pc7"; a name with no dot, or with one in first place, is returned
    // whole.
    return dot > 0 ? host.left(dot) : host;
}

QString GetIpv4List() {
    // The interfaces, not a resolver lookup of the host name: that could ask a name server and on
    // most Linux systems only yields 127.0.1.1.
    QStringList list;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback())
                list.append(ip.toString());
        }
    }
    return list.join(QLatin1Char(';'));
}

QString GetNetworkAdapterAddress() {
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        // An adapter that is down counts too, unlike in GetIpv4List.
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack)) continue;
        QString hex = iface.hardwareAddress();
        hex.remove(QLatin1Char(':'));
        // Six bytes make 12 digits once the colons are gone; a longer, missing or all-zero address
        // passes the turn to the next adapter.
        if (hex.size() != 12 || hex == u"000000000000"_s) continue;
        bool ok = false;
        hex.toULongLong(&ok, 16);
        if (ok) return hex.toUpper();
    }
    return {};
}

namespace {

// The executable file name of one process: the link to its program, else its first argument,
// else the kernel's (15-character) command name.
QString ProcessExeName(const QString& procDir) {
    QString exe = QFile::symLinkTarget(procDir + u"/exe"_s);
    // The kernel adds this 10-character suffix once the file of a running program is deleted; left
    // on, such a process would not match its name.
    if (exe.endsWith(u" (deleted)"_s)) exe.chop(10);
    if (!exe.isEmpty()) return QFileInfo(exe).fileName();
    QFile cmdline(procDir + u"/cmdline"_s);
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray args = cmdline.read(4096);
        const QByteArray first = args.left(args.indexOf('\0'));
        if (!first.isEmpty()) return QFileInfo(QString::fromLocal8Bit(first)).fileName();
    }
    QFile comm(procDir + u"/comm"_s);
    if (comm.open(QIODevice::ReadOnly)) return QString::fromLocal8Bit(comm.readAll()).trimmed();
    return {};
}

} // namespace

int CountProcessesByName(const QString& ExeFileName) {
    // A process whose name cannot be read yields an empty name, which an empty ExeFileName would
    // match.
    if (ExeFileName.isEmpty()) return 0;
    int count = 0;
    const QStringList pids = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric) continue;
        if (ProcessExeName(u"/proc/"_s + pid).compare(ExeFileName, Qt::CaseInsensitive) == 0) ++count;
    }
    return count;
}
