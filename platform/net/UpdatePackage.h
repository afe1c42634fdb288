#pragma once

// Fetching an update package from the download server: the archive is kept only when its
// SHA-256 matches the digest the server publishes beside it (FileName + ".sha256"), and only
// then unpacked.

#include "platform/net/Download.h"

#include <QString>
#include <QStringList>

// The download server's base URL with exactly one "/" before the file name.
QString JoinDownloadUrl(const QString& base, const QString& fileName);

// Downloads Base + FileName + ".sha256", then Base + FileName into DestDir (with progress and
// time-outs from Options; Options.ExpectedSha256 is set from the published digest), and when
// the name ends with ".zip" (any case) extracts it into DestDir. Returns the extracted files
// (empty for other files). A missing or malformed digest, a different digest, an HTTP error or
// a corrupt archive raises and leaves DestDir's files as they were.
QStringList DownloadUpdatePackage(const QString& base, const QString& fileName, const QString& destDir,
                                  TDownloadOptions options = {});
