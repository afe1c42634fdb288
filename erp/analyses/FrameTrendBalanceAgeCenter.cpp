/*
 * Declares the receivables-age trend by handing its indicators, the two age tabs in their amount
 * form and its own module to TFrameTrendCentre, which runs the analysis.
 */
#include "erp/analyses/FrameTrendBalanceAgeCenter.h"

#include "erp/analyses/DmTrendBalanceAge.h"
#include "erp/analyses/FrameTrendAgeSum.h"

using namespace Qt::StringLiterals;

// The module is created without a parent; the base constructor adopts it and the base destructor
// deletes it.
TFrameTrendBalanceAgeCenter::TFrameTrendBalanceAgeCenter(QWidget* Owner)
    : TFrameTrendCentre(Owner,
                        {.Caption = u"账龄趋势"_s,
                         .Indicators = {{u"下游批发商"_s, u"PartnerName"_s},
                                        {u"商品类别"_s, u"ProductType"_s},
                                        {u"商品品牌"_s, u"ProductBrand"_s},
                                        {u"商品全称"_s, u"ShopProductName"_s}},
                         .Tabs = AgeTrendTabs(u"账龄趋势"_s, true)},
                        new TDmTrendBalanceAge(nullptr)) {}

// The cast holds because the constructor passes this very type.
TDmTrendBalanceAge* TFrameTrendBalanceAgeCenter::DmTrendBalanceAge() const {
    return static_cast<TDmTrendBalanceAge*>(Module());
}
