/*
 * Turns text and numbers into XML bytes and reads them back, and finds, creates and names the
 * elements and parts of a package. TXmlBuffer::text and unescapeText are counterparts that share
 * looksLikeEscape, so a change to the escape form must be made on both sides. The DOM helpers
 * compare local names, which lets a document use whatever namespace prefix it likes; new elements
 * take the prefix of their parent.
 */
#include "platform/office/XlsxXml.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace xlsx {

namespace {

// Writes exactly four hex digits, the width looksLikeEscape expects: 1 becomes "_x0001_".
void appendHexEscape(std::string& out, unsigned v) {
    static const char hex[] = "0123456789ABCDEF";
    out.append("_x");
    out.push_back(hex[(v >> 12) & 15]);
    out.push_back(hex[(v >> 8) & 15]);
    out.push_back(hex[(v >> 4) & 15]);
    out.push_back(hex[v & 15]);
    out.push_back('_');
}

bool isHex(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "_x0041_" at position i of s (a text that would otherwise be read back as an escape).
bool looksLikeEscape(QStringView s, qsizetype i) {
    // The form is seven characters long, so i + 6 must still lie inside the text before the digits
    // are looked at.
    return i + 6 < s.size() && s[i + 1] == u'x' && isHex(s[i + 2].unicode()) && isHex(s[i + 3].unicode()) &&
           isHex(s[i + 4].unicode()) && isHex(s[i + 5].unicode()) && s[i + 6] == u'_';
}

} // namespace

// Encodes UTF-16 as UTF-8 by hand in one pass, escaping markup on the way.
void TXmlBuffer::text(QStringView s) {
    std::string& out = data;
    const qsizetype n = s.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = p[i];
        if (c < 0x80) {
            switch (c) {
            case u'&':
                out.append("&amp;");
                break;
            case u'<':
                out.append("&lt;");
                break;
            case u'>':
                out.append("&gt;");
                break;
            case u'"':
                out.append("&quot;");
                break;
            case u'_':
                // Only the underscore is escaped: the text "_x0041_" is written as
                // "_x005F_x0041_", which reads back as itself and not as "A".
                if (looksLikeEscape(s, i))
                    out.append("_x005F_");
                else
                    out.push_back('_');
                break;
            case u'\t':
            case u'\n':
            case u'\r':
                out.push_back(char(c));
                break;
            default:
                if (c < 0x20)
                    appendHexEscape(out, c);
                else
                    out.push_back(char(c));
            }
        } else if (c < 0x800) {
            // Two bytes: U+00E9 becomes C3 A9.
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written
            // as F0 9F 98 80. The extra ++i skips the low half, which would otherwise be taken for
            // a lone surrogate.
            const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(p[i + 1]) - 0xDC00);
            ++i;
            out.push_back(char(0xF0 | (u >> 18)));
            out.push_back(char(0x80 | ((u >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(char(0x80 | (u & 0x3F)));
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
            // A lone surrogate or a non-character cannot be written as XML text.
            out.append("\xEF\xBF\xBD");
        } else {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
}

void TXmlBuffer::integer(long long v) {
    // The longest value, -9223372036854775808, has 20 characters. to_chars adds no terminating
    // zero, so the length comes from r.ptr.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    data.append(buf, r.ptr);
}

void TXmlBuffer::number(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    data.append(buf, r.ptr);
}

// Looks at direct children only and returns an empty node when none matches; an empty parent gives
// the same result.
pugi::xml_node child(const pugi::xml_node& parent, const char* local) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (isNamed(n, local)) return n;
    return pugi::xml_node();
}

std::string prefixOf(const pugi::xml_node& n) {
    const char* name = n.name();
    const char* colon = std::strchr(name, ':');
    return colon ? std::string(name, colon + 1) : std::string();
}

pugi::xml_attribute prefixedAttribute(const pugi::xml_node& n, const char* local) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const char* colon = std::strchr(a.name(), ':');
        // The colon is required, so a plain "id" does not match "id". Declarations such as xmlns:r
        // are passed over, or a search for "r" would find them.
        if (colon && std::strcmp(colon + 1, local) == 0 && std::strncmp(a.name(), "xmlns", 5) != 0) return a;
    }
    return pugi::xml_attribute();
}

// With the order a, b, c, d and a parent holding a and d, a new b is placed before d: c is looked
// for first and is absent. If local is not in the list, the element goes before extLst or to the
// end.
pugi::xml_node ensureChild(pugi::xml_node parent, const char* local,
                           std::initializer_list<const char*> order) {
    if (pugi::xml_node existing = child(parent, local)) return existing;
    const std::string name = prefixOf(parent) + local;
    // Everything listed after `local` must follow the new element.
    bool after = false;
    for (const char* o : order) {
        if (after) {
            if (pugi::xml_node next = child(parent, o)) return parent.insert_child_before(name.c_str(), next);
        } else if (std::strcmp(o, local) == 0) {
            after = true;
        }
    }
    // Unknown trailing elements (extLst) stay last.
    if (pugi::xml_node ext = child(parent, "extLst")) return parent.insert_child_before(name.c_str(), ext);
    return parent.append_child(name.c_str());
}

QString unescapeText(const char* utf8) {
    QString s = QString::fromUtf8(utf8);
    // Most texts hold no escape and are returned without a second copy.
    if (!s.contains(u"_x")) return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'_' && looksLikeEscape(s, i)) {
            out.append(QChar(char16_t(s.mid(i + 2, 4).toUInt(nullptr, 16))));
            // Together with the loop's ++i this passes all seven characters. A decoded underscore
            // is not looked at again, so "_x005F_x0041_" yields "_x0041_".
            i += 6;
        } else {
            out.append(s[i]);
        }
    }
    return out;
}

QString richText(const pugi::xml_node& si) {
    QString out;
    for (pugi::xml_node n = si.first_child(); n; n = n.next_sibling()) {
        if (isNamed(n, "t"))
            out += unescapeText(n.child_value());
        else if (isNamed(n, "r"))
            if (pugi::xml_node t = child(n, "t")) out += unescapeText(t.child_value());
    }
    return out;
}

namespace {
// pugixml may deliver the output in several pieces, hence the append; out must be set before use.
struct StringWriter : pugi::xml_writer {
    std::string* out;
    void write(const void* data, size_t size) override { out->append(static_cast<const char*>(data), size); }
};
} // namespace

std::string serialize(const pugi::xml_document& doc) {
    std::string out(KXmlDeclaration);
    StringWriter w;
    w.out = &out;
    // The declaration is already in the string, so pugixml must not add its own. Raw format adds
    // no indentation that could end up as text.
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out;
}

bool parse(pugi::xml_document& doc, const std::string& data) {
    // The single-whitespace option keeps a text that consists of blanks only, as in <t> </t>; the
    // default would drop it. load_buffer copies the data, so the string need not outlive the
    // document.
    const pugi::xml_parse_result r =
        doc.load_buffer(data.data(), data.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    return bool(r) && doc.document_element();
}

// From "xl/worksheets/sheet1.xml" the target "../drawings/d1.xml" gives "xl/drawings/d1.xml". A
// leading slash starts at the package root instead. The result has no leading slash, and a ".."
// above the root is ignored.
QString resolvePartName(const QString& sourcePart, const QString& target) {
    QString t = target;
    QString base;
    if (t.startsWith(u'/')) {
        t.remove(0, 1);
    } else {
        const qsizetype slash = sourcePart.lastIndexOf(u'/');
        base = slash < 0 ? QString() : sourcePart.left(slash);
    }
    QStringList parts = base.isEmpty() ? QStringList() : base.split(u'/');
    for (const QString& seg : t.split(u'/')) {
        if (seg.isEmpty() || seg == u".") continue;
        if (seg == u"..") {
            if (!parts.isEmpty()) parts.removeLast();
        } else {
            parts.append(seg);
        }
    }
    return parts.join(u'/');
}

bool typeIs(const char* type, const char* suffix) {
    const size_t n = std::strlen(type), m = std::strlen(suffix);
    // The length test comes first so that the pointer cannot fall before the start of type.
    return n >= m && std::strcmp(type + n - m, suffix) == 0;
}

// An empty part name gives "_rels/.rels", the relationships of the package itself.
QString relsPartOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    return (slash < 0 ? QString() : part.left(slash + 1)) + u"_rels/"_s + part.mid(slash + 1) + u".rels"_s;
}

} // namespace xlsx
