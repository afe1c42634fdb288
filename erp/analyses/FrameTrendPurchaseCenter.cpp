/*
 * Configures the shared trend frame for purchases and passes it a new TDmTrendPurchase. The tabs
 * share one summary page maker and differ in measure, in the no-sum flag and in the list of
 * indicators they are tied to.
 */
#include "erp/analyses/FrameTrendPurchaseCenter.h"

#include "erp/analyses/DmTrendPurchase.h"
#include "erp/analyses/FrameTrendSum.h"

using namespace Qt::StringLiterals;

namespace {

// The lists inside the tabs repeat captions from Indicators, not field names, so a caption changed
// in one place must be changed in the other. The average price also sets the no-sum flag, which
// makes the page maker call HideSums.
TTrendCentreSpec PurchaseSpec() {
    const QString caption = u"采购趋势"_s;
    const TTrendPageMaker sum = TrendSumPages(caption);
    return {.Caption = caption,
            .Discribe = u"统计各个月份采购指标的对比。"_s,
            .Indicators = {{u"上游供货商"_s, u"PartnerName"_s},
                           {u"商品类别"_s, u"ProductType"_s},
                           {u"商品品牌"_s, u"ProductBrand"_s},
                           {u"商品全称"_s, u"ShopProductName"_s},
                           {u"门店"_s, u"NodeName"_s},
                           {u"经手人"_s, u"Handler"_s}},
            .Tabs = {{u"采购金额"_s, u"FirstInTotal"_s, false, {}, sum},
                     {u"采购数量"_s, u"InQuantity"_s, false, {u"商品类别"_s, u"商品全称"_s}, sum},
                     // An average price means something only for one product.
                     {u"平均采购价"_s, u"AvgPrice"_s, true, {u"商品全称"_s}, sum}}};
}

} // namespace

TFrameTrendPurchaseCenter::TFrameTrendPurchaseCenter(QWidget* Owner)
    : TFrameTrendCentre(Owner, PurchaseSpec(), new TDmTrendPurchase(nullptr)) {}

TDmTrendPurchase* TFrameTrendPurchaseCenter::DmTrendPurchase() const {
    return static_cast<TDmTrendPurchase*>(Module());
}
