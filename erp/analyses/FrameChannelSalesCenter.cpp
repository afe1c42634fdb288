/*
 * Describes the channel sales report centre as data. One spec holds the filter fields, the tabs,
 * the statistics presets and the pivot settings, and the constructor passes it with a fresh data
 * module to TFrameReportCentre. Presets and pivot lists name columns by their captions, while the
 * date, the filters and the pivot's row, column and value go by field name.
 */
#include "erp/analyses/FrameChannelSalesCenter.h"

#include "erp/analyses/DmChannelSales.h"
#include "erp/analyses/FrameChannelSalesDetail.h"
#include "erp/analyses/FrameChannelSalesSum.h"
#include "erp/workspace/StockFields.h"
#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// Binds a page class to its module setter in the form a tab entry takes; TPage must have a
// SetDmChannelSales.
template <class TPage> std::function<QWidget*(QWidget*, TDmReport*)> ChannelSalesPage() {
    return ReportPage<TPage>(&TPage::SetDmChannelSales);
}

// Category is the caption to group by and is put in front of a fixed tail: 门店 gives
// "门店,数量(合计),…;饼型图,,".
QString SalesPreset(const char16_t* Category) {
    return QString::fromUtf16(Category) +
           u",数量(合计),成本金额(合计),考核金额(合计),销售金额(合计),成本毛利金额(合计),考核毛利金额(合计);饼型图,,"_s;
}

TReportCentreSpec ChannelSalesSpec() {
    TReportCentreSpec s;
    s.ReportName = u"渠道销售报表"_s;
    s.DateField = u"OutBillDate"_s;
    s.FilterFields = {Text(u"ShopProductName", u"商品全称", 100),
                      Text(u"ProductType", u"商品类别", 30),
                      Text(u"Handler", u"经手人", 30),
                      Text(u"PartnerName", u"下游批发商", 60),
                      Text(u"FirstPartnerName", u"上游供货商", 60),
                      Text(u"ProductCode", u"商品编码", 30),
                      Text(u"ProductSubType", u"商品子类别", 30),
                      Date(u"OutBillDate", u"单据日期"),
                      Text(u"Remark", u"明细摘要", 300),
                      Text(u"Note", u"备注", 300)};
    s.Tabs = {{u"TabSheetSum"_s, u"汇总"_s, TReportTab::Page, ChannelSalesPage<TFrameChannelSalesSum>()},
              {u"TabSheetDetail"_s, u"明细"_s, TReportTab::Page, ChannelSalesPage<TFrameChannelSalesDetail>(),
               false, true},
              {u"TabSheetTwoDim"_s, u"明细二维表"_s, TReportTab::Pivot},
              {u"TabSheetCustomSum"_s, u"自定义统计"_s, TReportTab::Statistics}};
    s.Statistics = {
        {u"门店汇总"_s, SalesPreset(u"门店")},         {u"下游批发商汇总"_s, SalesPreset(u"下游批发商")},
        {u"商品品牌汇总"_s, SalesPreset(u"商品品牌")}, {u"商品类别汇总"_s, SalesPreset(u"商品类别")},
        {u"商品全称汇总"_s, SalesPreset(u"商品全称")}, {u"经手人汇总"_s, SalesPreset(u"经手人")},
        {u"单据日期汇总"_s, SalesPreset(u"单据日期")}, {u"区域汇总"_s, SalesPreset(u"区域")}};
    s.PivotLabels = {u"门店"_s,     u"下游批发商"_s, u"单据类别"_s, u"单据日期"_s,  u"商品类别"_s,
                     u"商品品牌"_s, u"商品全称"_s,   u"商品型号"_s, u"商品规格"_s,  u"商品子类别"_s,
                     u"经手人"_s,   u"客户性质"_s,   u"区域"_s,     u"上游供货商"_s};
    // The second string ties a value to a price caption; quantity and sales amount depend on none.
    s.PivotValues = {{u"数量"_s, {}},
                     {u"销售金额"_s, {}},
                     {u"成本金额"_s, u"成本价"_s},
                     {u"成本毛利金额"_s, u"成本价"_s},
                     {u"考核金额"_s, u"考核价"_s},
                     {u"考核毛利金额"_s, u"考核价"_s}};
    s.PivotRow = u"ShopProductName"_s;
    s.PivotCol = u"PartnerName"_s;
    s.PivotValue = u"OutQuantity"_s;
    return s;
}

} // namespace

// The base is initialised before m_dmChannelSales, so the module is created in its arguments and
// read back through Module(). The cast holds only while Module() returns that same object.
TFrameChannelSalesCenter::TFrameChannelSalesCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, ChannelSalesSpec(), new TDmChannelSales(nullptr)),
      m_dmChannelSales(static_cast<TDmChannelSales*>(Module())) {
    AssignUniqueComponentName(this);
}
