/*
 * Makes the UTF-8 copy once from m_message, which must stay declared before m_utf8.
 */
#include "platform/base/Errors.h"

EKvoError::EKvoError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
