/*
 * Thin wrappers over Qt's tray message and window alert; a null window is ignored, and a child
 * widget alerts its top-level window.
 */
#include "platform/ui/WindowNotice.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QWidget>

void ShowTrayBalloon(QSystemTrayIcon& Tray, const QString& Title, const QString& Text, int TimeoutMs) {
    Tray.showMessage(Title, Text, QSystemTrayIcon::Information, TimeoutMs);
}

void FlashWindow(QWidget* Window, int DurationMs) {
    if (Window) QApplication::alert(Window->window(), DurationMs);
}
