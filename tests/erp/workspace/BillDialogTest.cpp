// The bill dialog base on the in/out dialog, against the stand-in server: a new bill in insert
// state, keys of disabled buttons swallowed, the close questions, the code box (one stock query
// for a pasted block, short codes picked from a list, a cancel leaving the rest), printing refused
// before approval, labels, the cost tabs masked without the right, express tracking.

#include "tests/erp/workspace/StockFixture.h"

#include "core/DmErpPermission.h"
#include "core/KvoSystemWeb.h"
#include "erp/workspace/DmInOut.h"
#include "erp/workspace/FormFreightInfo.h"
#include "erp/workspace/FormInOutEdit.h"
#include "erp/workspace/FormInputQuantity.h"
#include "erp/workspace/FormPickUniqueCode.h"
#include "erp/workspace/FormStockAdjustEdit.h"
#include "platform/data/DataSource.h"
#include "platform/office/DefaultPrintStyles.h"
#include "platform/office/ExcelPrint.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "server/ServerDb.h"
#include "tests/support/Widgets.h"
#include "toolkit/Column.h"
#include "toolkit/FormPrint.h"
#include "toolkit/SumDBGrid.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstring>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

QVariant FullRights(const QStringList& modules, const QStringList& viewOnly = {}) {
    TClientDataSet cds;
    cds.FieldDefs()->Add(u"ModuleName"_s, ftWideString, 50);
    const char* flags[] = {"CanBrowse", "CanModify",  "CanDelete",   "CanPrint",
                           "CanExport", "CanApprove", "CanUnApprove"};
    for (const char* f : flags)
        cds.FieldDefs()->Add(QString::fromLatin1(f), ftBoolean);
    cds.CreateDataSet();
    for (const QString& m : modules + viewOnly) {
        cds.Append();
        cds.FieldByName(u"ModuleName"_s)->setAsString(m);
        for (const char* f : flags)
            cds.FieldByName(QString::fromLatin1(f))
                ->setAsBoolean(modules.contains(m) || std::strcmp(f, "CanBrowse") == 0);
        cds.Post();
    }
    return PackVariant(cds.Data());
}

} // namespace

class BillDialog : public TStockTest {
protected:
    void SetUp() override {
        TStockTest::SetUp();
        Custom = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        TClientDataSet book;
        book.setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(Global->LoginId(), u"下游批发商"_s,
                                                                       u"1 = 0"_s, QString()))
                         .toByteArray());
        book.Append();
        book.FieldByName(u"AddressBookId"_s)->setAsString(Custom);
        book.FieldByName(u"AddressBookName"_s)->setAsString(u"对话框测试批发商"_s);
        book.FieldByName(u"State"_s)->setAsString(u"启用"_s);
        book.Post();
        Global->RIOErpWeb()->SetAddressBook(Global->LoginId(), u"下游批发商"_s, PackVariant(book.Delta()));
    }

    static QToolButton* Button(QWidget* d, const char* name) {
        auto* b = d->findChild<QToolButton*>(QString::fromLatin1(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    static QPlainTextEdit* Box(QWidget* d) { return d->findChild<QPlainTextEdit*>(u"MemoUniqueCode"_s); }

    // A new wholesale delivery from the main depot to the test customer.
    std::unique_ptr<TFormInOutEdit> NewDelivery() {
        auto d = std::make_unique<TFormInOutEdit>();
        d->Open(u"批发出库单"_s, QString());
        TClientDataSet* head = d->DsInOut()->DataSet();
        head->FieldByName(u"DepotId"_s)->setAsString(MainDepotId);
        head->FieldByName(u"DepotName"_s)->setAsString(u"总仓"_s);
        head->FieldByName(u"PartnerId"_s)->setAsString(Custom);
        head->FieldByName(u"PartnerName"_s)->setAsString(u"对话框测试批发商"_s);
        return d;
    }

    QStringList LineCodes(TFormInOutEdit& d) {
        QStringList out;
        TClientDataSet* lines = d.DsInOutDtl()->DataSet();
        for (lines->First(); !lines->Eof(); lines->Next())
            out << Text(lines, u"UniqueCode"_s);
        out.sort();
        return out;
    }

    QString Custom;
};

namespace {

TEST_F(BillDialog, ANewBillOpensInInsertStateAndAKeyOfADisabledButtonDoesNothing) {
    TFormInOutEdit d;
    d.Open(u"采购入库单"_s, QString());
    EXPECT_EQ(d.DsInOut()->DataSet()->State(), dsInsert);
    EXPECT_EQ(d.windowTitle(), u"采购入库单"_s);
    for (const char* on : {"ToolButtonSave", "ToolButtonCancel"})
        EXPECT_TRUE(Button(&d, on)->isEnabled()) << on;
    for (const char* off : {"ToolButtonAppend", "ToolButtonDelete", "ToolButtonApprove",
                            "ToolButtonUnApprove", "ToolButtonPrint", "ToolButtonAddNote", "ToolButtonAlert"})
        EXPECT_FALSE(Button(&d, off)->isEnabled()) << off;
    ClearCalls();
    EXPECT_TRUE(d.PreviewKey(Qt::Key_F3)) << "swallowed";
    EXPECT_TRUE(d.PreviewKey(Qt::Key_F4));
    EXPECT_TRUE(Calls().filter(u"Approve"_s).isEmpty());
    EXPECT_EQ(Errors, QStringList());
}

TEST_F(BillDialog, EachBillTypeShowsItsOwnFieldsPickersAndTabs) {
    struct TCase {
        QString type;
        bool codeBox, order, freight, costTabs, depotPicker, auxCode;
    } cases[] = {{u"采购入库单"_s, false, true, false, false, true, true},
                 {u"采购退货出库单"_s, true, false, false, false, true, false},
                 {u"批发出库单"_s, true, true, true, true, true, false},
                 {u"批发退货入库单"_s, true, false, false, false, true, false},
                 {u"保修坏品返厂单"_s, true, false, true, false, false, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        TFormInOutEdit d;
        d.Open(c.type, QString());
        EXPECT_EQ(!Box(&d)->isHidden(), c.codeBox);
        EXPECT_EQ(!d.findChild<QWidget*>(u"DBEditIndentSerialNo"_s)->isHidden(), c.order);
        EXPECT_EQ(!d.findChild<QWidget*>(u"SpeedButtonExpressInfo"_s)->isHidden(), c.freight);
        EXPECT_EQ(d.findChild<QTabWidget*>(u"PageControl1"_s)->isTabVisible(2), c.costTabs);
        EXPECT_EQ(!d.findChild<QWidget*>(u"ButtonSelectDepot"_s)->isHidden(), c.depotPicker);
        EXPECT_EQ(d.findChild<TSumDBGrid*>(u"SumDBGrid1"_s)->FindColumnByName(u"AuxCode"_s)->Visible(),
                  c.auxCode);
    }
    // The faulty-goods return starts on its fixed depot, which F7 leaves alone.
    TFormInOutEdit d;
    d.Open(u"保修坏品返厂单"_s, QString());
    EXPECT_EQ(Text(d.DsInOut()->DataSet(), u"DepotName"_s), u"保修坏品仓"_s);
    EXPECT_TRUE(d.PreviewKey(Qt::Key_F7));
    EXPECT_EQ(Text(d.DsInOut()->DataSet(), u"DepotName"_s), u"保修坏品仓"_s);
}

// Closing asks one question, and only when closing would lose what the user did: 否 drops the
// bill at once, 取消 (as Esc on the question) keeps the dialog open on it, 是 saves and stays open
// when the save is refused.
TEST_F(BillDialog, ClosingABillAsksOnceAndOnlyWhenSomethingWouldBeLost) {
    {
        // A new bill as it was made: nothing to ask, nothing sent.
        TFormInOutEdit d;
        d.Open(u"采购入库单"_s, QString());
        d.show();
        ClearCalls();
        Questions.clear();
        d.reject();
        EXPECT_EQ(Questions, QStringList());
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(Calls().filter(u"SetInout"_s).isEmpty());
    }
    {
        // A scanned line: 取消 keeps it; 否 drops it without a second question.
        Receive(MainDepotId, u"总仓"_s, {{Phone, u"CLOSE0000001"_s}});
        auto d = NewDelivery();
        Box(d.get())->setPlainText(u"CLOSE0000001"_s);
        d->ProcessCodeBox();
        ASSERT_EQ(LineCodes(*d), QStringList{u"CLOSE0000001"_s});
        d->show();
        ClearCalls();
        Questions.clear();
        Answers = {QMessageBox::Cancel};
        d->reject();
        EXPECT_EQ(Questions, QStringList{u"是否保存数据？"_s});
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(LineCodes(*d), QStringList{u"CLOSE0000001"_s});
        Questions.clear();
        Answers = {QMessageBox::No};
        d->reject();
        EXPECT_EQ(Questions, QStringList{u"是否保存数据？"_s});
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(Calls().filter(u"SetInout"_s).isEmpty());
    }
    {
        // Yes, and the save fails: the dialog stays open on the user's values.
        TFormInOutEdit d;
        d.Open(u"采购入库单"_s, QString());
        d.DsInOut()->DataSet()->FieldByName(u"Note"_s)->setAsString(u"留着"_s);
        d.show();
        Questions.clear();
        Answers = {QMessageBox::Yes};
        d.reject();
        EXPECT_EQ(Questions, QStringList{u"是否保存数据？"_s});
        EXPECT_EQ(Errors, QStringList{u"明细数据不能空白"_s});
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(Text(d.DsInOut()->DataSet(), u"Note"_s), u"留着"_s);
        Errors.clear();
        Questions.clear();
        Answers = {QMessageBox::No};
        d.reject();
        EXPECT_EQ(Questions, QStringList{u"是否保存数据？"_s});
        EXPECT_FALSE(d.isVisible());
    }
    {
        // Codes in the box not yet looked up are the user's too.
        TFormInOutEdit d;
        d.Open(u"采购入库单"_s, QString());
        d.show();
        Box(&d)->setPlainText(u"860000000012345"_s);
        Questions.clear();
        Answers = {QMessageBox::Cancel};
        d.reject();
        EXPECT_EQ(Questions, QStringList{u"是否保存数据？"_s});
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(Box(&d)->toPlainText(), u"860000000012345"_s);
        // 取消 confirmed drops them with the rest, and nothing more is asked.
        Questions.clear();
        Answers = {QMessageBox::Yes};
        d.ToolButtonCancelClick();
        EXPECT_EQ(Questions, QStringList{u"确定要取消对数据的修改吗？"_s});
        EXPECT_FALSE(d.isVisible());
    }
}

// The head's choices belong to a code being entered: Tab and Esc leave the code box of a bill
// whose depot is still to choose, and Esc closes an untouched bill wherever the focus is.
TEST_F(BillDialog, TabAndEscLeaveTheCodeBoxAndEscAsksAsEverywhere) {
    for (const char* focus : {"MemoUniqueCode", "SumDBGrid1", "DBMemoNote"}) {
        SCOPED_TRACE(focus);
        TFormInOutEdit d;
        d.Open(u"采购退货出库单"_s, QString());
        d.show();
        QApplication::setActiveWindow(&d);
        auto* box = Box(&d);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_EQ(Errors, QStringList()) << "Tab";
        EXPECT_NE(QApplication::focusWidget(), box) << "Tab moves on";
        box->setFocus();
        QTest::keyClick(box, Qt::Key_8);
        // A code needs the depot: said beside the box, no message box a scanner's Enter would
        // close, and the key kept.
        EXPECT_EQ(Errors, QStringList());
        EXPECT_EQ(Child<QLabel>(&d, "LabelUniqueCodeHint")->text(), u"请先选择仓库"_s);
        EXPECT_EQ(box->toPlainText(), u"8"_s);
        box->clear();
        QWidget* control = Child<QWidget>(&d, focus);
        control->setFocus();
        Questions.clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(Errors, QStringList()) << "Esc";
        EXPECT_EQ(Questions, QStringList()) << "nothing to lose, nothing to ask";
        EXPECT_FALSE(d.isVisible()) << "Esc leaves the bill";
    }
}

TEST_F(BillDialog, APastedBlockIsLookedUpWithOneStockQueryLineByLine) {
    std::vector<TLine> codes;
    for (int i = 1; i <= 10; ++i)
        codes.push_back({Phone, u"8600000000%1"_s.arg(i, 5, 10, QLatin1Char('0'))});
    for (const char* c : {"A0000000077", "B0000000077", "C0000000077"})
        codes.push_back({Phone, QString::fromLatin1(c)});
    Receive(MainDepotId, u"总仓"_s, codes);

    auto d = NewDelivery();
    QStringList block{u"ab"_s, u" x "_s};
    for (int i = 1; i <= 10; ++i)
        block << u"  8600000000%1 "_s.arg(i, 5, 10, QLatin1Char('0'));
    Box(d.get())->setPlainText(block.join(u"\r\n"_s));
    ClearCalls();
    QTest::keyClick(Box(d.get()), Qt::Key_Return);
    EXPECT_EQ(Errors, QStringList());
    EXPECT_EQ(d->DsInOutDtl()->DataSet()->RecordCount(), 10);
    EXPECT_EQ(Box(d.get())->toPlainText(), QString());
    EXPECT_EQ(d->StockQueries(), 1);
    EXPECT_EQ(Calls().filter(u"GetInStock"_s).size(), 1) << Calls().join(u' ').toStdString();

    // A short code matching three records: the one picked; the same code again adds nothing.
    QStringList offered;
    Dialogs = [&](QDialog& dialog) {
        auto& pick = dynamic_cast<TFormPickUniqueCode&>(dialog);
        offered = pick.Codes();
        pick.Choose(u"B0000000077"_s);
        pick.ButtonOkClick();
        return int(QDialog::Accepted);
    };
    Box(d.get())->setPlainText(u"0077"_s);
    d->ProcessCodeBox();
    offered.sort();
    EXPECT_EQ(offered, (QStringList{u"A0000000077"_s, u"B0000000077"_s, u"C0000000077"_s}));
    EXPECT_TRUE(LineCodes(*d).contains(u"B0000000077"_s));
    Box(d.get())->setPlainText(u"860000000000001"_s);
    d->ProcessCodeBox();
    EXPECT_EQ(d->DsInOutDtl()->DataSet()->RecordCount(), 11);

    // Cancelling the pick stops there and leaves that line and the rest in the box.
    Dialogs = [](QDialog&) { return int(QDialog::Rejected); };
    Box(d.get())->setPlainText(u"A0000000077\n0077\n8600000000099"_s);
    EXPECT_EQ(ErrorOf([&] { d->ProcessCodeBox(); }), u"本次选择操作被取消"_s);
    EXPECT_EQ(Box(d.get())->toPlainText(), u"0077\n8600000000099"_s);
    EXPECT_TRUE(LineCodes(*d).contains(u"A0000000077"_s));
    EXPECT_EQ(d->DsInOutDtl()->DataSet()->RecordCount(), 12);

    // Saved and approved, the delivery took the codes out of stock.
    d->ToolButtonSaveClick();
    d->SpeedButtonApproveClick();
    EXPECT_EQ(Text(d->DsInOut()->DataSet(), u"State"_s), u"已完成"_s);
    EXPECT_TRUE(d->DataChanged());
}

TEST_F(BillDialog, PrintingAnUnapprovedBillIsRefusedButItsExpressFormPrints) {
    const QString serial = Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 7}}, false);
    TFormInOutEdit d;
    d.Open(u"采购入库单"_s, serial);
    QStringList printed;
    Dialogs = [&](QDialog& dialog) {
        auto& print = dynamic_cast<TFormPrint&>(dialog);
        printed << print.StyleFileName() + u'/' + QString::number(print.Count());
        return int(QDialog::Rejected);
    };
    EXPECT_EQ(ErrorOf([&] { d.MenuItemPrintBillClick(); }), u"不能打印未审核的单据"_s);
    EXPECT_TRUE(printed.isEmpty());
    d.MenuItemPrintExpressClick();
    d.SpeedButtonApproveClick();
    d.MenuItemPrintBillClick();
    // Labels of a summary row of seven: three copies.
    d.findChild<QTabWidget*>(u"PageControl1"_s)->setCurrentIndex(1);
    d.ToolButtonPrintLabelClick();
    d.MenuItemPrintBillClick();
    EXPECT_EQ(printed, (QStringList{u"快递单.xlt/1"_s, u"采购入库单.xlt/1"_s, u"商品标签.xlt/3"_s,
                                    u"采购入库单汇总.xlt/1"_s}));
    EXPECT_TRUE(Questions.contains(
        u"请在后续的窗口中, 设定商品“%1”的打印份数"_s.arg(Global->DmProduct()->GetShopProductName(PartId))));
}

TEST_F(BillDialog, CostTabsShowStarsWithoutTheRightToSeeCosts) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"COST00000001"_s}});
    auto d = NewDelivery();
    Box(d.get())->setPlainText(u"COST00000001"_s);
    d->ProcessCodeBox();
    d->ToolButtonSaveClick();
    d->SpeedButtonApproveClick();
    const QString serial = Text(d->DsInOut()->DataSet(), u"SerialNo"_s);
    d.reset();

    // A head-office user who sees assessment prices but not costs.
    IKvoErpWeb* erp = Global->RIOErpWeb();
    erp->SetEmployee(Global->LoginId(), RootNodeId, u"钱芳"_s, u"财务部"_s, QString(), QString(), false,
                     false);
    Global->RIOSystemWeb()->ResetPassword(Global->LoginId(), u"钱芳"_s, u"qf-pw-555"_s);
    erp->SetPermission(Global->LoginId(), u"钱芳"_s, FullRights({u"批发出库单"_s}, {u"考核价"_s}));
    Global.reset();
    Global = SignIn(u"钱芳"_s, u"qf-pw-555"_s);

    TFormInOutEdit view;
    view.Open(u"批发出库单"_s, serial);
    auto* tabs = view.findChild<QTabWidget*>(u"PageControl1"_s);
    tabs->setCurrentIndex(2);
    TClientDataSet* dtl = view.findChild<TDataSource*>(u"DsCostDtl"_s)->DataSet();
    ASSERT_EQ(dtl->RecordCount(), 1);
    EXPECT_EQ(dtl->FieldByName(u"FirstInPrice"_s)->DisplayText(), u"*"_s);
    EXPECT_EQ(dtl->FieldByName(u"InPrice"_s)->DisplayText(), u"10.00"_s);
    tabs->setCurrentIndex(3);
    TClientDataSet* sum = view.findChild<TDataSource*>(u"DsCostSum"_s)->DataSet();
    ASSERT_EQ(sum->RecordCount(), 1);
    for (const char* masked : {"FirstInPrice", "FirstInTotal", "FirstInProfitTotal", "FirstInProfitRate"})
        EXPECT_EQ(sum->FieldByName(QString::fromLatin1(masked))->DisplayText(), u"*"_s) << masked;
    EXPECT_EQ(sum->FieldByName(u"InTotal"_s)->DisplayText(), u"10.00"_s);
}

// A purchase's prices are the goods' cost: a user without 成本价 gets them empty from the server,
// and the dialog shows "*" for them and for what is computed from them (the line and bill totals,
// the summary), never 0.
TEST_F(BillDialog, APurchasesPricesShowStarsWithoutTheRightToSeeCosts) {
    const QString serial = Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 3}});
    IKvoErpWeb* erp = Global->RIOErpWeb();
    erp->SetEmployee(Global->LoginId(), RootNodeId, u"钱芳"_s, u"财务部"_s, QString(), QString(), false,
                     false);
    Global->RIOSystemWeb()->ResetPassword(Global->LoginId(), u"钱芳"_s, u"qf-pw-555"_s);
    erp->SetPermission(Global->LoginId(), u"钱芳"_s, FullRights({u"采购入库单"_s}, {u"考核价"_s}));
    Global.reset();
    Global = SignIn(u"钱芳"_s, u"qf-pw-555"_s);

    TFormInOutEdit view;
    view.Open(u"采购入库单"_s, serial);
    TClientDataSet* lines = view.DsInOutDtl()->DataSet();
    ASSERT_EQ(lines->RecordCount(), 1);
    EXPECT_TRUE(lines->FieldByName(u"Price"_s)->IsNull()) << "the server sends no cost";
    for (const char* masked : {"Price", "Total"})
        EXPECT_EQ(lines->FieldByName(QString::fromLatin1(masked))->DisplayText(), u"*"_s) << masked;
    EXPECT_EQ(view.DsInOut()->DataSet()->FieldByName(u"Total"_s)->DisplayText(), u"*"_s);
    auto* tabs = view.findChild<QTabWidget*>(u"PageControl1"_s);
    tabs->setCurrentIndex(1);
    TClientDataSet* sum = view.findChild<TDataSource*>(u"DsSum"_s)->DataSet();
    ASSERT_EQ(sum->RecordCount(), 1);
    for (const char* masked : {"Price", "Total"})
        EXPECT_EQ(sum->FieldByName(QString::fromLatin1(masked))->DisplayText(), u"*"_s) << masked;
    EXPECT_EQ(sum->FieldByName(u"Quantity"_s)->DisplayText(), u"3"_s);
}

// A clerk without 成本价 corrects a price he cannot see: the price he types is saved as his change
// (shown "*" like every price of the bill), and the prices he leaves alone stay as they are even
// when he changes something else on their lines or copies an empty one: an empty cell is never
// sent as a price of 0.
TEST_F(BillDialog, APriceTypedWithoutTheRightToSeeCostsIsSavedAndTheOthersStay) {
    const QString serial =
        Receive(MainDepotId, u"总仓"_s,
                {{Part, QString(), 2}, {Phone, u"HIDDEN000001"_s}, {Phone, u"HIDDEN000002"_s}}, false);
    IKvoErpWeb* erp = Global->RIOErpWeb();
    erp->SetEmployee(Global->LoginId(), RootNodeId, u"钱芳"_s, u"财务部"_s, QString(), QString(), false,
                     false);
    Global->RIOSystemWeb()->ResetPassword(Global->LoginId(), u"钱芳"_s, u"qf-pw-555"_s);
    erp->SetPermission(Global->LoginId(), u"钱芳"_s, FullRights({u"采购入库单"_s}, {u"考核价"_s}));
    Global.reset();
    Global = SignIn(u"钱芳"_s, u"qf-pw-555"_s);

    TFormInOutEdit view;
    view.Open(u"采购入库单"_s, serial);
    TClientDataSet* lines = view.DsInOutDtl()->DataSet();
    ASSERT_TRUE(lines->Locate(u"ProductId"_s, PartId));
    lines->Edit();
    lines->FieldByName(u"Price"_s)->setText(u"12"_s);
    lines->Post();
    EXPECT_EQ(lines->FieldByName(u"Price"_s)->DisplayText(), u"*"_s);
    ASSERT_TRUE(lines->Locate(u"UniqueCode"_s, u"HIDDEN000002"_s));
    lines->Edit();
    lines->FieldByName(u"Price"_s)->setText(u"15"_s);
    lines->Post();
    ASSERT_TRUE(lines->Locate(u"UniqueCode"_s, u"HIDDEN000001"_s));
    lines->Edit();
    lines->FieldByName(u"Remark"_s)->setAsString(u"换了包装"_s);
    lines->Post();
    EXPECT_TRUE(lines->FieldByName(u"Price"_s)->IsNull());
    {
        // Nothing to copy from a price he may not see, and nothing asked.
        TScopedModalResponder answers([](const TMessageRequest& r) {
            ADD_FAILURE() << r.Text.toStdString();
            return QMessageBox::Yes;
        });
        view.ToolButtonCopyPriceClick();
    }
    view.ToolButtonSaveClick();
    EXPECT_EQ(lines->ChangeCount(), 0) << "saved";

    const auto stored = [&](const QString& column, const QString& code) {
        return (*Server)
            ->db()
            .scalar(
                u"SELECT %1 FROM InOutDtl WHERE CompanyCode = ? AND SerialNo = ? AND UniqueCode = ?"_s.arg(
                    column),
                {dc::CompanyCode, serial, code})
            .toLongLong();
    };
    EXPECT_EQ(stored(u"Price"_s, QString()), Currency::fromInt(12).raw()) << "his correction";
    EXPECT_EQ(stored(u"Price"_s, u"HIDDEN000001"_s), Currency::fromInt(10).raw()) << "left alone";
    EXPECT_EQ(stored(u"Price"_s, u"HIDDEN000002"_s), Currency::fromInt(15).raw()) << "his correction";
    EXPECT_EQ((*Server)
                  ->db()
                  .scalar(u"SELECT Total FROM InOut WHERE CompanyCode = ? AND SerialNo = ?"_s,
                          {dc::CompanyCode, serial})
                  .toLongLong(),
              Currency::fromInt(49).raw());
}

// Without 成本价 a purchase's amounts sum to "*" under its lines and its summary, and its default
// print totals them "*" too, never the 0 that summing the "*" cells gives.
TEST_F(BillDialog, WithoutTheRightToSeeCostsAPurchaseSumsAndPrintsItsAmountsAsStars) {
    const QString serial =
        Receive(MainDepotId, u"总仓"_s,
                {{Part, QString(), 3}, {Phone, u"STAR00000001"_s}, {Phone, u"STAR00000002"_s}});
    IKvoErpWeb* erp = Global->RIOErpWeb();
    erp->SetEmployee(Global->LoginId(), RootNodeId, u"钱芳"_s, u"财务部"_s, QString(), QString(), false,
                     false);
    Global->RIOSystemWeb()->ResetPassword(Global->LoginId(), u"钱芳"_s, u"qf-pw-555"_s);
    erp->SetPermission(Global->LoginId(), u"钱芳"_s, FullRights({u"采购入库单"_s}, {u"考核价"_s}));
    Global.reset();
    Global = SignIn(u"钱芳"_s, u"qf-pw-555"_s);

    TFormInOutEdit view;
    view.Open(u"采购入库单"_s, serial);
    view.show();
    QApplication::processEvents();
    auto* lines = Child<TSumDBGrid>(&view, "SumDBGrid1");
    ASSERT_NE(lines->DisplayPanel(), nullptr);
    EXPECT_TRUE(lines->DisplayPanel()->isVisible());
    EXPECT_EQ(lines->SumLabel(u"Quantity"_s)->text(), u"5"_s);
    EXPECT_EQ(lines->SumLabel(u"Total"_s)->text(), u"*"_s);
    view.findChild<QTabWidget*>(u"PageControl1"_s)->setCurrentIndex(1);
    QApplication::processEvents();
    auto* sum = Child<TSumDBGrid>(&view, "SumDBGridSum");
    ASSERT_NE(sum->DisplayPanel(), nullptr);
    EXPECT_TRUE(sum->DisplayPanel()->isVisible());
    EXPECT_EQ(sum->SumLabel(u"Quantity"_s)->text(), u"5"_s);
    EXPECT_EQ(sum->SumLabel(u"Total"_s)->text(), u"*"_s);

    // The default template filled with what the dialog shows.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"采购入库单.xlt"_s);
    for (const auto& [name, data] : DefaultBillPrintStyles())
        if (name == u"采购入库单.xlt") {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(data);
        }
    TExcelPrint print;
    print.setStyleFileName(path);
    print.setMasterDataset(view.DsInOut()->DataSet());
    print.AddDetailDataset(u"明细"_s, view.DsInOutDtl()->DataSet());
    print.Generate();
    TSpreadsheetSheet& sheet = print.Workbook()->sheet(0);
    const TSpreadsheetRange used = sheet.usedRange();
    int titles = 0, amount = 0, quantity = 0;
    for (int r = used.firstRow; r <= used.lastRow && !titles; ++r)
        for (int c = used.firstColumn; c <= used.lastColumn; ++c) {
            if (sheet.text(r, c) == u"金额" && sheet.text(r, c - 4) == u"商品全称") titles = r, amount = c;
            if (titles == 0 && sheet.text(r, c) == u"数量") quantity = c;
        }
    ASSERT_GT(titles, 0);
    ASSERT_GT(quantity, 0);
    // Three lines, then the thin row, then the totals.
    const int totals = titles + 5;
    for (int r = titles + 1; r <= titles + 3; ++r)
        EXPECT_EQ(sheet.text(r, amount), u"*"_s) << r;
    EXPECT_EQ(sheet.text(totals, amount), u"*"_s);
    EXPECT_TRUE(sheet.formula(totals, amount).isEmpty()) << sheet.formula(totals, amount).toStdString();
    EXPECT_TRUE(sheet.formula(totals, quantity).startsWith(u"Sum("_s, Qt::CaseInsensitive))
        << sheet.formula(totals, quantity).toStdString();
}

// The summary's codes show as the codes themselves, in the user's words.
TEST_F(BillDialog, TheSummaryShowsEachProductsCodes) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"SUMCODE00001"_s}, {Phone, u"SUMCODE00002"_s}});
    auto d = NewDelivery();
    Box(d.get())->setPlainText(u"SUMCODE00001\nSUMCODE00002"_s);
    d->ProcessCodeBox();
    d->findChild<QTabWidget*>(u"PageControl1"_s)->setCurrentIndex(1);
    auto* sum = Child<TSumDBGrid>(d.get(), "SumDBGridSum");
    ASSERT_EQ(sum->model()->rowCount(), 1);
    const TColumn* codes = sum->FindColumnByName(u"UniqueCode"_s);
    ASSERT_NE(codes, nullptr);
    EXPECT_EQ(sum->model()->headerData(codes->Index(), Qt::Horizontal).toString(), u"唯一码"_s);
    EXPECT_EQ(sum->model()->data(sum->model()->index(0, codes->Index())).toString(),
              u"SUMCODE00001, SUMCODE00002"_s);
}

TEST_F(BillDialog, TrackingSplitsTheCarriersLinesAndTheWaybillArrivesAsTyped) {
    EXPECT_EQ(TFormFreightInfo::SplitLines(u"\r\n第一行\r\n 第二行 \r\n\r\n第三行\r\n第四行\r\n"_s),
              (QStringList{u"第一行"_s, u"第二行"_s, u"第三行"_s, u"第四行"_s}));
    TFormFreightInfo info;
    info.FreightCompanyName = u"顺丰速运"_s;
    info.FreightSerialNo = u"A&B 1"_s;
    info.FormShow();
    ASSERT_EQ(info.Rows().size(), 5);
    EXPECT_EQ(info.Rows().first(), u"运单号：A&B 1（shunfeng）"_s);

    auto d = NewDelivery();
    EXPECT_EQ(ErrorOf([&] { d->SpeedButtonExpressInfoClick(); }), u"快递公司和快递单号不能空白"_s);
}

} // namespace

TEST_F(BillDialog, ABillThatIsNotThereIsSaidToBeMissingInsteadOfOpeningBlank) {
    // As a ledger or a query may name a bill that was never saved or is gone.
    const std::pair<const char*, std::function<void()>> kinds[] = {
        {"in/out", [] { TFormInOutEdit().Open(u"采购入库单"_s, u"CGRK0001-260517-0005"_s); }},
        {"stock adjust", [] { TFormStockAdjustEdit().Open(u"库存盘亏单"_s, u"KCPK0001-260517-0005"_s); }},
    };
    for (const auto& [name, open] : kinds)
        EXPECT_EQ(ErrorOf(open), u"单据不存在"_s) << name;
}
