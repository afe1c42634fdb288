/*
 * Fetches the published digest first, then the package with that digest as the expected value, and
 * unpacks zip files last. Each step throws on failure, so the order is what keeps an unverified
 * archive from reaching ExtractZip.
 */
#include "platform/net/UpdatePackage.h"

#include "platform/net/FileDigest.h"
#include "platform/net/Unzip.h"

#include <QDir>

using namespace Qt::StringLiterals;

QString JoinDownloadUrl(const QString& base, const QString& fileName) {
    return base.endsWith(u'/') ? base + fileName : base + u'/' + fileName;
}

QStringList DownloadUpdatePackage(const QString& base, const QString& fileName, const QString& destDir,
                                  TDownloadOptions options) {
    const QString url = JoinDownloadUrl(base, fileName);
    // Only the time-outs carry over; the caller's other options apply to the package download
    // alone.
    TDownloadOptions digestOptions;
    digestOptions.ConnectTimeoutMs = options.ConnectTimeoutMs;
    digestOptions.StallTimeoutMs = options.StallTimeoutMs;
    QByteArray published;
    try {
        published = DownloadToMemory(url + u".sha256"_s, digestOptions);
    } catch (const EDownloadError& e) {
        // Only an HTTP error reply is reported as a missing digest; other download failures pass
        // through unchanged.
        if (e.kind() != EDownloadError::TKind::Http) throw;
        throw EDownloadError(EDownloadError::TKind::Digest,
                             u"服务器没有公布 %1 的校验摘要，不能更新"_s.arg(fileName), e.httpStatus());
    }
    try {
        // Overwrites whatever digest the caller had put in the options.
        options.ExpectedSha256 = ParsePublishedSha256(published);
    } catch (const EKvoError&) {
        throw EDownloadError(EDownloadError::TKind::Digest,
                             u"服务器公布的 %1 校验摘要格式不正确，不能更新"_s.arg(fileName));
    }
    const QString destFile = QDir(destDir).filePath(fileName);
    DownloadToFile(url, destFile, options);
    if (fileName.endsWith(u".zip"_s, Qt::CaseInsensitive)) return ExtractZip(destFile, destDir);
    return {};
}
