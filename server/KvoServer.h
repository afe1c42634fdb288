#pragma once

// The stand-in for the platform's three SOAP services on one loopback HTTP port, with a demo
// company kept in SQLite. Tests start it in-process on a free port:
//
//   kvo::server::KvoServer server({.seedPasswords = {{u"admin"_s, u"pw"_s}}});
//   server.start();                      // serving on 127.0.0.1:server.port()
//   dmGlobal.Connect(server.serverIp());
//
// Other routes register their handlers on http() before start(); the push channel has a port of
// its own (options.pushChannel).

#include "platform/soap/ServiceInfo.h"
#include "server/CallContext.h"
#include "server/PasswordHash.h"
#include "server/ServerDb.h"
#include "server/Sessions.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}
class TPushHub;

namespace kvo::server {

struct ServerOptions {
    // Folder of the database ("kvo-server.sqlite"), the download folder ("download") and, when
    // the server chose them, the seeded passwords ("demo-accounts.txt"). Empty: an in-memory
    // database and no files.
    QString dataDir;
    QString host = QStringLiteral("127.0.0.1");
    int port = 0; // 0: any free port
    // Passwords of the seeded users by user name, used when the database is first created;
    // users without one get a random password (written to demo-accounts.txt when there is a
    // data folder).
    QMap<QString, QString> seedPasswords;
    int passwordIterations = DefaultPasswordIterations;
    // Also serve the push channel on (port div 10) * 10 + 9, as the platform does; with port 0
    // a free pair of ports is chosen.
    bool pushChannel = false;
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

    httplib::Server& http() { return *m_http; }
    // The push channel's hub and port (null and 0 without options.pushChannel).
    TPushHub* pushHub() { return m_pushHub.get(); }
    int pushPort() const { return m_pushPort; }
    ServerDb& db() { return *m_db; }
    Sessions& sessions() { return m_sessions; }
    const ServerOptions& options() const { return m_options; }

    // Registers a method of a service; the name is matched ignoring case.
    void addMethod(const soap::ServiceInfo& service, const QString& method, ServiceMethod fn);
    bool hasMethod(const soap::ServiceInfo& service, const QString& method) const;

    // The calls answered so far as "IKvoSystemWeb.Login", in order (for tests and diagnostics).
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

private:
    void bindPorts();
    struct Service {
        soap::ServiceInfo info;
        std::map<QString, ServiceMethod> methods; // lower-case name
    };
    Service* serviceFor(const QString& soapAction, const QString& path);

    ServerOptions m_options;
    std::unique_ptr<ServerDb> m_db;
    std::unique_ptr<httplib::Server> m_http;
    Sessions m_sessions;
    std::vector<Service> m_services;
    QMap<QString, QString> m_generated;
    mutable std::mutex m_logMutex;
    QStringList m_callLog;
    std::thread m_thread;
    int m_port = 0;
    std::unique_ptr<TPushHub> m_pushHub;
    std::unique_ptr<httplib::Server> m_pushHttp;
    std::thread m_pushThread;
    int m_pushPort = 0;
};

} // namespace kvo::server
