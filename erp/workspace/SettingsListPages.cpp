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
    TPageEntries::Register({.Home = u"进销存"_s,
                            .Group = u"价格定义"_s,
                            .Caption = u"零售价"_s,
                            .Order = 10,
                            .Create = CreatePage<TFrameProductRetailPriceBrowse>(),
                            .Open = OpenPage<TFrameProductRetailPriceBrowse>()});
    TPageEntries::Register({.Home = u"进销存"_s,
                            .Group = u"价格定义"_s,
                            .Caption = u"批发价"_s,
                            .Order = 20,
                            .Create = CreatePage<TFrameProductTradePriceBrowse>(),
                            .Open = OpenPage<TFrameProductTradePriceBrowse>(),
                            .AskBrowseRight = true});
    TPageEntries::Register({.Home = u"进销存"_s,
                            .Group = u"价格定义"_s,
                            .Caption = u"考核价"_s,
                            .Order = 30,
                            .Create = CreatePage<TFrameProductInPriceBrowse>(),
                            .Open = OpenPage<TFrameProductInPriceBrowse>(),
                            .AskBrowseRight = true,
                            .AskEditRight = true});
    TPageEntries::Register({.Home = u"进销存"_s,
                            .Group = u"预警控制"_s,
                            .Caption = u"滞销库龄"_s,
                            .Order = 10,
                            .Create = CreatePage<TFramePeriodAlertBrowse>(),
                            .Open = OpenPage<TFramePeriodAlertBrowse>(),
                            .AskBrowseRight = true});
    TPageEntries::Register({.Home = u"进销存"_s,
                            .Group = u"预警控制"_s,
                            .Caption = u"安全库存"_s,
                            .Order = 20,
                            .Create = CreatePage<TFrameStockAlertBrowse>(),
                            .Open = OpenPage<TFrameStockAlertBrowse>(),
                            .AskBrowseRight = true});
    TPageEntries::Register({.Home = u"进销存"_s,
                            .Group = u"预警控制"_s,
                            .Caption = u"账期"_s,
                            .Order = 30,
                            .Create = CreatePage<TFramePartnerPayDaysBrowse>(),
                            .Open = OpenPage<TFramePartnerPayDaysBrowse>(),
                            .AskBrowseRight = true});
    TPageEntries::Register({.Home = u"进销存"_s,
                            .Group = u"预警控制"_s,
                            .Caption = u"信用额度"_s,
                            .Order = 40,
                            .Create = CreatePage<TFrameBalanceLimitBrowse>(),
                            .Open = OpenPage<TFrameBalanceLimitBrowse>(),
                            .AskBrowseRight = true});
}
