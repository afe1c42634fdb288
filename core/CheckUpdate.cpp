/*
 * Compares the versions the server reports with those of local files, downloads what is newer and
 * hands over to a separate updater process. RunUpdateCheck drives it: a true answer from
 * CheckUpdate leads to StartUpdater, which launches the updater and then asks the application to
 * end. The running program's path and the launcher sit in function-local statics that setters can
 * replace, so the flow can run without starting a process.
 */
#include "core/CheckUpdate.h"

#include "core/DmGlobal.h"
#include "core/FormDownloading.h"
#include "core/FormShowException.h"
#include "platform/net/UpdatePackage.h"
#include "platform/net/VersionText.h"
#include "platform/system/FileVersion.h"
#include "platform/system/Folders.h"
#include "platform/ui/ModalSeam.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

QString& runningProgramFile() {
    static QString s;
    return s;
}

TProgramLauncher& launcher() {
    static TProgramLauncher s;
    return s;
}

bool launch(const QString& program, const QStringList& args) {
    // An empty std::function tests false, which selects the default: a detached process that
    // outlives this one, with the program's own folder as its working directory.
    if (launcher()) return launcher()(program, args);
    return QProcess::startDetached(program, args, QFileInfo(program).absolutePath());
}

} // namespace

QString UpdaterFile() {
    return GetUserConfigFolder() + u"KvoUpdate"_s;
}
QString DownloadedMainFile() {
    return GetUserConfigFolder() + u"KvoMain/kvo"_s;
}

QString RunningProgramFile() {
    return runningProgramFile().isEmpty() ? QCoreApplication::applicationFilePath() : runningProgramFile();
}

void SetRunningProgramFile(const QString& FileName) {
    runningProgramFile() = FileName;
}
void SetProgramLauncher(TProgramLauncher Launcher) {
    launcher() = std::move(Launcher);
}

void UpdateFile(TDmGlobal& DmGlobal, const QString& SourceFileName, const QString& DestDir) {
    const QString base = DmGlobal.RIOSystemWeb()->GetDownloadPath();
    TFormDownloading window;
    window.SourceUrl = JoinDownloadUrl(base, SourceFileName);
    window.DestFileName = WithTrailingSeparator(DestDir) + SourceFileName;
    window.Execute();
}

bool CheckUpdate(TDmGlobal& DmGlobal) {
    auto* system = DmGlobal.RIOSystemWeb();
    const QString settings = GetUserConfigFolder();

    const QString updaterVersion = system->GetKvoUpdateExeVersion();
    // An empty version from the server skips the updater step; a negative comparison means the
    // local file is older.
    if (!updaterVersion.isEmpty() && CompareVersions(GetFileVersionText(UpdaterFile()), updaterVersion) < 0)
        UpdateFile(DmGlobal, u"KvoUpdate.zip"_s, settings);

    const QString mainVersion = system->GetKvoMainExeVersion();
    if (mainVersion.isEmpty()) return false;
    QString downloaded = GetFileVersionText(DownloadedMainFile());
    const QString running = GetFileVersionText(RunningProgramFile());

    // Both copies must be older than the server's. With running 1.0, downloaded 1.2 and server 1.2
    // nothing is fetched, and the comparison further down goes straight to the update.
    if (CompareVersions(running, mainVersion) < 0 && CompareVersions(downloaded, mainVersion) < 0) {
        const QString question = u"发现新版本"_s + mainVersion + u"的软件，是否立即下载?"_s + u"\n\n"_s +
                                 u"升级内容: "_s + u"\n\n"_s + system->GetKvoMainExeUpdateInfo(mainVersion);
        if (MessageBoxQuestion(question)) {
            UpdateFile(DmGlobal, u"KvoMain.zip"_s, settings);
            // UpdateFile returns no result, so the version is read again from the file itself.
            downloaded = GetFileVersionText(DownloadedMainFile());
        }
    }
    // This also holds after the user declines: with running 1.0, an earlier download of 1.1 and
    // 1.2 on the server, the answer is still true.
    if (CompareVersions(running, downloaded) < 0) {
        ShowMessage(u"已经下载了新版本的星笺软件，即将开始更新"_s);
        return true;
    }
    return false;
}

bool StartUpdater() {
    const QString program = UpdaterFile();
    const QString folder = QFileInfo(RunningProgramFile()).absolutePath();
    // Adds the owner's read and execute bits to those already set; a Unix-like system refuses to
    // start a file without execute permission.
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner | QFile::ReadOwner);
    const QStringList args{folder,       QString::number(QCoreApplication::applicationPid()),
                           u"--from"_s,  GetUserConfigFolder() + u"KvoMain"_s,
                           u"--start"_s, QFileInfo(RunningProgramFile()).fileName()};
    if (!launch(program, args)) return false;
    // The updater waits for this process to end before it replaces the program.
    TerminateApplication();
    return true;
}

void RunUpdateCheck(TDmGlobal& DmGlobal) {
    if (CheckUpdate(DmGlobal)) StartUpdater();
}
