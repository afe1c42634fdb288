/*
 * Adds the query and report entries of the 进销存 home page, in the groups 常用查询 and 统计报表.
 * RegisterReportPages first has the retail and finance pages registered, then passes one
 * description per entry to TPageEntries. A description holds the caption, the order number, a
 * function that creates the page and, where the page must act on being chosen, an Open function.
 * Recreate marks the entries that get a new page on every choice, and AskBrowseRight those for
 * which the browse right is asked.
 */
#include "erp/reports/ReportPages.h"

#include "erp/finance/FinancePages.h"
#include "erp/reports/FrameAlterCostHistoryCenter.h"
#include "erp/reports/FrameAlterUniqueCodeHistoryCenter.h"
#include "erp/reports/FrameBalanceCenter.h"
#include "erp/reports/FrameBalanceHistoryCenter.h"
#include "erp/reports/FrameBankHistoryCenter.h"
#include "erp/reports/FrameBankTotal.h"
#include "erp/reports/FrameBillCenter.h"
#include "erp/reports/FrameBonuseHistoryCenter.h"
#include "erp/reports/FrameIOCenter.h"
#include "erp/reports/FramePayCenter.h"
#include "erp/reports/FramePayO2OIndentHistory.h"
#include "erp/reports/FramePurchaseCenter.h"
#include "erp/reports/FrameSalesCenter.h"
#include "erp/reports/FrameStockCenter.h"
#include "erp/reports/FrameSupplyAnalyseCenter.h"
#include "erp/reports/FrameUniqueCodeState.h"
#include "erp/retail/RetailPages.h"
#include "erp/workspace/ErpPages.h"
#include "toolkit/PageEntries.h"

using namespace Qt::StringLiterals;

void RegisterReportPages() {
    // These two calls bring in the entries of the other folders, so a caller of
    // RegisterReportPages needs no separate calls for them.
    RegisterRetailPages();
    RegisterFinancePages();
    const QString home = u"进销存"_s;
    // Kept: its tabs keep their lists; every choice shows tab 0.
    TPageEntries::Register({.Home = home,
                            .Group = u"常用查询"_s,
                            .Caption = u"单据查询"_s,
                            .Order = 20,
                            .Create = CreatePage<TFrameBillCenter>(),
                            .Open = OpenPage<TFrameBillCenter>()});
    // A new, empty query on every choice.
    TPageEntries::Register({.Home = home,
                            .Group = u"常用查询"_s,
                            .Caption = u"唯一码查询"_s,
                            .Order = 30,
                            .Create = CreatePage<TFrameUniqueCodeState>(),
                            .Recreate = true});
    // A new centre on every choice: the own shop, no result.
    TPageEntries::Register({.Home = home,
                            .Group = u"常用查询"_s,
                            .Caption = u"实时库存"_s,
                            .Order = 40,
                            .Create = CreatePage<TFrameStockCenter>(),
                            .AskBrowseRight = true,
                            .Recreate = true});
    // Neither Open nor Recreate is given: the page is kept between choices, and the entry runs no
    // step of its own on it when it is chosen again.
    TPageEntries::Register({.Home = home,
                            .Group = u"统计报表"_s,
                            .Caption = u"销售报表"_s,
                            .Order = 10,
                            .Create = CreatePage<TFrameSalesCenter>(),
                            .AskBrowseRight = true});
    // Stands between two reports here but belongs to 常用查询: an entry states its place through Group
    // and Order, whatever the sequence of these calls.
    TPageEntries::Register({.Home = home,
                            .Group = u"常用查询"_s,
                            .Caption = u"补货及清仓计划"_s,
                            .Order = 50,
                            .Create = CreatePage<TFrameSupplyAnalyseCenter>(),
                            .AskBrowseRight = true});
    // Order numbers run separately in each group, so this 20 does not clash with the 20 of 单据查询.
    TPageEntries::Register({.Home = home,
                            .Group = u"统计报表"_s,
                            .Caption = u"进销存报表"_s,
                            .Order = 20,
                            .Create = CreatePage<TFrameIOCenter>(),
                            .AskBrowseRight = true});
    // The open lines loaded afresh on every choice.
    for (const QString& balanceType : {u"应收账款"_s, u"应付账款"_s})
        TPageEntries::Register(
            {.Home = home,
             .Group = u"常用查询"_s,
             .Caption = balanceType,
             .Order = 60,
             .Create = CreatePage<TFrameBalanceCenter>(),
             .Open =
                 [balanceType](QWidget* page) { static_cast<TFrameBalanceCenter*>(page)->Open(balanceType); },
             .AskBrowseRight = true,
             .Recreate = true});
    // With both Open and Recreate, each choice builds a new page and then runs Open on it, so
    // nothing stays from an earlier visit.
    TPageEntries::Register({.Home = home,
                            .Group = u"常用查询"_s,
                            .Caption = u"银行余额"_s,
                            .Order = 70,
                            .Create = CreatePage<TFrameBankTotal>(),
                            .Open = OpenPage<TFrameBankTotal>(),
                            .AskBrowseRight = true,
                            .Recreate = true});
    // No AskBrowseRight here, as with 单据查询 and 唯一码查询: the entry leaves the flag at its default.
    TPageEntries::Register({.Home = home,
                            .Group = u"常用查询"_s,
                            .Caption = u"对公微信支付"_s,
                            .Order = 80,
                            .Create = CreatePage<TFramePayO2OIndentHistory>(),
                            .Open = OpenPage<TFramePayO2OIndentHistory>(),
                            .Recreate = true});
    // The numbers go up in tens, so an entry can be put between two others, at 35 for example,
    // without renumbering.
    TPageEntries::Register({.Home = home,
                            .Group = u"统计报表"_s,
                            .Caption = u"营业收款报表"_s,
                            .Order = 30,
                            .Create = CreatePage<TFramePayCenter>(),
                            .AskBrowseRight = true});
    TPageEntries::Register({.Home = home,
                            .Group = u"统计报表"_s,
                            .Caption = u"采购报表"_s,
                            .Order = 40,
                            .Create = CreatePage<TFramePurchaseCenter>(),
                            .AskBrowseRight = true});
    // A new report on every choice (today's range, no result); the home page asks the right of
    // the balance type.
    for (const auto& [caption, type] :
         {std::pair{u"应收报表"_s, u"应收账款"_s}, {u"应付报表"_s, u"应付账款"_s}}) {
        // The factory below captures this copy by value, as it is called after the loop variables
        // are gone; a reference would dangle.
        const QString balanceType = type;
        // Both entries create the same class and differ in the balance type, which the constructor
        // takes; CreatePage names only the class, hence the lambda. The 应收账款 and 应付账款 queries
        // above pass the type through Open instead. The pair shares order 50.
        TPageEntries::Register({.Home = home,
                                .Group = u"统计报表"_s,
                                .Caption = caption,
                                .Order = 50,
                                .Create = [balanceType](QWidget* owner) -> QWidget* {
                                    return new TFrameBalanceHistoryCenter(owner, balanceType);
                                },
                                .AskBrowseRight = true,
                                .Recreate = true});
    }
    // Recreate does not carry over from the entries above: each call gets its own description, and
    // a member left out keeps its default.
    TPageEntries::Register({.Home = home,
                            .Group = u"统计报表"_s,
                            .Caption = u"银行报表"_s,
                            .Order = 60,
                            .Create = CreatePage<TFrameBankHistoryCenter>(),
                            .AskBrowseRight = true});
    TPageEntries::Register({.Home = home,
                            .Group = u"统计报表"_s,
                            .Caption = u"会员奖励金报表"_s,
                            .Order = 70,
                            .Create = CreatePage<TFrameBonuseHistoryCenter>(),
                            .AskBrowseRight = true});
    TPageEntries::Register({.Home = home,
                            .Group = u"统计报表"_s,
                            .Caption = u"调价报表"_s,
                            .Order = 80,
                            .Create = CreatePage<TFrameAlterCostHistoryCenter>(),
                            .AskBrowseRight = true});
    // The last number in 统计报表 is 90; a report to follow it takes a higher one.
    TPageEntries::Register({.Home = home,
                            .Group = u"统计报表"_s,
                            .Caption = u"唯一码调整报表"_s,
                            .Order = 90,
                            .Create = CreatePage<TFrameAlterUniqueCodeHistoryCenter>(),
                            .AskBrowseRight = true});
}
