#include "server/Sessions.h"

#include "server/PasswordHash.h"

namespace kvo::server {

QString Sessions::open(Session s) {
    std::lock_guard lock(m_mutex);
    QString id;
    do
        id = RandomGuid();
    while (m_entries.count(id));
    s.loginId = id;
    m_entries[id] = Entry{std::move(s), Clock::now(), false};
    return id;
}

std::optional<Session> Sessions::touch(const QString& loginId) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(loginId);
    if (it == m_entries.end()) return std::nullopt;
    const auto now = Clock::now();
    if (it->second.expired || now - it->second.lastSeen > m_idle) {
        m_entries.erase(it);
        return std::nullopt;
    }
    it->second.lastSeen = now;
    return it->second.session;
}

void Sessions::close(const QString& loginId) {
    std::lock_guard lock(m_mutex);
    m_entries.erase(loginId);
}

void Sessions::setLastActive(const QString& loginId, const QDateTime& when) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(loginId);
    if (it != m_entries.end()) it->second.session.lastActiveTime = when;
}

std::vector<Session> Sessions::list(const QString& companyCode) const {
    std::lock_guard lock(m_mutex);
    std::vector<Session> out;
    for (const auto& [id, e] : m_entries)
        if (!e.expired && e.session.companyCode.compare(companyCode, Qt::CaseInsensitive) == 0)
            out.push_back(e.session);
    return out;
}

void Sessions::setIdleLimit(std::chrono::milliseconds limit) {
    std::lock_guard lock(m_mutex);
    m_idle = limit;
}

void Sessions::expire(const QString& loginId) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(loginId);
    if (it != m_entries.end()) it->second.expired = true;
}

} // namespace kvo::server
