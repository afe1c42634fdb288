/*
 * Describes the stock centre as data: filter fields, tabs, ready-made statistics and pivot choices
 * go into one TReportCentreSpec, which the constructor passes to the common report centre together
 * with a new stock module. Page tabs carry a factory that leads to the page's SetDmStock; the
 * pivot and statistics tabs carry none.
 */
#include "erp/reports/FrameStockCenter.h"

#include "erp/reports/DmStockReport.h"
#include "erp/reports/FrameStockAge.h"
#include "erp/reports/FrameStockDetail.h"
#include "erp/reports/FrameStockOnway.h"
#include "erp/reports/FrameStockSumX.h"
#include "erp/reports/FrameStockSumY.h"
#include "erp/workspace/StockFields.h"
#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

template <class TPage> std::function<QWidget*(QWidget*, TDmReport*)> StockPage() {
    return ReportPage<TPage>(&TPage::SetDmStock);
}

TReportCentreSpec StockSpec() {
    TReportCentreSpec s;
    s.ReportName = u"实时库存"_s;
    s.PickerRight = u"其它门店库存"_s;
    // Stock is a present state with no period to query, so the date's field and label are both
    // left empty. The head office's in-date is still offered, as an ordinary filter field.
    s.DateField.clear();
    s.DateLabel.clear();
    s.QueryCaption = u"获取库存"_s;
    s.FilterFields = {Text(u"ShopProductName", u"商品全称", 100),
                      Text(u"UniqueCode", u"唯一码", 30),
                      Text(u"ProductBrand", u"商品品牌", 30),
                      Text(u"ProductType", u"商品类别", 30),
                      Text(u"DepotName", u"仓库", 30),
                      Text(u"FirstPartnerName", u"供货商", 60),
                      Text(u"ProductCode", u"商品编码", 30),
                      Text(u"ProductName", u"商品型号", 60),
                      Text(u"ProductEquip", u"商品规格", 60),
                      Text(u"ProductSubType", u"商品子类别", 30),
                      Text(u"AuxCode", u"附加码", 30),
                      Date(u"FirstInBillDate", u"总部入库日期"),
                      Text(u"Remark", u"明细摘要", 300),
                      Text(u"Note", u"备注", 300)};
    s.Tabs = {
        {u"TabSheetSumY"_s, u"纵向汇总"_s, TReportTab::Page, StockPage<TFrameStockSumY>()},
        {u"TabSheetSumX"_s, u"横向汇总"_s, TReportTab::Page, StockPage<TFrameStockSumX>()},
        {u"TabSheetDetail"_s, u"库存明细"_s, TReportTab::Page, StockPage<TFrameStockDetail>(), false, true},
        {u"TabSheetTwoDim"_s, u"明细二维表"_s, TReportTab::Pivot},
        {u"TabSheetCustomSum"_s, u"自定义统计"_s, TReportTab::Statistics},
        {u"TabSheetAge"_s, u"总部库龄分布"_s, TReportTab::Page, StockPage<TFrameStockAge>()},
        {u"TabSheetOnWay"_s, u"在途明细"_s, TReportTab::Page, StockPage<TFrameStockOnway>()}};
    // Each entry is a name and a definition: the label to group by, the labels to total, and the
    // chart type after the semicolon. The labels are those DeclareStockDetail gives its fields, so
    // a label changed there must be changed here too.
    s.Statistics = {{u"门店汇总"_s, u"门店,数量(合计),成本金额(合计),考核金额(合计);饼型图,,"_s},
                    {u"供货商汇总"_s, u"供货商,数量(合计),成本金额(合计);饼型图,,"_s},
                    {u"商品品牌汇总"_s, u"商品品牌,数量(合计),成本金额(合计);饼型图,,"_s},
                    {u"商品类别汇总"_s, u"商品类别,数量(合计),成本金额(合计);饼型图,,"_s}};
    s.PivotLabels = {u"门店"_s,     u"仓库"_s,     u"商品类别"_s,   u"商品品牌"_s, u"商品全称"_s,
                     u"商品型号"_s, u"商品规格"_s, u"商品子类别"_s, u"供货商"_s};
    // An amount is paired with the label of its unit price; the quantity has none.
    s.PivotValues = {{u"数量"_s, {}}, {u"成本金额"_s, u"成本价"_s}, {u"考核金额"_s, u"考核价"_s}};
    // Unlike the lists above, these are field names: NodeName is labelled 门店, ProductType 商品类别 and
    // InRemainQuantity 数量.
    s.PivotRow = u"NodeName"_s;
    s.PivotCol = u"ProductType"_s;
    s.PivotValue = u"InRemainQuantity"_s;
    return s;
}

} // namespace

TFrameStockCenter::TFrameStockCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, StockSpec(), new TDmStockReport(nullptr)),
      m_dmStock(static_cast<TDmStockReport*>(Module())) {
    // By now m_dmStock is set; its cast relies on Module() being the TDmStockReport created in the
    // base class call.
    AssignUniqueComponentName(this);
}
