/*
 * Spreads the customers' stock over age bands per product, leaving the rules to the stock_age
 * helpers. The constructor declares the result and a second dataset for the chart,
 * InnerBuildResult fills both in one call, and AfterBuild draws the chart from the second.
 */
#include "erp/analyses/FrameChannelStockAge.h"

#include "erp/reports/StockAgeBands.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TFrameChannelStockAge::TFrameChannelStockAge(QWidget* Owner)
    : TFrameChannelStockPage(Owner, {.Key = u"渠道库龄"_s,
                                     .ModuleName = u"渠道库存"_s,
                                     .GroupFields = u"ProductType,ProductBrand"_s,
                                     .SortFields = u"ShopProductName Asc"_s,
                                     .SumFields = stock_age::SumFields(),
                                     .Commands = rcSort | rcExport,
                                     .UserQuery = true,
                                     .KeepFieldsOrder = false,
                                     .ExportName = u"渠道库龄"_s}) {
    DeclareResult(stock_age::ResultFields(u"渠道平均库龄"), stock_age::ResultColumns());
    CdsResult()->FieldByName(u"ProductCode"_s)->setAlignment(taCenter);
    // The pointer has no default value in the class, so it must be set here, before a build can
    // use it.
    m_cdsChart = stock_age::DeclareChart(this);
}

int TFrameChannelStockAge::BandOf(int64_t Days) {
    return stock_age::BandOf(Days);
}

void TFrameChannelStockAge::InnerBuildResult() {
    TClientDataSet records;
    records.CloneCursor(Records(), true);
    RestartResult();
    // Aged from the day each record was placed.
    stock_age::Fill(&records, u"InBillDate"_s, Today(), CdsResult(), m_cdsChart);
}

// Relies on the chart rows written by Fill in InnerBuildResult, so it can't run earlier.
void TFrameChannelStockAge::AfterBuild() {
    stock_age::ShowChart(Chart(), m_cdsChart);
}
