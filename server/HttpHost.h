#pragma once

// The HTTP server the stand-in's ports run on: cpp-httplib's routing and request parsing, with
// the connection handling hardened against slow and greedy peers:
//  - a request (headers and body) must arrive within a time-out that grows only with the bytes
//    that really arrive (a minimum rate), so a peer sending a header line now and then is let go;
//    an answer must be taken at the same rate;
//  - a request may not carry more than a bound of bytes, whatever its headers say, and its body
//    not more than that bound once decoded (Content-Encoding): a body is read only for the routes
//    declared here with Post, and what the bodies being read and served hold at once is bounded
//    per address and in all (beyond it: 503);
//  - an answer that says "Connection: close" ends the connection: what the peer still sends is
//    read and dropped for a moment (so that the close does not reset the answer away), never
//    taken as a further request; so do the library's own answers given before the request was
//    read to its end (an address too long, a line it cannot read, a body on a method it reads
//    none for); an interim "100 Continue" goes out at once;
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
#include <regex>
#include <string>
#include <vector>

namespace kvo::server {

struct HttpHostLimits {
    std::chrono::milliseconds requestTimeout{10000};   // for a request's first bytes and headers
    int minBytesPerSecond = 32 * 1024;                 // each byte that arrives extends the time-out
    size_t maxRequestBytes = size_t(64) << 20;         // body, decoded or not; headers get 64 KB more
    size_t maxBodyBytesPerAddress = size_t(128) << 20; // bodies one address has in memory at once
    size_t maxBodyBytesInFlight = size_t(256) << 20;   // bodies all peers have in memory at once
    std::chrono::milliseconds lingerTimeout{1000};     // reading what follows an answer that closes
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
    // Gives back a port bound but never served, so that the host (and the routes it has) binds
    // another.
    void unbind();
    // Stops listening and ends every connection's wait; handlers that run finish their call.
    void shutdown();
    // Connections being served right now, and the body bytes they hold (for tests and diagnostics).
    int openConnections() const;
    size_t bodyBytesHeld() const;
    // A route that takes a body: the handler finds it in req.body, decoded, within the bounds. It
    // hides the base class's Post, which would decode a body without bound.
    HttpHost& Post(const std::string& pattern, Handler handler);
    // The answer to an error (400 and above) as the base class's; it hides the base's, so that an
    // answer the library gives before it read the whole request also closes the connection.
    HttpHost& set_error_handler(HandlerWithResponse handler);

private:
    class BodyLease;

    bool process_and_close_socket(socket_t sock) override;
    // The status a request is refused with before its body is read (0: none); `beforeContinue`
    // when the peer waits for "100 Continue" to send it.
    int refusalBeforeBody(const httplib::Request& req, bool beforeContinue) const;

    HttpHostLimits m_limits;
    int m_wakeFd = -1;              // readable once shutdown() was called
    std::atomic<int> m_backlog = 0; // connections waiting for a worker
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_perAddress;
    int m_open = 0;
    std::vector<std::regex> m_bodyRoutes; // declared before the host listens, read-only after
    HandlerWithResponse m_errorHandler;   // set before the host listens
    size_t m_bodyBytes = 0;
    std::map<std::string, size_t> m_bodyBytesPerAddress;
    bool m_portInUse = false;
};

} // namespace kvo::server
