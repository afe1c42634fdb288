/*
 * Checks the path from the bytes of an MHT archive to HTML that can be shown: TMhtDocument splits
 * the container and undoes the transfer encodings, DecodeText turns bytes into text by charset,
 * and CleanHtml strips active content and rewrites references. References that reach a part of the
 * archive become kvo-mht URLs, which ResourceFor of the same document turns back into the part.
 * Container errors surface as EMhtError. The larger tests use archives from the data directory,
 * the table-driven ones build their input in place.
 */
#include "platform/web/MhtDocument.h"
#include "platform/base/TextCodec.h"
#include "platform/web/HtmlCleaner.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray ReadData(const QString& name) {
    QFile f(kvo::test::projectTestDataDir(u"platform/web"_s) + u'/' + name);
    // A function that returns a value cannot use ASSERT, so an unreadable file is reported here
    // and the test goes on with an empty array.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// Returns the rewritten URLs in page order with repeats kept, so callers can index them and
// compare positions. The character class ends a match at the closing quote or parenthesis, which
// serves both attributes and CSS.
QStringList ResourceUrls(const QString& html) {
    QStringList urls;
    static const QRegularExpression re(u"kvo-mht:/[0-9a-z/]+"_s);
    for (auto it = re.globalMatch(html); it.hasNext();)
        urls << it.next().captured(0);
    return urls;
}

// What a shown document must never contain: anything that runs or reaches out.
void ExpectInert(const QString& html) {
    // The list mixes markup, script schemes and outside addresses. Matching ignores case, so an
    // upper-case spelling left in the output fails as well.
    for (const char* bad : {"<script", "alert(", "onload", "onerror", "javascript:", "<iframe",
                            "example.invalid", "file:///", "<!--"})
        EXPECT_FALSE(html.contains(QString::fromUtf8(bad), Qt::CaseInsensitive)) << bad;
}

TEST(MhtDocument, DecodesAWordArchiveInGb2312WithPictures) {
    const TMhtDocument doc = TMhtDocument::Decode(ReadData(u"word-gb2312.mht"_s));
    EXPECT_EQ(doc.Title(), u"用户权限"_s);
    EXPECT_TRUE(doc.Html().contains(u"管理员可以授权或取消辅助管理员；"_s));
    EXPECT_TRUE(doc.Html().contains(u"href=\"采购入库.mht\""_s));
    EXPECT_TRUE(doc.Html().contains(u"href=\"#top\""_s));
    ExpectInert(doc.Html());
    ASSERT_EQ(doc.Resources().size(), 3);

    // The file list of <link>, both spellings of the pictures (relative, and absolute with
    // percent-encoding) and the CSS background all reach the archive's parts.
    const QStringList urls = ResourceUrls(doc.Html());
    ASSERT_EQ(urls.size(), 4) << doc.Html().toStdString();
    EXPECT_EQ(urls[1], urls[3]); // the <img> and the background of image001
    // Four references to three distinct parts: the set drops the repeat of the first picture,
    // which leaves as many URLs as the document has resources.
    EXPECT_EQ(QSet<QString>(urls.begin(), urls.end()).size(), 3);
    EXPECT_EQ(doc.ResourceFor(QUrl(urls[0]))->ContentType, u"text/xml"_s);
    const TMhtResource* red = doc.ResourceFor(QUrl(urls[1]));
    const TMhtResource* blue = doc.ResourceFor(QUrl(urls[2]));
    ASSERT_TRUE(red && blue);
    EXPECT_EQ(QImage::fromData(red->Data).size(), QSize(3, 2));
    EXPECT_EQ(QImage::fromData(blue->Data).pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_EQ(red->ContentType, u"image/png"_s);
}

TEST(MhtDocument, AnEncodedArchiveDecodesToItsPageAndPictures) {
    // The bytes are no real picture. 300 values above the ASCII range with a line feed at index 1
    // show that encoding and decoding neither alter high bytes nor translate line ends.
    QByteArray png(300, '\x89');
    png[1] = '\n';
    const QString html = u"<html><head><title>维修单</title></head><body><p>屏幕更换 \"--\"</p>"
                         u"<img src=\"pic.png\"></body></html>"_s;
    // The resource carries the name the page uses in its img tag. That match is what lets the
    // decoder rewrite the reference to a kvo-mht URL below.
    const QByteArray archive = EncodeMht(html, {TMhtResource{u"pic.png"_s, QString(), u"image/png"_s, png}});
    const TMhtDocument doc = TMhtDocument::Decode(archive);
    EXPECT_EQ(doc.Title(), u"维修单"_s);
    EXPECT_TRUE(doc.Html().contains(u"屏幕更换"_s));
    const QStringList urls = ResourceUrls(doc.Html());
    ASSERT_EQ(urls.size(), 1);
    const TMhtResource* pic = doc.ResourceFor(QUrl(urls[0]));
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->Data, png);
    EXPECT_EQ(pic->ContentType, u"image/png"_s);
}

TEST(MhtDocument, FollowsTheStartPartContentIdsAndNestedParts) {
    const TMhtDocument doc = TMhtDocument::Decode(ReadData(u"utf8-cid.mht"_s));
    EXPECT_EQ(doc.Title(), u"Office 报错 & 处理"_s);
    EXPECT_TRUE(doc.Html().contains(u"Ｏｆｆｉｃｅ 报错时请先关闭程序。"_s));
    EXPECT_FALSE(doc.Html().contains(u"plain text alternative"_s));
    EXPECT_FALSE(doc.Html().contains(u"cid:"_s));
    EXPECT_TRUE(doc.Html().contains(u"src=\"kvo-mht:/missing\""_s)); // not in the archive
    const QStringList urls = ResourceUrls(doc.Html());
    // The placeholder kvo-mht:/missing fits the pattern of ResourceUrls too and is the third entry
    // here. The first two are the style sheet and the picture.
    ASSERT_EQ(urls.size(), 3);
    const TMhtResource* css = doc.ResourceFor(QUrl(urls[0]));
    const TMhtResource* png = doc.ResourceFor(QUrl(urls[1]));
    ASSERT_TRUE(css && png);
    EXPECT_TRUE(css->Data.contains("#123456"));
    EXPECT_EQ(png->ContentId, u"pic1@kvo"_s);
    EXPECT_EQ(doc.ResourceFor(QUrl(u"kvo-mht:/missing"_s)), nullptr);
    // Another document's resource URLs do not resolve here.
    const TMhtDocument again = TMhtDocument::Decode(ReadData(u"utf8-cid.mht"_s));
    EXPECT_EQ(again.ResourceFor(QUrl(urls[1])), nullptr);
}

TEST(MhtDocument, MalformedContainersFailClearly) {
    const QDir errors(kvo::test::projectTestDataDir(u"platform/web"_s) + u"/errors"_s);
    const QStringList files = errors.entryList(QDir::Files);
    // Guards the loop: with an empty or misplaced directory it would run zero times and the test
    // would pass without checking a single file.
    ASSERT_GE(files.size(), 6);
    for (const QString& name : files) {
        try {
            TMhtDocument::Decode(ReadData(u"errors/"_s + name));
            // Reached only when Decode returned normally. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << name.toStdString() << ": accepted";
        } catch (const EMhtError& e) {
            EXPECT_TRUE(e.message().startsWith(u"帮助文档格式错误："_s)) << e.what();
        }
    }
}

TEST(MhtDocument, DecodesTransferEncodingsOfParts) {
    // In the first case =3D gives "=", the "=" at each line end joins the lines, and =E4=BD=A0 are
    // the three UTF-8 bytes of one character. An invalid escape such as =ZZ stays as written, a
    // lone "=" at the very end is dropped, and blanks between "=" and the line break do not
    // prevent the join. Encoding names match in any case, and base64 may be broken across lines.
    struct {
        const char* encoding;
        QByteArray body;
        const char* html;
    } cases[] = {
        {"quoted-printable", "<p>a=3Db=\r\nc =E4=BD=A0=\nd</p>", "<p>a=bc 你d</p>"},
        {"quoted-printable", "<p>tail =ZZ and =</p>=", "<p>tail =ZZ and =</p>"},
        {"QUOTED-PRINTABLE", "<p>soft = \r\nbreak</p>", "<p>soft break</p>"},
        {"base64", "PHA+5L2g\r\n5aW9PC9wPg==", "<p>你好</p>"},
        {"8bit", "<p>直接</p>", "<p>直接</p>"},
    };
    for (const auto& c : cases) {
        // The smallest container with one part. The line break before the closing delimiter
        // belongs to the delimiter, so the expected HTML has no trailing newline.
        const QByteArray mht =
            QByteArray("Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\n"
                       "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: ") +
            c.encoding + "\r\n\r\n" + c.body + "\r\n--b--\r\n";
        EXPECT_EQ(TMhtDocument::Decode(mht).Html(), QString::fromUtf8(c.html))
            << c.encoding << " " << c.body.constData();
    }
}

TEST(TextCodec, DecodesByDeclaredCharset) {
    const QByteArray gbk("\xD3\xC3\xBB\xA7\xC8\xA8\xCF\xDE"); // 用户权限
    // Literals such as "\x93" are split before the letter a because a is a hex digit and would be
    // read as part of the escape. Labels may be quoted and in any case. Byte 0x81 has no character
    // in windows-1252 and comes out as U+0081, a lead byte cut off at the end becomes U+FFFD, and
    // a leading UTF-8 byte order mark is removed.
    struct {
        QByteArray bytes;
        const char* charset;
        QString expected;
    } cases[] = {
        {gbk, "gb2312", u"用户权限"_s},
        {gbk, "\"GBK\"", u"用户权限"_s},
        {gbk, "GB18030", u"用户权限"_s},
        {QByteArray("\xB4\xFA\xB8\xD5"), "big5", u"測試"_s},
        {QByteArray("caf\xE9"), "windows-1252", u"café"_s},
        {QByteArray("caf\xE9"), "iso-8859-1", u"café"_s},
        // Latin-1 and ASCII labels read as the Windows code page, as browsers read them.
        {QByteArray("\x93quoted\x94 \x80 \x97 caf\xE9"), "iso-8859-1", u"“quoted” € — café"_s},
        {QByteArray("\x93"
                    "a\x94"),
         "US-ASCII", u"“a”"_s},
        {QByteArray("\x93"
                    "a\x94\x81"),
         "latin1", u"“a”\u0081"_s},
        {u"用户"_s.toUtf8(), "utf-8", u"用户"_s},
        {gbk, "", u"用户权限"_s}, // not UTF-8: the platform's GB18030
        {u"用户"_s.toUtf8(), "", u"用户"_s},
        {QByteArray("<meta charset=gbk>") + gbk, "x-unknown", u"<meta charset=gbk>用户权限"_s},
        {QByteArray("\xEF\xBB\xBFok"), "", u"ok"_s},
        {QByteArray("a\xD3"), "gbk", u"a\uFFFD"_s}, // cut in the middle of a character
        {gbk, "utf-8//ignore", u"用户权限"_s},      // not a plain name: ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeText(c.bytes, c.charset), c.expected)
            << c.charset << " " << c.bytes.toHex().constData();
}

TEST(HtmlCleaner, RemovesEverythingThatRunsAndKeepsTheRest) {
    // Character references are resolved before the scheme is judged: " jav&#x61;script:" counts as
    // a script URL, and only the href goes while the link text stays. An unclosed script swallows
    // the rest of the input, but an unclosed hidden div loses just its own tag, so a missing end
    // tag cannot blank a page. A "<" that starts no tag is escaped. The property name must be
    // exactly display, so -x-display hides nothing.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<p>a</p><script>alert(1)</script><p>b</p>", "<p>a</p><p>b</p>"},
        {"<SCRIPT type=x>var a='</p>';</SCRIPT >x", "x"},
        {"<script>never closed", ""},
        {"<body onload=\"x()\" class=a ONCLICK='y()'>", "<body class=a>"},
        {"<img/onerror=alert(1) src=a.png>", "<img src=a.png>"},
        {"<a href=\" jav&#x61;script:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"VBScript:x\">x</a><a href=\"data:text/html,<b>\">y</a>", "<a>x</a><a>y</a>"},
        {"<a href=\"其他.mht\" title='a &amp; b'>c</a>", "<a href=\"其他.mht\" title='a &amp; b'>c</a>"},
        {"<iframe src=x></iframe><object data=x><param name=a></object><embed src=x><base href=x>", ""},
        {"a<!-- hidden <script>x</script> -->b<!DOCTYPE html><?xml x?>c", "abc"},
        {"1 < 2 and <3", "1 &lt; 2 and &lt;3"},
        {"<p unterminated=\"x>", ""},
        {"<br/><img src=x />", "<br/><img src=x/>"},
        // Empty elements Qt does not know as empty are closed, or they would swallow what follows.
        {"<link rel=stylesheet href=a.css><p>x</p>", "<link rel=stylesheet href=a.css /><p>x</p>"},
        {"<meta charset=utf-8><p>x</p></link>", "<meta charset=utf-8 /><p>x</p></link>"},
        // What the document hides stays hidden, nested content and all.
        {"<p>a</p><div style=\"DISPLAY: none\"><div>secret<div>x</div></div></div><p>b</p>",
         "<p>a</p><p>b</p>"},
        {"<img style=\"display:none\" src=x><span style='color:red; display : none !important'>h</span>t",
         "t"},
        {"<p style=\"display:inline\">v</p><p style=\"-x-display:none\">w</p>",
         "<p style=\"display:inline\">v</p><p style=\"-x-display:none\">w</p>"},
        {"<div style=\"display:none\">never closed<p>y</p>", "never closed<p>y</p>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanHtml(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    // The mapper is given the reference with entities resolved, a&b.png for a&amp;b.png. An empty
    // result means "not mine" and leaves the reference as it was written.
    const auto mapper = [](const QString& ref) {
        return ref == u"a&b.png"_s ? u"kvo-mht:/1/0"_s : QString();
    };
    EXPECT_EQ(CleanHtml(u"<img src=\"a&amp;b.png\"><img src=c.png>"_s, mapper),
              u"<img src=\"kvo-mht:/1/0\"><img src=c.png>"_s);
    // CSS inside a style element holds no entities, so the name is matched as written there. A
    // mapped url() is written back without its inner blanks and with double quotes; an unmapped
    // one is left alone.
    EXPECT_EQ(CleanHtml(u"<style>p{background:url( 'a&b.png' )}</style><p style=\"x:url(c.png)\">"_s, mapper),
              u"<style>p{background:url(\"kvo-mht:/1/0\")}</style><p style=\"x:url(c.png)\">"_s);
}

TEST(MhtDocument, TitleOfAHelpLink) {
    // The title is the last path segment, percent-decoded, without its .mht ending in any case and
    // without the fragment: docs/a.mht#part gives "a". An empty title marks a link that is no help
    // document, which includes a bare ".mht".
    struct {
        const char* url;
        const char* title;
    } cases[] = {
        {"采购入库.mht", "采购入库"},
        {"file:///home/u/.config/Kvo/%E5%B8%AE%E5%8A%A9%E6%96%87%E6%A1%A3/%E9%94%80%E5%94%AE.MHT", "销售"},
        {"http://help.example/docs/a.mht#part", "a"},
        {"http://www.example.com/page.html", ""},
        {".mht", ""},
        {"#top", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelpTitleOfLink(QUrl(QString::fromUtf8(c.url))), QString::fromUtf8(c.title)) << c.url;
}

} // namespace

// Archives saved by browsers and mail programs with loose lines in the document's own header.
TEST(MhtDocument, ForgivesLooseLinesInTheDocumentHeader) {
    // It begins with the delimiter and no line break before it, so each header below decides what
    // precedes the delimiter. The last case relies on that: its header runs into the delimiter
    // with no blank line, and ends in a bare line feed.
    const QByteArray part("--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>好</p>\r\n--b--\r\n");
    const QByteArray cases[] = {
        // A preamble line without the blank line before it.
        "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b\"\r\n"
        "This is a multi-part message in MIME format.\r\n\r\n" +
            part,
        // A wrapped header line without its leading blank.
        "MIME-Version: 1.0\r\nContent-Type: multipart/related;\r\nboundary=\"b\"; "
        "type=\"text/html\"\r\n\r\n" +
            part,
        // The first delimiter right after the header.
        "Content-Type: multipart/related; boundary=b\n" + part,
    };
    for (const QByteArray& mht : cases) {
        // Catching inside the loop reports a refused header together with its archive and still
        // tries the remaining cases.
        try {
            EXPECT_EQ(TMhtDocument::Decode(mht).Html(), u"<p>好</p>"_s) << mht.constData();
        } catch (const EMhtError& e) {
            ADD_FAILURE() << e.what() << "\n" << mht.constData();
        }
    }
    // Not a header at all is still refused.
    EXPECT_THROW(TMhtDocument::Decode("This is no archive\r\nContent-Type: text/html\r\n\r\n<p>x</p>"),
                 EMhtError);
}
