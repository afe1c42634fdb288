#pragma once

// The room a window may take on its screen: the screen's free area less a panel the desktop keeps
// at its foot without telling the platform (an offscreen screen has none: tests give it the task
// bar of a shop's 1366 × 768 desktop). Every form that sizes or places itself by the screen asks
// here.

#include <QRect>

class QScreen;
class QWidget;

// The height of a window's title bar, for a window the desktop has not framed yet.
inline constexpr int TitleBarHeight = 30;
// What the smallest common screen (1366 × 768, a 40-pixel task bar) leaves a dialog below its
// title bar: the height every dialog is laid out to fit.
inline constexpr int SmallScreenDialogHeight = 768 - 40 - TitleBarHeight;

QRect ScreenRoom(const QScreen* Screen);
// The room on the screen Widget is on (the primary screen before it has one).
QRect ScreenRoom(const QWidget* Widget);
// Keeps Bottom pixels at the foot of every screen for the desktop's own panel.
void SetScreenPanel(int Bottom);
