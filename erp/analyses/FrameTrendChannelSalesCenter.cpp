/*
 * Configures the shared trend frame for channel sales. A spec lists the fields the items can be
 * taken from and four measure tabs, and the constructor hands it to TFrameTrendCentre together
 * with a newly created data module. The tabs share one page maker from TrendSumPages, so they
 * differ only in caption, measure field and the flag that turns sums off, which is set for the
 * profit rate alone.
 */
#include "erp/analyses/FrameTrendChannelSalesCenter.h"

#include "erp/analyses/DmTrendChannelSales.h"
#include "erp/analyses/FrameTrendSum.h"

using namespace Qt::StringLiterals;

namespace {

TTrendCentreSpec ChannelSalesTrendSpec() {
    const QString caption = u"渠道销售趋势"_s;
    // The maker holds only the caption; it reads the measure and the no-sum flag from the tab it
    // is called with, so one copy serves all four tabs.
    const TTrendPageMaker sum = TrendSumPages(caption);
    return {.Caption = caption,
            .Indicators = {{u"商品全称"_s, u"ShopProductName"_s},
                           {u"下游批发商"_s, u"PartnerName"_s},
                           {u"经手人"_s, u"Handler"_s},
                           {u"商品类别"_s, u"ProductType"_s},
                           {u"商品品牌"_s, u"ProductBrand"_s},
                           {u"门店"_s, u"NodeName"_s}},
            .Tabs = {{u"销售金额"_s, u"OutTotal"_s, false, {}, sum},
                     {u"销售数量"_s, u"OutQuantity"_s, false, {}, sum},
                     {u"成本毛利金额"_s, u"FirstInProfitTotal"_s, false, {}, sum},
                     {u"成本毛利率"_s, u"ProfitRate"_s, true, {}, sum}}};
}

} // namespace

TFrameTrendChannelSalesCenter::TFrameTrendChannelSalesCenter(QWidget* Owner)
    : TFrameTrendCentre(Owner, ChannelSalesTrendSpec(), new TDmTrendChannelSales(nullptr)) {}

TDmTrendChannelSales* TFrameTrendChannelSalesCenter::DmTrendChannelSales() const {
    return static_cast<TDmTrendChannelSales*>(Module());
}
