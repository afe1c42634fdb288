#include "server/KvoServer.h"

#include "platform/base/Errors.h"
#include "platform/soap/SoapErrors.h"
#include "server/AccountData.h"
#include "server/Attendance.h"
#include "server/BillSchema.h"
#include "server/BriefViews.h"
#include "server/ClientDeclarations.h"
#include "server/CommissionPlans.h"
#include "server/CompanyData.h"
#include "server/DemoCompany.h"
#include "server/DemoHistory.h"
#include "server/DemoMembers.h"
#include "server/DemoProducts.h"
#include "server/MessageMethods.h"
#include "server/OnlineShop.h"
#include "server/PrintStyles.h"
#include "server/PushHub.h"
#include "server/ReportViews.h"
#include "server/ServerMemory.h"
#include "server/ServiceMethods.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QSaveFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

Q_LOGGING_CATEGORY(lcServer, "kvo.server")

// This release, as the sessions' store names who served the folder: the program's version and
// the schema it keeps.
QString releaseName() {
    return u"kvo-server %1 schema %2"_s.arg(QStringLiteral(KVO_VERSION_TEXT))
        .arg(demo_company::SchemaVersion());
}

// The database's files as the disk has them (the file and its log: identity, size, times): any
// server writing to it, or opening it and closing it cleanly, changes this.
QString dataFilesState(const QString& dbPath) {
    QStringList parts;
    for (const QString& path : {dbPath, dbPath + u"-wal"_s}) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
            parts << u"-"_s;
            continue;
        }
        parts << u"%1:%2:%3.%4:%5.%6"_s.arg(st.st_ino)
                     .arg(st.st_size)
                     .arg(st.st_mtim.tv_sec)
                     .arg(st.st_mtim.tv_nsec)
                     .arg(st.st_ctim.tv_sec)
                     .arg(st.st_ctim.tv_nsec);
    }
    return parts.join(u' ');
}

QByteArray dispatchFault(const QString& text) {
    return soap::writeFault(u"SOAP-ENV:Server", text);
}

// A port that nothing listens on right now (0 when the probe fails).
int probeFreePort(const QString& host, int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, host.toLatin1().constData(), &a.sin_addr);
    int result = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        result = ntohs(a.sin_port);
    }
    ::close(s);
    return result;
}

int pushPortOf(int port) {
    return port / 10 * 10 + 9;
}

bool isLoopback(const std::string& addr) {
    return addr == "::1" || addr.rfind("127.", 0) == 0 || addr.rfind("::ffff:127.", 0) == 0;
}

bool sameSecret(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size() || a.isEmpty()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The admin token kept in the data folder, readable by its owner only.
QString loadOrCreateToken(const QString& dataDir) {
    const QString path = QDir(dataDir).filePath(u"admin-token"_s);
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QString token = QString::fromLatin1(f.readAll().trimmed());
        if (!token.isEmpty()) return token;
    }
    const QString token = QString::fromLatin1(RandomBytes(24).toHex());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) throw EKvoError(u"无法写入管理口令文件："_s + path);
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(token.toLatin1() + '\n');
    if (!out.commit()) throw EKvoError(u"无法写入管理口令文件："_s + path);
    return token;
}

QByteArray sha256Line(const QByteArray& content, const QString& fileName) {
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + "  " + fileName.toUtf8() +
           '\n';
}

// A published file by its plain name, only when it really lies in the folder (no "..", no
// separators, no link leading out). Empty when there is no such file.
QString publishedFile(const QString& dir, const QString& name) {
    if (dir.isEmpty() || name.isEmpty() || name.startsWith(u'.') || name.contains(u'/') ||
        name.contains(u'\\') || name.contains(u':') || name.contains(QChar(0)))
        return {};
    const QString root = QFileInfo(dir).canonicalFilePath();
    const QFileInfo fi(QDir(dir).filePath(name));
    if (root.isEmpty() || !fi.exists() || !fi.isFile()) return {};
    const QString real = fi.canonicalFilePath();
    if (!real.startsWith(root + u'/')) return {};
    return real;
}

// What the seeding reads of the options: servers that agree on it start from the same database.
QString seedingKey(const ServerOptions& o) {
    QStringList parts{QString::number(o.passwordIterations), QString::number(o.demoHistoryDays),
                      QDate::currentDate().toString(Qt::ISODate)};
    for (auto it = o.seedPasswords.cbegin(); it != o.seedPasswords.cend(); ++it)
        parts << it.key() << it.value();
    return parts.join(QChar(0));
}

struct SeededCopy {
    QTemporaryDir dir;
    QString path;
    QMap<QString, QString> generated;
};

QMutex seededCopiesMutex;

// Left to the end of the process on purpose: servers may start while statics are destroyed.
QHash<QString, SeededCopy*>& seededCopies() {
    static auto* copies = new QHash<QString, SeededCopy*>;
    return *copies;
}

SeededCopy* seededCopy(const QString& key) {
    QMutexLocker lock(&seededCopiesMutex);
    return seededCopies().value(key);
}

void keepSeededCopy(ServerDb& db, const QString& key, const QMap<QString, QString>& generated) {
    QMutexLocker lock(&seededCopiesMutex);
    if (seededCopies().contains(key)) return;
    auto copy = std::make_unique<SeededCopy>();
    if (!copy->dir.isValid()) return;
    copy->path = copy->dir.filePath(u"seeded.sqlite"_s);
    copy->generated = generated;
    try {
        db.exec(u"VACUUM INTO ?"_s, {copy->path});
    } catch (const std::exception&) {
        return; // the next server seeds its own
    }
    seededCopies().insert(key, copy.release());
}

} // namespace

KvoServer::KvoServer(ServerOptions options)
    : m_options(std::move(options)), m_rowCounts(std::make_unique<RowCounts>(m_options.limits.stores.rows)),
      m_loginGuard(m_options.limits.logins), m_registrationGuard(m_options.limits.registrations),
      m_http(std::make_unique<HttpHost>(m_options.limits.http)) {
    TuneAllocator();
    QString dir = m_options.dataDir;
    if (dir.isEmpty()) {
        m_tempDir = std::make_unique<QTemporaryDir>();
        if (!m_tempDir->isValid()) throw EKvoError(u"无法创建临时数据目录"_s);
        dir = m_tempDir->path();
    }
    // The data folder holds the database, the admin token and passwords: its owner's alone.
    if (!QDir().mkpath(dir)) throw EKvoError(u"无法创建数据目录："_s + dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString dbPath = QDir(dir).filePath(u"kvo-server.sqlite"_s);
    m_dbPath = dbPath;
    const bool durable = !m_tempDir;
    // How the database was left, before this start writes to it: the kept sessions hold only
    // when this release served the folder last and nobody has since.
    const QString dataLeft = dataFilesState(dbPath);
    const bool logLeft = QFileInfo::exists(dbPath + u"-wal"_s);
    // A temporary server seeded as one before it in this process starts from a copy of that one's
    // fresh database: seeding is most of a start, and the tests start hundreds.
    SeededCopy* copy = m_tempDir ? seededCopy(seedingKey(m_options)) : nullptr;
    const bool copied = copy && QFile::copy(copy->path, dbPath);
    if (copied) QFile::setPermissions(dbPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_db = std::make_unique<ServerDb>(dbPath, durable);
    setupConnection(*m_db);
    m_generated = copied ? copy->generated : demo_company::ensure(*m_db, m_options);
    bill_schema::DeclareViewTypes();
    report_views::DeclareViewTypes();
    brief_views::DeclareViewTypes();
    if (!copied) {
        demo_history::EnsureSeeded(*m_db, demo_company::CompanyCode, m_options.demoHistoryDays);
        report_views::RefreshStatistics(*m_db);
        demo_members::SeedSalesBonuses(*m_db, demo_company::CompanyCode);
        if (m_tempDir) keepSeededCopy(*m_db, seedingKey(m_options), m_generated);
    }
    CheckTableBounds(*m_db);
    m_pool = std::make_unique<DbPool>(dbPath, durable, [this](ServerDb& db) { setupConnection(db); });
    // Sessions outlive a restart; the sign-ins and sign-outs the last run kept go into the event
    // log now.
    const QString release = releaseName();
    m_sessions.keepIn(QDir(dir).filePath(u"kvo-sessions.sqlite"_s), durable, release,
                      [&](const ServedBy& last) {
                          if (last.release != release) return false;
                          // Stopped cleanly: the database as it left it. Died: its log still
                          // there, which a server closing the database since would have removed.
                          return last.leftData.isEmpty() ? logLeft : last.leftData == dataLeft;
                      });
    m_sessions.setDeviceBound(m_options.limits.sessionsPerDevice);
    m_sessions.onEnded(
        [this](const QString& company, const QString& employee) { closeEndedChannels(company, employee); });
    m_sessions.onEvent([this] {
        {
            const std::lock_guard lock(m_keeperMutex);
            m_eventsKept = true;
        }
        m_keeperWake.notify_one();
    });
    moveSessionEvents(*m_db);
    m_services = {Service{soap::SystemWebService, {}}, Service{soap::ErpWebService, {}},
                  Service{soap::CrmWebService, {}}};
    RegisterSystemMethods(*this);
    RegisterErpMethods(*this);
    RegisterProductMethods(*this);
    RegisterAccountMethods(*this);
    RegisterSmsMethods(*this);
    RegisterMasterDataMethods(*this);
    RegisterMemberSettingsMethods(*this);
    RegisterBillMethods(*this);
    RegisterMemberMethods(*this);
    RegisterReportMethods(*this);
    RegisterBriefMethods(*this);
    RegisterCommissionMethods(*this);
    RegisterAttendanceMethods(*this);
    RegisterOnlineShopMethods(*this);
    RegisterSettingsListMethods(*this);
    RegisterCrmMethods(*this);
    RegisterPrintStyleMethods(*this);
    RegisterMessageMethods(*this);
    bindGuards();
    // A request may hold as many parameters as the method that takes most, no more.
    int most = 1;
    for (const Service& s : m_services)
        for (const auto& [key, m] : s.methods)
            if (m.params) most = std::max(most, int(m.params->in.size()));
    m_requestBounds.maxParams = most;
    m_adminToken = m_options.adminToken;
    if (m_adminToken.isEmpty())
        m_adminToken = m_options.dataDir.isEmpty() ? QString::fromLatin1(RandomBytes(24).toHex())
                                                   : loadOrCreateToken(m_options.dataDir);
}

void KvoServer::setupConnection(ServerDb& db) const {
    sqlite3_limit(db.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, m_options.limits.maxSqlParameters);
    // Pages are read into each connection's own cache, never through a mapping of the file: a
    // connection that finds the file changed by another (any write by another call) drops its
    // mapping and maps it again, and with writers on several connections every call paid for
    // faulting its pages in afresh while the others waited on the process's address space. A
    // sort of some thousand rows (a month's members by mobile) stays in memory up to 16 MB
    // instead of going to a file.
    db.execScript(u"PRAGMA mmap_size = 0; PRAGMA cache_size = -16384"_s);
    // Rows a commit adds outside a call's counted write are in no count kept.
    db.trackAddedRows([counts = m_rowCounts.get()](const ServerDb::AddedRows& added, bool counted) {
        if (!counted) counts->forget(added);
    });
}

const QString& KvoServer::decoyPasswordHash() {
    std::call_once(m_decoyOnce,
                   [this] { m_decoyHash = HashPassword(RandomPassword(), m_options.passwordIterations); });
    return m_decoyHash;
}

QString KvoServer::downloadDir() const {
    if (!m_options.downloadDir.isEmpty()) return m_options.downloadDir;
    if (m_options.dataDir.isEmpty()) return {};
    return QDir(m_options.dataDir).filePath(u"download"_s);
}

void KvoServer::setSetting(const QString& key, const QString& value) {
    std::lock_guard lock(m_writeMutex);
    SetServerSetting(*m_db, key, value);
}

void KvoServer::publishDownload(const QString& fileName, const QByteArray& content) {
    const QString dir = downloadDir();
    if (dir.isEmpty()) throw EKvoError(u"没有设置下载目录"_s);
    QDir().mkpath(dir);
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QSaveFile f(QDir(dir).filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            throw EKvoError(u"无法写入文件："_s + name);
    };
    write(fileName, content);
    write(fileName + u".sha256"_s, sha256Line(content, fileName));
}

int KvoServer::pushMessage(const QString& companyCode, const QString& userName, const QString& text,
                           const QString& sender) {
    const QString from = sender.trimmed().isEmpty() ? u"系统通知"_s : sender.trimmed();
    QString owner;
    QString company;
    qint64 id = 0;
    {
        std::lock_guard lock(m_writeMutex);
        company =
            m_db->scalar(u"SELECT CompanyCode FROM Company WHERE CompanyCode = ?"_s, {companyCode.trimmed()})
                .toString();
        const auto e = company.isEmpty() ? std::nullopt : FindEmployee(*m_db, company, userName.trimmed());
        if (!e) throw EKvoError(u"没有找到员工: "_s + userName);
        owner = e->employeeName;
        m_db->exec(u"INSERT INTO Message (CompanyCode, OwnerName, TalkToName, Direction, Msg, "
                   "Readed, AppendTime) VALUES (?, ?, ?, '接收', ?, 0, ?)"_s,
                   {company, owner, from, text, QDateTime::currentDateTime()});
        id = m_db->lastInsertRowId();
    }
    if (!m_pushHub) return 0;
    const QJsonObject message{{u"SenderName"_s, from}, {u"Message"_s, text}, {u"Id"_s, double(id)}};
    return m_pushHub->Push(company, owner,
                           QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

std::optional<Session> KvoServer::sessionFor(ServerDb& db, const QString& loginId, EmployeeRow* employee) {
    std::optional<Session> s = m_sessions.touch(loginId);
    if (!s) return s;
    auto e = FindEmployee(db, s->companyCode, s->employeeName);
    if (e && !e->disabled) {
        if (employee) *employee = std::move(*e);
        return s;
    }
    endSessions(s->companyCode, s->employeeName);
    return std::nullopt;
}

void KvoServer::moveSessionEvents() {
    if (m_sessions.keptEvents(1).empty()) return;
    const DbPool::Lease lease = m_pool->acquire();
    moveSessionEvents(lease.db());
}

void KvoServer::moveSessionEvents(ServerDb& db) {
    const QString key = u"SessionEventsMoved"_s;
    const QString store = m_sessions.storeName();
    const std::lock_guard lock(m_writeMutex);
    for (;;) {
        const std::vector<SessionEvent> events = m_sessions.keptEvents(500);
        if (events.empty()) return;
        {
            ServerDb::Transaction tx(db);
            // Events moved just before the server died, still kept in the store, go in once.
            const QString moved = ServerSetting(db, key);
            const qint64 movedUpTo =
                moved.section(u' ', 0, 0) == store ? moved.section(u' ', 1).toLongLong() : 0;
            for (const SessionEvent& e : events)
                if (e.id > movedUpTo)
                    accounts::RecordEvent(db, e.companyCode, e.employeeName, u"登录"_s, e.operation, e.note,
                                          e.at);
            SetServerSetting(db, key, store + u' ' + QString::number(events.back().id));
            tx.commit();
        }
        m_sessions.dropEvents(events.back().id);
    }
}

void KvoServer::runSessionKeeper() {
    using Clock = std::chrono::steady_clock;
    constexpr auto StampsEvery = std::chrono::seconds(60);
    auto stampsDue = Clock::now() + StampsEvery;
    std::unique_lock lock(m_keeperMutex);
    while (!m_keeperStop) {
        m_keeperWake.wait_until(lock, stampsDue, [this] { return m_keeperStop || m_eventsKept; });
        if (m_keeperStop) break;
        const bool events = std::exchange(m_eventsKept, false);
        lock.unlock();
        bool failed = false;
        try {
            if (events) moveSessionEvents();
            if (Clock::now() >= stampsDue) {
                m_sessions.saveStamps();
                stampsDue = Clock::now() + StampsEvery;
            }
        } catch (const std::exception& e) {
            qCWarning(lcServer) << "sessions kept for later:" << e.what();
            failed = true;
        }
        lock.lock();
        if (failed) {
            // Tried again in a moment; the events wait in the store meanwhile.
            m_eventsKept = m_eventsKept || events;
            m_keeperWake.wait_for(lock, std::chrono::seconds(1), [this] { return m_keeperStop; });
        }
    }
}

void KvoServer::stopSessionKeeper() {
    if (!m_keeper.joinable()) return;
    {
        const std::lock_guard lock(m_keeperMutex);
        m_keeperStop = true;
    }
    m_keeperWake.notify_one();
    m_keeper.join();
    // What is left goes now, on the server's own connection (the pool's are stopped).
    try {
        moveSessionEvents(*m_db);
        m_sessions.saveStamps();
    } catch (const std::exception& e) {
        qCWarning(lcServer) << "sessions kept for the next start:" << e.what();
    }
}

int KvoServer::endSessions(const QString& companyCode, const QString& employeeName, const QString& device,
                           const QString& exceptLoginId) {
    const int ended = m_sessions.closeEmployee(companyCode, employeeName, device, exceptLoginId);
    closeEndedChannels(companyCode, employeeName);
    return ended;
}

void KvoServer::closeEndedChannels(const QString& companyCode, const QString& employeeName) {
    if (m_pushHub)
        m_pushHub->CloseUser(companyCode, employeeName,
                             [this](const QString& id) { return m_sessions.isOpen(id); });
}

void KvoServer::addFileRoutes() {
    // Published files by plain HTTP GET, read-only; a missing digest is computed from the file.
    m_http->Get(R"(/download/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        const QString dir = downloadDir();
        const QString name = QString::fromStdString(req.matches[1].str());
        QString path = publishedFile(dir, name);
        if (path.isEmpty() && name.endsWith(u".sha256"_s)) {
            const QString archive = name.left(name.size() - 7);
            const QString archivePath = publishedFile(dir, archive);
            QFile f(archivePath);
            if (!archivePath.isEmpty() && f.open(QIODevice::ReadOnly)) {
                const QByteArray line = sha256Line(f.readAll(), archive);
                res.set_content(line.constData(), size_t(line.size()), "text/plain; charset=utf-8");
                return;
            }
        }
        QFile f(path);
        if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        const QByteArray content = f.readAll();
        res.set_content(content.constData(), size_t(content.size()), "application/octet-stream");
    });

    // Admin: push a message to a signed-in user.
    // Body {"CompanyCode":…,"UserName":…,"Message":…[,"SenderName":…]}.
    addAdminRoute("/admin/push", [this](const QJsonObject& o) -> QJsonObject {
        const QString company = o.value(u"CompanyCode"_s).toString();
        const QString user = o.value(u"UserName"_s).toString();
        const QString text = o.value(u"Message"_s).toString();
        if (company.isEmpty() || user.isEmpty() || text.isEmpty())
            throw EAdminRequest(u"需要 CompanyCode、UserName 和 Message"_s);
        return {{u"Delivered"_s, pushMessage(company, user, text, o.value(u"SenderName"_s).toString())}};
    });
    // Admin: a member writes to the online shop's customer service, as the shop would pass it on.
    // Body {"CompanyCode":…,"Mobile":… (or "MemberId":…),"Message":…}.
    addAdminRoute("/admin/chat", [this](const QJsonObject& o) { return postMemberChat(o); });
}

QJsonObject KvoServer::postMemberChat(const QJsonObject& o) {
    const QString company = o.value(u"CompanyCode"_s).toString().trimmed();
    const QString mobile = o.value(u"Mobile"_s).toString().trimmed();
    QString member = o.value(u"MemberId"_s).toString().trimmed();
    const QString text = o.value(u"Message"_s).toString();
    if (company.isEmpty() || (member.isEmpty() && mobile.isEmpty()) || text.trimmed().isEmpty())
        throw EAdminRequest(u"需要 CompanyCode、MemberId 或 Mobile、Message"_s);
    if (text.size() > 2000) throw EAdminRequest(u"消息内容太长，最多 2000 个字符"_s);
    if (member.isEmpty()) {
        const DbPool::Lease lease = m_pool->acquire();
        member = lease.db()
                     .scalar(u"SELECT MemberId FROM Member WHERE CompanyCode = ? AND Mobile = ?"_s,
                             {company, mobile})
                     .toString();
        if (member.isEmpty()) throw EKvoError(u"没有找到会员：%1"_s.arg(mobile));
    }
    return {{u"Id"_s, messages::PostMemberChat(*this, company, member, text)}};
}

void KvoServer::addAdminRoute(const std::string& path,
                              std::function<QJsonObject(const QJsonObject&)> handler) {
    m_http->Post(
        path, [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
            auto answer = [&](int status, const QJsonObject& o) {
                res.status = status;
                res.set_content(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(),
                                "application/json; charset=utf-8");
            };
            auto refuse = [&](int status, const QString& text) { answer(status, {{u"error"_s, text}}); };
            if (!isLoopback(req.remote_addr)) return refuse(403, u"只接受本机的管理请求"_s);
            const QByteArray given = QByteArray::fromStdString(req.get_header_value("Authorization"));
            if (!sameSecret(given, "Bearer " + m_adminToken.toLatin1()))
                return refuse(401, u"管理口令不正确"_s);
            const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
            if (!doc.isObject()) return refuse(400, u"请求必须是 JSON 对象"_s);
            try {
                answer(200, handler(doc.object()));
            } catch (const EAdminRequest& e) {
                refuse(400, e.message());
            } catch (const EKvoError& e) {
                refuse(404, e.message());
            }
        });
}

KvoServer::~KvoServer() {
    stop();
    // The store says how this release left the database, once nothing holds it open any more.
    m_pool.reset();
    m_db.reset();
    try {
        if (!m_tempDir) m_sessions.markStopped(dataFilesState(m_dbPath));
    } catch (const std::exception& e) {
        qCWarning(lcServer) << "the sessions' store does not say the server stopped:" << e.what();
    }
}

void KvoServer::refuseBind(const HttpHost& host, int port) const {
    if (host.portInUse()) throw EKvoError(u"端口已被占用：%1:%2"_s.arg(m_options.host).arg(port));
    throw EKvoError(u"无法在 %1:%2 上监听"_s.arg(m_options.host).arg(port));
}

void KvoServer::bindPorts() {
    const std::string host = m_options.host.toStdString();
    if (!m_options.pushChannel) {
        m_port = m_http->bindTo(host, m_options.port);
        if (m_port <= 0) refuseBind(*m_http, m_options.port);
        return;
    }
    for (int attempt = 0; attempt < 50; ++attempt) {
        int port = m_options.port;
        if (port == 0) {
            port = probeFreePort(m_options.host, 0);
            if (port <= 0 || port % 10 == 9 || probeFreePort(m_options.host, pushPortOf(port)) == 0) continue;
        }
        if (port % 10 == 9) throw EKvoError(u"服务端口的个位不能是9：%1"_s.arg(port));
        if (m_http->bindTo(host, port) <= 0) {
            if (m_options.port != 0) refuseBind(*m_http, port);
        } else if (m_pushHttp->bindTo(host, pushPortOf(port)) > 0) {
            m_port = port;
            m_pushPort = pushPortOf(port);
            return;
        } else if (m_options.port != 0) {
            refuseBind(*m_pushHttp, pushPortOf(port));
        }
        // A port was taken between the probe and the bind: give back what was bound and try another
        // pair with the same hosts (the routes registered on them stay).
        m_http->unbind();
        m_pushHttp->unbind();
    }
    throw EKvoError(u"无法在 %1:%2 上监听"_s.arg(m_options.host).arg(m_options.port));
}

void KvoServer::addMethod(const soap::ServiceInfo& service, Method method) {
    const QString key = method.name.toLower();
    for (Service& s : m_services)
        if (s.info.name() == service.name()) {
            s.methods[key] = std::move(method);
            return;
        }
    m_services.push_back(Service{service, {}});
    m_services.back().methods[key] = std::move(method);
}

void KvoServer::addMethod(const soap::ServiceInfo& service, const QString& method, MethodParams params,
                          ServiceMethod fn, MethodAccess access) {
    addMethod(service, Method{method, std::move(params), std::move(fn), access});
}

void KvoServer::addDeclaredMethod(const soap::ServiceInfo& service, const QString& method, ServiceMethod fn,
                                  MethodAccess access) {
    std::optional<MethodParams> params = clientDeclaredParams(service, method);
    if (!params)
        throw std::logic_error("the client declares no method " + service.name().toStdString() + "." +
                               method.toStdString());
    addMethod(service, Method{method, std::move(params), std::move(fn), access});
}

void KvoServer::addMethod(const soap::ServiceInfo& service, const QString& method, ServiceMethod fn,
                          MethodAccess access) {
    addMethod(service, Method{method, std::nullopt, std::move(fn), access});
}

void KvoServer::bindGuards() {
    std::vector<std::pair<QString, QString>> all;
    for (Service& s : m_services)
        for (auto& [key, m] : s.methods) {
            m.guard = GuardOf(s.info, m.name, m.access == MethodAccess::Read);
            const bool reads = m.access == MethodAccess::Read || ReadsByName(m.name);
            m.write = WriteRuleOf(s.info, m.name, reads, m.params ? m.params->in : QStringList());
            all.emplace_back(s.info.name(), m.name);
        }
    CheckGuards(all);
    CheckWriteRules(all);
}

std::vector<KvoServer::MethodEntry> KvoServer::methods() const {
    std::vector<MethodEntry> table;
    for (const Service& s : m_services)
        for (const auto& [key, m] : s.methods)
            table.push_back({s.info.name(), m.name, m.params, m.access});
    return table;
}

bool KvoServer::hasMethod(const soap::ServiceInfo& service, const QString& method) const {
    for (const Service& s : m_services)
        if (s.info.name() == service.name()) return s.methods.count(method.toLower()) > 0;
    return false;
}

KvoServer::Service* KvoServer::serviceFor(const QString& soapAction, const QString& path) {
    QString action = soapAction.trimmed();
    if (action.size() >= 2 && action.startsWith(u'"') && action.endsWith(u'"'))
        action = action.mid(1, action.size() - 2);
    if (!action.isEmpty()) {
        // As the platform dispatches: the namespace before "#" names the interface.
        const QString ns = action.section(u'#', 0, 0);
        for (Service& s : m_services)
            if (s.info.nameSpace() == ns) return &s;
        return nullptr;
    }
    const QString last = path.section(u'/', -1);
    for (Service& s : m_services)
        if (s.info.name() == last) return &s;
    return nullptr;
}

KvoServer::HttpAnswer KvoServer::handle(const QString& soapAction, const QString& path,
                                        const QByteArray& body, const QString& peer) {
    std::string copy(body.constData(), size_t(body.size()));
    return handle(soapAction, path, copy, peer);
}

KvoServer::HttpAnswer KvoServer::handle(const QString& soapAction, const QString& path, std::string& body,
                                        const QString& peer) {
    Service* service = serviceFor(soapAction, path);
    if (!service) return {500, dispatchFault(u"不支持的SOAPAction："_s + soapAction)};
    soap::SoapRequest request;
    try {
        // What the values take once read counts against the request's budgets, as its body does.
        request = soap::parseRequest(body.data(), body.size(), m_requestBounds, &HttpHost::holdMore);
    } catch (const soap::ESoapError& e) {
        return {e.httpStatus() == 503 ? 503 : 500, dispatchFault(e.message())};
    }
    auto it = service->methods.find(request.method.toLower());
    if (it == service->methods.end())
        return {500, dispatchFault(u"方法不存在：%1.%2"_s.arg(service->info.name(), request.method))};
    {
        std::lock_guard lock(m_logMutex);
        m_callLog.append(service->info.name() + u'.' + request.method);
        while (m_callLog.size() > std::max(0, m_options.limits.callLogSize))
            m_callLog.removeFirst();
    }
    const LocalAnswers local(isLoopback(peer.toStdString()));
    CallContext ctx(*this, request, peer, it->second.params ? &*it->second.params : nullptr);
    try {
        // A guarded read sees the caller's shop and rights in the snapshot it reads its rows in.
        std::optional<ServerDb::ReadTransaction> read;
        if (it->second.access == MethodAccess::Read && Asks(it->second.guard)) read.emplace(ctx.db());
        Guard(ctx, it->second.guard);
        // What the call holds and answers counts against its caller's account too: one account
        // (a shared demo account above all) holds and runs only its share of the server.
        if (!chargeCaller(ctx)) return {503, dispatchFault(u"服务器正忙，请稍后再试"_s)};
        // A versioned write compares what its caller read with what is stored once it writes.
        if (const WriteRule* rule = it->second.write; rule && rule->writer == Writer::Versioned)
            ctx.onWriteLock([&ctx, rule] { CheckReadVersion(ctx, *rule); });
        if (it->second.access == MethodAccess::Write) ctx.lockWrites();
        it->second.fn(ctx);
        if (read) read->end();
        ctx.commitWrites();
    } catch (const EKvoError& e) {
        return {200, dispatchFault(failedCall(ctx, e.message()))};
    } catch (const std::exception& e) {
        return {200, dispatchFault(failedCall(ctx, QString::fromUtf8(e.what())))};
    }
    const auto& result = ctx.result();
    return {200, soap::writeResponse(service->info.nameSpace(), request.method, result ? &*result : nullptr,
                                     ctx.outs())};
}

QString KvoServer::failedCall(CallContext& call, const QString& failure) {
    try {
        call.commitWrites();
    } catch (const EKvoError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return failure;
}

bool KvoServer::chargeCaller(CallContext& call) {
    const soap::SoapValue* id = call.request().find(u"LoginId");
    if (!id || id->text.trimmed().isEmpty()) return true;
    QString account;
    try {
        const Session& s = call.session();
        account = (s.companyCode + u'/' + s.employeeName).toLower();
    } catch (const EKvoError&) {
        return true; // no session: the method refuses the call itself
    }
    const std::string name = account.toStdString();
    {
        // Known from now on to the reader, which gives each account its turn.
        std::lock_guard lock(m_turnMutex);
        if (m_accountOfLogin.size() >= 100000) m_accountOfLogin.clear();
        m_accountOfLogin[id->text.trimmed().toStdString()] = name;
    }
    return HttpHost::chargeTo(name);
}

namespace {

// The text of the first LoginId element of a SOAP body (whatever its prefix); empty without one.
std::string_view loginIdOf(std::string_view body) {
    constexpr std::string_view Name = "LoginId";
    for (size_t at = body.find(Name); at != std::string_view::npos; at = body.find(Name, at + 1)) {
        const size_t after = at + Name.size();
        if (at == 0 || (body[at - 1] != '<' && body[at - 1] != ':') || after >= body.size() ||
            (body[after] != '>' && body[after] != ' '))
            continue;
        const size_t open = body.rfind('<', at);
        if (open == std::string_view::npos || body[open + 1] == '/') continue;
        const size_t gt = body.find('>', after);
        if (gt == std::string_view::npos || body[gt - 1] == '/') return {};
        const size_t lt = body.find('<', gt);
        if (lt == std::string_view::npos) return {};
        std::string_view text = body.substr(gt + 1, lt - gt - 1);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
            text.remove_prefix(1);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.remove_suffix(1);
        return text;
    }
    return {};
}

} // namespace

std::string KvoServer::turnKeyOf(std::string_view body) {
    const std::string_view id = loginIdOf(body);
    if (id.empty()) return {};
    std::lock_guard lock(m_turnMutex);
    const auto it = m_accountOfLogin.find(std::string(id));
    return it == m_accountOfLogin.end() ? std::string() : "account:" + it->second;
}

void KvoServer::start() {
    if (isRunning()) return;
    m_pool->resume();
    // Accepted sockets inherit TCP_NODELAY from the listening one, so it is set before binding.
    m_http->set_tcp_nodelay(true);
    if (m_options.pushChannel) {
        // A poll waits in its worker for what is pushed, computing nothing: the push port's
        // workers are bounded by the channels it keeps, not by the machine's cores.
        HttpHostLimits push = m_options.limits.http;
        if (push.maxWorkers <= 0) push.maxWorkers = 256;
        m_pushHttp = std::make_unique<HttpHost>(push);
        m_pushHttp->set_tcp_nodelay(true);
        bindPorts();
        m_pushHub = std::make_unique<TPushHub>(
            [this](const QString& company, const QString& user, const QString& id) {
                const DbPool::Lease lease = m_pool->acquire();
                const auto s = sessionFor(lease.db(), id);
                return s && s->companyCode.compare(company, Qt::CaseInsensitive) == 0 &&
                       s->employeeName.compare(user, Qt::CaseInsensitive) == 0;
            },
            m_options.limits.pollTimeout, m_options.limits.push);
        m_pushHub->Register(*m_pushHttp);
        m_pushThread = std::thread([this] { m_pushHttp->listen_after_bind(); });
        while (!m_pushHttp->is_running())
            std::this_thread::yield();
    } else {
        bindPorts();
    }
    // A body beyond the bound is refused before it is read (or once it decodes past it), a body
    // beyond what the server holds at once is turned away, each with a fault the client can show.
    const qsizetype maxMegabytes = qsizetype(m_options.limits.http.maxRequestBytes >> 20);
    const qsizetype maxHeadKilobytes = qsizetype(m_options.limits.http.maxHeadBytes >> 10);
    m_http->set_error_handler(httplib::Server::HandlerWithResponse(
        [maxMegabytes, maxHeadKilobytes](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            QString text;
            if (res.status == 413)
                text = u"请求太大，最多 %1 MB"_s.arg(maxMegabytes);
            else if (res.status == 431)
                text = u"请求头太大，最多 %1 KB"_s.arg(maxHeadKilobytes);
            else if (res.status == 503)
                text = u"服务器正忙，请稍后再试"_s;
            else if (res.status == 400)
                text = u"请求不是有效的HTTP请求"_s;
            else
                return httplib::Server::HandlerResponse::Unhandled;
            const QByteArray fault = dispatchFault(text);
            res.set_content(fault.constData(), size_t(fault.size()), "text/xml; charset=\"utf-8\"");
            // What is left of the refused request is still on the connection: no further call
            // may be read after it.
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }));
    // A body no method would take (more parameters, depth or attributes than any has) is refused
    // as it arrives, before any of it is parsed.
    const soap::RequestBounds bounds = m_requestBounds;
    const HttpHost::BodyCheckMaker shapeCheck = [bounds] {
        return HttpHost::BodyCheck([shape = std::make_shared<soap::RequestShape>(bounds)](
                                       std::string_view bytes, httplib::Response& refusal) {
            if (shape->feed(bytes.data(), bytes.size())) return true;
            const QByteArray fault = dispatchFault(shape->why());
            refusal.status = 500;
            refusal.set_content(fault.constData(), size_t(fault.size()), "text/xml; charset=\"utf-8\"");
            return false;
        });
    };
    for (const Service& s : m_services) {
        m_http->Post(
            s.info.urlPath().toStdString(),
            HttpHost::BodyHandler([this](const httplib::Request& req, httplib::Response& res,
                                         std::string& body) {
                // The body parsed in place: a large one is not held twice.
                const HttpAnswer a =
                    handle(QString::fromStdString(req.get_header_value("SOAPAction")),
                           QString::fromStdString(req.path), body, QString::fromStdString(req.remote_addr));
                res.status = a.status;
                res.set_content(a.body.constData(), size_t(a.body.size()), "text/xml; charset=\"utf-8\"");
            }),
            shapeCheck);
    }
    // A sign-in runs among workers of its own, behind no other call; the other calls wait for a
    // worker by account, so the many calls of one account (a shared demo account) wait behind
    // each other, not before everyone else's.
    m_http->setUrgent([](const httplib::Request& head) {
        const std::string header = head.get_header_value("SOAPAction");
        std::string_view action = header;
        if (action.size() >= 2 && action.front() == '"' && action.back() == '"')
            action = action.substr(1, action.size() - 2);
        const size_t hash = action.rfind('#');
        const std::string_view method =
            hash == std::string_view::npos ? std::string_view() : action.substr(hash + 1);
        constexpr std::string_view Login = "login";
        return std::equal(method.begin(), method.end(), Login.begin(), Login.end(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    });
    m_http->setTurnKey([this](const httplib::Request&, std::string_view body) { return turnKeyOf(body); });
    // An idle server gives back what it kept for the calls.
    m_http->setIdleHandler(m_options.limits.idleAfter, [this] { releaseIdleMemory(); });
    if (!downloadDir().isEmpty()) QDir().mkpath(downloadDir());
    demo_products::PublishSamples(*this);
    addFileRoutes();
    m_keeperStop = false;
    m_keeper = std::thread([this] { runSessionKeeper(); });
    m_thread = std::thread([this] { m_http->listen_after_bind(); });
    while (!m_http->is_running())
        std::this_thread::yield();
}

void KvoServer::releaseIdleMemory() {
    m_pool->shrink(1);
    sqlite3_db_release_memory(m_db->handle());
    ReleaseFreeMemory();
}

void KvoServer::stop() {
    if (m_pushHub) m_pushHub->Shutdown();
    if (m_pushThread.joinable()) {
        m_pushHttp->shutdown();
        m_pushThread.join();
    }
    if (m_thread.joinable()) {
        // Calls still running end now: their statements are interrupted, their peers let go.
        m_pool->stop();
        m_http->shutdown();
        m_thread.join();
    }
    stopSessionKeeper();
}

bool KvoServer::isRunning() const {
    return m_thread.joinable() && m_http->is_running();
}

QString KvoServer::serverIp() const {
    return m_options.host + u':' + QString::number(m_port);
}

QStringList KvoServer::callLog() const {
    std::lock_guard lock(m_logMutex);
    return m_callLog;
}

void KvoServer::clearCallLog() {
    std::lock_guard lock(m_logMutex);
    m_callLog.clear();
}

} // namespace kvo::server
