// The online shop against the stand-in server: the shop settings and their pictures, the
// wholesale accounts and their login codes, the bulletins, the retail shops' locations and every
// entry of the shop's home page.

#include "tests/shop/OnlineShopFixture.h"

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/reports/FrameBillCenter.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "server/PasswordHash.h"
#include "shop/DmB2BAccount.h"
#include "shop/DmB2BBulletin.h"
#include "shop/DmO2ONode.h"
#include "shop/FormB2BAccountEdit.h"
#include "shop/FormSetB2BShop.h"
#include "shop/FormSetO2OShop.h"
#include "shop/FrameB2BAccountBrowse.h"
#include "shop/FrameB2BBulletinBrowse.h"
#include "shop/FrameB2BOnlineUser.h"
#include "shop/FrameCloudManager.h"
#include "shop/FrameCloudPriceRange.h"
#include "shop/FrameCloudProfitRate.h"
#include "shop/FrameO2OBulletinBrowse.h"
#include "shop/FrameO2ONodeBrowse.h"
#include "shop/FrameShopManager.h"
#include "toolkit/FormEditBase.h"
#include "toolkit/FormSendSms.h"
#include "toolkit/PageEntries.h"
#include "toolkit/SumDBGrid.h"

#include <QAbstractSeries>
#include <QChart>
#include <QMap>
#include <QPointer>
#include <QTabWidget>
#include <QTreeWidget>

#include <cmath>

using namespace kvo::test;

namespace {

// Fills the text fields for either shop, with the finance telephone for the wholesale one alone.
// ShopPic is left untouched so that each test decides about the picture, and the row is not
// posted: it stays open for the caller to change further or save.
void FillShop(TClientDataSet* Cds, bool Wholesale) {
    // A row the caller has just appended stays an insert; Edit is called when the row is not open
    // yet.
    if (Cds->State() != dsEdit && Cds->State() != dsInsert) Cds->Edit();
    Cds->FieldByName(u"ShopName"_s)->setAsString(u"星笺商城"_s);
    Cds->FieldByName(u"Intro"_s)->setAsString(u"手机、配件"_s);
    Cds->FieldByName(u"SaleTel"_s)->setAsString(u"0571-1"_s);
    if (Wholesale) Cds->FieldByName(u"FinanceTel"_s)->setAsString(u"0571-2"_s);
    Cds->FieldByName(u"CSTel"_s)->setAsString(u"0571-3"_s);
    Cds->FieldByName(u"Addr"_s)->setAsString(u"文一路 1 号"_s);
    Cds->FieldByName(u"Bank"_s)->setAsString(u"工行 6222"_s);
}

} // namespace

// Saves through the wholesale dialog and reads the picture back from the database, so the size is
// judged on the bytes really stored and not on what the dialog shows.
TEST_F(TOnlineShopTest, ShopPictureIsFittedAndAlwaysReencoded) {
    // The expected sizes keep the proportions at a width of 1080: 3000×2000 shrinks by 0.36 to
    // 1080×720, 2160×1620 by half to 1080×810, while 800×600 is narrower and is not enlarged.
    struct Case {
        int Width, Height;
        QSize Stored;
    } cases[] = {{3000, 2000, {1080, 720}}, {2160, 1620, {1080, 810}}, {800, 600, {800, 600}}};
    // All passes run against one server, so from the second on the save has to replace a picture
    // stored by the pass before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Width);
        TFormSetB2BShop dialog(nullptr, *Global);
        dialog.FormShow();
        // The texts have to be there before the save, as a blank one would be refused and no
        // picture stored.
        FillShop(dialog.ShopDataSet(), true);
        const QString file = JpegFile(c.Width, c.Height);
        dialog.TakePictureFile(file);
        dialog.ButtonSaveClick();
        const QByteArray stored =
            ServerValue(u"SELECT ShopPic FROM B2BShop WHERE CompanyCode = ?"_s, {dc::CompanyCode})
                .toByteArray();
        EXPECT_EQ(JpegSize(stored), c.Stored);
        QFile original(file);
        // Without this stop an unreadable file would give empty bytes, which differ from the
        // stored picture, and the check below would pass for nothing.
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_NE(stored, original.readAll()); // encoded anew, also when it fits
    }
    // A file that is no JPEG changes nothing.
    TFormSetO2OShop retail(nullptr, *Global);
    retail.FormShow();
    // A real JPEG is written first and then overwritten with text, so the file exists and keeps
    // its .jpg name: the refusal has to come from the content.
    QFile text(JpegFile(10, 10, u"not.jpg"_s));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
    text.write("no picture");
    text.close();
    // ErrorOf answers "<no error>" when the call goes through. Comparing against that asks for
    // some error without fixing its wording.
    EXPECT_NE(ErrorOf([&] { retail.TakePictureFile(text.fileName()); }), u"<no error>"_s);
    EXPECT_TRUE(retail.ShopDataSet()->FieldByName(u"ShopPic"_s)->IsNull());
}

// Runs the same steps for both shops through their common base: show, fill, take a picture, blank
// one field, save. The message has to name the blanked field.
TEST_F(TOnlineShopTest, ShopSaveWithAFieldEmptyIsRefusedNamingIt) {
    // A null Field empties nothing and stands for the save that succeeds. ShopPic is emptied by
    // never taking a file. The wholesale cases before it are all refused, so no picture has been
    // stored by the time it runs.
    struct Case {
        bool Wholesale;
        const char16_t* Field; // emptied (blanks) after filling
        QString Message;
    } cases[] = {
        {true, u"ShopName", u"商城名称不能空白"_s}, {true, u"FinanceTel", u"财务电话不能空白"_s},
        {true, u"Bank", u"银行账户不能空白"_s},     {false, u"Intro", u"商城简介不能空白"_s},
        {true, u"ShopPic", u"商城图片不能空白"_s},  {false, nullptr, u"<no error>"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message.toStdString());
        std::unique_ptr<TFormSetShop> dialog;
        if (c.Wholesale)
            dialog = std::make_unique<TFormSetB2BShop>(nullptr, *Global);
        else
            dialog = std::make_unique<TFormSetO2OShop>(nullptr, *Global);
        dialog->FormShow();
        TClientDataSet* cds = dialog->ShopDataSet();
        FillShop(cds, c.Wholesale);
        if (!c.Field || QStringView(c.Field) != u"ShopPic") dialog->TakePictureFile(JpegFile(400, 300));
        // Three blanks instead of an empty text: a field holding nothing but blanks has to count
        // as empty.
        if (c.Field && QStringView(c.Field) != u"ShopPic")
            cds->FieldByName(QString::fromUtf16(c.Field))->setAsString(u"   "_s);
        EXPECT_EQ(ErrorOf([&] { dialog->ButtonSaveClick(); }), c.Message);
        if (c.Field) {
            // The user's input may survive as posted changes or in a row still open, and either
            // will do: with no posted change and the row in dsInsert the sum is 0 + 1 = 1.
            EXPECT_GT(cds->ChangeCount() + (cds->State() != dsBrowse ? 1 : 0), 0); // the edits stay
        }
    }
    // The retail shop saved without a finance telephone.
    EXPECT_TRUE(
        ServerValue(u"SELECT ShopName FROM O2OShop WHERE CompanyCode = ?"_s, {dc::CompanyCode}).isValid());
}

// Goes past the dialog and calls the web interface directly, to show that the server checks the
// picture and the right by itself.
TEST_F(TOnlineShopTest, ServerRefusesAShopWithoutPictureOrARightToEditIt) {
    // A change set made without the dialog's checks.
    auto refusal = [&](bool Picture) {
        TClientDataSet cds;
        // The server's own answer gives the data set its fields, without the rules a dialog would
        // attach to them.
        cds.setData(UnpackVariant(Global->RIOErpWeb()->GetB2BShop(Global->LoginId())).toByteArray());
        cds.Append();
        FillShop(&cds, true);
        if (Picture) {
            // The size does not matter here; a small valid JPEG is enough to keep the picture from
            // being the reason of a refusal.
            QFile f(JpegFile(50, 40));
            f.open(QIODevice::ReadOnly);
            cds.FieldByName(u"ShopPic"_s)->setAsBytes(f.readAll());
        }
        // The row has to be posted before Delta is taken, or the change set would not hold it.
        cds.Post();
        return ErrorOf([&] { Global->RIOErpWeb()->SetB2BShop(Global->LoginId(), PackVariant(cds.Delta())); });
    };
    // The second call, after <<, runs only when the check fails, to print the message that came
    // instead.
    EXPECT_TRUE(refusal(false).contains(u"商城图片不能空白"_s)) << refusal(false).toStdString();
    // The lambda reads Global when it is called, so the next refusal uses the new session. That
    // shop has its picture, which leaves the missing right as the thing under test.
    SignInAs(dc::SegAssistant, SegPassword);
    EXPECT_NE(refusal(true), u"<no error>"_s);
    // No filter on the company: neither call may have left a row behind.
    EXPECT_FALSE(ServerValue(u"SELECT 1 FROM B2BShop"_s).isValid());
}

// Follows one code from the random proposal through the dialog, the save, the list answer and the
// whole database. PartnerSelected opens the edit dialog, and the Dialogs handler plays the user in
// it.
TEST_F(TOnlineShopTest, ANewAccountsCodeIsNeverListedExportedOrLogged) {
    TDmAddressBook* customers = Global->DmCustom();
    TClientDataSet* c = customers->CdsAddressBook();
    c->First();
    const QString partnerId = c->FieldByName(u"AddressBookId"_s)->AsString();
    TFrameB2BAccountBrowse page(nullptr);
    page.Open();
    TDmB2BAccount* dm = page.DmB2BAccount();
    TClientDataSet* cds = dm->CdsB2BAccount();
    // The new row holds a code of four digits from the random source; the user saves his own.
    const QString chosen = u"Qx7-Vm9z"_s; // any code of 4 or more characters
    QString code;
    // Has to be set before PartnerSelected, which runs it in place of the modal dialog. It notes
    // the proposed code first, then overwrites it with the chosen one and saves.
    Dialogs = [&](QDialog& d) {
        code = cds->FieldByName(u"B2BPassword"_s)->AsString();
        cds->FieldByName(u"B2BMobile"_s)->setAsString(u"13900001111"_s);
        cds->FieldByName(u"B2BPassword"_s)->setAsString(chosen);
        static_cast<TFormEditBase&>(d).ToolButtonSaveClick();
        return int(QDialog::Accepted);
    };
    page.PartnerSelected(c);
    EXPECT_EQ(code.size(), 4);
    // The lower bound rules out a leading zero, and letters as well, because toInt gives 0 for a
    // text that is no number.
    EXPECT_GE(code.toInt(), 1000);
    EXPECT_LE(code.toInt(), 9999);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    // The data module still answers the plain code after the save, although the server keeps a
    // hash. This is client memory, not something read back.
    EXPECT_EQ(dm->SavedCode(partnerId), chosen);

    // Stored only as a hash.
    const QString hash =
        ServerValue(u"SELECT PasswordHash FROM B2BAccount WHERE PartnerId = ?"_s, {partnerId}).toString();
    // The hash is tested by verifying the code against it, so the test does not depend on how the
    // hash is built.
    EXPECT_TRUE(kvo::server::VerifyPassword(chosen, hash));
    // Not in the list answer, nor in the list shown, nor among the grid's (exported) columns.
    const QByteArray answer =
        UnpackVariant(Global->RIOErpWeb()->GetB2BAccount(Global->LoginId(), QString())).toByteArray();
    // The same code as UTF-16 bytes, two for each character, so 8 characters make 16 bytes. A
    // search for the UTF-8 form alone would miss a text kept in this encoding. The mixed letters,
    // digits and sign also matter: four plain digits could turn up by chance inside a mobile
    // number.
    const QByteArray utf16(reinterpret_cast<const char*>(chosen.utf16()), chosen.size() * 2);
    EXPECT_FALSE(answer.contains(chosen.toUtf8()));
    EXPECT_FALSE(answer.contains(utf16));
    // Loads the list from the server again. Until then the row could still hold the code typed in
    // the dialog.
    page.Open();
    ASSERT_TRUE(cds->Locate(u"PartnerId"_s, partnerId));
    EXPECT_TRUE(cds->FieldByName(u"B2BPassword"_s)->AsString().isEmpty());
    EXPECT_EQ(page.findChild<TSumDBGrid*>(u"SumDBGrid1"_s)->FindColumnByName(u"B2BPassword"_s), nullptr);
    // Nowhere in what the server keeps either (its event log, the SMS it sent, every other table),
    // in either encoding.
    const QStringList tables = [&] {
        // The table names come from the database itself, so a table added later is searched too
        // without a change here.
        QStringList out;
        kvo::server::Statement st((*Server)->db(), u"SELECT name FROM sqlite_master WHERE type = 'table'"_s);
        while (st.next())
            out << st.text(0);
        return out;
    }();
    // An empty or wrong list would let the loop below pass without looking at anything.
    ASSERT_TRUE(tables.contains(u"EventLog"_s));
    for (const QString& table : tables) {
        kvo::server::Statement columns((*Server)->db(), u"SELECT name FROM pragma_table_info(?)"_s);
        columns.bind(table);
        while (columns.next()) {
            const QString column = columns.text(0);
            // The cast to BLOB makes instr compare bytes whatever type the column holds, so both
            // forms of the code are found inside longer texts and binary values. A NULL column
            // gives no match.
            for (const QByteArray& form : {chosen.toUtf8(), utf16})
                EXPECT_FALSE(ServerValue(u"SELECT 1 FROM \"%1\" WHERE instr(CAST(\"%2\" AS BLOB), ?) > 0 "
                                         "LIMIT 1"_s.arg(table, column),
                                         {form})
                                 .isValid())
                    << table.toStdString() << "." << column.toStdString();
        }
    }
    // Changing the mobile keeps the stored code; a new code of three characters is refused.
    cds->Edit();
    cds->FieldByName(u"B2BMobile"_s)->setAsString(u"13900002222"_s);
    // After the reload the code field is empty, so an empty code has to mean "unchanged". Hashing
    // it would lock the customer out with his old code.
    dm->SetB2BAccount(false);
    EXPECT_EQ(
        ServerValue(u"SELECT PasswordHash FROM B2BAccount WHERE PartnerId = ?"_s, {partnerId}).toString(),
        hash);
    cds->Edit();
    // Five characters with the blanks, three without: the minimum of 4 counts after trimming,
    // otherwise this text would pass.
    cds->FieldByName(u"B2BPassword"_s)->setAsString(u" 123 "_s);
    EXPECT_EQ(ErrorOf([&] { cds->Post(); }), u"验证码至少需要4位"_s);
    // The refused Post leaves the row in edit, so it is given up before the page goes.
    cds->Cancel();
}

// Two rounds with the same handler: first a new account, whose code is known once saved, then the
// same account on a page opened anew, where the code has to be reset and saved first.
TEST_F(TOnlineShopTest, TheLoginCodeIsSentBySmsOnlyOnceSavedAndOnlyWhileKnown) {
    TClientDataSet* c = Global->DmCustom()->CdsAddressBook();
    c->First();
    const QString partnerId = c->FieldByName(u"AddressBookId"_s)->AsString();
    TFrameB2BAccountBrowse page(nullptr);
    page.Open();
    TClientDataSet* cds = page.DmB2BAccount()->CdsB2BAccount();
    QStringList sms;
    QString code;
    // A std::function, so that the second round can put other steps in its place while the Dialogs
    // handler, which holds it by reference, stays as it is.
    std::function<void(TFormB2BAccountEdit&)> inDialog = [&](TFormB2BAccountEdit& edit) {
        cds->FieldByName(u"B2BMobile"_s)->setAsString(u"13900001111"_s);
        // The row has a mobile and a code by now but is not saved. Sending at this point could
        // give the customer a code the server does not know.
        EXPECT_EQ(ErrorOf([&] { edit.ButtonSendSmsClick(); }), u"请先保存数据"_s);
        edit.ToolButtonSaveClick();
        code = cds->FieldByName(u"B2BPassword"_s)->AsString();
        edit.ButtonSendSmsClick();
    };
    Dialogs = [&](QDialog& d) {
        // The SMS dialog opens while the edit dialog is still being handled, so this handler is
        // entered a second time inside itself, and the class tells the two apart. It returns 0
        // after noting the text, so the dialog is not accepted.
        if (auto* send = qobject_cast<TFormSendSms*>(&d)) {
            sms << send->Mobiles + u' ' + send->Msg;
            return 0;
        }
        inDialog(static_cast<TFormB2BAccountEdit&>(d));
        return int(QDialog::Accepted);
    };
    page.PartnerSelected(c);
    // Exactly one entry: this also shows that the refused click before the save opened no SMS
    // dialog.
    EXPECT_EQ(sms, QStringList{u"13900001111 您好！微商城账号 13900001111，验证码 "_s + code});
    // A page opened anew knows no code: it is reset (from the random source) before it is sent.
    TFrameB2BAccountBrowse again(nullptr);
    again.Open();
    TClientDataSet* reloaded = again.DmB2BAccount()->CdsB2BAccount();
    // ToolButtonOpenClick edits the current row, so the account has to be found first.
    ASSERT_TRUE(reloaded->Locate(u"PartnerId"_s, partnerId));
    sms.clear();
    QString reset;
    inDialog = [&](TFormB2BAccountEdit& edit) {
        EXPECT_EQ(ErrorOf([&] { edit.ButtonSendSmsClick(); }),
                  u"验证码已加密保存，无法查看，请先重置验证码并保存"_s);
        // The reset puts a new code into the row, and it still takes a save before sending is
        // allowed.
        edit.ButtonResetCodeClick();
        reset = reloaded->FieldByName(u"B2BPassword"_s)->AsString();
        edit.ToolButtonSaveClick();
        edit.ButtonSendSmsClick();
    };
    again.ToolButtonOpenClick();
    // With an empty code the comparison below could match a message that ends without one.
    ASSERT_EQ(reset.size(), 4);
    EXPECT_EQ(sms, QStringList{u"13900001111 您好！微商城账号 13900001111，验证码 "_s + reset});
    // The new code has to fit the stored hash, so the save after the reset replaced the old hash.
    EXPECT_TRUE(kvo::server::VerifyPassword(
        reset,
        ServerValue(u"SELECT PasswordHash FROM B2BAccount WHERE PartnerId = ?"_s, {partnerId}).toString()));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

// The first customer takes a number, the second tries bad ones and that same number in the open
// dialog, and a third tries the taken number on the server directly.
TEST_F(TOnlineShopTest, TheCustomersMobileIsValidatedAndUniqueOnBothSides) {
    TClientDataSet* c = Global->DmCustom()->CdsAddressBook();
    c->First();
    TFrameB2BAccountBrowse page(nullptr);
    page.Open();
    TDmB2BAccount* dm = page.DmB2BAccount();
    TClientDataSet* cds = dm->CdsB2BAccount();
    // Noted before the list moves on, because the message about a duplicate names the customer who
    // already has the number.
    const QString firstName = c->FieldByName(u"AddressBookName"_s)->AsString();
    std::function<void()> inDialog = [&] { cds->FieldByName(u"B2BMobile"_s)->setAsString(u"13900001111"_s); };
    Dialogs = [&](QDialog& d) {
        inDialog();
        static_cast<TFormEditBase&>(d).ToolButtonSaveClick();
        return int(QDialog::Accepted);
    };
    page.PartnerSelected(c);
    // The number has to be taken by someone else, so the next customer is chosen.
    c->Next();
    // One fault a case: 11 digits that start with 2, a letter in the last place, 10 digits only,
    // and last a well-formed number that is already in use.
    struct Case {
        QString Mobile, Message;
    } cases[] = {
        {u"23900001111"_s, u"手机号码不正确: 23900001111"_s},
        {u"1390000111a"_s, u"手机号码不正确: 1390000111a"_s},
        {u"1390000111"_s, u"手机号码不正确: 1390000111"_s},
        {u"13900001111"_s, u"手机号码不能重复，已存在相同的记录: "_s + firstName},
    };
    // Runs inside the second customer's dialog. All refusals happen on the one inserted row; the
    // Dialogs handler then saves it with the valid number set at the end.
    inDialog = [&] {
        for (const Case& k : cases) {
            cds->FieldByName(u"B2BMobile"_s)->setAsString(k.Mobile);
            EXPECT_EQ(ErrorOf([&] { cds->Post(); }), k.Message);
            // If the refused row were dropped, the next case would have no row to write into.
            EXPECT_EQ(cds->State(), dsInsert); // the user's row stays
        }
        // A mobile of its own passes.
        cds->FieldByName(u"B2BMobile"_s)->setAsString(u"13900003333"_s);
    };
    page.PartnerSelected(c);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    // One account for each of the two customers; the refused attempts left none.
    EXPECT_EQ(ServerValue(u"SELECT COUNT(*) FROM B2BAccount"_s).toInt(), 2);
    // The server refuses the same without the client's rules.
    c->Next();
    // A plain data set with the server's fields but none of the data module's checks. The third
    // customer has no account yet, so the mobile is the one thing that collides.
    TClientDataSet raw;
    raw.setData(
        UnpackVariant(Global->RIOErpWeb()->GetB2BAccount(Global->LoginId(), QString())).toByteArray());
    raw.Append();
    raw.FieldByName(u"PartnerId"_s)->setAsString(c->FieldByName(u"AddressBookId"_s)->AsString());
    raw.FieldByName(u"B2BMobile"_s)->setAsString(u"13900001111"_s);
    // Four characters, so that the minimum length of the code is not what the server objects to.
    raw.FieldByName(u"B2BPassword"_s)->setAsString(u"5678"_s);
    raw.Post();
    // The server has to answer the very text the client shows, with the name of the first
    // customer.
    EXPECT_EQ(
        ErrorOf([&] { Global->RIOErpWeb()->SetB2BAccount(Global->LoginId(), PackVariant(raw.Delta())); }),
        u"手机号码不能重复，已存在相同的记录: "_s + firstName);
}

TEST_F(TOnlineShopTest, ABulletinIsDatedByItsLastEdit) {
    TFrameB2BBulletinBrowse page(nullptr);
    page.Open();
    auto* dm = static_cast<TDmB2BBulletin*>(page.DmBulletin());
    TClientDataSet* cds = dm->CdsB2BBulletin();
    // The text of blanks is refused at Post and the row stays open, so the next lines correct that
    // same row.
    cds->Append();
    cds->FieldByName(u"Note"_s)->setAsString(u"   "_s);
    EXPECT_EQ(ErrorOf([&] { cds->Post(); }), u"公告内容 不能空白"_s);
    cds->FieldByName(u"Note"_s)->setAsString(u"新品上市"_s);
    // The row is still in insert state here; the call saves it without a Post before it.
    dm->SetB2BBulletin(false);
    const QString id = cds->FieldByName(u"Id"_s)->AsString();
    // The bulletin was made today, so a date renewed by the edit could not be told from the first
    // one. Moving it back to 2020 on the server makes the difference visible.
    ServerExec(u"UPDATE B2BBulletin SET FillDate = '2020-01-02 00:00:00.000'"_s);
    dm->Open();
    ASSERT_TRUE(cds->Locate(u"Id"_s, id));
    // Loading alone must not renew the date. This also shows that the data set holds the old date
    // before the edit.
    EXPECT_EQ(cds->FieldByName(u"FillDate"_s)->AsVariant().toDateTime().date(), QDate(2020, 1, 2));
    cds->Edit();
    cds->FieldByName(u"Note"_s)->setAsString(u"新品上市，欢迎选购"_s);
    dm->SetB2BBulletin(false);
    dm->Open();
    ASSERT_TRUE(cds->Locate(u"Id"_s, id));
    EXPECT_EQ(cds->FieldByName(u"FillDate"_s)->AsVariant().toDateTime().date(), QDate::currentDate());
}

TEST_F(TOnlineShopTest, ALocationKeepsEveryDecimalAndNeedsAPicture) {
    TClientDataSet* nodes = Global->DmNode()->CdsAddressBook();
    nodes->First();
    const QString nodeId = nodes->FieldByName(u"AddressBookId"_s)->AsString();
    TDmO2ONode dm(nullptr);
    // Loads this shop's location alone; it has to have none yet, since the test adds it.
    dm.Open(nodeId);
    TClientDataSet* cds = dm.CdsO2ONode();
    ASSERT_TRUE(cds->IsEmpty());
    cds->Append();
    cds->FieldByName(u"NodeId"_s)->setAsString(nodeId);
    // Seven decimals tell a full floating-point value from a rounded one: kept to four places the
    // pair would come back as 120.1235 and -30.7654. The negative value shows that the sign
    // survives as well.
    cds->FieldByName(u"Longitude"_s)->setAsVariant(120.1234567);
    cds->FieldByName(u"Altitudes"_s)->setAsVariant(-30.7654321);
    // The coordinates are already set, so the picture is all that is missing. The row stays open
    // after the refusal and is completed below.
    EXPECT_EQ(ErrorOf([&] { cds->Post(); }), u"门店图片不能空白"_s);
    QFile f(JpegFile(100, 80));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    cds->FieldByName(u"NodePic"_s)->setAsBytes(f.readAll());
    dm.SetO2ONode(false);
    // A separate page with a data set of its own, so the values compared have made the way to the
    // server and back.
    TFrameO2ONodeBrowse page(nullptr);
    page.Open();
    ASSERT_TRUE(page.CdsResult()->Locate(u"NodeId"_s, nodeId));
    EXPECT_DOUBLE_EQ(page.CdsResult()->FieldByName(u"Longitude"_s)->AsVariant().toDouble(), 120.1234567);
    EXPECT_DOUBLE_EQ(page.CdsResult()->FieldByName(u"Altitudes"_s)->AsVariant().toDouble(), -30.7654321);
    // The name was never set on the saved row; the page has to supply it from the shop's address
    // book entry.
    EXPECT_EQ(page.CdsResult()->FieldByName(u"NodeName"_s)->AsString(),
              nodes->FieldByName(u"AddressBookName"_s)->AsString());
}

TEST_F(TOnlineShopTest, EveryEntryOfTheShopsHomeOpensItsPage) {
    // A wholesale customer signed in to the shop lists on 在线下游批发商.
    TClientDataSet* c = Global->DmCustom()->CdsAddressBook();
    c->First();
    // Written straight into the table, because no customer signs in to the shop in this test. The
    // online page at the end has to list exactly this row.
    ServerExec(
        u"INSERT INTO B2BOnline (CompanyCode, PartnerId, Device, LoginTime) VALUES (?, ?, 'ANDROID', ?)"_s,
        {dc::CompanyCode, c->FieldByName(u"AddressBookId"_s)->AsString(), QDateTime::currentDateTime()});
    QStringList shown;
    Dialogs = [&](QDialog& d) {
        shown << d.objectName();
        return 0;
    };
    TFrameShopManager home(nullptr);
    // Whether a page is registered for this entry decides what the table below expects: a page
    // when it is, the placeholder when it is not.
    const bool orderReport = TPageEntries::Find(u"进销存"_s, u"订单报表"_s) != nullptr;
    struct Case {
        QString Entry;
        const char* Opens; // a page's class, or a dialog's name
        bool Dialog;
    } cases[] = {
        {u"零售商城"_s, "FormSetO2OShop", true},
        {u"零售门店"_s, "TFrameO2ONodeBrowse", false},
        {u"零售商城客服"_s, "FormSetO2OAssistant", true},
        {u"零售公告"_s, "TFrameO2OBulletinBrowse", false},
        {u"批发商城"_s, "FormSetB2BShop", true},
        {u"批发商城账号"_s, "TFrameB2BAccountBrowse", false},
        {u"批发公告"_s, "TFrameB2BBulletinBrowse", false},
        {u"订单查询"_s, "TFrameBillCenter", false},
        {u"订单报表"_s, orderReport ? "QWidget" : "TFramePlaceholder", false},
        {u"在线下游批发商"_s, "TFrameB2BOnlineUser", false},
    };
    // One home page opens all entries in turn, so the list of dialogs is cleared each time and an
    // entry cannot pass on the dialog of the one before.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Entry.toStdString());
        shown.clear();
        home.Open(k.Entry);
        if (k.Dialog) {
            EXPECT_EQ(shown, QStringList{QString::fromLatin1(k.Opens)});
        } else {
            ASSERT_NE(home.CurrentPage(), nullptr);
            // inherits compares with the class name and its bases, so a page derived from the
            // expected class passes too.
            EXPECT_TRUE(home.CurrentPage()->inherits(k.Opens))
                << home.CurrentPage()->metaObject()->className();
        }
        // Holds after a dialog as well as after a page; with the tree left disabled the user could
        // choose no further entry.
        EXPECT_TRUE(home.TreeViewModuleName()->isEnabled());
    }
    EXPECT_EQ(home.FrameB2BOnlineUser()->CdsResult()->RecordCount(), 1);
    // The device is stored as ANDROID and listed as 手机.
    EXPECT_EQ(home.FrameB2BOnlineUser()->CdsResult()->FieldByName(u"Device"_s)->AsString(), u"手机"_s);
    // A group or an unknown text opens nothing.
    QWidget* before = home.CurrentPage();
    // The first text is a group of the tree, the second is in no tree at all. Both have to leave
    // the current page as it is, without an error.
    home.Open(u"零售业务"_s);
    home.Open(u"没有这个"_s);
    EXPECT_EQ(home.CurrentPage(), before);
    // The accounts page is kept, a bulletin page made anew.
    auto* accounts = home.FrameB2BAccountBrowse();
    // A QPointer turns null when its object is destroyed. Comparing plain addresses would not do,
    // since the new page could be placed where the old one was.
    QPointer<TFrameB2BBulletinBrowse> bulletins = home.FrameB2BBulletinBrowse();
    home.Open(u"批发商城账号"_s);
    EXPECT_EQ(home.FrameB2BAccountBrowse(), accounts);
    home.Open(u"批发公告"_s);
    // Checked directly after Open: the old page has to be gone by the time the call returns.
    EXPECT_TRUE(bulletins.isNull());
    EXPECT_NE(home.FrameB2BBulletinBrowse(), nullptr);
}

TEST_F(TOnlineShopTest, TheCustomerServiceEntryAsksItsOwnRight) {
    SignInAs(dc::ShopAssistant, ShopPassword);
    // 查看 and 编辑 on the retail shop itself. Even the right to edit it must not open the customer
    // service entry.
    Grant(dc::ShopAssistant, u"零售商城"_s, "1100000");
    QStringList shown;
    Dialogs = [&](QDialog& d) {
        shown << d.objectName();
        return 0;
    };
    TFrameShopManager home(nullptr);
    EXPECT_NE(ErrorOf([&] { home.Open(u"零售商城客服"_s); }), u"<no error>"_s);
    // The refusal has to come before the dialog, not when it is saved.
    EXPECT_TRUE(shown.isEmpty());
    home.Open(u"零售商城"_s);
    EXPECT_EQ(shown, QStringList{u"FormSetO2OShop"_s});
    // 查看 alone: enough to open the dialog, not enough for the save tried at the end. The new
    // sign-in and the new home page keep rights read earlier from deciding the outcome.
    Grant(dc::ShopAssistant, u"零售商城客服"_s, "1000000");
    SignInAs(dc::ShopAssistant, ShopPassword);
    TFrameShopManager again(nullptr);
    again.Open(u"零售商城客服"_s);
    // The list was not cleared and still holds the shop dialog from above, so its last entry is
    // compared.
    EXPECT_EQ(shown.last(), u"FormSetO2OAssistant"_s);
    // Saving it asks 编辑 on 零售商城客服 on the server too.
    EXPECT_NE(ErrorOf([&] { Global->RIOErpWeb()->SetO2OAssistant(Global->LoginId(), dc::ShopAssistant); }),
              u"<no error>"_s);
}

// The comparison against a company with two months of sales behind it.
class TIndustryTest : public TOnlineShopTest {
protected:
    // 62 days reach the first of last month from any day: on 31 August, 1 July is 61 days back.
    kvo::server::ServerOptions Options() const override {
        kvo::server::ServerOptions o = TOnlineShopTest::Options();
        o.demoHistoryDays = 62; // the whole of last month
        return o;
    }
    // The company's coded retail sales of a month by brand (units), from its bills.
    QMap<QString, qint64> SoldByBrand(int Y, int M) {
        // The month runs from its first day up to, but not including, the first of the next, so a
        // bill late on the last day counts, and addMonths carries December over into January.
        const QDate first(Y, M, 1);
        QMap<QString, qint64> out;
        kvo::server::Statement st(
            (*Server)->db(), u"SELECT p.ProductBrand, SUM(d.Quantity) FROM Retail r "
                             "JOIN RetailDtl d ON d.CompanyCode = r.CompanyCode AND d.SerialNo = r.SerialNo "
                             "JOIN Product p ON p.CompanyCode = d.CompanyCode AND p.ProductId = d.ProductId "
                             "WHERE r.CompanyCode = ? AND r.BillType = '零售出库单' AND r.State <> '未审核' "
                             "AND r.BillDate >= ? AND r.BillDate < ? AND p.HasUniqueCode = '有唯一码' "
                             "GROUP BY p.ProductBrand"_s);
        st.bindAll(
            {dc::CompanyCode, QDateTime(first, QTime(0, 0)), QDateTime(first.addMonths(1), QTime(0, 0))});
        // Brands are keyed in capitals, as the tests also compare the page's brands in capitals.
        while (st.next())
            out.insert(st.text(0).toUpper(), st.integer(1));
        return out;
    }
};

TEST_F(TIndustryTest, IndustryFiguresNeedASessionAndOwnAreTheCallersCompanysSales) {
    // Month 6 is the one shown in the columns A6 and B6; the caption check further down ties its
    // year and month to the page.
    const auto [y, m] = TFrameCloudPage::MonthOf(*Global, 6);
    EXPECT_NE(ErrorOf([&] {
                  Global->RIOSystemWeb()->GetCloudPriceRangeSum(u"{00000000-0000-0000-0000-000000000000}"_s,
                                                                y, m, true);
              }),
              u"<no error>"_s);
    // Adds up the units over all price bands, so the total can be compared with the bills, which
    // are not split by band.
    auto answered = [&](bool Own) {
        TClientDataSet rows;
        rows.setData(
            UnpackVariant(Global->RIOSystemWeb()->GetCloudPriceRangeSum(Global->LoginId(), y, m, Own))
                .toByteArray());
        qint64 sum = 0;
        for (rows.First(); !rows.Eof(); rows.Next())
            sum += rows.FieldByName(u"RetailQuantity"_s)->AsVariant().toLongLong();
        return sum;
    };
    const QMap<QString, qint64> sold = SoldByBrand(y, m);
    qint64 own = 0;
    // Counted from the bills and not from the figures the server prepares, so the two sides of the
    // comparison are found in different ways.
    for (const qint64 n : sold)
        own += n;
    const qint64 others =
        ServerValue(
            u"SELECT SUM(RetailQuantity) FROM CloudRetail WHERE CompanyCode <> ? AND Y = ? AND M = ?"_s,
            {dc::CompanyCode, y, m})
            .toLongLong();
    // With no sales at all the comparison of the own figures would hold as 0 = 0 and show nothing.
    ASSERT_GT(own, 0);
    EXPECT_EQ(answered(true), own);
    EXPECT_EQ(answered(false), others);

    // The page: shares of a month add up to about 100 %; a brand has an own figure exactly when the
    // company sold it that month, an industry figure when the other companies did.
    TFrameCloudManager page(nullptr);
    page.Open();
    TClientDataSet* bands = page.FrameCloudPriceRange()->CdsResult();
    // A6 holds the industry's share of each price band, B6 the company's own.
    double share = 0, ownShare = 0;
    for (bands->First(); !bands->Eof(); bands->Next()) {
        share += bands->FieldByName(u"A6"_s)->AsVariant().toDouble();
        ownShare += bands->FieldByName(u"B6"_s)->AsVariant().toDouble();
    }
    // Rounding to a tenth can move each share by up to 0.05: three equal bands of 33.3 add up to
    // 99.9, not 100.
    EXPECT_NEAR(share, 100.0, 0.5);
    EXPECT_NEAR(ownShare, 100.0, 0.5);
    EXPECT_EQ(bands->FieldByName(u"A6"_s)->DisplayLabel(),
              QString::number(y) + u"年|"_s + QString::number(m) + u"月|行业"_s);
    // The second tab is selected before its frame is asked for.
    page.PageControl()->setCurrentIndex(1);
    TClientDataSet* brands = page.FrameCloudProfitRate()->CdsResult();
    QStringList ownBrands, industryBrands;
    for (brands->First(); !brands->Eof(); brands->Next()) {
        const QString brand = brands->FieldByName(u"ProductBrand"_s)->AsString().toUpper();
        // A null field means no figure; a margin of zero would still count as one.
        if (!brands->FieldByName(u"B6"_s)->IsNull()) ownBrands << brand;
        if (!brands->FieldByName(u"A6"_s)->IsNull()) industryBrands << brand;
    }
    ownBrands.sort();
    // QMap gives its keys in ascending order, so the list only has to be sorted the same way.
    EXPECT_EQ(ownBrands, sold.keys());
    industryBrands.sort();
    QStringList stored;
    {
        kvo::server::Statement st(
            (*Server)->db(), u"SELECT DISTINCT upper(ProductBrand) FROM CloudRetail WHERE CompanyCode <> ? "
                             "AND Y = ? AND M = ? ORDER BY 1"_s);
        st.bindAll({dc::CompanyCode, y, m});
        while (st.next())
            stored << st.text(0);
    }
    // Sorted once more here, so that both lists follow the order of QString and not that of the
    // database.
    stored.sort();
    EXPECT_EQ(industryBrands, stored);

    // Without 成本价 the own margins stay empty, and the server answers none either.
    Grant(dc::ShopAssistant, u"销售报表"_s, "1000000");
    SignInAs(dc::ShopAssistant, ShopPassword);
    TFrameCloudManager limited(nullptr);
    limited.PageControl()->setCurrentIndex(1);
    ASSERT_NE(limited.FrameCloudProfitRate(), nullptr);
    TClientDataSet* mine = limited.FrameCloudProfitRate()->CdsResult();
    for (mine->First(); !mine->Eof(); mine->Next())
        EXPECT_TRUE(mine->FieldByName(u"B6"_s)->IsNull());
    // The page could merely hide the figure, so the server is asked directly. It still has to
    // answer rows, but with the profit left null.
    TClientDataSet raw;
    raw.setData(UnpackVariant(Global->RIOSystemWeb()->GetCloudProfitRateSum(Global->LoginId(), y, m, true))
                    .toByteArray());
    ASSERT_FALSE(raw.IsEmpty());
    EXPECT_TRUE(raw.FieldByName(u"RetailProfit"_s)->IsNull());
}

// The own margins are figures of the cost price. To a user who may view it they are the company's
// coded retail sales of each month over what the goods cost, brand by brand; to one who may not
// (a shop clerk with the sales report) every own month is "*" and the chart draws no own line,
// never a line of zeros.
TEST_F(TIndustryTest, OwnMarginsAreTheSalesOverTheirCostOrStarsWithoutTheCostRight) {
    // The clerk gets the report but not the cost price, so what he misses on the page comes from
    // that right and not from a closed page.
    Grant(dc::ShopAssistant, u"销售报表"_s, "1000000");
    // The goods sold were valued above their cost (a markup on the way to the shop): the margin
    // is over the cost all the same, never over the assessment price.
    (*Server)->db().exec(
        u"UPDATE StockIn SET InPrice = InPrice + 1000000 WHERE CompanyCode = ? AND Id IN "
        "(SELECT InId FROM StockOut WHERE OutBillType = '零售出库单' AND UniqueCode <> '')"_s,
        {dc::CompanyCode});
    // Each brand's sales and margin over cost of a month, in whole yuan, from the stock ledger.
    const auto margins = [this](int Y, int M) {
        // Works out the expected margins brand by brand from the stock ledger, independently of
        // the page, for a month that ends before the first of the next.
        const QDate first(Y, M, 1);
        QMap<QString, std::pair<qint64, qint64>> sums; // total, profit (ten-thousandths)
        kvo::server::Statement st(
            (*Server)->db(),
            u"SELECT p.ProductBrand, o.OutQuantity, o.OutPrice, i.FirstInPrice FROM StockOut o "
            "JOIN StockIn i ON i.Id = o.InId "
            "JOIN Product p ON p.CompanyCode = o.CompanyCode AND p.ProductId = o.ProductId "
            "WHERE o.CompanyCode = ? AND o.OutBillType = '零售出库单' AND o.UniqueCode <> '' "
            "AND o.OutBillDate >= ? AND o.OutBillDate < ?"_s);
        st.bindAll(
            {dc::CompanyCode, QDateTime(first, QTime(0, 0)), QDateTime(first.addMonths(1), QTime(0, 0))});
        while (st.next()) {
            // A brand met for the first time starts at zero for both sums. Amounts stay whole
            // numbers while they are added, so no rounding error builds up.
            auto& [total, profit] = sums[st.text(0).toUpper()];
            total += st.integer(1) * st.integer(2);
            // Profit is taken against FirstInPrice and not InPrice, which was raised above by
            // 1000000 ten-thousandths, that is 100 yuan. Using InPrice would lower every margin
            // here.
            profit += st.integer(1) * (st.integer(2) - st.integer(3));
        }
        QMap<QString, double> out;
        for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
            // Both sums are rounded to whole yuan before the division. Sold for 1200 and bought
            // for 1000, the profit is 200, and 200 / 1200 × 100 = 16.67 gives 16.7: the share is
            // of the sales, not of the cost.
            const qint64 total = std::llround(double(it->first) / 10000);
            const qint64 profit = std::llround(double(it->second) / 10000);
            // No sales would mean a division by zero. A profit of zero also leaves the brand out,
            // and the page is then expected to show an empty cell.
            if (total != 0 && profit != 0)
                out.insert(it.key(), TFrameCloudPage::Round1(double(profit) / double(total) * 100));
        }
        return out;
    };
    // Both users look at the same data. The administrator's pass shows that there are margins to
    // see, which gives the stars in the second pass their meaning.
    const struct {
        const char* who;
        QString user, password;
        bool shown;
    } cases[] = {
        {"the administrator", dc::Admin, AdminPassword, true},
        {"李明 without 成本价", dc::ShopAssistant, ShopPassword, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        SignInAs(c.user, c.password);
        // The page lives within the pass, so it is gone before the next SignInAs resets Global.
        TFrameCloudManager page(nullptr);
        page.Open();
        page.PageControl()->setCurrentIndex(1);
        TFrameCloudProfitRate* tab = page.FrameCloudProfitRate();
        ASSERT_NE(tab, nullptr);
        TClientDataSet* rows = tab->CdsResult();
        ASSERT_FALSE(rows->IsEmpty());
        // Counts the cells compared with a real figure. If all of them were empty, the loop alone
        // would still pass.
        int ownCells = 0;
        for (int index = 1; index <= 6; ++index) {
            const auto [y, m] = TFrameCloudPage::MonthOf(*Global, index);
            const QMap<QString, double> own = margins(y, m);
            const QString field = u"B"_s + QString::number(index);
            for (rows->First(); !rows->Eof(); rows->Next()) {
                const QString brand = rows->FieldByName(u"ProductBrand"_s)->AsString().toUpper();
                TField* f = rows->FieldByName(field);
                SCOPED_TRACE((brand + u' ' + field).toStdString());
                if (!c.shown) {
                    // The star has to stand in months without sales too; an empty cell there would
                    // tell the clerk when the company sold the brand.
                    EXPECT_EQ(f->DisplayText(), u"*"_s);
                } else if (own.contains(brand)) {
                    ++ownCells;
                    EXPECT_DOUBLE_EQ(f->AsFloat(), own.value(brand));
                } else {
                    // A brand not sold in the month has no margin, which has to stay empty and not
                    // turn into 0.
                    EXPECT_TRUE(f->IsNull());
                }
            }
        }
        if (c.shown) {
            EXPECT_GT(ownCells, 0) << "the company sold coded goods in the months shown";
        }
        QStringList lines;
        // Names and order both count. For the clerk the own series has to be missing altogether,
        // since a line without values would still put its name on the chart.
        for (QAbstractSeries* s : tab->Chart()->series())
            lines << s->name();
        EXPECT_EQ(lines, c.shown ? (QStringList{u"行业"_s, u"我"_s}) : QStringList{u"行业"_s});
    }
}

// 0.25 is the case that tells the rule apart: 2.5 tenths go to the even 2, where rounding halves
// up would give 0.3. At 0.35 the even neighbour of 3.5 is 4, so both rules agree on 0.4.
TEST(CloudFigures, RoundedToOneDecimalHalfToEven) {
    EXPECT_DOUBLE_EQ(TFrameCloudPage::Round1(250.0 / 1000.0 * 100.0), 25.0);
    EXPECT_DOUBLE_EQ(TFrameCloudPage::Round1(10.0 / 3.0), 3.3);
    EXPECT_DOUBLE_EQ(TFrameCloudPage::Round1(0.25), 0.2);
    EXPECT_DOUBLE_EQ(TFrameCloudPage::Round1(0.35), 0.4);
}
