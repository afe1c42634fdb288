// The SMS dialogs against the stand-in server: the send dialog's summary, count, checks and test
// message, the credit debited exactly as the dialog shows it; signature and automatic SMS; the
// month picker and the history page; the wholesale mass SMS.

#include "tests/erp/masterdata/MasterDataFixture.h"

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "erp/masterdata/FormMultiSelectMember.h"
#include "erp/workspace/ErpPages.h"
#include "erp/workspace/FormAutoSms.h"
#include "erp/workspace/FormBatchSmsMember.h"
#include "erp/workspace/FormBatchSmsPartner.h"
#include "erp/workspace/FormSmsPreSign.h"
#include "erp/workspace/FrameErpManager.h"
#include "erp/workspace/FrameSmsHistory.h"
#include "platform/data/ClientDataSet.h"
#include "server/DemoMembers.h"
#include "server/ServerDb.h"
#include "tests/support/Widgets.h"
#include "toolkit/FormSelectBase.h"
#include "toolkit/FormSendSms.h"
#include "toolkit/MonthPicker.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace kvo::test;
namespace dmb = kvo::server::demo_members;

namespace {} // namespace

// Shared helpers for the SMS tests. SetCredit and Outbox go straight to the server's database
// while Credit asks through the web interface, so a test can compare what a dialog displays with
// what was booked. The tests call the click handlers themselves. Where the code under test opens a
// dialog modally, a lambda in Dialogs plays the user and returns the dialog's result code.
class SmsDialogs : public TMasterDataTest {
protected:
    // Asks with the login of whoever Global currently holds, so the answer follows a change of
    // Global.
    int Credit() { return Global->RIOSystemWeb()->GetSmsRemainQuantity(Global->LoginId()); }
    // Sets an absolute quantity for the company, which lets a test expect fixed numbers
    // afterwards. It is a plain UPDATE: without an SmsCredit row for the company it changes
    // nothing.
    void SetCredit(int n) {
        (*Server)->db().exec(u"UPDATE SmsCredit SET RemainQuantity = ? WHERE CompanyCode = ?"_s,
                             {n, dc::CompanyCode});
    }
    // Counts rows over the whole table. A message adds one row per recipient, however many parts
    // its text is charged as.
    int Outbox() { return (*Server)->db().scalar(u"SELECT COUNT(*) FROM SmsOutbox"_s).toInt(); }
    // A send dialog as the caller prepares it, shown.
    std::unique_ptr<TFormSendSms> Prepared(const QString& mobiles, const QString& msg, bool noWait = false) {
        // The three fields have to be set before FormShow, which fills the labels and the memo
        // from them and enables ButtonOk. Setting them afterwards would leave the dialog showing
        // the old values.
        auto d = std::make_unique<TFormSendSms>(nullptr, *Global);
        d->Mobiles = mobiles;
        d->Msg = msg;
        d->NoWait = noWait;
        d->FormShow();
        return d;
    }
};

// Compares only what the dialog displays; nothing is sent. Prepared supplies a new dialog for each
// case, so no label is left over from the case before.
TEST_F(SmsDialogs, TheSendDialogSummarisesRecipientsAndCountsTheCharge) {
    TFormSendSms fresh(nullptr, *Global);
    EXPECT_EQ(Child<QLabel>(&fresh, "LabelWordCount")->text(), u"共 0 个字符");
    EXPECT_FALSE(Child<QPushButton>(&fresh, "ButtonOk")->isEnabled()) << "until shown";

    // Three numbers are still listed in full. The fourth, below, is the first to shorten the label
    // to three numbers, dots and the total.
    auto three = Prepared(u"13800000001,13800000002,13800000003"_s, u"x"_s);
    EXPECT_EQ(Child<QLabel>(three.get(), "LabelMobiles")->text(), u"13800000001,13800000002,13800000003");
    EXPECT_TRUE(Child<QPushButton>(three.get(), "ButtonOk")->isEnabled());
    auto four = Prepared(u"13800000001,13800000002,13800000003,13800000004"_s, u"x"_s);
    EXPECT_EQ(Child<QLabel>(four.get(), "LabelMobiles")->text(),
              u"13800000001,13800000002,13800000003...（共 4 个号码）");

    // Pairs of text length and messages charged. A message holds 67 characters and a started one
    // counts whole: 67 gives 1, 68 gives 2, 134 is exactly 2 times 67, 135 gives 3, and 400 gives
    // 6 because five messages end at 335. An empty text is charged 0.
    const std::pair<int, int> counts[] = {{0, 0}, {1, 1}, {67, 1}, {68, 2}, {134, 2}, {135, 3}, {400, 6}};
    for (const auto& [length, charged] : counts) {
        auto d = Prepared(u"13800000001"_s, QString(length, u'星'));
        EXPECT_EQ(Child<QLabel>(d.get(), "LabelWordCount")->text(),
                  u"共 %1 个字符，每条消息按 %2 条短信扣费"_s.arg(length).arg(charged));
        // Shows that the memo took the text whole, so the count above belongs to the full length
        // and not to a shortened copy.
        EXPECT_EQ(Child<QPlainTextEdit>(d.get(), "MemoMsg")->toPlainText().size(), length);
    }
}

// Walks through the refusals in the order ButtonOkClick makes its checks, then sends for real.
// Each dialog satisfies the checks that come before the one it is meant to fail, otherwise an
// earlier message would answer.
TEST_F(SmsDialogs, SendingNeedsTheAgreementAValidTextAndValidMobiles) {
    SetCredit(100);
    // The baseline for the two comparisons below, so rows already in the table do not matter.
    const int rows = Outbox();
    auto agreed = [](TFormSendSms& d) { Child<QCheckBox>(&d, "CheckBoxAgree")->setChecked(true); };
    // 68 characters is the shortest text charged as two messages. The dialog is refused here for
    // the missing agreement and used again at the end, so a refusal must leave it able to send.
    auto d = Prepared(u"13800000001,13800000002"_s, QString(68, u'星'));
    EXPECT_EQ(ErrorOf([&] { d->ButtonOkClick(); }), u"请勾选“我已同意”的选择框");
    auto empty = Prepared(u"13800000001"_s, QString());
    // With the agreement ticked the empty text is the next thing to be refused.
    agreed(*empty);
    EXPECT_EQ(ErrorOf([&] { empty->ButtonOkClick(); }), u"短信正文内容不能空白");
    // One character above the limit of 400.
    auto tooLong = Prepared(u"13800000001"_s, QString(401, u'星'));
    agreed(*tooLong);
    EXPECT_EQ(ErrorOf([&] { tooLong->ButtonOkClick(); }), u"短信的内容不能超过400个字符");
    // A valid test number, so that the length of the text is what ButtonTestClick refuses. The
    // test message is held to the same limit as the real one.
    Child<QLineEdit>(tooLong.get(), "EditTestMobile")->setText(u"13800000009"_s);
    EXPECT_EQ(ErrorOf([&] { tooLong->ButtonTestClick(); }), u"短信的内容不能超过400个字符");
    // Wrong numbers are named, not dropped; nothing goes out.
    auto wrong = Prepared(u"13800000001,0755-8888888,1380000000"_s, u"x"_s);
    agreed(*wrong);
    // The message names the number with a dash and the one of ten digits, in the order given, and
    // leaves out the valid first number. One wrong number stops the whole message, the valid
    // recipient included.
    EXPECT_EQ(ErrorOf([&] { wrong->ButtonOkClick(); }), u"以下手机号码不正确：0755-8888888,1380000000");
    EXPECT_EQ(Outbox(), rows);
    EXPECT_EQ(Credit(), 100);

    agreed(*d);
    d->ButtonOkClick();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // Two recipients times two messages each is 4, and 100 - 4 = 96. The outbox still grows by 2,
    // one row per recipient.
    EXPECT_EQ(Credit(), 96) << "two recipients of a text charged 2 each";
    EXPECT_EQ(Outbox(), rows + 2);
}

// CheckBoxAgree stays unticked throughout, so each refusal here comes from the test number and the
// success at the end shows that the agreement is not asked for.
TEST_F(SmsDialogs, ATestMessageNeedsNoAgreementButAMobileNumber) {
    SetCredit(10);
    auto d = Prepared(u"13800000001,13800000002"_s, u"到货通知"_s, true);
    auto* test = Child<QLineEdit>(d.get(), "EditTestMobile");
    // A number with a country prefix, one of ten digits and one in full-width digits, which look
    // like a number but are other characters than 0 to 9.
    for (const QString& bad : {u"+8613800000009"_s, u"1380000000"_s, u"２３８０００００００９"_s}) {
        test->setText(bad);
        EXPECT_EQ(ErrorOf([&] { d->ButtonTestClick(); }), u"测试手机号码不正确") << bad.toStdString();
    }
    // The blanks around the number are accepted and removed: the outbox row read below holds the
    // bare eleven digits.
    test->setText(u" 13800000009 "_s);
    d->ButtonTestClick();
    EXPECT_EQ(Questions, QStringList{u"测试短信已发出"_s});
    EXPECT_TRUE(test->text().isEmpty());
    EXPECT_EQ(d->result(), 0) << "the dialog stays open";
    // 10 - 1 = 9. Only the test number is charged, not the two recipients the dialog was opened
    // with.
    EXPECT_EQ(Credit(), 9);
    // The highest Id is the row just written, so the statement reads the test message whatever the
    // outbox held before.
    kvo::server::Statement last((*Server)->db(),
                                u"SELECT Mobile, Msg, NoWait FROM SmsOutbox ORDER BY Id DESC LIMIT 1"_s);
    ASSERT_TRUE(last.next());
    EXPECT_EQ(last.text(0), u"13800000009");
    EXPECT_EQ(last.text(1), u"到货通知回复TD退订") << "the server's unsubscribe line behind the text";
    EXPECT_EQ(last.integer(2), 1) << "NoWait as the caller set it";
}

// Two recipients at one message each need 2 while the credit is 1. The order is refused as a
// whole: the credit stays at 1 instead of being used up for the first recipient.
TEST_F(SmsDialogs, ShortCreditIsTheServersRefusalAndTheDialogStaysOpen) {
    SetCredit(1);
    // Send opens its own dialog, so the user's part has to run inside this lambda, while the
    // dialog exists.
    Dialogs = [&](QDialog& dialog) {
        auto& d = dynamic_cast<TFormSendSms&>(dialog);
        // The lambda calls FormShow itself, because the dialog fills in the recipients and the
        // text only there.
        d.FormShow();
        Child<QCheckBox>(&d, "CheckBoxAgree")->setChecked(true);
        EXPECT_EQ(ErrorOf([&] { d.ButtonOkClick(); }),
                  u"短信余额不足：本次需要扣费 2 条，剩余 1 条，请先充值");
        // After the refusal the dialog is cancelled by hand. Its rejected result is what makes
        // Send return false below.
        d.ButtonCancelClick();
        return d.result();
    };
    EXPECT_FALSE(TFormSendSms::Send(nullptr, *Global, u"13800000001,13800000002"_s, u"x"_s));
    EXPECT_EQ(Credit(), 1);
}

// ------------------------------------------------------------------------------- signature, automatic SMS

TEST_F(SmsDialogs, TheSignatureDialogChecksLengthAndCharactersBeforeSaving) {
    // The constructor already loads the stored signature: no FormShow is called here, and the
    // second dialog further down shows the saved text in the same way.
    TFormSmsPreSign dialog(nullptr, *Global);
    auto* edit = Child<QLineEdit>(&dialog, "EditPreSign");
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(Child<QLineEdit>(&dialog, "EditTD")->text(), u"回复TD退订");
    // One character and eight characters miss the range of 2 to 6 on either side. The other two
    // texts have five characters, so they pass the length check and reach the check for special
    // characters. The blank is spelled out as 空格 in its message, where the comma is shown as
    // itself.
    const std::pair<QString, QString> refusals[] = {
        {u"星"_s, u"短信签名必须介于2至6个字符"_s},
        {u"星笺通讯有限公司"_s, u"短信签名必须介于2至6个字符"_s},
        {u"星笺,通讯"_s, u"短信签名不能包含特殊字符 ,"_s},
        {u"星笺 通讯"_s, u"短信签名不能包含特殊字符 空格"_s},
    };
    for (const auto& [sign, message] : refusals) {
        edit->setText(sign);
        EXPECT_EQ(ErrorOf([&] { dialog.ButtonOkClick(); }), message);
    }
    // Blanks at the ends are trimmed and written back to the box, while a blank inside the
    // signature was refused above.
    edit->setText(u"  星笺  "_s);
    dialog.ButtonOkClick();
    EXPECT_EQ(edit->text(), u"星笺");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Read back from the server, so the test sees the stored signature and not just the text left
    // in the box.
    EXPECT_EQ(Global->RIOErpWeb()->GetSmsPreSign(Global->LoginId()), u"星笺");

    // Without the right to edit, the box is off and a save is refused.
    auto li = SignIn(dc::ShopAssistant, ShopPassword);
    // Works in a session of its own beside Global. The dialog takes its rights from the login it
    // is given, so the same signature is now shown in a disabled box.
    TFormSmsPreSign other(nullptr, *li);
    EXPECT_EQ(Child<QLineEdit>(&other, "EditPreSign")->text(), u"星笺");
    EXPECT_FALSE(Child<QLineEdit>(&other, "EditPreSign")->isEnabled());
    // The click handler is called although the box is disabled, which shows that saving checks the
    // right by itself. Only the start of the message is compared.
    EXPECT_TRUE(ErrorOf([&] { other.ButtonOkClick(); }).startsWith(u"没有短信签名的编辑权限"_s));
}

TEST_F(SmsDialogs, AutomaticSmsNeedASignatureAndOnlyAdministratorsSwitchThem) {
    // Without a signature Execute throws instead of opening the form. The signature is then set
    // directly on the server, as its dialog has a test of its own.
    EXPECT_EQ(ErrorOf([&] { TFormAutoSms::Execute(nullptr, *Global); }), u"请先设置短信签名");
    Global->RIOErpWeb()->SetSmsPreSign(Global->LoginId(), u"星笺"_s);
    // The server has a row for the birthday only.
    (*Server)->db().exec(
        u"INSERT INTO AutoSms (CompanyCode, BizType, State) VALUES (?, '会员生日', '启用')"_s,
        {dc::CompanyCode});
    // The checks inside the lambda run only if the form opens. The counter keeps the test from
    // passing silently when it does not.
    int shown = 0;
    Dialogs = [&](QDialog& d) {
        auto& form = dynamic_cast<TFormAutoSms&>(d);
        ++shown;
        EXPECT_TRUE(Child<QCheckBox>(&form, "CheckBoxMemberBirthday")->isChecked());
        auto* inout = Child<QCheckBox>(&form, "CheckBoxInout");
        EXPECT_FALSE(inout->isChecked()) << "no row counts as off";
        EXPECT_TRUE(inout->isEnabled());
        // Switches on one event that has no row yet and leaves the others as loaded, so the save
        // has to write both the changed and the untouched events.
        inout->setChecked(true);
        form.ButtonOkClick();
        return form.result();
    };
    TFormAutoSms::Execute(nullptr, *Global);
    EXPECT_EQ(shown, 1);
    // Loads the saved rows into a separate dataset. The event switched on reads 启用, and the retail
    // event, which had no row and was not touched, is now stored as 禁用.
    auto rows = Global->RIOErpWeb()->GetAutoSms(Global->LoginId());
    TClientDataSet saved;
    saved.setData(UnpackVariant(rows).toByteArray());
    EXPECT_EQ(saved.RecordCount(), 4) << "a row for every event now";
    ASSERT_TRUE(saved.Locate(u"BizType"_s, u"批发出库单"_s, {}));
    EXPECT_EQ(saved.FieldByName(u"State"_s)->AsString(), u"启用");
    ASSERT_TRUE(saved.Locate(u"BizType"_s, u"零售出库单"_s, {}));
    EXPECT_EQ(saved.FieldByName(u"State"_s)->AsString(), u"禁用");

    auto li = SignIn(dc::ShopAssistant, ShopPassword);
    // Constructs the form directly instead of through Execute, so that ButtonOkClick can be called
    // on it for a user who is no administrator.
    TFormAutoSms other(nullptr, *li);
    EXPECT_FALSE(Child<QCheckBox>(&other, "CheckBoxRetail")->isEnabled());
    EXPECT_EQ(ErrorOf([&] { other.ButtonOkClick(); }), u"没有管理员的权限");
    EXPECT_NE(other.result(), QDialog::Accepted);
}

// ------------------------------------------------------------------------------- month picker, history

TEST_F(SmsDialogs, TheMonthPickerOffersItsRangeNewestFirstWithASeparatorAfterJanuary) {
    // Before a range is set or a month picked, the picker shows the current month.
    TMonthPicker picker(nullptr);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(picker.text(), today.toString(u"yyyy年MM月"_s));
    // The range crosses a new year, November 2016 to February 2017: four months, with the
    // separator between January and the December before it.
    picker.FromYear = 2016;
    picker.FromMonth = 11;
    picker.ToYear = 2017;
    picker.ToMonth = 2;
    int changes = 0;
    // Connected after the range is set, so the count covers opening the menu and picking. It ends
    // at 1, so opening alone reports no change.
    QObject::connect(&picker, &TMonthPicker::changed, [&] { ++changes; });
    picker.ButtonClick();
    ASSERT_NE(picker.Menu(), nullptr);
    QStringList items;
    for (QAction* a : picker.Menu()->actions())
        items << (a->isSeparator() ? u"-"_s : a->text());
    EXPECT_EQ(items,
              (QStringList{u"2017年02月"_s, u"2017年01月"_s, u"-"_s, u"2016年12月"_s, u"2016年11月"_s}));
    // The separator takes up an index: 0 is February, 1 January, 2 the separator and 3 December
    // 2016.
    picker.Menu()->actions()[3]->trigger();
    EXPECT_EQ(picker.SelectedYear(), 2016);
    EXPECT_EQ(picker.SelectedMonth(), 12);
    EXPECT_EQ(picker.text(), u"2016年12月");
    EXPECT_EQ(changes, 1);
    picker.Menu()->hide();

    TMonthPicker january(nullptr);
    // A range of January alone still gets its separator, although no older month follows it.
    january.FromYear = january.ToYear = 2018;
    january.FromMonth = january.ToMonth = 1;
    january.ButtonClick();
    EXPECT_EQ(january.Menu()->actions().size(), 2) << "the month and a separator";
    EXPECT_TRUE(january.Menu()->actions()[1]->isSeparator());
    january.Menu()->hide();

    // The range starts one month after it ends. Setting such values is accepted; the refusal comes
    // from ButtonClick.
    TMonthPicker wrong(nullptr);
    wrong.FromYear = 2018;
    wrong.FromMonth = 3;
    wrong.ToYear = 2018;
    wrong.ToMonth = 2;
    EXPECT_EQ(ErrorOf([&] { wrong.ButtonClick(); }),
              u"选择月份的时间范围错误：开始日期必须小于或等于结束日期");
}

// The first message's SendTime is moved a minute ahead, so newest first by SendTime differs from
// the order in which the messages were submitted. The page's filter uses SubmitTime, which stays
// as it was, so both messages remain in the month.
TEST_F(SmsDialogs, TheHistoryPageListsAMonthNewestFirstAndExportsOnlyRows) {
    SetCredit(100);
    Global->RIOSystemWeb()->SubmitSms(Global->LoginId(), u"13800000001"_s, u"第一条"_s, false);
    Global->RIOSystemWeb()->SubmitSms(Global->LoginId(), u"13800000002"_s, u"第二条"_s, false);
    (*Server)->db().exec(u"UPDATE SmsOutbox SET SendTime = ? WHERE Mobile = '13800000001'"_s,
                         {QDateTime::currentDateTime().addSecs(60)});
    TFrameSmsHistory page(nullptr);
    page.Open();
    // The page starts from the server's date, so the expected month is taken from there and not
    // from the local clock.
    const QDate server = Global->RapidServerTime().date();
    TMonthPicker* picker = page.MonthPicker1();
    EXPECT_EQ(picker->SelectedMonth(), server.month());
    const QDate before = server.addMonths(-1);
    // Year times 100 plus month makes one comparable number that also holds across a new year: for
    // January 2018 the range must start at 201712.
    EXPECT_EQ(picker->FromYear * 100 + picker->FromMonth, before.year() * 100 + before.month());
    EXPECT_EQ(page.Filter(),
              u" (Year(SmsSuccess.SubmitTime) = '%1') and  (Month(SmsSuccess.SubmitTime) = '%2') "_s
                  .arg(server.year())
                  .arg(server.month()));
    TClientDataSet* rows = page.CdsSmsSuccess();
    ASSERT_EQ(rows->RecordCount(), 2);
    rows->First();
    EXPECT_EQ(rows->FieldByName(u"Msg"_s)->AsString(), u"第一条回复TD退订") << "sent later, shown first";
    auto* exportButton = page.findChild<QToolButton*>(u"ToolButtonExport"_s);
    EXPECT_TRUE(exportButton->isEnabled());

    // PickMonth takes the text as the menu shows it. Picking reloads the page: the month before
    // has no messages, so the list empties and the export button goes off.
    picker->PickMonth(before.toString(u"yyyy年MM月"_s));
    EXPECT_TRUE(page.Filter().contains(u"= '%1')"_s.arg(before.month()))) << "no leading zero";
    EXPECT_TRUE(rows->IsEmpty());
    EXPECT_FALSE(exportButton->isEnabled());
}

// ------------------------------------------------------------------------------- mass SMS

TEST_F(SmsDialogs, WholesaleMassSmsPicksCustomersWithMobilesOnceAndSendsToAll) {
    // Two customers are made unusable beforehand, one without a mobile number and one with a
    // landline number, so that the picker has something to refuse.
    SetCredit(100);
    (*Server)->db().exec(u"UPDATE AddressBook SET Mobile = '' WHERE AddressBookName = '宝安手机广场'"_s);
    (*Server)->db().exec(
        u"UPDATE AddressBook SET Mobile = '0769-85500003' WHERE AddressBookName = '东莞虎门数码'"_s);
    TFormBatchSmsPartner dialog(nullptr, *Global);
    EXPECT_EQ(ErrorOf([&] { dialog.ButtonOkClick(); }), u"请输入短信正文内容");
    Child<QPlainTextEdit>(&dialog, "MemoMsg")->setPlainText(u"  新品到货，欢迎订货。 "_s);
    EXPECT_EQ(ErrorOf([&] { dialog.ButtonOkClick(); }), u"请选择下游批发商");
    // The text is trimmed and written back even though this click ended in a refusal for the
    // missing recipients.
    EXPECT_EQ(Child<QPlainTextEdit>(&dialog, "MemoMsg")->toPlainText(), u"新品到货，欢迎订货。");

    // Makes the named row current, then presses select, which acts on the current row. It returns
    // the refusal, or "<no error>" when the customer was taken.
    auto pick = [&](TFormSelectBase& picker, const QString& name) {
        EXPECT_TRUE(picker.CdsResult()->Locate(u"AddressBookName"_s, name, {})) << name.toStdString();
        return ErrorOf([&] { picker.BitBtnSelectClick(); });
    };
    // Four selections in one opened picker. A refused customer does not close it or block the next
    // selection, and only the last two reach the recipient list.
    Dialogs = [&](QDialog& d) {
        auto& picker = dynamic_cast<TFormSelectBase&>(d);
        EXPECT_EQ(pick(picker, u"宝安手机广场"_s), u"不能选择手机号码空白的下游批发商：宝安手机广场");
        EXPECT_EQ(pick(picker, u"东莞虎门数码"_s),
                  u"下游批发商的手机号码不正确：东莞虎门数码（0769-85500003）");
        EXPECT_EQ(pick(picker, u"龙华通讯城"_s), u"<no error>");
        EXPECT_EQ(pick(picker, u"广州天河数码港"_s), u"<no error>");
        EXPECT_EQ(picker.result(), 0) << "several picks";
        return 0;
    };
    dialog.LabelAddClick();
    // A listed customer is not offered again.
    Dialogs = [&](QDialog& d) {
        auto& picker = dynamic_cast<TFormSelectBase&>(d);
        EXPECT_FALSE(picker.CdsResult()->Locate(u"AddressBookName"_s, u"龙华通讯城"_s, {}));
        return 0;
    };
    dialog.LabelAddClick();
    TClientDataSet* list = dialog.CdsRecipient();
    ASSERT_EQ(list->RecordCount(), 2);

    // Cancelling the send dialog keeps everything; sending closes both.
    QString shownMobiles;
    // The first send dialog is only looked at and rejected. No success message may appear and the
    // list has to stay, since the next click sends to the same customers.
    Dialogs = [&](QDialog& d) {
        auto& send = dynamic_cast<TFormSendSms&>(d);
        shownMobiles = send.Mobiles;
        EXPECT_EQ(send.Msg, u"新品到货，欢迎订货。");
        EXPECT_FALSE(send.NoWait);
        return int(QDialog::Rejected);
    };
    dialog.ButtonOkClick();
    EXPECT_EQ(shownMobiles, u"13612340001,13612340005");
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(Questions.isEmpty());
    // This time the dialog really sends. The text of ten characters costs one message each, so two
    // customers bring the credit from 100 to 98.
    Dialogs = [&](QDialog& d) {
        auto& send = dynamic_cast<TFormSendSms&>(d);
        send.FormShow();
        Child<QCheckBox>(&send, "CheckBoxAgree")->setChecked(true);
        send.ButtonOkClick();
        return send.result();
    };
    dialog.ButtonOkClick();
    EXPECT_EQ(Questions, QStringList{u"短信群发成功"_s});
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Credit(), 98);

    // LabelDeleteClick removes the current row, here the last one.
    list->Last();
    dialog.LabelDeleteClick();
    EXPECT_EQ(list->RecordCount(), 1);
    TFormBatchSmsPartner again(nullptr, *Global);
    again.LabelDeleteClick(); // nothing to delete
    EXPECT_TRUE(again.CdsRecipient()->IsEmpty());
}

TEST_F(SmsDialogs, TheHomePageOffersTheSmsServicesAfterTheirRights) {
    RegisterErpPages();
    TFrameErpManager home(nullptr);
    // The history entry returns a page, whereas the entries below open dialogs, which are recorded
    // by their window titles.
    EXPECT_NE(dynamic_cast<TFrameSmsHistory*>(home.OpenEntry(u"短信明细"_s)), nullptr);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    QStringList shown;
    Dialogs = [&](QDialog& d) {
        shown << d.windowTitle();
        return 0;
    };
    home.OpenEntry(u"批发短信群发"_s);
    home.OpenEntry(u"短信签名"_s);
    EXPECT_EQ(shown, (QStringList{u"批发短信群发"_s, u"短信签名"_s}));
    // The signature dialog above was closed without saving, so there is still no signature and the
    // automatic SMS are refused.
    EXPECT_EQ(ErrorOf([&] { home.OpenEntry(u"自动短信"_s); }), u"请先设置短信签名");

    // The same home page object is kept while the login behind Global changes. The refusals below
    // show that the rights are checked when an entry is opened, not when the page is built.
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    EXPECT_TRUE(ErrorOf([&] { home.OpenEntry(u"短信明细"_s); }).startsWith(u"没有短信明细的查看权限"_s));
    EXPECT_TRUE(
        ErrorOf([&] { home.OpenEntry(u"批发短信群发"_s); }).startsWith(u"没有批发短信群发的编辑权限"_s));
}

TEST_F(SmsDialogs, MemberMassSmsOffersAMemberOnceUntilRemovedAndSendsToAllPicked) {
    // Ample credit, because the number of recipients depends on how many demo members have their
    // birthday on the day of the run.
    SetCredit(10000);
    TFormBatchSmsMember dialog(nullptr, *Global);
    Child<QPlainTextEdit>(&dialog, "MemoMsg")->setPlainText(u"周末会员日，全场九折。"_s);
    EXPECT_EQ(ErrorOf([&] { dialog.ButtonOkClick(); }), u"请选择会员");
    TClientDataSet* list = dialog.CdsRecipient();
    // Besides answering whether the member is listed, Locate leaves the picker on that member's
    // row. The BitBtnSelectClick calls below rely on this.
    auto offered = [](TFormSelectBase& picker) {
        return picker.CdsResult()->Locate(u"Mobile"_s, dmb::KnownMobile, {});
    };
    Dialogs = [&](QDialog& d) {
        auto& picker = dynamic_cast<TFormMultiSelectMember&>(d);
        EXPECT_TRUE(offered(picker));
        picker.BitBtnSelectClick();
        return 0;
    };
    dialog.LabelAddClick();
    ASSERT_EQ(list->RecordCount(), 1);
    EXPECT_EQ(list->FieldByName(u"MemberId"_s)->AsString(), dmb::KnownMemberId);
    EXPECT_EQ(list->FieldByName(u"MemberName"_s)->AsString(), dmb::KnownName);

    // Not offered again; 全部选择 after 今天生日 adds only those born today.
    int bornToday = 0;
    // The count is taken after the birthday filter and before selecting. The known member is
    // already left out of the picker, so he is not counted twice even on his own birthday, and the
    // list must hold 1 + bornToday.
    Dialogs = [&](QDialog& d) {
        auto& picker = dynamic_cast<TFormMultiSelectMember&>(d);
        EXPECT_FALSE(offered(picker));
        picker.BirthDayClick(0);
        bornToday = picker.CdsResult()->RecordCount();
        picker.ButtonSelectAllClick();
        return picker.result();
    };
    dialog.LabelAddClick();
    EXPECT_EQ(list->RecordCount(), 1 + bornToday);
    // Removed, it is offered again.
    ASSERT_TRUE(list->Locate(u"MemberId"_s, dmb::KnownMemberId, {}));
    dialog.LabelDeleteClick();
    Dialogs = [&](QDialog& d) {
        auto& picker = dynamic_cast<TFormMultiSelectMember&>(d);
        EXPECT_TRUE(offered(picker));
        picker.BitBtnSelectClick();
        return 0;
    };
    dialog.LabelAddClick();
    EXPECT_EQ(list->RecordCount(), 1 + bornToday);
    const int before = Credit();
    const int recipients = list->RecordCount();
    Dialogs = [&](QDialog& d) {
        auto& send = dynamic_cast<TFormSendSms&>(d);
        // The numbers are joined by commas, so there is one comma fewer than recipients.
        EXPECT_EQ(send.Mobiles.count(u',') + 1, recipients);
        send.FormShow();
        Child<QCheckBox>(&send, "CheckBoxAgree")->setChecked(true);
        send.ButtonOkClick();
        return send.result();
    };
    dialog.ButtonOkClick();
    EXPECT_EQ(Questions, QStringList{u"短信群发成功"_s});
    // The text has 11 characters, which is one message, so the charge equals the number of
    // recipients.
    EXPECT_EQ(Credit(), before - recipients);
}
