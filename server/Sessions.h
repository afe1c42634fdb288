#pragma once

// Signed-in users by login id. A login id is random; it lapses after a period without calls.
//
// Kept in a store (keepIn), the sessions outlive a restart of the server: a database file of
// their own, beside the data's, so that signing in never waits for the writes of bills. The file
// holds a hash of each login id, never the id; a sign-in is in it before it is answered, and so
// is every ending of a session (sign-out, kick, disabling, expiry). The events of signing in and
// out wait there, written with the session, until the server moves them into its event log.
// The store also remembers which release of the server last served the folder, and how it left
// the data's database when it stopped: a session ended under another release never reached the
// store, so what it kept is let go instead of taken up again.

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kvo::server {

class ServerDb;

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

// A line of the event log written with a session's start or end, waiting to be moved.
struct SessionEvent {
    qint64 id = 0; // the store's, rising
    QString companyCode;
    QString employeeName;
    QString operation;
    QString note;
    QDateTime at;
};

// Who served the folder last, as the store remembers it: the release (empty when none said so),
// and the state it left the data's database in when it stopped (empty while serving, or when
// it died).
struct ServedBy {
    QString release;
    QString leftData;
};

class Sessions {
public:
    using Clock = std::chrono::steady_clock;

    Sessions();
    ~Sessions();
    Sessions(const Sessions&) = delete;
    Sessions& operator=(const Sessions&) = delete;

    // Keeps the sessions in the database file at path (created when missing) and takes up the
    // ones kept there that have not lapsed, when keptHold says they still hold for the one who
    // served the folder last; otherwise they are dropped (their users sign in again). The store
    // then says that release serves it. durable: each change is synced before it returns.
    void keepIn(const QString& path, bool durable, const QString& release,
                const std::function<bool(const ServedBy& last)>& keptHold);
    // Notes that the release stopped cleanly, leaving the data's database in the state given.
    void markStopped(const QString& leftData);
    // At most this many sessions of one user on one kind of device: a sign-in beyond it ends his
    // oldest there. Kinds are the device names compared without case; names other than those
    // the clients send share one bound.
    void setDeviceBound(int most);

    // Registers the session under a new random login id and returns it; with an operation, the
    // event of it is kept with the session (in one write).
    QString open(Session s, const QString& operation = QString(), const QString& note = QString());
    // The session of a valid login id, its idle time restarted; nullopt when unknown or lapsed.
    std::optional<Session> touch(const QString& loginId);
    // Ends the session of a login id; with an operation, its event is kept when the session was
    // still valid. Returns the session that was valid, if any.
    std::optional<Session> close(const QString& loginId, const QString& operation = QString());
    // Ends every session of an employee (of one device when device is given, ignoring case),
    // but the one of exceptLoginId; returns how many ended.
    int closeEmployee(const QString& companyCode, const QString& employeeName,
                      const QString& device = QString(), const QString& exceptLoginId = QString());
    // Whether a login id's session is valid, without restarting its idle time.
    bool isOpen(const QString& loginId) const;
    // Stamps the last active time the client reports.
    void setLastActive(const QString& loginId, const QDateTime& when);
    std::vector<Session> list(const QString& companyCode) const;

    void setIdleLimit(std::chrono::milliseconds limit);
    // Lets a login id lapse at once, as if its idle limit had passed.
    void expire(const QString& loginId);

    // Called (outside any lock) after an event was kept, so that it is moved soon.
    void onEvent(std::function<void()> wake);
    // Called (outside any lock) after a sign-in ended other sessions of the user (the bound).
    void onEnded(std::function<void(const QString& companyCode, const QString& employeeName)> ended);
    // The events kept, oldest first, at most limit; and the store's own name, which with an
    // event's id tells it apart from the events of any other store.
    std::vector<SessionEvent> keptEvents(int limit) const;
    QString storeName() const;
    // Lets go of the events up to id (moved).
    void dropEvents(qint64 upTo);
    // Writes the idle times and last active times changed since the last time (a restart then
    // counts a session's idle time from its last call, to within the time between two saves).
    void saveStamps();

private:
    struct Entry {
        Session session;
        Clock::time_point lastSeen;
        bool stamped = true; // its stamps are in the store
        quint64 order = 0;   // of opening (taken up ones by their sign-in time)
    };
    // Under m_mutex: the keys of the sessions a sign-in of s pushes past the bound, oldest first,
    // taken out of the map.
    std::vector<QString> overBound(const Session& s);
    // Deletes sessions from the store (with an event to keep, in the same write).
    void forget(const std::vector<QString>& keys, const SessionEvent* event = nullptr);
    void keepEvent(ServerDb& db, const SessionEvent& e);
    bool lapsed(const Entry& e, Clock::time_point now) const;

    mutable std::mutex m_mutex;
    std::map<QString, Entry> m_entries; // by the hash of the login id
    std::chrono::milliseconds m_idle = std::chrono::hours(2);
    size_t m_sweepAt = 1024;
    int m_deviceBound = 0; // 0: none
    quint64 m_opened = 0;

    // The store and its one connection; sessions in memory are never locked out by its writes.
    mutable std::mutex m_storeMutex;
    std::unique_ptr<ServerDb> m_store;
    QString m_storeName;
    std::function<void()> m_wake;
    std::function<void(const QString&, const QString&)> m_ended;
};

} // namespace kvo::server
