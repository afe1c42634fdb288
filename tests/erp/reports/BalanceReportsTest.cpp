// The receipts, purchase, balance, bank, bonus, adjustment and WeChat payment reports: the
// business receipts' pay-type columns, the purchase summary's kinds, the history shape (opening
// rows, running balance, receipts on the bill summary, periods that chain for every partner,
// account and member of the demo history), the open lines' ages, the price rises drawn fuchsia
// and the WeChat month list, against the stand-in server with a month of the demo company's bills.

#include "tests/erp/reports/ReportsFixture.h"

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "erp/reports/DmAlterCostHistory.h"
#include "erp/reports/DmBalanceHistory.h"
#include "erp/reports/DmBankHistory.h"
#include "erp/reports/DmBonuseHistory.h"
#include "erp/reports/DmOpenBalance.h"
#include "erp/reports/DmPay.h"
#include "erp/reports/DmPurchase.h"
#include "erp/reports/FrameAlterCostHistoryDetail.h"
#include "erp/reports/FrameBalanceCenter.h"
#include "erp/reports/FrameBalanceHistoryDetail.h"
#include "erp/reports/FrameBalanceHistorySumPartner.h"
#include "erp/reports/FrameBalanceHistorySumSerialNo.h"
#include "erp/reports/FrameBalanceSumPartner.h"
#include "erp/reports/FrameBankHistoryDetail.h"
#include "erp/reports/FrameBankHistorySum.h"
#include "erp/reports/FrameBankTotal.h"
#include "erp/reports/FrameBonuseHistoryCenter.h"
#include "erp/reports/FrameBonuseHistoryDetail.h"
#include "erp/reports/FrameBonuseHistorySum.h"
#include "erp/reports/FramePayCenter.h"
#include "erp/reports/FramePayDetail.h"
#include "erp/reports/FramePayO2OIndentHistory.h"
#include "erp/reports/FramePaySum.h"
#include "erp/reports/FramePurchaseCenter.h"
#include "erp/reports/FramePurchaseSum.h"
#include "platform/data/FieldDefs.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/PersonalSettings.h"

#include <QComboBox>

#include <map>
#include <optional>
#include <tuple>

using namespace kvo::test;

namespace {

// One column of a hand-made packet. The size matters for text columns; the dates, numbers and
// amounts here leave it at 0.
struct TCol {
    QString name;
    TFieldType type;
    int size = 0;
};

// A packet of the columns and rows, as the service would answer it.
QVariant Packet(const std::vector<TCol>& Columns, const std::vector<QVariantList>& Rows) {
    TClientDataSet ds;
    for (const TCol& c : Columns)
        ds.FieldDefs()->Add(c.name, c.type, c.size);
    ds.CreateDataSet();
    for (const QVariantList& row : Rows) {
        ds.Append();
        // Values go to the columns by position, so a row must follow the order of the columns and
        // may not be longer than they are. An invalid QVariant, or a value missing at the end of a
        // row, leaves its field null.
        for (qsizetype i = 0; i < row.size(); ++i)
            if (row[i].isValid()) (*ds.Fields())[int(i)]->setValue(row[i]);
        ds.Post();
    }
    return PackVariant(QVariant(ds.Data()));
}

// Reads an amount and takes null as zero, which lets the tests add up columns that stay empty. A
// test that cares about the difference has to ask IsNull itself.
Currency Money(const TClientDataSet* Rows, const QString& Field) {
    const TField* f = Rows->FieldByName(Field);
    return f->IsNull() ? Currency() : f->AsCurrency();
}

// A receipts module answering a fixed packet.
class TFixedPay : public TDmPay {
public:
    using TDmPay::TDmPay;
    // To be set before Open, which gets its rows through Fetch.
    QVariant Answer;

protected:
    // Replaces just the fetching, so the rows still go through the real module's own preparation.
    // The condition is ignored: the answer is the same for any period.
    QVariant Fetch(const QString&) override { return Answer; }
};

class TFixedAlterCost : public TDmAlterCostHistory {
public:
    using TDmAlterCostHistory::TDmAlterCostHistory;
    QVariant Answer;

protected:
    QVariant Fetch(const QString&) override { return Answer; }
};

// A receivable history over rows the test gives (opening sums and movements).
class TFixedBalanceHistory : public TDmBalanceHistory {
public:
    using TDmBalanceHistory::TDmBalanceHistory;
    std::vector<std::pair<QString, int>> Prior; // partner, opening
    // One movement of a partner. A quantity of 0 stands for none and is left null in the row, and
    // the total is text so that amounts with decimals can be given exactly.
    struct TMove {
        QString partner, billType, serialNo, date, product;
        int quantity;
        QString total;
        QString remark;
    };
    std::vector<TMove> Moves;

protected:
    // Fills the opening rows by hand in place of the server's answer, whatever the condition. The
    // set is closed first if it is open, so the same history can be opened again with other rows.
    void OpenPrior(const QString&) override {
        TClientDataSet* p = CdsPrior();
        if (p->Active()) p->Close();
        p->CreateDataSet();
        for (const auto& [partner, total] : Prior) {
            p->Append();
            p->FieldByName(u"PartnerName"_s)->setAsString(partner);
            // The partners share one area, so the results differ by partner and not by area.
            p->FieldByName(u"Area"_s)->setAsString(u"华南"_s);
            p->FieldByName(u"Total"_s)->setAsCurrency(Currency::fromInt(total));
            p->Post();
        }
    }
    void OpenDetail(const QString&) override {
        TClientDataSet* d = CdsDetail();
        if (d->Active()) d->Close();
        d->CreateDataSet();
        for (const TMove& m : Moves) {
            d->Append();
            d->FieldByName(u"PartnerName"_s)->setAsString(m.partner);
            d->FieldByName(u"Area"_s)->setAsString(u"华南"_s);
            d->FieldByName(u"BillType"_s)->setAsString(m.billType);
            d->FieldByName(u"SerialNo"_s)->setAsString(m.serialNo);
            // The date must be written as yyyy-MM-dd; any other form would give an invalid date.
            d->FieldByName(u"BillDate"_s)
                ->setAsDateTime(QDateTime(QDate::fromString(m.date, u"yyyy-MM-dd"_s), {}));
            d->FieldByName(u"ShopProductName"_s)->setAsString(m.product);
            // A receipt has no goods, so its quantity stays null and not 0.
            if (m.quantity) d->FieldByName(u"Quantity"_s)->setAsInteger(m.quantity);
            // The parsed amount is used without a check, so the text must be a valid number.
            d->FieldByName(u"Total"_s)->setAsCurrency(*Currency::fromString(m.total));
            d->FieldByName(u"Remark"_s)->setAsString(m.remark);
            d->Post();
        }
    }
};

// A bank history of two shops that both have an account called 现金. If the rows were keyed by the
// account's name alone, the two would fall together, and that is what the test built on it looks
// for.
class TFixedBankHistory : public TDmBankHistory {
public:
    using TDmBankHistory::TDmBankHistory;

protected:
    void OpenPrior(const QString&) override {
        TClientDataSet* p = CdsPrior();
        if (p->Active()) p->Close();
        p->CreateDataSet();
        // The openings: 100 in the first shop and 40 in the second.
        for (const auto& [shop, total] : {std::pair{u"一店"_s, 100}, {u"二店"_s, 40}}) {
            p->Append();
            p->FieldByName(u"NodeName"_s)->setAsString(shop);
            p->FieldByName(u"BankName"_s)->setAsString(u"现金"_s);
            p->FieldByName(u"Total"_s)->setAsCurrency(Currency::fromInt(total));
            p->Post();
        }
    }
    void OpenDetail(const QString&) override {
        TClientDataSet* d = CdsDetail();
        if (d->Active()) d->Close();
        d->CreateDataSet();
        // The movements take 30 out of the first shop's account and put 10 into the second's. The
        // last booking is of 0, to show on which side a zero is counted.
        for (const auto& [shop, total, serial] : {std::tuple{u"一店"_s, -30, u"FKD1"_s},
                                                  {u"二店"_s, 10, u"SKD1"_s},
                                                  {u"二店"_s, 0, u"YHJZ1"_s}}) {
            d->Append();
            d->FieldByName(u"NodeName"_s)->setAsString(shop);
            d->FieldByName(u"BankName"_s)->setAsString(u"现金"_s);
            d->FieldByName(u"BillType"_s)->setAsString(u"银行记账单"_s);
            d->FieldByName(u"SerialNo"_s)->setAsString(serial);
            d->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate(2026, 3, 5), {}));
            d->FieldByName(u"Total"_s)->setAsCurrency(Currency::fromInt(total));
            d->Post();
        }
    }
};

// The hand-filled modules return the same rows for any condition, but the history still takes its
// first day from this text: the opening row is noted with the day before, 2026-02-28.
const QString March = u"(BillDate >= '2026-3-1') and (BillDate <= '2026-3-31')"_s;

} // namespace

class BalanceReports : public TReportsTest {
protected:
    // The rows of a result by a key field, each with the named money column.
    static std::map<QString, Currency> ByKey(TClientDataSet* Rows, const QStringList& Key,
                                             const QString& Field) {
        // Several key fields are joined by a slash, such as 一店/现金. A key that comes twice keeps
        // its last row and is not added up, so the result is meant for rows that are unique by the
        // key. The cursor is left at the end, and a caller that reads a row afterwards has to find
        // it again.
        std::map<QString, Currency> out;
        for (Rows->First(); !Rows->Eof(); Rows->Next()) {
            QStringList k;
            for (const QString& f : Key)
                k << Rows->FieldByName(f)->AsString();
            out[k.join(u'/')] = Money(Rows, Field);
        }
        return out;
    }
    // The partners' ends of one period against the starts of the next, for every key of either.
    static void ExpectChained(const std::map<QString, Currency>& Ends,
                              const std::map<QString, Currency>& Starts) {
        // Both sides are put under one key, and the side that has no such key counts as zero. A
        // partner ending at 0 may therefore be missing from the next period, while one ending at
        // 30 and missing there fails.
        std::map<QString, std::pair<Currency, Currency>> both;
        for (const auto& [k, v] : Ends)
            both[k].first = v;
        for (const auto& [k, v] : Starts)
            both[k].second = v;
        for (const auto& [k, v] : both)
            EXPECT_EQ(v.first, v.second) << k.toStdString();
    }
    // Whether a page's control of that name is shown on it.
    static bool Shown(QWidget* Page, const char* Name) {
        // The pages are not on screen in these tests, so the question is whether the control would
        // show if its page did. A control inside a hidden panel counts as not shown, and so does a
        // name that finds none.
        auto* w = Page->findChild<QWidget*>(QString::fromLatin1(Name));
        return w && w->isVisibleTo(Page);
    }
    QString Range(QDate From, QDate To) const {
        // Both days belong to the period, so the next one has to start a day later for the two to
        // meet without sharing a day.
        return u"(BillDate >= '%1') and (BillDate <= '%2')"_s.arg(From.toString(u"yyyy-MM-dd"_s),
                                                                  To.toString(u"yyyy-MM-dd"_s));
    }
};

TEST_F(BalanceReports, ReceiptsAddLinesOfOnePayTypeAndGiveZeroTypesNoColumn) {
    TFixedPay pay(Global.get());
    const std::vector<TCol> columns = {{u"NodeName"_s, ftWideString, 60},
                                       {u"BillDate"_s, ftDateTime},
                                       {u"SerialNo"_s, ftWideString, 30},
                                       {u"BillType"_s, ftWideString, 30},
                                       {u"CustomName"_s, ftWideString, 60},
                                       {u"Total"_s, ftCurrency},
                                       {u"Debt"_s, ftCurrency},
                                       {u"PayType"_s, ftWideString, 30},
                                       {u"PayTotal"_s, ftCurrency}};
    const QDateTime day(QDate(2026, 3, 5), {});
    // One bill with three pay lines and one with a single pay line of 0. Each line repeats its
    // bill's total and debt, as a join of head and pay lines does.
    pay.Answer = Packet(
        columns, {{u"一店"_s, day, u"LSCK1"_s, u"零售出库单"_s, QVariant(), 250.0, 0.0, u"现金"_s, 100.0},
                  {u"一店"_s, day, u"LSCK1"_s, u"零售出库单"_s, QVariant(), 250.0, 0.0, u"现金"_s, 100.0},
                  {u"一店"_s, day, u"LSCK1"_s, u"零售出库单"_s, QVariant(), 250.0, 0.0, u"刷卡"_s, 50.0},
                  {u"一店"_s, day, u"LSCK2"_s, u"零售出库单"_s, QVariant(), 80.0, 80.0, u"微信"_s, 0.0}});
    pay.Open(March);
    TClientDataSet* rows = pay.CdsRetailPay();
    // Four lines of two bills become two rows: the pay lines have turned into columns.
    ASSERT_EQ(rows->RecordCount(), 2);
    QStringList labels;
    for (const TField* f : *rows->Fields())
        if (f->FieldName().startsWith(u"PayType"_s)) labels << f->DisplayLabel();
    EXPECT_EQ(labels.size(), 2) << "a pay type with only zero amounts has no column";
    EXPECT_TRUE(labels.contains(u"支付方式|现金"_s));
    EXPECT_TRUE(labels.contains(u"支付方式|刷卡"_s));
    // The pay columns are numbered, and the test does not rely on which type comes first, so the
    // cash column is found by its label.
    const QString cash = labels.indexOf(u"支付方式|现金"_s) == 0 ? u"PayType0"_s : u"PayType1"_s;
    rows->First();
    EXPECT_EQ(rows->FieldByName(u"SerialNo"_s)->AsString(), u"LSCK1"_s);
    EXPECT_EQ(Money(rows, cash), Currency::fromInt(200)) << "two cash lines of one bill add up";
    // The packet gave a debt of 0 here, and the module left the field null. Money would read both
    // as zero, so the field itself is asked.
    EXPECT_TRUE(rows->FieldByName(u"Debt"_s)->IsNull()) << "a zero stays empty";
    rows->Next();
    EXPECT_EQ(Money(rows, u"Debt"_s), Currency::fromInt(80));

    // The shop's sum: its total is its debt and what its pay types took.
    TFramePaySum sum(nullptr);
    // The module and the grouping have to be set before Open, which builds the sum from both. The
    // detail page below needs no such call: giving it the module fills it.
    sum.setDmPay(&pay);
    sum.setGroupFields(u"NodeName"_s);
    sum.Open();
    TClientDataSet* r = sum.CdsResult();
    ASSERT_EQ(r->RecordCount(), 1);
    // 200 in cash and 50 by card on the first bill and a debt of 80 on the second make 330. Adding
    // up the total of each pay line would give 250 three times and 80, that is 830.
    EXPECT_EQ(Money(r, u"Total"_s), Currency::fromInt(330));
    EXPECT_EQ(r->FieldByName(cash)->DisplayLabel(), u"支付方式|现金"_s);

    TFramePayDetail detail(nullptr);
    detail.SetDmPay(&pay);
    EXPECT_EQ(detail.CdsResult()->RecordCount(), 2);
}

// The business receipts of the demo's month, two shops with returns among their bills: a bill's
// 单据金额 is its head's total, negative where it pays money back as its pay lines are; per shop the
// detail's 单据金额 adds up to its debts and pay columns and to the shop's summary.
TEST_F(BalanceReports, ReceiptsCountAReturnNegativeInItsTotalAsInItsPayLines) {
    TDmPay pay(Global.get());
    pay.Open(LastDays(31));
    TFramePayDetail detail(nullptr);
    detail.SetDmPay(&pay);
    TClientDataSet* rows = detail.CdsResult();
    // The head's total of a bill, read from the bill's own table.
    auto headTotal = [&](const QString& type, const QString& serial) {
        // Each family of bills has its own table, chosen by how the type begins; the members'
        // bills keep their amount in Funds and not in Total. A type that matches no beginning is
        // looked for in CSToCustom.
        const QString table = type.startsWith(u"零售"_s)       ? u"SELECT Total FROM Retail"_s
                              : type.startsWith(u"增值服务"_s) ? u"SELECT Total FROM VirtualSales"_s
                              : type.startsWith(u"会员"_s)     ? u"SELECT Funds FROM FundsAdjust"_s
                                                               : u"SELECT Total FROM CSToCustom"_s;
        const QStringList found =
            ServerColumn(table + u" WHERE CompanyCode = ? AND SerialNo = ?"_s, {dc::CompanyCode, serial});
        // The server stores amounts as whole raw units, so the text is read as an integer and
        // taken over unscaled. A bill that is not found gives an odd amount instead of 0, so that
        // it fails the comparison and does not pass as an empty bill.
        return found.isEmpty() ? Currency::fromInt(-999999) : Currency::fromRaw(found.front().toLongLong());
    };
    std::map<QString, Currency> totals, paid;
    int returns = 0;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const QString type = Text(rows, u"BillType"_s), serial = Text(rows, u"SerialNo"_s);
        // These three types pay money back. Their heads hold the amount as a positive number, so
        // the expected total is the head's with its sign turned.
        const bool back = type == u"零售退货入库单" || type == u"增值服务退货单" || type == u"会员退款单";
        returns += back ? 1 : 0;
        const Currency total = Money(rows, u"Total"_s);
        EXPECT_EQ(total, back ? -headTotal(type, serial) : headTotal(type, serial))
            << serial.toStdString() << ' ' << type.toStdString();
        const QString shop = Text(rows, u"NodeName"_s);
        totals[shop] += total;
        // The pay columns depend on which types occur in the period, so they are found by the
        // beginning of their name. What is still owed counts together with what was paid, as the
        // two make up the bill's total.
        for (const TField* f : *rows->Fields())
            if (f->FieldName() == u"Debt" || f->FieldName().startsWith(u"PayType"_s))
                paid[shop] += Money(rows, f->FieldName());
    }
    EXPECT_GE(totals.size(), 2u) << "bills of several shops";
    EXPECT_GT(returns, 0) << "returns among them";
    // The maps are compared shop by shop, so a surplus in one shop cannot hide what is lacking in
    // another.
    EXPECT_EQ(totals, paid);

    TFramePaySum sum(nullptr);
    sum.setDmPay(&pay);
    sum.setGroupFields(u"NodeName"_s);
    sum.Open();
    // The summary page groups the same rows on its own, and has to come to the sums made by hand
    // above.
    EXPECT_EQ(ByKey(sum.CdsResult(), {u"NodeName"_s}, u"Total"_s), totals);
}

// The receipts' condition dialog offers the goods besides the bill's handler, date and note, and
// the server takes a condition on each; one on the goods gives the bills that sold them, each
// once with its own total.
TEST_F(BalanceReports, TheReceiptsConditionsIncludeTheGoodsAndSelectTheBillsThatSoldThem) {
    TFramePayCenter centre(nullptr);
    // The centre hands out its module by a more general type; a receipts centre holds a receipts
    // module, so the cast is right for this centre.
    auto* pay = static_cast<TDmPay*>(centre.Module());
    QStringList offered;
    for (const TFieldSpec& f : centre.Spec().FilterFields) {
        const QString name = QString::fromUtf16(f.Name);
        offered << name;
        // A date field gets a date and any other field a value that no row has. The point is that
        // the server accepts the condition, not that it finds something.
        const QString condition =
            f.Type == ftDateTime ? u"(%1 >= '2026-1-1')"_s.arg(name) : u"(%1 = '无此值')"_s.arg(name);
        EXPECT_EQ(ErrorOf([&] { pay->Open(LastDays(3) + u" and "_s + condition); }), u"<no error>"_s)
            << name.toStdString();
    }
    // The order of the fields counts too, as it is the order in which the dialog offers them.
    EXPECT_EQ(offered, (QStringList{u"ShopProductName"_s, u"ProductType"_s, u"Handler"_s, u"ProductCode"_s,
                                    u"ProductSubType"_s, u"BillDate"_s, u"Note"_s}));

    // The product sold on most till bills of the period, and those bills with their totals.
    const QString from = Global->RapidServerTime().date().addDays(-30).toString(u"yyyy-MM-dd"_s);
    // Taking the product with the most lines makes it likely that several bills are compared; the
    // check on the expected list below insists on more than one.
    const QStringList codes = ServerColumn(
        u"SELECT p.ProductCode FROM Retail r JOIN RetailDtl l ON l.CompanyCode = r.CompanyCode AND "
        "l.SerialNo = r.SerialNo JOIN Product p ON p.CompanyCode = l.CompanyCode AND p.ProductId = "
        "l.ProductId "
        "WHERE r.State <> '未审核' AND r.BillDate >= ? GROUP BY p.ProductCode ORDER BY COUNT(*) DESC LIMIT 1"_s,
        {from});
    ASSERT_EQ(codes.size(), 1);
    // EXISTS names a bill once even if the product stands on two of its lines. A plain join would
    // repeat it, and that is the mistake the report must not show either.
    QStringList expected = ServerColumn(
        u"SELECT r.SerialNo || '|' || r.Total FROM Retail r WHERE r.State <> '未审核' AND "
        "r.BillDate >= ? AND r.BillType = '零售出库单' AND EXISTS (SELECT 1 FROM RetailDtl l JOIN Product p "
        "ON "
        "p.CompanyCode = l.CompanyCode AND p.ProductId = l.ProductId WHERE l.CompanyCode = r.CompanyCode AND "
        "l.SerialNo = r.SerialNo AND p.ProductCode = ?)"_s,
        {from, codes.front()});
    ASSERT_GT(expected.size(), 1);
    // The period, the product and the type of bill together match the conditions of the query
    // above, so the two lists can be compared.
    pay->Open(LastDays(30) + u" and (ProductCode = '%1') and (BillType = '零售出库单')"_s.arg(codes.front()));
    QStringList got;
    TClientDataSet* rows = pay->CdsRetailPay();
    for (rows->First(); !rows->Eof(); rows->Next())
        got << rows->FieldByName(u"SerialNo"_s)->AsString() + u'|' +
                   QString::number(Money(rows, u"Total"_s).raw());
    // The report and the query each have their own order, so both lists are sorted before they are
    // compared.
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected);
}

TEST_F(BalanceReports, PurchaseSummaryCountsReturnsAndRefusesOtherKinds) {
    TDmPurchase purchase(Global.get());
    // The module's dataset is created empty and filled by hand, without asking the server, so the
    // sums below depend on these lines alone.
    TClientDataSet* rows = purchase.CdsPurchaseStock();
    rows->CreateDataSet();
    const auto line = [rows](const QString& type, int quantity, int total) {
        rows->Append();
        rows->FieldByName(u"BillType"_s)->setAsString(type);
        rows->FieldByName(u"ProductCode"_s)->setAsString(u"P1"_s);
        rows->FieldByName(u"ShopProductName"_s)->setAsString(u"手机"_s);
        rows->FieldByName(u"Quantity"_s)->setAsInteger(quantity);
        rows->FieldByName(u"Total"_s)->setAsCurrency(Currency::fromInt(total));
        rows->Post();
    };
    line(u"采购入库单"_s, 5, 50);
    // A return carries a negative quantity and amount, as the server's own purchase rows do in the
    // next test.
    line(u"采购退货出库单"_s, -3, -30);
    TFramePurchaseSum sum(nullptr);
    sum.SetDmPurchase(&purchase);
    TClientDataSet* r = sum.CdsResult();
    ASSERT_EQ(r->RecordCount(), 1);
    EXPECT_EQ(r->FieldByName(u"InQuantity"_s)->AsInteger(), 5);
    // The return of -3 is shown as 3 going out. The net is 5 less 3, that is 2 units, and 50 less
    // 30, that is 20.
    EXPECT_EQ(r->FieldByName(u"OutQuantity"_s)->AsInteger(), 3);
    EXPECT_EQ(r->FieldByName(u"SumQuantity"_s)->AsInteger(), 2);
    EXPECT_EQ(Money(r, u"SumTotal"_s), Currency::fromInt(20));

    line(u"批发出库单"_s, 1, 10);
    // The summary is built when the module is given to it, so a new page is used to meet the line
    // of the wrong kind.
    TFramePurchaseSum refused(nullptr);
    try {
        refused.SetDmPurchase(&purchase);
        // Reached just when nothing was thrown, so a summary that quietly skips the line fails the
        // test.
        FAIL() << "a line of another kind must stop the summary";
    } catch (const EKvoError& e) {
        EXPECT_EQ(e.message(), u"错误的单据类别：批发出库单"_s);
    }
}

TEST_F(BalanceReports, PurchaseReportReadsTheApprovedPurchasesOfTheServer) {
    TFramePurchaseCenter centre(nullptr);
    centre.InnerQuery(LastDays(30));
    TClientDataSet* rows = centre.DmPurchase()->CdsPurchaseStock();
    // Without rows the loop below would check nothing and the test would still pass.
    ASSERT_GT(rows->RecordCount(), 0);
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const QString type = rows->FieldByName(u"BillType"_s)->AsString();
        ASSERT_TRUE(type == u"采购入库单" || type == u"采购退货出库单") << type.toStdString();
        // The summary relies on this sign to tell what went out, so the server has to deliver
        // returns as negative quantities.
        if (type == u"采购退货出库单") {
            EXPECT_LT(rows->FieldByName(u"Quantity"_s)->AsInteger(), 0);
        }
    }
}

TEST_F(BalanceReports, HistoryRunsTheBalanceAndCountsReceiptsByWhatTheySettled) {
    TFixedBalanceHistory history(Global.get());
    // The type has to be set before Open and must be the same as the one given to the pages below.
    history.setBalanceType(u"应收账款"_s);
    // Only 甲 has an opening amount; 乙 is known from his movements alone and starts at zero.
    history.Prior = {{u"甲"_s, 100}};
    // 甲 buys for 50 and pays 30. 乙 has one bill of two lines, 100 and -20, each with its own
    // remark, and then a receipt of -30's opposite sign, 20, which is money paid back to him.
    history.Moves = {{u"甲"_s, u"批发出库单"_s, u"PFCK1"_s, u"2026-03-05"_s, u"手机"_s, 3, u"50"_s, u"R1"_s},
                     {u"甲"_s, u"收款单"_s, u"SKD1"_s, u"2026-03-10"_s, QString(), 0, u"-30"_s, QString()},
                     {u"乙"_s, u"批发出库单"_s, u"PFCK2"_s, u"2026-03-06"_s, u"手机"_s, 3, u"100"_s, u"R1"_s},
                     {u"乙"_s, u"批发出库单"_s, u"PFCK2"_s, u"2026-03-06"_s, u"耳机"_s, 1, u"-20"_s, u"R2"_s},
                     // A negative receipt (money given back) raises the balance.
                     {u"乙"_s, u"收款单"_s, u"SKD2"_s, u"2026-03-12"_s, QString(), 0, u"20"_s, QString()}};
    history.Open(March);

    TFrameBalanceHistoryDetail detail(nullptr, u"应收账款"_s);
    detail.SetDmBalanceHistory(&history);
    TClientDataSet* d = detail.CdsResult();
    QStringList ends;
    std::vector<std::optional<Currency>> prices;
    // Collects the balance after each row of 甲, and the price, or nothing where the field is null.
    for (d->First(); !d->Eof(); d->Next())
        if (d->FieldByName(u"PartnerName"_s)->AsString() == u"甲") {
            ends << Money(d, u"EndTotal"_s).toString(2);
            const TField* price = d->FieldByName(u"Price"_s);
            prices.push_back(price->IsNull() ? std::nullopt : std::optional(price->AsCurrency()));
        }
    // The opening of 100, then 100 and 50 make 150, then 150 less 30 leaves 120.
    EXPECT_EQ(ends, (QStringList{u"100.00"_s, u"150.00"_s, u"120.00"_s}));
    ASSERT_EQ(prices.size(), 3u);
    EXPECT_EQ(prices[1], Currency::fromString(u"16.67")) << "50.00 for 3 units";
    EXPECT_FALSE(prices[0] || prices[2]) << "openings and receipts have no price";
    // The first row is an opening row. The colour check below is about the row the cursor stands
    // on, so the cursor must be there.
    d->First();
    // The period starts on 1 March 2026, so the opening is the balance at the end of 28 February.
    EXPECT_EQ(d->FieldByName(u"Note"_s)->AsString(), u"2026-02-28 结余"_s);
    EXPECT_EQ(RowColour(&detail), QColor(255, 128, 0)) << "opening rows are orange";

    TFrameBalanceHistorySumPartner partners(nullptr, u"应收账款"_s);
    partners.SetDmBalanceHistory(&history);
    const auto incs = ByKey(partners.CdsResult(), {u"PartnerName"_s}, u"IncTotal"_s);
    const auto decs = ByKey(partners.CdsResult(), {u"PartnerName"_s}, u"DecTotal"_s);
    const auto partnerEnds = ByKey(partners.CdsResult(), {u"PartnerName"_s}, u"EndTotal"_s);
    // 乙's 100 and the 20 paid back make 120.
    EXPECT_EQ(incs.at(u"乙"_s), Currency::fromInt(120)) << "the negative receipt counts as an increase";
    EXPECT_EQ(decs.at(u"乙"_s), Currency::fromInt(20)) << "the negative line counts as a decrease";
    // 甲 starts at 100, gains 50 and loses 30. 乙 starts at 0, gains 120 and loses 20, so he ends at
    // 100.
    EXPECT_EQ(partnerEnds.at(u"甲"_s), Currency::fromInt(120));
    EXPECT_EQ(partnerEnds.at(u"乙"_s), Currency::fromInt(100));

    TFrameBalanceHistorySumSerialNo bills(nullptr, u"应收账款"_s);
    bills.SetDmBalanceHistory(&history);
    TClientDataSet* b = bills.CdsResult();
    // The bills are read for 乙 alone, each with its increase and its decrease, while the last
    // row's balance is kept for the comparison at the end.
    std::map<QString, std::pair<Currency, Currency>> bySerial;
    Currency lastEnd;
    for (b->First(); !b->Eof(); b->Next()) {
        if (b->FieldByName(u"PartnerName"_s)->AsString() != u"乙") continue;
        bySerial[b->FieldByName(u"SerialNo"_s)->AsString()] = {Money(b, u"IncTotal"_s),
                                                               Money(b, u"DecTotal"_s)};
        if (b->FieldByName(u"SerialNo"_s)->AsString() == u"PFCK2") {
            // The remarks of a bill's two lines are joined in their order, with a semicolon and a
            // space between them.
            EXPECT_EQ(b->FieldByName(u"Remark"_s)->AsString(), u"R1; R2"_s);
        }
        lastEnd = Money(b, u"EndTotal"_s);
    }
    // This page treats the money paid back differently from the page by partner: there it raises
    // the increase by 20, here it makes the decrease -20. The balance rises by 20 either way.
    EXPECT_EQ(bySerial[u"SKD2"_s].second, Currency::fromInt(-20)) << "a negative receipt lowers the decrease";
    EXPECT_EQ(bySerial[u"PFCK2"_s].first, Currency::fromInt(100));
    EXPECT_EQ(bySerial[u"PFCK2"_s].second, Currency::fromInt(20));
    // 100 less 20 leaves 80 after the bill, and the receipt of -20 brings it to 100, as on the
    // page by partner.
    EXPECT_EQ(lastEnd, Currency::fromInt(100)) << "the pages agree on the end";
}

// 应收报表's 明细 over the server's ledger: a line without goods (an adjustment with a remark, one
// without, the receipt settling one) shows no product name, no quantity and no price; a line of
// goods shows its own product's name, its quantity and its price.
TEST_F(BalanceReports, LinesWithoutGoodsShowNoProductQuantityOrPrice) {
    IKvoErpWeb* erp = Global->RIOErpWeb();
    const QString id = Global->LoginId();
    // Two different customers that already have receivables, so that the adjustment can carry one
    // line for each.
    const QStringList customers = ServerColumn(
        u"SELECT DISTINCT PartnerId FROM IncBalance WHERE CompanyCode = ? AND BalanceType = '应收账款' "
        "ORDER BY PartnerId LIMIT 2"_s,
        {dc::CompanyCode});
    ASSERT_EQ(customers.size(), 2);
    // One adjustment of two lines: 120 with a remark for the first customer, and -35 without one
    // for the second.
    const QString adjustment =
        SaveBill(erp->GetBalanceAdjust(id, QString()),
                 {{u"BillType"_s, u"应收调账单"_s},
                  {u"NodeId"_s, dc::RootNodeId},
                  {u"Handler"_s, dc::Admin},
                  {u"State"_s, u"未审核"_s}},
                 {{u"AdsBalanceAdjustDtl"_s,
                   {{{u"PartnerId"_s, customers[0]}, {u"Total"_s, u"120"_s}, {u"Remark"_s, u"运费补收"_s}},
                    {{u"PartnerId"_s, customers[1]}, {u"Total"_s, u"-35"_s}}}}},
                 [&](const QVariant& d) { return erp->SetBalanceAdjust(id, d); });
    // The bills are saved as 未审核 and approved by a call of their own. The adjustment comes first,
    // because the receipt below settles it by its number.
    erp->ApproveBalanceAdjust(id, adjustment);
    const QString bank =
        ServerColumn(u"SELECT BankId FROM Bank WHERE CompanyCode = ? AND NodeId = ? AND State = '启用' "
                     "ORDER BY BankName LIMIT 1"_s,
                     {dc::CompanyCode, dc::RootNodeId})
            .value(0);
    // A receipt of 50 against the 120 of the adjustment's first line. What it settles is no sale,
    // so its row in the report has no goods either.
    const QString receipt = SaveBill(erp->GetPayment(id, QString()),
                                     {{u"BillType"_s, u"收款单"_s},
                                      {u"NodeId"_s, dc::RootNodeId},
                                      {u"PartnerId"_s, customers[0]},
                                      {u"BankId"_s, bank},
                                      {u"Handler"_s, dc::Admin},
                                      {u"State"_s, u"未审核"_s}},
                                     {{u"AdsPaymentDtl"_s,
                                       {{{u"IncSerialNo"_s, adjustment},
                                         {u"ProductId"_s, u"{00000000-0000-0000-0000-000000000000}"_s},
                                         {u"DecTotal"_s, u"50"_s}}}}},
                                     [&](const QVariant& d) { return erp->SetPayment(id, d); });
    erp->ApprovePayment(id, receipt);

    const QDate today = Global->RapidServerTime().date();
    TDmBalanceHistory history(Global.get());
    history.setBalanceType(u"应收账款"_s);
    // The period ends today, so it takes in the two bills just made beside the bills of the demo
    // month.
    history.Open(Range(today.addDays(-30), today));
    TFrameBalanceHistoryDetail detail(nullptr, u"应收账款"_s);
    detail.SetDmBalanceHistory(&history);
    TClientDataSet* d = detail.CdsResult();
    int withoutGoods = 0, goods = 0;
    for (d->First(); !d->Eof(); d->Next()) {
        const QString serial = d->FieldByName(u"SerialNo"_s)->AsString();
        if (serial.isEmpty()) continue; // an opening row
        SCOPED_TRACE(serial.toStdString());
        const QString code = d->FieldByName(u"ProductCode"_s)->AsString();
        const QString name = d->FieldByName(u"ShopProductName"_s)->AsString();
        const TField* quantity = d->FieldByName(u"Quantity"_s);
        const TField* price = d->FieldByName(u"Price"_s);
        // The two bills made above are known by their numbers, and each of their rows has to be
        // empty in the columns that describe goods.
        if (serial == adjustment || serial == receipt) {
            ++withoutGoods;
            EXPECT_TRUE(code.isEmpty());
            EXPECT_EQ(name, QString());
            EXPECT_TRUE(quantity->IsNull());
            EXPECT_TRUE(price->IsNull());
            continue;
        }
        // Of the other rows just the wholesale deliveries with a product are checked, as their
        // quantity can be found again in the ledger.
        if (code.isEmpty() || d->FieldByName(u"BillType"_s)->AsString() != u"批发出库单") continue;
        ++goods;
        EXPECT_EQ(
            name,
            ServerColumn(u"SELECT ShopProductName FROM Product WHERE CompanyCode = ? AND ProductCode = ?"_s,
                         {dc::CompanyCode, code})
                .value(0));
        const QStringList booked = ServerColumn(
            u"SELECT i.IncQuantity FROM IncBalance i JOIN Product p ON p.CompanyCode = i.CompanyCode "
            "AND p.ProductId = i.ProductId WHERE i.CompanyCode = ? AND i.IncSerialNo = ? AND p.ProductCode = ?"_s,
            {dc::CompanyCode, serial, code});
        // The field is compared as a list of one, so the check also fails when the ledger has no
        // line for this product on this bill, or more than one.
        EXPECT_EQ(QStringList{quantity->AsString()}, booked);
        EXPECT_FALSE(price->IsNull());
    }
    // The adjustment gives two rows and the receipt one.
    EXPECT_EQ(withoutGoods, 3);
    EXPECT_GT(goods, 0);
}

TEST_F(BalanceReports, BankRowsAreKeyedByShopAndAccount) {
    TFixedBankHistory bank(Global.get());
    bank.Open(March);
    TFrameBankHistorySum sum(nullptr);
    sum.SetDmBankHistory(&bank);
    const auto ends = ByKey(sum.CdsResult(), {u"NodeName"_s, u"BankName"_s}, u"EndTotal"_s);
    ASSERT_EQ(ends.size(), 2u) << "one account name in two shops is two accounts";
    // 100 less 30 is 70 in the first shop; 40 and 10 and the booking of 0 make 50 in the second.
    EXPECT_EQ(ends.at(u"一店/现金"_s), Currency::fromInt(70));
    EXPECT_EQ(ends.at(u"二店/现金"_s), Currency::fromInt(50));
    TFrameBankHistoryDetail detail(nullptr);
    detail.SetDmBankHistory(&bank);
    const auto decs = ByKey(detail.CdsResult(), {u"SerialNo"_s}, u"DecTotal"_s);
    // ByKey has left the cursor at the end, so the row of the zero booking has to be found before
    // its field is read.
    EXPECT_TRUE(detail.CdsResult()->Locate(u"SerialNo"_s, u"YHJZ1"_s));
    EXPECT_FALSE(detail.CdsResult()->FieldByName(u"DecTotal"_s)->IsNull())
        << "a booking of 0 is a decrease of 0";
    // The movement of -30 is shown as a decrease of 30, without its sign.
    EXPECT_EQ(decs.at(u"FKD1"_s), Currency::fromInt(30));
}

TEST_F(BalanceReports, EveryPeriodEndsWhereTheNextStarts) {
    const QDate today = Global->RapidServerTime().date();
    // Two halves of the month of bills, and the last month's end within it: its last two weeks
    // against this month up to today.
    const QDate monthEnd = QDate(today.year(), today.month(), 1).addDays(-1);
    // In each pair the second period starts on the day after the first one ends, day -16 against
    // day -15 and the month's last day against the next month's first. A gap or a shared day would
    // break the chain wherever a bill falls on it.
    const std::pair<QString, QString> periods[] = {
        {Range(today.addDays(-30), today.addDays(-16)), Range(today.addDays(-15), today)},
        {Range(monthEnd.addDays(-14), monthEnd), Range(monthEnd.addDays(1), today)}};
    for (const auto& [first, second] : periods) {
        SCOPED_TRACE((first + u" / "_s + second).toStdString());
        // Counts the compared keys, so that periods without any data do not pass just because
        // there was nothing to compare.
        int keys = 0;
        for (const QString& type : {u"应收账款"_s, u"应付账款"_s}) {
            SCOPED_TRACE(type.toStdString());
            TDmBalanceHistory a(Global.get()), b(Global.get());
            // Each module holds one type and one period, so every comparison needs two of them,
            // and the type has to be set before they are opened.
            a.setBalanceType(type);
            b.setBalanceType(type);
            a.Open(first);
            b.Open(second);
            TFrameBalanceHistorySumPartner pa(nullptr, type), pb(nullptr, type);
            pa.SetDmBalanceHistory(&a);
            pb.SetDmBalanceHistory(&b);
            const auto ends = ByKey(pa.CdsResult(), {u"PartnerName"_s}, u"EndTotal"_s);
            // The closing amounts of the first period are set against the opening amounts of the
            // second, and a partner found in one of them alone counts as zero in the other.
            ExpectChained(ends, ByKey(pb.CdsResult(), {u"PartnerName"_s}, u"StartTotal"_s));
            keys += int(ends.size());
            EXPECT_GT(b.CdsDetail()->RecordCount() + a.CdsDetail()->RecordCount(), 0);
        }
        {
            TDmBankHistory a(Global.get()), b(Global.get());
            a.Open(first);
            b.Open(second);
            TFrameBankHistorySum pa(nullptr), pb(nullptr);
            pa.SetDmBankHistory(&a);
            pb.SetDmBankHistory(&b);
            // The shop belongs to the key, as two shops may use the same name for an account.
            const QStringList key = {u"NodeName"_s, u"BankName"_s};
            ExpectChained(ByKey(pa.CdsResult(), key, u"EndTotal"_s),
                          ByKey(pb.CdsResult(), key, u"StartTotal"_s));
            keys += pa.CdsResult()->RecordCount();
        }
        {
            TDmBonuseHistory a(Global.get()), b(Global.get());
            a.Open(first);
            b.Open(second);
            TFrameBonuseHistorySum pa(nullptr), pb(nullptr);
            pa.SetDmBonuseHistory(&a);
            pb.SetDmBonuseHistory(&b);
            // The members are told apart by their mobile numbers.
            ExpectChained(ByKey(pa.CdsResult(), {u"Mobile"_s}, u"EndBonuse"_s),
                          ByKey(pb.CdsResult(), {u"Mobile"_s}, u"StartBonuse"_s));
            TFrameBonuseHistoryDetail detail(nullptr);
            // Nothing is asserted about this page: it is built over the server's rows so that an
            // exception on the way fails the test.
            detail.SetDmBonuseHistory(&b);
            keys += pa.CdsResult()->RecordCount();
        }
        EXPECT_GT(keys, 0);
    }
}

// The bonus summary is a plain page (导出 over the grid); the detail keeps its rows in the order
// the balance ran in: a tree without "分组", the query bar with its search and links.
TEST_F(BalanceReports, TheBonusSummaryIsAPlainPageAndTheDetailHasNoGrouping) {
    TFrameBonuseHistoryCenter centre(nullptr);
    // The query runs before the pages are brought up, so they are filled from the rows of these 30
    // days.
    centre.InnerQuery(LastDays(30));
    centre.ShowTab(u"TabSheetSum"_s);
    auto* sum = qobject_cast<TFrameBonuseHistorySum*>(centre.Page(u"TabSheetSum"_s));
    ASSERT_NE(sum, nullptr);
    ASSERT_GT(sum->CdsResult()->RecordCount(), 0);
    // Command gives null for a command the page does not have, so these two lines say that the
    // page can export but cannot open a bill.
    EXPECT_NE(sum->Command(rcExport), nullptr);
    EXPECT_EQ(sum->Command(rcOpen), nullptr);
    EXPECT_TRUE(Shown(sum, "SumDBGrid1"));
    for (const char* name : {"DBTreeView1", "SpeedButtonGroup", "PanelInfo", "PanelQuery", "LabelAllData",
                             "SpeedButtonUserQuery"})
        EXPECT_FALSE(Shown(sum, name)) << name;

    centre.ShowTab(u"TabSheetDetail"_s);
    auto* detail = qobject_cast<TFrameBonuseHistoryDetail*>(centre.Page(u"TabSheetDetail"_s));
    // The cast gives null if the tab holds another kind of page, and the test then stops before
    // using it.
    ASSERT_NE(detail, nullptr);
    EXPECT_NE(detail->Command(rcOpen), nullptr);
    EXPECT_NE(detail->Command(rcExport), nullptr);
    for (const char* name : {"DBTreeView1", "PanelQuery", "LabelAllData", "SpeedButtonUserQuery"})
        EXPECT_TRUE(Shown(detail, name)) << name;
    EXPECT_FALSE(Shown(detail, "SpeedButtonGroup"));
}

// The bank summary keeps its group tree with 分组 but has no query bar; the detail keeps its
// query bar and tree, without 分组.
TEST_F(BalanceReports, TheBankSummaryHasNoQueryBarAndTheDetailNoGrouping) {
    TFixedBankHistory bank(Global.get());
    bank.Open(March);
    TFrameBankHistorySum sum(nullptr);
    // The tree and the bars are checked on a page that has been given its data, and the next line
    // makes sure it has rows.
    sum.SetDmBankHistory(&bank);
    ASSERT_GT(sum.CdsResult()->RecordCount(), 0);
    for (const char* name : {"SumDBGrid1", "DBTreeView1", "SpeedButtonGroup", "PanelInfo"})
        EXPECT_TRUE(Shown(&sum, name)) << name;
    for (const char* name : {"PanelQuery", "LabelAllData", "SpeedButtonUserQuery"})
        EXPECT_FALSE(Shown(&sum, name)) << name;

    TFrameBankHistoryDetail detail(nullptr);
    detail.SetDmBankHistory(&bank);
    // The same three query controls that are missing on the summary have to be present here.
    for (const char* name : {"DBTreeView1", "PanelQuery", "LabelAllData", "SpeedButtonUserQuery"})
        EXPECT_TRUE(Shown(&detail, name)) << name;
    EXPECT_FALSE(Shown(&detail, "SpeedButtonGroup"));
}

TEST_F(BalanceReports, BonusConditionsOnGoodsGiveEachLineItsShareOfTheMovement) {
    // One per cent of a sale's assessed profit back to the member: 1100.00 of a phone (1000.00)
    // and two parts (100.00), all assessed at 10.00, make 1070.00 and earn him 10.70, shared out
    // over the lines by their amounts.
    (*Server)->db().exec(
        u"INSERT OR REPLACE INTO MemberBonusRule (CompanyCode, SelfRebate) VALUES (?, 100)"_s,
        {dc::CompanyCode});
    // Any active member will do; the first by mobile number is taken so that each run uses the
    // same one.
    const QString member =
        ServerColumn(u"SELECT MemberId FROM Member WHERE CompanyCode = ? AND State = '启用' "
                     "ORDER BY Mobile LIMIT 1"_s,
                     {dc::CompanyCode})
            .value(0);
    ASSERT_FALSE(member.isEmpty());
    const QString code = u"BON0000000001"_s;
    // The goods must be in stock before they can be sold: the phone under its own code, and more
    // parts than the sale needs.
    Receive(MainDepotId, u"总仓"_s, {{Phone, code}, {Part, QString(), 5}});
    IKvoErpWeb* erp = Global->RIOErpWeb();
    const QString id = Global->LoginId();
    // One phone at 1000 and two parts at 50 make 1100, paid in cash in full, so the debt is 0.
    const QString sale =
        SaveBill(erp->GetRetail(id, QString()),
                 {{u"BillType"_s, u"零售出库单"_s},
                  {u"NodeId"_s, dc::RootNodeId},
                  {u"Handler"_s, dc::Admin},
                  {u"State"_s, u"未审核"_s},
                  {u"Debt"_s, u"0"_s},
                  {u"MemberId"_s, member}},
                 {{u"AdsRetailDtl"_s,
                   {{{u"ProductId"_s, PhoneId},
                     {u"DepotId"_s, MainDepotId},
                     {u"UniqueCode"_s, code},
                     {u"Quantity"_s, u"1"_s},
                     {u"Price"_s, u"1000"_s}},
                    {{u"ProductId"_s, PartId},
                     {u"DepotId"_s, MainDepotId},
                     {u"Quantity"_s, u"2"_s},
                     {u"Price"_s, u"50"_s}}}},
                  {u"AdsRetailPay"_s, {{{u"PayType"_s, u"现金"_s}, {u"PayTotal"_s, u"1100"_s}}}}},
                 [&](const QVariant& d) { return erp->SetRetail(id, d); });
    erp->ApproveRetail(id, sale);
    const QString phone =
        ServerColumn(u"SELECT ShopProductName FROM Product WHERE CompanyCode = ? AND ProductId = ?"_s,
                     {dc::CompanyCode, PhoneId})
            .value(0);
    const QDate today = Global->RapidServerTime().date();
    // The 10.70 is shared by amount: the phone gets 1000 of 1100, 9.727 and so 9.73, and the parts
    // 100 of 1100, 0.973 and so 0.97. The two shares make 10.70 again. Without a condition on
    // goods the movement comes as one row, and a brand that fits no line gives none.
    const struct {
        QString goods;
        QStringList shares;
    } cases[] = {
        {QString(), {u"10.70"_s}},
        {u"ShopProductName = '%1'"_s.arg(phone), {u"9.73"_s}},
        {u"ProductCode = '%1'"_s.arg(Part), {u"0.97"_s}},
        {u"(ShopProductName = '%1') or (ProductCode = '%2')"_s.arg(phone, Part), {u"0.97"_s, u"9.73"_s}},
        {u"ProductBrand = '没有这个品牌'"_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.goods.toStdString());
        TDmBonuseHistory dm(Global.get());
        // Limits the rows to this one sale, so the member's other movements of today do not mix
        // in.
        QString filter = Range(today, today) + u" and (SerialNo = '%1')"_s.arg(sale);
        // The brackets matter for the condition with an or: without them its second half would
        // stand apart from the period and the number, and would bring in lines of other bills.
        if (!c.goods.isEmpty()) filter += u" and ("_s + c.goods + u')';
        ASSERT_EQ(ErrorOf([&] { dm.Open(filter); }), u"<no error>"_s);
        QStringList shares;
        for (dm.CdsDetail()->First(); !dm.CdsDetail()->Eof(); dm.CdsDetail()->Next())
            shares << Money(dm.CdsDetail(), u"Bonuse"_s).toString(2);
        // The shares are sorted as text, where 0.97 comes before 9.73, and the expected lists are
        // written in that order.
        shares.sort();
        EXPECT_EQ(shares, c.shares);
    }
}

TEST_F(BalanceReports, OpenLinesFallIntoTheirAgeBuckets) {
    // The days stand on both sides of each limit: up to 2 days is the first bucket, 3 to 6 the
    // second, 7 to 15 the third, 16 to 30 the fourth, 31 to 60 the fifth, 61 to 180 the sixth and
    // anything longer the seventh. A line dated in the future, at -1 day, belongs to the first.
    const std::vector<std::pair<int, int>> cases = {{-1, 1}, {0, 1},  {2, 1},   {3, 2},   {6, 2},
                                                    {7, 3},  {15, 3}, {16, 4},  {30, 4},  {31, 5},
                                                    {60, 5}, {61, 6}, {180, 6}, {181, 7}, {400, 7}};
    for (const auto& [days, bucket] : cases)
        EXPECT_EQ(TFrameBalanceSumPartner::AgeBucket(days), bucket) << days;

    TFrameBalanceCenter centre(nullptr);
    centre.Open(u"应收账款"_s);
    auto* partners = qobject_cast<TFrameBalanceSumPartner*>(centre.Page(u"TabSheetSumPartner"_s));
    ASSERT_NE(partners, nullptr);
    // Adds up the open amounts by partner from the lines themselves, to be compared with the sum
    // over the buckets. A line that fell into no bucket, or into two, would make them differ.
    std::map<QString, Currency> open;
    TClientDataSet* lines = centre.DmBalance()->Rows();
    for (lines->First(); !lines->Eof(); lines->Next())
        open[lines->FieldByName(u"PartnerName"_s)->AsString()] += Money(lines, u"IncRemainTotal"_s);
    ASSERT_FALSE(open.empty());
    const auto sums = ByKey(partners->CdsResult(), {u"PartnerName"_s}, u"AgeSum"_s);
    // With equal counts and each partner found below, the page has neither lost a partner nor
    // added one.
    EXPECT_EQ(sums.size(), open.size());
    for (const auto& [partner, total] : open)
        EXPECT_EQ(sums.at(partner), total) << partner.toStdString();
}

// 刷新 on each page of the open receivables rebuilds it from the lines held as the user stored
// it: a grouping chosen since goes back to the stored one, while the tree's node and its
// condition stay in force.
TEST_F(BalanceReports, RefreshRestoresTheStoredGroupingAndKeepsTheTreesChoice) {
    // A tab, the name under which its grouping is stored, and a condition on a column this tab
    // has; the page by partner has no IncRemainTotal condition but uses its sum over the ages.
    struct Case {
        QString sheet, key, condition;
    };
    const Case cases[] = {{u"TabSheetSumPartner"_s, u"应收账款往来单位汇总"_s, u"AgeSum > 0"_s},
                          {u"TabSheetSumSerialNo"_s, u"应收账款单据汇总"_s, u"IncRemainTotal > 0"_s},
                          {u"TabSheetDetail"_s, u"应收账款明细"_s, u"IncRemainTotal > 0"_s}};
    const TPersonalStore store = personal_settings::ErpStore(*Global);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet.toStdString());
        // Stored before the centre is created, so that the page finds this grouping when it is
        // opened.
        store.SetPersonal(personal_settings::GroupFieldsApp, c.key, u"PartnerName"_s);
        TFrameBalanceCenter centre(nullptr);
        centre.Open(u"应收账款"_s);
        centre.ShowTab(c.sheet);
        auto* page = qobject_cast<TFrameReportPage*>(centre.Page(c.sheet));
        ASSERT_NE(page, nullptr);
        TDBTreeView* tree = page->Tree();
        TClientDataSet* rows = page->CdsResult();
        ASSERT_EQ(tree->GroupFields(), u"PartnerName"_s);
        // Three counts are kept: the rows without a condition, those that meet it, and those of
        // the chosen partner. The checks after each refresh tell by the count what is still in
        // force.
        const int all = rows->RecordCount();
        // A partner chosen in the tree, under a condition of the user's.
        tree->setDatasetFilter(c.condition);
        const int met = rows->RecordCount();
        ASSERT_NE(tree->Root()->childCount(), 0);
        const QString partner = tree->Root()->child(tree->Root()->childCount() - 1)->text(0);
        // Choosing the node narrows the rows to that partner, on top of the condition.
        tree->FindPosition({partner});
        const int chosen = rows->RecordCount();
        // There must be fewer rows than the condition alone gives, or a refresh that lost the
        // chosen partner could not be told from one that kept it.
        ASSERT_LT(chosen, met) << "several partners owe";
        ASSERT_LE(met, all);
        // This first refresh comes while the grouping is still the stored one, so the partner's
        // node exists again afterwards and can stay chosen.
        page->ToolButtonRefreshClick();
        EXPECT_EQ(tree->SelectedPath(), QStringList{partner});
        EXPECT_EQ(tree->DatasetFilter(), c.condition);
        EXPECT_EQ(rows->RecordCount(), chosen);
        for (rows->First(); !rows->Eof(); rows->Next())
            EXPECT_EQ(rows->FieldByName(u"PartnerName"_s)->AsString(), partner);
        // Another grouping, as 分组 gives it: 刷新 goes back to the stored one.
        tree->setGroupFields(u"Area"_s);
        page->ToolButtonRefreshClick();
        EXPECT_EQ(tree->GroupFields(), u"PartnerName"_s);
        EXPECT_EQ(tree->DatasetFilter(), c.condition);
        // The partner chosen before is no longer in force once the tree has been grouped in
        // another way, but the condition is, so the count is that of the condition alone.
        EXPECT_EQ(rows->RecordCount(), met);
    }
}

TEST_F(BalanceReports, APriceRiseIsDrawnFuchsia) {
    TFixedAlterCost cost(Global.get());
    const std::vector<TCol> columns = {{u"SerialNo"_s, ftWideString, 30},
                                       {u"BillType"_s, ftWideString, 30},
                                       {u"ProductBrand"_s, ftWideString, 30},
                                       {u"ProductType"_s, ftWideString, 30},
                                       {u"ProductSubType"_s, ftWideString, 30},
                                       {u"Quantity"_s, ftInteger},
                                       {u"OldPrice"_s, ftCurrency},
                                       {u"NewPrice"_s, ftCurrency}};
    // The quantity is 3 in each row, so a row's total is three times its difference in price.
    const auto row = [](const QString& serial, double from, double to) {
        return QVariantList{serial, u"成本价调整单"_s, u"牌"_s, u"手机"_s, u"智能机"_s, 3, from, to};
    };
    // One rise, one fall and one unchanged price, so that the colour is shown to belong to the
    // rise and not to any change.
    cost.Answer = Packet(columns, {row(u"A"_s, 100, 120), row(u"B"_s, 120, 100), row(u"C"_s, 100, 100)});
    cost.Open(March);
    TFrameAlterCostHistoryDetail page(nullptr);
    page.SetDmAlterCostHistory(&cost);
    // From 100 to 120 is a difference of 20, and 3 units make 60; the fall gives the same amounts
    // with a minus.
    const struct {
        const char16_t* serial;
        int difference, total;
        bool fuchsia;
    } cases[] = {{u"A", 20, 60, true}, {u"B", -20, -60, false}, {u"C", 0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.serial).toStdString());
        // The colour is that of the current row, so the cursor has to stand on the row before it
        // is asked.
        ASSERT_TRUE(page.CdsResult()->Locate(u"SerialNo"_s, QString::fromUtf16(c.serial)));
        EXPECT_EQ(Money(page.CdsResult(), u"Difference"_s), Currency::fromInt(c.difference));
        EXPECT_EQ(Money(page.CdsResult(), u"Total"_s), Currency::fromInt(c.total));
        // Both sides are truth values, so a row that is wrongly coloured fails as well as one
        // whose colour is missing.
        EXPECT_EQ(RowColour(&page) == QColor(Qt::magenta), c.fuchsia);
    }
}

TEST_F(BalanceReports, WeChatPaymentsListThePaidOrdersOfTheMonth) {
    // The list holds the month of the given day and the one before it. January is taken because
    // its previous month lies in another year.
    EXPECT_EQ(TFramePayO2OIndentHistory::MonthItems(QDate(2027, 1, 15)),
              (QStringList{u"2027年1月"_s, u"2026年12月"_s}));
    // The server's clock is used, so the two orders fall into the month the page opens with.
    const QDateTime now = Global->RapidServerTime();
    // The two orders differ in number and state alone, so the state is the one reason why the
    // second may be missing from the list.
    for (const auto& [serial, state] :
         {std::pair{u"LSCK900001"_s, u"已支付"_s}, {u"LSCK900002"_s, u"待支付"_s}})
        (*Server)->db().exec(
            u"INSERT INTO PayO2OIndent (CompanyCode, BillType, SerialNo, Total, State, Collector, "
            "CollectTime) VALUES (?, '零售出库单', ?, 12.5, ?, 'admin', ?)"_s,
            {Global->CompanyCode(), serial, state, now});
    TFramePayO2OIndentHistory page(nullptr);
    page.Open();
    // Opening the page has filled the months, this one and the previous one.
    EXPECT_EQ(page.ComboBoxMonth()->count(), 2);
    auto* detail = qobject_cast<TFrameReportPage*>(page.Page(u"TabSheet1"_s));
    ASSERT_NE(detail, nullptr);
    QStringList serials;
    TClientDataSet* r = detail->CdsResult();
    for (r->First(); !r->Eof(); r->Next())
        serials << r->FieldByName(u"SerialNo"_s)->AsString();
    EXPECT_TRUE(serials.contains(u"LSCK900001"_s));
    EXPECT_FALSE(serials.contains(u"LSCK900002"_s)) << "only paid orders";
}

TEST_F(BalanceReports, BankBalancesAreTheBookingsOfEachAccount) {
    TFrameBankTotal page(nullptr);
    page.Open();
    auto* detail = qobject_cast<TFrameReportPage*>(page.Page(u"TabSheet1"_s));
    ASSERT_NE(detail, nullptr);
    ASSERT_GT(detail->CdsResult()->RecordCount(), 0);
    // The sum over the whole book comes as a raw integer, and as 0 if the book is empty, so it can
    // be compared with the raw value of the page's total without rounding.
    const QStringList sums = ServerColumn(u"SELECT COALESCE(SUM(Total), 0) FROM BankBook"_s);
    Currency total;
    TClientDataSet* r = detail->CdsResult();
    for (r->First(); !r->Eof(); r->Next())
        total += Money(r, u"Total"_s);
    EXPECT_EQ(total.raw(), sums.value(0).toLongLong());

    // The bank report names the partner of every receipt and payment it books.
    const QDate today = Global->RapidServerTime().date();
    TDmBankHistory history(Global.get());
    // A full year back, so that the bookings of the demo's bills are taken in whatever the day of
    // the month.
    history.Open(Range(today.addDays(-365), today));
    int settlements = 0;
    TClientDataSet* d = history.CdsDetail();
    for (d->First(); !d->Eof(); d->Next()) {
        const QString type = d->FieldByName(u"BillType"_s)->AsString();
        if (type != u"收款单" && type != u"付款单") continue;
        ++settlements;
        EXPECT_FALSE(d->FieldByName(u"PartnerName"_s)->AsString().isEmpty()) << type.toStdString();
    }
    // Without a receipt or a payment among the rows the loop above would have checked nothing.
    EXPECT_GT(settlements, 0);
}

// The bill summaries join a bill's line remarks into one: a wholesale of 20 phones of 20 products, each line
// remarked "黑色/全新/含发票/已验机。", and one of two lines remarked with 200 characters each, show
// their remarks whole (318 and 402 characters) beside the other customers' bills, on 应收报表's
// 单据汇总 and on 应收账款's, with each bill's own amount.
TEST_F(BalanceReports, TheBillSummariesShowABillsJoinedRemarksWhole) {
    IKvoErpWeb* erp = Global->RIOErpWeb();
    // Creates a wholesale customer and returns its id. The condition that is never true brings an
    // empty book with its columns, so the changes sent back hold the new row and nothing else.
    const auto customer = [&](const QString& Name) {
        const QString id = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        TClientDataSet book;
        book.setData(
            UnpackVariant(erp->GetAddressBook(Global->LoginId(), u"下游批发商"_s, u"1 = 0"_s, QString()))
                .toByteArray());
        book.Append();
        book.FieldByName(u"AddressBookId"_s)->setAsString(id);
        book.FieldByName(u"AddressBookName"_s)->setAsString(Name);
        book.FieldByName(u"State"_s)->setAsString(u"启用"_s);
        book.Post();
        erp->SetAddressBook(Global->LoginId(), u"下游批发商"_s, PackVariant(book.Delta()));
        return id;
    };
    // 22 phones of 22 products: a line of the ledger each.
    std::vector<TLine> bought;
    TClientDataSet* products = Global->DmProduct()->CdsProduct();
    // Takes the first 22 active products that need a unique code and no extra one, and numbers the
    // codes by how many are already chosen, from HZ0000000000 to HZ0000000021. The loop also ends
    // when the products run out, which the check below reports.
    for (products->First(); !products->Eof() && bought.size() < 22; products->Next())
        if (Text(products, u"State"_s) == u"启用" && Text(products, u"HasUniqueCode"_s) == u"有唯一码" &&
            Text(products, u"HasAuxCode"_s) == u"无附加码")
            bought.push_back(
                {Text(products, u"ProductCode"_s), u"HZ%1"_s.arg(bought.size(), 10, 10, QChar(u'0'))});
    ASSERT_EQ(bought.size(), 22u);
    Receive(MainDepotId, u"总仓"_s, bought);
    const QString shortRemark = u"黑色/全新/含发票/已验机。"_s;
    // Two different characters, so a remark that is cut off or joined in the wrong order can be
    // told from the right one.
    const QString longA = QString(200, u'甲'), longB = QString(200, u'乙');
    struct TSale {
        QString customer, name;
        std::vector<std::pair<TLine, QString>> lines; // the phone, its remark
        QString serial;
    };
    // The second sale takes the last two phones; the first one gets the other twenty in the loop
    // below, so no phone is sold twice.
    TSale sales[] = {{customer(u"摘要甲"_s), u"摘要甲"_s, {}, {}},
                     {customer(u"摘要乙"_s), u"摘要乙"_s, {{bought[20], longA}, {bought[21], longB}}, {}}};
    for (int i = 0; i < 20; ++i)
        sales[0].lines.push_back({bought[size_t(i)], shortRemark});
    for (TSale& s : sales) {
        TDmInOut dm(Global.get());
        dm.Open(u"批发出库单"_s, QString());
        TClientDataSet* head = dm.CdsInOut();
        head->Append();
        head->FieldByName(u"PartnerId"_s)->setAsString(s.customer);
        head->FieldByName(u"PartnerName"_s)->setAsString(s.name);
        head->FieldByName(u"DepotId"_s)->setAsString(MainDepotId);
        head->FieldByName(u"DepotName"_s)->setAsString(u"总仓"_s);
        // Each phone has a unique code, so each is a line of its own with a quantity of 1.
        for (const auto& [phone, remark] : s.lines) {
            TClientDataSet* dtl = dm.CdsInOutDtl();
            dtl->Append();
            dtl->FieldByName(u"ProductCode"_s)->setAsString(phone.product);
            dtl->FieldByName(u"UniqueCode"_s)->setAsString(phone.code);
            dtl->FieldByName(u"Quantity"_s)->setAsInteger(1);
            dtl->FieldByName(u"Price"_s)->setAsString(u"1000"_s);
            dtl->FieldByName(u"Remark"_s)->setAsString(remark);
            dtl->Post();
        }
        // The number comes from saving. It is kept in the sale, as the expected remarks below are
        // looked up by it.
        s.serial = dm.SetInOut(false);
        dm.ApproveInOut();
    }
    QStringList joined(20, shortRemark);
    // The amounts follow from the price of 1000 a phone: twenty phones make 20000 and two make
    // 2000.
    const QMap<QString, std::pair<QString, Currency>> expected = {
        {sales[0].serial, {joined.join(u"; "_s), Currency::fromInt(20000)}},
        {sales[1].serial, {longA + u"; "_s + longB, Currency::fromInt(2000)}}};
    // Twenty remarks of 14 characters are 280, and nineteen separators of two characters add 38,
    // which makes 318. The map is sorted by number, so the first entry is the sale that was saved
    // first.
    ASSERT_EQ(expected.first().first.size(), 318);

    // Each bill's row: its remark and amount, read on the row of that bill and that customer.
    const auto check = [&](TClientDataSet* Rows, const QString& SerialField, const QString& AmountField) {
        int seen = 0, others = 0;
        for (Rows->First(); !Rows->Eof(); Rows->Next()) {
            const QString serial = Rows->FieldByName(SerialField)->AsString();
            if (!expected.contains(serial)) {
                // Rows without a number, such as the opening rows, are not counted as other
                // customers' bills.
                others += serial.isEmpty() ? 0 : 1;
                continue;
            }
            SCOPED_TRACE(serial.toStdString());
            ++seen;
            const TSale& s = serial == sales[0].serial ? sales[0] : sales[1];
            EXPECT_EQ(Rows->FieldByName(u"PartnerName"_s)->AsString(), s.name);
            EXPECT_EQ(Rows->FieldByName(u"Remark"_s)->AsString(), expected[serial].first);
            EXPECT_EQ(Rows->FieldByName(AmountField)->AsCurrency(), expected[serial].second);
        }
        // Each of the two bills must have exactly one row; a remark split over several rows would
        // raise the count.
        EXPECT_EQ(seen, 2);
        EXPECT_GT(others, 0) << "the other customers' bills are there too";
    };
    const QDate today = Global->RapidServerTime().date();
    TDmBalanceHistory history(Global.get());
    history.setBalanceType(u"应收账款"_s);
    history.Open(Range(today.addDays(-30), today));
    TFrameBalanceHistorySumSerialNo bills(nullptr, u"应收账款"_s);
    // The page is built inside this call, so an exception from joining the long remarks would come
    // out here.
    EXPECT_NO_THROW(bills.SetDmBalanceHistory(&history));
    check(bills.CdsResult(), u"SerialNo"_s, u"IncTotal"_s);

    TFrameBalanceCenter centre(nullptr);
    centre.Open(u"应收账款"_s);
    centre.ShowTab(u"TabSheetSumSerialNo"_s);
    auto* open = qobject_cast<TFrameReportPage*>(centre.Page(u"TabSheetSumSerialNo"_s));
    ASSERT_NE(open, nullptr);
    // Nothing has been paid on the two new bills, so what remains open is the whole amount, and
    // the same expected values serve for this page.
    check(open->CdsResult(), u"IncSerialNo"_s, u"IncRemainTotal"_s);
}
