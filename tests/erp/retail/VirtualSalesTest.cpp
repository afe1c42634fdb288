// The value-added service sales against the stand-in server: the automatic cash line, pay lines
// that must make up the bill exactly, one line per service, member money, and approval moving
// the member's savings with un-approval giving them back.

#include "tests/erp/retail/CounterRules.h"
#include "tests/erp/retail/TillFixture.h"

#include "erp/finance/DmVirtualSales.h"
#include "erp/finance/FormVirtualSalesEdit.h"
#include "erp/masterdata/DmVirtualProduct.h"
#include "erp/workspace/FormInputPayTotal.h"
#include "erp/workspace/FormSelectPayType.h"
#include "platform/office/DefaultPrintStyles.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FormImportData.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

using namespace Qt::StringLiterals;
using namespace kvo::test;

// Test fixture for service sales driven through the data module, without a dialog. SetUp picks two
// enabled service codes from the master data, and each test then builds a bill in a fixed order:
// NewSale, AddService, optionally SetMemberOnSale, and Pay. The helpers all work on the one module
// held in Sales, so NewSale has to run before any of them. Tests that open the dialog use the
// form's own data module and take only the codes and member details from here.
class VirtualSales : public TTillTest {
protected:
    void SetUp() override {
        TTillTest::SetUp();
        TClientDataSet* list = Global->DmVirtualProduct()->CdsVirtualProduct();
        // Stops as soon as two enabled services are found; disabled ones are passed over.
        for (list->First(); !list->Eof() && Services.size() < 2; list->Next())
            if (Text(list, u"State"_s) == u"启用") Services << Text(list, u"ProductCode"_s);
        // A fatal failure in SetUp makes the framework skip the test body, so Services[0] and
        // Services[1] can be indexed without a check.
        ASSERT_EQ(Services.size(), 2);
    }
    void TearDown() override {
        // The module was built on Global, so it goes before the base class tears its own state
        // down.
        Sales.reset();
        TTillTest::TearDown();
    }
    TDmVirtualSales& NewSale() {
        // Replaces the module of an earlier call, so a test can call this in a loop and start each
        // bill with fresh datasets.
        Sales = std::make_unique<TDmVirtualSales>(Global.get());
        Sales->Open(u"增值服务销售单"_s, QString());
        Sales->CdsVirtualSales()->Append();
        return *Sales;
    }
    // Quantity is left to its default; the cash line of 80.00 expected for prices 50 and 30 shows
    // that it counts as one.
    void AddService(const QString& code, const QString& price) {
        TClientDataSet* lines = Sales->CdsVirtualSalesDtl();
        lines->Append();
        Set(lines, u"ProductCode"_s, code);
        Set(lines, u"Price"_s, price);
        lines->Post();
    }
    void SetMemberOnSale() {
        TClientDataSet* head = Sales->CdsVirtualSales();
        // Fields can be written only in edit or insert state, and calling Edit on a head still
        // being inserted is not needed.
        if (head->State() != dsEdit && head->State() != dsInsert) head->Edit();
        Set(head, u"MemberId"_s, MemberId);
        Set(head, u"Mobile"_s, MemberMobile);
    }
    void Pay(const QString& type, const QString& amount) {
        TClientDataSet* pay = Sales->CdsVirtualSalesPay();
        pay->Append();
        Set(pay, u"PayType"_s, type);
        Set(pay, u"PayTotal"_s, amount);
        pay->Post();
    }
    // Keyed by pay type, so the order of the lines does not matter, but two lines of one type
    // would show only the last. Amounts are put in two-decimal form: a payment entered as 30 is
    // compared as 30.00.
    QMap<QString, QString> Pays() {
        QMap<QString, QString> out;
        TClientDataSet* pay = Sales->CdsVirtualSalesPay();
        for (pay->First(); !pay->Eof(); pay->Next())
            out.insert(Text(pay, u"PayType"_s),
                       pay->FieldByName(u"PayTotal"_s)->AsBCD().toCurrency().toString(2));
        return out;
    }

    std::unique_ptr<TDmVirtualSales> Sales;
    QStringList Services;
};

TEST_F(VirtualSales, PayLinesMustMakeUpTheBillExactlyAndNothingPaidIsCash) {
    // An empty error means the bill must save, and only then is saved compared. Every case bills
    // 50 + 30 = 80, so 70 is short, 70 + 20 = 90 is over and 30 + 50 fits. The bonus case pays
    // exactly 80, which leaves the missing member as the only ground for refusal.
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QString>> pays;
        bool member;
        QString error;
        QMap<QString, QString> saved;
    } cases[] = {
        {"nothing paid", {}, false, QString(), {{u"现金"_s, u"80.00"_s}}},
        {"short", {{u"刷卡"_s, u"70"_s}}, false, u"支付金额不等于单据金额"_s, {}},
        {"over", {{u"刷卡"_s, u"70"_s}, {u"现金"_s, u"20"_s}}, false, u"支付金额不等于单据金额"_s, {}},
        {"bonus without a member",
         {{u"会员奖励金"_s, u"80"_s}},
         false,
         u"支付方式为会员储蓄金的情况下，必须填写会员手机号"_s,
         {}},
        {"card and savings of a member",
         {{u"刷卡"_s, u"30"_s}, {u"会员储蓄金"_s, u"50"_s}},
         true,
         QString(),
         {{u"刷卡"_s, u"30.00"_s}, {u"会员储蓄金"_s, u"50.00"_s}}},
    };
    for (const Case& k : cases) {
        NewSale();
        AddService(Services[0], u"50"_s);
        AddService(Services[1], u"30"_s);
        if (k.member) SetMemberOnSale();
        for (const auto& [type, amount] : k.pays)
            Pay(type, amount);
        const QString error = ErrorOf([&] { Sales->SetVirtualSales(false); });
        if (!k.error.isEmpty()) {
            EXPECT_EQ(error, k.error) << k.what;
            continue;
        }
        ASSERT_EQ(error, u"<no error>"_s) << k.what;
        EXPECT_TRUE(Sales->SerialNo().startsWith(u"ZZXS"_s)) << k.what;
        EXPECT_EQ(Pays(), k.saved) << k.what;
    }
    // One line per service, typed by its code or imported.
    NewSale();
    AddService(Services[0], u"50"_s);
    // The price differs from the first line's 50, so it is the service code alone that makes the
    // duplicate.
    EXPECT_EQ(ErrorOf([&] { AddService(Services[0], u"60"_s); }), u"增值服务名称不能重复"_s);
}

TEST_F(VirtualSales, ApprovalSpendsTheMembersSavingsAndUnapprovalGivesThemBack) {
    // Read before the sale, so the checks compare differences and do not depend on what the member
    // starts with.
    const Currency funds = MemberFigure(u"Funds"_s);
    NewSale();
    AddService(Services[0], u"120"_s);
    SetMemberOnSale();
    Pay(u"会员储蓄金"_s, u"120"_s);
    // The bill is saved first, and approval then works on the saved bill.
    Sales->SetVirtualSales(false);
    Sales->ApproveVirtualSales();
    EXPECT_EQ(Text(Sales->CdsVirtualSales(), u"State"_s), u"已完成"_s);
    EXPECT_EQ(MemberFigure(u"Funds"_s), funds - Currency::fromInt(120));
    Sales->UnApproveVirtualSales();
    EXPECT_EQ(MemberFigure(u"Funds"_s), funds);
    // The service list's bill lists show it.
    TClientDataSet list;
    // Asks the server by serial number and unpacks the answer into a separate dataset, so the
    // count comes from the server and not from the module's own copy. The bill must still be
    // listed after un-approval.
    list.setData(
        UnpackVariant(Global->RIOErpWeb()->GetVirtualBill(
                          Global->LoginId(), FilterEquals(u"SerialNo"_s, Sales->SerialNo()), QString()))
            .toByteArray());
    EXPECT_EQ(list.RecordCount(), 1);
}

TEST_F(VirtualSales, TheDialogOpensOnANewSaleWithItsPayPanel) {
    TFormVirtualSalesEdit form;
    form.Open(u"增值服务销售单"_s, QString());
    EXPECT_EQ(form.DmVirtualSales()->CdsVirtualSales()->State(), dsInsert);
    EXPECT_NE(form.findChild<QWidget*>(u"SumDBGridPay"_s), nullptr);
    EXPECT_EQ(ErrorOf([&] { form.ButtonMemberInfoClick(); }), u"会员手机号不能空白"_s);
}

// Member money is proposed only as far as the member holds it, and no more is taken: a bill of
// more than his bonus offers his bonus, and a typed amount beyond it is refused in the server's
// words before anything is sent.
TEST_F(VirtualSales, ThePayDialogProposesNoMoreMemberMoneyThanTheMemberHolds) {
    const Currency held = MemberFigure(u"Bonuse"_s);
    // With no bonus held, neither the proposal nor the refusal of a larger amount would prove
    // anything.
    ASSERT_GT(held, Currency());
    TFormVirtualSalesEdit form;
    form.Open(u"增值服务销售单"_s, QString());
    form.show();
    TClientDataSet* head = form.DmVirtualSales()->CdsVirtualSales();
    Set(head, u"MemberId"_s, MemberId);
    Set(head, u"Mobile"_s, MemberMobile);
    TClientDataSet* lines = form.DmVirtualSales()->CdsVirtualSalesDtl();
    lines->Append();
    Set(lines, u"ProductCode"_s, Services[0]);
    // The price is the held bonus plus 100, so whatever the member holds, paying all of it leaves
    // exactly 100.00 open.
    Set(lines, u"Price"_s, (held + Currency::fromInt(100)).toString(2));
    lines->Post();
    QString proposed, refused;
    // Answers the dialogs that the add-pay button opens: the first picks the bonus, the second
    // enters its amount. The proposal and the refusal are kept in locals and checked after the
    // click has returned.
    Dialogs = [&](QDialog& d) -> int {
        if (auto* picker = qobject_cast<TFormSelectPayType*>(&d)) {
            if (!picker->CdsResult()->Locate(u"PayType"_s, u"会员奖励金"_s)) return QDialog::Rejected;
            picker->BitBtnSelectClick();
            return picker->result();
        }
        if (auto* input = qobject_cast<TFormInputPayTotal*>(&d)) {
            input->show();
            auto* amount = input->findChild<QLineEdit*>(u"EditPayTotal"_s);
            proposed = amount->text();
            // One more than the member holds must be refused. ErrorOf catches the error, so the
            // same dialog can then be confirmed with the proposed amount restored.
            amount->setText((held + Currency::fromInt(1)).toString(2));
            refused = ErrorOf([&] { input->ButtonOkClick(); });
            amount->setText(proposed);
            input->ButtonOkClick();
            return QDialog::Accepted;
        }
        return QDialog::Rejected;
    };
    // The rest stays unpaid, which the pay panel says; nothing is saved yet.
    EXPECT_EQ(ErrorOf([&] { form.ToolButtonAddPayClick(); }), u"<no error>"_s);
    // The handler captures locals by reference, so it must not outlive them.
    Dialogs = nullptr;
    EXPECT_EQ(form.findChild<QLabel*>(u"LabelPayRest"_s)->text(), u"还需支付：100.00"_s);
    EXPECT_EQ(proposed, held.toPlainString());
    EXPECT_EQ(refused, u"会员奖励金余额不足"_s);
    TClientDataSet* pay = form.DmVirtualSales()->CdsVirtualSalesPay();
    ASSERT_TRUE(pay->Locate(u"PayType"_s, u"会员奖励金"_s));
    EXPECT_EQ(pay->FieldByName(u"PayTotal"_s)->AsBCD().toCurrency(), held);
}

TEST(CounterReceipts, TheDefaultTemplatesOfCounterBillsHaveTheLinesAndThePayLines) {
    QMap<QString, QByteArray> styles;
    for (const auto& [name, data] : DefaultBillPrintStyles())
        styles.insert(name, data);
    const struct {
        const char* name;
        const char* line;
    } receipts[] = {{"零售出库单.xlt", "<明细.商品全称>"},
                    {"零售退货入库单.xlt", "<明细.唯一码>"},
                    {"增值服务销售单.xlt", "<明细.服务全称>"},
                    {"增值服务退货单.xlt", "<明细.服务全称>"}};
    for (const auto& r : receipts) {
        const QString name = QString::fromUtf8(r.name);
        ASSERT_TRUE(styles.contains(name)) << r.name;
        // The workbook is opened by path, so the template bytes go through a temporary file,
        // closed first so that everything is written out.
        const QString path = makeTempDir() + u"/receipt.xlsx"_s;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(styles.value(name));
        f.close();
        const auto book = TSpreadsheetWorkbook::open(path);
        QString text;
        // Rows and columns count from 1. The tab after each cell keeps a placeholder from being
        // matched across two neighbouring cells.
        for (int row = 1; row <= 30; ++row)
            for (int col = 1; col <= 8; ++col)
                text += book->sheet(0).text(row, col) + u'\t';
        for (const QString& cell :
             {QString::fromUtf8(r.line), u"<支付.支付方式>"_s, u"<支付.支付金额>"_s, u"<单据编号>"_s})
            EXPECT_TRUE(text.contains(cell))
                << r.name << " lacks " << cell.toStdString() << " in " << text.toStdString();
    }
}

// The service sales dialog: no summary tab and no 复制价格; lines imported by
// their own titles (服务编码, keyed by the service alone); the counter's footer, handlers and 取消.
TEST_F(VirtualSales, TheDialogImportsServicesByTheirOwnTitlesAndKeepsASavedBillOnCancel) {
    NewSale();
    AddService(Services[0], u"50"_s);
    Sales->SetVirtualSales(false);
    TFormVirtualSalesEdit form;
    form.Open(u"增值服务销售单"_s, Sales->SerialNo());
    // A child widget reports itself as not visible until its window is shown, so the button check
    // below means something only after this.
    form.show();
    auto* pages = form.findChild<QTabWidget*>(u"PageControl1"_s);
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(form.findChild<QWidget*>(u"TabSheetSum"_s))));
    EXPECT_FALSE(form.findChild<QWidget*>(u"ToolButtonCopyPrice"_s)->isVisible());
    CheckCounterFooterAndHandler(form, form.DmVirtualSales()->CdsVirtualSales(), *Global, Dialogs);
    // Drops any edit still pending, so the cancel check starts from the bill as stored.
    form.DmVirtualSales()->CdsVirtualSales()->Cancel();
    CheckCancelKeepsASavedBill(form, form.DmVirtualSales()->CdsVirtualSales(), Answers);

    InstallExcelHooks(*Global);
    const QString path = makeTempDir() + u"/services.xlsx"_s;
    TSpreadsheetWorkbook book;
    // Uses the second service because the bill already holds the first, and a service may appear
    // only once.
    const QList<QStringList> rows{{u"服务编码"_s, u"数量"_s, u"单价"_s}, {Services[1], u"2"_s, u"30"_s}};
    // Sheet cells count from 1, so the titles land in row 1 and the service code in row 2, column
    // 1.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            book.sheet(0).setText(r + 1, c + 1, rows[r][c]);
    book.save(path);
    QString refusal = u"<no error>"_s;
    Dialogs = [&](QDialog& d) {
        // The cast to a reference throws if some other dialog comes up, so an unexpected one
        // cannot pass as the import.
        auto& import = dynamic_cast<TFormImportData&>(d);
        import.LoadFile(path);
        refusal = ErrorOf([&] { import.ButtonOkClick(); });
        return import.result();
    };
    form.MenuImportClick();
    Dialogs = nullptr;
    EXPECT_EQ(refusal, u"<no error>"_s);
    TClientDataSet* lines = form.DmVirtualSales()->CdsVirtualSalesDtl();
    ASSERT_TRUE(lines->Locate(u"ProductCode"_s, Services[1]));
    EXPECT_EQ(lines->FieldByName(u"Quantity"_s)->AsInteger(), 2);
    // The sheet has no product id, so a filled one shows that the import looked the service up by
    // its code.
    EXPECT_FALSE(Text(lines, u"ProductId"_s).isEmpty());
}
