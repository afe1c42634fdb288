#pragma once

// The client callback channel through which the server pushes employee messages and member
// chats. It speaks the REST long-poll form of the service host's channel protocol
// (ConsumeClientChannel under /datasnap/rest/DSAdmin/) on the channel port, with HTTP Basic
// authentication (company code + "." + user name, password the login id).
//
// Registration runs on the caller's thread and raises when refused; polling then runs on the
// channel's own thread, which hands every message to the thread of this object (the UI thread)
// and waits until the handlers connected to MessageReceived have finished. Reconnection is the
// caller's: a failed channel reports Failed and stays so until registered again.

#include "platform/base/Errors.h"

#include <QJsonValue>
#include <QObject>
#include <QString>

#include <memory>

struct TPushChannelSettings {
    QString Host;
    int Port = 0; // the channel port, see ChannelPortFor
    QString CompanyCode;
    QString UserName;
    QString LoginId;
    int ConnectTimeoutMs = 10000;

    // Service port p gives channel port (p div 10) * 10 + 9: 10001 gives 10009.
    static int ChannelPortFor(int servicePort) { return servicePort / 10 * 10 + 9; }

    // From ServerIp ("host:port" of the services): host before the first ":", the channel port
    // from the number after it. Raises EKvoError when there is no valid port.
    static TPushChannelSettings ForServer(const QString& serverIp, const QString& companyCode,
                                          const QString& userName, const QString& loginId);
};

struct TPushMessage {
    QString SenderName; // the sending employee, or the member id of a member chat
    QString Message;
    qint64 Id = 0;
};

class EPushError : public EKvoError {
public:
    using EKvoError::EKvoError;
};

class TPushChannel : public QObject {
    Q_OBJECT
public:
    enum class TState { Stopped, Started, Failed };

    explicit TPushChannel(QObject* parent = nullptr);
    ~TPushChannel() override; // stops polling; tells the server nothing

    // Opens the channel and starts polling. A channel already registered is unregistered
    // first. Raises EPushError (state Failed) when the server refuses or cannot be reached.
    void Register(const TPushChannelSettings& settings);

    // Stops polling, then tells the server to drop the callback and close the channel, with a
    // short time-out; errors are ignored. State Stopped afterwards.
    void Unregister();

    // Stops polling without telling the server. Returns at once even while a poll is waiting
    // or a message is being handed over.
    void Stop();

    TState State() const;
    QString LastError() const;

Q_SIGNALS:
    // Emitted on this object's thread for each pushed JSON object; the channel's thread waits
    // until every directly connected handler has returned. An exception from a handler is
    // swallowed (it must not cross the event loop).
    void MessageReceived(const TPushMessage& message);
    // Queued to this object's thread when polling has failed (server gone, channel closed).
    void ChannelFailed(const QString& error);

public:
    struct TShared; // state shared with the polling thread

private:
    std::shared_ptr<TShared> m_shared;
};

// The three members of a pushed JSON object; false when the value is not an object or lacks a
// sender or a numeric "Id" (a number or its decimal text).
bool ParsePushMessage(const QJsonValue& value, TPushMessage* message);
