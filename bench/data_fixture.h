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

using namespace Qt::StringLiterals;

namespace kvo::bench {

using Clock = std::chrono::steady_clock;
inline double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

inline const char16_t* kHan = u"手机耳机充电器数据线保护壳屏幕贴膜华为小米苹果三星黑色白色红色蓝色金色银色官"
                              u"方正品新款旗舰智能无线快充大容量";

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
    d->Add(u"Code"_s, ftString, 20);
    d->Add(u"Name"_s, ftString, 60);
    d->Add(u"Brand"_s, ftString, 30);
    d->Add(u"Model"_s, ftString, 30);
    d->Add(u"Color"_s, ftString, 10);
    d->Add(u"Unit"_s, ftString, 10);
    d->Add(u"Quantity"_s, ftInteger);
    d->Add(u"Stock"_s, ftInteger);
    d->Add(u"Small"_s, ftSmallint);
    d->Add(u"Serial"_s, ftLargeint);
    d->Add(u"Price"_s, ftCurrency);
    d->Add(u"Cost"_s, ftCurrency);
    d->Add(u"Total"_s, ftBCD, 4)->setPrecision(19);
    d->Add(u"Discount"_s, ftBCD, 4)->setPrecision(19);
    d->Add(u"Created"_s, ftDateTime);
    d->Add(u"Modified"_s, ftDateTime);
    d->Add(u"BillDate"_s, ftDateTime);
    d->Add(u"Enabled"_s, ftBoolean);
    d->Add(u"Rate"_s, ftFloat);
    d->Add(u"Remark"_s, ftMemo);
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
    if (it != cache.end()) return it->second;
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
