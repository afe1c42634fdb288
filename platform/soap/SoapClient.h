#pragma once

// A SOAP 1.1 client for one service interface on one server: POSTs an RPC request with the
// quoted SOAPAction and reads the answer. Calls are synchronous on the calling thread; one
// client serves one thread at a time. Connections are kept alive between calls, shared by
// the clients of one server.

#include "platform/soap/SoapEnvelope.h"

#include <QString>

#include <functional>
#include <memory>

namespace kvo::soap {

// Inactivity limits in milliseconds, as the platform's SOAP client has them: the connect
// limit covers name resolution and TCP; send and receive are limits on silence, not totals.
struct SoapTimeouts {
    int connectMs = 10000;
    int sendMs = 180000;
    int receiveMs = 300000;
};

// What travelled, for tests and diagnostics.
struct SoapExchange {
    int httpStatus = 0;
    QString contentType;
    QByteArray requestBody;
    QByteArray responseBody;
};

class SoapClient {
public:
    // url: the full endpoint; ns: "urn:" + declaring unit + "-" + interface name.
    SoapClient(QString url, QString ns);
    ~SoapClient();
    SoapClient(const SoapClient&) = delete;
    SoapClient& operator=(const SoapClient&) = delete;

    const QString& url() const { return m_url; }
    const QString& nameSpace() const { return m_ns; }
    SoapTimeouts& timeouts() { return m_timeouts; }
    const SoapTimeouts& timeouts() const { return m_timeouts; }

    // Sends method with params and returns the answer's values. Raises ESoapFault for a fault
    // (whatever the HTTP status) and ESoapError for everything else that went wrong.
    SoapResponse call(QStringView method, const SoapParams& params);

    // The last exchange (kept only when keepLastExchange is set).
    bool keepLastExchange = false;
    const SoapExchange& lastExchange() const { return m_last; }

private:
    QString m_url;
    QString m_ns;
    QString m_server; // scheme, host and port: whose kept connections the calls use
    SoapTimeouts m_timeouts;
    SoapExchange m_last;
};

} // namespace kvo::soap
