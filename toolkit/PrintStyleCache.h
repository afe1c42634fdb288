#pragma once

// The company's print templates as the print dialog and the template library use them: the local
// cache folder ("打印样式" in the settings folder), the template remembered per default template
// (Config.ini [PrintStyle]), downloads that follow the server's time stamp, uploads, deletes and
// the seeding of the library from the download catalogue's defaults.

#include "platform/office/OfficeTemplate.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class TDmGlobal;

class TPrintStyleCache {
public:
    explicit TPrintStyleCache(TDmGlobal& DmGlobal) : m_dmGlobal(DmGlobal) {}

    // The signed-in company's cache folder ("打印样式/" + company code + "/" in the settings folder)
    // with a trailing "/", created with its parents when missing. Companies used on one account
    // never share a copy: two libraries may hold different templates under one name.
    QString CacheFolder() const;
    // The local file of a template name given by the server (reduced to a plain file name).
    QString CacheFile(const QString& FileName) const;
    // The template last printed with for a default template, or the default itself.
    static QString ShownStyleName(const QString& StyleFileName);
    // Remembers the template printed with: another one is stored under the default's name, the
    // default itself (letter case ignored) removes the entry.
    static void RememberChoice(const QString& StyleFileName, const QString& Shown);
    // The name with an extension of the kind: kept when it is one already, else ".xlt"/".dot".
    static QString WithKind(const QString& Name, TOfficeTemplateKind Kind);

    // Where a missing template is put, naming it (its library's place on the home page).
    static QString UploadHint(const QString& Name);
    // Time stamps on or before this mean that the company has no such template.
    static QDateTime MissingStamp() { return QDateTime(QDate(2010, 1, 1), QTime(0, 0)); }

    // The local copy of the company's template: the cached file when its time stamp is the
    // server's, else downloaded and stamped with the server's time. Raises
    // "请先选择一个样式文件" for no name and, for a template the company lacks,
    // "样式文件不存在，请先创建默认样式。" (CanCreateDefault) or "样式文件不存在，请先设置单据打印样式。"
    // with UploadHint on a second line.
    QString Fetch(const QString& Name, bool CanCreateDefault);
    // Downloads the company's template into the cache (replacing the copy there) and stamps it
    // with Stamp, the server's time of the template; returns the local file.
    QString Download(const QString& Name, const QDateTime& Stamp);
    // Stores a local file as the company's template of that name (replacing one).
    void Upload(const QString& LocalFile, const QString& Name);
    // Deletes the company's template.
    void Delete(const QString& Name);
    // Stores every default template of the download catalogue ("打印样式") that Existing lacks
    // (names compared ignoring case); returns the names stored. Progress runs between files.
    QStringList SeedDefaultStyles(const QStringList& Existing, const std::function<void()>& Progress = {});

private:
    TDmGlobal& m_dmGlobal;
};
