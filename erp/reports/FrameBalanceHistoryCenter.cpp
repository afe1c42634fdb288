/*
 * Sets up the history report of receivables or payables, with the balance type fixed at
 * construction. BalanceHistorySpec turns the type into the report's name, filters, tabs and pivot
 * choices, and refuses an unknown type. The constructor then sets the type on the new module, from
 * where the page factories read it when they make a page.
 */
#include "erp/reports/FrameBalanceHistoryCenter.h"

#include "erp/reports/DmBalanceHistory.h"
#include "erp/reports/FrameBalanceHistoryDetail.h"
#include "erp/reports/FrameBalanceHistorySumPartner.h"
#include "erp/reports/FrameBalanceHistorySumSerialNo.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Errors.h"
#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// One factory for the three page tabs: a page class needs a constructor taking the sheet and the
// balance type, and a SetDmBalanceHistory method.
template <class TPage> std::function<QWidget*(QWidget*, TDmReport*)> BalanceHistoryPage() {
    return [](QWidget* sheet, TDmReport* module) -> QWidget* {
        auto* history = static_cast<TDmBalanceHistory*>(module);
        auto* page = new TPage(sheet, history->BalanceType());
        page->SetDmBalanceHistory(history);
        return page;
    };
}

// Runs while the base class's arguments are prepared, so an unknown type raises EKvoError before
// the centre exists.
TReportCentreSpec BalanceHistorySpec(const QString& BalanceType) {
    TReportCentreSpec s;
    if (BalanceType == u"应收账款")
        s.ReportName = u"应收报表"_s;
    else if (BalanceType == u"应付账款")
        s.ReportName = u"应付报表"_s;
    else
        throw EKvoError(u"错误的业务类别："_s + BalanceType);
    s.Shops = TShopChoice::None;
    s.FilterFields = {Text(u"ShopProductName", u"商品全称", 100),
                      Text(u"ProductType", u"商品类别", 30),
                      Text(u"Handler", u"经手人", 30),
                      Text(u"PartnerName", u"往来单位", 60),
                      Text(u"ProductCode", u"商品编码", 30),
                      Text(u"ProductSubType", u"商品子类别", 30),
                      Date(u"BillDate", u"单据日期"),
                      Text(u"Remark", u"明细摘要", 300),
                      Text(u"Note", u"备注", 300)};
    // The sheet names do not follow the tab order: TabSheet5 stands before TabSheet4. Go by the
    // name, not the position, when looking for a sheet.
    s.Tabs = {{u"TabSheet1"_s, u"往来单位汇总"_s, TReportTab::Page,
               BalanceHistoryPage<TFrameBalanceHistorySumPartner>()},
              {u"TabSheet2"_s, u"单据汇总"_s, TReportTab::Page,
               BalanceHistoryPage<TFrameBalanceHistorySumSerialNo>()},
              {u"TabSheet3"_s, u"明细"_s, TReportTab::Page, BalanceHistoryPage<TFrameBalanceHistoryDetail>(),
               false, true},
              {u"TabSheet5"_s, u"明细统计"_s, TReportTab::Statistics},
              {u"TabSheet4"_s, u"明细二维表"_s, TReportTab::Pivot}};
    // For 经手人 this adds "经手人汇总" with "经手人,增加金额(合计),减少金额(合计);饼型图,,".
    for (const char16_t* by : {u"单据类别", u"单据日期", u"商品品牌", u"商品类别", u"商品全称", u"经手人"})
        s.Statistics.emplace_back(QString::fromUtf16(by) + u"汇总"_s,
                                  QString::fromUtf16(by) + u",增加金额(合计),减少金额(合计);饼型图,,"_s);
    s.PivotLabels = {u"往来单位"_s};
    // 客户性质 is offered for receivables only and keeps its place right after the partner.
    if (BalanceType == u"应收账款") s.PivotLabels << u"客户性质"_s;
    s.PivotLabels << u"区域"_s << u"单据类别"_s << u"单据日期"_s << u"商品类别"_s << u"商品品牌"_s
                  << u"商品全称"_s << u"商品型号"_s << u"商品子类别"_s << u"经手人"_s;
    s.PivotValues = {{u"增加金额"_s, {}}, {u"减少金额"_s, {}}};
    // The pivot starts with partners down, kinds of bill across and the increases as figures.
    // These are field names, unlike the captions above.
    s.PivotRow = u"PartnerName"_s;
    s.PivotCol = u"BillType"_s;
    s.PivotValue = u"IncTotal"_s;
    return s;
}

} // namespace

// The base class is built first, so Module() can already answer the module created in its
// arguments when m_dmBalanceHistory is set.
TFrameBalanceHistoryCenter::TFrameBalanceHistoryCenter(QWidget* Owner, const QString& BalanceType)
    : TFrameReportCentre(Owner, BalanceHistorySpec(BalanceType), new TDmBalanceHistory(nullptr)),
      m_balanceType(BalanceType), m_dmBalanceHistory(static_cast<TDmBalanceHistory*>(Module())) {
    // Needed before a page is made, since the factories pass the module's type to the page's
    // constructor.
    m_dmBalanceHistory->setBalanceType(BalanceType);
    AssignUniqueComponentName(this);
}
