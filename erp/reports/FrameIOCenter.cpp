/*
 * Describes the in/out/stock report as data and leaves the running of it to the report centre.
 * IOSpec lists the filter fields, tabs, ready-made statistics and pivot defaults; the constructor
 * passes that on with a new TDmIO. The page tabs carry functions that make their page from a sheet
 * and the module.
 */
#include "erp/reports/FrameIOCenter.h"

#include "erp/reports/DmIO.h"
#include "erp/reports/FrameIODetail.h"
#include "erp/reports/FrameIOSum.h"
#include "erp/workspace/StockFields.h"
#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// Fits any page class that has a SetDmIO method, so both page tabs share one line of wiring.
template <class TPage> std::function<QWidget*(QWidget*, TDmReport*)> IOPage() {
    return ReportPage<TPage>(&TPage::SetDmIO);
}

TReportCentreSpec IOSpec() {
    TReportCentreSpec s;
    s.ReportName = u"进销存报表"_s;
    s.FilterFields = {Text(u"ShopProductName", u"商品全称", 100),
                      Text(u"ProductType", u"商品类别", 30),
                      Text(u"Handler", u"经手人", 30),
                      Text(u"DepotName", u"仓库", 30),
                      Text(u"PartnerName", u"往来单位", 60),
                      Text(u"ProductCode", u"商品编码", 30),
                      Text(u"ProductSubType", u"商品子类别", 30),
                      Date(u"BillDate", u"单据日期"),
                      Text(u"Remark", u"明细摘要", 300),
                      Text(u"Note", u"备注", 300),
                      Text(u"State", u"启用状态", 10)};
    s.Tabs = {{u"TabSheetSum"_s, u"汇总"_s, TReportTab::Page, IOPage<TFrameIOSum>()},
              {u"TabSheetDetail"_s, u"明细"_s, TReportTab::Page, IOPage<TFrameIODetail>(), false, true},
              {u"TabSheetCusom"_s, u"自定义统计"_s, TReportTab::Statistics},
              {u"TabSheetTwoDim"_s, u"明细二维表"_s, TReportTab::Pivot}};
    // Each turn adds a title and its definition: "门店" gives "门店汇总" with
    // "门店,数量(合计),成本金额(合计),考核金额(合计);饼型图,,".
    for (const char16_t* by : {u"门店", u"仓库", u"商品品牌", u"商品类别", u"商品全称"})
        s.Statistics.emplace_back(QString::fromUtf16(by) + u"汇总"_s,
                                  QString::fromUtf16(by) +
                                      u",数量(合计),成本金额(合计),考核金额(合计);饼型图,,"_s);
    s.PivotLabels = {u"门店"_s,     u"仓库"_s,       u"单据类别"_s, u"单据日期"_s,
                     u"商品类别"_s, u"商品品牌"_s,   u"商品全称"_s, u"商品型号"_s,
                     u"商品规格"_s, u"商品子类别"_s, u"经手人"_s,   u"往来单位"_s};
    // The labels and values offered are captions, whereas the row, column and value chosen below
    // are field names.
    s.PivotValues = {{u"数量"_s, {}}, {u"成本金额"_s, {}}};
    s.PivotRow = u"ShopProductName"_s;
    s.PivotCol = u"PartnerName"_s;
    s.PivotValue = u"Quantity"_s;
    s.PivotKept = true;
    return s;
}

} // namespace

// The base is constructed before m_dmIO, so Module() can already be asked here; the cast holds
// because the module passed in is a TDmIO.
TFrameIOCenter::TFrameIOCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, IOSpec(), new TDmIO(nullptr)), m_dmIO(static_cast<TDmIO*>(Module())) {
    AssignUniqueComponentName(this);
}
