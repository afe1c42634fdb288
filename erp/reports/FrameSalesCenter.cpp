/*
 * Describes the sales report centre as data and hands that description to the general report
 * centre. SalesSpec fills one value with the filter fields, the tabs, the ready-made statistics
 * and the pivot choices, and the constructor passes it to the base class together with a new
 * TDmSales. The pages get their rows through SetDmSales, which SalesPage binds for each page type.
 */
#include "erp/reports/FrameSalesCenter.h"

#include "erp/reports/DmSales.h"
#include "erp/reports/FrameSalesCustomFlow.h"
#include "erp/reports/FrameSalesDetail.h"
#include "erp/reports/FrameSalesSum.h"
#include "erp/workspace/StockFields.h"
#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// A page of the centre made on its tab sheet and built from the sales rows.
template <class TPage> std::function<QWidget*(QWidget*, TDmReport*)> SalesPage() {
    // A page type used here must therefore have a SetDmSales member that takes the module.
    return ReportPage<TPage>(&TPage::SetDmSales);
}

TReportCentreSpec SalesSpec() {
    TReportCentreSpec s;
    s.ReportName = u"销售报表"_s;
    s.FilterFields = {Text(u"ShopProductName", u"商品全称", 100),
                      Text(u"ProductType", u"商品类别", 30),
                      Text(u"Handler", u"经手人", 30),
                      Text(u"DepotName", u"仓库", 30),
                      Text(u"PartnerName", u"下游批发商", 60),
                      Text(u"FirstPartnerName", u"上游供货商", 60),
                      Text(u"ProductCode", u"商品编码", 30),
                      Text(u"ProductSubType", u"商品子类别", 30),
                      Date(u"BillDate", u"单据日期"),
                      Text(u"Remark", u"明细摘要", 300),
                      Text(u"Note", u"备注", 300)};
    s.Tabs = {
        {u"TabSheetSum"_s, u"汇总"_s, TReportTab::Page, SalesPage<TFrameSalesSum>()},
        {u"TabSheetCustomFlow"_s, u"零售客流量"_s, TReportTab::Page, SalesPage<TFrameSalesCustomFlow>()},
        {u"TabSheetDetail"_s, u"明细"_s, TReportTab::Page, SalesPage<TFrameSalesDetail>(), false, true},
        {u"TabSheetTwoDim"_s, u"明细二维表"_s, TReportTab::Pivot},
        {u"TabSheetCustomSum"_s, u"自定义统计"_s, TReportTab::Statistics}};
    const QString sums = u"数量(合计),成本金额(合计),考核金额(合计),销售金额(合计),成本毛利金额(合计),"
                         "考核毛利金额(合计);饼型图,,"_s;
    // Each grouping yields a name and a definition: 门店 gives "门店汇总" and "门店,数量(合计),成本金额(合计)..."
    // with the same sums behind it.
    for (const char16_t* by :
         {u"门店", u"下游批发商", u"商品品牌", u"商品类别", u"商品全称", u"经手人", u"单据日期", u"区域"})
        s.Statistics.emplace_back(QString::fromUtf16(by) + u"汇总"_s, QString::fromUtf16(by) + u',' + sums);
    s.PivotLabels = {u"门店"_s,     u"仓库"_s,       u"单据类别"_s, u"单据日期"_s, u"商品类别"_s,
                     u"商品品牌"_s, u"商品全称"_s,   u"商品型号"_s, u"商品规格"_s, u"商品子类别"_s,
                     u"经手人"_s,   u"下游批发商"_s, u"客户性质"_s, u"区域"_s,     u"上游供货商"_s};
    // The second text pairs a value with its price: cost amounts and cost profit with 成本价,
    // assessed ones with 考核价. Quantity and sales amount have none.
    s.PivotValues = {{u"数量"_s, {}},
                     {u"销售金额"_s, {}},
                     {u"成本金额"_s, u"成本价"_s},
                     {u"成本毛利金额"_s, u"成本价"_s},
                     {u"考核金额"_s, u"考核价"_s},
                     {u"考核毛利金额"_s, u"考核价"_s}};
    // These three are field names, unlike the captions in the two lists above.
    s.PivotRow = u"ShopProductName"_s;
    s.PivotCol = u"NodeName"_s;
    s.PivotValue = u"Quantity"_s;
    return s;
}

} // namespace

// The base class is built before m_dmSales, so Module() can already be asked here. The cast relies
// on the module being the TDmSales created in this same list.
TFrameSalesCenter::TFrameSalesCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, SalesSpec(), new TDmSales(nullptr)),
      m_dmSales(static_cast<TDmSales*>(Module())) {
    AssignUniqueComponentName(this);
}
