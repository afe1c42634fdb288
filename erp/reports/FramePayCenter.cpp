/*
 * Describes the receipts report for the report centre: filter fields, four summary tabs and a
 * detail tab. The summaries share one page class and differ in the fields they group by; SumPage
 * makes the function that creates each of them. The constructor hands this on with a new TDmPay,
 * which each page gets as its source.
 */
#include "erp/reports/FramePayCenter.h"

#include "erp/reports/DmPay.h"
#include "erp/reports/FramePayDetail.h"
#include "erp/reports/FramePaySum.h"
#include "erp/workspace/StockFields.h"
#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

std::function<QWidget*(QWidget*, TDmReport*)> SumPage(const QString& GroupFields) {
    // GroupFields is captured by value, because the function is kept in the spec and called after
    // SumPage has returned.
    return [GroupFields](QWidget* sheet, TDmReport* module) -> QWidget* {
        auto* page = new TFramePaySum(sheet);
        page->setDmPay(static_cast<TDmPay*>(module));
        // Module and grouping are both set before Open, so the page opens with its final grouping.
        page->setGroupFields(GroupFields);
        page->Open();
        return page;
    };
}

TReportCentreSpec PaySpec() {
    TReportCentreSpec s;
    s.ReportName = u"营业收款报表"_s;
    // A condition on the goods selects the bills that have such a line (the server judges it).
    s.FilterFields = {Text(u"ShopProductName", u"商品全称", 100),
                      Text(u"ProductType", u"商品类别", 30),
                      Text(u"Handler", u"经手人", 30),
                      Text(u"ProductCode", u"商品编码", 30),
                      Text(u"ProductSubType", u"商品子类别", 30),
                      Date(u"BillDate", u"单据日期"),
                      Text(u"Note", u"备注", 300)};
    // A summary is rebuilt on every visit of its tab.
    s.Tabs = {
        {u"TabSheetNodeSum"_s, u"门店汇总"_s, TReportTab::Page, SumPage(u"NodeName"_s), true},
        {u"TabSheetBillTypeSum"_s, u"单据类别汇总"_s, TReportTab::Page, SumPage(u"NodeName;BillType"_s),
         true},
        {u"TabSheetHandlerSum"_s, u"经手人汇总"_s, TReportTab::Page, SumPage(u"NodeName;Handler"_s), true},
        {u"TabSheetModifyUserSum"_s, u"制单人汇总"_s, TReportTab::Page, SumPage(u"NodeName;ModifyUser"_s),
         true},
        {u"TabSheetDetail"_s, u"明细"_s, TReportTab::Page,
         [](QWidget* sheet, TDmReport* module) -> QWidget* {
             // No Open here, unlike the summaries: SetDmPay itself builds the detail page.
             auto* page = new TFramePayDetail(sheet);
             page->SetDmPay(static_cast<TDmPay*>(module));
             return page;
         },
         false, true}};
    return s;
}

} // namespace

// The base is constructed first, so Module() can be asked for m_dmPay; the cast holds because the
// module passed in is a TDmPay.
TFramePayCenter::TFramePayCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, PaySpec(), new TDmPay(nullptr)), m_dmPay(static_cast<TDmPay*>(Module())) {
    AssignUniqueComponentName(this);
}
