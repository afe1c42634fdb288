#include "server/HttpHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace kvo::server {

namespace {

using Clock = std::chrono::steady_clock;

// How much lower the workers of large requests run than those of small ones: under a storm of
// large bodies a sign-in still gets most of a core.
constexpr int LargeRequestNiceness = 10;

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

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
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

// A refusal that leaves (part of) the request's body unread: no further request can be read.
void refuse(httplib::Response& res, int status) {
    res.status = status;
    res.set_header("Connection", "close");
}

const char* reasonPhrase(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// A request's line and headers read as the library reads them (the library reads them again when
// it serves the request): enough to tell where its body ends and whether it is to be read at all.
bool parseHead(std::string_view head, httplib::Request& req) {
    const size_t lineEnd = head.find('\n');
    if (lineEnd == std::string_view::npos || lineEnd < 1 || head[lineEnd - 1] != '\r') return false;
    const std::string line(head.substr(0, lineEnd - 1));
    size_t count = 0;
    httplib::detail::split(line.data(), line.data() + line.size(), ' ', [&](const char* b, const char* e) {
        if (count == 0) req.method.assign(b, e);
        if (count == 1) req.target.assign(b, e);
        if (count == 2) req.version.assign(b, e);
        ++count;
    });
    if (count != 3) return false;
    req.path = httplib::detail::decode_url(req.target.substr(0, req.target.find('?')), false);
    for (size_t at = lineEnd + 1; at < head.size();) {
        const size_t end = head.find('\n', at);
        if (end == std::string_view::npos) break;
        std::string_view h = head.substr(at, end + 1 - at);
        at = end + 1;
        if (h.size() < 2 || h[h.size() - 2] != '\r') continue; // the library skips such a line
        h.remove_suffix(2);
        if (h.empty()) break;
        while (!h.empty() && (h.back() == ' ' || h.back() == '\t'))
            h.remove_suffix(1);
        const size_t colon = h.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = h.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        if (value.empty()) continue;
        req.headers.emplace(std::string(h.substr(0, colon)),
                            httplib::detail::decode_url(std::string(value), false));
    }
    return true;
}

// What decoding a body in its content coding takes before a byte of it is decoded: the
// decoder's window (brotli's as the stream's header declares it) and its state.
size_t codingWindow(const httplib::Request& req, std::string_view body) {
    const std::string coding = req.get_header_value("Content-Encoding");
    if (sameText(coding, "gzip") || sameText(coding, "deflate")) return size_t(64) << 10;
    if (!sameText(coding, "br")) return 0;
    if (req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos) {
        // The first chunk's data, past its size line.
        const size_t line = body.find("\r\n");
        body = line == std::string_view::npos ? std::string_view() : body.substr(line + 2);
    }
    // The window's bits, as the stream's first bits give them (the largest where unreadable).
    int bits = 24;
    if (body.size() >= 1) {
        const unsigned first = static_cast<unsigned char>(body[0]);
        const unsigned second = body.size() >= 2 ? static_cast<unsigned char>(body[1]) : 0;
        const unsigned header = first | (second << 8);
        if ((header & 1) == 0)
            bits = 16;
        else if (const unsigned n = (header >> 1) & 7; n != 0)
            bits = int(17 + n);
        else if (const unsigned m = (header >> 4) & 7; m > 1)
            bits = int(8 + m);
        else if (m == 0)
            bits = 17;
    }
    return (size_t(1) << bits) + (size_t(256) << 10);
}

// The cores the process may run on (a process pinned to some runs no more workers than they run).
int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return std::max(1, int(std::thread::hardware_concurrency()));
}

// What a buffer holding `size` bytes and `need` more grows to: twice what it holds, as strings
// grow, within `most` (the bytes it can come to) and never below what it must hold.
size_t grownTo(size_t capacity, size_t need, size_t most) {
    return std::max(need, std::min(2 * capacity, std::max(most, need)));
}

} // namespace

// What becomes of a connection once its answer went out.
enum class AfterAnswer { Keep, Linger, Close };

// A chunked body's framing, read as its bytes arrive.
struct HttpHost::ChunkReader {
    enum class State { Size, Data, DataEnd, Last, Done } state = State::Size;
    size_t pos = 0;   // where reading goes on, in the connection's bytes
    size_t left = 0;  // bytes left of the chunk being read
    size_t total = 0; // data bytes so far

    // Reads on through `in`, handing each piece of data to `data`; the status to refuse the
    // request with (400: no chunked body, 413: larger than max), else 0.
    template <class Data> int read(const std::string& in, size_t max, Data&& data) {
        while (state != State::Done && pos < in.size()) {
            switch (state) {
            case State::Size: {
                const size_t end = in.find('\n', pos);
                if (end == std::string::npos) return in.size() - pos > 64 ? 400 : 0;
                if (end - pos > 64 || end == pos || in[end - 1] != '\r') return 400;
                size_t size = 0, digits = 0;
                for (size_t i = pos; i < end - 1 && std::isxdigit(static_cast<unsigned char>(in[i])); ++i) {
                    size =
                        size * 16 + size_t(std::isdigit(static_cast<unsigned char>(in[i]))
                                               ? in[i] - '0'
                                               : std::tolower(static_cast<unsigned char>(in[i])) - 'a' + 10);
                    if (size > max) return 413;
                    ++digits;
                }
                if (digits == 0) return 400;
                if (size > max - total) return 413;
                pos = end + 1;
                left = size;
                state = size == 0 ? State::Last : State::Data;
                break;
            }
            case State::Data: {
                const size_t n = std::min(left, in.size() - pos);
                if (!data(pos, n)) return -1;
                pos += n;
                left -= n;
                total += n;
                if (left == 0) state = State::DataEnd;
                break;
            }
            case State::DataEnd:
            case State::Last:
                if (in.size() - pos < 2) return 0;
                if (in.compare(pos, 2, "\r\n") != 0) return 400;
                pos += 2;
                state = state == State::Last ? State::Done : State::Size;
                break;
            case State::Done:
                break;
            }
        }
        return 0;
    }
};

// ---- what requests hold --------------------------------------------------------------------

// Bytes counted against the budgets of an address and of the host: a connection's bytes read
// and not yet served, or a request's while a worker serves it.
class HttpHost::Lease {
public:
    Lease(HttpHost& host, std::string peer) : m_host(host), m_peer(std::move(peer)) {}
    ~Lease() { giveBack(m_held, m_body); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    // False when n more bytes would pass a budget; a small request may also take from the reserve.
    bool take(size_t n, bool body, bool small) {
        const HttpHostLimits& l = m_host.m_limits;
        std::lock_guard lock(m_host.m_mutex);
        // A small request may go past the address's bound and the bound in all by the reserve:
        // an address's own large bodies do not turn away its sign-in either.
        const size_t reserve = small ? l.reservedBytes : 0;
        const size_t all = l.maxBodyBytesInFlight + reserve;
        if (n > room(m_host.m_heldPerAddress, m_peer, l.maxBodyBytesPerAddress + reserve) ||
            n > all - std::min(m_host.m_held, all) ||
            (!m_account.empty() && n > room(m_host.m_heldPerAccount, m_account, l.maxBytesPerAccount)))
            return false;
        add(n, body);
        return true;
    }

    // Counts n more whatever the budgets hold: memory already taken (an answer made); the next
    // request finds the budgets the fuller for it.
    void force(size_t n) {
        std::lock_guard lock(m_host.m_mutex);
        add(n, false);
    }

    void giveBack(size_t n, size_t body) {
        n = std::min(n, m_held);
        body = std::min(body, m_body);
        if (n == 0 && body == 0) return;
        std::lock_guard lock(m_host.m_mutex);
        m_held -= n;
        m_body -= body;
        m_host.m_held -= n;
        m_host.m_bodyBytes -= body;
        less(m_host.m_heldPerAddress, m_peer, n);
        if (!m_account.empty()) less(m_host.m_heldPerAccount, m_account, n);
    }

    // Holds exactly n: what a buffer now takes (counted whatever the budgets hold).
    void settle(size_t n) {
        if (n < m_held)
            giveBack(m_held - n, m_held - n);
        else if (n > m_held)
            force(n - m_held);
    }

    // Hands n bytes (body of them) over to another lease of the same address, budgets unchanged
    // (but for the accounts when they differ).
    void handOver(Lease& to, size_t n, size_t body) {
        n = std::min(n, m_held);
        body = std::min({body, m_body, n});
        std::lock_guard lock(m_host.m_mutex);
        m_held -= n;
        m_body -= body;
        to.m_held += n;
        to.m_body += body;
        if (m_account != to.m_account) {
            if (!m_account.empty()) less(m_host.m_heldPerAccount, m_account, n);
            if (!to.m_account.empty()) m_host.m_heldPerAccount[to.m_account] += n;
        }
    }

    // What the lease holds counts against `account` from now on; false (nothing moved) when the
    // account holds its share already (with `force`, moved whatever it holds: memory taken).
    bool chargeTo(const std::string& account, bool force = false) {
        const HttpHostLimits& l = m_host.m_limits;
        std::lock_guard lock(m_host.m_mutex);
        if (account == m_account) return true;
        if (!force && !account.empty() &&
            (m_held > room(m_host.m_heldPerAccount, account, l.maxBytesPerAccount) ||
             room(m_host.m_heldPerAccount, account, l.maxBytesPerAccount) == 0))
            return false;
        if (!m_account.empty()) less(m_host.m_heldPerAccount, m_account, m_held);
        if (!account.empty() && m_held > 0) m_host.m_heldPerAccount[account] += m_held;
        m_account = account;
        return true;
    }

    const std::string& account() const { return m_account; }
    HttpHost& host() const { return m_host; }

    // Of the bytes held, n more count as body.
    void asBody(size_t n) {
        std::lock_guard lock(m_host.m_mutex);
        n = std::min(n, m_held - m_body);
        m_host.m_bodyBytes += n;
        m_body += n;
    }

    // The bytes held stay, no longer counted as body.
    void notBody() {
        std::lock_guard lock(m_host.m_mutex);
        m_host.m_bodyBytes -= m_body;
        m_body = 0;
    }

    size_t held() const { return m_held; }
    size_t body() const { return m_body; }

private:
    // What a budget of one key has left (called under the host's mutex).
    static size_t room(const std::map<std::string, size_t>& held, const std::string& key, size_t most) {
        const auto it = held.find(key);
        return most - std::min(it == held.end() ? 0 : it->second, most);
    }
    static void less(std::map<std::string, size_t>& held, const std::string& key, size_t n) {
        const auto it = held.find(key);
        if (it != held.end() && (it->second -= std::min(n, it->second)) == 0) held.erase(it);
    }
    void add(size_t n, bool body) {
        m_host.m_heldPerAddress[m_peer] += n;
        if (!m_account.empty()) m_host.m_heldPerAccount[m_account] += n;
        m_host.m_held += n;
        m_host.m_peakHeld = std::max(m_host.m_peakHeld, m_host.m_held);
        m_held += n;
        if (body) {
            m_host.m_bodyBytes += n;
            m_body += n;
        }
    }

    HttpHost& m_host;
    std::string m_peer;
    std::string m_account;
    size_t m_held = 0;
    size_t m_body = 0;
};

// ---- connections and requests ----------------------------------------------------------------

struct HttpHost::Connection {
    Connection(HttpHost& host, int socket, std::string address, int fromPort)
        : fd(socket), peer(std::move(address)), port(fromPort), lease(host, peer) {}

    // Answering: the host's own answer, then the connection closes; Sending: a served request's
    // answer, then what `after` says.
    enum class Phase { Head, Body, Serving, Answering, Sending, Lingering };
    enum class Framing { Length, Chunked };

    int fd;
    std::string peer;
    int port;
    Lease lease; // of the bytes `in` and `out` take
    Phase phase = Phase::Head;
    bool keptAlive = false; // waiting for a further request
    bool started = false;   // the request's first byte arrived
    int served = 0;
    Clock::time_point deadline; // the head's, the body's, the answer's or the linger's
    Clock::time_point stall;    // the body's next byte
    Clock::time_point bodyStart;
    std::string in;     // bytes read and not yet served
    size_t scanned = 0; // of the head, looked through
    size_t lines = 0;
    size_t headLen = 0;
    httplib::Request head;
    Framing framing = Framing::Length;
    size_t bodyLength = 0; // by Content-Length
    size_t checked = 0;    // body bytes the check has seen (by Content-Length)
    ChunkReader chunks;
    bool identity = true; // no content coding
    bool continueSent = false;
    bool small = false;
    BodyCheck check;
    std::string out; // the answer going out
    size_t outPos = 0;
    size_t outHeld = 0; // of the lease, the answer's (Sending)
    AfterAnswer after = AfterAnswer::Close;
    size_t dropped = 0;
    uint32_t watched = 0; // the events epoll waits for (0: not registered)

    void resetRequest() {
        phase = Phase::Head;
        started = false;
        scanned = 0;
        lines = 0;
        headLen = 0;
        head = httplib::Request();
        framing = Framing::Length;
        bodyLength = 0;
        checked = 0;
        chunks = ChunkReader();
        identity = true;
        continueSent = false;
        small = false;
        check = nullptr;
    }
};

struct HttpHost::Job {
    Job(HttpHost& host, std::unique_ptr<Connection> c) : conn(std::move(c)), lease(host, conn->peer) {}

    std::unique_ptr<Connection> conn;
    std::string request; // its head and body as they arrived
    size_t headLen = 0;
    size_t readPos = 0;
    bool identityBody = false; // by Content-Length without a content coding: handed over as it is
    bool small = false;        // within the bytes that may also take from the reserve...
    size_t holdable = 0;       // ...up to this much held
    bool bodyTaken = false;
    bool continueSent = false;
    Workers* pool = nullptr; // the workers serving it
    bool heavyTurn = false;  // it builds past the small bound: it holds one of the large turns
    BodyCheck check;         // still to be fed (the decoded body of a content coding)
    Lease lease;
    std::string answer;    // as the library wrote it, for the reader to send
    size_t answerHeld = 0; // of the lease, the answer's
    using Outcome = AfterAnswer;
    Outcome outcome = Outcome::Close;

    // The body as it arrived, without a copy; the head's bytes are given back.
    std::string takeBody() {
        request.erase(0, headLen);
        lease.giveBack(headLen, 0);
        bodyTaken = true;
        readPos = 0;
        return std::move(request);
    }
    // The bytes as they arrived are read (and decoded): given back.
    void releaseRequest() {
        const size_t raw = request.size();
        const size_t body = raw - std::min(raw, headLen);
        std::string().swap(request);
        readPos = 0;
        bodyTaken = true;
        lease.giveBack(raw, body);
    }
};

thread_local HttpHost::Job* HttpHost::s_current = nullptr;

namespace {

// The stream a worker serves one request on: its bytes as they arrived; the answer into a
// buffer (counted as it grows) that the reader sends as the peer takes it, so a slow reader holds
// no worker. An answer past the buffer's bound goes straight to the socket at a minimum rate (an
// answer already made is written out even while the host shuts down).
class ServingStream final : public httplib::Stream {
public:
    using Count = std::function<void(size_t more, size_t less)>;
    ServingStream(int sock, const HttpHostLimits& limits, std::string& request, size_t& pos,
                  const bool& taken, bool continueSent, const std::string& peer, int port,
                  std::string& answer, Count count)
        : m_sock(sock), m_limits(limits), m_request(request), m_pos(pos), m_taken(taken),
          m_continueSent(continueSent), m_peer(peer), m_port(port), m_answer(answer),
          m_count(std::move(count)) {}
    // Whether the answer said "Connection: close": no further request is read.
    bool closing() const { return m_closing; }
    // Whether the library read the request to its end, no further.
    bool consumed() const { return m_taken || m_pos == m_request.size(); }

    bool is_readable() const override { return !m_taken && m_pos < m_request.size(); }
    bool is_writable() const override { return waitFor(POLLOUT); }

    ssize_t read(char* ptr, size_t size) override {
        if (m_taken) return 0;
        const size_t n = std::min(size, m_request.size() - m_pos);
        std::memcpy(ptr, m_request.data() + m_pos, n);
        m_pos += n;
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!m_writing) {
            // An interim answer ("100 Continue") goes out at once: the peer waits for it before it
            // sends the body; unless it was sent already, as the body was waited for.
            if (size > 10 && std::memcmp(ptr, "HTTP/1.1 1", 10) == 0) {
                if (m_continueSent) return ssize_t(size);
                return sendAll(ptr, size) ? ssize_t(size) : -1;
            }
            // The answer gets a time-out of its own, however long the call took.
            m_writing = true;
            m_deadline = Clock::now() + m_limits.requestTimeout;
            // The first write is the whole head (the library writes it in one piece).
            m_closing =
                std::string_view(ptr, size).find("\r\nConnection: close\r\n") != std::string_view::npos;
        }
        if (!m_direct) {
            const size_t need = m_answer.size() + size;
            if (need <= m_limits.maxBufferedAnswer) {
                if (need > m_answer.capacity()) {
                    const size_t to = grownTo(m_answer.capacity(), need, m_limits.maxBufferedAnswer);
                    m_count(to - m_answer.capacity(), 0);
                    m_answer.reserve(to);
                }
                m_answer.append(ptr, size);
                return ssize_t(size);
            }
            // Past the buffer's bound: what it holds goes first, the rest straight after it.
            m_direct = true;
            const bool sent = sendAll(m_answer.data(), m_answer.size());
            const size_t held = m_answer.capacity();
            std::string().swap(m_answer);
            m_count(0, held);
            if (!sent) return -1;
        }
        return sendSome(ptr, size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = m_peer;
        port = m_port;
    }
    // Asked for every request; looked up once.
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

    void extend(size_t bytes) {
        if (m_limits.minBytesPerSecond > 0)
            m_deadline += std::chrono::microseconds(int64_t(bytes) * 1000000 / m_limits.minBytesPerSecond);
    }

    bool waitFor(short events) const {
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd fd{m_sock, events, 0};
            const int r = ::poll(&fd, 1, int(std::min<int64_t>(left, INT_MAX)));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            return fd.revents != 0; // space, or the peer's end: the call then says which
        }
    }

    int m_sock;
    const HttpHostLimits& m_limits;
    std::string& m_request;
    size_t& m_pos;
    const bool& m_taken;
    bool m_continueSent;
    const std::string& m_peer;
    int m_port;
    Clock::time_point m_deadline;
    bool m_writing = false;
    bool m_closing = false;
    std::string& m_answer;
    Count m_count;
    bool m_direct = false;
    mutable bool m_localKnown = false;
    mutable std::string m_localIp;
    mutable int m_localPort = 0;
};

} // namespace

// ---- workers -----------------------------------------------------------------------------------

// Threads started as requests need them, up to a bound; one idle a while ends. Jobs waiting
// take turns by their key (the account or address that sent them), so one caller's many requests
// do not queue another's behind them all. Threads of a pool with a niceness run at that lower
// priority; in a pool without, a job that runs long is lowered to `lowered` as it runs (its
// thread then ends with the job: a thread may not raise its priority again).
class HttpHost::Workers {
public:
    Workers(int max, std::chrono::milliseconds idle, int niceness = 0, int lowered = 0)
        : m_max(std::max(1, max)), m_idleTimeout(idle), m_niceness(niceness), m_lowered(lowered) {}
    ~Workers() { stop(); }

    void post(std::function<void()> fn, const std::string& key = {}) {
        std::lock_guard lock(m_mutex);
        std::deque<std::function<void()>>& queue = m_jobs[key];
        if (queue.empty()) m_turns.push_back(key);
        queue.push_back(std::move(fn));
        ++m_waiting;
        if (m_waiting > m_idle && m_threads - m_blocked < m_max && m_threads < 4 * m_max)
            startThread();
        else
            m_wake.notify_one();
    }

    // Runs `wait` on one of the pool's threads as a wait that takes no CPU: another thread may
    // serve what waits meanwhile (up to a few times the bound in threads).
    template <class Wait> auto waiting(Wait&& wait) {
        {
            std::lock_guard lock(m_mutex);
            ++m_blocked;
            if (m_waiting > m_idle && m_threads - m_blocked < m_max && m_threads < 4 * m_max) startThread();
        }
        auto result = wait();
        std::lock_guard lock(m_mutex);
        --m_blocked;
        return result;
    }

    // The jobs that have run longer than `after` go on at the lower priority.
    void lowerLong(Clock::time_point now, std::chrono::milliseconds after) {
        if (m_lowered <= m_niceness || after.count() <= 0) return;
        std::lock_guard lock(m_mutex);
        for (Running* r : m_running)
            if (!r->lowered && now - r->since >= after) {
                r->lowered = true;
                ::setpriority(PRIO_PROCESS, id_t(r->tid), m_lowered);
            }
    }

    // The jobs posted are run; then every thread ends.
    void stop() {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_wake.notify_all();
        m_gone.wait(lock, [&] { return m_threads == 0; });
    }

    int threads() {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    // What the reader needs of a thread running a job (guarded by the mutex).
    struct Running {
        pid_t tid = 0;
        Clock::time_point since;
        bool lowered = false;
    };

    void startThread() {
        ++m_threads;
        std::thread([this] { work(); }).detach();
    }

    void work() {
        Running me;
        me.tid = pid_t(::syscall(SYS_gettid));
        if (m_niceness > 0) ::setpriority(PRIO_PROCESS, id_t(me.tid), m_niceness);
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            const bool woken =
                m_wake.wait_for(lock, m_idleTimeout, [&] { return m_waiting > 0 || m_stopping; });
            --m_idle;
            if (m_waiting == 0 && (m_stopping || !woken)) break;
            if (m_waiting == 0) continue;
            // The next key's turn: its oldest job; it queues again behind the others if it has more.
            const std::string key = std::move(m_turns.front());
            m_turns.pop_front();
            const auto queue = m_jobs.find(key);
            std::function<void()> job = std::move(queue->second.front());
            queue->second.pop_front();
            if (queue->second.empty())
                m_jobs.erase(queue);
            else
                m_turns.push_back(key);
            --m_waiting;
            me.since = Clock::now();
            m_running.push_back(&me);
            lock.unlock();
            job();
            lock.lock();
            m_running.erase(std::find(m_running.begin(), m_running.end(), &me));
            if (me.lowered) {
                // Lowered for good: a thread at the pool's priority takes over what waits.
                if (m_waiting > m_idle) startThread();
                break;
            }
        }
        if (--m_threads == 0) m_gone.notify_all();
    }

    const int m_max;
    const std::chrono::milliseconds m_idleTimeout;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_gone;
    const int m_niceness;
    const int m_lowered;
    std::map<std::string, std::deque<std::function<void()>>> m_jobs;
    std::deque<std::string> m_turns;
    std::vector<Running*> m_running;
    size_t m_waiting = 0;
    int m_threads = 0;
    int m_blocked = 0; // threads whose job waits for a turn of the large requests
    size_t m_idle = 0;
    bool m_stopping = false;
};

// ---- the reader of every connection --------------------------------------------------------------

class HttpHost::Reactor {
public:
    explicit Reactor(HttpHost& host) : m_host(host), m_limits(host.m_limits) {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        m_event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = m_event;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_event, &e);
        m_lastBusy = Clock::now();
        m_thread = std::thread([this] { run(); });
    }
    ~Reactor() {
        stop();
        ::close(m_epoll);
        ::close(m_event);
    }

    // A connection accepted (on the library's thread).
    void adopt(int fd) {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            ::close(fd);
            return;
        }
        m_adopted.push_back(fd);
        wake();
    }

    // A request served (on a worker): its connection comes back.
    void giveBack(std::unique_ptr<Connection> c, Job::Outcome outcome) {
        std::unique_lock lock(m_mutex);
        if (m_stopping) {
            lock.unlock();
            m_host.closeConnection(std::move(c));
            return;
        }
        m_returned.emplace_back(std::move(c), outcome);
        wake();
    }

    void stop() {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) return;
            m_stopping = true;
            wake();
        }
        if (m_thread.joinable()) m_thread.join();
    }

private:
    using Phase = Connection::Phase;

    void wake() {
        const uint64_t one = 1;
        if (::write(m_event, &one, sizeof one) < 0) {
            // Full only when it is readable anyway.
        }
    }

    void run() {
        std::vector<epoll_event> events(256);
        for (;;) {
            const int n = ::epoll_wait(m_epoll, events.data(), int(events.size()), waitMs());
            // Quieted before the queues are taken: what is queued after wakes the next wait.
            uint64_t count = 0;
            if (::read(m_event, &count, sizeof count) < 0) {
                // Nothing was queued.
            }
            std::vector<int> adopted;
            std::vector<std::pair<std::unique_ptr<Connection>, Job::Outcome>> returned;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping) break;
                adopted.swap(m_adopted);
                returned.swap(m_returned);
            }
            for (int i = 0; i < n; ++i) {
                if (events[size_t(i)].data.fd == m_event) continue;
                const int fd = events[size_t(i)].data.fd;
                const uint32_t what = events[size_t(i)].events;
                if (Connection* c = find(fd); c && (what & EPOLLOUT)) flush(*c);
                if (Connection* c = find(fd); c && (what & (EPOLLIN | EPOLLHUP | EPOLLERR))) readFrom(*c);
            }
            for (int fd : adopted)
                admit(fd);
            for (auto& [c, outcome] : returned)
                takeBack(std::move(c), outcome);
            const auto now = Clock::now();
            if (now - m_lastSweep >= std::chrono::milliseconds(20)) {
                m_lastSweep = now;
                sweep(now);
                m_host.m_workers->lowerLong(now, m_limits.longCall);
            }
            idle(now);
        }
        // Stopping: every connection not being served ends now.
        for (auto& [fd, c] : m_conns)
            if (c) m_host.closeConnection(std::move(c));
        m_conns.clear();
    }

    Connection* find(int fd) {
        const auto it = m_conns.find(fd);
        return it == m_conns.end() ? nullptr : it->second.get();
    }

    int waitMs() const {
        if (!m_conns.empty() || m_inFlight > 0) return 20;
        if (m_host.m_idleHandler && !m_idleRan) return 200;
        return -1;
    }

    void watch(Connection& c, uint32_t events) {
        if (c.watched == events) return;
        epoll_event e{};
        e.events = events;
        e.data.fd = c.fd;
        if (events == 0)
            ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, c.fd, &e);
        else
            ::epoll_ctl(m_epoll, c.watched == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, c.fd, &e);
        c.watched = events;
    }

    void admit(int fd) {
        int port = 0;
        std::string peer = peerOf(fd, port);
        bool admitted = true;
        {
            std::lock_guard lock(m_host.m_mutex);
            ++m_host.m_open;
            const int mine = ++m_host.m_perAddress[peer];
            admitted = m_limits.maxConnectionsPerAddress <= 0 || mine <= m_limits.maxConnectionsPerAddress;
        }
        auto owned = std::make_unique<Connection>(m_host, fd, std::move(peer), port);
        Connection& c = *owned;
        m_conns[fd] = std::move(owned);
        c.deadline = Clock::now() + m_limits.requestTimeout;
        watch(c, EPOLLIN);
        if (!admitted) answer(c, m_host.refusalAnswer(503));
    }

    void takeBack(std::unique_ptr<Connection> owned, Job::Outcome outcome) {
        --m_inFlight;
        m_lastBusy = Clock::now();
        Connection& c = *owned;
        m_conns[c.fd] = std::move(owned);
        if (outcome == Job::Outcome::Close) return close(c);
        if (c.outPos < c.out.size()) {
            // The answer goes out as the peer takes it, at the minimum rate.
            c.phase = Phase::Sending;
            c.after = outcome;
            c.deadline = Clock::now() + m_limits.requestTimeout + rateTime(c.out.size() - c.outPos);
            return flush(c);
        }
        answered(c, outcome);
    }

    // Time the minimum rate gives `bytes`.
    std::chrono::microseconds rateTime(size_t bytes) const {
        return m_limits.minBytesPerSecond > 0
                   ? std::chrono::microseconds(int64_t(bytes) * 1000000 / m_limits.minBytesPerSecond)
                   : std::chrono::microseconds(0);
    }

    // A request answered: the connection lingers, or waits for the next request.
    void answered(Connection& c, Job::Outcome outcome) {
        if (outcome == Job::Outcome::Linger) return linger(c);
        c.resetRequest();
        c.keptAlive = true;
        c.deadline = Clock::now() + m_limits.keepAliveTimeout;
        if (c.in.empty()) std::string().swap(c.in); // an idle connection keeps no buffer
        c.lease.settle(c.in.capacity());
        watch(c, EPOLLIN);
        if (!c.in.empty()) advance(c);
    }

    // The peer's bytes: one read a turn, so that every connection gets its turn soon (a sign-in
    // is not read after megabytes of others' bodies).
    void readFrom(Connection& c) {
        char buf[65536];
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        if (n == 0 && (c.phase == Phase::Answering || c.phase == Phase::Sending)) {
            // The peer is done sending; it may still read the answer.
            return watch(c, EPOLLOUT);
        }
        if (n <= 0) {
            // The peer ended (or reset) the connection: what it sent is not a whole request.
            return close(c);
        }
        if (c.phase == Phase::Lingering || c.phase == Phase::Answering) {
            c.dropped += size_t(n);
            if (c.dropped > m_limits.maxRequestBytes) close(c);
            return;
        }
        const bool body = c.phase == Phase::Body;
        // What the buffer takes as it grows is counted, not the bytes that came.
        const size_t need = c.in.size() + size_t(n);
        if (need > c.in.capacity()) {
            const size_t most = body && c.framing == Connection::Framing::Length
                                    ? c.headLen + c.bodyLength
                                    : c.in.size() + m_limits.maxHeadBytes + m_limits.maxRequestBytes;
            const size_t to = grownTo(c.in.capacity(), need, most);
            if (!c.lease.take(to - c.in.capacity(), false, c.phase == Phase::Head || c.small))
                return answer(c, m_host.refusalAnswer(503));
            c.in.reserve(to);
        }
        if (body) c.lease.asBody(size_t(n));
        c.in.append(buf, size_t(n));
        if (body) c.stall = Clock::now() + m_limits.stallTimeout;
        advance(c);
    }

    // Reads on in what arrived; false when the connection was handed over, answered or closed.
    bool advance(Connection& c) {
        if (c.phase == Phase::Head) {
            if (!c.started && !c.in.empty()) {
                // The head's time runs from its first byte, whatever arrives after it.
                c.started = true;
                if (c.keptAlive) c.deadline = Clock::now() + m_limits.requestTimeout;
            }
            if (!readHead(c)) return false;
        }
        if (c.phase == Phase::Body) return readBody(c);
        return true;
    }

    bool readHead(Connection& c) {
        // The head ends with an empty line: "\r\n" after the request line or a header line. What
        // was looked through is not looked through again, however slowly the head comes.
        size_t end = std::string::npos;
        for (;;) {
            const size_t at = c.in.find('\n', c.scanned);
            if (at == std::string::npos) {
                c.scanned = c.in.size();
                break;
            }
            if (at + 2 >= c.in.size()) break; // the line after it is still to come
            ++c.lines;
            c.scanned = at + 1;
            if (c.in[at + 1] == '\r' && c.in[at + 2] == '\n') {
                end = at + 3;
                break;
            }
        }
        const size_t headLen = end == std::string::npos ? c.in.size() : end;
        if (headLen > m_limits.maxHeadBytes || c.lines > size_t(m_limits.maxHeaderLines) + 1) {
            answer(c, m_host.refusalAnswer(431));
            return false;
        }
        if (end == std::string::npos) return true;
        c.headLen = headLen;
        if (!parseHead(std::string_view(c.in).substr(0, headLen), c.head) || !carriesBody(c.head.method))
            return dispatch(c, headLen); // the library answers it (a request it cannot read, a GET...)
        const bool expecting = c.head.get_header_value("Expect") == "100-continue";
        if (m_host.refusalBeforeBody(c.head, expecting) != 0) return dispatch(c, headLen);
        // Where the body ends: by its length or its chunks, never both, never a guess.
        const size_t encodings = c.head.get_header_value_count("Transfer-Encoding");
        const size_t lengths = c.head.get_header_value_count("Content-Length");
        if (encodings > 1 || lengths > 1 || (encodings == 1 && lengths == 1) ||
            (encodings == 1 && !sameText(c.head.get_header_value("Transfer-Encoding"), "chunked"))) {
            answer(c, m_host.refusalAnswer(400));
            return false;
        }
        if (encodings == 1) {
            c.framing = Connection::Framing::Chunked;
            c.chunks.pos = headLen;
        } else if (lengths == 1) {
            const std::string value = c.head.get_header_value("Content-Length");
            if (value.empty() || value.size() > 19 ||
                !std::all_of(value.begin(), value.end(), [](char d) { return d >= '0' && d <= '9'; })) {
                answer(c, m_host.refusalAnswer(400));
                return false;
            }
            c.bodyLength = size_t(std::strtoull(value.c_str(), nullptr, 10));
            if (c.bodyLength > m_limits.maxRequestBytes) {
                answer(c, m_host.refusalAnswer(413));
                return false;
            }
            if (c.bodyLength == 0) return dispatch(c, headLen);
            c.small = headLen + c.bodyLength <= m_limits.smallRequestBytes;
        } else {
            return dispatch(c, headLen); // no body
        }
        c.identity = !c.head.has_header("Content-Encoding");
        c.check = m_host.checkFor(c.head.path)();
        c.phase = Phase::Body;
        const auto now = Clock::now();
        c.bodyStart = now;
        c.stall = now + m_limits.stallTimeout;
        // The bytes of the body already read count as body.
        const size_t early = std::min(c.in.size() - headLen,
                                      c.framing == Connection::Framing::Length ? c.bodyLength : SIZE_MAX);
        c.lease.asBody(early);
        if (expecting) {
            static const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
            if (::send(c.fd, goOn.data(), goOn.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(goOn.size())) {
                close(c);
                return false;
            }
            c.continueSent = true;
        }
        return true;
    }

    bool readBody(Connection& c) {
        httplib::Response refusal;
        const auto checked = [&](size_t at, size_t n) {
            return !c.identity || !c.check || c.check(std::string_view(c.in).substr(at, n), refusal);
        };
        size_t end = 0;
        if (c.framing == Connection::Framing::Length) {
            end = std::min(c.in.size(), c.headLen + c.bodyLength);
            const size_t from = c.headLen + c.checked;
            if (end > from && !checked(from, end - from)) {
                answer(c, m_host.refusalAnswer(refusal.status, std::move(refusal)));
                return false;
            }
            c.checked = end - c.headLen;
            if (end < c.headLen + c.bodyLength) return true;
        } else {
            const int status = c.chunks.read(c.in, m_limits.maxRequestBytes, checked);
            if (status != 0) {
                answer(c, status < 0 ? m_host.refusalAnswer(refusal.status, std::move(refusal))
                                     : m_host.refusalAnswer(status));
                return false;
            }
            if (c.chunks.state != ChunkReader::State::Done) return true;
            end = c.chunks.pos;
        }
        return dispatch(c, end);
    }

    // The request of the first `end` bytes goes to a worker.
    bool dispatch(Connection& c, size_t end) {
        const int fd = c.fd;
        auto job = std::make_unique<Job>(m_host, std::move(m_conns[fd]));
        Connection& conn = *job->conn;
        const size_t body = end - std::min(end, conn.headLen);
        if (end == conn.in.size()) {
            conn.lease.handOver(job->lease, conn.lease.held(), body);
            job->request = std::move(conn.in);
            conn.in = std::string();
        } else {
            // A further request came behind it: each keeps a buffer of its own.
            conn.lease.handOver(job->lease, end, body);
            job->request = conn.in.substr(0, end);
            conn.in.erase(0, end);
            conn.in.shrink_to_fit();
            conn.lease.settle(conn.in.capacity());
        }
        conn.lease.notBody();
        job->headLen = conn.headLen;
        const bool hadBody = conn.phase == Phase::Body;
        job->small = !hadBody || conn.small;
        job->holdable = 4 * m_limits.smallRequestBytes;
        job->identityBody =
            conn.phase == Phase::Body && conn.identity && conn.framing == Connection::Framing::Length;
        job->continueSent = conn.continueSent;
        // Fed as the body arrived, unless it arrives in a content coding.
        job->check = conn.identity ? BodyCheck() : std::move(conn.check);
        conn.check = nullptr;
        conn.phase = Phase::Serving;
        watch(conn, 0);
        ++m_inFlight;
        m_idleRan = false;
        // A large request (its body past the small bound, or to be decoded) runs among the few
        // workers of large requests, at their lower priority.
        // An urgent one (a sign-in) among workers of its own, behind no other call; the rest
        // take turns by the key their route makes of them.
        const bool heavy = hadBody && (!conn.small || !conn.identity);
        const bool parsed = !conn.head.method.empty();
        const bool urgent = !heavy && parsed && m_host.m_urgent && m_host.m_urgent(conn.head);
        std::string key;
        if (!heavy && !urgent && parsed && m_host.m_turnKey) {
            const std::string& bytes = job->request;
            key = m_host.m_turnKey(conn.head,
                                   std::string_view(bytes).substr(std::min(conn.headLen, bytes.size())));
        }
        if (key.empty()) key = conn.peer;
        HttpHost& host = m_host;
        Workers& workers = heavy ? *host.m_heavyWorkers : urgent ? *host.m_urgentWorkers : *host.m_workers;
        job->pool = &workers;
        workers.post(
            [&host, shared = std::shared_ptr<Job>(std::move(job))] {
                host.serve(*shared);
                host.m_reactor->giveBack(std::move(shared->conn), shared->outcome);
            },
            key);
        return false;
    }

    // The host's own answer to a request it does not serve; then the connection closes.
    void answer(Connection& c, std::string text) {
        c.lease.giveBack(c.lease.held(), c.lease.body());
        std::string().swap(c.in);
        c.check = nullptr;
        c.phase = Phase::Answering;
        c.out = std::move(text);
        c.outPos = 0;
        c.deadline = Clock::now() + m_limits.requestTimeout;
        flush(c);
    }

    void flush(Connection& c) {
        if (c.phase != Phase::Answering && c.phase != Phase::Sending)
            return watch(c, c.watched & ~uint32_t(EPOLLOUT));
        while (c.outPos < c.out.size()) {
            const ssize_t n =
                ::send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return watch(c, c.phase == Phase::Sending ? EPOLLOUT : EPOLLIN | EPOLLOUT);
            if (n <= 0) return close(c);
            c.outPos += size_t(n);
        }
        std::string().swap(c.out);
        c.outPos = 0;
        if (c.phase == Phase::Answering) return linger(c);
        c.lease.giveBack(std::exchange(c.outHeld, 0), 0);
        answered(c, c.after);
    }

    // After an answer that closes: the answer is ended (FIN), and what the peer still sends (the
    // rest of a refused body) is read and dropped for a while. Closed with it unread, the
    // connection would be reset, and a reset may drop the answer before the peer has read it.
    void linger(Connection& c) {
        c.lease.giveBack(c.lease.held(), c.lease.body());
        std::string().swap(c.in);
        ::shutdown(c.fd, SHUT_WR);
        c.phase = Phase::Lingering;
        c.deadline = Clock::now() + m_limits.lingerTimeout;
        watch(c, EPOLLIN);
    }

    void close(Connection& c) {
        const auto it = m_conns.find(c.fd);
        watch(c, 0);
        if (it != m_conns.end()) {
            std::unique_ptr<Connection> owned = std::move(it->second);
            m_conns.erase(it);
            m_host.closeConnection(std::move(owned));
        }
    }

    void sweep(Clock::time_point now) {
        std::vector<Connection*> due;
        for (auto& [fd, c] : m_conns) {
            if (!c || c->phase == Phase::Serving) continue;
            const bool late =
                c->phase == Phase::Body ? now >= c->stall || now >= bodyDeadline(*c) : now >= c->deadline;
            if (late) due.push_back(c.get());
        }
        for (Connection* c : due) {
            if (c->phase == Phase::Head && !c->started)
                close(*c); // nothing came: no answer to give
            else if (c->phase == Phase::Head || c->phase == Phase::Body)
                answer(*c, m_host.refusalAnswer(400));
            else
                close(*c);
        }
    }

    // Past the time-out a body earns time only by the bytes that arrive.
    Clock::time_point bodyDeadline(const Connection& c) const {
        const size_t arrived = c.in.size() - std::min(c.in.size(), c.headLen);
        auto deadline = c.bodyStart + m_limits.requestTimeout;
        if (m_limits.minBytesPerSecond > 0)
            deadline += std::chrono::microseconds(int64_t(arrived) * 1000000 / m_limits.minBytesPerSecond);
        return deadline;
    }

    void idle(Clock::time_point now) {
        if (!m_host.m_idleHandler || m_idleRan || m_inFlight > 0 || now - m_lastBusy < m_host.m_idleAfter)
            return;
        m_idleRan = true;
        m_host.m_workers->post(m_host.m_idleHandler);
    }

    HttpHost& m_host;
    const HttpHostLimits& m_limits;
    int m_epoll = -1;
    int m_event = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<int> m_adopted;
    std::vector<std::pair<std::unique_ptr<Connection>, Job::Outcome>> m_returned;
    bool m_stopping = false;
    std::unordered_map<int, std::unique_ptr<Connection>> m_conns;
    int m_inFlight = 0;
    Clock::time_point m_lastBusy;
    Clock::time_point m_lastSweep;
    bool m_idleRan = false;
};

namespace {

// The library's accept loop hands each connection over at once; the reader and the workers stop
// with it.
class Handover final : public httplib::TaskQueue {
public:
    explicit Handover(std::function<void()> stop) : m_stop(std::move(stop)) {}
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { m_stop(); }

private:
    std::function<void()> m_stop;
};

} // namespace

HttpHost::HttpHost(HttpHostLimits limits) : m_limits(limits) {
    // What the machine runs: as many workers as the process has cores twice over, a few of them
    // for large requests, as many as the cores for urgent ones.
    const int cores = usableCores();
    if (m_limits.maxWorkers <= 0) m_limits.maxWorkers = std::max(4, 2 * cores);
    if (m_limits.maxHeavyWorkers <= 0) m_limits.maxHeavyWorkers = std::max(1, cores / 2);
    if (m_limits.maxUrgentWorkers <= 0) m_limits.maxUrgentWorkers = std::max(2, cores);
    new_task_queue = [this] {
        m_workers = std::make_unique<Workers>(m_limits.maxWorkers, m_limits.workerIdleTimeout, 0,
                                              LargeRequestNiceness);
        m_heavyWorkers = std::make_unique<Workers>(m_limits.maxHeavyWorkers, m_limits.workerIdleTimeout,
                                                   LargeRequestNiceness);
        m_urgentWorkers = std::make_unique<Workers>(m_limits.maxUrgentWorkers, m_limits.workerIdleTimeout);
        m_reactor = std::make_unique<Reactor>(*this);
        return new Handover([this] {
            m_reactor->stop();
            m_heavyWorkers->stop();
            m_urgentWorkers->stop();
            m_workers->stop();
        });
    };
    set_payload_max_length(m_limits.maxRequestBytes);
    set_keep_alive_max_count(size_t(std::max(1, m_limits.keepAliveMaxRequests)));
    // A body no route here takes is not read at all (the library would read, and decode, it).
    set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const int status = refusalBeforeBody(req, false);
        if (status == 0) return HandlerResponse::Unhandled;
        refuse(res, status);
        return HandlerResponse::Handled;
    });
    // A peer waiting to send its body hears whether to: the refusal (a "100 Continue" went out
    // before the body was waited for).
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
    m_reactor.reset();
    m_heavyWorkers.reset();
    m_urgentWorkers.reset();
    m_workers.reset();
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
    // The accept loop ends; the reader ends every connection's wait with it.
    stop();
}

HttpHost& HttpHost::Post(const std::string& pattern, BodyHandler handler, BodyCheckMaker check) {
    m_bodyRoutes.push_back({std::regex(pattern), std::move(check)});
    httplib::Server::Post(
        pattern, [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                                      const httplib::ContentReader& content) {
            Job* job = s_current;
            std::string body;
            if (job && job->identityBody && job->readPos == job->headLen) {
                // Arrived whole and checked as it came: handed over as it is.
                body = job->takeBody();
            } else {
                // The reader hands over the body as decoded: the bounds hold on what it decodes, the
                // check sees it, and nothing is decoded past a refusal.
                BodyCheck check = job ? std::move(job->check) : BodyCheck();
                httplib::Response checkAnswer;
                int refusal = 0;
                // The decoder's window is taken before a byte is decoded, from the request's budgets
                // and from what all decoders may take at once.
                const std::string_view coded =
                    job ? std::string_view(job->request).substr(std::min(job->headLen, job->request.size()))
                        : std::string_view();
                const size_t window = job ? codingWindow(req, coded) : 0;
                if (window > 0 && !takeWindow(window)) {
                    job->releaseRequest();
                    refuse(res, 503);
                    return;
                }
                if (window > 0 && !job->lease.take(window, false, false)) {
                    giveBackWindow(window);
                    job->releaseRequest();
                    refuse(res, 503);
                    return;
                }
                // A coded body decodes to so many times its bytes at most: a few bytes that would
                // decode to the bound are refused long before it.
                const size_t most =
                    window == 0 ? m_limits.maxRequestBytes
                                : std::min(m_limits.maxRequestBytes,
                                           coded.size() * size_t(std::max(1, m_limits.maxCodedExpansion)) +
                                               m_limits.codedAllowance);
                const bool read = content([&](const char* data, size_t n) {
                    const size_t need = body.size() + n;
                    size_t to = body.capacity();
                    if (n > most - std::min(most, body.size()))
                        refusal = 413;
                    else if (need > to &&
                             (to = grownTo(body.capacity(), need, most),
                              job && !job->lease.take(to - body.capacity(), true,
                                                      job->small && need <= m_limits.smallRequestBytes)))
                        refusal = 503;
                    else if (check && !check(std::string_view(data, n), checkAnswer))
                        refusal = -1;
                    else {
                        body.reserve(to);
                        body.append(data, n);
                    }
                    return refusal == 0;
                });
                if (job) {
                    job->lease.giveBack(window, 0);
                    if (window > 0) giveBackWindow(window);
                    job->releaseRequest();
                }
                if (refusal < 0) {
                    res = std::move(checkAnswer);
                    res.set_header("Connection", "close");
                    return;
                }
                if (!read || refusal != 0) {
                    // The library's own refusal (a length past the bound, a broken body) or ours.
                    refuse(res, refusal != 0 ? refusal : std::max(res.status, 400));
                    return;
                }
            }
            handler(req, res, body);
            // What the request held goes before its answer does.
            std::string().swap(body);
            if (job) job->lease.giveBack(job->lease.held(), job->lease.body());
        });
    return *this;
}

HttpHost& HttpHost::Post(const std::string& pattern, Handler handler) {
    return Post(pattern,
                BodyHandler([handler = std::move(handler)](const httplib::Request& req,
                                                           httplib::Response& res, std::string& body) {
                    // The library's request is its own non-const object, handed to routes as const.
                    const_cast<httplib::Request&>(req).body = std::move(body);
                    handler(req, res);
                }));
}

HttpHost& HttpHost::set_error_handler(HandlerWithResponse handler) {
    m_errorHandler = std::move(handler);
    return *this;
}

void HttpHost::setIdleHandler(std::chrono::milliseconds after, std::function<void()> handler) {
    m_idleAfter = after;
    m_idleHandler = std::move(handler);
}

void HttpHost::setUrgent(std::function<bool(const httplib::Request& head)> urgent) {
    m_urgent = std::move(urgent);
}

void HttpHost::setTurnKey(TurnKey key) {
    m_turnKey = std::move(key);
}

bool HttpHost::takeWindow(size_t bytes) {
    std::lock_guard lock(m_mutex);
    if (bytes > m_limits.maxCodingWindowBytes - std::min(m_windows, m_limits.maxCodingWindowBytes))
        return false;
    m_windows += bytes;
    return true;
}

void HttpHost::giveBackWindow(size_t bytes) {
    std::lock_guard lock(m_mutex);
    m_windows -= std::min(bytes, m_windows);
}

bool HttpHost::holdMore(size_t bytes) {
    Job* job = s_current;
    if (!job) return true;
    const bool small = job->lease.held() + bytes <= job->holdable;
    // A small request that builds past the small bound (a change set packed small) waits for a
    // turn among the large requests, as a large body would: so many build at once, no more.
    if (!small && job->pool == job->lease.host().m_workers.get() && !job->heavyTurn &&
        !job->lease.host().awaitLargeTurn(*job))
        return false;
    return job->lease.take(bytes, false, job->small && small);
}

bool HttpHost::awaitLargeTurn(Job& job) {
    return job.pool->waiting([&] {
        std::unique_lock lock(m_mutex);
        const int most = std::max(1, m_limits.maxHeavyWorkers);
        if (!m_largeFree.wait_for(lock, m_limits.requestTimeout * 3, [&] { return m_largeTurns < most; }))
            return false;
        ++m_largeTurns;
        job.heavyTurn = true;
        return true;
    });
}

bool HttpHost::couldHold(size_t bytes) {
    Job* job = s_current;
    if (!job) return true;
    const HttpHostLimits& l = job->lease.host().m_limits;
    const size_t most =
        std::min(l.maxBodyBytesPerAddress, job->lease.account().empty() ? SIZE_MAX : l.maxBytesPerAccount);
    return bytes <= most - std::min(most, job->lease.held());
}

bool HttpHost::chargeTo(const std::string& account) {
    Job* job = s_current;
    return !job || job->lease.chargeTo(account);
}

size_t HttpHost::peakHeld() const {
    std::lock_guard lock(m_mutex);
    return m_peakHeld;
}

int HttpHost::refusalBeforeBody(const httplib::Request& req, bool beforeContinue) const {
    if (!carriesBody(req.method)) return 0;
    if (req.method != "POST") return 405;
    if (std::none_of(m_bodyRoutes.begin(), m_bodyRoutes.end(),
                     [&](const BodyRoute& route) { return std::regex_match(req.path, route.pattern); }))
        return 404;
    // No route here reads form data; the library would parse it apart without bound.
    if (req.is_multipart_form_data()) return 415;
    if (beforeContinue && declaredLength(req) > m_limits.maxRequestBytes) return 413;
    return 0;
}

HttpHost::BodyCheckMaker HttpHost::checkFor(const std::string& path) const {
    for (const BodyRoute& route : m_bodyRoutes)
        if (std::regex_match(path, route.pattern))
            return route.check ? route.check : [] { return BodyCheck(); };
    return [] { return BodyCheck(); };
}

std::string HttpHost::refusalAnswer(int status, httplib::Response res) const {
    if (status > 0) res.status = status;
    if (res.body.empty() && m_errorHandler) m_errorHandler(httplib::Request(), res);
    std::string text = "HTTP/1.1 " + std::to_string(res.status) + ' ' + reasonPhrase(res.status) + "\r\n";
    for (const auto& [name, value] : res.headers)
        if (!sameText(name, "Connection") && !sameText(name, "Content-Length"))
            text += name + ": " + value + "\r\n";
    text += "Content-Length: " + std::to_string(res.body.size()) + "\r\nConnection: close\r\n\r\n";
    text += res.body;
    return text;
}

int HttpHost::openConnections() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

size_t HttpHost::bodyBytesHeld() const {
    std::lock_guard lock(m_mutex);
    return m_bodyBytes;
}

int HttpHost::workerThreads() const {
    return m_workers ? m_workers->threads() : 0;
}

bool HttpHost::process_and_close_socket(socket_t sock) {
    m_reactor->adopt(sock);
    return true;
}

void HttpHost::serve(Job& job) {
    Connection& c = *job.conn;
    ServingStream stream(c.fd, m_limits, job.request, job.readPos, job.bodyTaken, job.continueSent, c.peer,
                         c.port, job.answer, [&job](size_t more, size_t less) {
                             // The answer is made: counted whatever the budgets hold.
                             job.lease.force(more);
                             job.lease.giveBack(less, 0);
                             job.answerHeld = job.answerHeld + more - std::min(less, job.answerHeld + more);
                         });
    const bool last = c.served + 1 >= std::max(1, m_limits.keepAliveMaxRequests);
    bool closed = false;
    bool served = false;
    if (svr_sock_ != INVALID_SOCKET) {
        s_current = &job;
        served = process_request(stream, last, closed, nullptr);
        s_current = nullptr;
    }
    if (job.heavyTurn) {
        std::lock_guard lock(m_mutex);
        --m_largeTurns;
        job.heavyTurn = false;
        m_largeFree.notify_one();
    }
    const bool whole = stream.consumed();
    std::string().swap(job.request);
    // What the request held goes; its answer stays counted until the peer has taken it.
    job.lease.giveBack(job.lease.held() - std::min(job.lease.held(), job.answerHeld), job.lease.body());
    ++c.served;
    if (!served)
        job.outcome = Job::Outcome::Close;
    else if (closed || last || stream.closing() || !whole)
        job.outcome = Job::Outcome::Linger;
    else
        job.outcome = Job::Outcome::Keep;
    if (job.outcome == Job::Outcome::Close) {
        std::string().swap(job.answer);
        job.lease.giveBack(job.lease.held(), job.lease.body());
        return;
    }
    // What the socket takes at once goes now; the reader sends the rest as the peer takes it.
    size_t pos = 0;
    while (pos < job.answer.size()) {
        const ssize_t n =
            ::send(c.fd, job.answer.data() + pos, job.answer.size() - pos, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
            job.outcome = Job::Outcome::Close;
            break;
        }
        pos += size_t(n);
    }
    if (pos == job.answer.size() || job.outcome == Job::Outcome::Close) {
        std::string().swap(job.answer);
        job.lease.giveBack(job.lease.held(), job.lease.body());
        return;
    }
    c.out = std::move(job.answer);
    c.outPos = pos;
    c.outHeld = job.lease.held();
    c.lease.chargeTo(job.lease.account(), true);
    job.lease.handOver(c.lease, c.outHeld, 0);
}

void HttpHost::closeConnection(std::unique_ptr<Connection> c) {
    {
        std::lock_guard lock(m_mutex);
        --m_open;
        if (--m_perAddress[c->peer] == 0) m_perAddress.erase(c->peer);
    }
    ::shutdown(c->fd, SHUT_RDWR);
    ::close(c->fd);
}

} // namespace kvo::server
