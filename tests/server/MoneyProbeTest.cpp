// Probes of the money the server books from its settings and of returns, through raw SOAP calls.

#include "tests/server/DemoServerFixture.h"

#include "server/DemoHistory.h"
#include "server/DemoMembers.h"
#include "server/ServerDb.h"
#include "tests/server/BillClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;
namespace dm = kvo::server::demo_members;
using test::BillClient;
using test::BillLine;
using test::faultText;
using test::MainDepotId;
using test::WalkDepotId;

namespace money_probe {

// Stands for the text faultText gives back when a call raises no fault, so a success and a refusal
// are compared through one string. It has to match that text letter for letter, or the checks
// against it turn round.
const QString Through = u"<no fault>"_s;

// Dereferences the optional without a check, so the text must parse as an amount. The callers pass
// literals or prices the tests build themselves.
Currency amount(const QString& text) {
    return *Currency::fromString(text);
}

// Turns the generated history down to zero days. The tests compare exact sums, such as a
// receivable of 87.00, and generated bills for the same goods or partners would shift them.
server::ServerOptions options() {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 0;
    return o;
}

// Writes the permission row straight into the database instead of through a SOAP call. INSERT OR
// REPLACE overwrites a row that clashes on a unique key instead of failing. CanApprove is the one
// flag the caller chooses; the other six are set to 1.
void Grant(server::ServerDb& db, const QString& user, const QString& module, bool approve) {
    db.exec(u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
            "CanModify, CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) "
            "VALUES (?, ?, ?, 1, 1, 1, 1, 1, ?, 1)"_s,
            {dc::CompanyCode, user, module, approve});
}

// One server with an administrator's session, a supplier, two customers and four products, two
// tracked by unique code and two counted by quantity. The reading helpers turn server figures into
// short strings, so that one comparison covers quantity, cost and assessed value together.
struct Company {
    Company() : server(options()), admin(*server, dc::Admin, test::AdminPassword) {
        vendor = admin.AddPartner(u"上游供货商"_s, u"探查供货商"_s);
        first = admin.AddPartner(u"下游批发商"_s, u"探查批发商甲"_s);
        second = admin.AddPartner(u"下游批发商"_s, u"探查批发商乙"_s);
        // Both phone queries share this filter, and the second excludes the id found by the first,
        // since the same filter could give the same product again. There, arg binds before the
        // plus sign and formats just the last literal.
        const QString phones = u"(HasUniqueCode = '有唯一码') and (HasAuxCode = '无附加码')"_s;
        phone = admin.Product(phones);
        otherPhone = admin.Product(phones + u" and (ProductId <> '%1')"_s.arg(phone));
        part = admin.AccessoryId();
        otherPart = admin.Product(u"(HasUniqueCode = '无唯一码') and (ProductId <> '%1')"_s.arg(part));
    }

    // Sets the amount added to the purchase price to give the assessed price: parts bought at 24
    // with a markup of 3 are assessed at 27. It counts for later purchases; stock already on hand
    // keeps its assessed price, which the purchase return test checks.
    void setMarkup(const QString& productId, const QString& markup) {
        auto list =
            test::openPacket(admin.c.erp.GetProductInPrice(admin.id, u"(ProductId = '%1')"_s.arg(productId)));
        // A product without a markup row needs a new one that carries its id. One that has a row
        // is edited, because an append would send a second row for the same product.
        if (list->RecordCount() == 0) {
            list->Append();
            BillClient::Set(*list, u"ProductId"_s, productId);
        } else {
            list->Edit();
        }
        BillClient::Set(*list, u"DiffPrice"_s, markup);
        // Post closes the row being edited and puts it among the changes that Delta packs, so it
        // has to come before Delta is read.
        list->Post();
        admin.c.erp.SetProductInPrice(admin.id, PackVariant(list->Delta()));
    }

    // Saves a till bill as not yet approved and returns its serial number; the caller approves it.
    // It takes the client as a parameter so that the administrator or the shop assistant can enter
    // the bill. Quantities and payment are positive for sales and returns alike, and the bill type
    // gives the direction.
    static QString till(BillClient& b, const QString& billType, const QString& nodeId, const QString& depotId,
                        const QString& memberId, const std::vector<BillLine>& lines,
                        const QDate& day = QDate::currentDate()) {
        std::vector<test::Fields> rows;
        Currency total;
        for (const BillLine& l : lines) {
            rows.push_back({{u"ProductId"_s, l.productId},
                            {u"DepotId"_s, depotId},
                            {u"UniqueCode"_s, l.uniqueCode},
                            {u"Quantity"_s, QString::number(l.quantity)},
                            {u"Price"_s, l.price}});
            // One phone at 2300 and four parts at 30 add up to 2300 + 120 = 2420, which is then
            // paid in a single cash line. Adding in Currency keeps the payment equal to the sum of
            // the lines.
            total += amount(l.price) * Currency::fromInt(l.quantity);
        }
        // The handler follows the node: the shop assistant at WalkNodeId, the administrator
        // elsewhere. MemberId is left out of the head when it is empty, which is how a bill for an
        // unnamed customer is entered.
        test::Fields head{{u"BillType"_s, billType},
                          {u"NodeId"_s, nodeId},
                          {u"Handler"_s, nodeId == dc::WalkNodeId ? dc::ShopAssistant : dc::Admin},
                          {u"State"_s, u"未审核"_s},
                          {u"Debt"_s, u"0"_s},
                          {u"BillDate"_s, day.toString(Qt::ISODate)}};
        if (!memberId.isEmpty()) head[u"MemberId"_s] = memberId;
        return test::SaveBill(
            b.c.erp.GetRetail(b.id, QString()), u"AdsRetailDtl"_s, head, rows,
            [&](const QVariant& d) { return b.c.erp.SetRetail(b.id, d); },
            {{u"AdsRetailPay"_s, {{{u"PayType"_s, u"现金"_s}, {u"PayTotal"_s, total.toString(2)}}}}});
    }

    // Lists the stock records a bill brought in as "quantity cost/assessed", with the unique code
    // in place of the quantity for coded goods. Four parts coming back from two cost layers read
    // "2 10.00/10.00" and "2 16.00/16.00".
    QStringList records(const QString& serial) {
        auto cds = admin.InStock(u"(InSerialNo = '%1')"_s.arg(serial));
        QStringList out;
        for (cds->First(); !cds->Eof(); cds->Next()) {
            const QString code = cds->FieldByName(u"UniqueCode"_s)->AsString();
            out << (code.isEmpty() ? cds->FieldByName(u"InQuantity"_s)->AsString() : code) + u' ' +
                       cds->FieldByName(u"FirstInPrice"_s)->AsBCD().toCurrency().toString(2) + u'/' +
                       cds->FieldByName(u"InPrice"_s)->AsBCD().toCurrency().toString(2);
        }
        // Sorted as text, so an expectation does not depend on the order of the server's rows.
        // Digits sort before letters, hence "4 24.00/25.00" stands before "AJ0000000001
        // 2000.00/2100.00".
        out.sort();
        return out;
    }

    // Adds up what is left of a product in one depot, over the records that still hold goods. Two
    // units at 10 and four at 16 give "6 84.00/84.00"; with no such record the sums stay at zero.
    QString stockValue(const QString& productId, const QString& depotId) {
        auto cds = admin.InStock(
            u"(ProductId = '%1') and (DepotId = '%2') and (InRemainQuantity > 0)"_s.arg(productId, depotId));
        Currency cost, assessed;
        qint64 n = 0;
        for (cds->First(); !cds->Eof(); cds->Next()) {
            n += cds->FieldByName(u"InRemainQuantity"_s)->AsInteger();
            cost += cds->FieldByName(u"FirstInRemainTotal"_s)->AsBCD().toCurrency();
            assessed += cds->FieldByName(u"InRemainTotal"_s)->AsBCD().toCurrency();
        }
        return QString::number(n) + u' ' + cost.toString(2) + u'/' + assessed.toString(2);
    }

    // Gives "quantity sales cost/assessed profit/assessed profit" summed over the matching rows,
    // with returns counted as negative. The seeded test searches this string for " 0.00/0.00 " and
    // cuts out its third field at the spaces, so the order and the separators must stay.
    QString report(const QString& filter) {
        auto cds = test::openPacket(admin.c.erp.GetSalesStock(admin.id, filter, QString()));
        qint64 quantity = 0;
        Currency sales, cost, assessed, profit, assessedProfit;
        for (cds->First(); !cds->Eof(); cds->Next()) {
            quantity += cds->FieldByName(u"Quantity"_s)->AsInteger();
            sales += cds->FieldByName(u"OutTotal"_s)->AsBCD().toCurrency();
            cost += cds->FieldByName(u"FirstInTotal"_s)->AsBCD().toCurrency();
            assessed += cds->FieldByName(u"InTotal"_s)->AsBCD().toCurrency();
            profit += cds->FieldByName(u"FirstInProfitTotal"_s)->AsBCD().toCurrency();
            assessedProfit += cds->FieldByName(u"InProfitTotal"_s)->AsBCD().toCurrency();
        }
        return QString::number(quantity) + u' ' + sales.toString(2) + u' ' + cost.toString(2) + u'/' +
               assessed.toString(2) + u' ' + profit.toString(2) + u'/' + assessedProfit.toString(2);
    }

    // The counterpart of report for goods leaving stock: "quantity total cost/assessed", without
    // profit. It serves wholesale deliveries and purchase returns alike.
    QString outStock(const QString& filter) {
        auto cds = admin.OutStock(filter);
        qint64 quantity = 0;
        Currency out, cost, assessed;
        for (cds->First(); !cds->Eof(); cds->Next()) {
            quantity += cds->FieldByName(u"OutQuantity"_s)->AsInteger();
            out += cds->FieldByName(u"OutTotal"_s)->AsBCD().toCurrency();
            cost += cds->FieldByName(u"FirstInTotal"_s)->AsBCD().toCurrency();
            assessed += cds->FieldByName(u"InTotal"_s)->AsBCD().toCurrency();
        }
        return QString::number(quantity) + u' ' + out.toString(2) + u' ' + cost.toString(2) + u'/' +
               assessed.toString(2);
    }

    // The partner's open balance of one type, 应收账款 for what a customer owes and 应付账款 for what is
    // owed to the supplier. An empty result means nothing is open and reads as zero.
    Currency open(const QString& balanceType, const QString& partnerId) {
        auto cds = test::openPacket(admin.c.erp.GetIncBalance(
            admin.id, balanceType, u"(PartnerId = '%1')"_s.arg(partnerId), u"PartnerId,Sum(IncRemainTotal)"_s));
        return cds->IsEmpty() ? Currency() : cds->FieldByName(u"IncRemainTotal"_s)->AsBCD().toCurrency();
    }

    // The member's sales total first and bonus second. Tests compare it with a reading taken
    // earlier, so the member's starting figures do not matter. The row is read without a check for
    // an empty result, so the member must exist.
    std::pair<Currency, Currency> member(const QString& memberId) {
        auto cds = test::openPacket(
            admin.c.erp.GetMemberOverView(admin.id, u"(MemberId = '%1')"_s.arg(memberId), QString()));
        return {cds->FieldByName(u"SalesTotal"_s)->AsBCD().toCurrency(),
                cds->FieldByName(u"Bonuse"_s)->AsBCD().toCurrency()};
    }

    QString codeOf(const QString& productId) {
        return test::openPacket(
                   admin.c.erp.GetProduct(admin.id, u"(ProductId = '%1')"_s.arg(productId), QString()))
            ->FieldByName(u"ProductCode"_s)
            ->AsString();
    }

    // The server stands before the client because members are built in this order and destroyed in
    // reverse: the client needs a running server to log in to, and is gone before the server is.
    test::DemoServer server;
    BillClient admin;
    QString vendor, first, second, phone, otherPhone, part, otherPart;
};

} // namespace money_probe

using money_probe::amount;
using money_probe::Through;

// A return is not tied to one delivery: it needs the deliveries that remain approved to cover its
// goods at each cost. Here the first delivery takes five units at 10, the second takes the last
// one at 10 and two at 16.
TEST(MoneyProbe, WholesaleReturnAcrossCostsThenTheDeliveriesUnapproved) {
    money_probe::Company co;
    const QString p = co.otherPart, code = co.codeOf(p);
    co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor, {{p, QString(), 6, u"10"_s}});
    co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor, {{p, QString(), 4, u"16"_s}});
    const QString d1 =
        co.admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, co.first, {{p, QString(), 5, u"20"_s}});
    const QString d2 =
        co.admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, co.first, {{p, QString(), 3, u"25"_s}});
    const QString r =
        co.admin.InOut(u"批发退货入库单"_s, dc::RootNodeId, MainDepotId, co.first, {{p, QString(), 4, u"22"_s}});
    // The newest delivered goods come back first: two at 16 and one at 10 from the second
    // delivery, then one at 10 from the first. That is 52 of cost against 4 x 22 = 88 of refund,
    // so the profit falls by 36.
    EXPECT_EQ(co.records(r), (QStringList{u"2 10.00/10.00"_s, u"2 16.00/16.00"_s}));
    EXPECT_EQ(co.report(u"(SerialNo = '%1')"_s.arg(r)), u"-4 -88.00 -52.00/-52.00 -36.00/-36.00"_s);
    // 5 x 20 + 3 x 25 - 4 x 22 = 87.
    EXPECT_EQ(co.open(u"应收账款"_s, co.first), amount(u"87"_s));
    // Two units at 16 were left from the purchase, and the return adds 2 x 10 + 2 x 16, which
    // makes 32 + 52 = 84.
    EXPECT_EQ(co.stockValue(p, MainDepotId), u"6 84.00/84.00"_s);
    // Without the second delivery there would be five units at 10 and none of the two at 16 the
    // return holds. Without the first there would be one unit at 10 for the two returned. So both
    // are refused, and the message names the product by its code.
    const QString held = u"商品 %1 已经有批发退货，不能反审核"_s.arg(code);
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveInout(co.admin.id, d2); }), held);
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveInout(co.admin.id, d1); }), held);
    // Another delivery of the 16.00 goods stands for the return: the second delivery may go.
    const QString d3 =
        co.admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, co.first, {{p, QString(), 2, u"25"_s}});
    // The cost of 32 shows that stock is drawn by the age of the record: the returned units at 10
    // lie in newer records than the two at 16 left from the purchase.
    EXPECT_EQ(co.outStock(u"(OutSerialNo = '%1')"_s.arg(d3)), u"2 50.00 32.00/32.00"_s);
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveInout(co.admin.id, d2); }), Through);
    // Four units worth 20 + 32 = 52 were on hand, and the second delivery gives back one at 10 and
    // two at 16, another 42.
    EXPECT_EQ(co.stockValue(p, MainDepotId), u"7 94.00/94.00"_s);
    // The first and third deliveries less the return: 100 + 50 - 88 = 62 of sales, and 50 + 32 -
    // 52 = 30 of cost.
    EXPECT_EQ(co.report(u"(PartnerName = '探查批发商甲')"_s), u"3 62.00 30.00/30.00 32.00/32.00"_s);
    EXPECT_EQ(co.open(u"应收账款"_s, co.first), amount(u"62"_s));
    // The first delivery is now the sole cover for the returned units at 10 and the third for
    // those at 16, so neither may go while the return stands.
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveInout(co.admin.id, d1); }), held);
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveInout(co.admin.id, d3); }), held);
    // The return undone, every delivery goes and the stock is what was bought.
    co.admin.c.erp.UnApproveInout(co.admin.id, r);
    co.admin.c.erp.UnApproveInout(co.admin.id, d3);
    co.admin.c.erp.UnApproveInout(co.admin.id, d1);
    EXPECT_EQ(co.stockValue(p, MainDepotId), u"10 124.00/124.00"_s);
    EXPECT_EQ(co.open(u"应收账款"_s, co.first), Currency());
}

// A purchase return settles with the supplier at the purchase price, while stock also leaves at
// the assessed price it was booked with. The markup stays out of the payable: 2 x 2000 + 10 x 24 =
// 4240, and 4240 - 2000 - 96 = 2144 after the return.
TEST(MoneyProbe, APurchaseReturnOfMarkedUpStock) {
    money_probe::Company co;
    co.setMarkup(co.phone, u"50"_s);
    co.setMarkup(co.part, u"3"_s);
    const QString in = co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                                      {{co.phone, u"PR0000000001"_s, 1, u"2000"_s},
                                       {co.phone, u"PR0000000002"_s, 1, u"2000"_s},
                                       {co.part, QString(), 10, u"24"_s}});
    EXPECT_EQ(co.open(u"应付账款"_s, co.vendor), amount(u"4240"_s));
    const QString back = co.admin.InOut(u"采购退货出库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                                        {{co.phone, u"PR0000000001"_s, 1, u"2000"_s}, {co.part, QString(), 4, u"24"_s}});
    EXPECT_EQ(co.open(u"应付账款"_s, co.vendor), amount(u"2144"_s));
    EXPECT_EQ(co.stockValue(co.part, MainDepotId), u"6 144.00/162.00"_s);
    EXPECT_EQ(co.stockValue(co.phone, MainDepotId), u"1 2000.00/2050.00"_s);
    // One phone and four parts leave: 2000 + 4 x 24 = 2096 of cost, and 2050 + 4 x 27 = 2158
    // assessed.
    EXPECT_EQ(co.outStock(u"(OutSerialNo = '%1')"_s.arg(back)), u"5 2096.00 2096.00/2158.00"_s);
    // The purchase cannot be undone while part of its goods has gone back to the supplier; the
    // return has to be undone first.
    EXPECT_FALSE(faultText([&] { co.admin.c.erp.UnApproveInout(co.admin.id, in); }) == Through);
    co.admin.c.erp.UnApproveInout(co.admin.id, back);
    EXPECT_EQ(co.stockValue(co.part, MainDepotId), u"10 240.00/270.00"_s);
    EXPECT_EQ(co.open(u"应付账款"_s, co.vendor), amount(u"4240"_s));
    // Changed since, the markup changes nothing on the way out either.
    co.setMarkup(co.part, u"7"_s);
    // The markup is 7 by now, yet the parts leave at the 27 they were assessed at on the way in,
    // so six remain at 6 x 27 = 162 and not at 6 x 31.
    co.admin.c.erp.ApproveInout(co.admin.id, back);
    EXPECT_EQ(co.stockValue(co.part, MainDepotId), u"6 144.00/162.00"_s);
    EXPECT_EQ(co.outStock(u"(OutSerialNo = '%1')"_s.arg(back)), u"5 2096.00 2096.00/2158.00"_s);
}

namespace money_probe {

// Saves, without approving, a one-line bill that sets a new price on a single stock record, and
// returns its serial number. The record is the Id of an InStock row and is narrowed to int when
// written. The old price and the total are not sent; the adjustment test reads them back from the
// stored bill.
QString SaveAlterCost(BillClient& b, const QString& billType, qint64 record, const QString& productId,
                      const QString& newPrice) {
    auto cds = test::openPacket(b.c.erp.GetAlterCost(b.id, QString()));
    cds->Append();
    for (const auto& [f, v] : {std::pair{u"BillType"_s, billType},
                               {u"NodeId"_s, dc::RootNodeId},
                               {u"Handler"_s, u"admin"_s},
                               {u"State"_s, u"未审核"_s}})
        BillClient::Set(*cds, f, v);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl = BillClient::Lines(*cds, u"AdsAlterCostDtl"_s);
    dtl->Append();
    dtl->FieldByName(u"InStockId"_s)->setAsInteger(int(record));
    BillClient::Set(*dtl, u"ProductId"_s, productId);
    BillClient::Set(*dtl, u"NewPrice"_s, newPrice);
    // The line is posted before the bill that holds it, and both before Delta, so that the packed
    // change carries the two together.
    dtl->Post();
    cds->Post();
    return b.c.erp.SetAlterCost(b.id, PackVariant(cds->Delta()));
}

} // namespace money_probe

// Follows an assessed price through purchase, adjustment, sale and return. The adjustment moves
// the assessed profit and the member's bonus and leaves the cost alone, and the bills have to be
// undone in the reverse order.
TEST(MoneyProbe, AnAssessmentAdjustmentAfterAMarkedUpPurchase) {
    money_probe::Company co;
    co.setMarkup(co.phone, u"50"_s);
    co.setMarkup(co.part, u"3"_s);
    const QString in = co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                                      {{co.phone, u"AJ0000000001"_s, 1, u"2000"_s}, {co.part, QString(), 10, u"24"_s}});
    // An adjustment points at a stock record, not at a product. The phone's record is found by its
    // unique code, that of the parts by product and purchase serial.
    const qint64 phoneRecord =
        co.admin.InStock(u"(UniqueCode = 'AJ0000000001')"_s)->FieldByName(u"Id"_s)->AsInteger();
    const qint64 partRecord = co.admin.InStock(u"(ProductId = '%1') and (InSerialNo = '%2')"_s.arg(co.part, in))
                                  ->FieldByName(u"Id"_s)
                                  ->AsInteger();
    const QString adjust = money_probe::SaveAlterCost(co.admin, u"考核价调整单"_s, phoneRecord, co.phone, u"2100"_s);
    const QString adjustPart = money_probe::SaveAlterCost(co.admin, u"考核价调整单"_s, partRecord, co.part, u"25"_s);
    auto stored = test::openPacket(co.admin.c.erp.GetAlterCost(co.admin.id, adjust));
    // The old price is 2000 plus the markup of 50, so raising it to 2100 on one phone totals 50.
    // The parts go from 27 to 25, which is 10 x -2 = -20.
    EXPECT_EQ(BillClient::Lines(*stored, u"AdsAlterCostDtl"_s)->FieldByName(u"OldPrice"_s)->AsBCD().toCurrency(),
              amount(u"2050"_s));
    EXPECT_EQ(stored->FieldByName(u"Total"_s)->AsBCD().toCurrency(), amount(u"50"_s));
    stored = test::openPacket(co.admin.c.erp.GetAlterCost(co.admin.id, adjustPart));
    EXPECT_EQ(stored->FieldByName(u"Total"_s)->AsBCD().toCurrency(), amount(u"-20"_s));
    co.admin.c.erp.ApproveAlterCost(co.admin.id, adjust);
    co.admin.c.erp.ApproveAlterCost(co.admin.id, adjustPart);
    EXPECT_EQ(co.stockValue(co.phone, MainDepotId), u"1 2000.00/2100.00"_s);
    EXPECT_EQ(co.stockValue(co.part, MainDepotId), u"10 240.00/250.00"_s);
    EXPECT_FALSE(faultText([&] { co.admin.c.erp.UnApproveInout(co.admin.id, in); }) == Through);

    // The first rate rewards the buyer and the second the member who introduced the buyer, both on
    // the assessed profit.
    co.admin.c.erp.SetProfitRebate(co.admin.id, amount(u"0.01"_s), amount(u"0.005"_s));
    const auto before = co.member(dm::ChildMemberId);
    const QString sale = money_probe::Company::till(co.admin, u"零售出库单"_s, dc::RootNodeId, MainDepotId,
                                                    dm::ChildMemberId,
                                                    {{co.phone, u"AJ0000000001"_s, 1, u"2300"_s}, {co.part, QString(), 4, u"30"_s}});
    co.admin.c.erp.ApproveRetail(co.admin.id, sale);
    // 2,420.00 sold: cost 2,096.00, assessed 2,200.00; 220.00 of assessed profit earns 2.20.
    EXPECT_EQ(co.report(u"(SerialNo = '%1')"_s.arg(sale)), u"5 2420.00 2096.00/2200.00 324.00/220.00"_s);
    EXPECT_EQ(co.member(dm::ChildMemberId).second - before.second, amount(u"2.2"_s));
    // No member is named on this return. The phone's code still leads to its buyer, whose bonus
    // loses 1% of 2300 - 2100, that is 2.00 of the 2.20. The parts carry no code, so their 0.20
    // and their 4 x 30 = 120 of sales stay with the member.
    const QString back = money_probe::Company::till(co.admin, u"零售退货入库单"_s, dc::RootNodeId, MainDepotId,
                                                    QString(), {{co.phone, u"AJ0000000001"_s, 1, u"2300"_s}, {co.part, QString(), 4, u"30"_s}});
    co.admin.c.erp.ApproveRetail(co.admin.id, back);
    EXPECT_EQ(co.records(back), (QStringList{u"4 24.00/25.00"_s, u"AJ0000000001 2000.00/2100.00"_s}));
    EXPECT_EQ(co.member(dm::ChildMemberId).second - before.second, amount(u"0.20"_s));
    EXPECT_EQ(co.member(dm::ChildMemberId).first - before.first, amount(u"120"_s));
    // The sale and the returned phone were booked at the adjusted 2100, so the adjustment is held
    // until both bills are undone.
    EXPECT_FALSE(faultText([&] { co.admin.c.erp.UnApproveAlterCost(co.admin.id, adjust); }) == Through);
    // Latest bill first: the return rests on the sale, the sale on the adjusted prices, and the
    // purchase on having no adjustment left.
    co.admin.c.erp.UnApproveRetail(co.admin.id, back);
    co.admin.c.erp.UnApproveRetail(co.admin.id, sale);
    co.admin.c.erp.UnApproveAlterCost(co.admin.id, adjust);
    co.admin.c.erp.UnApproveAlterCost(co.admin.id, adjustPart);
    EXPECT_EQ(co.stockValue(co.phone, MainDepotId), u"1 2000.00/2050.00"_s);
    EXPECT_EQ(co.stockValue(co.part, MainDepotId), u"10 240.00/270.00"_s);
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveInout(co.admin.id, in); }), Through);
    EXPECT_EQ(co.member(dm::ChildMemberId), before);
}

namespace money_probe {

// Reads the id from the first row found, so the name must be that of an existing bank.
QString BankId(BillClient& b, const QString& name) {
    auto cds = test::openPacket(b.c.erp.GetBank(b.id, u"(BankName = '%1')"_s.arg(name)));
    return cds->FieldByName(u"BankId"_s)->AsString();
}

// Saves a receipt and approves it at once. The line names the delivery by its serial number and
// the product on it, so the money settles that receivable: 300 against a delivery of 800 leaves
// 500 open.
QString Receipt(BillClient& b, const QString& partnerId, const QString& bankId, const QString& incSerialNo,
                const QString& productId, const QString& decTotal) {
    auto cds = test::openPacket(b.c.erp.GetPayment(b.id, QString()));
    cds->Append();
    BillClient::Set(*cds, u"BillType"_s, u"收款单"_s);
    BillClient::Set(*cds, u"NodeId"_s, dc::RootNodeId);
    BillClient::Set(*cds, u"PartnerId"_s, partnerId);
    BillClient::Set(*cds, u"BankId"_s, bankId);
    BillClient::Set(*cds, u"Handler"_s, u"admin"_s);
    BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl = BillClient::Lines(*cds, u"AdsPaymentDtl"_s);
    dtl->Append();
    BillClient::Set(*dtl, u"IncSerialNo"_s, incSerialNo);
    BillClient::Set(*dtl, u"ProductId"_s, productId);
    BillClient::Set(*dtl, u"DecTotal"_s, decTotal);
    dtl->Post();
    cds->Post();
    const QString serial = b.c.erp.SetPayment(b.id, PackVariant(cds->Delta()));
    b.c.erp.ApprovePayment(b.id, serial);
    return serial;
}

// Saves and approves money a customer pays ahead of any bill. The partner stands on the line here,
// not on the head as in a receipt. The open receivable falls by the full amount, from 1000 to 750
// in the credit limit test.
QString Advance(BillClient& b, const QString& partnerId, const QString& bankId, const QString& total) {
    auto cds = test::openPacket(b.c.erp.GetBalanceAdjust(b.id, QString()));
    cds->Append();
    BillClient::Set(*cds, u"BillType"_s, u"预收单"_s);
    BillClient::Set(*cds, u"NodeId"_s, dc::RootNodeId);
    BillClient::Set(*cds, u"BankId"_s, bankId);
    BillClient::Set(*cds, u"Handler"_s, u"admin"_s);
    BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl = BillClient::Lines(*cds, u"AdsBalanceAdjustDtl"_s);
    dtl->Append();
    BillClient::Set(*dtl, u"PartnerId"_s, partnerId);
    BillClient::Set(*dtl, u"Total"_s, total);
    dtl->Post();
    cds->Post();
    const QString serial = b.c.erp.SetBalanceAdjust(b.id, PackVariant(cds->Delta()));
    b.c.erp.ApproveBalanceAdjust(b.id, serial);
    return serial;
}

// Appends a limit without looking for an existing one, so it suits a customer who has none yet,
// such as the one Company has just added.
void SetLimit(BillClient& admin, const QString& customer, const QString& limit) {
    // The condition matches no row, which gives an empty packet with the right columns to append
    // to.
    auto cds = test::openPacket(admin.c.erp.GetBalanceLimit(admin.id, u"1 = 0"_s));
    cds->Append();
    BillClient::Set(*cds, u"PartnerId"_s, customer);
    BillClient::Set(*cds, u"MaxBalance"_s, limit);
    cds->Post();
    admin.c.erp.SetBalanceLimit(admin.id, PackVariant(cds->Delta()));
}

} // namespace money_probe

// Approving a delivery compares the open receivable plus the bill with the limit, and a sum equal
// to the limit passes. The receivable runs 800, 500, 1000, 750, 550 and 1000 as deliveries raise
// it and a receipt, an advance and a return lower it.
TEST(MoneyProbe, ACreditLimitWithReceiptsReturnsAndAdvances) {
    money_probe::Company co;
    const QString p = co.part;
    co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor, {{p, QString(), 100, u"10"_s}});
    money_probe::SetLimit(co.admin, co.first, u"1000"_s);
    const QString bank = money_probe::BankId(co.admin, u"工商银行（尾号730）"_s);
    // The last argument of InOut leaves the bill unapproved, so that the approval is a call of its
    // own whose fault can be caught. A refused bill stays saved and adds nothing to the
    // receivable.
    const auto deliver = [&](int quantity, const QString& price) {
        const QString bill = co.admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, co.first,
                                            {{p, QString(), quantity, price}}, false);
        const QString fault = faultText([&] { co.admin.c.erp.ApproveInout(co.admin.id, bill); });
        return std::pair{bill, fault};
    };
    const auto [d1, f1] = deliver(10, u"80"_s);
    EXPECT_EQ(f1, Through);
    // 800 + 5 x 80 = 1200 would pass the limit of 1000.
    EXPECT_NE(deliver(5, u"80"_s).second, Through);
    money_probe::Receipt(co.admin, co.first, bank, d1, p, u"300"_s);
    EXPECT_EQ(co.open(u"应收账款"_s, co.first), amount(u"500"_s));
    EXPECT_EQ(deliver(5, u"100"_s).second, Through); // 1,000.00
    // The receivable stands at exactly 1000.00, so a single cent more is refused.
    EXPECT_NE(deliver(1, u"0.01"_s).second, Through);
    money_probe::Advance(co.admin, co.first, bank, u"250"_s);
    EXPECT_EQ(co.open(u"应收账款"_s, co.first), amount(u"750"_s));
    // 750 + 250.01 goes over by one cent.
    EXPECT_NE(deliver(1, u"250.01"_s).second, Through);
    // The return frees 2 x 100, leaving 550, and the nine units at 50 after it fill the limit to
    // the cent.
    const QString r = co.admin.InOut(u"批发退货入库单"_s, dc::RootNodeId, MainDepotId, co.first,
                                     {{p, QString(), 2, u"100"_s}});
    EXPECT_EQ(co.open(u"应收账款"_s, co.first), amount(u"550"_s));
    EXPECT_EQ(deliver(9, u"50"_s).second, Through); // 1,000.00
    EXPECT_EQ(co.open(u"应收账款"_s, co.first), amount(u"1000"_s));
}

// The lowest prices are checked at approval against the bill as it is stored. A refused bill can
// therefore be edited, saved and approved under the same serial number, for wholesale and at the
// till.
TEST(MoneyProbe, FloorsOnABillEditedAfterARefusal) {
    money_probe::Company co;
    server::ServerDb& db = co.server->db();
    // These rights let the assistant approve the bills themselves. The separate right 最低价, which
    // the seeded test grants, is left out here so that the floors apply.
    for (const QString& module : {u"采购入库单"_s, u"批发出库单"_s, u"零售出库单"_s})
        money_probe::Grant(db, dc::ShopAssistant, module, true);
    BillClient shop(*co.server, dc::ShopAssistant, test::ShopPassword);
    // Sets a product's wholesale floor and then its retail floor, which live in two lists with a
    // call each. The normal prices of 100 and 120 lie well above the floors used. A product
    // without a row gets one, and otherwise the row is edited.
    const auto setPrices = [&](const QString& productId, const QString& minTrade, const QString& minRetail) {
        const QString filter = u"(ProductId = '%1')"_s.arg(productId);
        auto prices = test::openPacket(co.admin.c.erp.GetProductTradePrice(co.admin.id, filter, QString()));
        if (prices->RecordCount() == 0) {
            prices->Append();
            BillClient::Set(*prices, u"ProductId"_s, productId);
            BillClient::Set(*prices, u"B2BVisible"_s, u"发布"_s);
        } else {
            prices->Edit();
        }
        BillClient::Set(*prices, u"TradePrice"_s, u"100"_s);
        BillClient::Set(*prices, u"MinTradePrice"_s, minTrade);
        prices->Post();
        co.admin.c.erp.SetProductTradePrice(co.admin.id, PackVariant(prices->Delta()));
        prices = test::openPacket(co.admin.c.erp.GetProductRetailPrice(co.admin.id, filter, QString()));
        if (prices->RecordCount() == 0) {
            prices->Append();
            BillClient::Set(*prices, u"ProductId"_s, productId);
            BillClient::Set(*prices, u"O2OVisible"_s, u"发布"_s);
        } else {
            prices->Edit();
        }
        BillClient::Set(*prices, u"RetailPrice"_s, u"120"_s);
        BillClient::Set(*prices, u"MinRetailPrice"_s, minRetail);
        prices->Post();
        co.admin.c.erp.SetProductRetailPrice(co.admin.id, PackVariant(prices->Delta()));
    };
    setPrices(co.part, u"54"_s, u"60"_s);
    setPrices(co.otherPart, u"30"_s, u"35"_s);
    shop.InOut(u"采购入库单"_s, dc::WalkNodeId, WalkDepotId, co.vendor,
               {{co.part, QString(), 20, u"20"_s}, {co.otherPart, QString(), 20, u"20"_s}});
    const QString bill =
        shop.InOut(u"批发出库单"_s, dc::WalkNodeId, WalkDepotId, co.first, {{co.part, QString(), 2, u"50"_s}}, false);
    // The line asks 50 where the wholesale floor is 54.
    EXPECT_NE(faultText([&] { shop.c.erp.ApproveInout(shop.id, bill); }), Through);
    auto edited = shop.OpenInOut(bill);
    TClientDataSet* lines = BillClient::Lines(*edited);
    lines->First();
    lines->Edit();
    BillClient::Set(*lines, u"Price"_s, u"54"_s);
    lines->Post();
    lines->Append();
    BillClient::Set(*lines, u"ProductId"_s, co.otherPart);
    lines->FieldByName(u"Quantity"_s)->setAsInteger(1);
    // Rounded to cents this is 29.99, a cent under the floor of 30.00, and the refusal quotes the
    // rounded price. The first line, now exactly at its floor of 54, is not complained of.
    BillClient::Set(*lines, u"Price"_s, u"29.994"_s);
    lines->Post();
    shop.SaveInOut(*edited);
    EXPECT_EQ(faultText([&] { shop.c.erp.ApproveInout(shop.id, bill); }),
              u"商品 %1 的销售价格 29.99 低于最低批发价 30.00，只有具备【最低价审核权限】的账号才能审核该批发出库单"_s.arg(
                  co.codeOf(co.otherPart)));
    // The bill is opened again after the save, and the line is found by product, not by position.
    // The assertion stops the test before a wrong line could be edited.
    edited = shop.OpenInOut(bill);
    lines = BillClient::Lines(*edited);
    ASSERT_TRUE(lines->Locate(u"ProductId"_s, co.otherPart));
    lines->Edit();
    // 29.995 rounds up to 30.00 and so meets the floor, one thousandth above the price that was
    // refused.
    BillClient::Set(*lines, u"Price"_s, u"29.995"_s);
    lines->Post();
    shop.SaveInOut(*edited);
    EXPECT_EQ(faultText([&] { shop.c.erp.ApproveInout(shop.id, bill); }), Through);
    // A till sale edited the same way.
    const QString sale = money_probe::Company::till(shop, u"零售出库单"_s, dc::WalkNodeId, WalkDepotId, QString(),
                                                    {{co.part, QString(), 1, u"59.99"_s}});
    EXPECT_NE(faultText([&] { shop.c.erp.ApproveRetail(shop.id, sale); }), Through);
    auto till = test::openPacket(shop.c.erp.GetRetail(shop.id, sale));
    TClientDataSet* dtl = BillClient::Lines(*till, u"AdsRetailDtl"_s);
    dtl->First();
    dtl->Edit();
    BillClient::Set(*dtl, u"Price"_s, u"60"_s);
    dtl->Post();
    // The payment is raised along with the price, so that the cash still equals the bill's total
    // of 1 x 60.
    TClientDataSet* pay = BillClient::Lines(*till, u"AdsRetailPay"_s);
    pay->First();
    pay->Edit();
    BillClient::Set(*pay, u"PayTotal"_s, u"60"_s);
    pay->Post();
    shop.c.erp.SetRetail(shop.id, PackVariant(till->Delta()));
    EXPECT_EQ(faultText([&] { shop.c.erp.ApproveRetail(shop.id, sale); }), Through);
}

// Two returns and the un-approval of their sale are sent at the same moment. The outcome must be
// one that some order of the calls could give: either the sale is gone and no return went through,
// or the sale stands.
TEST(MoneyProbe, TwoReturnsRaceTheSalesUnapproval) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        money_probe::Company co;
        const QString p = co.part;
        co.admin.c.erp.SetProfitRebate(co.admin.id, amount(u"0.01"_s), amount(u"0.005"_s));
        co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor, {{p, QString(), 6, u"20"_s}});
        co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor, {{p, QString(), 6, u"30"_s}});
        const auto before = co.member(dm::ChildMemberId);
        const auto intro = co.member(dm::KnownMemberId);
        // Ten units at 50 bring 500 and cost 6 x 20 + 4 x 30 = 240. The profit of 260 earns the
        // buyer 2.60 and the member behind the introduction 1.30.
        const QString sale = money_probe::Company::till(co.admin, u"零售出库单"_s, dc::RootNodeId, MainDepotId,
                                                        dm::ChildMemberId, {{p, QString(), 10, u"50"_s}});
        co.admin.c.erp.ApproveRetail(co.admin.id, sale);
        // Both returns are saved before the race and together cover the ten units sold, so neither
        // needs to be refused for quantity while the sale stands.
        QStringList returns;
        for (int k = 0; k < 2; ++k)
            returns << money_probe::Company::till(co.admin, u"零售退货入库单"_s, dc::RootNodeId, MainDepotId,
                                                  dm::ChildMemberId, {{p, QString(), 5, u"50"_s}});
        std::atomic<int> unapproved = 0, approved = 0;
        {
            std::latch start(3);
            std::vector<std::thread> clients;
            for (int t = 0; t < 3; ++t)
                clients.emplace_back([&, t] {
                    // Every thread logs in with a session of its own before it waits at the latch.
                    // The three release together, so login time does not spread the calls out.
                    BillClient c(*co.server, dc::Admin, test::AdminPassword);
                    start.arrive_and_wait();
                    const QString fault = faultText([&] {
                        // The thread that un-approves changes with the round: thread 0 in rounds 0
                        // and 3, thread 1 in round 1, thread 2 in round 2. The others take the two
                        // returns in order, a thread above that one moving down by one place; in
                        // round 1, threads 0 and 2 take returns 0 and 1.
                        if (t == round % 3)
                            c.c.erp.UnApproveRetail(c.id, sale);
                        else
                            c.c.erp.ApproveRetail(c.id, returns[t == 0 ? 0 : t - (t > round % 3 ? 1 : 0)]);
                    });
                    // The counters are atomic because the two returning threads may count at the
                    // same time.
                    if (fault == Through) ++(t == round % 3 ? unapproved : approved);
                });
            // The threads use the locals around them by reference, so they must end before the
            // round reads its counters or leaves this scope.
            for (std::thread& t : clients)
                t.join();
        }
        const auto after = co.member(dm::ChildMemberId);
        const auto introAfter = co.member(dm::KnownMemberId);
        // With the sale undone first there is nothing to return against. The stock is then the two
        // purchases again, 6 x 20 + 6 x 30 = 300, and the buyer's figures are untouched.
        if (unapproved.load() == 1) {
            EXPECT_EQ(approved.load(), 0);
            EXPECT_EQ(co.stockValue(p, MainDepotId), u"12 300.00/300.00"_s);
            EXPECT_EQ(after, before);
        } else {
            // sold 10: 6 at 20, 4 at 30; returned newest first
            const int n = approved.load();
            EXPECT_EQ(co.stockValue(p, MainDepotId),
                      n == 2 ? u"12 300.00/300.00"_s : u"7 170.00/170.00"_s);
            EXPECT_EQ(after.first - before.first, n == 2 ? Currency() : amount(u"250"_s));
            EXPECT_EQ(after.second - before.second, n == 2 ? Currency() : amount(u"1.30"_s));
            EXPECT_EQ(introAfter.second - intro.second, n == 2 ? Currency() : amount(u"0.65"_s));
        }
    }
}

// A unique code carries its sale with it: cost, assessed price and the member rewarded come from
// that sale, whatever shop, member or date the return names.
TEST(MoneyProbe, ACodeSoldAtOneShopComesBackAtAnother) {
    money_probe::Company co;
    server::demo_history::SeedBillRights(co.server->db(), dc::CompanyCode, dc::ShopAssistant);
    co.admin.c.erp.SetPermission(co.admin.id, dc::ShopAssistant,
                                 test::fullRights({u"零售出库单"_s, u"零售退货入库单"_s}));
    BillClient walk(*co.server, dc::ShopAssistant, test::ShopPassword);
    co.admin.c.erp.SetProfitRebate(co.admin.id, amount(u"0.01"_s), amount(u"0.005"_s));
    co.setMarkup(co.phone, u"100"_s);
    co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor, {{co.phone, u"XS0000000001"_s, 1, u"2000"_s}});
    const auto a = co.member(dm::ChildMemberId), b = co.member(dm::KnownMemberId);
    // The sale is dated two days ahead, so the return entered today bears an earlier date than the
    // sale it undoes and must still find it.
    const QString sale = money_probe::Company::till(co.admin, u"零售出库单"_s, dc::RootNodeId, MainDepotId,
                                                    dm::ChildMemberId, {{co.phone, u"XS0000000001"_s, 1, u"2600"_s}},
                                                    QDate::currentDate().addDays(2));
    co.admin.c.erp.ApproveRetail(co.admin.id, sale);
    // 2600 less the assessed 2100 is 500, of which the buyer earns 1%.
    EXPECT_EQ(co.member(dm::ChildMemberId).second - a.second, amount(u"5"_s));
    // Entered in the other shop and under a member who did not buy the phone. The later checks
    // show the reward taken back from the buyer and from the introducer, with no sale counted
    // against the member named.
    const QString back = money_probe::Company::till(walk, u"零售退货入库单"_s, dc::WalkNodeId, WalkDepotId,
                                                    dm::KnownMemberId, {{co.phone, u"XS0000000001"_s, 1, u"2600"_s}});
    EXPECT_EQ(faultText([&] { walk.c.erp.ApproveRetail(walk.id, back); }), Through);
    EXPECT_EQ(co.records(back), QStringList{u"XS0000000001 2000.00/2100.00"_s});
    EXPECT_EQ(co.member(dm::ChildMemberId), a);
    EXPECT_EQ(co.member(dm::KnownMemberId), b);
    EXPECT_EQ(co.report(u"(SerialNo = '%1')"_s.arg(back)), u"-1 -2600.00 -2000.00/-2100.00 -600.00/-500.00"_s);
    // The code is in stock again through the return, so the sale is held until the return is
    // undone.
    EXPECT_EQ(faultText([&] { co.admin.c.erp.UnApproveRetail(co.admin.id, sale); }),
              u"唯一码 {XS0000000001} 已经重新入库，不能反审核"_s);
    // Undoing the return brings the sale's effects back: 5.00 and 2600 for the buyer, and 500 x
    // 0.005 = 2.50 for the introducer, whose own sales total does not move.
    walk.c.erp.UnApproveRetail(walk.id, back);
    EXPECT_EQ(co.member(dm::ChildMemberId).second - a.second, amount(u"5"_s));
    EXPECT_EQ(co.member(dm::ChildMemberId).first - a.first, amount(u"2600"_s));
    EXPECT_EQ(co.member(dm::KnownMemberId).second - b.second, amount(u"2.5"_s));
    EXPECT_EQ(co.member(dm::KnownMemberId).first, b.first);
}

namespace money_probe {

// A small generator with its whole state in one number, so a seed gives the same sequence wherever
// the test runs; the standard distributions may differ between libraries.
struct Lcg {
    quint64 s;
    int next(int n) {
        // The unsigned product wraps modulo 2 to the 64th, which this kind of generator relies on.
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        // Uses the upper 31 bits, since the low bits of such a generator repeat in short cycles.
        // The result lies from 0 to n - 1, so n must be above zero.
        return int((s >> 33) % quint64(n));
    }
};

} // namespace money_probe

class MoneyProbeSeeds : public ::testing::TestWithParam<int> {};
// The end of the range is left out, so the seeds run from 1 to 8.
INSTANTIATE_TEST_SUITE_P(Seeds, MoneyProbeSeeds, ::testing::Range(1, 9));
// Plays 160 random steps of purchases, sales, returns, deliveries, adjustments and re-approvals in
// two shops, then brings back whatever is still out. Maps on the test's side record what was sold
// or delivered, so the returns it draws are ones the server has to accept, and a refused return is
// a failure.
TEST_P(MoneyProbeSeeds, AVariedHistoryNetsToNothingOnceEverythingIsBack) {
    money_probe::Company co;
    std::map<std::string, int> done;
    server::demo_history::SeedBillRights(co.server->db(), dc::CompanyCode, dc::ShopAssistant);
    co.admin.c.erp.SetPermission(co.admin.id, dc::ShopAssistant,
                                 test::fullRights({u"零售出库单"_s, u"零售退货入库单"_s, u"采购入库单"_s}));
    // Prices are drawn at random and may fall under a product's floor. By the refusal text in the
    // floors test, just an account with this right can approve such a bill.
    money_probe::Grant(co.server->db(), dc::ShopAssistant, u"最低价"_s, true);
    BillClient walk(*co.server, dc::ShopAssistant, test::ShopPassword);
    co.admin.c.erp.SetProfitRebate(co.admin.id, amount(u"0.03"_s), amount(u"0.01"_s));
    const QString memberB = u"{C1000000-0000-4000-8000-000000000007}"_s;
    const QString memberC = u"{C1000000-0000-4000-8000-000000000011}"_s;
    // The empty entry stands for a sale to an unnamed customer.
    const QStringList members{dm::ChildMemberId, memberB, memberC, QString()};
    // Adds KnownMemberId, who is not drawn as a buyer here but earns the introducer's share on
    // ChildMemberId's purchases.
    const QStringList watched{dm::ChildMemberId, memberB, memberC, dm::KnownMemberId};
    const QStringList phones{co.phone, co.otherPhone}, parts{co.part, co.otherPart};
    const QStringList customers{co.first, co.second};
    struct Shop {
        BillClient* who;
        QString node, depot;
    };
    const Shop shops[] = {{&co.admin, dc::RootNodeId, MainDepotId}, {&walk, dc::WalkNodeId, WalkDepotId}};
    const auto memberFigures = [&] {
        QStringList out;
        for (const QString& m : watched) {
            const auto f = co.member(m);
            out << f.first.toString(2) + u'/' + f.second.toString(2);
        }
        return out.join(u' ');
    };
    const QString startMembers = memberFigures();
    // Compares stock by quantity alone, cutting the string at the first space, together with the
    // customers' receivables and the supplier's payable. A sale approved again may draw other cost
    // layers, and that must not count as a difference.
    const auto snapshot = [&] {
        QStringList out;
        for (const Shop& s : shops)
            for (const QString& p : phones + parts)
                out << co.stockValue(p, s.depot).section(u' ', 0, 0);
        for (const QString& c : customers)
            out << co.open(u"应收账款"_s, c).toString(2);
        out << co.open(u"应付账款"_s, co.vendor).toString(2);
        return out.join(u" | ");
    };

    // The seed fixes the whole run, so a failure can be replayed from the parameter and the step
    // number printed with it.
    money_probe::Lcg rng{quint64(GetParam()) * 7919};
    int codeNo = 0;
    QStringList approved; // "kind serial"
    // From here on the maps mirror what is out with customers. They change once a bill is
    // approved, and the closing loops walk them to bring the rest back.
    std::map<QString, QString> codeSoldTo;           // code -> member ('' walk-in) sold at a till
    std::map<QString, QString> codeProduct;          // code -> product
    std::map<QString, QString> codeDelivered;        // code -> customer
    std::map<QString, int> partsOut;                 // shop|product|member -> net at the till
    std::map<QString, int> partsDelivered;           // customer|product -> net delivered
    // Joins up to three ids with a bar and is split at the bar again in the closing loops. Without
    // a third part the key still ends in a bar, so the first two fields keep their places.
    const auto key = [](const QString& a, const QString& b, const QString& c = QString()) {
        return a + u'|' + b + u'|' + c;
    };
    const auto codesIn = [&](const QString& depot) {
        std::vector<std::pair<QString, QString>> out;
        // Just codes with the prefix this test gives out are listed. QString::arg leaves the
        // doubled percent sign as it stands, and in a LIKE pattern two wildcards match what one
        // does.
        auto cds = co.admin.InStock(
            u"(InRemainQuantity > 0) and (DepotId = '%1') and (UniqueCode Like 'FZ%%')"_s.arg(depot));
        for (cds->First(); !cds->Eof(); cds->Next())
            out.emplace_back(cds->FieldByName(u"ProductId"_s)->AsString(),
                             cds->FieldByName(u"UniqueCode"_s)->AsString());
        return out;
    };
    // Counts a product's units over its records in a depot, because each purchase or return may
    // have left a layer of its own.
    const auto partsIn = [&](const QString& depot, const QString& product) {
        auto cds = co.admin.InStock(u"(InRemainQuantity > 0) and (DepotId = '%1') and (ProductId = '%2')"_s.arg(
            depot, product));
        int n = 0;
        for (cds->First(); !cds->Eof(); cds->Next())
            n += cds->FieldByName(u"InRemainQuantity"_s)->AsInteger();
        return n;
    };
    // A whole price from the first number up to one less than the sum of both: price(15, 40) gives
    // 15 to 54.
    const auto price = [&](int from, int span) { return QString::number(from + rng.next(span)); };
    // Runs after each finished step. Wherever as many units came back as went out, cost and
    // assessed value must cancel to the cent. The sales need not cancel, as returns are priced
    // differently: two sold at 30 and taken back at 60 give "0 -60.00 0.00/0.00 -60.00/-60.00".
    const auto checkNets = [&](const char* when) {
        for (const Shop& s : shops)
            for (const QString& p : parts) {
                const QString r = co.report(u"(NodeId = '%1') and (ProductCode = '%2') and (BillType Like '零售%%')"_s
                                                .arg(s.node, co.codeOf(p)));
                // The string begins with "0 " when the net quantity is nothing. The pair searched
                // for has a space on both sides, which fits cost and assessed but not the profit
                // pair at the end.
                if (r.startsWith(u"0 "_s)) {
                    EXPECT_TRUE(r.contains(u" 0.00/0.00 "_s)) << when << " till " << r.toStdString();
                }
            }
        for (const QString& c : customers)
            for (const QString& p : parts) {
                auto name = test::openPacket(co.admin.c.erp.GetAddressBook(co.admin.id, u"下游批发商"_s,
                                                                           u"(AddressBookId = '%1')"_s.arg(c), QString()))
                                ->FieldByName(u"AddressBookName"_s)
                                ->AsString();
                const QString r = co.report(u"(PartnerName = '%1') and (ProductCode = '%2')"_s.arg(name, co.codeOf(p)));
                if (r.startsWith(u"0 "_s)) {
                    EXPECT_TRUE(r.contains(u" 0.00/0.00 "_s)) << when << " wholesale " << r.toStdString();
                }
            }
        // Returns at the till cost more than the sales did, so this holds only if a return takes
        // off no more than the sale had added.
        for (const QString& m : watched)
            EXPECT_GE(co.member(m).first, Currency()) << when;
    };

    for (int step = 0; step < 160; ++step) {
        // Out of 100 draws about 18 are purchases, 27 till sales, 17 till returns, 10 deliveries,
        // 8 wholesale returns, 6 adjustments and 14 re-approvals.
        const int op = rng.next(100);
        const Shop& shop = shops[size_t(rng.next(2))];
        std::string what;
        if (op < 18) { // a purchase, perhaps after a markup change
            what = "purchase";
            if (rng.next(3) == 0) co.setMarkup((phones + parts)[rng.next(4)], price(1, 30));
            std::vector<BillLine> lines;
            lines.push_back({parts[rng.next(2)], QString(), 2 + rng.next(6), price(10, 30)});
            const QString ph = phones[rng.next(2)];
            for (int k = 0, n = rng.next(3); k < n; ++k) {
                // The running number, padded as in FZ0001, keeps the codes of one run distinct,
                // and codesIn finds them by the prefix.
                const QString code = u"FZ%1"_s.arg(++codeNo, 4, 10, QLatin1Char('0'));
                codeProduct[code] = ph;
                lines.push_back({ph, code, 1, price(1000, 500)});
            }
            const QString s = shop.who->InOut(u"采购入库单"_s, shop.node, shop.depot, co.vendor, lines);
            approved << u"purchase "_s + s;
        } else if (op < 45) { // a till sale
            what = "sale";
            const QString m = members[rng.next(4)];
            std::vector<BillLine> lines;
            const auto codes = codesIn(shop.depot);
            QStringList sold;
            if (!codes.empty() && rng.next(2) == 0) {
                const auto& [p, code] = codes[size_t(rng.next(int(codes.size())))];
                lines.push_back({p, code, 1, price(1200, 800)});
                sold << code;
            }
            const QString p = parts[rng.next(2)];
            const int have = partsIn(shop.depot, p);
            // Between one unit and the smaller of four and the stock on hand, so the approval
            // below cannot fail for lack of goods.
            const int q = have > 0 ? 1 + rng.next(std::min(have, 4)) : 0;
            if (q > 0) lines.push_back({p, QString(), q, price(15, 40)});
            // With neither a phone nor parts to sell there is no bill. Leaving the step here also
            // skips its count and the checks.
            if (lines.empty()) continue;
            const QString s = money_probe::Company::till(*shop.who, u"零售出库单"_s, shop.node, shop.depot, m, lines);
            const QString f = faultText([&] { shop.who->c.erp.ApproveRetail(shop.who->id, s); });
            ASSERT_EQ(f, Through) << step;
            approved << u"sale "_s + s;
            for (const QString& c : sold)
                codeSoldTo[c] = m;
            if (q > 0) partsOut[key(shop.node, p, m)] += q;
        } else if (op < 62) { // a till return
            what = "till return";
            std::vector<BillLine> lines;
            QString m = members[rng.next(4)];
            QString code;
            if (!codeSoldTo.empty() && rng.next(2) == 0) {
                auto it = codeSoldTo.begin();
                std::advance(it, rng.next(int(codeSoldTo.size())));
                code = it->first;
                // The member drawn above need not be the one who bought this code, nor the shop
                // the one that sold it. The price of 2000 to 2999 lies above the 1200 to 1999 of
                // the sales, so what is taken back cannot be read from the return.
                lines.push_back({codeProduct[code], code, 1, price(2000, 1000)});
            }
            const QString p = parts[rng.next(2)];
            // Parts have no code, so a return is limited to what this member still has from this
            // shop. Looking up an unknown key adds an entry of zero, which the closing loop passes
            // over.
            const int have = partsOut[key(shop.node, p, m)];
            const int q = have > 0 ? 1 + rng.next(have) : 0;
            if (q > 0) lines.push_back({p, QString(), q, price(55, 50)});
            if (lines.empty()) continue;
            const QString s = money_probe::Company::till(*shop.who, u"零售退货入库单"_s, shop.node, shop.depot, m, lines);
            const QString f = faultText([&] { shop.who->c.erp.ApproveRetail(shop.who->id, s); });
            ASSERT_EQ(f, Through) << step;
            approved << u"return "_s + s;
            if (!code.isEmpty()) codeSoldTo.erase(code);
            if (q > 0) partsOut[key(shop.node, p, m)] -= q;
        } else if (op < 72) { // a wholesale delivery from the head office
            what = "delivery";
            const QString c = customers[rng.next(2)];
            std::vector<BillLine> lines;
            const auto codes = codesIn(MainDepotId);
            QString code;
            if (!codes.empty() && rng.next(2) == 0) {
                code = codes[size_t(rng.next(int(codes.size())))].second;
                lines.push_back({codes.front().first == codeProduct[code] ? codes.front().first : codeProduct[code],
                                 code, 1, price(1100, 600)});
            }
            const QString p = parts[rng.next(2)];
            const int have = partsIn(MainDepotId, p);
            const int q = have > 0 ? 1 + rng.next(std::min(have, 5)) : 0;
            if (q > 0) lines.push_back({p, QString(), q, price(12, 30)});
            if (lines.empty()) continue;
            const QString s = co.admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, c, lines);
            approved << u"delivery "_s + s;
            if (!code.isEmpty()) codeDelivered[code] = c;
            if (q > 0) partsDelivered[key(c, p)] += q;
        } else if (op < 80) { // a wholesale return to the head office
            what = "wholesale return";
            const QString c = customers[rng.next(2)];
            std::vector<BillLine> lines;
            QString code;
            // Tosses a coin for each code the customer holds and takes the first that wins. None
            // may win, and the bill is then for parts alone.
            for (const auto& [k, v] : codeDelivered)
                if (v == c && rng.next(2) == 0) {
                    code = k;
                    break;
                }
            if (!code.isEmpty()) lines.push_back({codeProduct[code], code, 1, price(1000, 600)});
            const QString p = parts[rng.next(2)];
            const int have = partsDelivered[key(c, p)];
            const int q = have > 0 ? 1 + rng.next(have) : 0;
            if (q > 0) lines.push_back({p, QString(), q, price(12, 30)});
            if (lines.empty()) continue;
            const QString s = co.admin.InOut(u"批发退货入库单"_s, dc::RootNodeId, MainDepotId, c, lines, false);
            ASSERT_EQ(faultText([&] { co.admin.c.erp.ApproveInout(co.admin.id, s); }), Through) << step;
            approved << u"wreturn "_s + s;
            if (!code.isEmpty()) codeDelivered.erase(code);
            if (q > 0) partsDelivered[key(c, p)] -= q;
        } else if (op < 86) { // an assessment adjustment of a record on hand at the head office
            what = "adjustment";
            auto cds = co.admin.InStock(u"(InRemainQuantity > 0) and (DepotId = '%1')"_s.arg(MainDepotId));
            if (cds->RecordCount() == 0) continue;
            const int pick = rng.next(cds->RecordCount());
            cds->First();
            for (int k = 0; k < pick; ++k)
                cds->Next();
            // Raises the assessed price of the record picked by 1 to 9. The bill is not added to
            // the approved list, so no later step un-approves it.
            const QString s = money_probe::SaveAlterCost(
                co.admin, u"考核价调整单"_s, cds->FieldByName(u"Id"_s)->AsInteger(),
                cds->FieldByName(u"ProductId"_s)->AsString(),
                (cds->FieldByName(u"InPrice"_s)->AsBCD().toCurrency() + Currency::fromInt(1 + rng.next(9))).toString(2));
            co.admin.c.erp.ApproveAlterCost(co.admin.id, s);
        } else { // a bill un-approved and approved again: everything as it was
            what = "again";
            if (approved.isEmpty()) continue;
            const QStringList bill = approved[rng.next(int(approved.size()))].split(u' ');
            if (bill[0] == u"purchase") continue; // assessed at the markup of then
            const bool till = bill[0] == u"sale" || bill[0] == u"return";
            const QString before = snapshot();
            BillClient* who = &co.admin;
            // A till bill of the second shop is handled by the assistant's session, the rest by
            // the administrator. Node ids are compared without regard to case.
            if (till && test::openPacket(co.admin.c.erp.GetRetail(co.admin.id, bill[1]))
                                ->FieldByName(u"NodeId"_s)
                                ->AsString()
                                .compare(dc::WalkNodeId, Qt::CaseInsensitive) == 0)
                who = &walk;
            const QString f = faultText([&] {
                till ? who->c.erp.UnApproveRetail(who->id, bill[1]) : who->c.erp.UnApproveInout(who->id, bill[1]);
            });
            // A bill that later ones rest on may refuse to be undone. It is then still approved,
            // and the step ends without a check.
            if (f != Through) continue;
            ASSERT_EQ(faultText([&] {
                          till ? who->c.erp.ApproveRetail(who->id, bill[1]) : who->c.erp.ApproveInout(who->id, bill[1]);
                      }),
                      Through)
                << step << ' ' << bill.join(u' ').toStdString();
            // The bill ends approved as it began, so the maps need no change and the figures must
            // match those taken before.
            EXPECT_EQ(snapshot(), before) << step << ' ' << bill.join(u' ').toStdString();
        }
        ++done[what];
        checkNets(what.c_str());
        // A fatal assertion inside a called function ends just that function, so the flag is asked
        // here to stop the run.
        if (HasFatalFailure()) return;
    }

    // Everything comes back: the members' figures are where they started, every net is nothing.
    for (const auto& [code, m] : codeSoldTo) {
        const QString s = money_probe::Company::till(co.admin, u"零售退货入库单"_s, dc::RootNodeId, MainDepotId,
                                                     QString(), {{codeProduct[code], code, 1, u"3000"_s}});
        EXPECT_EQ(faultText([&] { co.admin.c.erp.ApproveRetail(co.admin.id, s); }), Through) << code.toStdString();
    }
    // Parts go back to the shop and the member of the sale, which the key holds in its first and
    // third fields. An empty third field is the unnamed customer.
    for (const auto& [k, q] : partsOut) {
        if (q == 0) continue;
        const QStringList f = k.split(u'|');
        const Shop& s = f[0] == dc::RootNodeId ? shops[0] : shops[1];
        const QString r = money_probe::Company::till(*s.who, u"零售退货入库单"_s, s.node, s.depot, f[2],
                                                     {{f[1], QString(), q, u"100"_s}});
        EXPECT_EQ(faultText([&] { s.who->c.erp.ApproveRetail(s.who->id, r); }), Through) << k.toStdString();
    }
    for (const auto& [code, c] : codeDelivered)
        co.admin.InOut(u"批发退货入库单"_s, dc::RootNodeId, MainDepotId, c, {{codeProduct[code], code, 1, u"1000"_s}});
    // The key holds the customer and then the product, and what is still delivered comes back in
    // one bill for each pair.
    for (const auto& [k, q] : partsDelivered) {
        if (q == 0) continue;
        const QStringList f = k.split(u'|');
        co.admin.InOut(u"批发退货入库单"_s, dc::RootNodeId, MainDepotId, f[0], {{f[1], QString(), q, u"20"_s}});
    }
    for (const auto& [k, n] : done)
        std::printf("%s %d\n", k.c_str(), n);
    checkNets("at the end");
    // The returns were priced above the sales, so the starting figures come back only if each
    // return takes off what its sale had credited, not what was refunded.
    EXPECT_EQ(memberFigures(), startMembers);
    // The third field is the cost and assessed pair over both shops and the wholesale bills.
    // Profit is left out, since the different prices keep it from netting to zero.
    for (const QString& p : phones + parts)
        EXPECT_EQ(co.report(u"(ProductCode = '%1')"_s.arg(co.codeOf(p))).section(u' ', 2, 2), u"0.00/0.00"_s);
}
