// The finance bills against the stand-in server. Receipts and payments: a line's amount follows
// the sign of its open line's quantity and stays within what is left; the dialog takes the
// partner's open lines (a total matched over them: whole lines, the last with what is left),
// another partner drops the lines, saving totals the settled amounts, approval leaves the rest
// open; a shop's user may change nothing. Adjustments: their defaults, partners and accounts by
// name, signed amounts, one line per partner or per account, category and employee. Transfers:
// the writer's shop sends, two different accounts, the amount's bound.

#include "tests/erp/workspace/StockFixture.h"

#include "core/KvoErpWeb.h"
#include "erp/finance/DmBalanceAdjust.h"
#include "erp/finance/DmBankAdjust.h"
#include "erp/finance/DmPayment.h"
#include "erp/finance/DmTransfer.h"
#include "erp/finance/FormBalanceAdjustEdit.h"
#include "erp/finance/FormBankAdjustEdit.h"
#include "erp/finance/FormBonuseAdjustEdit.h"
#include "erp/finance/FormIncomeArriveEdit.h"
#include "erp/finance/FormPaymentEdit.h"
#include "erp/finance/FormSelectBalance.h"
#include "erp/finance/FormSetAutoBalanceTotal.h"
#include "erp/finance/FormTransferEdit.h"
#include "erp/masterdata/DmAddressBook.h"
#include "platform/data/DataSource.h"
#include "toolkit/FormExportData.h"
#include "toolkit/FormSelectBase.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace kvo::test;

// Fixture for the receipt and payment dialogs. A click that opens a picker is answered by the
// function held in Dialogs, so a test installs that function before the click; an answer stays in
// force until it is replaced or cleared.
class PaymentDialog : public TStockTest {
protected:
    // Field and Value are copied into the returned function, because it runs later, when the
    // dialog opens and the arguments of this call are gone. The cast to a reference throws when a
    // different kind of dialog turns up, so a wrong dialog cannot pass for the picker.
    std::function<int(QDialog&)> Pick(const QString& Field, const QString& Value) {
        return [=](QDialog& dialog) {
            auto& picker = dynamic_cast<TFormSelectBase&>(dialog);
            EXPECT_TRUE(picker.CdsResult()->Locate(Field, Value, loCaseInsensitive)) << Value.toStdString();
            picker.BitBtnSelectClick();
            return int(QDialog::Accepted);
        };
    }
    // The open balance of the vendor as the server keeps it.
    Currency Owed() {
        // The balance is asked of the server anew on each call and summed over the vendor's open
        // lines, so a test can compare it before and after an approval without relying on what a
        // dialog has loaded.
        TClientDataSet cds;
        cds.setData(
            UnpackVariant(Global->RIOErpWeb()->GetIncBalance(Global->LoginId(), u"应付账款"_s,
                                                             u"(PartnerId = '%1')"_s.arg(Vendor), QString()))
                .toByteArray());
        Currency sum;
        for (cds.First(); !cds.Eof(); cds.Next())
            sum += cds.FieldByName(u"IncRemainTotal"_s)->AsBCD().toCurrency();
        return sum;
    }
    // The name must belong to a tool button of the dialog: an unknown one gives null, and the
    // tests use the result directly.
    static QToolButton* Button(QWidget* d, const char* name) {
        return d->findChild<QToolButton*>(QString::fromLatin1(name));
    }
    // Three purchases of 10 parts at 10.00: open lines of 100.00 each.
    void ThreePurchases() {
        // Separate receipts are needed because the matching tests work across several open lines;
        // one receipt of 30 parts would give a single line of 300.00 and no boundary to match
        // over.
        for (int i = 0; i < 3; ++i)
            Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 10}});
    }
    // The partner is chosen before the account. On return Dialogs still holds the answer for the
    // account, so a later step that opens another kind of picker has to install its own.
    void ChooseVendorAndBank(TFormPaymentEdit& d) {
        Dialogs = Pick(u"AddressBookId"_s, Vendor);
        d.ButtonSelectPartnerClick();
        Dialogs = Pick(u"BankName"_s, u"工商银行（尾号730）"_s);
        d.ButtonSelectBankNameClick();
    }
    // "添加明细 F5" with a total matched over the open lines.
    void MatchTotal(TFormPaymentEdit& d, const QString& total) {
        // One function answers two kinds of dialog, since Dialogs holds a single function for the
        // whole click. The total is captured by value and typed in when the dialog asking for it
        // appears.
        Dialogs = [total](QDialog& dialog) {
            // The pointer cast gives null for another type, which is how the two dialogs are told
            // apart; whatever is not the total's dialog must be the list of open lines.
            if (auto* input = dynamic_cast<TFormSetAutoBalanceTotal*>(&dialog)) {
                input->EditTotal()->setText(total);
                input->ButtonOkClick();
                return int(QDialog::Accepted);
            }
            auto& picker = dynamic_cast<TFormSelectBalance&>(dialog);
            picker.BitBtnAutoSelectClick();
            // The picker's own result is passed on instead of a fixed Accepted, so a matching that
            // did not accept the picker is not reported to the bill as accepted.
            return picker.result();
        };
        d.ToolButtonAppendDtlClick();
        // Cleared so that this answer, with its total, is not given to a dialog opened by a later
        // step.
        Dialogs = nullptr;
    }
    // Reads the amounts in the dataset's own order with two decimals, so 50 comes out as "50.00".
    // The walk leaves the cursor at the end, and a caller that needs a current line must locate it
    // again.
    static QStringList Amounts(TClientDataSet* lines) {
        QStringList out;
        for (lines->First(); !lines->Eof(); lines->Next())
            out << lines->FieldByName(u"DecTotal"_s)->AsBCD().toCurrency().toString(2);
        return out;
    }
};

// Works on the data module without a dialog. With a positive quantity the amount must lie above
// zero and at most at the remainder; with a negative one the range is mirrored, from the remainder
// up to just below zero; with quantity zero neither bound applies, so 500 against 10 is accepted.
TEST_F(PaymentDialog, ALinesAmountFollowsTheSignOfItsOpenLineAndStaysWithinWhatIsLeft) {
    TDmPayment dm(Global.get());
    dm.Open(u"付款单"_s, QString());
    dm.CdsPayment()->Append();
    // An empty error means that the line posts. The values sit on both sides of each bound: of 100
    // left, 100 and 0.01 pass while 100.01 and 0 are refused; of -50 left, -50 and -0.01 pass
    // while -50.01 and 0 are refused.
    struct Case {
        int quantity;
        const char16_t* remain;
        const char16_t* dec;
        QString error;
    } cases[] = {
        {2, u"100", u"100", QString()},
        {2, u"100", u"0.01", QString()},
        {2, u"100", u"100.01", u"本次结算金额必须小于未结算金额"_s},
        {2, u"100", u"0", u"本次结算金额必须大于零"_s},
        {-1, u"-50", u"-50", QString()},
        {-1, u"-50", u"-0.01", QString()},
        {-1, u"-50", u"-50.01", u"本次结算金额必须大于或等于未结算金额"_s},
        {-1, u"-50", u"0", u"本次结算金额必须小于零"_s},
        {0, u"10", u"0", QString()},
        {0, u"10", u"500", QString()},
    };
    int n = 0;
    for (const Case& k : cases) {
        TClientDataSet* lines = dm.CdsPaymentDtl();
        lines->Append();
        // A fresh number for each case, CGRK-1 to CGRK-10, keeps the rule against repeated lines
        // out of the way, since the product is the same throughout.
        Set(lines, u"IncSerialNo"_s, u"CGRK-%1"_s.arg(++n));
        Set(lines, u"ProductId"_s, PartId);
        lines->FieldByName(u"IncQuantity"_s)->setAsInteger(k.quantity);
        Set(lines, u"IncRemainTotal"_s, QString::fromUtf16(k.remain));
        Set(lines, u"DecTotal"_s, QString::fromUtf16(k.dec));
        const QString error = ErrorOf([&] { lines->Post(); });
        EXPECT_EQ(error, k.error.isEmpty() ? u"<no error>"_s : k.error)
            << k.quantity << " " << QString::fromUtf16(k.dec).toStdString();
        // A refused line is still being entered; dropping it lets the next case start from a new
        // line.
        if (!k.error.isEmpty()) lines->Cancel();
    }
    // One line per open line.
    TClientDataSet* lines = dm.CdsPaymentDtl();
    lines->Append();
    // Same number as the first accepted case but in lower case, and the same product: the
    // comparison ignores case. The amount 1 of 100 is within its bounds, so the repetition is what
    // gets the line refused.
    Set(lines, u"IncSerialNo"_s, u"cgrk-1"_s);
    Set(lines, u"ProductId"_s, PartId);
    lines->FieldByName(u"IncQuantity"_s)->setAsInteger(2);
    Set(lines, u"IncRemainTotal"_s, u"100"_s);
    Set(lines, u"DecTotal"_s, u"1"_s);
    EXPECT_EQ(ErrorOf([&] { lines->Post(); }), u"相同结算单据编号的商品不能重复"_s);
}

// Follows the money through a whole bill: 300.00 owed, 250 matched as 100 + 100 + 50, approval
// leaves 50.00 open, and un-approval brings back the 300.00.
TEST_F(PaymentDialog, AMatchedTotalSettlesWholeLinesTheLastWithWhatIsLeftAndTheRestStaysOpen) {
    ThreePurchases();
    const Currency owed = Owed();
    EXPECT_EQ(owed, Currency::fromInt(300));
    TFormPaymentEdit d;
    d.Open(u"付款单"_s, QString());
    TClientDataSet* lines = d.DmPayment()->CdsPaymentDtl();
    // Lines need the partner and the account first.
    EXPECT_EQ(ErrorOf([&] { d.ToolButtonAppendDtlClick(); }), u"请选择往来单位"_s);
    // Comes after the refusal above, which needs a bill without a partner.
    ChooseVendorAndBank(d);
    MatchTotal(d, u"250"_s);
    EXPECT_EQ(Amounts(lines), (QStringList{u"100.00"_s, u"100.00"_s, u"50.00"_s}));
    d.ToolButtonSaveClick();
    TClientDataSet* head = d.DmPayment()->CdsPayment();
    // The head's total was not typed in: saving derives it from the lines, 100 + 100 + 50 = 250.
    EXPECT_EQ(head->FieldByName(u"Total"_s)->AsBCD().toCurrency(), Currency::fromInt(250));
    EXPECT_TRUE(Button(&d, "ToolButtonApprove")->isEnabled());
    d.SpeedButtonApproveClick();
    EXPECT_EQ(Text(head, u"State"_s), u"已完成"_s);
    EXPECT_EQ(Owed(), Currency::fromInt(50));
    d.SpeedButtonUnApproveClick();
    // Compared with the figure read before the bill existed, so un-approval must give back the
    // full 250, the part-settled third line included.
    EXPECT_EQ(Owed(), owed);
}

// 导出明细 of the lines names the file after the bill and its partner, that of 汇总 after the
// bill alone.
TEST_F(PaymentDialog, TheLinesExportUnderTheNumberAndPartnerTheSummaryUnderTheNumberAlone) {
    ThreePurchases();
    TFormPaymentEdit d;
    d.Open(u"付款单"_s, QString());
    ChooseVendorAndBank(d);
    MatchTotal(d, u"150"_s);
    d.ToolButtonSaveClick();
    const QString serial = Text(d.DmPayment()->CdsPayment(), u"SerialNo"_s);
    ASSERT_FALSE(serial.isEmpty());
    QStringList exported;
    // Stands in for the export and notes the name it is given. It holds a reference to the local
    // list, so it must not be called once this test has ended.
    Global->Hooks.ExportData = [&](TDmGlobal&, QWidget*, const QString& name) {
        exported << name;
        return true;
    };
    auto* pages = d.findChild<QTabWidget*>(u"PageControl1"_s);
    // The same button exports whichever page is in front, so the page is switched before the
    // click: page 0 holds the lines, page 1 the summary.
    for (int tab : {0, 1}) {
        pages->setCurrentIndex(tab);
        d.ToolButtonExportClick();
    }
    // The expected names go through the same function for safe file names, so the test does not
    // depend on which characters that function replaces.
    EXPECT_EQ(exported, (QStringList{TFormExportData::SafeFileName(serial + u"(拣选测试供货商)"_s),
                                     TFormExportData::SafeFileName(serial)}));
    EXPECT_EQ(Errors, QStringList());
}

TEST_F(PaymentDialog, AnotherPartnerDropsTheLinesTheSameKeepsThem) {
    ThreePurchases();
    TFormPaymentEdit d;
    d.Open(u"付款单"_s, QString());
    ChooseVendorAndBank(d);
    MatchTotal(d, u"500"_s); // more than is owed: every line whole, the rest dropped
    TClientDataSet* lines = d.DmPayment()->CdsPaymentDtl();
    // 500 against 300 owed: the matching runs out of open lines and stops at three; the surplus of
    // 200 makes no line.
    EXPECT_EQ(lines->RecordCount(), 3);
    Dialogs = [](QDialog& dialog) {
        auto& picker = dynamic_cast<TFormSelectBase&>(dialog);
        // The current partner is not offered again.
        EXPECT_FALSE(picker.CdsResult()->Locate(u"AddressBookName"_s, u"拣选测试供货商"_s));
        // Which partner comes first does not matter; it only has to differ from the current one,
        // and the check above has made sure of that.
        picker.CdsResult()->First();
        picker.BitBtnSelectClick();
        return int(QDialog::Accepted);
    };
    d.ButtonSelectPartnerClick();
    EXPECT_EQ(lines->RecordCount(), 0);
    // The lines the bill holds are not offered again.
    Dialogs = Pick(u"AddressBookId"_s, Vendor);
    // Back to the vendor with an empty bill: its open lines are on offer again, and 120 is matched
    // as 100 + 20.
    d.ButtonSelectPartnerClick();
    MatchTotal(d, u"120"_s);
    EXPECT_EQ(Amounts(lines), (QStringList{u"100.00"_s, u"20.00"_s}));
    Dialogs = [](QDialog& dialog) {
        auto& picker = dynamic_cast<TFormSelectBalance&>(dialog);
        // Two of the three open lines are on the bill, so one is left to offer. The line settled
        // with just 20 of its 100 counts as held too.
        EXPECT_EQ(picker.CdsResult()->RecordCount(), 1);
        return int(QDialog::Rejected);
    };
    d.ToolButtonAppendDtlClick();
}

TEST_F(PaymentDialog, AShopsUserChangesNothing) {
    // Even with every right of the bills.
    TClientDataSet rights;
    // The permission table is built by hand: a module's name and one boolean per right. The fields
    // have to be defined before CreateDataSet makes the table from them.
    rights.FieldDefs()->Add(u"ModuleName"_s, ftWideString, 50);
    const char* flags[] = {"CanBrowse", "CanModify",  "CanDelete",   "CanPrint",
                           "CanExport", "CanApprove", "CanUnApprove"};
    for (const char* f : flags)
        rights.FieldDefs()->Add(QString::fromLatin1(f), ftBoolean);
    rights.CreateDataSet();
    rights.Append();
    Set(&rights, u"ModuleName"_s, u"收款单"_s);
    for (const char* f : flags)
        rights.FieldByName(QString::fromLatin1(f))->setAsBoolean(true);
    rights.Post();
    // Sent while the first user is still signed in, because the session is replaced right after;
    // the shop's user then signs in with the rights already stored.
    Global->RIOErpWeb()->SetPermission(Global->LoginId(), dc::ShopAssistant, PackVariant(rights.Data()));
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    TFormPaymentEdit d;
    d.Open(u"收款单"_s, QString());
    // The rights for this very bill type were granted above, so disabled buttons show that
    // belonging to a shop outweighs them.
    EXPECT_FALSE(Button(&d, "ToolButtonSave")->isEnabled());
    EXPECT_FALSE(Button(&d, "ToolButtonApprove")->isEnabled());
}

// --- adjustments and transfers -------------------------------------------------------------

class FinanceAdjustments : public TStockTest {
protected:
    // The first n enabled customers' names.
    QStringList Customers(int n) {
        // Gives fewer than n names when the book has fewer enabled customers, so the caller checks
        // the size. The walk moves the cursor of the address book that Global shares.
        QStringList out;
        TClientDataSet* book = Global->DmCustom()->CdsAddressBook();
        for (book->First(); !book->Eof() && out.size() < n; book->Next())
            if (Text(book, u"State"_s) == u"启用") out << Text(book, u"AddressBookName"_s);
        return out;
    }
    // Sets the fields in the order given, posts, and returns the error text, or "<no error>" when
    // the line is accepted. An accepted line stays current, so its fields can be read afterwards;
    // a refused one is cancelled and leaves nothing behind for the next call.
    static QString AddLine(TClientDataSet* lines, const std::vector<std::pair<QString, QString>>& values) {
        lines->Append();
        for (const auto& [f, v] : values)
            Set(lines, f, v);
        const QString error = ErrorOf([&] { lines->Post(); });
        if (error != u"<no error>"_s) lines->Cancel();
        return error;
    }
};

// Takes three different customers, because a partner may stand on one line only and the total at
// the end needs three accepted lines.
TEST_F(FinanceAdjustments, BalanceAdjustmentDefaultsPartnersByNameAndSignedAmounts) {
    const QStringList customers = Customers(3);
    ASSERT_EQ(customers.size(), 3);
    TDmBalanceAdjust dm(Global.get());
    dm.Open(u"应收调账单"_s, QString());
    dm.CdsBalanceAdjust()->Append();
    TClientDataSet* lines = dm.CdsBalanceAdjustDtl();
    // A trial line, opened just to read the default amount of -1 and then cancelled so that it
    // does not count in the bill.
    lines->Append();
    EXPECT_EQ(lines->FieldByName(u"Total"_s)->AsBCD().toCurrency(), Currency::fromInt(-1));
    lines->Cancel();
    // A name typed or imported finds its partner; an unknown one is said.
    EXPECT_EQ(AddLine(lines, {{u"PartnerName"_s, customers[0]}, {u"Total"_s, u"100"_s}}), u"<no error>"_s);
    // Only the name was set, so the id was filled in by the lookup; the accepted line is still the
    // current one here.
    EXPECT_FALSE(Text(lines, u"PartnerId"_s).isEmpty());
    EXPECT_EQ(AddLine(lines, {{u"PartnerName"_s, u"没有的客户"_s}, {u"Total"_s, u"1"_s}}),
              u"没有找到下游批发商: 没有的客户"_s);
    EXPECT_EQ(AddLine(lines, {{u"PartnerName"_s, customers[0]}, {u"Total"_s, u"5"_s}}),
              u"往来单位不能重复"_s);
    // 0.004 is refused as zero: it is less than half a cent and vanishes at two decimals.
    EXPECT_EQ(AddLine(lines, {{u"PartnerName"_s, customers[1]}, {u"Total"_s, u"0.004"_s}}),
              u"金额不能等于零"_s);
    EXPECT_EQ(AddLine(lines, {{u"PartnerName"_s, customers[1]}, {u"Total"_s, u"-30"_s}}), u"<no error>"_s);
    EXPECT_EQ(AddLine(lines, {{u"PartnerName"_s, customers[2]}, {u"Total"_s, u"5.50"_s}}), u"<no error>"_s);
    // Saving adds up the accepted lines with their signs: 100 - 30 + 5.50 = 75.50. The refused
    // lines were cancelled and have no part in it.
    dm.SetBalanceAdjust(false);
    EXPECT_EQ(dm.CdsBalanceAdjust()->FieldByName(u"Total"_s)->AsBCD().toCurrency(),
              *Currency::fromString(u"75.5"));

    // An advance starts at 10000.00, needs its account and takes only amounts above zero.
    TDmBalanceAdjust advance(Global.get());
    advance.Open(u"预付单"_s, QString());
    advance.CdsBalanceAdjust()->Append();
    advance.CdsBalanceAdjustDtl()->Append();
    EXPECT_EQ(advance.CdsBalanceAdjustDtl()->FieldByName(u"Total"_s)->AsBCD().toCurrency(),
              Currency::fromInt(10000));
    advance.CdsBalanceAdjustDtl()->Cancel();
    // The sign rule depends on the bill type: a negative amount passed on the adjustment above,
    // while the advance refuses -250.
    EXPECT_EQ(AddLine(advance.CdsBalanceAdjustDtl(),
                      {{u"PartnerName"_s, u"拣选测试供货商"_s}, {u"Total"_s, u"-250"_s}}),
              u"金额必须大于零"_s);
    EXPECT_TRUE(advance.CdsBalanceAdjust()->FieldByName(u"BankName"_s)->Required());
}

TEST_F(FinanceAdjustments, BankLinesOncePerAccountCategoryAndEmployee) {
    TDmBankAdjust dm(Global.get());
    dm.Open(u"银行记账单"_s, QString());
    dm.CdsBankAdjust()->Append();
    TClientDataSet* lines = dm.CdsBankAdjustDtl();
    const QString bank = u"工商银行（尾号730）"_s;
    EXPECT_EQ(AddLine(lines, {{u"BankName"_s, bank},
                              {u"Category"_s, u"房租"_s},
                              {u"Handler"_s, u"admin"_s},
                              {u"Total"_s, u"-80"_s}}),
              u"<no error>"_s);
    // Account and category repeat the first line, but the handler differs, and one difference is
    // enough.
    EXPECT_EQ(AddLine(lines, {{u"BankName"_s, bank},
                              {u"Category"_s, u"房租"_s},
                              {u"Handler"_s, u"张敏"_s},
                              {u"Total"_s, u"10"_s}}),
              u"<no error>"_s);
    // Differs from the first line's handler in case alone, and is refused as the same employee.
    EXPECT_EQ(AddLine(lines, {{u"BankName"_s, bank},
                              {u"Category"_s, u"房租"_s},
                              {u"Handler"_s, u"ADMIN"_s},
                              {u"Total"_s, u"10"_s}}),
              u"银行账户、科目、经手人不能全部相同"_s);
    // An account's name is matched exactly.
    EXPECT_EQ(AddLine(lines, {{u"BankName"_s, u"总部现金"_s.toLower() + u" "_s},
                              {u"Category"_s, u"水电"_s},
                              {u"Handler"_s, u"admin"_s},
                              {u"Total"_s, u"10"_s}}),
              u"<no error>"_s);
    // The closing bracket is the half-width one where the account's name has the full-width one;
    // that single character is enough for the account not to be found.
    EXPECT_EQ(AddLine(lines, {{u"BankName"_s, u"工商银行（尾号730)"_s},
                              {u"Category"_s, u"水电"_s},
                              {u"Handler"_s, u"admin"_s},
                              {u"Total"_s, u"10"_s}}),
              u"没有找到银行账户"_s);
    EXPECT_EQ(AddLine(lines, {{u"BankName"_s, bank},
                              {u"Category"_s, u"水电"_s},
                              {u"Handler"_s, u"admin"_s},
                              {u"Total"_s, u"0"_s}}),
              u"金额不能等于0"_s);
    TDmBankAdjust opening(Global.get());
    opening.Open(u"银行初始化单"_s, QString());
    opening.CdsBankAdjust()->Append();
    // The same -80 for the same account, category and handler was accepted on the bill above; the
    // opening bill takes only amounts above zero.
    EXPECT_EQ(AddLine(opening.CdsBankAdjustDtl(), {{u"BankName"_s, bank},
                                                   {u"Category"_s, u"房租"_s},
                                                   {u"Handler"_s, u"admin"_s},
                                                   {u"Total"_s, u"-80"_s}}),
              u"金额必须大于零"_s);
}

// Each refused save leaves the bill open, so the test mends one field at a time on the same bill
// until it saves, and then approves it.
TEST_F(FinanceAdjustments, ATransferIsTheWritingShopsAndTheHeadOfficeApprovesIt) {
    TFormTransferEdit d;
    d.Open(u"银行转账单"_s, QString());
    TClientDataSet* head = d.DmTransfer()->CdsTransfer();
    EXPECT_EQ(Text(head, u"FromNodeName"_s), u"总部"_s);
    EXPECT_EQ(ErrorOf([&] { d.ButtonSelectToBankClick(); }), u"请先选择转入门店"_s);
    // The receiving shop is the sending one, so both sides choose from the same shop's accounts
    // and the same account can be picked twice.
    Dialogs = [](QDialog& dialog) {
        auto& picker = dynamic_cast<TFormSelectBase&>(dialog);
        EXPECT_TRUE(picker.CdsResult()->Locate(u"AddressBookName"_s, u"总部"_s));
        picker.BitBtnSelectClick();
        return int(QDialog::Accepted);
    };
    d.ButtonSelectToNodeClick();
    auto pickBank = [&](const QString& name) {
        // The name is copied into the answer, which runs at the next button click, after pickBank
        // has returned.
        Dialogs = [name](QDialog& dialog) {
            auto& picker = dynamic_cast<TFormSelectBase&>(dialog);
            EXPECT_TRUE(picker.CdsResult()->Locate(u"BankName"_s, name)) << name.toStdString();
            picker.BitBtnSelectClick();
            return int(QDialog::Accepted);
        };
    };
    pickBank(u"总部现金"_s);
    d.ButtonSelectFromBankClick();
    pickBank(u"总部现金"_s);
    d.ButtonSelectToBankClick();
    // A valid amount, so the two equal accounts are what the save is refused for.
    Set(head, u"Total"_s, u"100"_s);
    EXPECT_EQ(ErrorOf([&] { d.ToolButtonSaveClick(); }), u"转出账户和转入账户不能相同"_s);
    pickBank(u"农业银行（尾号611）"_s);
    d.ButtonSelectToBankClick();
    // One cent above the bound; 10000000 itself is accepted below, so the limit is inclusive.
    Set(head, u"Total"_s, u"10000000.01"_s);
    EXPECT_EQ(ErrorOf([&] { d.ToolButtonSaveClick(); }), u"金额 数值太大"_s);
    Set(head, u"Total"_s, u"10000000"_s);
    EXPECT_EQ(ErrorOf([&] { d.ToolButtonSaveClick(); }), u"<no error>"_s);
    EXPECT_TRUE(Text(head, u"SerialNo"_s).startsWith(u"YHZZ"_s));
    d.SpeedButtonApproveClick();
    EXPECT_EQ(Text(head, u"State"_s), u"已完成"_s);
}

// "打印 F4" stays enabled while a finance bill is edited (the print itself refuses a bill not
// approved); a bank transfer keeps it for a bill at rest.
TEST_F(FinanceAdjustments, PrintStaysEnabledWhileAFinanceBillIsEdited) {
    const struct {
        const char* type;
        QString source; // the head's data source, after "Ds"
        // A function instead of a ready dialog, so each dialog is created in its own pass of the
        // loop and destroyed at the end of it.
        std::function<std::unique_ptr<TFormBillEditBase>()> make;
        bool enabled;
    } cases[] = {
        {"付款单", u"Payment"_s, [] { return std::make_unique<TFormPaymentEdit>(); }, true},
        {"收款单", u"Payment"_s, [] { return std::make_unique<TFormPaymentEdit>(); }, true},
        {"应收调账单", u"BalanceAdjust"_s, [] { return std::make_unique<TFormBalanceAdjustEdit>(); }, true},
        {"银行记账单", u"BankAdjust"_s, [] { return std::make_unique<TFormBankAdjustEdit>(); }, true},
        {"营业款入账单", u"IncomeArrive"_s, [] { return std::make_unique<TFormIncomeArriveEdit>(); }, true},
        {"奖励金调整单", u"BonuseAdjust"_s, [] { return std::make_unique<TFormBonuseAdjustEdit>(); }, true},
        {"银行转账单", u"Transfer"_s, [] { return std::make_unique<TFormTransferEdit>(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<TFormBillEditBase> d = c.make();
        d->Open(QString::fromUtf8(c.type), QString());
        d->show();
        TClientDataSet* head = d->findChild<TDataSource*>(u"Ds"_s + c.source)->DataSet();
        // Precondition of the check: a new bill opens in editing. Were the head at rest, the print
        // button would not show the state this test is about.
        ASSERT_TRUE(IsEditing(head));
        auto* print = d->findChild<QToolButton*>(u"ToolButtonPrint"_s);
        ASSERT_NE(print, nullptr);
        EXPECT_EQ(print->isEnabled(), c.enabled);
        if (c.enabled) {
            // A new bill is not approved yet, so the enabled button still leads to a refusal.
            EXPECT_EQ(ErrorOf([&] { d->PrintBill(); }), u"不能打印未审核的单据"_s);
        }
    }
}

// The bills of money move on with Enter as their edit dialogs do (those whose keys leave Enter to
// the control keep it); their date box takes digits and separators only, and a date it cannot
// read is refused naming the box.
TEST_F(FinanceAdjustments, EnterMovesOnInTheMoneyBillsAndTheirDateTakesOnlyADate) {
    const struct {
        const char* type;
        std::function<std::unique_ptr<TFormBillEditBase>()> make;
        bool entersAsTab;
    } cases[] = {
        {"收款单", [] { return std::make_unique<TFormPaymentEdit>(); }, true},
        {"付款单", [] { return std::make_unique<TFormPaymentEdit>(); }, true},
        {"应收调账单", [] { return std::make_unique<TFormBalanceAdjustEdit>(); }, true},
        {"银行记账单", [] { return std::make_unique<TFormBankAdjustEdit>(); }, true},
        {"奖励金调整单", [] { return std::make_unique<TFormBonuseAdjustEdit>(); }, true},
        {"营业款入账单", [] { return std::make_unique<TFormIncomeArriveEdit>(); }, false},
        {"银行转账单", [] { return std::make_unique<TFormTransferEdit>(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<TFormBillEditBase> d = c.make();
        d->Open(QString::fromUtf8(c.type), QString());
        d->show();
        // Focus and key handling depend on the active window, so the dialog is made active before
        // the date box gets the focus.
        QApplication::setActiveWindow(d.get());
        auto* date = d->findChild<QLineEdit*>(u"DBDateTimePickerBillDate"_s);
        ASSERT_NE(date, nullptr);
        date->setFocus();
        QApplication::processEvents();
        // Checked before the key is sent: if the focus were elsewhere already, the comparison
        // after Enter would hold without Enter having moved it.
        ASSERT_EQ(d->focusWidget(), date);
        QTest::keyClick(date, Qt::Key_Return);
        EXPECT_EQ(d->focusWidget() != date, c.entersAsTab);

        const QString before = date->text();
        // Enter may have moved the focus away, so it is set back. With the whole text selected, a
        // letter that got in would replace the date and show up in the comparison.
        date->setFocus();
        date->selectAll();
        QTest::keyClicks(date, u"abc"_s);
        EXPECT_EQ(date->text(), before) << "no letter gets in";
        EXPECT_EQ(Errors, QStringList());
    }
    TFormPaymentEdit d;
    d.Open(u"收款单"_s, QString());
    d.show();
    QApplication::setActiveWindow(&d);
    auto* date = d.findChild<QLineEdit*>(u"DBDateTimePickerBillDate"_s);
    date->setFocus();
    date->selectAll();
    // Digits and dashes pass the box's filter, but there is no month 13 and no day 45, so the
    // refusal comes at the save and not while typing.
    QTest::keyClicks(date, u"2024-13-45"_s);
    EXPECT_EQ(date->text(), u"2024-13-45"_s);
    EXPECT_EQ(ErrorOf([&] { d.ToolButtonSaveClick(); }), u"单据日期：“2024-13-45”不是有效的日期时间"_s);
    EXPECT_EQ(date->text(), u"2024-13-45"_s) << "what was typed stays to be corrected";
}
