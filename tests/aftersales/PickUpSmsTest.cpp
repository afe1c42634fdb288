// The pick-up notice: the shop's contact, the customer's first mobile, the order at 待取机 and
// accepted within 15 days; the text as the customer reads it.

#include "tests/aftersales/AfterSalesFixture.h"

#include "erp/masterdata/DmAddressBook.h"
#include "toolkit/FormSendSms.h"

using namespace Qt::StringLiterals;
using namespace kvo::test;

// One repaired order serves all five cases: its row and the shop's contact are rewritten before
// each, and each of the first four breaks a single condition, so the refusal text tells which
// check answered.
TEST_F(TAfterSalesTest, ThePickUpNoticeGoesToTheFirstMobileOfAnOrderReadyWithinFifteenDays) {
    const QString order = RepairedOrder({.code = u"SMS-0001"_s});
    // The contact is changed by SQL behind the signed-in session, so the node data is reloaded
    // before the notice is built from it.
    auto shopContact = [&](const QString& tel, const QString& addr) {
        Sql(u"UPDATE AddressBook SET Tel = ?, Addr = ? WHERE AddressBookId = ?"_s,
            {tel, addr, dc::RootNodeId});
        Global->DmNode()->Reload();
    };
    QString sentTo, sentText;
    // Plays the user: keeps the number and text the SMS form was given, then accepts; any other
    // dialog is rejected.
    Dialogs = [&](QDialog& d) {
        auto* sms = qobject_cast<TFormSendSms*>(&d);
        if (!sms) return int(QDialog::Rejected);
        sentTo = sms->Mobiles;
        sentText = sms->Msg;
        return int(QDialog::Accepted);
    };
    struct Case {
        QString tel, addr, customTel, progress;
        int daysAgo;
        QString refusal;
    };
    const QString ready = u"待取机"_s;
    // The day limit is tried on both sides, 16 days refused and 14 accepted. The last phone field
    // mixes a landline and two mobiles, split by a space and a full-width comma.
    const Case cases[] = {
        {QString(), u"人民路1号"_s, u"13912345678"_s, ready, 1,
         u"请先在基础数据下属门店中，设置本门店的电话和地址，这些联系信息会体现在短信中。"_s},
        {u"0571-88886666"_s, u"人民路1号"_s, u"0571-88886666"_s, ready, 1,
         u"售后工单上的顾客电话不是合法的手机号码"_s},
        {u"0571-88886666"_s, u"人民路1号"_s, u"13912345678"_s, u"待维修"_s, 1,
         u"售后工单的进度必须是待取机，才能发送取机通知短信"_s},
        {u"0571-88886666"_s, u"人民路1号"_s, u"13912345678"_s, ready, 16,
         u"售后工单的受理日期必须在15天内，才能发送取机通知短信"_s},
        {u"0571-88886666"_s, u"人民路1号"_s, u"0571-1234567 13800000001，15900000002"_s, ready, 14,
         u"<no error>"_s},
    };
    for (const Case& c : cases) {
        shopContact(c.tel, c.addr);
        Sql(u"UPDATE CSFromCustom SET CustomTel = ?, Progress = ?, BillDate = ? WHERE SerialNo = ?"_s,
            {c.customTel, c.progress,
             QDateTime(QDate::currentDate().addDays(-c.daysAgo), QTime(0, 0))
                 .toString(u"yyyy-MM-dd hh:mm:ss.zzz"_s),
             order});
        // Opened anew in each case, after the update, so that it reads the row just written.
        TDmCSFromCustom dm(Global.get());
        dm.Open(CSWorkOrder, order);
        bool sent = false;
        EXPECT_EQ(ErrorOf([&] { sent = dm.SmsNotify(); }), c.refusal) << c.customTel.toStdString();
        // A refusal leaves the flag at its initial false; only the case without an error may
        // report a sent notice.
        EXPECT_EQ(sent, c.refusal == u"<no error>") << c.customTel.toStdString();
    }
    // These values come from the last case, the only one expected to send: the landline is skipped
    // and 15900000002 is not added.
    EXPECT_EQ(sentTo, u"13800000001"_s);
    EXPECT_EQ(
        sentText,
        u"尊敬的顾客，您送修的手机华为Mate 60已经维修完毕，请尽快到店取机，谢谢！咨询电话：0571-88886666，"
        u"地址：人民路1号"_s);
}
