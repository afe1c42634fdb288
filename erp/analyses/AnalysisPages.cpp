/*
 * Fills the ERP home page's register with the analysis pages, each under a group, a caption and an
 * order number. What is handed over is a factory and not a widget, so no frame is built while this
 * runs. Entries go in either through RegisterErpPage or straight into TPageEntries, and the trends
 * share one lambda because they differ only in caption, number and frame. The flags decide whether
 * a right is asked before a page opens and whether a choice builds it anew or shows the one kept.
 */
#include "erp/analyses/AnalysisPages.h"

#include "erp/analyses/FrameAssetsAndLiabilities.h"
#include "erp/analyses/FrameChannelIOCenter.h"
#include "erp/analyses/FrameChannelSalesCenter.h"
#include "erp/analyses/FrameChannelStockCenter.h"
#include "erp/analyses/FrameCommissionProductBrowse.h"
#include "erp/analyses/FrameCommissionProfitBrowse.h"
#include "erp/analyses/FrameFundsHistoryCenter.h"
#include "erp/analyses/FrameGiftExchangeHistoryCenter.h"
#include "erp/analyses/FrameIndentReportCenter.h"
#include "erp/analyses/FrameOnwayIncomeCenter.h"
#include "erp/analyses/FramePerformNodeBrowse.h"
#include "erp/analyses/FrameRetailCommissionCenter.h"
#include "erp/analyses/FrameSuspectPurchase.h"
#include "erp/analyses/FrameTrendBalanceAgeCenter.h"
#include "erp/analyses/FrameTrendChannelSalesCenter.h"
#include "erp/analyses/FrameTrendMemberCenter.h"
#include "erp/analyses/FrameTrendPurchaseCenter.h"
#include "erp/analyses/FrameTrendSalesCenter.h"
#include "erp/analyses/FrameTrendStockAgeCenter.h"
#include "erp/analyses/FrameTrendTurnOverCenter.h"
#include "erp/analyses/FrameVerifyStock.h"
#include "erp/analyses/FrameVirtualProductBrowse.h"
#include "erp/analyses/FrameVirtualReportCenter.h"
#include "erp/reports/ReportPages.h"
#include "erp/workspace/ErpPages.h"
#include "toolkit/PageEntries.h"

using namespace Qt::StringLiterals;

// The report pages are registered from here too, before the pages of this module. A caller that
// also called RegisterReportPages itself would run that registration twice.
void RegisterAnalysisPages() {
    RegisterReportPages();
    const QString home = u"进销存"_s;
    // Passes no options, so this page takes the defaults of RegisterErpPage, unlike the two plans
    // after it, which ask for the browse right.
    RegisterErpPage<TFrameVirtualProductBrowse>(u"基础数据"_s, u"增值服务"_s, 15);
    // The caption is also the module name under which TDmCommissionProduct checks the 查看 right at
    // every fetch. There a missing right does not refuse the rows, it only shows their amounts as
    // "*".
    RegisterErpPage<TFrameCommissionProductBrowse>(u"提成方案"_s, u"单品提成方案"_s, 10,
                                                   {.AskBrowseRight = true});
    RegisterErpPage<TFrameCommissionProfitBrowse>(u"提成方案"_s, u"毛利提成方案"_s, 20,
                                                  {.AskBrowseRight = true});
    // Made anew on every choice, on the last three months; no right asked first.
    RegisterErpPage<TFramePerformNodeBrowse>(u"绩效考核"_s, u"门店绩效考核"_s, 10, {.Recreate = true});
    // The report centres keep their last query.
    TPageEntries::Register({.Home = home,
                            .Group = u"统计报表"_s,
                            .Caption = u"提成报表"_s,
                            .Order = 40,
                            .Create = CreatePage<TFrameRetailCommissionCenter>(),
                            .AskBrowseRight = true});
    // The calls do not follow the order numbers: this 110 comes between 40 and 30. Within each
    // group the numbers used here are all different, and a new page should take a free one.
    TPageEntries::Register({.Home = home,
                            .Group = u"统计报表"_s,
                            .Caption = u"礼品兑换报表"_s,
                            .Order = 110,
                            .Create = CreatePage<TFrameGiftExchangeHistoryCenter>(),
                            .AskBrowseRight = true});
    // The named fields have to stay in the order in which the entry declares them, or the
    // initializer does not compile. A field left out, such as Recreate here, takes its default,
    // which keeps the page between choices.
    TPageEntries::Register({.Home = home,
                            .Group = u"统计报表"_s,
                            .Caption = u"渠道销售报表"_s,
                            .Order = 30,
                            .Create = CreatePage<TFrameChannelSalesCenter>(),
                            .AskBrowseRight = true});
    TPageEntries::Register({.Home = home,
                            .Group = u"统计报表"_s,
                            .Caption = u"渠道进销存报表"_s,
                            .Order = 60,
                            .Create = CreatePage<TFrameChannelIOCenter>(),
                            .AskBrowseRight = true});
    // A new centre on every choice: the own shop, no result.
    TPageEntries::Register({.Home = home,
                            .Group = u"常用查询"_s,
                            .Caption = u"渠道库存"_s,
                            .Order = 45,
                            .Create = CreatePage<TFrameChannelStockCenter>(),
                            .AskBrowseRight = true,
                            .Recreate = true});
    // Kept: the last analysis stays until the next.
    TPageEntries::Register({.Home = home,
                            .Group = u"常用查询"_s,
                            .Caption = u"资产及负债"_s,
                            .Order = 120,
                            .Create = CreatePage<TFrameAssetsAndLiabilities>(),
                            .AskBrowseRight = true});
    // Unlike 资产及负债 above, this page starts afresh at each choice, so nothing of an earlier
    // analysis is carried over.
    TPageEntries::Register({.Home = home,
                            .Group = u"常用查询"_s,
                            .Caption = u"盘库分析"_s,
                            .Order = 55,
                            .Create = CreatePage<TFrameVerifyStock>(),
                            .AskBrowseRight = true,
                            .Recreate = true});
    // The takings as they stand: fetched anew at every opening.
    RegisterErpPage<TFrameOnwayIncomeCenter>(u"常用查询"_s, u"在途营业款"_s, 110,
                                             {.AskBrowseRight = true, .Recreate = true});
    // Opened from the ERP home page and, by this caption, from the online shop's home page.
    TPageEntries::Register({.Home = home,
                            .Group = u"统计报表"_s,
                            .Caption = u"订单报表"_s,
                            .Order = 90,
                            .Create = CreatePage<TFrameIndentReportCenter>(),
                            .AskBrowseRight = true});
    // Back to the group of the report centres. A group is given as plain text, so it must be
    // spelled exactly as in the entries above to mean the same one.
    TPageEntries::Register({.Home = home,
                            .Group = u"统计报表"_s,
                            .Caption = u"会员储蓄金报表"_s,
                            .Order = 100,
                            .Create = CreatePage<TFrameFundsHistoryCenter>(),
                            .AskBrowseRight = true});
    // The lowest number this function gives in 统计报表, although the entry is one of the last to be
    // registered.
    TPageEntries::Register({.Home = home,
                            .Group = u"统计报表"_s,
                            .Caption = u"增值服务报表"_s,
                            .Order = 20,
                            .Create = CreatePage<TFrameVirtualReportCenter>(),
                            .AskBrowseRight = true});
    // 80 lies between the 60 of 渠道进销存报表 and the 90 of 订单报表.
    TPageEntries::Register({.Home = home,
                            .Group = u"统计报表"_s,
                            .Caption = u"采购价异动报表"_s,
                            .Order = 80,
                            .Create = CreatePage<TFrameSuspectPurchase>(),
                            .AskBrowseRight = true});
    // The trends keep their last analysis.
    const auto trend = [&home](const QString& caption, int order, std::function<QWidget*(QWidget*)> create) {
        // The home text is captured by reference, so the lambda must stay local to this function.
        // The factory is taken by value and moved on into the entry, which needs it long after
        // this call has ended.
        TPageEntries::Register({.Home = home,
                                .Group = u"运营趋势"_s,
                                .Caption = caption,
                                .Order = order,
                                .Create = std::move(create),
                                .AskBrowseRight = true});
    };
    // Here the calls do follow the numbers, 10 to 70 in steps of ten.
    trend(u"销售趋势"_s, 10, CreatePage<TFrameTrendSalesCenter>());
    trend(u"渠道销售趋势"_s, 20, CreatePage<TFrameTrendChannelSalesCenter>());
    trend(u"采购趋势"_s, 30, CreatePage<TFrameTrendPurchaseCenter>());
    trend(u"库龄趋势"_s, 40, CreatePage<TFrameTrendStockAgeCenter>());
    trend(u"账龄趋势"_s, 50, CreatePage<TFrameTrendBalanceAgeCenter>());
    trend(u"周转率趋势"_s, 60, CreatePage<TFrameTrendTurnOverCenter>());
    // A further trend needs one such line and its include. One that must not ask for the right, or
    // must be made anew, needs an entry of its own, since the lambda sets the same flags for all.
    trend(u"会员趋势"_s, 70, CreatePage<TFrameTrendMemberCenter>());
}
