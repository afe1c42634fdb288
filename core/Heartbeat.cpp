/*
 * Keeps a signed-in session alive: each beat reports activity, refreshes the server time and then
 * checks the push channel. A channel that is not started is registered, and the newest unread
 * message is announced. Pushed messages are offered to the messages page first and fall back to a
 * tray balloon. Stopping sets a flag that turns later beats into no-ops.
 */
#include "core/Heartbeat.h"

#include "core/DmGlobal.h"
#include "core/FormMain.h"
#include "core/FrameMessagesManager.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/WindowNotice.h"

#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QToolButton>

#include <exception>

using namespace Qt::StringLiterals;

THeartbeat::THeartbeat(TDmGlobal* DmGlobal) : QObject(DmGlobal), m_dmGlobal(DmGlobal) {
    setObjectName(u"Heartbeat"_s);
    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setObjectName(u"TrayIcon1"_s);
    QIcon icon = QApplication::windowIcon();
    // Without a window icon a plain square stands in, because a tray icon needs an image to be
    // seen. The icon stays hidden until the first balloon.
    if (icon.isNull()) {
        QPixmap pm(32, 32);
        pm.fill(QColor(0x2d, 0x6f, 0xb7));
        icon = QIcon(pm);
    }
    TrayIcon1->setIcon(icon);
    TrayIcon1->setToolTip(u"榕岫星笺平台"_s);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this] { TrayIcon1BalloonClick(); });
    connect(TrayIcon1, &QSystemTrayIcon::messageClicked, this, [this] { TrayIcon1BalloonClick(); });

    Channel = new TPushChannel(this);
    // The channel's thread waits on this direct handler, so every view is touched on the UI thread.
    connect(Channel, &TPushChannel::MessageReceived, this, &THeartbeat::ReceiveMessage);
}

THeartbeat::~THeartbeat() {
    // QObject deletes children only after this body has run, so Channel is still valid here and is
    // stopped before its receiver goes.
    Channel->Stop();
}

THeartbeat& THeartbeat::For(TDmGlobal& DmGlobal) {
    if (auto* h = DmGlobal.findChild<THeartbeat*>(QString(), Qt::FindDirectChildrenOnly)) return *h;
    return *new THeartbeat(&DmGlobal);
}

void THeartbeat::InstallHooks(TDmGlobalHooks& Hooks) {
    Hooks.Heartbeat = [](TDmGlobal& g) { For(g).Beat(); };
    // Looks the object up directly instead of through For, so a sign-out before the first beat
    // does not create a heartbeat just to stop it.
    Hooks.UnregisterPush = [](TDmGlobal& g) {
        if (auto* h = g.findChild<THeartbeat*>(QString(), Qt::FindDirectChildrenOnly)) h->Stop();
    };
}

void THeartbeat::Beat() {
    if (m_stopped) return;
    const QString loginId = m_dmGlobal->LoginId();
    m_dmGlobal->RIOSystemWeb()->SetLastActiveTime(loginId);
    m_dmGlobal->SetRapidServerTime(m_dmGlobal->RIOSystemWeb()->GetDBServerDateTime());
    // A missing entry reads as empty text, so a PC without this setting does not report itself.
    if (ReadConfig(u"KvoMain"_s, u"WorkHost"_s).compare(u"True", Qt::CaseInsensitive) == 0)
        m_dmGlobal->RIOErpWeb()->SetWorkWifiWanIp(loginId, GetMacAddress(), GetLocalComputerName());
    // Comes last because a failed registration is rethrown from here; the server calls above have
    // been made by then.
    CheckCallbackChannel();
}

void THeartbeat::CheckCallbackChannel() {
    // Taken before Register, which may change it: the announcement below depends on whether the
    // channel was Stopped beforehand.
    const TPushChannel::TState state = Channel->State();
    if (state == TPushChannel::TState::Started) return;
    // Unread messages are announced even when the channel cannot be registered; its error is
    // raised afterwards.
    std::exception_ptr registerError;
    try {
        Channel->Register(TPushChannelSettings::ForServer(m_dmGlobal->ServerIp(), m_dmGlobal->CompanyCode(),
                                                          m_dmGlobal->EmployeeName(), m_dmGlobal->LoginId()));
    } catch (const std::exception&) {
        registerError = std::current_exception();
    }
    AnnounceLastUnread(state == TPushChannel::TState::Stopped);
    if (registerError) std::rethrow_exception(registerError);
}

void THeartbeat::AnnounceLastUnread(bool FirstRegistration) {
    QString title, msg;
    GetLastUnreadMessage(title, msg);
    // Employee messages take precedence; member chats are queried only when no message text was
    // found.
    if (msg.isEmpty()) GetLastUnreadO2OChat(title, msg);
    if (msg.isEmpty()) return;
    TFormMain* main = TFormMain::Instance();
    if (FirstRegistration) {
        // The first registration after sign-in opens the unread conversations.
        if (main) main->SpeedButtonMessageManager->click();
        return;
    }
    ShowBalloon(title, msg);
    if (main) main->StartFlashMessageButton();
}

namespace {

// The named fields of the last row of a packed data set ordered by AppendTime; empty when it
// has no row.
QStringList lastRowByAppendTime(const QVariant& packed, const QStringList& fields) {
    const QVariant data = UnpackVariant(packed);
    if (data.isNull()) return {};
    TClientDataSet cds;
    cds.setData(data.toByteArray());
    if (cds.IsEmpty()) return {};
    // The index sorts ascending, so the last record is the newest one.
    cds.setIndexFieldNames(u"AppendTime"_s);
    cds.Last();
    QStringList out;
    for (const QString& f : fields)
        out.append(cds.FieldByName(f)->AsString());
    return out;
}

} // namespace

void THeartbeat::GetLastUnreadMessage(QString& Title, QString& Msg) {
    const QString filter =
        u"(OwnerName = '"_s + m_dmGlobal->EmployeeName() + u"') and (Direction = '接收') and (Readed = 0)"_s;
    // AppendTime is requested although it is not returned, because lastRowByAppendTime sorts by
    // it.
    const auto rows = lastRowByAppendTime(
        m_dmGlobal->RIOCrmWeb()->GetMessage(m_dmGlobal->LoginId(), filter, u"TalkToName,Msg,AppendTime"_s),
        {u"TalkToName"_s, u"Msg"_s});
    // value() gives an empty string past the end of the list, so both results come out empty when
    // there is no row.
    Title = rows.value(0);
    Msg = rows.value(1);
}

void THeartbeat::GetLastUnreadO2OChat(QString& Title, QString& Msg) {
    const auto rows = lastRowByAppendTime(
        m_dmGlobal->RIOCrmWeb()->GetO2OChat(m_dmGlobal->LoginId(), u"(IsCSReply = 0) and (Readed = 0)"_s,
                                            u"Mobile,MemberName,Msg,AppendTime"_s),
        {u"Mobile"_s, u"MemberName"_s, u"Msg"_s});
    // Without this exit an empty result would give a title of one blank, the separator between
    // mobile and name.
    if (rows.isEmpty()) {
        Title.clear();
        Msg.clear();
        return;
    }
    Title = rows.value(0) + u" "_s + rows.value(1);
    Msg = rows.value(2);
}

void THeartbeat::ReceiveMessage(const TPushMessage& Message) {
    bool shown = false;
    TFormMain* main = TFormMain::Instance();
    if (main) {
        if (TFrameMessagesManager* page = main->FrameMessagesManager()) {
            // Both calls are made even when the first has shown the message; either one is enough
            // to suppress the balloon.
            if (page->ReceiveNewOAMsg(Message.SenderName, int(Message.Id))) shown = true;
            if (page->ReceiveNewO2OMsg(Message.SenderName, int(Message.Id))) shown = true;
        }
    }
    if (shown) return;
    ShowBalloon(Message.SenderName, Message.Message);
    if (main) main->StartFlashMessageButton();
}

void THeartbeat::ShowBalloon(const QString& Title, const QString& Text) {
    // The icon must be visible before a balloon can be attached to it; TrayIcon1BalloonClick hides
    // it again.
    TrayIcon1->setVisible(true);
    ShowTrayBalloon(*TrayIcon1, Title, Text);
    LastBalloonTitle = Title;
    LastBalloonText = Text;
    ++BalloonCount;
}

void THeartbeat::TrayIcon1BalloonClick() {
    if (TFormMain* main = TFormMain::Instance()) main->SpeedButtonMessageManager->click();
    TrayIcon1->setVisible(false);
}

void THeartbeat::Stop() {
    // Set before the channel is touched, so an error there still leaves later beats switched off.
    m_stopped = true;
    if (!m_dmGlobal->LoginId().isEmpty())
        Channel->Unregister();
    else
        Channel->Stop();
}
