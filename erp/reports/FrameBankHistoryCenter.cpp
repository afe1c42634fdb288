/*
 * Describes the bank report to the report centre: its filter fields, its tabs and its ready-made
 * statistics. BankSpec gathers all this into one value, which the constructor passes to the base
 * together with a new TDmBankHistory. BankPage supplies the function that creates a tab's page and
 * connects it through SetDmBankHistory.
 */
#include "erp/reports/FrameBankHistoryCenter.h"

#include "erp/reports/DmBankHistory.h"
#include "erp/reports/FrameBankHistoryDetail.h"
#include "erp/reports/FrameBankHistorySum.h"
#include "erp/workspace/StockFields.h"
#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

template <class TPage> std::function<QWidget*(QWidget*, TDmReport*)> BankPage() {
    return ReportPage<TPage>(&TPage::SetDmBankHistory);
}

TReportCentreSpec BankSpec() {
    TReportCentreSpec s;
    s.ReportName = u"银行报表"_s;
    s.FilterFields = {Text(u"Category", u"科目", 30),
                      Text(u"Handler", u"经手人", 30),
                      Text(u"PartnerName", u"往来单位", 60),
                      Text(u"BankName", u"银行账户", 30),
                      Date(u"BillDate", u"单据日期"),
                      Text(u"Remark", u"明细摘要", 300),
                      Text(u"Note", u"备注", 300)};
    s.Tabs = {
        {u"TabSheetSum"_s, u"汇总"_s, TReportTab::Page, BankPage<TFrameBankHistorySum>()},
        {u"TabSheetDetail"_s, u"明细"_s, TReportTab::Page, BankPage<TFrameBankHistoryDetail>(), false, true},
        {u"TabSheetCustom"_s, u"明细统计"_s, TReportTab::Statistics}};
    // Each caption yields a name and a definition: 科目 becomes "科目汇总" with
    // "科目,增加金额(合计),减少金额(合计);饼型图,,".
    for (const char16_t* by : {u"科目", u"往来单位", u"经手人", u"单据类别", u"单据日期"})
        s.Statistics.emplace_back(QString::fromUtf16(by) + u"汇总"_s,
                                  QString::fromUtf16(by) + u",增加金额(合计),减少金额(合计);饼型图,,"_s);
    return s;
}

} // namespace

TFrameBankHistoryCenter::TFrameBankHistoryCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, BankSpec(), new TDmBankHistory(nullptr)),
      m_dmBankHistory(static_cast<TDmBankHistory*>(Module())) {
    AssignUniqueComponentName(this);
}
