#pragma once

// SOAP 1.1 RPC/encoded envelopes of both sides: the client writes requests and reads answers,
// the stand-in server reads requests and writes answers and faults. Elements are matched by
// local name and prefixes are resolved, never assumed.

#include "platform/soap/SoapValue.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>

namespace kvo::soap {

inline constexpr char EnvelopeNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char EncodingNs[] = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr char XsdNs[] = "http://www.w3.org/2001/XMLSchema";
inline constexpr char XsiNs[] = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr char BorlandTypesNs[] = "http://www.borland.com/namespaces/Types";

// The children of the answer's method element, in order.
struct SoapResponse {
    QString method; // local name, e.g. "LoginResponse"
    SoapParams values;

    // "return" (or "result", any case), else the only child; nullptr when neither.
    const SoapValue* result() const;
    // An out parameter by its exact local name; nullptr when absent.
    const SoapValue* find(QStringView name) const;
};

struct SoapRequest {
    QString ns;     // namespace URI of the method element
    QString method; // local name of the method element
    SoapParams params;

    // A parameter by local name ignoring case, as the services match them; nullptr when absent.
    const SoapValue* find(QStringView name) const;
};

QByteArray writeRequest(QStringView ns, QStringView method, const SoapParams& params);

// Reads an answer. A Fault raises ESoapFault with the server's texts; a text that is not a SOAP
// envelope with a method element raises ESoapError (Protocol).
SoapResponse parseResponse(const char* data, size_t size);

// What a request may be made of: no method of the services takes more, so a request beyond is
// refused as it is read, before any tree of it is built. Parameters are the elements at the depth
// of a method's parameters (Envelope, Body, the method, its parameters: 4).
struct RequestBounds {
    int maxParams = 100;
    int maxDepth = 4;
    int maxAttributes = 8; // on one element
};

// The shape of a request's XML, checked as its bytes arrive in pieces of any size: elements,
// their depth and attributes, and the pieces of text between them (what a parser would build
// nodes of), each bounded. A document type is refused as the parser refuses it.
class RequestShape {
public:
    explicit RequestShape(RequestBounds bounds = {});
    // False once the bytes so far pass a bound; why() then says which.
    bool feed(const char* data, size_t size);
    const QString& why() const { return m_why; }

private:
    bool refuse(QString why);
    enum class In { Text, Open, Tag, Quoted, EndTag, Bang, Comment, CData, Instruction };
    RequestBounds m_bounds;
    In m_in = In::Text;
    char m_quote = 0;
    char m_last = 0;      // the byte before, within a tag (a "/" before ">" closes the element)
    std::string m_marker; // what a "<!" opens, or the end looked for, as far as it came
    int m_depth = 0;
    int m_elements = 0;
    int m_params = 0;
    int m_attributes = 0; // on the element being opened
    int m_pieces = 0;     // text and CDATA pieces
    bool m_inText = false;
    QString m_why;
};

// Reads a request; anything but a well-formed SOAP envelope with a method element (characters
// and references XML allows, no document type) raises ESoapError (Protocol).
SoapRequest parseRequest(const char* data, size_t size);
// The same, held to `bounds` first, read in place (the buffer is changed); `hold` is asked for
// the bytes each parameter's value takes before it is read, and a false ends the reading with
// ESoapError (Http, "服务器正忙，请稍后再试", 503).
SoapRequest parseRequest(char* data, size_t size, const RequestBounds& bounds,
                         const std::function<bool(size_t)>& hold = {});

// result may be nullptr for a procedure without a result.
QByteArray writeResponse(QStringView ns, QStringView method, const SoapValue* result, const SoapParams& outs);
QByteArray writeFault(QStringView faultCode, QStringView faultString, QStringView faultActor = {});

} // namespace kvo::soap
