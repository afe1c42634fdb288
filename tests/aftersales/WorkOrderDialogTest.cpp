// The work-order dialog against the stand-in server: a new acceptance saved with the server's
// number, approved, noted and unapproved; the delete guards in their order; the code box's
// refusal of a second unfinished order; the tabs kept while a page has input.

#include "tests/aftersales/AfterSalesFixture.h"

#include "aftersales/FormCSEdit.h"
#include "aftersales/FrameCSFixEdit.h"
#include "aftersales/FrameCSFromCustomEdit.h"
#include "erp/workspace/FormBillEditBase.h"
#include "erp/workspace/FormInputQuantity.h"
#include "erp/workspace/FormNoteEdit.h"
#include "erp/workspace/FormSelectStock.h"
#include "platform/dbctrls/DBEdit.h"
#include "tests/support/Widgets.h"

#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace kvo::test;

// Drives the after-sales work-order dialog through its buttons, keys and tabs, then compares its
// data sets with what the server stores. A test usually makes an order with SaveOrder, approves it
// where the repair tab is needed, and calls Open, which puts the dialog into Form; Page and Head
// read through Form, so they need Open first. Modal dialogs are answered by the Dialogs callback,
// which must be set before the click or key that raises them. Refusals gather in Errors and
// prompts in Questions, so a test clears them before counting new ones. The deletion test works on
// the data module alone, without a dialog.
class WorkOrderDialog : public TAfterSalesTest {
protected:
    // The dialog is destroyed while the base fixture is still up; the base tears down only after
    // it.
    void TearDown() override {
        Form.reset();
        TAfterSalesTest::TearDown();
    }
    // An empty serial starts a new acceptance, already in edit; a given one loads that order. Form
    // owns the dialog, so the returned reference lasts until the next Open or TearDown. The dialog
    // is shown here because later checks ask whether it is still visible.
    TFormCSEdit& Open(const QString& serial = QString()) {
        Form = std::make_unique<TFormCSEdit>();
        Form->Open(CSWorkOrder, serial);
        Form->show();
        return *Form;
    }
    TFrameCSFromCustomEdit* Page() const { return Form->FrameCSFromCustomEdit(); }
    TClientDataSet* Head() const { return Page()->DmCSFromCustom()->CdsCSFromCustom(); }
    QToolButton* Button(QWidget* page, const char* name) { return Child<QToolButton>(page, name); }
    // Writes into the current record and calls Edit only if it is not being edited yet. That lets
    // a test call it again after a refused save and correct the same record. An empty brand is how
    // a test provokes the refusal for a blank field.
    void Fill(const QString& code, const QString& brand = u"华为"_s) {
        TClientDataSet* head = Head();
        if (!IsEditing(head)) head->Edit();
        Set(head, u"ProductType"_s, u"手机"_s);
        Set(head, u"ProductBrand"_s, brand);
        Set(head, u"ProductName"_s, u"Mate 70 测试"_s);
        Set(head, u"UniqueCode"_s, code);
        Set(head, u"Guarantee"_s, u"保修"_s);
        Set(head, u"ProcessMode"_s, u"自修"_s);
    }

    // 添加明细 answered as a user does: the part picked from the stock list, 25.00 each. Depots,
    // when given, receives the depots the list offered.
    void AnswerPartPicker(QStringList* Depots = nullptr) {
        // The callback stays in place after this method returns and keeps the Depots pointer, so
        // the caller's list must still exist whenever a stock picker opens. Dialogs other than the
        // two handled here are rejected.
        Dialogs = [this, Depots](QDialog& d) -> int {
            if (auto* stock = qobject_cast<TFormSelectStock*>(&d)) {
                // The depots are copied before the pick, while the picker's result set is as it
                // was offered.
                if (Depots) *Depots = Column(stock->CdsResult(), "DepotName");
                if (stock->CdsResult()->Locate(u"ProductCode"_s, Part)) stock->BitBtnSelectClick();
                return QDialog::Accepted;
            }
            if (auto* input = qobject_cast<TFormInputQuantity*>(&d)) {
                input->show();
                // Only the price is set and the quantity stays as the dialog proposes it. One
                // piece at 25 gives the parts' fee of 25.00 that the repair tests expect.
                input->SetPrice(Currency::fromInt(25));
                input->ButtonOkClick();
                return QDialog::Accepted;
            }
            return QDialog::Rejected;
        };
    }

    std::unique_ptr<TFormCSEdit> Form;
};

TEST_F(WorkOrderDialog, ANewAcceptanceSavesAtTheServersNumberAndApprovesNotesAndUnapproves) {
    Open();
    EXPECT_EQ(Child<QLabel>(Form.get(), "PanelBillType")->text(), u"售后工单"_s);
    EXPECT_TRUE(Child<QLabel>(Form.get(), "PanelCSFRomCustomInfo")->text().isEmpty());
    EXPECT_TRUE(Form->TabVisible(TFormCSEdit::TTab::FromCustom));
    for (auto tab : {TFormCSEdit::TTab::Fix, TFormCSEdit::TTab::Factory, TFormCSEdit::TTab::ToCustom})
        EXPECT_FALSE(Form->TabVisible(tab));
    EXPECT_FALSE(Form->SmsVisible());
    EXPECT_EQ(Text(Head(), u"Progress"_s), u"待检测"_s);
    EXPECT_EQ(Text(Head(), u"State"_s), u"未审核"_s);
    EXPECT_EQ(Text(Head(), u"NodeId"_s), dc::RootNodeId);
    QWidget* page = Page();
    // A new record can be saved or cancelled and nothing else: there is no stored order yet to
    // delete, approve or print.
    for (const char* name : {"SpeedButtonSave", "SpeedButtonCancel"})
        EXPECT_TRUE(Button(page, name)->isEnabled()) << name;
    for (const char* name :
         {"SpeedButtonAppend", "SpeedButtonDelete", "SpeedButtonApprove", "SpeedButtonPrint"})
        EXPECT_FALSE(Button(page, name)->isEnabled()) << name;

    // A missing brand is refused with the input kept; the corrected record takes the number.
    Fill(u"WO-DLG-0001"_s, QString());
    Button(page, "SpeedButtonSave")->click();
    EXPECT_EQ(Errors, QStringList{u"商品品牌 不能空白"_s});
    EXPECT_TRUE(IsEditing(Head()));
    EXPECT_EQ(Text(Head(), u"UniqueCode"_s), u"WO-DLG-0001"_s);
    // Errors collects across steps, so the expected refusal is removed before the next save is
    // checked against an empty list.
    Errors.clear();
    Fill(u"WO-DLG-0001"_s);
    Button(page, "SpeedButtonSave")->click();
    ASSERT_EQ(Errors, QStringList());
    // The number exists only after the save. The later checks look the order up on the server by
    // it, which is why a wrong prefix stops the test here.
    const QString serial = Form->SerialNo();
    ASSERT_TRUE(serial.startsWith(u"SHGD"_s)) << serial.toStdString();
    EXPECT_EQ(Progress(serial), u"待检测"_s);
    EXPECT_EQ(Child<QLabel>(Form.get(), "PanelBillType")->text(), u"售后工单（待检测）"_s);
    // The name just saved must be offered again for the same type and brand, so saving also feeds
    // the list of recent values.
    EXPECT_TRUE(Page()
                    ->DmCSFromCustom()
                    ->RecentValues(u"ProductName"_s, u"手机"_s, u"华为"_s)
                    .contains(u"Mate 70 测试"_s));
    EXPECT_TRUE(Form->DataChanged());

    // Printing waits for the approval.
    Button(page, "SpeedButtonPrint")->click();
    EXPECT_EQ(Errors, QStringList{u"不能打印未审核的单据"_s});
    Errors.clear();

    Button(page, "SpeedButtonApprove")->click();
    ASSERT_EQ(Errors, QStringList());
    // Approval moves two separate fields: Progress goes from 待检测 to 待维修, and State from 未审核 to
    // 已完成. Unapproving below must bring both back and hide the repair tab again.
    EXPECT_EQ(Progress(serial), u"待维修"_s);
    EXPECT_EQ(Text(Head(), u"State"_s), u"已完成"_s);
    EXPECT_TRUE(Form->TabVisible(TFormCSEdit::TTab::Fix));
    EXPECT_TRUE(Button(page, "SpeedButtonUnApprove")->isEnabled());
    EXPECT_FALSE(Button(page, "SpeedButtonApprove")->isEnabled());

    Dialogs = [](QDialog& d) {
        auto* note = qobject_cast<TFormNoteEdit*>(&d);
        if (!note) return int(QDialog::Rejected);
        note->SetNote(u"客户要求保留数据"_s);
        return int(QDialog::Accepted);
    };
    Button(page, "ToolButtonAddNote")->click();
    ASSERT_EQ(Errors, QStringList());
    // Read from the server's side, so the note has been stored although the order was already
    // approved and the page's save button was not pressed.
    EXPECT_EQ(Fact(serial, u"FromCustomNote"_s), u"客户要求保留数据"_s);

    Button(page, "SpeedButtonUnApprove")->click();
    ASSERT_EQ(Errors, QStringList());
    EXPECT_EQ(Progress(serial), u"待检测"_s);
    EXPECT_EQ(Text(Head(), u"State"_s), u"未审核"_s);
    EXPECT_FALSE(Form->TabVisible(TFormCSEdit::TTab::Fix));
}

// An unapproved acceptance is deleted only once no later step stands on its order; the steps are
// asked in the order they would be taken back.
TEST_F(WorkOrderDialog, DeletingAnAcceptanceIsRefusedWhileALaterStepStandsOnItInOrder) {
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd 00:00:00.000"_s);
    struct Case {
        const char* steps;
        QString refusal;
    };
    // The steps add up from case to case, and the refusal names the latest one present. With
    // "fix,send" both a repair and a factory shipment exist, yet the message asks for the shipment
    // to be deleted first. The empty case shows that an order without later steps can go.
    const Case cases[] = {
        {"fix", u"不能删除受理信息，除非先删除维修信息"_s},
        {"fix,send", u"不能删除受理信息，除非先删除返厂信息"_s},
        {"fix,send,return", u"不能删除受理信息，除非先删除返回信息"_s},
        {"fix,send,return,pickup", u"不能删除受理信息，除非先删除取机信息"_s},
        {"", u"<no error>"_s},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own order and code, WO-DEL-1 to WO-DEL-5, since the refused ones stay
        // in the table.
        const QString serial = SaveOrder({.code = u"WO-DEL-%1"_s.arg(++n)});
        const QStringList steps = QString::fromUtf8(c.steps).split(u',', Qt::SkipEmptyParts);
        // The steps as the server would hold them, written straight into its tables.
        if (steps.contains(u"fix"_s))
            Sql(u"INSERT INTO CSFix (CompanyCode, SerialNo, NodeId, FixDate, FixEngineer, State) "
                "VALUES (?, ?, ?, ?, 'admin', '未审核')"_s,
                {dc::CompanyCode, serial, dc::RootNodeId, today});
        if (steps.contains(u"send"_s)) {
            // A shipment is a bill of its own, numbered FC- plus the order's serial. What ties it
            // to the work order is the CSFromCustomSerialNo of its detail line, so both rows are
            // needed; the return below is built the same way with FH-.
            Sql(u"INSERT INTO CSToFactory (CompanyCode, SerialNo, BillType, BillDate, NodeId, FactoryId, "
                u"State) "
                "VALUES (?, ?, '售后返厂单', ?, ?, ?, '未审核')"_s,
                {dc::CompanyCode, u"FC-"_s + serial, today, dc::RootNodeId, Vendor});
            Sql(u"INSERT INTO CSToFactoryDtl (CompanyCode, SerialNo, CSFromCustomSerialNo) VALUES (?, ?, ?)"_s,
                {dc::CompanyCode, u"FC-"_s + serial, serial});
        }
        if (steps.contains(u"return"_s)) {
            Sql(u"INSERT INTO CSFromFactory (CompanyCode, SerialNo, BillType, BillDate, NodeId, FactoryId, "
                u"State) "
                "VALUES (?, ?, '售后返回单', ?, ?, ?, '未审核')"_s,
                {dc::CompanyCode, u"FH-"_s + serial, today, dc::RootNodeId, Vendor});
            Sql(u"INSERT INTO CSFromFactoryDtl (CompanyCode, SerialNo, CSFromCustomSerialNo) VALUES (?, ?, ?)"_s,
                {dc::CompanyCode, u"FH-"_s + serial, serial});
        }
        if (steps.contains(u"pickup"_s))
            Sql(u"INSERT INTO CSToCustom (CompanyCode, SerialNo, NodeId, ToCustomDate, Handler, State) "
                "VALUES (?, ?, ?, ?, 'admin', '未审核')"_s,
                {dc::CompanyCode, serial, dc::RootNodeId, today});
        TDmCSFromCustom dm(Global.get());
        dm.Open(CSWorkOrder, serial);
        EXPECT_EQ(ErrorOf([&] { dm.DeleteCSFromCustom(); }), c.refusal) << c.steps;
        EXPECT_EQ(Progress(serial), c.refusal == u"<no error>" ? u"<none>"_s : u"待检测"_s) << c.steps;
    }
}

TEST_F(WorkOrderDialog, LeavingTheCodeBoxRefusesAnUnfinishedOrderOfTheSameCodeInTheShop) {
    const QString first = SaveOrder({.code = u"WO-SAME-0001"_s});
    Open();
    // The stored code is WO-SAME-0001 and the typed one is in lower case, so the refusal also
    // shows that the comparison ignores case.
    Fill(u"wo-same-0001"_s);
    auto* code = Child<TDBEdit>(Page(), "DBEditUniqueCode");
    code->setText(u"wo-same-0001"_s);
    // The exit handler is called directly, so the check does not depend on where the keyboard
    // focus is.
    EXPECT_EQ(ErrorOf([&] { Page()->DBEditUniqueCodeExit(); }), u"已经存在相同唯一码的未完成的售后工单"_s);
    // A finished order of the code no longer counts.
    Sql(u"UPDATE CSFromCustom SET Progress = '已完成' WHERE SerialNo = ?"_s, {first});
    EXPECT_EQ(ErrorOf([&] { Page()->DBEditUniqueCodeExit(); }), u"<no error>"_s);
    // A code with a quote reaches the filter as a literal.
    code->setText(u"A'B) or (1 = 1"_s);
    // No order has this code, so the handler must report neither a duplicate nor an error from the
    // filter.
    EXPECT_EQ(ErrorOf([&] { Page()->DBEditUniqueCodeExit(); }), u"<no error>"_s);
}

TEST_F(WorkOrderDialog, ATabWithInputCannotBeLeftNorTheDialogClosedAndDisabledKeysAreSwallowed) {
    const QString serial = SaveOrder({.code = u"WO-TAB-0001"_s});
    // Approval brings the order to 待维修, the state in which the repair tab is shown.
    Approve(serial);
    Open(serial);
    ASSERT_TRUE(Form->TabVisible(TFormCSEdit::TTab::Fix));
    ASSERT_TRUE(Form->SelectTab(TFormCSEdit::TTab::Fix));
    TFrameCSFixEdit* fix = Form->FrameCSFixEdit();
    ASSERT_NE(fix, nullptr);
    // The order has no repair yet: a new one is shown at once, only 保存 and 取消 enabled.
    EXPECT_TRUE(IsEditing(fix->DmCSFix()->CdsCSFix()));
    EXPECT_EQ(Text(fix->DmCSFix()->CdsCSFix(), u"State"_s), u"未审核"_s);
    EXPECT_TRUE(Child<QToolButton>(fix, "SpeedButtonSave")->isEnabled());
    EXPECT_FALSE(Child<QToolButton>(fix, "SpeedButtonApprove")->isEnabled());
    Questions.clear();
    EXPECT_FALSE(Form->SelectTab(TFormCSEdit::TTab::FromCustom));
    EXPECT_EQ(Form->ActiveTab(), TFormCSEdit::TTab::Fix);
    // The second attempt to get away from the input. Together with the SelectTab above it accounts
    // for the two identical prompts expected below.
    Form->reject();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Questions, (QStringList{u"请先保存或者取消"_s, u"请先保存或者取消"_s}));
    // F3 on the repair tab presses nothing and is consumed.
    EXPECT_TRUE(Form->PreviewKey(Qt::Key_F3));
    // Progress still at 待维修 proves that F3 was consumed without approving the unsaved repair.
    EXPECT_EQ(Progress(serial), u"待维修"_s);
}

// "添加明细 F5" on the repair tab: the shop's stock without its faulty-goods depots, the quantity
// dialog's line, F2 saving it with its parts' fee and F3 approving it.
TEST_F(WorkOrderDialog, RepairPartsComeFromTheShopsStockButNeverItsFaultyGoodsDepots) {
    Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 5}});
    // The same part is in stock in both depots, 5 and 3 pieces, so the faulty-goods depot is
    // missing from the picker because it is left out, not because it is empty.
    Receive(FaultyDepotId, u"保修坏品仓"_s, {{Part, QString(), 3}});
    const QString serial = SaveOrder({.code = u"WO-F5-0001"_s});
    Approve(serial);
    Open(serial);
    ASSERT_TRUE(Form->SelectTab(TFormCSEdit::TTab::Fix));
    TFrameCSFixEdit* fix = Form->FrameCSFixEdit();
    TClientDataSet* head = fix->DmCSFix()->CdsCSFix();
    Set(head, u"FixEngineer"_s, u"admin"_s);
    QStringList depots;
    AnswerPartPicker(&depots);
    EXPECT_TRUE(Form->PreviewKey(Qt::Key_F5));
    ASSERT_EQ(Errors, QStringList());
    EXPECT_FALSE(depots.contains(u"保修坏品仓"_s)) << depots.join(u' ').toStdString();
    EXPECT_TRUE(depots.contains(u"总仓"_s));
    TClientDataSet* lines = fix->DmCSFix()->CdsCSFixDtl();
    ASSERT_EQ(lines->RecordCount(), 1);
    EXPECT_EQ(Text(lines, u"DepotName"_s), u"总仓"_s);
    // F2 must come before F3: the first stores the repair and its fee, the second approves what is
    // stored and moves the order on to 待取机.
    EXPECT_TRUE(Form->PreviewKey(Qt::Key_F2));
    ASSERT_EQ(Errors, QStringList());
    EXPECT_EQ(FactMoney(serial, u"UsePartFee"_s), u"25.00"_s);
    EXPECT_EQ(Fact(serial, u"FixEngineer"_s), u"admin"_s);
    // F3 approves the saved repair, as its button's caption says.
    EXPECT_TRUE(Form->PreviewKey(Qt::Key_F3));
    ASSERT_EQ(Errors, QStringList());
    EXPECT_EQ(Progress(serial), u"待取机"_s);
}

TEST_F(WorkOrderDialog, TheAlertIsSetOnTheWorkOrderOnlyWhileNothingIsPending) {
    const QString serial = SaveOrder({.code = u"WO-ALERT-0001"_s});
    QStringList asked;
    // The editor is set for the class, not for one dialog, and the lambda refers to the local list
    // asked. It is therefore reset at the end of the test.
    TFormBillEditBase::SetAlertEditor([&](QWidget*, const QString& app, const QString& module,
                                          const QString& at) { asked << app + u'/' + module + u'/' + at; });
    Open(serial);
    auto* alert = Child<QToolButton>(Page(), "ToolButtonAlert");
    ASSERT_TRUE(alert->isEnabled());
    alert->click();
    EXPECT_EQ(asked, QStringList{u"进销存/售后工单/"_s + serial});
    Head()->Edit();
    Set(Head(), u"Note"_s, u"改"_s);
    // An edit that is not yet saved is enough to disable the button, even though the order itself
    // exists on the server.
    EXPECT_FALSE(alert->isEnabled());
    TFormBillEditBase::SetAlertEditor({});
}

// A part added to a saved repair leaves no record in edit, yet it is a change: a click on another
// tab and the window's close are refused as for a record being typed, and the part stays to be
// saved with its fee.
TEST_F(WorkOrderDialog, APartAddedToASavedRepairKeepsTheTabAndTheDialog) {
    Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 5}});
    const QString serial = SaveOrder({.code = u"WO-PART-0001"_s});
    Approve(serial);
    Open(serial);
    ShowActive(Form.get());
    ASSERT_TRUE(Form->SelectTab(TFormCSEdit::TTab::Fix));
    TFrameCSFixEdit* fix = Form->FrameCSFixEdit();
    Set(fix->DmCSFix()->CdsCSFix(), u"FixEngineer"_s, u"admin"_s);
    // Saves the repair without parts first, so that the head is out of edit when the part is added
    // and the new line is the only pending change.
    QTest::keyClick(Form.get(), Qt::Key_F2);
    ASSERT_EQ(Errors, QStringList());
    ASSERT_FALSE(IsEditing(fix->DmCSFix()->CdsCSFix())) << "the repair is saved";
    AnswerPartPicker();
    QTest::keyClick(Form.get(), Qt::Key_F5);
    ASSERT_EQ(Errors, QStringList());
    TClientDataSet* lines = fix->DmCSFix()->CdsCSFixDtl();
    ASSERT_EQ(lines->RecordCount(), 1);
    // The save button has to follow the lines as well as the head, because the head is not in edit
    // here.
    ASSERT_TRUE(Child<QToolButton>(fix, "SpeedButtonSave")->isEnabled());

    Questions.clear();
    auto* tabs = Child<QTabWidget>(Form.get(), "PageControl1");
    QTabBar* bar = tabs->tabBar();
    // A real click on the tab bar, where the other test calls SelectTab. The enum value serves as
    // the tab's index, so the order of TTab must match the order of the pages.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(int(TFormCSEdit::TTab::FromCustom)).center());
    EXPECT_EQ(Form->ActiveTab(), TFormCSEdit::TTab::Fix);
    // Sends a close event as the window frame would, while the other test calls reject directly;
    // both ways must end in the same prompt.
    Form->close(); // the window's X
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Questions, (QStringList{u"请先保存或者取消"_s, u"请先保存或者取消"_s}));
    EXPECT_EQ(lines->RecordCount(), 1) << "the part is still there";

    QTest::keyClick(Form.get(), Qt::Key_F2);
    ASSERT_EQ(Errors, QStringList());
    EXPECT_EQ(FactMoney(serial, u"UsePartFee"_s), u"25.00"_s);
    // The same click that was refused above now succeeds, so the save has cleared the pending
    // change.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(int(TFormCSEdit::TTab::FromCustom)).center());
    EXPECT_EQ(Form->ActiveTab(), TFormCSEdit::TTab::FromCustom) << "saved, the tab may be left";
}
