/*
 * Builds repeatable test rows from a seeded generator and times one piece of work against another.
 * Values flow from the text helpers through makeRecord into a RecordValues, which setRecord writes
 * by position into the columns laid down by defineFields. packet runs that whole path for a row
 * count and keeps the bytes, while makeRecords stops at the values so that a benchmark can time
 * the appends alone.
 */
#pragma once

// The data set of the data-set benchmarks: 100,000 (or 1,000,000) rows × 20 fields (Chinese and
// ASCII text, integers, money, exact decimals, date-times, one memo), and timing helpers that
// measure a baseline and the subject in the same run.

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

// Characters are picked one by one, so a repeated one comes up more often (色 stands here six
// times). The filter benchmark searches for 手机 and 红色, so editing this text changes how many rows
// it keeps.
inline const char16_t* kHan = u"手机耳机充电器数据线保护壳屏幕贴膜华为小米苹果三星黑色白色红色蓝色金色银色官"
                              u"方正品新款旗舰智能无线快充大容量";

inline QString hanText(std::mt19937& rng, int minLen, int maxLen) {
    static const QString pool = QString::fromUtf16(kHan);
    // Both ends are included: 6 and 14 give a remainder of 0 to 8, so lengths 6 to 14. maxLen must
    // not be below minLen; one below would make the divisor zero.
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

// The order of these calls is the field numbering setRecord relies on, so a field added or moved
// here must be moved there too.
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

// The values of one record, made before anything is timed.
struct RecordValues {
    QString code, name, brand, model, color, unit, remark;
    int quantity = 0, stock = 0, small = 0;
    qint64 serial = 0;
    Currency price, cost;
    TBcd total, discount;
    QDateTime created, modified, billDate;
    bool enabled = false;
    double rate = 0;
};

// The draws share one generator, so adding, dropping or reordering one changes every value after
// it, in this record and the following ones.
inline RecordValues makeRecord(std::mt19937& rng, int i) {
    const QDateTime base(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC);
    RecordValues v;
    v.code = asciiText(rng, "P", 8);
    v.name = hanText(rng, 6, 14);
    v.brand = hanText(rng, 2, 4);
    v.model = asciiText(rng, "X", 6);
    v.color = hanText(rng, 2, 2);
    v.unit = hanText(rng, 1, 1);
    v.quantity = int(rng() % 100);
    v.stock = int(rng() % 10000);
    // Kept below 30000 to fit the 16-bit ftSmallint field.
    v.small = int(rng() % 30000);
    // Widened before multiplying: a 32-bit product would overflow from i = 2148 on. The result is
    // distinct for each i.
    v.serial = qint64(i) * 1000003;
    v.price = Currency::fromRaw(int64_t(rng() % 100000000));
    v.cost = Currency::fromRaw(int64_t(rng() % 100000000));
    v.total = TBcd::fromParts(__int128(rng() % 1000000000), 4);
    v.discount = TBcd::fromParts(__int128(rng() % 10000), 4);
    v.created = base.addSecs(qint64(rng() % 100000000));
    // Drawn independently of created, so it can be the earlier of the two.
    v.modified = base.addSecs(qint64(rng() % 100000000));
    v.billDate = base.addDays(qint64(rng() % 2000));
    v.enabled = rng() % 2;
    v.rate = double(rng() % 1000) / 7.0;
    v.remark = hanText(rng, 10, 40);
    return v;
}

inline std::vector<RecordValues> makeRecords(int rows, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<RecordValues> out;
    out.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i)
        out.push_back(makeRecord(rng, i));
    return out;
}

// Sets every field of the current (appended) record.
inline void setRecord(TClientDataSet& ds, const RecordValues& v) {
    TFields* f = ds.Fields();
    f->Fields(0)->setAsString(v.code);
    f->Fields(1)->setAsString(v.name);
    f->Fields(2)->setAsString(v.brand);
    f->Fields(3)->setAsString(v.model);
    f->Fields(4)->setAsString(v.color);
    f->Fields(5)->setAsString(v.unit);
    f->Fields(6)->setAsInteger(v.quantity);
    f->Fields(7)->setAsInteger(v.stock);
    f->Fields(8)->setAsInteger(v.small);
    f->Fields(9)->setAsLargeInt(v.serial);
    f->Fields(10)->setAsCurrency(v.price);
    f->Fields(11)->setAsCurrency(v.cost);
    f->Fields(12)->setAsBCD(v.total);
    f->Fields(13)->setAsBCD(v.discount);
    f->Fields(14)->setAsDateTime(v.created);
    f->Fields(15)->setAsDateTime(v.modified);
    f->Fields(16)->setAsDateTime(v.billDate);
    f->Fields(17)->setAsBoolean(v.enabled);
    f->Fields(18)->setAsFloat(v.rate);
    f->Fields(19)->setAsString(v.remark);
}

// Makes the values as well as writing them, so a timing around this call includes the random
// generation.
inline void fillRecord(TClientDataSet& ds, std::mt19937& rng, int i) {
    setRecord(ds, makeRecord(rng, i));
}

// The uncompressed packet of `rows` rows (made once per size).
inline const QByteArray& packet(int rows) {
    // Callers keep the returned reference: a std::map does not move its entries when another size
    // is added later.
    static std::map<int, QByteArray> cache;
    auto it = cache.find(rows);
    if (it != cache.end()) return it->second;
    TClientDataSet ds;
    defineFields(ds);
    ds.CreateDataSet();
    ds.setLogChanges(false);
    // The same seed for every size makes the 1,000-row data equal to the first 1,000 rows of the
    // 100,000-row data.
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
        // Runs before the clock is read, so resetting state here costs neither side.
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
    // A ratio of totals, not a mean of ratios: baselines of 10 and 30 ms with subjects of 20 and
    // 30 ms give 50 / 40 = 1.25, not 1.5.
    state.counters["ratio"] = benchmark::Counter(tb > 0 ? ts / tb : 0);
}

} // namespace kvo::bench
