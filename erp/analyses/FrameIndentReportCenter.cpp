/*
 * Puts the order report's filter fields, tabs, preset statistics and pivot defaults into one
 * specification, which the constructor hands to the base centre together with a new order module.
 * The detail tab's page is made by a function kept in that specification; it receives the centre's
 * module, so page and centre work on the same rows.
 */
#include "erp/analyses/FrameIndentReportCenter.h"

#include "erp/analyses/DmIndentReport.h"
#include "erp/analyses/FrameIndentReportDetail.h"
#include "erp/workspace/StockFields.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

TReportCentreSpec IndentSpec() {
    TReportCentreSpec s;
    s.ReportName = u"订单报表"_s;
    s.FilterFields = {Text(u"ShopProductName", u"商品全称", 100),
                      Text(u"ProductType", u"商品类别", 30),
                      Text(u"Handler", u"经手人", 30),
                      Text(u"DepotName", u"仓库", 30),
                      Text(u"PartnerName", u"往来单位", 60),
                      Text(u"ProductCode", u"商品编码", 30),
                      Text(u"ProductSubType", u"商品子类别", 30),
                      Date(u"BillDate", u"单据日期"),
                      Text(u"Note", u"备注", 300)};
    // The module comes in as the base type; the cast down holds because the constructor below
    // gives the centre a TDmIndentReport.
    const auto detail = [](QWidget* sheet, TDmReport* module) -> QWidget* {
        auto* page = new TFrameIndentReportDetail(sheet);
        page->SetDmIndentReport(static_cast<TDmIndentReport*>(module));
        return page;
    };
    s.Tabs = {{u"TabSheetDetail"_s, u"明细"_s, TReportTab::Page, detail, false, true},
              {u"TabSheetTwoDim"_s, u"明细二维表"_s, TReportTab::Pivot},
              {u"TabSheetCusom"_s, u"自定义统计"_s, TReportTab::Statistics}};
    // The tail shared by the presets: for 门店 the loop adds 门店汇总, defined as 门店 followed by this
    // text.
    const QString sums = u",数量(合计),金额(合计),发货数量(合计);饼型图,,"_s;
    for (const char16_t* by :
         {u"单据类别", u"单据日期", u"门店", u"往来单位", u"商品类别", u"商品品牌", u"商品全称"})
        s.Statistics.push_back({QString::fromUtf16(by) + u"汇总"_s, QString::fromUtf16(by) + sums});
    s.PivotLabels = {u"商品全称"_s, u"商品类别"_s, u"商品品牌"_s, u"商品型号"_s, u"商品子类别"_s,
                     u"往来单位"_s, u"门店"_s,     u"单据日期"_s, u"单据编号"_s};
    s.PivotValues = {{u"数量"_s, {}}, {u"单价"_s, {}}, {u"金额"_s, {}}, {u"发货数量"_s, {}}};
    // The defaults go by field name, whereas the two lists above hold captions.
    s.PivotRow = u"ShopProductName"_s;
    s.PivotCol = u"PartnerName"_s;
    s.PivotValue = u"Quantity"_s;
    return s;
}

} // namespace

TFrameIndentReportCenter::TFrameIndentReportCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, IndentSpec(), new TDmIndentReport(nullptr)) {}

TDmIndentReport* TFrameIndentReportCenter::DmIndentReport() const {
    return static_cast<TDmIndentReport*>(Module());
}
