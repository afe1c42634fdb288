/*
 * Keeps passwords in the desktop's secret store by running QtKeychain's asynchronous jobs as
 * blocking calls with a time limit. The first use probes the store and the answer is kept for the
 * object's lifetime. Reading, writing and removing consult that answer first, so a store found
 * unusable is not waited for again.
 */
#include "core/KeychainPasswordStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kService = u"rongxiu-kvo"_s;
const QString kProbeKey = u"rongxiu-kvo-probe"_s;

// Runs a keychain job to its end; false when the store did not answer in time.
bool runJob(QKeychain::Job& job, int timeoutMs) {
    // The jobs live on the callers' stacks, so QtKeychain must not delete them itself.
    job.setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // The loop is the timer's context: when it goes out of scope, a timer still pending is dropped
    // with it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job.start();
    // A job may finish inside start(); its quit() would then come before exec() and the loop would
    // run until the timeout. User input is held back while waiting, but timers and other events
    // still run.
    if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finished;
}

QString reasonOf(const QKeychain::Job& job) {
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return u"本机没有可用的密码保管服务，不能保存密码"_s;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return u"密码保管服务拒绝了访问，不能保存密码"_s;
    default:
        // The store's own text and code go to the log; the user reads ours, in his words.
        qWarning("secret store: error %d: %s", int(job.error()), qUtf8Printable(job.errorString()));
        return u"本机的密码保管服务暂时不能使用，不能保存密码"_s;
    }
}

} // namespace

bool TKeychainPasswordStore::Available(QString* Why) {
    if (m_available < 0) {
        QKeychain::ReadPasswordJob job(kService);
        job.setInsecureFallback(false);
        job.setKey(kProbeKey);
        if (!runJob(job, m_timeoutMs)) {
            m_available = 0;
            m_why = u"本机的密码保管服务没有响应，不能保存密码"_s;
        } else if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound) {
            m_available = 1;
        } else {
            m_available = 0;
            m_why = reasonOf(job);
        }
    }
    if (Why) *Why = m_why;
    return m_available == 1;
}

QString TKeychainPasswordStore::Read(const QString& Account) {
    if (Account.isEmpty() || !Available(nullptr)) return QString();
    QKeychain::ReadPasswordJob job(kService);
    job.setInsecureFallback(false);
    job.setKey(Account);
    // A timeout, a missing entry and a refused access all read as empty text.
    if (!runJob(job, m_timeoutMs) || job.error() != QKeychain::NoError) return QString();
    return job.textData();
}

bool TKeychainPasswordStore::Write(const QString& Account, const QString& Password, QString* Why) {
    if (!Available(Why)) return false;
    QKeychain::WritePasswordJob job(kService);
    job.setInsecureFallback(false);
    job.setKey(Account);
    job.setTextData(Password);
    if (!runJob(job, m_timeoutMs)) {
        if (Why) *Why = u"本机的密码保管服务没有响应，不能保存密码"_s;
        return false;
    }
    if (job.error() != QKeychain::NoError) {
        if (Why) *Why = reasonOf(job);
        return false;
    }
    return true;
}

void TKeychainPasswordStore::Remove(const QString& Account) {
    if (Account.isEmpty() || !Available(nullptr)) return;
    QKeychain::DeletePasswordJob job(kService);
    job.setInsecureFallback(false);
    job.setKey(Account);
    runJob(job, m_timeoutMs);
}
