/*
 * Configures the shared trend frame for sales and passes it a new TDmTrendSales. Its four tabs
 * share one summary page maker; the amount, the quantity and the gross profit keep their sums,
 * while the profit rate switches them off.
 */
#include "erp/analyses/FrameTrendSalesCenter.h"

#include "erp/analyses/DmTrendSales.h"
#include "erp/analyses/FrameTrendSum.h"

using namespace Qt::StringLiterals;

namespace {

// The quantity tab names its indicators by caption, and these must stay equal to the captions in
// Indicators; the other tabs leave that list empty.
TTrendCentreSpec SalesSpec() {
    const QString caption = u"销售趋势"_s;
    const TTrendPageMaker sum = TrendSumPages(caption);
    return {.Caption = caption,
            .Indicators = {{u"门店"_s, u"NodeName"_s},
                           {u"商品类别"_s, u"ProductType"_s},
                           {u"商品品牌"_s, u"ProductBrand"_s},
                           {u"商品全称"_s, u"ShopProductName"_s},
                           {u"经手人"_s, u"Handler"_s},
                           {u"下游批发商"_s, u"PartnerName"_s}},
            .Tabs = {{u"销售金额"_s, u"OutTotal"_s, false, {}, sum},
                     // Quantities of unlike goods only add up within a type or a product.
                     {u"销售数量"_s, u"Quantity"_s, false, {u"商品类别"_s, u"商品全称"_s}, sum},
                     {u"成本毛利金额"_s, u"FirstInProfitTotal"_s, false, {}, sum},
                     {u"成本毛利率"_s, u"ProfitRate"_s, true, {}, sum}}};
}

} // namespace

TFrameTrendSalesCenter::TFrameTrendSalesCenter(QWidget* Owner)
    : TFrameTrendCentre(Owner, SalesSpec(), new TDmTrendSales(nullptr)) {}

TDmTrendSales* TFrameTrendSalesCenter::DmTrendSales() const {
    return static_cast<TDmTrendSales*>(Module());
}
