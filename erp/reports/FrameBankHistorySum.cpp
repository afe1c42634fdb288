/*
 * Sums up the period's movements per shop and bank account and draws the closing balances as a
 * pie. The base history page builds the rows in summary mode, and SetDmBankHistory passes on the
 * module before it sets up the chart on the result.
 */
#include "erp/reports/FrameBankHistorySum.h"

#include "erp/reports/DmBankHistory.h"
#include "erp/workspace/StockFields.h"
#include "toolkit/FrameCustomChart.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// The shop is part of the key, so accounts of the same name in two shops stay two rows.
THistoryShape BankShape() {
    return {.Key = {u"NodeName"_s, u"BankName"_s}};
}

} // namespace

TFrameBankHistorySum::TFrameBankHistorySum(QWidget* Owner)
    : TFrameHistoryPage(Owner,
                        {.Key = u"银行报表汇总"_s,
                         .ModuleName = u"银行报表"_s,
                         .GroupFields = u"NodeName"_s,
                         .SortFields = u"NodeName;BankName"_s,
                         .AllData = false,
                         .KeepFieldsOrder = false,
                         .QueryBar = false},
                        BankShape(), Summary) {
    DeclareResult({Text(u"NodeName", u"门店", 60), Text(u"BankName", u"银行账户", 60),
                   Money(u"StartTotal", u"期初金额"), Money(u"IncTotal", u"增加金额"),
                   Money(u"DecTotal", u"减少金额"), Money(u"EndTotal", u"期末金额")},
                  {});
}

void TFrameBankHistorySum::SetDmBankHistory(TDmBankHistory* Module) {
    SetHistory(Module);
    TFrameCustomChart* chart = Chart();
    chart->setDataset(CdsResult());
    chart->setChartType(u"饼型图"_s);
    // Slices are labelled by the account name alone, without the shop.
    chart->setXFieldName(u"BankName"_s);
    chart->setYFieldName(u"EndTotal"_s);
    chart->Calculate();
    chart->Expand();
}
