#pragma once

// HTTP downloads of update archives and other files from the download server.

#include "platform/base/Errors.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Called as bytes arrive: done so far and the announced total (0 while unknown). Returning
// false cancels the transfer. It runs on the thread that called the download, so a progress
// window may process pending events in it.
using TDownloadProgress = std::function<bool(qint64 done, qint64 total)>;

struct TDownloadOptions {
    int ConnectTimeoutMs = 10000;
    // A transfer that receives nothing for this long is given up.
    int StallTimeoutMs = 300000;
    TDownloadProgress Progress;
    // Lower-case hex SHA-256 the body must have; empty: no check. A file whose digest differs
    // is not kept.
    QByteArray ExpectedSha256;
};

class EDownloadError : public EKvoError {
public:
    enum class TKind { Http, Connect, Timeout, Cancelled, Digest, File, Other };
    EDownloadError(TKind kind, QString message, int httpStatus = 0)
        : EKvoError(std::move(message)), m_kind(kind), m_httpStatus(httpStatus) {}
    TKind kind() const { return m_kind; }
    int httpStatus() const { return m_httpStatus; }

private:
    TKind m_kind;
    int m_httpStatus;
};

// GET into memory. Redirects are followed (a 302 is fetched again with GET); only http and
// https are allowed. Raises EDownloadError.
QByteArray DownloadToMemory(const QString& url, const TDownloadOptions& options = {});

// GET into DestFileName. The body is written to a temporary file beside it and replaces the
// file only when the whole transfer (and the digest, when asked) succeeded; on any failure the
// old file stays as it was and no partial file is left. Missing folders are created.
void DownloadToFile(const QString& url, const QString& destFileName, const TDownloadOptions& options = {});

// The URL percent-encoded as a URI (non-ASCII characters and blanks of file names).
QByteArray EncodeDownloadUrl(const QString& url);
