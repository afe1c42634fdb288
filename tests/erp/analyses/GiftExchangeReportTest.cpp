// The gift exchange report against the stand-in server: the range rule, the summary and detail
// of gift lines, the statistics presets and the detail's layout kept across a new sign-in.

#include "tests/erp/reports/ReportsFixture.h"

#include "core/KvoErpWeb.h"
#include "erp/analyses/DmGiftExchangeHistory.h"
#include "erp/analyses/FrameGiftExchangeHistoryCenter.h"
#include "erp/analyses/FrameGiftExchangeHistoryDetail.h"
#include "erp/analyses/FrameGiftExchangeHistorySum.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FrameTwoDimData.h"

#include <QTabWidget>

#include <map>

using namespace kvo::test;

class GiftExchangeReport : public TReportsTest {
protected:
    // A gift line of the shop: units of the product of a stock record there, at points per unit.
    void Exchange(const QString& Node, const QString& Serial, int Quantity, int Points) {
        const QStringList in = ServerColumn(
            u"SELECT Id || '|' || DepotId || '|' || ProductId FROM StockIn WHERE CompanyCode = '10000' AND "
            "NodeId = ? ORDER BY ProductId, Id LIMIT 1"_s,
            {Node});
        ASSERT_EQ(in.size(), 1) << Node.toStdString();
        const QStringList parts = in[0].split(u'|');
        kvo::server::Statement st(
            (*Server)->db(),
            u"INSERT INTO StockOut (CompanyCode, InId, NodeId, DepotId, ProductId, OutBillType, "
            "OutSerialNo, OutBillDate, OutQuantity, OutPrice, Note, AppendTime) VALUES "
            "('10000', ?, ?, ?, ?, '礼品兑换出库单', ?, ?, ?, ?, '兑换', ?)"_s);
        // A bill's date is its day; the line was approved just now.
        const QString day = Global->RapidServerTime().toString(u"yyyy-MM-dd 00:00:00.000"_s);
        const QString now = Global->RapidServerTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
        st.bindAll({parts[0].toLongLong(), Node, parts[1], parts[2], Serial, day, Quantity,
                    qlonglong(Points) * 10000, now});
        st.exec();
        Product = ServerColumn(u"SELECT ShopProductName FROM Product WHERE ProductId = ?"_s, {parts[2]})[0];
    }
    std::unique_ptr<TClientDataSet> AllShops() {
        auto rows = std::make_unique<TClientDataSet>();
        rows->setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(Global->LoginId(), u"下属门店"_s,
                                                                        u"State = '启用'"_s, QString()))
                          .toByteArray());
        return rows;
    }
    QString Personal(const QString& App, const QString& Key) {
        return Global->RIOErpWeb()->GetPersonal(Global->LoginId(), App, Key);
    }
    QString Product;
};

TEST_F(GiftExchangeReport, RefusesMoreThanAYearAndSumsGiftLinesPerShopAndGift) {
    Exchange(WalkNodeId, u"LPDH-1"_s, 1, 100);
    Exchange(WalkNodeId, u"LPDH-2"_s, 2, 100);
    Exchange(dc::RootNodeId, u"LPDH-3"_s, 1, 50);

    TFrameGiftExchangeHistoryCenter centre(nullptr);
    EXPECT_TRUE(centre.PageControl()->isHidden());
    struct Case {
        const char16_t* filter;
        const char16_t* error;
    } cases[] = {
        {u"(BillDate >= '2016-01-01') and (BillDate <= '2017-01-01')", u"<no error>"},
        {u"(BillDate >= '2017-01-01') and (BillDate <= '2018-01-03')",
         u"开始日期和结束日期之间不能超过一年。"},
        {u"(BillDate >= '2017-3-1') and (BillDate <= '2017-1-1')", u"<no error>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { centre.InnerQuery(QString::fromUtf16(c.filter)); }),
                  QString::fromUtf16(c.error))
            << QString::fromUtf16(c.filter).toStdString();

    centre.NodeSelected(AllShops().get());
    centre.InnerQuery(LastDays(1));
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    auto* sum = qobject_cast<TFrameGiftExchangeHistorySum*>(centre.Page(u"TabSheetSum"_s));
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(centre.Page(u"TabSheetDetail"_s), nullptr); // built on its first visit
    std::map<QString, QString> sums;
    TClientDataSet* result = sum->CdsResult();
    for (result->First(); !result->Eof(); result->Next())
        sums[result->FieldByName(u"NodeName"_s)->AsString()] =
            result->FieldByName(u"ShopProductName"_s)->AsString() + u'|' +
            result->FieldByName(u"Quantity"_s)->AsString() + u'|' +
            result->FieldByName(u"TotalBonuse"_s)->AsCurrency().toString(2);
    ASSERT_EQ(sums.size(), 2u);
    const QString walk =
        ServerColumn(u"SELECT AddressBookName FROM AddressBook WHERE AddressBookId = ?"_s, {WalkNodeId})[0];
    const QString root = ServerColumn(u"SELECT AddressBookName FROM AddressBook WHERE AddressBookId = ?"_s,
                                      {dc::RootNodeId})[0];
    EXPECT_TRUE(sums[walk].endsWith(u"|3|300.00"_s)) << sums[walk].toStdString();
    EXPECT_TRUE(sums[root].endsWith(u"|1|50.00"_s)) << sums[root].toStdString();

    centre.ShowTab(u"TabSheetDetail"_s);
    auto* detail = qobject_cast<TFrameGiftExchangeHistoryDetail*>(centre.Page(u"TabSheetDetail"_s));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->CdsResult()->RecordCount(), 3);
    EXPECT_TRUE(detail->CdsResult()->FieldByName(u"ProductBrand"_s)->Visible() == false);

    // A shop's own user, who opens the report with its right, reads only his shop's lines
    // whatever he asks for.
    (*Server)->db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
                         "VALUES ('10000', ?, '礼品兑换报表', 1)"_s,
                         {dc::ShopAssistant});
    SignInAs(dc::ShopAssistant, ShopPassword);
    TDmGiftExchangeHistory dm(nullptr);
    dm.Open(LastDays(1));
    EXPECT_EQ(dm.CdsDetail()->RecordCount(), 2);
}

TEST_F(GiftExchangeReport, PresetsAreWrittenOverNothingOrTheLastOneAndTheLayoutOutlivesASignIn) {
    Exchange(WalkNodeId, u"LPDH-1"_s, 1, 100);
    const QString names = u"门店汇总,会员手机号汇总,商品品牌汇总,商品类别汇总,商品全称汇总,单据日期汇总"_s;
    {
        TFrameGiftExchangeHistoryCenter centre(nullptr);
        centre.NodeSelected(AllShops().get());
        centre.InnerQuery(LastDays(1));
        EXPECT_EQ(ErrorOf([&] { centre.ShowTab(u"TabSheetCusom"_s); }),
                  u"请先切换到明细页面，获取明细数据"_s);
        centre.ShowTab(u"TabSheetDetail"_s);
        for (const auto& [stored, kept] :
             {std::pair{u"我的统计"_s, true}, {u"上一次"_s, false}, {QString(), false}}) {
            Global->RIOErpWeb()->SetPersonal(Global->LoginId(), u"SumShortcut"_s, u"礼品兑换报表"_s, stored);
            centre.ShowTab(u"TabSheetCusom"_s);
            EXPECT_EQ(Personal(u"SumShortcut"_s, u"礼品兑换报表"_s), kept ? stored : names)
                << stored.toStdString();
        }
        EXPECT_EQ(Personal(u"SumShortcut"_s, u"礼品兑换报表.会员手机号汇总"_s),
                  u"会员手机号,会员姓名,数量(合计),合计抵扣奖励金(合计);饼型图,,"_s);
        centre.ShowTab(u"TabSheetTwoDim"_s);
        auto* pivot = qobject_cast<TFrameTwoDimData*>(centre.Page(u"TabSheetTwoDim"_s));
        ASSERT_NE(pivot, nullptr);
        EXPECT_EQ(pivot->RowFieldName(), u"ShopProductName"_s);
        EXPECT_GT(pivot->CdsDest()->RecordCount(), 0);
        auto* detail = qobject_cast<TFrameGiftExchangeHistoryDetail*>(centre.Page(u"TabSheetDetail"_s));
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->Tree()->GroupFields(), u"NodeName"_s);
        detail->Tree()->setGroupFields(u"BillType,NodeName"_s);
    }
    SignInAs(dc::Admin, AdminPassword);
    TFrameGiftExchangeHistoryCenter centre(nullptr);
    centre.NodeSelected(AllShops().get());
    centre.InnerQuery(LastDays(1));
    centre.ShowTab(u"TabSheetDetail"_s);
    auto* detail = qobject_cast<TFrameGiftExchangeHistoryDetail*>(centre.Page(u"TabSheetDetail"_s));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->Tree()->GroupFields(), u"BillType,NodeName"_s);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}
