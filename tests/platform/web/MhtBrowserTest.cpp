/*
 * Drives a real TMhtBrowser widget with archives from the test data directory and checks what a
 * reader would notice: text, pictures, clicks on links, going back and error pages. The fixture
 * shows the widget before each test and collects in m_links the URLs its link handler receives, so
 * a test can tell a click that left the page from one that stayed in it. ClickText looks its text
 * up in the laid-out document, so it has to follow OpenFile.
 */
#include "platform/web/MhtBrowser.h"
#include "tests/support/TestSupport.h"

#include <QPixmap>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

QString DataFile(const QString& name) {
    return kvo::test::projectTestDataDir(QStringLiteral("platform/web")) + u'/' + name;
}

// Clicks the middle of the first occurrence of Text, as a user would.
void ClickText(TMhtBrowser& browser, const QString& text) {
    QTextCursor found = browser.document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor middle(browser.document());
    // The midpoint of the match lies inside the link even where its edges touch other text.
    // cursorRect answers in viewport coordinates, which is why the click goes to viewport() and
    // not to the browser itself.
    middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    const QPoint at = browser.cursorRect(middle).center();
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, at);
}

class MhtBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_browser.resize(800, 600);
        m_browser.show();
        m_browser.SetLinkHandler([this](const QUrl& url) { m_links << url; });
    }
    TMhtBrowser m_browser;
    QList<QUrl> m_links;
};

TEST_F(MhtBrowserTest, ShowsAnArchiveWithItsPicturesFromMemoryOnly) {
    m_browser.OpenFile(DataFile(QStringLiteral("word-gb2312.mht")));
    EXPECT_TRUE(m_browser.LastError().isEmpty()) << m_browser.LastError().toStdString();
    EXPECT_TRUE(m_browser.toPlainText().contains(QStringLiteral("用户权限说明")));
    EXPECT_FALSE(m_browser.toPlainText().contains(QStringLiteral("alert")));

    const TMhtDocument& doc = m_browser.CurrentDocument();
    ASSERT_EQ(doc.Resources().size(), 3);
    const QVariant picture = m_browser.document()->resource(QTextDocument::ImageResource, doc.ResourceUrl(0));
    EXPECT_EQ(picture.value<QPixmap>().size(), QSize(3, 2)); // the document keeps it decoded
    // Nothing outside the archive is read on a document's behalf.
    EXPECT_FALSE(m_browser
                     .loadResource(QTextDocument::ImageResource,
                                   QUrl::fromLocalFile(DataFile(QStringLiteral("utf8-cid.mht"))))
                     .isValid());
    // The local file refused just above is one the other tests open, so that refusal cannot be
    // mistaken for a missing file. This one covers a remote address and the style sheet type.
    EXPECT_FALSE(
        m_browser
            .loadResource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("http://127.0.0.1:1/a.css")))
            .isValid());
}

TEST_F(MhtBrowserTest, LinksGoToTheHandlerAndAnchorsStayInThePage) {
    m_browser.OpenFile(DataFile(QStringLiteral("word-gb2312.mht")));
    const QUrl page = m_browser.source();
    ClickText(m_browser, QStringLiteral("采购入库"));
    ASSERT_EQ(m_links.size(), 1);
    EXPECT_EQ(HelpTitleOfLink(m_links[0]), QStringLiteral("采购入库"));
    EXPECT_EQ(m_browser.source(), page); // the browser itself did not navigate

    // m_links is never cleared within a test, so a size still at 1 means that neither this click
    // nor the next reached the handler.
    ClickText(m_browser, QStringLiteral("回到顶部"));
    EXPECT_EQ(m_links.size(), 1);
    ClickText(m_browser, QStringLiteral("坏链接")); // its script URL was removed: no link at all
    EXPECT_EQ(m_links.size(), 1);
    EXPECT_EQ(m_browser.source(), page);
}

TEST_F(MhtBrowserTest, GoesBackThroughOpenedDocumentsAndShowsErrorsAsPages) {
    EXPECT_FALSE(m_browser.isBackwardAvailable());
    m_browser.OpenFile(DataFile(QStringLiteral("word-gb2312.mht")));
    m_browser.OpenFile(DataFile(QStringLiteral("utf8-cid.mht")));
    EXPECT_TRUE(m_browser.toPlainText().contains(QStringLiteral("报错时请先关闭程序")));
    ASSERT_TRUE(m_browser.isBackwardAvailable());
    m_browser.backward();
    EXPECT_TRUE(m_browser.toPlainText().contains(QStringLiteral("用户权限说明")));
    // The current document has to follow the history too: three resources belong to the first
    // archive, so its pictures resolve again after going back.
    EXPECT_EQ(m_browser.CurrentDocument().Resources().size(), 3);

    m_browser.OpenFile(DataFile(QStringLiteral("errors/no-html-part.mht")));
    EXPECT_TRUE(m_browser.LastError().startsWith(QStringLiteral("帮助文档格式错误")))
        << m_browser.LastError().toStdString();
    EXPECT_TRUE(m_browser.toPlainText().contains(QStringLiteral("帮助文档格式错误")));

    // OpenText takes plain text. Read as HTML, the b tags would vanish from toPlainText, so seeing
    // them proves they were escaped.
    m_browser.OpenText(QStringLiteral("文档不存在：<b>采购</b>"));
    EXPECT_EQ(m_browser.toPlainText().trimmed(), QStringLiteral("文档不存在：<b>采购</b>"));
}

} // namespace
