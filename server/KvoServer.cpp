#include "server/KvoServer.h"

#include "platform/base/Errors.h"
#include "platform/soap/SoapErrors.h"
#include "server/DemoCompany.h"
#include "server/PushHub.h"
#include "server/ServiceMethods.h"

#include <httplib.h>

#include <QDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kvo::server {

namespace {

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

} // namespace

KvoServer::KvoServer(ServerOptions options) : m_options(std::move(options)), m_http(new httplib::Server) {
    QString dbPath = QStringLiteral(":memory:");
    if (!m_options.dataDir.isEmpty()) {
        QDir().mkpath(m_options.dataDir);
        dbPath = QDir(m_options.dataDir).filePath(QStringLiteral("kvo-server.sqlite"));
    }
    m_db = std::make_unique<ServerDb>(dbPath);
    m_generated = DemoCompany::ensure(*m_db, m_options);
    m_services = {Service{soap::SystemWebService, {}}, Service{soap::ErpWebService, {}},
                  Service{soap::CrmWebService, {}}};
    RegisterSystemMethods(*this);
    RegisterErpMethods(*this);
    RegisterCrmMethods(*this);
}

KvoServer::~KvoServer() {
    stop();
}

void KvoServer::bindPorts() {
    const std::string host = m_options.host.toStdString();
    if (!m_options.pushChannel) {
        if (m_options.port == 0)
            m_port = m_http->bind_to_any_port(host);
        else
            m_port = m_http->bind_to_port(host, m_options.port) ? m_options.port : -1;
        if (m_port <= 0)
            throw EKvoError(QStringLiteral("无法在 %1:%2 上监听").arg(m_options.host).arg(m_options.port));
        return;
    }
    for (int attempt = 0; attempt < 50; ++attempt) {
        int port = m_options.port;
        if (port == 0) {
            port = probeFreePort(m_options.host, 0);
            if (port <= 0 || port % 10 == 9 || probeFreePort(m_options.host, pushPortOf(port)) == 0) continue;
        }
        if (port % 10 == 9) throw EKvoError(QStringLiteral("服务端口的个位不能是9：%1").arg(port));
        if (m_http->bind_to_port(host, port) && m_pushHttp->bind_to_port(host, pushPortOf(port))) {
            m_port = port;
            m_pushPort = pushPortOf(port);
            return;
        }
        if (m_options.port != 0) break;
        // A port was taken between the probe and the bind: start over with fresh servers.
        m_http = std::make_unique<httplib::Server>();
        m_http->set_tcp_nodelay(true);
        m_pushHttp = std::make_unique<httplib::Server>();
        m_pushHttp->set_tcp_nodelay(true);
    }
    throw EKvoError(QStringLiteral("无法在 %1:%2 上监听").arg(m_options.host).arg(m_options.port));
}

void KvoServer::addMethod(const soap::ServiceInfo& service, const QString& method, ServiceMethod fn) {
    for (Service& s : m_services)
        if (s.info.name() == service.name()) {
            s.methods[method.toLower()] = std::move(fn);
            return;
        }
    m_services.push_back(Service{service, {}});
    m_services.back().methods[method.toLower()] = std::move(fn);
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
    Service* service = serviceFor(soapAction, path);
    if (!service) return {500, dispatchFault(QStringLiteral("不支持的SOAPAction：") + soapAction)};
    soap::SoapRequest request;
    try {
        request = soap::parseRequest(body.constData(), size_t(body.size()));
    } catch (const soap::ESoapError& e) {
        return {500, dispatchFault(e.message())};
    }
    auto it = service->methods.find(request.method.toLower());
    if (it == service->methods.end())
        return {500,
                dispatchFault(QStringLiteral("方法不存在：%1.%2").arg(service->info.name(), request.method))};
    {
        std::lock_guard lock(m_logMutex);
        m_callLog.append(service->info.name() + u'.' + request.method);
    }
    CallContext ctx(*this, request, peer);
    try {
        std::lock_guard lock(m_db->mutex());
        it->second(ctx);
    } catch (const EKvoError& e) {
        return {200, dispatchFault(e.message())};
    } catch (const std::exception& e) {
        return {200, dispatchFault(QString::fromUtf8(e.what()))};
    }
    const auto& result = ctx.result();
    return {200, soap::writeResponse(service->info.nameSpace(), request.method, result ? &*result : nullptr,
                                     ctx.outs())};
}

void KvoServer::start() {
    if (isRunning()) return;
    // Accepted sockets inherit TCP_NODELAY from the listening one, so it is set before binding.
    m_http->set_tcp_nodelay(true);
    // Idle connections are let go soon, so stopping never waits long for a client that keeps one.
    m_http->set_keep_alive_timeout(1);
    if (m_options.pushChannel) {
        m_pushHttp = std::make_unique<httplib::Server>();
        m_pushHttp->set_tcp_nodelay(true);
        bindPorts();
        m_pushHub = std::make_unique<TPushHub>(
            [this](const QString& company, const QString& user, const QString& id) {
                const auto s = m_sessions.touch(id);
                return s && s->companyCode.compare(company, Qt::CaseInsensitive) == 0 &&
                       s->employeeName.compare(user, Qt::CaseInsensitive) == 0;
            });
        m_pushHub->Register(*m_pushHttp);
        m_pushThread = std::thread([this] { m_pushHttp->listen_after_bind(); });
        while (!m_pushHttp->is_running())
            std::this_thread::yield();
    } else {
        bindPorts();
    }
    m_http->set_payload_max_length(size_t(512) * 1024 * 1024);
    for (const Service& s : m_services) {
        m_http->Post(s.info.urlPath().toStdString(), [this](const httplib::Request& req,
                                                            httplib::Response& res) {
            const HttpAnswer a = handle(QString::fromStdString(req.get_header_value("SOAPAction")),
                                        QString::fromStdString(req.path), QByteArray::fromStdString(req.body),
                                        QString::fromStdString(req.remote_addr));
            res.status = a.status;
            res.set_content(a.body.constData(), size_t(a.body.size()), "text/xml; charset=\"utf-8\"");
        });
    }
    if (!m_options.dataDir.isEmpty()) {
        // Update packages and other published files, by plain HTTP GET.
        const QString dir = QDir(m_options.dataDir).filePath(QStringLiteral("download"));
        QDir().mkpath(dir);
        m_http->set_mount_point("/download", dir.toStdString());
    }
    m_thread = std::thread([this] { m_http->listen_after_bind(); });
    while (!m_http->is_running())
        std::this_thread::yield();
}

void KvoServer::stop() {
    if (m_pushHub) m_pushHub->Shutdown();
    if (m_pushThread.joinable()) {
        m_pushHttp->stop();
        m_pushThread.join();
    }
    if (m_thread.joinable()) {
        m_http->stop();
        m_thread.join();
    }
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
