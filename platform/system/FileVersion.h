#pragma once

#include <QByteArray>
#include <QString>

// The file version a program built by this project carries: the ELF section ".kvo_version" holds
// "KVO_FILE_VERSION=a.b.c.d". Read from the file without running it.

// "a.b.c.d", or empty when the file is missing, is no ELF file, has no stamp or cannot be read.
QString GetFileVersionText(const QString& FileName);

// The same from the bytes of a file already in memory.
QString FileVersionFromElf(const QByteArray& Image);
