// The wholesale and retail price lists and the picture picker against the stand-in server: the
// profit maths beside a price and the red rows, the figures hidden without the rights to view
// cost and assessment prices, the export right, publishing refused without a picture, the
// labels composed, the label print refused on an unsaved row, and a picture linked only once
// its order is paid.

#include "tests/erp/masterdata/MasterDataFixture.h"
#include "tests/erp/workspace/ImportSheet.h"
#include "tests/support/Widgets.h"

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "erp/masterdata/DmKeptValue.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/masterdata/DmProductPrice.h"
#include "erp/masterdata/DmProductRetailPrice.h"
#include "erp/masterdata/DmProductTradePrice.h"
#include "erp/masterdata/FormSelectCloudProductPic.h"
#include "erp/workspace/FormProductPriceEdit.h"
#include "erp/workspace/FormProductRetailPriceEdit.h"
#include "erp/workspace/FrameProductRetailPriceBrowse.h"
#include "erp/workspace/FrameProductTradePriceBrowse.h"
#include "platform/data/ClientDataSet.h"
#include "server/DemoMasterData.h"
#include "server/ServerDb.h"
#include "server/SettingsLists.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FormPrint.h"
#include "toolkit/FormWeixinPayQRCode.h"
#include "toolkit/SumDBGrid.h"

#include <httplib.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidgetItem>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace dm = kvo::server::demo_masterdata;
namespace sl = kvo::server::settings_lists;

namespace {

// The page's modules work for the login that is current when they are made.
struct TCurrentLogin {
    // Puts the given login in the global pointer and remembers the one it replaces. The login is
    // not owned, so it must outlive this object.
    explicit TCurrentLogin(TDmGlobal* g) : saved(::DmGlobal) { ::DmGlobal = g; }
    // Declared after the login it points to, this object is destroyed first, so the global pointer
    // is restored before that login goes away.
    ~TCurrentLogin() { ::DmGlobal = saved; }
    TDmGlobal* saved;
};

} // namespace

// Gives each test one enabled product that has neither a wholesale nor a retail price, so that
// prices, stock and pictures set up by the test are the only ones it has. Receive and SetPrice
// write the starting data, PayOrder plays the payment, and LinkedPicture reads back the result. A
// price or a stock piece must be written before a page is opened or refreshed, since the tests
// read the lists as they were loaded then.
class PriceLists : public TMasterDataTest {
protected:
    // The configuration folder is redirected before the base SetUp runs, so that whatever the base
    // starts already sees the temporary one. The Excel hooks come after it because they need
    // Global.
    void SetUp() override {
        m_configHome = makeTempDir();
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_configHome.toLocal8Bit());
        TMasterDataTest::SetUp();
        InstallExcelHooks(*Global);
        // An enabled product without a price of either kind.
        TDmProductTradePrice trade(nullptr);
        trade.Open(QString());
        TDmProductRetailPrice retail(nullptr);
        retail.Open(QString());
        TClientDataSet* products = Global->DmProduct()->CdsProduct();
        // Stops at the first match, since a filled Product ends the loop. Both Locate calls must
        // fail, so a product priced in just one of the lists is passed over.
        for (products->First(); !products->Eof() && Product.isEmpty(); products->Next()) {
            const QString id = products->FieldByName(u"ProductId"_s)->AsString();
            if (products->FieldByName(u"State"_s)->AsString() == u"启用" &&
                !trade.PriceDataSet()->Locate(u"ProductId"_s, id) &&
                !retail.PriceDataSet()->Locate(u"ProductId"_s, id))
                Product = id;
        }
        // Without such a product the tests would run on an empty id, so the set-up fails here
        // instead.
        ASSERT_FALSE(Product.isEmpty());
    }
    // The old folder comes back only after the base has shut down, so the shutdown still works on
    // the temporary one.
    void TearDown() override {
        TMasterDataTest::TearDown();
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }

    // A stock record of one piece, received daysAgo at these cost and assessment prices.
    void Receive(qint64 firstInRaw, qint64 inRaw, int daysAgo, const QString& nodeId = dc::RootNodeId,
                 const QString& depotId = dm::MainDepotId) {
        // The same moment serves as first receipt, receipt and append time, so daysAgo alone sets
        // the age of the piece. Prices are given in ten-thousandths: 10000000 is 1,000.00. The
        // counter gives each piece its own code, T1, T2 and so on.
        const QDateTime at(QDate::currentDate().addDays(-daysAgo), QTime(9, 0));
        (*Server)->db().exec(
            u"INSERT INTO StockIn (CompanyCode, NodeId, DepotId, ProductId, UniqueCode, InBillType, "
            u"InSerialNo, "
            "InBillDate, FirstInBillDate, InQuantity, InRemainQuantity, FirstInPrice, InPrice, AppendTime) "
            "VALUES (?, ?, ?, ?, ?, '采购入库单', 'CGRK-TEST', ?, ?, 1, 1, ?, ?, ?)"_s,
            {dc::CompanyCode, nodeId, depotId, Product, u"T%1"_s.arg(++m_codes), at, at, firstInRaw, inRaw,
             at});
    }
    // Sets the price whether or not the product has one: an existing row is edited, otherwise a
    // row is appended and given its product names. A test can therefore call it again with a new
    // price, as the wholesale test does with 1100 and then 990.
    void SetPrice(TDmProductPrice& prices, const QString& price) {
        prices.Open(QString());
        TClientDataSet* cds = prices.PriceDataSet();
        if (cds->Locate(u"ProductId"_s, Product)) {
            cds->Edit();
        } else {
            cds->Append();
            FillProductNames(*Global, cds, Product);
        }
        // The two price modules share this helper but name their columns differently, so the
        // dataset's object name decides which pair is filled.
        cds->FieldByName(cds->objectName() == u"CdsProductTradePrice" ? u"TradePrice"_s : u"RetailPrice"_s)
            ->setAsString(price);
        // A floor of zero stays below the prices the tests use, so the rule that the floor may not
        // exceed the price does not get in the way.
        cds->FieldByName(cds->objectName() == u"CdsProductTradePrice" ? u"MinTradePrice"_s
                                                                      : u"MinRetailPrice"_s)
            ->setAsString(u"0"_s);
        cds->Post();
        prices.Save(true);
    }
    void PayOrder(const QString& serialNo) {
        httplib::Client http("127.0.0.1", (*Server)->port());
        const auto res = http.Post(
            "/admin/pay", {{"Authorization", "Bearer " + (*Server)->adminToken().toStdString()}},
            QJsonDocument(QJsonObject{{u"SerialNo"_s, serialNo}}).toJson().toStdString(), "application/json");
        ASSERT_TRUE(res && res->status == 200);
    }
    QString LinkedPicture() {
        // A new dialog does the lookup, so the answer does not come from the state of the dialog
        // under test.
        TFormProductRetailPriceEdit probe(nullptr);
        return probe.GetCloudProductId(Product);
    }

    QString Product;

private:
    QString m_configHome;
    QByteArray m_oldConfig;
    int m_codes = 0;
};

namespace {

// Takes the display text rather than the stored value, because units, rounding and the star mask
// belong to what the user sees.
QString Shown(TClientDataSet* ds, const char* field) {
    return ds->FieldByName(QString::fromUtf8(field))->DisplayText();
}

} // namespace

TEST_F(PriceLists, TheWholesaleListShowsStockAgeCostAssessmentAndProfits) {
    // 3 pieces aged 3, 3 and 4 days; cost 3000.00 in all, assessment 3150.00.
    Receive(10000000, 10500000, 3);
    Receive(10000000, 10500000, 3);
    Receive(10000000, 10500000, 4);
    TDmProductTradePrice prices(nullptr);
    // Ages of 3, 3 and 4 days make 10 / 3, shown as 3.3. Cost is 3000 / 3 = 1000, so a price of
    // 1100 earns 100, or 10.0 %. Assessment is 3150 / 3 = 1050, which leaves 50, and 50 / 1050 is
    // 4.8 %.
    SetPrice(prices, u"1100"_s);

    TFrameProductTradePriceBrowse page(nullptr);
    page.Open();
    TClientDataSet* r = page.CdsResult();
    ASSERT_TRUE(r->Locate(u"ProductId"_s, Product));
    EXPECT_EQ(r->FieldByName(u"InRemainQuantity"_s)->AsInteger(), 3);
    EXPECT_EQ(Shown(r, "AvgFirstInPeriod"), u"3.3 天"_s);
    EXPECT_EQ(Shown(r, "AvgFirstInPrice"), u"1,000.00"_s);
    EXPECT_EQ(Shown(r, "FirstInProfit"), u"100.00"_s);
    EXPECT_EQ(Shown(r, "FirstInProfitRate"), u"10.0 %"_s);
    EXPECT_EQ(Shown(r, "AvgInPrice"), u"1,050.00"_s);
    EXPECT_EQ(Shown(r, "InProfit"), u"50.00"_s);
    EXPECT_EQ(Shown(r, "InProfitRate"), u"4.8 %"_s);
    // RowIsRed takes no row and answers for the current one, so the cursor has to be on the
    // product first.
    EXPECT_FALSE(page.RowIsRed());

    // Below the average cost: the whole row is red.
    SetPrice(prices, u"990"_s);
    // The open page still holds the old price until it is refreshed. The position is not relied on
    // afterwards, so the product is located again.
    page.ToolButtonRefreshClick();
    ASSERT_TRUE(r->Locate(u"ProductId"_s, Product));
    EXPECT_EQ(Shown(r, "FirstInProfit"), u"-10.00"_s);
    EXPECT_TRUE(page.RowIsRed());

    // A product absent from the stock sums: empty figures, never red.
    ASSERT_TRUE(r->Locate(u"ProductId"_s, Product));
    // Leaves the cursor on the first row of another product. The checks below rest on that product
    // having no stock of its own.
    for (r->First(); !r->Eof(); r->Next())
        if (r->FieldByName(u"ProductId"_s)->AsString() != Product) break;
    ASSERT_FALSE(r->Eof());
    EXPECT_TRUE(r->FieldByName(u"InRemainQuantity"_s)->IsNull());
    EXPECT_TRUE(r->FieldByName(u"AvgFirstInPrice"_s)->IsNull());
    EXPECT_FALSE(page.RowIsRed());
}

// Both lists round the averages beside a price once from the exact quotient, half to even, alike:
// stock of 10.00, 10.00, 10.01 and 10.01 in two shops averages 10.005, 10.00 (away from zero it
// was 10.01 on the retail list); 10.00 and 10.0101 average 10.00505, 10.01 (through four decimals
// first, 10.0050, it was 10.00 on the wholesale list); ages of 2, 1, 1 and 1 days average 1.25, 1.2.
TEST_F(PriceLists, BothListsRoundTheirAveragesOnceHalfToEven) {
    struct Piece {
        qint64 firstIn, in;
        int daysAgo;
        QString node, depot;
    };
    const QString walkDepot = u"{A1000000-0000-4000-8000-000000000004}"_s;
    // The assessment prices follow the same pattern as the costs. In the first case they average
    // 15.005 and go to the even 15.00. In the second, 150000 and 150101 average 150050.5
    // ten-thousandths, or 15.00505, which is above the half and gives 15.01; cutting it to 15.0050
    // first would lose that.
    const struct {
        const char* what;
        std::vector<Piece> stock;
        const char16_t *cost, *assessed, *age;
    } cases[] = {
        {"halves",
         {{100000, 150000, 2, dc::RootNodeId, dm::MainDepotId},
          {100000, 150000, 1, dc::WalkNodeId, walkDepot},
          {100100, 150100, 1, dc::RootNodeId, dm::MainDepotId},
          {100100, 150100, 1, dc::WalkNodeId, walkDepot}},
         u"10.00",
         u"15.00",
         u"1.2 天"},
        {"just above a half",
         {{100000, 150000, 1, dc::RootNodeId, dm::MainDepotId},
          {100101, 150101, 2, dc::WalkNodeId, walkDepot}},
         u"10.01",
         u"15.01",
         u"1.5 天"},
    };
    // Only the stock changes between the cases, so both prices are set once. Without a price the
    // product would be missing from the wholesale list.
    TDmProductTradePrice trade(nullptr);
    SetPrice(trade, u"20"_s);
    TDmProductRetailPrice retail(nullptr);
    SetPrice(retail, u"20"_s);
    for (const auto& c : cases) {
        // Removes the pieces of the case before, which would otherwise enter the averages of this
        // one.
        SCOPED_TRACE(c.what);
        (*Server)->db().exec(u"DELETE FROM StockIn WHERE CompanyCode = ? AND ProductId = ?"_s,
                             {dc::CompanyCode, Product});
        for (const Piece& p : c.stock)
            Receive(p.firstIn, p.in, p.daysAgo, p.node, p.depot);
        TFrameProductTradePriceBrowse wholesale(nullptr);
        wholesale.Open();
        TFrameProductRetailPriceBrowse retailList(nullptr);
        retailList.Open();
        // Both lists are held to the same expected texts, so a difference in rounding between them
        // fails on one of the two.
        for (TClientDataSet* r : {wholesale.CdsResult(), retailList.CdsResult()}) {
            ASSERT_TRUE(r->Locate(u"ProductId"_s, Product));
            // Each piece has a quantity of one, so the total over both shops equals the number of
            // pieces.
            EXPECT_EQ(r->FieldByName(u"InRemainQuantity"_s)->AsInteger(), int(c.stock.size()));
            EXPECT_EQ(Shown(r, "AvgFirstInPrice"), QString::fromUtf16(c.cost))
                << r->objectName().toStdString();
            EXPECT_EQ(Shown(r, "AvgInPrice"), QString::fromUtf16(c.assessed))
                << r->objectName().toStdString();
            EXPECT_EQ(Shown(r, "AvgFirstInPeriod"), QString::fromUtf16(c.age))
                << r->objectName().toStdString();
        }
    }
}

TEST_F(PriceLists, WithoutTheRightsCostAndAssessmentFiguresAreStarsAndExportIsRefused) {
    // In the shop the assistant works in: the only stock he sees.
    Receive(10000000, 10500000, 3, dc::WalkNodeId, u"{A1000000-0000-4000-8000-000000000004}"_s);
    TDmProductTradePrice prices(nullptr);
    SetPrice(prices, u"1100"_s);
    // He may view stock and the wholesale price list, nothing else of them.
    (*Server)->db().exec(u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, "
                         "CanBrowse) VALUES (?, ?, '批发价', 1)"_s,
                         {dc::CompanyCode, dc::ShopAssistant});
    // The permission row is in place before this sign-in, so it counts whether rights are read at
    // sign-in or later.
    auto shop = SignIn(dc::ShopAssistant, ShopPassword);
    // The pages below are declared after this and so are destroyed while the assistant is still
    // the current login.
    TCurrentLogin current(shop.get());
    TFrameProductTradePriceBrowse page(nullptr);
    page.Open();
    TClientDataSet* r = page.CdsResult();
    ASSERT_TRUE(r->Locate(u"ProductId"_s, Product));
    EXPECT_EQ(r->FieldByName(u"InRemainQuantity"_s)->AsInteger(), 1);
    for (const char* f : {"AvgFirstInPrice", "FirstInProfit", "FirstInProfitRate", "LastPurchasePrice",
                          "AvgInPrice", "InProfit", "InProfitRate"}) {
        EXPECT_EQ(Shown(r, f), u"*"_s) << f;
        // The display text alone would not show that the mask sits in the format itself, which the
        // exports use.
        EXPECT_TRUE(r->FieldByName(QString::fromUtf8(f))->DisplayFormat().startsWith(u'*'))
            << f << ": masked in exports too";
    }
    EXPECT_TRUE(ErrorOf([&] { page.ToolButtonExportClick(); }).startsWith(u"没有批发价的导出权限"_s))
        << ErrorOf([&] { page.ToolButtonExportClick(); }).toStdString();

    // The retail list asks its own right to view retail prices first.
    TFrameProductRetailPriceBrowse retail(nullptr);
    // The right is asked when the page opens, before any list is shown; the permission added above
    // covers the wholesale list only.
    EXPECT_TRUE(ErrorOf([&] { retail.Open(); }).startsWith(u"没有零售价的查看权限"_s));
}

TEST_F(PriceLists, PublishingNeedsAPictureAndTheLabelsAreComposedInOrder) {
    TFormProductRetailPriceEdit dialog(nullptr);
    dialog.Open(Product);
    TClientDataSet* cds = dialog.Dm()->PriceDataSet();
    // The product has no retail price yet, so the dialog starts on a new row, and that row is set
    // to be published by default.
    EXPECT_EQ(cds->State(), dsInsert);
    EXPECT_EQ(cds->FieldByName(u"O2OVisible"_s)->AsString(), u"发布"_s);
    cds->FieldByName(u"RetailPrice"_s)->setAsString(u"1999"_s);
    EXPECT_EQ(ErrorOf([&] { dialog.ToolButtonSaveClick(); }), u"选择发布到零售商城时，必须先指定商品图片"_s);
    EXPECT_EQ(cds->State(), dsInsert) << "nothing sent, the row as it was";
    // The refused save left the row inserting, so there is still nothing stored to print a label
    // from.
    EXPECT_EQ(ErrorOf([&] { dialog.ToolButtonPrintClick(); }), u"请先保存数据"_s);

    // An unpublished price needs no picture, which lets the next save through.
    cds->FieldByName(u"O2OVisible"_s)->setAsString(u"不发布"_s);
    dialog.findChild<QCheckBox*>(u"CheckBoxCheap"_s)->setChecked(true);
    dialog.findChild<QCheckBox*>(u"CheckBoxParts"_s)->setChecked(true);
    dialog.ToolButtonSaveClick();
    EXPECT_EQ(cds->FieldByName(u"HotLabel"_s)->AsString(), u"特价商品;精品配件"_s);

    // Saved: a click on a label box starts an edit; printing now opens the print dialog.
    dialog.findChild<QCheckBox*>(u"CheckBoxOptimize"_s)->click();
    EXPECT_EQ(cds->State(), dsEdit);
    dialog.ToolButtonSaveClick();
    // This box was ticked last but its label comes first: the order is fixed by the labels, not by
    // the ticking.
    EXPECT_EQ(cds->FieldByName(u"HotLabel"_s)->AsString(), u"优选商品;特价商品;精品配件"_s);
    QString printed;
    Dialogs = [&](QDialog& d) {
        auto& print = dynamic_cast<TFormPrint&>(d);
        printed = print.StyleFileName();
        EXPECT_EQ(print.MasterDataset(), cds);
        // Zero is the result of a rejected dialog, so the test ends at the print dialog without
        // confirming it.
        return 0;
    };
    dialog.ToolButtonPrintClick();
    EXPECT_EQ(printed, u"零售价标签.xlt"_s);
    EXPECT_TRUE(Questions.contains(u"请在后续的窗口中, 设定商品“"_s +
                                   Global->DmProduct()->GetShopProductName(Product) + u"”的打印份数"_s));
}

TEST_F(PriceLists, APictureIsLinkedOnlyOnceItsOrderIsPaid) {
    // Pays (or not) inside the payment dialog, ticking its countdown by hand.
    bool pay = false;
    // One handler serves both dialogs of the purchase: the picker comes first and the payment
    // dialog follows the selection. It reads pay by reference, so the second round needs only the
    // flag changed.
    Dialogs = [&](QDialog& d) {
        if (auto* picker = dynamic_cast<TFormSelectCloudProductPic*>(&d)) {
            // Called by hand so that the catalogue is loaded before it is searched.
            picker->FormShow();
            TClientDataSet* catalogue = picker->CdsCloudProduct();
            EXPECT_TRUE(catalogue->Locate(u"ProductId"_s, sl::KnownCloudProductId));
            // Follows the tree by the texts of its nodes, from the top level down to the picture's
            // name.
            picker->Tree()->FindPosition({u"手机"_s, u"华为"_s, u"Mate 60 Pro"_s, sl::KnownCloudProductName});
            EXPECT_EQ(picker->ShownPictures(), 2) << "the second of three pictures is missing";
            auto* params = picker->findChild<QTableWidget*>(u"StringGrid1"_s);
            EXPECT_EQ(params->item(0, 0)->text(), u"屏幕尺寸"_s);
            EXPECT_EQ(params->item(0, 1)->text(), u"6.82英寸"_s);
            EXPECT_EQ(params->item(2, 0)->text(), QString()) << "an empty row before a 【 line";
            picker->ButtonSelectClick();
            return picker->result();
        }
        auto& dialog = dynamic_cast<TFormWeixinPayQRCode&>(d);
        EXPECT_EQ(dialog.BillType, u"商品图片服务订单"_s);
        EXPECT_EQ(dialog.Total, Currency::fromInt(1));
        dialog.Start();
        // With the timer stopped, time moves only by the Tick calls below, so the test neither
        // waits for the real countdown nor races with it.
        dialog.Timer()->stop();
        // Paid before the first tick, so that a check made during the countdown can find the
        // payment.
        if (pay) PayOrder(dialog.SerialNo);
        // Stops as soon as the dialog has a result other than zero. Unpaid, the result stays zero
        // and the loop uses up its 61 ticks, which plays the whole countdown.
        for (int i = 0; i < 61 && dialog.result() == 0; ++i) {
            dialog.Tick();
            // A check is answered through the event loop, so events are processed until it is
            // done. Ten seconds per tick keep a lost answer from hanging the test.
            QDeadlineTimer deadline(10000);
            while (dialog.Checking() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return dialog.result();
    };
    TFormProductRetailPriceEdit edit(nullptr);
    edit.Open(Product);
    edit.ButtonSelectCloudProductPicClick();
    EXPECT_EQ(LinkedPicture(), QString()) << "unpaid: nothing linked";
    EXPECT_TRUE(Questions.contains(u"订单没有支付，商品图片未指定。"_s));

    pay = true;
    edit.ButtonSelectCloudProductPicClick();
    // The ids are compared without regard to letter case, since only the identity of the picture
    // matters.
    EXPECT_EQ(LinkedPicture().compare(sl::KnownCloudProductId, Qt::CaseInsensitive), 0);
    // Published with a picture: the save goes through.
    edit.Dm()->PriceDataSet()->FieldByName(u"RetailPrice"_s)->setAsString(u"1999"_s);
    edit.ToolButtonSaveClick();
    EXPECT_TRUE(edit.DataChanged());
}

TEST_F(PriceLists, TheMallFiltersShowPublishedOrUnpublishedRows) {
    TFrameProductRetailPriceBrowse page(nullptr);
    page.Open();
    TClientDataSet* r = page.CdsResult();
    const int all = r->RecordCount();
    int counted = 0;
    // Each pair joins the text expected in the rows with the click that should filter for it. The
    // second click follows the first without a reset, so it must replace that filter and not
    // narrow it further.
    for (const auto& [visible, click] :
         {std::pair{u"发布"_s, &TFrameProductRetailPriceBrowse::LabelO2OVisibleClick},
          std::pair{u"不发布"_s, &TFrameProductRetailPriceBrowse::LabelO2OUnvisibleClick}}) {
        (page.*click)();
        for (r->First(); !r->Eof(); r->Next(), ++counted)
            EXPECT_EQ(r->FieldByName(u"O2OVisible"_s)->AsString(), visible);
    }
    // The counter runs on over both filters: together they must show each row once, so no row may
    // hold a third value.
    EXPECT_EQ(counted, all);
    page.LabelAllDataClick();
    EXPECT_EQ(r->RecordCount(), all);
}

TEST_F(PriceLists, AnImportWritesThePricesBackAndRefusesAFloorAboveThePrice) {
    TFrameProductTradePriceBrowse page(nullptr);
    page.Open();
    // Counted before the import, because the product is not listed until it has a price.
    const int listed = page.CdsResult()->RecordCount();
    const QString code = Global->DmProduct()->GetProductCode(Product);
    const QStringList head{u"商品编码"_s, u"批发报价"_s, u"最低批发价"_s};
    const QString dir = makeTempDir();
    // The floor of 120 lies above the price of 100, so the row must be refused; the second sheet
    // swaps the two figures and is accepted.
    const TImportResult refused =
        ImportSheet(&page, {head, {code, u"100"_s, u"120"_s}}, dir + u"/a.xlsx"_s, Dialogs);
    EXPECT_TRUE(refused.Refusal.contains(u"最低批发价不能大于批发价"_s)) << refused.Refusal.toStdString();
    TDmProductTradePrice stored(nullptr);
    // The price of a product without one reads as zero, which is how this test sees that nothing
    // was stored.
    EXPECT_EQ(stored.PriceOf(Product), Currency()) << "nothing stored";

    const TImportResult done =
        ImportSheet(&page, {head, {code, u"120"_s, u"100"_s}}, dir + u"/b.xlsx"_s, Dialogs);
    EXPECT_EQ(done.Refusal, QString());
    EXPECT_EQ(stored.PriceOf(Product), Currency::fromInt(120));
    // The sheet has no column for this field, so the import itself must have set the new row to
    // published.
    EXPECT_EQ(stored.PriceDataSet()->FieldByName(u"B2BVisible"_s)->AsString(), u"发布"_s);
    EXPECT_EQ(page.CdsResult()->RecordCount(), listed + 1);
}

TEST_F(PriceLists, ASavedPriceStaysInItsPlaceInTheList) {
    TFrameProductTradePriceBrowse page(nullptr);
    page.Open();
    TClientDataSet* r = page.CdsResult();
    // The test works on the eighth row, so the list has to reach beyond it.
    ASSERT_GT(r->RecordCount(), 10);
    // Lists the product ids in their shown order and puts the cursor back. Record numbers count
    // from 1, so a cursor on row 8 returns by going to the first row and moving 7.
    const auto shown = [&] {
        QStringList ids;
        const int at = r->RecNo();
        for (r->First(); !r->Eof(); r->Next())
            ids << r->FieldByName(u"ProductId"_s)->AsString();
        r->First();
        r->MoveBy(at - 1);
        return ids;
    };
    auto* grid = Child<TSumDBGrid>(&page, "SumDBGrid1");
    // As opened (by name), then by name downwards with two title clicks.
    for (int clicks : {0, 2}) {
        SCOPED_TRACE(clicks);
        for (int i = 0; i < clicks; ++i)
            grid->TitleClick(grid->FindColumnByName(u"ShopProductName"_s));
        const QStringList before = shown();
        r->First();
        // Seven steps from the first row lead to record number 8, the number expected again after
        // the save.
        r->MoveBy(7);
        const QString id = r->FieldByName(u"ProductId"_s)->AsString();
        Dialogs = [&](QDialog& d) {
            auto& edit = dynamic_cast<TFormProductPriceEdit&>(d);
            TClientDataSet* price = edit.Dm()->PriceDataSet();
            price->Edit();
            TField* floor = price->FieldByName(u"MinTradePrice"_s);
            // Lowering the floor by one makes a real change that cannot lift it above the price,
            // and it leaves the name, by which the list is sorted, untouched.
            floor->setAsCurrency(floor->AsCurrency() - Currency::fromInt(1));
            edit.ToolButtonSaveClick();
            return int(QDialog::Accepted);
        };
        page.ToolButtonOpenClick();
        EXPECT_EQ(Errors, QStringList());
        // Three things must hold after the save: the cursor is on the same product, at the same
        // number, and the order of the whole list is unchanged.
        EXPECT_EQ(r->FieldByName(u"ProductId"_s)->AsString(), id);
        EXPECT_EQ(r->RecNo(), 8) << "the row saved is where it was";
        EXPECT_EQ(shown(), before);
    }
}

TEST_F(PriceLists, TheDemoPublishesOnlyPricesWithAPictureSoTheirChangesSave) {
    TFrameProductRetailPriceBrowse page(nullptr);
    page.Open();
    page.LabelO2OVisibleClick();
    TClientDataSet* r = page.CdsResult();
    ASSERT_GT(r->RecordCount(), 0) << "the online shop shows something";
    // The ids are gathered first, so the picture lookups below do not depend on the list's cursor.
    QStringList published;
    for (r->First(); !r->Eof(); r->Next())
        published << r->FieldByName(u"ProductId"_s)->AsString();
    TFormProductRetailPriceEdit probe(nullptr);
    for (const QString& id : published)
        EXPECT_FALSE(probe.GetCloudProductId(id).isEmpty())
            << Global->DmProduct()->GetShopProductName(id).toStdString();
    // A user's first change of a published price saves.
    TFormProductRetailPriceEdit dialog(nullptr);
    dialog.Open(published.first());
    TField* price = dialog.Dm()->PriceDataSet()->FieldByName(u"RetailPrice"_s);
    // This product already has a price, so the dialog opens on a stored row that must be put in
    // edit before the field is set.
    dialog.Dm()->PriceDataSet()->Edit();
    price->setAsCurrency(price->AsCurrency() + Currency::fromInt(10));
    // The row is still published, so this save passes the picture check that stops a published
    // price without one.
    EXPECT_EQ(ErrorOf([&] { dialog.ToolButtonSaveClick(); }), u"<no error>"_s);
    EXPECT_TRUE(dialog.DataChanged());
}
