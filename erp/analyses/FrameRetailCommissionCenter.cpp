/*
 * Sets up the commission report: filter fields, tabs, two preset statistics and the pivot defaults
 * go to the base centre with a new commission module. Both page tabs come from one template that
 * ties a page type to its module setter, so they share the centre's module.
 */
#include "erp/analyses/FrameRetailCommissionCenter.h"

#include "erp/analyses/DmRetailCommission.h"
#include "erp/analyses/FrameRetailCommissionDetail.h"
#include "erp/analyses/FrameRetailCommissionSum.h"
#include "erp/workspace/StockFields.h"
#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// A page type used here needs a SetDmRetailCommission method; its address tells ReportPage how to
// hand over the module.
template <class TPage> std::function<QWidget*(QWidget*, TDmReport*)> CommissionPage() {
    return ReportPage<TPage>(&TPage::SetDmRetailCommission);
}

TReportCentreSpec CommissionSpec() {
    TReportCentreSpec s;
    s.ReportName = u"提成报表"_s;
    s.FilterFields = {Text(u"ShopProductName", u"商品全称", 100),
                      Text(u"ProductType", u"商品类别", 30),
                      Text(u"Handler", u"经手人", 30),
                      Text(u"ProductCode", u"商品编码", 30),
                      Text(u"ProductSubType", u"商品子类别", 30),
                      Date(u"BillDate", u"单据日期")};
    s.Tabs = {{u"TabSheetSum"_s, u"汇总"_s, TReportTab::Page, CommissionPage<TFrameRetailCommissionSum>()},
              {u"TabSheetDetail"_s, u"明细"_s, TReportTab::Page,
               CommissionPage<TFrameRetailCommissionDetail>(), false, true},
              {u"TabSheetTwoDim"_s, u"明细二维表"_s, TReportTab::Pivot},
              {u"TabSheetCusom"_s, u"自定义统计"_s, TReportTab::Statistics}};
    // The captions with a bar are spelled as on the detail page; change them together.
    const QString sums = u"考核毛利金额(合计),单品提成|提成金额(合计),毛利提成|提成金额(合计);饼型图,,"_s;
    s.Statistics = {{u"门店汇总"_s, u"门店,"_s + sums}, {u"经手人汇总"_s, u"经手人,"_s + sums}};
    s.PivotLabels = {u"门店"_s, u"经手人"_s, u"商品全称"_s, u"单据类别"_s, u"单据日期"_s, u"商品类别"_s};
    // 考核价 stands beside the figures that rest on the assessed price; quantity, sales amount and
    // product commission carry nothing.
    s.PivotValues = {{u"数量"_s, {}},
                     {u"考核金额"_s, u"考核价"_s},
                     {u"销售金额"_s, {}},
                     {u"考核毛利金额"_s, u"考核价"_s},
                     {u"单品提成|提成金额"_s, {}},
                     {u"毛利提成|提成金额"_s, u"考核价"_s}};
    s.PivotRow = u"BillDate"_s;
    s.PivotCol = u"Handler"_s;
    s.PivotValue = u"InProfitTotal"_s;
    return s;
}

} // namespace

// The base is constructed first, so Module() already returns the object created here and the cast
// fits it.
TFrameRetailCommissionCenter::TFrameRetailCommissionCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, CommissionSpec(), new TDmRetailCommission(nullptr)),
      m_dmRetailCommission(static_cast<TDmRetailCommission*>(Module())) {
    AssignUniqueComponentName(this);
}
