/*
 * Sums up each partner's receivable or payable balance over the period and draws the closing
 * balances as a pie. The base history page builds the rows in summary mode from the key in
 * PartnerShape, so this class only declares the fields and sets up the chart. SetDmBalanceHistory
 * ties the two together: it hands over the module first and then points the chart at the result.
 */
#include "erp/reports/FrameBalanceHistorySumPartner.h"

#include "erp/reports/BalanceHistoryNames.h"
#include "erp/reports/DmBalanceHistory.h"
#include "erp/workspace/StockFields.h"
#include "toolkit/FrameCustomChart.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TFrameBalanceHistorySumPartner::TFrameBalanceHistorySumPartner(QWidget* Owner, const QString& BalanceType)
    : TFrameHistoryPage(Owner,
                        {.Key = BalanceType + u"报表往来单位汇总"_s,
                         .ModuleName = balance_history::ReportName(BalanceType),
                         .GroupFields = u"Area"_s,
                         .SortFields = u"PartnerName"_s,
                         .KeepFieldsOrder = false},
                        balance_history::PartnerShape(), Summary),
      m_balanceType(BalanceType) {
    DeclareResult({Text(u"PartnerName", u"往来单位", 60), Text(u"PartnerSubType", u"客户性质", 30),
                   Text(u"Area", u"区域", 30), Money(u"StartTotal", u"期初金额"),
                   Money(u"IncTotal", u"增加金额"), Money(u"DecTotal", u"减少金额"),
                   Money(u"EndTotal", u"期末金额")},
                  {});
}

void TFrameBalanceHistorySumPartner::SetDmBalanceHistory(TDmBalanceHistory* Module) {
    SetHistory(Module);
    ShowForReceivable(m_balanceType, u"PartnerSubType"_s);
    // The dataset and both field names are set before Calculate, which works from them.
    // PartnerName labels the slices and EndTotal gives their size.
    TFrameCustomChart* chart = Chart();
    chart->setMaxLabelLength(10);
    chart->setDataset(CdsResult());
    chart->setChartType(u"饼型图"_s);
    chart->setXFieldName(u"PartnerName"_s);
    chart->setYFieldName(u"EndTotal"_s);
    chart->Calculate();
    chart->Expand();
}
