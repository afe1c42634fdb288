#pragma once

#include "platform/push/PushChannel.h"

#include <QObject>
#include <QString>

class QSystemTrayIcon;
class TDmGlobal;
struct TDmGlobalHooks;

// The heartbeat's work for a signed-in login (the global login object's timer runs it every
// 300000 ms and swallows its errors): it tells the server the user is active, refreshes the
// server time, reports this PC as the clock-in host when it is one and makes sure the push
// channel is registered. Pushed messages reach the open conversation of the messages
// page, or else a tray balloon and the flashing "消息" button of the main window.
class THeartbeat : public QObject {
    Q_OBJECT
public:
    // Created as a child of the global login object; For() finds or creates it.
    explicit THeartbeat(TDmGlobal* DmGlobal);
    ~THeartbeat() override;
    static THeartbeat& For(TDmGlobal& DmGlobal);
    // Sets the heartbeat, sign-out and update-check hooks of the global login object.
    static void InstallHooks(TDmGlobalHooks& Hooks);

    QSystemTrayIcon* TrayIcon1 = nullptr;
    TPushChannel* Channel = nullptr;

    // One heartbeat (errors propagate; the global login object's timer swallows them).
    void Beat();
    // Registers the push channel unless it is running, and announces the newest unread message.
    void CheckCallbackChannel();
    // The newest unread employee message / member chat; both empty when there is none.
    void GetLastUnreadMessage(QString& Title, QString& Msg);
    void GetLastUnreadO2OChat(QString& Title, QString& Msg);
    // A click on the tray icon or its balloon: the messages page opens.
    void TrayIcon1BalloonClick();
    // A pushed message, on the UI thread.
    void ReceiveMessage(const TPushMessage& Message);
    // Sign-out: the push callback is unregistered and no later heartbeat does anything.
    void Stop();

    // The last balloon shown (title and text), for the window's own record.
    QString LastBalloonTitle;
    QString LastBalloonText;
    int BalloonCount = 0;

private:
    // The newest unread message or chat: on the first registration after sign-in the messages
    // page opens, later a balloon shows and the "消息" button flashes.
    void AnnounceLastUnread(bool FirstRegistration);
    void ShowBalloon(const QString& Title, const QString& Text);

    TDmGlobal* m_dmGlobal;
    bool m_stopped = false;
};
