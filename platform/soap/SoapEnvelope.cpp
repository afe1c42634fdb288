#include "platform/soap/SoapEnvelope.h"

#include "platform/base/TextCodec.h"
#include "platform/soap/SoapErrors.h"

#include <pugixml.hpp>

#include <cstring>
#include <sstream>

using namespace Qt::StringLiterals;

namespace kvo::soap {

namespace {

// ---- writing ---------------------------------------------------------------------------------

// Text content: markup characters escaped; a carriage return and other control characters as
// character references, so they survive the reader's line-end normalisation.
void appendEscaped(QByteArray& out, const QByteArray& utf8) {
    const char* p = utf8.constData();
    const char* end = p + utf8.size();
    const char* run = p;
    auto flush = [&](const char* upTo) {
        if (upTo > run) out.append(run, upTo - run);
    };
    for (; p != end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const char* rep = nullptr;
        char buf[8];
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
        default:
            if (c < 0x20) {
                std::snprintf(buf, sizeof buf, "&#%d;", int(c));
                rep = buf;
            }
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

void appendValue(QByteArray& out, const QString& name, const SoapValue& v) {
    const QByteArray tag = name.toUtf8();
    out.append('<').append(tag);
    if (v.type == XsdType::Nil || v.type == XsdType::Other) {
        if (v.type == XsdType::Nil) {
            out.append(" xsi:nil=\"true\"/>");
            return;
        }
        out.append('>');
        appendEscaped(out, v.text);
    } else {
        out.append(" xsi:type=\"").append(xsdTypeName(v.type)).append('"');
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

[[noreturn]] void protocolError(const QString& why, const QString& title = AnswerTitle) {
    throw ESoapError(ESoapError::Kind::Protocol, title + why);
}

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
    return std::strcmp(localName(node.name()), local) == 0;
}

pugi::xml_node firstElement(pugi::xml_node parent) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) return c;
    return {};
}

pugi::xml_node childNamed(pugi::xml_node parent, const char* local) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && isNamed(c, local)) return c;
    return {};
}

// Concatenated character data of an element (a value may be split by comments or CDATA).
std::string textOf(pugi::xml_node node, bool* hasElements = nullptr) {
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
    node.print(os, "", pugi::format_raw);
    return os.str();
}

XsdType typeFromName(const char* qname) {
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
    for (pugi::xml_attribute a = el.first_attribute(); a; a = a.next_attribute()) {
        const char* ln = localName(a.name());
        if (std::strcmp(ln, "nil") == 0 || std::strcmp(ln, "null") == 0) {
            const char* val = a.value();
            nil = nil || std::strcmp(val, "true") == 0 || std::strcmp(val, "1") == 0;
        } else if (std::strcmp(ln, "type") == 0 && std::strchr(a.name(), ':')) {
            typeName = a.value();
        } else if (std::strcmp(ln, "VarArrayType") == 0) {
            varBytes = std::strcmp(a.value(), "8209") == 0;
        }
    }
    if (nil) return v;
    bool hasElements = false;
    const std::string text = textOf(el, &hasElements);
    XsdType t = typeName ? typeFromName(typeName) : XsdType::String;
    if (varBytes && !hasElements) t = XsdType::VariantBytes;
    if (hasElements) t = XsdType::Other; // arrays and structures are not part of these services
    v.type = t;
    if (t == XsdType::Base64 || t == XsdType::VariantBytes) {
        if (!decodeBase64(text.data(), text.size(), v.bytes))
            protocolError(u"%1 不是有效的base64数据"_s.arg(QString::fromUtf8(el.name())), title);
    } else {
        v.text = QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    return v;
}

void readChildren(pugi::xml_node parent, SoapParams& out, const QString& title = AnswerTitle) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        out.push_back({QString::fromUtf8(localName(c.name())), readValue(c, title)});
    }
}

// Parses the document and returns the Body element. A request must be UTF-8 with a single root
// element; answers are read as leniently as before.
pugi::xml_node loadBody(pugi::xml_document& doc, const char* data, size_t size, bool request = false) {
    const QString& title = request ? RequestTitle : AnswerTitle;
    if (size == 0) protocolError(request ? u"请求为空"_s : u"回答为空"_s, title);
    if (request && !text::isValidUtf8(data, size)) protocolError(u"不是有效的UTF-8文本"_s, title);
    const pugi::xml_parse_result r =
        doc.load_buffer(data, size, pugi::parse_default & ~pugi::parse_wconv_attribute,
                        request ? pugi::encoding_utf8 : pugi::encoding_auto);
    if (!r)
        protocolError(u"XML错误（%1，位置 %2）"_s.arg(QString::fromUtf8(r.description())).arg(r.offset),
                      title);
    pugi::xml_node env = doc.document_element();
    if (request) {
        int roots = 0;
        for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
            roots += n.type() == pugi::node_element ? 1 : 0;
        if (roots != 1) protocolError(u"根元素不止一个"_s, title);
    }
    if (!isNamed(env, "Envelope") || std::strcmp(namespaceOf(env), EnvelopeNs) != 0)
        protocolError(u"根元素不是SOAP信封"_s, title);
    pugi::xml_node body = childNamed(env, "Body");
    if (!body) protocolError(u"缺少Body元素"_s, title);
    return body;
}

} // namespace

const SoapValue* SoapResponse::result() const {
    for (const SoapParam& p : values)
        if (p.name.compare(u"return", Qt::CaseInsensitive) == 0 ||
            p.name.compare(u"result", Qt::CaseInsensitive) == 0)
            return &p.value;
    return values.size() == 1 ? &values.front().value : nullptr;
}

const SoapValue* SoapResponse::find(QStringView name) const {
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
    const QByteArray m = method.toUtf8() + "Response";
    out.append("<NS1:").append(m).append('>');
    if (result) appendValue(out, u"return"_s, *result);
    for (const SoapParam& p : outs)
        appendValue(out, p.name, p.value);
    out.append("</NS1:").append(m).append('>');
    appendTail(out);
    return out;
}

QByteArray writeFault(QStringView faultCode, QStringView faultString, QStringView faultActor) {
    QByteArray out;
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
    pugi::xml_node method = firstElement(body);
    if (!method) protocolError(u"Body中没有内容"_s);
    if (isNamed(method, "Fault") && std::strcmp(namespaceOf(method), EnvelopeNs) == 0) {
        const QString code = QString::fromUtf8(textOf(childNamed(method, "faultcode")).c_str()).trimmed();
        const QString text = QString::fromUtf8(textOf(childNamed(method, "faultstring")).c_str());
        const QString actor = QString::fromUtf8(textOf(childNamed(method, "faultactor")).c_str());
        pugi::xml_node detailNode = childNamed(method, "detail");
        const QString detail = detailNode ? QString::fromUtf8(xmlOf(detailNode).c_str()) : QString();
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

SoapRequest parseRequest(const char* data, size_t size) {
    pugi::xml_document doc;
    pugi::xml_node body = loadBody(doc, data, size, true);
    pugi::xml_node method = firstElement(body);
    if (!method) protocolError(u"Body中没有方法元素"_s, RequestTitle);
    SoapRequest r;
    r.ns = QString::fromUtf8(namespaceOf(method));
    r.method = QString::fromUtf8(localName(method.name()));
    readChildren(method, r.params, RequestTitle);
    return r;
}

} // namespace kvo::soap
