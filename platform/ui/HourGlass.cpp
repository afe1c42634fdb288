/*
 * Pushes a wait cursor onto Qt's override stack and disables widgets, then undoes both in the
 * destructor.
 */
#include "platform/ui/HourGlass.h"

#include <QCursor>
#include <QGuiApplication>

THourGlass::THourGlass(std::initializer_list<QWidget*> Disable) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    for (QWidget* w : Disable) {
        if (!w) continue;
        // The widget's own setting, not the one inherited from a disabled parent.
        m_saved.append({QPointer<QWidget>(w), !w->testAttribute(Qt::WA_ForceDisabled)});
        w->setEnabled(false);
    }
}

THourGlass::~THourGlass() {
    // In reverse, a widget listed twice ends with its first saved state; widgets destroyed
    // meanwhile are skipped.
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it)
        if (it->Widget) it->Widget->setEnabled(it->WasEnabled);
    QGuiApplication::restoreOverrideCursor();
}
