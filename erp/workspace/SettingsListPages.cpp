#include "erp/workspace/SettingsListPages.h"

#include "erp/workspace/FrameBalanceLimitBrowse.h"
#include "erp/workspace/FramePartnerPayDaysBrowse.h"
#include "erp/workspace/FramePeriodAlertBrowse.h"
#include "erp/workspace/FrameProductInPriceBrowse.h"
#include "erp/workspace/FrameProductRetailPriceBrowse.h"
#include "erp/workspace/FrameProductTradePriceBrowse.h"
#include "erp/workspace/FrameStockAlertBrowse.h"
#include "toolkit/PageEntries.h"

using namespace Qt::StringLiterals;

void RegisterSettingsListPages() {
    // Each page is created once and reloaded on every choice, after the rights each asks (the
    // retail list asks its own right to view retail prices when it opens).
    RegisterErpPage<TFrameProductRetailPriceBrowse>(u"价格定义"_s, u"零售价"_s, 10);
    RegisterErpPage<TFrameProductTradePriceBrowse>(u"价格定义"_s, u"批发价"_s, 20, {.AskBrowseRight = true});
    RegisterErpPage<TFrameProductInPriceBrowse>(u"价格定义"_s, u"考核价"_s, 30,
                                                {.AskBrowseRight = true, .AskEditRight = true});
    RegisterErpPage<TFramePeriodAlertBrowse>(u"预警控制"_s, u"滞销库龄"_s, 10, {.AskBrowseRight = true});
    RegisterErpPage<TFrameStockAlertBrowse>(u"预警控制"_s, u"安全库存"_s, 20, {.AskBrowseRight = true});
    RegisterErpPage<TFramePartnerPayDaysBrowse>(u"预警控制"_s, u"账期"_s, 30, {.AskBrowseRight = true});
    RegisterErpPage<TFrameBalanceLimitBrowse>(u"预警控制"_s, u"信用额度"_s, 40, {.AskBrowseRight = true});
}
