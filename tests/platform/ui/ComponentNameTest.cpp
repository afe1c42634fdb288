/*
 * Checks that generated component names are a class name followed by digits and do not repeat,
 * even when requested in quick succession.
 */
#include "platform/ui/ComponentName.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QWidget>

using namespace Qt::StringLiterals;

TEST(ComponentName, ClassNameAndTickUniqueWithinOneMillisecond) {
    QSet<QString> names;
    const QRegularExpression shape(u"^TFrameHelpDoc\\d+$"_s);
    for (int i = 0; i < 2000; ++i) {
        const QString name = UniqueComponentName(u"TFrameHelpDoc"_s);
        EXPECT_TRUE(shape.match(name).hasMatch()) << name.toStdString();
        names.insert(name);
    }
    // The set drops duplicates, so 2000 entries mean that no name came twice.
    EXPECT_EQ(names.size(), 2000);
}

TEST(ComponentName, AssignedFromTheObjectsClass) {
    QWidget page;
    const QString name = AssignUniqueComponentName(&page);
    EXPECT_TRUE(name.startsWith(u"QWidget"_s));
    EXPECT_EQ(page.objectName(), name);
    // A second call renames the object instead of keeping the name it has.
    EXPECT_NE(AssignUniqueComponentName(&page), name);
}
