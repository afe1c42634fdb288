#pragma once

// One service call on the stand-in server: its parameters, the caller's session and the answer.

#include "platform/soap/SoapEnvelope.h"
#include "server/Sessions.h"

#include <QString>

#include <functional>
#include <optional>

namespace kvo::server {

class KvoServer;
class ServerDb;

// The text of every refusal of an unknown or lapsed login id.
QString LoginErrorText();

class CallContext {
public:
    CallContext(KvoServer& server, const soap::SoapRequest& request, QString peer);

    KvoServer& server() { return m_server; }
    ServerDb& db();
    const soap::SoapRequest& request() const { return m_request; }
    const QString& peer() const { return m_peer; }

    // Parameters by name (ignoring case). A missing one raises "缺少参数：" + name.
    bool has(QStringView name) const;
    QString text(QStringView name) const;
    int integer(QStringView name) const;
    bool boolean(QStringView name) const;
    double real(QStringView name) const;
    QDateTime dateTime(QStringView name) const;
    // A byte-array variant as sent (still packed); null for nil.
    QByteArray bytes(QStringView name) const;

    // The session of the "LoginId" parameter; an unknown or lapsed id, or one whose employee is
    // gone or disabled meanwhile, raises LoginErrorText().
    const Session& session();

    void setResult(soap::SoapValue v) { m_result = std::move(v); }
    void addOut(QString name, soap::SoapValue v) { m_outs.push_back({std::move(name), std::move(v)}); }
    const std::optional<soap::SoapValue>& result() const { return m_result; }
    const soap::SoapParams& outs() const { return m_outs; }

private:
    const soap::SoapValue& param(QStringView name) const;

    KvoServer& m_server;
    const soap::SoapRequest& m_request;
    QString m_peer;
    std::optional<Session> m_session;
    std::optional<soap::SoapValue> m_result;
    soap::SoapParams m_outs;
};

using ServiceMethod = std::function<void(CallContext&)>;

} // namespace kvo::server
