/*
 * Receives server messages over a long-polled HTTP channel and hands them to the channel object's
 * thread. Register makes a blocking opening call, then starts a worker that polls in a loop; the
 * body of each poll answers what the previous one brought. Every message is posted as a queued
 * call, and the worker waits for the handlers before it polls again. TShared holds the state both
 * threads use and is owned jointly by the channel and the worker. Stop ends the worker but keeps
 * the session data, which Unregister needs to sign off at the server.
 */
#include "platform/push/PushChannel.h"

#include "platform/base/TransferReason.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>
#include <cmath>

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

constexpr long kRegisterAnswerMs = 30000; // the server answers an opening call at once
constexpr long kUnregisterTimeoutMs = 3000;

// Global initialisation must happen once, before other curl calls; call_once also covers several
// channels registering from different threads.
void EnsureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Outcome of one request. Status stays 0 when no HTTP answer arrived, so Code has to be looked at
// first. Aborted marks a poll ended by Stop, which is not reported as a failure.
struct TReply {
    CURLcode Code = CURLE_OK;
    long Status = 0;
    QByteArray Body;
    QByteArray Session;
    bool Aborted = false;
};

} // namespace

// StopRequested, HandedOver, LastError and Session are shared under Mutex once the worker runs.
// Settings, Token and Multi are set before it starts and stay unchanged, so they are read without
// the lock.
struct TPushChannel::TShared {
    std::mutex Mutex;
    std::condition_variable Wake;
    bool StopRequested = false;
    quint64 HandedOver = 0; // hand-overs finished by the UI thread
    // Atomic, so that State() can read it without taking Mutex.
    std::atomic<int> State{static_cast<int>(TState::Stopped)};
    QString LastError; // guarded by Mutex
    CURLM* Multi = nullptr;
    std::thread Thread;
    TPushChannelSettings Settings;
    QByteArray Token;
    QByteArray Session; // guarded by Mutex

    ~TShared() {
        // Runs when the last owner lets go. Poll has removed its easy handle by then, as the multi
        // handle's cleanup expects.
        if (Multi) curl_multi_cleanup(Multi);
    }

    // Takes Mutex itself, which is not recursive: code that already holds the lock must read
    // StopRequested directly, as the hand-over wait does.
    bool Stopping() {
        std::lock_guard lock(Mutex);
        return StopRequested;
    }

    void SetFailed(const QString& error) {
        std::lock_guard lock(Mutex);
        LastError = error;
        State = static_cast<int>(TState::Failed);
    }

    QByteArray Base() const {
        return "http://" + QUrl::toPercentEncoding(Settings.Host, ":[]") + ':' +
               QByteArray::number(Settings.Port) + "/datasnap/rest/DSAdmin/";
    }

    // An empty part still leaves its slash, so later parts keep their position: "a", "", "b" gives
    // "a//b/".
    static QByteArray Segments(std::initializer_list<QString> parts) {
        QByteArray out;
        for (const QString& p : parts)
            out += QUrl::toPercentEncoding(p) + '/';
        return out;
    }

    // The callback id and the channel names are sent only in the opening call; polls leave these
    // two segments empty.
    QByteArray ConsumeUrl(bool opening) const {
        const QString callbackId = opening ? Settings.LoginId : QString();
        const QString channelNames = opening ? Settings.CompanyCode : QString();
        return Base() + "%22ConsumeClientChannel%22/" +
               Segments({Settings.CompanyCode, Settings.LoginId, callbackId, channelNames,
                         QString::fromLatin1(Token)});
    }

    // Prepares a POST, or a GET when body is null. reply receives the data during the transfer and
    // must outlive the handle. The caller cleans up the handle first and then frees the headers,
    // which curl does not copy. Mutex must not be held here, as reading Session locks it.
    CURL* NewRequest(const QByteArray& url, const QByteArray* body, TReply* reply, curl_slist** headers) {
        CURL* curl = curl_easy_init();
        if (!curl) return nullptr;
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
        // Requests run on a worker thread too, where curl must not use signals for its time-outs.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Settings.ConnectTimeoutMs));
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        const QByteArray user = (Settings.CompanyCode + u'.' + Settings.UserName).toUtf8();
        const QByteArray password = Settings.LoginId.toUtf8();
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        *headers = curl_slist_append(*headers, "Accept: application/JSON");
        *headers = curl_slist_append(*headers, "Content-Type: text/plain;charset=UTF-8");
        *headers = curl_slist_append(*headers, "Expect:");
        QByteArray session;
        {
            std::lock_guard lock(Mutex);
            session = Session;
        }
        if (!session.isEmpty())
            *headers = curl_slist_append(*headers, ("Pragma: dssession=" + session).constData());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, *headers);
        if (body) {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            // The size must be set before COPYPOSTFIELDS, which copies that many bytes at once;
            // the body may then go away.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
            curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body->constData());
        }
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) {
                static_cast<TReply*>(user)->Body.append(data, static_cast<qsizetype>(size * count));
                // Returning anything but the full size would make curl abort the transfer.
                return size * count;
            });
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, reply);
        curl_easy_setopt(
            curl, CURLOPT_HEADERFUNCTION, +[](char* data, size_t size, size_t count, void* user) {
                const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
                const qsizetype at = line.indexOf("dssession=");
                if (line.toLower().startsWith("pragma:") && at >= 0) {
                    QByteArray id = line.mid(at + 10);
                    const qsizetype end = id.indexOf(',');
                    static_cast<TReply*>(user)->Session = (end >= 0 ? id.left(end) : id).trimmed();
                }
                return size * count;
            });
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, reply);
        return curl;
    }

    // One blocking request on the calling thread with a total time-out.
    TReply Call(const QByteArray& url, const QByteArray* body, long timeoutMs) {
        TReply reply;
        curl_slist* headers = nullptr;
        CURL* curl = NewRequest(url, body, &reply, &headers);
        if (!curl) {
            reply.Code = CURLE_FAILED_INIT;
            return reply;
        }
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
        reply.Code = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.Status);
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
        return reply;
    }

    // The long poll: no time-out besides connecting; ends at once when Stop wakes the multi handle.
    TReply Poll(const QByteArray& body) {
        TReply reply;
        curl_slist* headers = nullptr;
        CURL* curl = NewRequest(ConsumeUrl(false), &body, &reply, &headers);
        if (!curl) {
            reply.Code = CURLE_FAILED_INIT;
            return reply;
        }
        // curl calls the progress function only when NOPROGRESS is off.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(
            curl, CURLOPT_XFERINFOFUNCTION, +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
                // A non-zero result ends the transfer with CURLE_ABORTED_BY_CALLBACK, which is
                // turned into Aborted below.
                return static_cast<TShared*>(user)->Stopping() ? 1 : 0;
            });
        // Multi lives across polls, and its connection cache lets the next poll reuse the
        // connection.
        curl_multi_add_handle(Multi, curl);
        reply.Code = CURLE_OK;
        for (;;) {
            int running = 0;
            curl_multi_perform(Multi, &running);
            if (running == 0) break;
            if (Stopping()) {
                reply.Aborted = true;
                break;
            }
            // Sleeps until there is traffic, a wake-up from Stop or one second has passed. A
            // wake-up sent just before this call is not lost: curl keeps it for the next poll.
            curl_multi_poll(Multi, nullptr, 0, 1000, nullptr);
        }
        int left = 0;
        // The result must be read before the handle is removed, because removal discards its
        // messages. A transfer broken off by Stop has none, and Code stays CURLE_OK with Aborted
        // set.
        while (CURLMsg* msg = curl_multi_info_read(Multi, &left))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == curl) reply.Code = msg->data.result;
        if (reply.Code == CURLE_ABORTED_BY_CALLBACK) reply.Aborted = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.Status);
        curl_multi_remove_handle(Multi, curl);
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
        return reply;
    }

    // Meant for failed replies only: transfer errors are tested first, and whatever remains is
    // described by its HTTP status.
    QString Describe(const TReply& reply) const {
        const QString where = u"%1:%2"_s.arg(Settings.Host).arg(Settings.Port);
        if (reply.Code == CURLE_COULDNT_CONNECT || reply.Code == CURLE_COULDNT_RESOLVE_HOST)
            return u"无法连接到消息推送服务（%1）"_s.arg(where);
        if (reply.Code == CURLE_OPERATION_TIMEDOUT) return u"连接消息推送服务超时（%1）"_s.arg(where);
        if (reply.Code != CURLE_OK) return u"消息推送通道出错：%1"_s.arg(TransferReason(reply.Code));
        if (reply.Status == 401 || reply.Status == 403) return u"消息推送服务拒绝登录：登录信息不正确"_s;
        return u"消息推送服务回答 HTTP %1"_s.arg(reply.Status);
    }

    // The channel message inside a reply; {"result":[…]} wrappers are taken off.
    static QJsonObject Unwrap(const QByteArray& body) {
        QJsonObject object = QJsonDocument::fromJson(body).object();
        // {"result":[{"invoke":[…]}]} becomes {"invoke":[…]}, for at most two levels.
        // {"result":[true]} is left as it is. A body that is not a JSON object gives an empty
        // object, which callers treat as an unrecognised answer.
        for (int depth = 0; depth < 2 && object.contains(u"result"_s); ++depth) {
            const QJsonValue first = object.value(u"result"_s).toArray().at(0);
            if (!first.isObject()) break;
            object = first.toObject();
        }
        return object;
    }
};

TPushChannelSettings TPushChannelSettings::ForServer(const QString& serverIp, const QString& companyCode,
                                                     const QString& userName, const QString& loginId) {
    const qsizetype colon = serverIp.indexOf(u':');
    bool ok = false;
    const int port = colon < 0 ? 0 : serverIp.mid(colon + 1).trimmed().toInt(&ok);
    // "server:8080" passes. A text without a colon leaves ok false, and ":8080" has no host; both
    // throw, as does a port outside 1 to 65535.
    if (!ok || port <= 0 || port > 65535 || colon == 0)
        throw EKvoError(u"服务器地址不正确：%1"_s.arg(serverIp));
    TPushChannelSettings s;
    s.Host = serverIp.left(colon).trimmed();
    s.Port = ChannelPortFor(port);
    s.CompanyCode = companyCode;
    s.UserName = userName;
    s.LoginId = loginId;
    return s;
}

// Fills message only on success; on false it is untouched. SenderName must be a string and Id a
// whole number or its decimal text: " 42 " gives 42, while 1.5 and "12a" are refused. A missing
// Message becomes an empty text.
bool ParsePushMessage(const QJsonValue& value, TPushMessage* message) {
    if (!value.isObject()) return false;
    const QJsonObject o = value.toObject();
    const QJsonValue sender = o.value(u"SenderName"_s);
    const QJsonValue id = o.value(u"Id"_s);
    bool ok = false;
    qint64 number = 0;
    if (id.isDouble()) {
        // Only a whole number inside the range of qint64 converts (2^63 itself does not).
        const double d = id.toDouble();
        ok = std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 &&
             d < 9223372036854775808.0;
        if (ok) number = static_cast<qint64>(d);
    } else if (id.isString()) {
        number = id.toString().trimmed().toLongLong(&ok, 10);
    }
    if (!sender.isString() || !ok) return false;
    message->SenderName = sender.toString();
    message->Message = o.value(u"Message"_s).toString();
    message->Id = number;
    return true;
}

TPushChannel::TPushChannel(QObject* parent) : QObject(parent) {}

TPushChannel::~TPushChannel() {
    // Joining the worker here guarantees that it no longer posts to this object once the base
    // class is torn down.
    Stop();
}

TPushChannel::TState TPushChannel::State() const {
    return m_shared ? static_cast<TState>(m_shared->State.load()) : TState::Stopped;
}

QString TPushChannel::LastError() const {
    if (!m_shared) return {};
    std::lock_guard lock(m_shared->Mutex);
    return m_shared->LastError;
}

// Blocks until the worker has returned, so it must not be called on the worker itself. Calling it
// again is harmless, since the thread is then no longer joinable. LastError stays readable
// afterwards.
void TPushChannel::Stop() {
    if (!m_shared) return;
    {
        std::lock_guard lock(m_shared->Mutex);
        // The flag must be set before the two wake-ups, or the worker could wake, see no request
        // and go back to waiting.
        m_shared->StopRequested = true;
    }
    m_shared->Wake.notify_all();
    // The worker may be waiting for a hand-over or inside a poll; notify_all ends the first, this
    // call the second.
    if (m_shared->Multi) curl_multi_wakeup(m_shared->Multi);
    if (m_shared->Thread.joinable()) m_shared->Thread.join();
    m_shared->State = static_cast<int>(TState::Stopped);
}

void TPushChannel::Unregister() {
    if (!m_shared) return;
    // The poll must have ended before the sign-off calls use the same session.
    Stop();
    const std::shared_ptr<TShared> shared = m_shared;
    const TPushChannelSettings& s = shared->Settings;
    const QString token = QString::fromLatin1(shared->Token);
    // Replies are ignored, so an unreachable server does not prevent closing; each of the two
    // calls is limited to three seconds.
    shared->Call(shared->Base() + "UnregisterClientCallback/" +
                     TShared::Segments({s.LoginId, s.LoginId, token}),
                 nullptr, kUnregisterTimeoutMs);
    shared->Call(shared->Base() + "CloseClientChannel/" + TShared::Segments({s.LoginId, token}), nullptr,
                 kUnregisterTimeoutMs);
    m_shared.reset();
}

// Blocks the calling thread during the opening call, up to its time-out, and throws EPushError
// when the server refuses or cannot be reached. An earlier registration is signed off first.
void TPushChannel::Register(const TPushChannelSettings& settings) {
    EnsureCurlInitialised();
    if (m_shared) Unregister();
    auto shared = std::make_shared<TShared>();
    shared->Settings = settings;
    QRandomGenerator* random = QRandomGenerator::global();
    // The upper bound is exclusive, so each half lies between 1 and 999999, as in "4711.90210".
    shared->Token = QByteArray::number(random->bounded(1, 1000000)) + '.' +
                    QByteArray::number(random->bounded(1, 1000000));
    // Stored before the call so that State() and LastError() can report a failed attempt; the next
    // Register then signs this one off.
    m_shared = shared;

    // The opening call carries the callback id and the channel names; the server answers at once.
    const QByteArray opening("null");
    const TReply reply = shared->Call(shared->ConsumeUrl(true), &opening, kRegisterAnswerMs);
    QString error;
    const QJsonObject answer = TShared::Unwrap(reply.Body);
    if (reply.Code != CURLE_OK || reply.Status != 200)
        error = shared->Describe(reply);
    else if (answer.contains(u"error"_s))
        error = u"消息推送服务拒绝注册：%1"_s.arg(answer.value(u"error"_s).toVariant().toString());
    else if (!answer.contains(u"invoke"_s))
        error = u"消息推送服务的回答无法识别"_s;
    if (!error.isEmpty()) {
        shared->SetFailed(error);
        throw EPushError(error);
    }
    // No lock is needed yet, because the worker has not started.
    shared->Session = reply.Session;
    shared->Multi = curl_multi_init();
    // Has to come before the thread starts: set later, it could overwrite a Failed the worker has
    // already reported.
    shared->State = static_cast<int>(TState::Started);

    // The signals are emitted on the channel's thread, where self is checked again at the moment
    // the queued call runs.
    QPointer<TPushChannel> self(this);
    shared->Thread = std::thread([shared, self, channel = this] {
        // The opening answer ({"created":true}) is acknowledged with the first poll.
        QByteArray answerBody("true");
        for (;;) {
            const TReply r = shared->Poll(answerBody);
            // An end asked for by Stop is silent: no error is stored and no ChannelFailed is sent.
            if (r.Aborted || shared->Stopping()) return;
            if (r.Code != CURLE_OK || r.Status != 200) {
                const QString why = shared->Describe(r);
                shared->SetFailed(why);
                QMetaObject::invokeMethod(
                    channel,
                    [self, why] {
                        if (self) Q_EMIT self->ChannelFailed(why);
                    },
                    Qt::QueuedConnection);
                return;
            }
            {
                std::lock_guard lock(shared->Mutex);
                // A reply without a session header keeps the current id.
                if (!r.Session.isEmpty()) shared->Session = r.Session;
            }
            const QJsonObject o = TShared::Unwrap(r.Body);
            QJsonValue pushed;
            bool hasMessage = false;
            // Default for the next poll, used after a time-out, when there is nothing to
            // acknowledge.
            answerBody = "null";
            if (o.value(u"timeout"_s).toBool()) {
                continue;
            } else if (o.contains(u"invoke"_s)) {
                // The payload is element 1 and its type element 2; only type 1 is a message, and a
                // missing type counts as 1. A broadcast carries the same pair at 0 and 1.
                const QJsonArray a = o.value(u"invoke"_s).toArray();
                pushed = a.at(1);
                hasMessage = a.at(2).toInt(1) == 1;
                answerBody = "true"; // the callback always answers true
            } else if (o.contains(u"broadcast"_s)) {
                const QJsonArray a = o.value(u"broadcast"_s).toArray();
                pushed = a.at(0);
                hasMessage = a.at(1).toInt(1) == 1;
                answerBody = "true";
            } else {
                // Anything else ends the channel. The quoted reply is cut to 200 bytes to keep the
                // error text short.
                const QString why = o.contains(u"close"_s)
                                        ? u"消息推送通道已被服务器关闭"_s
                                        : u"消息推送通道出错：%1"_s.arg(QString::fromUtf8(r.Body.left(200)));
                shared->SetFailed(why);
                QMetaObject::invokeMethod(
                    channel,
                    [self, why] {
                        if (self) Q_EMIT self->ChannelFailed(why);
                    },
                    Qt::QueuedConnection);
                return;
            }
            TPushMessage message;
            if (!hasMessage || !ParsePushMessage(pushed, &message)) continue; // acknowledged and ignored

            // Synchronous hand-over: wait until the UI thread has run the handlers, or until Stop.
            quint64 ticket;
            {
                std::lock_guard lock(shared->Mutex);
                // Only this worker posts messages, one at a time, so the next finished hand-over
                // is its own: with HandedOver at 4 the ticket is 5.
                ticket = shared->HandedOver + 1;
            }
            const bool posted = QMetaObject::invokeMethod(
                channel,
                [self, shared, message] {
                    // An exception from a handler is swallowed so that the counter below still
                    // advances; otherwise the worker would wait until Stop.
                    try {
                        if (self) Q_EMIT self->MessageReceived(message);
                    } catch (...) {
                    }
                    {
                        std::lock_guard lock(shared->Mutex);
                        ++shared->HandedOver;
                    }
                    shared->Wake.notify_all();
                },
                Qt::QueuedConnection);
            if (!posted) return;
            std::unique_lock lock(shared->Mutex);
            // The condition is tested under the lock, so a hand-over finished before the wait
            // begins is not missed. Stop must end the wait as well: it may be joining on the very
            // thread that would run the handlers.
            shared->Wake.wait(lock, [&] { return shared->StopRequested || shared->HandedOver >= ticket; });
            if (shared->StopRequested) return;
        }
    });
}
