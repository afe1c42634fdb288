/*
 * Shows the current balance of each bank account on a single tab, with no choice of shop and no
 * date field. BankTotalSpec describes the report and creates the page, which copies the accounts
 * from the module's dataset into its own result. The report centre owns the frame around it, and
 * Open starts the query without a filter.
 */
#include "erp/reports/FrameBankTotal.h"

#include "erp/reports/DmBankTotal.h"
#include "erp/reports/FrameReportPage.h"
#include "erp/reports/ReportRows.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ComponentName.h"
#include "toolkit/FrameCustomChart.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// The accounts as the module holds them.
class TFrameBankTotalPage : public TFrameReportPage {
public:
    explicit TFrameBankTotalPage(QWidget* Owner)
        : TFrameReportPage(Owner, {.ModuleName = u"银行余额"_s,
                                   .GroupFields = u"NodeName"_s,
                                   .SortFields = u"BankName Asc"_s,
                                   .SumFields = u"Total"_s,
                                   .AllData = false,
                                   .KeepFieldsOrder = false}) {
        // The rows are filled by field name, so these names must match those in the module's
        // dataset.
        DeclareResult({Text(u"NodeName", u"所属门店", 60),
                       Text(u"BankName", u"银行账户", 30),
                       {u"Total", u"金额", ftBCD, 4, 0, u"###,###,###,##0.00", u"###########0.00"},
                       Text(u"Note", u"备注", 300),
                       Text(u"State", u"启用状态", 10)},
                      {});
    }
    void SetDmBankTotal(TDmBankTotal* Module) {
        // Set before Build, because InnerBuildResult reads the accounts through it.
        m_dmBankTotal = Module;
        Build(Module);
        // The pie of the balances per account (collapsed: the page opens on the accounts).
        TFrameCustomChart* chart = Chart();
        chart->setDataset(CdsResult());
        chart->setChartType(u"饼型图"_s);
        chart->setXFieldName(u"BankName"_s);
        chart->setYFieldName(u"Total"_s);
        chart->Calculate();
    }

protected:
    void InnerBuildResult() override {
        // The result is restarted before copying, so a second build does not add the accounts
        // again to the old rows.
        RestartResult();
        report_rows::CopySameNamed(m_dmBankTotal->CdsBankTotal(), CdsResult());
    }

private:
    TDmBankTotal* m_dmBankTotal = nullptr;
};

TReportCentreSpec BankTotalSpec() {
    TReportCentreSpec s;
    s.ReportName = u"银行余额"_s;
    s.Shops = TShopChoice::None;
    // The spec comes with a date field of its own, so it is cleared here; balances have no period
    // to choose.
    s.DateField.clear();
    s.Tabs = {
        {u"TabSheet1"_s, u"明细"_s, TReportTab::Page, [](QWidget* sheet, TDmReport* module) -> QWidget* {
             auto* page = new TFrameBankTotalPage(sheet);
             // The cast relies on the constructor below, which gives the report centre a
             // TDmBankTotal as its module.
             page->SetDmBankTotal(static_cast<TDmBankTotal*>(module));
             return page;
         }}};
    return s;
}

} // namespace

TFrameBankTotal::TFrameBankTotal(QWidget* Owner)
    : TFrameReportCentre(Owner, BankTotalSpec(), new TDmBankTotal(nullptr)),
      m_dmBankTotal(static_cast<TDmBankTotal*>(Module())) {
    AssignUniqueComponentName(this);
    // Looked up by object name, so the bar stays visible if that name changes; a missing bar is
    // tolerated.
    if (auto* bar = findChild<QWidget*>(u"Panel1"_s)) bar->hide();
}

void TFrameBankTotal::Open() {
    // Goes straight to the query, with no condition passed on.
    InnerQuery(QString());
}
