#pragma once

// Every method the typed service interfaces declare (KVO_SOAP_METHOD), with its parameters'
// wire names and directions, collected while the program starts: what the client expects of a
// server, so a test can hold it against the stand-in server's dispatch table.

#include "platform/soap/ServiceInfo.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace kvo::soap {

enum class ParamDirection { In, Out, Var };

struct DeclaredParam {
    const char16_t* name;
    ParamDirection direction;
};

struct DeclaredMethod {
    QString interfaceName;
    QString method;
    std::vector<DeclaredParam> params;
    bool hasResult = false;

    // The names the client sends (in and var) and reads back (out and var), in order.
    QStringList sent() const;
    QStringList received() const;
};

// In the order the interfaces registered them.
const std::vector<DeclaredMethod>& declaredMethods();

// Called by KVO_SOAP_METHOD; returns true so it can initialise a static member.
bool declareMethod(const ServiceInfo& service, const char16_t* method,
                   std::initializer_list<DeclaredParam> params, bool hasResult);
// An interface without service identity (a test's own) declares nothing.
inline bool declareMethod(std::nullptr_t, const char16_t*, std::initializer_list<DeclaredParam>, bool) {
    return false;
}

// A write that replaces stored rows outside a change set also sends "ReadVersion", the version of
// what its user read (KVO_SOAP_READ_VERSION after its declaration; the calls made under a
// ReadVersionScope carry it). Called once the method is declared.
bool declareReadVersion(const ServiceInfo& service, const char16_t* method);
inline bool declareReadVersion(std::nullptr_t, const char16_t*) {
    return false;
}
// Whether a method of that name carries a read version.
bool carriesReadVersion(QStringView method);

template <class T> struct DirectionOf { static constexpr ParamDirection value = ParamDirection::In; };

} // namespace kvo::soap
