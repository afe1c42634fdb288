#pragma once

#include "platform/base/Errors.h"

namespace kvo::soap {

// A fault the server wrote into its answer: the message is the server's faultstring (else the
// detail, else the whole fault), so the error dialog shows the server's own words.
class ESoapFault : public EKvoError {
public:
    ESoapFault(QString faultString, QString faultCode, QString faultActor, QString detailXml);
    const QString& faultCode() const noexcept { return m_code; }
    const QString& faultActor() const noexcept { return m_actor; }
    const QString& detailXml() const noexcept { return m_detail; }

private:
    QString m_code;
    QString m_actor;
    QString m_detail;
};

// The call did not come back as a SOAP answer: no connection, a time-out, an HTTP error status or
// an answer that is not a SOAP envelope.
class ESoapError : public EKvoError {
public:
    enum class Kind { Connect, SendTimeout, ReceiveTimeout, Http, Protocol };
    ESoapError(Kind kind, QString message, int httpStatus = 0);
    Kind kind() const noexcept { return m_kind; }
    int httpStatus() const noexcept { return m_status; }

private:
    Kind m_kind;
    int m_status;
};

} // namespace kvo::soap
