#include "core/KvoCommon.h"

#include "platform/base/Errors.h"
#include "platform/base/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Every test gets a settings folder of its own.
class KvoCommonConfig : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = qgetenv("XDG_CONFIG_HOME");
        m_home = kvo::test::makeTempDir();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home));
    }
    void TearDown() override {
        if (m_saved.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_saved);
    }
    QString ConfigPath() const { return m_home + u"/rongxiu/kvo/Config.ini"_s; }

private:
    QByteArray m_saved;
    QString m_home;
};

TEST_F(KvoCommonConfig, FolderIsCreatedUnderTheUsersConfigHome) {
    const QString folder = GetConfigFolder();
    EXPECT_EQ(folder + u"Config.ini"_s, ConfigPath());
    EXPECT_TRUE(QDir(folder).exists());
}

TEST_F(KvoCommonConfig, MissingFileSectionOrKeyReadsEmpty) {
    EXPECT_EQ(ReadConfig(u"Login"_s, u"CompanyCode"_s), QString());
    WriteConfig(u"Login"_s, u"CompanyCode"_s, u"8001"_s);
    EXPECT_EQ(ReadConfig(u"Login"_s, u"Line"_s), QString());
    EXPECT_EQ(ReadConfig(u"KvoMain"_s, u"CompanyCode"_s), QString());
}

TEST_F(KvoCommonConfig, ChineseKeysAndValuesStayReadableOnDisk) {
    WriteConfig(u"Login"_s, u"Line"_s, u"中国电信"_s);
    WriteConfig(u"PrintStyle"_s, u"零售出库单"_s, u"小票 58mm.xlt"_s);
    WriteConfig(u"Login"_s, u"EmployeeName"_s, u" 张三 "_s);
    EXPECT_EQ(ReadConfig(u"PrintStyle"_s, u"零售出库单"_s), u"小票 58mm.xlt"_s);
    EXPECT_EQ(ReadConfig(u"Login"_s, u"EmployeeName"_s), u"张三"_s);
    EXPECT_EQ(QString::fromUtf8(ReadFile(ConfigPath())),
              u"[Login]\nLine=中国电信\nEmployeeName=张三\n\n[PrintStyle]\n零售出库单=小票 58mm.xlt\n"_s);
}

TEST_F(KvoCommonConfig, NamesTrimmedAndCaseInsensitive) {
    WriteConfig(u" Login "_s, u" SavePassword "_s, u"True"_s);
    EXPECT_EQ(ReadConfig(u"Login"_s, u"SavePassword"_s), u"True"_s);
    EXPECT_EQ(ReadConfig(u"login"_s, u"savepassword"_s), u"True"_s);
    WriteConfig(u"LOGIN"_s, u"savePassword"_s, u"False"_s);
    EXPECT_EQ(ReadConfig(u"Login"_s, u"SavePassword"_s), u"False"_s);
    EXPECT_EQ(ReadFile(ConfigPath()).count("avePassword"), 1);
}

TEST_F(KvoCommonConfig, EmptyOrBlankValueDeletesTheKey) {
    WriteConfig(u"Login"_s, u"Password"_s, u"00A1B2"_s);
    WriteConfig(u"Login"_s, u"CompanyCode"_s, u"8001"_s);
    for (const QString& empty : {QString(), u"   \t"_s}) {
        WriteConfig(u"Login"_s, u"Password"_s, u"00A1B2"_s);
        WriteConfig(u"Login"_s, u"Password"_s, empty);
        EXPECT_EQ(ReadConfig(u"Login"_s, u"Password"_s), QString());
        EXPECT_FALSE(ReadFile(ConfigPath()).contains("Password"));
        EXPECT_EQ(ReadConfig(u"Login"_s, u"CompanyCode"_s), u"8001"_s);
    }
    WriteConfig(u"Nothing"_s, u"Here"_s, QString()); // deleting what is not there
    EXPECT_FALSE(ReadFile(ConfigPath()).contains("Nothing"));
}

TEST_F(KvoCommonConfig, OtherLinesKeptAndValuesWithSignsReadBack) {
    GetConfigFolder();
    WriteFile(ConfigPath(),
              "; written by hand\r\n[Login]\r\nCompanyCode=8001\r\n\r\n[KvoMain]\r\nWorkHost=True\r\n");
    WriteConfig(u"Login"_s, u"HistoryCompanyCode"_s, u"8001,8002"_s);
    WriteConfig(u"CloudProduct"_s, u"LastProductName"_s, u"a=b [x]"_s);
    EXPECT_EQ(QString::fromUtf8(ReadFile(ConfigPath())),
              u"; written by hand\n[Login]\nCompanyCode=8001\nHistoryCompanyCode=8001,8002\n\n[KvoMain]\n"
              "WorkHost=True\n\n[CloudProduct]\nLastProductName=a=b [x]\n"_s);
    EXPECT_EQ(ReadConfig(u"CloudProduct"_s, u"LastProductName"_s), u"a=b [x]"_s);
    EXPECT_EQ(ReadConfig(u"KvoMain"_s, u"WorkHost"_s), u"True"_s);
}

TEST_F(KvoCommonConfig, LineBreakInAValueCannotAddAKey) {
    WriteConfig(u"Login"_s, u"EmployeeName"_s, u"张三\n[Login]\r\nSavePassword=True"_s);
    EXPECT_EQ(ReadConfig(u"Login"_s, u"SavePassword"_s), QString());
    EXPECT_EQ(ReadConfig(u"Login"_s, u"EmployeeName"_s), u"张三 [Login]  SavePassword=True"_s);
}

TEST_F(KvoCommonConfig, FileInTheChineseWindowsCodePageIsRead) {
    GetConfigFolder();
    WriteFile(ConfigPath(), "[Login]\r\nLine=" + ToGbk(u"中国联通"_s) + "\r\n");
    EXPECT_EQ(ReadConfig(u"Login"_s, u"Line"_s), u"中国联通"_s);
}

TEST_F(KvoCommonConfig, UnwritableFolderFailsWithAMessage) {
    GetConfigFolder();
    QDir().mkpath(ConfigPath()); // a folder where the file should be
    EXPECT_THROW(WriteConfig(u"Login"_s, u"Line"_s, u"自动"_s), EKvoError);
    EXPECT_EQ(ReadConfig(u"Login"_s, u"Line"_s), QString());
}

TEST(KvoCommonFilter, NormalizeUniqueCode) {
    const struct {
        QString Code, Expected;
    } cases[] = {
        {u" ab 12\r"_s, u"AB12"_s},
        {u"\tab\n12\n"_s, u"AB12"_s}, // a line feed inside a pasted code goes too
        {u"123456789012345678901234567890abcde"_s, u"6789012345678901234567890ABCDE"_s},
        {QString(), QString()},
        {u"imei 8612 3456 7890 123"_s, u"IMEI861234567890123"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeUniqueCode(c.Code), c.Expected) << c.Code.toStdString();
}

TEST(KvoCommonFilter, FilterEqualsValueWritesEachKindAsItsLiteral) {
    const struct {
        QVariant Value;
        QString Expected;
    } cases[] = {
        {QVariant(42), u"(F = 42)"_s},
        {QVariant(2.5), u"(F = 2.5)"_s},
        {QVariant(3.0), u"(F = 3)"_s},
        {QVariant(1e20), u"(F = 100000000000000000000)"_s}, // no exponent
        {QVariant(QDate(2026, 3, 4)), u"(F = '2026-03-04')"_s},
        {QVariant(QDateTime(QDate(2026, 3, 4), QTime(0, 0))), u"(F = '2026-03-04')"_s},
        {QVariant(QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7))), u"(F = '2026-03-04 09:05:07')"_s},
        {QVariant(u"O'Brien) or (1=1"_s), u"(F = 'O''Brien) or (1=1')"_s},
        {QVariant(), u"(F = '')"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilterEqualsValue(u"F"_s, c.Value), c.Expected) << c.Expected.toStdString();
}

TEST(KvoCommonFilter, BuildOrFilter) {
    const struct {
        QString Values, Expected;
    } cases[] = {
        {u"a;b"_s, u"((NodeId = 'a') OR (NodeId = 'b'))"_s},
        {u"a, ,b;"_s, u"((NodeId = 'a') OR (NodeId = 'b'))"_s},
        {QString(), u"()"_s},
        {u" ; , "_s, u"()"_s},
        {u"{88888888-8888-8888-8888-888888888888}"_s,
         u"((NodeId = '{88888888-8888-8888-8888-888888888888}'))"_s},
        // A quote in a value stays inside its literal.
        {u"x') OR (1=1"_s, u"((NodeId = 'x'') OR (1=1'))"_s},
        {u"O'Brien"_s, u"((NodeId = 'O''Brien'))"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildOrFilter(u"NodeId"_s, c.Values), c.Expected) << c.Values.toStdString();
}

TEST(KvoCommonFilter, RemoveFilterCondition) {
    const QString range = u"(BillDate >= '2017-01-01') and (BillDate <= '2017-01-31')"_s;
    const struct {
        QString Filter, Field, Expected;
    } cases[] = {
        {range + u" and (NodeId = 'x')"_s, u"BillDate"_s, u"(nodeid = 'x')"_s},
        {u"(NodeId = 'x') and "_s + range, u"BillDate"_s, u"(nodeid = 'x')"_s},
        {u"(A = 1) and "_s + range + u" and (B = 2)"_s, u" billdate "_s, u"(a = 1) and (b = 2)"_s},
        {u"(A = 1) or (B = 2)"_s, u"A"_s, u"(b = 2)"_s},
        {u"(A = 1) or (B = 2)"_s, u"B"_s, u"(a = 1)"_s},
        {u"(NodeId = 'X') and (State = '未审核')"_s, u"BillDate"_s,
         u"(nodeid = 'x') and (state = '未审核')"_s},
        {range, u"BillDate"_s, QString()},
        {u"(BillDate >= '2017-01-01'"_s, u"BillDate"_s, u"(billdate >= '2017-01-01'"_s},
        {u"(BillDateX = 1)"_s, u"BillDate"_s, u"(billdatex = 1)"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoveFilterCondition(c.Filter, c.Field), c.Expected) << c.Filter.toStdString();
}

TEST(KvoCommonFilter, WithoutFilterConditionKeepsTheRestAsWritten) {
    const QString shops = u"((NodeId = 'a') OR (NodeId = 'b'))"_s;
    const struct {
        QString Filter, Expected;
    } cases[] = {
        // Values keep their case; the condition goes with its join.
        {shops + u" and ((DepotName = '总仓') and (ShopProductName = 'iPhone 15'))"_s,
         shops + u" and (ShopProductName = 'iPhone 15')"_s},
        {u"(DepotName like '%仓%') and (UniqueCode = 'AB1')"_s, u"(UniqueCode = 'AB1')"_s},
        {u"(UniqueCode = 'AB1') and (depotname = 'x')"_s, u"(UniqueCode = 'AB1')"_s},
        // An "or" with a dropped condition holds for every row: the whole group goes.
        {shops + u" and ((DepotName = 'a') or (Note = 'b'))"_s, shops},
        {u"(DepotName = 'a')"_s, QString()},
        // Quotes and parentheses inside a value, and look-alike names, stay.
        {u"(Note = 'a (DepotName = x)') and (DepotNameX = 1)"_s,
         u"(Note = 'a (DepotName = x)') and (DepotNameX = 1)"_s},
        {u"(Note = 'it''s') and (DepotName <> 'y')"_s, u"(Note = 'it''s')"_s},
        // What is not a condition list is sent as it is.
        {u"Note = 1"_s, u"Note = 1"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithoutFilterCondition(c.Filter, u"DepotName"_s), c.Expected) << c.Filter.toStdString();
}

TEST(KvoCommonFilter, GetFilterValue) {
    const QString filter =
        u"(BillDate >= '2017-01-01') and (BillDate <=  '2017-01-31') and (NodeId = 'AbC')"_s;
    const struct {
        QString Field, Operator, Expected;
    } cases[] = {
        {u"BillDate"_s, u">="_s, u"2017-01-01"_s}, {u"billdate"_s, u"<="_s, u"2017-01-31"_s},
        {u"NodeId"_s, u"="_s, u"abc"_s},           {u"BillDate"_s, u"<>"_s, QString()},
        {u"BillDate"_s, u"like"_s, QString()},     {u"State"_s, u"="_s, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFilterValue(filter, c.Field, c.Operator), c.Expected)
            << c.Field.toStdString() << c.Operator.toStdString();
    EXPECT_EQ(GetFilterValue(u"(BillDate >= '2017-01-01'"_s, u"BillDate"_s, u">="_s), QString());
    EXPECT_EQ(GetFilterValue(u"(Qty > 5)"_s, u"Qty"_s, u">"_s), u"5"_s);
}
