#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QWidget>

class QPushButton;
class QUrl;
class TDmGlobal;
class TMhtBrowser;

// The viewer of the platform's help documents (".mht" web archives). Each document is kept in
// the cache folder "帮助文档" of the settings folder and fetched again only when the server's time
// stamp differs from the copy's file time by more than one minute. Links to another ".mht" open
// that document through the same cache.
class TFrameHelpDoc : public QWidget {
    Q_OBJECT
public:
    TFrameHelpDoc(TDmGlobal* DmGlobal, QWidget* Owner);

    // Shows the document titled Title, fetching it when the cached copy is missing or stale.
    void Open(const QString& Title);
    // Shows a local web archive that is no cached document (the search results).
    void OpenFile(const QString& FileName);

    // The cache folder, ending in "/".
    static QString CacheFolder();
    // The cached file of Title.
    static QString CacheFileOf(const QString& Title);

    // How many documents were fetched from the server (the cache's own record).
    int DownloadCount = 0;
    // The title shown last.
    QString CurrentTitle;

    // The link handler: ".mht" targets open through the cache, web pages in the system browser.
    void LinkClicked(const QUrl& Url);

private:
    TDmGlobal* m_dmGlobal;
    QWidget* m_panelToolBar = nullptr;
    QPushButton* m_buttonBack = nullptr;
    TMhtBrowser* m_webBrowser1 = nullptr;
};

// The system service's help-document calls.
QVariant HelpDocList(TDmGlobal& DmGlobal, const QString& Filter);       // GetHelpDoc
QDateTime HelpDocAppendTime(TDmGlobal& DmGlobal, const QString& Title); // GetHelpDocAppendTime
QVariant HelpDocBlob(TDmGlobal& DmGlobal, const QString& Title);        // GetHelpDocBlob
QVariant HelpDocSearch(TDmGlobal& DmGlobal, const QString& UserInput);  // SearchHelpDoc

// The modal help window of every "使用帮助" button: a dialog as large as the screen less 60
// pixels, centred, with a viewer opened on Title.
void ShowHelpDocDialog(TDmGlobal& DmGlobal, const QString& Title);
