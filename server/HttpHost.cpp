#include "server/HttpHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

namespace kvo::server {

namespace {

using Clock = std::chrono::steady_clock;

std::string numericAddress(const sockaddr_storage& a, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    return text;
}

std::string peerOf(int sock, int& port) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
    return numericAddress(a, port);
}

// A socket stream whose every wait ends at a deadline that only arriving (or departing) bytes
// push further, or at once when the host shuts down.
class DeadlineStream final : public httplib::Stream {
public:
    DeadlineStream(int sock, int wakeFd, const HttpHostLimits& limits, const std::atomic<int>& backlog)
        : m_sock(sock), m_wakeFd(wakeFd), m_limits(limits), m_backlog(backlog) {}

    // Waits for the first byte of the next request at most `wait`; false when none came. An idle
    // kept-alive connection also gives up its worker as soon as other connections wait for one.
    bool awaitRequest(std::chrono::milliseconds wait, bool keptAlive) {
        if (m_pos < m_len) return true;
        const auto end = Clock::now() + wait;
        if (!keptAlive) {
            m_deadline = end;
            return waitFor(POLLIN);
        }
        for (;;) {
            if (m_backlog.load() > 0) return false;
            m_deadline = std::min(end, Clock::now() + std::chrono::milliseconds(50));
            if (waitFor(POLLIN)) return true;
            if (Clock::now() >= end) return false;
            pollfd wake{m_wakeFd, POLLIN, 0};
            if (::poll(&wake, 1, 0) > 0) return false;
        }
    }
    void beginRequest() {
        m_writing = false;
        m_closing = false;
        m_received = 0;
        m_deadline = Clock::now() + m_limits.requestTimeout;
    }
    // The answer written: a head still kept (an answer without a body) goes out now; false when
    // the peer would not take it.
    bool endRequest() {
        const size_t head = std::exchange(m_headLen, 0);
        return head == 0 || sendAll(m_head, head);
    }
    // Whether the last answer said "Connection: close": no further request is read.
    bool closing() const { return m_closing; }

    // After an answer that closes: the answer is ended (FIN), and what the peer still sends (the
    // rest of a refused body) is read and dropped for a while. Closed with it unread, the
    // connection would be reset, and a reset may drop the answer before the peer has read it.
    void linger() {
        ::shutdown(m_sock, SHUT_WR);
        const auto end = Clock::now() + m_limits.lingerTimeout;
        size_t dropped = 0;
        while (dropped <= m_limits.maxRequestBytes && m_backlog.load() == 0) {
            m_deadline = std::min(end, Clock::now() + std::chrono::milliseconds(50));
            if (!waitFor(POLLIN)) {
                pollfd wake{m_wakeFd, POLLIN, 0};
                if (Clock::now() >= end || ::poll(&wake, 1, 0) > 0) return;
                continue;
            }
            const ssize_t n = ::recv(m_sock, m_buffer, sizeof m_buffer, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return;
            if (n > 0) dropped += size_t(n);
        }
    }

    bool is_readable() const override { return m_pos < m_len || waitFor(POLLIN); }
    bool is_writable() const override { return waitFor(POLLOUT); }

    ssize_t read(char* ptr, size_t size) override {
        if (m_pos >= m_len) {
            // Bytes already there are taken without a wait (a request's rest mostly is).
            ssize_t n = ::recv(m_sock, m_buffer, sizeof m_buffer, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!waitFor(POLLIN)) return -1;
                n = ::recv(m_sock, m_buffer, sizeof m_buffer, 0);
            }
            if (n <= 0) return n;
            m_received += size_t(n);
            // Headers may add 64 KB to the body's bound, no more.
            if (m_received > m_limits.maxRequestBytes + 65536) return -1;
            extend(size_t(n));
            m_pos = 0;
            m_len = size_t(n);
        }
        const size_t n = std::min(size, m_len - m_pos);
        std::memcpy(ptr, m_buffer + m_pos, n);
        m_pos += n;
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!m_writing) {
            // An interim answer ("100 Continue") goes out at once: the peer waits for it before it
            // sends the body.
            if (size > 10 && std::memcmp(ptr, "HTTP/1.1 1", 10) == 0)
                return sendAll(ptr, size) ? ssize_t(size) : -1;
            // The answer gets a time-out of its own, however long the call took.
            m_writing = true;
            m_deadline = Clock::now() + m_limits.requestTimeout;
            // The first write is the whole head (the library writes it in one piece).
            m_closing =
                std::string_view(ptr, size).find("\r\nConnection: close\r\n") != std::string_view::npos;
            // Its head (the first write) is kept to leave with the body in one send: one wake-up
            // of the peer instead of two.
            if (size <= sizeof m_head) {
                std::memcpy(m_head, ptr, size);
                m_headLen = size;
                return ssize_t(size);
            }
        }
        return m_headLen > 0 ? sendWithHead(ptr, size) : sendSome(ptr, size);
    }

    // Asked for every request; the connection's ends do not change, so each is looked up once.
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        if (!m_remoteKnown) {
            m_remoteIp = peerOf(m_sock, m_remotePort);
            m_remoteKnown = true;
        }
        ip = m_remoteIp;
        port = m_remotePort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        if (!m_localKnown) {
            sockaddr_storage a{};
            socklen_t len = sizeof a;
            if (::getsockname(m_sock, reinterpret_cast<sockaddr*>(&a), &len) == 0)
                m_localIp = numericAddress(a, m_localPort);
            m_localKnown = true;
        }
        ip = m_localIp;
        port = m_localPort;
    }
    socket_t socket() const override { return m_sock; }

private:
    // What the socket takes now, waiting for room only when it has none (the peer's window full).
    ssize_t sendSome(const char* ptr, size_t size) {
        ssize_t n = ::send(m_sock, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(POLLOUT)) return -1;
            n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        }
        if (n > 0) extend(size_t(n));
        return n;
    }

    bool sendAll(const char* ptr, size_t size) {
        while (size > 0) {
            const ssize_t n = sendSome(ptr, size);
            if (n <= 0) return false;
            ptr += n;
            size -= size_t(n);
        }
        return true;
    }

    // The kept head and the body's bytes in one send; the body's bytes it took.
    ssize_t sendWithHead(const char* ptr, size_t size) {
        iovec parts[2] = {{m_head, m_headLen}, {const_cast<char*>(ptr), size}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        ssize_t n = ::sendmsg(m_sock, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(POLLOUT)) return -1;
            n = ::sendmsg(m_sock, &message, MSG_NOSIGNAL);
        }
        if (n < 0) return n;
        extend(size_t(n));
        const size_t head = std::exchange(m_headLen, 0);
        if (size_t(n) >= head) return n - ssize_t(head);
        // Only part of the head went: its rest now, the body with the next write.
        return sendAll(m_head + n, head - size_t(n)) ? 0 : -1;
    }

    void extend(size_t bytes) {
        if (m_limits.minBytesPerSecond > 0)
            m_deadline += std::chrono::microseconds(int64_t(bytes) * 1000000 / m_limits.minBytesPerSecond);
    }

    // Waits for the socket until the deadline; a wait for reading also ends when the host shuts
    // down, while an answer already made is still written out.
    bool waitFor(short events) const {
        const bool reading = events == POLLIN;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd fds[2] = {{m_sock, events, 0}, {m_wakeFd, POLLIN, 0}};
            const int r = ::poll(fds, reading ? 2 : 1, int(std::min<int64_t>(left, INT_MAX)));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0 || (reading && fds[1].revents)) return false;
            return fds[0].revents != 0; // data, space, or the peer's end: the call then says which
        }
    }

    int m_sock;
    int m_wakeFd;
    const HttpHostLimits& m_limits;
    const std::atomic<int>& m_backlog;
    Clock::time_point m_deadline;
    size_t m_received = 0;
    bool m_writing = false;
    bool m_closing = false;
    char m_head[4096];
    size_t m_headLen = 0;
    mutable bool m_remoteKnown = false, m_localKnown = false;
    mutable std::string m_remoteIp, m_localIp;
    mutable int m_remotePort = 0, m_localPort = 0;
    char m_buffer[16384];
    size_t m_pos = 0;
    size_t m_len = 0;
};

// Workers started as connections need them, up to a bound; connections beyond wait in turn.
// backlog tells how many connections wait for a worker right now.
class GrowingPool final : public httplib::TaskQueue {
public:
    GrowingPool(int max, std::atomic<int>& backlog) : m_max(std::max(1, max)), m_backlog(backlog) {}

    void enqueue(std::function<void()> fn) override {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(fn));
        if (m_jobs.size() > m_idle && int(m_threads.size()) < m_max)
            m_threads.emplace_back([this] { work(); });
        else
            m_wake.notify_one();
        updateBacklog();
    }

    void shutdown() override {
        {
            std::lock_guard lock(m_mutex);
            m_shutdown = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                ++m_idle;
                m_wake.wait(lock, [&] { return !m_jobs.empty() || m_shutdown; });
                --m_idle;
                if (m_jobs.empty()) return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                updateBacklog();
            }
            job();
        }
    }

    // Under the lock: jobs no thread is free for, counting threads still to be started as free.
    void updateBacklog() {
        const long startable = m_max - long(m_threads.size());
        m_backlog = int(std::max<long>(0, long(m_jobs.size()) - long(m_idle) - startable));
    }

    const int m_max;
    std::atomic<int>& m_backlog;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_shutdown = false;
};

// A refusal that leaves (part of) the request's body unread: no further request can be read.
void refuse(httplib::Response& res, int status) {
    res.status = status;
    res.set_header("Connection", "close");
}

// The methods whose body the library reads before the handler runs.
bool carriesBody(const std::string& method) {
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" || method == "PRI";
}

uint64_t declaredLength(const httplib::Request& req) {
    return std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10);
}

// Whether the library answered an error before it read the request to its end: before its line
// was read (an address too long), a request it could not read (its own 400 carries no body), a
// body on a method it reads none for.
bool answeredUnread(const httplib::Request& req, const httplib::Response& res) {
    return req.method.empty() || (res.status == 400 && res.body.empty()) ||
           (!carriesBody(req.method) && (declaredLength(req) > 0 || req.has_header("Transfer-Encoding")));
}

} // namespace

// Body bytes held by one request, counted against its address's and the host's budget while the
// request is read and served.
class HttpHost::BodyLease {
public:
    BodyLease(HttpHost& host, std::string peer) : m_host(host), m_peer(std::move(peer)) {}
    ~BodyLease() {
        if (m_held == 0) return;
        std::lock_guard lock(m_host.m_mutex);
        m_host.m_bodyBytes -= m_held;
        auto it = m_host.m_bodyBytesPerAddress.find(m_peer);
        if ((it->second -= m_held) == 0) m_host.m_bodyBytesPerAddress.erase(it);
    }
    BodyLease(const BodyLease&) = delete;
    BodyLease& operator=(const BodyLease&) = delete;

    // False when n more bytes would pass either budget.
    bool take(size_t n) {
        const HttpHostLimits& l = m_host.m_limits;
        std::lock_guard lock(m_host.m_mutex);
        size_t& mine = m_host.m_bodyBytesPerAddress[m_peer];
        if (n > l.maxBodyBytesPerAddress - std::min(mine, l.maxBodyBytesPerAddress) ||
            n > l.maxBodyBytesInFlight - std::min(m_host.m_bodyBytes, l.maxBodyBytesInFlight)) {
            if (mine == 0) m_host.m_bodyBytesPerAddress.erase(m_peer);
            return false;
        }
        mine += n;
        m_host.m_bodyBytes += n;
        m_held += n;
        return true;
    }

private:
    HttpHost& m_host;
    std::string m_peer;
    size_t m_held = 0;
};

HttpHost::HttpHost(HttpHostLimits limits) : m_limits(limits) {
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int workers = m_limits.maxWorkers;
    new_task_queue = [this, workers] { return new GrowingPool(workers, m_backlog); };
    set_payload_max_length(m_limits.maxRequestBytes);
    set_keep_alive_max_count(size_t(std::max(1, m_limits.keepAliveMaxRequests)));
    // A body no route here takes is not read at all (the library would read, and decode, it).
    set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const int status = refusalBeforeBody(req, false);
        if (status == 0) return HandlerResponse::Unhandled;
        refuse(res, status);
        return HandlerResponse::Handled;
    });
    // A peer waiting to send its body hears at once whether to: "100 Continue", or the refusal.
    set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
        const int status = refusalBeforeBody(req, true);
        if (status == 0) return 100;
        refuse(res, status);
        return status;
    });
    httplib::Server::set_error_handler(HandlerWithResponse([this](const httplib::Request& req,
                                                                  httplib::Response& res) {
        const bool unread = answeredUnread(req, res);
        const HandlerResponse answer = m_errorHandler ? m_errorHandler(req, res) : HandlerResponse::Unhandled;
        // The rest of the request is still on the connection: no further request can be read.
        if (unread && !res.has_header("Connection")) res.set_header("Connection", "close");
        return answer;
    }));
    // SO_REUSEADDR alone: a restart binds over old connections in TIME_WAIT, but a second server
    // never shares a port one listens on.
    set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

HttpHost::~HttpHost() {
    // A port bound but never served (its twin could not be bound) is given back.
    unbind();
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void HttpHost::unbind() {
    if (!is_running() && svr_sock_ != INVALID_SOCKET) ::close(svr_sock_.exchange(INVALID_SOCKET));
}

int HttpHost::bindTo(const std::string& host, int port) {
    errno = 0;
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    m_portInUse = bound <= 0 && errno == EADDRINUSE;
    if (bound > 0) ::listen(svr_sock_, SOMAXCONN);
    return bound;
}

void HttpHost::shutdown() {
    const uint64_t one = 1;
    if (m_wakeFd >= 0 && ::write(m_wakeFd, &one, sizeof one) < 0) {
        // An eventfd write fails only when the counter is full, and then it is readable anyway.
    }
    stop();
}

HttpHost& HttpHost::Post(const std::string& pattern, Handler handler) {
    m_bodyRoutes.emplace_back(pattern);
    httplib::Server::Post(
        pattern, [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                                      const httplib::ContentReader& content) {
            BodyLease lease(*this, req.remote_addr);
            std::string body;
            if (!req.has_header("Content-Encoding") && declaredLength(req) <= m_limits.maxRequestBytes)
                body.reserve(size_t(declaredLength(req)));
            // The reader hands over the body as decoded: the bound holds on what it decodes, and
            // nothing is decoded past it.
            int refusal = 0;
            const bool read = content([&](const char* data, size_t n) {
                if (n > m_limits.maxRequestBytes - body.size())
                    refusal = 413;
                else if (!lease.take(n))
                    refusal = 503;
                else
                    body.append(data, n);
                return refusal == 0;
            });
            if (!read || refusal != 0) {
                // The library's own refusal (a length past the bound, a broken body) or ours.
                refuse(res, refusal != 0 ? refusal : std::max(res.status, 400));
                return;
            }
            // The library's request is its own non-const object, handed to routes as const.
            const_cast<httplib::Request&>(req).body = std::move(body);
            handler(req, res);
        });
    return *this;
}

HttpHost& HttpHost::set_error_handler(HandlerWithResponse handler) {
    m_errorHandler = std::move(handler);
    return *this;
}

int HttpHost::refusalBeforeBody(const httplib::Request& req, bool beforeContinue) const {
    if (!carriesBody(req.method)) return 0;
    if (req.method != "POST") return 405;
    if (std::none_of(m_bodyRoutes.begin(), m_bodyRoutes.end(),
                     [&](const std::regex& route) { return std::regex_match(req.path, route); }))
        return 404;
    // No route here reads form data; the library would parse it apart without bound.
    if (req.is_multipart_form_data()) return 415;
    if (beforeContinue && declaredLength(req) > m_limits.maxRequestBytes) return 413;
    return 0;
}

int HttpHost::openConnections() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

size_t HttpHost::bodyBytesHeld() const {
    std::lock_guard lock(m_mutex);
    return m_bodyBytes;
}

bool HttpHost::process_and_close_socket(socket_t sock) {
    int port = 0;
    const std::string peer = peerOf(sock, port);
    bool admitted = true;
    {
        std::lock_guard lock(m_mutex);
        ++m_open;
        const int mine = ++m_perAddress[peer];
        admitted = m_limits.maxConnectionsPerAddress <= 0 || mine <= m_limits.maxConnectionsPerAddress;
    }
    if (!admitted) {
        static const char busy[] =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        if (::send(sock, busy, sizeof busy - 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
            // The peer is gone already; nothing more to tell it.
        }
    } else {
        DeadlineStream stream(sock, m_wakeFd, m_limits, m_backlog);
        for (int left = std::max(1, m_limits.keepAliveMaxRequests); left > 0; --left) {
            const bool first = left == m_limits.keepAliveMaxRequests;
            if (svr_sock_ == INVALID_SOCKET ||
                !stream.awaitRequest(first ? m_limits.requestTimeout : m_limits.keepAliveTimeout, !first))
                break;
            stream.beginRequest();
            bool closed = false;
            const bool served = process_request(stream, left == 1, closed, nullptr);
            if (!stream.endRequest() || !served || closed || stream.closing()) break;
        }
        if (stream.closing()) stream.linger();
    }
    {
        std::lock_guard lock(m_mutex);
        --m_open;
        if (--m_perAddress[peer] == 0) m_perAddress.erase(peer);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
}

} // namespace kvo::server
