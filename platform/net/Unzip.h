#pragma once

// Unpacking of downloaded zip archives (update packages).

#include <QString>
#include <QStringList>

// Extracts every entry of ZipFileName into DestDir, creating folders and replacing files of
// the same name; returns the extracted files (absolute paths). Every name is checked before
// anything is written: absolute names, drive letters, ".." steps, symbolic-link entries and
// paths that would leave DestDir through an existing link are refused. Entries are unpacked
// to a staging folder first and moved into place only when all of them read back intact, so
// a corrupt archive changes nothing. Raises EKvoError.
QStringList ExtractZip(const QString& zipFileName, const QString& destDir);
