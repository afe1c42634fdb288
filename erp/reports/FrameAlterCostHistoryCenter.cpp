/*
 * Describes the price adjustment report as data and leaves running it to the report centre base
 * class. AlterCostSpec fills one spec with the filter fields, the tabs, the ready-made statistics
 * and the pivot choices. The constructor passes it on together with a new data module, which comes
 * back to the tab's lambda when the detail page is made.
 */
#include "erp/reports/FrameAlterCostHistoryCenter.h"

#include "erp/reports/DmAlterCostHistory.h"
#include "erp/reports/FrameAlterCostHistoryDetail.h"
#include "erp/workspace/StockFields.h"
#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

TReportCentreSpec AlterCostSpec() {
    TReportCentreSpec s;
    s.ReportName = u"调价报表"_s;
    s.FilterFields = {Text(u"ShopProductName", u"商品全称", 100),
                      Text(u"ProductType", u"商品类别", 30),
                      Text(u"Handler", u"经手人", 30),
                      Text(u"FirstPartnerName", u"上游供货商", 60),
                      Text(u"ProductCode", u"商品编码", 30),
                      Text(u"ProductSubType", u"商品子类别", 30),
                      Date(u"BillDate", u"单据日期"),
                      Text(u"Remark", u"明细摘要", 300),
                      Text(u"Note", u"备注", 300)};
    s.Tabs = {{u"TabSheetDetail"_s, u"明细"_s, TReportTab::Page,
               [](QWidget* sheet, TDmReport* module) -> QWidget* {
                   // The cast below relies on the constructor handing the centre a
                   // TDmAlterCostHistory; another module class there needs a change here too.
                   auto* page = new TFrameAlterCostHistoryDetail(sheet);
                   page->SetDmAlterCostHistory(static_cast<TDmAlterCostHistory*>(module));
                   return page;
               },
               false, true},
              {u"TabSheetTwoDim"_s, u"明细二维表"_s, TReportTab::Pivot},
              {u"TabSheetCustom"_s, u"自定义统计"_s, TReportTab::Statistics}};
    // For 门店 this adds the title "门店汇总" with the definition "单据类别,门店,数量(合计),差价,差额(合计);饼型图,,".
    for (const char16_t* by :
         {u"门店", u"上游供货商", u"商品品牌", u"商品类别", u"商品全称", u"经手人", u"单据日期"})
        s.Statistics.emplace_back(QString::fromUtf16(by) + u"汇总"_s,
                                  u"单据类别,"_s + QString::fromUtf16(by) +
                                      u",数量(合计),差价,差额(合计);饼型图,,"_s);
    s.PivotLabels = {u"门店"_s,       u"商品类别"_s, u"商品品牌"_s, u"商品全称"_s, u"商品型号"_s,
                     u"商品子类别"_s, u"经手人"_s,   u"单据日期"_s, u"单据编号"_s};
    s.PivotValues = {{u"差额"_s, {}}, {u"数量"_s, {}}, {u"原单价"_s, {}}, {u"新单价"_s, {}}};
    // The starting layout uses field names, while the lists above use captions: Total is the field
    // captioned 差额.
    s.PivotRow = u"ShopProductName"_s;
    s.PivotCol = u"NodeName"_s;
    s.PivotValue = u"Total"_s;
    return s;
}

} // namespace

TFrameAlterCostHistoryCenter::TFrameAlterCostHistoryCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, AlterCostSpec(), new TDmAlterCostHistory(nullptr)) {
    AssignUniqueComponentName(this);
}
