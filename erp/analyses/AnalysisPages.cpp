#include "erp/analyses/AnalysisPages.h"

#include "erp/analyses/FrameGiftExchangeHistoryCenter.h"
#include "erp/reports/ReportPages.h"
#include "erp/workspace/ErpPages.h"
#include "toolkit/PageEntries.h"

using namespace Qt::StringLiterals;

void RegisterAnalysisPages() {
    RegisterReportPages();
    const QString home = u"进销存"_s;
    TPageEntries::Register({.Home = home,
                            .Group = u"统计报表"_s,
                            .Caption = u"礼品兑换报表"_s,
                            .Order = 110,
                            .Create = CreatePage<TFrameGiftExchangeHistoryCenter>(),
                            .AskBrowseRight = true});
}
