#pragma once

// The data set of the data-set benchmarks: 100,000 rows × 20 fields (Chinese and ASCII text,
// integers, money, exact decimals, date-times, one memo), and timing helpers that measure a
// baseline and the subject in the same run.

#include "platform/base/TextCollation.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/PacketCompression.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QString>

#include <chrono>
#include <random>

namespace kvo::bench {

using Clock = std::chrono::steady_clock;
inline double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

inline const char16_t* kHan = u"手机耳机充电器数据线保护壳屏幕贴膜华为小米苹果三星黑色白色红色蓝色金色银色官方正品新款旗舰智能无线快充大容量";

inline QString hanText(std::mt19937& rng, int minLen, int maxLen) {
    static const QString pool = QString::fromUtf16(kHan);
    const int n = minLen + int(rng() % uint32_t(maxLen - minLen + 1));
    QString s;
    s.reserve(n);
    for (int i = 0; i < n; ++i)
        s += pool[qsizetype(rng() % uint32_t(pool.size()))];
    return s;
}

inline QString asciiText(std::mt19937& rng, const char* prefix, int digits) {
    QString s = QString::fromLatin1(prefix);
    for (int i = 0; i < digits; ++i)
        s += QChar(u'0' + char16_t(rng() % 10));
    return s;
}

inline void defineFields(TClientDataSet& ds) {
    TFieldDefs* d = ds.FieldDefs();
    d->Add(QStringLiteral("Code"), ftString, 20);
    d->Add(QStringLiteral("Name"), ftString, 60);
    d->Add(QStringLiteral("Brand"), ftString, 30);
    d->Add(QStringLiteral("Model"), ftString, 30);
    d->Add(QStringLiteral("Color"), ftString, 10);
    d->Add(QStringLiteral("Unit"), ftString, 10);
    d->Add(QStringLiteral("Quantity"), ftInteger);
    d->Add(QStringLiteral("Stock"), ftInteger);
    d->Add(QStringLiteral("Small"), ftSmallint);
    d->Add(QStringLiteral("Serial"), ftLargeint);
    d->Add(QStringLiteral("Price"), ftCurrency);
    d->Add(QStringLiteral("Cost"), ftCurrency);
    d->Add(QStringLiteral("Total"), ftBCD, 4)->setPrecision(19);
    d->Add(QStringLiteral("Discount"), ftBCD, 4)->setPrecision(19);
    d->Add(QStringLiteral("Created"), ftDateTime);
    d->Add(QStringLiteral("Modified"), ftDateTime);
    d->Add(QStringLiteral("BillDate"), ftDateTime);
    d->Add(QStringLiteral("Enabled"), ftBoolean);
    d->Add(QStringLiteral("Rate"), ftFloat);
    d->Add(QStringLiteral("Remark"), ftMemo);
}

// Sets every field of the current (appended) record.
inline void fillRecord(TClientDataSet& ds, std::mt19937& rng, int i) {
    TFields* f = ds.Fields();
    const QDateTime base(QDate(2020, 1, 1), QTime(8, 0));
    f->Fields(0)->setAsString(asciiText(rng, "P", 8));
    f->Fields(1)->setAsString(hanText(rng, 6, 14));
    f->Fields(2)->setAsString(hanText(rng, 2, 4));
    f->Fields(3)->setAsString(asciiText(rng, "X", 6));
    f->Fields(4)->setAsString(hanText(rng, 2, 2));
    f->Fields(5)->setAsString(hanText(rng, 1, 1));
    f->Fields(6)->setAsInteger(int(rng() % 100));
    f->Fields(7)->setAsInteger(int(rng() % 10000));
    f->Fields(8)->setAsInteger(int(rng() % 30000));
    f->Fields(9)->setAsLargeInt(qint64(i) * 1000003);
    f->Fields(10)->setAsCurrency(Currency::fromRaw(int64_t(rng() % 100000000)));
    f->Fields(11)->setAsCurrency(Currency::fromRaw(int64_t(rng() % 100000000)));
    f->Fields(12)->setAsBCD(TBcd::fromParts(__int128(rng() % 1000000000), 4));
    f->Fields(13)->setAsBCD(TBcd::fromParts(__int128(rng() % 10000), 4));
    f->Fields(14)->setAsDateTime(base.addSecs(qint64(rng() % 100000000)));
    f->Fields(15)->setAsDateTime(base.addSecs(qint64(rng() % 100000000)));
    f->Fields(16)->setAsDateTime(base.addDays(qint64(rng() % 2000)));
    f->Fields(17)->setAsBoolean(rng() % 2);
    f->Fields(18)->setAsFloat(double(rng() % 1000) / 7.0);
    f->Fields(19)->setAsString(hanText(rng, 10, 40));
}

// The uncompressed packet of `rows` rows (made once per size).
inline const QByteArray& packet(int rows) {
    static std::map<int, QByteArray> cache;
    auto it = cache.find(rows);
    if (it != cache.end())
        return it->second;
    TClientDataSet ds;
    defineFields(ds);
    ds.CreateDataSet();
    ds.setLogChanges(false);
    std::mt19937 rng(20240501);
    for (int i = 0; i < rows; ++i) {
        ds.Append();
        fillRecord(ds, rng, i);
        ds.Post();
    }
    return cache[rows] = ds.Data();
}

// Runs baseline and subject alternately; the iteration time is the subject's, and the counter
// "ratio" is subject time / baseline time over the whole run.
template <class Prepare, class Baseline, class Subject>
void measureRatio(benchmark::State& state, Prepare prepare, Baseline baseline, Subject subject) {
    double tb = 0, ts = 0;
    for (auto _ : state) {
        prepare();
        auto a = Clock::now();
        baseline();
        auto b = Clock::now();
        subject();
        auto c = Clock::now();
        tb += seconds(a, b);
        ts += seconds(b, c);
        state.SetIterationTime(seconds(b, c));
    }
    state.counters["baseline_ms"] = benchmark::Counter(1000.0 * tb / double(state.iterations()));
    state.counters["subject_ms"] = benchmark::Counter(1000.0 * ts / double(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(tb > 0 ? ts / tb : 0);
}

} // namespace kvo::bench
