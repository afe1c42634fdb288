#pragma once

// Help documents are single-file web archives (".mht": MIME multipart/related). This decodes the
// container: the HTML part in its character set, the resources it carries (pictures, style
// sheets) mapped by Content-Location and Content-ID, and the HTML made inert (see CleanHtml)
// with its references to those resources rewritten to URLs of the form "kvo-mht:/<doc>/<n>"
// that the viewer answers from memory.

#include "platform/base/Errors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

class EMhtError : public EKvoError {
public:
    using EKvoError::EKvoError;
};

struct TMhtResource {
    QString Location;    // Content-Location as written
    QString ContentId;   // without the angle brackets
    QString ContentType; // lower case, without parameters
    QByteArray Data;     // transfer encoding removed
};

class TMhtDocument {
public:
    // Raises EMhtError ("帮助文档格式错误：…") when the bytes are not a MIME document with an
    // HTML part. Never crashes on any input.
    static TMhtDocument Decode(const QByteArray& bytes);

    // A plain HTML file (for example a page of search results) made inert the same way.
    static TMhtDocument FromHtml(const QByteArray& bytes);

    const QString& Html() const { return m_html; }
    const QString& Title() const { return m_title; }
    const QString& BaseLocation() const { return m_base; }
    const QList<TMhtResource>& Resources() const { return m_resources; }

    // The URL under which resource Index appears in Html().
    QUrl ResourceUrl(qsizetype index) const;
    // The resource behind such a URL, or null when the URL is not one of this document's.
    const TMhtResource* ResourceFor(const QUrl& url) const;

private:
    QString m_html;
    QString m_title;
    QString m_base;
    QList<TMhtResource> m_resources;
    quint64 m_serial = 0;
};

// An archive that Decode reads back: Html (written as UTF-8) as its first part and each resource
// after it under its Location (relative names, which Html refers to them by) and ContentType.
QByteArray EncodeMht(const QString& Html, const QList<TMhtResource>& Resources);

// For a link clicked in a help document: the title of the help document it points to (its file
// name without folder and without ".mht", any case), or empty when it is not such a link.
QString HelpTitleOfLink(const QUrl& url);
