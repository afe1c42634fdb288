/*
 * Turns an exception that reaches the application-wide handler into what the user sees: nothing, a
 * plain message, a sign-out notice that ends the program, or the error dialog.
 * ApplicationEvents1Exception sorts by exception type first and by the start of the text second;
 * what is left over goes to TFormShowException. The dialog keeps the text CR-separated in m_msg
 * and LF-separated in the box, and on closing searches m_msg for a web address to open. Ending the
 * program and opening an address each go through a replaceable function shared by the whole
 * process.
 */
#include "core/FormShowException.h"

#include "platform/base/Errors.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/ModalSeam.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The function-local static is built on first use, so a setter may run at any point of start-up;
// the returned reference serves both reading and replacing.
std::function<void()>& terminateFn() {
    static std::function<void()> s;
    return s;
}

std::function<void(const QString&)>& openUrlFn() {
    static std::function<void(const QString&)> s;
    return s;
}

} // namespace

void TerminateApplication() {
    if (terminateFn()) {
        terminateFn()();
        return;
    }
    // Ends every running event loop, nested modal ones included; the normal shutdown follows.
    QCoreApplication::exit(0);
}

namespace {

void openUrl(const QString& url) {
    if (openUrlFn()) {
        openUrlFn()(url);
        return;
    }
    QDesktopServices::openUrl(QUrl(url));
}

// Knows lower-case letters only, because FindUrl passes lower-cased text. A space, a CR or a
// Chinese character is not in the set and so ends the address.
bool isUrlChar(QChar c) {
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) return true;
    return QStringView(u"#%&-./:=?_").contains(c);
}

// The text box's width; its height is the message's.
constexpr int MemoWidth = 420;

// As tall as the message at the box's width: a line or two with no empty box below it; a long
// message scrolls within twenty lines.
void FitMemo(QPlainTextEdit* Memo) {
    const QFontMetrics fm(Memo->font());
    const int margins = 2 * Memo->frameWidth() + 2 * int(Memo->document()->documentMargin());
    // Room for a vertical scroll bar is taken off before measuring, so the text still fits its
    // measured lines if the bar appears.
    const int wrap = MemoWidth - margins - Memo->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QRect text = fm.boundingRect(QRect(0, 0, wrap, 1 << 20), Qt::TextWordWrap, Memo->toPlainText());
    // With a line spacing of 16 the text height is held between 16 and 320: an empty message
    // measures less and gets one line, one of 500 gets 320 and scrolls.
    const int height = std::clamp(text.height(), fm.lineSpacing(), 20 * fm.lineSpacing());
    Memo->setFixedHeight(height + margins + 4);
}

} // namespace

void SetTerminateApplication(std::function<void()> fn) {
    terminateFn() = std::move(fn);
}

void SetOpenUrl(std::function<void(const QString&)> fn) {
    openUrlFn() = std::move(fn);
}

QString FindUrl(const QString& Text) {
    const QString lower = Text.toLower();
    qsizetype p = lower.indexOf(u"http://");
    if (p < 0) p = lower.indexOf(u"https://");
    if (p < 0) return QString();
    qsizetype e = p;
    while (e < lower.size() && isUrlChar(lower.at(e)))
        ++e;
    return lower.mid(p, e - p);
}

TFormShowException::TFormShowException(QWidget* parent) : QDialog(parent) {
    setObjectName(u"FormShowException"_s);
    setWindowTitle(ApplicationTitle());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_image1 = new QLabel(this);
    m_image1->setObjectName(u"Image1"_s);
    m_image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    m_image1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    m_memo1 = new QPlainTextEdit(this);
    m_memo1->setObjectName(u"Memo1"_s);
    m_memo1->setReadOnly(true);
    m_memo1->setMinimumWidth(MemoWidth);
    FitMemo(m_memo1);

    m_buttonOk = new QPushButton(u"确定"_s, this);
    m_buttonOk->setObjectName(u"ButtonOk"_s);
    m_buttonOk->setDefault(true);
    m_buttonOk->setAutoDefault(true);
    connect(m_buttonOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(m_image1);
    top->addWidget(m_memo1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_buttonOk);
    auto* root = new QVBoxLayout(this);
    root->addLayout(top, 1);
    root->addLayout(buttons);
    m_buttonOk->setFocus();
}

void TFormShowException::SetMsg(const QString& Value) {
    QString m = Value;
    // CRLF must be replaced before the lone LF; the other way round each CRLF would become two CRs
    // and show an empty line. "a\r\nb\nc\r" becomes "a\rb\rc\r" and fills three lines.
    m.replace(u"\r\n"_s, u"\r"_s);
    m.replace(QChar(u'\n'), QChar(u'\r'));
    m_msg = m;
    QStringList lines = m.split(QChar(u'\r'));
    // A trailing empty piece is no line of its own.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    m_memo1->setPlainText(lines.join(QChar(u'\n')));
    // Measures the text already in the box, so it has to follow setPlainText.
    FitMemo(m_memo1);
}

// Both accept and reject end here, so the address is offered however the user closes the dialog.
// The base call comes first and hides the dialog before the notice appears.
void TFormShowException::done(int r) {
    QDialog::done(r);
    const QString url = FindUrl(m_msg);
    // Addresses of the services themselves are never opened.
    if (url.isEmpty() || url.contains(u"/scripts/", Qt::CaseInsensitive)) return;
    ShowMessage(u"即将打开浏览器，定位到相应的网页"_s);
    openUrl(url);
}

// The first matching test returns, so the order decides: a sign-out text carried by an ENotice or
// EConvertError is only shown and does not end the program.
void ApplicationEvents1Exception(const std::exception& E) {
    if (dynamic_cast<const EAbort*>(&E)) return;
    if (const auto* notice = dynamic_cast<const ENotice*>(&E)) {
        ShowMessage(notice->message());
        return;
    }
    if (const auto* convert = dynamic_cast<const EConvertError*>(&E)) {
        // What could not be read, and where, when the error says so.
        const QString what = convert->message().trimmed();
        ShowMessage(what.isEmpty() ? u"数据类型错误"_s : u"数据类型错误："_s + what);
        return;
    }
    const auto* kvo = dynamic_cast<const EKvoError*>(&E);
    // EKvoError supplies its text as a QString; for other exceptions the bytes of what() are read
    // as UTF-8.
    const QString text = kvo ? kvo->message() : QString::fromUtf8(E.what());
    if (text.startsWith(u"登录信息错误"_s, Qt::CaseInsensitive)) {
        ShowMessage(u"登录信息错误，可能同名账户在别的电脑上登录，或者被管理员强制下线，请尝试重新登录。"_s);
        TerminateApplication();
        return;
    }
    // Without an active window the parent is null and the dialog stands on its own.
    TFormShowException dialog(QApplication::activeWindow());
    dialog.SetMsg(text);
    ExecModal(dialog);
}

void InstallShowExceptionHandler() {
    SetApplicationErrorHandler([](const std::exception& E) { ApplicationEvents1Exception(E); });
}
