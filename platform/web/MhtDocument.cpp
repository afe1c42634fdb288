/*
 * Decodes a single-file web archive into inert HTML plus an in-memory list of resources, and
 * writes such archives. The bytes are split recursively into headers and bodies, which flattens
 * nested multiparts into a list of leaves; one leaf becomes the page and the others become
 * resources indexed by location and content id. The cleaner then calls back with the page's
 * references, and the callback answers with internal URLs made of the document's serial number and
 * a resource index. Looking up such a URL parses both numbers again, so the resources and the
 * serial must be in place before the HTML is cleaned.
 */
#include "platform/web/MhtDocument.h"

#include "platform/base/TextCodec.h"
#include "platform/web/HtmlCleaner.h"

#include <QFileInfo>
#include <QHash>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Bounds the recursion of CollectParts, whose depth is set by the input. The outermost entity has
// depth 0; a multipart met at depth 8 is refused, while a plain part there is still taken.
constexpr int kMaxDepth = 8;

[[noreturn]] void Fail(const QString& why) {
    throw EMhtError(u"帮助文档格式错误："_s + why);
}

struct TEntity {
    QHash<QByteArray, QByteArray> Headers; // lower-case names, unfolded values
    QByteArray Body;
};

struct TContentType {
    QByteArray Type; // lower case, e.g. "multipart/related"
    QHash<QByteArray, QByteArray> Params;
};

// Splits headers from the body at the first empty line; header lines end with LF or CRLF. The
// document's own header must begin with a header line. Loose lines are forgiven as browsers
// forgive them: one that looks like a parameter ("boundary=…") continues the header above it
// even without the leading blank, any other is skipped, and in the document's header a
// delimiter line ("--…") begins the body when the blank line before it is missing.
TEntity ParseEntity(const QByteArray& bytes, bool requireHeaders) {
    TEntity e;
    qsizetype pos = 0;
    QByteArray lastName;
    bool separated = false;
    bool sawHeader = false;
    while (pos < bytes.size()) {
        qsizetype eol = bytes.indexOf('\n', pos);
        const qsizetype next = eol < 0 ? bytes.size() : eol + 1;
        if (eol < 0) eol = bytes.size();
        QByteArray line = bytes.mid(pos, eol - pos);
        if (line.endsWith('\r')) line.chop(1);
        const qsizetype lineStart = pos;
        pos = next;
        if (line.isEmpty()) {
            separated = true;
            break;
        }
        // A folded line is joined to its header with one space. Before the first header lastName
        // is empty, so an indented line falls through to the colon test.
        if ((line[0] == ' ' || line[0] == '\t') && !lastName.isEmpty()) {
            e.Headers[lastName] += ' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        const qsizetype equals = line.indexOf('=');
        // An equals sign before the colon marks a loose parameter, not a header: in boundary="a:b"
        // the colon belongs to the value.
        if (colon <= 0 || (equals > 0 && equals < colon)) {
            if (requireHeaders && !sawHeader) Fail(u"文件头不是 MIME 格式"_s);
            if (requireHeaders && line.startsWith("--")) {
                // Goes back to the start of the delimiter line, because SplitMultipart must find
                // that line in the body.
                pos = lineStart;
                separated = true;
                break;
            }
            if (equals > 0 && !lastName.isEmpty()) e.Headers[lastName] += ' ' + line.trimmed();
            continue;
        }
        sawHeader = true;
        // A repeated header sends lastName to a dummy key below, so that its continuation lines
        // are not appended to the value that was kept.
        lastName = line.left(colon).trimmed().toLower();
        // The first occurrence wins, as a mail reader would.
        if (!e.Headers.contains(lastName))
            e.Headers.insert(lastName, line.mid(colon + 1).trimmed());
        else
            lastName = QByteArray("\x01ignored");
    }
    // Child parts are treated more leniently than the document: one without an empty line after
    // its headers is kept with an empty body.
    if (!separated && requireHeaders) Fail(u"找不到文件头的结束"_s);
    e.Body = separated ? bytes.mid(pos) : QByteArray();
    return e;
}

// Steps from semicolon to semicolon, with i on the one before the next parameter. A quoted value
// is read to its closing quote first, so multipart/related; boundary="a;b" gives the boundary a;b.
// The first of several parameters with the same name is kept.
TContentType ParseContentType(const QByteArray& value) {
    TContentType ct;
    qsizetype i = value.indexOf(';');
    ct.Type = (i < 0 ? value : value.left(i)).trimmed().toLower();
    while (i >= 0 && i < value.size()) {
        ++i;
        const qsizetype eq = value.indexOf('=', i);
        if (eq < 0) break;
        const QByteArray name = value.mid(i, eq - i).trimmed().toLower();
        qsizetype j = eq + 1;
        while (j < value.size() && (value[j] == ' ' || value[j] == '\t'))
            ++j;
        QByteArray v;
        if (j < value.size() && value[j] == '"') {
            ++j;
            while (j < value.size() && value[j] != '"') {
                // A backslash makes the next character literal, so an escaped quote does not end
                // the value.
                if (value[j] == '\\' && j + 1 < value.size()) ++j;
                v += value[j++];
            }
            i = value.indexOf(';', j);
        } else {
            const qsizetype semi = value.indexOf(';', j);
            v = value.mid(j, semi < 0 ? -1 : semi - j).trimmed();
            i = semi;
        }
        if (!name.isEmpty() && !ct.Params.contains(name)) ct.Params.insert(name, v);
    }
    return ct;
}

// Turns an equals sign and two hex digits into one byte: =3D becomes 3 * 16 + 13 = 61, the equals
// sign itself.
QByteArray DecodeQuotedPrintable(const QByteArray& in) {
    QByteArray out;
    out.reserve(in.size());
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c != '=') {
            out += c;
            continue;
        }
        // Soft line break: "=" at the end of a line (trailing blanks allowed).
        qsizetype j = i + 1;
        while (j < in.size() && (in[j] == ' ' || in[j] == '\t'))
            ++j;
        if (j < in.size() && (in[j] == '\n' || in[j] == '\r')) {
            // CR LF counts as one break. i stays on its last character because the loop's own
            // increment steps past it.
            if (in[j] == '\r' && j + 1 < in.size() && in[j + 1] == '\n') ++j;
            i = j;
            continue;
        }
        // An equals sign followed by nothing but blanks up to the end of the input is dropped like
        // a soft break.
        if (j >= in.size()) {
            i = j;
            continue;
        }
        if (i + 2 < in.size() && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
            out += static_cast<char>(hex(in[i + 1]) * 16 + hex(in[i + 2]));
            i += 2;
        } else {
            out += c; // not an escape: kept as written
        }
    }
    return out;
}

// A missing or unknown encoding name returns the body unchanged. The base64 decoder skips the line
// breaks between the encoded lines.
QByteArray DecodeTransfer(const TEntity& e) {
    const QByteArray encoding = e.Headers.value("content-transfer-encoding").trimmed().toLower();
    if (encoding == "base64") return QByteArray::fromBase64(e.Body);
    if (encoding == "quoted-printable") return DecodeQuotedPrintable(e.Body);
    return e.Body;
}

// The body parts between "--boundary" lines; a missing closing line ends the last part at the end.
QList<QByteArray> SplitMultipart(const QByteArray& body, const QByteArray& boundary) {
    const QByteArray delimiter = "--" + boundary;
    // A match counts at the start of a line and when a line end, a blank, two hyphens or the end
    // of the data follows. With the boundary abc, the line --abcd is therefore no delimiter, which
    // matters when an inner boundary extends the outer one.
    const auto isDelimiterAt = [&](qsizetype at) {
        if (at != 0 && body[at - 1] != '\n') return false;
        const qsizetype after = at + delimiter.size();
        if (after >= body.size()) return true;
        const char c = body[after];
        return c == '\r' || c == '\n' || c == ' ' || c == '\t' ||
               (c == '-' && after + 1 < body.size() && body[after + 1] == '-');
    };
    const auto findDelimiter = [&](qsizetype from) {
        qsizetype at = body.indexOf(delimiter, from);
        while (at >= 0 && !isDelimiterAt(at))
            at = body.indexOf(delimiter, at + 1);
        return at;
    };
    QList<QByteArray> parts;
    qsizetype at = findDelimiter(0);
    if (at < 0) Fail(u"找不到各部分的分隔标记"_s);
    while (at >= 0) {
        const qsizetype after = at + delimiter.size();
        if (body.mid(after, 2) == "--") break;
        const qsizetype eol = body.indexOf('\n', after);
        if (eol < 0) break;
        const qsizetype start = eol + 1;
        const qsizetype next = findDelimiter(start);
        qsizetype end = next < 0 ? body.size() : next;
        // The line break before a delimiter belongs to the delimiter.
        if (next >= 0 && end > start && body[end - 1] == '\n') --end;
        if (next >= 0 && end > start && body[end - 1] == '\r') --end;
        parts << body.mid(start, std::max<qsizetype>(0, end - start));
        at = next;
    }
    return parts;
}

// Strips the angle brackets so that an id compares equal with or without them; the start parameter
// and the Content-ID headers both pass through here.
QString Unbracket(const QByteArray& id) {
    QByteArray t = id.trimmed();
    if (t.startsWith('<') && t.endsWith('>')) t = t.mid(1, t.size() - 2);
    return QString::fromUtf8(t).trimmed();
}

struct TPart {
    TEntity Entity;
    TContentType Type;
};

// Walks the entities depth first and appends the leaves in document order; a container is replaced
// by its children. The start parameter is taken from the outermost entity alone, so that of a
// nested multipart has no effect.
void CollectParts(const QByteArray& bytes, bool top, int depth, QList<TPart>* out, QByteArray* start) {
    TPart part;
    part.Entity = ParseEntity(bytes, top);
    part.Type = ParseContentType(part.Entity.Headers.value("content-type", "text/plain"));
    if (part.Type.Type.startsWith("multipart/")) {
        const QByteArray boundary = part.Type.Params.value("boundary");
        // With an empty boundary the delimiter would shrink to two hyphens and split the body at
        // unrelated lines.
        if (boundary.isEmpty() || boundary.size() > 200) Fail(u"多部分内容缺少分隔标记"_s);
        if (depth >= kMaxDepth) Fail(u"嵌套层次太多"_s);
        if (top) *start = part.Type.Params.value("start");
        for (const QByteArray& child : SplitMultipart(part.Entity.Body, boundary))
            CollectParts(child, false, depth + 1, out, start);
        return;
    }
    out->append(part);
}

// Builds the key for storing and for lookup alike, so both sides must keep using it. Dropping the
// fragment lets a.htm#x find a.htm. Lower-casing makes locations that differ in case share one
// key, and the later insert replaces the earlier.
QString NormaliseKey(const QUrl& url) {
    return QString::fromLatin1(url.adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments).toEncoded())
        .toLower();
}

// Works on the HTML before cleaning. A title element that is not closed gives an empty title;
// entities are decoded and runs of white space shrink to one blank.
QString ExtractTitle(const QString& html) {
    const qsizetype open = html.indexOf(u"<title"_s, 0, Qt::CaseInsensitive);
    if (open < 0) return {};
    const qsizetype gt = html.indexOf(u'>', open);
    const qsizetype close = gt < 0 ? -1 : html.indexOf(u"</title"_s, gt, Qt::CaseInsensitive);
    if (close < 0) return {};
    return DecodeHtmlEntities(QStringView(html).mid(gt + 1, close - gt - 1)).simplified();
}

// Shared by the documents of the process and atomic, so concurrent decoding still hands out
// distinct numbers. It is incremented before use, which leaves 0 to a default-constructed
// document.
std::atomic<quint64> g_serial{0};

} // namespace

TMhtDocument TMhtDocument::Decode(const QByteArray& bytes) {
    if (bytes.trimmed().isEmpty()) Fail(u"文件是空的"_s);
    QList<TPart> parts;
    QByteArray start;
    // A UTF-8 byte-order mark is cut off first, as it would otherwise become part of the first
    // header's name.
    CollectParts(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes, true, 0, &parts, &start);

    // The root: the part the "start" parameter names, else the first HTML part.
    qsizetype root = -1;
    // A start id that matches no part leaves root at -1, so the search by type below still runs.
    if (!start.isEmpty())
        for (qsizetype i = 0; i < parts.size() && root < 0; ++i)
            if (Unbracket(parts[i].Entity.Headers.value("content-id")) == Unbracket(start)) root = i;
    for (qsizetype i = 0; i < parts.size() && root < 0; ++i)
        if (parts[i].Type.Type == "text/html") root = i;
    if (root < 0) Fail(u"没有 HTML 内容"_s);

    TMhtDocument doc;
    doc.m_serial = ++g_serial;
    const TPart& main = parts[root];
    doc.m_base = QString::fromUtf8(main.Entity.Headers.value("content-location")).trimmed();
    const QUrl base(doc.m_base, QUrl::TolerantMode);

    QHash<QString, qsizetype> byKey;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i == root) continue;
        TMhtResource r;
        r.Location = QString::fromUtf8(parts[i].Entity.Headers.value("content-location")).trimmed();
        r.ContentId = Unbracket(parts[i].Entity.Headers.value("content-id"));
        r.ContentType = QString::fromLatin1(parts[i].Type.Type);
        r.Data = DecodeTransfer(parts[i].Entity);
        // The size before the append is the position the resource will take and the number its URL
        // carries. It differs from the part number: with the page as part 0, part 1 becomes
        // resource 0.
        const qsizetype index = doc.m_resources.size();
        if (!r.Location.isEmpty()) {
            const QUrl location(r.Location, QUrl::TolerantMode);
            // The location is stored both resolved against the page's own location and as written;
            // the lookup further down tries the same two forms in the same order.
            byKey.insert(NormaliseKey(base.resolved(location)), index);
            byKey.insert(NormaliseKey(location), index);
        }
        if (!r.ContentId.isEmpty()) byKey.insert(u"cid:"_s + r.ContentId.toLower(), index);
        doc.m_resources << r;
    }

    // The transfer encoding has to come off first, since the character set describes the bytes
    // beneath it.
    const QString html = DecodeText(DecodeTransfer(main.Entity), main.Type.Params.value("charset"));
    doc.m_title = ExtractTitle(html);
    doc.m_html = CleanHtml(html, [&](const QString& ref) -> QString {
        if (ref.isEmpty()) return {};
        qsizetype index = -1;
        // The id is percent-decoded because a URL may write @ as %40 where the Content-ID header
        // has it plain. An id that is not found goes on to the lookup by location.
        if (ref.startsWith(u"cid:"_s, Qt::CaseInsensitive))
            index = byKey.value(u"cid:"_s + QUrl::fromPercentEncoding(ref.mid(4).toUtf8()).toLower(), -1);
        if (index < 0) {
            const QUrl url(ref, QUrl::TolerantMode);
            index = byKey.value(NormaliseKey(base.resolved(url)), -1);
            if (index < 0) index = byKey.value(NormaliseKey(url), -1);
        }
        // A reference the archive does not carry is pointed nowhere, so nothing is fetched.
        return index < 0 ? u"kvo-mht:/missing"_s : doc.ResourceUrl(index).toString();
    });
    return doc;
}

// There are no resources to point at, so the references the cleaner passes on get the missing URL,
// for which ResourceFor returns null because its path has one piece, not two.
TMhtDocument TMhtDocument::FromHtml(const QByteArray& bytes) {
    TMhtDocument doc;
    doc.m_serial = ++g_serial;
    const QString html = DecodeText(bytes, {});
    doc.m_title = ExtractTitle(html);
    doc.m_html = CleanHtml(html, [](const QString&) { return u"kvo-mht:/missing"_s; });
    return doc;
}

// Serial 3 and index 0 give kvo-mht:/3/0. The index is not checked here; ResourceFor checks the
// range.
QUrl TMhtDocument::ResourceUrl(qsizetype index) const {
    return QUrl(u"kvo-mht:/%1/%2"_s.arg(m_serial).arg(index));
}

const TMhtResource* TMhtDocument::ResourceFor(const QUrl& url) const {
    if (url.scheme() != u"kvo-mht"_s) return nullptr;
    const QStringList parts = url.path().split(u'/', Qt::SkipEmptyParts);
    bool ok1 = false, ok2 = false;
    // A URL made by another document carries another serial and is refused even when its index
    // would fit here.
    if (parts.size() != 2 || parts[0].toULongLong(&ok1) != m_serial) return nullptr;
    const qsizetype index = parts[1].toLongLong(&ok2);
    // Text that is no number converts to 0, which would equal the serial of a default-constructed
    // document; the ok flags rule that out. The pointer returned below points into this document's
    // list and is valid no longer than that list.
    if (!ok1 || !ok2 || index < 0 || index >= m_resources.size()) return nullptr;
    return &m_resources[index];
}

namespace {

// Base64 in lines of 76 characters, as mail readers expect.
QByteArray Base64Lines(const QByteArray& data) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    // 200 bytes become 268 characters in four lines, and 268 + 3 * 2 + 2 = 276 is the exact length
    // with the line ends.
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

// A header value holds no line break and no quote of its own.
QByteArray HeaderValue(const QString& text) {
    QByteArray v = text.toUtf8();
    // A line break left in a value would start a header line of its own, and a quote could end a
    // quoted value early.
    for (char& c : v)
        if (c == '\r' || c == '\n' || c == '"') c = '_';
    return v;
}

} // namespace

QByteArray EncodeMht(const QString& Html, const QList<TMhtResource>& Resources) {
    const QByteArray html = Html.toUtf8();
    // A boundary that occurs in no part (base64 never holds "=_").
    QByteArray boundary = "----=_NextPart_kvo_" + QByteArray::number(quint64(html.size()), 16);
    while (html.contains(boundary))
        boundary += "_";
    QByteArray out;
    out += "MIME-Version: 1.0\r\n";
    // No start parameter is written, so Decode takes the first HTML part; the page must stay ahead
    // of the resources, which may be HTML too.
    out += "Content-Type: multipart/related; type=\"text/html\"; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n";
    out += "Content-Type: text/html; charset=\"utf-8\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Location: file:///index.html\r\n\r\n";
    out += Base64Lines(html);
    for (const TMhtResource& r : Resources) {
        out += "--" + boundary + "\r\n";
        out += "Content-Type: " +
               HeaderValue(r.ContentType.isEmpty() ? u"application/octet-stream"_s : r.ContentType) + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        if (!r.Location.isEmpty()) out += "Content-Location: " + HeaderValue(r.Location) + "\r\n";
        if (!r.ContentId.isEmpty()) out += "Content-ID: <" + HeaderValue(r.ContentId) + ">\r\n";
        out += "\r\n" + Base64Lines(r.Data);
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

// The length test refuses a file called just .mht, which would leave an empty title. A path ending
// in /help/Intro.MHT gives Intro.
QString HelpTitleOfLink(const QUrl& url) {
    const QString name = QFileInfo(url.path()).fileName();
    if (!name.endsWith(u".mht"_s, Qt::CaseInsensitive) || name.size() <= 4) return {};
    return name.left(name.size() - 4);
}
