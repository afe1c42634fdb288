/*
 * Two small support dialogs: one submits the user's feedback text through the global data module,
 * the other offers a button per configured support account that opens a chat. Both build their
 * widgets in the constructor, and the buttons call the methods that do the work. Unacceptable
 * feedback raises an error, whereas a chat that cannot be opened is reported in a label on the
 * dialog.
 */
#include "toolkit/SupportDialogs.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "platform/base/Errors.h"
#include "platform/system/FileVersion.h"
#include "platform/ui/ModalSeam.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormFeedBack::TFormFeedBack(QWidget* Parent, TDmGlobal& Global) : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormFeedBack"_s);
    setWindowTitle(u"意见反馈"_s);
    m_memoSuggestion = Make<QPlainTextEdit>(u"MemoSuggestion"_s);
    m_memoSuggestion->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto* ok = MakeButton(u"ButtonOk"_s, u"提交"_s, [this] { ButtonOkClick(); });
    auto* cancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); });
    auto* text = new QLabel(
        u"我们致力于为用户提供最好的使用体验，欢迎您随时向我们提供宝贵的意见和建议，非常感谢！"_s, this);
    text->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_memoSuggestion);
    layout->addLayout(ButtonRow({ok, cancel}));
    resize(460, 320);
    m_memoSuggestion->setFocus();
}

void TFormFeedBack::SetDefaultSuggestion(const QString& Text) {
    m_memoSuggestion->setPlainText(Text);
}

// Checks, sends, thanks, then closes, in that order. Anything raised on the way skips accept(), so
// the dialog is not closed by it and the typed text remains.
void TFormFeedBack::ButtonOkClick() {
    // One paragraph: line breaks count as blanks.
    const QString text = m_memoSuggestion->toPlainText().replace(u'\n', u' ').trimmed();
    if (text.isEmpty()) throw EKvoError(u"内容不能空白"_s);
    // The length is taken after trimming, in UTF-16 units; exactly 500 still passes.
    if (text.size() > 500) throw EKvoError(u"内容不能超过500字"_s);
    m_global.RIOSystemWeb()->AddFeedBack(
        m_global.LoginId(), text, GetFileVersionText(QCoreApplication::applicationFilePath()), u"WINDOWS"_s);
    ShowMessage(u"意见反馈已经提交，感谢你的参与！"_s);
    accept();
}

// Returns a reference to one shared function, so assigning to it replaces how chats are opened for
// every instance of the dialog. The default hands the URL to the desktop.
std::function<bool(const QUrl&)>& TFormQQHelp::Opener() {
    static std::function<bool(const QUrl&)> opener = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    return opener;
}

TFormQQHelp::TFormQQHelp(QWidget* Parent, TDmGlobal& Global) : TFormBase(Parent) {
    Q_UNUSED(Global)
    setObjectName(u"FormQQHelp"_s);
    setWindowTitle(u"在线客服"_s);
    // Whoever operates the platform names its support accounts and site.
    SplitToList(u","_s, ReadConfig(u"KvoMain"_s, u"SupportQQ"_s), m_accounts);
    // Empty entries are dropped so that they produce no blank buttons, and so that an unset
    // account list counts as empty below.
    m_accounts.removeAll(QString());
    m_siteName = ReadConfig(u"KvoMain"_s, u"SiteName"_s);
    if (m_siteName.isEmpty()) m_siteName = u"榕岫星笺"_s;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"【在线服务时间】"_s, this), 0, Qt::AlignHCenter);
    for (const char16_t* t : {u"周一至周五", u"上午 09:00 - 12:00", u"下午 13:30 - 18:00"})
        layout->addWidget(new QLabel(QString::fromUtf16(t), this), 0, Qt::AlignHCenter);
    int i = 0;
    for (const QString& account : m_accounts) {
        // The account is captured by value, so the click does not depend on the loop's reference.
        // Object names count from 1.
        auto* b = MakeButton(u"ButtonQQ%1"_s.arg(++i), account, [this, account] { OpenChat(account); });
        b->setFixedSize(200, 45);
        layout->addSpacing(20);
        layout->addWidget(b, 0, Qt::AlignHCenter);
    }
    m_labelStatus = Make<QLabel>(u"LabelStatus"_s);
    m_labelStatus->setWordWrap(true);
    m_labelStatus->setStyleSheet(u"color: red;"_s);
    if (m_accounts.isEmpty()) m_labelStatus->setText(u"尚未设置在线客服的账号。"_s);
    layout->addWidget(m_labelStatus);
    // Each account adds 65 pixels, its 45 pixel button plus 20 of spacing; two accounts give a
    // height of 330.
    resize(320, 200 + 65 * int(m_accounts.size()));
}

// Relies on the opener's result: success clears an earlier failure message, while failure shows
// the account so that the user can add it by hand.
void TFormQQHelp::OpenChat(const QString& Account) {
    QUrl url(u"tencent://Message/?Uin="_s + Account + u"&websiteName="_s + m_siteName + u"&Menu=yes"_s);
    if (Opener()(url)) {
        m_labelStatus->clear();
        return;
    }
    m_labelStatus->setText(u"本机没有可以打开 tencent:// 链接的程序（例如 QQ），请直接添加客服账号 "_s +
                           Account + u" 联系。"_s);
}
