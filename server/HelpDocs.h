#pragma once

// Help documents: single-file web archives (".mht") kept in the table HelpDoc with a category,
// a title (unique, any case), a visible flag, a time stamp and the file's bytes. They belong to
// the platform, not to a company, and are read without a login.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace kvo::server {

class KvoServer;
class ServerDb;

// A part of a web archive besides its HTML: a picture or style sheet under a relative location.
struct MhtPart {
    QString location; // as the HTML refers to it, ASCII
    QString contentType;
    QByteArray data;
};

// A multipart/related archive of one UTF-8 HTML page and its parts, base64-encoded.
QByteArray BuildMht(const QString& html, const QList<MhtPart>& parts = {});

// Adds or replaces the document of that title (kept at its place in the order when replaced).
void SetHelpDoc(ServerDb& db, const QString& category, const QString& title, const QByteArray& mht,
                bool visible = true, const QDateTime& appendTime = QDateTime::currentDateTime());

// The start page "首页" with a picture and links to two documents, and two categories of
// documents.
void SeedHelpDocs(ServerDb& db);

// GetHelpDoc, GetHelpDocAppendTime, GetHelpDocBlob and SearchHelpDoc.
void RegisterHelpDocMethods(KvoServer& server);

} // namespace kvo::server
