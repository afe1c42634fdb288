/*
 * Describes the stored-value report to the general report centre. FundsSpec fills in the filter
 * fields, tabs, preset statistics and pivot settings, and the constructor passes them on with a
 * new data module. The tabs 汇总 and 明细 are pages that receive that module through
 * SetDmFundsHistory, which also starts their build.
 */
#include "erp/analyses/FrameFundsHistoryCenter.h"

#include "erp/analyses/DmFundsHistory.h"
#include "erp/analyses/FrameFundsHistoryDetail.h"
#include "erp/analyses/FrameFundsHistorySum.h"
#include "erp/workspace/StockFields.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// The factory's type speaks of TDmReport while the setter wants TDmFundsHistory, so these pages
// fit only a centre that runs on that module.
template <class TPage> std::function<QWidget*(QWidget*, TDmReport*)> FundsPage() {
    return ReportPage<TPage>(&TPage::SetDmFundsHistory);
}

TReportCentreSpec FundsSpec() {
    TReportCentreSpec s;
    s.ReportName = u"会员储蓄金报表"_s;
    s.Shops = TShopChoice::None;
    s.FilterFields = {Text(u"ShopProductName", u"商品全称", 100),
                      Text(u"ProductType", u"商品类别", 30),
                      Text(u"ProductCode", u"商品编码", 30),
                      Text(u"ProductSubType", u"商品子类别", 30),
                      Date(u"BillDate", u"单据日期"),
                      Text(u"Remark", u"明细摘要", 300),
                      Text(u"Note", u"备注", 300)};
    s.Tabs = {{u"TabSheetSum"_s, u"汇总"_s, TReportTab::Page, FundsPage<TFrameFundsHistorySum>()},
              {u"TabSheetDetail"_s, u"明细"_s, TReportTab::Page, FundsPage<TFrameFundsHistoryDetail>(), false,
               true},
              {u"TabSheetTwoDim"_s, u"明细二维表"_s, TReportTab::Pivot},
              {u"TabSheetCusom"_s, u"自定义统计"_s, TReportTab::Statistics}};
    s.Statistics = {{u"会员手机号汇总"_s, u"会员手机号,会员姓名,增加金额(合计),减少金额(合计);饼型图,,"_s},
                    {u"单据类别汇总"_s, u"单据类别,增加金额(合计),减少金额(合计);饼型图,,"_s},
                    {u"单据日期汇总"_s, u"单据日期,增加金额(合计),减少金额(合计);饼型图,,"_s},
                    {u"门店汇总"_s, u"门店,增加金额(合计),减少金额(合计);饼型图,,"_s}};
    s.PivotLabels = {u"会员手机号"_s, u"单据类别"_s, u"单据日期"_s};
    s.PivotValues = {{u"增加金额"_s, {}}, {u"减少金额"_s, {}}};
    // Row, column and value go by field name, whereas the labels and values above go by title:
    // Mobile is 会员手机号, BillType is 单据类别 and IncFunds is 增加金额.
    s.PivotRow = u"Mobile"_s;
    s.PivotCol = u"BillType"_s;
    s.PivotValue = u"IncFunds"_s;
    return s;
}

} // namespace

TFrameFundsHistoryCenter::TFrameFundsHistoryCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, FundsSpec(), new TDmFundsHistory(nullptr)) {}

// The cast is unchecked and relies on the constructor passing a TDmFundsHistory.
TDmFundsHistory* TFrameFundsHistoryCenter::DmFundsHistory() const {
    return static_cast<TDmFundsHistory*>(Module());
}
