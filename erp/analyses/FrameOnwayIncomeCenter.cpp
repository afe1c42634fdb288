/*
 * Fits the finance module of the open takings into the report centre. A small adapter report owns
 * that module and offers its detail rows as the report's rows; the factories for the tabs unwrap
 * the adapter again, so the summary and detail pages work directly on the finance module. Opening
 * the centre runs its query without a condition.
 */
#include "erp/analyses/FrameOnwayIncomeCenter.h"

#include "erp/analyses/FrameOnwayIncomeDetail.h"
#include "erp/analyses/FrameOnwayIncomeSum.h"
#include "erp/finance/DmOnwayIncome.h"
#include "erp/reports/DmReport.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// The centre's report over the finance bills' module of the open takings: one query of all.
class TOnwayIncomeReport : public TDmReport {
public:
    // m_income is made in the initialiser list, so its detail set exists when SetRows takes it.
    explicit TOnwayIncomeReport(QObject* Owner) : TDmReport(Owner), m_income(new TDmOnwayIncome(this)) {
        SetRows(m_income->CdsDetail());
    }
    TDmOnwayIncome* Income() const { return m_income; }

protected:
    // The filter argument is ignored: each query opens the takings in the same way.
    void Query(const QString&) override { m_income->Open(QString()); }

private:
    TDmOnwayIncome* m_income;
};

// Valid just for this centre's module, which the constructor below creates as a
// TOnwayIncomeReport.
TDmOnwayIncome* IncomeOf(TDmReport* Module) {
    return static_cast<TOnwayIncomeReport*>(Module)->Income();
}

// GroupField is captured by value because the returned function outlives this call. The page gets
// its module before Open, which builds from it at once.
std::function<QWidget*(QWidget*, TDmReport*)> SumPage(const QString& GroupField) {
    return [GroupField](QWidget* sheet, TDmReport* module) -> QWidget* {
        auto* page = new TFrameOnwayIncomeSum(sheet);
        page->SetDmOnwayIncome(IncomeOf(module));
        page->Open(GroupField);
        return page;
    };
}

TReportCentreSpec OnwaySpec() {
    TReportCentreSpec s;
    s.ReportName = u"在途营业款"_s;
    s.Shops = TShopChoice::None;
    s.DateField = QString();
    const auto detail = [](QWidget* sheet, TDmReport* module) -> QWidget* {
        auto* page = new TFrameOnwayIncomeDetail(sheet);
        page->SetDmOnwayIncome(IncomeOf(module));
        return page;
    };
    // Both summaries are built anew on every visit.
    s.Tabs = {{u"TabSheetNode"_s, u"门店汇总"_s, TReportTab::Page, SumPage(u"NodeName"_s), true},
              {u"TabSheetDate"_s, u"单据日期汇总"_s, TReportTab::Page, SumPage(u"IncBillDate"_s), true},
              {u"TabSheetDetail"_s, u"明细"_s, TReportTab::Page, detail, false, true},
              {u"TabSheetCusom"_s, u"自定义统计"_s, TReportTab::Statistics}};
    s.Statistics = {{u"经手人汇总"_s, u"经手人,金额(合计),未入账金额(合计);饼型图,,"_s},
                    {u"支付方式汇总"_s, u"支付方式,金额(合计),未入账金额(合计);饼型图,,"_s}};
    return s;
}

} // namespace

TFrameOnwayIncomeCenter::TFrameOnwayIncomeCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, OnwaySpec(), new TOnwayIncomeReport(nullptr)) {
    // The page shows the takings as they stand when it opens: nothing to ask for.
    if (auto* ok = findChild<QPushButton*>(u"ButtonOk"_s)) ok->hide();
}

TDmOnwayIncome* TFrameOnwayIncomeCenter::DmOnwayIncome() const {
    return IncomeOf(Module());
}

void TFrameOnwayIncomeCenter::Open() {
    InnerQuery(QString());
}
