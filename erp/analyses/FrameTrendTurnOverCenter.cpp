/*
 * Configures the shared trend frame for stock turnover. Two local page makers build the summary
 * and the detail tab, each creating its page, setting the item label and then opening it on the
 * module. The constructor passes this spec and a new TDmTrendTurnOver to the base.
 */
#include "erp/analyses/FrameTrendTurnOverCenter.h"

#include "erp/analyses/DmTrendTurnOver.h"
#include "erp/analyses/FrameTrendTurnOverDetail.h"
#include "erp/analyses/FrameTrendTurnOverSum.h"

using namespace Qt::StringLiterals;

namespace {

TTrendCentreSpec TurnOverSpec() {
    // The tab argument is unnamed because the page fixes its own measure, format and sum settings.
    // The label still has to be set before Open, which copies it to the item column.
    const auto sum = [](QWidget* sheet, TDmTrend* module, const TTrendTab&,
                        const QString& label) -> QWidget* {
        auto* page = new TFrameTrendTurnOverSum(sheet);
        page->SetDisplayLabel(label);
        page->Open(module);
        return page;
    };
    const auto detail = [](QWidget* sheet, TDmTrend* module, const TTrendTab&,
                           const QString& label) -> QWidget* {
        auto* page = new TFrameTrendTurnOverDetail(sheet);
        page->SetDisplayLabel(label);
        page->Open(module);
        return page;
    };
    // Both tabs leave the measure empty, as neither maker reads it.
    return {.Caption = u"周转率趋势"_s,
            .Indicators = {{u"门店"_s, u"NodeName"_s},
                           {u"商品类别"_s, u"ProductType"_s},
                           {u"商品品牌"_s, u"ProductBrand"_s},
                           {u"商品全称"_s, u"ShopProductName"_s},
                           {u"上游供货商"_s, u"FirstPartnerName"_s}},
            .Tabs = {{u"汇总"_s, {}, false, {}, sum}, {u"明细"_s, {}, false, {}, detail}}};
}

} // namespace

TFrameTrendTurnOverCenter::TFrameTrendTurnOverCenter(QWidget* Owner)
    : TFrameTrendCentre(Owner, TurnOverSpec(), new TDmTrendTurnOver(nullptr)) {}

TDmTrendTurnOver* TFrameTrendTurnOverCenter::DmTrendTurnOver() const {
    return static_cast<TDmTrendTurnOver*>(Module());
}
