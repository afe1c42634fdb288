/*
 * Checks the browser widget for MHT archives from loading to painted pixels. The fixture shows a
 * browser of fixed size and records the links passed to its handler, so tests can click real text
 * and see whether the click left the page. Documents come from test data files or from an archive
 * built in memory. Further checks cover resource loading, going back through opened documents, and
 * errors, which appear as pages and in LastError.
 */
#include "platform/ui/MhtBrowser.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImageWriter>
#include <QPixmap>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The names passed in are relative to the platform/web test data folder and may contain a
// subfolder.
QString DataFile(const QString& name) {
    return kvo::test::projectTestDataDir(u"platform/web"_s) + u'/' + name;
}

// Clicks the middle of the first occurrence of Text, as a user would.
void ClickText(TMhtBrowser& browser, const QString& text) {
    // find() returns a null cursor when the text is missing; without the check the click would
    // land somewhere unrelated.
    QTextCursor found = browser.document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor middle(browser.document());
    // A selection from 10 to 14 gives position 12. Clicking inside the text rather than at its
    // edge makes sure a link there is hit.
    middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    // cursorRect() is in viewport coordinates, so the click has to go to the viewport and not to
    // the browser widget.
    const QPoint at = browser.cursorRect(middle).center();
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, at);
}

class MhtBrowserTest : public ::testing::Test {
protected:
    // The size is fixed and the widget shown so that the text is laid out before positions are
    // worked out for clicks.
    void SetUp() override {
        m_browser.resize(800, 600);
        m_browser.show();
        m_browser.SetLinkHandler([this](const QUrl& url) { m_links << url; });
    }
    TMhtBrowser m_browser;
    QList<QUrl> m_links;
};

TEST_F(MhtBrowserTest, ShowsAnArchiveWithItsPicturesFromMemoryOnly) {
    m_browser.OpenFile(DataFile(u"word-gb2312.mht"_s));
    EXPECT_TRUE(m_browser.LastError().isEmpty()) << m_browser.LastError().toStdString();
    EXPECT_TRUE(m_browser.toPlainText().contains(u"用户权限说明"_s));
    EXPECT_FALSE(m_browser.toPlainText().contains(u"alert"_s));

    const TMhtDocument& doc = m_browser.CurrentDocument();
    // ASSERT, because the next lines use resource 0.
    ASSERT_EQ(doc.Resources().size(), 3);
    const QVariant picture = m_browser.document()->resource(QTextDocument::ImageResource, doc.ResourceUrl(0));
    EXPECT_EQ(picture.value<QPixmap>().size(), QSize(3, 2)); // the document keeps it decoded
    // Nothing outside the archive is read on a document's behalf.
    EXPECT_FALSE(
        m_browser.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(DataFile(u"utf8-cid.mht"_s)))
            .isValid());
    // The address points to the local machine, so the test needs no network even if a load were
    // tried.
    EXPECT_FALSE(
        m_browser.loadResource(QTextDocument::StyleSheetResource, QUrl(u"http://127.0.0.1:1/a.css"_s))
            .isValid());
}

TEST_F(MhtBrowserTest, LinksGoToTheHandlerAndAnchorsStayInThePage) {
    m_browser.OpenFile(DataFile(u"word-gb2312.mht"_s));
    const QUrl page = m_browser.source();
    ClickText(m_browser, u"采购入库"_s);
    ASSERT_EQ(m_links.size(), 1);
    EXPECT_EQ(HelpTitleOfLink(m_links[0]), u"采购入库"_s);
    // Following a link is left to the handler; the source changes only if the browser navigates by
    // itself.
    EXPECT_EQ(m_browser.source(), page); // the browser itself did not navigate

    ClickText(m_browser, u"回到顶部"_s);
    // Still 1: a link to an anchor in the page is not reported to the handler.
    EXPECT_EQ(m_links.size(), 1);
    ClickText(m_browser, u"坏链接"_s); // its script URL was removed: no link at all
    EXPECT_EQ(m_links.size(), 1);
    EXPECT_EQ(m_browser.source(), page);
}

TEST_F(MhtBrowserTest, GoesBackThroughOpenedDocumentsAndShowsErrorsAsPages) {
    EXPECT_FALSE(m_browser.isBackwardAvailable());
    m_browser.OpenFile(DataFile(u"word-gb2312.mht"_s));
    m_browser.OpenFile(DataFile(u"utf8-cid.mht"_s));
    EXPECT_TRUE(m_browser.toPlainText().contains(u"报错时请先关闭程序"_s));
    ASSERT_TRUE(m_browser.isBackwardAvailable());
    m_browser.backward();
    EXPECT_TRUE(m_browser.toPlainText().contains(u"用户权限说明"_s));
    // Going back must restore the decoded document as well as the text, since the pictures are
    // found through it. The 3 resources are those of the first file.
    EXPECT_EQ(m_browser.CurrentDocument().Resources().size(), 3);

    m_browser.OpenFile(DataFile(u"errors/no-html-part.mht"_s));
    EXPECT_TRUE(m_browser.LastError().startsWith(u"帮助文档格式错误"_s))
        << m_browser.LastError().toStdString();
    EXPECT_TRUE(m_browser.toPlainText().contains(u"帮助文档格式错误"_s));

    // The tags must show up as typed: OpenText takes plain text, not HTML.
    m_browser.OpenText(u"文档不存在：<b>采购</b>"_s);
    EXPECT_EQ(m_browser.toPlainText().trimmed(), u"文档不存在：<b>采购</b>"_s);
}

// A page with a style-sheet link and a WebP logo: the text after the link is there and the logo
// is drawn (Qt's WebP reader is an image-format plugin the setup installs).
TEST_F(MhtBrowserTest, ShowsWhatFollowsALinkAndWebPPictures) {
    // Checked first, so that a missing plugin is reported as such and not as a failure to save or
    // draw the logo.
    ASSERT_TRUE(QImageWriter::supportedImageFormats().contains("webp"))
        << "no WebP image plugin (package qt6-image-formats-plugins)";
    QImage logo(4, 3, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QByteArray webp;
    QBuffer buffer(&webp);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(logo.save(&buffer, "WEBP"));
    // The page refers to its parts by relative names; "logo.webp" in h.example/p.htm matches the
    // part whose Content-Location is h.example/logo.webp. The blank line after each group of
    // headers is required by MIME.
    const QByteArray mht =
        "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/html; charset=utf-8\r\nContent-Location: http://h.example/p.htm\r\n\r\n"
        "<html><head><link rel=\"stylesheet\" href=\"s.css\"></head><body>"
        "<p>标志之前<link rel=\"icon\" href=\"i.ico\">标志之后</p><p><img "
        "src=\"logo.webp\"></p></body></html>\r\n"
        "--b\r\nContent-Type: text/css\r\nContent-Location: http://h.example/s.css\r\n\r\np { color: #333; "
        "}\r\n"
        "--b\r\nContent-Type: image/webp\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-Location: http://h.example/logo.webp\r\n\r\n" +
        webp.toBase64() + "\r\n--b--\r\n";
    m_browser.ShowDocument(TMhtDocument::Decode(mht));
    EXPECT_TRUE(m_browser.toPlainText().contains(u"标志之后"_s)) << m_browser.toPlainText().toStdString();
    const TMhtDocument& doc = m_browser.CurrentDocument();
    // Stays -1 if no resource has the WebP type, which the assertion below catches.
    qsizetype picture = -1;
    for (qsizetype i = 0; i < doc.Resources().size(); ++i)
        if (doc.Resources()[i].ContentType == u"image/webp"_s) picture = i;
    ASSERT_GE(picture, 0);
    // The picture is drawn: its red pixels are on the screen (once the pending layout has run).
    auto redPixels = [this] {
        // grab() renders the widget into a pixmap, so this works on what is really painted and not
        // on the document's content.
        const QImage screen = m_browser.viewport()->grab().toImage();
        int red = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                if (const QColor c = screen.pixelColor(x, y);
                    c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    ++red; // lossy WebP keeps red nearly red
        return red;
    };
    // Painting may need several rounds of the event loop, so the count is repeated until it
    // suffices or 10 seconds have passed.
    QDeadlineTimer limit(10000);
    int red = redPixels();
    while (red < 12 && !limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        red = redPixels();
    }
    // The logo is 4 by 3 pixels, so 12 red pixels mean that all of it was drawn at its natural
    // size or larger.
    EXPECT_GE(red, 12);
}

} // namespace
