/*
 * Describes the after-sales report as data and leaves running it to the shared report centre base
 * class. CSSpec fills in the date choices, tabs, presets and pivot settings, and the constructor
 * hands these over together with a new report module. The base knows the module only by its
 * general type, so the callbacks here cast it back before using it.
 */
#include "aftersales/FrameCSReportCenter.h"

#include "aftersales/DmCSReport.h"
#include "aftersales/FrameCSReportDetail.h"
#include "aftersales/FrameCSReportSum.h"
#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;

namespace {

// Returns a factory that creates the page later, when it is given a tab sheet and the module.
// TPage must be constructible from a parent widget and have SetDmCSReport. The cast holds because
// the constructor below supplies a TDmCSReport.
template <class TPage> std::function<QWidget*(QWidget*, TDmReport*)> CSPage() {
    return [](QWidget* sheet, TDmReport* module) -> QWidget* {
        auto* page = new TPage(sheet);
        page->SetDmCSReport(static_cast<TDmCSReport*>(module));
        return page;
    };
}

TReportCentreSpec CSSpec() {
    TReportCentreSpec s;
    s.ReportName = u"售后报表"_s;
    // Each caption is paired with the name of the date field it stands for, such as 维修日期 with
    // FixDate.
    s.DateKinds = {
        {u"受理日期"_s, u"BillDate"_s}, {u"维修日期"_s, u"FixDate"_s}, {u"取机日期"_s, u"ToCustomDate"_s}};
    s.OpenRange = [](TDmReport* Module, const QString& Field, const QDate& From, const QDate& To,
                     const QString& NodeId) {
        static_cast<TDmCSReport*>(Module)->Open(Field, From, To, NodeId);
    };
    // Only the two Page tabs bring a factory of their own; the statistics and pivot tabs just name
    // their kind.
    s.Tabs = {{u"TabSheetSum"_s, u"汇总"_s, TReportTab::Page, CSPage<TFrameCSReportSum>()},
              {u"TabSheetDetail"_s, u"明细"_s, TReportTab::Page, CSPage<TFrameCSReportDetail>(), false, true},
              {u"TabSheetCustom"_s, u"明细统计"_s, TReportTab::Statistics},
              {u"TabSheetTwoDim"_s, u"二维表"_s, TReportTab::Pivot}};
    // Listings down to the single order: the presets sum no column.
    s.Statistics = {
        {u"维修明细"_s, u"门店,受理日期,单据编号,进度,商品品牌,商品名称,是否保修,处理方式,自修数量,返厂数量,"
                        "维修工程师,受理制单人;饼型图,,"_s},
        {u"利润明细"_s, u"门店,受理日期,单据编号,进度,商品品牌,商品名称,是否保修,处理方式,厂家收费,人工费用,"
                        "配件费用,合计费用,配件成本,配件毛利,实收费用,合计毛利;饼型图,,"_s},
        {u"经销商明细"_s, u"经销商,受理日期,单据编号,进度,商品品牌,商品名称,是否保修,处理方式,自修数量,"
                          "返厂数量,人工费用,配件费用,合计费用,实收费用;饼型图,,"_s}};
    s.PivotLabels = {u"门店"_s,     u"经销商"_s,   u"厂家"_s,       u"受理日期"_s,   u"商品类别"_s,
                     u"商品品牌"_s, u"商品名称"_s, u"检测工程师"_s, u"维修工程师"_s, u"处理方式"_s,
                     u"是否保修"_s, u"取机日期"_s, u"返厂日期"_s,   u"返回日期"_s};
    s.PivotValues = {{u"自修数量"_s, {}}, {u"返厂数量"_s, {}}, {u"人工费用"_s, {}}, {u"配件费用"_s, {}},
                     {u"合计费用"_s, {}}, {u"实收费用"_s, {}}, {u"配件毛利"_s, {}}, {u"合计毛利"_s, {}}};
    // These three are field names, unlike the captions in the lists above: brands against repair
    // engineers, with the repair quantity as the value.
    s.PivotRow = u"ProductBrand"_s;
    s.PivotCol = u"FixEngineer"_s;
    s.PivotValue = u"FixQuantity"_s;
    s.PivotKept = true;
    return s;
}

} // namespace

// The base class is initialised before the members, so Module() already returns the new module
// when m_dmCSReport is set from it.
TFrameCSReportCenter::TFrameCSReportCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, CSSpec(), new TDmCSReport(nullptr)),
      m_dmCSReport(static_cast<TDmCSReport*>(Module())) {
    AssignUniqueComponentName(this);
}
