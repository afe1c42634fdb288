#include "server/HttpHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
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
        m_received = 0;
        m_deadline = Clock::now() + m_limits.requestTimeout;
    }
    // The answer written: a head still kept (an answer without a body) goes out now; false when
    // the peer would not take it.
    bool endRequest() {
        const size_t head = std::exchange(m_headLen, 0);
        return head == 0 || sendAll(m_head, head);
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
            // The answer gets a time-out of its own, however long the call took.
            m_writing = true;
            m_deadline = Clock::now() + m_limits.requestTimeout;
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

} // namespace

HttpHost::HttpHost(HttpHostLimits limits) : m_limits(limits) {
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int workers = m_limits.maxWorkers;
    new_task_queue = [this, workers] { return new GrowingPool(workers, m_backlog); };
    set_payload_max_length(m_limits.maxRequestBytes);
    set_keep_alive_max_count(size_t(std::max(1, m_limits.keepAliveMaxRequests)));
    // SO_REUSEADDR alone: a restart binds over old connections in TIME_WAIT, but a second server
    // never shares a port one listens on.
    set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

HttpHost::~HttpHost() {
    // A port bound but never served (its twin could not be bound) is given back.
    if (!is_running() && svr_sock_ != INVALID_SOCKET) ::close(svr_sock_.exchange(INVALID_SOCKET));
    if (m_wakeFd >= 0) ::close(m_wakeFd);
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

int HttpHost::openConnections() const {
    std::lock_guard lock(m_mutex);
    return m_open;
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
            if (!stream.endRequest() || !served || closed) break;
        }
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
