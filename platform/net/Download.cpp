/*
 * Fetches a URL with libcurl into memory or into a file and reports failures as EDownloadError
 * with a kind. Both public functions fill a TSink and pass it to Transfer, which blocks while curl
 * calls WriteBody and TransferInfo with that sink. CheckDigest has to follow, as the running hash
 * is complete only then. For a file, commit comes last, so a failed transfer or digest does not
 * reach the target.
 */
#include "platform/net/Download.h"

#include "platform/base/TransferReason.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

void EnsureCurlInitialised() {
    // curl's global setup has to be done before the first handle is made; call_once keeps two
    // threads that download at once from both running it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where the received bytes go: memory or a file being saved, with the running digest.
struct TSink {
    // The sink borrows its pointers. Either Memory or File is set, and Options has to be set
    // before the transfer, as both callbacks read it unchecked.
    QByteArray* Memory = nullptr;
    QSaveFile* File = nullptr;
    QCryptographicHash Hash{QCryptographicHash::Sha256};
    bool WriteFailed = false;
    const TDownloadOptions* Options = nullptr;
    bool Cancelled = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<TSink*>(user);
    const qint64 n = static_cast<qint64>(size * count);
    if (!sink->Options->ExpectedSha256.isEmpty()) sink->Hash.addData(QByteArrayView(data, n));
    if (sink->Memory) {
        sink->Memory->append(data, n);
    } else if (sink->File && sink->File->write(data, n) != n) {
        sink->WriteFailed = true;
        // A count other than the one received makes curl stop with CURLE_WRITE_ERROR; WriteFailed
        // tells Transfer that the file was the cause.
        return 0;
    }
    return size * count;
}

int TransferInfo(void* user, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t) {
    auto* sink = static_cast<TSink*>(user);
    if (sink->Options->Progress &&
        !sink->Options->Progress(static_cast<qint64>(done), static_cast<qint64>(total))) {
        sink->Cancelled = true;
        // A non-zero result makes curl end with CURLE_ABORTED_BY_CALLBACK, which Transfer reports
        // as Cancelled.
        return 1;
    }
    return 0;
}

QString DisplayUrl(const QString& url) {
    // The user name and password are left out, since this text goes into error messages.
    return QUrl(url, QUrl::TolerantMode).toDisplayString(QUrl::RemoveUserInfo);
}

void Transfer(const QString& url, TSink& sink) {
    EnsureCurlInitialised();
    const QByteArray encoded = EncodeDownloadUrl(url);
    CURL* curl = curl_easy_init();
    if (!curl) throw EDownloadError(EDownloadError::TKind::Other, u"下载失败：无法初始化网络组件"_s);
    curl_easy_setopt(curl, CURLOPT_URL, encoded.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // A 302 after a GET is fetched again with GET, as a 303 would be.
    curl_easy_setopt(curl, CURLOPT_POSTREDIR, 0L);
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(sink.Options->ConnectTimeoutMs));
    // Gives up when less than one byte a second arrives over the whole period. curl counts it in
    // seconds: 300000 ms becomes 300, and 500 ms, which divides to 0, is raised to 1. Zero or less
    // sets no stall limit here.
    if (sink.Options->StallTimeoutMs > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, static_cast<long>(sink.Options->StallTimeoutMs / 1000)));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TransferInfo);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &sink);
    // curl calls the progress function only with this switched to 0.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // Error pages are not saved as the file.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);

    const CURLcode rc = curl_easy_perform(curl);
    // The status has to be read while the handle lives, and the cleanup comes before the switch so
    // that no throw there leaves the handle behind.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    const QString shown = DisplayUrl(url);
    using K = EDownloadError::TKind;
    switch (rc) {
    case CURLE_OK:
        return;
    case CURLE_HTTP_RETURNED_ERROR:
        throw EDownloadError(K::Http, u"下载失败：服务器回答 HTTP %1（%2）"_s.arg(status).arg(shown),
                             static_cast<int>(status));
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
        throw EDownloadError(K::Connect, u"无法连接到下载服务器（%1）"_s.arg(shown));
    // Both the connect limit and the stall limit end here.
    case CURLE_OPERATION_TIMEDOUT:
        throw EDownloadError(K::Timeout, u"下载超时，服务器没有回应（%1）"_s.arg(shown));
    case CURLE_ABORTED_BY_CALLBACK:
        throw EDownloadError(K::Cancelled, u"下载已取消"_s);
    case CURLE_WRITE_ERROR:
        if (sink.WriteFailed)
            throw EDownloadError(
                K::File, u"下载失败：无法写入文件 %1"_s.arg(QDir::toNativeSeparators(sink.File->fileName())));
        [[fallthrough]];
    default:
        throw EDownloadError(K::Other, u"下载失败：%1（%2）"_s.arg(TransferReason(rc)).arg(shown));
    }
}

void CheckDigest(TSink& sink, const QString& url) {
    if (sink.Options->ExpectedSha256.isEmpty()) return;
    const QByteArray got = sink.Hash.result().toHex();
    // toHex gives lower-case digits, so an expected digest in capitals is accepted as well.
    if (got != sink.Options->ExpectedSha256.toLower())
        throw EDownloadError(EDownloadError::TKind::Digest,
                             u"文件校验失败：%1 的 SHA-256 摘要与服务器公布的不一致，文件没有保存"_s.arg(
                                 QFileInfo(QUrl(url).path()).fileName()));
}

} // namespace

QByteArray EncodeDownloadUrl(const QString& url) {
    return QUrl(url, QUrl::TolerantMode).toEncoded();
}

QByteArray DownloadToMemory(const QString& url, const TDownloadOptions& options) {
    QByteArray body;
    TSink sink;
    sink.Options = &options;
    sink.Memory = &body;
    Transfer(url, sink);
    CheckDigest(sink, url);
    return body;
}

void DownloadToFile(const QString& url, const QString& destFileName, const TDownloadOptions& options) {
    const QFileInfo info(destFileName);
    if (!QDir().mkpath(info.absolutePath()))
        throw EDownloadError(EDownloadError::TKind::File,
                             u"无法创建文件夹 %1"_s.arg(QDir::toNativeSeparators(info.absolutePath())));
    QSaveFile file(info.absoluteFilePath());
    // The digest check below decides whether the file is kept, not the save file's own rules.
    file.setDirectWriteFallback(false);
    // With the fallback off, open fails when no temporary file can be made beside the target,
    // rather than writing over the target itself.
    if (!file.open(QIODevice::WriteOnly))
        throw EDownloadError(
            EDownloadError::TKind::File,
            u"无法写入文件 %1：%2"_s.arg(QDir::toNativeSeparators(destFileName), file.errorString()));
    TSink sink;
    sink.Options = &options;
    sink.File = &file;
    try {
        Transfer(url, sink);
        CheckDigest(sink, url);
    } catch (...) {
        file.cancelWriting(); // the temporary file goes with the save file
        throw;
    }
    if (!file.commit())
        throw EDownloadError(
            EDownloadError::TKind::File,
            u"无法写入文件 %1：%2"_s.arg(QDir::toNativeSeparators(destFileName), file.errorString()));
}
