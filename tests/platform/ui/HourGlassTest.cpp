/*
 * Checks the guard that shows the wait cursor and disables widgets while an action runs, then
 * undoes both when its scope ends. The cases are an exception passing through, nested guards on
 * one widget, and a widget deleted before the guard ends.
 */
#include "platform/ui/HourGlass.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <stdexcept>

namespace {

bool WaitCursorShown() {
    // Without an override cursor Qt returns null, so that is tested before the shape is read.
    return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

} // namespace

TEST(HourGlass, RestoresCursorAndEnabledStateWhenAnExceptionPasses) {
    QWidget toolbar;
    QWidget alreadyOff;
    alreadyOff.setEnabled(false);
    QWidget parent;
    auto* child = new QWidget(&parent);
    parent.setEnabled(false); // the child is off through its parent only

    try {
        THourGlass guard({&toolbar, &alreadyOff, child});
        EXPECT_TRUE(WaitCursorShown());
        EXPECT_FALSE(toolbar.isEnabled());
        throw std::runtime_error("service failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(toolbar.isEnabled());
    // This widget was off before the guard started, so the guard must not switch it on.
    EXPECT_FALSE(alreadyOff.isEnabled());
    parent.setEnabled(true);
    EXPECT_TRUE(child->isEnabled()); // it was not disabled on its own, so it is not left so
}

TEST(HourGlass, NestedGuardsOnTheSameWidget) {
    QWidget panel;
    {
        THourGlass outer({&panel});
        {
            THourGlass inner({&panel});
            EXPECT_FALSE(panel.isEnabled());
        }
        EXPECT_FALSE(panel.isEnabled()); // still inside the outer action
        EXPECT_TRUE(WaitCursorShown());
    }
    EXPECT_TRUE(panel.isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(HourGlass, WidgetDeletedDuringTheAction) {
    auto* page = new QWidget;
    {
        THourGlass guard({page});
        // The guard's destructor runs after this and still has the widget on its list, so it must
        // notice that the widget is gone.
        delete page;
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
