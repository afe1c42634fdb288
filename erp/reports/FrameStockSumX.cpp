/*
 * Turns batches into a cross table with a row per product and a column per pair of shop and depot,
 * plus one per shop for goods in transit. Pivot walks the depot batches, then the transit batches,
 * and adds both into the same rows in memory. It then puts the columns in order and has WriteCross
 * fill the result.
 */
#include "erp/reports/FrameStockSumX.h"

#include "erp/reports/StockTables.h"
#include "erp/reports/TextKeys.h"
#include "erp/workspace/DmStock.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldValueReader.h"

#include <QCollator>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

// No SumFields are given, because the quantity columns are not known until the rows are read;
// ShowCrossTable sets them after each build.
TFrameStockSumX::TFrameStockSumX(QWidget* Owner)
    : TFrameStockPage(Owner, {.Key = u"库存横向汇总"_s,
                              .ModuleName = u"实时库存"_s,
                              .GroupFields = u"ProductType;ProductBrand"_s,
                              .SortFields = u"ProductType,ShopProductName"_s,
                              .Commands = rcRefresh | rcExport,
                              .KeepFieldsOrder = false,
                              .CostFields = {u"AvgFirstInPrice"_s, u"SumFirstInTotal"_s},
                              .AssessFields = {u"AvgInPrice"_s, u"SumInTotal"_s},
                              .ExportName = u"库存横向汇总"_s}) {}

void TFrameStockSumX::InnerBuildResult() {
    Pivot(DmStock(), CdsResult());
}

void TFrameStockSumX::Pivot(TDmStock* Stock, TClientDataSet* Result) {
    // One pass per set: the column of each batch's shop and depot, the row of its product.
    TTextKeys<2> columns;
    std::vector<std::pair<QString, QString>> columnNames; // shop, depot (or "在途")
    TTextKeys<1> products;
    std::vector<stock_tables::TCrossProduct> rows;
    // The texts of shop and depot are views held at the same time, so each reader gets a buffer of
    // its own; with a shared one the second read could overwrite the first.
    QString b0, b1, b2;
    const QString transit = u"在途"_s;
    const auto walk = [&](TClientDataSet* ds, const QString& quantityName, const QString& firstInName,
                          const QString& inName, bool inTransit) {
        std::vector<std::unique_ptr<TFieldValueReader>> described;
        for (const QString& n : stock_tables::CrossDescribed())
            described.push_back(std::make_unique<TFieldValueReader>(ds->FieldByName(n)));
        TFieldValueReader node(ds->FieldByName(u"NodeName"_s)),
            product(ds->FieldByName(u"ShopProductName"_s)), quantity(ds->FieldByName(quantityName)),
            firstIn(ds->FieldByName(firstInName)), in(ds->FieldByName(inName));
        std::unique_ptr<TFieldValueReader> depot;
        if (!inTransit) depot = std::make_unique<TFieldValueReader>(ds->FieldByName(u"DepotName"_s));
        // Every reader the callback uses goes into this list, the depot's only where there is one,
        // as transit batches are not read for a depot.
        std::vector<TFieldValueReader*> readers = {&node, &product, &quantity, &firstIn, &in};
        if (depot) readers.push_back(depot.get());
        for (const auto& r : described)
            readers.push_back(r.get());
        TFieldValueReader::ForEachShownRowInline(ds, readers, [&] {
            const QStringView shop = node.Text(b0);
            const QStringView where = inTransit ? QStringView(transit) : depot->Text(b1);
            const int column = columns.Add({shop, where});
            // Add returns the key's index, so an index equal to the size of columnNames means the
            // pair is new. Appending at once keeps names and indices in step; products and rows
            // work the same way.
            if (column == int(columnNames.size()))
                columnNames.emplace_back(shop.toString(), where.toString());
            const QStringView name = product.Text(b2);
            const int r = products.Add({name});
            // The descriptive fields are taken from the first batch met of a product name; later
            // batches, those in transit included, only add figures.
            if (r == int(rows.size())) {
                stock_tables::TCrossProduct& p = rows.emplace_back();
                p.name = name.toString();
                for (const auto& d : described)
                    p.names << (d->IsNull() ? QString() : d->AsString());
            }
            stock_tables::TCrossProduct& p = rows[size_t(r)];
            // A row grows only as far as its highest column: a product met in column 0 alone keeps
            // one cell, while one met in column 5 has six. Rows can therefore be shorter than the
            // final number of columns.
            if (p.cells.size() <= size_t(column)) {
                p.cells.resize(size_t(column) + 1, 0);
                p.filled.resize(size_t(column) + 1, false);
            }
            const int64_t q = quantity.IsNull() ? 0 : quantity.Integer();
            p.cells[size_t(column)] += q;
            // Marks that a batch was met here, which tells a cell whose quantities add up to 0
            // from one with no batch at all.
            p.filled[size_t(column)] = true;
            p.quantity += q;
            p.firstIn += firstIn.CurrencyRaw();
            p.in += in.CurrencyRaw();
        });
    };
    walk(Stock->CdsIn(), u"InRemainQuantity"_s, u"FirstInRemainTotal"_s, u"InRemainTotal"_s, false);
    // Runs second and continues the same columns and rows, so a product that is only in transit
    // still gets its row.
    walk(Stock->CdsOnWay(), u"OnWayQuantity"_s, u"FirstInTotal"_s, u"OnwayTotal"_s, true);

    // Columns by "shop|depot" in the locale's order without regard to case, then each shop's
    // transit column carried behind its depots.
    std::vector<int> order(columnNames.size());
    // Only column indices are sorted; cells and labels stay in the order of first meeting and are
    // reached through order.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList labels;
    for (const auto& [shop, where] : columnNames)
        labels << shop + u'|' + where;
    // The stable sort keeps labels that compare equal, such as two differing only in case, in the
    // order they were met.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return collator.compare(labels[a], labels[b]) < 0; });
    // A single pass is enough, because a swapped transit column is the left neighbour again at the
    // next step. From A|在途, A|甲, A|乙 the first swap gives A|甲, A|在途, A|乙 and the second puts
    // transit last. It stops at the next shop's name, so it relies on the sort having put a shop's
    // columns side by side.
    for (size_t i = 1; i < order.size(); ++i) {
        const auto& before = columnNames[size_t(order[i - 1])];
        if (before.second == transit && columnNames[size_t(order[i])].first == before.first)
            std::swap(order[i - 1], order[i]);
    }

    stock_tables::WriteCross(Result, rows, labels, order, u"Depot"_s);
}

void TFrameStockSumX::AfterBuild() {
    ShowCrossTable();
}
