/*
 * Sets up the purchase report as data: PurchaseSpec names the filter fields, tabs, ready-made
 * statistics and pivot choices, and the base centre queries and builds the tabs from them. The two
 * page tabs receive the module through their SetDmPurchase. The pivot and statistics tabs have no
 * page class here; the centre fills them from the detail page's rows, so that page must exist
 * first.
 */
#include "erp/reports/FramePurchaseCenter.h"

#include "erp/reports/DmPurchase.h"
#include "erp/reports/FramePurchaseDetail.h"
#include "erp/reports/FramePurchaseSum.h"
#include "erp/workspace/StockFields.h"
#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

template <class TPage> std::function<QWidget*(QWidget*, TDmReport*)> PurchasePage() {
    return ReportPage<TPage>(&TPage::SetDmPurchase);
}

TReportCentreSpec PurchaseSpec() {
    TReportCentreSpec s;
    s.ReportName = u"采购报表"_s;
    s.FilterFields = {Text(u"ShopProductName", u"商品全称", 100),
                      Text(u"ProductType", u"商品类别", 30),
                      Text(u"Handler", u"经手人", 30),
                      Text(u"DepotName", u"仓库", 30),
                      Text(u"PartnerName", u"上游供货商", 60),
                      Text(u"ProductCode", u"商品编码", 30),
                      Text(u"ProductSubType", u"商品子类别", 30),
                      Date(u"BillDate", u"单据日期"),
                      Text(u"Remark", u"明细摘要", 300),
                      Text(u"Note", u"备注", 300)};
    s.Tabs = {
        {u"TabSheetSum"_s, u"汇总"_s, TReportTab::Page, PurchasePage<TFramePurchaseSum>()},
        {u"TabSheetDetail"_s, u"明细"_s, TReportTab::Page, PurchasePage<TFramePurchaseDetail>(), false, true},
        {u"TabSheetTwoDim"_s, u"明细二维表"_s, TReportTab::Pivot},
        {u"TabSheetCustom"_s, u"自定义统计"_s, TReportTab::Statistics}};
    // Each entry pairs a name with its definition: 门店 gives "门店汇总" and "门店,数量(合计),金额(合计);饼型图,,".
    // The words before the semicolon are captions of the detail page's fields, so a caption
    // renamed there must be renamed here.
    for (const char16_t* by :
         {u"门店", u"上游供货商", u"商品品牌", u"商品类别", u"商品全称", u"经手人", u"单据日期"})
        s.Statistics.emplace_back(QString::fromUtf16(by) + u"汇总"_s,
                                  QString::fromUtf16(by) + u",数量(合计),金额(合计);饼型图,,"_s);
    s.PivotLabels = {u"门店"_s,     u"仓库"_s,       u"单据类别"_s, u"单据日期"_s,
                     u"商品类别"_s, u"商品品牌"_s,   u"商品全称"_s, u"商品型号"_s,
                     u"商品规格"_s, u"商品子类别"_s, u"经手人"_s,   u"上游供货商"_s};
    // The second member names the module whose 查看 right BuildPivot asks for: 数量 is offered to
    // everyone, 金额 just to those who may see 成本价.
    s.PivotValues = {{u"数量"_s, {}}, {u"金额"_s, u"成本价"_s}};
    s.PivotRow = u"ShopProductName"_s;
    s.PivotCol = u"NodeName"_s;
    s.PivotValue = u"Quantity"_s;
    return s;
}

} // namespace

// The cast holds because Module() gives back the TDmPurchase made in this same initializer list.
// The base deletes it, so m_dmPurchase is a plain view of it and must not be deleted here.
TFramePurchaseCenter::TFramePurchaseCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, PurchaseSpec(), new TDmPurchase(nullptr)),
      m_dmPurchase(static_cast<TDmPurchase*>(Module())) {
    AssignUniqueComponentName(this);
}
