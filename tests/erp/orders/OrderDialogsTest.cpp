// The orders' modules and dialogs against the stand-in server: an order moves 未审核 → 未执行 →
// 已完成; a product once per order; the executed quantity is a key the client never sends as a
// change and shows as the server counts it; "发货记录" lists what executed the order; a transfer
// order's shops default by where the user works and its shop buttons show by administrator and
// head office; a retail order starts unpaid, sent by express; the availability and balance
// dialogs list the stock and open orders and hide what the user may not see; a wholesale order's
// deliveries export from their own tab.

#include "tests/erp/workspace/StockFixture.h"

#include "erp/masterdata/FormSelectAddressBook.h"
#include "erp/masterdata/FormSelectEmployee.h"
#include "erp/orders/DmB2BIndent.h"
#include "erp/orders/DmMoveIndent.h"
#include "erp/orders/DmO2OIndent.h"
#include "erp/orders/FormAvailableQuantity.h"
#include "erp/orders/FormB2BIndentEdit.h"
#include "erp/orders/FormMoveIndentEdit.h"
#include "erp/orders/FormO2OIndentEdit.h"
#include "erp/orders/FormPartnerBalanceAndLimit.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/office/SpreadsheetImport.h"
#include "server/DemoMembers.h"
#include "tests/support/Widgets.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/FormExportData.h"
#include "toolkit/FormPrint.h"
#include "toolkit/FormSelectBase.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <functional>

using namespace Qt::StringLiterals;
using namespace kvo::test;
namespace dm = kvo::server::demo_members;

namespace {

// Builds the packet SetPermission takes for a user: one row per module name, with each right in
// the list below set to true. An empty list still gives a packet with its columns, but without
// rows.
QVariant AllRights(const QStringList& modules) {
    TClientDataSet cds;
    cds.FieldDefs()->Add(u"ModuleName"_s, ftWideString, 50);
    // The names are used twice, to declare the columns and to fill them in each row, so a right
    // added here is both defined and granted, and none is left null.
    const char* flags[] = {"CanBrowse", "CanModify",  "CanDelete",   "CanPrint",
                           "CanExport", "CanApprove", "CanUnApprove"};
    for (const char* f : flags)
        cds.FieldDefs()->Add(QString::fromLatin1(f), ftBoolean);
    cds.CreateDataSet();
    for (const QString& m : modules) {
        cds.Append();
        cds.FieldByName(u"ModuleName"_s)->setAsString(m);
        for (const char* f : flags)
            cds.FieldByName(QString::fromLatin1(f))->setAsBoolean(true);
        cds.Post();
    }
    return PackVariant(cds.Data());
}

} // namespace

class Orders : public TStockTest {
protected:
    // A new purchase or wholesale order of the test's vendor (or a new customer) into the main depot.
    void FillB2BHead(TFormB2BIndentEdit& d, const QString& partner) {
        TClientDataSet* head = d.DmB2BIndent()->CdsB2BIndent();
        // The head of a new order may already be in an editing state, so Edit is called just when
        // it is not. The head is left unposted here: the tests go on to add lines and save through
        // the dialog.
        if (!IsEditing(head)) head->Edit();
        head->FieldByName(u"PartnerId"_s)->setAsString(partner);
        // The name is this fixed text whichever partner id is passed. The export test expects the
        // address book's own name, which it reads from the order after opening it again.
        head->FieldByName(u"PartnerName"_s)->setAsString(u"订单往来单位"_s);
        head->FieldByName(u"DepotId"_s)->setAsString(MainDepotId);
        head->FieldByName(u"DepotName"_s)->setAsString(u"总仓"_s);
    }
    // Appends and posts one line; it serves the orders' lines and a delivery's lines alike, as
    // both have these fields. The checks of the dataset run in Post, so a refused line throws out
    // of here while still being inserted, and the caller has to cancel it before going on.
    static void AddLine(TClientDataSet* lines, const QString& code, int quantity, const QString& price = {}) {
        lines->Append();
        lines->FieldByName(u"ProductCode"_s)->setAsString(code);
        lines->FieldByName(u"Quantity"_s)->setAsInteger(quantity);
        // No price given is not the same as a price of 0: the field stays as Append left it. The
        // transfer orders use this.
        if (!price.isEmpty()) lines->FieldByName(u"Price"_s)->setAsString(price);
        lines->Post();
    }
    // The first wholesale customer of the demo company.
    QString Customer() {
        TClientDataSet book;
        // The service answers with a packed dataset, which has to be unpacked before it is loaded.
        // The id is then read from the row the cursor stands on after loading, so the order of the
        // service's rows decides which customer it is.
        book.setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(Global->LoginId(), u"下游批发商"_s,
                                                                       QString(), QString()))
                         .toByteArray());
        return Text(&book, u"AddressBookId"_s);
    }
    // The known demo member, as F7 picks him on a retail order.
    static void PickMember(TFormO2OIndentEdit& d) {
        TClientDataSet member;
        // The member is built by hand as a dataset of one row, so no picker has to be opened and
        // answered.
        DeclareFields(&member, {{u"MemberId", u"", ftGuid, 38},
                                {u"Mobile", u"", ftWideString, 20},
                                {u"MemberName", u"", ftWideString, 30}});
        member.CreateDataSet();
        member.Append();
        member.FieldByName(u"MemberId"_s)->setAsString(dm::KnownMemberId);
        member.FieldByName(u"Mobile"_s)->setAsString(dm::KnownMobile);
        member.FieldByName(u"MemberName"_s)->setAsString(dm::KnownName);
        member.Post();
        // Calls what the dialog does with a picked member directly. The dataset is local to this
        // function, so the dialog must have taken what it needs before the call returns.
        d.MemberSelected(&member);
    }
    // A new order of Type made by Fill gets a note typed before its first save; the saved order
    // opened again has it, and a note changed there is saved too.
    template <class Dialog>
    void ExpectNoteKept(const QString& Type, const std::function<void(Dialog&)>& Fill,
                        const std::function<TClientDataSet*(Dialog&)>& Head) {
        // The number is what passes from one dialog to the next, so it lives outside the first
        // dialog's scope.
        QString serial;
        {
            // This dialog is destroyed at the end of the block, so the note read by the next one
            // has to come from the saved order and not from the datasets it was typed into.
            Dialog d;
            d.Open(Type, QString());
            Fill(d);
            // The text goes into the memo itself and not into the Note field, so the way from the
            // control to the saved field is tested too.
            Child<TDBMemo>(&d, "DBMemoNote")->setPlainText(u"月底前到货"_s);
            d.ToolButtonSaveClick();
            // A failed ASSERT leaves just this function. A calling test with several order types
            // still goes on to its next one.
            ASSERT_EQ(Errors, QStringList());
            serial = Text(Head(d), u"SerialNo"_s);
        }
        Dialog d;
        d.Open(Type, serial);
        EXPECT_EQ(Text(Head(d), u"Note"_s), u"月底前到货"_s);
        Child<TDBMemo>(&d, "DBMemoNote")->setPlainText(u"改为下周到货"_s);
        d.ToolButtonSaveClick();
        ASSERT_EQ(Errors, QStringList());
        // A third dialog is needed because the second one still holds the text just typed, which
        // would match even if nothing had been saved.
        Dialog again;
        again.Open(Type, serial);
        EXPECT_EQ(Text(Head(again), u"Note"_s), u"改为下周到货"_s);
    }
    // isHidden asks about the button's own state and not whether its parents are on screen, so it
    // works on a dialog that was never shown, where isVisible would be false for each button. A
    // name that finds no button gives false as well.
    static bool Shown(QWidget* d, const QString& name) {
        auto* b = d->findChild<QPushButton*>(name);
        return b && !b->isHidden();
    }
};

TEST_F(Orders, APurchaseOrderIsApprovedExecutedByItsReceiptAndListsItInItsDeliveries) {
    TFormB2BIndentEdit d;
    d.Open(u"采购订单"_s, QString());
    // The balance is offered on a wholesale order; the wholesale test checks that the same button
    // is shown there.
    EXPECT_FALSE(Shown(&d, u"ButtonBalance"_s));
    EXPECT_EQ(d.findChild<QPushButton*>(u"ButtonCreateBill"_s)->text(), u"创建采购入库单 F11"_s);
    TClientDataSet* head = d.DmB2BIndent()->CdsB2BIndent();
    TClientDataSet* lines = d.DmB2BIndent()->CdsB2BIndentDtl();
    EXPECT_EQ(Text(head, u"State"_s), u"未审核"_s);
    // A line cannot be added before a partner is chosen. The head is filled straight after this,
    // and from then on lines are accepted.
    EXPECT_EQ(ErrorOf([&] { d.ToolButtonAppendDtlClick(); }), u"请先选择往来单位"_s);
    FillB2BHead(d, Vendor);
    AddLine(lines, Part, 6, u"9"_s);
    EXPECT_EQ(lines->FieldByName(u"ExecuteQuantity"_s)->AsInteger(), 0);
    // A product once, whatever the case of its id; a quantity of at least 1.
    lines->Append();
    lines->FieldByName(u"ProductCode"_s)->setAsString(Part);
    EXPECT_EQ(ErrorOf([&] { lines->Post(); }), u"商品不能重复"_s);
    // The refused Post leaves the line being inserted, so the same line is given another product
    // and tried again. Its product and price are now acceptable, which leaves the quantity of 0 as
    // the reason for the second refusal.
    lines->FieldByName(u"ProductCode"_s)->setAsString(Phone);
    lines->FieldByName(u"Quantity"_s)->setAsInteger(0);
    lines->FieldByName(u"Price"_s)->setAsString(u"100"_s);
    EXPECT_EQ(ErrorOf([&] { lines->Post(); }), u"数量必须大于0"_s);
    // Drops the refused line so that the save below sends just the line of 6.
    lines->Cancel();
    // The executed quantity finds the line again but is never sent as a change.
    const TProviderFlags executed = lines->FieldByName(u"ExecuteQuantity"_s)->ProviderFlags();
    EXPECT_TRUE(executed.testFlag(pfInKey));
    EXPECT_FALSE(executed.testFlag(pfInUpdate));
    d.ToolButtonSaveClick();
    ASSERT_EQ(Errors, QStringList());
    const QString serial = Text(head, u"SerialNo"_s);
    EXPECT_TRUE(serial.startsWith(u"CGDD"_s)) << serial.toStdString();
    // 6 units at 9 make 54; the cancelled line adds nothing.
    EXPECT_EQ(FieldMoney(head->FieldByName(u"Total"_s)), Currency::fromInt(54));
    auto* createBill = d.findChild<QPushButton*>(u"ButtonCreateBill"_s);
    // No receipt can be made from an unapproved order. The same button is enabled after the
    // approval below.
    EXPECT_FALSE(createBill->isEnabled());
    // 打印 F4 offers the order and the waybill; the order is printed only once approved, the
    // waybill at any time.
    auto* printMenu = d.findChild<QMenu*>(u"PopupMenuPrint"_s);
    ASSERT_NE(printMenu, nullptr);
    QStringList offered;
    for (QAction* a : printMenu->actions())
        offered << a->text();
    EXPECT_EQ(offered, (QStringList{u"打印单据"_s, u"打印快递单"_s}));
    EXPECT_EQ(d.findChild<QToolButton*>(u"ToolButtonPrintLabel"_s), nullptr);
    QStringList templates;
    // The hook answers dialogs in the user's place: it notes the template of each print dialog and
    // rejects it, so nothing is printed and the test does not wait.
    Dialogs = [&templates](QDialog& dialog) {
        if (auto* print = qobject_cast<TFormPrint*>(&dialog)) templates << print->StyleFileName();
        return int(QDialog::Rejected);
    };
    EXPECT_EQ(ErrorOf([&] { d.MenuItemPrintBillClick(); }), u"不能打印未审核的单据"_s);
    // ErrorOf gives this text when the call throws nothing, so a print that is allowed is checked
    // in the same way as one that is refused.
    EXPECT_EQ(ErrorOf([&] { d.MenuItemPrintExpressClick(); }), u"<no error>"_s);

    d.SpeedButtonApproveClick();
    EXPECT_EQ(ErrorOf([&] { d.MenuItemPrintBillClick(); }), u"<no error>"_s);
    // The hook refers to the local list, so it is taken away as soon as the printing is done.
    Dialogs = nullptr;
    // The waybill comes first although the order was tried before it: that first try was refused
    // before a print dialog opened and so left no entry. The order's template was added after the
    // approval.
    EXPECT_EQ(templates, (QStringList{u"快递单.xlt"_s, u"采购订单.xlt"_s}));
    EXPECT_EQ(Text(head, u"State"_s), u"未执行"_s);
    EXPECT_TRUE(createBill->isEnabled());
    EXPECT_EQ(ErrorOf([&] { lines->Edit(); }), u"不能编辑已审核的单据，如要附加备注信息，请点击添加备注"_s);

    // A receipt naming the order delivers part of it, then the rest: the order is done.
    Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 4}}, true, serial);
    // The module reloads the order from the server into the same datasets, so head and lines stay
    // usable. 4 of the 6 ordered units have come in, which leaves 2 open and the state unchanged.
    d.DmB2BIndent()->Open(u"采购订单"_s, serial);
    EXPECT_EQ(lines->FieldByName(u"ExecuteQuantity"_s)->AsInteger(), 4);
    EXPECT_EQ(Text(head, u"State"_s), u"未执行"_s);
    // 4 and 2 make the 6 ordered, and the state moves on without any call on the order itself.
    Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 2}}, true, serial);
    d.DmB2BIndent()->Open(u"采购订单"_s, serial);
    EXPECT_EQ(Text(head, u"State"_s), u"已完成"_s);
    d.OpenDeliveryRecords();
    TClientDataSet* records = d.CdsInOutDtl();
    // Two receipts of one line each give two records.
    EXPECT_EQ(records->RecordCount(), 2);
    EXPECT_EQ(Text(records, u"BillType"_s), u"采购入库单"_s);
}

// The note typed on a new order is saved with it, and changed with it while it is unapproved.
TEST_F(Orders, APurchaseOrWholesaleOrdersNoteIsSavedWithTheOrder) {
    for (const QString& type : {u"采购订单"_s, u"批发订单"_s}) {
        SCOPED_TRACE(type.toStdString());
        ExpectNoteKept<TFormB2BIndentEdit>(
            type,
            [&](TFormB2BIndentEdit& d) {
                // The partner has to fit the type: the fixture's vendor for a purchase order, a
                // customer from the book for a wholesale order.
                FillB2BHead(d, type == u"采购订单" ? Vendor : Customer());
                AddLine(d.DmB2BIndent()->CdsB2BIndentDtl(), Part, 2, u"9"_s);
            },
            [](TFormB2BIndentEdit& d) { return d.DmB2BIndent()->CdsB2BIndent(); });
    }
}

TEST_F(Orders, ATransferOrRetailOrdersNoteIsSavedWithTheOrder) {
    {
        SCOPED_TRACE("调拨订单");
        ExpectNoteKept<TFormMoveIndentEdit>(
            u"调拨订单"_s,
            [&](TFormMoveIndentEdit& d) {
                TClientDataSet* head = d.DmMoveIndent()->CdsMoveIndent();
                // For a head-office administrator the receiving shop starts empty, so the test
                // gives it; the sending shop is already filled with the head office.
                head->FieldByName(u"ToNodeId"_s)->setAsString(dc::WalkNodeId);
                head->FieldByName(u"ToNodeName"_s)->setAsString(dc::WalkNodeName);
                AddLine(d.DmMoveIndent()->CdsMoveIndentDtl(), Phone, 2);
            },
            [](TFormMoveIndentEdit& d) { return d.DmMoveIndent()->CdsMoveIndent(); });
    }
    SCOPED_TRACE("零售订单");
    ExpectNoteKept<TFormO2OIndentEdit>(
        u"零售订单"_s,
        [&](TFormO2OIndentEdit& d) {
            // The dialog refuses lines on a retail order until a member is chosen, so the member
            // comes before the line here as well.
            PickMember(d);
            AddLine(d.DmO2OIndent()->CdsO2OIndentDtl(), Part, 2, u"15"_s);
        },
        [](TFormO2OIndentEdit& d) { return d.DmO2OIndent()->CdsO2OIndent(); });
}

TEST_F(Orders, AWholesaleOrderOffersTheBalanceAndItsAvailabilityListsStockAndOpenOrders) {
    Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 7}});
    // The same part in a second depot, so that the availability dialog has two stock rows to list.
    Receive(FaultyDepotId, u"保修坏品仓"_s, {{Part, QString(), 2}});
    const QString custom = Customer();
    TFormB2BIndentEdit d;
    d.Open(u"批发订单"_s, QString());
    EXPECT_TRUE(Shown(&d, u"ButtonBalance"_s));
    // The balance belongs to a partner, so the button is refused until the order names one.
    EXPECT_EQ(ErrorOf([&] { d.ButtonBalanceClick(); }), u"请选往来单位"_s);
    FillB2BHead(d, custom);
    AddLine(d.DmB2BIndent()->CdsB2BIndentDtl(), Part, 5, u"20"_s);
    d.ToolButtonSaveClick();
    d.SpeedButtonApproveClick();
    ASSERT_EQ(Errors, QStringList());

    TFormAvailableQuantity available;
    available.Open(RootNodeId, PartId);
    // The depots are listed separately, 7 in one and 2 in the other, and not added up to one row
    // of 9.
    EXPECT_EQ(available.CdsStock()->RecordCount(), 2);
    ASSERT_EQ(available.CdsIndent()->RecordCount(), 1);
    // Nothing has been delivered on the order yet, so its full 5 are open.
    EXPECT_EQ(available.CdsIndent()->FieldByName(u"Quantity"_s)->AsInteger(), 5);
    EXPECT_EQ(Text(available.CdsIndent(), u"SerialNo"_s),
              Text(d.DmB2BIndent()->CdsB2BIndent(), u"SerialNo"_s));

    // A shop's assistant without the rights sees "*" for both figures.
    Global.reset();
    // The administrator's session is dropped before the assistant signs in. The dialogs opened
    // before belong to that earlier session and are not used again below.
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    TFormPartnerBalanceAndLimit balance;
    // The partner must be set before FormShow, which fills the edits; the test calls it directly
    // instead of showing the dialog.
    balance.PartnerId = custom;
    balance.FormShow();
    EXPECT_EQ(balance.findChild<QLineEdit*>(u"EditBalance"_s)->text(), u"*"_s);
    EXPECT_EQ(balance.findChild<QLineEdit*>(u"EditMaxBalance"_s)->text(), u"*"_s);
}

TEST_F(Orders, ATransferOrdersShopsFollowWhereTheUserWorksAndItsApprovalAsksTheOrderingShop) {
    // Granted while the administrator is still signed in. The assistant signs in near the end of
    // the test and then needs these rights for his own order.
    Global->RIOErpWeb()->SetPermission(Global->LoginId(), dc::ShopAssistant, AllRights({u"调拨订单"_s}));
    // An administrator at the head office chooses both shops.
    {
        TFormMoveIndentEdit admin;
        admin.Open(u"调拨订单"_s, QString());
        TClientDataSet* head = admin.DmMoveIndent()->CdsMoveIndent();
        EXPECT_EQ(Text(head, u"FromNodeId"_s), RootNodeId);
        EXPECT_EQ(Text(head, u"ToNodeId"_s), QString());
        EXPECT_TRUE(Shown(&admin, u"ButtonSelectFromNode"_s));
        EXPECT_TRUE(Shown(&admin, u"ButtonSelectToNode"_s));
        EXPECT_EQ(ErrorOf([&] { admin.ToolButtonAppendDtlClick(); }), u"请先选择调入门店"_s);
        head->FieldByName(u"ToNodeId"_s)->setAsString(RootNodeId);
        head->FieldByName(u"ToNodeName"_s)->setAsString(u"总部"_s);
        // Both fields take the head office without complaint; the comparison of the two shops is
        // made when the head is posted. The dialog is then thrown away unsaved.
        EXPECT_EQ(ErrorOf([&] { head->Post(); }), u"调入门店和调出门店不能相同"_s);
    }

    // A head-office user who is no administrator sends from the head office (F7 is not his) and
    // picks the receiving shop with F8.
    IKvoErpWeb* erp = Global->RIOErpWeb();
    erp->SetEmployee(Global->LoginId(), RootNodeId, u"钱芳"_s, u"财务部"_s, QString(), QString(), false,
                     false);
    // The new user needs a known password and his rights before the administrator's session ends,
    // as the test signs in as him right after it.
    Global->RIOSystemWeb()->ResetPassword(Global->LoginId(), u"钱芳"_s, u"qf-pw-555"_s);
    erp->SetPermission(Global->LoginId(), u"钱芳"_s, AllRights({u"调拨订单"_s}));
    Global.reset();
    Global = SignIn(u"钱芳"_s, u"qf-pw-555"_s);
    {
        TFormMoveIndentEdit office;
        office.Open(u"调拨订单"_s, QString());
        TClientDataSet* head = office.DmMoveIndent()->CdsMoveIndent();
        EXPECT_EQ(Text(head, u"FromNodeId"_s), RootNodeId);
        EXPECT_FALSE(Shown(&office, u"ButtonSelectFromNode"_s));
        EXPECT_TRUE(Shown(&office, u"ButtonSelectToNode"_s));
        QStringList offered;
        // Answers the shop picker: it notes the shops on offer and takes the receiving one. The
        // ids are put in upper case because the same id may come in either case.
        Dialogs = [&](QDialog& d) {
            auto* picker = dynamic_cast<TFormSelectAddressBook*>(&d);
            if (!picker) return 0;
            TClientDataSet* shops = picker->CdsResult();
            for (shops->First(); !shops->Eof(); shops->Next())
                offered << shops->FieldByName(u"AddressBookId"_s)->AsString().toUpper();
            // The loop above leaves the cursor at the end of the shops, so Locate has to bring it
            // back to the wanted one before the selection is made.
            if (shops->Locate(u"AddressBookId"_s, dc::WalkNodeId, loCaseInsensitive))
                picker->BitBtnSelectClick();
            return 1;
        };
        office.PreviewKey(Qt::Key_F7); // no picker: the sending shop stays the head office
        EXPECT_EQ(Text(head, u"FromNodeId"_s), RootNodeId);
        // Had F7 opened the picker, the hook would have filled this list, so an empty list shows
        // that the key opened none.
        EXPECT_TRUE(offered.isEmpty());
        EXPECT_TRUE(office.PreviewKey(Qt::Key_F8));
        Dialogs = nullptr;
        EXPECT_TRUE(offered.contains(dc::WalkNodeId.toUpper()));
        EXPECT_EQ(Text(head, u"ToNodeId"_s).toUpper(), dc::WalkNodeId.toUpper());
        EXPECT_EQ(Text(head, u"ToNodeName"_s), dc::WalkNodeName);
    }

    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    TFormMoveIndentEdit d;
    d.Open(u"调拨订单"_s, QString());
    TClientDataSet* head = d.DmMoveIndent()->CdsMoveIndent();
    TClientDataSet* lines = d.DmMoveIndent()->CdsMoveIndentDtl();
    EXPECT_EQ(Text(head, u"FromNodeId"_s), RootNodeId);
    // The test has set neither shop: the head office as sender and the user's own shop as receiver
    // come from where he works.
    EXPECT_EQ(Text(head, u"ToNodeId"_s).toUpper(), dc::WalkNodeId.toUpper());
    EXPECT_EQ(Text(head, u"ToNodeName"_s), dc::WalkNodeName);
    EXPECT_FALSE(Shown(&d, u"ButtonSelectFromNode"_s));
    EXPECT_FALSE(Shown(&d, u"ButtonSelectToNode"_s));
    AddLine(lines, Phone, 3);
    EXPECT_EQ(ErrorOf([&] { AddLine(lines, Phone, 1); }), u"商品不能重复"_s);
    // The refused second line is still being inserted. Cancel drops it, so the save meets just the
    // first line.
    lines->Cancel();
    d.ToolButtonSaveClick();
    ASSERT_EQ(Errors, QStringList());
    const QString serial = Text(head, u"SerialNo"_s);
    EXPECT_TRUE(serial.startsWith(u"DBDD"_s)) << serial.toStdString();
    // The shop's own user approves its order: the right is asked on the ordering shop.
    d.SpeedButtonApproveClick();
    ASSERT_EQ(Errors, QStringList());
    EXPECT_EQ(Text(head, u"State"_s), u"未执行"_s);
    // Ending an order by hand leads to the same state as executing it in full, so 已完成 alone does
    // not mean that goods have moved: the deliveries below are empty.
    d.ToolButtonTerminateClick();
    EXPECT_EQ(Text(head, u"State"_s), u"已完成"_s);
    d.OpenDeliveryRecords();
    EXPECT_EQ(d.CdsInOutDtl()->RecordCount(), 0);
}

// A transfer order's handler is one of the sending shop's; its deliveries print through a template
// the user chooses (the order's own prints its lines on the tab 明细).
TEST_F(Orders, ATransferOrdersHandlerIsOfTheSendingShopAndItsDeliveriesPrintWithoutTheOrdersTemplate) {
    TFormMoveIndentEdit d;
    d.Open(u"调拨订单"_s, QString());
    TClientDataSet* head = d.DmMoveIndent()->CdsMoveIndent();
    head->FieldByName(u"ToNodeId"_s)->setAsString(dc::WalkNodeId);
    head->FieldByName(u"ToNodeName"_s)->setAsString(dc::WalkNodeName);
    AddLine(d.DmMoveIndent()->CdsMoveIndentDtl(), Phone, 2);
    d.ToolButtonSaveClick();
    ASSERT_EQ(Errors, QStringList());
    // The employee picker is expected to open at the sending shop, so the test first makes sure
    // which shop that is.
    ASSERT_EQ(Text(head, u"FromNodeId"_s), RootNodeId);

    QStringList opened;
    // Notes where the tree of the employee picker stands when it opens, then rejects it, so the
    // order's handler is not changed.
    Dialogs = [&](QDialog& dialog) {
        if (auto* picker = dynamic_cast<TFormSelectEmployee*>(&dialog))
            opened = picker->findChild<TDBTreeView*>(u"DBTreeView1"_s)->SelectedPath();
        return int(QDialog::Rejected);
    };
    d.ButtonSelectHandlerClick();
    EXPECT_EQ(opened, QStringList{Global->NodeName(RootNodeId)});
    head->Edit();
    head->FieldByName(u"FromNodeId"_s)->Clear();
    // The first picker left its path here. Without emptying it the check below could not tell that
    // no picker opened this time.
    opened.clear();
    EXPECT_EQ(ErrorOf([&] { d.ButtonSelectHandlerClick(); }), u"请先选择调出门店"_s);
    EXPECT_TRUE(opened.isEmpty());
    // Gives the order its sending shop back and ends the edit before the approval.
    head->Cancel();

    d.SpeedButtonApproveClick();
    ASSERT_EQ(Errors, QStringList());
    QStringList printed;
    Dialogs = [&printed](QDialog& dialog) {
        // Each print dialog becomes one text, the template and the filter keyword joined by a bar,
        // so a dialog with neither gives just the bar.
        if (auto* print = qobject_cast<TFormPrint*>(&dialog))
            printed << print->StyleFileName() + u'|' + print->StyleFilterKeyword();
        return int(QDialog::Rejected);
    };
    auto* pages = Child<QTabWidget>(&d, "PageControl1");
    // The page in front decides what is printed, so the test brings up the deliveries first and
    // the order's lines second.
    pages->setCurrentWidget(Child<QWidget>(&d, "TabSheetInOutDtl"));
    d.SpeedButtonPrintClick();
    pages->setCurrentIndex(0);
    d.SpeedButtonPrintClick();
    Dialogs = nullptr;
    EXPECT_EQ(Errors, QStringList());
    EXPECT_EQ(printed, (QStringList{u"|"_s, u"调拨订单.xlt|调拨订单"_s}));
}

// F7 serves an order saved already too: the head office moves its unapproved purchase order to
// the shop, whose depot it then picks, and saves it under the same number.
TEST_F(Orders, TheHeadOfficeMovesASavedOrderToAShop) {
    const QString walkDepot = u"{A1000000-0000-4000-8000-000000000004}"_s; // 步行街店仓
    // Makes a hook that picks the row whose field has the value. Both are captured by copy,
    // because the hook runs later, when the key is pressed.
    const auto pick = [](const QString& field, const QString& value) {
        return [field, value](QDialog& dialog) {
            // The cast to a reference throws if any other kind of dialog opens, so a wrong dialog
            // cannot pass as the picker.
            auto& picker = dynamic_cast<TFormSelectBase&>(dialog);
            EXPECT_TRUE(picker.CdsResult()->Locate(field, value, loCaseInsensitive)) << value.toStdString();
            picker.BitBtnSelectClick();
            return int(QDialog::Accepted);
        };
    };
    QString serial;
    {
        TFormB2BIndentEdit d;
        d.Open(u"采购订单"_s, QString());
        FillB2BHead(d, Vendor);
        AddLine(d.DmB2BIndent()->CdsB2BIndentDtl(), Part, 4, u"9"_s);
        d.ToolButtonSaveClick();
        ASSERT_EQ(Errors, QStringList());
        serial = Text(d.DmB2BIndent()->CdsB2BIndent(), u"SerialNo"_s);
    }
    TFormB2BIndentEdit d;
    d.Open(u"采购订单"_s, serial);
    TClientDataSet* head = d.DmB2BIndent()->CdsB2BIndent();
    Dialogs = pick(u"AddressBookId"_s, dc::WalkNodeId);
    EXPECT_TRUE(d.PreviewKey(Qt::Key_F7));
    // The depot chosen before belonged to the head office, so moving the order to another shop
    // empties it and a depot of that shop has to be picked.
    EXPECT_EQ(Text(head, u"DepotId"_s), QString());
    // Each key opens a different picker with its own key field, so the hook is replaced before the
    // second key.
    Dialogs = pick(u"DepotId"_s, walkDepot);
    EXPECT_TRUE(d.PreviewKey(Qt::Key_F8));
    Dialogs = nullptr;
    d.ToolButtonSaveClick();
    ASSERT_EQ(Errors, QStringList());
    // The same number shows that the saved order was changed and no second one made; the count of
    // lines below shows that its line was not doubled.
    EXPECT_EQ(Text(head, u"SerialNo"_s), serial);
    EXPECT_EQ(Text(head, u"NodeId"_s).toUpper(), dc::WalkNodeId.toUpper());
    EXPECT_EQ(Text(head, u"DepotId"_s).toUpper(), walkDepot.toUpper());
    EXPECT_EQ(d.DmB2BIndent()->CdsB2BIndentDtl()->RecordCount(), 1);
}

TEST_F(Orders, ARetailOrderStartsUnpaidByExpressAndNeedsAMemberBeforeItsLines) {
    TFormO2OIndentEdit d;
    d.Open(u"零售订单"_s, QString());
    TClientDataSet* head = d.DmO2OIndent()->CdsO2OIndent();
    EXPECT_EQ(Text(head, u"State"_s), u"未审核"_s);
    EXPECT_EQ(Text(head, u"PayState"_s), u"未支付"_s);
    EXPECT_EQ(Text(head, u"DeliverMode"_s), u"快递发货"_s);
    EXPECT_EQ(Text(head, u"NodeId"_s), RootNodeId);
    EXPECT_EQ(ErrorOf([&] { d.ToolButtonAppendDtlClick(); }), u"请先选择会员手机号"_s);
    // The list of a member's business needs his mobile number, which a new order does not have
    // yet.
    EXPECT_EQ(ErrorOf([&] { d.ButtonMemberBizListClick(); }), u"会员手机号不能空白"_s);
    PickMember(d);
    // Choosing the member leaves the head posted, so the lines can follow.
    EXPECT_EQ(head->State(), dsBrowse);
    TClientDataSet* lines = d.DmO2OIndent()->CdsO2OIndentDtl();
    AddLine(lines, Part, 2, u"15"_s);
    d.ToolButtonSaveClick();
    ASSERT_EQ(Errors, QStringList());
    EXPECT_TRUE(Text(head, u"SerialNo"_s).startsWith(u"LSDD"_s));
    // 2 units at 15 make 30.
    EXPECT_EQ(FieldMoney(head->FieldByName(u"Total"_s)), Currency::fromInt(30));
    EXPECT_EQ(Text(head, u"PayState"_s), u"未支付"_s);
    d.SpeedButtonApproveClick();
    EXPECT_EQ(Text(head, u"State"_s), u"未执行"_s);
    d.SpeedButtonUnApproveClick();
    EXPECT_EQ(Text(head, u"State"_s), u"未审核"_s);
    // Errors gathers the messages of the steps since the last check, so this covers the approval
    // as well as its withdrawal.
    ASSERT_EQ(Errors, QStringList());
}

// The wholesale order's "发货记录" has its own tool bar with 导出明细: the deliveries' sheet, written
// under the order's number, "发货记录" and the customer.
TEST_F(Orders, AWholesaleOrdersDeliveriesExportUnderItsNumberAndCustomer) {
    InstallExcelHooks(*Global);
    Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 7}});
    TClientDataSet book;
    // The book is read here and not through Customer, because the customer's name is needed as
    // well as his id.
    book.setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(Global->LoginId(), u"下游批发商"_s,
                                                                   QString(), QString()))
                     .toByteArray());
    const QString custom = Text(&book, u"AddressBookId"_s);
    const QString customName = Text(&book, u"AddressBookName"_s);
    QString serial;
    {
        TFormB2BIndentEdit order;
        order.Open(u"批发订单"_s, QString());
        FillB2BHead(order, custom);
        AddLine(order.DmB2BIndent()->CdsB2BIndentDtl(), Part, 5, u"20"_s);
        order.ToolButtonSaveClick();
        order.SpeedButtonApproveClick();
        ASSERT_EQ(Errors, QStringList());
        serial = Text(order.DmB2BIndent()->CdsB2BIndent(), u"SerialNo"_s);
    }
    // A delivery of 2 executes part of it.
    TDmInOut delivery(Global.get());
    delivery.Open(u"批发出库单"_s, QString());
    TClientDataSet* head = delivery.CdsInOut();
    head->Append();
    head->FieldByName(u"PartnerId"_s)->setAsString(custom);
    head->FieldByName(u"PartnerName"_s)->setAsString(customName);
    head->FieldByName(u"DepotId"_s)->setAsString(MainDepotId);
    head->FieldByName(u"DepotName"_s)->setAsString(u"总仓"_s);
    // Naming the order is what ties the delivery to it and puts it in the order's deliveries.
    head->FieldByName(u"IndentSerialNo"_s)->setAsString(serial);
    AddLine(delivery.CdsInOutDtl(), Part, 2, u"20"_s);
    // The number is kept to recognise this delivery's row in the exported sheet.
    const QString delivered = delivery.SetInOut(false);
    delivery.ApproveInOut();

    TFormB2BIndentEdit d;
    d.Open(u"批发订单"_s, serial);
    auto* pages = Child<QTabWidget>(&d, "PageControl1");
    auto* export_ = Child<QToolButton>(&d, "TabSheetInOutDtlExport");
    EXPECT_EQ(export_->text(), u"导出明细"_s);
    pages->setCurrentWidget(Child<QWidget>(&d, "TabSheetInOutDtl"));
    const QString dir = makeTempDir();
    QString proposed;
    // Answers the export dialog. The folder is set before FormShow, the proposed file name is read
    // after it, and OK then writes the file; any other dialog is rejected.
    Dialogs = [&](QDialog& dialog) {
        auto* form = qobject_cast<TFormExportData*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        form->TargetFolder = dir;
        form->FormShow();
        proposed = Child<QLineEdit>(form, "EditFileName")->text();
        form->ButtonOkClick();
        return form->result();
    };
    export_->click();
    Dialogs = nullptr;
    ASSERT_EQ(Errors, QStringList());
    // A number or a customer's name may hold characters a file name cannot, so the expected name
    // goes through the same cleaning as the dialog's.
    const QString name = TFormExportData::SafeFileName(serial + u"发货记录("_s + customName + u')');
    EXPECT_EQ(proposed, name);
    const QStringList files = QDir(dir).entryList(QDir::Files);
    // The folder was made for this test, so the single file in it is the export.
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.front().startsWith(name + u'.')) << files.front().toStdString();
    const TSpreadsheetTable sheet = ReadSpreadsheetTableFromFile(dir + u'/' + files.front());
    ASSERT_GE(sheet.rows.size(), 1);
    // The columns are found by title, so their order in the sheet does not matter. A missing title
    // gives -1, which the checks below stop before it is used as an index.
    const qsizetype serialColumn = sheet.titles.indexOf(u"单据编号"_s);
    const qsizetype quantityColumn = sheet.titles.indexOf(u"数量"_s);
    ASSERT_GE(serialColumn, 0);
    ASSERT_GE(quantityColumn, 0);
    EXPECT_EQ(sheet.rows.front()[serialColumn], delivered);
    // The sheet shows the 2 delivered and not the 5 ordered.
    EXPECT_EQ(sheet.rows.front()[quantityColumn], u"2"_s);
}
