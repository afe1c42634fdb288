#pragma once

// SOAP 1.1 RPC/encoded envelopes of both sides: the client writes requests and reads answers,
// the stand-in server reads requests and writes answers and faults. Elements are matched by
// local name and prefixes are resolved, never assumed.

#include "platform/soap/SoapValue.h"

#include <QByteArray>
#include <QString>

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

// Reads a request; anything but a well-formed SOAP envelope with a method element (characters
// and references XML allows, no document type) raises ESoapError (Protocol).
SoapRequest parseRequest(const char* data, size_t size);

// result may be nullptr for a procedure without a result.
QByteArray writeResponse(QStringView ns, QStringView method, const SoapValue* result, const SoapParams& outs);
QByteArray writeFault(QStringView faultCode, QStringView faultString, QStringView faultActor = {});

} // namespace kvo::soap
