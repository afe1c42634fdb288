// The in/out bill module on the bill data-module base, against the stand-in server: defaults,
// the posting checks, one change set only when something changed, RestOnFail both ways, approval
// moving stock with a refused code made current, and un-approval restoring it.

#include "tests/erp/masterdata/MasterDataFixture.h"

#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/workspace/DmInOut.h"
#include "platform/data/ClientDataSet.h"
#include "tests/support/DataSetText.h"
#include "tests/support/Widgets.h"
#include "toolkit/FormExportData.h"

#include <QLineEdit>
#include <QUuid>

using namespace Qt::StringLiterals;
using kvo::test::Set;
using kvo::test::Text;
using namespace kvo::test;

namespace {

// Written as the DepotId of new bills. FamilyRules also uses it as the wrong depot that a 保修坏品返厂单
// must refuse when its head is posted.
const QString HeadDepotId = u"{A1000000-0000-4000-8000-000000000001}"_s; // 总部 总仓

} // namespace

// Drives one bill module at a time through its data sets. SetUp stores two partners on the server
// and picks two product codes. NewBill then opens a module in Dm with an unposted head, AddLine
// posts lines into that same module, and the test saves, approves or provokes a refusal. AddLine
// therefore needs a NewBill before it. Each NewBill replaces Dm, so references and data set
// pointers taken from the previous bill die with it. InStock asks the server rather than the
// module, so it shows what approval really did to the stock.
class DmInOut : public TMasterDataTest {
protected:
    void SetUp() override {
        TMasterDataTest::SetUp();
        Vendor = AddPartner(u"上游供货商"_s, u"单据测试供货商"_s);
        Custom = AddPartner(u"下游批发商"_s, u"单据测试批发商"_s);
        TClientDataSet* products = Global->DmProduct()->CdsProduct();
        // Takes the first enabled product of each sort and ignores later ones, because a code
        // already found is no longer empty. The loop leaves the product cursor at the end.
        for (products->First(); !products->Eof(); products->Next()) {
            if (Text(products, u"State"_s) != u"启用") continue;
            // The phone must be a product without an auxiliary code: tests post it with UniqueCode
            // alone, and rely on a refusal once AuxCode is filled in.
            if (Phone.isEmpty() && Text(products, u"HasUniqueCode"_s) == u"有唯一码" &&
                Text(products, u"HasAuxCode"_s) == u"无附加码")
                Phone = Text(products, u"ProductCode"_s);
            if (Part.isEmpty() && Text(products, u"HasUniqueCode"_s) == u"无唯一码")
                Part = Text(products, u"ProductCode"_s);
        }
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // with an empty product code.
        ASSERT_FALSE(Phone.isEmpty());
        ASSERT_FALSE(Part.isEmpty());
    }
    void TearDown() override {
        // Dm was constructed on Global, so it is released before the base fixture is torn down.
        Dm.reset();
        TMasterDataTest::TearDown();
    }

    // Stores a partner of the given kind on the server and returns its new id. It edits a local,
    // empty copy of the address book and sends only the change set, so existing partners are
    // neither fetched nor touched.
    QString AddPartner(const QString& kind, const QString& name) {
        IKvoErpWeb* erp = Global->RIOErpWeb();
        TClientDataSet book;
        // The condition 1 = 0 matches no row, so the reply brings the columns needed for Append
        // and nothing else.
        book.setData(
            UnpackVariant(erp->GetAddressBook(Global->LoginId(), kind, u"1 = 0"_s, QString())).toByteArray());
        const QString id = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        book.Append();
        Set(&book, u"AddressBookId"_s, id);
        Set(&book, u"AddressBookName"_s, name);
        Set(&book, u"State"_s, u"启用"_s);
        book.Post();
        erp->SetAddressBook(Global->LoginId(), kind, PackVariant(book.Delta()));
        return id;
    }

    // A new bill of the type with its head filled in; lines are added by the test.
    TDmInOut& NewBill(const QString& billType, const QString& partner) {
        // The new module is built before the old one is destroyed by the assignment. Anything
        // still pointing into the old module is invalid from here on.
        Dm = std::make_unique<TDmInOut>(Global.get());
        Dm->Open(billType, QString());
        TClientDataSet* head = Dm->CdsInOut();
        // The head stays in insert state on return, so tests can read its defaults and set more
        // fields without calling Edit.
        head->Append();
        Set(head, u"PartnerId"_s, partner);
        // Any partner other than Vendor gets the wholesaler's name, so a test with a third partner
        // has to write PartnerName itself.
        Set(head, u"PartnerName"_s, partner == Vendor ? u"单据测试供货商"_s : u"单据测试批发商"_s);
        // This bill type keeps the depot the module gives it; overwriting it here would hide the
        // default that FamilyRules checks.
        if (billType != u"保修坏品返厂单") {
            Set(head, u"DepotId"_s, HeadDepotId);
            Set(head, u"DepotName"_s, u"总仓"_s);
        }
        return *Dm;
    }
    // Appends and posts one line. When Post refuses it, the exception leaves the line in insert
    // state, and the caller must Cancel before going on. Products without unique codes are passed
    // an empty code.
    void AddLine(const QString& productCode, const QString& code, int quantity = 1,
                 const QString& price = u"100"_s) {
        TClientDataSet* lines = Dm->CdsInOutDtl();
        lines->Append();
        Set(lines, u"ProductCode"_s, productCode);
        Set(lines, u"UniqueCode"_s, code);
        lines->FieldByName(u"Quantity"_s)->setAsInteger(quantity);
        Set(lines, u"Price"_s, price);
        lines->Post();
    }
    // Returns the matching stock as sorted "code:remaining" texts such as M1001:1, so comparisons
    // don't depend on the server's row order. Used-up stock is left out. The filter is joined with
    // "and", so a condition containing "or" would need its own brackets.
    QStringList InStock(const QString& filter) {
        TClientDataSet cds;
        cds.setData(UnpackVariant(Global->RIOErpWeb()->GetInStock(Global->LoginId(),
                                                                  filter + u" and (InRemainQuantity > 0)"_s,
                                                                  QString()))
                        .toByteArray());
        QStringList codes;
        for (cds.First(); !cds.Eof(); cds.Next())
            codes << Text(&cds, u"UniqueCode"_s) + u':' + Text(&cds, u"InRemainQuantity"_s);
        codes.sort();
        return codes;
    }

    std::unique_ptr<TDmInOut> Dm;
    QString Vendor, Custom, Phone, Part;
};

TEST_F(DmInOut, ANewPurchaseGetsItsDefaultsAndPostingNormalisesAndRefuses) {
    TDmInOut& dm = NewBill(u"采购入库单"_s, Vendor);
    TClientDataSet* head = dm.CdsInOut();
    // NewBill sets none of the fields checked from here to the bill date, so the values can only
    // come from the module's defaults.
    EXPECT_EQ(Text(head, u"NodeId"_s), Global->NodeId());
    EXPECT_EQ(Text(head, u"NodeName"_s), Global->NodeName(Global->NodeId()));
    EXPECT_EQ(Text(head, u"State"_s), u"未审核"_s);
    EXPECT_EQ(Text(head, u"BillType"_s), u"采购入库单"_s);
    EXPECT_EQ(Text(head, u"Handler"_s), Global->EmployeeName());
    EXPECT_EQ(Text(head, u"ModifyUser"_s), Global->EmployeeName());
    EXPECT_EQ(head->FieldByName(u"BillDate"_s)->AsDateTime(),
              QDateTime(Global->RapidServerTime().date(), QTime(0, 0)));
    // The time of day is set on purpose: posting the head must cut 15:30 back to midnight, which
    // is checked at the end of the test.
    head->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate(2026, 5, 1), QTime(15, 30)));

    TClientDataSet* lines = dm.CdsInOutDtl();
    // Posting removes blanks and line breaks inside the code as well as around it, and upper-cases
    // it, giving ABC12. The price 12.3456 is rounded to two decimals, 12.35.
    AddLine(Phone, u" ab c12\n"_s, 1, u"12.3456"_s);
    EXPECT_EQ(Text(lines, u"UniqueCode"_s), u"ABC12"_s);
    EXPECT_EQ(lines->FieldByName(u"Price"_s)->AsBCD().toCurrency(), Currency::fromString(u"12.35").value());
    EXPECT_EQ(Text(lines, u"ProductUnit"_s),
              Global->DmProduct()->GetProductUnit(Text(lines, u"ProductId"_s)));
    // As a grid's editor or a paste writes it.
    lines->Append();
    Set(lines, u"ProductCode"_s, Phone);
    // The code has 35 characters, 30 digits and 5 letters. Only the last 30 are kept, so the
    // leading 12345 goes and the result starts at 6.
    lines->FieldByName(u"UniqueCode"_s)->setText(u"123456789012345678901234567890abcde"_s);
    Set(lines, u"Price"_s, u"1"_s);
    lines->Post();
    EXPECT_EQ(Text(lines, u"UniqueCode"_s), u"6789012345678901234567890ABCDE"_s);

    // Refusals name the label and keep the line in edit with what was typed.
    struct Case {
        const char* what;
        QString code;
        int quantity;
        QString price;
        QString error;
    } cases[] = {
        {"quantity above the limit", u"Q1"_s, 10001, u"1"_s, u"数量 数值太大"_s},
        {"price above the limit", u"Q2"_s, 1, u"10000000.01"_s, u"单价 数值太大"_s},
        {"a code twice, another case", u"abc12"_s, 1, u"1"_s, u"唯一码不能重复"_s},
        {"a phone of two", u"Q3"_s, 2, u"1"_s, u"有唯一码的商品其数量必须等于1"_s},
        {"no code", QString(), 1, u"1"_s, u"商品需要填写唯一码"_s},
    };
    // Each case breaks one rule by the smallest step where there is a limit: 10001 pieces, or a
    // price one cent above 10000000.00. The code abc12 clashes with the first line because both
    // read ABC12 once normalised.
    for (const Case& k : cases) {
        EXPECT_EQ(ErrorOf([&] { AddLine(Phone, k.code, k.quantity, k.price); }), k.error) << k.what;
        EXPECT_EQ(lines->State(), dsInsert) << k.what;
        // The refused line is still in insert state; without Cancel it would be in the way of the
        // next case.
        lines->Cancel();
    }
    // The limits themselves pass.
    AddLine(Part, QString(), 10000, u"10000000.00"_s);
    // A product without unique codes has no code to tell its lines apart, so the product itself
    // may stand on the bill only once.
    EXPECT_EQ(ErrorOf([&] { AddLine(Part, QString(), 1); }), u"不需要唯一码的商品不能重复"_s);
    lines->Cancel();
    EXPECT_EQ(ErrorOf([&] {
                  lines->Append();
                  Set(lines, u"ProductCode"_s, Phone);
                  Set(lines, u"UniqueCode"_s, u"X1"_s);
                  Set(lines, u"AuxCode"_s, u"A1"_s);
                  Set(lines, u"Price"_s, u"1"_s);
                  lines->Post();
              }),
              u"商品不需要填写附加码"_s);
    lines->Cancel();

    head->Post();
    EXPECT_EQ(head->FieldByName(u"BillDate"_s)->AsDateTime(), QDateTime(QDate(2026, 5, 1), QTime(0, 0)));
    // The three are ABC12, the shortened long code and the part; every refused line was cancelled.
    EXPECT_EQ(lines->RecordCount(), 3);
}

TEST_F(DmInOut, SavingSendsOneChangeSetOnlyWhenSomethingChangedAndReopensWithTheServersNumber) {
    TDmInOut& dm = NewBill(u"采购入库单"_s, Vendor);
    // A bill without lines is refused, but the module stays usable: the lines added next go onto
    // the same head.
    EXPECT_EQ(ErrorOf([&] { dm.SetInOut(false); }), u"明细数据不能空白"_s);
    AddLine(Phone, u"S1001"_s, 1, u"1999.50"_s);
    AddLine(Part, QString(), 3, u"10.10"_s);
    // Forgets the calls made while opening and filling the bill, so the count below covers the
    // save alone.
    ClearCalls();
    const QString serial = dm.SetInOut(false);
    EXPECT_TRUE(serial.startsWith(u"CGRK"_s)) << serial.toStdString();
    EXPECT_EQ(Calls().filter(u"SetInout"_s).size(), 1);
    EXPECT_EQ(dm.SerialNo(), serial);
    TClientDataSet* head = dm.CdsInOut();
    EXPECT_EQ(Text(head, u"SerialNo"_s), serial);
    // 1 × 1999.50 plus 3 × 10.10 makes 2029.80, a figure the test never wrote into the head.
    EXPECT_EQ(head->FieldByName(u"Total"_s)->AsBCD().toCurrency(), Currency::fromString(u"2029.80").value());
    EXPECT_EQ(dm.CdsInOutDtl()->RecordCount(), 2);
    // The reopened bill counts as unchanged. The next save relies on this to recognise that there
    // is nothing to send.
    EXPECT_EQ(head->ChangeCount(), 0);

    ClearCalls();
    // Without changes the result is an empty string, not the bill's number, and no web service
    // call goes out.
    EXPECT_EQ(dm.SetInOut(false), QString());
    EXPECT_TRUE(Calls().filter(u"IKvoErpWeb"_s).isEmpty()) << Calls().join(u", "_s).toStdString();

    // A changed price goes as one change set; the server's total comes back.
    TClientDataSet* lines = dm.CdsInOutDtl();
    lines->Locate(u"UniqueCode"_s, u"S1001"_s);
    lines->Edit();
    Set(lines, u"Price"_s, u"2000"_s);
    lines->Post();
    EXPECT_EQ(dm.SetInOut(false), serial);
    // Only the phone's price differs: 2000 plus the untouched 30.30 makes 2030.30, under the same
    // serial number.
    EXPECT_EQ(dm.CdsInOut()->FieldByName(u"Total"_s)->AsBCD().toCurrency(),
              Currency::fromString(u"2030.30").value());
}

TEST_F(DmInOut, AFailedSaveKeepsTheUsersEditsOrUndoesThemAsRestOnFailSays) {
    for (const bool rest : {false, true}) {
        // A wholesale customer on a purchase: the server refuses the bill.
        TDmInOut& dm = NewBill(u"采购入库单"_s, Custom);
        // The rounds use different codes because the first one ends by saving R1 for good.
        AddLine(Phone, rest ? u"R2"_s : u"R1"_s);
        AddLine(Part, QString(), 2);
        EXPECT_EQ(ErrorOf([&] { dm.SetInOut(rest); }), u"往来单位必须是上游供货商"_s);
        TClientDataSet* head = dm.CdsInOut();
        if (rest) {
            // The bill was never stored, so undoing its changes leaves no head at all.
            EXPECT_TRUE(head->IsEmpty());
            EXPECT_EQ(head->ChangeCount(), 0);
        } else {
            // The head is back in edit state, so the partner can be corrected below without
            // another Edit.
            EXPECT_EQ(head->State(), dsEdit);
            EXPECT_EQ(Text(head, u"PartnerId"_s), Custom);
            EXPECT_EQ(dm.CdsInOutDtl()->RecordCount(), 2);
            // Put right, the same bill saves.
            Set(head, u"PartnerId"_s, Vendor);
            EXPECT_TRUE(dm.SetInOut(false).startsWith(u"CGRK"_s));
        }
    }
}

TEST_F(DmInOut, ApprovalMovesStockARefusedCodeBecomesCurrentAndUnApprovalRestoresIt) {
    TDmInOut& in = NewBill(u"采购入库单"_s, Vendor);
    AddLine(Phone, u"M1001"_s);
    AddLine(Phone, u"M1002"_s);
    AddLine(Part, QString(), 5);
    in.SetInOut(false);
    in.ApproveInOut();
    EXPECT_EQ(Text(in.CdsInOut(), u"State"_s), u"已完成"_s);
    EXPECT_FALSE(Text(in.CdsInOut(), u"ApproveUser"_s).isEmpty());
    EXPECT_EQ(InStock(u"UniqueCode Like 'M100%'"_s), (QStringList{u"M1001:1"_s, u"M1002:1"_s}));
    EXPECT_EQ(ErrorOf([&] { in.CdsInOut()->Edit(); }),
              u"不能编辑已审核的单据，如要附加备注信息，请点击添加备注"_s);

    // This replaces the module behind "in", which must not be used after this line.
    TDmInOut& out = NewBill(u"批发出库单"_s, Custom);
    AddLine(Phone, u"M1001"_s);
    AddLine(Phone, u"M9999"_s);
    // The unknown code stands between two good ones. The cursor starts on the first line, so
    // finding it on M9999 shows that the refusal moved it.
    AddLine(Phone, u"M1002"_s);
    out.SetInOut(false);
    TClientDataSet* lines = out.CdsInOutDtl();
    lines->First();
    EXPECT_EQ(ErrorOf([&] { out.ApproveInOut(); }), u"唯一码 {M9999} 不在仓库“总仓”的库存中"_s);
    EXPECT_EQ(Text(lines, u"UniqueCode"_s), u"M9999"_s);
    EXPECT_EQ(Text(out.CdsInOut(), u"State"_s), u"未审核"_s);
    // M1001 comes before the refused line, yet it is still in stock: a refused approval takes
    // nothing out.
    EXPECT_EQ(InStock(u"UniqueCode Like 'M100%'"_s), (QStringList{u"M1001:1"_s, u"M1002:1"_s}));

    // Deletes M9999, because the refused approval left that line current. The deletion is saved
    // before approval is tried again.
    lines->Delete();
    out.SetInOut(false);
    out.ApproveInOut();
    EXPECT_EQ(InStock(u"UniqueCode Like 'M100%'"_s), QStringList());
    out.UnApproveInOut();
    EXPECT_EQ(Text(out.CdsInOut(), u"State"_s), u"未审核"_s);
    EXPECT_EQ(InStock(u"UniqueCode Like 'M100%'"_s), (QStringList{u"M1001:1"_s, u"M1002:1"_s}));
}

TEST_F(DmInOut, FamilyRules) {
    // The recent express companies are asked only for wholesale deliveries.
    TDmInOut& dm = NewBill(u"保修坏品返厂单"_s, Vendor);
    EXPECT_EQ(Text(dm.CdsInOut(), u"DepotName"_s), u"保修坏品仓"_s);
    EXPECT_EQ(Text(dm.CdsInOut(), u"DepotId"_s), dm.FaultyDepotId());
    ClearCalls();
    // The empty answer alone could also mean the server knew no company; the call list proves it
    // wasn't asked.
    EXPECT_EQ(dm.GetRecentFreightCompanyName(), QString());
    EXPECT_TRUE(Calls().filter(u"GetRecentFreightCompanyName"_s).isEmpty());
    Set(dm.CdsInOut(), u"DepotId"_s, HeadDepotId);
    EXPECT_EQ(ErrorOf([&] { dm.CdsInOut()->Post(); }), u"保修坏品返厂单的仓库必须是: 保修坏品仓"_s);

    TDmInOut& back = NewBill(u"批发退货入库单"_s, Custom);
    Set(back.CdsInOut(), u"IndentSerialNo"_s, u"PFDD-1"_s);
    EXPECT_EQ(ErrorOf([&] { back.CdsInOut()->Post(); }), u"单据不需要填写订单编号"_s);

    // A partner change drops an order's lines, not others.
    TDmInOut& sale = NewBill(u"批发出库单"_s, Custom);
    AddLine(Part, QString(), 2);
    // The bill has no order number yet, so its line survives the change of partner.
    Set(sale.CdsInOut(), u"PartnerId"_s, Vendor);
    EXPECT_EQ(sale.CdsInOutDtl()->RecordCount(), 1);
    Set(sale.CdsInOut(), u"IndentSerialNo"_s, u"PFDD-2"_s);
    // With an order number set, the change from Vendor back to Custom removes the line and clears
    // the number too.
    Set(sale.CdsInOut(), u"PartnerId"_s, Custom);
    EXPECT_EQ(sale.CdsInOutDtl()->RecordCount(), 0);
    EXPECT_EQ(Text(sale.CdsInOut(), u"IndentSerialNo"_s), QString());
}

// Lines added one after another are checked against an index of the bill's codes: it must
// follow every other change too (a delete, an edit, a refused post, an undo).
TEST_F(DmInOut, TheRepeatedCodeCheckFollowsEveryChangeOfTheLines) {
    TDmInOut& dm = NewBill(u"采购入库单"_s, Vendor);
    TClientDataSet* lines = dm.CdsInOutDtl();
    // This is the text ErrorOf gives when nothing was thrown; refusal hands it through unchanged.
    const QString NoError = u"<no error>"_s;
    for (const QString& c : {u"IX-A"_s, u"IX-B"_s, u"IX-C"_s})
        AddLine(Phone, c);
    // Tries a code and returns the error. An accepted code stays on the bill as a posted line, so
    // trying the same code again is refused.
    const auto refusal = [&](const QString& code) {
        const QString error = ErrorOf([&] { AddLine(Phone, code); });
        if (lines->State() == dsInsert) lines->Cancel();
        return error;
    };
    EXPECT_EQ(refusal(u"ix-b"_s), u"唯一码不能重复"_s);
    EXPECT_TRUE(dm.LinesHave(u"UniqueCode"_s, u"ix-c"_s, true));

    // A deleted line's code may come back.
    ASSERT_TRUE(lines->Locate(u"UniqueCode"_s, u"IX-B"_s));
    lines->Delete();
    // The deleted code is accepted, which also puts it back on the bill.
    EXPECT_EQ(refusal(u"ix-b"_s), NoError);
    // An edited line gives its old code up and holds the new one.
    ASSERT_TRUE(lines->Locate(u"UniqueCode"_s, u"IX-A"_s));
    lines->Edit();
    Set(lines, u"UniqueCode"_s, u"IX-Z"_s);
    lines->Post();
    EXPECT_EQ(refusal(u"ix-z"_s), u"唯一码不能重复"_s);
    EXPECT_EQ(refusal(u"IX-A"_s), NoError);
    // A line refused after its code was checked, then another line posted: the refused code
    // is not taken as posted.
    lines->Append();
    Set(lines, u"ProductCode"_s, Phone);
    // IX-R is a free code, so the line is refused only for its auxiliary code, after the code has
    // been looked at.
    Set(lines, u"UniqueCode"_s, u"IX-R"_s);
    Set(lines, u"AuxCode"_s, u"AUX1"_s);
    Set(lines, u"Price"_s, u"1"_s);
    EXPECT_EQ(ErrorOf([&] { lines->Post(); }), u"商品不需要填写附加码"_s);
    lines->Cancel();
    AddLine(Part, QString(), 3);
    EXPECT_FALSE(dm.LinesHave(u"UniqueCode"_s, u"IX-R"_s, true));
    EXPECT_EQ(refusal(u"IX-R"_s), NoError);
    // Undoing the lines' changes empties the index with them.
    lines->CancelUpdates();
    EXPECT_FALSE(dm.LinesHave(u"UniqueCode"_s, u"IX-C"_s, true));
    EXPECT_EQ(refusal(u"IX-C"_s), NoError);
    EXPECT_EQ(refusal(u"ix-c"_s), u"唯一码不能重复"_s);
}

// Extracts the code a refusal names, as in {M9999}, without the blanks around it. A missing or
// unclosed brace gives an empty string, not an error.
TEST(DmBillModule, CodeInBraces) {
    EXPECT_EQ(TDmBillModule::CodeInBraces(u"唯一码 { ab1 } 不在库存中"_s), u"ab1"_s);
    EXPECT_EQ(TDmBillModule::CodeInBraces(u"没有 { 右括号"_s), QString());
    EXPECT_EQ(TDmBillModule::CodeInBraces(u"无"_s), QString());
}

TEST(FilterText, ValuesNeverChangeTheQuery) {
    // Each single quote in the value is doubled, so the whole value stays one SQL text literal.
    EXPECT_EQ(FilterEquals(u"Mobile"_s, u"1' or '1'='1"_s), u"(Mobile = '1'' or ''1''=''1')"_s);
    // The characters %, _ and [ are put in square brackets so that LIKE takes them literally. Only
    // the outer percent signs, added by the function, act as wildcards.
    EXPECT_EQ(FilterLike(u"Name"_s, u"50%_a'b[x"_s), u"(Name Like '%50[%][_]a''b[[]x%')"_s);
    EXPECT_EQ(FilterLike(u"Name"_s, u"ab"_s, TLikeMatch::Prefix), u"(Name Like 'ab%')"_s);
    EXPECT_EQ(FilterUniqueCode(u"UniqueCode"_s, u" 86 1234\n"_s), u"(UniqueCode = '861234')"_s);
    // A code of nothing but blanks is refused; it doesn't become a filter for empty codes.
    EXPECT_EQ(ErrorOf([] { FilterUniqueCode(u"UniqueCode"_s, u"  \r\n"_s); }), u"唯一码不正确"_s);
    EXPECT_EQ(FilterMobile(u"Mobile"_s, u"138-0013 8000"_s), u"(Mobile = '13800138000')"_s);
    // Blanks and hyphens are dropped from a mobile number, as the line above shows, but a quote or
    // letters make it invalid.
    EXPECT_EQ(ErrorOf([] { FilterMobile(u"Mobile"_s, u"138' or 1=1"_s); }), u"手机号码不正确"_s);
}

TEST_F(DmInOut, ExportNamesBuiltFromAPartnerAreSafeFileNames) {
    const QString odd = AddPartner(u"上游供货商"_s, u"../报表/甲:乙 *"_s);
    TDmInOut& dm = NewBill(u"采购入库单"_s, odd);
    // NewBill wrote the wholesaler's name for this partner, so the odd name has to be set by hand.
    Set(dm.CdsInOut(), u"PartnerName"_s, u"../报表/甲:乙 *"_s);
    AddLine(Part, QString(), 2);
    const QString serial = dm.SetInOut(false);
    // The saved bill must still hold the raw name; otherwise the cases below would not test the
    // cleaning at all.
    ASSERT_EQ(Text(dm.CdsInOut(), u"PartnerName"_s), u"../报表/甲:乙 *"_s)
        << "reopened with the server's name";
    const QString number = TFormExportData::SafeFileName(serial);
    EXPECT_FALSE(number.isEmpty());
    const struct {
        QString infix;
        bool withPartner;
        QString name;
    } cases[] = {
        {QString(), true, number + u"报表甲乙"_s},
        {u"发货记录"_s, true, number + u"发货记录报表甲乙"_s},
        {QString(), false, number},
    };
    for (const auto& c : cases) {
        // The name is the serial number, then the infix, then the partner if wanted. Dots,
        // slashes, colon, blank and star disappear, so ../报表/甲:乙 * becomes 报表甲乙.
        const QString name = dm.ExportShortName(c.infix, c.withPartner);
        EXPECT_EQ(name, c.name);
        // The export dialog proposes it unchanged and takes it.
        TFormExportData dialog;
        dialog.ShortFileName = name;
        dialog.TargetFolder = makeTempDir();
        dialog.FormShow();
        // An unchanged text shows that the dialog's own handling finds nothing left to replace in
        // the name.
        EXPECT_EQ(Child<QLineEdit>(&dialog, "EditFileName")->text(), name);
    }
}
