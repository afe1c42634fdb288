#include "platform/ui/ComponentName.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QWidget>

TEST(ComponentName, ClassNameAndTickUniqueWithinOneMillisecond) {
    QSet<QString> names;
    const QRegularExpression shape(QStringLiteral("^TFrameHelpDoc\\d+$"));
    for (int i = 0; i < 2000; ++i) {
        const QString name = UniqueComponentName(QStringLiteral("TFrameHelpDoc"));
        EXPECT_TRUE(shape.match(name).hasMatch()) << name.toStdString();
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 2000);
}

TEST(ComponentName, AssignedFromTheObjectsClass) {
    QWidget page;
    const QString name = AssignUniqueComponentName(&page);
    EXPECT_TRUE(name.startsWith(QStringLiteral("QWidget")));
    EXPECT_EQ(page.objectName(), name);
    EXPECT_NE(AssignUniqueComponentName(&page), name);
}
