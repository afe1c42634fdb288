#pragma once

#include <QString>

// The per-user folders the client keeps its files in. Every folder is returned with a trailing "/".

// The settings folder: <XDG config home>/rongxiu/kvo/, created with its parents when missing.
QString GetUserConfigFolder();

// The user's desktop (the default target of exports), created when missing.
QString GetUserDesktopFolder();

// The system temporary folder.
QString GetSystemTempFolder();

// Folder with a trailing "/" (unchanged when it already ends in one; empty stays empty).
QString WithTrailingSeparator(const QString& Folder);
