// The account dialogs against the stand-in server: changing one's password, the online list and
// its kick, the event log's days, registering a company, the administrator's reset by code, the
// SMS top-up and the pay dialog's countdown (driven tick by tick), feedback and support.

#include "tests/erp/masterdata/MasterDataFixture.h"

#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "tests/support/Widgets.h"
#include "toolkit/FormChangePassword.h"
#include "toolkit/FormEventLog.h"
#include "toolkit/FormFeedBack.h"
#include "toolkit/FormNewRegister.h"
#include "toolkit/FormOnlineUser.h"
#include "toolkit/FormPaySms.h"
#include "toolkit/FormQQHelp.h"
#include "toolkit/FormResetSaPassword.h"
#include "toolkit/FormWeixinPayQRCode.h"

#include <httplib.h>

#include <QAction>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

// Lets a running payment check finish (it runs beside the dialog).
bool WaitIdle(TFormWeixinPayQRCode& pay) {
    // Gives up after ten seconds, so a check that never finishes shows as a false return that the
    // caller's EXPECT_TRUE reports, not as a hung test run.
    QDeadlineTimer deadline(10000);
    // Events are pumped here because no dialog loop is running in the test; a plain sleep would
    // keep anything queued for this thread from being delivered.
    while (pay.Checking() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !pay.Checking();
}

} // namespace

// Runs every test with its own empty configuration folder, so that settings the dialogs write,
// such as the login section, neither come from nor reach the user's own.
class AccountDialogs : public TMasterDataTest {
protected:
    // The variable is switched before the base SetUp, so whatever configuration that reads or
    // writes already lands in the temporary folder.
    void SetUp() override {
        m_configHome = makeTempDir();
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_configHome.toLocal8Bit());
        TMasterDataTest::SetUp();
    }
    // Undone in reverse: the base class cleans up while the variable still names the temporary
    // folder. If the variable was unset before, qgetenv gave an empty array and it is put back as
    // empty, which the XDG rules treat like unset.
    void TearDown() override {
        TMasterDataTest::TearDown();
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }
    void Set(QObject* dialog, const char* name, const QString& text) {
        Child<QLineEdit>(dialog, name)->setText(text);
    }
    // Pays an order as a phone would, through the provider's loopback route.
    void PayOrder(const QString& serialNo) {
        httplib::Client http("127.0.0.1", (*Server)->port());
        const auto res = http.Post(
            "/admin/pay", {{"Authorization", "Bearer " + (*Server)->adminToken().toStdString()}},
            QJsonDocument(QJsonObject{{u"SerialNo"_s, serialNo}}).toJson().toStdString(), "application/json");
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on with
        // the order unpaid.
        ASSERT_TRUE(res && res->status == 200);
    }

private:
    QString m_configHome;
    QByteArray m_oldConfig;
};

TEST_F(AccountDialogs, ChangePasswordRefusesInOrderAndTheNewOneSignsIn) {
    auto li = SignIn(dc::ShopAssistant, ShopPassword);
    TFormChangePassword dialog(nullptr, *li);
    // The steps build on each other: each changes only the fields it names and leaves the rest as
    // typed before. Each message therefore shows which check comes next once the earlier ones
    // pass; "12345" against an empty confirmation, for instance, is refused as a mismatch before
    // its length is looked at.
    const std::pair<std::function<void()>, QString> steps[] = {
        {[] {}, u"旧密码不能空白"_s},
        {[&] { Set(&dialog, "EditOldPassword", u"wrong-pw"_s); }, u"新密码不能空白"_s},
        {[&] { Set(&dialog, "EditNewPassword", u"12345"_s); }, u"新密码和确认新密码不符"_s},
        {[&] { Set(&dialog, "EditConfirmNewPassword", u"12345"_s); }, u"新密码的长度至少需要6位"_s},
        {[&] {
             // The blanks around the new password must not count, or it would differ from the
             // confirmation. With both at six characters, only the old password, still "wrong-pw"
             // from the second step, is left to refuse.
             Set(&dialog, "EditNewPassword", u" 123456 "_s);
             Set(&dialog, "EditConfirmNewPassword", u"123456"_s);
         },
         u"旧密码不正确"_s},
    };
    for (const auto& [input, message] : steps) {
        input();
        EXPECT_TRUE(ErrorOf([&] { dialog.SpeedButtonOkClick(); }).contains(message)) << message.toStdString();
    }
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    Set(&dialog, "EditOldPassword", ShopPassword);
    dialog.SpeedButtonOkClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Questions, QStringList{u"密码更改成功"_s});
    EXPECT_NO_THROW(SignIn(dc::ShopAssistant, u"123456"_s)) << "six characters after the blanks are dropped";
}

TEST_F(AccountDialogs, AKickEndsTheOtherSessionAndTheEventLogShowsIt) {
    auto li = SignIn(dc::ShopAssistant, ShopPassword);
    // Opened after 李明 has signed in, since his row must be in the list for the Locate further
    // down.
    TFormOnlineUser online(nullptr, *Global);
    TClientDataSet* pc = online.CdsPC();
    EXPECT_TRUE(online.CdsMobile()->IsEmpty());
    ASSERT_TRUE(pc->Locate(u"EmployeeName"_s, dc::Admin, {}));
    // The current row decides who is kicked. Global is the administrator's own session, so his row
    // is refused before any question is asked.
    EXPECT_EQ(ErrorOf([&] { online.ButtonKickClick(); }), u"不能强制自己下线");
    ASSERT_TRUE(pc->Locate(u"EmployeeName"_s, dc::ShopAssistant, {}));
    Answers = {QMessageBox::Yes};
    online.ButtonKickClick();
    EXPECT_EQ(Questions.last(), u"确定要强制 李明 下线吗?");
    EXPECT_FALSE(pc->Locate(u"EmployeeName"_s, dc::ShopAssistant, {})) << "the list is read again";
    // The kicked session still holds its login id; the refusal comes from the server when that id
    // is next used.
    EXPECT_TRUE(ErrorOf([&] {
                    li->RIOErpWeb()->GetEmployee(li->LoginId(), QString());
                }).startsWith(u"登录信息错误"_s));

    TFormEventLog log(nullptr, *Global);
    EXPECT_EQ(log.Date(), Global->RapidServerTime().date());
    TClientDataSet* events = log.CdsEventLog();
    EXPECT_TRUE(events->Locate(u"Operation"_s, u"强制 李明 下线"_s, {}));
    EXPECT_EQ(ErrorOf([&] { log.ButtonNextClick(); }), u"日期不能大于今天");
    log.ButtonPriorClick();
    EXPECT_TRUE(events->IsEmpty()) << "nothing happened yesterday";
    // One step back was made above and 29 follow here, which gives the 30 days expected below. The
    // 30th day back is still allowed and the next step is refused.
    for (int i = 1; i < 30; ++i)
        log.ButtonPriorClick();
    EXPECT_EQ(log.Date(), Global->RapidServerTime().date().addDays(-30));
    EXPECT_EQ(ErrorOf([&] { log.ButtonPriorClick(); }), u"日期不能小于30天前");
    log.SetDate(Global->RapidServerTime().date());
    EXPECT_FALSE(events->IsEmpty());
}

TEST_F(AccountDialogs, RegistrationCreatesACompanyAndFillsTheLoginSettings) {
    TFormNewRegister dialog(nullptr, *Global);
    QMenu* provinces = dialog.CityMenu();
    const QList<QAction*> items = provinces->actions();
    ASSERT_GT(items.size(), 30);
    EXPECT_EQ(items.last()->text(), u"其它");
    QAction* guangdong = nullptr;
    for (QAction* a : items)
        if (a->text() == u"广东") guangdong = a;
    ASSERT_NE(guangdong, nullptr);
    // Triggering the city's action does what a click in the submenu would, and the edit then holds
    // province and city with a blank between.
    for (QAction* city : guangdong->menu()->actions())
        if (city->text() == u"深圳") city->trigger();
    EXPECT_EQ(Child<QLineEdit>(&dialog, "EditProvinceCity")->text(), u"广东 深圳");

    Set(&dialog, "EditCompanyName", u" 新星通讯 "_s);
    Set(&dialog, "EditSaEmployeeName", u"王总"_s);
    // The second password field is still empty here, so the length messages show that length is
    // checked before the two are compared. 5 and 21 characters fall just outside the limits; 20 is
    // accepted below.
    Set(&dialog, "EditSaPassword", u"12345"_s);
    EXPECT_EQ(ErrorOf([&] { dialog.ButtonOkClick(); }), u"管理员密码长度至少需要6位");
    Set(&dialog, "EditSaPassword", QString(21, u'a'));
    EXPECT_EQ(ErrorOf([&] { dialog.ButtonOkClick(); }), u"管理员密码长度不能超过20位");
    Set(&dialog, "EditSaPassword", QString(20, u'a'));
    Set(&dialog, "EditSaPassword2", QString(20, u'a'));
    // Eleven full-width digits: the right count, and digits to Unicode, but not the ASCII ones a
    // mobile number needs.
    Set(&dialog, "EditSaMobile", u"１３９００００００００"_s);
    EXPECT_EQ(ErrorOf([&] { dialog.ButtonOkClick(); }), u"请填写正确的管理员手机");
    // The refused attempts must not have touched the login settings; they are written only once
    // the company exists.
    EXPECT_TRUE(ReadConfig(u"Login"_s, u"CompanyCode"_s).isEmpty());
    Set(&dialog, "EditSaMobile", u"13900000000"_s);
    dialog.ButtonOkClick();
    EXPECT_EQ(Questions, QStringList{u"注册成功，请牢记你的企业编号：10001"_s});
    EXPECT_EQ(ReadConfig(u"Login"_s, u"CompanyCode"_s), u"10001");
    EXPECT_EQ(ReadConfig(u"Login"_s, u"EmployeeName"_s), u"王总");
    EXPECT_EQ(ReadConfig(u"Login"_s, u"SavePassword"_s), u"False");
    // A separate session signs in with the new company's code, which proves that the account
    // exists on the server and that its user is the administrator.
    auto wang = std::make_unique<TDmGlobal>();
    ASSERT_TRUE(wang->Connect((*Server)->serverIp()));
    wang->Login(u"10001"_s, u"王总"_s, QString(20, u'a'));
    EXPECT_TRUE(wang->IsSa());
}

TEST_F(AccountDialogs, AnAssistantResetsTheAdministratorsPasswordWithTheTextedCode) {
    auto zhang = SignIn(dc::Assistant, AssistantPassword);
    TFormResetSaPassword dialog(nullptr, *zhang);
    // Ten digits, one short of a mobile number.
    Set(&dialog, "EditSaMobile", u"1380000000"_s);
    EXPECT_EQ(ErrorOf([&] { dialog.ButtonSendVerifyCodeClick(); }), u"手机号码格式不正确");
    Set(&dialog, "EditSaMobile", u"13800000001"_s);
    dialog.ButtonSendVerifyCodeClick();
    EXPECT_FALSE(Child<QPushButton>(&dialog, "ButtonSendVerifyCode")->isEnabled());
    // The code is read from the newest text in the server's outbox, in place of the
    // administrator's phone. The first six digits in a row are taken; without a match the code
    // would be empty and the dialog would refuse it as blank.
    const QString sms =
        (*Server)->db().scalar(u"SELECT Msg FROM SmsOutbox ORDER BY Id DESC LIMIT 1"_s).toString();
    const QString code = QRegularExpression(u"(\\d{6})"_s).match(sms).captured(1);
    EXPECT_EQ(ErrorOf([&] { dialog.SpeedButtonOkClick(); }), u"管理员姓名不能空白");
    Set(&dialog, "EditSaName", dc::Admin);
    EXPECT_EQ(ErrorOf([&] { dialog.SpeedButtonOkClick(); }), u"验证码不能空白");
    Set(&dialog, "EditVerifyCode", code);
    dialog.SpeedButtonOkClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(Questions.contains(u"管理员密码重置成功"_s));
    // The administrator himself is sent to 更改密码.
    TFormResetSaPassword own(nullptr, *Global);
    // Nothing is filled in, yet the refusal is about the role, so that is checked before the blank
    // name.
    EXPECT_TRUE(ErrorOf([&] { own.SpeedButtonOkClick(); }).startsWith(u"普通用户才能使用本功能"_s));
}

TEST_F(AccountDialogs, TheTopUpFollowsTheQuantityAndThePayDialogStopsOnPayment) {
    TFormPaySms top(nullptr, *Global);
    EXPECT_EQ(top.AddQuantity(), 1000);
    // 1000 is the lower limit, so stepping down changes nothing; the twelve steps up below stop at
    // 10000 in the same way.
    top.ButtonDecClick();
    EXPECT_EQ(top.AddQuantity(), 1000);
    for (int i = 0; i < 12; ++i)
        top.ButtonIncClick();
    EXPECT_EQ(top.AddQuantity(), 10000);
    EXPECT_EQ(Child<QLineEdit>(&top, "EditAddTotal")->text(), u"800.00");
    EXPECT_EQ(top.Note(), u"不需要邮寄发票");

    QString serial;
    int ticks = 0;
    // Takes the place of the pay dialog's modal loop when ButtonOkClick opens it; the value
    // returned is what the top-up dialog gets as the result.
    Dialogs = [&](QDialog& d) {
        auto& pay = dynamic_cast<TFormWeixinPayQRCode&>(d);
        serial = pay.SerialNo;
        EXPECT_EQ(pay.BillType, u"短信充值订单");
        pay.Start();
        EXPECT_FALSE(Child<QLabel>(&pay, "ImageQRCode")->pixmap().isNull()) << "the server's QR code";
        // The dialog's own timer would add ticks while WaitIdle pumps events, and the count below
        // would no longer be exact.
        pay.Timer()->stop();
        // Unpaid for 10 seconds (two checks), then paid: the next check ends the dialog.
        for (; ticks < 60 && pay.result() == 0; ++ticks) {
            if (ticks == 10) PayOrder(serial);
            pay.Tick();
            if (pay.Checking()) {
                const int remain = pay.RemainSecond();
                pay.Tick(); // a tick while a check runs does nothing
                EXPECT_EQ(pay.RemainSecond(), remain);
            }
            EXPECT_TRUE(WaitIdle(pay));
        }
        return pay.result();
    };
    const int before = Global->RIOSystemWeb()->GetSmsRemainQuantity(Global->LoginId());
    top.ButtonOkClick();
    // A check falls on every fifth tick. Those at ticks 5 and 10 find the order unpaid; it is paid
    // before tick 11, and the check at tick 15 ends the loop.
    EXPECT_EQ(ticks, 15) << "paid at the third check";
    EXPECT_TRUE(Questions.contains(u"支付成功。"_s));
    EXPECT_EQ(Global->RIOSystemWeb()->GetSmsRemainQuantity(Global->LoginId()), before + 10000);
}

TEST_F(AccountDialogs, ThePayDialogGivesUpAfterSixtySecondsAndTwelveChecks) {
    QString serial, url;
    Global->RIOSystemWeb()->NewPaySms(Global->LoginId(), 0, 1000, u"不需要邮寄发票"_s, serial, url);
    TFormWeixinPayQRCode pay(nullptr, *Global);
    pay.BillType = u"短信充值订单"_s;
    pay.SerialNo = serial;
    int checks = 0;
    // The original check is copied before it is replaced, so the counting wrapper can still ask
    // the server.
    const auto real = pay.CheckPaid;
    pay.CheckPaid = [&](const QString& b, const QString& s) {
        ++checks;
        return real(b, s);
    };
    // QDialog::Rejected is 0, the same as the result of a dialog not yet finished, so the time-out
    // does not end this loop. All 70 turns run, and the last ten show that ticks after the
    // time-out neither check again nor repeat the message.
    for (int i = 0; i < 70 && pay.result() == 0; ++i) {
        pay.Tick();
        EXPECT_TRUE(WaitIdle(pay));
    }
    EXPECT_EQ(pay.RemainSecond(), 0);
    EXPECT_EQ(checks, 12);
    EXPECT_EQ(pay.result(), QDialog::Rejected);
    EXPECT_EQ(Questions, QStringList{u"支付超时。"_s});
    EXPECT_EQ(Child<QLabel>(&pay, "LabelTimeLimit")->text(), u"请在 0 秒内完成支付");

    // An order kind without a check stops the countdown at the first check.
    TFormWeixinPayQRCode other(nullptr, *Global);
    other.BillType = u"别的订单"_s;
    for (int i = 0; i < 10; ++i) {
        other.Tick();
        EXPECT_TRUE(WaitIdle(other));
    }
    EXPECT_EQ(Errors, QStringList{u"错误的业务类型：别的订单"_s});
    // The first check, at the fifth tick, fails: 60 - 5 = 55. The other five ticks change nothing,
    // and the error is shown once.
    EXPECT_EQ(other.RemainSecond(), 55);
}

TEST_F(AccountDialogs, FeedbackIsBoundedAndSupportSaysWhenNoHandlerExists) {
    TFormFeedBack feedback(nullptr, *Global);
    feedback.SetDefaultSuggestion(u"   "_s);
    EXPECT_EQ(ErrorOf([&] { feedback.ButtonOkClick(); }), u"内容不能空白");
    feedback.SetDefaultSuggestion(QString(501, u'好'));
    EXPECT_EQ(ErrorOf([&] { feedback.ButtonOkClick(); }), u"内容不能超过500字");
    // 502 characters with the blanks, 500 without them: the limit applies to the trimmed text.
    feedback.SetDefaultSuggestion(u" "_s + QString(500, u'好') + u" "_s);
    feedback.ButtonOkClick();
    EXPECT_EQ(Questions, QStringList{u"意见反馈已经提交，感谢你的参与！"_s});

    // Written before the dialog is made, which takes its accounts from this comma-separated
    // setting.
    WriteConfig(u"KvoMain"_s, u"SupportQQ"_s, u"800001,800002"_s);
    QUrl opened;
    const auto previous = TFormQQHelp::Opener();
    // Opener hands out a reference to a function shared by all such dialogs. This replacement
    // refers to a local variable, so the previous one must be put back before the test ends.
    // Returning false plays a system with no program for the link.
    TFormQQHelp::Opener() = [&](const QUrl& url) {
        opened = url;
        return false;
    };
    TFormQQHelp help(nullptr, *Global);
    EXPECT_EQ(help.Accounts(), (QStringList{u"800001"_s, u"800002"_s}));
    Child<QPushButton>(&help, "ButtonQQ2")->click();
    TFormQQHelp::Opener() = previous;
    // Compared without regard to case because QUrl turns the scheme and host to lower case.
    EXPECT_TRUE(opened.toString().startsWith(u"tencent://Message/?Uin=800002"_s, Qt::CaseInsensitive))
        << opened.toString().toStdString();
    EXPECT_TRUE(Child<QLabel>(&help, "LabelStatus")->text().contains(u"800002"_s));
}
