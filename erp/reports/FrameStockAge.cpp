/*
 * Declares the age list and a second small dataset for the pie once, then passes both to the
 * shared band code on each build. The fill has to come before the chart is shown, since the pie
 * reads what the fill left in m_cdsChart.
 */
#include "erp/reports/FrameStockAge.h"

#include "erp/reports/StockAgeBands.h"
#include "erp/workspace/DmStock.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TFrameStockAge::TFrameStockAge(QWidget* Owner)
    : TFrameStockPage(Owner, {.Key = u"库龄"_s,
                              .ModuleName = u"实时库存"_s,
                              .GroupFields = u"ProductType,ProductBrand"_s,
                              .SortFields = u"ShopProductName Asc"_s,
                              .SumFields = stock_age::SumFields(),
                              .Commands = rcSort | rcExport,
                              .UserQuery = true,
                              .KeepFieldsOrder = false,
                              .ExportName = u"库龄"_s}) {
    DeclareResult(stock_age::ResultFields(u"总部平均库龄"), stock_age::ResultColumns());
    CdsResult()->FieldByName(u"ProductCode"_s)->setAlignment(taCenter);
    // The member has no initializer in the class, so it gets its value here, before a build or
    // CdsChart() can read it.
    m_cdsChart = stock_age::DeclareChart(this);
}

void TFrameStockAge::InnerBuildResult() {
    RestartResult();
    // Only the batches in depots age here, from the head office's in-date; goods in transit do not.
    stock_age::Fill(DmStock()->CdsIn(), u"FirstInBillDate"_s, Today(), CdsResult(), m_cdsChart);
}

void TFrameStockAge::AfterBuild() {
    stock_age::ShowChart(Chart(), m_cdsChart);
}
