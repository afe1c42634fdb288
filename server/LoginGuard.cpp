/*
 * Keeps failure counts in two in-memory maps, one by account and one by address, behind a single
 * mutex. failed() adds to both, succeeded() drops the account's entry, and refusal() only reads,
 * so it has to be asked before the password is checked.
 */
#include "server/LoginGuard.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

// More entries than this are pruned of those whose window and lock-out have passed.
constexpr qsizetype PruneAbove = 10000;

qint64 minutesLeft(LoginGuard::Clock::time_point until, LoginGuard::Clock::time_point now) {
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(until - now).count();
    // Rounds up: 61 seconds read as 2 minutes. Under a second truncates to 0, which the floor
    // lifts to 1.
    return std::max<qint64>(1, (left + 59) / 60);
}

} // namespace

QString LoginGuard::accountKey(const QString& companyCode, const QString& userName) {
    return companyCode.trimmed().toCaseFolded() + u'\n' + userName.trimmed().toCaseFolded();
}

QString LoginGuard::refusal(const QString& companyCode, const QString& userName, const QString& address) {
    const auto now = Clock::now();
    std::lock_guard lock(m_mutex);
    Clock::time_point until{};
    for (auto* map : {&m_accounts, &m_addresses}) {
        const auto it = map->find(map == &m_accounts ? accountKey(companyCode, userName) : address);
        if (it != map->end() && it->lockedUntil > now) until = std::max(until, it->lockedUntil);
    }
    if (until <= now) return {};
    return QString::fromUtf16(m_limits.refusalText).arg(minutesLeft(until, now));
}

void LoginGuard::count(QHash<QString, Entry>& map, const QString& key, int bound, Clock::time_point now) {
    // A bound of zero or less switches this count off.
    if (bound <= 0) return;
    Entry& e = map[key];
    // The first failure opens the window and later ones don't move it.
    if (e.failures == 0 || now - e.windowStart > m_limits.window) {
        e.failures = 0;
        e.windowStart = now;
    }
    if (++e.failures >= bound) {
        e.lockedUntil = now + m_limits.lockout;
        // With a bound of 5 the fifth failure locks; the next one counts as 1 in a new window.
        e.failures = 0;
    }
}

void LoginGuard::failed(const QString& companyCode, const QString& userName, const QString& address) {
    const auto now = Clock::now();
    std::lock_guard lock(m_mutex);
    prune(now);
    count(m_accounts, accountKey(companyCode, userName), m_limits.maxFailuresPerAccount, now);
    count(m_addresses, address, m_limits.maxFailuresPerAddress, now);
}

void LoginGuard::succeeded(const QString& companyCode, const QString& userName) {
    std::lock_guard lock(m_mutex);
    // The address keeps its count: a valid account of one's own must not wash away guesses.
    const auto it = m_accounts.find(accountKey(companyCode, userName));
    // A success doesn't lift a lock-out still running.
    if (it != m_accounts.end() && it->lockedUntil <= Clock::now()) m_accounts.erase(it);
}

void LoginGuard::prune(Clock::time_point now) {
    for (auto* map : {&m_accounts, &m_addresses}) {
        if (map->size() <= PruneAbove) continue;
        map->removeIf([&](const auto& item) {
            const Entry& e = item.value();
            // Both must have passed, or pruning would forget failures that still count.
            return e.lockedUntil <= now && now - e.windowStart > m_limits.window;
        });
    }
}

} // namespace kvo::server
