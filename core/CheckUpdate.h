#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TDmGlobal;

// Self-update. The settings folder holds the downloaded packages: "KvoUpdate.zip" unpacks to the
// updater "KvoUpdate", "KvoMain.zip" to the folder "KvoMain" with the new program "kvo" in it.
// Versions are compared as numbers, field by field.

// The files in the settings folder.
QString UpdaterFile();        // <settings>/KvoUpdate
QString DownloadedMainFile(); // <settings>/KvoMain/kvo

// The running program's file, whose version counts as the installed one; tests may set another.
QString RunningProgramFile();
void SetRunningProgramFile(const QString& FileName);

// Refreshes the updater silently when the server's is newer, offers a newer main program with its
// release notes and downloads it when the user agrees. True when a downloaded main program is
// newer than the running one (after the notice "已经下载了新版本的星笺软件，即将开始更新").
bool CheckUpdate(TDmGlobal& DmGlobal);

// Downloads the server's download folder + SourceFileName into DestDir in the progress window,
// checking the published digest; a zip archive is unpacked there.
void UpdateFile(TDmGlobal& DmGlobal, const QString& SourceFileName, const QString& DestDir);

// Starts the updater with the running program's folder and this process's id, so that it
// replaces the program once this process has ended; then the program is told to end. False when
// the updater could not be started (the program then goes on as it is).
bool StartUpdater();

// How a program is started detached (tests record the call instead); an empty function restores
// the default.
using TProgramLauncher = std::function<bool(const QString& Program, const QStringList& Arguments)>;
void SetProgramLauncher(TProgramLauncher Launcher);

// The update check as Connect runs it: CheckUpdate, and StartUpdater when it answers true.
// Errors propagate (Connect swallows them).
void RunUpdateCheck(TDmGlobal& DmGlobal);
