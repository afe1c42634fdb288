/*
 * Shows help documents from local copies and asks the server whether a copy is still current. The
 * four HelpDoc functions wrap the system web service through callSystem; Open uses two of them,
 * first the time stamp and then, only for a missing or stale copy, the content, and hands the
 * resulting file to the browser widget. A clicked link returns through LinkClicked, which sends
 * help titles back to Open and web pages to the system browser. ShowHelpDocDialog puts the same
 * viewer into a modal window.
 */
#include "core/FrameHelpDoc.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/PageAlign.h"
#include "platform/base/Errors.h"
#include "platform/system/Folders.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/MhtBrowser.h"
#include "platform/ui/ModalSeam.h"
#include "platform/ui/ScreenRoom.h"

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

using namespace Qt::StringLiterals;

namespace {

// A title names one file of the cache folder: anything that would reach another folder is
// no document title.
bool isSafeTitle(const QString& title) {
    // Dots are refused only when they are the whole title; "v1..2" passes.
    return !title.contains(QChar(u'/')) && !title.contains(QChar(u'\\')) && !title.contains(QChar(u'\0')) &&
           title != u"."_s && title != u".."_s;
}

// Sends one named argument and converts the answer to R. A response without a result throws, so
// callers cannot mistake it for an empty answer.
template <class R> R callSystem(TDmGlobal& g, QStringView method, const QString& name, const QString& value) {
    const kvo::soap::SoapResponse r =
        g.RIOSystemWeb()->client().call(method, {{name, kvo::soap::toSoap(value)}});
    const kvo::soap::SoapValue* v = r.result();
    if (!v) throw EKvoError(u"服务器的回答缺少结果："_s + method.toString());
    return kvo::soap::fromSoap<R>(*v, u"return");
}

} // namespace

QVariant HelpDocList(TDmGlobal& g, const QString& Filter) {
    return callSystem<QVariant>(g, u"GetHelpDoc", u"Filter"_s, Filter);
}
QDateTime HelpDocAppendTime(TDmGlobal& g, const QString& Title) {
    return callSystem<QDateTime>(g, u"GetHelpDocAppendTime", u"Title"_s, Title);
}
QVariant HelpDocBlob(TDmGlobal& g, const QString& Title) {
    return callSystem<QVariant>(g, u"GetHelpDocBlob", u"Title"_s, Title);
}
QVariant HelpDocSearch(TDmGlobal& g, const QString& UserInput) {
    return callSystem<QVariant>(g, u"SearchHelpDoc", u"UserInput"_s, UserInput);
}

QString TFrameHelpDoc::CacheFolder() {
    const QString folder = GetUserConfigFolder() + u"帮助文档/"_s;
    // mkpath also succeeds when the folder already exists, so calling this repeatedly does no
    // harm.
    QDir().mkpath(folder);
    return folder;
}

QString TFrameHelpDoc::CacheFileOf(const QString& Title) {
    return CacheFolder() + Title + u".mht"_s;
}

TFrameHelpDoc::TFrameHelpDoc(TDmGlobal* DmGlobal, QWidget* Owner) : QWidget(Owner), m_dmGlobal(DmGlobal) {
    AssignUniqueComponentName(this);
    setAutoFillBackground(true);

    m_panelToolBar = new QWidget(this);
    m_panelToolBar->setObjectName(u"PanelToolBar"_s);
    m_buttonBack = new QPushButton(u"后退"_s, m_panelToolBar);
    m_buttonBack->setObjectName(u"ButtonBack"_s);
    auto* bar = new QHBoxLayout(m_panelToolBar);
    bar->setContentsMargins(4, 4, 4, 4);
    bar->addWidget(m_buttonBack);
    bar->addStretch(1);
    // Hidden until backwardAvailable reports that there is a page to go back to; the connection
    // below then shows and hides the bar.
    m_panelToolBar->hide();

    m_webBrowser1 = new TMhtBrowser(this);
    m_webBrowser1->setObjectName(u"WebBrowser1"_s);
    m_webBrowser1->setFrameShape(QFrame::NoFrame);
    // The browser calls this handler directly rather than through ConnectGuarded, and LinkClicked
    // can throw when Open fails, hence RunGuarded.
    m_webBrowser1->SetLinkHandler([this](const QUrl& url) { RunGuarded([this, url] { LinkClicked(url); }); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_panelToolBar);
    layout->addWidget(m_webBrowser1, 1);

    connect(m_webBrowser1, &QTextBrowser::backwardAvailable, m_panelToolBar, &QWidget::setVisible);
    ConnectGuarded(m_buttonBack, &QPushButton::clicked, this, [this] { m_webBrowser1->backward(); });
    AlignClient(this);
}

void TFrameHelpDoc::Open(const QString& Title) {
    // Set before the checks, so it also holds a title that is refused or not found.
    CurrentTitle = Title;
    if (Title.isEmpty()) {
        m_webBrowser1->OpenText(u"帮助主题不能空白。"_s);
        return;
    }
    if (!isSafeTitle(Title)) {
        m_webBrowser1->OpenText(u"文档不存在："_s + Title);
        return;
    }
    const QString file = CacheFileOf(Title);
    // Asked on every opening, even with a copy at hand; if the call throws, the viewer keeps the
    // page it had.
    const QDateTime stamp = HelpDocAppendTime(*m_dmGlobal, Title);
    const QFileInfo info(file);
    // A stamp of 10:00:00 and a file time of 10:00:45 differ by 45000 ms and count as fresh;
    // 10:01:01 gives 61000 and is stale. The difference is absolute, so a copy newer than the
    // stamp can be stale too, and an invalid stamp always leads to a fetch.
    const bool fresh =
        info.exists() && stamp.isValid() && qAbs(info.lastModified().msecsTo(stamp)) <= 60 * 1000;
    if (!fresh) {
        const QVariant blob = UnpackVariant(HelpDocBlob(*m_dmGlobal, Title));
        // A null blob leaves the disk alone: an older copy is still shown below, otherwise the
        // "文档不存在" text appears.
        if (!blob.isNull()) {
            // QSaveFile replaces the target only on commit, so a failed write leaves the previous
            // copy whole.
            QSaveFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(blob.toByteArray()) < 0 || !out.commit())
                throw EKvoError(u"无法写入文件："_s + file);
            ++DownloadCount;
            if (stamp.isValid()) {
                // Gives the copy the server's time, which the next Open compares against; with the
                // time of the download it would usually look stale and be fetched again. ReadWrite
                // does not truncate the file.
                QFile f(file);
                if (f.open(QIODevice::ReadWrite)) f.setFileTime(stamp, QFileDevice::FileModificationTime);
            }
        }
    }
    if (QFileInfo::exists(file))
        m_webBrowser1->OpenFile(file);
    else
        m_webBrowser1->OpenText(u"文档不存在："_s + Title);
}

// Skips the title check and the server, and leaves CurrentTitle as it was.
void TFrameHelpDoc::OpenFile(const QString& FileName) {
    m_webBrowser1->OpenFile(FileName);
}

void TFrameHelpDoc::LinkClicked(const QUrl& Url) {
    const QString title = HelpTitleOfLink(Url);
    if (!title.isEmpty()) {
        Open(title);
        return;
    }
    const QString scheme = Url.scheme().toLower();
    // Links with any other scheme do nothing.
    if (scheme == u"http"_s || scheme == u"https"_s) QDesktopServices::openUrl(Url);
}

void ShowHelpDocDialog(TDmGlobal& DmGlobal, const QString& Title) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(u"FormHelpDoc"_s);
    dialog.setWindowTitle(u"使用帮助"_s);
    dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = ScreenRoom(screen);
        dialog.resize(r.width() - 60, r.height() - 60);
        // Needs the size set just above. For an area of 1920 x 1040 at 0,0 the dialog is 1860 x
        // 980 and the centres 959,519 and 929,489 place it at 30,30.
        dialog.move(r.center() - dialog.rect().center());
    }
    auto* frame = new TFrameHelpDoc(&DmGlobal, &dialog);
    // Runs before the dialog is shown, so a failed server call leaves the function without a
    // window; the frame goes with its parent dialog.
    frame->Open(Title);
    ExecModal(dialog);
}
