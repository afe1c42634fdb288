/*
 * Shows a small modal window while a file is downloaded and moves its bar from the progress
 * callback. Execute does the work on the calling thread and returns when the download ends, so the
 * window is redrawn just when the code processes events itself. SourceUrl and DestFileName must be
 * set before Execute.
 */
#include "core/FormDownloading.h"

#include "platform/net/UpdatePackage.h"
#include "platform/ui/ScreenRoom.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormDownloading::TFormDownloading(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
    setObjectName(u"FormDownloading"_s);
    setWindowModality(Qt::ApplicationModal);
    setStyleSheet(u"#FormDownloading { background: white; border: 1px solid #7a8ca5; }"_s);
    m_label1 = new QLabel(u"正在下载文件 ......"_s, this);
    m_label1->setObjectName(u"Label1"_s);
    m_progressBar1 = new QProgressBar(this);
    m_progressBar1->setObjectName(u"ProgressBar1"_s);
    // A range of 0 to 0 makes Qt draw a busy indicator, which stays until the callback reports a
    // total above zero.
    m_progressBar1->setRange(0, 0);
    m_progressBar1->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(m_label1);
    layout->addWidget(m_progressBar1);
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(ScreenRoom(screen).center() - rect().center());
}

void TFormDownloading::Execute() {
    show();
    QCoreApplication::processEvents();
    // Hides the window on every way out, also when the download raises.
    struct THide {
        QDialog* d;
        ~THide() { d->hide(); }
    } hide{this};

    // The slash stays with the base: "x/y/a.zip" splits into "x/y/" and "a.zip".
    const qsizetype slash = SourceUrl.lastIndexOf(QChar(u'/'));
    const QString base = SourceUrl.left(slash + 1);
    const QString fileName = SourceUrl.mid(slash + 1);
    const QString destDir = QFileInfo(DestFileName).absolutePath();

    TDownloadOptions options;
    options.Progress = [this](qint64 done, qint64 total) {
        // The bar's range is an int: large files are shown in kilobytes.
        const int shift = total > 0x7fffffff ? 10 : 0;
        // A total of 3221225472 bytes is shifted by 10 and gives a maximum of 3145728, which fits
        // an int.
        if (total > 0 && m_progressBar1->maximum() != int(total >> shift))
            m_progressBar1->setRange(0, int(total >> shift));
        if (total > 0) m_progressBar1->setValue(int(done >> shift));
        m_lastPosition = done;
        m_lastMaximum = total;
        QCoreApplication::processEvents();
        return true;
    };
    DownloadUpdatePackage(base, fileName, destDir, options);
}
