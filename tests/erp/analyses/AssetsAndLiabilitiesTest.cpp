// The assets-and-liabilities sheet against the stand-in server with a month of the demo
// company's bills: the totals are the sums of their rows, every row equals the sum of its
// breakdown, liabilities are red.

#include "tests/erp/reports/ReportsFixture.h"

#include "erp/analyses/DmAssetsAndLiabilities.h"
#include "erp/analyses/FrameAssetsAndLiabilities.h"
#include "platform/base/DisplayFormat.h"
#include "platform/data/ClientDataSet.h"
#include "tests/support/Widgets.h"
#include "toolkit/SumDBGrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

using namespace kvo::test;

// Loads the sheet's page and compares the master rows, the breakdown the current row brings up,
// the module's totals and the texts in the widgets. A test creates the page, calls ButtonOkClick
// to load it, stops if Errors is not empty, and then walks or locates rows in the master dataset.
// The master's position drives the detail dataset and its labels, so a row must be current before
// its breakdown is read. The expected amounts come from the sheet's own rows, from the ledger
// tables, or from what a user without the cost right may see.
class AssetsAndLiabilities : public TReportsTest {
protected:
    // Calls the grid's draw handler directly, with an empty rectangle and no column, and reads
    // back the font colour it leaves on the canvas. No row is passed in, so the caller must first
    // locate the wanted row.
    static QColor RowColourOf(TSumDBGrid* Grid) {
        // Starting from black keeps a colour left by an earlier draw from passing for this row's.
        Grid->Canvas().FontColor = Qt::black;
        Grid->OnDrawColumnCell(Grid, QRect(), 0, nullptr, 0);
        return Grid->Canvas().FontColor;
    }
};

TEST_F(AssetsAndLiabilities, TheTotalsAddUpTheRowsAndEachRowItsBreakdown) {
    TFrameAssetsAndLiabilities page(nullptr);
    EXPECT_TRUE(page.PageControl()->isHidden());
    EXPECT_EQ(Child<QLineEdit>(&page, "EditAssetsTotal")->text(), u"0.00"_s);
    page.ButtonOkClick();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_FALSE(page.PageControl()->isHidden());
    TDmAssetsAndLiabilities* dm = page.DmAssetsAndLiabilities();
    TClientDataSet* master = dm->CdsMaster();
    ASSERT_EQ(master->RecordCount(), 9);
    Currency assets, liabilities;
    int nonZero = 0;
    for (master->First(); !master->Eof(); master->Next()) {
        const Currency value = master->FieldByName(u"ItemValue"_s)->AsCurrency();
        (master->FieldByName(u"ItemType"_s)->AsString() == u"资产" ? assets : liabilities) += value;
        // Moving to a row shows its breakdown, whose sum is the row's amount.
        const QString name = master->FieldByName(u"ItemName"_s)->AsString();
        EXPECT_EQ(Child<QLabel>(&page, "LabelDetail")->text(), name);
        Currency broken;
        TClientDataSet* detail = dm->CdsDetail();
        Currency previous;
        for (detail->First(); !detail->Eof(); detail->Next()) {
            const Currency v = detail->FieldByName(u"ItemValue"_s)->AsCurrency();
            // The first row has no predecessor: previous is still zero, so an amount of 500 would
            // fail 500 <= 0. From the second on, amounts may stay equal but not rise.
            if (detail->FieldByName(u"Sequence"_s)->AsInteger() > 1) {
                EXPECT_LE(v, previous) << name.toStdString();
            }
            previous = v;
            broken += v;
        }
        // With no breakdown rows broken stays zero, so only a zero amount may have an empty
        // breakdown.
        EXPECT_EQ(broken, value) << name.toStdString();
        if (!value.isZero()) ++nonZero;
    }
    EXPECT_GE(nonZero, 4); // bank, receivables, stock and channel stock at least
    EXPECT_EQ(dm->AssetsTotal(), assets);
    EXPECT_EQ(dm->LiabilitiesTotal(), liabilities);
    EXPECT_EQ(dm->EquityTotal(), assets - liabilities);
    // The box holds text, so the expected amount goes through the same pattern: 1234.5 reads
    // 1,234.50.
    EXPECT_EQ(Child<QLineEdit>(&page, "EditEquityTotal")->text(),
              kvo::FormatFloat(u"###,###,###,###,##0.00", assets - liabilities));
    ASSERT_TRUE(master->Locate(u"ItemName"_s, u"渠道库存"_s, {}));
    EXPECT_GT(master->FieldByName(u"ItemValue"_s)->AsCurrency(), Currency());
    ASSERT_TRUE(master->Locate(u"ItemName"_s, u"应付账款"_s, {}));
    EXPECT_EQ(RowColourOf(Child<TSumDBGrid>(&page, "SumDBGridMaster")), QColor(Qt::red));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(AssetsAndLiabilities, EachRowIsWhatTheLedgersHold) {
    // The company's books summed straight from the tables the bills write, not through the views
    // the sheet reads.
    const std::vector<std::pair<QString, QString>> ledgers = {
        {u"银行余额"_s, u"SELECT SUM(Total) FROM BankBook WHERE CompanyCode = ?"_s},
        {u"在途营业款"_s, u"SELECT SUM(IncRemainTotal) FROM IncomeOnWay WHERE CompanyCode = ?"_s},
        {u"应收账款"_s,
         u"SELECT SUM(IncRemainTotal) FROM IncBalance WHERE CompanyCode = ? AND BalanceType = '应收账款'"_s},
        {u"实时库存"_s, u"SELECT SUM(FirstInPrice * InRemainQuantity) FROM StockIn WHERE CompanyCode = ?"_s},
        {u"在途库存"_s, u"SELECT SUM(FirstInPrice * OnWayQuantity) FROM StockOnWay WHERE CompanyCode = ?"_s},
        {u"渠道库存"_s,
         u"SELECT SUM(FirstInPrice * InRemainQuantity) FROM ChannelStockIn WHERE CompanyCode = ?"_s},
        {u"应付账款"_s,
         u"SELECT SUM(IncRemainTotal) FROM IncBalance WHERE CompanyCode = ? AND BalanceType = '应付账款'"_s},
        {u"会员奖励金"_s, u"SELECT SUM(Bonuse) FROM MemberBonuse WHERE CompanyCode = ?"_s},
        {u"会员储蓄金"_s, u"SELECT SUM(Funds) FROM MemberFunds WHERE CompanyCode = ?"_s}};
    TFrameAssetsAndLiabilities page(nullptr);
    page.ButtonOkClick();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    TClientDataSet* master = page.DmAssetsAndLiabilities()->CdsMaster();
    // The equal count, together with finding each ledger's item below, means the sheet has no row
    // without a ledger to check it.
    ASSERT_EQ(master->RecordCount(), int(ledgers.size()));
    int nonZero = 0;
    for (const auto& [item, sql] : ledgers) {
        // The sums are integers in Currency's raw units, a raw price times a plain quantity
        // included, so fromRaw takes them without rounding. If the query yields no value, value(0)
        // gives an empty one, which converts to 0.
        const Currency booked = Currency::fromRaw(ServerColumn(sql, {dc::CompanyCode}).value(0).toLongLong());
        ASSERT_TRUE(master->Locate(u"ItemName"_s, item, {})) << item.toStdString();
        EXPECT_EQ(master->FieldByName(u"ItemValue"_s)->AsCurrency(), booked) << item.toStdString();
        // Counted because a ledger and a row that are both zero would agree without showing
        // anything.
        if (!booked.isZero()) ++nonZero;
    }
    EXPECT_GE(nonZero, 6) << "the demo month books money, stock and members";
}

// The page's own right opens it: a shop assistant given only 资产及负债 reads it. Stock is counted
// at cost, which he may not see (no 成本价): those amounts show "*", and so do the totals they go
// into and their breakdowns with their sums, never 0.
TEST_F(AssetsAndLiabilities, ThePagesRightOpensItAndHiddenCostsShowAsterisksNeverZero) {
    namespace dc = kvo::server::demo_company;
    (*Server)->db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
                         "VALUES (?, ?, '资产及负债', 1)"_s,
                         {dc::CompanyCode, dc::ShopAssistant});
    // Signing in comes after the right is inserted and before the page exists, so the page is
    // built and loaded as the assistant.
    SignInAs(dc::ShopAssistant, ShopPassword);
    TFrameAssetsAndLiabilities page(nullptr);
    page.ButtonOkClick();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    TDmAssetsAndLiabilities* dm = page.DmAssetsAndLiabilities();
    TClientDataSet* master = dm->CdsMaster();
    ASSERT_EQ(master->RecordCount(), 9);
    for (const QString& name : {u"实时库存"_s, u"在途库存"_s, u"渠道库存"_s}) {
        ASSERT_TRUE(master->Locate(u"ItemName"_s, name, {}));
        // The displayed text is compared, not the amount, because the asterisk is what the user
        // sees.
        EXPECT_EQ(master->FieldByName(u"ItemValue"_s)->DisplayText(), u"*"_s) << name.toStdString();
        TClientDataSet* detail = dm->CdsDetail();
        for (detail->First(); !detail->Eof(); detail->Next())
            EXPECT_EQ(detail->FieldByName(u"ItemValue"_s)->DisplayText(), u"*"_s) << name.toStdString();
        EXPECT_EQ(Child<QLabel>(&page, "SumLabelItemValue")->text(), u"*"_s) << name.toStdString();
    }
    ASSERT_TRUE(master->Locate(u"ItemName"_s, u"实时库存"_s, {}));
    // The loop above also passes on an empty breakdown, so this makes sure there were stock rows
    // to mask.
    EXPECT_GT(dm->CdsDetail()->RecordCount(), 0) << "his shop's stock, by product type";
    ASSERT_TRUE(master->Locate(u"ItemName"_s, u"会员储蓄金"_s, {}));
    // Member funds contain no cost and must stay readable, which rules out a page that masks
    // everything.
    EXPECT_NE(master->FieldByName(u"ItemValue"_s)->DisplayText(), u"*"_s);
    EXPECT_EQ(Child<QLineEdit>(&page, "EditAssetsTotal")->text(), u"*"_s);
    EXPECT_EQ(Child<QLineEdit>(&page, "EditEquityTotal")->text(), u"*"_s);
    // The total is dereferenced, so it must hold a value: no stock cost goes into the liabilities,
    // and their sum stays visible.
    EXPECT_EQ(Child<QLineEdit>(&page, "EditLiabilitiesTotal")->text(),
              kvo::FormatFloat(u"###,###,###,###,##0.00", *dm->LiabilitiesTotal()));
}
