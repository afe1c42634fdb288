/*
 * Sets up the report on replaced unique codes by filling one spec for the report centre base
 * class. The spec carries the filters, the detail page, a pivot and the statistics, and the
 * constructor passes it with a new data module. That module reaches the detail page through the
 * lambda of its tab.
 */
#include "erp/reports/FrameAlterUniqueCodeHistoryCenter.h"

#include "erp/reports/DmAlterUniqueCodeHistory.h"
#include "erp/reports/FrameAlterUniqueCodeHistoryDetail.h"
#include "erp/workspace/StockFields.h"
#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

TReportCentreSpec AlterUniqueCodeSpec() {
    TReportCentreSpec s;
    s.ReportName = u"唯一码调整报表"_s;
    s.FilterFields = {Text(u"ShopProductName", u"商品全称", 100), Text(u"DepotName", u"仓库", 30),
                      Text(u"OldUniqueCode", u"原唯一码", 30),    Text(u"NewUniqueCode", u"新唯一码", 30),
                      Text(u"ProductType", u"商品类别", 30),      Text(u"ProductCode", u"商品编码", 30),
                      Text(u"ProductSubType", u"商品子类别", 30), Date(u"BillDate", u"单据日期"),
                      Text(u"Remark", u"明细摘要", 300),          Text(u"Note", u"备注", 300)};
    s.Tabs = {{u"TabSheetDetail"_s, u"明细"_s, TReportTab::Page,
               [](QWidget* sheet, TDmReport* module) -> QWidget* {
                   // The page is attached to its module right after it is made. The cast relies on
                   // the module class the constructor passes below.
                   auto* page = new TFrameAlterUniqueCodeHistoryDetail(sheet);
                   page->SetDmAlterUniqueCodeHistory(static_cast<TDmAlterUniqueCodeHistory*>(module));
                   return page;
               },
               false, true},
              {u"TabSheetTwoDim"_s, u"明细二维表"_s, TReportTab::Pivot},
              {u"TabSheetCustom"_s, u"自定义统计"_s, TReportTab::Statistics}};
    // For 仓库 this adds the title "仓库汇总" with the definition "仓库,数量(合计);饼型图,,".
    for (const char16_t* by : {u"单据日期", u"门店", u"仓库", u"商品类别", u"商品品牌", u"商品全称"})
        s.Statistics.emplace_back(QString::fromUtf16(by) + u"汇总"_s,
                                  QString::fromUtf16(by) + u",数量(合计);饼型图,,"_s);
    s.PivotLabels = {u"门店"_s,     u"仓库"_s,       u"商品类别"_s, u"商品品牌"_s, u"商品全称"_s,
                     u"商品型号"_s, u"商品子类别"_s, u"单据日期"_s, u"单据编号"_s};
    // Quantity is the one figure offered, so the pivot starts with it: products down, shops
    // across. The list takes its caption, PivotValue its field name.
    s.PivotValues = {{u"数量"_s, {}}};
    s.PivotRow = u"ShopProductName"_s;
    s.PivotCol = u"NodeName"_s;
    s.PivotValue = u"Quantity"_s;
    return s;
}

} // namespace

TFrameAlterUniqueCodeHistoryCenter::TFrameAlterUniqueCodeHistoryCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, AlterUniqueCodeSpec(), new TDmAlterUniqueCodeHistory(nullptr)) {
    AssignUniqueComponentName(this);
}
