#pragma once

// The age distribution of stock, shared by the stock centre's "总部库龄分布" and the channel stock
// centre's "渠道库龄分布": one row per product with its remaining quantity in seven bands of days
// since a date (0-30, 31-60, … 151-180, 181 and more; a date after today counts in the first),
// the quantity-weighted average age, and the quantity per band over all products for a pie.
// A page declares the result with ResultFields/ResultColumns and the chart's rows with
// DeclareChart, fills both with Fill and shows the pie with ShowChart.

#include "toolkit/FieldSpec.h"

#include <QString>

#include <cstdint>
#include <vector>

class QObject;
class TClientDataSet;
class TFrameCustomChart;

namespace stock_age {

constexpr int Bands = 7;
// The band (0 … 6) of an age in days.
int BandOf(int64_t Days);
// The result's fields, the average age labelled AverageLabel, and the grid's columns.
std::vector<TFieldSpec> ResultFields(const char16_t* AverageLabel);
std::vector<const char16_t*> ResultColumns();
// The columns summed under the grid: the bands and their 合计.
QString SumFields();
// The rows of the pie (Period, Quantity), owned by Owner.
TClientDataSet* DeclareChart(QObject* Owner);
// Result (created empty by the page) and Chart filled from the rows Records shows: the product
// (ShopProductName), its remaining quantity (InRemainQuantity) and the age of DateField from Today
// (a day number; no date: age 0).
void Fill(TClientDataSet* Records, const QString& DateField, int64_t Today, TClientDataSet* Result,
          TClientDataSet* Chart);
// The pie of the chart's rows on the page's chart.
void ShowChart(TFrameCustomChart* Chart, TClientDataSet* Rows);

} // namespace stock_age
