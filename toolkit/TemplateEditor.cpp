/*
 * Runs an external editor on one file and emits a single signal when editing seems over. Start
 * records the file's time and size, then launches the process; from there both the timer and the
 * process signals lead into poll, which watches the lock file and calls finish. All of it relies
 * on signals, so an event loop must be running.
 */
#include "toolkit/TemplateEditor.h"

#include "platform/base/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

TTemplateEditSession::TTemplateEditSession(const QString& FileName, QObject* parent)
    : QObject(parent), m_fileName(FileName) {
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, &TTemplateEditSession::poll);
    connect(&m_process, &QProcess::finished, this, [this] {
        m_processDone = true;
        poll();
    });
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            m_processDone = true;
            poll();
        }
    });
}

TTemplateEditSession::~TTemplateEditSession() {
    // The editor belongs to the user: it stays open when the dialog goes.
    if (m_process.state() != QProcess::NotRunning) m_process.waitForFinished(0);
    disconnect(&m_process, nullptr, this, nullptr);
}

QString TTemplateEditSession::LockFileName() const {
    const QFileInfo fi(m_fileName);
    return fi.dir().filePath(u".~lock."_s + fi.fileName() + u'#');
}

void TTemplateEditSession::Start(const QString& Program, const QStringList& Arguments) {
    QString exe = Program;
    if (exe.isEmpty())
        for (const QString& name : {u"soffice"_s, u"libreoffice"_s})
            if (exe.isEmpty()) exe = QStandardPaths::findExecutable(name);
    if (exe.isEmpty()) throw EKvoError(u"没有找到 LibreOffice，无法编辑样式文件"_s);
    const QFileInfo fi(m_fileName);
    // Taken before the launch, since finish compares against these values; a later reading could
    // already include a save.
    m_startStamp = fi.lastModified();
    m_startSize = fi.size();
    m_started = QDateTime::currentDateTimeUtc();
    // No shell: the file name is one argument, whatever it holds.
    m_process.setProgram(exe);
    m_process.setArguments(Arguments + QStringList{m_fileName});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(30000)) throw EKvoError(u"无法启动编辑程序：%1"_s.arg(exe));
    m_timer.start();
}

void TTemplateEditSession::poll() {
    // Timer ticks and process signals both arrive here, so this guard keeps Finished from being
    // emitted twice.
    if (m_finished) return;
    const bool locked = QFileInfo::exists(LockFileName());
    if (locked) {
        m_lockSeen = true;
        return;
    }
    const bool lockTimedOut = m_started.msecsTo(QDateTime::currentDateTimeUtc()) > m_lockTimeoutMs;
    // With the default timeout, a launcher that exits with code 0 after 3 seconds and no lock file
    // keeps the session waiting until 120 seconds after the start; a nonzero exit code ends it at
    // once.
    if (m_lockSeen || (m_processDone && lockTimedOut) || (m_processDone && m_process.exitCode() != 0))
        finish();
}

void TTemplateEditSession::finish() {
    m_finished = true;
    m_timer.stop();
    const QFileInfo fi(m_fileName);
    const bool saved = fi.exists() && (fi.lastModified() != m_startStamp || fi.size() != m_startSize);
    Q_EMIT Finished(m_fileName, saved);
}
