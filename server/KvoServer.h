#pragma once

// The stand-in for the platform's three SOAP services on one loopback HTTP port, with a demo
// company kept in SQLite. Tests start it in-process on a free port:
//
//   kvo::server::KvoServer server({.seedPasswords = {{u"admin"_s, u"pw"_s}}});
//   server.start();                      // serving on 127.0.0.1:server.port()
//   dmGlobal.Connect(server.serverIp());
//
// Other routes register their handlers on http() before start(); the push channel has a port of
// its own (options.pushChannel). Besides the services the port serves the download folder
// (GET /download/<file>) and, to loopback callers with the admin token, POST /admin/push.

#include "platform/base/Errors.h"
#include "platform/soap/ServiceInfo.h"
#include "platform/soap/SoapEnvelope.h"
#include "server/CallContext.h"
#include "server/HttpHost.h"
#include "server/LoginGuard.h"
#include "server/MethodGuards.h"
#include "server/PasswordHash.h"
#include "server/PushHub.h"
#include "server/ServerDb.h"
#include "server/Sessions.h"
#include "server/TableBounds.h"
#include "server/WriteVersions.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

class QTemporaryDir;
class QJsonObject;

namespace kvo::server {

// A request to an admin route that lacks what it needs.
class EAdminRequest : public EKvoError {
public:
    using EKvoError::EKvoError;
};

// What the stores of free text and files keep: one value, and what one user or company keeps in
// all (a write past either is refused in words, nothing of it kept).
struct StoreLimits {
    // Page settings (SetPersonal): a value's characters; a user's settings and their characters.
    int personalValueChars = 65536;
    int personalKeysPerUser = 2000;
    qint64 personalCharsPerUser = 2000000;
    // Print templates: a template's bytes; a company's templates and their bytes.
    qsizetype printStyleBytes = qsizetype(20) << 20;
    int printStylesPerCompany = 500;
    qint64 printStyleBytesPerCompany = qint64(256) << 20;
    // CRM files (SetBlob): a file's bytes; a company's files in all. A column of the Html type:
    // a value's characters.
    qsizetype crmFileBytes = qsizetype(32) << 20;
    qint64 crmFileBytesPerCompany = qint64(2) << 30;
    int crmHtmlChars = 1000000;
    // CRM modules and flows a company designs, and module templates it publishes.
    int crmModulesPerCompany = 1000;
    int crmFlowsPerCompany = 1000;
    int cloudModulesPerCompany = 200;
    // Messages: a user's box (his copies, both ways), the attachments his box names and the
    // company's attachments in all; an attachment's bytes.
    int messagesPerUser = 20000;
    qsizetype attachmentBytes = qsizetype(20) << 20;
    qint64 attachmentBytesPerUser = qint64(256) << 20;
    qint64 attachmentBytesPerCompany = qint64(2) << 30;
    // A member's chat with the online shop (both ways); bulletins of each online shop.
    int chatsPerMember = 10000;
    int bulletinsPerCompany = 1000;
    // Alerts a user wrote; feedback a user sends in a day; payment orders a user left unpaid.
    int alertsPerUser = 1000;
    int feedbackPerUserPerDay = 20;
    int unpaidOrdersPerUser = 100;
    // Attendance requests a user has waiting for approval.
    int openWorkRequestsPerUser = 200;
    // Rows of a table one company or user keeps, by table, in place of the figure of its entry
    // in the bound table (server/TableBounds.cpp).
    QHash<QString, qint64> rows;
};

// Bounds on what one request may cost the server; tests lower them to show a bound at work.
struct ServerLimits {
    // Filter texts of query methods: characters and conditions (each becomes SQL parameters,
    // which SQLite bounds).
    qsizetype maxFilterLength = 200000;
    int maxFilterTerms = 5000;
    // Fields of a select list (each one a result column).
    int maxSelectFields = 500;
    // Parameters of one SQL statement (SQLite's own bound is set to this on every connection).
    int maxSqlParameters = 30000;
    // Bytes of a packet or change set once unpacked; unpacking stops there.
    qsizetype maxPacketBytes = qsizetype(64) << 20;
    // Memory a packet or change set may take once read: so many times its bytes once unpacked,
    // and an allowance besides. Reckoned from its counts before its rows are built (a row of
    // null cells is a few bits of the packet but whole cells once read).
    int decodedBytesPerByte = 16;
    qsizetype decodedBytesAllowance = qsizetype(32) << 20;
    // Rows one change set changes, and lines one bill holds: checked before the rows are read
    // (a packet of many more is not read at all) and again on the stored bill.
    int maxChangeRows = 10000;
    int maxBillLines = 10000;
    // Calls the call log keeps (the newest).
    int callLogSize = 1000;
    // A statement running longer is interrupted (so is everything when the server stops).
    std::chrono::milliseconds statementTimeout{30000};
    // HTTP: request size, read time-outs, keep-alive and workers of both ports.
    HttpHostLimits http;
    // Wrong passwords per account and address before sign-ins are refused for a while.
    LoginGuardLimits logins;
    // Companies registered from one address before registrations from it are refused for a while.
    LoginGuardLimits registrations{.maxFailuresPerAccount = 0,
                                   .maxFailuresPerAddress = 5,
                                   .window = std::chrono::hours(1),
                                   .lockout = std::chrono::hours(1),
                                   .refusalText = u"注册企业的次数太多，请%1分钟后再试"};
    // Once no call has run for this long, the server gives back what it kept for calls: pooled
    // connections but one, the caches of the one kept, the allocator's free pages.
    std::chrono::milliseconds idleAfter{10000};
    // Push channels per user, their idle time-out and how long one poll waits.
    TPushLimits push;
    std::chrono::milliseconds pollTimeout{25000};
    // What the stores of free text and files keep.
    StoreLimits stores;
    // Sessions of one user on one kind of device; a sign-in beyond ends his oldest there. Room
    // for the few computers a person uses, a client started again after a crash (its old session
    // lasts until it lapses) and an account several people share at once, as the demo account
    // is; the store and the list of who is online stay short.
    int sessionsPerDevice = 20;
};

// The company's account at the express-tracking service: its address, account number and key.
// An empty key is made once and kept in the database's settings. Never sent to a client.
struct FreightOptions {
    QString url = u"http://api.kuaidi.invalid/query"_s;
    QString account = u"kvo-demo"_s;
    QString key;
};

struct ServerOptions {
    // Folder of the database ("kvo-server.sqlite"), the download folder ("download") and, when
    // the server chose them, the seeded passwords ("demo-accounts.txt"); readable by its owner
    // only. Empty: a private database in a temporary folder that goes with the server.
    QString dataDir;
    QString host = u"127.0.0.1"_s;
    int port = 0; // 0: any free port
    // Passwords of the seeded users by user name, used when the database is first created;
    // users without one get a random password (written to demo-accounts.txt when there is a
    // data folder).
    QMap<QString, QString> seedPasswords;
    int passwordIterations = DefaultPasswordIterations;
    // Also serve the push channel on (port div 10) * 10 + 9, as the platform does; with port 0
    // a free pair of ports is chosen.
    bool pushChannel = false;
    // The folder of published files (update archives and their ".sha256" digests), served
    // read-only under /download/. Empty: "<dataDir>/download", or none without a data folder.
    QString downloadDir;
    // The token of the loopback admin route (POST /admin/push). Empty: read from
    // "<dataDir>/admin-token", created there with a random value when missing; without a data
    // folder a random one for this run (see adminToken()).
    QString adminToken;
    // Days of demo bills (purchases, transfers, wholesale and retail) seeded once into the demo
    // company, ending today; 0: none. Tests start without (a test of stock asks for some), the
    // program with months of them.
    int demoHistoryDays = 0;
    // The demo company's template library starts with the download folder's default templates
    // (a test of the library's own seeding starts from an empty one).
    bool companyPrintStyles = true;
    FreightOptions freight;
    ServerLimits limits;
};

class KvoServer {
public:
    explicit KvoServer(ServerOptions options = {});
    ~KvoServer();
    KvoServer(const KvoServer&) = delete;
    KvoServer& operator=(const KvoServer&) = delete;

    // Binds and serves on a background thread; raises EKvoError when the port cannot be bound.
    void start();
    void stop();
    bool isRunning() const;
    int port() const { return m_port; }
    // "127.0.0.1:<port>", the form the client's Connect takes.
    QString serverIp() const;

    HttpHost& http() { return *m_http; }
    // The push channel's hub and port (null and 0 without options.pushChannel).
    TPushHub* pushHub() { return m_pushHub.get(); }
    int pushPort() const { return m_pushPort; }
    // The database through a connection of its own (seeding, tests, administration); service
    // calls use the pool's connections.
    ServerDb& db() { return *m_db; }
    DbPool& pool() { return *m_pool; }
    // Held by a call while it writes; writers take turns, reads never wait for it.
    std::mutex& writeMutex() { return m_writeMutex; }
    // What each owner keeps of each bounded table (checked as a call's write commits).
    RowCounts& rowCounts() { return *m_rowCounts; }
    LoginGuard& loginGuard() { return m_loginGuard; }
    // Counts registrations per address (each counts as a "failure" of its address).
    LoginGuard& registrationGuard() { return m_registrationGuard; }
    // A hash of a random password, verified in place of a missing user's so that every sign-in
    // costs the same.
    const QString& decoyPasswordHash();
    // A server setting (for example "KvoMainExeVersion", "KvoUpdateExeVersion",
    // "KvoMainExeUpdateInfo.<version>"), written under the write lock.
    void setSetting(const QString& key, const QString& value);
    // The folder served under /download/ (empty when there is none).
    QString downloadDir() const;
    // Writes a file into the download folder with its "<name>.sha256" beside it.
    void publishDownload(const QString& fileName, const QByteArray& content);
    const QString& adminToken() const { return m_adminToken; }
    // Queues a message for a user of a company, as the admin route does: kept in his messages
    // (from "系统通知" unless sender is given) and pushed to his open channels. Returns the
    // number of channels reached; raises EKvoError for an unknown user.
    int pushMessage(const QString& companyCode, const QString& userName, const QString& text,
                    const QString& sender = QString());
    // The sessions, kept in "kvo-sessions.sqlite" of the data folder (Sessions.h).
    Sessions& sessions() { return m_sessions; }
    // Moves the sign-in and sign-out rows the sessions keep into the event log, under the write
    // lock; returns once those kept when it was called are there. A background thread does it
    // soon after each sign-in; a reader of the log calls it first.
    void moveSessionEvents();
    // The session of a login id whose employee still exists and is enabled; a session whose
    // employee is gone or disabled is ended here. nullopt when there is none. employee, when
    // given, gets the employee's row as read for the check.
    std::optional<Session> sessionFor(ServerDb& db, const QString& loginId, EmployeeRow* employee = nullptr);
    // Ends an employee's sessions (of one device when given; all but the one of exceptLoginId)
    // and closes their push channels, as disabling, deleting or kicking him, or a new password,
    // does. Returns the number of sessions ended.
    int endSessions(const QString& companyCode, const QString& employeeName,
                    const QString& device = QString(), const QString& exceptLoginId = QString());
    const ServerOptions& options() const { return m_options; }

    // A loopback admin route (POST, JSON in and out) for callers with the admin token. The handler
    // raises EAdminRequest for a malformed request (400) or EKvoError for anything it refuses (404).
    void addAdminRoute(const std::string& path, std::function<QJsonObject(const QJsonObject&)> handler);

    // Registers a method of a service with the parameters it reads and answers; the name is
    // matched ignoring case.
    void addMethod(const soap::ServiceInfo& service, const QString& method, MethodParams params,
                   ServiceMethod fn, MethodAccess access = MethodAccess::Write);
    // A method of the client's interfaces with the parameters the client declares for it (sends
    // and reads back); a name the client does not declare is a mistake of the server's code
    // (std::logic_error when the server is built).
    void addDeclaredMethod(const soap::ServiceInfo& service, const QString& method, ServiceMethod fn,
                           MethodAccess access = MethodAccess::Write);
    // The same without a declaration of its parameters (it may read any name); a client method
    // served by such a method fails the client-server contract test.
    void addMethod(const soap::ServiceInfo& service, const QString& method, ServiceMethod fn,
                   MethodAccess access = MethodAccess::Write);
    bool hasMethod(const soap::ServiceInfo& service, const QString& method) const;

    // The dispatch table: every method of every service as registered.
    struct MethodEntry {
        QString service; // interface name
        QString method;
        std::optional<MethodParams> params; // none: not declared
        MethodAccess access = MethodAccess::Write;
    };
    std::vector<MethodEntry> methods() const;

    // The latest calls answered, as "IKvoSystemWeb.Login", oldest first (for tests and
    // diagnostics; at most limits.callLogSize).
    QStringList callLog() const;
    void clearCallLog();

    // The passwords chosen at seeding for users the options named none for (this run only).
    const QMap<QString, QString>& generatedPasswords() const { return m_generated; }

    // The answer to one HTTP request body (exposed for benchmarks and tests without sockets).
    struct HttpAnswer {
        int status = 200;
        QByteArray body;
    };
    HttpAnswer handle(const QString& soapAction, const QString& path, const QByteArray& body,
                      const QString& peer);
    // The same for a body the call may read in place (it is changed).
    HttpAnswer handle(const QString& soapAction, const QString& path, std::string& body, const QString& peer);
    // What a request may be made of: the most parameters any method takes, and their depth.
    const soap::RequestBounds& requestBounds() const { return m_requestBounds; }

    // Gives back what the server kept for calls while none runs (pooled connections but one,
    // caches, the allocator's free pages); the host calls it once idle.
    void releaseIdleMemory();

private:
    void bindPorts();
    // Names the caller's account (his company and name) to the host for the call's budgets;
    // false when the account holds or runs its share already.
    // The answer of a call that failed: what it wrote before failing is committed as it would have
    // been on its own, unless that takes a store past its bound (then that refusal).
    QString failedCall(CallContext& call, const QString& failure);
    bool chargeCaller(CallContext& call);
    // The key a call waits for a worker by: the account of the login id it carries, once a call
    // of that login id has named it; empty otherwise (the host then takes the address).
    std::string turnKeyOf(std::string_view body);
    // Raises the refusal of a port that could not be bound: taken by another server, or else.
    [[noreturn]] void refuseBind(const HttpHost& host, int port) const;
    void addFileRoutes();
    QJsonObject postMemberChat(const QJsonObject& request);
    struct Method {
        QString name; // as registered
        std::optional<MethodParams> params;
        ServiceMethod fn;
        MethodAccess access = MethodAccess::Write;
        MethodGuard guard;                // the table's, given once the services are complete (bindGuards)
        const WriteRule* write = nullptr; // likewise; null for reads and change sets
    };
    void addMethod(const soap::ServiceInfo& service, Method method);
    // Gives every method the table declared of the services its guard (MethodGuards.h) and its
    // write rule (WriteVersions.h); a read or write method without a rule stops the server here.
    void bindGuards();
    struct Service {
        soap::ServiceInfo info;
        std::map<QString, Method> methods; // lower-case name
    };
    Service* serviceFor(const QString& soapAction, const QString& path);
    void setupConnection(ServerDb& db) const;
    void moveSessionEvents(ServerDb& db);
    // The thread that moves the sessions' events and saves their stamps while the server runs.
    void runSessionKeeper();
    void stopSessionKeeper();
    // Closes the push channels of an employee whose sessions have ended.
    void closeEndedChannels(const QString& companyCode, const QString& employeeName);

    ServerOptions m_options;
    std::unique_ptr<RowCounts> m_rowCounts; // before the connections that report to it
    std::unique_ptr<QTemporaryDir> m_tempDir;
    QString m_dbPath;
    std::unique_ptr<ServerDb> m_db;
    std::unique_ptr<DbPool> m_pool;
    std::mutex m_writeMutex;
    LoginGuard m_loginGuard;
    LoginGuard m_registrationGuard;
    std::once_flag m_decoyOnce;
    QString m_decoyHash;
    std::unique_ptr<HttpHost> m_http;
    std::mutex m_turnMutex;
    std::unordered_map<std::string, std::string> m_accountOfLogin; // login id: account
    soap::RequestBounds m_requestBounds; // of the methods, once they are all declared
    Sessions m_sessions;
    std::thread m_keeper;
    std::mutex m_keeperMutex;
    std::condition_variable m_keeperWake;
    bool m_keeperStop = false;
    bool m_eventsKept = false;
    std::vector<Service> m_services;
    QMap<QString, QString> m_generated;
    mutable std::mutex m_logMutex;
    QStringList m_callLog;
    std::thread m_thread;
    int m_port = 0;
    std::unique_ptr<TPushHub> m_pushHub;
    std::unique_ptr<HttpHost> m_pushHttp;
    std::thread m_pushThread;
    int m_pushPort = 0;
    QString m_adminToken;
};

} // namespace kvo::server
