// The channel in/out report against the stand-in server with a month of the demo company's
// bills: start + placed − returned − settled = end for every shop, customer and product, the end
// equal to what the customers hold now, and the movement columns that stay 0 hidden.

#include "tests/erp/reports/ReportsFixture.h"

#include "core/KvoErpWeb.h"
#include "erp/analyses/DmChannelIO.h"
#include "erp/analyses/FrameChannelIOCenter.h"
#include "erp/analyses/FrameChannelIODetail.h"
#include "erp/analyses/FrameChannelIOSum.h"
#include "erp/workspace/DmChannelStock.h"
#include "toolkit/Column.h"
#include "toolkit/SumDBGrid.h"

#include <QTabWidget>

#include <map>

using namespace kvo::test;

class ChannelIOReport : public TReportsTest {
protected:
    std::unique_ptr<TClientDataSet> Shops() {
        auto rows = std::make_unique<TClientDataSet>();
        rows->setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(Global->LoginId(), u"下属门店"_s,
                                                                        u"State = '启用'"_s, QString()))
                          .toByteArray());
        return rows;
    }
    static QString Key(TClientDataSet* ds) {
        return ds->FieldByName(u"NodeName"_s)->AsString() + u'|' +
               ds->FieldByName(u"PartnerName"_s)->AsString() + u'|' +
               ds->FieldByName(u"ShopProductName"_s)->AsString();
    }
    // What each customer holds now, by shop, customer and product.
    std::map<QString, int> HeldNow() {
        TDmChannelStock now(nullptr);
        now.OpenChannelIn(u"(InRemainQuantity > 0)"_s);
        std::map<QString, int> held;
        TClientDataSet* in = now.CdsChannelIn();
        for (in->First(); !in->Eof(); in->Next())
            held[Key(in)] += in->FieldByName(u"InRemainQuantity"_s)->AsInteger();
        return held;
    }
};

TEST_F(ChannelIOReport, EveryCustomerBalancesAndEndsWithWhatHeHoldsNow) {
    const std::map<QString, int> held = HeldNow();
    ASSERT_GE(held.size(), 2u);
    TFrameChannelIOCenter centre(nullptr);
    centre.NodeSelected(Shops().get());
    // The whole history, then a range that starts inside it: the opening stock comes from the
    // server's sums, the movements from the records, and both end where the customers are now.
    for (const int days : {60, 5, 0}) {
        SCOPED_TRACE(days);
        centre.InnerQuery(LastDays(days));
        ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
        auto* sum = qobject_cast<TFrameChannelIOSum*>(centre.Page(u"TabSheetSum"_s));
        ASSERT_NE(sum, nullptr);
        TClientDataSet* rows = sum->CdsResult();
        std::map<QString, int> ended;
        const auto value = [&](const char16_t* f) {
            return rows->FieldByName(QString::fromUtf16(f))->AsInteger();
        };
        const auto money = [&](const char16_t* f) {
            return rows->FieldByName(QString::fromUtf16(f))->AsCurrency().raw();
        };
        bool moved[3] = {false, false, false};
        for (rows->First(); !rows->Eof(); rows->Next()) {
            EXPECT_EQ(value(u"EndQuantity"), value(u"StartQuantity") + value(u"InQuantity") -
                                                 value(u"RtnQuantity") - value(u"SaleQuantity"))
                << Key(rows).toStdString();
            EXPECT_EQ(money(u"EndTotal"),
                      money(u"StartTotal") + money(u"InTotal") - money(u"RtnTotal") - money(u"SaleTotal"));
            if (days == 60) {
                EXPECT_EQ(value(u"StartQuantity"), 0) << Key(rows).toStdString();
            }
            moved[0] = moved[0] || value(u"InQuantity") != 0;
            moved[1] = moved[1] || value(u"RtnQuantity") != 0;
            moved[2] = moved[2] || value(u"SaleQuantity") != 0;
            if (value(u"EndQuantity") != 0) ended[Key(rows)] = value(u"EndQuantity");
        }
        EXPECT_EQ(ended, held);
        // A movement column shows only when the range has that movement.
        const char16_t* columns[3] = {u"InQuantity", u"RtnQuantity", u"SaleQuantity"};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sum->Grid()->FindColumnByName(QString::fromUtf16(columns[i]))->Visible(), moved[i])
                << QString::fromUtf16(columns[i]).toStdString();
        if (days == 60) {
            EXPECT_TRUE(moved[0]);
            EXPECT_TRUE(moved[2]);
        }
    }

    // The detail: placements positive, settlements negative and drawn fuchsia.
    centre.InnerQuery(LastDays(60));
    centre.ShowTab(u"TabSheetDetail"_s);
    auto* detail = qobject_cast<TFrameChannelIODetail*>(centre.Page(u"TabSheetDetail"_s));
    ASSERT_NE(detail, nullptr);
    TClientDataSet* rows = detail->CdsResult();
    ASSERT_TRUE(rows->Locate(u"BillType"_s, u"渠道结算单"_s, {}));
    EXPECT_LT(rows->FieldByName(u"Quantity"_s)->AsInteger(), 0);
    EXPECT_EQ(RowColour(detail), QColor(Qt::magenta));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(ChannelIOReport, AShopUsersReportKeepsToHisShopAndHisConditionsKeepTheirCase) {
    TFrameChannelIOCenter centre(nullptr);
    EXPECT_EQ(ErrorOf([&] { centre.InnerQuery(u"(BillDate >= '2017-01-01')"_s); }),
              u"查询条件欠缺结束日期"_s);
    EXPECT_EQ(
        ErrorOf([&] { centre.InnerQuery(u"(BillDate >= '2017-01-01') and (BillDate <= '2018-01-03')"_s); }),
        u"开始日期和结束日期之间不能超过一年。"_s);
    // A condition's value goes to the server as written.
    centre.NodeSelected(Shops().get());
    const QString name = ServerColumn(u"SELECT p.ShopProductName FROM ChannelStockIn s JOIN Product p ON "
                                      "p.ProductId = s.ProductId LIMIT 1"_s)[0];
    centre.InnerQuery(LastDays(60) + u" and (ShopProductName = '"_s + name + u"')"_s);
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    TClientDataSet* detail = centre.DmChannelIO()->CdsDetail();
    ASSERT_GT(detail->RecordCount(), 0);
    for (detail->First(); !detail->Eof(); detail->Next())
        EXPECT_EQ(detail->FieldByName(u"ShopProductName"_s)->AsString(), name);
    // The demo's channel stock is the head office's: the walk-street shop's user has none.
    SignInAs(dc::ShopAssistant, ShopPassword);
    TDmChannelIO dm(nullptr);
    dm.Open(LastDays(60));
    EXPECT_EQ(dm.CdsDetail()->RecordCount(), 0);
    EXPECT_EQ(dm.CdsPrior()->RecordCount(), 0);
}
