// The tests of this program lay the client out on a shop's 1366 × 768 screen, whatever the display
// of the machine that runs them: the offscreen platform with that one screen, set before the
// application starts (TestMain keeps a platform already set).

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

const bool g_screenSet = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KVO_SCREEN_CONFIG);
    return true;
}();

TEST(ScreenOfTheTests, IsAShopsScreenWhateverTheDisplay) {
    ASSERT_TRUE(g_screenSet);
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->geometry(), QRect(0, 0, 1366, 768));
    EXPECT_EQ(screen->availableGeometry(), QRect(0, 0, 1366, 768));
    EXPECT_EQ(QGuiApplication::screens().size(), 1);
}

} // namespace
