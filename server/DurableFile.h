#pragma once

// Files the server writes that must be whole on disk, or not changed at all, once it goes on:
// the content goes into a new file beside the target, is synced, renamed over the target, and
// the folder is synced so the new name is on disk too.

#include <QByteArray>
#include <QString>

namespace kvo::server {

// Writes content to path readable by its owner only; raises EKvoError naming the file and the
// reason ("磁盘空间不足" for a full disk). On failure the target is as it was.
void WriteFileDurably(const QString& path, const QByteArray& content);

// For tests: the writes of files named fileName (in any folder) fail with the error errno as a
// full disk makes them fail; 0 lets them succeed again.
void FailFileWritesForTest(const QString& fileName, int error);

} // namespace kvo::server
