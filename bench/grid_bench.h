#pragma once

// Data and timing helpers of the grid benchmarks: a product list of any size with the columns
// list pages show, and a main that creates the (offscreen) application the widgets need.

#include "platform/data/ClientDataSet.h"

#include <QApplication>
#include <QDateTime>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace gridbench {

inline std::unique_ptr<TClientDataSet> Products(int rows) {
    auto ds = std::make_unique<TClientDataSet>();
    auto* defs = ds->FieldDefs();
    defs->Add(QStringLiteral("ProductType"), ftWideString, 30);
    defs->Add(QStringLiteral("ProductBrand"), ftWideString, 30);
    defs->Add(QStringLiteral("ShopProductName"), ftWideString, 100);
    defs->Add(QStringLiteral("ProductCode"), ftWideString, 30);
    defs->Add(QStringLiteral("Quantity"), ftInteger);
    defs->Add(QStringLiteral("Price"), ftCurrency);
    defs->Add(QStringLiteral("Total"), ftCurrency);
    defs->Add(QStringLiteral("BillDate"), ftDateTime);
    defs->Add(QStringLiteral("IsGift"), ftBoolean);
    ds->CreateDataSet();
    ds->FieldByName(QStringLiteral("Price"))->setDisplayFormat(QStringLiteral("###,###,###,##0.00"));
    ds->FieldByName(QStringLiteral("Total"))->setDisplayFormat(QStringLiteral("###,###,###,##0.00"));
    ds->FieldByName(QStringLiteral("BillDate"))->setDisplayFormat(QStringLiteral("yyyy-mm-dd hh:nn"));
    ds->setLogChanges(false);
    TField* type = ds->FieldByName(QStringLiteral("ProductType"));
    TField* brand = ds->FieldByName(QStringLiteral("ProductBrand"));
    TField* name = ds->FieldByName(QStringLiteral("ShopProductName"));
    TField* code = ds->FieldByName(QStringLiteral("ProductCode"));
    TField* quantity = ds->FieldByName(QStringLiteral("Quantity"));
    TField* price = ds->FieldByName(QStringLiteral("Price"));
    TField* total = ds->FieldByName(QStringLiteral("Total"));
    TField* date = ds->FieldByName(QStringLiteral("BillDate"));
    TField* gift = ds->FieldByName(QStringLiteral("IsGift"));
    const QString types[] = {QStringLiteral("手机"), QStringLiteral("配件"), QStringLiteral("平板"),
                             QStringLiteral("电脑"), QStringLiteral("耳机"), QStringLiteral("手表")};
    ds->DisableControls();
    for (int i = 0; i < rows; ++i) {
        ds->Append();
        type->setAsString(types[i % 6] + QString::number(i % 20));
        brand->setAsString(QStringLiteral("品牌%1").arg(i % 50));
        name->setAsString(QStringLiteral("商品 %1 型号 %2").arg(i).arg(i % 977));
        code->setAsString(QStringLiteral("P%1").arg(100000 + i));
        quantity->setAsInteger(1 + i % 9);
        price->setAsCurrency(Currency::fromRaw(int64_t(1999 + i % 300) * 10000));
        total->setAsCurrency(Currency::fromRaw(int64_t(1999 + i % 300) * 10000 * (1 + i % 9)));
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
