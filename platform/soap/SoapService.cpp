/*
 * Keeps a per-thread stack of read versions, linked through the nested scopes themselves.
 */
#include "platform/soap/SoapService.h"

namespace kvo::soap {

namespace {
thread_local const QString* t_readVersion = nullptr;
} // namespace

ReadVersionScope::ReadVersionScope(QString Version) : m_version(std::move(Version)), m_outer(t_readVersion) {
    t_readVersion = &m_version;
}

ReadVersionScope::~ReadVersionScope() {
    // Scopes must end innermost first, on their own thread, or the pointer outlives its string.
    t_readVersion = m_outer;
}

const QString* ReadVersionScope::current() {
    return t_readVersion;
}

} // namespace kvo::soap
