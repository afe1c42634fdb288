// KvoUpdate: started by the client after it has downloaded and verified a newer version.
//   KvoUpdate <program folder> [<process id>] [--from <update folder>] [--start <program file>]
// Waits until the client has ended, replaces its files from the unpacked update (by default the
// folder "KvoMain" beside this program), starts the client again and exits.

#include "platform/base/Errors.h"
#include "platform/net/UpdateInstall.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void Report(const QString& text) {
    std::fprintf(stderr, "KvoUpdate: %s\n", text.toLocal8Bit().constData());
}

int Usage() {
    Report(u"用法：KvoUpdate <程序文件夹> [<进程号>] [--from <更新文件夹>] [--start <程序文件>]"_s);
    return 64;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    QString programDir;
    qint64 pid = 0;
    QString updateDir = QDir(QCoreApplication::applicationDirPath()).filePath(u"KvoMain"_s);
    QString startName = u"kvo"_s;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--from"_s && i + 1 < args.size()) {
            updateDir = args[++i];
        } else if (a == u"--start"_s && i + 1 < args.size()) {
            startName = args[++i];
        } else if (programDir.isEmpty()) {
            programDir = a;
        } else if (pid == 0) {
            bool ok = false;
            pid = a.toLongLong(&ok);
            if (!ok || pid <= 0) return Usage();
        } else {
            return Usage();
        }
    }
    if (programDir.isEmpty() || startName.contains(u'/') || startName.contains(u'\\')) return Usage();

    if (!WaitForProgramExit(programDir, pid, std::chrono::seconds(60))) {
        Report(u"客户端程序没有退出，本次不更新"_s);
        return 2;
    }
    try {
        InstallUpdate(updateDir, programDir);
    } catch (const EKvoError& e) {
        Report(e.message());
        // The old program is still whole; start it so the user is not left without one.
        QProcess::startDetached(QDir(programDir).filePath(startName), {}, programDir);
        return 1;
    }
    if (!QProcess::startDetached(QDir(programDir).filePath(startName), {}, programDir)) {
        Report(u"无法启动 %1"_s.arg(QDir::toNativeSeparators(QDir(programDir).filePath(startName))));
        return 3;
    }
    return 0;
}
