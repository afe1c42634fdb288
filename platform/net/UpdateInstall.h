#pragma once

// The updater's work: wait until the client has ended, then put the unpacked update into the
// program folder.

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// True while a process with this id exists.
bool IsProcessRunning(qint64 pid);

// Ids of running processes whose program file lies in Folder (any depth), the caller excluded.
QList<qint64> ProcessesRunningFrom(const QString& folder);

// Waits until process Pid (when > 0) has ended and no process runs a program file from
// Folder, checking every Interval. Returns false when that has not happened within Limit.
bool WaitForProgramExit(const QString& folder, qint64 pid, std::chrono::milliseconds limit,
                        std::chrono::milliseconds interval = std::chrono::milliseconds(200));

// Copies every file below UpdateDir into ProgramDir under the same relative path, keeping its
// permissions. All files are first copied beside their targets under temporary names; only
// when every copy succeeded is each one renamed over its target (an atomic replacement per
// file). On failure the temporary copies are removed and ProgramDir is unchanged. Links in
// UpdateDir are skipped. Returns the replaced or added files (absolute paths). Raises EKvoError.
QStringList InstallUpdate(const QString& updateDir, const QString& programDir);
