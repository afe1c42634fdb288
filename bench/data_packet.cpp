// Opening a zlib-compressed packet of 100,000 (and 1,000,000) rows × 20 fields, against inflating
// the same bytes alone (target: ratio ≤ 3), and the memory the opened set holds against the
// packet's size (target: memory_ratio ≤ 2.5).

#include "data_fixture.h"
#include "targets.h"

#include <malloc.h>
#include <zlib.h>

using namespace kvo::bench;

namespace {

size_t heapInUse() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

void BM_OpenCompressedPacket(benchmark::State& state) {
    const QByteArray& plain = packet(int(state.range(0)));
    const QByteArray compressed = kvo::data::deflatePacket(plain);
    QByteArray out;
    std::unique_ptr<TClientDataSet> ds;
    measureRatio(
        state,
        [&] {
            ds.reset();
            out = QByteArray();
        },
        [&] {
            // Inflating yields new bytes in memory: the buffer is part of the work.
            out = QByteArray(plain.size(), Qt::Uninitialized);
            uLongf len = uLongf(out.size());
            uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                       reinterpret_cast<const Bytef*>(compressed.constData()), uLong(compressed.size()));
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            ds = std::make_unique<TClientDataSet>();
            ds->setData(kvo::data::inflatePacket(compressed));
        });
    Target(state, "ratio", 3);
    // Memory of an opened set, measured twice: what the store counts, and what the heap grew by.
    ds.reset();
    const QByteArray inflated = kvo::data::inflatePacket(compressed);
    malloc_trim(0);
    const size_t before = heapInUse();
    ds = std::make_unique<TClientDataSet>();
    ds->setData(inflated);
    const size_t heap = heapInUse() - before;
    const double packetBytes = double(plain.size());
    state.counters["packet_MB"] = packetBytes / 1e6;
    state.counters["compressed_MB"] = double(compressed.size()) / 1e6;
    state.counters["set_MB"] = double(ds->MemoryUsage()) / 1e6;
    state.counters["heap_MB"] = double(heap) / 1e6;
    state.counters["memory_ratio"] = double(std::max<size_t>(heap, ds->MemoryUsage())) / packetBytes;
    Target(state, "memory_ratio", 2.5);
    state.counters["rows"] = ds->RecordCount();
}
BENCHMARK(BM_OpenCompressedPacket)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK(BM_OpenCompressedPacket)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Writing the packet back (no target; for reference against the open).
void BM_EncodePacket(benchmark::State& state) {
    TClientDataSet ds;
    ds.setData(packet(100000));
    const QByteArray& plain = packet(100000);
    QByteArray copy;
    measureRatio(
        state, [] {},
        [&] {
            copy = QByteArray(plain.constData(), plain.size());
            benchmark::DoNotOptimize(copy.data());
        },
        [&] { benchmark::DoNotOptimize(ds.Data()); });
}
BENCHMARK(BM_EncodePacket)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
