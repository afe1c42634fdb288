// Inputs that must fail cleanly: every file of data/errors raises the platform's error (no
// crash, no hang, no unbounded allocation) and the data set keeps what it had.

#include "DataTestUtil.h"
#include "tests/support/TestSupport.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace Qt::StringLiterals;

using namespace kvo::test;

TEST(BadPackets, EveryErrorCaseFailsCleanly) {
    const QString dir = projectTestDataDir(u"platform/data"_s);
    TClientDataSet ds;
    ds.LoadFromFile(dir + u"/bill.cds"_s);
    ASSERT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.FieldByName(u"Price"_s)->AsBCD().toString(), u"1.2345"_s);
    EXPECT_EQ(ds.FieldByName(u"Name"_s)->AsString(), u"名称1"_s);
    EXPECT_EQ(static_cast<TDataSetField*>(ds.FieldByName(u"Lines"_s))->NestedDataSet()->RecordCount(), 1);

    const QStringList files = QDir(dir + u"/errors"_s).entryList(QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 25);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = readFile(dir + u"/errors/"_s + name);
        try {
            ds.LoadFromBytes(bytes);
            ADD_FAILURE() << "accepted";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.message().startsWith(u"数据包格式错误："_s)) << e.what();
        } catch (const ECompressionError& e) {
            EXPECT_TRUE(name.startsWith(u"zlib"_s)) << e.what();
        }
        // What was open stays open.
        EXPECT_EQ(ds.RecordCount(), 2);
        EXPECT_EQ(ds.FieldByName(u"Id"_s)->AsInteger(), 1);
    }
}

// The original library marks unchanged memo and nested fields in later versions of a record.
TEST(ChangeLoggedPackets, UnchangedFieldsOfALaterVersion) {
    TClientDataSet ds;
    ds.LoadFromFile(projectTestDataDir(u"platform/data"_s) + u"/changelog-unchanged-memo.cds"_s);
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(ds.UpdateStatus(), usModified);
    EXPECT_EQ(ds.FieldByName(u"Id"_s)->AsInteger(), 2);
    EXPECT_EQ(ds.FieldByName(u"Id"_s)->OldValue().toInt(), 1);
    EXPECT_EQ(ds.FieldByName(u"Memo"_s)->AsString(), u"原文备注"_s);
    TClientDataSet delta;
    delta.setData(ds.Delta());
    ASSERT_EQ(delta.RecordCount(), 2);
    delta.Last();
    EXPECT_EQ(delta.RowState(), 8);
    EXPECT_FALSE(delta.FieldByName(u"Id"_s)->IsUnchanged());
    EXPECT_TRUE(delta.FieldByName(u"Memo"_s)->IsUnchanged());
}
