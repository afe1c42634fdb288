// The trend analyses against the stand-in server: the year list, the pivot of months with its
// sums and formats, the tabs each indicator shows, the rates and averages without sums, and the
// chart that follows the current item.

#include "tests/erp/reports/ReportsFixture.h"

#include "erp/analyses/DmTrendMember.h"
#include "erp/analyses/DmTrendPurchase.h"
#include "erp/analyses/DmTrendStockAge.h"
#include "erp/analyses/FrameTrendBalanceAgeCenter.h"
#include "erp/analyses/FrameTrendChannelSalesCenter.h"
#include "erp/analyses/FrameTrendDetail.h"
#include "erp/analyses/FrameTrendMemberCenter.h"
#include "erp/analyses/FrameTrendPurchaseCenter.h"
#include "erp/analyses/FrameTrendSalesCenter.h"
#include "erp/analyses/FrameTrendStockAgeCenter.h"
#include "erp/analyses/FrameTrendSum.h"
#include "erp/analyses/FrameTrendTurnOverCenter.h"
#include "platform/data/ClientDataSet.h"
#include "tests/support/Widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>

#include <map>

using namespace kvo::test;

class Trend : public TReportsTest {
protected:
    // A clean company: only the lines a test writes.
    kvo::server::ServerOptions Options() const override { return demoServerOptions(); }

    // The comparison in ORDER BY yields 1 for the depot named 总仓 and 0 for others, so that one
    // comes first and another depot of the node serves only if it is missing. A node without a
    // depot breaks the [0].
    QString DepotOf(const QString& Node) {
        return ServerColumn(u"SELECT DepotId FROM Depot WHERE CompanyCode = '10000' AND NodeId = ? "
                            "ORDER BY DepotName = '总仓' DESC LIMIT 1"_s,
                            {Node})[0];
    }
    // Midnight of the day as text; the zeros of the time part are literals in the format string.
    // Each date the helpers bind goes through here, so the rows share one date format.
    static QString At(const QDate& Day) { return Day.toString(u"yyyy-MM-dd 00:00:00.000"_s); }
    // A receipt of units of the product at the shop on the day at the cost each (in yuan).
    qlonglong Receive(const QString& Node, const QString& Product, const QDate& Day, int Quantity, int Cost,
                      const QString& Type = u"采购入库单"_s) {
        // The receipt is its own origin: current and first date, vendor and price are bound to the
        // same values, and the whole quantity still remains.
        kvo::server::Statement st((*Server)->db(),
                                  u"INSERT INTO StockIn (CompanyCode, NodeId, DepotId, ProductId, "
                                  u"InBillType, InSerialNo, InBillDate, "
                                  "FirstInBillDate, PartnerId, FirstPartnerId, InQuantity, InRemainQuantity, "
                                  "FirstInPrice, InPrice, "
                                  "AppendTime) VALUES ('10000', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
        // Prices are stored in ten-thousandths of a yuan, so a cost of 80 is bound as 800000. The
        // cast comes before the multiplication so that a large cost can't overflow int.
        st.bindAll({Node, DepotOf(Node), Product, Type, u"CG-%1"_s.arg(++m_serial), At(Day), At(Day), Vendor,
                    Vendor, Quantity, Quantity, qlonglong(Cost) * 10000, qlonglong(Cost) * 10000, At(Day)});
        st.exec();
        // Takes the highest id as that of the row just inserted, so nothing else may insert into
        // StockIn in between. Sell and SendBack need this id as their InId.
        return ServerColumn(u"SELECT MAX(Id) FROM StockIn"_s)[0].toLongLong();
    }
    // A retail sale of units of a receipt on the day at the price each (in yuan).
    void Sell(const QString& Node, qlonglong In, const QString& Product, const QDate& Day, int Quantity,
              int Price) {
        // Writes the out-record only and leaves InRemainQuantity of the receipt as it was, unlike
        // SendBack. A test that needs the remainder to match must update StockIn itself, as the
        // stock-age test does.
        kvo::server::Statement st(
            (*Server)->db(),
            u"INSERT INTO StockOut (CompanyCode, InId, NodeId, DepotId, ProductId, OutBillType, OutSerialNo, "
            "OutBillDate, OutQuantity, OutPrice, AppendTime) VALUES ('10000', ?, ?, ?, ?, '零售出库单', ?, "
            "?, "
            "?, ?, ?)"_s);
        // The receipt's id is bound first, because the cost of the sale is found through the
        // receipt; OutPrice holds just the selling price.
        st.bindAll({In, Node, DepotOf(Node), Product, u"LS-%1"_s.arg(++m_serial), At(Day), Quantity,
                    qlonglong(Price) * 10000, At(Day)});
        st.exec();
    }
    // Units of a receipt sent back to the vendor on the day (an out-record, as its approval makes).
    void SendBack(const QString& Node, qlonglong In, const QString& Product, const QDate& Day, int Quantity,
                  int Cost) {
        kvo::server::Statement st(
            (*Server)->db(),
            u"INSERT INTO StockOut (CompanyCode, InId, NodeId, DepotId, ProductId, OutBillType, OutSerialNo, "
            "OutBillDate, PartnerId, OutQuantity, OutPrice, AppendTime) VALUES ('10000', ?, ?, ?, ?, "
            "'采购退货出库单', ?, ?, ?, ?, ?, ?)"_s);
        // Here OutPrice carries the cost, so the goods leave at the value they came in with, and
        // the vendor is bound as the partner.
        st.bindAll({In, Node, DepotOf(Node), Product, u"CT-%1"_s.arg(++m_serial), At(Day), Vendor, Quantity,
                    qlonglong(Cost) * 10000, At(Day)});
        st.exec();
        // Second half of the return: the receipt's remainder drops by the units sent back. Both
        // statements are needed to keep StockIn and StockOut in step.
        kvo::server::Statement left(
            (*Server)->db(), u"UPDATE StockIn SET InRemainQuantity = InRemainQuantity - ? WHERE Id = ?"_s);
        left.bindAll({Quantity, In});
        left.exec();
    }
    QString NodeName(const QString& Node) {
        return ServerColumn(u"SELECT AddressBookName FROM AddressBook WHERE AddressBookId = ?"_s, {Node})[0];
    }
    // The page's months of an item as "m=value" (empty months left out), and its sum.
    static QString Months(TFrameTrendSum* Page, const QString& Item) {
        // Locate moves the page's current row, and the chart follows that row, so a call to Months
        // also changes what ChartValues returns afterwards. A missing item gives "<no row>", which
        // differs from the empty text of a row whose months are all empty.
        TClientDataSet* r = Page->CdsResult();
        if (!r->Locate(u"ItemName"_s, Item)) return u"<no row>"_s;
        QStringList out;
        for (int m = 1; m <= 12; ++m)
            if (const TField* f = r->FieldByName(u"Value%1"_s.arg(m)); !f->IsNull())
                out << u"%1=%2"_s.arg(m).arg(f->AsCurrency().toPlainString());
        // FindField is used because a page may have no ValueSum at all, as the stock-age summary
        // has none. A hidden sum is still printed: visibility is not looked at here.
        if (const TField* sum = r->FindField(u"ValueSum"_s); sum && !sum->IsNull())
            out << u"sum="_s + sum->AsCurrency().toPlainString();
        return out.join(u' ');
    }
    // Uses the server's clock, which also fills the year list. Last year is over, so no month
    // written by a test lies in the future, and both it and the year before it are in the list.
    int LastYear() const { return Global->RapidServerTime().date().year() - 1; }

private:
    // Shared by Receive, Sell and SendBack and raised before each use, so no two of their records
    // in a test get the same serial number. Each test has its own fixture object and starts again
    // from 0.
    int m_serial = 0;
};

// Follows one set of sales through the amount, rate and quantity pages. The sale dates lie on or
// near month ends, and one falls on the next 1 January, so a wrong month or year boundary would
// shift a figure.
TEST_F(Trend, SalesPivotTheMonthsOfEachItemWithTheirSumsRatesAndChart) {
    const int y = LastYear();
    // The head office: March 2 × 100.00 at cost 80.00 and 1 × 50.00 at cost 60.00, May 1 × 1125.00
    // at cost 1000.00 (12.5 %); the walk-in shop: June 1 × 50.00 at a loss (no rate).
    const qlonglong cheap = Receive(dc::RootNodeId, PartId, QDate(y, 1, 5), 10, 80);
    // The same product at a second cost: March must take each sale's cost from its own receipt, 2
    // × 80 + 1 × 60 = 220.
    const qlonglong dear = Receive(dc::RootNodeId, PartId, QDate(y, 1, 5), 10, 60);
    const qlonglong big = Receive(dc::RootNodeId, PartId, QDate(y, 1, 5), 10, 1000);
    const qlonglong walk = Receive(WalkNodeId, PartId, QDate(y, 1, 5), 10, 60);
    Sell(dc::RootNodeId, cheap, PartId, QDate(y, 3, 2), 2, 100);
    Sell(dc::RootNodeId, dear, PartId, QDate(y, 3, 31), 1, 50);
    Sell(dc::RootNodeId, big, PartId, QDate(y, 5, 1), 1, 1125);
    Sell(WalkNodeId, walk, PartId, QDate(y, 6, 30), 1, 50);
    Sell(dc::RootNodeId, big, PartId, QDate(y + 1, 1, 1), 1, 1125); // another year

    TFrameTrendSalesCenter centre(nullptr);
    const int now = Global->RapidServerTime().date().year();
    QStringList years;
    for (int i = 0; i < centre.ComboBoxYear()->count(); ++i)
        years << centre.ComboBoxYear()->itemText(i);
    EXPECT_EQ(years, (QStringList{QString::number(now), QString::number(now - 1), QString::number(now - 2)}));
    // The newest year is preselected, so the test has to pick last year itself before the
    // analysis.
    EXPECT_EQ(centre.ComboBoxYear()->currentIndex(), 0);
    EXPECT_EQ(centre.ComboBoxFieldName()->currentText(), u"门店"_s);
    EXPECT_TRUE(centre.PageControl1()->isHidden());

    centre.ComboBoxYear()->setCurrentText(QString::number(y));
    // Calls the handler directly, which runs the analysis for the chosen year and indicator; the
    // tabs appear only now.
    centre.ButtonOkClick();
    EXPECT_FALSE(centre.PageControl1()->isHidden());
    const QString root = NodeName(dc::RootNodeId), shop = NodeName(WalkNodeId);
    auto* amount = qobject_cast<TFrameTrendSum*>(centre.Page(u"销售金额"_s));
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(centre.Page(u"成本毛利率"_s), nullptr); // built on its first visit
    // One row per shop with sales. The sale of the following January would raise the head office's
    // sum from 1375 to 2500 if the year were not limited.
    EXPECT_EQ(amount->CdsResult()->RecordCount(), 2);
    EXPECT_EQ(Months(amount, root), u"3=250 5=1125 sum=1375"_s);
    EXPECT_EQ(Months(amount, shop), u"6=50 sum=50"_s);
    EXPECT_EQ(amount->CdsResult()->FieldByName(u"ItemName"_s)->DisplayLabel(), u"门店"_s);
    EXPECT_EQ(amount->CdsResult()->FieldByName(u"Value3"_s)->DisplayFormat(), u"#,###,###,###,##0.00"_s);
    EXPECT_EQ(amount->CdsResult()->FieldByName(u"Value12"_s)->DisplayLabel(), u"12月"_s);
    // Quantities are not offered for shops.
    EXPECT_FALSE(centre.PageControl1()->isTabVisible(1));

    // The chart follows the current row.
    amount->CdsResult()->Locate(u"ItemName"_s, root);
    // Months above left the cursor on the shop, which is why the head office is located again
    // before the chart is read. The vector counts from 0, so line[2] is March, and an empty month
    // is drawn as 0.
    std::vector<double> line = amount->ChartValues();
    ASSERT_EQ(line.size(), 12u);
    EXPECT_DOUBLE_EQ(line[2], 250.0);
    EXPECT_DOUBLE_EQ(line[3], 0.0);
    EXPECT_DOUBLE_EQ(line[4], 1125.0);
    EXPECT_EQ(amount->ChartLabels().value(0), u"1月"_s);
    // Moving the cursor is enough to change the line: no refresh is called between Locate and
    // ChartValues.
    amount->CdsResult()->Locate(u"ItemName"_s, shop);
    line = amount->ChartValues();
    EXPECT_DOUBLE_EQ(line[2], 0.0);
    EXPECT_DOUBLE_EQ(line[5], 50.0);

    centre.ShowTab(u"成本毛利率"_s);
    auto* rate = qobject_cast<TFrameTrendSum*>(centre.Page(u"成本毛利率"_s));
    ASSERT_NE(rate, nullptr);
    // 30.00 on 220.00 is 13.6 %; a loss has no rate.
    // 合计 is kept out of sight: rates do not add up.
    EXPECT_EQ(Months(rate, root), u"3=13.6 5=12.5 sum=26.1"_s);
    // Empty text, not "<no row>": the shop keeps its row, but June was sold at 50.00 against a
    // cost of 60.00, so neither the month nor the sum has a value.
    EXPECT_EQ(Months(rate, shop), u""_s);
    EXPECT_FALSE(rate->CdsResult()->FieldByName(u"ValueSum"_s)->Visible());
    // Without sum fields the grid adds nothing up under the rates; the amount page, checked below,
    // does have them.
    EXPECT_EQ(rate->Grid()->SumFields(), QString());
    EXPECT_EQ(rate->CdsResult()->FieldByName(u"Value3"_s)->DisplayFormat(), u"#######0.0 %"_s);
    EXPECT_NE(amount->Grid()->SumFields(), QString());

    // Another indicator hides the tabs; the next analysis shows quantities per product.
    centre.ComboBoxFieldName()->setCurrentText(u"商品全称"_s);
    // The shown pages belong to the old indicator, so they stay hidden until the analysis is run
    // again.
    EXPECT_TRUE(centre.PageControl1()->isHidden());
    centre.ButtonOkClick();
    EXPECT_TRUE(centre.PageControl1()->isTabVisible(1));
    centre.ShowTab(u"销售数量"_s);
    auto* quantity = qobject_cast<TFrameTrendSum*>(centre.Page(u"销售数量"_s));
    ASSERT_NE(quantity, nullptr);
    // Both shops sold the same product, so grouping by product merges their rows into one.
    ASSERT_EQ(quantity->CdsResult()->RecordCount(), 1);
    quantity->CdsResult()->First();
    EXPECT_EQ(Months(quantity, quantity->CdsResult()->FieldByName(u"ItemName"_s)->AsString()),
              u"3=3 5=1 6=1 sum=5"_s);
    // Counts have no display format, unlike the amounts and rates.
    EXPECT_EQ(quantity->CdsResult()->FieldByName(u"Value3"_s)->DisplayFormat(), QString());
}

// The two February receipts differ in quantity on purpose: the plain mean of 400 and 300 is 350,
// while the average weighted by units is (400 + 2 × 300) / 3 = 333.33.
TEST_F(Trend, PurchasesAverageTheirPriceOnlyForAProductAndAYearWithoutDataShowsNothing) {
    const int y = LastYear();
    Receive(dc::RootNodeId, PartId, QDate(y, 2, 3), 1, 400);
    Receive(dc::RootNodeId, PartId, QDate(y, 2, 20), 2, 300);
    TFrameTrendPurchaseCenter centre(nullptr);
    centre.ComboBoxYear()->setCurrentText(QString::number(y));
    // Which of the optional tabs each indicator shows: index 1 is the quantity, index 2 the
    // average price. The product case must stay last, since the price page opened after the loop
    // needs the indicator it leaves selected.
    struct Case {
        const char16_t* indicator;
        bool quantity, price;
    } cases[] = {{u"上游供货商", false, false}, {u"商品类别", true, false}, {u"商品全称", true, true}};
    for (const Case& c : cases) {
        centre.ComboBoxFieldName()->setCurrentText(QString::fromUtf16(c.indicator));
        centre.ButtonOkClick();
        // The streamed indicator names the failing case, as the three share one line of code.
        EXPECT_EQ(centre.PageControl1()->isTabVisible(1), c.quantity)
            << QString::fromUtf16(c.indicator).toStdString();
        EXPECT_EQ(centre.PageControl1()->isTabVisible(2), c.price)
            << QString::fromUtf16(c.indicator).toStdString();
    }
    centre.ShowTab(u"平均采购价"_s);
    auto* price = qobject_cast<TFrameTrendSum*>(centre.Page(u"平均采购价"_s));
    ASSERT_NE(price, nullptr);
    ASSERT_EQ(price->CdsResult()->RecordCount(), 1);
    // 3 units for 1000.00.
    EXPECT_EQ(Months(price, price->CdsResult()->FieldByName(u"ItemName"_s)->AsString()),
              u"2=333.33 sum=333.33"_s);
    EXPECT_FALSE(price->CdsResult()->FieldByName(u"ValueSum"_s)->Visible());

    // The year before has no purchase: no row, nothing to export, a flat line.
    centre.ComboBoxYear()->setCurrentText(QString::number(y - 1));
    // The indicator is still the product; only the year has changed, so the missing data alone
    // accounts for the empty page.
    centre.ButtonOkClick();
    auto* amount = qobject_cast<TFrameTrendSum*>(centre.Page(u"采购金额"_s));
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->CdsResult()->RecordCount(), 0);
    EXPECT_FALSE(amount->Command(rcExport)->isEnabled());
    for (double v : amount->ChartValues())
        EXPECT_DOUBLE_EQ(v, 0.0);
}

// One return leaves in the month of its receipt, the other two months after it, so the test can
// tell the month of leaving from the month of receipt.
TEST_F(Trend, PurchaseReturnsAreTakenOffTheMonthTheyLeftAndAMonthOfReturnsOnlyHasNoAveragePrice) {
    const int y = LastYear();
    const qlonglong january = Receive(dc::RootNodeId, PartId, QDate(y, 1, 10), 2, 500);
    const qlonglong february = Receive(dc::RootNodeId, PartId, QDate(y, 2, 3), 3, 300);
    SendBack(dc::RootNodeId, february, PartId, QDate(y, 2, 20), 1, 300);
    // The January unit goes back in March: January must keep its full 1000.00, and March, with no
    // receipt of its own, must turn negative.
    SendBack(dc::RootNodeId, january, PartId, QDate(y, 3, 5), 1, 500);
    TFrameTrendPurchaseCenter centre(nullptr);
    centre.ComboBoxYear()->setCurrentText(QString::number(y));
    centre.ComboBoxFieldName()->setCurrentText(u"商品全称"_s);
    centre.ButtonOkClick();
    // Stops with the collected messages if the analysis failed, which says more than the empty
    // page that would follow.
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    // Shows the tab before asking for its page, because Page gives null for a tab not yet visited.
    const auto page = [&](const QString& tab) {
        centre.ShowTab(tab);
        return qobject_cast<TFrameTrendSum*>(centre.Page(tab));
    };
    TFrameTrendSum* amount = page(u"采购金额"_s);
    TFrameTrendSum* quantity = page(u"采购数量"_s);
    TFrameTrendSum* price = page(u"平均采购价"_s);
    ASSERT_TRUE(amount && quantity && price);
    ASSERT_EQ(amount->CdsResult()->RecordCount(), 1);
    const QString item = amount->CdsResult()->FieldByName(u"ItemName"_s)->AsString();
    // February is 3 × 300 − 1 × 300 = 600 and March −1 × 500, so the year is 1000 + 600 − 500 =
    // 1100.
    EXPECT_EQ(Months(amount, item), u"1=1000 2=600 3=-500 sum=1100"_s);
    EXPECT_EQ(Months(quantity, item), u"1=2 2=2 3=-1 sum=3"_s);
    // March took one back and bought none: no price.
    EXPECT_TRUE(Months(price, item).startsWith(u"1=500 2=300 sum="_s)) << Months(price, item).toStdString();
}

// Puts four members under one handler, so a single row must collect them all, split by month of
// registration.
TEST_F(Trend, MembersAreCountedPerHandlerAndMonthOfRegistration) {
    const int y = LastYear();
    for (int i = 0; i < 4; ++i) {
        // The first three register on 1, 11 and 21 March, the fourth on 30 November, the last day
        // of its month.
        const QDate day = i < 3 ? QDate(y, 3, 1 + i * 10) : QDate(y, 11, 30);
        kvo::server::Statement st(
            (*Server)->db(), u"INSERT INTO Member (CompanyCode, MemberId, Mobile, MemberName, NodeId, "
                             "RegisterDate, RegisterAt, Handler) VALUES ('10000', ?, ?, ?, ?, ?, '门店', "
                             "'趋势测试员')"_s);
        // Each member gets a fresh id and a number of its own from the loop counter; only the shop
        // and the handler are shared.
        st.bindAll({QUuid::createUuid().toString(QUuid::WithBraces).toUpper(), u"1770000%1"_s.arg(5000 + i),
                    u"趋势会员%1"_s.arg(i), WalkNodeId, At(day)});
        st.exec();
    }
    TFrameTrendMemberCenter centre(nullptr);
    centre.ComboBoxYear()->setCurrentText(QString::number(y));
    centre.ComboBoxFieldName()->setCurrentText(u"经手人"_s);
    centre.ButtonOkClick();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    auto* members = qobject_cast<TFrameTrendSum*>(centre.Page(u"明细"_s));
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(Months(members, u"趋势测试员"_s), u"3=3 11=1 sum=4"_s);
    EXPECT_EQ(members->CdsResult()->FieldByName(u"Value3"_s)->DisplayFormat(), QString());
}

// Stock is valued at cost and each month opens with the closing value of the last month that had
// movement. Turnover is the cost of the units sold divided by the mean of opening and closing
// stock.
TEST_F(Trend, TurnoverChainsTheMonthsOfAnItemFromTheYearsBefore) {
    const int y = LastYear();
    // 100 units at 100.00 before the year: January opens at 10,000.00.
    const qlonglong old = Receive(dc::RootNodeId, PartId, QDate(y - 1, 12, 1), 100, 100);
    Receive(dc::RootNodeId, PartId, QDate(y, 1, 10), 20, 100);
    // Sold at 150, but the turnover must count the cost: 30 × 100 = 3000, not 4500.
    Sell(dc::RootNodeId, old, PartId, QDate(y, 1, 20), 30, 150);
    (*Server)->db().exec(
        u"INSERT INTO StockOut (CompanyCode, InId, NodeId, DepotId, ProductId, OutBillType, "
        "OutSerialNo, OutBillDate, OutQuantity, OutPrice, AppendTime) VALUES ('10000', ?, ?, ?, ?, "
        "'采购退货出库单', 'CT-1', ?, 10, 1000000, ?)"_s,
        {old, dc::RootNodeId, DepotOf(dc::RootNodeId), PartId, At(QDate(y, 1, 25)), At(QDate(y, 1, 25))});
    // Nothing in February; March takes 1,000.00 in and sells 500.00.
    Receive(dc::RootNodeId, PartId, QDate(y, 3, 3), 10, 100);
    // Five units at a cost of 100.00 make the 500.00 of March.
    Sell(dc::RootNodeId, old, PartId, QDate(y, 3, 9), 5, 150);

    TFrameTrendTurnOverCenter centre(nullptr);
    centre.ComboBoxYear()->setCurrentText(QString::number(y));
    centre.ComboBoxFieldName()->setCurrentText(u"商品全称"_s);
    centre.ButtonOkClick();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    centre.ShowTab(u"明细"_s);
    auto* detail = qobject_cast<TFrameTrendDetail*>(centre.Page(u"明细"_s));
    ASSERT_NE(detail, nullptr);
    QStringList months;
    TClientDataSet* rows = detail->CdsResult();
    // Walks the rows in the order they come, so the comparison below also checks the order of
    // months and that February has no row.
    for (rows->First(); !rows->Eof(); rows->Next()) {
        QStringList cells;
        for (const char16_t* f :
             {u"M", u"StockStartTotal", u"StockEndTotal", u"StockAvgTotal", u"SaleTotal", u"TurnOver"})
            cells << rows->FieldByName(QString::fromUtf16(f))->AsCurrency().toPlainString();
        months << cells.join(u' ');
    }
    // January ends at 10000 + 2000 − 3000 − 1000 = 8000; the return lowers the stock but is no
    // sale. 3000 / 9000 gives 0.3. March opens at the same 8000 across the gap and ends at 8500,
    // and 500 / 8250 is 0.06, shown as 0.1.
    EXPECT_EQ(months, (QStringList{u"1 10000 8000 9000 3000 0.3"_s, u"3 8000 8500 8250 500 0.1"_s}));
    auto* sum = qobject_cast<TFrameTrendSum*>(centre.Page(u"汇总"_s));
    ASSERT_NE(sum, nullptr);
    sum->CdsResult()->First();
    EXPECT_EQ(Months(sum, sum->CdsResult()->FieldByName(u"ItemName"_s)->AsString()),
              u"1=0.3 3=0.1 sum=0.4"_s);
    // As with the rates, the monthly figures are not added up in the grid.
    EXPECT_EQ(sum->Grid()->SumFields(), QString());
    EXPECT_EQ(sum->CdsResult()->FieldByName(u"Value1"_s)->DisplayFormat(), u"############0.0 次"_s);
}

// Uses one receipt that is sold out completely, so each month's age can be counted on the
// calendar. April averages 4 units of 21 days and 4 of 51 days: 36.
TEST_F(Trend, AgesAreShiftedBackToEachMonthBoundaryByWholeDays) {
    const int y = LastYear();
    // 4 units from 10 March, sold on 20 May.
    const qlonglong in = Receive(dc::RootNodeId, PartId, QDate(y, 3, 10), 4, 100);
    // Sell leaves the receipt's remainder alone, so the update after it sets it to 0 to agree with
    // the sale.
    Sell(dc::RootNodeId, in, PartId, QDate(y, 5, 20), 4, 150);
    (*Server)->db().exec(u"UPDATE StockIn SET InRemainQuantity = 0 WHERE Id = ?"_s, {in});

    TFrameTrendStockAgeCenter centre(nullptr);
    centre.ComboBoxYear()->setCurrentText(QString::number(y));
    centre.ButtonOkClick();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    auto* sum = qobject_cast<TFrameTrendSum*>(centre.Page(u"汇总"_s));
    ASSERT_NE(sum, nullptr);
    // March ends 21 days old; April from 21 to 51 days; May starts 51 days old and ends empty.
    EXPECT_EQ(Months(sum, NodeName(dc::RootNodeId)), u"3=21 4=36 5=51"_s);
    // The column is missing altogether here, not just hidden as on the rate pages.
    EXPECT_EQ(sum->CdsResult()->FindField(u"ValueSum"_s), nullptr);
    centre.ShowTab(u"明细"_s);
    auto* detail = qobject_cast<TFrameTrendDetail*>(centre.Page(u"明细"_s));
    ASSERT_NE(detail, nullptr);
    TClientDataSet* rows = detail->CdsResult();
    // May is the telling month: it opens with stock and closes without.
    ASSERT_TRUE(rows->Locate(u"M"_s, 5));
    EXPECT_EQ(rows->FieldByName(u"StartAge"_s)->AsCurrency().toPlainString(), u"51"_s);
    // No stock has no age, so the field is null rather than 0.
    EXPECT_TRUE(rows->FieldByName(u"EndAge"_s)->IsNull());
    // The mean of 4 units at the start and 0 at the end. The average age is weighted by quantity,
    // so the empty end doesn't pull it below 51.
    EXPECT_EQ(rows->FieldByName(u"AvgQuantity"_s)->AsCurrency().toPlainString(), u"2"_s);
    EXPECT_EQ(rows->FieldByName(u"AvgAge"_s)->AsCurrency().toPlainString(), u"51"_s);

    // A year to come is refused before any call.
    TDmTrendStockAge dm(nullptr);
    // Calls the data module directly, because the frame's year list ends with the current year. y
    // is last year, so y + 2 is next year.
    EXPECT_EQ(ErrorOf([&] { dm.Open(y + 2, u"NodeName"_s); }), u"年份不能超过今年"_s);
}

// One receivable of 1000.00 dated 1 June is paid down by 400.00 on 15 July, so July opens and
// closes with different amounts and ages. The tables hold ten-thousandths: 10000000 is 1000.00.
TEST_F(Trend, ReceivablesAgeWeightsEachAmountByItsDays) {
    const int y = LastYear();
    const QString product = PartId;
    (*Server)->db().exec(u"INSERT INTO IncBalance (CompanyCode, BalanceType, PartnerId, NodeId, IncBillType, "
                         "IncSerialNo, IncBillDate, ProductId, IncQuantity, IncTotal, IncRemainTotal) VALUES "
                         "('10000', '应收账款', ?, ?, '批发出库单', 'PF-1', ?, ?, 1, 10000000, 6000000)"_s,
                         {Vendor, dc::RootNodeId, At(QDate(y, 6, 1)), product});
    (*Server)->db().exec(
        u"INSERT INTO Payment (CompanyCode, SerialNo, NodeId, BillType, BillDate, PartnerId, "
        "BankId, Total, Handler, State) VALUES ('10000', 'SK-1', ?, '收款单', ?, ?, '{0}', "
        "4000000, '张三', '已完成')"_s,
        {dc::RootNodeId, At(QDate(y, 7, 15)), Vendor});
    (*Server)->db().exec(
        u"INSERT INTO PaymentDtl (CompanyCode, SerialNo, IncBillType, IncSerialNo, IncBillDate, "
        "ProductId, IncQuantity, IncRemainTotal, DecTotal) VALUES ('10000', 'SK-1', '批发出库单', "
        "'PF-1', ?, ?, 1, 10000000, 4000000)"_s,
        {At(QDate(y, 6, 1)), product});
    TFrameTrendBalanceAgeCenter centre(nullptr);
    centre.ComboBoxYear()->setCurrentText(QString::number(y));
    centre.ButtonOkClick();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    centre.ShowTab(u"明细"_s);
    auto* detail = qobject_cast<TFrameTrendDetail*>(centre.Page(u"明细"_s));
    ASSERT_NE(detail, nullptr);
    TClientDataSet* rows = detail->CdsResult();
    // July holds the payment. 30 June is 29 days after the bill and 31 July is 60.
    ASSERT_TRUE(rows->Locate(u"M"_s, 7));
    QStringList cells;
    for (const char16_t* f : {u"StartTotal", u"StartAge", u"EndTotal", u"EndAge", u"AvgTotal", u"AvgAge"})
        cells << rows->FieldByName(QString::fromUtf16(f))->AsCurrency().toPlainString();
    // 1,000.00 for 29 days at the start, 600.00 for 60 days at the end.
    EXPECT_EQ(cells.join(u' '), u"1000 29 600 60 800 40.6"_s);
}

// Calls the server's history methods without any frame, so the limits must come from the server
// itself. Different quantities, 4 and 2, show whose stock was returned.
TEST_F(Trend, HistoriesKeepToTheCallersShopsAndBalancesToTheirRight) {
    const int y = LastYear();
    Receive(dc::RootNodeId, PartId, QDate(y, 3, 10), 4, 100);
    Receive(WalkNodeId, PartId, QDate(y, 3, 10), 2, 100);
    // The shop's user reads his own shop's stock, as the stock-age trend does, whatever the select
    // list asks.
    (*Server)->db().exec(
        u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
        "VALUES (?, ?, '库龄趋势', 1)"_s,
        {dc::CompanyCode, dc::ShopAssistant});
    // Done after the rows and the right are written; the calls below run under this user's login.
    SignInAs(dc::ShopAssistant, ShopPassword);
    TClientDataSet stock;
    stock.setData(UnpackVariant(Global->RIOErpWeb()->GetIOHistory(
                                    Global->LoginId(), u"(BillDate <= '%1-12-31')"_s.arg(y),
                                    u"NodeName,Sum(Quantity),Sum(FirstInPeriod)"_s))
                      .toByteArray());
    // The filter names no shop, yet the head office's 4 units must not appear, neither as a row
    // nor within the sum.
    ASSERT_EQ(stock.RecordCount(), 1);
    EXPECT_EQ(stock.Fields()->Fields(0)->AsString(), NodeName(WalkNodeId));
    EXPECT_EQ(stock.Fields()->Fields(1)->AsInteger(), 2);
    // Receivables need the right on them.
    (*Server)->db().exec(u"DELETE FROM ErpPermission WHERE EmployeeName = ? AND ModuleName = '应收账款'"_s,
                         {dc::ShopAssistant});
    // Any error will do; the test only requires that the call does not succeed.
    EXPECT_NE(ErrorOf([&] {
                  Global->RIOErpWeb()->GetBalanceHistory(Global->LoginId(), u"应收账款"_s,
                                                         u"(BillDate <= '2020-01-01')"_s,
                                                         u"PartnerName,Sum(Total),Sum(Period)"_s);
              }),
              u"<no error>"_s);
}

// Costs the user may not see (no 成本价) come empty from the server: the channel sales trend's
// profit and rate, the sales trend's and the turnover's figures are then "*" in every month, the
// sums and the chart, never a profit computed from a cost of nothing.
TEST_F(Trend, HiddenCostsShowAsterisksInEveryMonthSumAndChart) {
    const int y = LastYear();
    // The settlement needs a wholesale customer; whichever one comes first will serve.
    const QString customer =
        ServerColumn(u"SELECT AddressBookId FROM AddressBook WHERE CompanyCode = '10000' "
                     "AND AddressBookType = '下游批发商' LIMIT 1"_s)[0];
    // The walking-street shop settles 2 units of 100.00, bought at 60.00, with a customer in April.
    kvo::server::Statement in(
        (*Server)->db(),
        u"INSERT INTO ChannelStockIn (CompanyCode, NodeId, PartnerId, ProductId, InBillType, "
        "InSerialNo, InBillDate, FirstInBillDate, InQuantity, InRemainQuantity, FirstInPrice, "
        "InPrice, AppendTime) VALUES ('10000', ?, ?, ?, '渠道出库单', 'QD-1', ?, ?, 2, 0, "
        "600000, 600000, ?)"_s);
    // The remainder is written as 0 because both units are settled in April. With 600000 for 60.00
    // and 1000000 for 100.00, the real profit would be 80.00, which must not be shown.
    in.bindAll({WalkNodeId, customer, PartId, At(QDate(y, 3, 1)), At(QDate(y, 3, 1)), At(QDate(y, 3, 1))});
    in.exec();
    const QString channelIn = ServerColumn(u"SELECT MAX(Id) FROM ChannelStockIn"_s)[0];
    kvo::server::Statement out(
        (*Server)->db(), u"INSERT INTO ChannelStockOut (CompanyCode, InId, NodeId, PartnerId, ProductId, "
                         "OutBillType, OutSerialNo, OutBillDate, OutQuantity, OutPrice, AppendTime) VALUES "
                         "('10000', ?, ?, ?, ?, '渠道结算单', 'QJ-1', ?, 2, 1000000, ?)"_s);
    out.bindAll({channelIn, WalkNodeId, customer, PartId, At(QDate(y, 4, 2)), At(QDate(y, 4, 2))});
    out.exec();
    // The receipt is made first, as the argument that gives Sell its id.
    Sell(WalkNodeId, Receive(WalkNodeId, PartId, QDate(y, 1, 5), 10, 60), PartId, QDate(y, 6, 30), 1, 50);
    // The channel sales trend's amounts are the settlements' prices: his to read by the trend's right.
    (*Server)->db().exec(
        u"DELETE FROM ErpPermission WHERE CompanyCode = '10000' AND EmployeeName = ? AND ModuleName = '渠道销售趋势'"_s,
        {dc::ShopAssistant});
    (*Server)->db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
                         "VALUES ('10000', ?, '渠道销售趋势', 1)"_s,
                         {dc::ShopAssistant});

    // Must come before the frames run their analyses, so that the figures are fetched with this
    // user's rights.
    SignInAs(dc::ShopAssistant, ShopPassword);
    const QString shop = NodeName(WalkNodeId);
    // Expects the asterisk in all twelve months, also those without a sale, so the display doesn't
    // give away which months had any. A failed ASSERT here leaves only the lambda, and the test
    // goes on with the next page.
    const auto hidden = [&](TFrameTrendSum* Page) {
        ASSERT_NE(Page, nullptr);
        TClientDataSet* r = Page->CdsResult();
        ASSERT_TRUE(r->Locate(u"ItemName"_s, shop));
        for (int m = 1; m <= 12; ++m)
            EXPECT_EQ(r->FieldByName(u"Value%1"_s.arg(m))->DisplayText(), u"*"_s) << m;
        // No points at all, unlike a year without data, whose line is flat at 0.
        EXPECT_TRUE(Page->ChartValues().empty()) << "no line of hidden figures";
        const QString sums = Page->Grid()->SumFields();
        // Only pages that add up their months have a sum label to check; April stands for the
        // others.
        if (!sums.isEmpty()) {
            EXPECT_EQ(Child<QLabel>(Page, "SumLabelValue4")->text(), u"*"_s);
        }
    };
    // The counterpart of hidden: sales amounts don't depend on cost, so the month with the sale
    // must show a real value. It guards against a page that hides everything.
    const auto shown = [&](TFrameTrendSum* Page, int Month) {
        ASSERT_NE(Page, nullptr);
        TClientDataSet* r = Page->CdsResult();
        ASSERT_TRUE(r->Locate(u"ItemName"_s, shop));
        EXPECT_NE(r->FieldByName(u"Value%1"_s.arg(Month))->DisplayText(), u"*"_s);
        EXPECT_FALSE(r->FieldByName(u"Value%1"_s.arg(Month))->IsNull());
    };

    // The indicator is set to the shop because both lambdas look up their row by the shop's name.
    TFrameTrendChannelSalesCenter channel(nullptr);
    channel.ComboBoxYear()->setCurrentText(QString::number(y));
    channel.ComboBoxFieldName()->setCurrentText(u"门店"_s);
    channel.ButtonOkClick();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    shown(qobject_cast<TFrameTrendSum*>(channel.Page(u"销售金额"_s)), 4);
    for (const QString& tab : {u"成本毛利金额"_s, u"成本毛利率"_s}) {
        // Adds the tab's name to failures raised inside the shared lambda.
        SCOPED_TRACE(tab.toStdString());
        channel.ShowTab(tab);
        hidden(qobject_cast<TFrameTrendSum*>(channel.Page(tab)));
    }

    TFrameTrendSalesCenter sales(nullptr);
    sales.ComboBoxYear()->setCurrentText(QString::number(y));
    sales.ButtonOkClick();
    shown(qobject_cast<TFrameTrendSum*>(sales.Page(u"销售金额"_s)), 6);
    sales.ShowTab(u"成本毛利金额"_s);
    hidden(qobject_cast<TFrameTrendSum*>(sales.Page(u"成本毛利金额"_s)));

    TFrameTrendTurnOverCenter turnover(nullptr);
    turnover.ComboBoxYear()->setCurrentText(QString::number(y));
    turnover.ButtonOkClick();
    hidden(qobject_cast<TFrameTrendSum*>(turnover.Page(u"汇总"_s)));
    turnover.ShowTab(u"明细"_s);
    auto* detail = qobject_cast<TFrameTrendDetail*>(turnover.Page(u"明细"_s));
    ASSERT_NE(detail, nullptr);
    // The detail checks below read the current row and would prove nothing on an empty set.
    ASSERT_FALSE(detail->CdsResult()->IsEmpty());
    for (const char16_t* f : {u"StockStartTotal", u"StockEndTotal", u"SaleTotal", u"TurnOver"})
        EXPECT_EQ(detail->CdsResult()->FieldByName(QString::fromUtf16(f))->DisplayText(), u"*"_s);
    // Hidden costs are a normal result: the frames show asterisks without reporting an error.
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}
