#pragma once

// Editing a template in the desktop's office program (LibreOffice): the cached copy is opened,
// and the session reports once the editor is done with it, saying whether the file was saved.
//
// "Done" is read from LibreOffice's lock file (".~lock." + name + "#" beside the document): it
// appears while the document is open and goes away when its window closes. The process started
// may end at once (an office window already running takes the document over), so its end alone
// means "closed" only when no lock file was ever seen. "Saved" means the file's time stamp or
// size changed since it was opened.

#include <QDateTime>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

class TTemplateEditSession : public QObject {
    Q_OBJECT
public:
    explicit TTemplateEditSession(const QString& FileName, QObject* parent = nullptr);
    ~TTemplateEditSession() override;

    // Starts the editor: Program with Arguments + the file, or LibreOffice when Program is empty.
    // Raises EKvoError when no editor can be started.
    void Start(const QString& Program = QString(), const QStringList& Arguments = {});
    QString FileName() const { return m_fileName; }
    QString LockFileName() const;
    // How often the lock file is looked at, and how long it may take to appear.
    void setPollInterval(int Ms) { m_timer.setInterval(Ms); }
    void setLockTimeout(int Ms) { m_lockTimeoutMs = Ms; }

Q_SIGNALS:
    // The editor is closed; Saved tells whether the file changed meanwhile.
    void Finished(const QString& FileName, bool Saved);

private:
    void poll();
    void finish();

    QString m_fileName;
    QProcess m_process;
    QTimer m_timer;
    QDateTime m_startStamp;
    qint64 m_startSize = -1;
    QDateTime m_started;
    int m_lockTimeoutMs = 120000;
    bool m_lockSeen = false;
    bool m_processDone = false;
    bool m_finished = false;
};
