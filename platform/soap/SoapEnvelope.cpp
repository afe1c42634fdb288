/*
 * Writes and reads the SOAP messages that carry calls, answers and faults. Writing appends
 * straight to a byte array, escaping text and encoding bytes on the way. Reading goes through
 * loadBody, which parses the document and finds the Body; the first element in it is then taken as
 * the method and its child elements become the values. Requests are checked more strictly than
 * answers: encoding, bounds and forbidden text are examined before the tree is used. RequestShape
 * counts elements, depth, parameters, attributes and text pieces with a small state machine that
 * can be fed in portions, and loadBody runs the same counter over a complete request.
 */
#include "platform/soap/SoapEnvelope.h"

#include "platform/base/TextCodec.h"
#include "platform/soap/SoapErrors.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;

namespace kvo::soap {

namespace {

// ---- writing ---------------------------------------------------------------------------------

// Text content: markup characters escaped; a carriage return as a character reference, so it
// survives the reader's line-end normalisation. Characters XML cannot carry at all (the other
// control characters, U+FFFE and U+FFFF), neither raw nor as references, are left out: with them
// no reader would accept the message, and its text would be lost whole.
void appendEscaped(QByteArray& out, const QByteArray& utf8) {
    const char* p = utf8.constData();
    const char* end = p + utf8.size();
    // Start of the bytes not yet copied. Ordinary text is copied in whole runs; only a replaced or
    // dropped character ends a run.
    const char* run = p;
    auto flush = [&](const char* upTo) {
        if (upTo > run) out.append(run, upTo - run);
    };
    for (; p != end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const char* rep = nullptr;
        switch (c) {
        case '&':
            rep = "&amp;";
            break;
        case '<':
            rep = "&lt;";
            break;
        case '>':
            rep = "&gt;";
            break;
        case '"':
            rep = "&quot;";
            break;
        case '\n':
        case '\t':
            break;
        case '\r':
            rep = "&#13;";
            break;
        case 0xEF:
            // U+FFFE and U+FFFF (EF BF BE, EF BF BF)
            if (end - p >= 3 && static_cast<unsigned char>(p[1]) == 0xBF &&
                (static_cast<unsigned char>(p[2]) & 0xFE) == 0xBE) {
                // Skips the three bytes: p moves two on and the loop adds the third, while the
                // next run starts right behind them.
                flush(p);
                p += 2;
                run = p + 1;
            }
            break;
        default:
            // An empty replacement is not null, so the run is flushed and the character dropped
            // without a substitute.
            if (c < 0x20) rep = "";
        }
        if (rep) {
            flush(p);
            out.append(rep);
            run = p + 1;
        }
    }
    flush(end);
}

void appendEscaped(QByteArray& out, QStringView text) {
    appendEscaped(out, text.toUtf8());
}

void appendHead(QByteArray& out, QStringView ns, bool encoded) {
    out.append("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
               "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"");
    out.append(EnvelopeNs);
    out.append("\" xmlns:xsd=\"");
    out.append(XsdNs);
    out.append("\" xmlns:xsi=\"");
    out.append(XsiNs);
    out.append("\" xmlns:SOAP-ENC=\"");
    out.append(EncodingNs);
    out.append("\"><SOAP-ENV:Body");
    // The NS1 and NS2 prefixes exist only in an encoded envelope. Method elements use NS1 and byte
    // arrays use NS2, so both need this branch; a fault uses neither.
    if (encoded) {
        out.append(" SOAP-ENV:encodingStyle=\"");
        out.append(EncodingNs);
        out.append("\" xmlns:NS1=\"");
        appendEscaped(out, ns);
        out.append("\" xmlns:NS2=\"");
        out.append(BorlandTypesNs);
        out.append('"');
    }
    out.append('>');
}

void appendTail(QByteArray& out) {
    out.append("</SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

// The name is written into the tag as it stands, without escaping, so it must already be a valid
// XML element name.
void appendValue(QByteArray& out, const QString& name, const SoapValue& v) {
    const QByteArray tag = name.toUtf8();
    out.append('<').append(tag);
    // Nil has no content and closes at once; Other is written as text without an xsi:type, which
    // readValue would take for a string.
    if (v.type == XsdType::Nil || v.type == XsdType::Other) {
        if (v.type == XsdType::Nil) {
            out.append(" xsi:nil=\"true\"/>");
            return;
        }
        out.append('>');
        appendEscaped(out, v.text);
    } else {
        out.append(" xsi:type=\"").append(xsdTypeName(v.type)).append('"');
        // readValue looks for this attribute and this exact number to tell a byte array from plain
        // base64.
        if (v.type == XsdType::VariantBytes) out.append(" NS2:VarArrayType=\"8209\"");
        out.append('>');
        if (v.type == XsdType::Base64 || v.type == XsdType::VariantBytes)
            out.append(encodeBase64(v.bytes));
        else
            appendEscaped(out, v.text);
    }
    out.append("</").append(tag).append('>');
}

// ---- reading ---------------------------------------------------------------------------------

// What a malformed message is called in errors: the server's answer on the client's side, the
// client's request on the server's.
const QString AnswerTitle = u"服务器的回答不是有效的SOAP消息："_s;
const QString RequestTitle = u"请求不是有效的SOAP消息："_s;

// Never returns, so callers can go on after a failed check without a return of their own.
[[noreturn]] void protocolError(const QString& why, const QString& title = AnswerTitle) {
    throw ESoapError(ESoapError::Kind::Protocol, title + why);
}

// Points into the given name rather than copying it: "NS1:Save" gives "Save", and a name without a
// colon comes back unchanged.
const char* localName(const char* qname) {
    const char* colon = std::strchr(qname, ':');
    return colon ? colon + 1 : qname;
}

std::string prefixOf(const char* qname) {
    const char* colon = std::strchr(qname, ':');
    return colon ? std::string(qname, colon - qname) : std::string();
}

// The namespace URI bound to a prefix at this node (empty prefix: the default namespace).
const char* resolvePrefix(pugi::xml_node node, const std::string& prefix) {
    const std::string attr = prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix;
    // Walks outwards from the node, so the nearest declaration wins, as XML scoping has it. The
    // result points into the document and lives as long as it does.
    for (pugi::xml_node n = node; n; n = n.parent()) {
        if (n.type() != pugi::node_element) continue;
        if (pugi::xml_attribute a = n.attribute(attr.c_str())) return a.value();
    }
    return "";
}

const char* namespaceOf(pugi::xml_node node) {
    return resolvePrefix(node, prefixOf(node.name()));
}

bool isNamed(pugi::xml_node node, const char* local) {
    // Compares without the prefix, which a sender may choose freely; callers that care about the
    // namespace check it separately.
    return std::strcmp(localName(node.name()), local) == 0;
}

pugi::xml_node firstElement(pugi::xml_node parent) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) return c;
    return {};
}

pugi::xml_node childNamed(pugi::xml_node parent, const char* local) {
    // Gives the first match, or a null node. pugixml lets a null node be read like an empty one,
    // so callers can pass the result on to textOf and get an empty string.
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && isNamed(c, local)) return c;
    return {};
}

// Concatenated character data of an element (a value may be split by comments or CDATA).
std::string textOf(pugi::xml_node node, bool* hasElements = nullptr) {
    // The flag is only ever set, never cleared, so the caller must start it at false. Text inside
    // child elements is not collected.
    std::string s;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            s += c.value();
        else if (c.type() == pugi::node_element && hasElements)
            *hasElements = true;
    }
    return s;
}

std::string xmlOf(pugi::xml_node node) {
    std::ostringstream os;
    // Raw format adds no indentation or line breaks to the markup.
    node.print(os, "", pugi::format_raw);
    return os.str();
}

XsdType typeFromName(const char* qname) {
    // The prefix is ignored, so "xsd:int" and "s:int" mean the same. Integer types that fit 32
    // signed bits become Int, wider ones such as unsignedInt become Long, and an unknown name
    // becomes Other.
    const char* t = localName(qname);
    static const struct {
        const char* name;
        XsdType type;
    } map[] = {
        {"string", XsdType::String},   {"int", XsdType::Int},           {"short", XsdType::Int},
        {"byte", XsdType::Int},        {"unsignedByte", XsdType::Int},  {"unsignedShort", XsdType::Int},
        {"integer", XsdType::Long},    {"long", XsdType::Long},         {"unsignedInt", XsdType::Long},
        {"boolean", XsdType::Boolean}, {"double", XsdType::Double},     {"float", XsdType::Double},
        {"decimal", XsdType::Double},  {"dateTime", XsdType::DateTime}, {"base64Binary", XsdType::Base64},
        {"base64", XsdType::Base64},
    };
    for (const auto& m : map)
        if (std::strcmp(t, m.name) == 0) return m.type;
    return XsdType::Other;
}

SoapValue readValue(pugi::xml_node el, const QString& title) {
    SoapValue v;
    bool nil = false;
    bool varBytes = false;
    const char* typeName = nullptr;
    // Attributes are gathered first because the type of the content depends on them together, in
    // whatever order they come.
    for (pugi::xml_attribute a = el.first_attribute(); a; a = a.next_attribute()) {
        const char* ln = localName(a.name());
        if (std::strcmp(ln, "nil") == 0 || std::strcmp(ln, "null") == 0) {
            const char* val = a.value();
            nil = nil || std::strcmp(val, "true") == 0 || std::strcmp(val, "1") == 0;
        } else if (std::strcmp(ln, "type") == 0 && std::strchr(a.name(), ':')) {
            // Only a prefixed "type" counts, as in "xsi:type"; a plain attribute of that name is
            // ignored.
            typeName = a.value();
        } else if (std::strcmp(ln, "VarArrayType") == 0) {
            varBytes = std::strcmp(a.value(), "8209") == 0;
        }
    }
    // Nil wins over a declared type and over content; the value is returned as it was constructed.
    if (nil) return v;
    bool hasElements = false;
    const std::string text = textOf(el, &hasElements);
    // Without a declared type the content is a string.
    XsdType t = typeName ? typeFromName(typeName) : XsdType::String;
    // The order of these two lines matters: child elements override both the declared type and the
    // byte-array mark, so such content is never handed to the base64 decoder.
    if (varBytes && !hasElements) t = XsdType::VariantBytes;
    if (hasElements) t = XsdType::Other; // arrays and structures are not part of these services
    v.type = t;
    if (t == XsdType::Base64 || t == XsdType::VariantBytes) {
        if (!decodeBase64(text.data(), text.size(), v.bytes))
            protocolError(u"%1 不是有效的base64数据"_s.arg(QString::fromUtf8(el.name())), title);
    } else {
        // The size is passed along, so the text is not measured again.
        v.text = QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    return v;
}

// Reads the values of the parameters; `hold`, when given, is asked for what each value will take
// (twice its text: as UTF-16 at most) before it is read.
void readChildren(pugi::xml_node parent, SoapParams& out, const QString& title = AnswerTitle,
                  const std::function<bool(size_t)>& hold = {}) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        // An empty function means no accounting; answers and the unbounded parseRequest are read
        // that way.
        if (hold) {
            size_t text = 0;
            for (pugi::xml_node t = c.first_child(); t; t = t.next_sibling())
                if (t.type() == pugi::node_pcdata || t.type() == pugi::node_cdata)
                    text += std::strlen(t.value());
            // Twice the UTF-8 length is enough because one byte yields at most one 16-bit unit:
            // 1000 bytes ask for 2000. A refusal ends the whole request, including the parameters
            // already read.
            if (!hold(2 * text)) throw ESoapError(ESoapError::Kind::Http, u"服务器正忙，请稍后再试"_s, 503);
        }
        // Parameters keep their order in the message, and a repeated name is kept as a second
        // entry.
        out.push_back({QString::fromUtf8(localName(c.name())), readValue(c, title)});
    }
}

// A character XML allows (its Char production).
bool isXmlChar(char32_t c) {
    // Leaves out the surrogates D800 to DFFF, the values FFFE and FFFF, and control characters
    // other than tab, line feed and carriage return.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the reference at p ("&amp;", "&#65;", "&#x41;"), 0 for one XML does not allow:
// an entity that is not predefined (a request has no document type to declare one), or a
// character outside XML's range.
size_t referenceLength(const char* p, const char* end) {
    // Looks at no more than 16 bytes, so a stray "&" does not cost a scan of the whole text. The
    // highest character, "&#x10FFFF;", takes 10 bytes.
    const char* semi =
        static_cast<const char*>(std::memchr(p, ';', size_t(std::min<ptrdiff_t>(end - p, 16))));
    if (!semi) return 0;
    // For "&#x41;" the name is "#x41" and the length 6, counting the "&" and the ";".
    const std::string_view name(p + 1, size_t(semi - p - 1));
    const size_t length = size_t(semi - p + 1);
    if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") return length;
    if (name.size() < 2 || name[0] != '#') return 0;
    // Only a small "x" marks hexadecimal; in "&#X41;" the "X" is refused as a decimal digit.
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    char32_t c = 0;
    for (const char d : digits) {
        int v = -1;
        if (d >= '0' && d <= '9')
            v = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
            v = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
            v = d - 'A' + 10;
        if (v < 0) return 0;
        // For "&#x41;" the value goes to 4 and then to 4 * 16 + 1 = 65. The limit is tested after
        // each digit, so the multiplication can never overflow 32 bits.
        c = c * (hex ? 16 : 10) + char32_t(v);
        if (c > 0x10FFFF) return 0;
    }
    return isXmlChar(c) ? length : 0;
}

// What the parser lets through but XML forbids, in a request (valid UTF-8): characters outside
// XML's range, raw or as references, references to undeclared entities, "<" in an attribute
// value, "]]>" in text, and a document type declaration, which SOAP does not allow. Empty when
// there is none of them.
QString illFormedText(const char* data, size_t size) {
    // The scan tracks which construct it is in, because the same character means different things
    // there: "<" opens markup in text, is an error in an attribute value and is plain content in a
    // comment or CDATA section.
    enum class In { Text, Tag, Comment, CData, Instruction };
    In in = In::Text;
    char quote = 0;
    bool endTag = false;
    // Serves only to tell whether text lies outside the root element; matching the names of start
    // and end tags is the parser's work.
    qsizetype depth = 0; // elements open
    const char* const end = data + size;
    const auto startsWith = [&](const char* p, std::string_view s) {
        return size_t(end - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
    };
    for (const char* p = data; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // Tested before the state is looked at, so it holds inside comments, CDATA sections and
        // instructions as well. The three bytes can only be one whole character, since the input
        // is valid UTF-8.
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') ||
            (c == 0xEF && end - p >= 3 && static_cast<unsigned char>(p[1]) == 0xBF &&
             (static_cast<unsigned char>(p[2]) & 0xFE) == 0xBE))
            return u"含有XML不允许的字符（位置 %1）"_s.arg(p - data);
        switch (in) {
        case In::Text:
            if (c == '<') {
                if (startsWith(p, "<!--")) {
                    in = In::Comment;
                    // Moves to the last byte of the opening mark and the loop steps past it. The
                    // dashes of "<!--" therefore cannot serve as part of the closing "-->".
                    p += 3;
                } else if (startsWith(p, "<![CDATA[")) {
                    in = In::CData;
                    p += 8;
                } else if (startsWith(p, "<?")) {
                    in = In::Instruction;
                    ++p;
                } else if (startsWith(p, "<!")) {
                    // Reached only after comments and CDATA sections have been ruled out, which
                    // also begin with "<!".
                    return u"不允许文档类型声明"_s;
                } else {
                    in = In::Tag;
                    // Remembered until the closing ">", where it decides whether the depth goes
                    // down or up.
                    endTag = startsWith(p, "</");
                }
            } else if (c == '&') {
                const size_t n = referenceLength(p, end);
                if (n == 0) return u"含有无效的字符引用或实体引用（位置 %1）"_s.arg(p - data);
                // Stops on the ";" of the reference, which the loop then passes.
                p += n - 1;
            } else if (c == ']' && startsWith(p, "]]>")) {
                return u"文本中含有“]]>”（位置 %1）"_s.arg(p - data);
            } else if (depth == 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                return u"根元素之外有文本"_s;
            }
            break;
        case In::Tag:
            if (quote == 0) {
                if (c == '"' || c == '\'') {
                    // Inside quotes a ">" does not end the tag; only the same quote character ends
                    // the value, so "it's" in double quotes stays whole.
                    quote = char(c);
                } else if (c == '>') {
                    in = In::Text;
                    // "<a>" adds a level, "</a>" takes one away, and "<a/>" leaves the depth as it
                    // was.
                    if (endTag)
                        --depth;
                    else if (p[-1] != '/')
                        ++depth;
                }
            } else if (c == quote) {
                quote = 0;
            } else if (c == '<') {
                return u"属性值中含有“<”（位置 %1）"_s.arg(p - data);
            } else if (c == '&') {
                const size_t n = referenceLength(p, end);
                if (n == 0) return u"含有无效的字符引用或实体引用（位置 %1）"_s.arg(p - data);
                p += n - 1;
            }
            break;
        case In::Comment:
            if (startsWith(p, "-->")) {
                in = In::Text;
                p += 2;
            }
            break;
        case In::CData:
            if (startsWith(p, "]]>")) {
                in = In::Text;
                p += 2;
            }
            break;
        case In::Instruction:
            if (startsWith(p, "?>")) {
                in = In::Text;
                ++p;
            }
            break;
        }
    }
    // Markup still open at the end is not reported here; loadBody looks at the parser's own
    // verdict before this one.
    return {};
}

// An element naming one attribute twice, in the tree from root (walked without recursion, as
// deep as the request nests); null when none does.
pugi::xml_node repeatedAttribute(pugi::xml_node root) {
    std::vector<std::string_view> names;
    for (pugi::xml_node n = root; n;) {
        // Differing first and last attributes mean at least two, so an element with one or none
        // skips the sorting.
        if (n.type() == pugi::node_element && n.first_attribute() != n.last_attribute()) {
            names.clear();
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
                names.emplace_back(a.name());
            // Sorting puts equal names side by side, so one pass finds a repeat without comparing
            // every pair. The names are views into the document and are compared as written,
            // prefix included.
            std::sort(names.begin(), names.end());
            if (std::adjacent_find(names.begin(), names.end()) != names.end()) return n;
        }
        if (pugi::xml_node child = n.first_child()) {
            n = child;
            continue;
        }
        // With no child to enter, climbs until a node has a next sibling. Stopping at root keeps
        // the walk inside its subtree.
        while (n != root && !n.next_sibling())
            n = n.parent();
        if (n == root) break;
        n = n.next_sibling();
    }
    return {};
}

// Parses the document and returns the Body element. A request must be UTF-8 with a single root
// element, within its bounds when given (and is then parsed in place); answers are read as
// leniently as before.
pugi::xml_node loadBody(pugi::xml_document& doc, const char* data, size_t size, bool request = false,
                        char* inPlace = nullptr, const RequestBounds* bounds = nullptr) {
    const QString& title = request ? RequestTitle : AnswerTitle;
    if (size == 0) protocolError(request ? u"请求为空"_s : u"回答为空"_s, title);
    // Comes before the text scan, which relies on valid UTF-8 to recognise characters by their
    // bytes.
    if (request && !text::isValidUtf8(data, size)) protocolError(u"不是有效的UTF-8文本"_s, title);
    if (bounds) {
        // Counts over the complete text before a tree is built, so a request beyond its bounds
        // never costs the memory of one.
        RequestShape shape(*bounds);
        // The reason already begins with the request title, so it is thrown directly;
        // protocolError would put the title in front a second time.
        if (!shape.feed(data, size)) throw ESoapError(ESoapError::Kind::Protocol, shape.why());
    }
    // Looked for in the text as it came, before an in-place parse changes it.
    const QString illFormed = request ? illFormedText(data, size) : QString();
    // Without this option line breaks and tabs in attribute values stay as they are instead of
    // becoming spaces.
    const unsigned options = pugi::parse_default & ~pugi::parse_wconv_attribute;
    // Parsing in place overwrites the buffer and leaves the tree pointing into it, so the buffer
    // must outlive the document. Otherwise pugixml works on a copy; an answer's encoding is
    // detected, a request's is fixed.
    const pugi::xml_parse_result r =
        inPlace ? doc.load_buffer_inplace(inPlace, size, options, pugi::encoding_utf8)
                : doc.load_buffer(data, size, options, request ? pugi::encoding_utf8 : pugi::encoding_auto);
    if (!r)
        protocolError(u"XML错误（%1，位置 %2）"_s.arg(QString::fromUtf8(r.description())).arg(r.offset),
                      title);
    pugi::xml_node env = doc.document_element();
    if (request) {
        // Held back until here so that a plain syntax error is reported in the parser's words
        // first.
        if (!illFormed.isEmpty()) protocolError(illFormed, title);
        // The parser accepts several elements at the top level, and document_element would quietly
        // give the first of them.
        int roots = 0;
        for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
            roots += n.type() == pugi::node_element ? 1 : 0;
        if (roots != 1) protocolError(u"根元素不止一个"_s, title);
        if (pugi::xml_node n = repeatedAttribute(env))
            protocolError(u"元素“%1”的属性重复"_s.arg(QString::fromUtf8(n.name()).left(40)), title);
    }
    // The envelope must have both the right name and the SOAP 1.1 namespace; Body is then found by
    // its local name alone.
    if (!isNamed(env, "Envelope") || std::strcmp(namespaceOf(env), EnvelopeNs) != 0)
        protocolError(u"根元素不是SOAP信封"_s, title);
    pugi::xml_node body = childNamed(env, "Body");
    if (!body) protocolError(u"缺少Body元素"_s, title);
    return body;
}

} // namespace

const SoapValue* SoapResponse::result() const {
    // A value named "return" or "result" wins wherever it stands. Failing that, a lone value is
    // taken as the result; with none or several the answer is null. The pointer is good only as
    // long as the response is unchanged.
    for (const SoapParam& p : values)
        if (p.name.compare(u"return", Qt::CaseInsensitive) == 0 ||
            p.name.compare(u"result", Qt::CaseInsensitive) == 0)
            return &p.value;
    return values.size() == 1 ? &values.front().value : nullptr;
}

const SoapValue* SoapResponse::find(QStringView name) const {
    // Needs the exact spelling, unlike the lookup in a request. The first of several equal names
    // wins.
    for (const SoapParam& p : values)
        if (p.name == name) return &p.value;
    return nullptr;
}

const SoapValue* SoapRequest::find(QStringView name) const {
    for (const SoapParam& p : params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) return &p.value;
    return nullptr;
}

QByteArray writeRequest(QStringView ns, QStringView method, const SoapParams& params) {
    QByteArray out;
    // A guess that saves reallocation: 512 for the envelope, 64 for a pair of tags, three bytes
    // for a UTF-16 unit and 4/3 for base64. One text of 100 characters gives 512 + 64 + 300 = 876.
    // Escaping can exceed it, and the array then grows.
    qsizetype estimate = 512;
    for (const SoapParam& p : params)
        estimate += 64 + p.value.text.size() * 3 + p.value.bytes.size() * 4 / 3;
    out.reserve(estimate);
    appendHead(out, ns, true);
    const QByteArray m = method.toUtf8();
    out.append("<NS1:").append(m).append('>');
    for (const SoapParam& p : params)
        appendValue(out, p.name, p.value);
    out.append("</NS1:").append(m).append('>');
    appendTail(out);
    return out;
}

QByteArray writeResponse(QStringView ns, QStringView method, const SoapValue* result,
                         const SoapParams& outs) {
    QByteArray out;
    qsizetype estimate = 512 + (result ? result->text.size() * 3 + result->bytes.size() * 4 / 3 : 0);
    for (const SoapParam& p : outs)
        estimate += 64 + p.value.text.size() * 3 + p.value.bytes.size() * 4 / 3;
    out.reserve(estimate);
    appendHead(out, ns, true);
    // The answer's element is named after the method, so "Save" is answered by "SaveResponse".
    const QByteArray m = method.toUtf8() + "Response";
    out.append("<NS1:").append(m).append('>');
    // Written first and under the name SoapResponse::result looks for. A null pointer writes no
    // element, as for a method without a result.
    if (result) appendValue(out, u"return"_s, *result);
    for (const SoapParam& p : outs)
        appendValue(out, p.name, p.value);
    out.append("</NS1:").append(m).append('>');
    appendTail(out);
    return out;
}

QByteArray writeFault(QStringView faultCode, QStringView faultString, QStringView faultActor) {
    QByteArray out;
    // A fault carries plain text elements without types, so the envelope leaves out the encoding
    // style and the service namespace.
    appendHead(out, {}, false);
    out.append("<SOAP-ENV:Fault><faultcode>");
    appendEscaped(out, faultCode);
    out.append("</faultcode><faultstring>");
    appendEscaped(out, faultString);
    out.append("</faultstring><faultactor>");
    appendEscaped(out, faultActor);
    out.append("</faultactor></SOAP-ENV:Fault>");
    appendTail(out);
    return out;
}

SoapResponse parseResponse(const char* data, size_t size) {
    pugi::xml_document doc;
    pugi::xml_node body = loadBody(doc, data, size);
    // Only the first element of the Body is read; what follows it is ignored.
    pugi::xml_node method = firstElement(body);
    if (!method) protocolError(u"Body中没有内容"_s);
    // The namespace is checked too, so an answer element that merely happens to be called "Fault"
    // is read as an ordinary answer.
    if (isNamed(method, "Fault") && std::strcmp(namespaceOf(method), EnvelopeNs) == 0) {
        // A missing child yields an empty string. Only the code is trimmed; the message keeps its
        // blanks and line breaks.
        const QString code = QString::fromUtf8(textOf(childNamed(method, "faultcode")).c_str()).trimmed();
        const QString text = QString::fromUtf8(textOf(childNamed(method, "faultstring")).c_str());
        const QString actor = QString::fromUtf8(textOf(childNamed(method, "faultactor")).c_str());
        pugi::xml_node detailNode = childNamed(method, "detail");
        const QString detail = detailNode ? QString::fromUtf8(xmlOf(detailNode).c_str()) : QString();
        // The message falls back from the fault text to the detail's markup and at last to the
        // whole fault element, so the user is shown something even when the text is empty.
        QString message = text;
        if (message.isEmpty()) message = detail;
        if (message.isEmpty()) message = QString::fromUtf8(xmlOf(method).c_str());
        throw ESoapFault(message, code, actor, detail);
    }
    SoapResponse r;
    r.method = QString::fromUtf8(localName(method.name()));
    readChildren(method, r.values);
    return r;
}

namespace {

SoapRequest readRequest(pugi::xml_node body, const std::function<bool(size_t)>& hold) {
    pugi::xml_node method = firstElement(body);
    if (!method) protocolError(u"Body中没有方法元素"_s, RequestTitle);
    SoapRequest r;
    // The namespace is passed on as found; whether it belongs to a known service is for the caller
    // to decide.
    r.ns = QString::fromUtf8(namespaceOf(method));
    r.method = QString::fromUtf8(localName(method.name()));
    readChildren(method, r.params, RequestTitle, hold);
    return r;
}

} // namespace

SoapRequest parseRequest(const char* data, size_t size) {
    pugi::xml_document doc;
    // The data is left untouched and neither bounds nor accounting apply.
    return readRequest(loadBody(doc, data, size, true), {});
}

SoapRequest parseRequest(char* data, size_t size, const RequestBounds& bounds,
                         const std::function<bool(size_t)>& hold) {
    pugi::xml_document doc;
    // The data is passed twice, as the text to check and as the buffer to parse in. Its contents
    // are spoilt afterwards, but the returned request holds copies and does not depend on it.
    return readRequest(loadBody(doc, data, size, true, data, &bounds), hold);
}

// ---- a request's shape as it arrives --------------------------------------------------------------

RequestShape::RequestShape(RequestBounds bounds) : m_bounds(bounds) {}

bool RequestShape::refuse(QString why) {
    // The title makes the reason non-empty in every case, and that is what marks the counter as
    // stopped.
    m_why = RequestTitle + why;
    return false;
}

bool RequestShape::feed(const char* data, size_t size) {
    // A refusal is final: further portions are turned down without being looked at, and the first
    // reason stays.
    if (!m_why.isEmpty()) return false;
    // Three levels stand above the parameters, so 8 leaves room for those and five more. A limit
    // of 100 parameters allows 108 elements and 216 pieces of text.
    const int maxElements = m_bounds.maxParams + 8;
    const int maxPieces = 2 * maxElements;
    const char* p = data;
    const char* const end = data + size;
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // State that must last between portions is in members, so a portion may end anywhere, even
    // inside a tag or a marker.
    while (p < end) {
        switch (m_in) {
        case In::Text: {
            // Text up to the next markup: one piece, unless it is only white space.
            const char* lt = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
            const char* stop = lt ? lt : end;
            // Once a piece has begun it stays the same piece until the next "<", so text split
            // over several portions is counted once.
            if (!m_inText) {
                while (p < stop && isSpace(*p))
                    ++p;
                if (p < stop) {
                    m_inText = true;
                    if (++m_pieces > maxPieces) return refuse(u"文本分段太多，最多 %1 段"_s.arg(maxPieces));
                }
            }
            p = stop;
            if (lt) {
                m_inText = false;
                m_in = In::Open;
                ++p;
            }
            break;
        }
        case In::Open: {
            // The byte after "<" has a state of its own because it may arrive only with the next
            // portion.
            const char c = *p++;
            if (c == '/') {
                m_in = In::EndTag;
            } else if (c == '!') {
                m_in = In::Bang;
                m_marker.clear();
            } else if (c == '?') {
                m_in = In::Instruction;
                m_last = 0;
            } else {
                if (++m_elements > maxElements) return refuse(u"元素太多，最多 %1 个"_s.arg(maxElements));
                // Counted as soon as the element opens, before its tag is complete.
                if (++m_depth > m_bounds.maxDepth)
                    return refuse(u"元素嵌套太深，最多 %1 层"_s.arg(m_bounds.maxDepth));
                // Envelope is level 1, Body 2, the method 3 and its parameters 4. Elements deeper
                // inside a parameter count towards the elements, not the parameters.
                if (m_depth == 4 && ++m_params > m_bounds.maxParams)
                    return refuse(u"参数太多，最多 %1 个"_s.arg(m_bounds.maxParams));
                m_attributes = 0;
                m_last = c;
                m_in = In::Tag;
            }
            break;
        }
        case In::Tag: {
            const char c = *p++;
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_in = In::Quoted;
            } else if (c == '=') {
                // An equals sign outside quotes stands for one attribute; those inside a value are
                // passed over in the quoted state.
                if (++m_attributes > m_bounds.maxAttributes)
                    return refuse(u"元素的属性太多，最多 %1 个"_s.arg(m_bounds.maxAttributes));
            } else if (c == '>') {
                // In "<a/>" the byte before ">" is the slash, so the level just added is taken
                // away again.
                if (m_last == '/') --m_depth; // closed as it opened
                m_in = In::Text;
            }
            m_last = c;
            break;
        }
        case In::Quoted: {
            const char* q = static_cast<const char*>(std::memchr(p, m_quote, size_t(end - p)));
            if (!q) {
                // The closing quote has not arrived yet; the state stays and the next portion goes
                // on searching.
                p = end;
                break;
            }
            p = q + 1;
            // The byte before what follows is the quote, so the slash in <a b="x/"> is not
            // mistaken for a closing one.
            m_last = m_quote;
            m_in = In::Tag;
            break;
        }
        case In::EndTag: {
            const char* gt = static_cast<const char*>(std::memchr(p, '>', size_t(end - p)));
            if (!gt) {
                p = end;
                break;
            }
            p = gt + 1;
            // Never goes below zero, even with surplus end tags; whether tags match is left to the
            // parser.
            m_depth = std::max(0, m_depth - 1);
            m_in = In::Text;
            break;
        }
        case In::Bang: {
            // "<!--" opens a comment, "<![CDATA[" a piece of text; anything else is a document type.
            m_marker += *p++;
            // The marker grows byte by byte while it is still the beginning of one of these: "-"
            // waits for more, "--" is a comment, and a "D" fits neither and is refused.
            static const std::string comment = "--", cdata = "[CDATA[";
            if (m_marker == comment) {
                m_in = In::Comment;
                m_last = 0;
                m_marker.clear();
            } else if (m_marker == cdata) {
                // Counted even when empty, and text after the section counts as a new piece, since
                // the "<" ended the one before.
                if (++m_pieces > maxPieces) return refuse(u"文本分段太多，最多 %1 段"_s.arg(maxPieces));
                m_in = In::CData;
                m_marker.clear();
            } else if (comment.compare(0, m_marker.size(), m_marker) != 0 &&
                       cdata.compare(0, m_marker.size(), m_marker) != 0) {
                return refuse(u"不允许文档类型声明"_s);
            }
            break;
        }
        case In::Comment:
        case In::CData: {
            // Ends at "-->" or "]]>": the run of dashes or brackets before the ">" is counted.
            const char mark = m_in == In::Comment ? '-' : ']';
            const char c = *p++;
            // The marker now holds the run of closing marks just seen, capped at two. Two are
            // enough, so "]]]>" ends a CDATA section as "]]>" does, while "]>" does not.
            if (c == '>' && m_marker.size() >= 2) {
                m_in = In::Text;
                m_marker.clear();
            } else if (c == mark) {
                if (m_marker.size() < 2) m_marker += c;
            } else {
                m_marker.clear();
                // Up to the next mark at once: the text between cannot end the section.
                const char* next = static_cast<const char*>(std::memchr(p, mark, size_t(end - p)));
                p = next ? next : end;
            }
            break;
        }
        case In::Instruction: {
            const char c = *p++;
            // The last byte was reset on entry, so the question mark of "<?" cannot also close the
            // instruction in "<?>".
            if (c == '>' && m_last == '?') m_in = In::Text;
            m_last = c;
            break;
        }
        }
    }
    // Says only that no bound is exceeded so far; the text may still stop in the middle of markup.
    return true;
}

} // namespace kvo::soap
