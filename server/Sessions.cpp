#include "server/Sessions.h"

#include "server/PasswordHash.h"

namespace kvo::server {

QString Sessions::open(Session s) {
    std::lock_guard lock(m_mutex);
    // Lapsed sessions of users who never came back go now and then, so many sign-ins never
    // pile up.
    if (m_entries.size() >= m_sweepAt) {
        const auto now = Clock::now();
        std::erase_if(m_entries,
                      [&](const auto& e) { return e.second.expired || now - e.second.lastSeen > m_idle; });
        m_sweepAt = std::max<size_t>(1024, m_entries.size() * 2);
    }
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

int Sessions::closeEmployee(const QString& companyCode, const QString& employeeName, const QString& device) {
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const Session& s = it->second.session;
        if (s.companyCode.compare(companyCode, Qt::CaseInsensitive) == 0 &&
            s.employeeName.compare(employeeName, Qt::CaseInsensitive) == 0 &&
            (device.isEmpty() || s.device.compare(device, Qt::CaseInsensitive) == 0)) {
            it = m_entries.erase(it);
            ++n;
        } else {
            ++it;
        }
    }
    return n;
}

void Sessions::setLastActive(const QString& loginId, const QDateTime& when) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(loginId);
    if (it != m_entries.end()) it->second.session.lastActiveTime = when;
}

std::vector<Session> Sessions::list(const QString& companyCode) const {
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    std::vector<Session> out;
    // A session lapsed but not yet swept is nobody online.
    for (const auto& [id, e] : m_entries)
        if (!e.expired && now - e.lastSeen <= m_idle &&
            e.session.companyCode.compare(companyCode, Qt::CaseInsensitive) == 0)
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
