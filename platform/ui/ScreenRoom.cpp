#include "platform/ui/ScreenRoom.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

int g_panel = 0;

} // namespace

QRect ScreenRoom(const QScreen* Screen) {
    if (!Screen) return QRect();
    QRect room = Screen->availableGeometry();
    // Only what the platform leaves free of a panel of its own is narrowed.
    if (g_panel > 0 && room.bottom() == Screen->geometry().bottom()) room.setBottom(room.bottom() - g_panel);
    return room;
}

QRect ScreenRoom(const QWidget* Widget) {
    const QScreen* s = Widget ? Widget->screen() : nullptr;
    return ScreenRoom(s ? s : QGuiApplication::primaryScreen());
}

void SetScreenPanel(int Bottom) {
    g_panel = Bottom;
}
