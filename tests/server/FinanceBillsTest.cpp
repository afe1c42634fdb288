// The finance bills on the stand-in server through raw SOAP calls that keep none of the client's
// rules: approved purchases and deliveries book open lines, receipts and payments settle them
// and move the account, adjustments book amounts without goods, and every un-approval restores
// the open balance and the account exactly. The head office's buttons are refused to shops;
// two payments of one open line approved at once take it once.

#include "tests/server/DemoServerFixture.h"

#include "server/FinanceLedger.h"
#include "server/ServerDb.h"
#include "tests/server/BillClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <map>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;
using test::BillClient;
using test::BillLine;
using test::fullRights;
using test::MainDepotId;

namespace {

// One detail line of a receipt or payment. An open line is addressed by the bill that opened it
// together with the product, so both are needed to find it.
struct Settle {
    QString incSerialNo;
    QString productId;
    // Signed like the open line it settles: "600" against a purchase, "-200" against a purchase
    // return. Kept as text so a test can send exact amounts such as "100.01" or "-50.01".
    QString decTotal;
};

// A receipt or payment as any caller could send it; its number.
QString SavePayment(BillClient& b, const QString& billType, const QString& partnerId, const QString& bankId,
                    const std::vector<Settle>& lines, const QString& nodeId = dc::RootNodeId) {
    // The answer to this read supplies the columns and the nested detail set. The new bill is
    // appended to it, and its Delta is what goes back to the server.
    auto cds = test::openPacket(b.c.erp.GetPayment(b.id, QString()));
    cds->Append();
    BillClient::Set(*cds, u"BillType"_s, billType);
    BillClient::Set(*cds, u"NodeId"_s, nodeId);
    BillClient::Set(*cds, u"PartnerId"_s, partnerId);
    BillClient::Set(*cds, u"BankId"_s, bankId);
    BillClient::Set(*cds, u"Handler"_s, u"admin"_s);
    BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    // The nested lines belong to the current master row, so they are fetched after Append. The
    // pointer is used while cds is still held by this function.
    TClientDataSet* dtl = BillClient::Lines(*cds, u"AdsPaymentDtl"_s);
    for (const Settle& l : lines) {
        dtl->Append();
        BillClient::Set(*dtl, u"IncSerialNo"_s, l.incSerialNo);
        BillClient::Set(*dtl, u"ProductId"_s, l.productId);
        BillClient::Set(*dtl, u"DecTotal"_s, l.decTotal);
        // A client's stale copy of the open line: the server keeps its own.
        dtl->FieldByName(u"IncQuantity"_s)->setAsInteger(1);
        // With 1 and 99999 sent here, the payment test reads back -2 and -200.00 for the return's
        // line, which shows where the stored figures come from.
        BillClient::Set(*dtl, u"IncRemainTotal"_s, u"99999"_s);
        dtl->Post();
    }
    // The master is posted after its lines, and the Delta is taken after that, so head and lines
    // travel in one call.
    cds->Post();
    // Returns the number the server gives the bill, which approval and un-approval take later. A
    // refusal leaves as an exception, which the tests turn into text with faultText.
    return b.c.erp.SetPayment(b.id, PackVariant(cds->Delta()));
}

// One line of a balance adjustment. It names a partner and an amount but no bill and no product,
// because an adjustment opens a line of its own instead of settling one.
struct Adjust {
    QString partnerId;
    // Signed text, so that zero, negative amounts and fractions of a cent can be sent as they
    // stand.
    QString total;
};

// Saves an unapproved adjustment and returns its number. The account sits on the head of the bill
// while partners sit on the lines, so one bill can adjust several partners. Nothing is booked
// until ApproveBalanceAdjust is called with the number.
QString SaveBalanceAdjust(BillClient& b, const QString& billType, const QString& bankId,
                          const std::vector<Adjust>& lines, const QString& nodeId = dc::RootNodeId) {
    auto cds = test::openPacket(b.c.erp.GetBalanceAdjust(b.id, QString()));
    cds->Append();
    BillClient::Set(*cds, u"BillType"_s, billType);
    BillClient::Set(*cds, u"NodeId"_s, nodeId);
    // Opening and correction bills are sent without an account. Leaving the field unset also lets
    // the refusal test send an advance that lacks one.
    if (!bankId.isEmpty()) BillClient::Set(*cds, u"BankId"_s, bankId);
    BillClient::Set(*cds, u"Handler"_s, u"admin"_s);
    BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl = BillClient::Lines(*cds, u"AdsBalanceAdjustDtl"_s);
    for (const Adjust& l : lines) {
        dtl->Append();
        BillClient::Set(*dtl, u"PartnerId"_s, l.partnerId);
        BillClient::Set(*dtl, u"Total"_s, l.total);
        dtl->Post();
    }
    cds->Post();
    return b.c.erp.SetBalanceAdjust(b.id, PackVariant(cds->Delta()));
}

// Turns an account's display name into its id by reading the first row of the answer, so the name
// must match exactly, full-width brackets included.
QString BankId(BillClient& b, const QString& name) {
    auto cds = test::openPacket(b.c.erp.GetBank(b.id, u"(BankName = '%1')"_s.arg(name)));
    return cds->FieldByName(u"BankId"_s)->AsString();
}

// The open lines of a partner not yet settled ("type quantity total remain"), as the picker asks.
QStringList OpenLines(BillClient& b, const QString& balanceType, const QString& partnerId) {
    // The filter drops lines whose remainder is zero, so a fully settled line vanishes from the
    // list instead of showing 0.00. The tests rely on this to see that a line is closed.
    auto cds = test::openPacket(b.c.erp.GetIncBalance(
        b.id, balanceType, u"(IncRemainTotal <> 0) and ((PartnerId = '%1'))"_s.arg(partnerId), QString()));
    QStringList out;
    for (cds->First(); !cds->Eof(); cds->Next())
        out << u"%1 %2 %3 %4"_s.arg(cds->FieldByName(u"IncBillType"_s)->AsString())
                   .arg(cds->FieldByName(u"IncQuantity"_s)->AsInteger())
                   .arg(cds->FieldByName(u"IncTotal"_s)->AsBCD().toCurrency().toString(2),
                        cds->FieldByName(u"IncRemainTotal"_s)->AsBCD().toCurrency().toString(2));
    // Sorted so that comparisons do not hang on the order of the answer. Expected lists must be
    // written in sorted order too, for example 采购入库单 before 采购退货出库单.
    out.sort();
    return out;
}

// The partner's open balance (sum of what is left) and its ledger's sum in the server's words.
Currency OpenBalance(BillClient& b, const QString& balanceType, const QString& partnerId) {
    // The last argument asks for a grouped sum in place of single lines. The summed column keeps
    // the name IncRemainTotal, which is how it is read below.
    auto cds = test::openPacket(b.c.erp.GetIncBalance(
        b.id, balanceType, u"(PartnerId = '%1')"_s.arg(partnerId), u"PartnerId,Sum(IncRemainTotal)"_s));
    // A partner without a row in the answer counts as zero, the same result as a partner whose
    // lines are all settled.
    return cds->IsEmpty() ? Currency() : cds->FieldByName(u"IncRemainTotal"_s)->AsBCD().toCurrency();
}

// The settlements of a partner's open lines as the balance reports read them ("type total").
QStringList Settlements(BillClient& b, const QString& balanceType, const QString& partnerId) {
    auto cds = test::openPacket(
        b.c.erp.GetDecBalance(b.id, balanceType, u"(PartnerId = '%1')"_s.arg(partnerId), QString()));
    QStringList out;
    for (cds->First(); !cds->Eof(); cds->Next())
        out << u"%1 %2"_s.arg(cds->FieldByName(u"DecBillType"_s)->AsString(),
                              cds->FieldByName(u"DecTotal"_s)->AsBCD().toCurrency().toString(2));
    // The minus sign sorts before digits, so "付款单 -200.00" comes before "付款单 600.00" in the
    // expected lists.
    out.sort();
    return out;
}

// An account's balance as GetBankTotal answers it, and the sum of its bookings.
std::pair<Currency, Currency> BankBalance(BillClient& b, const QString& bankId) {
    // The stored balance and the bookings are read by two separate calls. Comparing first with
    // second shows whether they agree; comparing a whole pair with an earlier one shows that
    // neither has changed.
    auto total = test::openPacket(b.c.erp.GetBankTotal(b.id, u"(BankId = '%1')"_s.arg(bankId), QString()));
    auto book = test::openPacket(b.c.erp.GetBankHistory(b.id, u"(BankId = '%1')"_s.arg(bankId), QString()));
    Currency sum;
    for (book->First(); !book->Eof(); book->Next())
        sum += book->FieldByName(u"Total"_s)->AsBCD().toCurrency();
    return {total->FieldByName(u"Total"_s)->AsBCD().toCurrency(), sum};
}

// Meant for literals: the parsed result is dereferenced at once, so the text must be a valid
// amount.
Currency money(const char16_t* text) {
    return *Currency::fromString(QStringView(text));
}

} // namespace

// Follows one payment through its life: saved, approved, un-approved. Open lines, settlements and
// the account are read at each stage, so a step that books too early or leaves something behind
// shows up at the stage where it happens.
TEST(FinanceBills, PaymentSettlesOpenLinesMovesTheAccountAndUnApprovalRestoresBoth) {
    // Declared before the client, so it is destroyed after it and the server outlives the session.
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    // A partner of its own keeps the demo company's other bills out of the exact lists compared
    // below.
    const QString vendor = admin.AddPartner(u"上游供货商"_s, u"结算供货商"_s);
    const QString part = admin.AccessoryId();
    const QString bank = BankId(admin, u"工商银行（尾号730）"_s);
    // A purchase of 10 at 100.00 and a return of 2: the supplier is owed 1000.00 less 200.00.
    const QString in =
        admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor, {{part, {}, 10, u"100"_s}});
    const QString back =
        admin.InOut(u"采购退货出库单"_s, dc::RootNodeId, MainDepotId, vendor, {{part, {}, 2, u"100"_s}});
    // 10 at 100.00 opens 1000.00. The return of 2 opens a line with both quantity and amount
    // negative, so plain sums net the two.
    EXPECT_EQ(OpenLines(admin, u"应付账款"_s, vendor),
              (QStringList{u"采购入库单 10 1000.00 1000.00"_s, u"采购退货出库单 -2 -200.00 -200.00"_s}));
    // 1000.00 - 200.00 = 800.00, from adding the signed remainders without looking at the bill
    // types.
    EXPECT_EQ(OpenBalance(admin, u"应付账款"_s, vendor), money(u"800"));

    // 600.00 of the purchase and the whole return: 400.00 paid out of the account.
    const QString pay =
        SavePayment(admin, u"付款单"_s, vendor, bank, {{in, part, u"600"_s}, {back, part, u"-200"_s}});
    auto saved = test::openPacket(admin.c.erp.GetPayment(admin.id, pay));
    // The head's total is the signed sum of the lines, 600.00 + (-200.00). The client sent no
    // total.
    EXPECT_EQ(saved->FieldByName(u"Total"_s)->AsBCD().toCurrency(), money(u"400"));
    // The open line's facts are the server's, not the client's copy.
    TClientDataSet* lines = BillClient::Lines(*saved, u"AdsPaymentDtl"_s);
    // Locate also moves the cursor, so the two reads below concern the return's line. ASSERT stops
    // the test here if the line is not found, since those reads would then concern another row.
    ASSERT_TRUE(lines->Locate(u"IncSerialNo"_s, back));
    EXPECT_EQ(lines->FieldByName(u"IncQuantity"_s)->AsInteger(), -2);
    EXPECT_EQ(lines->FieldByName(u"IncRemainTotal"_s)->AsBCD().toCurrency(), money(u"-200"));
    // The bill list of the finance bills has it, one row per line.
    auto listed =
        test::openPacket(admin.c.erp.GetFinanceBill(admin.id, u"(SerialNo = '%1')"_s.arg(pay), QString()));
    // The payment has two lines, so filtering the list by its one number gives two rows.
    EXPECT_EQ(listed->RecordCount(), 2);
    EXPECT_EQ(listed->FieldByName(u"PartnerName"_s)->AsString(), u"结算供货商"_s);
    // The purchase report reads both bills, the return below zero.
    auto bought = test::openPacket(admin.c.erp.GetPurchaseStock(
        admin.id, u"(SerialNo = '%1') or (SerialNo = '%2')"_s.arg(in, back), QString()));
    QStringList quantities;
    for (bought->First(); !bought->Eof(); bought->Next())
        quantities << QString::number(bought->FieldByName(u"Quantity"_s)->AsInteger());
    // These are strings, so "-2" sorts before "10".
    quantities.sort();
    EXPECT_EQ(quantities, (QStringList{u"-2"_s, u"10"_s}));
    // An unapproved payment has settled nothing yet.
    EXPECT_EQ(Settlements(admin, u"应付账款"_s, vendor), QStringList());
    // Taken after saving and before approving, so the difference measured later comes from the
    // approval alone.
    const auto before = BankBalance(admin, bank);
    admin.c.erp.ApprovePayment(admin.id, pay);
    // Approval turns both lines of the payment into settlements, each with its own sign.
    EXPECT_EQ(Settlements(admin, u"应付账款"_s, vendor),
              (QStringList{u"付款单 -200.00"_s, u"付款单 600.00"_s}));
    EXPECT_EQ(Settlements(admin, u"应收账款"_s, vendor), QStringList()) << "a payment settles no receivable";
    // The balance type accepts a fixed set of words. Another word is answered with a fault instead
    // of an empty list, so a misspelt type cannot pass for a partner without settlements.
    EXPECT_TRUE(test::faultText([&] {
                    admin.c.erp.GetDecBalance(admin.id, u"其它"_s, QString(), QString());
                }).contains(u"错误的往来账款类别"_s));
    // The purchase keeps 1000.00 - 600.00 = 400.00 open while its IncTotal stays 1000.00. The
    // return's remainder is -200.00 - (-200.00) = 0.00, so it drops out of the list.
    EXPECT_EQ(OpenLines(admin, u"应付账款"_s, vendor), (QStringList{u"采购入库单 10 1000.00 400.00"_s}));
    EXPECT_EQ(OpenBalance(admin, u"应付账款"_s, vendor), money(u"400"));
    const auto paid = BankBalance(admin, bank);
    // The account falls by the payment's net total of 400.00, not by the 600.00 settled on the
    // purchase.
    EXPECT_EQ(paid.first, before.first - money(u"400"));
    EXPECT_EQ(paid.first, paid.second);
    // A settled purchase is not un-approved under the payment.
    EXPECT_TRUE(test::faultText([&] { admin.c.erp.UnApproveInout(admin.id, in); }).contains(u"已经结算"_s));

    // The payment has to be taken back before the goods bills, because a settled bill refuses
    // un-approval as checked just above.
    admin.c.erp.UnApprovePayment(admin.id, pay);
    EXPECT_EQ(Settlements(admin, u"应付账款"_s, vendor), QStringList());
    // The return's line is listed again, so un-approval gives back its remainder as well as the
    // purchase's.
    EXPECT_EQ(OpenLines(admin, u"应付账款"_s, vendor),
              (QStringList{u"采购入库单 10 1000.00 1000.00"_s, u"采购退货出库单 -2 -200.00 -200.00"_s}));
    // Compares both halves of the pair: the stored balance and the sum of the bookings each return
    // to their earlier value.
    EXPECT_EQ(BankBalance(admin, bank), before);
    // Now the purchase goes back whole, and its open line with it.
    admin.c.erp.UnApproveInout(admin.id, back);
    // It is the return that was un-approved here, so its -200.00 line is gone and the purchase's
    // line stands untouched.
    EXPECT_EQ(OpenLines(admin, u"应付账款"_s, vendor), (QStringList{u"采购入库单 10 1000.00 1000.00"_s}));
}

// A table of bills that must be refused, each checked against the wording of its rule. Apart from
// the fault under test the bills are mostly valid, so the wording tells which rule answered.
TEST(FinanceBills, RefusalsOfTheServer) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    // The shop's user holds every right of the bills: the head office's rules refuse him still.
    admin.c.erp.SetPermission(
        admin.id, dc::ShopAssistant,
        fullRights({u"收款单"_s, u"付款单"_s, u"预收单"_s, u"预付单"_s, u"应付账款"_s}));
    // Logged in after the rights are set, so the test does not depend on whether a running session
    // picks up a later change.
    BillClient shop(*server, dc::ShopAssistant, test::ShopPassword);
    const QString vendor = admin.AddPartner(u"上游供货商"_s, u"结算供货商"_s);
    const QString other = admin.AddPartner(u"上游供货商"_s, u"另一供货商"_s);
    const QString part = admin.AccessoryId();
    const QString bank = BankId(admin, u"工商银行（尾号730）"_s);
    const QString walkBank = BankId(admin, u"招商银行（尾号288）"_s);
    // 2 at 50.00 leaves 100.00 open, the limit the first case exceeds by one cent.
    const QString in =
        admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor, {{part, {}, 2, u"50"_s}});
    // Opens a line of -50.00, used to test the limits on the negative side.
    const QString back =
        admin.InOut(u"采购退货出库单"_s, dc::RootNodeId, MainDepotId, vendor, {{part, {}, 1, u"50"_s}});
    // The same goods bought from another partner: a real open line of 50.00 that the vendor's
    // payment must not reach.
    const QString theirs =
        admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, other, {{part, {}, 1, u"50"_s}});
    struct Case {
        const char* what;
        // The lambdas capture by reference, so the table must run while the partners, accounts and
        // bills above are still in scope, as it does.
        std::function<void()> call;
        // Matched as a part of the fault text, so words the server adds around it do not matter.
        QString refusal;
    } cases[] = {
        {"beyond what is left",
         [&] {
             SavePayment(admin, u"付款单"_s, vendor, bank, {{in, part, u"100.01"_s}});
         },
         u"本次结算金额必须小于未结算金额"_s},
        {"nothing on a sale line",
         [&] {
             // The line belongs to the purchase, whose remainder is above zero, so the amount must
             // be above zero as well.
             SavePayment(admin, u"付款单"_s, vendor, bank, {{in, part, u"0"_s}});
         },
         u"本次结算金额必须大于零"_s},
        {"a return settled above zero",
         [&] {
             // The sign must follow the open line: 10.00 against a remainder of -50.00 would widen
             // the gap instead of closing it.
             SavePayment(admin, u"付款单"_s, vendor, bank, {{back, part, u"10"_s}});
         },
         u"本次结算金额必须小于零"_s},
        {"a return beyond its remainder",
         [&] {
             // For a negative line the limit turns round: the amount must be at least -50.00, and
             // -50.01 lies one cent below.
             SavePayment(admin, u"付款单"_s, vendor, bank, {{back, part, u"-50.01"_s}});
         },
         u"本次结算金额必须大于或等于未结算金额"_s},
        {"another partner's open line",
         [&] {
             // The number and product exist and 50.00 is open; only the partner differs. The
             // server therefore looks the line up by partner too.
             SavePayment(admin, u"付款单"_s, vendor, bank, {{theirs, part, u"10"_s}});
         },
         u"没有找到该往来单位的结算单据"_s},
        {"a receipt of a supplier",
         [&] {
             // A receipt (收款单) takes money from a 下游批发商, and this partner was added as a 上游供货商, so
             // the kind of partner is wrong before the amount matters.
             SavePayment(admin, u"收款单"_s, vendor, bank, {{in, part, u"10"_s}});
         },
         u"往来单位必须是下游批发商"_s},
        {"another shop's account",
         [&] {
             // The bill goes out under the default node, the head office, while the account
             // belongs to the walking-street shop.
             SavePayment(admin, u"付款单"_s, vendor, walkBank, {{in, part, u"10"_s}});
         },
         u"银行账户必须是单据所属门店的账户"_s},
        {"a shop's user saving",
         [&] {
             // Node and account both belong to the shop here, which leaves the user as the reason
             // for the refusal.
             SavePayment(shop, u"付款单"_s, vendor, walkBank, {{in, part, u"10"_s}}, dc::WalkNodeId);
         },
         u"只有总部的用户才能编辑此类单据"_s},
        {"a shop's user saving an advance",
         [&] {
             // The default node does not match this account either, yet the expected wording is
             // the rule about the user, so that rule answers first.
             SaveBalanceAdjust(shop, u"预付单"_s, walkBank, {{vendor, u"10"_s}});
         },
         u"只有总部的用户才能编辑此类单据"_s},
        {"an advance of nothing",
         [&] {
             // An advance moves money in one known direction, so an amount below zero is refused,
             // not just zero.
             SaveBalanceAdjust(admin, u"预付单"_s, bank, {{vendor, u"-5"_s}});
         },
         u"金额必须大于零"_s},
        {"a correction of nothing",
         [&] {
             // A correction may go either way, so its rule refuses zero alone and is worded
             // differently from the advance's.
             SaveBalanceAdjust(admin, u"应付调账单"_s, QString(), {{vendor, u"0"_s}});
         },
         u"金额不能等于零"_s},
        {"an advance without account",
         [&] {
             // An advance moves an account, so one must be named. The correction above is sent
             // without an account and is refused for its amount instead.
             SaveBalanceAdjust(admin, u"预付单"_s, QString(), {{vendor, u"5"_s}});
         },
         u"银行账户 不能空白"_s},
    };
    // The streamed message is evaluated on failure only, and it then runs the call a second time.
    // A case that wrongly succeeds may therefore save two bills.
    for (const Case& c : cases)
        EXPECT_TRUE(test::faultText(c.call).contains(c.refusal))
            << c.what << ": " << test::faultText(c.call).toStdString();

    // Approving is the head office's too, whoever holds the rights.
    const QString pay = SavePayment(admin, u"付款单"_s, vendor, bank, {{in, part, u"100"_s}});
    // The payment saved for this check takes exactly the 100.00 still open, so the upper limit
    // itself is allowed and refusal begins at 100.01.
    EXPECT_TRUE(test::faultText([&] { shop.c.erp.ApprovePayment(shop.id, pay); }).contains(u"只有总部"_s));
    // Two lines of one open line.
    EXPECT_TRUE(test::faultText([&] {
                    // 10.00 + 20.00 stays well below the 100.00 open, since the unapproved payment
                    // above has taken nothing. What is refused is naming the same bill and product
                    // twice.
                    SavePayment(admin, u"付款单"_s, vendor, bank, {{in, part, u"10"_s}, {in, part, u"20"_s}});
                }).contains(u"相同结算单据编号的商品不能重复"_s));
}

// Opens two lines for one customer without goods, settles them against each other in one receipt,
// then takes everything back. The account should move by the advance and by the net of the
// receipt, and not by the opening balance.
TEST(FinanceBills, AdjustmentsBookAmountsWithoutGoodsAndAdvancesMoveTheAccount) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    const QString custom = admin.AddPartner(u"下游批发商"_s, u"预收客户"_s);
    const QString bank = BankId(admin, u"工商银行（尾号730）"_s);
    const auto before = BankBalance(admin, bank);
    // Sent without an account: an opening balance states a debt that already exists, so no money
    // moves.
    const QString opening = SaveBalanceAdjust(admin, u"应收初始化单"_s, QString(), {{custom, u"300"_s}});
    const QString advance = SaveBalanceAdjust(admin, u"预收单"_s, bank, {{custom, u"120"_s}});
    admin.c.erp.ApproveBalanceAdjust(admin.id, opening);
    admin.c.erp.ApproveBalanceAdjust(admin.id, advance);
    // The advance is owed back: it settles against the opening balance in a receipt.
    EXPECT_EQ(OpenLines(admin, u"应收账款"_s, custom),
              (QStringList{u"应收初始化单 1 300.00 300.00"_s, u"预收单 -1 -120.00 -120.00"_s}));
    // Two bills were approved but the account rises by 120.00, the advance alone.
    EXPECT_EQ(BankBalance(admin, bank).first, before.first + money(u"120"));
    // Lines opened by an adjustment have no goods, so NoProduct stands where a goods bill gives
    // its product. The receipt's total is 300.00 - 120.00 = 180.00.
    const QString receipt =
        SavePayment(admin, u"收款单"_s, custom, bank,
                    {{opening, server::NoProduct, u"300"_s}, {advance, server::NoProduct, u"-120"_s}});
    admin.c.erp.ApprovePayment(admin.id, receipt);
    EXPECT_EQ(OpenBalance(admin, u"应收账款"_s, custom), Currency());
    // 120.00 from the advance and 180.00 from the receipt make 300.00, the whole debt, received in
    // two steps.
    EXPECT_EQ(BankBalance(admin, bank).first, before.first + money(u"300"));
    // The receipt has used up the advance, so the advance cannot be withdrawn beneath it.
    EXPECT_TRUE(test::faultText([&] {
                    admin.c.erp.UnApproveBalanceAdjust(admin.id, advance);
                }).contains(u"已经结算"_s));
    // The receipt settles both adjustments, so it is un-approved first. The two adjustments then
    // come back in the reverse of the order they were approved in.
    admin.c.erp.UnApprovePayment(admin.id, receipt);
    admin.c.erp.UnApproveBalanceAdjust(admin.id, advance);
    admin.c.erp.UnApproveBalanceAdjust(admin.id, opening);
    EXPECT_EQ(OpenLines(admin, u"应收账款"_s, custom), QStringList());
    // Balance and sum of bookings both match the start, so nothing is left over from three
    // approvals and their reversals.
    EXPECT_EQ(BankBalance(admin, bank), before);
}

// Two payments that each want the whole open line are approved from two threads. The remainder has
// to be checked and reduced as one step on the server; otherwise both could see 700.00 open and
// both be booked.
TEST(FinanceBills, TwoPaymentsOfOneOpenLineApprovedAtOnceTakeItOnce) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    const QString vendor = admin.AddPartner(u"上游供货商"_s, u"并发供货商"_s);
    const QString part = admin.AccessoryId();
    const QString bank = BankId(admin, u"工商银行（尾号730）"_s);
    const QString in =
        admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor, {{part, {}, 1, u"700"_s}});
    constexpr int Clients = 2;
    QString pays[Clients];
    // Both payments can be saved for the full 700.00 because an unapproved payment reserves
    // nothing. The contest is left to approval.
    for (QString& p : pays)
        p = SavePayment(admin, u"付款单"_s, vendor, bank, {{in, part, u"700"_s}});
    const auto before = BankBalance(admin, bank);
    // Raised from both threads, so it must be atomic.
    std::atomic<int> approved = 0;
    {
        // Holds the threads until both have logged in, so the approvals start close together and
        // not one login apart. It is declared before the threads and they are joined inside this
        // block, so it outlives their use of it.
        std::latch start(Clients);
        std::vector<std::thread> clients;
        for (int t = 0; t < Clients; ++t)
            clients.emplace_back([&, t] {
                // Each thread logs in with a session of its own, as two separate clients would.
                BillClient c(*server, dc::Admin, test::AdminPassword);
                start.arrive_and_wait();
                // faultText turns the loser's refusal into text. An exception leaving a thread
                // function would end the whole test program.
                if (test::faultText([&] { c.c.erp.ApprovePayment(c.id, pays[t]); }) == u"<no fault>"_s)
                    ++approved;
            });
        // Joined before the vector goes out of scope, because destroying a thread that is still
        // joinable terminates the program.
        for (std::thread& t : clients)
            t.join();
    }
    // Which of the two wins is left open; the rule is that exactly one does.
    EXPECT_EQ(approved.load(), 1);
    EXPECT_EQ(OpenBalance(admin, u"应付账款"_s, vendor), Currency());
    const auto after = BankBalance(admin, bank);
    // One payment's worth. Had both been booked, the account would be down by 1400.00.
    EXPECT_EQ(after.first, before.first - money(u"700"));
    // The stored balance still equals its bookings, so the refused approval left no booking behind
    // either.
    EXPECT_EQ(after.first, after.second);
}

namespace {

// One line of a bank entry. The account sits on the line, unlike a payment's or an advance's, so
// one bill can book several accounts.
struct Entry {
    QString bankId;
    QString category;
    QString handler;
    // Signed: an ordinary entry may be negative and lower the account, an opening balance must be
    // above zero.
    QString total;
};

// Saves an unapproved bank entry or bank opening balance, chosen by billType, and returns its
// number. nodeId is the shop the bill is written for, and the lines' accounts must belong to that
// shop.
QString SaveBankAdjust(BillClient& b, const QString& billType, const QString& nodeId,
                       const std::vector<Entry>& lines) {
    auto cds = test::openPacket(b.c.erp.GetBankAdjust(b.id, QString()));
    cds->Append();
    BillClient::Set(*cds, u"BillType"_s, billType);
    BillClient::Set(*cds, u"NodeId"_s, nodeId);
    BillClient::Set(*cds, u"Handler"_s, u"admin"_s);
    BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl = BillClient::Lines(*cds, u"AdsBankAdjustDtl"_s);
    for (const Entry& l : lines) {
        dtl->Append();
        BillClient::Set(*dtl, u"BankId"_s, l.bankId);
        BillClient::Set(*dtl, u"Category"_s, l.category);
        BillClient::Set(*dtl, u"Handler"_s, l.handler);
        BillClient::Set(*dtl, u"Total"_s, l.total);
        dtl->Post();
    }
    cds->Post();
    return b.c.erp.SetBankAdjust(b.id, PackVariant(cds->Delta()));
}

// Saves an unapproved transfer and returns its number. It has no detail lines: both shops, both
// accounts and the single amount sit on the head, so posting one row completes the bill.
QString SaveTransfer(BillClient& b, const QString& fromNode, const QString& toNode, const QString& fromBank,
                     const QString& toBank, const QString& total) {
    auto cds = test::openPacket(b.c.erp.GetTransfer(b.id, QString()));
    cds->Append();
    BillClient::Set(*cds, u"BillType"_s, u"银行转账单"_s);
    BillClient::Set(*cds, u"FromNodeId"_s, fromNode);
    BillClient::Set(*cds, u"ToNodeId"_s, toNode);
    BillClient::Set(*cds, u"FromBankId"_s, fromBank);
    BillClient::Set(*cds, u"ToBankId"_s, toBank);
    BillClient::Set(*cds, u"Total"_s, total);
    BillClient::Set(*cds, u"Handler"_s, u"李明"_s);
    BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    cds->Post();
    return b.c.erp.SetTransfer(b.id, PackVariant(cds->Delta()));
}

} // namespace

// A shop writes the opening balances of its own bank accounts, as any bank entry; approving them
// is the head office's, and another shop's accounts stay another shop's.
TEST(FinanceBills, AShopWritesItsOwnBankOpeningBalancesForTheHeadOfficeToApprove) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    // The rights are granted so that the refusal to approve further down comes from the head
    // office's rule and not from a missing right.
    admin.c.erp.SetPermission(admin.id, dc::ShopAssistant,
                              fullRights({u"银行初始化单"_s, u"银行记账单"_s, u"银行余额"_s}));
    BillClient shop(*server, dc::ShopAssistant, test::ShopPassword);
    const QString cash = BankId(admin, u"步行街店现金"_s);
    const QString root = BankId(admin, u"工商银行（尾号730）"_s);
    // The category must exist on the server, so the first one it lists is used instead of a fixed
    // word.
    const QString category =
        test::openPacket(admin.c.erp.GetFinanceCategory(admin.id))->FieldByName(u"Category"_s)->AsString();
    QString opening;
    // Run through faultText so that an unexpected refusal shows its wording in the test's output.
    EXPECT_EQ(test::faultText([&] {
                  opening = SaveBankAdjust(shop, u"银行初始化单"_s, dc::WalkNodeId,
                                           {{cash, category, u"李明"_s, u"600"_s}});
              }),
              u"<no fault>"_s);
    // The approvals below need a number, so the test stops here if the save gave none.
    ASSERT_FALSE(opening.isEmpty());
    EXPECT_TRUE(
        test::faultText([&] { shop.c.erp.ApproveBankAdjust(shop.id, opening); }).contains(u"只有总部"_s));
    // Neither the saved bill nor the shop's refused approval has moved the account.
    EXPECT_EQ(BankBalance(admin, cash).first, money(u"0"));
    admin.c.erp.ApproveBankAdjust(admin.id, opening);
    EXPECT_EQ(BankBalance(admin, cash).first, money(u"600"));
    EXPECT_FALSE(
        test::faultText([&] {
            SaveBankAdjust(shop, u"银行初始化单"_s, dc::RootNodeId, {{root, category, u"李明"_s, u"5"_s}});
        }).isEmpty());
}

// Builds known balances step by step, opening bill, entry, transfer, then undoes the last two. The
// refusals at the end use the same accounts, so each case needs just one thing wrong with it.
TEST(FinanceBills, BankEntriesAndTransfersMoveTheAccountsAndUnApprovalTakesThemBack) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    admin.c.erp.SetPermission(
        admin.id, dc::ShopAssistant,
        fullRights({u"银行初始化单"_s, u"银行记账单"_s, u"银行转账单"_s, u"银行余额"_s}));
    BillClient shop(*server, dc::ShopAssistant, test::ShopPassword);
    const QString cash = BankId(admin, u"步行街店现金"_s);
    const QString card = BankId(admin, u"招商银行（尾号288）"_s);
    const QString root = BankId(admin, u"工商银行（尾号730）"_s);
    const QString category =
        test::openPacket(admin.c.erp.GetFinanceCategory(admin.id))->FieldByName(u"Category"_s)->AsString();

    // The head office writes the shop's opening balances (the demo company's mask keeps opening
    // bills to it) and alone approves the shop's own entries.
    const QString opening =
        SaveBankAdjust(admin, u"银行初始化单"_s, dc::WalkNodeId,
                       {{cash, category, u"李明"_s, u"500"_s}, {card, category, u"李明"_s, u"2000"_s}});
    admin.c.erp.ApproveBankAdjust(admin.id, opening);
    // The opening bill has two lines on two accounts; this account takes its own 500.00 and not
    // the bill's 2500.00.
    EXPECT_EQ(BankBalance(admin, cash).first, money(u"500"));
    // An entry below zero, the same account and category for another employee.
    const QString entry =
        SaveBankAdjust(shop, u"银行记账单"_s, dc::WalkNodeId,
                       {{cash, category, u"李明"_s, u"-80"_s}, {cash, category, u"admin"_s, u"-20"_s}});
    EXPECT_TRUE(
        test::faultText([&] { shop.c.erp.ApproveBankAdjust(shop.id, entry); }).contains(u"只有总部"_s));
    admin.c.erp.ApproveBankAdjust(admin.id, entry);
    // 500.00 - 80.00 - 20.00 = 400.00. Two lines on one account and category are accepted here
    // because the employees differ.
    EXPECT_EQ(BankBalance(admin, cash).first, money(u"400"));

    // The shop moves 300.00 from its cash to its card account; the head office approves.
    const QString transfer = SaveTransfer(shop, dc::WalkNodeId, dc::WalkNodeId, cash, card, u"300"_s);
    admin.c.erp.ApproveTransfer(admin.id, transfer);
    // 400.00 - 300.00 = 100.00 on the sending side, 2000.00 + 300.00 = 2300.00 on the receiving
    // side.
    EXPECT_EQ(BankBalance(admin, cash).first, money(u"100"));
    EXPECT_EQ(BankBalance(admin, card).first, money(u"2300"));
    // Both accounts have taken bookings from more than one kind of bill, so the stored balance is
    // checked against their sum on each.
    for (const QString& bank : {cash, card}) {
        const auto b = BankBalance(admin, bank);
        EXPECT_EQ(b.first, b.second);
    }
    // Undone from the newest back: cash goes 100.00 to 400.00 with the transfer, then to 500.00
    // with the entry. The opening bill stays approved, so 500.00 and 2000.00 remain.
    admin.c.erp.UnApproveTransfer(admin.id, transfer);
    admin.c.erp.UnApproveBankAdjust(admin.id, entry);
    EXPECT_EQ(BankBalance(admin, cash).first, money(u"500"));
    EXPECT_EQ(BankBalance(admin, card).first, money(u"2000"));

    struct Case {
        const char* what;
        std::function<void()> call;
        QString refusal;
    } cases[] = {
        {"the same account, category and employee twice",
         [&] {
             // The amounts differ, 1 and 2, and the lines still count as duplicates: account,
             // category and employee alone make the key.
             SaveBankAdjust(shop, u"银行记账单"_s, dc::WalkNodeId,
                            {{cash, category, u"李明"_s, u"1"_s}, {cash, category, u"李明"_s, u"2"_s}});
         },
         u"银行账户、科目、经手人不能全部相同"_s},
        {"an opening balance below zero",
         [&] {
             // The same -80 was accepted in an ordinary entry above, so the bound at zero belongs
             // to opening balances.
             SaveBankAdjust(admin, u"银行初始化单"_s, dc::WalkNodeId,
                            {{cash, category, u"李明"_s, u"-80"_s}});
         },
         u"金额必须大于零"_s},
        {"an entry of nothing",
         [&] {
             // An entry may be above or below zero, so zero is the one amount its rule shuts out.
             SaveBankAdjust(shop, u"银行记账单"_s, dc::WalkNodeId, {{cash, category, u"李明"_s, u"0"_s}});
         },
         u"金额不能等于0"_s},
        {"another shop's account",
         [&] {
             // The shop's user writes for his own shop, so the foreign account on the line is what
             // is refused.
             SaveBankAdjust(shop, u"银行记账单"_s, dc::WalkNodeId, {{root, category, u"李明"_s, u"5"_s}});
         },
         u"银行账户必须是单据所属门店的账户"_s},
        {"an unknown category",
         [&] {
             SaveBankAdjust(shop, u"银行记账单"_s, dc::WalkNodeId,
                            {{cash, u"没有的科目"_s, u"李明"_s, u"5"_s}});
         },
         u"没有找到科目"_s},
        {"another shop's bank entry",
         [&] {
             // Here the account does belong to the shop named on the bill, but that shop is not
             // the user's.
             SaveBankAdjust(shop, u"银行记账单"_s, dc::RootNodeId, {{root, category, u"李明"_s, u"5"_s}});
         },
         u"不能编辑其它门店的单据"_s},
        {"a transfer into the same account",
         [&] { SaveTransfer(shop, dc::WalkNodeId, dc::WalkNodeId, cash, cash, u"1"_s); },
         u"转出账户和转入账户不能相同"_s},
        {"a transfer of nothing",
         [&] { SaveTransfer(shop, dc::WalkNodeId, dc::WalkNodeId, cash, card, u"0"_s); }, u"金额必须大于0"_s},
        {"a transfer above the bound",
         [&] { SaveTransfer(shop, dc::WalkNodeId, dc::WalkNodeId, cash, card, u"10000000.01"_s); },
         u"金额 数值太大"_s},
        {"a transfer from another shop's account",
         [&] { SaveTransfer(shop, dc::WalkNodeId, dc::WalkNodeId, root, cash, u"1"_s); },
         u"转出账户必须是单据所属门店的账户"_s},
        {"a transfer written for another shop, even by the head office",
         [&] { SaveTransfer(admin, dc::WalkNodeId, dc::RootNodeId, cash, root, u"1"_s); },
         u"不能编辑其它门店的单据"_s},
    };
    // The head office could write an opening balance for the shop above, yet the last case refuses
    // it a transfer in the shop's name. The upper bound is on the amount alone: the 10000000 saved
    // below goes through although the cash account holds 500.00.
    for (const Case& c : cases)
        EXPECT_TRUE(test::faultText(c.call).contains(c.refusal))
            << c.what << ": " << test::faultText(c.call).toStdString();
    // The bound itself saves.
    EXPECT_FALSE(SaveTransfer(shop, dc::WalkNodeId, dc::WalkNodeId, cash, card, u"10000000"_s).isEmpty());
    // The rights are asked for the receiving shop, which may be any shop: a shop's user with the
    // rights sends money to the head office's account.
    EXPECT_FALSE(SaveTransfer(shop, dc::WalkNodeId, dc::RootNodeId, cash, root, u"1"_s).isEmpty());
}

// A note on an approved bank entry is its own shop's; on a bank transfer the sending shop's and
// the head office's; nobody else's, even with every right.
TEST(FinanceBills, NotesOnApprovedBankBillsAreTheirShopsAndOnTransfersAlsoTheHeadOffices) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    // Both shops' users get the same rights, so the different results below come from the shop
    // they belong to.
    const QVariant rights = fullRights({u"银行记账单"_s, u"银行转账单"_s});
    admin.c.erp.SetPermission(admin.id, dc::ShopAssistant, rights);
    admin.c.erp.SetPermission(admin.id, dc::SegAssistant, rights);
    BillClient li(*server, dc::ShopAssistant, test::ShopPassword);
    // The third shop is opened before its user logs in.
    test::OpenSegShop(*server);
    BillClient zhao(*server, dc::SegAssistant, test::SegPassword);
    const QString cash = BankId(admin, u"步行街店现金"_s);
    const QString card = BankId(admin, u"招商银行（尾号288）"_s);
    const QString root = BankId(admin, u"工商银行（尾号730）"_s);
    const QString category =
        test::openPacket(admin.c.erp.GetFinanceCategory(admin.id))->FieldByName(u"Category"_s)->AsString();
    const QString walkEntry =
        SaveBankAdjust(li, u"银行记账单"_s, dc::WalkNodeId, {{cash, category, u"李明"_s, u"5"_s}});
    const QString rootEntry =
        SaveBankAdjust(admin, u"银行记账单"_s, dc::RootNodeId, {{root, category, u"admin"_s, u"5"_s}});
    // Both accounts belong to the walking-street shop, so the third shop stands at neither end of
    // this transfer.
    const QString transfer = SaveTransfer(li, dc::WalkNodeId, dc::WalkNodeId, cash, card, u"3"_s);
    // Approved first, because the rules under test concern notes on bills that can no longer be
    // edited as drafts.
    admin.c.erp.ApproveBankAdjust(admin.id, walkEntry);
    admin.c.erp.ApproveBankAdjust(admin.id, rootEntry);
    admin.c.erp.ApproveTransfer(admin.id, transfer);

    // Returns the fault text, or "<no fault>" when the note was accepted, so allowed and refused
    // callers are compared in the same way.
    const auto entryNote = [](BillClient& b, const QString& serial) {
        return test::faultText([&] { b.c.erp.UpdateBankAdjustNote(b.id, serial, u"已核对"_s); });
    };
    const auto transferNote = [](BillClient& b, const QString& serial) {
        return test::faultText([&] { b.c.erp.UpdateTransferNote(b.id, serial, u"已核对"_s); });
    };
    const QString fine = u"<no fault>"_s, otherShop = u"不能编辑其它门店的单据"_s;
    struct Case {
        const char* what;
        // Returns text, unlike the void calls of the refusal tables, because this table holds
        // successes as well.
        std::function<QString()> call;
        QString result;
    } cases[] = {
        {"the shop on its own entry", [&] { return entryNote(li, walkEntry); }, fine},
        {"the head office on its own entry", [&] { return entryNote(admin, rootEntry); }, fine},
        {"the head office on the shop's entry", [&] { return entryNote(admin, walkEntry); }, otherShop},
        {"the shop on the head office's entry", [&] { return entryNote(li, rootEntry); }, otherShop},
        {"the sending shop on its transfer", [&] { return transferNote(li, transfer); }, fine},
        {"the head office on the shop's transfer", [&] { return transferNote(admin, transfer); }, fine},
        {"a third shop on the transfer", [&] { return transferNote(zhao, transfer); }, otherShop},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.result) << c.what;
    // Read back from the server, since the absence of a fault alone would not show that the note
    // was stored.
    EXPECT_EQ(test::openPacket(li.c.erp.GetBankAdjust(li.id, walkEntry))->FieldByName(u"Note"_s)->AsString(),
              u"已核对"_s);
    EXPECT_EQ(test::openPacket(li.c.erp.GetTransfer(li.id, transfer))->FieldByName(u"Note"_s)->AsString(),
              u"已核对"_s);
}

// A note on an approved balance adjustment is its own shop's and the head office's: the shop's
// user annotates his shop's advance (the head office wrote and approved it), not another shop's.
TEST(FinanceBills, NotesOnApprovedBalanceAdjustmentsAreTheirShopsAndTheHeadOffices) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    const QVariant rights = fullRights({u"预收单"_s});
    admin.c.erp.SetPermission(admin.id, dc::ShopAssistant, rights);
    admin.c.erp.SetPermission(admin.id, dc::SegAssistant, rights);
    BillClient li(*server, dc::ShopAssistant, test::ShopPassword);
    test::OpenSegShop(*server);
    BillClient zhao(*server, dc::SegAssistant, test::SegPassword);
    const QString custom = admin.AddPartner(u"下游批发商"_s, u"预收备注客户"_s);
    // Written by the head office for the walking-street shop, with that shop's own account: the
    // bill's node, not its author, decides whose advance it is.
    const QString walkAdvance = SaveBalanceAdjust(admin, u"预收单"_s, BankId(admin, u"招商银行（尾号288）"_s),
                                                  {{custom, u"50"_s}}, dc::WalkNodeId);
    const QString rootAdvance =
        SaveBalanceAdjust(admin, u"预收单"_s, BankId(admin, u"工商银行（尾号730）"_s), {{custom, u"60"_s}});
    admin.c.erp.ApproveBalanceAdjust(admin.id, walkAdvance);
    admin.c.erp.ApproveBalanceAdjust(admin.id, rootAdvance);

    // Gives the fault text or "<no fault>", so one comparison serves allowed and refused callers.
    const auto note = [](BillClient& b, const QString& serial) {
        return test::faultText([&] { b.c.erp.UpdateBalanceAdjustNote(b.id, serial, u"客户已确认"_s); });
    };
    const QString fine = u"<no fault>"_s, otherShop = u"不能编辑其它门店的单据"_s;
    struct Case {
        const char* what;
        std::function<QString()> call;
        QString result;
    } cases[] = {
        {"the shop on its own advance", [&] { return note(li, walkAdvance); }, fine},
        {"the head office on the shop's advance", [&] { return note(admin, walkAdvance); }, fine},
        {"the head office on its own advance", [&] { return note(admin, rootAdvance); }, fine},
        {"the shop on the head office's advance", [&] { return note(li, rootAdvance); }, otherShop},
        {"a third shop on the shop's advance", [&] { return note(zhao, walkAdvance); }, otherShop},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.result) << c.what;
    EXPECT_EQ(
        test::openPacket(li.c.erp.GetBalanceAdjust(li.id, walkAdvance))->FieldByName(u"Note"_s)->AsString(),
        u"客户已确认"_s);
    // Approving stays the head office's.
    EXPECT_TRUE(test::faultText([&] {
                    // The bill is the shop's own and its user could annotate it above, so it is
                    // the act of un-approving that is refused.
                    li.c.erp.UnApproveBalanceAdjust(li.id, walkAdvance);
                }).contains(u"只有总部"_s));
}

// An adjustment's amounts are cents, as the client keeps them: less than half a cent is nothing
// and refused, anything else is kept rounded half to even, and the bill's total is their sum.
TEST(FinanceBills, BalanceAdjustmentAmountsAreKeptInCents) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    const QString first = admin.AddPartner(u"下游批发商"_s, u"分位客户一"_s);
    const QString second = admin.AddPartner(u"下游批发商"_s, u"分位客户二"_s);
    // 0.004 rounds to 0.00, and the check for zero sees the rounded amount, so the line counts as
    // empty.
    EXPECT_TRUE(test::faultText([&] {
                    SaveBalanceAdjust(admin, u"应收调账单"_s, QString(), {{first, u"0.004"_s}});
                }).contains(u"金额不能等于零"_s));
    EXPECT_TRUE(test::faultText([&] {
                    SaveBalanceAdjust(admin, u"应收调账单"_s, QString(), {{first, u"-0.005"_s}});
                }).contains(u"金额不能等于零"_s))
        << "half a cent rounds to the even 0.00";
    // Two ties that round in different directions: 10.005 goes down to 10.00 because 0 is even,
    // and -2.0150 goes away from zero to -2.02 because 1 is odd.
    const QString bill =
        SaveBalanceAdjust(admin, u"应收调账单"_s, QString(), {{first, u"10.005"_s}, {second, u"-2.0150"_s}});
    auto saved = test::openPacket(admin.c.erp.GetBalanceAdjust(admin.id, bill));
    TClientDataSet* lines = BillClient::Lines(*saved, u"AdsBalanceAdjustDtl"_s);
    ASSERT_TRUE(lines->Locate(u"PartnerId"_s, first));
    EXPECT_EQ(lines->FieldByName(u"Total"_s)->AsBCD().toCurrency(), money(u"10.00"));
    ASSERT_TRUE(lines->Locate(u"PartnerId"_s, second));
    EXPECT_EQ(lines->FieldByName(u"Total"_s)->AsBCD().toCurrency(), money(u"-2.02"));
    // 10.00 - 2.02 = 7.98. Adding the amounts as sent would give 7.99, so the lines are rounded
    // first and summed afterwards.
    EXPECT_EQ(saved->FieldByName(u"Total"_s)->AsBCD().toCurrency(), money(u"7.98"));
    admin.c.erp.ApproveBalanceAdjust(admin.id, bill);
    // The open line takes the rounded amount too, so bill and ledger agree to the cent.
    EXPECT_EQ(OpenBalance(admin, u"应收账款"_s, first), money(u"10.00"));
}

// Money moves only between accounts in use: a transfer into or out of a closed account is
// refused when saved, and when approved after the account was closed.
TEST(FinanceBills, ATransferNeitherLeavesNorReachesAClosedAccount) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    const QString open = BankId(admin, u"工商银行（尾号730）"_s);
    const QString other = BankId(admin, u"农业银行（尾号611）"_s);
    const QString closed = BankId(admin, u"建设银行（尾号105）"_s);
    // The whole text is compared, so it must name the side, receiving or sending, and the account
    // that is closed.
    EXPECT_EQ(
        test::faultText([&] { SaveTransfer(admin, dc::RootNodeId, dc::RootNodeId, open, closed, u"5"_s); }),
        u"转入账户已被禁用：建设银行（尾号105）"_s);
    EXPECT_EQ(
        test::faultText([&] { SaveTransfer(admin, dc::RootNodeId, dc::RootNodeId, closed, open, u"5"_s); }),
        u"转出账户已被禁用：建设银行（尾号105）"_s);
    // Both accounts are in use at this point, so the save succeeds and leaves a draft for the
    // later approval.
    const QString transfer = SaveTransfer(admin, dc::RootNodeId, dc::RootNodeId, open, other, u"5"_s);
    // Closes the account directly in the database, after the transfer was saved. Approval must
    // therefore look at the account again and not rely on the check made on saving.
    server->db().exec(u"UPDATE Bank SET State = '禁用' WHERE BankId = ?"_s, {other});
    const auto before = BankBalance(admin, other);
    EXPECT_EQ(test::faultText([&] { admin.c.erp.ApproveTransfer(admin.id, transfer); }),
              u"转入账户已被禁用：农业银行（尾号611）"_s);
    // A refused approval books nothing on the receiving account, neither in its balance nor in its
    // bookings.
    EXPECT_EQ(BankBalance(admin, other), before);
}

// The demo company's shop sends money to another shop with the rights it was shipped with, and
// the head office approves it.
TEST(FinanceBills, TheDemoShopSendsATransferToAnotherShopForTheHeadOfficeToApprove) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    // No rights are set in this test, so the save below depends on those the demo company gives
    // this user.
    BillClient li(*server, dc::ShopAssistant, test::ShopPassword);
    const QString cash = BankId(admin, u"步行街店现金"_s);
    const QString root = BankId(admin, u"工商银行（尾号730）"_s);
    const QString transfer = SaveTransfer(li, dc::WalkNodeId, dc::RootNodeId, cash, root, u"80"_s);
    EXPECT_TRUE(test::faultText([&] { li.c.erp.ApproveTransfer(li.id, transfer); }).contains(u"只有总部"_s));
    // Taken after the shop's refused attempt, so the 80.00 measured below comes from the head
    // office's approval.
    const auto before = BankBalance(admin, root);
    admin.c.erp.ApproveTransfer(admin.id, transfer);
    EXPECT_EQ(BankBalance(admin, root).first, before.first + money(u"80"));
}

namespace {

// What the receivable ledger holds open: of a shop (every shop when empty), per partner.
std::map<QString, Currency> LedgerReceivable(server::ServerDb& db, const QString& nodeId) {
    std::map<QString, Currency> out;
    // Reads the ledger table itself instead of asking the service, so the reports are measured
    // against a source outside their own code. Rows with a zero remainder are not filtered out, so
    // a partner whose lines are all settled still appears, with 0.
    server::Statement st(
        db, u"SELECT p.AddressBookName, SUM(i.IncRemainTotal) FROM IncBalance i "
            "JOIN AddressBook p ON p.CompanyCode = i.CompanyCode AND p.AddressBookId = i.PartnerId "
            "WHERE i.CompanyCode = ? AND i.BalanceType = '应收账款' AND (? = '' OR i.NodeId = ? "
            "COLLATE NOCASE) GROUP BY p.AddressBookName"_s);
    // nodeId is bound twice: once for the test whether it is empty, which switches the shop filter
    // off, and once for the comparison with the line's shop.
    st.bindAll({dc::CompanyCode, nodeId, nodeId});
    while (st.next())
        out[st.text(0)] = Currency::fromRaw(st.integer(1));
    return out;
}

// Per partner, the figures of an answer's rows (PartnerName, a money column).
std::map<QString, Currency> PerPartner(TClientDataSet& rows, const QString& figure) {
    // Adds instead of assigning, so it serves answers grouped to one row per partner as well as
    // answers with one row per open line or settlement.
    std::map<QString, Currency> out;
    for (rows.First(); !rows.Eof(); rows.Next())
        out[rows.FieldByName(u"PartnerName"_s)->AsString()] += rows.FieldByName(figure)->AsCurrency();
    // Returned by value, so callers may pass a packet that lives no longer than the expression
    // calling this.
    return out;
}

} // namespace

// A shop's receivables and a partner's are what the receivable ledger holds open: the head
// office's receipt settling the walking-street shop's delivery lowers that shop's receivable, in
// the balances read as movements (the age trend) and in the settlements beside the open lines
// (the receivable report); the credit-limit page's debt is the partner's open receivable in every
// shop, receipts, returns and advances taken off.
TEST(FinanceBills, TheReceivablesOfAShopAndOfAPartnerAreWhatTheLedgerHoldsOpen) {
    // Goods and money are set up in two shops, then three different answers are compared with the
    // ledger: balance movements, incurred less settled, and the credit-limit page. A settlement
    // credited to the wrong shop would still leave the company's totals right, so single shops are
    // compared too.
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    admin.c.erp.SetPermission(admin.id, dc::ShopAssistant,
                              fullRights({u"应收账款"_s, u"采购入库单"_s, u"批发出库单"_s}));
    admin.c.erp.SetPermission(admin.id, dc::SegAssistant, fullRights({u"应收账款"_s}));
    BillClient li(*server, dc::ShopAssistant, test::ShopPassword);
    test::OpenSegShop(*server);
    BillClient zhao(*server, dc::SegAssistant, test::SegPassword);
    const QString vendor = admin.AddPartner(u"上游供货商"_s, u"账龄供货商"_s);
    const QString dragon = admin.AddPartner(u"下游批发商"_s, u"龙华通讯城"_s);
    const QString east = admin.AddPartner(u"下游批发商"_s, u"东门数码"_s);
    const QString part = admin.AccessoryId();
    const QString bank = BankId(admin, u"工商银行（尾号730）"_s);
    // The walking-street shop's deliveries are its own bills.
    li.InOut(u"采购入库单"_s, dc::WalkNodeId, test::WalkDepotId, vendor, {{part, {}, 10, u"50"_s}});
    // Stock has to be there before it is delivered: 10 pieces in each shop, of which each delivers
    // 5 below.
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor, {{part, {}, 10, u"50"_s}});
    // 4 at 1500.00 opens 6000.00 in the walking-street shop. The number is kept because the head
    // office's receipt settles this bill.
    const QString walkSale =
        li.InOut(u"批发出库单"_s, dc::WalkNodeId, test::WalkDepotId, dragon, {{part, {}, 4, u"1500"_s}});
    li.InOut(u"批发出库单"_s, dc::WalkNodeId, test::WalkDepotId, east, {{part, {}, 1, u"700"_s}});
    // 2 at 1000.00 gives the same customer a second debt in the other shop, so the shop's figure
    // and the partner's figure differ.
    admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, dragon, {{part, {}, 2, u"1000"_s}});
    admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, east, {{part, {}, 3, u"1000"_s}});
    admin.InOut(u"批发退货入库单"_s, dc::RootNodeId, MainDepotId, east, {{part, {}, 1, u"1000"_s}});
    // An advance of 500.00 booked at the head office. It lowers what this customer owes in total
    // but not what it owes the walking-street shop.
    const QString advance = SaveBalanceAdjust(admin, u"预收单"_s, bank, {{east, u"500"_s}});
    admin.c.erp.ApproveBalanceAdjust(admin.id, advance);
    // The head office takes 2000.00 from 龙华通讯城 for the shop's delivery.
    admin.c.erp.ApprovePayment(admin.id,
                               SavePayment(admin, u"收款单"_s, dragon, bank, {{walkSale, part, u"2000"_s}}));
    server::ServerDb& db = server->db();
    // For the shop this holds 6000.00 - 2000.00 = 4000.00 for the first customer and 700.00 for
    // the second.
    const std::map<QString, Currency> walk = LedgerReceivable(db, dc::WalkNodeId);
    ASSERT_EQ(walk.at(u"龙华通讯城"_s), money(u"4000")) << "the ledger itself: 6000.00 less the receipt";

    // The balances as movements up to today, per partner, as each shop's user reads them.
    const QString today = u"(BillDate <= '%1')"_s.arg(QDate::currentDate().toString(u"yyyy-MM-dd"_s));
    // Each user sends the same request, so the differences between the answers come from the shop
    // the user belongs to.
    const auto movements = [&](BillClient& b) {
        return PerPartner(*test::openPacket(b.c.erp.GetBalanceHistory(b.id, u"应收账款"_s, today,
                                                                      u"PartnerName,Sum(Total)"_s)),
                          u"Total"_s);
    };
    EXPECT_EQ(movements(li), walk);
    // None of the bills above is written for the third shop, so figures of the other two must not
    // appear in its user's answer.
    EXPECT_EQ(movements(zhao), LedgerReceivable(db, dc::SegNodeId));
    EXPECT_EQ(movements(admin), LedgerReceivable(db, QString()));

    // What was incurred less what settled it, as the receivable report reads them.
    const auto incurredLessSettled = [&](BillClient& b) {
        // IncTotal is the amount as first booked and does not shrink with settlement, so the
        // settlements have to be subtracted separately: 6000.00 - 2000.00 = 4000.00.
        std::map<QString, Currency> out =
            PerPartner(*test::openPacket(b.c.erp.GetIncBalance(b.id, u"应收账款"_s, QString(), QString())),
                       u"IncTotal"_s);
        for (const auto& [partner, settled] :
             PerPartner(*test::openPacket(b.c.erp.GetDecBalance(b.id, u"应收账款"_s, QString(), QString())),
                        u"DecTotal"_s))
            out[partner] -= settled;
        return out;
    };
    EXPECT_EQ(incurredLessSettled(li), walk);
    EXPECT_EQ(incurredLessSettled(admin), LedgerReceivable(db, QString()));

    // The credit-limit page: the partner's open receivable in every shop, and the days it lasts
    // at the last 30 days' deliveries less returns.
    db.exec(
        u"INSERT INTO BalanceLimit (CompanyCode, PartnerId, MaxBalance) VALUES (?, ?, 50000000), (?, ?, 10000000)"_s,
        {dc::CompanyCode, dragon, dc::CompanyCode, east});
    // Across both shops the first customer owes 4000.00 + 2000.00 = 6000.00.
    const std::map<QString, Currency> owed = LedgerReceivable(db, QString());
    auto limits = test::openPacket(admin.c.erp.GetBalanceLimitHistory(admin.id, u"(State = '启用')"_s));
    EXPECT_EQ(PerPartner(*limits, u"SumBalance"_s),
              (std::map<QString, Currency>{{u"东门数码"_s, owed.at(u"东门数码"_s)},
                                           {u"龙华通讯城"_s, owed.at(u"龙华通讯城"_s)}}));
    ASSERT_TRUE(limits->Locate(u"PartnerName"_s, u"龙华通讯城"_s));
    // The deliveries alone, 6000.00 + 2000.00. The receipt lowers the debt but not the sales.
    EXPECT_EQ(limits->FieldByName(u"SumSales"_s)->AsCurrency(), money(u"8000"));
    // A debt of 6000.00 against 8000.00 sold in 30 days lasts 22.5 days, so the figure must not be
    // cut to whole days.
    EXPECT_DOUBLE_EQ(limits->FieldByName(u"DSO"_s)->AsFloat(), 6000.0 * 30 / 8000);
    ASSERT_TRUE(limits->Locate(u"PartnerName"_s, u"东门数码"_s));
    EXPECT_EQ(limits->FieldByName(u"SumBalance"_s)->AsCurrency(), money(u"2200"))
        << "700 + 3000 - 1000 - 500";
}

// A debt is overdue by the days past its payment terms, the bill's day being the first day of the
// terms: with terms of 3 days, of two deliveries on the 1st and the 3rd the first is overdue by
// 2 days on the 5th and the second not at all. Each open line of a bill counts alike; a customer
// without terms owes on the bill's day.
TEST(FinanceBills, OverdueDaysCountTheBillsDayAsTheFirstDayOfItsTerms) {
    // Deliveries are dated back from today instead of moving the clock, so a case is fixed by two
    // numbers: the days since delivery and the terms.
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    const QString vendor = admin.AddPartner(u"上游供货商"_s, u"账期供货商"_s);
    const QString threeDays = admin.AddPartner(u"下游批发商"_s, u"三天账期客户"_s);
    const QString oneDay = admin.AddPartner(u"下游批发商"_s, u"一天账期客户"_s);
    const QString noTerms = admin.AddPartner(u"下游批发商"_s, u"无账期客户"_s);
    const QString part = admin.AccessoryId();
    // A second product, again one without unique codes so it can be handled by quantity. With it
    // every delivery opens two lines, which shows that the days are worked out per line.
    const QString other = admin.Product(u"(HasUniqueCode = '无唯一码') and (ProductId <> '%1')"_s.arg(part));
    ASSERT_FALSE(other.isEmpty());
    // Saves and approves a goods bill dated daysBack days before today and returns its number. It
    // works on the unsaved bill because the date has to be changed before the bill goes to the
    // server.
    const auto dated = [&](const QString& billType, const QString& partner,
                           const std::vector<BillLine>& lines, int daysBack) {
        auto bill = admin.NewInOut(billType, dc::RootNodeId, MainDepotId, partner, lines);
        // Edit reopens the prepared row for the new date, and Post must follow before SaveInOut
        // takes the bill.
        bill->Edit();
        bill->FieldByName(u"BillDate"_s)
            ->setAsDateTime(QDateTime(QDate::currentDate().addDays(-daysBack), QTime(0, 0)));
        bill->Post();
        const QString serial = admin.SaveInOut(*bill);
        admin.c.erp.ApproveInout(admin.id, serial);
        return serial;
    };
    // Dated 10 days back, before the oldest delivery at 5. The nine deliveries take 9 and 18
    // pieces of the 50 bought of each product.
    dated(u"采购入库单"_s, vendor, {{part, QString(), 50, u"20"_s}, {other, QString(), 50, u"30"_s}}, 10);
    // The third customer gets no entry here, which is what having no terms means in this test.
    for (const auto& [partner, days] : {std::pair{threeDays, 3}, std::pair{oneDay, 1}}) {
        // The condition is false for every row, so the answer brings the columns without existing
        // terms, and the Delta holds the new row alone.
        auto terms = test::openPacket(admin.c.erp.GetPartnerPayDays(admin.id, u"1 = 0"_s));
        terms->Append();
        terms->FieldByName(u"PartnerId"_s)->setAsString(partner);
        terms->FieldByName(u"PayDays"_s)->setAsInteger(days);
        terms->Post();
        admin.c.erp.SetPartnerPayDays(admin.id, PackVariant(terms->Delta()));
    }

    struct Case {
        const char* name;
        QString partner;
        int daysBack;
        int payDays;
        int overdue;
    };
    // With terms the result is days back + 1 - terms, but not below 0: 4 + 1 - 3 = 2 and 2 + 1 - 3
    // = 0. Without terms it is simply the days back, the same as terms of 1, although PayDays then
    // reads 0.
    const Case cases[] = {
        {"terms of 3, delivered today", threeDays, 0, 3, 0},
        {"terms of 3, the 3rd seen on the 5th", threeDays, 2, 3, 0},
        {"terms of 3, a day past them", threeDays, 3, 3, 1},
        {"terms of 3, the 1st seen on the 5th", threeDays, 4, 3, 2},
        {"terms of 3, three days past them", threeDays, 5, 3, 3},
        {"terms of 1, delivered today", oneDay, 0, 1, 0},
        {"terms of 1, delivered yesterday", oneDay, 1, 1, 1},
        {"no terms, delivered today", noTerms, 0, 0, 0},
        {"no terms, delivered two days ago", noTerms, 2, 0, 2},
    };
    // Points into the cases array, which must outlive the map. The number leads from an open line
    // back to what is expected of it.
    std::map<QString, const Case*> bySerial;
    for (const Case& c : cases)
        bySerial[dated(u"批发出库单"_s, c.partner,
                       {{part, QString(), 1, u"25"_s}, {other, QString(), 2, u"35"_s}}, c.daysBack)] = &c;

    auto open = test::openPacket(admin.c.erp.GetIncBalance(
        admin.id, u"应收账款"_s,
        u"((PartnerId = '%1') or (PartnerId = '%2') or (PartnerId = '%3'))"_s.arg(threeDays, oneDay, noTerms),
        QString()));
    std::map<QString, int> lines;
    for (open->First(); !open->Eof(); open->Next()) {
        const QString serial = open->FieldByName(u"IncSerialNo"_s)->AsString();
        // The three customers were added in this test, so a line from an unknown bill is an error.
        // Stopping here also keeps the lookup below from throwing.
        ASSERT_TRUE(bySerial.contains(serial)) << serial.toStdString();
        const Case& c = *bySerial.at(serial);
        // Adds the case's name to failures in the rest of this round, since the checks themselves
        // show bare numbers.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open->FieldByName(u"IncBillDate"_s)->AsDateTime().date(),
                  QDate::currentDate().addDays(-c.daysBack));
        EXPECT_EQ(open->FieldByName(u"PayDays"_s)->AsInteger(), c.payDays);
        EXPECT_EQ(open->FieldByName(u"OverdueDays"_s)->AsInteger(), c.overdue);
        ++lines[serial];
    }
    // Two open lines per delivery, one per product.
    EXPECT_EQ(lines.size(), std::size(cases));
    // Together with the count of bills above, this shows that both lines of every delivery were
    // checked and none came twice.
    for (const auto& [serial, n] : lines)
        EXPECT_EQ(n, 2) << serial.toStdString();
    // The page's "超期" finds the lines past their terms and no other.
    auto overdue = test::openPacket(admin.c.erp.GetIncBalance(
        admin.id, u"应收账款"_s,
        u"(OverdueDays > 0) and ((PartnerId = '%1') or (PartnerId = '%2') or (PartnerId = '%3'))"_s.arg(
            threeDays, oneDay, noTerms),
        QString()));
    // Five of the nine cases are overdue: three with terms of 3, one with terms of 1 and one
    // without terms. Two lines each make 10.
    EXPECT_EQ(overdue->RecordCount(), 2 * 5);
}
