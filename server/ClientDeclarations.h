#pragma once

// What the client's service interfaces declare of a method: the parameters it sends and those it
// reads back. A method of the stand-in server whose parameters are the client's takes them from
// here (KvoServer::addDeclaredMethod), so the names are written once, in the client's declaration.

#include "platform/soap/ServiceInfo.h"
#include "server/CallContext.h"

#include <QString>

#include <optional>

namespace kvo::server {

// The parameters of the client's method Method of Service; none when the client declares no such
// method.
std::optional<MethodParams> clientDeclaredParams(const soap::ServiceInfo& Service, const QString& Method);

} // namespace kvo::server
