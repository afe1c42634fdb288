#pragma once

// Counts wrong passwords per account and per address within a window; past a bound, sign-ins to
// that account (or from that address) are refused until a lock-out ends, before any password is
// hashed. Successful sign-ins are never counted, and names that do not exist count like names
// that do, so the refusal tells nothing about which exist.

#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>

namespace kvo::server {

struct LoginGuardLimits {
    int maxFailuresPerAccount = 5;
    int maxFailuresPerAddress = 20;
    std::chrono::milliseconds window{std::chrono::minutes(15)};
    std::chrono::milliseconds lockout{std::chrono::minutes(15)};
    // The refusal; %1 is the minutes left.
    const char16_t* refusalText = u"登录失败的次数太多，请%1分钟后再试";
};

class LoginGuard {
public:
    using Clock = std::chrono::steady_clock;

    explicit LoginGuard(LoginGuardLimits limits = {}) : m_limits(limits) {}

    // The refusal when the account or the address is locked out right now, else empty.
    QString refusal(const QString& companyCode, const QString& userName, const QString& address);
    void failed(const QString& companyCode, const QString& userName, const QString& address);
    void succeeded(const QString& companyCode, const QString& userName);

private:
    struct Entry {
        int failures = 0;
        Clock::time_point windowStart;
        Clock::time_point lockedUntil;
    };
    static QString accountKey(const QString& companyCode, const QString& userName);
    void count(QHash<QString, Entry>& map, const QString& key, int bound, Clock::time_point now);
    void prune(Clock::time_point now);

    LoginGuardLimits m_limits;
    std::mutex m_mutex;
    QHash<QString, Entry> m_accounts;
    QHash<QString, Entry> m_addresses;
};

} // namespace kvo::server
