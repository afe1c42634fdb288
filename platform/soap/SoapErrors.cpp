/*
 * Hands the message text to EKvoError and keeps the rest in the exception; an ESoapError given no
 * HTTP status reports 0.
 */
#include "platform/soap/SoapErrors.h"

namespace kvo::soap {

ESoapFault::ESoapFault(QString faultString, QString faultCode, QString faultActor, QString detailXml)
    : EKvoError(std::move(faultString)), m_code(std::move(faultCode)), m_actor(std::move(faultActor)),
      m_detail(std::move(detailXml)) {}

ESoapError::ESoapError(Kind kind, QString message, int httpStatus)
    : EKvoError(std::move(message)), m_kind(kind), m_status(httpStatus) {}

} // namespace kvo::soap
