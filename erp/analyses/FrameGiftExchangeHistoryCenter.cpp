/*
 * Describes the gift exchange report to the general report centre. GiftSpec gathers the filter
 * fields, tabs, preset statistics and pivot settings, and the constructor passes them on with a
 * new data module. The pages for 汇总 and 明细 receive that module through SetDmGiftExchangeHistory,
 * which also starts their build.
 */
#include "erp/analyses/FrameGiftExchangeHistoryCenter.h"

#include "erp/analyses/DmGiftExchangeHistory.h"
#include "erp/analyses/FrameGiftExchangeHistoryDetail.h"
#include "erp/analyses/FrameGiftExchangeHistorySum.h"
#include "erp/workspace/StockFields.h"
#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

template <class TPage> std::function<QWidget*(QWidget*, TDmReport*)> GiftPage() {
    return ReportPage<TPage>(&TPage::SetDmGiftExchangeHistory);
}

TReportCentreSpec GiftSpec() {
    TReportCentreSpec s;
    s.ReportName = u"礼品兑换报表"_s;
    s.FilterFields = {Text(u"ShopProductName", u"商品全称", 100),
                      Text(u"ProductType", u"商品类别", 30),
                      Text(u"Handler", u"经手人", 30),
                      Text(u"DepotName", u"仓库", 30),
                      Text(u"MemberName", u"会员姓名", 30),
                      Text(u"MemberId", u"会员手机号", 30),
                      Text(u"ProductCode", u"商品编码", 30),
                      Text(u"ProductSubType", u"商品子类别", 30),
                      Date(u"BillDate", u"单据日期"),
                      Text(u"Remark", u"明细摘要", 300),
                      Text(u"Note", u"备注", 300)};
    // Only the two Page tabs carry a factory; the pivot and statistics tabs are given by their
    // kind alone.
    s.Tabs = {{u"TabSheetSum"_s, u"汇总"_s, TReportTab::Page, GiftPage<TFrameGiftExchangeHistorySum>()},
              {u"TabSheetDetail"_s, u"明细"_s, TReportTab::Page, GiftPage<TFrameGiftExchangeHistoryDetail>(),
               false, true},
              {u"TabSheetTwoDim"_s, u"明细二维表"_s, TReportTab::Pivot},
              {u"TabSheetCusom"_s, u"自定义统计"_s, TReportTab::Statistics}};
    // Each preset names its columns by title inside one string, so a renamed column title has to
    // be followed up here by hand.
    s.Statistics = {{u"门店汇总"_s, u"门店,数量(合计),合计抵扣奖励金(合计);饼型图,,"_s},
                    {u"会员手机号汇总"_s, u"会员手机号,会员姓名,数量(合计),合计抵扣奖励金(合计);饼型图,,"_s},
                    {u"商品品牌汇总"_s, u"商品品牌,数量(合计),合计抵扣奖励金(合计);饼型图,,"_s},
                    {u"商品类别汇总"_s, u"商品类别,数量(合计),合计抵扣奖励金(合计);饼型图,,"_s},
                    {u"商品全称汇总"_s, u"商品全称,数量(合计),合计抵扣奖励金(合计);饼型图,,"_s},
                    {u"单据日期汇总"_s, u"单据日期,数量(合计),合计抵扣奖励金(合计);饼型图,,"_s}};
    s.PivotLabels = {u"门店"_s, u"仓库"_s, u"单据日期"_s, u"商品类别"_s, u"商品品牌"_s, u"商品全称"_s};
    s.PivotValues = {{u"数量"_s, {}}, {u"合计抵扣奖励金"_s, {}}};
    // The pivot has gifts as rows, shops as columns and the quantity as its value, given by field
    // name and not by title as in the labels above.
    s.PivotRow = u"ShopProductName"_s;
    s.PivotCol = u"NodeName"_s;
    s.PivotValue = u"Quantity"_s;
    return s;
}

} // namespace

// The base is constructed first and takes the module, so Module() can already be read for the
// member. The cast holds because the object passed one line earlier has that type.
TFrameGiftExchangeHistoryCenter::TFrameGiftExchangeHistoryCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, GiftSpec(), new TDmGiftExchangeHistory(nullptr)),
      m_dmGiftExchangeHistory(static_cast<TDmGiftExchangeHistory*>(Module())) {
    AssignUniqueComponentName(this);
}
