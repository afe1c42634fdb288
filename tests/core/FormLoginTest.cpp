/*
 * Drives the sign-in dialog against a shared demo server and checks what it shows, what it refuses
 * and what it leaves behind. State outlives a dialog in four places: the settings file, the
 * password store, the per-user sign-in marker and the static sign-in name. Many tests therefore
 * close one dialog in an inner block and then read that state or open a second dialog on it, as a
 * new start of the client would. Settings, store availability and the server list have to be in
 * place before the dialog is constructed, because the constructor already fills the fields from
 * them. A second sign-in of the same user also needs the marker released first.
 */
#include "core/FormLogin.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KeychainPasswordStore.h"
#include "core/KvoCommon.h"
#include "platform/base/Errors.h"
#include "tests/support/WorkspaceFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <set>

using namespace Qt::StringLiterals;

using namespace kvo::test;
namespace demo = kvo::server::demo_company;

// Empty on purpose: googletest takes the suite name from the fixture class, so this only gives the
// workspace fixture the name FormLogin.
class FormLogin : public TWorkspaceTest {};

namespace {

// The text a guarded action raises, or empty when it ends normally.
template <class F> QString raised(F&& f) {
    // Only EKvoError is turned into text; another exception type goes on and fails the test.
    try {
        f();
    } catch (const EKvoError& e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST_F(FormLogin, ValidationOrderAndFocusBeforeAnyServiceCall) {
    // The checks run company, user, password, and the first empty field decides both message and
    // focus. Blanks count as empty: in the third row " 10000 " trims to "10000" and passes, then "
    // \t" trims to nothing, so the user name is what gets refused. The second row has all three
    // empty and still names the company.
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
        Child<QComboBox>(&dialog, "ComboBoxCompanyCode")->setEditText(QString::fromUtf8(c.Company));
        Child<QComboBox>(&dialog, "ComboBoxEmployeeName")->setEditText(QString::fromUtf8(c.User));
        Child<QLineEdit>(&dialog, "EditPassword")->setText(QString::fromUtf8(c.Password));
        EXPECT_EQ(raised([&] { dialog.ButtonOkClick(); }), QString::fromUtf8(c.Message)) << c.Message;
        ASSERT_NE(dialog.focusWidget(), nullptr);
        // An editable combo box hands the focus to its line edit.
        QWidget* focus = dialog.focusWidget();
        if (qobject_cast<QLineEdit*>(focus) && qobject_cast<QComboBox*>(focus->parentWidget()))
            focus = focus->parentWidget();
        EXPECT_EQ(focus->objectName(), QString::fromUtf8(c.Focus)) << c.Message;
        // The fields are trimmed in place.
        EXPECT_EQ(Child<QComboBox>(&dialog, "ComboBoxCompanyCode")->currentText(),
                  QString::fromUtf8(c.Company).trimmed());
        EXPECT_EQ(Child<QLineEdit>(&dialog, "EditPassword")->text(), QString::fromUtf8(c.Password).trimmed());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
    // Read once after the loop, so it also covers constructing and closing the four dialogs: none
    // of that may contact the server.
    EXPECT_TRUE(SharedDemoServer().callLog().isEmpty())
        << SharedDemoServer().callLog().join(u',').toStdString();
}

TEST_F(FormLogin, ServerListKeepsTheGivenOrderAndShufflesTheBuiltInOne) {
    // A fixed seed makes the shuffles below come out the same on each run.
    std::mt19937 random(7);
    // A list given by the caller wins over the line's built-in servers and is returned untouched,
    // without a shuffle.
    EXPECT_EQ(TFormLogin::ServerListFor(u"中国电信"_s, u"a:10001,b:10021"_s, random), u"a:10001,b:10021"_s);
    // An unknown line with no given list yields an empty string, not an error.
    EXPECT_EQ(TFormLogin::ServerListFor(u"没有这条线路"_s, QString(), random), QString());
    std::set<QString> orders;
    // Two servers have only two possible orders. Over 64 fair shuffles the chance of seeing just
    // one of them is 1 in 2^63, so both must turn up in the set.
    for (int i = 0; i < 64; ++i) {
        const QString list = TFormLogin::ServerListFor(u"中国电信"_s, QString(), random);
        EXPECT_EQ(list.split(u',').size(), 2);
        orders.insert(list);
    }
    EXPECT_EQ(orders.size(), 2u);
    EXPECT_EQ(TFormLogin::ServerListFor(u"中国移动"_s, QString(), random).split(u',').size(), 1);
}

TEST_F(FormLogin, FirstAnsweringServerIsUsedAndNoneAnsweringIsRefused) {
    {
        // The first entry is expected not to answer, so signing in works only if the dialog moves
        // on to the second one.
        TFormLogin::SetServerListParam(u"127.0.0.1:1,"_s + SharedDemoServer().serverIp());
        TDmGlobal global;
        TFormLogin dialog(&global);
        SignIn(dialog, demo::CompanyCode, demo::ShopAssistant, kLiPw);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(global.ServerIp(), SharedDemoServer().serverIp());
        EXPECT_FALSE(global.LoginId().isEmpty());
    }
    // The sign-in above still holds the marker of this user. Without the release the next block
    // would be refused as a repeated sign-in before it tried to connect, and the connection error
    // would never appear.
    TSignInMarker::ReleaseAll();
    {
        TFormLogin::SetServerListParam(u"127.0.0.1:1"_s);
        TDmGlobal global;
        TFormLogin dialog(&global);
        EXPECT_EQ(raised([&] { SignIn(dialog, demo::CompanyCode, demo::ShopAssistant, kLiPw); }),
                  u"无法连接服务器。"_s);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
}

TEST_F(FormLogin, RefusedSignInKeepsTheDialogOpenAndSavesNothing) {
    {
        TDmGlobal global;
        TFormLogin dialog(&global);
        const QString message =
            raised([&] { SignIn(dialog, demo::CompanyCode, demo::ShopAssistant, u"wrong"_s); });
        EXPECT_FALSE(message.isEmpty());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(TFormLogin::SignInName().isEmpty());
    }
    // Read after the dialog is gone, so a write made while closing would be noticed too.
    EXPECT_EQ(ReadConfig(u"Login"_s, u"CompanyCode"_s), QString());
    // The marker's key is the company code followed directly by the employee name. A failed
    // sign-in must not keep it, or the user could not try again with the right password.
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
    // Cleared after the second dialog is built, so a logged call could only come from the sign-in
    // attempt itself.
    SharedDemoServer().clearCallLog();
    EXPECT_EQ(raised([&] { SignIn(two, demo::CompanyCode, demo::ShopAssistant, kLiPw); }),
              u"同一用户名不能在本机重复登录"_s);
    EXPECT_TRUE(SharedDemoServer().callLog().isEmpty()); // refused before connecting
    EXPECT_TRUE(second.LoginId().isEmpty());

    // The marker is held per user, not per machine: the first sign-in is still active here and a
    // different employee gets in beside it.
    TDmGlobal third;
    TFormLogin three(&third);
    SignIn(three, demo::CompanyCode, demo::SegAssistant, kZhaoPw);
    EXPECT_EQ(three.result(), QDialog::Accepted);
    EXPECT_EQ(third.EmployeeName(), demo::SegAssistant);
}

TEST_F(FormLogin, HistoryKeepsTheCurrentEntryFirstAndNoDuplicates) {
    WriteConfig(u"Login"_s, u"CompanyCode"_s, u"20000"_s);
    // The list is trimmed, stripped of empty entries and of repeats, with the first occurrence
    // kept: "20000, 30000,,20000,10000" becomes 20000, 30000, 10000, hence the count of 3.
    WriteConfig(u"Login"_s, u"HistoryCompanyCode"_s, u"20000, 30000,,20000,10000"_s);
    WriteConfig(u"Login"_s, u"HistoryEmployeeNames"_s, u"王五"_s);
    WriteConfig(u"Login"_s, u"Line"_s, u"中国联通"_s);
    {
        TDmGlobal global;
        TFormLogin dialog(&global);
        QComboBox* company = Child<QComboBox>(&dialog, "ComboBoxCompanyCode");
        EXPECT_EQ(company->currentText(), u"20000"_s);
        ASSERT_EQ(company->count(), 3);
        EXPECT_EQ(company->itemText(0), u"20000"_s);
        EXPECT_EQ(company->itemText(1), u"30000"_s);
        EXPECT_EQ(company->itemText(2), u"10000"_s);
        EXPECT_EQ(Child<QComboBox>(&dialog, "ComboBoxLine")->currentText(), u"中国联通"_s);
        // The leading space is trimmed before the history is updated, so this matches the 10000
        // already listed. That entry moves to the front and the others keep their order:
        // 10000,20000,30000.
        SignIn(dialog, u" 10000"_s, demo::ShopAssistant, kLiPw);
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(ReadConfig(u"Login"_s, u"CompanyCode"_s), u"10000"_s);
    EXPECT_EQ(ReadConfig(u"Login"_s, u"HistoryCompanyCode"_s), u"10000,20000,30000"_s);
    // The names follow the same rule: the employee who just signed in goes in front of the one
    // stored before.
    EXPECT_EQ(ReadConfig(u"Login"_s, u"HistoryEmployeeNames"_s), demo::ShopAssistant + u",王五"_s);
    EXPECT_EQ(ReadConfig(u"Login"_s, u"Line"_s), u"中国联通"_s);
    // An unknown line falls back to the first one.
    WriteConfig(u"Login"_s, u"Line"_s, u"卫星"_s);
    TDmGlobal global;
    TFormLogin again(&global);
    EXPECT_EQ(Child<QComboBox>(&again, "ComboBoxLine")->currentText(), u"自动"_s);
}

// The remembered company number is selected whenever its box takes the focus, by a click too,
// so a number typed there replaces it.
TEST_F(FormLogin, RememberedCompanyIsSelectedWhenItsBoxTakesTheFocus) {
    WriteConfig(u"Login"_s, u"CompanyCode"_s, u"20000"_s);
    WriteConfig(u"Login"_s, u"HistoryCompanyCode"_s, u"20000"_s);
    TDmGlobal global;
    TFormLogin dialog(&global);
    dialog.show();
    // A widget has the keyboard focus only inside the active window, so hasFocus would stay false
    // without this.
    QApplication::setActiveWindow(&dialog);
    QLineEdit* company = Child<QComboBox>(&dialog, "ComboBoxCompanyCode")->lineEdit();
    // One click near each end of the box. A click in a line edit normally places the cursor and
    // drops the selection, so the number must end up selected after the click, wherever it lands.
    for (const QPoint at : {QPoint(5, 5), QPoint(company->width() - 5, 5)}) {
        // Moves the focus away in each round; otherwise the second click would hit a box that
        // already has it, and nothing would be taken.
        Child<QLineEdit>(&dialog, "EditPassword")->setFocus();
        QApplication::processEvents();
        ASSERT_FALSE(company->hasFocus());
        QTest::mouseClick(company, Qt::LeftButton, {}, at);
        // Lets queued events run before the selection is checked.
        QApplication::processEvents();
        EXPECT_TRUE(company->hasFocus());
        EXPECT_EQ(company->selectedText(), u"20000"_s) << at.x();
    }
    // Typing replaces selected text. Were the number not selected, the digits would be added to it
    // and the box would hold ten of them instead of five.
    QTest::keyClicks(company, u"10000"_s);
    EXPECT_EQ(Child<QComboBox>(&dialog, "ComboBoxCompanyCode")->currentText(), u"10000"_s);
}

TEST_F(FormLogin, SavedPasswordLivesInTheSecretStoreNeverInTheSettingsFile) {
    // The store's key has a slash between company and employee, unlike the sign-in marker's key,
    // which joins them directly.
    const QString account = demo::CompanyCode + u"/"_s + demo::ShopAssistant;
    {
        TDmGlobal global;
        TFormLogin dialog(&global);
        EXPECT_TRUE(Child<QCheckBox>(&dialog, "CheckBoxSavePassword")->isEnabled());
        Child<QCheckBox>(&dialog, "CheckBoxSavePassword")->setChecked(true);
        SignIn(dialog, demo::CompanyCode, demo::ShopAssistant, kLiPw);
    }
    EXPECT_EQ(Store->Entries.value(account), kLiPw);
    EXPECT_EQ(ReadConfig(u"Login"_s, u"SavePassword"_s), u"True"_s);
    EXPECT_EQ(ReadConfig(u"Login"_s, u"Password"_s), QString());
    QFile ini(GetConfigFolder() + u"Config.ini"_s);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // Searches the raw bytes of the whole file, so the plain password would be found under
    // whatever key it had been written.
    EXPECT_FALSE(ini.readAll().contains(kLiPw.toUtf8()));
    // Lets the same user sign in again below, as after a restart.
    TSignInMarker::ReleaseAll();
    {
        // The next start shows it, focused on the password field; signing in without saving removes it.
        TDmGlobal global;
        TFormLogin dialog(&global);
        dialog.show();
        EXPECT_EQ(Child<QLineEdit>(&dialog, "EditPassword")->text(), kLiPw);
        EXPECT_TRUE(Child<QCheckBox>(&dialog, "CheckBoxSavePassword")->isChecked());
        EXPECT_EQ(dialog.focusWidget(), Child<QLineEdit>(&dialog, "EditPassword"));
        // The other fields are already filled from the settings and the store, so the button can
        // be clicked without typing. Unticking the box has to delete the stored entry, not merely
        // stop updating it.
        Child<QCheckBox>(&dialog, "CheckBoxSavePassword")->setChecked(false);
        dialog.ButtonOkClick();
    }
    EXPECT_FALSE(Store->Entries.contains(account));
    EXPECT_EQ(ReadConfig(u"Login"_s, u"SavePassword"_s), u"False"_s);
}

TEST_F(FormLogin, ScrambledPasswordOfAnOlderClientMovesToTheSecretStore) {
    WriteConfig(u"Login"_s, u"CompanyCode"_s, demo::CompanyCode);
    WriteConfig(u"Login"_s, u"EmployeeName"_s, demo::ShopAssistant);
    // Lower case on purpose: the client itself writes "True", but this spelling must be read as
    // ticked too.
    WriteConfig(u"Login"_s, u"SavePassword"_s, u"true"_s);
    WriteConfig(u"Login"_s, u"ScrambleKey"_s, u"Ab3$Ef7!"_s);
    WriteConfig(u"Login"_s, u"Password"_s, ScrambleText(kLiPw, u"Ab3$Ef7!"_s));
    TDmGlobal global;
    // The move happens in the constructor: the dialog is neither shown nor signed in, yet the
    // password is in the field and in the store, and its settings entry is empty.
    TFormLogin dialog(&global);
    EXPECT_EQ(Child<QLineEdit>(&dialog, "EditPassword")->text(), kLiPw);
    EXPECT_EQ(ReadConfig(u"Login"_s, u"Password"_s), QString());
    EXPECT_EQ(Store->Entries.value(demo::CompanyCode + u"/"_s + demo::ShopAssistant), kLiPw);
}

// Without a secret store an older client's password stays in the settings file (shown, used,
// kept across sign-ins) until a store is there to take it.
TEST_F(FormLogin, OlderClientsPasswordStaysUntilASecretStoreTakesIt) {
    const QString account = demo::CompanyCode + u"/"_s + demo::ShopAssistant;
    // No ScrambleKey entry is written here, unlike in the test above, and the dialog still reads
    // the text back, so this is the key that applies when the settings name none.
    const QString scrambled = ScrambleText(kLiPw, u"RxKvo#17"_s);
    WriteConfig(u"Login"_s, u"CompanyCode"_s, demo::CompanyCode);
    WriteConfig(u"Login"_s, u"EmployeeName"_s, demo::ShopAssistant);
    WriteConfig(u"Login"_s, u"SavePassword"_s, u"True"_s);
    WriteConfig(u"Login"_s, u"Password"_s, scrambled);
    // Set before the dialog is built, since the constructor would otherwise move the password
    // straight away.
    Store->IsAvailable = false;
    {
        TDmGlobal global;
        TFormLogin dialog(&global);
        EXPECT_EQ(Child<QLineEdit>(&dialog, "EditPassword")->text(), kLiPw);
        EXPECT_EQ(ReadConfig(u"Login"_s, u"Password"_s), scrambled);
        dialog.ButtonOkClick();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    // Signing in normally rewrites the saved entries. Here the scrambled text has to survive
    // unchanged, because it is the only copy of the password while no store can take it.
    EXPECT_EQ(ReadConfig(u"Login"_s, u"Password"_s), scrambled);
    EXPECT_EQ(ReadConfig(u"Login"_s, u"SavePassword"_s), u"True"_s);
    // The marker and the sign-in name belong to the process, not to the dialog; both are dropped
    // so that the next dialog meets the state of a fresh start.
    TSignInMarker::ReleaseAll();
    TFormLogin::ClearSignInName();

    Store->IsAvailable = true;
    TDmGlobal global;
    TFormLogin dialog(&global);
    EXPECT_EQ(Child<QLineEdit>(&dialog, "EditPassword")->text(), kLiPw);
    EXPECT_TRUE(Child<QCheckBox>(&dialog, "CheckBoxSavePassword")->isChecked());
    // With a store present the constructor takes the password over and empties the settings entry,
    // so it is not held in both places.
    EXPECT_EQ(Store->Entries.value(account), kLiPw);
    EXPECT_EQ(ReadConfig(u"Login"_s, u"Password"_s), QString());
}

TEST_F(FormLogin, WithoutASecretStoreSavingIsUnavailableAndSaysWhy) {
    Store->IsAvailable = false;
    Store->AvailableWhy = u"本机没有可用的密码保管服务，不能保存密码"_s;
    // Remembered as ticked, yet the box must come up unticked and disabled because there is
    // nowhere to save to.
    WriteConfig(u"Login"_s, u"SavePassword"_s, u"True"_s);
    {
        TDmGlobal global;
        TFormLogin dialog(&global);
        // isVisible is true only for a child of a shown window, so the hint could not pass its
        // check without this.
        dialog.show();
        EXPECT_FALSE(Child<QCheckBox>(&dialog, "CheckBoxSavePassword")->isEnabled());
        EXPECT_FALSE(Child<QCheckBox>(&dialog, "CheckBoxSavePassword")->isChecked());
        EXPECT_EQ(Child<QCheckBox>(&dialog, "CheckBoxSavePassword")->toolTip(), Store->AvailableWhy);
        EXPECT_TRUE(Child<QLabel>(&dialog, "LabelSavePasswordHint")->isVisible());
        EXPECT_EQ(Child<QLabel>(&dialog, "LabelSavePasswordHint")->text(), Store->AvailableWhy);
        SignIn(dialog, demo::CompanyCode, demo::ShopAssistant, kLiPw);
    }
    // Signing in writes back the unticked state. The test above keeps "True" in the same situation
    // because an older password is still waiting in the settings there.
    EXPECT_EQ(ReadConfig(u"Login"_s, u"SavePassword"_s), u"False"_s);
    EXPECT_EQ(ReadConfig(u"Login"_s, u"Password"_s), QString());
}

TEST_F(FormLogin, KeychainWithoutASessionBusReportsItselfUnavailable) {
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing. The end of the test relies on that difference to unset the variable or restore it,
    // so that later tests in this process see the environment as it was.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Points to a socket that does not exist, so connecting to the session bus fails.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kvo-test-bus");
    TKeychainPasswordStore store(3000);
    QString why;
    EXPECT_FALSE(store.Available(&why));
    EXPECT_FALSE(why.isEmpty());
    // The user reads Chinese only: neither the store's own English text nor an error code.
    EXPECT_FALSE(why.contains(QRegularExpression(u"[A-Za-z0-9]"_s))) << why.toStdString();
    // The reason is optional: null may be passed for it. With no bus, Write reports failure by
    // returning false and Read by returning an empty string; neither throws.
    EXPECT_FALSE(store.Write(u"a/b"_s, u"pw"_s, nullptr));
    EXPECT_EQ(store.Read(u"a/b"_s), QString());
    if (saved.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

TEST_F(FormLogin, FromARemovableDriveNothingIsShownOrKept) {
    WriteConfig(u"Login"_s, u"CompanyCode"_s, u"20000"_s);
    // Replaces the drive check, so the test needs no real removable drive. It has to be set before
    // the dialog is constructed.
    TFormLogin::SetRemovableDriveTest([] { return true; });
    {
        TDmGlobal global;
        TFormLogin dialog(&global);
        // Hidden controls can only be told apart in a shown dialog: before show, isVisible is
        // false for each of them anyway.
        dialog.show();
        EXPECT_EQ(Child<QComboBox>(&dialog, "ComboBoxCompanyCode")->currentText(), QString());
        EXPECT_FALSE(Child<QCheckBox>(&dialog, "CheckBoxSavePassword")->isVisible());
        EXPECT_FALSE(Child<QLabel>(&dialog, "LabelClearHistory")->isVisible());
        SignIn(dialog, demo::CompanyCode, demo::ShopAssistant, kLiPw);
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    // The sign-in was accepted for the demo company, yet the earlier value is still there: nothing
    // was written over it, and nothing was erased either.
    EXPECT_EQ(ReadConfig(u"Login"_s, u"CompanyCode"_s), u"20000"_s);
    EXPECT_TRUE(Store->Entries.isEmpty());
}

TEST_F(FormLogin, ClearHistoryForgetsEverything) {
    WriteConfig(u"Login"_s, u"CompanyCode"_s, demo::CompanyCode);
    WriteConfig(u"Login"_s, u"EmployeeName"_s, demo::ShopAssistant);
    WriteConfig(u"Login"_s, u"HistoryCompanyCode"_s, demo::CompanyCode);
    WriteConfig(u"Login"_s, u"SavePassword"_s, u"True"_s);
    // Stored under the remembered company and employee, which is the entry that clearing has to
    // find and remove.
    Store->Entries.insert(demo::CompanyCode + u"/"_s + demo::ShopAssistant, kLiPw);
    TDmGlobal global;
    TFormLogin dialog(&global);
    dialog.LabelClearHistoryClick();
    EXPECT_EQ(Child<QComboBox>(&dialog, "ComboBoxCompanyCode")->count(), 0);
    EXPECT_EQ(Child<QLineEdit>(&dialog, "EditPassword")->text(), QString());
    EXPECT_FALSE(Child<QCheckBox>(&dialog, "CheckBoxSavePassword")->isChecked());
    EXPECT_TRUE(Store->Entries.isEmpty());
    for (const char* key : {"CompanyCode", "EmployeeName", "HistoryCompanyCode", "Password"})
        EXPECT_EQ(ReadConfig(u"Login"_s, QString::fromUtf8(key)), QString()) << key;
    // The tick is written as an explicit "False", while the four entries above read back as empty.
    EXPECT_EQ(ReadConfig(u"Login"_s, u"SavePassword"_s), u"False"_s);
}

TEST_F(FormLogin, DemoSignsInToTheDemoCompanyWithoutAMarker) {
    QStringList notices;
    // Answers the notice in place of a user and records its text; a modal box left open would stop
    // the test.
    TScopedModalResponder answer([&](const TMessageRequest& r) {
        notices.append(r.Text);
        return QMessageBox::Ok;
    });
    TDmGlobal global;
    TFormLogin dialog(&global);
    // No field is filled in beforehand: the button supplies company, user and password itself.
    dialog.ButtonDemoClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(global.CompanyCode(), demo::CompanyCode);
    EXPECT_EQ(global.EmployeeName(), demo::ShopAssistant);
    // An assertion rather than an expectation, because the lines below index the first notice.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(u"您已成功登录官方演示账套"_s));
    EXPECT_TRUE(notices[0].endsWith(u"可以学习到一些实用的知识和技巧。"_s));
    // An ordinary sign-in leaves company code plus employee name here; the demo sign-in leaves it
    // empty.
    EXPECT_TRUE(TFormLogin::SignInName().isEmpty());
}
