/*
 * Serves the callback channels: requests come in through Handle, messages through Push, and both
 * meet in the channel map, guarded by one mutex and one condition variable. Handle checks the
 * login, splits the target into method and parameters, then opens, polls, unregisters or closes a
 * channel. A waiting poll sleeps in its request's thread; whoever queues a message, removes a
 * channel or shuts down changes the state under the mutex, then wakes every sleeper to look again.
 * A generation number per channel decides which of several polls is the current one.
 */
#include "server/PushHub.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <httplib.h>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const std::string kPrefix = "/datasnap/rest/DSAdmin/";

// Poll outcomes, time-out and replacement included, go out with the default 200; only refused
// requests pass another status.
void Answer(httplib::Response& res, const QJsonObject& object, int status = 200) {
    res.status = status;
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    res.set_content(body.constData(), static_cast<size_t>(body.size()), "application/json");
}

// {"result":[value]}, the form of every REST answer.
QJsonObject Result(const QJsonValue& value) {
    return QJsonObject{{u"result"_s, QJsonArray{value}}};
}

QJsonObject Error(const QString& text) {
    return QJsonObject{{u"error"_s, text}};
}

// Path segments after the prefix, percent-decoded one by one from the raw target, so that an
// encoded "/" inside a value stays part of it.
bool SplitTarget(const std::string& target, QStringList* segments) {
    // Without a "?" find gives npos, and substr then takes the whole target.
    std::string path = target.substr(0, target.find('?'));
    if (path.compare(0, kPrefix.size(), kPrefix) != 0) return false;
    const QByteArray rest = QByteArray::fromStdString(path.substr(kPrefix.size()));
    const QList<QByteArray> parts = rest.split('/');
    for (const QByteArray& part : parts)
        *segments << QString::fromUtf8(QByteArray::fromPercentEncoding(part));
    // A closing "/" leaves an empty last segment: "CloseClientChannel/m1/" becomes the method and
    // "m1". Empty segments in the middle stay, or the later parameters would move up a place.
    if (segments->size() > 1 && segments->back().isEmpty()) segments->removeLast();
    return !segments->isEmpty();
}

struct TCredentials {
    QString CompanyCode;
    QString UserName;
    QString LoginId;
};

// Writes to out only when every part was found. The first colon ends the user part, so a login id
// may itself contain colons.
bool ReadBasicAuth(const httplib::Request& req, TCredentials* out) {
    const std::string header = req.get_header_value("Authorization");
    if (header.size() < 6 || QByteArray::fromStdString(header.substr(0, 6)).toLower() != "basic ")
        return false;
    // Strict decoding: text that is not Base64 is refused instead of being decoded with the bad
    // characters skipped.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(header.substr(6)).trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return false;
    const QString text = QString::fromUtf8(*decoded);
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0) return false;
    const QString user = text.left(colon);
    // Employee names never contain a full stop, so the last one ends the company code.
    const qsizetype dot = user.lastIndexOf(u'.');
    // Refuses a missing dot (-1), an empty company (0) and an empty user name. "a.b.li" gives
    // company "a.b" and user "li".
    if (dot <= 0 || dot == user.size() - 1) return false;
    out->CompanyCode = user.left(dot);
    out->UserName = user.mid(dot + 1);
    out->LoginId = text.mid(colon + 1);
    return true;
}

} // namespace

TPushHub::TPushHub(TAuthenticate authenticate, std::chrono::milliseconds pollTimeout, TPushLimits limits)
    : m_authenticate(std::move(authenticate)), m_pollTimeout(pollTimeout), m_limits(limits) {}

void TPushHub::Sweep(const QString& companyCode, const QString& userName, const QString& opening) {
    const auto now = std::chrono::steady_clock::now();
    // Iterators can be collected while the loop erases others, since erasing from a std::map
    // invalidates only the erased element's iterator.
    std::vector<std::map<QString, TChannel>::iterator> mine;
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        TChannel& c = it->second;
        // LastSeen is set when a poll starts and ends, not while it waits, so a polling channel is
        // exempt from the idle check.
        if (!c.Polling && now - c.LastSeen > m_limits.ChannelIdleTimeout) {
            it = m_channels.erase(it);
            continue;
        }
        if (it->first != opening && c.CompanyCode == companyCode &&
            c.UserName.compare(userName, Qt::CaseInsensitive) == 0)
            mine.push_back(it);
        ++it;
    }
    // With a bound of 3, two others may stay: a user with three others loses the one seen longest
    // ago. A bound of 1 or less keeps none.
    const int keep = std::max(0, m_limits.MaxChannelsPerUser - 1);
    if (int(mine.size()) <= keep) return;
    std::sort(mine.begin(), mine.end(),
              [](const auto& a, const auto& b) { return a->second.LastSeen < b->second.LastSeen; });
    for (size_t i = 0; i < mine.size() - size_t(keep); ++i)
        m_channels.erase(mine[i]); // a poll waiting on it finds it gone and answers close
}

int TPushHub::OpenChannels() const {
    std::lock_guard lock(m_mutex);
    return int(m_channels.size());
}

TPushHub::~TPushHub() {
    Shutdown();
}

int TPushHub::Push(const QString& companyCode, const QString& userName, const QString& jsonMessage) {
    // Wrapped in an array so that any JSON value, not only objects, can be pushed.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + jsonMessage.toUtf8() + "]", &error);
    // Text such as "1,2" parses inside the brackets but gives two values, and empty text gives
    // none; both are refused.
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1) return 0;
    const QJsonValue message = doc.array().at(0);
    int reached = 0;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [managerId, channel] : m_channels) {
            if (channel.Closed || channel.CompanyCode.compare(companyCode, Qt::CaseInsensitive) != 0 ||
                channel.UserName.compare(userName, Qt::CaseInsensitive) != 0)
                continue;
            // A client that vanished without closing its channel must not grow it without end.
            if (channel.Queue.size() >= 1000) channel.Queue.pop_front();
            channel.Queue.push_back(message);
            ++reached;
        }
    }
    // All polls share one condition variable, so waking just one could wake a poll of another
    // channel and leave the right one asleep.
    m_wake.notify_all();
    return reached;
}

int TPushHub::CloseUser(const QString& companyCode, const QString& userName,
                        const std::function<bool(const QString& loginId)>& keep) {
    int closed = 0;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_channels.begin(); it != m_channels.end();) {
            // keep runs while the mutex is held, so it must not call back into the hub. Without
            // keep, every channel of the user goes.
            if (it->second.CompanyCode.compare(companyCode, Qt::CaseInsensitive) == 0 &&
                it->second.UserName.compare(userName, Qt::CaseInsensitive) == 0 &&
                !(keep && keep(it->second.LoginId))) {
                it = m_channels.erase(it);
                ++closed;
            } else {
                ++it;
            }
        }
    }
    m_wake.notify_all();
    return closed;
}

void TPushHub::Shutdown() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that a poll between its check and its wait cannot miss the
        // change.
        m_shutdown = true;
    }
    m_wake.notify_all();
}

int TPushHub::WaitingPolls() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

void TPushHub::Handle(const httplib::Request& req, httplib::Response& res) {
    TCredentials who;
    // A hub without an authenticate callback refuses everyone; calling an empty std::function
    // would throw.
    if (!ReadBasicAuth(req, &who) || !m_authenticate ||
        !m_authenticate(who.CompanyCode, who.UserName, who.LoginId)) {
        res.set_header("WWW-Authenticate", "Basic realm=\"kvo\"");
        Answer(res, Error(u"登录信息错误"_s), 401);
        return;
    }
    QStringList p;
    if (!SplitTarget(req.target, &p)) {
        Answer(res, Error(u"unknown method"_s), 404);
        return;
    }
    QString method = p.takeFirst();
    method.remove(u'"');
    const auto param = [&p](int i) { return i < p.size() ? p[i] : QString(); };
    const auto owned = [&who](const TChannel& c) {
        return c.CompanyCode == who.CompanyCode && c.UserName.compare(who.UserName, Qt::CaseInsensitive) == 0;
    };

    if (method == u"ConsumeClientChannel"_s && req.method == "POST") {
        // ChannelName, ClientManagerId, CallbackId, ChannelNames, SecurityToken
        const QString managerId = param(1);
        // The callback id tells the two uses apart: "ConsumeClientChannel/c/m1/cb" opens channel
        // m1, "ConsumeClientChannel/c/m1" polls it.
        const QString callbackId = param(2);
        if (managerId.isEmpty()) {
            Answer(res, Error(u"missing client manager id"_s), 400);
            return;
        }
        std::unique_lock lock(m_mutex);
        if (m_shutdown) {
            Answer(res, Result(QJsonObject{{u"close"_s, true}}));
            return;
        }
        auto it = m_channels.find(managerId);
        // Must come before the opening branch, which would otherwise hand an existing channel and
        // its queue to another user.
        if (it != m_channels.end() && !owned(it->second)) {
            Answer(res, Error(u"channel belongs to another user"_s), 403);
            return;
        }
        if (!callbackId.isEmpty()) {
            // Opening: create the channel or take it over again after a failure; queued messages stay.
            Sweep(who.CompanyCode, who.UserName, managerId);
            // Looked up anew: Sweep may have erased this very channel as idle, which leaves the
            // iterator found above unusable.
            TChannel& c = m_channels[managerId];
            c.LastSeen = std::chrono::steady_clock::now();
            c.CompanyCode = who.CompanyCode;
            c.UserName = who.UserName;
            c.CallbackId = callbackId;
            c.LoginId = who.LoginId;
            c.Closed = false;
            // Ends a poll still waiting from before the reopening: it finds a newer generation and
            // answers tunnel_replaced.
            ++c.PollGeneration;
            const std::string session = std::to_string(++m_sessions);
            lock.unlock();
            m_wake.notify_all();
            res.set_header("Pragma", "dssession=" + session);
            Answer(res, Result(QJsonObject{
                            {u"invoke"_s, QJsonArray{callbackId, QJsonObject{{u"created"_s, true}}, 1}}}));
            return;
        }
        if (it == m_channels.end() || it->second.Closed) {
            Answer(res, Result(QJsonObject{{u"close"_s, true}}));
            return;
        }
        // This poll's ticket: if it takes 4 and a later poll takes 5, it wakes, sees 5 and gives
        // way.
        const quint64 generation = ++it->second.PollGeneration;
        it->second.LoginId = who.LoginId;
        it->second.Polling = true;
        it->second.LastSeen = std::chrono::steady_clock::now();
        m_wake.notify_all(); // a poll still waiting on this channel is replaced
        ++m_waiting;
        const auto deadline = std::chrono::steady_clock::now() + m_pollTimeout;
        QJsonObject answer;
        for (;;) {
            // The wait releases the mutex, and the channel may be erased meanwhile, so each round
            // searches again.
            it = m_channels.find(managerId);
            if (m_shutdown || it == m_channels.end() || it->second.Closed) {
                answer = QJsonObject{{u"close"_s, true}};
                break;
            }
            // Checked before the queue, so a replaced poll leaves the messages to its successor.
            if (it->second.PollGeneration != generation) {
                answer = Error(u"tunnel_replaced"_s);
                break;
            }
            if (!it->second.Queue.empty()) {
                const QJsonValue message = it->second.Queue.front();
                it->second.Queue.pop_front();
                answer = QJsonObject{{u"invoke"_s, QJsonArray{it->second.CallbackId, message, 1}}};
                break;
            }
            // Checked after the queue, so a message that arrives right at the deadline is still
            // delivered.
            if (std::chrono::steady_clock::now() >= deadline) {
                answer = QJsonObject{{u"timeout"_s, true}};
                break;
            }
            // Wake-ups for other channels just lead to another round; the deadline is fixed, so
            // they do not lengthen the wait.
            m_wake.wait_until(lock, deadline);
        }
        --m_waiting;
        it = m_channels.find(managerId);
        // A replaced poll must not mark the channel idle while its successor is waiting on it.
        if (it != m_channels.end() && it->second.PollGeneration == generation) {
            // Idle from now on until the client polls again.
            it->second.Polling = false;
            it->second.LastSeen = std::chrono::steady_clock::now();
        }
        lock.unlock();
        Answer(res, Result(answer));
        return;
    }

    if (method == u"UnregisterClientCallback"_s || method == u"CloseClientChannel"_s) {
        const QString managerId = param(0);
        bool done = false;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_channels.find(managerId);
            if (it != m_channels.end() && owned(it->second)) {
                // Closing discards the channel with its queue; unregistering only marks it, so its
                // owner can reopen it under the same id and find the queued messages. An unknown
                // or foreign channel answers false.
                if (method == u"CloseClientChannel"_s)
                    m_channels.erase(it);
                else
                    it->second.Closed = true;
                done = true;
            }
        }
        m_wake.notify_all();
        Answer(res, Result(done));
        return;
    }
    Answer(res, Error(u"unknown method"_s), 404);
}
