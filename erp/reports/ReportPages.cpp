#include "erp/reports/ReportPages.h"

#include "erp/finance/FinancePages.h"
#include "erp/reports/FrameBillCenter.h"
#include "erp/reports/FrameIOCenter.h"
#include "erp/reports/FrameSalesCenter.h"
#include "erp/reports/FrameStockCenter.h"
#include "erp/reports/FrameSupplyAnalyseCenter.h"
#include "erp/reports/FrameUniqueCodeState.h"
#include "erp/retail/RetailPages.h"
#include "erp/workspace/ErpPages.h"
#include "toolkit/PageEntries.h"

using namespace Qt::StringLiterals;

void RegisterReportPages() {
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
    TPageEntries::Register({.Home = home,
                            .Group = u"统计报表"_s,
                            .Caption = u"销售报表"_s,
                            .Order = 10,
                            .Create = CreatePage<TFrameSalesCenter>(),
                            .AskBrowseRight = true});
    TPageEntries::Register({.Home = home,
                            .Group = u"常用查询"_s,
                            .Caption = u"补货及清仓计划"_s,
                            .Order = 50,
                            .Create = CreatePage<TFrameSupplyAnalyseCenter>(),
                            .AskBrowseRight = true});
    TPageEntries::Register({.Home = home,
                            .Group = u"统计报表"_s,
                            .Caption = u"进销存报表"_s,
                            .Order = 20,
                            .Create = CreatePage<TFrameIOCenter>(),
                            .AskBrowseRight = true});
}
