#pragma once

// The HTTP server the stand-in's ports run on: cpp-httplib's routing and request parsing, with
// the connection handling hardened against slow and greedy peers:
//  - a request (headers and body) must arrive within a time-out that grows only with the bytes
//    that really arrive (a minimum rate), so a peer sending a header line now and then is let go;
//    an answer must be taken at the same rate;
//  - a request may not carry more than a bound of bytes, whatever its headers say;
//  - an idle kept-alive connection is closed after a time-out and after a number of requests, and
//    at once when other connections wait for a worker;
//  - workers are started as connections need them, up to a bound, and one address may hold only
//    so many connections at once (more are answered 503 and closed);
//  - shutdown() wakes every waiting connection at once, so stopping never waits for a peer;
//  - the listen backlog holds a burst of connections (the library's own is 5);
//  - a port another server listens on is refused (the library would share it by SO_REUSEPORT).

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace kvo::server {

struct HttpHostLimits {
    std::chrono::milliseconds requestTimeout{10000}; // for a request's first bytes and headers
    int minBytesPerSecond = 32 * 1024;               // each byte that arrives extends the time-out
    size_t maxRequestBytes = size_t(64) << 20;       // body; headers get 64 KB more
    std::chrono::milliseconds keepAliveTimeout{5000};
    int keepAliveMaxRequests = 100;
    int maxWorkers = 256;
    int maxConnectionsPerAddress = 200;
};

class HttpHost : public httplib::Server {
public:
    explicit HttpHost(HttpHostLimits limits = {});
    ~HttpHost() override;

    // Binds like bind_to_port / bind_to_any_port (port 0), with a listen backlog deep enough for
    // a burst of clients connecting at once; returns the port, or -1.
    int bindTo(const std::string& host, int port);
    // Whether the last failed bindTo found its port taken by another listener.
    bool portInUse() const { return m_portInUse; }
    // Stops listening and ends every connection's wait; handlers that run finish their call.
    void shutdown();
    // Connections being served right now (for tests and diagnostics).
    int openConnections() const;

private:
    bool process_and_close_socket(socket_t sock) override;

    HttpHostLimits m_limits;
    int m_wakeFd = -1;              // readable once shutdown() was called
    std::atomic<int> m_backlog = 0; // connections waiting for a worker
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_perAddress;
    int m_open = 0;
    bool m_portInUse = false;
};

} // namespace kvo::server
