#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Every error the client raises carries the text shown to the user. The application-wide
// handler shows message(); what() gives the same text in UTF-8 for logs and tests.
class EKvoError : public std::exception {
public:
    explicit EKvoError(QString message);
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A text that could not be read as a number or date ("数据类型错误" in the error dialog).
class EConvertError : public EKvoError {
public:
    using EKvoError::EKvoError;
};

// Misuse of a data set or a field: unknown field, wrong state, bad packet, bad filter text.
class EDatabaseError : public EKvoError {
public:
    using EKvoError::EKvoError;
};

// A value that is not what an operation needs (for example packing something that is not a
// byte array).
class EVariantError : public EKvoError {
public:
    using EKvoError::EKvoError;
};

// Compression or decompression failed; the message is zlib's.
class ECompressionError : public EKvoError {
public:
    using EKvoError::EKvoError;
};

// Ends an action with something to know rather than a fault ("请先切换到明细页面，获取明细数据"):
// the application-wide handler shows it as a notice, not in the error dialog.
class ENotice : public EKvoError {
public:
    using EKvoError::EKvoError;
};

// Raised to end an action quietly: the user has already been told.
class EAbort : public EKvoError {
public:
    EAbort() : EKvoError(QString()) {}
};
