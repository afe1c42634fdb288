/*
 * Fills an in-memory data set with values computed from the row number alone, so every run sees
 * the same data and a small set equals the first rows of a larger one. The benchmarks attach such
 * a set to a source and a grid or model, then time each step by passing two Clock readings to
 * Seconds. GRID_BENCHMARK_MAIN belongs at global scope, once per program. It chooses the platform
 * before constructing QApplication, which reads that variable, and runs the benchmarks while the
 * application is alive, since they create widgets.
 */
#pragma once

// Data and timing helpers of the grid benchmarks: a product list of any size with the columns
// list pages show, and a main that creates the (offscreen) application the widgets need.

#include "platform/data/ClientDataSet.h"

#include <QApplication>
#include <QDateTime>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

namespace gridbench {

// The caller owns the returned set, which stands on its first row with controls enabled. With rows
// at 0 the loop is skipped and the set is open but empty.
inline std::unique_ptr<TClientDataSet> Products(int rows) {
    auto ds = std::make_unique<TClientDataSet>();
    auto* defs = ds->FieldDefs();
    defs->Add(u"ProductType"_s, ftWideString, 30);
    defs->Add(u"ProductBrand"_s, ftWideString, 30);
    defs->Add(u"ShopProductName"_s, ftWideString, 100);
    defs->Add(u"ProductCode"_s, ftWideString, 30);
    defs->Add(u"Quantity"_s, ftInteger);
    defs->Add(u"Price"_s, ftCurrency);
    defs->Add(u"Total"_s, ftCurrency);
    defs->Add(u"BillDate"_s, ftDateTime);
    defs->Add(u"IsGift"_s, ftBoolean);
    ds->CreateDataSet();
    ds->FieldByName(u"Price"_s)->setDisplayFormat(u"###,###,###,##0.00"_s);
    ds->FieldByName(u"Total"_s)->setDisplayFormat(u"###,###,###,##0.00"_s);
    ds->FieldByName(u"BillDate"_s)->setDisplayFormat(u"yyyy-mm-dd hh:nn"_s);
    ds->setLogChanges(false);
    // Fields are looked up once, so filling a large set doesn't repeat nine searches by name for
    // each row.
    TField* type = ds->FieldByName(u"ProductType"_s);
    TField* brand = ds->FieldByName(u"ProductBrand"_s);
    TField* name = ds->FieldByName(u"ShopProductName"_s);
    TField* code = ds->FieldByName(u"ProductCode"_s);
    TField* quantity = ds->FieldByName(u"Quantity"_s);
    TField* price = ds->FieldByName(u"Price"_s);
    TField* total = ds->FieldByName(u"Total"_s);
    TField* date = ds->FieldByName(u"BillDate"_s);
    TField* gift = ds->FieldByName(u"IsGift"_s);
    const QString types[] = {u"手机"_s, u"配件"_s, u"平板"_s, u"电脑"_s, u"耳机"_s, u"手表"_s};
    ds->DisableControls();
    for (int i = 0; i < rows; ++i) {
        ds->Append();
        // The two cycles, 6 and 20, give 60 distinct texts; row 25 gets types[1] followed by 5.
        type->setAsString(types[i % 6] + QString::number(i % 20));
        brand->setAsString(u"品牌%1"_s.arg(i % 50));
        name->setAsString(u"商品 %1 型号 %2"_s.arg(i).arg(i % 977));
        // Starting at 100000 keeps the codes unique and equally long up to 900,000 rows, so until
        // then their text order is also the row order.
        code->setAsString(u"P%1"_s.arg(100000 + i));
        quantity->setAsInteger(1 + i % 9);
        price->setAsCurrency(Currency::fromRaw(int64_t(1999 + i % 300) * 10000));
        // Multiplying the raw price by the quantity keeps Total exact: row 10 has price 2009,
        // quantity 2 and total 4018.
        total->setAsCurrency(Currency::fromRaw(int64_t(1999 + i % 300) * 10000 * (1 + i % 9)));
        // The day wraps after 366 rows, the length of 2024, so row 366 is January 1 again, at
        // 15:06. UTC keeps local clock changes out of the values.
        date->setAsDateTime(
            QDateTime(QDate(2024, 1, 1).addDays(i % 366), QTime(9 + i % 10, i % 60), Qt::UTC));
        gift->setAsBoolean(i % 11 == 0);
        ds->Post();
    }
    ds->EnableControls();
    ds->First();
    return ds;
}

using Clock = std::chrono::steady_clock;
// Pass the earlier reading first, or the result is negative; fractions of a second are kept.
inline double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

} // namespace gridbench

// The widgets need an application; offscreen unless told otherwise.
#define GRID_BENCHMARK_MAIN()                                                                                \
    int main(int argc, char** argv) {                                                                        \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");         \
        QApplication app(argc, argv);                                                                        \
        benchmark::Initialize(&argc, argv);                                                                  \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;                                    \
        benchmark::RunSpecifiedBenchmarks();                                                                 \
        benchmark::Shutdown();                                                                               \
        return 0;                                                                                            \
    }
