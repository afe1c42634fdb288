/*
 * Configures the shared trend frame for stock ages. The spec is written straight into the
 * constructor, and its tabs come ready made from AgeTrendTabs, which is given the same caption as
 * the spec.
 */
#include "erp/analyses/FrameTrendStockAgeCenter.h"

#include "erp/analyses/DmTrendStockAge.h"
#include "erp/analyses/FrameTrendAgeSum.h"

using namespace Qt::StringLiterals;

TFrameTrendStockAgeCenter::TFrameTrendStockAgeCenter(QWidget* Owner)
    : TFrameTrendCentre(Owner,
                        {.Caption = u"库龄趋势"_s,
                         .Indicators = {{u"门店"_s, u"NodeName"_s},
                                        {u"商品类别"_s, u"ProductType"_s},
                                        {u"商品品牌"_s, u"ProductBrand"_s},
                                        {u"商品全称"_s, u"ShopProductName"_s},
                                        {u"上游供货商"_s, u"FirstPartnerName"_s}},
                         .Tabs = AgeTrendTabs(u"库龄趋势"_s, false)},
                        new TDmTrendStockAge(nullptr)) {}

// The cast is unchecked and relies on Module() being the TDmTrendStockAge the constructor passed
// to the base.
TDmTrendStockAge* TFrameTrendStockAgeCenter::DmTrendStockAge() const {
    return static_cast<TDmTrendStockAge*>(Module());
}
