#pragma once

// Typed values of SOAP 1.1 RPC/encoded messages as this platform's services write them:
// each parameter element carries xsi:type; data sets travel as base64 byte arrays marked
// VarArrayType="8209"; a null value is xsi:nil.

#include "platform/base/Currency.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace kvo::soap {

enum class XsdType : uint8_t {
    Nil,
    String,
    Int,
    Long,
    Boolean,
    Double,
    DateTime,
    Base64,       // xsd:base64Binary without the variant marker (a plain byte array)
    VariantBytes, // xsd:base64Binary with VarArrayType 8209 (a data packet in a variant)
    Other         // any other xsi:type, kept as text
};

struct SoapValue {
    XsdType type = XsdType::Nil;
    QString text;     // lexical form of scalar values
    QByteArray bytes; // decoded bytes of the base64 kinds

    bool isNil() const { return type == XsdType::Nil; }
};

struct SoapParam {
    QString name;
    SoapValue value;
};
using SoapParams = std::vector<SoapParam>;

// C++ value -> SOAP value. A null QByteArray, a null QVariant and an invalid QDateTime are nil.
SoapValue toSoap(const QString& v);
SoapValue toSoap(const char16_t* v);
SoapValue toSoap(int v);
SoapValue toSoap(qint64 v);
SoapValue toSoap(bool v);
SoapValue toSoap(double v);
SoapValue toSoap(Currency v);
SoapValue toSoap(const QDateTime& v);
SoapValue toSoap(const QByteArray& v);
SoapValue toSoap(const QVariant& v);

// SOAP value -> C++ value. A lexical form that does not fit raises ESoapError (Protocol) naming
// the element. Nil reads as the type's empty value (empty text, 0, False, invalid date-time,
// null byte array, null variant).
template <class T> T fromSoap(const SoapValue& v, QStringView name);
template <> QString fromSoap<QString>(const SoapValue& v, QStringView name);
template <> int fromSoap<int>(const SoapValue& v, QStringView name);
template <> qint64 fromSoap<qint64>(const SoapValue& v, QStringView name);
template <> bool fromSoap<bool>(const SoapValue& v, QStringView name);
template <> double fromSoap<double>(const SoapValue& v, QStringView name);
template <> Currency fromSoap<Currency>(const SoapValue& v, QStringView name);
template <> QDateTime fromSoap<QDateTime>(const SoapValue& v, QStringView name);
template <> QByteArray fromSoap<QByteArray>(const SoapValue& v, QStringView name);
template <> QVariant fromSoap<QVariant>(const SoapValue& v, QStringView name);

// Lexical forms shared by writer and reader.
QString formatDateTime(const QDateTime& dt); // yyyy-MM-ddThh:mm:ss.zzz and the local offset or Z
QDateTime parseDateTime(QStringView text);   // invalid when the text is no ISO 8601 date-time; local time
QString formatDouble(double v);              // shortest round-trip text, '.' separator, NaN/INF/-INF

// Base64 without line breaks; the decoder skips line breaks and blanks and refuses other
// characters outside the alphabet (returns false).
QByteArray encodeBase64(const QByteArray& bytes);
bool decodeBase64(const char* text, size_t length, QByteArray& out);

const char* xsdTypeName(XsdType t); // "xsd:string" ...; nullptr for Nil and Other

} // namespace kvo::soap
