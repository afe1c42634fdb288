#include "platform/system/Folders.h"

#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

QString WithTrailingSeparator(const QString& Folder) {
    if (Folder.isEmpty() || Folder.endsWith(QLatin1Char('/'))) return Folder;
    return Folder + QLatin1Char('/');
}

QString GetUserConfigFolder() {
    const QString folder =
        WithTrailingSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) +
        u"rongxiu/kvo/"_s;
    // A folder that cannot be created is not an error here: the file operation on it reports.
    QDir().mkpath(folder);
    return folder;
}

QString GetUserDesktopFolder() {
    const QString folder =
        WithTrailingSeparator(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    // Many Linux desktops have no desktop folder until something is saved there.
    if (!folder.isEmpty()) QDir().mkpath(folder);
    return folder;
}

QString GetSystemTempFolder() {
    return WithTrailingSeparator(QDir::tempPath());
}
