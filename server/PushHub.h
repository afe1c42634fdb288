#pragma once

// Server side of the client callback channel: the REST long-poll routes under
// /datasnap/rest/DSAdmin/ (ConsumeClientChannel, UnregisterClientCallback, CloseClientChannel)
// on an httplib::Server — in the real system the channel port, (service port div 10) * 10 + 9,
// which is a server of its own beside the services' one.
//
// Every request is authenticated with HTTP Basic: user company code + "." + user name,
// password the login id, checked by the callback the server gives. A channel belongs to the
// user who opened it. A poll waits until a message for its channel exists, the poll time-out
// passes ({"timeout":true}), a newer poll of the same channel replaces it
// ({"error":"tunnel_replaced"}), or the channel is closed ({"close":true}).
//
// Long polls hold a worker thread of the httplib::Server each; call Shutdown() before stopping
// that server so no poll keeps it waiting, and keep the hub alive until the server has stopped.

#include <QJsonValue>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// What one user may hold: a few channels (opening one more closes his least recently used one),
// each with at most one waiting poll; a channel nobody polled for a while is closed.
struct TPushLimits {
    int MaxChannelsPerUser = 3;
    std::chrono::milliseconds ChannelIdleTimeout = std::chrono::minutes(2);
};

class TPushHub {
public:
    using TAuthenticate =
        std::function<bool(const QString& companyCode, const QString& userName, const QString& loginId)>;

    explicit TPushHub(TAuthenticate authenticate,
                      std::chrono::milliseconds pollTimeout = std::chrono::seconds(25),
                      TPushLimits limits = {});
    ~TPushHub();
    TPushHub(const TPushHub&) = delete;
    TPushHub& operator=(const TPushHub&) = delete;

    // Adds the channel routes to the server: an httplib::Server, or the stand-in's HttpHost, whose
    // own Post reads a body within its bounds.
    template <class TServer> void Register(TServer& server) {
        const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            Handle(req, res);
        };
        server.Get(R"(/datasnap/rest/DSAdmin/.*)", handler);
        server.Post(R"(/datasnap/rest/DSAdmin/.*)", handler);
    }

    // Queues a JSON message (for example {"SenderName":…,"Message":…,"Id":…}) for every open
    // channel of that user in that company (user names compared without regard to case) and
    // wakes their polls. Returns how many channels got it; 0 also when jsonMessage is not JSON.
    int Push(const QString& companyCode, const QString& userName, const QString& jsonMessage);

    // Closes every channel of that user (user names compared without regard to case) but those
    // whose login id (the one that opened or last polled it) keep holds on: their waiting polls
    // are answered {"close":true} at once. Returns how many were closed.
    int CloseUser(const QString& companyCode, const QString& userName,
                  const std::function<bool(const QString& loginId)>& keep = {});

    // Answers every waiting and later poll with {"close":true}.
    void Shutdown();

    // Polls waiting right now, and open channels (for tests and diagnostics).
    int WaitingPolls() const;
    int OpenChannels() const;

private:
    struct TChannel {
        QString CompanyCode;
        QString UserName;
        QString CallbackId;
        QString LoginId;
        std::deque<QJsonValue> Queue;
        quint64 PollGeneration = 0;
        bool Closed = false;
        bool Polling = false;
        std::chrono::steady_clock::time_point LastSeen;
    };

    void Handle(const httplib::Request& req, httplib::Response& res);
    // Under the lock: closes channels idle too long, and the user's least recently used ones
    // beyond his bound less one (room for the one being opened).
    void Sweep(const QString& companyCode, const QString& userName, const QString& opening);

    TAuthenticate m_authenticate;
    std::chrono::milliseconds m_pollTimeout;
    TPushLimits m_limits;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<QString, TChannel> m_channels; // by manager id
    bool m_shutdown = false;
    int m_waiting = 0;
    quint64 m_sessions = 0;
};
