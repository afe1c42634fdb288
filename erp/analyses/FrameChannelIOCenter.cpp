/*
 * Describes the report centre as data and leaves running it to the base class. ChannelIOSpec names
 * the filter fields, the tabs, the preset statistics and the pivot's choices. The summary and
 * detail tabs carry a factory for their page, which hands the page the shared TDmChannelIO, so
 * both show the same loaded figures.
 */
#include "erp/analyses/FrameChannelIOCenter.h"

#include "erp/analyses/DmChannelIO.h"
#include "erp/analyses/FrameChannelIODetail.h"
#include "erp/analyses/FrameChannelIOSum.h"
#include "erp/workspace/StockFields.h"
#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// Ties a page class to its SetDmChannelIO, so a class used here needs a member of that name that
// takes the module.
template <class TPage> std::function<QWidget*(QWidget*, TDmReport*)> ChannelIOPage() {
    return ReportPage<TPage>(&TPage::SetDmChannelIO);
}

// Only the grouping column differs between the presets. For "门店" the result is
// "门店,数量(合计),成本金额(合计),考核金额(合计);饼型图,,".
QString Preset(const char16_t* Category) {
    return QString::fromUtf16(Category) + u",数量(合计),成本金额(合计),考核金额(合计);饼型图,,"_s;
}

TReportCentreSpec ChannelIOSpec() {
    TReportCentreSpec s;
    s.ReportName = u"渠道进销存报表"_s;
    s.FilterFields = {Text(u"ShopProductName", u"商品全称", 100),
                      Text(u"ProductType", u"商品类别", 30),
                      Text(u"Handler", u"经手人", 30),
                      Text(u"PartnerName", u"往来单位", 60),
                      Text(u"ProductCode", u"商品编码", 30),
                      Text(u"ProductSubType", u"商品子类别", 30),
                      Date(u"BillDate", u"单据日期"),
                      Text(u"Remark", u"明细摘要", 300),
                      Text(u"Note", u"备注", 300),
                      Text(u"State", u"启用状态", 10)};
    s.Tabs = {{u"TabSheetSum"_s, u"汇总"_s, TReportTab::Page, ChannelIOPage<TFrameChannelIOSum>()},
              {u"TabSheetDetail"_s, u"明细"_s, TReportTab::Page, ChannelIOPage<TFrameChannelIODetail>(),
               false, true},
              {u"TabSheetCusom"_s, u"自定义统计"_s, TReportTab::Statistics},
              {u"TabSheetTwoDim"_s, u"明细二维表"_s, TReportTab::Pivot}};
    s.Statistics = {{u"门店汇总"_s, Preset(u"门店")},
                    {u"往来单位汇总"_s, Preset(u"往来单位")},
                    {u"商品品牌汇总"_s, Preset(u"商品品牌")},
                    {u"商品类别汇总"_s, Preset(u"商品类别")},
                    {u"商品全称汇总"_s, Preset(u"商品全称")}};
    s.PivotLabels = {u"门店"_s,     u"往来单位"_s,   u"单据类别"_s, u"单据日期"_s,
                     u"商品类别"_s, u"商品品牌"_s,   u"商品全称"_s, u"商品型号"_s,
                     u"商品规格"_s, u"商品子类别"_s, u"经手人"_s};
    // The cost is offered only to those who see it.
    s.PivotValues = {{u"数量"_s, {}}, {u"成本金额"_s, u"成本价"_s}};
    // The starting layout uses field names, while the labels and values above are captions. It has
    // products against shops with the quantity, which is offered without the cost condition.
    s.PivotRow = u"ShopProductName"_s;
    s.PivotCol = u"NodeName"_s;
    s.PivotValue = u"Quantity"_s;
    s.PivotKept = true;
    return s;
}

} // namespace

TFrameChannelIOCenter::TFrameChannelIOCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, ChannelIOSpec(), new TDmChannelIO(nullptr)),
      m_dmChannelIO(static_cast<TDmChannelIO*>(Module())) {
    AssignUniqueComponentName(this);
}
