/*
 * Groups stock rows by product and spreads their quantities over bands of age. Fill first gathers
 * the shown rows in memory, one TProduct per product name, then writes the result and the chart
 * from those sums. One band index ties the parts together: BandOf returns it, BandLabels is read
 * by it, and band b is stored in the field Age followed by b + 1. A change of the bands therefore
 * has to reach all of them, the declared fields included.
 */
#include "erp/reports/StockAgeBands.h"

#include "erp/reports/TextKeys.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldValueReader.h"
#include "toolkit/FrameCustomChart.h"

#include <array>
#include <memory>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace stock_age {

namespace {

const char16_t* const BandLabels[Bands] = {
    u"库存数量|0-30天",    u"库存数量|31-60天",   u"库存数量|61-90天",    u"库存数量|91-120天",
    u"库存数量|121-150天", u"库存数量|151-180天", u"库存数量|181天及以上"};

// TProduct::names and the field list in Fill follow this order, index for index.
const QStringList AgeDescribed = {u"ProductType"_s,  u"ProductSubType"_s, u"ProductBrand"_s, u"ProductCode"_s,
                                  u"ProductEquip"_s, u"ProductName"_s,    u"ProductUnit"_s};

// A product's sums while the rows are read. filled tells a band whose quantities add up to 0,
// written as 0, from a band without rows, left null.
struct TProduct {
    QString name;
    QStringList names;
    std::array<int64_t, Bands> bands{};
    std::array<bool, Bands> filled{};
    int64_t periodSum = 0;
};

} // namespace

// Tested from the oldest band down; what falls through to the end is 31 to 60. So 30 gives 0, 31
// gives 1, 180 gives 5, 181 gives 6, and a negative age gives 0.
int BandOf(int64_t Days) {
    if (Days >= 181) return 6;
    if (Days >= 151) return 5;
    if (Days >= 121) return 4;
    if (Days >= 91) return 3;
    if (Days >= 61) return 2;
    if (Days < 31) return 0;
    return 1;
}

// Fill finds these fields by name. PeriodSum is the hidden dividend of the average: days times
// quantity, added up.
std::vector<TFieldSpec> ResultFields(const char16_t* AverageLabel) {
    const char16_t* days = u"##,###,###,##0.0 天";
    return {Text(u"ProductType", u"商品类别", 30),
            Text(u"ProductSubType", u"商品子类别", 30),
            Text(u"ShopProductName", u"商品全称", 100),
            {u"PeriodAvg", AverageLabel, ftFloat, 0, 0, days},
            {u"Age1", BandLabels[0], ftInteger},
            {u"Age2", BandLabels[1], ftInteger},
            {u"Age3", BandLabels[2], ftInteger},
            {u"Age4", BandLabels[3], ftInteger},
            {u"Age5", BandLabels[4], ftInteger},
            {u"Age6", BandLabels[5], ftInteger},
            {u"Age7", BandLabels[6], ftInteger},
            Int(u"AgeSum", u"库存数量|合计"),
            {u"PeriodSum", u"", ftInteger, 0, fsHidden},
            Text(u"ProductName", u"商品型号", 60, fsHidden),
            Text(u"ProductBrand", u"商品品牌", 30, fsHidden),
            Text(u"ProductEquip", u"商品规格", 60, fsHidden),
            Text(u"ProductCode", u"商品编码", 30),
            Text(u"ProductUnit", u"单位", 10)};
}

std::vector<const char16_t*> ResultColumns() {
    return {u"ProductType", u"ProductBrand",  u"ShopProductName",
            u"PeriodAvg",   u"Age1",          u"Age2",
            u"Age3",        u"Age4",          u"Age5",
            u"Age6",        u"Age7",          u"AgeSum",
            u"ProductCode", u"ProductName",   u"ProductEquip",
            u"ProductUnit", u"ProductSubType"};
}

// The average is left out, since averages of products do not add up.
QString SumFields() {
    return u"Age1;Age2;Age3;Age4;Age5;Age6;Age7;AgeSum"_s;
}

// Declares the fields only; Fill creates the set anew each time.
TClientDataSet* DeclareChart(QObject* Owner) {
    return DeclareDataSet(Owner, u"CdsChart"_s,
                          {Text(u"Period", u"库龄周期", 20), Int(u"Quantity", u"数量")});
}

void Fill(TClientDataSet* Records, const QString& DateField, int64_t Today, TClientDataSet* Result,
          TClientDataSet* Chart) {
    TTextKeys<1> keys;
    std::vector<TProduct> products;
    std::vector<std::unique_ptr<TFieldValueReader>> described;
    for (const QString& n : AgeDescribed)
        described.push_back(std::make_unique<TFieldValueReader>(Records->FieldByName(n)));
    TFieldValueReader product(Records->FieldByName(u"ShopProductName"_s)),
        quantity(Records->FieldByName(u"InRemainQuantity"_s)), date(Records->FieldByName(DateField));
    std::vector<TFieldValueReader*> readers = {&product, &quantity, &date};
    for (const auto& r : described)
        readers.push_back(r.get());
    QString buffer;
    TFieldValueReader::ForEachShownRowInline(Records, readers, [&] {
        const QStringView name = product.Text(buffer);
        // A new name is expected to get the next free index, equal to products.size(), so keys and
        // products must grow together. The described fields are taken from a product's first row.
        const int k = keys.Add({name});
        if (k == int(products.size())) {
            TProduct& p = products.emplace_back();
            p.name = name.toString();
            for (const auto& d : described)
                p.names << (d->IsNull() ? QString() : d->AsString());
        }
        TProduct& p = products[size_t(k)];
        const int64_t days = date.IsNull() ? 0 : Today - date.Day();
        const int64_t q = quantity.IsNull() ? 0 : quantity.Integer();
        // For 10 pieces aged 20 days and 5 aged 70 this gives 200 + 350 = 550. With 15 pieces,
        // 5500 / 15 rounds to 367, so the average is 36.7.
        p.periodSum += days * q;
        const int b = BandOf(days);
        p.bands[size_t(b)] += q;
        p.filled[size_t(b)] = true;
    });

    TField* name = Result->FieldByName(u"ShopProductName"_s);
    std::vector<TField*> named;
    for (const QString& n : AgeDescribed)
        named.push_back(Result->FieldByName(n));
    std::array<TField*, Bands> bandFields;
    for (int b = 0; b < Bands; ++b)
        bandFields[size_t(b)] = Result->FieldByName(u"Age"_s + QString::number(b + 1));
    TField* sum = Result->FieldByName(u"AgeSum"_s);
    TField* periodSum = Result->FieldByName(u"PeriodSum"_s);
    TField* periodAvg = Result->FieldByName(u"PeriodAvg"_s);
    std::array<int64_t, Bands> totals{};
    Result->DisableControls();
    for (const TProduct& p : products) {
        Result->Append();
        name->setAsString(p.name);
        // Empty text, which also stands for a null read above, is not written, so the field stays
        // null.
        for (size_t i = 0; i < named.size(); ++i)
            if (!p.names[qsizetype(i)].isEmpty()) named[i]->setAsString(p.names[qsizetype(i)]);
        int64_t all = 0;
        for (size_t b = 0; b < size_t(Bands); ++b) {
            if (p.filled[b]) bandFields[b]->setAsInteger(int(p.bands[b]));
            all += p.bands[b];
            totals[b] += p.bands[b];
        }
        sum->setAsInteger(int(all));
        periodSum->setAsInteger(int(p.periodSum));
        // To one decimal, halves to even; no quantity, no average.
        if (all != 0) periodAvg->setAsFloat(double(DivRoundHalfEven(p.periodSum * 10, all)) / 10.0);
        Result->Post();
    }
    Result->EnableControls();
    Result->First();

    // A second Fill starts the chart from an empty set. All seven bands get a row, also those with
    // a total of 0.
    if (Chart->Active()) Chart->Close();
    Chart->CreateDataSet();
    Chart->setLogChanges(false);
    for (int b = 0; b < Bands; ++b) {
        Chart->Append();
        Chart->FieldByName(u"Period"_s)->setAsString(QString::fromUtf16(BandLabels[b]));
        Chart->FieldByName(u"Quantity"_s)->setAsInteger(int(totals[size_t(b)]));
        Chart->Post();
    }
    Chart->First();
}

// Calculate comes last because it works from the data set, type and fields set before it.
void ShowChart(TFrameCustomChart* Chart, TClientDataSet* Rows) {
    Chart->setMaxLabelLength(10);
    Chart->setDataset(Rows);
    Chart->setChartType(u"饼型图"_s);
    Chart->setXFieldName(u"Period"_s);
    Chart->setYFieldName(u"Quantity"_s);
    Chart->Calculate();
}

} // namespace stock_age
