#pragma once

// The summary tables of stock shared by the stock centre and the channel stock centre. Each page
// sums its own records (batches in depots and in transit; the customers' records) and hands the
// sums here to be written.
//   - the cross table (横向汇总): one row per product with its quantity per column (shop and depot,
//     or shop and customer), the total, the amounts and the average prices;
//   - the summary (纵向汇总): one row per shop, place and product with the quantity, the amounts,
//     the average prices and the quantity-weighted average ages.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class TClientDataSet;

namespace stock_tables {

// The descriptive fields a cross table's row takes from its product's first record.
const QStringList& CrossDescribed();

struct TCrossProduct {
    QString name;
    QStringList names;          // of CrossDescribed
    std::vector<int64_t> cells; // by column in order of appearance
    std::vector<bool> filled;   // a record in that column
    int64_t quantity = 0, firstIn = 0, in = 0;
};

// Result's fields defined anew (the product, the total, a quantity column per entry of Order, in
// that order, named Prefix and the column's number and labelled Labels[number], the amounts and
// averages, the other product fields) and a row per product; cells without a record stay empty.
void WriteCross(TClientDataSet* Result, const std::vector<TCrossProduct>& Products, const QStringList& Labels,
                const std::vector<int>& Order, const QString& Prefix);

// A row of the summary: the texts of its named fields, the sums, the ages times the quantities
// (the head office's own batches add no shop age), the stock alert's lower bound if any.
struct TSumRow {
    QStringList names;
    int64_t quantity = 0, firstIn = 0, in = 0, firstPeriod = 0, period = 0;
    std::optional<int> low;
};

// A row per sum appended to Result (created empty by the caller), Named naming the fields of each
// row's names (an empty text leaves its field empty); averages of no quantity stay empty, as does
// the shop's average age without any shop age.
void WriteSums(TClientDataSet* Result, const std::vector<TSumRow>& Rows, const QStringList& Named);

} // namespace stock_tables
