/*
 * Describes the value-added service report as data: filter fields, tabs, ready-made statistics and
 * the starting pivot table. VirtualSpec fills the description once, and the constructor hands it
 * to the report centre together with a new TDmVirtualReport. The two page tabs get that module
 * through their SetDmVirtualReport.
 */
#include "erp/analyses/FrameVirtualReportCenter.h"

#include "erp/analyses/DmVirtualReport.h"
#include "erp/analyses/FrameVirtualReportDetail.h"
#include "erp/analyses/FrameVirtualReportSum.h"
#include "erp/workspace/StockFields.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// Makes the factory for a tab page; TPage must have a SetDmVirtualReport that takes the report
// module.
template <class TPage> std::function<QWidget*(QWidget*, TDmReport*)> VirtualPage() {
    return ReportPage<TPage>(&TPage::SetDmVirtualReport);
}

TReportCentreSpec VirtualSpec() {
    TReportCentreSpec s;
    s.ReportName = u"增值服务报表"_s;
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
    s.Tabs = {{u"TabSheetSum"_s, u"汇总"_s, TReportTab::Page, VirtualPage<TFrameVirtualReportSum>()},
              {u"TabSheetDetail"_s, u"明细"_s, TReportTab::Page, VirtualPage<TFrameVirtualReportDetail>(),
               false, true},
              {u"TabSheetTwoDim"_s, u"明细二维表"_s, TReportTab::Pivot},
              {u"TabSheetCusom"_s, u"自定义统计"_s, TReportTab::Statistics}};
    // Each word gives a title and a definition: 门店 becomes "门店汇总" with "门店,数量(合计),金额(合计);饼型图,,".
    for (const char16_t* by : {u"门店", u"服务品牌", u"服务类别", u"服务全称", u"经手人", u"单据日期"})
        s.Statistics.push_back({QString::fromUtf16(by) + u"汇总"_s,
                                QString::fromUtf16(by) + u",数量(合计),金额(合计);饼型图,,"_s});
    s.PivotLabels = {u"门店"_s,     u"单据类别"_s, u"单据日期"_s, u"服务类别"_s,
                     u"服务品牌"_s, u"服务全称"_s, u"经手人"_s};
    s.PivotValues = {{u"数量"_s, {}}, {u"金额"_s, {}}};
    // The pivot starts with services down the side, shops across the top and quantities in the
    // cells; these are field names, unlike the labels above.
    s.PivotRow = u"ShopProductName"_s;
    s.PivotCol = u"NodeName"_s;
    s.PivotValue = u"Quantity"_s;
    return s;
}

} // namespace

TFrameVirtualReportCenter::TFrameVirtualReportCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, VirtualSpec(), new TDmVirtualReport(nullptr)) {}

// The static_cast holds because the constructor passes a TDmVirtualReport to the base; a change of
// module class there must be made here too.
TDmVirtualReport* TFrameVirtualReportCenter::DmVirtualReport() const {
    return static_cast<TDmVirtualReport*>(Module());
}
