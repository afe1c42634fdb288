#pragma once

#include <QString>

class QSystemTrayIcon;
class QWidget;

// The notification-area balloon (kind "information") of the tray icon.
void ShowTrayBalloon(QSystemTrayIcon& Tray, const QString& Title, const QString& Text, int TimeoutMs = 10000);

// Draws the user's attention to Window's top-level window once (the system's window flashing);
// DurationMs 0 keeps it up until the window is activated.
void FlashWindow(QWidget* Window, int DurationMs = 500);
