// The conversation list and view of employee messages against the stand-in server: unread-first
// order, date lines and item order, the send area, attachments saved under safe names, delete
// and clear, the broadcast dialog, member chats' rules.

#include "tests/erp/masterdata/MasterDataFixture.h"

#include "core/Global.h"
#include "core/KvoCrmWeb.h"
#include "crm/FormBroadcastMessage.h"
#include "crm/FormViewO2OMessage.h"
#include "crm/FormViewOAMessage.h"
#include "crm/FrameO2OMessages.h"
#include "crm/FrameOAMessages.h"
#include "crm/MessageLinks.h"
#include "erp/workspace/DmBill.h"
#include "platform/data/ClientDataSet.h"
#include "server/MessageMethods.h"
#include "tests/support/Widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

// The tests put messages on the server, either as rows written by Stored or through service calls,
// then open the list, view or dialog without a main window and call its handlers directly. Results
// are read from three places: the drawn items, the form's dataset, and a fresh read from the
// server that shows whether a change really got there. Global is the administrator's login and Li
// a second one for the shop assistant, so both ends of a conversation can be examined. Item
// positions matter in several tests: a date line opens each day, and each message adds a header, a
// text and, where present, a link and a file.
const QString Member = u"{5A1B2C3D-0000-4000-8000-00000000A001}"_s;

} // namespace

class Messages : public TMasterDataTest {
protected:
    void SetUp() override {
        TMasterDataTest::SetUp();
        // Signing in needs the server that the base SetUp provides, so it follows that call;
        // TearDown drops Li before the base class takes things down.
        Li = SignIn(dc::ShopAssistant, ShopPassword);
        SavedShell = TFormViewMessageBase::ShellOpen();
        // Records the path instead of opening it on the desktop. The function captures this
        // fixture, so TearDown has to put the saved one back before the fixture is gone.
        TFormViewMessageBase::ShellOpen() = [this](const QString& p) { Shelled << p; };
    }
    void TearDown() override {
        TFormViewMessageBase::ShellOpen() = SavedShell;
        Li.reset();
        TMasterDataTest::TearDown();
    }
    // A message kept for the administrator at a chosen time.
    void Stored(const QString& from, const QString& text, const QDateTime& at, bool read = false,
                const QString& app = {}, const QString& module = {}, const QString& position = {},
                const QString& file = {}) {
        (*Server)->db().exec(
            u"INSERT INTO Message (CompanyCode, OwnerName, TalkToName, Direction, Msg, AppName, "
            "ModuleName, PositionId, FileName, Readed, AppendTime) "
            "VALUES (?, ?, ?, '接收', ?, ?, ?, ?, ?, ?, ?)"_s,
            {dc::CompanyCode, dc::Admin, from, text, app, module, position, file, read, at});
    }
    // Reduces a view to its item kinds in display order, so a whole layout can be compared as one
    // list.
    static QStringList Kinds(TFormViewMessageBase& v) {
        QStringList out;
        for (QWidget* w : v.Items())
            out << w->property("ItemKind").toString();
        return out;
    }
    std::unique_ptr<TDmGlobal> Li;
    QStringList Shelled;
    std::function<void(const QString&)> SavedShell;
};

TEST_F(Messages, ListShowsUnreadConversationsFirstByFallingCount) {
    const QDateTime now = QDateTime::currentDateTime();
    // All five messages carry the same time, so the order cannot come from their age. The counts
    // are 0 unread of 1, 2 of 2, and 1 of 2, and the rows are stored in an order that differs from
    // the expected one.
    Stored(dc::ShopAssistant, u"a"_s, now, true);
    Stored(dc::SegAssistant, u"b"_s, now);
    Stored(dc::SegAssistant, u"c"_s, now);
    Stored(dc::Assistant, u"d"_s, now);
    Stored(dc::Assistant, u"e"_s, now, true);
    TFrameOAMessages list(nullptr);
    list.Open();
    QStringList order;
    QList<int> counts;
    for (list.CdsResult()->First(); !list.CdsResult()->Eof(); list.CdsResult()->Next()) {
        order << list.CdsResult()->FieldByName(u"TalkToName"_s)->AsString();
        counts << list.CdsResult()->FieldByName(u"UnReadCount"_s)->AsInteger();
    }
    EXPECT_EQ(order, (QStringList{dc::SegAssistant, dc::Assistant, dc::ShopAssistant}));
    EXPECT_EQ(counts, (QList<int>{2, 1, 0}));
}

TEST_F(Messages, ViewDrawsDateLinesItemsInOrderAndHidesTheSendAreaForNotices) {
    const QDateTime day1(QDate(2026, 12, 1), QTime(9, 0)), day2(QDate(2026, 12, 2), QTime(8, 0));
    Stored(u"系统通知"_s, u"一"_s, day1);
    Stored(u"系统通知"_s, u"二"_s, day1.addSecs(60));
    // The only message with a module, a position and a file name, so it alone gets a link and a
    // file item.
    Stored(u"系统通知"_s, u"三"_s, day2, false, u"进销存"_s, u"采购入库单"_s, u"CGRK0001"_s, u"单.pdf"_s);
    Stored(u"系统通知"_s, u"四"_s, day2.addDays(1));
    TFormViewOAMessage view(nullptr);
    view.Open(u"系统通知"_s);
    // Traced by index: the first day takes 0 to 4 (date, then header and text twice), the second
    // day 5 to 9 (date, header, text, link, file), the third 10 to 12. That puts the link at 8,
    // which is clicked further down.
    EXPECT_EQ(Kinds(view),
              (QStringList{u"date"_s, u"header"_s, u"text"_s, u"header"_s, u"text"_s, u"date"_s, u"header"_s,
                           u"text"_s, u"link"_s, u"file"_s, u"date"_s, u"header"_s, u"text"_s}));
    EXPECT_EQ(static_cast<QLabel*>(view.Items()[0])->text(), u"2026年12月1日 星期二"_s);
    // The item keeps the unread mark it was drawn with, although opening the view has already
    // marked the message as read on the server.
    EXPECT_TRUE(view.Items()[2]->property("Unread").toBool());
    // The view is never shown, so isVisible would be false for every child. isHidden tells whether
    // the panel itself was hidden.
    EXPECT_TRUE(Child<QWidget>(&view, u"PanelSend"_s)->isHidden());
    EXPECT_TRUE(view.DataChanged());
    // Read now: a second opening shows nothing unread and changes nothing.
    TFormViewOAMessage again(nullptr);
    again.Open(u"系统通知"_s);
    EXPECT_FALSE(again.DataChanged());
    // A conversation with oneself has no send area either, while one with another employee does.
    TFormViewOAMessage self(nullptr);
    self.Open(dc::Admin);
    EXPECT_TRUE(Child<QWidget>(&self, u"PanelSend"_s)->isHidden());
    TFormViewOAMessage other(nullptr);
    other.Open(dc::ShopAssistant);
    EXPECT_FALSE(Child<QWidget>(&other, u"PanelSend"_s)->isHidden());
    // A link is opened only by its click, through the bill services.
    static QStringList opened;
    // The handler captures nothing and writes to a static list, so it stays valid even if the
    // registration outlives this test.
    TDmBill::RegisterBillDialog({u"采购入库单"_s},
                                [](QObject*, const QString& Type, const QString& No, const QString&) {
                                    opened << Type + u" "_s + No;
                                    return false;
                                });
    EXPECT_TRUE(opened.isEmpty());
    static_cast<QPushButton*>(view.Items()[8])->click();
    EXPECT_EQ(opened, QStringList{u"采购入库单 CGRK0001"_s});
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    // Three outcomes of a link: a module without a template and a record that cannot be found each
    // give their own message, while an unknown application name is passed over without an error.
    EXPECT_EQ(ErrorOf([] { TMessageLinks::Open(nullptr, u"自定义OA"_s, u"没有的模块"_s, u"1"_s); }),
              u"自定义OA的模板不存在: 没有的模块"_s);
    EXPECT_EQ(ErrorOf([] {
                  TMessageLinks::Open(nullptr, u"自定义OA"_s, u"客户回访"_s,
                                      u"{00000000-0000-0000-0000-000000000001}"_s);
              }),
              u"数据不存在, 数据可能已被删除或者你没有查看权限"_s);
    EXPECT_EQ(ErrorOf([] { TMessageLinks::Open(nullptr, u"其他"_s, u"模块"_s, u"1"_s); }), u"<no error>"_s);
}

// A message that wraps is drawn whole at any length: every line of it in the height it gets,
// a long run without blanks (a link) wrapped inside the box too; copied, it is the text written.
TEST_F(Messages, LongMessagesAreDrawnWholeAtAnyWidth) {
    const QDateTime at(QDate(2026, 12, 1), QTime(9, 0));
    // After the host there are 150 letters without a blank, so wrapping at blanks alone would
    // leave the label wider than the box.
    const QString link = u"https://example.invalid/"_s + QString(150, u'a');
    const QString words = QStringList(40, u"到货通知请尽快安排门店调拨 please check"_s).join(u' ');
    Stored(u"系统通知"_s, words, at);
    Stored(u"系统通知"_s, link, at.addSecs(1));
    Stored(u"系统通知"_s, u"短"_s, at.addSecs(2));
    TFormViewOAMessage view(nullptr);
    view.Open(u"系统通知"_s);
    // The width first shrinks and then grows, so the labels have to be laid out again in both
    // directions.
    for (const int width : {560, 380, 900}) {
        SCOPED_TRACE(width);
        view.resize(width, 620);
        view.show();
        // Layout work is done through events. Without this, the sizes read below could still
        // belong to the previous width.
        QApplication::processEvents();
        QWidget* viewport = Child<QScrollArea>(&view, u"ScrollBox1"_s)->viewport();
        int texts = 0;
        for (QWidget* w : view.Items()) {
            auto* label = qobject_cast<QLabel*>(w);
            if (!label || w->property("ItemKind").toString() != u"text") continue;
            ++texts;
            // heightForWidth is asked with the width the label really has, so the check holds for
            // whatever font and width are in use.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << label->text().left(20).toStdString();
            EXPECT_LE(label->width(), viewport->width());
        }
        // Guards the loop above: had it found no text items, its checks would have passed without
        // testing anything.
        EXPECT_EQ(texts, 3);
    }
    // Index 4 is the second message's text, after the date, a header, the first text and another
    // header. Whatever is done to wrap the link on screen must not reach the clipboard.
    auto* linkItem = qobject_cast<QLabel*>(view.Items()[4]);
    ASSERT_NE(linkItem, nullptr);
    view.CopyItem(linkItem);
    EXPECT_EQ(QApplication::clipboard()->text(), link);
}

TEST_F(Messages, AttachmentRoundTripSavesUnderASafeNameInTheChosenFolder) {
    const QString dir = makeTempDir();
    const QString source = QDir(dir).filePath(u"报表 12.xlsx"_s);
    // 5000 bytes running from 0 to 252 over and over, so zero bytes and non-text values are
    // included. The period of 253 does not line up with blocks of 1024 or 4096 bytes, so a lost or
    // swapped block would show.
    QByteArray bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += char(i % 253);
    {
        // The block closes the file, so its contents are written out before it is sent.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The administrator sends it from his view; a missing file is refused and the text kept.
    TFormViewOAMessage send(nullptr);
    send.Open(dc::ShopAssistant);
    Child<QPlainTextEdit>(&send, u"MemoMsg"_s)->setPlainText(u"报表"_s);
    Child<QLineEdit>(&send, "EditFile")->setText(QDir(dir).filePath(u"没有.txt"_s));
    // The refusal must come before anything is sent: the checks below find one message, not two.
    EXPECT_EQ(ErrorOf([&] { send.ButtonSendClick(); }),
              u"文件不存在: "_s + QDir(dir).filePath(u"没有.txt"_s));
    EXPECT_EQ(Child<QPlainTextEdit>(&send, u"MemoMsg"_s)->toPlainText(), u"报表"_s);
    Child<QLineEdit>(&send, "EditFile")->setText(source);
    send.ButtonSendClick();
    EXPECT_TRUE(Child<QPlainTextEdit>(&send, u"MemoMsg"_s)->toPlainText().isEmpty());
    EXPECT_TRUE(Child<QLineEdit>(&send, "EditFile")->text().isEmpty());
    // mid(1) skips the date line, which leaves exactly one message with its attachment.
    EXPECT_EQ(Kinds(send).mid(1), (QStringList{u"header"_s, u"text"_s, u"file"_s}));

    // The receiver saves it; whatever name the dialog answers, the file lands in that folder
    // under a safe name.
    TClientDataSet rows;
    rows.setData(
        UnpackVariant(Li->RIOCrmWeb()->GetMessage(Li->LoginId(), QString(), QString())).toByteArray());
    ASSERT_EQ(rows.RecordCount(), 1);
    EXPECT_EQ(rows.FieldByName(u"FileName"_s)->AsString(), u"报表 12.xlsx"_s);
    const QString out = makeTempDir();
    // The request proposes the attachment's name, and the answer is deliberately a bad one. From
    // "..|*?报表:12.xlsx" the leading dots and the characters | * ? : are dropped, which leaves
    // "报表12.xlsx" in the chosen folder.
    Files = [&](const TFileRequest& r) {
        EXPECT_TRUE(r.Folder.endsWith(u"报表 12.xlsx"_s)) << r.Folder.toStdString();
        return QDir(out).filePath(u"..|*?报表:12.xlsx"_s);
    };
    // Saved from the administrator's own copy (the view's login).
    TClientDataSet mine;
    mine.setData(UnpackVariant(Global->RIOCrmWeb()->GetMessage(Global->LoginId(), QString(), QString()))
                     .toByteArray());
    // Built by hand in place of clicking a file item. The direction is "发送" because the
    // administrator sent this message, and the Id comes from his own copy, not from the
    // receiver's.
    TMessageItem item;
    item.Direction = u"发送"_s;
    item.Id = mine.FieldByName(u"Id"_s)->AsInteger();
    item.FileName = mine.FieldByName(u"FileName"_s)->AsString();
    send.SaveAttachmentOf(item);
    QFile saved(QDir(out).filePath(u"报表12.xlsx"_s));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << QDir(out).entryList().join(u',').toStdString();
    EXPECT_EQ(saved.readAll(), bytes);
    // Exactly one file, so nothing was also written under the name the dialog gave.
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 1);
    // What gets opened after saving is the folder, not the file itself.
    EXPECT_EQ(Shelled, QStringList{QFileInfo(saved).absolutePath()});
}

TEST(MessageFileNames, SafeNames) {
    // The rules behind the pairs: only the part after the last slash or backslash counts, leading
    // dots and dashes go, and control characters and those reserved in file names are removed. If
    // nothing is left, as with "..." or an empty name, the result is "附件". A long name is cut to
    // 100 characters with its extension kept: 120 + 4 becomes 96 + 4.
    const std::vector<std::pair<QString, QString>> cases = {
        {u"报表.xlsx"_s, u"报表.xlsx"_s},
        {u"../../etc/passwd"_s, u"passwd"_s},
        {u"C:\\Users\\a\\b.txt"_s, u"b.txt"_s},
        {u"..."_s, u"附件"_s},
        {u".bashrc"_s, u"bashrc"_s},
        {u"-rf x.sh"_s, u"rf x.sh"_s},
        {u"a<b>c:d\"e|f?g*h.txt"_s, u"abcdefgh.txt"_s},
        {u"line\nbreak.txt"_s, u"linebreak.txt"_s},
        {QString(120, u'长') + u".pdf"_s, QString(96, u'长') + u".pdf"_s},
        {u""_s, u"附件"_s},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TFormViewMessageBase::SafeFileName(in), out) << in.toStdString();
}

TEST_F(Messages, DeleteStrikesTheMessageAndClearEmptiesTheConversation) {
    // Sent through the service, unlike Stored, so that the sender has copies too; the end of the
    // test counts them.
    Li->RIOCrmWeb()->NewMessage(Li->LoginId(), dc::Admin, u"甲"_s, {}, {}, {}, {}, QVariant());
    Li->RIOCrmWeb()->NewMessage(Li->LoginId(), dc::Admin, u"乙"_s, {}, {}, {}, {}, QVariant());
    {
        TFormViewOAMessage view(nullptr);
        view.Open(dc::ShopAssistant);
        QLabel* first = nullptr;
        // Stops at the first text item, which is the older message; the second stays as it is.
        for (QWidget* w : view.Items())
            if (w->property("ItemKind").toString() == u"text" && !first) first = static_cast<QLabel*>(w);
        ASSERT_NE(first, nullptr);
        view.DeleteItem(first);
        EXPECT_TRUE(first->font().strikeOut());
        // One date line plus a header and a text for each of two messages makes 5. Only the
        // dataset loses a row, so the positions of the other items do not shift.
        EXPECT_EQ(view.Items().size(), 5); // the label stays in place
        EXPECT_EQ(view.CdsMsg()->RecordCount(), 1);
    }
    // A new view loads from the server again, so one record here means the deletion was stored and
    // not just applied to the first view's dataset.
    TFormViewOAMessage view(nullptr);
    view.Open(dc::ShopAssistant);
    EXPECT_EQ(view.CdsMsg()->RecordCount(), 1);
    // The answers are used up in order: the first clear is declined and changes nothing, the
    // second goes through.
    Answers = {QMessageBox::No, QMessageBox::Yes};
    view.ToolButtonClearClick();
    EXPECT_EQ(view.CdsMsg()->RecordCount(), 1);
    view.ToolButtonClearClick();
    EXPECT_EQ(Questions.last(), u"确定要清空当前的消息吗?"_s);
    EXPECT_EQ(view.result(), int(QDialog::Rejected));
    EXPECT_TRUE(view.DataChanged());
    // Opened afresh for the same reason: the conversation has to be empty on the server.
    TFormViewOAMessage after(nullptr);
    after.Open(dc::ShopAssistant);
    EXPECT_EQ(after.CdsMsg()->RecordCount(), 0);
    // The sender's copies are his own.
    TClientDataSet his;
    his.setData(
        UnpackVariant(Li->RIOCrmWeb()->GetMessage(Li->LoginId(), QString(), QString())).toByteArray());
    EXPECT_EQ(his.RecordCount(), 2);
}

TEST_F(Messages, BroadcastSendsToEveryRecipientInOrder) {
    TFormBroadcastMessage dialog(nullptr);
    // Recipients are given as one string separated by commas, and their order is the order of
    // sending checked below.
    dialog.TalkToName = dc::ShopAssistant + u","_s + dc::SegAssistant;
    // The content check comes first; as no message has been entered yet, nothing is sent and the
    // dialog can be used again.
    EXPECT_EQ(ErrorOf([&] { dialog.ButtonSendClick(); }), u"消息内容不能空白"_s);
    Child<QPlainTextEdit>(&dialog, "MemoMsg")->setPlainText(u" 周会改到三点 "_s);
    dialog.ButtonSendClick();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    TClientDataSet sent;
    // Read from the sender's own copies: one row per recipient, each with the trimmed text.
    // Comparing the whole list proves the order and that nobody was written to twice.
    sent.setData(UnpackVariant(Global->RIOCrmWeb()->GetMessage(Global->LoginId(), QString(), QString()))
                     .toByteArray());
    QStringList to;
    for (sent.First(); !sent.Eof(); sent.Next())
        to << sent.FieldByName(u"TalkToName"_s)->AsString() + u":"_s + sent.FieldByName(u"Msg"_s)->AsString();
    EXPECT_EQ(to,
              (QStringList{dc::ShopAssistant + u":周会改到三点"_s, dc::SegAssistant + u":周会改到三点"_s}));
    // 多人消息 with nobody picked shows no dialog.
    TFrameOAMessages list(nullptr);
    int dialogs = 0;
    // Rejecting the picker stands for picking nobody. Each dialog is counted, so a message dialog
    // opened after it would raise the count to 2.
    Dialogs = [&](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    };
    list.MultiMessageClick();
    EXPECT_EQ(dialogs, 1); // the picker only
}

TEST_F(Messages, MemberChatIsAnsweredOnlyByCustomerServiceAndClearedOnlyByAdministrators) {
    (*Server)->db().exec(u"UPDATE Company SET O2OAssistant = ? WHERE CompanyCode = ?"_s,
                         {dc::ShopAssistant.toUpper(), dc::CompanyCode});
    (*Server)->db().exec(
        u"INSERT INTO Member (CompanyCode, MemberId, Mobile, MemberName) VALUES (?, ?, '10000000001', '王芳')"_s,
        {dc::CompanyCode, Member});
    // Posted on the server side, as a member has no employee login. The Member row is inserted
    // first, and its mobile number and name later form the window title.
    kvo::server::messages::PostMemberChat(**Server, dc::CompanyCode, Member, u"有货吗"_s);
    TFrameO2OMessages list(nullptr);
    list.Open();
    ASSERT_EQ(list.CdsResult()->RecordCount(), 1);
    EXPECT_EQ(list.CdsResult()->FieldByName(u"UnReadCount"_s)->AsInteger(), 1);

    TFormViewO2OMessage view(nullptr);
    view.Open(Member);
    EXPECT_EQ(Kinds(view), (QStringList{u"date"_s, u"header"_s, u"text"_s}));
    // Only the first two characters are compared, so the check does not depend on the rest of the
    // header.
    EXPECT_EQ(static_cast<QLabel*>(view.Items()[1])->text().left(2), u"会员"_s);
    // The administrator is not the customer-service employee.
    Child<QPlainTextEdit>(&view, u"MemoMsg"_s)->setPlainText(u"有"_s);
    EXPECT_EQ(ErrorOf([&] { view.ButtonSendClick(); }), u"只有指定的零售商城客服人员才能发送消息"_s);
    // The refused text stays in the box, so the user does not lose what was typed.
    EXPECT_EQ(Child<QPlainTextEdit>(&view, u"MemoMsg"_s)->toPlainText(), u"有"_s);
    // The customer-service employee answers, whatever the letter case of the stored name.
    EXPECT_GT(Li->RIOCrmWeb()->NewO2OChat(Li->LoginId(), Member, u"有的"_s), 0);
    // Prepared for the question that clearing asks further down.
    Answers = {QMessageBox::Yes};
    TFormViewO2OMessage other(nullptr);
    other.Open(Member);
    EXPECT_EQ(other.windowTitle(), u"10000000001 王芳"_s);
    // The same administrator who was refused as a sender may clear the chat.
    view.ToolButtonClearClick();
    EXPECT_EQ(view.result(), int(QDialog::Rejected));
    TClientDataSet left;
    left.setData(UnpackVariant(Global->RIOCrmWeb()->GetO2OChat(Global->LoginId(), QString(), QString()))
                     .toByteArray());
    // Both the member's question and the employee's answer must be gone, though the answer was
    // added after this view had loaded. Clearing therefore covers the conversation on the server
    // and not just the rows on display.
    EXPECT_EQ(left.RecordCount(), 0);
}
