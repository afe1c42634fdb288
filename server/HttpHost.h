#pragma once

// The HTTP server the stand-in's ports run on: cpp-httplib's routing and request parsing, with
// the connections kept apart from the workers that serve them:
//  - one thread reads every connection as its bytes arrive; a worker serves a request only once
//    it has arrived whole (a body only for the routes declared here with Post), so slow, idle or
//    silent peers hold no worker, however many they are;
//  - a request's head (request line and headers together) is bounded in bytes and lines (431)
//    and must arrive within a time-out counted from its first byte (a connection's first: from
//    the connection), whatever arrives meanwhile; a body must keep arriving (no pause longer
//    than a stall time-out) at a minimum rate after that time-out; an answer must be taken at
//    the same rate;
//  - a request may not carry more than a bound of bytes, whatever its headers say, and its body
//    not more than that bound once decoded (Content-Encoding); a route may check its body as it
//    arrives (decoded) and refuse it before it is whole;
//  - what a request holds from its first byte to the last byte of its answer is counted as
//    allocated (buffers as they grow, not bytes as they came): its head and body as read, a
//    content coding's window before a byte is decoded, the body as decoded, what a route builds
//    of it (holdMore), and its answer until the peer took it; bounded per address, per account
//    (once a route names the caller's: chargeTo) and in all (beyond it: 503); a small request may
//    also use a reserve beyond the bounds of its address and in all, so large bodies that wait
//    (its own address's too) do not turn away a sign-in;
//  - an answer is written out by the reader as the peer takes it, so a slow reader holds its
//    answer's memory (counted) but no worker;
//  - an answer that says "Connection: close" ends the connection: what the peer still sends is
//    read and dropped for a moment (so that the close does not reset the answer away), never
//    taken as a further request; so do the library's own answers given before the request was
//    read to its end (an address too long, a line it cannot read, a body on a method it reads
//    none for), and the refusals made before a request reaches a worker;
//  - an idle kept-alive connection is closed after a time-out and after a number of requests;
//  - a body in a content coding may decode to only so many times its bytes (and an allowance
//    besides: past it 413), and the decoders' windows together are bounded (past it: 503);
//  - workers are started as requests need them, up to what the cores the process may run on
//    run, and end when idle a while; large requests (a body past the small bound, or in a
//    content coding) run on workers of their own, fewer and at a lower CPU priority, so small
//    calls and sign-ins keep the CPU; a small request's call that runs long goes on at that
//    lower priority too, and one that builds past the small bound (holdMore) waits for a turn
//    among the large requests (as many as their workers), its worker's place taken meanwhile; requests the
//    route owner names urgent (a sign-in) run on workers of their own, behind no other call; small requests
//    waiting for a worker take turns by the key the route owner makes of them (the caller's account), by
//    address when it makes none; one address may hold only so many connections at once (more are refused 503
//    and closed);
//  - every refusal answers through the error handler, so a port that answers its errors in
//    words (the SOAP port: faults) does so for these too;
//  - an idle handler runs once the host has served nothing for a while (to give memory back);
//  - shutdown() wakes every waiting connection at once, so stopping never waits for a peer;
//  - the listen backlog holds a burst of connections (the library's own is 5);
//  - a port another server listens on is refused (the library would share it by SO_REUSEPORT).

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kvo::server {

struct HttpHostLimits {
    std::chrono::milliseconds requestTimeout{10000}; // a request's head; a body's time starts there
    int minBytesPerSecond = 32 * 1024;               // a body's rate past the time-out; answers' too
    std::chrono::milliseconds stallTimeout{5000};    // a body's longest pause
    size_t maxHeadBytes = 32 * 1024;                 // request line and headers together
    int maxHeaderLines = 100;
    size_t maxRequestBytes = size_t(64) << 20;         // body, decoded or not
    size_t maxBodyBytesPerAddress = size_t(128) << 20; // what one address's requests hold at once
    size_t maxBodyBytesInFlight = size_t(256) << 20;   // what all requests hold at once
    size_t smallRequestBytes = 64 * 1024;              // a request this small (head and body)...
    size_t reservedBytes = size_t(32) << 20;           // ...may hold this much beyond the bounds
    std::chrono::milliseconds lingerTimeout{1000};     // reading what follows an answer that closes
    std::chrono::milliseconds keepAliveTimeout{5000};
    int keepAliveMaxRequests = 100;
    int maxWorkers = 0;                             // 0: twice the cores the process runs on, at least 4
    int maxHeavyWorkers = 0;                        // large requests' workers; 0: half the cores, at least 1
    int maxUrgentWorkers = 0;                       // urgent requests' workers; 0: the cores, at least 2
    std::chrono::milliseconds longCall{100};        // a small request's call past this runs lower (0: never)
    int maxCodedExpansion = 100;                    // a coded body decodes to this many times its bytes...
    size_t codedAllowance = size_t(1) << 20;        // ...and this much more
    size_t maxCodingWindowBytes = size_t(40) << 20; // the windows of every decoder at once
    size_t maxBytesPerAccount = size_t(64) << 20;   // what one account's requests and answers hold
    size_t maxBufferedAnswer = size_t(32) << 20;    // an answer past this is written by its worker
    std::chrono::milliseconds workerIdleTimeout{30000}; // an idle worker ends after this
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
    // Connections open right now, and the body bytes requests hold (for tests and diagnostics).
    int openConnections() const;
    size_t bodyBytesHeld() const;
    // Worker threads running now, busy or idle.
    int workerThreads() const;

    // A check of one request's body, fed its bytes (decoded) as they arrive: false refuses the
    // request with the answer it wrote into the response. A route makes one per request.
    using BodyCheck = std::function<bool(std::string_view bytes, httplib::Response& refusal)>;
    using BodyCheckMaker = std::function<BodyCheck()>;
    // The handler of a route that takes a body: the body, decoded and within the bounds, is the
    // handler's to read and change.
    using BodyHandler = std::function<void(const httplib::Request&, httplib::Response&, std::string& body)>;
    // Routes that take a body. They hide the base class's Post, which would decode a body without
    // bound.
    HttpHost& Post(const std::string& pattern, BodyHandler handler, BodyCheckMaker check = {});
    HttpHost& Post(const std::string& pattern, Handler handler);
    // The answer to an error (400 and above) as the base class's; it hides the base's, so that an
    // answer the library gives before it read the whole request also closes the connection, and
    // the host's own refusals are answered through it.
    HttpHost& set_error_handler(HandlerWithResponse handler);
    // Runs `handler` on a worker once no request has been served for `after`; again only after
    // the next request.
    void setIdleHandler(std::chrono::milliseconds after, std::function<void()> handler);
    // Requests `urgent` selects by their head run on workers of their own (set before the host
    // listens).
    void setUrgent(std::function<bool(const httplib::Request& head)> urgent);
    // The key small requests waiting for a worker take turns by: what `key` makes of a request's
    // head and body, the address when it makes none (set before the host listens; it runs on the
    // reader, so it must not wait).
    using TurnKey = std::function<std::string(const httplib::Request& head, std::string_view body)>;
    void setTurnKey(TurnKey key);

    // Counts `bytes` more against the budgets of the request the calling worker serves (what a
    // handler builds of its body), until the handler returns; false when that would pass a
    // budget. Outside a request: true.
    static bool holdMore(size_t bytes);
    // Whether `bytes` more could ever be held by the request the calling worker serves (within
    // the bounds of one address and one account, whatever others hold now).
    static bool couldHold(size_t bytes);
    // Names the account the calling worker's request is made by: what it holds and its answer
    // count against the account's budget from now on. False when the account already holds its
    // share (the request is to be refused as busy). Outside a request: true.
    static bool chargeTo(const std::string& account);
    // The most every request held at once since the host started (for tests and benchmarks).
    size_t peakHeld() const;

private:
    struct ChunkReader;
    struct Connection;
    struct Job;
    class Lease;
    class Reactor;
    class Workers;
    friend class Reactor;
    friend class Lease;

    bool process_and_close_socket(socket_t sock) override;
    // The status a request is refused with before its body is read (0: none); `beforeContinue`
    // when the peer waits for "100 Continue" to send it.
    int refusalBeforeBody(const httplib::Request& req, bool beforeContinue) const;
    // The body check of the route a path takes, if it declares one.
    BodyCheckMaker checkFor(const std::string& path) const;
    // The answer to a refusal the host makes itself, as the error handler words it; it closes.
    std::string refusalAnswer(int status, httplib::Response res = {}) const;
    // Waits for one of the turns small requests that build much take (as many as the large
    // requests' workers); false when none came in time.
    bool awaitLargeTurn(Job& job);
    // A decoder's window taken from, and given back to, what all decoders may take at once.
    bool takeWindow(size_t bytes);
    void giveBackWindow(size_t bytes);
    // Serves one whole request on a worker.
    void serve(Job& job);
    // Ends a connection for good.
    void closeConnection(std::unique_ptr<Connection> c);

    static thread_local Job* s_current; // the request the calling worker serves

    HttpHostLimits m_limits;
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_perAddress;
    int m_open = 0;
    struct BodyRoute {
        std::regex pattern;
        BodyCheckMaker check;
    };
    std::vector<BodyRoute> m_bodyRoutes; // declared before the host listens, read-only after
    HandlerWithResponse m_errorHandler;  // set before the host listens
    size_t m_held = 0;                   // everything requests hold
    size_t m_bodyBytes = 0;              // of it, bodies
    std::map<std::string, size_t> m_heldPerAddress;
    std::map<std::string, size_t> m_heldPerAccount;
    size_t m_peakHeld = 0;
    std::chrono::milliseconds m_idleAfter{0};
    std::function<void()> m_idleHandler;
    std::function<bool(const httplib::Request&)> m_urgent;
    TurnKey m_turnKey;
    size_t m_windows = 0; // what the decoders' windows take now
    int m_largeTurns = 0; // small requests building past the small bound now
    std::condition_variable m_largeFree;
    std::unique_ptr<Workers> m_workers;
    std::unique_ptr<Workers> m_heavyWorkers;
    std::unique_ptr<Workers> m_urgentWorkers;
    std::unique_ptr<Reactor> m_reactor;
    bool m_portInUse = false;
};

} // namespace kvo::server
