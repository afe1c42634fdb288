/*
 * Shows the replenishment plan that the data module has worked out; nothing is calculated here.
 * The constructor declares the fields and columns, SetDmSupplyAnalyse supplies the module and
 * starts the build, and InnerBuildResult copies the plan's rows into the page's own list. The page
 * has no module until that call, so it must come before anything that builds.
 */
#include "erp/reports/FrameSupplyAnalyseDetail.h"

#include "erp/reports/DmSupplyAnalyse.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/Column.h"
#include "toolkit/SumDBGrid.h"

#include <QFont>

using namespace Qt::StringLiterals;
using namespace stock_fields;

// Only the two unit counts are summed. Day figures and daily averages of different products would
// give no meaningful total.
TFrameSupplyAnalyseDetail::TFrameSupplyAnalyseDetail(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"补货及清仓计划明细"_s,
                               .ModuleName = u"补货及清仓计划"_s,
                               .GroupFields = u"NodeName"_s,
                               .SortFields = u"ProductType;ShopProductName;NodeName"_s,
                               .SumFields = u"IncQuantity;DecQuantity"_s,
                               .Commands = rcExport,
                               .AllData = false,
                               .KeepFieldsOrder = false,
                               .ExportName = u"补货及清仓计划明细"_s}) {
    const char16_t* tenths = u"#############0.0";
    const char16_t* days = u"#############0.0 天";
    // In a label with a bar, the part before it is the heading shared by neighbouring columns, as
    // 库存 is for three of them. Such columns should stay side by side in the second list as well.
    // NodeId is declared but gets no column.
    DeclareResult({Text(u"NodeName", u"门店", 60),
                   Text(u"ProductType", u"商品类别", 30),
                   Text(u"ProductBrand", u"商品品牌", 30),
                   Text(u"ShopProductName", u"商品全称", 100),
                   Int(u"SumSaleQuantity", u"销售|销售总量"),
                   {u"AvgSaleQuantity", u"销售|日均销量", ftFloat, 0, 0, tenths, tenths},
                   Int(u"InStockQuantity", u"库存|库内数量"),
                   Int(u"OnWayQuantity", u"库存|在途数量"),
                   {u"ValidSaleDays", u"库存|可销售天数", ftFloat, 0, 0, days, days},
                   {u"IncDays", u"缺货|缺货天数", ftFloat, 0, 0, days, days},
                   Int(u"IncQuantity", u"缺货|缺货数量"),
                   {u"DecDays", u"积压|积压天数", ftFloat, 0, 0, days, days},
                   Int(u"DecQuantity", u"积压|积压数量"),
                   Text(u"ProductCode", u"商品编码", 30),
                   Text(u"ProductUnit", u"单位", 10),
                   Text(u"ProductSubType", u"商品子类别", 30),
                   Id(u"NodeId")},
                  {u"NodeName", u"ProductType", u"ProductBrand", u"ShopProductName", u"SumSaleQuantity",
                   u"AvgSaleQuantity", u"InStockQuantity", u"OnWayQuantity", u"ValidSaleDays", u"IncDays",
                   u"IncQuantity", u"DecDays", u"DecQuantity", u"ProductCode", u"ProductUnit",
                   u"ProductSubType"});
    CdsResult()->FieldByName(u"ProductCode"_s)->setAlignment(taCenter);
}

// Goes by field name, not by position, so moving columns does no harm; columns other than these
// two keep the canvas as it came.
void TFrameSupplyAnalyseDetail::StyleCell(TGridCanvas& Canvas, const TColumn* Column) const {
    if (Column->FieldName() == u"IncQuantity") {
        Canvas.FontColor = Qt::blue;
        Canvas.Font.setBold(true);
    } else if (Column->FieldName() == u"DecQuantity") {
        Canvas.FontColor = Qt::red;
    }
}

// The module is stored before Build, because InnerBuildResult reads through the pointer, which is
// null until then.
void TFrameSupplyAnalyseDetail::SetDmSupplyAnalyse(TDmSupplyAnalyse* Module) {
    m_dmSupplyAnalyse = Module;
    Build(Module);
}

// Copies into the list declared above, so sorting or filtering the page works on its own rows and
// not on the module's.
void TFrameSupplyAnalyseDetail::InnerBuildResult() {
    CopyResultRows(m_dmSupplyAnalyse->CdsDetail());
}
