/*
 * Builds the trade price list from up to three server answers joined by ProductId. The prices come
 * first and create the rows; last purchases and stock totals are then written into rows that
 * already exist. Each later answer is requested only when the user has the right to view it. The
 * averages are worked out here from the stock totals, and the base class derives the profits from
 * them.
 */
#include "erp/workspace/FrameProductTradePriceBrowse.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmProductTradePrice.h"
#include "erp/workspace/FormProductTradePriceEdit.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

TFrameProductTradePriceBrowse::TFrameProductTradePriceBrowse(QWidget* Owner)
    : TFramePriceListBrowse(
          Owner,
          {.Caption = u"批发价"_s,
           .SourceName = u"DsResult"_s,
           .GroupFields = u"ProductType,ProductBrand"_s,
           .SortFields = u"ShopProductName Asc"_s,
           .Columns = {u"ProductType"_s, u"ProductBrand"_s, u"ShopProductName"_s, u"TradePrice"_s,
                       u"MinTradePrice"_s, u"InRemainQuantity"_s, u"AvgFirstInPeriod"_s, u"AvgFirstInPrice"_s,
                       u"FirstInProfit"_s, u"FirstInProfitRate"_s, u"AvgInPrice"_s, u"InProfit"_s,
                       u"InProfitRate"_s, u"LastPurchaseDate"_s, u"LastPurchasePrice"_s, u"B2BVisible"_s,
                       u"ProductCode"_s, u"ProductSubType"_s},
           .ImportKeyFields = u"ProductCode"_s,
           .ReloadAfterImport = true,
           .KeyField = u"ProductId"_s},
          new TDmProductTradePrice(nullptr),
          {.Table = u"ProductTradePrice"_s,
           .Price = u"TradePrice"_s,
           .MinPrice = u"MinTradePrice"_s,
           .Visible = u"B2BVisible"_s,
           .Missing = u"批发价数据不存在: "_s,
           .DeleteText = u"确定要删除数据吗?"_s}) {
    // The price fields carry the names given to the base class as Price and MinPrice above, and
    // the two must stay the same.
    DeclareResult(
        {{u"TradePrice", u"批发报价", ftCurrency, 0, 0, u"###,###,###,##0.00", u"############0.00"},
         {u"MinTradePrice", u"最低批发价", ftCurrency, 0, 0, u"###,###,###,##0.00", u"############0.00"}},
        {{u"B2BVisible", u"商城发布", ftWideString, 10}});
}

TFormKeyedEdit* TFrameProductTradePriceBrowse::CreateKeyedDialog() {
    return new TFormProductTradePriceEdit(this);
}

// The order of the steps matters: rows must be posted before FindKey can find them, and the last
// purchases are filled before the early return for users without the stock right, who may still
// view costs.
void TFrameProductTradePriceBrowse::InnerBuildResult() {
    TDmGlobal& g = Dm()->Global();
    TClientDataSet* r = CdsResult();
    TClientDataSet answer;
    Unpack(answer,
           g.RIOErpWeb()->GetProductTradePrice(g.LoginId(), u"(Product.State = '启用')"_s, QString()));
    const QStringList copied{u"ProductId"_s,       u"ProductType"_s,  u"ProductSubType"_s, u"ProductBrand"_s,
                             u"ShopProductName"_s, u"ProductCode"_s,  u"ProductUnit"_s,    u"B2BVisible"_s,
                             u"TradePrice"_s,      u"MinTradePrice"_s};
    for (answer.First(); !answer.Eof(); answer.Next()) {
        r->Append();
        for (const QString& f : copied)
            CopyText(r, &answer, f);
        r->Post();
    }
    if (MayView(u"成本价"_s)) {
        TClientDataSet last;
        Unpack(last, g.RIOErpWeb()->GetLastPurchase(g.LoginId(), QString()));
        for (last.First(); !last.Eof(); last.Next()) {
            // The purchase answer is asked for without a product filter, so it can name products
            // that are not in the list; these are passed over.
            if (!r->FindKey({last.FieldByName(u"ProductId"_s)->AsString()})) continue;
            r->Edit();
            r->FieldByName(u"LastPurchaseDate"_s)
                ->setAsDateTime(last.FieldByName(u"LastPurchaseDate"_s)->AsDateTime());
            r->FieldByName(u"LastPurchasePrice"_s)
                ->setAsCurrency(last.FieldByName(u"LastPurchasePrice"_s)->AsCurrency());
            r->Post();
        }
    }
    // Stock age, both averages and the profits all come from the stock answer, so without this
    // right they stay unfilled as well.
    if (!MayView(u"实时库存"_s)) return;
    TClientDataSet stock;
    // The field list asks for totals per product; the answer's fields are read below under their
    // plain names, without Sum.
    Unpack(
        stock,
        g.RIOErpWeb()->GetInStock(
            g.LoginId(), QString(),
            u"ProductId;Sum(InRemainQuantity);Sum(FirstInRemainTotal);Sum(InRemainTotal);Sum(FirstInPeriod)"_s));
    // Cost and assessment figures only for those who may view them.
    const bool cost = MayView(u"成本价"_s);
    const bool assessment = MayView(u"考核价"_s);
    for (stock.First(); !stock.Eof(); stock.Next()) {
        if (!r->FindKey({stock.FieldByName(u"ProductId"_s)->AsString()})) continue;
        r->Edit();
        const qint64 quantity = stock.FieldByName(u"InRemainQuantity"_s)->AsLargeInt();
        r->FieldByName(u"InRemainQuantity"_s)->setAsInteger(int(quantity));
        // Quantity is the divisor of the averages. With a quantity of 0 or less only the quantity
        // itself is written, and age, averages and profits stay empty.
        if (quantity > 0) {
            r->FieldByName(u"AvgFirstInPeriod"_s)
                ->setAsFloat(AverageAge(stock.FieldByName(u"FirstInPeriod"_s)->AsLargeInt(), quantity));
            const Currency firstIn = stock.FieldByName(u"FirstInRemainTotal"_s)->AsCurrency();
            const Currency in = stock.FieldByName(u"InRemainTotal"_s)->AsCurrency();
            // Both the right and a total above zero are needed. With a quantity of 5, a cost total
            // of 0 and an assessment total above 0, only AvgInPrice is filled.
            if (cost && firstIn > Currency())
                r->FieldByName(u"AvgFirstInPrice"_s)->setAsCurrency(AverageAmount(firstIn, quantity));
            if (assessment && in > Currency())
                r->FieldByName(u"AvgInPrice"_s)->setAsCurrency(AverageAmount(in, quantity));
            // Reads the averages just written to the current row, so it must run after them and
            // before Post.
            SetProfits();
        }
        r->Post();
    }
}
