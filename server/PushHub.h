#pragma once

// Server side of the client callback channel: the REST long-poll routes under
// /datasnap/rest/DSAdmin/ (ConsumeClientChannel, UnregisterClientCallback, CloseClientChannel)
// on any httplib::Server — in the real system the channel port, (service port div 10) * 10 + 9,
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

class TPushHub {
public:
    using TAuthenticate =
        std::function<bool(const QString& companyCode, const QString& userName, const QString& loginId)>;

    explicit TPushHub(TAuthenticate authenticate,
                      std::chrono::milliseconds pollTimeout = std::chrono::seconds(25));
    ~TPushHub();
    TPushHub(const TPushHub&) = delete;
    TPushHub& operator=(const TPushHub&) = delete;

    // Adds the channel routes to the server.
    void Register(httplib::Server& server);

    // Queues a JSON message (for example {"SenderName":…,"Message":…,"Id":…}) for every open
    // channel of that user in that company (user names compared without regard to case) and
    // wakes their polls. Returns how many channels got it; 0 also when jsonMessage is not JSON.
    int Push(const QString& companyCode, const QString& userName, const QString& jsonMessage);

    // Closes every channel of that user (user names compared without regard to case): their
    // waiting polls are answered {"close":true} at once. Returns how many were closed.
    int CloseUser(const QString& companyCode, const QString& userName);

    // Answers every waiting and later poll with {"close":true}.
    void Shutdown();

    // Polls waiting right now (for tests and diagnostics).
    int WaitingPolls() const;

private:
    struct TChannel {
        QString CompanyCode;
        QString UserName;
        QString CallbackId;
        std::deque<QJsonValue> Queue;
        quint64 PollGeneration = 0;
        bool Closed = false;
    };

    void Handle(const httplib::Request& req, httplib::Response& res);

    TAuthenticate m_authenticate;
    std::chrono::milliseconds m_pollTimeout;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<QString, TChannel> m_channels; // by manager id
    bool m_shutdown = false;
    int m_waiting = 0;
    quint64 m_sessions = 0;
};
