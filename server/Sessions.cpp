#include "server/Sessions.h"

#include "server/PasswordHash.h"
#include "server/ServerDb.h"

#include <QCryptographicHash>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

Q_LOGGING_CATEGORY(lcSessions, "kvo.server.sessions")

// What the store knows a login id by: its hash. A login id is 122 random bits, so a plain hash
// gives nothing away, and one read from the file signs nobody in.
QString keyOf(const QString& loginId) {
    return QString::fromLatin1(
        QCryptographicHash::hash(loginId.toUtf8(), QCryptographicHash::Sha256).toHex());
}

qint64 wallMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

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

bool Sessions::lapsed(const Entry& e, Clock::time_point now) const {
    return now - e.lastSeen > m_idle;
}

void Sessions::keepIn(const QString& path, bool durable) {
    auto db = std::make_unique<ServerDb>(path, durable);
    ServerDb::Transaction tx(*db);
    db->execScript(QString::fromUtf8(StoreSchema));
    QString name = db->scalar(u"SELECT Value FROM StoreInfo WHERE Key = 'Name'"_s).toString();
    if (name.isEmpty()) {
        name = RandomGuid();
        db->exec(u"INSERT INTO StoreInfo (Key, Value) VALUES ('Name', ?)"_s, {name});
    }
    const qint64 wallNow = wallMs();
    const auto now = Clock::now();
    std::map<QString, Entry> kept;
    std::vector<QString> stale;
    {
        Statement st(*db, u"SELECT TokenHash, CompanyCode, EmployeeName, ClientVersion, Device, PeerAddress, "
                          "LoginTime, LastActiveTime, LastSeen FROM Session"_s);
        const std::lock_guard lock(m_mutex);
        while (st.next()) {
            const qint64 idle = std::max<qint64>(0, wallNow - st.integer(8));
            if (std::chrono::milliseconds(idle) > m_idle) {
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
            e.lastSeen = now - std::chrono::milliseconds(idle);
            kept.emplace(st.text(0), std::move(e));
        }
    }
    for (const QString& key : stale)
        db->exec(u"DELETE FROM Session WHERE TokenHash = ?"_s, {key});
    tx.commit();
    const std::scoped_lock lock(m_mutex, m_storeMutex);
    kept.merge(m_entries);
    m_entries = std::move(kept);
    m_store = std::move(db);
    m_storeName = name;
}

void Sessions::keepEvent(ServerDb& db, const SessionEvent& e) {
    db.exec(u"INSERT INTO SessionEvent (CompanyCode, EmployeeName, Operation, Note, AppendTime) "
            "VALUES (?, ?, ?, ?, ?)"_s,
            {e.companyCode, e.employeeName, e.operation, e.note, e.at});
}

QString Sessions::open(Session s, const QString& operation, const QString& note) {
    std::vector<QString> swept;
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
            m_sweepAt = std::max<size_t>(1024, m_entries.size() * 2);
        }
        do {
            id = RandomGuid();
            key = keyOf(id);
        } while (m_entries.count(key));
    }
    s.loginId = id;
    // On disk before the id is handed out: a restart after the answer still knows it.
    {
        const std::lock_guard store(m_storeMutex);
        if (m_store) {
            ServerDb::Transaction tx(*m_store);
            for (const QString& gone : swept)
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
    }
    {
        std::lock_guard lock(m_mutex);
        m_entries[key] = Entry{std::move(s), Clock::now(), true};
    }
    if (!operation.isEmpty() && m_wake) m_wake();
    return id;
}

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

int Sessions::closeEmployee(const QString& companyCode, const QString& employeeName, const QString& device) {
    std::vector<QString> keys;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            const Session& s = it->second.session;
            if (s.companyCode.compare(companyCode, Qt::CaseInsensitive) == 0 &&
                s.employeeName.compare(employeeName, Qt::CaseInsensitive) == 0 &&
                (device.isEmpty() || s.device.compare(device, Qt::CaseInsensitive) == 0)) {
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

void Sessions::setIdleLimit(std::chrono::milliseconds limit) {
    std::lock_guard lock(m_mutex);
    m_idle = limit;
}

void Sessions::expire(const QString& loginId) {
    const QString key = keyOf(loginId);
    {
        std::lock_guard lock(m_mutex);
        if (!m_entries.erase(key)) return;
    }
    forget({key});
}

void Sessions::onEvent(std::function<void()> wake) {
    m_wake = std::move(wake);
}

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
            e.stamped = true;
            const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - e.lastSeen);
            stamps.push_back({key, wallNow - idle.count(), e.session.lastActiveTime});
        }
    }
    if (stamps.empty()) return;
    try {
        const std::lock_guard store(m_storeMutex);
        if (!m_store) return;
        ServerDb::Transaction tx(*m_store);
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
