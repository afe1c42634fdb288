// The transfer and unique-code adjustment dialogs against the stand-in server: the shop
// transfer's buttons for the sending shop, the receiving shop, the head office and anyone else in
// every state; the confirmation with its depot and date; the cost tabs the sending shop sees at
// once and others only when done; the depot transfer's refusals of one depot twice; the unique-
// code adjustment's company-wide look-up that names another shop's or depot's code.

#include "tests/erp/workspace/ImportSheet.h"
#include "tests/erp/workspace/StockFixture.h"

#include "core/KvoSystemWeb.h"
#include "erp/retail/DmAlterUniqueCode.h"
#include "erp/retail/DmMove.h"
#include "erp/retail/DmShift.h"
#include "erp/retail/FormAlterUniqueCodeEdit.h"
#include "erp/retail/FormConfirmMoveIn.h"
#include "erp/retail/FormMoveEdit.h"
#include "erp/retail/FormShiftEdit.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/DmStockAdjust.h"
#include "erp/workspace/FormInputQuantity.h"
#include "platform/data/DataSource.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FormSelectBase.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

// The depot ids are matched against the pickers' DepotId column and pasted into the stock filters
// below, so they must equal the demo data's ids exactly.
const QString WalkDepot = u"{A1000000-0000-4000-8000-000000000004}"_s;          // 步行街店仓
const QString SegDepot = u"{A1000000-0000-4000-8000-000000000005}"_s;           // 赛格店仓
const QString GiftDepot = u"{A1000000-0000-4000-8000-000000000006}"_s;          // 总部 礼品仓
const QString OutOfWarrantyDepot = u"{A1000000-0000-4000-8000-000000000003}"_s; // 总部 非保坏品仓
// Used as module names when the clerks get their rights; the dialogs are opened with the same
// texts as bill types.
const QStringList TransferTypes{u"内部转仓单"_s, u"外部调拨单"_s, u"唯一码调整单"_s};

// Builds a rights table in memory, one row per module with all seven flags true, and packs it the
// way SetPermission takes it.
QVariant FullRights(const QStringList& modules) {
    TClientDataSet cds;
    cds.FieldDefs()->Add(u"ModuleName"_s, ftWideString, 50);
    const char* flags[] = {"CanBrowse", "CanModify",  "CanDelete",   "CanPrint",
                           "CanExport", "CanApprove", "CanUnApprove"};
    for (const char* f : flags)
        cds.FieldDefs()->Add(QString::fromLatin1(f), ftBoolean);
    // The columns must all be defined before the dataset is created, and it must be created before
    // the first Append.
    cds.CreateDataSet();
    for (const QString& m : modules) {
        cds.Append();
        cds.FieldByName(u"ModuleName"_s)->setAsString(m);
        for (const char* f : flags)
            cds.FieldByName(QString::fromLatin1(f))->setAsBoolean(true);
        cds.Post();
    }
    // The whole data goes out, not a delta as for the address book further down.
    return PackVariant(cds.Data());
}

} // namespace

// Signs users in and out around one bill and reads the dialogs as each of them would see it.
// Global is the session of the user signed in now, Dialogs answers the modal dialogs a click
// opens, and Errors collects messages shown rather than thrown. Tests therefore end by expecting
// Errors to be empty, and clear it after a message they expected.
class Transfers : public TStockTest {
protected:
    void SetUp() override {
        TStockTest::SetUp();
        // Both clerks get the full set of rights on the three bill types, so a disabled button in
        // these tests comes from the user's side of the bill or its state, not from a missing
        // right.
        for (const QString& user : {dc::ShopAssistant, dc::SegAssistant})
            Global->RIOErpWeb()->SetPermission(Global->LoginId(), user, FullRights(TransferTypes));
    }
    void SignInAs(const QString& user, const QString& password) {
        // The old session is dropped before the new one is opened. Forms hold on to the session
        // they were built with, so the tests close them in a block of their own before changing
        // user.
        Global.reset();
        Global = SignIn(user, password);
    }
    // The enabled buttons among those the users' sides decide.
    static QString Enabled(QWidget* d) {
        // The captions are joined in the order of this list, so an expected text such as "删除 审核"
        // must keep that order. A form lacking one of these buttons would crash here, since
        // findChild then gives null.
        QStringList on;
        for (const auto& [name, caption] : {std::pair{"ToolButtonDelete", "删除"},
                                            {"ToolButtonSave", "保存"},
                                            {"ToolButtonApprove", "审核"},
                                            {"ToolButtonUnApprove", "反审核"},
                                            {"ToolButtonAddNote", "添加备注"}})
            if (d->findChild<QToolButton*>(QString::fromLatin1(name))->isEnabled())
                on << QString::fromUtf8(caption);
        return on.join(u' ');
    }
    // Picks the row of a picker whose Field is Value.
    static int PickRow(QDialog& dialog, const QString& Field, const QString& Value) {
        // The cast to a reference throws if some other dialog opened, so an unexpected dialog
        // cannot be answered by mistake.
        auto& picker = dynamic_cast<TFormSelectBase&>(dialog);
        EXPECT_TRUE(picker.CdsResult()->Locate(Field, Value, loCaseInsensitive)) << Value.toStdString();
        picker.BitBtnSelectClick();
        // Accepted is returned even when the row was not found; the failed expectation above is
        // what reports that case.
        return int(QDialog::Accepted);
    }
    std::function<int(QDialog&)> Pick(const QString& Field, const QString& Value) {
        // Field and Value are captured by copy, because the returned function runs later, when the
        // caller's temporaries are gone.
        return [=](QDialog& d) { return PickRow(d, Field, Value); };
    }
    static QString Head(TFormBillEditBase& d, const QString& field) {
        // The name of the header's data source depends on the form: DsMove for the shop transfer
        // and DsShift otherwise, so this serves just those two dialogs.
        return d.findChild<TDataSource*>(d.objectName() == u"FormMoveEdit" ? u"DsMove"_s : u"DsShift"_s)
            ->DataSet()
            ->FieldByName(field)
            ->AsString();
    }
    static void ShowTab(QWidget* d, int index) {
        // Qt signals a tab change only when the index differs from the current one, so showing the
        // tab already in front loads nothing again.
        d->findChild<QTabWidget*>(u"PageControl1"_s)->setCurrentIndex(index);
    }
    static int Rows(QWidget* d, const QString& source) {
        return d->findChild<TDataSource*>(source)->DataSet()->RecordCount();
    }
    // A new shop transfer of the user's shop from a depot to a shop with the codes scanned in;
    // saved, its number.
    QString NewMove(const QString& depot, const QString& toNode, const QString& codes) {
        // Both choices come before the codes, because the dialog refuses codes until the sending
        // depot and the receiving shop are set. The answer in Dialogs is replaced before each
        // button, as each opens a different picker.
        TFormMoveEdit d;
        d.Open(u"外部调拨单"_s, QString());
        Dialogs = Pick(u"DepotId"_s, depot);
        d.ButtonSelectFromDepotNameClick();
        Dialogs = Pick(u"AddressBookId"_s, toNode);
        d.ButtonSelectToNodeNameClick();
        d.findChild<QPlainTextEdit*>(u"MemoUniqueCode"_s)->setPlainText(codes);
        // Filling the box adds no lines by itself; this call turns its text into bill lines.
        d.ProcessCodeBox();
        d.ToolButtonSaveClick();
        // Cleared so that a dialog opened later is not answered with the shop picked here.
        Dialogs = nullptr;
        return d.DmMove()->CdsMove()->FieldByName(u"SerialNo"_s)->AsString();
    }
    // The buttons a user sees on the bill.
    QString ButtonsOf(const QString& serial) {
        // A fresh dialog is opened each time, so the buttons reflect the bill as the server holds
        // it now and the user signed in now.
        TFormMoveEdit d;
        d.Open(u"外部调拨单"_s, serial);
        return Enabled(&d);
    }
    // The receiving shop's confirmation into a depot, the dialog answered as a user would.
    void Confirm(TFormMoveEdit& d, const QString& depot) {
        // One answer for both: the confirmation, and the depot picker it opens.
        Dialogs = [depot](QDialog& dialog) {
            // The function is entered twice: the confirmation comes first, and its depot button
            // opens the picker while this call is still running. That inner call fails the cast
            // and falls through to PickRow.
            if (auto* confirm = dynamic_cast<TFormConfirmMoveIn*>(&dialog)) {
                confirm->ButtonSelectDepotClick();
                confirm->ButtonOkClick();
                // The dialog's own result is passed on, so an OK that was refused does not count
                // as accepted.
                return confirm->result();
            }
            return PickRow(dialog, u"DepotId"_s, depot);
        };
        d.SpeedButtonApproveClick();
        Dialogs = nullptr;
    }
};

namespace {

// Follows two bills. The first goes from the head office to the walk shop and is read by sender,
// receiver and a third shop in the states unapproved, 未确认 and 已完成. The second carries one of the
// received codes on to the third shop, which makes the head office the outsider.
TEST_F(Transfers, TheShopTransfersButtonsFollowTheUsersSideAndTheState) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"MV0000000001"_s}, {Phone, u"MV0000000002"_s}});
    // The clerk of the third shop gets the head office's node beside his own, yet the first
    // transfer must still show him no enabled button: being a side of the bill is what counts.
    Global->RIOErpWeb()->SetMoreNodePermission(Global->LoginId(), dc::SegAssistant, dc::RootNodeId);
    {
        // The third shop takes goods too.
        TClientDataSet shops;
        shops.setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(
                                        Global->LoginId(), u"下属门店"_s,
                                        u"AddressBookId = '%1'"_s.arg(dc::SegNodeId), QString()))
                          .toByteArray());
        shops.Edit();
        // The second transfer further down picks this shop as its receiver, so it has to be
        // enabled first.
        shops.FieldByName(u"State"_s)->setAsString(u"启用"_s);
        shops.Post();
        // Only the changed row is sent back, as a delta.
        Global->RIOErpWeb()->SetAddressBook(Global->LoginId(), u"下属门店"_s, PackVariant(shops.Delta()));
    }

    // The head office sends: it is the sending shop.
    const QString move = NewMove(MainDepotId, dc::WalkNodeId, u"MV0000000001\nMV0000000002"_s);
    ASSERT_TRUE(move.startsWith(u"WBDB"_s)) << move.toStdString();
    // Before approval the sender may delete or approve; 保存 stays disabled on a bill just opened
    // and not edited.
    EXPECT_EQ(ButtonsOf(move), u"删除 审核"_s);
    SignInAs(dc::ShopAssistant, ShopPassword);
    EXPECT_EQ(ButtonsOf(move), QString()) << "the receiving shop views only";
    SignInAs(dc::SegAssistant, SegPassword);
    EXPECT_EQ(ButtonsOf(move), QString()) << "anyone else views only";

    SignInAs(dc::Admin, AdminPassword);
    {
        TFormMoveEdit d;
        d.Open(u"外部调拨单"_s, move);
        d.SpeedButtonApproveClick();
        // The sender's approval is only the first of two steps: the bill waits as 未确认 until the
        // receiving shop confirms it.
        EXPECT_EQ(Head(d, u"State"_s), u"未确认"_s);
        EXPECT_EQ(Enabled(&d), u"反审核 添加备注"_s);
        // The sending shop sees at once what it issued.
        ShowTab(&d, 2);
        // One cost line per code sent, hence two.
        EXPECT_EQ(Rows(&d, u"DsCostDtl"_s), 2);
    }
    SignInAs(dc::SegAssistant, SegPassword);
    EXPECT_EQ(ButtonsOf(move), QString());

    SignInAs(dc::ShopAssistant, ShopPassword);
    {
        TFormMoveEdit d;
        d.Open(u"外部调拨单"_s, move);
        EXPECT_EQ(Enabled(&d), u"审核 添加备注"_s);
        ShowTab(&d, 2);
        // The refusal is shown as a message, not thrown, so it lands in Errors and has to be
        // cleared for the later checks.
        EXPECT_EQ(Errors, QStringList{u"必须审核后才能看到成本"_s});
        Errors.clear();
        // Going back to the first tab makes the next ShowTab(&d, 2) a real change of tab, whatever
        // the refusal left in front.
        ShowTab(&d, 0);

        // "确认调入" opens on today without a depot; OK needs one; cancelling calls nothing.
        ClearCalls();
        Dialogs = [&](QDialog& dialog) {
            auto& confirm = dynamic_cast<TFormConfirmMoveIn&>(dialog);
            EXPECT_EQ(confirm.findChild<QDateEdit*>(u"DateTimePickerConfirmDate"_s)->date(),
                      Global->RapidServerTime().date());
            // The dialog stays open after the refused OK, so the same answer can then cancel it.
            EXPECT_EQ(ErrorOf([&] { confirm.ButtonOkClick(); }), u"请选择调入仓库"_s);
            return int(QDialog::Rejected);
        };
        d.SpeedButtonApproveClick();
        // The call list was emptied just before, so any ApproveMoveTo found here would come from
        // the cancelled confirmation.
        EXPECT_TRUE(Calls().filter(u"ApproveMoveTo"_s).isEmpty());
        EXPECT_EQ(Head(d, u"State"_s), u"未确认"_s);

        Confirm(d, WalkDepot);
        EXPECT_EQ(Head(d, u"State"_s), u"已完成"_s);
        EXPECT_EQ(Head(d, u"ToDepotName"_s), u"步行街店仓"_s);
        EXPECT_EQ(Enabled(&d), u"反审核 添加备注"_s);
        // Done: the receiving shop sees what it received.
        ShowTab(&d, 2);
        EXPECT_EQ(Errors, QStringList());
        EXPECT_EQ(Rows(&d, u"DsCostDtl"_s), 2);
    }
    SignInAs(dc::Admin, AdminPassword);
    EXPECT_EQ(ButtonsOf(move), u"添加备注"_s) << "the sending shop annotates a done bill";
    SignInAs(dc::SegAssistant, SegPassword);
    EXPECT_EQ(ButtonsOf(move), QString());

    // A transfer between two other shops: the head office withdraws only a done one.
    SignInAs(dc::ShopAssistant, ShopPassword);
    // This needs the confirmation above: only then does the code lie in the walk shop's depot,
    // from where it can be sent on.
    const QString onward = NewMove(WalkDepot, dc::SegNodeId, u"MV0000000001"_s);
    SignInAs(dc::Admin, AdminPassword);
    // Although the head office's user is the administrator, an unapproved transfer between two
    // other shops offers him nothing. Once it is sent he may add a note, and once it is done he
    // may also take it back.
    EXPECT_EQ(ButtonsOf(onward), QString());
    SignInAs(dc::ShopAssistant, ShopPassword);
    {
        TFormMoveEdit d;
        d.Open(u"外部调拨单"_s, onward);
        d.SpeedButtonApproveClick();
    }
    SignInAs(dc::Admin, AdminPassword);
    EXPECT_EQ(ButtonsOf(onward), u"添加备注"_s);
    SignInAs(dc::SegAssistant, SegPassword);
    {
        TFormMoveEdit d;
        d.Open(u"外部调拨单"_s, onward);
        Confirm(d, SegDepot);
        EXPECT_EQ(Head(d, u"State"_s), u"已完成"_s);
    }
    SignInAs(dc::Admin, AdminPassword);
    {
        TFormMoveEdit d;
        d.Open(u"外部调拨单"_s, onward);
        EXPECT_EQ(Enabled(&d), u"反审核 添加备注"_s);
        d.SpeedButtonUnApproveClick();
        // Taking back a done transfer undoes just the confirmation: it returns to 未确认, not to 未审核,
        // and the head office is left with the note button alone.
        EXPECT_EQ(Head(d, u"State"_s), u"未确认"_s);
        EXPECT_EQ(Enabled(&d), u"添加备注"_s);
    }
    EXPECT_EQ(Errors, QStringList());
}

// Sent and confirmed, a shop transfer keeps the width it opened with: what the approvals fill in
// had its room from the start.
TEST_F(Transfers, AShopTransferKeepsItsWidthThroughItsApprovals) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"MV0000000009"_s}});
    const QString move = NewMove(MainDepotId, dc::WalkNodeId, u"MV0000000009"_s);
    {
        TFormMoveEdit d;
        d.Open(u"外部调拨单"_s, move);
        // The form is shown and its events are processed before measuring, because the layout
        // settles its width only then.
        d.show();
        QApplication::processEvents();
        const int width = d.width();
        d.SpeedButtonApproveClick();
        QApplication::processEvents();
        EXPECT_EQ(Head(d, u"State"_s), u"未确认"_s);
        EXPECT_EQ(d.width(), width) << "sent";
    }
    SignInAs(dc::ShopAssistant, ShopPassword);
    // Built after the change of user, so this dialog belongs to the receiving shop's session and
    // its starting width is that of a bill already sent.
    TFormMoveEdit d;
    d.Open(u"外部调拨单"_s, move);
    d.show();
    QApplication::processEvents();
    const int width = d.width();
    Confirm(d, WalkDepot);
    QApplication::processEvents();
    EXPECT_EQ(Head(d, u"State"_s), u"已完成"_s);
    EXPECT_EQ(d.width(), width) << "confirmed";
    EXPECT_EQ(Errors, QStringList());
}

TEST_F(Transfers, AShopTransferToItsOwnShopIsRefusedBeforeAndWhenPosted) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"MV0000000003"_s}});
    TFormMoveEdit d;
    d.Open(u"外部调拨单"_s, QString());
    // The refusals come in a fixed order: first the missing sending depot, then, once that is
    // chosen, the missing receiving shop.
    EXPECT_EQ(ErrorOf([&] { d.ToolButtonAppendDtlClick(); }), u"请先选择调出仓库"_s);
    Dialogs = Pick(u"DepotId"_s, MainDepotId);
    d.ButtonSelectFromDepotNameClick();
    EXPECT_EQ(ErrorOf([&] { d.ToolButtonAppendDtlClick(); }), u"请先选择调入门店"_s);
    Dialogs = Pick(u"AddressBookId"_s, dc::RootNodeId);
    d.ButtonSelectToNodeNameClick();
    d.findChild<QPlainTextEdit*>(u"MemoUniqueCode"_s)->setPlainText(u"MV0000000003"_s);
    d.ProcessCodeBox();
    // The rule is checked twice with different wording: the save button answers with this text,
    // and posting the header directly with the next one. Comparing the exact texts shows which
    // check spoke.
    EXPECT_EQ(ErrorOf([&] { d.ToolButtonSaveClick(); }), u"调出门店和调入门店不同相同"_s);
    EXPECT_EQ(ErrorOf([&] { d.DmMove()->CdsMove()->Post(); }), u"调入门店和调出门店不能相同"_s);
    // Both refusals leave the scanned line on the bill, so the user can choose another shop and go
    // on.
    EXPECT_EQ(Rows(&d, u"DsMoveDtl"_s), 1) << "nothing lost";
    // The summary folds the lines per product with their codes.
    d.DmMove()->GetSum();
    // The summary is a dataset of its own that GetSum fills from the lines, so it has to be called
    // before this is read.
    EXPECT_EQ(Text(d.DmMove()->CdsSum(), u"UniqueCode"_s), u"MV0000000003"_s);
}

// A scanner sends its code and its Enter faster than anyone reads: scanned before the sending
// depot is chosen, the code waits in the box with the refusal said beside it (no message box its
// Enter would close), and goes in once the choices are made.
TEST_F(Transfers, ACodeScannedBeforeTheDepotIsChosenWaitsInTheBoxWithTheRefusalBesideIt) {
    const QString code = u"861234567890015"_s;
    Receive(MainDepotId, u"总仓"_s, {{Phone, code}});
    TFormMoveEdit d;
    d.Open(u"外部调拨单"_s, QString());
    d.show();
    // A widget takes the keyboard focus only in an active window, so the form is activated before
    // the box gets the focus.
    QApplication::setActiveWindow(&d);
    auto* box = d.findChild<QPlainTextEdit*>(u"MemoUniqueCode"_s);
    auto* said = d.findChild<QLabel*>(u"LabelUniqueCodeHint"_s);
    ASSERT_NE(said, nullptr);
    box->setFocus();
    // The code is typed key by key like a scanner's input, so it passes through the box's own key
    // handling rather than being set as text.
    for (const QChar c : code)
        QTest::keyClick(box, c.toLatin1());
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(Errors, QStringList());
    // Trimmed because the refused Return leaves one line break after the code.
    EXPECT_EQ(box->toPlainText().trimmed(), code) << "nothing the scanner sent is dropped";
    EXPECT_EQ(said->text(), u"请先选择调出仓库"_s);
    EXPECT_TRUE(said->isVisibleTo(&d));
    // More refused Enters add no blank lines: the code stays in the two-line box's sight.
    QTest::keyClick(box, Qt::Key_Return);
    // Key_Enter is the numeric keypad's key; both keys must be treated alike.
    QTest::keyClick(box, Qt::Key_Enter);
    EXPECT_EQ(box->toPlainText(), code + u'\n');
    // Asks which line lies at the top left of the visible area. Had the box scrolled to the cursor
    // on the second line, this would be the empty one.
    EXPECT_EQ(box->cursorForPosition(QPoint(4, 4)).block().text(), code) << "the first line in sight";
    Dialogs = Pick(u"DepotId"_s, MainDepotId);
    d.ButtonSelectFromDepotNameClick();
    // The hint moves on to the next missing choice as soon as the depot is picked, without another
    // Enter.
    EXPECT_EQ(said->text(), u"请先选择调入门店"_s);
    Dialogs = Pick(u"AddressBookId"_s, dc::WalkNodeId);
    d.ButtonSelectToNodeNameClick();
    // With both choices made the usual hint returns, but the code is still waiting; it becomes a
    // line only with the Return below.
    EXPECT_EQ(said->text(), u"输入框可以粘贴多行唯一码（后面几位）"_s);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(Errors, QStringList());
    ASSERT_EQ(Rows(&d, u"DsMoveDtl"_s), 1);
    EXPECT_EQ(d.DmMove()->CdsMoveDtl()->FieldByName(u"UniqueCode"_s)->AsString(), code);
    // The box is emptied once its code is on the bill, ready for the next scan.
    EXPECT_EQ(box->toPlainText(), QString());
}

// "添加明细 F5" and the lines' other tools follow whether the bill may still change, and the key
// follows its button: no stock picker on a sent transfer, nor on the receiving shop's.
TEST_F(Transfers, TheLinesToolsAndF5FollowWhetherTheBillMayChange) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"MV0000000021"_s}});
    int opened = 0;
    // Counts the dialogs F5 opens and cancels them, so the bill's lines stay as they are.
    const auto counted = [&](QDialog&) {
        ++opened;
        return int(QDialog::Rejected);
    };
    const auto tools = [](QWidget* d) {
        QStringList on;
        for (const char* name : {"ToolButtonAppendDtl", "ToolButtonDeleteDtl", "ToolButtonImportDtl"})
            on << QString::number(d->findChild<QToolButton*>(QString::fromLatin1(name))->isEnabled());
        return on.join(u' ');
    };
    const QString move = NewMove(MainDepotId, dc::WalkNodeId, u"MV0000000021"_s);
    // The steps share one bill and each continues from the state the one before left, so their
    // order matters. Approving as the head office sends the bill; approving as the shop confirms
    // it.
    struct TStep {
        const char* what;
        bool approve; // approve once more before looking
        bool signInShop;
        bool open;
    } const steps[] = {{"unapproved", false, false, true},
                       {"sent", true, false, false},
                       {"the receiving shop's, on the way", false, true, false},
                       {"done", true, true, false}};
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.what);
        // Signs in once: the last step finds the shop already signed in. The form is declared
        // after this line so that it uses the new session.
        if (step.signInShop && Global->NodeId() != dc::WalkNodeId) SignInAs(dc::ShopAssistant, ShopPassword);
        TFormMoveEdit d;
        d.Open(u"外部调拨单"_s, move);
        if (step.approve) {
            if (step.signInShop)
                Confirm(d, WalkDepot);
            else
                d.SpeedButtonApproveClick();
        }
        d.show();
        QApplication::processEvents();
        EXPECT_EQ(tools(&d), step.open ? u"1 1 1"_s : u"0 0 0"_s);
        opened = 0;
        Dialogs = counted;
        // The key counts as handled even when its button is disabled; whether the picker opened is
        // told by the counter alone.
        EXPECT_TRUE(d.PreviewKey(Qt::Key_F5)) << "the key is consumed either way";
        Dialogs = nullptr;
        EXPECT_EQ(opened, step.open ? 1 : 0);
        EXPECT_EQ(Errors, QStringList());
        Errors.clear();
    }
}

// "确认调入": once the depot is picked with "…", Enter goes on (to the date, where it confirms)
// instead of opening the picker again.
TEST_F(Transfers, TheConfirmationGoesOnWithEnterAfterTheDepotIsPicked) {
    TFormConfirmMoveIn confirm(nullptr, *Global);
    // The receiving shop decides which depots the picker offers, so it is set before the depot
    // button is used.
    confirm.SetToNodeId(dc::WalkNodeId);
    confirm.show();
    QApplication::setActiveWindow(&confirm);
    int pickers = 0;
    Dialogs = [&](QDialog& dialog) {
        ++pickers;
        return PickRow(dialog, u"DepotId"_s, WalkDepot);
    };
    // A real mouse click, not a direct call of the handler, so the focus moves as it would for a
    // user.
    QTest::mouseClick(confirm.findChild<QPushButton*>(u"ButtonSelectDepot"_s), Qt::LeftButton);
    ASSERT_EQ(pickers, 1);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Return goes to whichever widget now has the focus. Had it stayed on the depot button, the
    // picker would open a second time and the count below would be 2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    Dialogs = nullptr;
    EXPECT_EQ(pickers, 1) << "the picker opened again";
    EXPECT_EQ(confirm.result(), int(QDialog::Accepted));
    EXPECT_EQ(confirm.ToDepotId(), WalkDepot);
    EXPECT_EQ(confirm.ConfirmDate(), Global->RapidServerTime().date());
    EXPECT_EQ(Errors, QStringList());
}

// "确认调入" at the head office, whose depots include those of faulty goods: the picker opens on
// an ordinary depot, so Enter receives the goods there; the faulty-goods depots follow the
// ordinary ones and are taken only when chosen.
TEST_F(Transfers, TheConfirmationProposesAnOrdinaryDepotAndAFaultyOneOnlyWhenChosen) {
    QStringList listed;
    // Opens the confirmation for the head office, notes the depots the picker lists, lets Choose
    // act on it and returns the depot taken over. The list is rebuilt on each call.
    const auto confirmWith = [&](const std::function<void(TFormSelectBase&)>& Choose) {
        TFormConfirmMoveIn confirm(nullptr, *Global);
        confirm.SetToNodeId(dc::RootNodeId);
        Dialogs = [&](QDialog& dialog) {
            auto& picker = dynamic_cast<TFormSelectBase&>(dialog);
            listed.clear();
            TClientDataSet* rows = picker.CdsResult();
            // The row the picker opened on is remembered before the loop walks the cursor to the
            // end, and found again afterwards; otherwise Enter would act on the wrong row.
            const QString current = Text(rows, u"DepotId"_s);
            for (rows->First(); !rows->Eof(); rows->Next())
                listed << Text(rows, u"DepotName"_s);
            EXPECT_TRUE(rows->Locate(u"DepotId"_s, current, {})) << "the row it opened on";
            Choose(picker);
            return picker.result();
        };
        confirm.ButtonSelectDepotClick();
        Dialogs = nullptr;
        return confirm.ToDepotId();
    };
    // Enter on the row the picker opened on.
    EXPECT_EQ(confirmWith([](TFormSelectBase& picker) { picker.PreviewKey(Qt::Key_Return); }), GiftDepot);
    // The two ordinary depots stand before the two for faulty goods, and the first of them is the
    // one Enter took.
    EXPECT_EQ(listed, (QStringList{u"礼品仓"_s, u"总仓"_s, u"保修坏品仓"_s, u"非保坏品仓"_s}));
    // Chosen, a faulty-goods depot takes them.
    EXPECT_EQ(confirmWith([](TFormSelectBase& picker) {
                  // ASSERT returns from the enclosing function without a value, which is allowed
                  // here because Choose returns nothing.
                  ASSERT_TRUE(picker.CdsResult()->Locate(u"DepotId"_s, FaultyDepotId, {}));
                  picker.PreviewKey(Qt::Key_Return);
              }),
              FaultyDepotId);
    EXPECT_EQ(Errors, QStringList());
}

TEST_F(Transfers, ADepotTransferRefusesOneDepotTwiceAndMovesTheScannedCodes) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"SH0000000001"_s}, {Phone, u"SH0000000002"_s}});
    TFormShiftEdit d;
    d.Open(u"内部转仓单"_s, QString());
    EXPECT_EQ(Head(d, u"NodeName"_s), u"总部"_s);
    // Refused although the box is still empty: the sending depot is checked before the codes are
    // looked at.
    EXPECT_EQ(ErrorOf([&] { d.ProcessCodeBox(); }), u"请先选择转出仓库"_s);
    Dialogs = Pick(u"DepotId"_s, MainDepotId);
    d.ButtonSelectFromDepotClick();
    // The picker offers the giving depot as receiving one; the bill refuses it.
    Dialogs = Pick(u"DepotId"_s, MainDepotId);
    d.ButtonSelectToDepotClick();
    // Three lines give two codes: the first is a code's last ten characters and finds
    // SH0000000001, the second matches in lower case, and the third repeats the second and is
    // dropped.
    d.findChild<QPlainTextEdit*>(u"MemoUniqueCode"_s)
        ->setPlainText(u"0000000001\nsh0000000002\nSH0000000002"_s);
    d.ProcessCodeBox();
    EXPECT_EQ(Rows(&d, u"DsShiftDtl"_s), 2);
    EXPECT_EQ(ErrorOf([&] { d.ToolButtonSaveClick(); }), u"转出仓和转入仓不能相同"_s);
    EXPECT_EQ(ErrorOf([&] { d.DmShift()->CdsShift()->Post(); }), u"转出仓库和转入仓库不能相同"_s);
    Dialogs = Pick(u"DepotId"_s, OutOfWarrantyDepot);
    // The lines stay when the receiving depot is changed, so the same bill can be saved right
    // away.
    d.ButtonSelectToDepotClick();
    d.ToolButtonSaveClick();
    EXPECT_TRUE(Head(d, u"SerialNo"_s).startsWith(u"NBZC"_s));
    EXPECT_EQ(Enabled(&d), u"删除 审核"_s);
    d.SpeedButtonApproveClick();
    // One approval is enough for a transfer between depots; no second side has to confirm, and the
    // goods are in the receiving depot at once.
    EXPECT_EQ(Enabled(&d), u"反审核 添加备注"_s);
    TDmStock stock(Global.get());
    stock.OpenIn(
        u"(InRemainQuantity > 0) and (DepotId = '%1') and (UniqueCode Like 'SH%')"_s.arg(OutOfWarrantyDepot));
    EXPECT_EQ(stock.CdsIn()->RecordCount(), 2);
    ShowTab(&d, 3);
    // The summary has one row because both codes belong to the same product.
    EXPECT_EQ(Rows(&d, u"DsCostSum"_s), 1);
    d.SpeedButtonUnApproveClick();
    // After the un-approval the same two codes must be in stock in the sending depot again.
    stock.OpenIn(
        u"(InRemainQuantity > 0) and (DepotId = '%1') and (UniqueCode Like 'SH%')"_s.arg(MainDepotId));
    EXPECT_EQ(stock.CdsIn()->RecordCount(), 2);
    EXPECT_EQ(Errors, QStringList());
}

// Their lines come from a sheet before any depot is chosen (posted by the line rules alone); only
// picking and scanning need it.
TEST_F(Transfers, ADepotTransferAndACodeAdjustmentImportLinesWithoutADepot) {
    InstallExcelHooks(*Global);
    const QString path = makeTempDir() + u"/lines.xlsx"_s;
    {
        TFormShiftEdit d;
        d.Open(u"内部转仓单"_s, QString());
        // The sheet holds a phone with its code and a part without one. The part's quantity of 2
        // stays on one line, so two lines come in.
        const TImportResult r = ImportBillSheet(&d,
                                                {{u"商品编码"_s, u"唯一码"_s, u"数量"_s},
                                                 {Phone, u"im0000000001"_s, u"1"_s},
                                                 {Part, QString(), u"2"_s}},
                                                path, Dialogs);
        EXPECT_EQ(r.Refusal, QString());
        EXPECT_EQ(Rows(&d, u"DsShiftDtl"_s), 2);
        // The sheet has the code in lower case; on the bill it is found in upper case.
        EXPECT_TRUE(d.DmShift()->CdsShiftDtl()->Locate(u"UniqueCode"_s, u"IM0000000001"_s));
        EXPECT_EQ(ErrorOf([&] { d.ToolButtonAppendDtlClick(); }), u"请先选择转出仓库"_s);
    }
    {
        TFormAlterUniqueCodeEdit d;
        d.Open(u"唯一码调整单"_s, QString());
        const TImportResult r = ImportBillSheet(
            &d,
            {{u"商品编码"_s, u"原唯一码"_s, u"新唯一码"_s}, {Phone, u"IM0000000002"_s, u"IM0000000003"_s}},
            path, Dialogs);
        EXPECT_EQ(r.Refusal, QString());
        TClientDataSet* lines = d.DmAlterUniqueCode()->CdsAlterUniqueCodeDtl();
        ASSERT_EQ(lines->RecordCount(), 1);
        EXPECT_EQ(Text(lines, u"NewUniqueCode"_s), u"IM0000000003"_s);
        // The import went through without a depot, but scanning into the same bill is still
        // refused.
        EXPECT_EQ(ErrorOf([&] { d.ProcessCodeBox(); }), u"请先选择仓库"_s);
    }
    EXPECT_EQ(Errors, QStringList());
}

TEST_F(Transfers, AUniqueCodeAdjustmentLooksCodesUpInTheWholeCompany) {
    // The codes lie in three places: two in the main depot, one in another depot of the head
    // office and, below, one in the walk shop. Each place leads to a different answer from the
    // look-up.
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"AL0000000001"_s}, {Phone, u"AL0000000002"_s}});
    Receive(FaultyDepotId, u"保修坏品仓"_s, {{Phone, u"AL0000000009"_s}});
    {
        // A code in the walk shop's opening stock.
        TDmStockAdjust opening(Global.get());
        opening.Open(u"库存初始化单"_s, QString());
        TClientDataSet* head = opening.CdsStockAdjust();
        head->Append();
        head->FieldByName(u"NodeId"_s)->setAsString(dc::WalkNodeId);
        head->FieldByName(u"NodeName"_s)->setAsString(dc::WalkNodeName);
        head->FieldByName(u"DepotId"_s)->setAsString(WalkDepot);
        head->FieldByName(u"DepotName"_s)->setAsString(u"步行街店仓"_s);
        TClientDataSet* lines = opening.CdsStockAdjustDtl();
        lines->Append();
        lines->FieldByName(u"ProductCode"_s)->setAsString(Phone);
        lines->FieldByName(u"UniqueCode"_s)->setAsString(u"AL0000000008"_s);
        lines->FieldByName(u"Price"_s)->setAsString(u"800"_s);
        lines->Post();
        // The bill is saved first and then approved; the approval is what puts the code into the
        // shop's stock.
        opening.SetStockAdjust(false);
        opening.ApproveStockAdjust();
    }
    TFormAlterUniqueCodeEdit d;
    d.Open(u"唯一码调整单"_s, QString());
    EXPECT_EQ(ErrorOf([&] { d.ProcessCodeBox(); }), u"请先选择仓库"_s);
    Dialogs = Pick(u"DepotId"_s, MainDepotId);
    d.ButtonSelectDepotClick();
    // A code held by another shop is refused with the shop's name; one in another depot of the
    // same shop is refused with the depot's name.
    EXPECT_EQ(ErrorOf([&] { d.AddStockUniqueCode(u"AL0000000008"_s); }), u"唯一码属于门店: 步行街店"_s);
    EXPECT_EQ(ErrorOf([&] { d.AddStockUniqueCode(u"0000000009"_s); }), u"唯一码属于仓库: 保修坏品仓"_s);
    // The last ten characters suffice to find the code. The next call gives it in full and is
    // recognised as the same code, which returns false without an error.
    EXPECT_TRUE(d.AddStockUniqueCode(u"0000000001"_s));
    EXPECT_FALSE(d.AddStockUniqueCode(u"AL0000000001"_s)) << "a code on the bill adds nothing";
    EXPECT_TRUE(d.AddStockUniqueCode(u"AL0000000002"_s));
    TClientDataSet* lines = d.DmAlterUniqueCode()->CdsAlterUniqueCodeDtl();
    ASSERT_EQ(lines->RecordCount(), 2);
    lines->First();
    // The new code is proposed as the old one with 新 added, so an untouched line already differs
    // from its old code.
    EXPECT_EQ(Text(lines, u"NewUniqueCode"_s), u"AL0000000001新"_s);

    // Each code once in the bill, the new one unlike the old, in its matched form.
    auto setNew = [&](const QString& old, const QString& text) {
        // Changes the new code of the line with this old code as if typed, and returns the
        // refusal. A refused line stays in edit mode, so the caller has to cancel it before going
        // on.
        lines->Locate(u"OldUniqueCode"_s, old);
        lines->Edit();
        lines->FieldByName(u"NewUniqueCode"_s)->setText(text);
        return ErrorOf([&] { lines->Post(); });
    };
    // Compared after conversion: al0000000001 becomes AL0000000001, which equals the line's old
    // code.
    EXPECT_EQ(setNew(u"AL0000000001"_s, u"al0000000001"_s), u"新唯一码不能和原唯一码相同: AL0000000001"_s);
    lines->Cancel();
    // The new code of one line collides here with the old code of another, so both columns count
    // when looking for repeats.
    EXPECT_EQ(setNew(u"AL0000000002"_s, u"al0000000001"_s), u"唯一码不能重复: AL0000000001"_s);
    lines->Cancel();
    EXPECT_EQ(setNew(u"AL0000000002"_s, u" abc 12"_s), u"<no error>"_s);
    // Blanks are dropped and letters raised, so " abc 12" is kept as ABC12.
    EXPECT_EQ(Text(lines, u"NewUniqueCode"_s), u"ABC12"_s);
    d.DmAlterUniqueCode()->GetSum();
    TClientDataSet* sum = d.DmAlterUniqueCode()->CdsSum();
    EXPECT_EQ(sum->FieldByName(u"Quantity"_s)->AsInteger(), 2);
    // The summary folds both lines into one row per product, with each pair written as old->new.
    EXPECT_EQ(Text(sum, u"UniqueCode"_s), u"AL0000000001->AL0000000001新, AL0000000002->ABC12"_s);

    d.ToolButtonSaveClick();
    EXPECT_TRUE(Text(d.DmAlterUniqueCode()->CdsAlterUniqueCode(), u"SerialNo"_s).startsWith(u"WYTZ"_s));
    d.SpeedButtonApproveClick();
    TDmStock stock(Global.get());
    stock.OpenIn(
        u"(InRemainQuantity > 0) and (DepotId = '%1') and (ProductCode = '%2')"_s.arg(MainDepotId, Phone));
    QStringList codes;
    for (stock.CdsIn()->First(); !stock.CdsIn()->Eof(); stock.CdsIn()->Next())
        codes << Text(stock.CdsIn(), u"UniqueCode"_s);
    codes.sort();
    // The approval replaced the codes in stock: both old ones are gone, and the depot still holds
    // two phones. The codes in the other two depots are kept out by the filter.
    EXPECT_EQ(codes, (QStringList{u"ABC12"_s, u"AL0000000001新"_s}));
    EXPECT_EQ(Errors, QStringList());
}

} // namespace

TEST_F(Transfers, AShopTransferTakesTheOpenLinesOfTheReceivingShopsTransferOrderAndDeliversIt) {
    Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 10}});
    // The walk shop's transfer order of 5, approved.
    IKvoErpWeb* erp = Global->RIOErpWeb();
    TClientDataSet order;
    // The server's answer supplies the columns, including the nested lines, so the order can be
    // built here by appending a row.
    order.setData(UnpackVariant(erp->GetMoveIndent(Global->LoginId(), QString())).toByteArray());
    order.Append();
    for (const auto& [field, value] : {std::pair{u"BillType"_s, u"调拨订单"_s},
                                       {u"FromNodeId"_s, RootNodeId},
                                       {u"ToNodeId"_s, dc::WalkNodeId},
                                       {u"Handler"_s, dc::Admin},
                                       {u"State"_s, u"未审核"_s}})
        order.FieldByName(field)->setAsString(value);
    order.FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* lines =
        static_cast<TDataSetField*>(order.FieldByName(u"AdsMoveIndentDtl"_s))->NestedDataSet();
    lines->Append();
    lines->FieldByName(u"ProductId"_s)->setAsString(PartId);
    lines->FieldByName(u"Quantity"_s)->setAsInteger(5);
    // The nested line is posted before the header, so that the delta sent below contains it.
    lines->Post();
    order.Post();
    // Saving returns the order's number, which the approval and the picker below both need.
    const QString orderNo = erp->SetMoveIndent(Global->LoginId(), PackVariant(order.Delta()));
    erp->ApproveMoveIndent(Global->LoginId(), orderNo);

    TFormMoveEdit d;
    d.Open(u"外部调拨单"_s, QString());
    Dialogs = Pick(u"DepotId"_s, MainDepotId);
    d.ButtonSelectFromDepotNameClick();
    Dialogs = Pick(u"AddressBookId"_s, dc::WalkNodeId);
    d.ButtonSelectToNodeNameClick();
    Dialogs = [&](QDialog& dialog) {
        // Choosing an order can open two kinds of dialog: the quantity input is accepted as it
        // stands, and the other is taken to be the order picker.
        if (auto* input = dynamic_cast<TFormInputQuantity*>(&dialog)) {
            input->ButtonOkClick();
            return int(QDialog::Accepted);
        }
        return PickRow(dialog, u"SerialNo"_s, orderNo);
    };
    d.ButtonSelectIndentClick();
    Dialogs = nullptr;
    ASSERT_EQ(Errors, QStringList());
    EXPECT_EQ(Head(d, u"IndentSerialNo"_s), orderNo);
    TClientDataSet* moved = d.DmMove()->CdsMoveDtl();
    ASSERT_EQ(moved->RecordCount(), 1);
    // The quantity comes from the order's open 5, not from the 10 in stock.
    EXPECT_EQ(moved->FieldByName(u"Quantity"_s)->AsInteger(), 5);
    d.ToolButtonSaveClick();
    d.SpeedButtonApproveClick();
    ASSERT_EQ(Errors, QStringList());
    TClientDataSet done;
    done.setData(UnpackVariant(erp->GetMoveIndent(Global->LoginId(), orderNo)).toByteArray());
    // Sending the goods already completes the order; the walk shop has not yet confirmed the
    // transfer.
    EXPECT_EQ(Text(&done, u"State"_s), u"已完成"_s);
}
