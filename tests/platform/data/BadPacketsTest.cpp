// Inputs that must fail cleanly: every file of data/errors raises the platform's error (no
// crash, no hang, no unbounded allocation) and the data set keeps what it had.

#include "DataTestUtil.h"
#include "tests/support/TestSupport.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace kvo::test;

TEST(BadPackets, EveryErrorCaseFailsCleanly) {
    const QString dir = projectTestDataDir(QStringLiteral("platform/data"));
    TClientDataSet ds;
    ds.LoadFromFile(dir + QStringLiteral("/bill.cds"));
    ASSERT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Price"))->AsBCD().toString(), QStringLiteral("1.2345"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("名称1"));
    EXPECT_EQ(static_cast<TDataSetField*>(ds.FieldByName(QStringLiteral("Lines")))->NestedDataSet()->RecordCount(), 1);

    const QStringList files = QDir(dir + QStringLiteral("/errors")).entryList(QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 25);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = readFile(dir + QStringLiteral("/errors/") + name);
        try {
            ds.LoadFromBytes(bytes);
            ADD_FAILURE() << "accepted";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("数据包格式错误："))) << e.what();
        } catch (const ECompressionError& e) {
            EXPECT_TRUE(name.startsWith(QStringLiteral("zlib"))) << e.what();
        }
        // What was open stays open.
        EXPECT_EQ(ds.RecordCount(), 2);
        EXPECT_EQ(ds.FieldByName(QStringLiteral("Id"))->AsInteger(), 1);
    }
}

// The original library marks unchanged memo and nested fields in later versions of a record.
TEST(ChangeLoggedPackets, UnchangedFieldsOfALaterVersion) {
    TClientDataSet ds;
    ds.LoadFromFile(projectTestDataDir(QStringLiteral("platform/data")) + QStringLiteral("/changelog-unchanged-memo.cds"));
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(ds.UpdateStatus(), usModified);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Id"))->AsInteger(), 2);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Id"))->OldValue().toInt(), 1);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Memo"))->AsString(), QStringLiteral("原文备注"));
    TClientDataSet delta;
    delta.setData(ds.Delta());
    ASSERT_EQ(delta.RecordCount(), 2);
    delta.Last();
    EXPECT_EQ(delta.RowState(), 8);
    EXPECT_FALSE(delta.FieldByName(QStringLiteral("Id"))->IsUnchanged());
    EXPECT_TRUE(delta.FieldByName(QStringLiteral("Memo"))->IsUnchanged());
}
