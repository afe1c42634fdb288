#include "core/FrameHelpDoc.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/PageAlign.h"
#include "platform/base/Errors.h"
#include "platform/system/Folders.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ModalSeam.h"
#include "platform/web/MhtBrowser.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A title names one file of the cache folder: anything that would reach another folder is
// no document title.
bool isSafeTitle(const QString& title) {
    return !title.contains(QChar(u'/')) && !title.contains(QChar(u'\\')) && !title.contains(QChar(u'\0')) &&
           title != QStringLiteral(".") && title != QStringLiteral("..");
}

template <class R>
R callSystem(TDmGlobal& g, QStringView method, const QString& name, const QString& value) {
    const kvo::soap::SoapResponse r = g.RIOSystemWeb()->client().call(method, {{name, kvo::soap::toSoap(value)}});
    const kvo::soap::SoapValue* v = r.result();
    if (!v)
        throw EKvoError(QStringLiteral("服务器的回答缺少结果：") + method.toString());
    return kvo::soap::fromSoap<R>(*v, u"return");
}

} // namespace

QVariant HelpDocList(TDmGlobal& g, const QString& Filter) {
    return callSystem<QVariant>(g, u"GetHelpDoc", QStringLiteral("Filter"), Filter);
}
QDateTime HelpDocAppendTime(TDmGlobal& g, const QString& Title) {
    return callSystem<QDateTime>(g, u"GetHelpDocAppendTime", QStringLiteral("Title"), Title);
}
QVariant HelpDocBlob(TDmGlobal& g, const QString& Title) {
    return callSystem<QVariant>(g, u"GetHelpDocBlob", QStringLiteral("Title"), Title);
}
QVariant HelpDocSearch(TDmGlobal& g, const QString& UserInput) {
    return callSystem<QVariant>(g, u"SearchHelpDoc", QStringLiteral("UserInput"), UserInput);
}

QString TFrameHelpDoc::CacheFolder() {
    const QString folder = GetUserConfigFolder() + QStringLiteral("帮助文档/");
    QDir().mkpath(folder);
    return folder;
}

QString TFrameHelpDoc::CacheFileOf(const QString& Title) { return CacheFolder() + Title + QStringLiteral(".mht"); }

TFrameHelpDoc::TFrameHelpDoc(TDmGlobal* DmGlobal, QWidget* Owner) : QWidget(Owner), FDmGlobal(DmGlobal) {
    AssignUniqueComponentName(this);
    setAutoFillBackground(true);

    PanelToolBar = new QWidget(this);
    PanelToolBar->setObjectName(QStringLiteral("PanelToolBar"));
    ButtonBack = new QPushButton(QStringLiteral("后退"), PanelToolBar);
    ButtonBack->setObjectName(QStringLiteral("ButtonBack"));
    auto* bar = new QHBoxLayout(PanelToolBar);
    bar->setContentsMargins(4, 4, 4, 4);
    bar->addWidget(ButtonBack);
    bar->addStretch(1);
    PanelToolBar->hide();

    WebBrowser1 = new TMhtBrowser(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setFrameShape(QFrame::NoFrame);
    WebBrowser1->SetLinkHandler([this](const QUrl& url) { RunGuarded([this, url] { LinkClicked(url); }); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelToolBar);
    layout->addWidget(WebBrowser1, 1);

    connect(WebBrowser1, &QTextBrowser::backwardAvailable, PanelToolBar, &QWidget::setVisible);
    ConnectGuarded(ButtonBack, &QPushButton::clicked, this, [this] { WebBrowser1->backward(); });
    AlignClient(this);
}

void TFrameHelpDoc::Open(const QString& Title) {
    CurrentTitle = Title;
    if (Title.isEmpty()) {
        WebBrowser1->OpenText(QStringLiteral("帮助主题不能空白。"));
        return;
    }
    if (!isSafeTitle(Title)) {
        WebBrowser1->OpenText(QStringLiteral("文档不存在：") + Title);
        return;
    }
    const QString file = CacheFileOf(Title);
    const QDateTime stamp = HelpDocAppendTime(*FDmGlobal, Title);
    const QFileInfo info(file);
    const bool fresh = info.exists() && stamp.isValid() &&
                       qAbs(info.lastModified().msecsTo(stamp)) <= 60 * 1000;
    if (!fresh) {
        const QVariant blob = UnpackVariant(HelpDocBlob(*FDmGlobal, Title));
        if (!blob.isNull()) {
            QSaveFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(blob.toByteArray()) < 0 || !out.commit())
                throw EKvoError(QStringLiteral("无法写入文件：") + file);
            ++DownloadCount;
            if (stamp.isValid()) {
                QFile f(file);
                if (f.open(QIODevice::ReadWrite))
                    f.setFileTime(stamp, QFileDevice::FileModificationTime);
            }
        }
    }
    if (QFileInfo::exists(file))
        WebBrowser1->OpenFile(file);
    else
        WebBrowser1->OpenText(QStringLiteral("文档不存在：") + Title);
}

void TFrameHelpDoc::LinkClicked(const QUrl& Url) {
    const QString title = HelpTitleOfLink(Url);
    if (!title.isEmpty()) {
        Open(title);
        return;
    }
    const QString scheme = Url.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))
        QDesktopServices::openUrl(Url);
}

void ShowHelpDocDialog(TDmGlobal& DmGlobal, const QString& Title) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("FormHelpDoc"));
    dialog.setWindowTitle(QStringLiteral("使用帮助"));
    dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        dialog.resize(r.width() - 60, r.height() - 60);
        dialog.move(r.center() - dialog.rect().center());
    }
    auto* frame = new TFrameHelpDoc(&DmGlobal, &dialog);
    frame->Open(Title);
    ExecModal(dialog);
}
