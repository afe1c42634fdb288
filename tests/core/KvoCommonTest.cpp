#include "core/KvoCommon.h"

#include "platform/base/Errors.h"
#include "platform/system/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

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
    QString ConfigPath() const { return m_home + QStringLiteral("/rongxiu/kvo/Config.ini"); }

private:
    QByteArray m_saved;
    QString m_home;
};

} // namespace

TEST_F(KvoCommonConfig, FolderIsCreatedUnderTheUsersConfigHome) {
    const QString folder = GetConfigFolder();
    EXPECT_EQ(folder + QStringLiteral("Config.ini"), ConfigPath());
    EXPECT_TRUE(QDir(folder).exists());
}

TEST_F(KvoCommonConfig, MissingFileSectionOrKeyReadsEmpty) {
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("CompanyCode")), QString());
    WriteConfig(QStringLiteral("Login"), QStringLiteral("CompanyCode"), QStringLiteral("8001"));
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("Line")), QString());
    EXPECT_EQ(ReadConfig(QStringLiteral("KvoMain"), QStringLiteral("CompanyCode")), QString());
}

TEST_F(KvoCommonConfig, ChineseKeysAndValuesStayReadableOnDisk) {
    WriteConfig(QStringLiteral("Login"), QStringLiteral("Line"), QStringLiteral("中国电信"));
    WriteConfig(QStringLiteral("PrintStyle"), QStringLiteral("零售出库单"), QStringLiteral("小票 58mm.xlt"));
    WriteConfig(QStringLiteral("Login"), QStringLiteral("EmployeeName"), QStringLiteral(" 张三 "));
    EXPECT_EQ(ReadConfig(QStringLiteral("PrintStyle"), QStringLiteral("零售出库单")),
              QStringLiteral("小票 58mm.xlt"));
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("EmployeeName")), QStringLiteral("张三"));
    EXPECT_EQ(QString::fromUtf8(ReadFile(ConfigPath())),
              QStringLiteral(
                  "[Login]\nLine=中国电信\nEmployeeName=张三\n\n[PrintStyle]\n零售出库单=小票 58mm.xlt\n"));
}

TEST_F(KvoCommonConfig, NamesTrimmedAndCaseInsensitive) {
    WriteConfig(QStringLiteral(" Login "), QStringLiteral(" SavePassword "), QStringLiteral("True"));
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("SavePassword")), QStringLiteral("True"));
    EXPECT_EQ(ReadConfig(QStringLiteral("login"), QStringLiteral("savepassword")), QStringLiteral("True"));
    WriteConfig(QStringLiteral("LOGIN"), QStringLiteral("savePassword"), QStringLiteral("False"));
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("SavePassword")), QStringLiteral("False"));
    EXPECT_EQ(ReadFile(ConfigPath()).count("avePassword"), 1);
}

TEST_F(KvoCommonConfig, EmptyOrBlankValueDeletesTheKey) {
    WriteConfig(QStringLiteral("Login"), QStringLiteral("Password"), QStringLiteral("00A1B2"));
    WriteConfig(QStringLiteral("Login"), QStringLiteral("CompanyCode"), QStringLiteral("8001"));
    for (const QString& empty : {QString(), QStringLiteral("   \t")}) {
        WriteConfig(QStringLiteral("Login"), QStringLiteral("Password"), QStringLiteral("00A1B2"));
        WriteConfig(QStringLiteral("Login"), QStringLiteral("Password"), empty);
        EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("Password")), QString());
        EXPECT_FALSE(ReadFile(ConfigPath()).contains("Password"));
        EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("CompanyCode")), QStringLiteral("8001"));
    }
    WriteConfig(QStringLiteral("Nothing"), QStringLiteral("Here"), QString()); // deleting what is not there
    EXPECT_FALSE(ReadFile(ConfigPath()).contains("Nothing"));
}

TEST_F(KvoCommonConfig, OtherLinesKeptAndValuesWithSignsReadBack) {
    GetConfigFolder();
    WriteFile(ConfigPath(),
              "; written by hand\r\n[Login]\r\nCompanyCode=8001\r\n\r\n[KvoMain]\r\nWorkHost=True\r\n");
    WriteConfig(QStringLiteral("Login"), QStringLiteral("HistoryCompanyCode"), QStringLiteral("8001,8002"));
    WriteConfig(QStringLiteral("CloudProduct"), QStringLiteral("LastProductName"), QStringLiteral("a=b [x]"));
    EXPECT_EQ(QString::fromUtf8(ReadFile(ConfigPath())),
              QStringLiteral(
                  "; written by hand\n[Login]\nCompanyCode=8001\nHistoryCompanyCode=8001,8002\n\n[KvoMain]\n"
                  "WorkHost=True\n\n[CloudProduct]\nLastProductName=a=b [x]\n"));
    EXPECT_EQ(ReadConfig(QStringLiteral("CloudProduct"), QStringLiteral("LastProductName")),
              QStringLiteral("a=b [x]"));
    EXPECT_EQ(ReadConfig(QStringLiteral("KvoMain"), QStringLiteral("WorkHost")), QStringLiteral("True"));
}

TEST_F(KvoCommonConfig, LineBreakInAValueCannotAddAKey) {
    WriteConfig(QStringLiteral("Login"), QStringLiteral("EmployeeName"),
                QStringLiteral("张三\n[Login]\r\nSavePassword=True"));
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("SavePassword")), QString());
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("EmployeeName")),
              QStringLiteral("张三 [Login]  SavePassword=True"));
}

TEST_F(KvoCommonConfig, FileInTheChineseWindowsCodePageIsRead) {
    GetConfigFolder();
    WriteFile(ConfigPath(), "[Login]\r\nLine=" + ToGbk(QStringLiteral("中国联通")) + "\r\n");
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("Line")), QStringLiteral("中国联通"));
}

TEST_F(KvoCommonConfig, UnwritableFolderFailsWithAMessage) {
    GetConfigFolder();
    QDir().mkpath(ConfigPath()); // a folder where the file should be
    EXPECT_THROW(WriteConfig(QStringLiteral("Login"), QStringLiteral("Line"), QStringLiteral("自动")),
                 EKvoError);
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("Line")), QString());
}

TEST(KvoCommonFilter, NormalizeUniqueCode) {
    const struct {
        QString Code, Expected;
    } cases[] = {
        {QStringLiteral(" ab 12\r"), QStringLiteral("AB12")},
        {QStringLiteral("\tab\n12\n"), QStringLiteral("AB\n12")},
        {QStringLiteral("123456789012345678901234567890abcde"),
         QStringLiteral("6789012345678901234567890ABCDE")},
        {QString(), QString()},
        {QStringLiteral("imei 8612 3456 7890 123"), QStringLiteral("IMEI861234567890123")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeUniqueCode(c.Code), c.Expected) << c.Code.toStdString();
}

TEST(KvoCommonFilter, BuildOrFilter) {
    const struct {
        QString Values, Expected;
    } cases[] = {
        {QStringLiteral("a;b"), QStringLiteral("((NodeId = 'a') OR (NodeId = 'b'))")},
        {QStringLiteral("a, ,b;"), QStringLiteral("((NodeId = 'a') OR (NodeId = 'b'))")},
        {QString(), QStringLiteral("()")},
        {QStringLiteral(" ; , "), QStringLiteral("()")},
        {QStringLiteral("{88888888-8888-8888-8888-888888888888}"),
         QStringLiteral("((NodeId = '{88888888-8888-8888-8888-888888888888}'))")},
        // A quote in a value stays inside its literal.
        {QStringLiteral("x') OR (1=1"), QStringLiteral("((NodeId = 'x'') OR (1=1'))")},
        {QStringLiteral("O'Brien"), QStringLiteral("((NodeId = 'O''Brien'))")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildOrFilter(QStringLiteral("NodeId"), c.Values), c.Expected) << c.Values.toStdString();
}

TEST(KvoCommonFilter, RemoveFilterCondition) {
    const QString range = QStringLiteral("(BillDate >= '2017-01-01') and (BillDate <= '2017-01-31')");
    const struct {
        QString Filter, Field, Expected;
    } cases[] = {
        {range + QStringLiteral(" and (NodeId = 'x')"), QStringLiteral("BillDate"),
         QStringLiteral("(nodeid = 'x')")},
        {QStringLiteral("(NodeId = 'x') and ") + range, QStringLiteral("BillDate"),
         QStringLiteral("(nodeid = 'x')")},
        {QStringLiteral("(A = 1) and ") + range + QStringLiteral(" and (B = 2)"),
         QStringLiteral(" billdate "), QStringLiteral("(a = 1) and (b = 2)")},
        {QStringLiteral("(A = 1) or (B = 2)"), QStringLiteral("A"), QStringLiteral("(b = 2)")},
        {QStringLiteral("(A = 1) or (B = 2)"), QStringLiteral("B"), QStringLiteral("(a = 1)")},
        {QStringLiteral("(NodeId = 'X') and (State = '未审核')"), QStringLiteral("BillDate"),
         QStringLiteral("(nodeid = 'x') and (state = '未审核')")},
        {range, QStringLiteral("BillDate"), QString()},
        {QStringLiteral("(BillDate >= '2017-01-01'"), QStringLiteral("BillDate"),
         QStringLiteral("(billdate >= '2017-01-01'")},
        {QStringLiteral("(BillDateX = 1)"), QStringLiteral("BillDate"), QStringLiteral("(billdatex = 1)")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoveFilterCondition(c.Filter, c.Field), c.Expected) << c.Filter.toStdString();
}

TEST(KvoCommonFilter, GetFilterValue) {
    const QString filter =
        QStringLiteral("(BillDate >= '2017-01-01') and (BillDate <=  '2017-01-31') and (NodeId = 'AbC')");
    const struct {
        QString Field, Operator, Expected;
    } cases[] = {
        {QStringLiteral("BillDate"), QStringLiteral(">="), QStringLiteral("2017-01-01")},
        {QStringLiteral("billdate"), QStringLiteral("<="), QStringLiteral("2017-01-31")},
        {QStringLiteral("NodeId"), QStringLiteral("="), QStringLiteral("abc")},
        {QStringLiteral("BillDate"), QStringLiteral("<>"), QString()},
        {QStringLiteral("BillDate"), QStringLiteral("like"), QString()},
        {QStringLiteral("State"), QStringLiteral("="), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFilterValue(filter, c.Field, c.Operator), c.Expected)
            << c.Field.toStdString() << c.Operator.toStdString();
    EXPECT_EQ(GetFilterValue(QStringLiteral("(BillDate >= '2017-01-01'"), QStringLiteral("BillDate"),
                             QStringLiteral(">=")),
              QString());
    EXPECT_EQ(GetFilterValue(QStringLiteral("(Qty > 5)"), QStringLiteral("Qty"), QStringLiteral(">")),
              QStringLiteral("5"));
}
