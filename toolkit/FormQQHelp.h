#pragma once

// 在线客服: a button per support account that opens a chat through the desktop's handler of
// "tencent://" addresses.

#include "platform/ui/FormBase.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QLabel;
class TDmGlobal;

class TFormQQHelp : public TFormBase {
    Q_OBJECT
public:
    TFormQQHelp(QWidget* Parent, TDmGlobal& Global);
    // The support accounts (setting KvoMain/SupportQQ, a comma list) and the site name.
    QStringList Accounts() const { return m_accounts; }
    // Opens the chat with an account; says so in the dialog when the desktop has no handler.
    void OpenChat(const QString& Account);
    // The desktop's opener (QDesktopServices by default); false when nothing handles the address.
    static std::function<bool(const QUrl&)>& Opener();

private:
    QStringList m_accounts;
    QString m_siteName;
    QLabel* m_labelStatus;
};
