/*
 * Keeps the signed-in sessions in a map in memory and, once keepIn has run, mirrors them in a
 * small SQLite store so that a restart can take them up again. Lookups are answered from the map;
 * open, the closing methods and saveStamps change the map first and then the store. m_mutex guards
 * the map and m_storeMutex the database, and just keepIn holds both at once, so a slow disk write
 * never holds up a lookup. Sign-in and sign-out events queue in the same store until keptEvents
 * has read them and dropEvents removes them.
 */
#include "server/Sessions.h"

#include "server/PasswordHash.h"
#include "server/ServerDb.h"

#include <QCryptographicHash>
#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

Q_LOGGING_CATEGORY(lcSessions, "kvo.server.sessions")

// What the store knows a login id by: its hash. A login id is 122 random bits, so a plain hash
// gives nothing away, and one read from the file signs nobody in.
QString keyOf(const QString& loginId) {
    // The result is 64 lowercase hex digits, used both as the map's key and as TokenHash. It is
    // never empty, even for an empty login id.
    return QString::fromLatin1(
        QCryptographicHash::hash(loginId.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The kinds of device the clients sign in from; any other name is one kind more.
QString deviceKind(const QString& device) {
    // " windows " gives WINDOWS, while "Android", "iPad" and an empty name all give the null
    // string and so share one allowance in overBound.
    const QString name = device.trimmed().toUpper();
    return name == u"WINDOWS"_s || name == u"BROWSER"_s ? name : QString();
}

// Wall-clock time is for the store: a steady clock's reading means nothing after a restart. Idle
// times in memory are measured with Clock, which no change of the system time moves.
qint64 wallMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Run at each start, so every statement has to be harmless on a store that already exists. IF NOT
// EXISTS leaves an existing table as it is: a column added here would not appear in older stores.
// LastSeen is in wall-clock milliseconds. AUTOINCREMENT never hands out an Id twice, so a late
// dropEvents cannot hit an event newer than the one it names.
const char* StoreSchema = R"SQL(
CREATE TABLE IF NOT EXISTS Session (
  TokenHash TEXT PRIMARY KEY,
  CompanyCode TEXT NOT NULL,
  EmployeeName TEXT NOT NULL,
  ClientVersion TEXT,
  Device TEXT,
  PeerAddress TEXT,
  LoginTime DATETIME,
  LastActiveTime DATETIME,
  LastSeen INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS SessionEvent (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  CompanyCode TEXT NOT NULL,
  EmployeeName TEXT NOT NULL,
  Operation TEXT NOT NULL,
  Note TEXT,
  AppendTime DATETIME);
CREATE TABLE IF NOT EXISTS StoreInfo (Key TEXT PRIMARY KEY, Value TEXT);
)SQL";

} // namespace

Sessions::Sessions() = default;
Sessions::~Sessions() = default;

// A session idle for exactly the limit is still open; it lapses once the limit is passed. The
// caller holds m_mutex where the entry is shared.
bool Sessions::lapsed(const Entry& e, Clock::time_point now) const {
    return now - e.lastSeen > m_idle;
}

// Takes up the store in two stages. All reading and changing of the file happens in one
// transaction on a local connection, so a failure there leaves both the file and the sessions in
// memory as they were. After the commit, the kept sessions and the connection are put in place
// under both locks. The idle limit in force now decides who is kept, so setIdleLimit belongs
// before this call.
void Sessions::keepIn(const QString& path, bool durable, const QString& release,
                      const std::function<bool(const ServedBy& last)>& keptHold) {
    auto db = std::make_unique<ServerDb>(path, durable);
    ServerDb::Transaction tx(*db);
    db->execScript(QString::fromUtf8(StoreSchema));
    const auto info = [&db](const char* key) {
        return db->scalar(u"SELECT Value FROM StoreInfo WHERE Key = ?"_s, {QString::fromLatin1(key)})
            .toString();
    };
    const auto setInfo = [&db](const char* key, const QString& value) {
        db->exec(u"INSERT OR REPLACE INTO StoreInfo (Key, Value) VALUES (?, ?)"_s,
                 {QString::fromLatin1(key), value});
    };
    // The name is made once and stays with the file, so a store can be told from a new one put in
    // its place.
    QString name = info("Name");
    if (name.isEmpty()) {
        name = RandomGuid();
        setInfo("Name", name);
    }
    // Read before both values are overwritten below: they describe the previous run.
    const ServedBy last{info("Release"), info("LeftData")};
    const qint64 wallNow = wallMs();
    const auto now = Clock::now();
    std::vector<std::pair<QString, Entry>> kept;
    std::vector<QString> stale;
    if (!keptHold(last)) {
        // Whatever ended meanwhile never reached the store: nobody is taken up again.
        const qint64 dropped = db->scalar(u"SELECT COUNT(*) FROM Session"_s).toLongLong();
        db->exec(u"DELETE FROM Session"_s);
        if (dropped)
            qCInfo(lcSessions).noquote()
                << dropped << "kept sessions dropped: the folder was served by"
                << (last.release.isEmpty() ? u"another release"_s : last.release) << "since";
    } else {
        Statement st(*db, u"SELECT TokenHash, CompanyCode, EmployeeName, ClientVersion, Device, PeerAddress, "
                          "LoginTime, LastActiveTime, LastSeen FROM Session ORDER BY LoginTime"_s);
        while (st.next()) {
            // The time the server was down counts as idle time. A wall clock set back since the
            // last stamp would give a negative value, which is taken as 0.
            const qint64 idle = std::max<qint64>(0, wallNow - st.integer(8));
            if (std::chrono::milliseconds(idle) > m_idle) {
                // Collected here and deleted after the loop, so that the table does not change
                // under the running SELECT.
                stale.push_back(st.text(0));
                continue;
            }
            Entry e;
            e.session.companyCode = st.text(1);
            e.session.employeeName = st.text(2);
            e.session.clientVersion = st.text(3);
            e.session.device = st.text(4);
            e.session.peerAddress = st.text(5);
            e.session.loginTime = dbParseDateTime(st.text(6));
            e.session.lastActiveTime = dbParseDateTime(st.text(7));
            // Turns the stored wall-clock time back into a steady one: a session last seen 90 000
            // ms ago gets now minus 90 seconds, and its idle time runs on from there.
            e.lastSeen = now - std::chrono::milliseconds(idle);
            kept.emplace_back(st.text(0), std::move(e));
        }
    }
    for (const QString& key : stale)
        db->exec(u"DELETE FROM Session WHERE TokenHash = ?"_s, {key});
    setInfo("Release", release);
    // Cleared at each start and filled by markStopped, so a run that ended without that call
    // leaves it empty for the next one to see.
    setInfo("LeftData", QString());
    tx.commit();
    // Both locks together: a sign-in running meanwhile finds either the old map without a store or
    // the merged map with it. scoped_lock takes the two without risk of deadlock.
    const std::scoped_lock lock(m_mutex, m_storeMutex);
    std::map<QString, Entry> taken;
    for (auto& [key, e] : kept) {
        // The rows came sorted by LoginTime, so the oldest sign-in gets the lowest number and is
        // the first that overBound ends.
        e.order = ++m_opened;
        taken.emplace(key, std::move(e));
    }
    // Signed in before the store was taken up: newer than any kept.
    for (auto& [key, e] : m_entries)
        e.order = ++m_opened;
    taken.merge(m_entries);
    m_entries = std::move(taken);
    m_store = std::move(db);
    m_storeName = name;
}

void Sessions::markStopped(const QString& leftData) {
    const std::lock_guard store(m_storeMutex);
    if (m_store)
        m_store->exec(u"INSERT OR REPLACE INTO StoreInfo (Key, Value) VALUES ('LeftData', ?)"_s, {leftData});
}

void Sessions::setDeviceBound(int most) {
    std::lock_guard lock(m_mutex);
    m_deviceBound = most;
}

// Makes room for one more session of this user on this kind of device, and returns the keys of the
// entries it removed so that the caller can delete their rows. The caller holds m_mutex. A bound
// of 0 or less means no limit.
std::vector<QString> Sessions::overBound(const Session& s) {
    if (m_deviceBound <= 0) return {};
    const QString kind = deviceKind(s.device);
    const auto now = Clock::now();
    std::vector<std::map<QString, Entry>::iterator> mine;
    std::vector<QString> out;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const Session& o = it->second.session;
        if (o.companyCode.compare(s.companyCode, Qt::CaseInsensitive) != 0 ||
            o.employeeName.compare(s.employeeName, Qt::CaseInsensitive) != 0 ||
            deviceKind(o.device) != kind) {
            ++it;
        } else if (lapsed(it->second, now)) {
            out.push_back(it->first); // ended already; it goes with them
            it = m_entries.erase(it);
        } else {
            mine.push_back(it++);
        }
    }
    // Room for the one signing in.
    const size_t keep = size_t(m_deviceBound - 1);
    // With a bound of 2, keep is 1: of three open sessions with orders 4, 7 and 9, the first two
    // go, and 9 stays beside the new one. The stored iterators remain valid because erasing from a
    // map leaves the others alone.
    if (mine.size() > keep) {
        std::sort(mine.begin(), mine.end(),
                  [](const auto& a, const auto& b) { return a->second.order < b->second.order; });
        for (size_t i = 0; i < mine.size() - keep; ++i) {
            out.push_back(mine[i]->first);
            m_entries.erase(mine[i]);
        }
    }
    return out;
}

// Id is left to SQLite, whatever the event carries. The caller holds m_storeMutex and an open
// transaction, so the event is stored together with the session change it tells of, or not at all.
void Sessions::keepEvent(ServerDb& db, const SessionEvent& e) {
    db.exec(u"INSERT INTO SessionEvent (CompanyCode, EmployeeName, Operation, Note, AppendTime) "
            "VALUES (?, ?, ?, ?, ?)"_s,
            {e.companyCode, e.employeeName, e.operation, e.note, e.at});
}

// Signs a session in: sweeps, ends what is over the bound and enters the new one under m_mutex,
// then writes all of it in one store transaction. If that write fails the exception goes on to the
// caller and no id is given out. An empty operation records no event.
QString Sessions::open(Session s, const QString& operation, const QString& note) {
    std::vector<QString> swept;
    std::vector<QString> ended;
    QString id, key;
    {
        std::lock_guard lock(m_mutex);
        // Lapsed sessions of users who never came back go now and then, so many sign-ins never
        // pile up.
        if (m_entries.size() >= m_sweepAt) {
            const auto now = Clock::now();
            for (auto it = m_entries.begin(); it != m_entries.end();) {
                if (lapsed(it->second, now)) {
                    swept.push_back(it->first);
                    it = m_entries.erase(it);
                } else {
                    ++it;
                }
            }
            // The next sweep waits until the map has doubled, so its cost spreads over many
            // sign-ins: with 700 entries left it comes at 1400, with 100 left at 1024.
            m_sweepAt = std::max<size_t>(1024, m_entries.size() * 2);
        }
        ended = overBound(s);
        do {
            id = RandomGuid();
            key = keyOf(id);
        } while (m_entries.count(key));
        s.loginId = id;
        // In the map at once, so that sign-ins at the same time count each other.
        m_entries[key] = Entry{s, Clock::now(), true, ++m_opened};
    }
    // On disk before the id is handed out: a restart after the answer still knows it.
    try {
        const std::lock_guard store(m_storeMutex);
        if (m_store) {
            ServerDb::Transaction tx(*m_store);
            for (const auto* keys : {&swept, &ended})
                for (const QString& gone : *keys)
                    m_store->exec(u"DELETE FROM Session WHERE TokenHash = ?"_s, {gone});
            m_store->exec(
                u"INSERT INTO Session (TokenHash, CompanyCode, EmployeeName, ClientVersion, Device, "
                "PeerAddress, LoginTime, LastActiveTime, LastSeen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                {key, s.companyCode, s.employeeName, s.clientVersion, s.device, s.peerAddress, s.loginTime,
                 s.lastActiveTime, wallMs()});
            if (!operation.isEmpty())
                keepEvent(*m_store, {0, s.companyCode, s.employeeName, operation, note, s.loginTime});
            tx.commit();
        }
    } catch (...) {
        // Not signed in; those it pushed out stay ended (the store lets them go at the next start
        // at the latest, as their idle time passes).
        std::lock_guard lock(m_mutex);
        // The store's lock was released as the exception left the try block, so the two mutexes
        // are not held together here either.
        m_entries.erase(key);
        throw;
    }
    // Both callbacks run with no lock held, so they may call back into this class.
    if (!operation.isEmpty() && m_wake) m_wake();
    if (!ended.empty() && m_ended) m_ended(s.companyCode, s.employeeName);
    return id;
}

// Looks a session up and restarts its idle time. The store is not written here: clearing stamped
// leaves that to saveStamps, which spares a disk write per call.
std::optional<Session> Sessions::touch(const QString& loginId) {
    const QString key = keyOf(loginId);
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(key);
        if (it == m_entries.end()) return std::nullopt;
        const auto now = Clock::now();
        if (!lapsed(it->second, now)) {
            it->second.lastSeen = now;
            it->second.stamped = false;
            Session s = it->second.session;
            // An entry taken up from the store knows just the hash, so the id is filled in from
            // the caller's.
            s.loginId = loginId;
            return s;
        }
        m_entries.erase(it);
    }
    try {
        forget({key});
    } catch (const std::exception& e) {
        // Lapsed by its stamp in the store as well; the next start lets it go.
        qCWarning(lcSessions) << "a lapsed session stays in the store:" << e.what();
    }
    return std::nullopt;
}

// Returns the session if it was still valid. One that had lapsed is removed too, but gives nullopt
// and no event, as nobody was signed in any more. The entry is gone from memory even when the
// store write then throws.
std::optional<Session> Sessions::close(const QString& loginId, const QString& operation) {
    const QString key = keyOf(loginId);
    std::optional<Session> valid;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(key);
        if (it == m_entries.end()) return std::nullopt;
        if (!lapsed(it->second, Clock::now())) {
            valid = it->second.session;
            valid->loginId = loginId;
        }
        m_entries.erase(it);
    }
    const bool event = valid && !operation.isEmpty();
    SessionEvent e;
    if (event)
        e = {0, valid->companyCode, valid->employeeName, operation, QString(), QDateTime::currentDateTime()};
    forget({key}, event ? &e : nullptr);
    if (event && m_wake) m_wake();
    return valid;
}

// An empty device means all devices. Otherwise the name itself is compared, not its kind as in
// overBound, so "Android" leaves other unlisted devices signed in. The count returned includes
// sessions that had lapsed but were not yet swept.
int Sessions::closeEmployee(const QString& companyCode, const QString& employeeName, const QString& device,
                            const QString& exceptLoginId) {
    std::vector<QString> keys;
    // An empty string matches no key, so without an exception nobody is spared.
    const QString spared = exceptLoginId.isEmpty() ? QString() : keyOf(exceptLoginId);
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            const Session& s = it->second.session;
            if (s.companyCode.compare(companyCode, Qt::CaseInsensitive) == 0 &&
                s.employeeName.compare(employeeName, Qt::CaseInsensitive) == 0 &&
                (device.isEmpty() || s.device.compare(device, Qt::CaseInsensitive) == 0) &&
                it->first != spared) {
                keys.push_back(it->first);
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    forget(keys);
    return int(keys.size());
}

// Deletes the rows and records the event in one transaction; without a store it does nothing. It
// takes m_storeMutex, so callers let go of m_mutex first.
void Sessions::forget(const std::vector<QString>& keys, const SessionEvent* event) {
    if (keys.empty() && !event) return;
    const std::lock_guard store(m_storeMutex);
    if (!m_store) return;
    ServerDb::Transaction tx(*m_store);
    for (const QString& key : keys)
        m_store->exec(u"DELETE FROM Session WHERE TokenHash = ?"_s, {key});
    if (event) keepEvent(*m_store, *event);
    tx.commit();
}

bool Sessions::isOpen(const QString& loginId) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(keyOf(loginId));
    return it != m_entries.end() && !lapsed(it->second, Clock::now());
}

// Does not touch lastSeen, so it never prolongs a session; it just marks the entry for the next
// saveStamps.
void Sessions::setLastActive(const QString& loginId, const QDateTime& when) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(keyOf(loginId));
    if (it == m_entries.end()) return;
    it->second.session.lastActiveTime = when;
    it->second.stamped = false;
}

std::vector<Session> Sessions::list(const QString& companyCode) const {
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    std::vector<Session> out;
    // A session lapsed but not yet swept is nobody online.
    for (const auto& [key, e] : m_entries)
        if (!lapsed(e, now) && e.session.companyCode.compare(companyCode, Qt::CaseInsensitive) == 0)
            out.push_back(e.session);
    return out;
}

// Takes effect at once for open sessions too, since lapsing is worked out whenever it is asked.
void Sessions::setIdleLimit(std::chrono::milliseconds limit) {
    std::lock_guard lock(m_mutex);
    m_idle = limit;
}

// Ends a session whatever its idle time, with no event and no callback.
void Sessions::expire(const QString& loginId) {
    const QString key = keyOf(loginId);
    {
        std::lock_guard lock(m_mutex);
        if (!m_entries.erase(key)) return;
    }
    forget({key});
}

// Set without a lock and read without one, as is onEnded's, so both belong before other threads
// start signing in.
void Sessions::onEvent(std::function<void()> wake) {
    m_wake = std::move(wake);
}

void Sessions::onEnded(std::function<void(const QString&, const QString&)> ended) {
    m_ended = std::move(ended);
}

// Gives the oldest events first and leaves them in the store. After handling them the caller
// passes the last Id to dropEvents; events added in between have higher Ids and stay.
std::vector<SessionEvent> Sessions::keptEvents(int limit) const {
    std::vector<SessionEvent> out;
    const std::lock_guard store(m_storeMutex);
    if (!m_store) return out;
    Statement st(*m_store,
                 u"SELECT Id, CompanyCode, EmployeeName, Operation, Note, AppendTime FROM SessionEvent "
                 "ORDER BY Id LIMIT ?"_s);
    st.bind(limit);
    while (st.next())
        out.push_back(
            {st.integer(0), st.text(1), st.text(2), st.text(3), st.text(4), dbParseDateTime(st.text(5))});
    return out;
}

QString Sessions::storeName() const {
    const std::lock_guard store(m_storeMutex);
    return m_storeName;
}

void Sessions::dropEvents(qint64 upTo) {
    const std::lock_guard store(m_storeMutex);
    if (m_store) m_store->exec(u"DELETE FROM SessionEvent WHERE Id <= ?"_s, {upTo});
}

// Writes the changed last-seen times in one batch. Only what happened since the last successful
// call is lost if the process dies.
void Sessions::saveStamps() {
    struct Stamp {
        QString key;
        qint64 seen;
        QDateTime lastActive;
    };
    std::vector<Stamp> stamps;
    {
        std::lock_guard lock(m_mutex);
        const qint64 wallNow = wallMs();
        const auto now = Clock::now();
        for (auto& [key, e] : m_entries) {
            if (e.stamped) continue;
            // Marked before the write and under the lock: a touch during the write clears the mark
            // again, and the newer time goes out with the next batch.
            e.stamped = true;
            const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - e.lastSeen);
            // Steady time becomes wall time by way of the idle span: at wall time 1 000 000 with
            // 90 000 ms idle, 910 000 is stored, which keepIn turns back.
            stamps.push_back({key, wallNow - idle.count(), e.session.lastActiveTime});
        }
    }
    if (stamps.empty()) return;
    try {
        const std::lock_guard store(m_storeMutex);
        if (!m_store) return;
        ServerDb::Transaction tx(*m_store);
        // An UPDATE, so a session closed since the stamps were gathered matches no row and is not
        // brought back.
        for (const Stamp& s : stamps)
            m_store->exec(u"UPDATE Session SET LastSeen = ?, LastActiveTime = ? WHERE TokenHash = ?"_s,
                          {s.seen, s.lastActive, s.key});
        tx.commit();
    } catch (...) {
        // Written next time.
        std::lock_guard lock(m_mutex);
        for (const Stamp& s : stamps)
            if (auto it = m_entries.find(s.key); it != m_entries.end()) it->second.stamped = false;
        throw;
    }
}

} // namespace kvo::server
