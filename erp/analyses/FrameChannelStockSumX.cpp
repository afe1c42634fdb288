/*
 * Turns the stock records into a cross table with a row per product and a column per shop and
 * customer. InnerBuildResult collects quantities and totals in memory in one pass, sorts the
 * columns by label and lets WriteCross fill the result; AfterBuild then shows the table. The
 * columns depend on the records, so the constructor declares no fields.
 */
#include "erp/analyses/FrameChannelStockSumX.h"

#include "erp/reports/StockTables.h"
#include "platform/data/ClientDataSet.h"

#include <QCollator>
#include <QHash>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

TFrameChannelStockSumX::TFrameChannelStockSumX(QWidget* Owner)
    : TFrameChannelStockPage(Owner, {.Key = u"渠道库存横向汇总"_s,
                                     .ModuleName = u"渠道库存"_s,
                                     .GroupFields = u"ProductType;ProductBrand"_s,
                                     .SortFields = u"ProductType,ShopProductName"_s,
                                     .Commands = rcRefresh | rcExport,
                                     .KeepFieldsOrder = false,
                                     .CostFields = {u"AvgFirstInPrice"_s, u"SumFirstInTotal"_s},
                                     .AssessFields = {u"AvgInPrice"_s, u"SumInTotal"_s},
                                     .ExportName = u"渠道库存横向汇总"_s}) {}

void TFrameChannelStockSumX::InnerBuildResult() {
    TClientDataSet records;
    records.CloneCursor(Records(), true);
    std::vector<TField*> described;
    for (const QString& n : stock_tables::CrossDescribed())
        described.push_back(records.FieldByName(n));
    TField* node = records.FieldByName(u"NodeName"_s);
    TField* partner = records.FieldByName(u"PartnerName"_s);
    TField* product = records.FieldByName(u"ShopProductName"_s);
    TField* quantity = records.FieldByName(u"InRemainQuantity"_s);
    TField* firstIn = records.FieldByName(u"FirstInRemainTotal"_s);
    TField* in = records.FieldByName(u"InRemainTotal"_s);
    // A column per shop and customer, names told apart without regard to case, numbered in order
    // of appearance.
    QHash<QString, int> columns;
    QStringList labels;
    QHash<QString, int> products;
    std::vector<stock_tables::TCrossProduct> rows;
    for (records.First(); !records.Eof(); records.Next()) {
        // The shop is part of the label, so one customer served by two shops gets two columns.
        const QString label = node->AsString() + u'|' + partner->AsString();
        auto column = columns.constFind(label.toCaseFolded());
        if (column == columns.constEnd()) {
            column = columns.insert(label.toCaseFolded(), int(labels.size()));
            labels << label;
        }
        // Products, unlike columns, are matched by their exact name, case included.
        const QString name = product->AsString();
        auto r = products.constFind(name);
        if (r == products.constEnd()) {
            r = products.insert(name, int(rows.size()));
            stock_tables::TCrossProduct& p = rows.emplace_back();
            p.name = name;
            for (const TField* f : described)
                p.names << f->AsString();
        }
        stock_tables::TCrossProduct& p = rows[size_t(*r)];
        const size_t c = size_t(*column);
        // Cells grow only as far as needed: a product first met in column 3 gets cells 0 to 3, the
        // first three unfilled. A row can therefore be shorter than the label list.
        if (p.cells.size() <= c) {
            p.cells.resize(c + 1, 0);
            p.filled.resize(c + 1, false);
        }
        const int64_t q = quantity->AsInteger();
        p.cells[c] += q;
        // Tells a column whose records add up to 0 from one without records.
        p.filled[c] = true;
        p.quantity += q;
        p.firstIn += firstIn->AsCurrency().raw();
        p.in += in->AsCurrency().raw();
    }
    // Sorts column numbers and leaves cells and labels in place: labels B|X, A|Y give the order 1,
    // 0.
    std::vector<int> order(size_t(labels.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Labels the collator ranks as equal keep their order of appearance.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return collator.compare(labels[a], labels[b]) < 0; });

    stock_tables::WriteCross(CdsResult(), rows, labels, order, u"Partner"_s);
}

void TFrameChannelStockSumX::AfterBuild() {
    ShowCrossTable();
}
