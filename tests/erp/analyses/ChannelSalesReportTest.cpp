// The channel sales report against the stand-in server with a month of the demo company's bills:
// the settled lines per product with profits and margins, margins never summed, and a shop's user
// without the cost right who sees "*" and is offered no cost in the pivot.

#include "tests/erp/reports/ReportsFixture.h"

#include "core/KvoErpWeb.h"
#include "erp/analyses/DmChannelSales.h"
#include "erp/analyses/FrameChannelSalesCenter.h"
#include "erp/analyses/FrameChannelSalesDetail.h"
#include "erp/analyses/FrameChannelSalesSum.h"
#include "tests/support/Widgets.h"
#include "toolkit/FrameTwoDimData.h"
#include "toolkit/SumDBGrid.h"

#include <QComboBox>

#include <map>

using namespace kvo::test;

// Queries the channel sales centre and checks its summary, detail and pivot pages against the
// settled lines they are built from. A test sends a date condition through InnerQuery, stops if
// Errors is not empty, and then takes the pages by sheet name. The first test adds up the line
// dataset itself and holds the summary to that; the second writes one placement and its settlement
// for a single shop and reads them as that shop's user. Rows a test adds must be on the server
// before InnerQuery runs.
class ChannelSalesReport : public TReportsTest {
protected:
    // Fetches the enabled shops from the address book and unpacks the reply into a new dataset
    // that the caller owns. In NodeSelected(Shops().get()) the dataset lives only until the end of
    // that statement.
    std::unique_ptr<TClientDataSet> Shops() {
        auto rows = std::make_unique<TClientDataSet>();
        rows->setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(Global->LoginId(), u"下属门店"_s,
                                                                        u"State = '启用'"_s, QString()))
                          .toByteArray());
        return rows;
    }
    // Turns a condition on BillDate into one on OutBillDate, at each place the name occurs, so
    // lines are chosen by the day they were settled.
    QString Range() const { return LastDays(60).replace(u"BillDate"_s, u"OutBillDate"_s); }
};

TEST_F(ChannelSalesReport, SettledLinesSumPerProductWithMarginsThatAreNotAddedUp) {
    TFrameChannelSalesCenter centre(nullptr);
    centre.NodeSelected(Shops().get());
    centre.InnerQuery(Range());
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    TClientDataSet* lines = centre.DmChannelSales()->CdsChannelSalesStock();
    ASSERT_GT(lines->RecordCount(), 0);
    std::map<QString, std::pair<int, qint64>> expected; // code → quantity, sales
    for (lines->First(); !lines->Eof(); lines->Next()) {
        EXPECT_EQ(lines->FieldByName(u"OutBillType"_s)->AsString(), u"渠道结算单"_s);
        // A code met for the first time gets a pair of zeros, so adding can start at once.
        auto& e = expected[lines->FieldByName(u"ProductCode"_s)->AsString()];
        e.first += lines->FieldByName(u"OutQuantity"_s)->AsInteger();
        e.second += lines->FieldByName(u"OutTotal"_s)->AsCurrency().raw();
    }
    auto* sum = qobject_cast<TFrameChannelSalesSum*>(centre.Page(u"TabSheetSum"_s));
    ASSERT_NE(sum, nullptr);
    TClientDataSet* rows = sum->CdsResult();
    // Compared before the loop, because expected[] below adds a zero entry for a code it does not
    // know and would change the size.
    EXPECT_EQ(rows->RecordCount(), int(expected.size()));
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const auto& e = expected[rows->FieldByName(u"ProductCode"_s)->AsString()];
        EXPECT_EQ(rows->FieldByName(u"OutQuantity"_s)->AsInteger(), e.first);
        const qint64 out = rows->FieldByName(u"OutTotal"_s)->AsCurrency().raw();
        EXPECT_EQ(out, e.second);
        const qint64 profit = rows->FieldByName(u"FirstInProfitTotal"_s)->AsCurrency().raw();
        EXPECT_EQ(profit, out - rows->FieldByName(u"FirstInTotal"_s)->AsCurrency().raw());
        // A product with no sales amount has no margin to compare, and the division would be by
        // zero.
        if (out != 0) {
            // The margin is a percentage of sales, and the raw units cancel out. Sales of 1800000
            // against a cost of 2000000 give -200000 * 100 / 1800000 = -11.11, so a margin rounded
            // to -11.1 passes.
            EXPECT_NEAR(rows->FieldByName(u"FirstInProfitRate"_s)->AsFloat(),
                        double(profit) * 100.0 / double(out), 0.05);
        }
    }
    // SumFields is one string, so this finds Rate inside a longer field name too. Margins of 10
    // and 20 percent do not make 30.
    EXPECT_FALSE(sum->Grid()->SumFields().contains(u"Rate"_s)) << sum->Grid()->SumFields().toStdString();
    EXPECT_TRUE(sum->Grid()->SumFields().contains(u"OutTotal"_s));

    centre.ShowTab(u"TabSheetDetail"_s);
    auto* detail = qobject_cast<TFrameChannelSalesDetail*>(centre.Page(u"TabSheetDetail"_s));
    ASSERT_NE(detail, nullptr);
    // The detail keeps one row per settled line, where the summary has one per product.
    EXPECT_EQ(detail->CdsResult()->RecordCount(), lines->RecordCount());
    detail->CdsResult()->First();
    EXPECT_GE(detail->CdsResult()->FieldByName(u"SalePeriod"_s)->AsInteger(), 0);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(ChannelSalesReport, WithoutTheCostRightCostsAreMaskedAndNotOffered) {
    // The walk-street shop settles a line of its own.
    const QString partner =
        ServerColumn(u"SELECT AddressBookId FROM AddressBook WHERE CompanyCode = '10000' AND "
                     "AddressBookType = '下游批发商' LIMIT 1"_s)[0];
    const QString product =
        ServerColumn(u"SELECT ProductId FROM Product WHERE CompanyCode = '10000' LIMIT 1"_s)[0];
    // The day comes from the server's clock and must fall inside Range() for the line to be found.
    // The placement is written with 2 in and 0 remaining because the settlement takes both pieces;
    // it refers to the placement through InId 900001.
    const QString day = Global->RapidServerTime().date().toString(u"yyyy-MM-dd"_s);
    (*Server)->db().exec(
        u"INSERT INTO ChannelStockIn (Id, CompanyCode, NodeId, PartnerId, ProductId, InBillType, "
        "InSerialNo, InBillDate, FirstInBillDate, InQuantity, InRemainQuantity, FirstInPrice, InPrice, "
        "AppendTime) VALUES (900001, '10000', ?, ?, ?, '渠道出库单', 'QDCK-W', ?, ?, 2, 0, 1000000, "
        "1200000, ?)"_s,
        {WalkNodeId, partner, product, day, day, day});
    (*Server)->db().exec(
        u"INSERT INTO ChannelStockOut (CompanyCode, InId, NodeId, PartnerId, ProductId, OutBillType, "
        "OutSerialNo, OutBillDate, OutQuantity, OutPrice, AppendTime) VALUES ('10000', 900001, ?, ?, "
        "?, '渠道结算单', 'QDJS-W', ?, 2, 900000, ?)"_s,
        {WalkNodeId, partner, product, day, day});
    SignInAs(dc::ShopAssistant, ShopPassword);
    TFrameChannelSalesCenter centre(nullptr);
    centre.InnerQuery(Range());
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    auto* sum = qobject_cast<TFrameChannelSalesSum*>(centre.Page(u"TabSheetSum"_s));
    ASSERT_NE(sum, nullptr);
    // No shops are selected here, yet only the line written above may appear, not the demo
    // company's other settlements. The quantity of 2 below confirms that nothing else was added
    // into the row.
    ASSERT_EQ(sum->CdsResult()->RecordCount(), 1);
    // The margin is masked like the cost, since sales of 1800000 at -11.11 percent would give the
    // cost of 2000000 away.
    EXPECT_EQ(sum->CdsResult()->FieldByName(u"FirstInProfitRate"_s)->DisplayFormat(), u"*"_s);
    EXPECT_EQ(sum->CdsResult()->FieldByName(u"OutQuantity"_s)->AsInteger(), 2);
    centre.ShowTab(u"TabSheetDetail"_s);
    centre.ShowTab(u"TabSheetTwoDim"_s);
    auto* pivot = qobject_cast<TFrameTwoDimData*>(centre.Page(u"TabSheetTwoDim"_s));
    ASSERT_NE(pivot, nullptr);
    QStringList values;
    for (int i = 0; i < Child<QComboBox>(pivot, "ComboBoxValue")->count(); ++i)
        values << Child<QComboBox>(pivot, "ComboBoxValue")->itemText(i);
    // The whole list is compared, order included, so a cost or profit entry anywhere in it fails.
    EXPECT_EQ(values, (QStringList{u"数量"_s, u"销售金额"_s}));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}
