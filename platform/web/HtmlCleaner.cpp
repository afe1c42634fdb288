/*
 * Rewrites HTML in one pass from left to right, copying text and taking each tag apart into a name
 * and attributes. Depending on these, a tag is dropped, dropped with its content, or written
 * again, with some attributes left out and resource references passed through the caller's mapper.
 * Attribute values are decoded before they are examined, but an attribute that needs no change is
 * written out exactly as it came. The helpers for CSS, hidden elements and entities serve this
 * pass.
 */
#include "platform/web/HtmlCleaner.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace {

bool IsSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'-' || c == u':' || c == u'_';
}

// A position past the end makes the remainder negative, so the size test fails before any text is
// read.
bool StartsWithAt(QStringView text, qsizetype at, QStringView what) {
    return text.size() - at >= what.size() &&
           text.mid(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

qsizetype FindCi(QStringView text, QStringView what, qsizetype from) {
    return text.indexOf(what, from, Qt::CaseInsensitive);
}

// The ampersand goes first; otherwise the "&" of a fresh "&quot;" would be escaped again. The
// result is meant for double quotes, so a single quote may stay.
QString EscapeAttribute(const QString& value) {
    QString out = value;
    out.replace(u'&', u"&amp;"_s).replace(u'"', u"&quot;"_s).replace(u'<', u"&lt;"_s);
    return out;
}

// A URL that would run code when followed or loaded.
bool IsScriptUrl(const QString& value) {
    // Blanks and control characters are removed before comparing, so a scheme broken over two
    // lines still matches.
    QString compact;
    for (QChar c : value)
        if (!IsSpace(c) && c.unicode() >= 0x20) compact += c.toLower();
    return compact.startsWith(u"javascript:"_s) || compact.startsWith(u"vbscript:"_s) ||
           compact.startsWith(u"livescript:"_s) || compact.startsWith(u"data:text/html"_s);
}

// Rewrites url(…) references in CSS through the mapper; drops expression(…) tricks of old browsers.
QString MapCssUrls(const QString& css, const TUrlMapper& mapUrl) {
    if (!mapUrl) return css;
    QString out;
    qsizetype i = 0;
    for (;;) {
        const qsizetype at = FindCi(css, u"url(", i);
        if (at < 0) break;
        qsizetype start = at + 4;
        const qsizetype close = css.indexOf(u')', start);
        // Without a closing bracket the loop ends, and the rest is copied unchanged after it.
        if (close < 0) break;
        QString ref = css.mid(start, close - start).trimmed();
        if (ref.size() >= 2 && (ref.front() == u'"' || ref.front() == u'\'') && ref.back() == ref.front())
            ref = ref.mid(1, ref.size() - 2);
        // The mapper gets the bare reference, without quotes and with entities decoded. An empty
        // answer means "leave it": the url(…) text is then copied as written, quotes included.
        const QString mapped = mapUrl(DecodeHtmlEntities(ref));
        out += QStringView(css).mid(i, at - i);
        out += mapped.isEmpty() ? QStringView(css).mid(at, close + 1 - at).toString()
                                : u"url(\"%1\")"_s.arg(mapped);
        i = close + 1;
    }
    out += QStringView(css).mid(i);
    return out;
}

// Elements that never have content. Those Qt's rich text does not know as such are written
// closed ("<link … />"), or it would take everything after them as their content.
bool IsUnknownVoid(const QString& name) {
    static const QStringList names = {u"link"_s, u"meta"_s,   u"input"_s, u"area"_s,
                                      u"col"_s,  u"source"_s, u"track"_s, u"wbr"_s};
    return names.contains(name);
}

bool IsVoid(const QString& name) {
    return IsUnknownVoid(name) || name == u"img"_s || name == u"br"_s || name == u"hr"_s;
}

// An inline style that hides the element ("display: none", any case and spacing).
bool HidesElement(const QString& css) {
    // Blanks are taken out and letters lowered first, so "Display : None" is compared as
    // "display:none".
    QString compact;
    for (QChar c : css)
        if (!IsSpace(c)) compact += c.toLower();
    for (qsizetype at = compact.indexOf(u"display:none"_s); at >= 0;
         at = compact.indexOf(u"display:none"_s, at + 1)) {
        // 12 is the length of "display:none". A "!" may follow because of
        // "display:none!important".
        const qsizetype end = at + 12;
        // "display:none" itself, not "display:nonesuch"; a preceding "-" would be another property.
        if ((end == compact.size() || compact[end] == u';' || compact[end] == u'!') &&
            (at == 0 || compact[at - 1] == u';' || compact[at - 1] == u'{'))
            return true;
    }
    return false;
}

// Where the element whose start tag ends at From ends: after its matching end tag (same-named
// elements nested inside counted), or -1 when it is never closed.
qsizetype EndOfElement(QStringView h, const QString& name, qsizetype from) {
    // Starts at 1 for the element already open. In "a<div>b</div>c</div>d" the inner start tag
    // raises it to 2, the first end tag lowers it to 1, and the second reaches 0, so the result is
    // the position of "d".
    int depth = 1;
    qsizetype i = from;
    // The name must end here, or a search for "b" would also count "<br>".
    const auto nameEndsAt = [&](qsizetype at) { return at >= h.size() || !IsNameChar(h[at]); };
    while (i < h.size()) {
        const qsizetype lt = h.indexOf(u'<', i);
        if (lt < 0) return -1;
        const bool closing = lt + 1 < h.size() && h[lt + 1] == u'/';
        const qsizetype nameAt = lt + (closing ? 2 : 1);
        if (StartsWithAt(h, nameAt, name) && nameEndsAt(nameAt + name.size())) {
            const qsizetype gt = h.indexOf(u'>', nameAt);
            if (gt < 0) return -1;
            const bool selfClosed = !closing && h[gt - 1] == u'/';
            if (closing && --depth == 0) return gt + 1;
            if (!closing && !selfClosed) ++depth;
            i = gt + 1;
        } else {
            i = lt + 1;
        }
    }
    return -1;
}

// Raw is a view into the caller's HTML, so it is valid only while that string lives. HasValue
// tells a bare name from one with an empty value.
struct TAttribute {
    QString Name;    // lower case
    QString Value;   // entities decoded
    QStringView Raw; // as written, name and value
    bool HasValue = false;
};

} // namespace

QString DecodeHtmlEntities(QStringView text) {
    if (!text.contains(u'&')) return text.toString();
    static const std::pair<const char16_t*, char16_t> named[] = {{u"amp", u'&'},   {u"lt", u'<'},
                                                                 {u"gt", u'>'},    {u"quot", u'"'},
                                                                 {u"apos", u'\''}, {u"nbsp", u'\u00A0'}};
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out += text[i];
            continue;
        }
        const qsizetype semi = text.indexOf(u';', i + 1);
        // A semicolon more than 12 characters away is not taken as the end of an entity, so the
        // ampersand is plain text.
        if (semi < 0 || semi - i > 12) {
            out += text[i];
            continue;
        }
        const QStringView body = text.mid(i + 1, semi - i - 1);
        bool done = false;
        if (body.startsWith(u'#')) {
            bool ok = false;
            const uint code = body.startsWith(u"#x", Qt::CaseInsensitive) ? body.mid(2).toUInt(&ok, 16)
                                                                          : body.mid(1).toUInt(&ok, 10);
            // Zero, surrogate codes and numbers beyond the Unicode range are refused and stay as
            // written; "&#65;" gives "A".
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t c = code;
                out += QString::fromUcs4(&c, 1);
                done = true;
            }
        } else {
            for (const auto& [name, c] : named)
                if (body.compare(QStringView(name), Qt::CaseInsensitive) == 0) {
                    out += QChar(c);
                    done = true;
                    break;
                }
        }
        // Jumping to the semicolon means decoded text is not decoded again: "&amp;lt;" becomes
        // "&lt;", not "<". For an unknown entity only the "&" is copied here, and the following
        // characters come in the next turns.
        if (done)
            i = semi;
        else
            out += text[i];
    }
    return out;
}

QString CleanHtml(const QString& html, const TUrlMapper& mapUrl) {
    const QStringView h(html);
    const qsizetype n = h.size();
    QString out;
    out.reserve(n);
    // Everything before i has been either written or dropped; each branch below must move i
    // forward to keep the loop going.
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = h.indexOf(u'<', i);
        if (lt < 0) {
            out += h.mid(i);
            break;
        }
        out += h.mid(i, lt - i);
        i = lt;
        // Must come before the "<!" test, which would match a comment too and end it at the first
        // ">" inside it. An unclosed comment drops the rest of the text.
        if (StartsWithAt(h, i, u"<!--")) {
            const qsizetype end = h.indexOf(u"-->", i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        if (StartsWithAt(h, i, u"<!") || StartsWithAt(h, i, u"<?")) {
            const qsizetype end = h.indexOf(u'>', i + 2);
            i = end < 0 ? n : end + 1;
            continue;
        }
        qsizetype p = i + 1;
        const bool closing = p < n && h[p] == u'/';
        if (closing) ++p;
        const qsizetype nameStart = p;
        while (p < n && IsNameChar(h[p]))
            ++p;
        // Only the "<" is consumed, so "a < b" becomes "a &lt; b" and scanning goes on right after
        // it.
        if (p == nameStart || !h[nameStart].isLetter()) {
            out += u"&lt;"_s; // a lone "<" in text
            i = lt + 1;
            continue;
        }
        const QString name = h.mid(nameStart, p - nameStart).toString().toLower();

        // Attributes up to the closing ">", honouring quotes.
        QList<TAttribute> attributes;
        bool selfClosing = false;
        bool ended = false;
        while (p < n) {
            while (p < n && (IsSpace(h[p]) || h[p] == u'/')) {
                // Holds whether the last character skipped was a slash, so a slash between two
                // attributes does not mark the tag as self-closing.
                selfClosing = h[p] == u'/';
                ++p;
            }
            if (p >= n) break;
            if (h[p] == u'>') {
                ended = true;
                ++p;
                break;
            }
            selfClosing = false;
            const qsizetype attrStart = p;
            while (p < n && !IsSpace(h[p]) && h[p] != u'/' && h[p] != u'>' && h[p] != u'=')
                ++p;
            if (p == attrStart) ++p; // a stray "=": skip it
            TAttribute a;
            a.Name = h.mid(attrStart, p - attrStart).toString().toLower();
            // q looks ahead over blanks for a "=", while p stays at the end of the name. In
            // "checked disabled" no "=" follows, so the second word is read as its own attribute.
            qsizetype q = p;
            while (q < n && IsSpace(h[q]))
                ++q;
            if (q < n && h[q] == u'=') {
                ++q;
                while (q < n && IsSpace(h[q]))
                    ++q;
                qsizetype valueStart = q, valueEnd;
                if (q < n && (h[q] == u'"' || h[q] == u'\'')) {
                    const qsizetype close = h.indexOf(h[q], q + 1);
                    // A quote that never closes leaves the tag unfinished, so the tag and
                    // everything after it are dropped below.
                    if (close < 0) {
                        p = n;
                        break;
                    }
                    valueStart = q + 1;
                    valueEnd = close;
                    p = close + 1;
                } else {
                    // A slash belongs to an unquoted value: in "<a href=x/>" the value is "x/" and
                    // the tag does not count as self-closing.
                    while (q < n && !IsSpace(h[q]) && h[q] != u'>')
                        ++q;
                    valueEnd = q;
                    p = q;
                }
                a.Value = DecodeHtmlEntities(h.mid(valueStart, valueEnd - valueStart));
                a.HasValue = true;
            }
            a.Raw = h.mid(attrStart, p - attrStart);
            if (!a.Name.isEmpty()) attributes << a;
        }
        if (!ended) {
            i = n; // an unfinished tag at the end is dropped
            break;
        }
        i = p;

        if (name == u"script"_s) {
            // A start tag takes its content along up to the end of "</script…>", or the whole rest
            // when that is not found. A stray end tag or a self-closed one goes alone.
            if (!closing && !selfClosing) {
                const qsizetype end = FindCi(h, u"</script", i);
                const qsizetype gt = end < 0 ? -1 : h.indexOf(u'>', end);
                i = gt < 0 ? n : gt + 1;
            }
            continue;
        }
        static const QStringList dropped = {u"object"_s, u"embed"_s,    u"applet"_s, u"iframe"_s,
                                            u"frame"_s,  u"frameset"_s, u"base"_s,   u"param"_s};
        // Only the tag itself is dropped; text between such a start and end tag is still copied.
        if (dropped.contains(name)) continue;

        // Content the document hides stays hidden: the element goes with everything inside it.
        if (!closing) {
            bool hidden = false;
            for (const TAttribute& a : attributes)
                if (a.Name == u"style"_s && a.HasValue && HidesElement(a.Value)) hidden = true;
            if (hidden) {
                // Void and self-closed elements have no content to skip. For an element that is
                // never closed only the start tag goes, so that the rest of the document is not
                // lost.
                if (!selfClosing && !IsVoid(name)) {
                    const qsizetype end = EndOfElement(h, name, i);
                    if (end >= 0) i = end;
                }
                continue;
            }
        }

        out += u'<';
        if (closing) out += u'/';
        out += name;
        for (const TAttribute& a : attributes) {
            // The test sees the decoded value, so "&#106;avascript:" is recognised as
            // "javascript:".
            if (a.Name.startsWith(u"on"_s) || (a.HasValue && IsScriptUrl(a.Value))) continue;
            QString mapped;
            if (a.HasValue && mapUrl) {
                // References that load something are mapped; the href of a plain link such as
                // "<a>" is not.
                if (a.Name == u"src"_s || a.Name == u"background"_s || a.Name == u"lowsrc"_s ||
                    (a.Name == u"href"_s && name == u"link"_s))
                    mapped = mapUrl(a.Value.trimmed());
                else if (a.Name == u"style"_s) {
                    const QString css = MapCssUrls(a.Value, mapUrl);
                    // An unchanged style leaves mapped empty, so the attribute is written from Raw
                    // with its own quoting.
                    if (css != a.Value) mapped = css;
                }
            }
            out += u' ';
            if (mapped.isEmpty())
                out += a.Raw;
            else
                out += a.Name + u"=\""_s + EscapeAttribute(mapped) + u'"';
        }
        if (selfClosing)
            out += u'/';
        else if (!closing && IsUnknownVoid(name))
            out += u" /"_s;
        out += u'>';

        // The style sheet is copied without looking for tags, since CSS may contain "<" or ">". It
        // stops before "</style", which the next turn of the loop writes as an ordinary end tag;
        // without one, the rest of the text counts as CSS.
        if (name == u"style"_s && !closing && !selfClosing) {
            const qsizetype end = FindCi(h, u"</style", i);
            const qsizetype stop = end < 0 ? n : end;
            out += MapCssUrls(h.mid(i, stop - i).toString(), mapUrl);
            i = stop;
        }
    }
    return out;
}
