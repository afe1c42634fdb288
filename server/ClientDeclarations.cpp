#include "server/ClientDeclarations.h"

// The client's three service interfaces: only their declarations are used here (each
// KVO_SOAP_METHOD records its method's parameters while the program starts).
#include "core/KvoCrmWeb.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "platform/soap/DeclaredMethods.h"

namespace kvo::server {

std::optional<MethodParams> clientDeclaredParams(const soap::ServiceInfo& Service, const QString& Method) {
    for (const soap::DeclaredMethod& m : soap::declaredMethods())
        if (m.interfaceName == Service.name() && m.method == Method)
            return MethodParams{.in = m.sent(), .out = m.received()};
    return std::nullopt;
}

} // namespace kvo::server
