/*
 * Builds a button for each configured support account and, on a click, turns the account into a
 * chat link for the opener. The opener is one function shared by all instances, so replacing it
 * changes every dialog. The status label reports a failed opening or an empty account list.
 */
#include "toolkit/FormQQHelp.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"

#include <QDesktopServices>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Returned by reference so that a caller can assign another function; the default is set up on the
// first call.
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
    // Empty entries, as between two commas in a row, would otherwise become blank buttons.
    m_accounts.removeAll(QString());
    m_siteName = ReadConfig(u"KvoMain"_s, u"SiteName"_s);
    if (m_siteName.isEmpty()) m_siteName = u"榕岫星笺"_s;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"【在线服务时间】"_s, this), 0, Qt::AlignHCenter);
    for (const char16_t* t : {u"周一至周五", u"上午 09:00 - 12:00", u"下午 13:30 - 18:00"})
        layout->addWidget(new QLabel(QString::fromUtf16(t), this), 0, Qt::AlignHCenter);
    int i = 0;
    for (const QString& account : m_accounts) {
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
    // A button takes 45 pixels plus 20 of spacing, hence 65 per account: three accounts give a
    // height of 395.
    resize(320, 200 + 65 * int(m_accounts.size()));
}

void TFormQQHelp::OpenChat(const QString& Account) {
    QUrl url(u"tencent://Message/?Uin="_s + Account + u"&websiteName="_s + m_siteName + u"&Menu=yes"_s);
    if (Opener()(url)) {
        // Removes the message of an earlier failed attempt.
        m_labelStatus->clear();
        return;
    }
    m_labelStatus->setText(u"本机没有可以打开 tencent:// 链接的程序（例如 QQ），请直接添加客服账号 "_s +
                           Account + u" 联系。"_s);
}
