/*
 * Fills the retail price list from a single server answer and adds two quick filters on the mall
 * state. The constructor hands the base class the column layout and the retail field names, then
 * declares the result fields. On a reload InnerBuildResult copies the answer row by row, leaving
 * out figures the user may not view, and has the base class work out the profits. The filter links
 * only narrow the rows already loaded; they ask the server for nothing.
 */
#include "erp/workspace/FrameProductRetailPriceBrowse.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "erp/masterdata/DmProductRetailPrice.h"
#include "erp/workspace/FormProductRetailPriceEdit.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ConnectGuarded.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

TFrameProductRetailPriceBrowse::TFrameProductRetailPriceBrowse(QWidget* Owner)
    : TFramePriceListBrowse(
          Owner,
          {.Caption = u"零售价"_s,
           .SourceName = u"DsResult"_s,
           .GroupFields = u"ProductType,ProductBrand"_s,
           .SortFields = u"ShopProductName Asc"_s,
           .Columns = {u"ProductType"_s,       u"ProductBrand"_s,     u"ShopProductName"_s,
                       u"RetailPrice"_s,       u"MinRetailPrice"_s,   u"InRemainQuantity"_s,
                       u"AvgFirstInPeriod"_s,  u"AvgFirstInPrice"_s,  u"FirstInProfit"_s,
                       u"FirstInProfitRate"_s, u"AvgInPrice"_s,       u"InProfit"_s,
                       u"InProfitRate"_s,      u"LastPurchaseDate"_s, u"LastPurchasePrice"_s,
                       u"O2OVisible"_s,        u"ClickCount"_s,       u"SalePoint"_s,
                       u"HotLabel"_s,          u"ProductCode"_s,      u"ProductSubType"_s},
           .ImportKeyFields = u"ProductCode"_s,
           .ReloadAfterImport = true,
           .KeyField = u"ProductId"_s},
          new TDmProductRetailPrice(nullptr),
          {.Table = u"ProductRetailPrice"_s,
           .Price = u"RetailPrice"_s,
           .MinPrice = u"MinRetailPrice"_s,
           .Visible = u"O2OVisible"_s,
           .Missing = u"零售价数据不存在: "_s,
           .DeleteText = u"确定要删除当前的数据吗?"_s}) {
    // The field names declared here must match those in Columns above and those InnerBuildResult
    // and CopyImported look up by name.
    DeclareResult(
        {{u"RetailPrice", u"零售报价", ftCurrency, 0, 0, u"###,###,###,##0.00", u"############0.00"},
         {u"MinRetailPrice", u"最低零售价", ftCurrency, 0, 0, u"###,###,###,##0.00", u"############0.00"}},
        {{u"O2OVisible", u"商城|发布", ftWideString, 10},
         {u"ClickCount", u"商城|人气", ftInteger},
         {u"SalePoint", u"商城|卖点", ftWideString, 10},
         {u"HotLabel", u"商城|标签", ftWideString, 100}});
    // The link names are repeated in the click handlers, which pass them on to ShowActiveQuery, so
    // a renamed link has to be changed in both places.
    AddQueryLink(u"LabelO2OUnvisible"_s, u"未发布零售商城"_s, [this] { LabelO2OUnvisibleClick(); });
    AddQueryLink(u"LabelO2OVisible"_s, u"已发布零售商城"_s, [this] { LabelO2OVisibleClick(); });
}

void TFrameProductRetailPriceBrowse::Open() {
    Dm()->Global().DmErpPermission()->CheckPermission(u"零售价"_s, u"查看"_s, QString(), true);
    TFramePriceListBrowse::Open();
}

TFormKeyedEdit* TFrameProductRetailPriceBrowse::CreateKeyedDialog() {
    return new TFormProductRetailPriceEdit(this);
}

// One pass is enough here because prices, stock, averages and last purchase arrive in the same
// answer row. Figures the user has no right to view are never written to the list, so nothing
// later on the page can take them from there.
void TFrameProductRetailPriceBrowse::InnerBuildResult() {
    TDmGlobal& g = Dm()->Global();
    TClientDataSet* r = CdsResult();
    TClientDataSet answer;
    Unpack(answer, g.RIOErpWeb()->GetProductRetailPriceHistory(g.LoginId(), u"(State = '启用')"_s));
    // The rights are read once before the loop, as they are the same for every row.
    const bool stock = MayView(u"实时库存"_s);
    const bool cost = MayView(u"成本价"_s);
    const bool assessment = MayView(u"考核价"_s);
    for (answer.First(); !answer.Eof(); answer.Next()) {
        r->Append();
        for (const char16_t* f :
             {u"ProductId", u"ProductType", u"ProductSubType", u"ProductBrand", u"ShopProductName",
              u"ProductCode", u"ProductUnit", u"HotLabel", u"SalePoint", u"ClickCount", u"O2OVisible",
              u"RetailPrice", u"MinRetailPrice", u"AvgFirstInPeriod"})
            CopyText(r, &answer, QString::fromUtf16(f));
        if (stock) CopyText(r, &answer, u"InRemainQuantity"_s);
        if (cost)
            for (const char16_t* f : {u"LastPurchaseDate", u"LastPurchasePrice", u"AvgFirstInPrice"})
                CopyText(r, &answer, QString::fromUtf16(f));
        if (assessment)
            r->FieldByName(u"AvgInPrice"_s)->setAsCurrency(answer.FieldByName(u"AvgInPrice"_s)->AsCurrency());
        // Has to follow the copying of the averages and the price, which it reads from the current
        // row, and to precede Post, while the row can still be written.
        SetProfits();
        r->Post();
    }
}

// The base class copies the values common to price lists; the mall values are added to the same
// module row. They are assigned directly, without the null test that CopyText makes.
void TFrameProductRetailPriceBrowse::CopyImported(TClientDataSet* Row) {
    TFramePriceListBrowse::CopyImported(Row);
    TClientDataSet* to = Dm()->PriceDataSet();
    for (const char16_t* f : {u"SalePoint", u"HotLabel", u"ClickCount"})
        to->FieldByName(QString::fromUtf16(f))->setValue(Row->FieldByName(QString::fromUtf16(f))->Value());
}

// Visible goes between the quotes unchanged, so it must not contain a quote itself; both callers
// pass fixed words. With 发布 the filter reads O2OVisible = '发布'.
void TFrameProductRetailPriceBrowse::MallFilter(const QString& Visible, const QString& LinkName) {
    FastFilter()->SetDefaultContent(QString());
    Tree()->setDatasetFilter(u"O2OVisible = '"_s + Visible + u"'"_s);
    Grid()->Refresh();
    // The current row may differ once the filter is set, so the buttons are brought up to date
    // after it.
    InnerSetButtonState();
    ShowActiveQuery(LinkName);
}

void TFrameProductRetailPriceBrowse::LabelO2OUnvisibleClick() {
    MallFilter(u"不发布"_s, u"LabelO2OUnvisible"_s);
}

void TFrameProductRetailPriceBrowse::LabelO2OVisibleClick() {
    MallFilter(u"发布"_s, u"LabelO2OVisible"_s);
}
