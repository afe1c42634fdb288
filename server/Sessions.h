#pragma once

// Signed-in users by login id. A login id is random; it lapses after a period without calls.

#include <QDateTime>
#include <QString>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace kvo::server {

struct Session {
    QString loginId;
    QString companyCode;
    QString employeeName;
    QString clientVersion;
    QString device;
    QString peerAddress;
    QDateTime loginTime;
    QDateTime lastActiveTime;
};

class Sessions {
public:
    using Clock = std::chrono::steady_clock;

    // Registers the session under a new random login id and returns it.
    QString open(Session s);
    // The session of a valid login id, its idle time restarted; nullopt when unknown or lapsed.
    std::optional<Session> touch(const QString& loginId);
    void close(const QString& loginId);
    // Ends every session of an employee (of one device when device is given, ignoring case);
    // returns how many ended.
    int closeEmployee(const QString& companyCode, const QString& employeeName,
                      const QString& device = QString());
    // Stamps the last active time the client reports.
    void setLastActive(const QString& loginId, const QDateTime& when);
    std::vector<Session> list(const QString& companyCode) const;

    void setIdleLimit(std::chrono::milliseconds limit);
    // Lets a login id lapse at once, as if its idle limit had passed.
    void expire(const QString& loginId);

private:
    struct Entry {
        Session session;
        Clock::time_point lastSeen;
        bool expired = false;
    };
    mutable std::mutex m_mutex;
    std::map<QString, Entry> m_entries;
    std::chrono::milliseconds m_idle = std::chrono::hours(2);
    size_t m_sweepAt = 1024;
};

} // namespace kvo::server
