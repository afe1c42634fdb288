#include "erp/reports/FrameBankTotal.h"

#include "erp/reports/DmBankTotal.h"
#include "erp/reports/FrameReportPage.h"
#include "erp/reports/ReportRows.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ComponentName.h"
#include "toolkit/FrameCustomChart.h"

using namespace Qt::StringLiterals;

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
                                   .KeepFieldsOrder = false}) {}
    void SetDmBankTotal(TDmBankTotal* Module) {
        m_dmBankTotal = Module;
        Build(Module);
        TFrameCustomChart* chart = Chart();
        chart->setDataset(CdsResult());
        chart->setChartType(u"饼型图"_s);
        chart->setXFieldName(u"BankName"_s);
        chart->setYFieldName(u"Total"_s);
        chart->Calculate();
        chart->Expand();
    }

protected:
    void InnerBuildResult() override {
        TClientDataSet* result = CdsResult();
        if (result->Active()) result->Close();
        result->setData(m_dmBankTotal->CdsBankTotal()->Data());
        result->setLogChanges(false);
        for (TField* f : *result->Fields())
            if (const TField* from = m_dmBankTotal->CdsBankTotal()->FindField(f->FieldName())) {
                f->setDisplayLabel(from->DisplayLabel());
                f->setDisplayFormat(from->DisplayFormat());
                f->setEditFormat(from->EditFormat());
            }
        result->First();
    }

private:
    TDmBankTotal* m_dmBankTotal = nullptr;
};

TReportCentreSpec BankTotalSpec() {
    TReportCentreSpec s;
    s.ReportName = u"银行余额"_s;
    s.Shops = TShopChoice::None;
    s.DateField.clear();
    s.Tabs = {
        {u"TabSheet1"_s, u"明细"_s, TReportTab::Page, [](QWidget* sheet, TDmReport* module) -> QWidget* {
             auto* page = new TFrameBankTotalPage(sheet);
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
    if (auto* bar = findChild<QWidget*>(u"Panel1"_s)) bar->hide();
}

void TFrameBankTotal::Open() {
    InnerQuery(QString());
}
