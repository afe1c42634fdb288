#include "core/Heartbeat.h"

#include "core/DmGlobal.h"
#include "core/FormMain.h"
#include "core/FrameMessagesManager.h"
#include "core/KvoCommon.h"
#include "core/Global.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/WindowNotice.h"

#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QToolButton>

THeartbeat::THeartbeat(TDmGlobal* DmGlobal) : QObject(DmGlobal), FDmGlobal(DmGlobal) {
    setObjectName(QStringLiteral("Heartbeat"));
    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) {
        QPixmap pm(32, 32);
        pm.fill(QColor(0x2d, 0x6f, 0xb7));
        icon = QIcon(pm);
    }
    TrayIcon1->setIcon(icon);
    TrayIcon1->setToolTip(QStringLiteral("榕岫星笺平台"));
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this] { TrayIcon1BalloonClick(); });
    connect(TrayIcon1, &QSystemTrayIcon::messageClicked, this, [this] { TrayIcon1BalloonClick(); });

    Channel = new TPushChannel(this);
    // The channel's thread waits on this direct handler, so every view is touched on the UI thread.
    connect(Channel, &TPushChannel::MessageReceived, this, &THeartbeat::ReceiveMessage);
}

THeartbeat::~THeartbeat() {
    Channel->Stop();
}

THeartbeat& THeartbeat::For(TDmGlobal& DmGlobal) {
    if (auto* h = DmGlobal.findChild<THeartbeat*>(QString(), Qt::FindDirectChildrenOnly))
        return *h;
    return *new THeartbeat(&DmGlobal);
}

void THeartbeat::InstallHooks(TDmGlobalHooks& Hooks) {
    Hooks.Heartbeat = [](TDmGlobal& g) { For(g).Beat(); };
    Hooks.UnregisterPush = [](TDmGlobal& g) {
        if (auto* h = g.findChild<THeartbeat*>(QString(), Qt::FindDirectChildrenOnly))
            h->Stop();
    };
}

void THeartbeat::Beat() {
    if (FStopped)
        return;
    const QString loginId = FDmGlobal->LoginId();
    FDmGlobal->RIOSystemWeb()->SetLastActiveTime(loginId);
    FDmGlobal->SetRapidServerTime(FDmGlobal->RIOSystemWeb()->GetDBServerDateTime());
    if (ReadConfig(QStringLiteral("KvoMain"), QStringLiteral("WorkHost")).compare(u"True", Qt::CaseInsensitive) == 0)
        FDmGlobal->RIOErpWeb()->SetWorkWifiWanIp(loginId, GetMacAddress(), GetLocalComputerName());
    CheckCallbackChannel();
}

void THeartbeat::CheckCallbackChannel() {
    const TPushChannel::TState state = Channel->State();
    if (state == TPushChannel::TState::Started)
        return;
    Channel->Register(TPushChannelSettings::ForServer(FDmGlobal->ServerIp(), FDmGlobal->CompanyCode(),
                                                      FDmGlobal->EmployeeName(), FDmGlobal->LoginId()));
    QString title, msg;
    GetLastUnreadMessage(title, msg);
    if (msg.isEmpty())
        GetLastUnreadO2OChat(title, msg);
    if (msg.isEmpty())
        return;
    TFormMain* main = TFormMain::Instance();
    if (state == TPushChannel::TState::Stopped) {
        // The first registration after sign-in opens the unread conversations.
        if (main)
            main->SpeedButtonMessageManager->click();
        return;
    }
    ShowBalloon(title, msg);
    if (main)
        main->StartFlashMessageButton();
}

namespace {

// The named fields of the last row of a packed data set ordered by AppendTime; empty when it
// has no row.
QStringList lastRowByAppendTime(const QVariant& packed, const QStringList& fields) {
    const QVariant data = UnpackVariant(packed);
    if (data.isNull())
        return {};
    TClientDataSet cds;
    cds.setData(data.toByteArray());
    if (cds.IsEmpty())
        return {};
    cds.setIndexFieldNames(QStringLiteral("AppendTime"));
    cds.Last();
    QStringList out;
    for (const QString& f : fields)
        out.append(cds.FieldByName(f)->AsString());
    return out;
}

} // namespace

void THeartbeat::GetLastUnreadMessage(QString& Title, QString& Msg) {
    const QString filter = QStringLiteral("(OwnerName = '") + FDmGlobal->EmployeeName() +
                           QStringLiteral("') and (Direction = '接收') and (Readed = 0)");
    const auto rows = lastRowByAppendTime(
        FDmGlobal->RIOCrmWeb()->GetMessage(FDmGlobal->LoginId(), filter, QStringLiteral("TalkToName,Msg,AppendTime")),
        {QStringLiteral("TalkToName"), QStringLiteral("Msg")});
    Title = rows.value(0);
    Msg = rows.value(1);
}

void THeartbeat::GetLastUnreadO2OChat(QString& Title, QString& Msg) {
    const auto rows = lastRowByAppendTime(
        FDmGlobal->RIOCrmWeb()->GetO2OChat(FDmGlobal->LoginId(), QStringLiteral("(IsCSReply = 0) and (Readed = 0)"),
                                           QStringLiteral("Mobile,MemberName,Msg,AppendTime")),
        {QStringLiteral("Mobile"), QStringLiteral("MemberName"), QStringLiteral("Msg")});
    if (rows.isEmpty()) {
        Title.clear();
        Msg.clear();
        return;
    }
    Title = rows.value(0) + QStringLiteral(" ") + rows.value(1);
    Msg = rows.value(2);
}

void THeartbeat::ReceiveMessage(const TPushMessage& Message) {
    bool shown = false;
    TFormMain* main = TFormMain::Instance();
    if (main) {
        if (TFrameMessagesManager* page = main->FrameMessagesManager()) {
            if (page->ReceiveNewOAMsg(Message.SenderName, int(Message.Id)))
                shown = true;
            if (page->ReceiveNewO2OMsg(Message.SenderName, int(Message.Id)))
                shown = true;
        }
    }
    if (shown)
        return;
    ShowBalloon(Message.SenderName, Message.Message);
    if (main)
        main->StartFlashMessageButton();
}

void THeartbeat::ShowBalloon(const QString& Title, const QString& Text) {
    TrayIcon1->setVisible(true);
    ShowTrayBalloon(*TrayIcon1, Title, Text);
    LastBalloonTitle = Title;
    LastBalloonText = Text;
    ++BalloonCount;
}

void THeartbeat::TrayIcon1BalloonClick() {
    if (TFormMain* main = TFormMain::Instance())
        main->SpeedButtonMessageManager->click();
    TrayIcon1->setVisible(false);
}

void THeartbeat::Stop() {
    FStopped = true;
    if (!FDmGlobal->LoginId().isEmpty())
        Channel->Unregister();
    else
        Channel->Stop();
}
