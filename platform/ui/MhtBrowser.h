#pragma once

// The viewer of help documents: a rich-text browser that shows decoded ".mht" archives and
// plain HTML pages, answers their pictures and style sheets from memory only (nothing is read
// from disk or network on a document's behalf), runs nothing, and never follows a link itself:
// links within the page scroll, every other link goes to the link handler (the help page opens
// ".mht" targets through its cache, see HelpTitleOfLink). Back navigation is the browser's own
// (backward(), backwardAvailable).
//
// A widget, so it lives with the widget layer; the archive decoding it shows stays in platform/web.

#include "platform/base/TextCodec.h"
#include "platform/web/MhtDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>

#include <functional>

using namespace Qt::StringLiterals;

class TMhtBrowser : public QTextBrowser {
public:
    explicit TMhtBrowser(QWidget* parent = nullptr) : QTextBrowser(parent) {
        setOpenLinks(false);
        setOpenExternalLinks(false);
        connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { AnchorClicked(url); });
    }

    // Called with every clicked link that leaves the page shown.
    void SetLinkHandler(std::function<void(const QUrl&)> handler) { m_linkHandler = std::move(handler); }

    // Opens a file, with a history entry: ".mht"/".mhtml" as an archive, anything else as HTML.
    // A file that cannot be read or decoded shows the error as the page (see LastError).
    void OpenFile(const QString& fileName) {
        setSource(QUrl::fromLocalFile(fileName), QTextDocument::HtmlResource);
    }

    // Shows a text page, with a history entry ("about:" pages such as "文档不存在：…").
    void OpenText(const QString& text) { setSource(QUrl(u"about:"_s + text), QTextDocument::HtmlResource); }

    // Shows a document already decoded (no history entry).
    void ShowDocument(const TMhtDocument& document) {
        m_current = document;
        m_lastError.clear();
        clear();
        AddResources(document);
        setHtml(document.Html());
    }

    const TMhtDocument& CurrentDocument() const { return m_current; }
    // The error of the last page that could not be shown, empty after a good one.
    const QString& LastError() const { return m_lastError; }

    QVariant loadResource(int type, const QUrl& name) override {
        if (type == QTextDocument::HtmlResource) return LoadPage(name);
        if (const TMhtResource* r = m_current.ResourceFor(name)) {
            if (type == QTextDocument::StyleSheetResource) return QString::fromUtf8(r->Data);
            return r->Data;
        }
        return {};
    }

private:
    // The pictures and style sheets go into the text document up front, so setHtml shows them
    // without any loading from disk or network.
    void AddResources(const TMhtDocument& doc) {
        const QList<TMhtResource>& resources = doc.Resources();
        for (qsizetype i = 0; i < resources.size(); ++i) {
            const TMhtResource& r = resources[i];
            if (r.ContentType.startsWith(u"image/"_s))
                document()->addResource(QTextDocument::ImageResource, doc.ResourceUrl(i), r.Data);
            else if (r.ContentType == u"text/css"_s)
                document()->addResource(QTextDocument::StyleSheetResource, doc.ResourceUrl(i),
                                        DecodeText(r.Data, {}));
        }
    }

    static QString TextPage(const QString& text) {
        return u"<html><body><p>"_s + text.toHtmlEscaped() + u"</p></body></html>"_s;
    }

    QString LoadPage(const QUrl& url) {
        m_lastError.clear();
        m_current = TMhtDocument();
        if (url.scheme() == u"about"_s) return TextPage(url.path());
        if (!url.isLocalFile()) {
            m_lastError = u"不能打开网址：%1"_s.arg(url.toDisplayString());
            return TextPage(m_lastError);
        }
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly)) {
            m_lastError = u"无法打开文件 %1：%2"_s.arg(url.toLocalFile(), file.errorString());
            return TextPage(m_lastError);
        }
        const QByteArray bytes = file.readAll();
        const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
        try {
            m_current = suffix == u"mht"_s || suffix == u"mhtml"_s ? TMhtDocument::Decode(bytes)
                                                                   : TMhtDocument::FromHtml(bytes);
        } catch (const EKvoError& e) {
            m_lastError = e.message();
            return TextPage(m_lastError);
        }
        return m_current.Html();
    }

    void AnchorClicked(const QUrl& url) {
        const QUrl page = source().adjusted(QUrl::RemoveFragment);
        const bool samePage = url.hasFragment() && (url.adjusted(QUrl::RemoveFragment).isEmpty() ||
                                                    url.adjusted(QUrl::RemoveFragment) == page);
        if (samePage) {
            scrollToAnchor(url.fragment());
            return;
        }
        if (m_linkHandler) m_linkHandler(url);
    }

    TMhtDocument m_current;
    QString m_lastError;
    std::function<void(const QUrl&)> m_linkHandler;
};
