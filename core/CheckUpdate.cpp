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
    if (launcher())
        return launcher()(program, args);
    return QProcess::startDetached(program, args, QFileInfo(program).absolutePath());
}

} // namespace

QString UpdaterFile() { return GetUserConfigFolder() + QStringLiteral("KvoUpdate"); }
QString DownloadedMainFile() { return GetUserConfigFolder() + QStringLiteral("KvoMain/kvo"); }

QString RunningProgramFile() {
    return runningProgramFile().isEmpty() ? QCoreApplication::applicationFilePath() : runningProgramFile();
}

void SetRunningProgramFile(const QString& FileName) { runningProgramFile() = FileName; }
void SetProgramLauncher(TProgramLauncher Launcher) { launcher() = std::move(Launcher); }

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
    if (!updaterVersion.isEmpty() && CompareVersions(GetFileVersionText(UpdaterFile()), updaterVersion) < 0)
        UpdateFile(DmGlobal, QStringLiteral("KvoUpdate.zip"), settings);

    const QString mainVersion = system->GetKvoMainExeVersion();
    if (mainVersion.isEmpty())
        return false;
    QString downloaded = GetFileVersionText(DownloadedMainFile());
    const QString running = GetFileVersionText(RunningProgramFile());

    if (CompareVersions(running, mainVersion) < 0 && CompareVersions(downloaded, mainVersion) < 0) {
        const QString question = QStringLiteral("发现新版本") + mainVersion + QStringLiteral("的软件，是否立即下载?") +
                                 QStringLiteral("\n\n") + QStringLiteral("升级内容: ") + QStringLiteral("\n\n") +
                                 system->GetKvoMainExeUpdateInfo(mainVersion);
        if (MessageBoxQuestion(question)) {
            UpdateFile(DmGlobal, QStringLiteral("KvoMain.zip"), settings);
            downloaded = GetFileVersionText(DownloadedMainFile());
        }
    }
    if (CompareVersions(running, downloaded) < 0) {
        ShowMessage(QStringLiteral("已经下载了新版本的星笺软件，即将开始更新"));
        return true;
    }
    return false;
}

bool StartUpdater() {
    const QString program = UpdaterFile();
    const QString folder = QFileInfo(RunningProgramFile()).absolutePath();
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner | QFile::ReadOwner);
    const QStringList args{folder, QString::number(QCoreApplication::applicationPid()), QStringLiteral("--from"),
                           GetUserConfigFolder() + QStringLiteral("KvoMain"), QStringLiteral("--start"),
                           QFileInfo(RunningProgramFile()).fileName()};
    if (!launch(program, args))
        return false;
    // The updater waits for this process to end before it replaces the program.
    TerminateApplication();
    return true;
}

void RunUpdateCheck(TDmGlobal& DmGlobal) {
    if (CheckUpdate(DmGlobal))
        StartUpdater();
}
