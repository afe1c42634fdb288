#include "platform/soap/SoapClient.h"

#include "platform/base/TransferReason.h"
#include "platform/soap/SoapErrors.h"

#include <curl/curl.h>

#include <QUrl>

#include <chrono>
#include <mutex>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace kvo::soap {

namespace {

using Clock = std::chrono::steady_clock;

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Watches upload and download progress so that silence on either side ends the call.
struct Progress {
    int sendMs = 0;
    int receiveMs = 0;
    Clock::time_point lastChange;
    curl_off_t lastUl = -1;
    curl_off_t lastDl = -1;
    bool receiving = false;
    enum class Fired { None, Send, Receive } fired = Fired::None;
};

int onProgress(void* p, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    (void)dltotal;
    auto* s = static_cast<Progress*>(p);
    const auto now = Clock::now();
    if (!s->receiving && ultotal > 0 && ulnow >= ultotal) {
        s->receiving = true;
        s->lastChange = now;
    }
    if (ulnow != s->lastUl || dlnow != s->lastDl) {
        s->lastUl = ulnow;
        s->lastDl = dlnow;
        s->lastChange = now;
    }
    const auto idleMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - s->lastChange).count();
    if (!s->receiving && s->sendMs > 0 && idleMs >= s->sendMs) {
        s->fired = Progress::Fired::Send;
        return 1;
    }
    if (s->receiving && s->receiveMs > 0 && idleMs >= s->receiveMs) {
        s->fired = Progress::Fired::Receive;
        return 1;
    }
    return 0;
}

size_t onWrite(char* data, size_t size, size_t count, void* user) {
    static_cast<QByteArray*>(user)->append(data, qsizetype(size * count));
    return size * count;
}

QString shortText(const QByteArray& body) {
    QString t = QString::fromUtf8(body.left(400)).simplified();
    if (t.size() > 200) t = t.left(200) + u'…';
    return t;
}

// The handles, and the connections kept alive in them, belong to the server they reach, not
// to one service: calls in a row travel on the same warm connection, so they reach the same
// server thread whatever service they name. A handle carries one call at a time; a call that
// finds none idle (another thread is calling) gets one of its own, kept afterwards up to a
// few. When the last client of a server goes, its idle connections are closed.
class HandlePool {
public:
    // Never destroyed: clients held in static objects may end after any destructor of ours.
    static HandlePool& instance() {
        static HandlePool* pool = new HandlePool;
        return *pool;
    }

    CURL* take(const QString& server) {
        {
            const std::lock_guard lock(m_mutex);
            std::vector<CURL*>& idle = m_servers[server].idle;
            if (!idle.empty()) {
                CURL* h = idle.back(); // the last one back, whose connection is the warmest
                idle.pop_back();
                return h;
            }
        }
        return curl_easy_init();
    }

    void give(const QString& server, CURL* h) {
        {
            const std::lock_guard lock(m_mutex);
            const auto it = m_servers.find(server);
            if (it != m_servers.end() && it->second.clients > 0 && it->second.idle.size() < KeptIdle) {
                it->second.idle.push_back(h);
                return;
            }
        }
        curl_easy_cleanup(h);
    }

    void clientCreated(const QString& server) {
        const std::lock_guard lock(m_mutex);
        ++m_servers[server].clients;
    }

    void clientGone(const QString& server) {
        std::vector<CURL*> closing;
        {
            const std::lock_guard lock(m_mutex);
            const auto it = m_servers.find(server);
            if (it == m_servers.end() || --it->second.clients > 0) return;
            closing.swap(it->second.idle);
            m_servers.erase(it);
        }
        for (CURL* h : closing)
            curl_easy_cleanup(h);
    }

private:
    static constexpr size_t KeptIdle = 8;
    struct Server {
        int clients = 0;
        std::vector<CURL*> idle;
    };
    std::mutex m_mutex;
    std::unordered_map<QString, Server> m_servers;
};

// A handle borrowed for one call, given back however the call ends.
class BorrowedHandle {
public:
    explicit BorrowedHandle(const QString& server)
        : m_server(server), m_handle(HandlePool::instance().take(server)) {}
    ~BorrowedHandle() {
        if (m_handle) HandlePool::instance().give(m_server, m_handle);
    }
    BorrowedHandle(const BorrowedHandle&) = delete;
    BorrowedHandle& operator=(const BorrowedHandle&) = delete;
    CURL* get() const { return m_handle; }

private:
    const QString& m_server;
    CURL* m_handle;
};

// Scheme, host and port: what a kept connection can serve.
QString serverOf(const QString& url) {
    const QUrl u(url);
    if (!u.isValid() || u.host().isEmpty()) return url; // refused by the call, in its own words
    const int port = u.port(u.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0 ? 443 : 80);
    return u.scheme().toLower() + u"://"_s + u.host() + u':' + QString::number(port);
}

} // namespace

SoapClient::SoapClient(QString url, QString ns)
    : m_url(std::move(url)), m_ns(std::move(ns)), m_server(serverOf(m_url)) {
    globalInit();
    HandlePool::instance().clientCreated(m_server);
}

SoapClient::~SoapClient() {
    HandlePool::instance().clientGone(m_server);
}

SoapResponse SoapClient::call(QStringView method, const SoapParams& params) {
    const QByteArray body = writeRequest(m_ns, method, params);
    const BorrowedHandle borrowed(m_server);
    CURL* h = borrowed.get();
    if (!h) throw ESoapError(ESoapError::Kind::Connect, u"无法初始化网络连接"_s);
    curl_easy_reset(h);

    const QByteArray url = m_url.toUtf8();
    const QByteArray action = "SOAPAction: \"" + m_ns.toUtf8() + '#' + method.toUtf8() + '"';
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=\"utf-8\"");
    headers = curl_slist_append(headers, action.constData());
    headers = curl_slist_append(headers, "Expect:"); // no 100-continue round trip on large bodies
    QByteArray answer;
    Progress progress;
    progress.sendMs = m_timeouts.sendMs;
    progress.receiveMs = m_timeouts.receiveMs;
    progress.lastChange = Clock::now();

    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Kvo SOAP 1.0");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(m_timeouts.connectMs));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 0L);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);

    const CURLcode rc = curl_easy_perform(h);
    curl_slist_free_all(headers);

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    const char* ctype = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &ctype);
    const QString contentType = ctype ? QString::fromLatin1(ctype) : QString();
    if (keepLastExchange) m_last = {int(status), contentType, body, answer};

    if (rc != CURLE_OK) {
        if (rc == CURLE_ABORTED_BY_CALLBACK && progress.fired == Progress::Fired::Send)
            throw ESoapError(ESoapError::Kind::SendTimeout, u"向服务器发送数据超时："_s + m_url);
        if (rc == CURLE_ABORTED_BY_CALLBACK && progress.fired == Progress::Fired::Receive)
            throw ESoapError(ESoapError::Kind::ReceiveTimeout, u"等待服务器回答超时："_s + m_url);
        curl_off_t connectUs = 0;
        curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectUs);
        const QString reason = TransferReason(rc);
        if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST ||
            rc == CURLE_COULDNT_RESOLVE_PROXY || (rc == CURLE_OPERATION_TIMEDOUT && connectUs == 0))
            throw ESoapError(ESoapError::Kind::Connect, u"无法连接服务器：%1（%2）"_s.arg(m_url, reason));
        throw ESoapError(ESoapError::Kind::Protocol, u"与服务器通讯失败：%1（%2）"_s.arg(m_url, reason));
    }

    const bool plainText = contentType.startsWith(u"text/html", Qt::CaseInsensitive) ||
                           contentType.startsWith(u"text/plain", Qt::CaseInsensitive);
    const bool badStatus = status >= 300 && status != 500;
    if (!plainText) {
        try {
            // A fault counts whatever the status; a readable answer only with 200 or 500.
            SoapResponse r = parseResponse(answer.constData(), size_t(answer.size()));
            if (!badStatus) return r;
        } catch (const ESoapFault&) {
            throw;
        } catch (const ESoapError&) {
            if (!badStatus) throw;
        }
    }
    if (badStatus)
        throw ESoapError(ESoapError::Kind::Http, u"服务器返回错误 %1：%2"_s.arg(status).arg(m_url),
                         int(status));
    throw ESoapError(ESoapError::Kind::Protocol, u"服务器的回答不是有效的SOAP消息："_s + shortText(answer),
                     int(status));
}

} // namespace kvo::soap
