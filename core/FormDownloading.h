#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;

// The small borderless progress window of a download from the server's download folder. The
// download runs while the window is shown (Execute); the file is kept only when its SHA-256
// matches the digest the server publishes beside it, and a zip archive is unpacked where it lands.
class TFormDownloading : public QDialog {
    Q_OBJECT
public:
    explicit TFormDownloading(QWidget* parent = nullptr);

    QString SourceUrl;
    QString DestFileName;

    // Shows the window, downloads SourceUrl into DestFileName (unpacking a ".zip") and hides it
    // again; raises the download's error after hiding.
    void Execute();

    // Positions the progress bar went through (for the window's own checks).
    qint64 LastPosition() const { return m_lastPosition; }
    qint64 LastMaximum() const { return m_lastMaximum; }

private:
    QLabel* m_label1 = nullptr;
    QProgressBar* m_progressBar1 = nullptr;
    qint64 m_lastPosition = 0;
    qint64 m_lastMaximum = 0;
};
