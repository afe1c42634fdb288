#include "core/FormDownloading.h"

#include "platform/net/UpdatePackage.h"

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
    Label1 = new QLabel(u"正在下载文件 ......"_s, this);
    Label1->setObjectName(u"Label1"_s);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(u"ProgressBar1"_s);
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormDownloading::Execute() {
    show();
    QCoreApplication::processEvents();
    struct THide {
        QDialog* d;
        ~THide() { d->hide(); }
    } hide{this};

    const qsizetype slash = SourceUrl.lastIndexOf(QChar(u'/'));
    const QString base = SourceUrl.left(slash + 1);
    const QString fileName = SourceUrl.mid(slash + 1);
    const QString destDir = QFileInfo(DestFileName).absolutePath();

    TDownloadOptions options;
    options.Progress = [this](qint64 done, qint64 total) {
        // The bar's range is an int: large files are shown in kilobytes.
        const int shift = total > 0x7fffffff ? 10 : 0;
        if (total > 0 && ProgressBar1->maximum() != int(total >> shift))
            ProgressBar1->setRange(0, int(total >> shift));
        if (total > 0) ProgressBar1->setValue(int(done >> shift));
        m_lastPosition = done;
        m_lastMaximum = total;
        QCoreApplication::processEvents();
        return true;
    };
    DownloadUpdatePackage(base, fileName, destDir, options);
}
