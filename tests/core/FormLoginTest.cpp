#include "core/DmGlobal.h"
#include "core/FormLogin.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "platform/base/Errors.h"
#include "tests/core/WorkspaceFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <set>

using namespace kvo::test;
namespace demo = kvo::server::DemoCompany;

namespace {

class FormLogin : public TWorkspaceTest {};

// The text a guarded action raises, or empty when it ends normally.
template <class F>
QString raised(F&& f) {
    try {
        f();
    } catch (const EKvoError& e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST_F(FormLogin, ValidationOrderAndFocusBeforeAnyServiceCall) {
    struct {
        const char* Company;
        const char* User;
        const char* Password;
        const char* Message;
        const char* Focus;
    } cases[] = {
        {"  ", "李明", "x", "请填写企业编号", "ComboBoxCompanyCode"},
        {"", "", "", "请填写企业编号", "ComboBoxCompanyCode"},
        {" 10000 ", " \t", "x", "请填写用户名", "ComboBoxEmployeeName"},
        {"10000", "李明", "   ", "请填写密码", "EditPassword"},
    };
    for (const auto& c : cases) {
        TDmGlobal global;
        TFormLogin dialog(&global);
        dialog.show();
        dialog.activateWindow();
        dialog.ComboBoxCompanyCode->setEditText(QString::fromUtf8(c.Company));
        dialog.ComboBoxEmployeeName->setEditText(QString::fromUtf8(c.User));
        dialog.EditPassword->setText(QString::fromUtf8(c.Password));
        EXPECT_EQ(raised([&] { dialog.ButtonOkClick(); }), QString::fromUtf8(c.Message)) << c.Message;
        ASSERT_NE(dialog.focusWidget(), nullptr);
        // An editable combo box hands the focus to its line edit.
        QWidget* focus = dialog.focusWidget();
        if (qobject_cast<QLineEdit*>(focus) && qobject_cast<QComboBox*>(focus->parentWidget()))
            focus = focus->parentWidget();
        EXPECT_EQ(focus->objectName(), QString::fromUtf8(c.Focus)) << c.Message;
        // The fields are trimmed in place.
        EXPECT_EQ(dialog.ComboBoxCompanyCode->currentText(), QString::fromUtf8(c.Company).trimmed());
        EXPECT_EQ(dialog.EditPassword->text(), QString::fromUtf8(c.Password).trimmed());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(DemoServer().callLog().isEmpty()) << DemoServer().callLog().join(u',').toStdString();
}

TEST_F(FormLogin, ServerListKeepsTheGivenOrderAndShufflesTheBuiltInOne) {
    std::mt19937 random(7);
    EXPECT_EQ(TFormLogin::ServerListFor(QStringLiteral("中国电信"), QStringLiteral("a:10001,b:10021"), random),
              QStringLiteral("a:10001,b:10021"));
    EXPECT_EQ(TFormLogin::ServerListFor(QStringLiteral("没有这条线路"), QString(), random), QString());
    std::set<QString> orders;
    for (int i = 0; i < 64; ++i) {
        const QString list = TFormLogin::ServerListFor(QStringLiteral("中国电信"), QString(), random);
        EXPECT_EQ(list.split(u',').size(), 2);
        orders.insert(list);
    }
    EXPECT_EQ(orders.size(), 2u);
    EXPECT_EQ(TFormLogin::ServerListFor(QStringLiteral("中国移动"), QString(), random).split(u',').size(), 1);
}

TEST_F(FormLogin, FirstAnsweringServerIsUsedAndNoneAnsweringIsRefused) {
    {
        TFormLogin::SetServerListParam(QStringLiteral("127.0.0.1:1,") + DemoServer().serverIp());
        TDmGlobal global;
        TFormLogin dialog(&global);
        SignIn(dialog, demo::CompanyCode, demo::ShopAssistant, kLiPw);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(global.ServerIp(), DemoServer().serverIp());
        EXPECT_FALSE(global.LoginId().isEmpty());
    }
    TSignInMarker::ReleaseAll();
    {
        TFormLogin::SetServerListParam(QStringLiteral("127.0.0.1:1"));
        TDmGlobal global;
        TFormLogin dialog(&global);
        EXPECT_EQ(raised([&] { SignIn(dialog, demo::CompanyCode, demo::ShopAssistant, kLiPw); }),
                  QStringLiteral("无法连接服务器。"));
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
}

TEST_F(FormLogin, RefusedSignInKeepsTheDialogOpenAndSavesNothing) {
    {
        TDmGlobal global;
        TFormLogin dialog(&global);
        const QString message = raised([&] { SignIn(dialog, demo::CompanyCode, demo::ShopAssistant, QStringLiteral("wrong")); });
        EXPECT_FALSE(message.isEmpty());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(TFormLogin::SignInName().isEmpty());
    }
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("CompanyCode")), QString());
    EXPECT_FALSE(TSignInMarker::IsHeld(demo::CompanyCode + demo::ShopAssistant));
}

TEST_F(FormLogin, SameUserTwiceIsRefusedWhileAnotherUserMaySignIn) {
    TDmGlobal first;
    TFormLogin one(&first);
    SignIn(one, demo::CompanyCode, demo::ShopAssistant, kLiPw);
    ASSERT_EQ(one.result(), QDialog::Accepted);
    EXPECT_EQ(TFormLogin::SignInName(), demo::CompanyCode + demo::ShopAssistant);

    TDmGlobal second;
    TFormLogin two(&second);
    DemoServer().clearCallLog();
    EXPECT_EQ(raised([&] { SignIn(two, demo::CompanyCode, demo::ShopAssistant, kLiPw); }),
              QStringLiteral("同一用户名不能在本机重复登录"));
    EXPECT_TRUE(DemoServer().callLog().isEmpty()); // refused before connecting
    EXPECT_TRUE(second.LoginId().isEmpty());

    TDmGlobal third;
    TFormLogin three(&third);
    SignIn(three, demo::CompanyCode, demo::SegAssistant, kZhaoPw);
    EXPECT_EQ(three.result(), QDialog::Accepted);
    EXPECT_EQ(third.EmployeeName(), demo::SegAssistant);
}

TEST_F(FormLogin, HistoryKeepsTheCurrentEntryFirstAndNoDuplicates) {
    WriteConfig(QStringLiteral("Login"), QStringLiteral("CompanyCode"), QStringLiteral("20000"));
    WriteConfig(QStringLiteral("Login"), QStringLiteral("HistoryCompanyCode"), QStringLiteral("20000, 30000,,20000,10000"));
    WriteConfig(QStringLiteral("Login"), QStringLiteral("HistoryEmployeeNames"), QStringLiteral("王五"));
    WriteConfig(QStringLiteral("Login"), QStringLiteral("Line"), QStringLiteral("中国联通"));
    {
        TDmGlobal global;
        TFormLogin dialog(&global);
        EXPECT_EQ(dialog.ComboBoxCompanyCode->currentText(), QStringLiteral("20000"));
        ASSERT_EQ(dialog.ComboBoxCompanyCode->count(), 3);
        EXPECT_EQ(dialog.ComboBoxCompanyCode->itemText(0), QStringLiteral("20000"));
        EXPECT_EQ(dialog.ComboBoxCompanyCode->itemText(1), QStringLiteral("30000"));
        EXPECT_EQ(dialog.ComboBoxCompanyCode->itemText(2), QStringLiteral("10000"));
        EXPECT_EQ(dialog.ComboBoxLine->currentText(), QStringLiteral("中国联通"));
        SignIn(dialog, QStringLiteral(" 10000"), demo::ShopAssistant, kLiPw);
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("CompanyCode")), QStringLiteral("10000"));
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("HistoryCompanyCode")), QStringLiteral("10000,20000,30000"));
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("HistoryEmployeeNames")), demo::ShopAssistant + QStringLiteral(",王五"));
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("Line")), QStringLiteral("中国联通"));
    // An unknown line falls back to the first one.
    WriteConfig(QStringLiteral("Login"), QStringLiteral("Line"), QStringLiteral("卫星"));
    TDmGlobal global;
    TFormLogin again(&global);
    EXPECT_EQ(again.ComboBoxLine->currentText(), QStringLiteral("自动"));
}

TEST_F(FormLogin, SavedPasswordLivesInTheSecretStoreNeverInTheSettingsFile) {
    const QString account = demo::CompanyCode + QStringLiteral("/") + demo::ShopAssistant;
    {
        TDmGlobal global;
        TFormLogin dialog(&global);
        EXPECT_TRUE(dialog.CheckBoxSavePassword->isEnabled());
        dialog.CheckBoxSavePassword->setChecked(true);
        SignIn(dialog, demo::CompanyCode, demo::ShopAssistant, kLiPw);
    }
    EXPECT_EQ(Store->Entries.value(account), kLiPw);
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("SavePassword")), QStringLiteral("True"));
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("Password")), QString());
    QFile ini(GetConfigFolder() + QStringLiteral("Config.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains(kLiPw.toUtf8()));
    TSignInMarker::ReleaseAll();
    {
        // The next start shows it, focused on the password field; signing in without saving removes it.
        TDmGlobal global;
        TFormLogin dialog(&global);
        dialog.show();
        EXPECT_EQ(dialog.EditPassword->text(), kLiPw);
        EXPECT_TRUE(dialog.CheckBoxSavePassword->isChecked());
        EXPECT_EQ(dialog.focusWidget(), dialog.EditPassword);
        dialog.CheckBoxSavePassword->setChecked(false);
        dialog.ButtonOkClick();
    }
    EXPECT_FALSE(Store->Entries.contains(account));
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("SavePassword")), QStringLiteral("False"));
}

TEST_F(FormLogin, ScrambledPasswordOfAnOlderClientMovesToTheSecretStore) {
    WriteConfig(QStringLiteral("Login"), QStringLiteral("CompanyCode"), demo::CompanyCode);
    WriteConfig(QStringLiteral("Login"), QStringLiteral("EmployeeName"), demo::ShopAssistant);
    WriteConfig(QStringLiteral("Login"), QStringLiteral("SavePassword"), QStringLiteral("true"));
    WriteConfig(QStringLiteral("Login"), QStringLiteral("ScrambleKey"), QStringLiteral("Ab3$Ef7!"));
    WriteConfig(QStringLiteral("Login"), QStringLiteral("Password"), ScrambleText(kLiPw, QStringLiteral("Ab3$Ef7!")));
    TDmGlobal global;
    TFormLogin dialog(&global);
    EXPECT_EQ(dialog.EditPassword->text(), kLiPw);
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("Password")), QString());
    EXPECT_EQ(Store->Entries.value(demo::CompanyCode + QStringLiteral("/") + demo::ShopAssistant), kLiPw);
}

TEST_F(FormLogin, WithoutASecretStoreSavingIsUnavailableAndSaysWhy) {
    Store->IsAvailable = false;
    Store->AvailableWhy = QStringLiteral("本机没有可用的密码保管服务（Secret Service），不能保存密码");
    WriteConfig(QStringLiteral("Login"), QStringLiteral("SavePassword"), QStringLiteral("True"));
    {
        TDmGlobal global;
        TFormLogin dialog(&global);
        dialog.show();
        EXPECT_FALSE(dialog.CheckBoxSavePassword->isEnabled());
        EXPECT_FALSE(dialog.CheckBoxSavePassword->isChecked());
        EXPECT_EQ(dialog.CheckBoxSavePassword->toolTip(), Store->AvailableWhy);
        EXPECT_TRUE(dialog.LabelSavePasswordHint->isVisible());
        EXPECT_EQ(dialog.LabelSavePasswordHint->text(), Store->AvailableWhy);
        SignIn(dialog, demo::CompanyCode, demo::ShopAssistant, kLiPw);
    }
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("SavePassword")), QStringLiteral("False"));
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("Password")), QString());
}

TEST_F(FormLogin, KeychainWithoutASessionBusReportsItselfUnavailable) {
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kvo-test-bus");
    TKeychainPasswordStore store(3000);
    QString why;
    EXPECT_FALSE(store.Available(&why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(store.Write(QStringLiteral("a/b"), QStringLiteral("pw"), nullptr));
    EXPECT_EQ(store.Read(QStringLiteral("a/b")), QString());
    if (saved.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

TEST_F(FormLogin, FromARemovableDriveNothingIsShownOrKept) {
    WriteConfig(QStringLiteral("Login"), QStringLiteral("CompanyCode"), QStringLiteral("20000"));
    TFormLogin::SetRemovableDriveTest([] { return true; });
    {
        TDmGlobal global;
        TFormLogin dialog(&global);
        dialog.show();
        EXPECT_EQ(dialog.ComboBoxCompanyCode->currentText(), QString());
        EXPECT_FALSE(dialog.CheckBoxSavePassword->isVisible());
        EXPECT_FALSE(dialog.LabelClearHistory->isVisible());
        SignIn(dialog, demo::CompanyCode, demo::ShopAssistant, kLiPw);
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("CompanyCode")), QStringLiteral("20000"));
    EXPECT_TRUE(Store->Entries.isEmpty());
}

TEST_F(FormLogin, ClearHistoryForgetsEverything) {
    WriteConfig(QStringLiteral("Login"), QStringLiteral("CompanyCode"), demo::CompanyCode);
    WriteConfig(QStringLiteral("Login"), QStringLiteral("EmployeeName"), demo::ShopAssistant);
    WriteConfig(QStringLiteral("Login"), QStringLiteral("HistoryCompanyCode"), demo::CompanyCode);
    WriteConfig(QStringLiteral("Login"), QStringLiteral("SavePassword"), QStringLiteral("True"));
    Store->Entries.insert(demo::CompanyCode + QStringLiteral("/") + demo::ShopAssistant, kLiPw);
    TDmGlobal global;
    TFormLogin dialog(&global);
    dialog.LabelClearHistoryClick();
    EXPECT_EQ(dialog.ComboBoxCompanyCode->count(), 0);
    EXPECT_EQ(dialog.EditPassword->text(), QString());
    EXPECT_FALSE(dialog.CheckBoxSavePassword->isChecked());
    EXPECT_TRUE(Store->Entries.isEmpty());
    for (const char* key : {"CompanyCode", "EmployeeName", "HistoryCompanyCode", "Password"})
        EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QString::fromUtf8(key)), QString()) << key;
    EXPECT_EQ(ReadConfig(QStringLiteral("Login"), QStringLiteral("SavePassword")), QStringLiteral("False"));
}

TEST_F(FormLogin, DemoSignsInToTheDemoCompanyWithoutAMarker) {
    QStringList notices;
    TScopedModalResponder answer([&](const TMessageRequest& r) {
        notices.append(r.Text);
        return QMessageBox::Ok;
    });
    TDmGlobal global;
    TFormLogin dialog(&global);
    dialog.ButtonDemoClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(global.CompanyCode(), demo::CompanyCode);
    EXPECT_EQ(global.EmployeeName(), demo::ShopAssistant);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("您已成功登录官方演示账套")));
    EXPECT_TRUE(notices[0].endsWith(QStringLiteral("可以学习到一些实用的知识和技巧。")));
    EXPECT_TRUE(TFormLogin::SignInName().isEmpty());
}
