// The gift bills' modules and dialogs against the stand-in server: only gifts are offered and a
// code of a product that is no gift is refused ("没有找到礼品的定义信息"); a member change drops an
// order's lines; an order's bonus is the gift list's times the quantity whatever the grid or a
// sheet says, and a sheet with "抵扣奖励金" is refused; an exchange beyond the member's bonus is
// refused by the server; an order's "发货记录" lists what its exchanges delivered.

#include "tests/erp/workspace/StockFixture.h"

#include "erp/gifts/DmGiftExchange.h"
#include "erp/gifts/DmGiftExchangeIndent.h"
#include "erp/gifts/FormGiftExchangeEdit.h"
#include "erp/gifts/FormGiftExchangeIndentEdit.h"
#include "erp/workspace/FormInputQuantity.h"
#include "erp/workspace/FormSelectIndent.h"
#include "erp/workspace/FormSelectStock.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "server/DemoMembers.h"
#include "tests/support/Widgets.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/FormImportData.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace kvo::test;
namespace dm = kvo::server::demo_members;

// Fixture that puts one known product on the gift list before each test, so Part counts as a gift
// and Phone does not. Tests that need another price call SetGift again and rely on the server's
// list, not on a value held here. PickMember stands in for the member search, because both bill
// forms turn away work on lines until a member is set or need one on the head to save.
class GiftBills : public TStockTest {
protected:
    void SetUp() override {
        TStockTest::SetUp();
        // 12.5 per unit is the price behind the raw amounts below: Currency keeps four decimals,
        // so one gift is 125000 raw and three are 375000.
        SetGift(PartId, u"12.5"_s);
    }

    // A product of the gift list at a bonus per unit (raw, as the gift page saves it).
    void SetGift(const QString& productId, const QString& bonuse) {
        IKvoErpWeb* erp = Global->RIOErpWeb();
        TClientDataSet g;
        g.setData(UnpackVariant(erp->GetGift(Global->LoginId(), FilterEquals(u"Gift.ProductId"_s, productId)))
                      .toByteArray());
        // Inserts or edits, depending on what the server already holds. SetUp has added PartId's
        // row, so a later call for the same product edits that row and does not add a second one.
        if (g.IsEmpty()) {
            g.Append();
            g.FieldByName(u"ProductId"_s)->setAsString(productId);
        } else {
            g.Edit();
        }
        g.FieldByName(u"Bonuse"_s)->setAsString(bonuse);
        g.Post();
        // Only the posted change travels to the server, which is why Post comes before Delta is
        // read.
        erp->SetGift(Global->LoginId(), PackVariant(g.Delta()));
    }

    // The known member on a new bill's head.
    template <class TForm> void PickMember(TForm& d) {
        // A one-row dataset shaped like a member search result, handed straight to MemberSelected,
        // so no dialog opens. It lives only until this method returns. The template lets the order
        // and the out-bill forms share it without a common base.
        TClientDataSet member;
        DeclareFields(&member, {{u"MemberId", u"", ftGuid, 38},
                                {u"Mobile", u"", ftWideString, 20},
                                {u"MemberName", u"", ftWideString, 30}});
        member.CreateDataSet();
        member.Append();
        member.FieldByName(u"MemberId"_s)->setAsString(dm::KnownMemberId);
        member.FieldByName(u"Mobile"_s)->setAsString(dm::KnownMobile);
        member.FieldByName(u"MemberName"_s)->setAsString(dm::KnownName);
        member.Post();
        d.MemberSelected(&member);
    }

    // The lookup goes by object name and gives null when the form has no such box.
    static QPlainTextEdit* Box(QWidget* d) { return d->findChild<QPlainTextEdit*>(u"MemoUniqueCode"_s); }
};

TEST_F(GiftBills, OnlyGiftsAreOfferedAndACodeOfNoGiftIsRefused) {
    // Both products are in stock, so the phone's absence from the picker below comes from the gift
    // filter and not from an empty depot.
    Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 5}, {Phone, u"LPT000000001"_s}});
    TFormGiftExchangeEdit d;
    d.Open(u"礼品兑换出库单"_s, QString());
    // These three refusals need a bill without a member, so they must run before PickMember. Each
    // button has its own message.
    EXPECT_EQ(ErrorOf([&] { d.ToolButtonAppendDtlClick(); }), u"请先选择会员手机号"_s);
    EXPECT_EQ(ErrorOf([&] { d.ButtonSelectIndentClick(); }), u"请先填写会员手机号"_s);
    EXPECT_EQ(ErrorOf([&] { d.ButtonMemberBizListClick(); }), u"会员手机号不能空白"_s);
    PickMember(d);
    QStringList offered;
    // One handler serves the stock picker and the quantity input. The picker branch returns
    // Rejected, yet a line is expected afterwards: the select click adds it, not the dialog's
    // result.
    Dialogs = [&](QDialog& dialog) {
        if (auto* picker = dynamic_cast<TFormSelectStock*>(&dialog)) {
            TClientDataSet* rows = picker->CdsResult();
            for (rows->First(); !rows->Eof(); rows->Next())
                offered << Text(rows, u"ProductId"_s).toUpper();
            EXPECT_TRUE(rows->Locate(u"ProductId"_s, PartId, loCaseInsensitive));
            picker->BitBtnSelectClick();
            return int(QDialog::Rejected);
        }
        // The reference cast throws std::bad_cast for a dialog of another type, so an unexpected
        // dialog fails the test and is not accepted silently.
        auto& input = dynamic_cast<TFormInputQuantity&>(dialog);
        input.SetQuantity(3);
        input.ButtonOkClick();
        return int(QDialog::Accepted);
    };
    d.ToolButtonAppendDtlClick();
    EXPECT_EQ(Errors, QStringList());
    // A product may be listed in more than one row or pass through the handler again. Collapsing
    // the ids leaves the question that matters: was anything but the gift offered?
    offered.removeDuplicates();
    EXPECT_EQ(offered, QStringList{PartId.toUpper()});
    TClientDataSet* lines = d.DmGiftExchange()->CdsGiftExchangeDtl();
    ASSERT_EQ(lines->RecordCount(), 1);
    // 3 x 12.5 = 37.5, which is 375000 raw.
    EXPECT_EQ(FieldMoney(lines->FieldByName(u"TotalBonuse"_s)), Currency::fromRaw(375000));
    EXPECT_EQ(Text(lines, u"DepotName"_s), u"总仓"_s);
    // A scanned phone is no gift.
    Box(&d)->setPlainText(u"LPT000000001"_s);
    EXPECT_EQ(ErrorOf([&] { d.ProcessCodeBox(); }), u"没有找到礼品的定义信息"_s);
    // A refused code can leave a half-filled line in insert state. It is dropped so that the save
    // below sees only the good line.
    if (lines->State() == dsInsert) lines->Cancel();
    d.ToolButtonSaveClick();
    // With a single line the head's bonus equals that line's total.
    EXPECT_EQ(FieldMoney(d.DmGiftExchange()->CdsGiftExchange()->FieldByName(u"Bonuse"_s)),
              Currency::fromRaw(375000));
}

// The order's toolbar ends with 添加备注 and 强制完成: it has no 提醒, the out-bill has one.
TEST_F(GiftBills, TheOrdersToolbarHasNoAlertTheOutBillsHasOne) {
    // Collects captions in a fixed order and skips names that are not found. findChild also finds
    // hidden children, so a button that exists but is invisible would still be listed and break
    // the comparison.
    const auto captions = [](QWidget* d) {
        QStringList out;
        for (const QString& name : {u"ToolButtonAddNote"_s, u"ToolButtonAlert"_s, u"ToolButtonTerminate"_s})
            if (auto* b = d->findChild<QToolButton*>(name)) out << b->text();
        return out;
    };
    TFormGiftExchangeIndentEdit order;
    order.Open(u"礼品兑换订单"_s, QString());
    EXPECT_EQ(captions(&order), (QStringList{u"添加备注"_s, u"强制完成"_s}));
    TFormGiftExchangeEdit out;
    out.Open(u"礼品兑换出库单"_s, QString());
    EXPECT_EQ(captions(&out), (QStringList{u"添加备注"_s, u"提醒"_s}));
}

TEST_F(GiftBills, AnOrdersBonusIsTheGiftListsWhateverTheGridOrASheetSays) {
    TFormGiftExchangeIndentEdit d;
    d.Open(u"礼品兑换订单"_s, QString());
    PickMember(d);
    TClientDataSet* lines = d.DmGiftExchangeIndent()->CdsGiftExchangeIndentDtl();
    lines->Append();
    lines->FieldByName(u"ProductCode"_s)->setAsString(Part);
    lines->FieldByName(u"Quantity"_s)->setAsInteger(3);
    // The typed 999 has to lose: Post puts the list's 12.5 in its place, 125000 raw.
    lines->FieldByName(u"Bonuse"_s)->setAsString(u"999"_s);
    lines->Post();
    EXPECT_EQ(FieldMoney(lines->FieldByName(u"Bonuse"_s)), Currency::fromRaw(125000));
    // The same gift twice is refused.
    lines->Append();
    lines->FieldByName(u"ProductCode"_s)->setAsString(Part);
    EXPECT_EQ(ErrorOf([&] { lines->Post(); }), u"商品不能重复"_s);
    // The refused Post leaves the dataset in insert state, so the duplicate is cancelled before
    // the order is saved.
    lines->Cancel();
    d.ToolButtonSaveClick();
    TClientDataSet* head = d.DmGiftExchangeIndent()->CdsGiftExchangeIndent();
    // The head takes 3 x 12.5 = 37.5; with the typed value it would have been 2997.
    EXPECT_EQ(FieldMoney(head->FieldByName(u"Bonuse"_s)), Currency::fromRaw(375000));
    EXPECT_TRUE(Text(head, u"SerialNo"_s).startsWith(u"LPDD"_s));

    // A sheet that brings its own bonus is refused before anything is imported.
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(u"gifts.xlsx"_s);
    TSpreadsheetWorkbook book;
    // The forbidden column carries 0, so the refusal depends on the column being there and not on
    // its amount.
    const QStringList rows[] = {{u"商品编码"_s, u"数量"_s, u"抵扣奖励金"_s}, {Part, u"1"_s, u"0"_s}};
    // Sheet cells count from 1 and the array from 0, hence the + 1 on both indexes.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            book.sheet(0).setText(r + 1, c + 1, rows[r][c]);
    book.save(path);
    InstallExcelHooks(*Global);
    QString refusal;
    Dialogs = [&](QDialog& dialog) {
        auto& import = dynamic_cast<TFormImportData&>(dialog);
        import.LoadFile(path);
        // The refusal arrives as an exception from the button. Catching it here keeps its text for
        // the check and lets the handler still return a dialog result.
        try {
            import.ButtonOkClick();
        } catch (const EKvoError& e) {
            refusal = e.message();
        }
        return import.result();
    };
    d.MenuImportClick();
    EXPECT_EQ(refusal, u"导入的数据中不能存在列：抵扣奖励金"_s);
    // Still the one line entered by hand: the sheet's row was not added.
    EXPECT_EQ(lines->RecordCount(), 1);
}

// The note typed on a new order is saved with it; once approved it changes through 添加备注 only.
TEST_F(GiftBills, AnOrdersNoteIsSavedWithTheOrder) {
    // The first form lives in its own block and is gone before the order is reopened, so only the
    // serial number carries over and the note has to come back from the server.
    QString serial;
    {
        TFormGiftExchangeIndentEdit d;
        d.Open(u"礼品兑换订单"_s, QString());
        PickMember(d);
        TClientDataSet* lines = d.DmGiftExchangeIndent()->CdsGiftExchangeIndentDtl();
        lines->Append();
        lines->FieldByName(u"ProductCode"_s)->setAsString(Part);
        lines->Post();
        // Typed into the control and not into the field, so the save also has to carry the memo's
        // text over to the dataset.
        Child<TDBMemo>(&d, "DBMemoNote")->setPlainText(u"会员周末到店领取"_s);
        d.ToolButtonSaveClick();
        ASSERT_EQ(Errors, QStringList());
        serial = Text(d.DmGiftExchangeIndent()->CdsGiftExchangeIndent(), u"SerialNo"_s);
    }
    TFormGiftExchangeIndentEdit d;
    d.Open(u"礼品兑换订单"_s, serial);
    TClientDataSet* head = d.DmGiftExchangeIndent()->CdsGiftExchangeIndent();
    EXPECT_EQ(Text(head, u"Note"_s), u"会员周末到店领取"_s);
    d.SpeedButtonApproveClick();
    ASSERT_EQ(Errors, QStringList());
    // The refusal comes from Edit itself, before any field could be changed.
    EXPECT_EQ(ErrorOf([&] { head->Edit(); }), u"不能编辑已审核的单据，如要附加备注信息，请点击添加备注"_s);
    EXPECT_EQ(Text(head, u"Note"_s), u"会员周末到店领取"_s);
}

TEST_F(GiftBills, AMemberChangeDropsTheOrdersLinesAndTheServerRefusesAnExchangeBeyondTheBonus) {
    Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 5}});
    // Within the known member's bonus.
    SetGift(PartId, u"5"_s);
    // An approved order of two gifts for the known member.
    TDmGiftExchangeIndent order(Global.get());
    order.Open(u"礼品兑换订单"_s, QString());
    order.CdsGiftExchangeIndent()->Append();
    for (const auto& [f, v] : {std::pair{u"MemberId"_s, dm::KnownMemberId},
                               {u"Mobile"_s, dm::KnownMobile},
                               {u"MemberName"_s, dm::KnownName}})
        order.CdsGiftExchangeIndent()->FieldByName(f)->setAsString(v);
    TClientDataSet* ol = order.CdsGiftExchangeIndentDtl();
    ol->Append();
    ol->FieldByName(u"ProductCode"_s)->setAsString(Part);
    ol->FieldByName(u"Quantity"_s)->setAsInteger(2);
    ol->Post();
    // The save returns the order's serial number, which the pickers and the later bills use to
    // refer to this order.
    const QString indent = order.SetGiftExchangeIndent(false);
    order.ApproveGiftExchangeIndent();

    TFormGiftExchangeEdit d;
    d.Open(u"礼品兑换出库单"_s, QString());
    PickMember(d);
    Dialogs = [&](QDialog& dialog) {
        if (auto* pick = dynamic_cast<TFormSelectIndent*>(&dialog)) {
            EXPECT_TRUE(pick->CdsResult()->Locate(u"SerialNo"_s, indent));
            pick->BitBtnSelectClick();
            return int(QDialog::Rejected);
        }
        // This cast names a base class, so it follows the specific one: a picker derived from it
        // would otherwise land here and be searched for a depot.
        if (auto* depots = dynamic_cast<TFormSelectBase*>(&dialog)) {
            EXPECT_TRUE(depots->CdsResult()->Locate(u"DepotId"_s, MainDepotId, loCaseInsensitive));
            depots->BitBtnSelectClick();
            return int(QDialog::Accepted);
        }
        auto& input = dynamic_cast<TFormInputQuantity&>(dialog);
        // The input opens with the order's quantity already filled in, and it is accepted
        // unchanged.
        EXPECT_EQ(input.Quantity(), 2);
        input.ButtonOkClick();
        return int(QDialog::Accepted);
    };
    d.ButtonSelectIndentClick();
    EXPECT_EQ(Errors, QStringList());
    TClientDataSet* head = d.DmGiftExchange()->CdsGiftExchange();
    TClientDataSet* lines = d.DmGiftExchange()->CdsGiftExchangeDtl();
    EXPECT_EQ(Text(head, u"IndentSerialNo"_s), indent);
    ASSERT_EQ(lines->RecordCount(), 1);
    // The line carries the gift list's price of 5 that SetGift put in place of SetUp's 12.5.
    EXPECT_EQ(FieldMoney(lines->FieldByName(u"Bonuse"_s)), Currency::fromInt(5));
    // Saved and approved, the order is delivered.
    d.ToolButtonSaveClick();
    // Approval follows the save, and the state read from the same head dataset shows that the form
    // has taken over the server's result.
    d.SpeedButtonApproveClick();
    EXPECT_EQ(Errors, QStringList());
    EXPECT_EQ(Text(head, u"State"_s), u"已完成"_s);

    // The order's "发货记录", read when its tab is shown, lists what the exchange delivered.
    TFormGiftExchangeIndentEdit shown;
    shown.Open(u"礼品兑换订单"_s, indent);
    // Switching the page is what loads the records, so it has to come before CdsOutStockDtl is
    // read.
    shown.findChild<QTabWidget*>(u"PageControl1"_s)
        ->setCurrentWidget(shown.findChild<QWidget*>(u"TabSheetOutStockDtl"_s));
    EXPECT_EQ(Errors, QStringList());
    TClientDataSet* records = shown.CdsOutStockDtl();
    ASSERT_EQ(records->RecordCount(), 1);
    EXPECT_EQ(Text(records, u"OutBillType"_s), u"礼品兑换出库单"_s);
    EXPECT_EQ(Text(records, u"OutSerialNo"_s), Text(head, u"SerialNo"_s));
    EXPECT_EQ(Text(records, u"ShopProductName"_s), Global->DmProduct()->GetShopProductName(PartId));
    EXPECT_EQ(records->FieldByName(u"OutQuantity"_s)->AsInteger(), 2);
    // Checks total against price times quantity, so the test does not depend on which price the
    // record carries.
    EXPECT_EQ(FieldMoney(records->FieldByName(u"OutTotal"_s)),
              FieldMoney(records->FieldByName(u"OutPrice"_s)) * Currency::fromInt(2));

    // Another member on a linked bill: order and lines go.
    TFormGiftExchangeEdit again;
    again.Open(u"礼品兑换出库单"_s, QString());
    PickMember(again);
    // The order number is written directly to the head, without the order picker. That is enough
    // to make the bill a linked one.
    again.DmGiftExchange()->CdsGiftExchange()->Edit();
    again.DmGiftExchange()->CdsGiftExchange()->FieldByName(u"IndentSerialNo"_s)->setAsString(indent);
    TClientDataSet* l2 = again.DmGiftExchange()->CdsGiftExchangeDtl();
    l2->Append();
    l2->FieldByName(u"ProductCode"_s)->setAsString(Part);
    l2->FieldByName(u"DepotName"_s)->setAsString(u"总仓"_s);
    l2->Post();
    // The row holds the same member as before, so the selection alone clears the order number and
    // the lines, without a comparison of ids.
    PickMember(again);
    EXPECT_EQ(l2->RecordCount(), 0);
    EXPECT_EQ(Text(again.DmGiftExchange()->CdsGiftExchange(), u"IndentSerialNo"_s), QString());

    // The gift now costs more bonus than the member has: the server refuses the exchange.
    SetGift(PartId, u"9999999"_s);
    l2->Append();
    l2->FieldByName(u"ProductCode"_s)->setAsString(Part);
    l2->FieldByName(u"DepotName"_s)->setAsString(u"总仓"_s);
    // The 1 typed here would be affordable. The refusal therefore shows that the approval goes by
    // the gift list's 9999999.
    l2->FieldByName(u"Bonuse"_s)->setAsString(u"1"_s);
    l2->Post();
    again.ToolButtonSaveClick();
    // Saving raises no objection; the bonus is checked on approval. Only the start of the message
    // is compared.
    EXPECT_TRUE(ErrorOf([&] { again.SpeedButtonApproveClick(); }).startsWith(u"会员奖励金不足"_s));
    // After the refusal the bill stays unapproved.
    EXPECT_EQ(Text(again.DmGiftExchange()->CdsGiftExchange(), u"State"_s), u"未审核"_s);
}
