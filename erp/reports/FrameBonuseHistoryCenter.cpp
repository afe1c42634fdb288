/*
 * Describes the member bonus report as data and lets TFrameReportCentre build it. BonuseSpec lists
 * the query fields, tabs, preset statistics and starting pivot, and the constructor passes it on
 * together with a new TDmBonuseHistory, which the tab pages are bound to.
 */
#include "erp/reports/FrameBonuseHistoryCenter.h"

#include "erp/reports/DmBonuseHistory.h"
#include "erp/reports/FrameBonuseHistoryDetail.h"
#include "erp/reports/FrameBonuseHistorySum.h"
#include "erp/workspace/StockFields.h"
#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// Both page classes have to offer SetDmBonuseHistory, since its address is taken here for the
// binding.
template <class TPage> std::function<QWidget*(QWidget*, TDmReport*)> BonusePage() {
    return ReportPage<TPage>(&TPage::SetDmBonuseHistory);
}

TReportCentreSpec BonuseSpec() {
    TReportCentreSpec s;
    s.ReportName = u"会员奖励金报表"_s;
    s.Shops = TShopChoice::None;
    s.FilterFields = {Text(u"ShopProductName", u"商品全称", 100), Text(u"ProductBrand", u"商品品牌", 30),
                      Text(u"ProductType", u"商品类别", 30),      Text(u"ProductCode", u"商品编码", 30),
                      Text(u"ProductName", u"商品型号", 60),      Text(u"ProductEquip", u"商品规格", 60),
                      Text(u"ProductSubType", u"商品子类别", 30), Date(u"BillDate", u"单据日期"),
                      Text(u"Remark", u"明细摘要", 300),          Text(u"Note", u"备注", 300)};
    s.Tabs = {{u"TabSheetSum"_s, u"汇总"_s, TReportTab::Page, BonusePage<TFrameBonuseHistorySum>()},
              {u"TabSheetDetail"_s, u"明细"_s, TReportTab::Page, BonusePage<TFrameBonuseHistoryDetail>(),
               false, true},
              {u"TabSheetTwoDim"_s, u"明细二维表"_s, TReportTab::Pivot},
              {u"TabSheetCustom"_s, u"自定义统计"_s, TReportTab::Statistics}};
    // These presets name columns by caption, not by field name, so a caption changed in the detail
    // page has to be compared with them.
    s.Statistics = {{u"会员手机号汇总"_s, u"会员手机号,会员姓名,增加金额(合计),减少金额(合计);饼型图,,"_s},
                    {u"单据类别汇总"_s, u"单据类别,增加金额(合计),减少金额(合计);饼型图,,"_s},
                    {u"单据日期汇总"_s, u"单据日期,增加金额(合计),减少金额(合计);饼型图,,"_s}};
    s.PivotLabels = {u"会员手机号"_s, u"单据类别"_s, u"单据日期"_s};
    s.PivotValues = {{u"增加金额"_s, {}}, {u"减少金额"_s, {}}};
    // The starting pivot uses field names where the labels above use captions: Mobile is 会员手机号,
    // BillType is 单据类别 and IncBonuse is 增加金额.
    s.PivotRow = u"Mobile"_s;
    s.PivotCol = u"BillType"_s;
    s.PivotValue = u"IncBonuse"_s;
    return s;
}

} // namespace

// The cast is valid because the module given to the base is the TDmBonuseHistory created here, and
// the base is complete before the member is set.
TFrameBonuseHistoryCenter::TFrameBonuseHistoryCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, BonuseSpec(), new TDmBonuseHistory(nullptr)),
      m_dmBonuseHistory(static_cast<TDmBonuseHistory*>(Module())) {
    AssignUniqueComponentName(this);
}
