// The finance bills on the stand-in server through raw SOAP calls that keep none of the client's
// rules: approved purchases and deliveries book open lines, receipts and payments settle them
// and move the account, adjustments book amounts without goods, and every un-approval restores
// the open balance and the account exactly. The head office's buttons are refused to shops;
// two payments of one open line approved at once take it once.

#include "tests/server/DemoServerFixture.h"

#include "server/FinanceLedger.h"
#include "tests/server/BillClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;
using test::BillClient;
using test::BillLine;
using test::fullRights;
using test::MainDepotId;

namespace {

struct Settle {
    QString incSerialNo;
    QString productId;
    QString decTotal;
};

// A receipt or payment as any caller could send it; its number.
QString SavePayment(BillClient& b, const QString& billType, const QString& partnerId, const QString& bankId,
                    const std::vector<Settle>& lines, const QString& nodeId = dc::RootNodeId) {
    auto cds = test::openPacket(b.c.erp.GetPayment(b.id, QString()));
    cds->Append();
    BillClient::Set(*cds, u"BillType"_s, billType);
    BillClient::Set(*cds, u"NodeId"_s, nodeId);
    BillClient::Set(*cds, u"PartnerId"_s, partnerId);
    BillClient::Set(*cds, u"BankId"_s, bankId);
    BillClient::Set(*cds, u"Handler"_s, u"admin"_s);
    BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl = BillClient::Lines(*cds, u"AdsPaymentDtl"_s);
    for (const Settle& l : lines) {
        dtl->Append();
        BillClient::Set(*dtl, u"IncSerialNo"_s, l.incSerialNo);
        BillClient::Set(*dtl, u"ProductId"_s, l.productId);
        BillClient::Set(*dtl, u"DecTotal"_s, l.decTotal);
        // A client's stale copy of the open line: the server keeps its own.
        dtl->FieldByName(u"IncQuantity"_s)->setAsInteger(1);
        BillClient::Set(*dtl, u"IncRemainTotal"_s, u"99999"_s);
        dtl->Post();
    }
    cds->Post();
    return b.c.erp.SetPayment(b.id, PackVariant(cds->Delta()));
}

struct Adjust {
    QString partnerId;
    QString total;
};

QString SaveBalanceAdjust(BillClient& b, const QString& billType, const QString& bankId,
                          const std::vector<Adjust>& lines) {
    auto cds = test::openPacket(b.c.erp.GetBalanceAdjust(b.id, QString()));
    cds->Append();
    BillClient::Set(*cds, u"BillType"_s, billType);
    BillClient::Set(*cds, u"NodeId"_s, dc::RootNodeId);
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

QString BankId(BillClient& b, const QString& name) {
    auto cds = test::openPacket(b.c.erp.GetBank(b.id, u"(BankName = '%1')"_s.arg(name)));
    return cds->FieldByName(u"BankId"_s)->AsString();
}

// The open lines of a partner not yet settled ("type quantity total remain"), as the picker asks.
QStringList OpenLines(BillClient& b, const QString& balanceType, const QString& partnerId) {
    auto cds = test::openPacket(b.c.erp.GetIncBalance(
        b.id, balanceType, u"(IncRemainTotal <> 0) and ((PartnerId = '%1'))"_s.arg(partnerId), QString()));
    QStringList out;
    for (cds->First(); !cds->Eof(); cds->Next())
        out << u"%1 %2 %3 %4"_s.arg(cds->FieldByName(u"IncBillType"_s)->AsString())
                   .arg(cds->FieldByName(u"IncQuantity"_s)->AsInteger())
                   .arg(cds->FieldByName(u"IncTotal"_s)->AsBCD().toCurrency().toString(2),
                        cds->FieldByName(u"IncRemainTotal"_s)->AsBCD().toCurrency().toString(2));
    out.sort();
    return out;
}

// The partner's open balance (sum of what is left) and its ledger's sum in the server's words.
Currency OpenBalance(BillClient& b, const QString& balanceType, const QString& partnerId) {
    auto cds = test::openPacket(b.c.erp.GetIncBalance(
        b.id, balanceType, u"(PartnerId = '%1')"_s.arg(partnerId), u"PartnerId,Sum(IncRemainTotal)"_s));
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
    out.sort();
    return out;
}

// An account's balance as GetBankTotal answers it, and the sum of its bookings.
std::pair<Currency, Currency> BankBalance(BillClient& b, const QString& bankId) {
    auto total = test::openPacket(b.c.erp.GetBankTotal(b.id, u"(BankId = '%1')"_s.arg(bankId), QString()));
    auto book = test::openPacket(b.c.erp.GetBankHistory(b.id, u"(BankId = '%1')"_s.arg(bankId), QString()));
    Currency sum;
    for (book->First(); !book->Eof(); book->Next())
        sum += book->FieldByName(u"Total"_s)->AsBCD().toCurrency();
    return {total->FieldByName(u"Total"_s)->AsBCD().toCurrency(), sum};
}

Currency money(const char16_t* text) {
    return *Currency::fromString(QStringView(text));
}

} // namespace

TEST(FinanceBills, PaymentSettlesOpenLinesMovesTheAccountAndUnApprovalRestoresBoth) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    const QString vendor = admin.AddPartner(u"上游供货商"_s, u"结算供货商"_s);
    const QString part = admin.AccessoryId();
    const QString bank = BankId(admin, u"工商银行（尾号730）"_s);
    // A purchase of 10 at 100.00 and a return of 2: the supplier is owed 1000.00 less 200.00.
    const QString in =
        admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor, {{part, {}, 10, u"100"_s}});
    const QString back =
        admin.InOut(u"采购退货出库单"_s, dc::RootNodeId, MainDepotId, vendor, {{part, {}, 2, u"100"_s}});
    EXPECT_EQ(OpenLines(admin, u"应付账款"_s, vendor),
              (QStringList{u"采购入库单 10 1000.00 1000.00"_s, u"采购退货出库单 -2 -200.00 -200.00"_s}));
    EXPECT_EQ(OpenBalance(admin, u"应付账款"_s, vendor), money(u"800"));

    // 600.00 of the purchase and the whole return: 400.00 paid out of the account.
    const QString pay =
        SavePayment(admin, u"付款单"_s, vendor, bank, {{in, part, u"600"_s}, {back, part, u"-200"_s}});
    auto saved = test::openPacket(admin.c.erp.GetPayment(admin.id, pay));
    EXPECT_EQ(saved->FieldByName(u"Total"_s)->AsBCD().toCurrency(), money(u"400"));
    // The open line's facts are the server's, not the client's copy.
    TClientDataSet* lines = BillClient::Lines(*saved, u"AdsPaymentDtl"_s);
    ASSERT_TRUE(lines->Locate(u"IncSerialNo"_s, back));
    EXPECT_EQ(lines->FieldByName(u"IncQuantity"_s)->AsInteger(), -2);
    EXPECT_EQ(lines->FieldByName(u"IncRemainTotal"_s)->AsBCD().toCurrency(), money(u"-200"));
    // The bill list of the finance bills has it, one row per line.
    auto listed =
        test::openPacket(admin.c.erp.GetFinanceBill(admin.id, u"(SerialNo = '%1')"_s.arg(pay), QString()));
    EXPECT_EQ(listed->RecordCount(), 2);
    EXPECT_EQ(listed->FieldByName(u"PartnerName"_s)->AsString(), u"结算供货商"_s);
    // The purchase report reads both bills, the return below zero.
    auto bought = test::openPacket(admin.c.erp.GetPurchaseStock(
        admin.id, u"(SerialNo = '%1') or (SerialNo = '%2')"_s.arg(in, back), QString()));
    QStringList quantities;
    for (bought->First(); !bought->Eof(); bought->Next())
        quantities << QString::number(bought->FieldByName(u"Quantity"_s)->AsInteger());
    quantities.sort();
    EXPECT_EQ(quantities, (QStringList{u"-2"_s, u"10"_s}));
    // An unapproved payment has settled nothing yet.
    EXPECT_EQ(Settlements(admin, u"应付账款"_s, vendor), QStringList());
    const auto before = BankBalance(admin, bank);
    admin.c.erp.ApprovePayment(admin.id, pay);
    EXPECT_EQ(Settlements(admin, u"应付账款"_s, vendor),
              (QStringList{u"付款单 -200.00"_s, u"付款单 600.00"_s}));
    EXPECT_EQ(Settlements(admin, u"应收账款"_s, vendor), QStringList()) << "a payment settles no receivable";
    EXPECT_TRUE(test::faultText([&] {
                    admin.c.erp.GetDecBalance(admin.id, u"其它"_s, QString(), QString());
                }).contains(u"错误的往来账款类别"_s));
    EXPECT_EQ(OpenLines(admin, u"应付账款"_s, vendor), (QStringList{u"采购入库单 10 1000.00 400.00"_s}));
    EXPECT_EQ(OpenBalance(admin, u"应付账款"_s, vendor), money(u"400"));
    const auto paid = BankBalance(admin, bank);
    EXPECT_EQ(paid.first, before.first - money(u"400"));
    EXPECT_EQ(paid.first, paid.second);
    // A settled purchase is not un-approved under the payment.
    EXPECT_TRUE(test::faultText([&] { admin.c.erp.UnApproveInout(admin.id, in); }).contains(u"已经结算"_s));

    admin.c.erp.UnApprovePayment(admin.id, pay);
    EXPECT_EQ(Settlements(admin, u"应付账款"_s, vendor), QStringList());
    EXPECT_EQ(OpenLines(admin, u"应付账款"_s, vendor),
              (QStringList{u"采购入库单 10 1000.00 1000.00"_s, u"采购退货出库单 -2 -200.00 -200.00"_s}));
    EXPECT_EQ(BankBalance(admin, bank), before);
    // Now the purchase goes back whole, and its open line with it.
    admin.c.erp.UnApproveInout(admin.id, back);
    EXPECT_EQ(OpenLines(admin, u"应付账款"_s, vendor), (QStringList{u"采购入库单 10 1000.00 1000.00"_s}));
}

TEST(FinanceBills, RefusalsOfTheServer) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    // The shop's user holds every right of the bills: the head office's rules refuse him still.
    admin.c.erp.SetPermission(
        admin.id, dc::ShopAssistant,
        fullRights({u"收款单"_s, u"付款单"_s, u"预收单"_s, u"预付单"_s, u"应付账款"_s}));
    BillClient shop(*server, dc::ShopAssistant, test::ShopPassword);
    const QString vendor = admin.AddPartner(u"上游供货商"_s, u"结算供货商"_s);
    const QString other = admin.AddPartner(u"上游供货商"_s, u"另一供货商"_s);
    const QString part = admin.AccessoryId();
    const QString bank = BankId(admin, u"工商银行（尾号730）"_s);
    const QString walkBank = BankId(admin, u"招商银行（尾号288）"_s);
    const QString in =
        admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor, {{part, {}, 2, u"50"_s}});
    const QString back =
        admin.InOut(u"采购退货出库单"_s, dc::RootNodeId, MainDepotId, vendor, {{part, {}, 1, u"50"_s}});
    const QString theirs =
        admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, other, {{part, {}, 1, u"50"_s}});
    struct Case {
        const char* what;
        std::function<void()> call;
        QString refusal;
    } cases[] = {
        {"beyond what is left",
         [&] {
             SavePayment(admin, u"付款单"_s, vendor, bank, {{in, part, u"100.01"_s}});
         },
         u"本次结算金额必须小于未结算金额"_s},
        {"nothing on a sale line",
         [&] {
             SavePayment(admin, u"付款单"_s, vendor, bank, {{in, part, u"0"_s}});
         },
         u"本次结算金额必须大于零"_s},
        {"a return settled above zero",
         [&] {
             SavePayment(admin, u"付款单"_s, vendor, bank, {{back, part, u"10"_s}});
         },
         u"本次结算金额必须小于零"_s},
        {"a return beyond its remainder",
         [&] {
             SavePayment(admin, u"付款单"_s, vendor, bank, {{back, part, u"-50.01"_s}});
         },
         u"本次结算金额必须大于或等于未结算金额"_s},
        {"another partner's open line",
         [&] {
             SavePayment(admin, u"付款单"_s, vendor, bank, {{theirs, part, u"10"_s}});
         },
         u"没有找到该往来单位的结算单据"_s},
        {"a receipt of a supplier",
         [&] {
             SavePayment(admin, u"收款单"_s, vendor, bank, {{in, part, u"10"_s}});
         },
         u"往来单位必须是下游批发商"_s},
        {"another shop's account",
         [&] {
             SavePayment(admin, u"付款单"_s, vendor, walkBank, {{in, part, u"10"_s}});
         },
         u"银行账户必须是单据所属门店的账户"_s},
        {"a shop's user saving",
         [&] {
             SavePayment(shop, u"付款单"_s, vendor, walkBank, {{in, part, u"10"_s}}, dc::WalkNodeId);
         },
         u"只有总部的用户才能编辑此类单据"_s},
        {"a shop's user saving an advance",
         [&] {
             SaveBalanceAdjust(shop, u"预付单"_s, walkBank, {{vendor, u"10"_s}});
         },
         u"只有总部的用户才能编辑此类单据"_s},
        {"an advance of nothing",
         [&] {
             SaveBalanceAdjust(admin, u"预付单"_s, bank, {{vendor, u"-5"_s}});
         },
         u"金额必须大于零"_s},
        {"a correction of nothing",
         [&] {
             SaveBalanceAdjust(admin, u"应付调账单"_s, QString(), {{vendor, u"0"_s}});
         },
         u"金额不能等于零"_s},
        {"an advance without account",
         [&] {
             SaveBalanceAdjust(admin, u"预付单"_s, QString(), {{vendor, u"5"_s}});
         },
         u"银行账户 不能空白"_s},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(test::faultText(c.call).contains(c.refusal))
            << c.what << ": " << test::faultText(c.call).toStdString();

    // Approving is the head office's too, whoever holds the rights.
    const QString pay = SavePayment(admin, u"付款单"_s, vendor, bank, {{in, part, u"100"_s}});
    EXPECT_TRUE(test::faultText([&] { shop.c.erp.ApprovePayment(shop.id, pay); }).contains(u"只有总部"_s));
    // Two lines of one open line.
    EXPECT_TRUE(test::faultText([&] {
                    SavePayment(admin, u"付款单"_s, vendor, bank, {{in, part, u"10"_s}, {in, part, u"20"_s}});
                }).contains(u"相同结算单据编号的商品不能重复"_s));
}

TEST(FinanceBills, AdjustmentsBookAmountsWithoutGoodsAndAdvancesMoveTheAccount) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    const QString custom = admin.AddPartner(u"下游批发商"_s, u"预收客户"_s);
    const QString bank = BankId(admin, u"工商银行（尾号730）"_s);
    const auto before = BankBalance(admin, bank);
    const QString opening = SaveBalanceAdjust(admin, u"应收初始化单"_s, QString(), {{custom, u"300"_s}});
    const QString advance = SaveBalanceAdjust(admin, u"预收单"_s, bank, {{custom, u"120"_s}});
    admin.c.erp.ApproveBalanceAdjust(admin.id, opening);
    admin.c.erp.ApproveBalanceAdjust(admin.id, advance);
    // The advance is owed back: it settles against the opening balance in a receipt.
    EXPECT_EQ(OpenLines(admin, u"应收账款"_s, custom),
              (QStringList{u"应收初始化单 1 300.00 300.00"_s, u"预收单 -1 -120.00 -120.00"_s}));
    EXPECT_EQ(BankBalance(admin, bank).first, before.first + money(u"120"));
    const QString receipt =
        SavePayment(admin, u"收款单"_s, custom, bank,
                    {{opening, server::NoProduct, u"300"_s}, {advance, server::NoProduct, u"-120"_s}});
    admin.c.erp.ApprovePayment(admin.id, receipt);
    EXPECT_EQ(OpenBalance(admin, u"应收账款"_s, custom), Currency());
    EXPECT_EQ(BankBalance(admin, bank).first, before.first + money(u"300"));
    EXPECT_TRUE(test::faultText([&] {
                    admin.c.erp.UnApproveBalanceAdjust(admin.id, advance);
                }).contains(u"已经结算"_s));
    admin.c.erp.UnApprovePayment(admin.id, receipt);
    admin.c.erp.UnApproveBalanceAdjust(admin.id, advance);
    admin.c.erp.UnApproveBalanceAdjust(admin.id, opening);
    EXPECT_EQ(OpenLines(admin, u"应收账款"_s, custom), QStringList());
    EXPECT_EQ(BankBalance(admin, bank), before);
}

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
    for (QString& p : pays)
        p = SavePayment(admin, u"付款单"_s, vendor, bank, {{in, part, u"700"_s}});
    const auto before = BankBalance(admin, bank);
    std::atomic<int> approved = 0;
    {
        std::latch start(Clients);
        std::vector<std::thread> clients;
        for (int t = 0; t < Clients; ++t)
            clients.emplace_back([&, t] {
                BillClient c(*server, dc::Admin, test::AdminPassword);
                start.arrive_and_wait();
                if (test::faultText([&] { c.c.erp.ApprovePayment(c.id, pays[t]); }) == u"<no fault>"_s)
                    ++approved;
            });
        for (std::thread& t : clients)
            t.join();
    }
    EXPECT_EQ(approved.load(), 1);
    EXPECT_EQ(OpenBalance(admin, u"应付账款"_s, vendor), Currency());
    const auto after = BankBalance(admin, bank);
    EXPECT_EQ(after.first, before.first - money(u"700"));
    EXPECT_EQ(after.first, after.second);
}

namespace {

struct Entry {
    QString bankId;
    QString category;
    QString handler;
    QString total;
};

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
    admin.c.erp.SetPermission(admin.id, dc::ShopAssistant,
                              fullRights({u"银行初始化单"_s, u"银行记账单"_s, u"银行余额"_s}));
    BillClient shop(*server, dc::ShopAssistant, test::ShopPassword);
    const QString cash = BankId(admin, u"步行街店现金"_s);
    const QString root = BankId(admin, u"工商银行（尾号730）"_s);
    const QString category =
        test::openPacket(admin.c.erp.GetFinanceCategory(admin.id))->FieldByName(u"Category"_s)->AsString();
    QString opening;
    EXPECT_EQ(test::faultText([&] {
                  opening = SaveBankAdjust(shop, u"银行初始化单"_s, dc::WalkNodeId,
                                           {{cash, category, u"李明"_s, u"600"_s}});
              }),
              u"<no fault>"_s);
    ASSERT_FALSE(opening.isEmpty());
    EXPECT_TRUE(
        test::faultText([&] { shop.c.erp.ApproveBankAdjust(shop.id, opening); }).contains(u"只有总部"_s));
    EXPECT_EQ(BankBalance(admin, cash).first, money(u"0"));
    admin.c.erp.ApproveBankAdjust(admin.id, opening);
    EXPECT_EQ(BankBalance(admin, cash).first, money(u"600"));
    EXPECT_FALSE(
        test::faultText([&] {
            SaveBankAdjust(shop, u"银行初始化单"_s, dc::RootNodeId, {{root, category, u"李明"_s, u"5"_s}});
        }).isEmpty());
}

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
    EXPECT_EQ(BankBalance(admin, cash).first, money(u"500"));
    // An entry below zero, the same account and category for another employee.
    const QString entry =
        SaveBankAdjust(shop, u"银行记账单"_s, dc::WalkNodeId,
                       {{cash, category, u"李明"_s, u"-80"_s}, {cash, category, u"admin"_s, u"-20"_s}});
    EXPECT_TRUE(
        test::faultText([&] { shop.c.erp.ApproveBankAdjust(shop.id, entry); }).contains(u"只有总部"_s));
    admin.c.erp.ApproveBankAdjust(admin.id, entry);
    EXPECT_EQ(BankBalance(admin, cash).first, money(u"400"));

    // The shop moves 300.00 from its cash to its card account; the head office approves.
    const QString transfer = SaveTransfer(shop, dc::WalkNodeId, dc::WalkNodeId, cash, card, u"300"_s);
    admin.c.erp.ApproveTransfer(admin.id, transfer);
    EXPECT_EQ(BankBalance(admin, cash).first, money(u"100"));
    EXPECT_EQ(BankBalance(admin, card).first, money(u"2300"));
    for (const QString& bank : {cash, card}) {
        const auto b = BankBalance(admin, bank);
        EXPECT_EQ(b.first, b.second);
    }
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
             SaveBankAdjust(shop, u"银行记账单"_s, dc::WalkNodeId,
                            {{cash, category, u"李明"_s, u"1"_s}, {cash, category, u"李明"_s, u"2"_s}});
         },
         u"银行账户、科目、经手人不能全部相同"_s},
        {"an opening balance below zero",
         [&] {
             SaveBankAdjust(admin, u"银行初始化单"_s, dc::WalkNodeId,
                            {{cash, category, u"李明"_s, u"-80"_s}});
         },
         u"金额必须大于零"_s},
        {"an entry of nothing",
         [&] {
             SaveBankAdjust(shop, u"银行记账单"_s, dc::WalkNodeId, {{cash, category, u"李明"_s, u"0"_s}});
         },
         u"金额不能等于0"_s},
        {"another shop's account",
         [&] {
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
    for (const Case& c : cases)
        EXPECT_TRUE(test::faultText(c.call).contains(c.refusal))
            << c.what << ": " << test::faultText(c.call).toStdString();
    // The bound itself saves.
    EXPECT_FALSE(SaveTransfer(shop, dc::WalkNodeId, dc::WalkNodeId, cash, card, u"10000000"_s).isEmpty());
    // The rights are asked for the receiving shop: the demo company's mask lets a shop's user
    // write only for his own.
    EXPECT_TRUE(test::faultText([&] {
                    SaveTransfer(shop, dc::WalkNodeId, dc::RootNodeId, cash, root, u"1"_s);
                }).contains(u"不能操作其它门店的数据"_s));
}

// A note on an approved bank entry is its own shop's; on a bank transfer the sending shop's and
// the head office's; nobody else's, even with every right.
TEST(FinanceBills, NotesOnApprovedBankBillsAreTheirShopsAndOnTransfersAlsoTheHeadOffices) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    const QVariant rights = fullRights({u"银行记账单"_s, u"银行转账单"_s});
    admin.c.erp.SetPermission(admin.id, dc::ShopAssistant, rights);
    admin.c.erp.SetPermission(admin.id, dc::SegAssistant, rights);
    BillClient li(*server, dc::ShopAssistant, test::ShopPassword);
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
    const QString transfer = SaveTransfer(li, dc::WalkNodeId, dc::WalkNodeId, cash, card, u"3"_s);
    admin.c.erp.ApproveBankAdjust(admin.id, walkEntry);
    admin.c.erp.ApproveBankAdjust(admin.id, rootEntry);
    admin.c.erp.ApproveTransfer(admin.id, transfer);

    const auto entryNote = [](BillClient& b, const QString& serial) {
        return test::faultText([&] { b.c.erp.UpdateBankAdjustNote(b.id, serial, u"已核对"_s); });
    };
    const auto transferNote = [](BillClient& b, const QString& serial) {
        return test::faultText([&] { b.c.erp.UpdateTransferNote(b.id, serial, u"已核对"_s); });
    };
    const QString fine = u"<no fault>"_s, otherShop = u"不能编辑其它门店的单据"_s;
    struct Case {
        const char* what;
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
    EXPECT_EQ(test::openPacket(li.c.erp.GetBankAdjust(li.id, walkEntry))->FieldByName(u"Note"_s)->AsString(),
              u"已核对"_s);
    EXPECT_EQ(test::openPacket(li.c.erp.GetTransfer(li.id, transfer))->FieldByName(u"Note"_s)->AsString(),
              u"已核对"_s);
}
