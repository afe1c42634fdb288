// Every page that folds rows into sums (stock summaries and ages, channel stock, in/out/stock,
// sales, commission, the stock-take) against the demo company's month of bills: each folded row
// shows the details of its own products and the sums of its own rows, read from the rows it
// folds, whatever row their cursor stands on.

#include "tests/erp/reports/ReportsFixture.h"

#include "core/KvoErpWeb.h"
#include "erp/analyses/DmChannelStockReport.h"
#include "erp/analyses/DmRetailCommission.h"
#include "erp/analyses/DmVerifyStock.h"
#include "erp/analyses/FrameChannelStockCenter.h"
#include "erp/analyses/FrameRetailCommissionCenter.h"
#include "erp/reports/DmIO.h"
#include "erp/reports/DmSales.h"
#include "erp/reports/DmStockReport.h"
#include "erp/reports/FrameIOCenter.h"
#include "erp/reports/FrameSalesCenter.h"
#include "erp/reports/FrameStockCenter.h"
#include "erp/workspace/DmChannelStock.h"
#include "erp/workspace/DmStock.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

using namespace kvo::test;

namespace {

// What a product's row says of it besides its name.
const QStringList FoldedDetails = {u"ProductType"_s, u"ProductSubType"_s, u"ProductBrand"_s, u"ProductCode"_s,
                                   u"ProductName"_s, u"ProductEquip"_s,   u"ProductUnit"_s};

// A page folded: the rows it read (kept alive by Owner) and the rows it shows.
struct TFolded {
    std::shared_ptr<QObject> Owner;
    std::vector<TClientDataSet*> Bases;
    TClientDataSet* Result = nullptr;
    // The fields a folded row is found by in the base rows, and the amounts it sums of them
    // (base field, result field).
    QStringList Keys = {u"ShopProductName"_s};
    std::vector<std::pair<QString, QString>> Sums;
};

QString KeyOf(TClientDataSet* Rows, const QStringList& Keys) {
    QStringList parts;
    for (const QString& k : Keys)
        parts << Rows->FieldByName(k)->AsString();
    return parts.join(u'|');
}

// Each folded row against its base rows: the same details, the sums of those rows.
void ExpectFoldedRowsOfTheirOwn(const TFolded& Folded) {
    QHash<QString, QHash<QString, QString>> details;
    QHash<QString, QHash<QString, qint64>> sums;
    QSet<QString> keys, types;
    for (TClientDataSet* base : Folded.Bases) {
        ASSERT_TRUE(base->Active());
        // The cursor stays where the page left it; the test reads a copy of the rows.
        TClientDataSet rows;
        rows.CloneCursor(base, true);
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const QString key = KeyOf(&rows, Folded.Keys);
            keys << key;
            for (const QString& f : FoldedDetails)
                if (const TField* field = rows.FindField(f)) details[key].insert(f, field->AsString());
            if (const TField* type = rows.FindField(u"ProductType"_s)) types << type->AsString();
            for (const auto& [from, to] : Folded.Sums)
                sums[key][to] += rows.FieldByName(from)->AsCurrency().raw();
        }
    }
    // Several rows, of more than one kind of product where products are folded: a value read
    // from one row for all shows.
    ASSERT_GE(keys.size(), 2);
    if (Folded.Keys == QStringList{u"ShopProductName"_s}) {
        ASSERT_GE(keys.size(), 3);
        ASSERT_GE(types.size(), 2);
    }

    TClientDataSet* result = Folded.Result;
    ASSERT_NE(result, nullptr);
    int checked = 0;
    QHash<QString, QHash<QString, qint64>> shownSums;
    for (result->First(); !result->Eof(); result->Next()) {
        const QString key = KeyOf(result, Folded.Keys);
        if (!keys.contains(key)) continue;
        ++checked;
        for (const QString& f : FoldedDetails) {
            const TField* shown = result->FindField(f);
            if (!shown || !details[key].contains(f)) continue;
            EXPECT_EQ(shown->AsString(), details[key].value(f))
                << key.toStdString() << " " << f.toStdString();
        }
        for (const auto& [from, to] : Folded.Sums)
            shownSums[key][to] += result->FieldByName(to)->AsCurrency().raw();
    }
    // A product's rows (one per code where it has codes) add up to its own base rows.
    for (auto it = shownSums.cbegin(); it != shownSums.cend(); ++it)
        for (const auto& [from, to] : Folded.Sums)
            EXPECT_EQ(it.value().value(to), sums[it.key()].value(to))
                << it.key().toStdString() << " " << to.toStdString();
    EXPECT_GE(checked, 2);
}

} // namespace

class FoldedPages : public TReportsTest {
protected:
    std::unique_ptr<TClientDataSet> Shops() {
        auto rows = std::make_unique<TClientDataSet>();
        rows->setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(Global->LoginId(), u"下属门店"_s,
                                                                        u"State = '启用'"_s, QString()))
                          .toByteArray());
        return rows;
    }

    template <class TCentre> std::shared_ptr<TCentre> Queried(const QString& Filter) {
        auto centre = std::make_shared<TCentre>(nullptr);
        centre->NodeSelected(Shops().get());
        centre->InnerQuery(Filter);
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
        return centre;
    }
    template <class TCentre> TClientDataSet* PageRows(TCentre& Centre, const QString& Sheet) {
        Centre.ShowTab(Sheet);
        auto* page = qobject_cast<TFrameReportPage*>(Centre.Page(Sheet));
        return page ? page->CdsResult() : nullptr;
    }

    TFolded Stock(const QString& Sheet) {
        auto centre = Queried<TFrameStockCenter>(QString());
        TDmStock* dm = centre->DmStock()->DmStock();
        return {centre, {dm->CdsIn(), dm->CdsOnWay()}, PageRows(*centre, Sheet)};
    }
    TFolded ChannelStock(const QString& Sheet) {
        // Goods of products of three kinds held by a customer of the walk shop.
        const QString partner = ServerColumn(
            u"SELECT AddressBookId FROM AddressBook WHERE CompanyCode = '10000' AND AddressBookType = "
            "'下游批发商' ORDER BY AddressBookName LIMIT 1"_s)[0];
        const QString day = Global->RapidServerTime().date().addDays(-40).toString(u"yyyy-MM-dd"_s);
        for (const QString& product : ServerColumn(
                 u"SELECT MIN(ProductId) FROM Product WHERE CompanyCode = '10000' GROUP BY ProductType "
                 "ORDER BY ProductType LIMIT 3"_s))
            (*Server)->db().exec(
                u"INSERT INTO ChannelStockIn (CompanyCode, NodeId, PartnerId, ProductId, InBillType, "
                u"InSerialNo, "
                "InBillDate, FirstInBillDate, InQuantity, InRemainQuantity, FirstInPrice, InPrice, "
                "AppendTime) "
                "VALUES ('10000', ?, ?, ?, '渠道出库单', 'QDCK-FOLD', ?, ?, 2, 2, 1000000, 1200000, ?)"_s,
                {WalkNodeId, partner, product, day, day, day});
        auto centre = Queried<TFrameChannelStockCenter>(QString());
        return {
            centre, {centre->DmChannelStock()->DmChannelStock()->CdsChannelIn()}, PageRows(*centre, Sheet)};
    }
    TFolded InOutStock() {
        auto centre = Queried<TFrameIOCenter>(LastDays(30));
        TDmIO* dm = centre->DmIO();
        return {centre, {dm->CdsPrior(), dm->CdsDetail()}, PageRows(*centre, u"TabSheetSum"_s)};
    }
    TFolded Sales() {
        auto centre = Queried<TFrameSalesCenter>(LastDays(30));
        return {centre, {centre->DmSales()->CdsSalesStock()}, PageRows(*centre, u"TabSheetSum"_s)};
    }
    TFolded Commission() {
        // Sales of two salespeople at the walk shop today, as the till's approval leaves them.
        const QString day = Global->RapidServerTime().toString(u"yyyy-MM-dd 00:00:00.000"_s);
        const QString depot =
            ServerColumn(u"SELECT DepotId FROM Depot WHERE NodeId = ? LIMIT 1"_s, {WalkNodeId})[0];
        const QStringList products = ServerColumn(
            u"SELECT ProductId FROM Product WHERE CompanyCode = '10000' AND State = '启用' ORDER BY ProductCode LIMIT 2"_s);
        int sale = 0;
        for (const QString& handler : {u"提成甲"_s, u"提成乙"_s})
            for (const QString& product : products) {
                const qint64 id =
                    (*Server)->db().scalar(u"SELECT COALESCE(MAX(Id), 0) + 1 FROM StockIn"_s).toLongLong();
                (*Server)->db().exec(u"INSERT INTO StockIn (Id, CompanyCode, NodeId, DepotId, ProductId, "
                                     u"InBillType, InSerialNo, "
                                     "InBillDate, FirstInBillDate, Handler, InQuantity, InRemainQuantity, "
                                     "FirstInPrice, InPrice, "
                                     "AppendTime) VALUES (?, '10000', ?, ?, ?, '采购入库单', 'CGRK-FOLD', ?, "
                                     "?, ?, 1, 0, 1000000, "
                                     "1000000, ?)"_s,
                                     {id, WalkNodeId, depot, product, day, day, handler, day});
                (*Server)->db().exec(
                    u"INSERT INTO StockOut (CompanyCode, InId, NodeId, DepotId, ProductId, OutBillType, "
                    u"OutSerialNo, "
                    "OutBillDate, OutQuantity, OutPrice, Handler, AppendTime) VALUES ('10000', ?, ?, ?, ?, "
                    "'零售出库单', ?, ?, 1, 3000000, ?, ?)"_s,
                    {id, WalkNodeId, depot, product, u"LSCK-FOLD%1"_s.arg(++sale), day, handler, day});
            }
        auto centre = Queried<TFrameRetailCommissionCenter>(LastDays(30));
        return {centre,
                {centre->DmRetailCommission()->CdsRetailCommission()},
                PageRows(*centre, u"TabSheetSum"_s),
                {u"NodeName"_s, u"Handler"_s},
                {{u"CommissionProductTotal"_s, u"CommissionProductTotal"_s},
                 {u"CommissionProfitTotal"_s, u"CommissionProfitTotal"_s}}};
    }
    // The stock-take of the main depot against a product list that knows none of its products
    // (a cache that lacks them): every product's texts come from the stock rows.
    TFolded StockTake() {
        auto dm = std::make_shared<TDmVerifyStock>(nullptr);
        auto* stock = new TClientDataSet(dm.get());
        stock->setData(
            UnpackVariant(Global->RIOErpWeb()->GetInStock(
                              Global->LoginId(), TDmVerifyStock::StockFilter(dc::RootNodeId, MainDepotId),
                              u"ProductId,ProductCode,ProductType,ProductBrand,ShopProductName,"
                              "ProductUnit,UniqueCode,AuxCode,Sum(InRemainQuantity)"_s))
                .toByteArray());
        dm->CdsImport()->CreateDataSet();
        auto* products = new TClientDataSet(dm.get());
        for (const char16_t* f : {u"ProductId", u"ProductCode", u"ProductType", u"ProductBrand",
                                  u"ShopProductName", u"ProductUnit"})
            products->FieldDefs()->Add(QString::fromUtf16(f), ftWideString, 100);
        products->CreateDataSet();
        TDmVerifyStock::Compare(
            stock, dm->CdsImport(), products, [](const QStringList&, TClientDataSet*) {}, dm->CdsResult());
        return {dm,
                {stock},
                dm->CdsResult(),
                {u"ShopProductName"_s},
                {{u"InRemainQuantity"_s, u"InRemainQuantity"_s}}};
    }
};

TEST_F(FoldedPages, EveryFoldedRowShowsItsOwnProductsDetailsAndSums) {
    struct TPage {
        const char* name;
        std::function<TFolded()> fold;
    };
    const TPage pages[] = {
        {"实时库存 纵向汇总", [&] { return Stock(u"TabSheetSumY"_s); }},
        {"实时库存 横向汇总", [&] { return Stock(u"TabSheetSumX"_s); }},
        {"实时库存 总部库龄分布", [&] { return Stock(u"TabSheetAge"_s); }},
        {"渠道库存 纵向汇总", [&] { return ChannelStock(u"TabSheetSumY"_s); }},
        {"渠道库存 横向汇总", [&] { return ChannelStock(u"TabSheetSumX"_s); }},
        {"渠道库存 渠道库龄分布", [&] { return ChannelStock(u"TabSheetAge"_s); }},
        {"进销存报表 汇总", [&] { return InOutStock(); }},
        {"销售报表 汇总", [&] { return Sales(); }},
        {"零售提成 汇总", [&] { return Commission(); }},
        {"盘点对比", [&] { return StockTake(); }},
    };
    for (const TPage& p : pages) {
        SCOPED_TRACE(p.name);
        ExpectFoldedRowsOfTheirOwn(p.fold());
    }
}
