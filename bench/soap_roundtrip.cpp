// A 10,000-row data packet through the SOAP transport on loopback: the client packs and sends it,
// the stand-in server unpacks and packs it again and answers it, the client unpacks and opens it.
// The counter "ratio" compares that with the same packing, unpacking and base64 work done in one
// process without HTTP and XML (target: at most 2).

#include "core/Global.h"
#include "platform/data/ClientDataSet.h"
#include "platform/soap/ServiceInfo.h"
#include "platform/soap/SoapService.h"
#include "server/KvoServer.h"
#include "server/Packets.h"
#include "targets.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

// Client side of an echo call, used to time a data packet's trip over SOAP. The proxy addresses
// the same ErpWebService under which Fixture registers its EchoPacket handler, so method name and
// the parameter name Data must agree on both sides. Fixture keeps one server, one proxy and one
// set of rows alive; each iteration runs roundTrip and then inProcess on those rows, and the
// benchmark divides the summed times.
class IEcho : public kvo::soap::SoapService {
public:
    explicit IEcho(const QString& serverIp)
        : SoapService(kvo::soap::ErpWebService.url(serverIp), kvo::soap::ErpWebService.nameSpace()) {}
    KVO_SOAP_METHOD(QVariant, EchoPacket, (QString, LoginId), (QVariant, Data))
};

// Each value is computed from the row number, so every run packs the same data. The caller owns
// the returned set.
std::unique_ptr<TClientDataSet> makeRows(int count) {
    auto cds = std::make_unique<TClientDataSet>();
    TFieldDefs* d = cds->FieldDefs();
    d->Add(u"BillId"_s, ftGuid, 38);
    d->Add(u"SerialNo"_s, ftWideString, 30);
    d->Add(u"ProductName"_s, ftWideString, 60);
    d->Add(u"UniqueCode"_s, ftWideString, 30);
    d->Add(u"Quantity"_s, ftInteger);
    d->Add(u"Price"_s, ftCurrency);
    d->Add(u"Total"_s, ftCurrency);
    d->Add(u"BillDate"_s, ftDateTime);
    d->Add(u"Approved"_s, ftBoolean);
    d->Add(u"Note"_s, ftWideString, 300);
    // The definitions must be complete here, as the data set is created from them; the loop below
    // then addresses the fields by their position in that list.
    cds->CreateDataSet();
    // Switched off before the first Append, so the inserts are not logged as pending changes.
    cds->setLogChanges(false);
    const QDateTime base(QDate(2024, 1, 1), QTime(9, 0));
    for (int i = 0; i < count; ++i) {
        cds->Append();
        // The row number as eight hex digits makes the id unique: row 255 gives
        // {000000ff-0000-4000-8000-000000000000}, 38 characters like the field's size.
        cds->Fields()->Fields(0)->setAsString(
            u"{%1-0000-4000-8000-000000000000}"_s.arg(i, 8, 16, QLatin1Char('0')));
        cds->Fields()->Fields(1)->setAsString(u"LS%1"_s.arg(100000 + i));
        cds->Fields()->Fields(2)->setAsString(u"华为 Mate 60 Pro 12+512G 雅川青 %1"_s.arg(i % 37));
        cds->Fields()->Fields(3)->setAsString(u"8612345678%1"_s.arg(i, 5, 10, QLatin1Char('0')));
        cds->Fields()->Fields(4)->setAsInteger(1 + i % 3);
        cds->Fields()->Fields(5)->setAsCurrency(Currency::fromRaw(69990000 + i));
        // Uses the quantity's factor but not the price's per-row offset: row 5 has quantity 3, raw
        // price 69990005 and raw total 209970000.
        cds->Fields()->Fields(6)->setAsCurrency(Currency::fromRaw(69990000 * (1 + i % 3)));
        cds->Fields()->Fields(7)->setAsDateTime(base.addSecs(i * 37));
        cds->Fields()->Fields(8)->setAsBoolean(i % 2 == 0);
        // Only every fifth row carries a note; the other four get an empty one.
        cds->Fields()->Fields(9)->setAsString(i % 5 ? QString() : u"顾客要求开具发票"_s);
        cds->Post();
    }
    return cds;
}

// The order matters: the method is registered before the server starts, and the proxy asks for the
// address after that. Members are destroyed in reverse, so the proxy goes before its server.
struct Fixture {
    Fixture() {
        kvo::server::ServerOptions o;
        o.passwordIterations = 1000;
        server = std::make_unique<kvo::server::KvoServer>(o);
        // Unpacks and packs again instead of returning the bytes as they came, so that the
        // server's share of the work is real. LoginId is not read.
        server->addMethod(kvo::soap::ErpWebService, u"EchoPacket"_s, [](kvo::server::CallContext& c) {
            const QByteArray packet = kvo::server::UnpackBytes(c.bytes(u"Data"));
            c.setResult(kvo::soap::toSoap(kvo::server::PackBytes(packet)));
        });
        server->start();
        echo = std::make_unique<IEcho>(server->serverIp());
        source = makeRows(10000);
    }
    std::unique_ptr<kvo::server::KvoServer> server;
    std::unique_ptr<IEcho> echo;
    std::unique_ptr<TClientDataSet> source;
};

// Built on the first call and shared by later ones, since the library may enter the benchmark
// function several times.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Client packs, server unpacks and packs, client unpacks and opens: over SOAP and HTTP.
int roundTrip(Fixture& f) {
    // Packing belongs to the measured trip, so it is done anew on each call.
    const QVariant sent = PackVariant(f.source->Data());
    const QVariant back = f.echo->EchoPacket(QString(), sent);
    TClientDataSet cds;
    cds.setData(UnpackVariant(back).toByteArray());
    return cds.RecordCount();
}

// The same work in one process: packet, zlib and base64 both ways, no HTTP, no XML.
int inProcess(Fixture& f) {
    // Base64 is applied by hand here, once for each direction, to match the two messages of the
    // SOAP call.
    const QByteArray sent = PackVariant(f.source->Data()).toByteArray().toBase64();
    QByteArray received;
    kvo::soap::decodeBase64(sent.constData(), size_t(sent.size()), received);
    const QByteArray answer = kvo::server::PackBytes(kvo::server::UnpackBytes(received)).toBase64();
    QByteArray back;
    kvo::soap::decodeBase64(answer.constData(), size_t(answer.size()), back);
    TClientDataSet cds;
    cds.setData(UnpackVariant(back).toByteArray());
    return cds.RecordCount();
}

void BM_SoapRoundTrip10000Rows(benchmark::State& state) {
    // Fetched before the loop so that starting the server and filling the rows is not timed.
    Fixture& f = fixture();
    double roundTripSeconds = 0, baselineSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(roundTrip(f));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(inProcess(f));
        const auto t2 = Clock::now();
        // The library's own time per iteration covers both halves; only these sums tell them
        // apart.
        roundTripSeconds += std::chrono::duration<double>(t1 - t0).count();
        baselineSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = roundTripSeconds / baselineSeconds;
    kvo::bench::Target(state, "ratio", 2);
    state.counters["roundtrip_ms"] = 1000 * roundTripSeconds / double(state.iterations());
    state.counters["inprocess_ms"] = 1000 * baselineSeconds / double(state.iterations());
    // Base64 writes four characters for three bytes: a packet of 300,000 bytes counts as about 391
    // KB. This is one direction without the XML around it, packed once more outside the loop.
    state.counters["wire_kb"] = double(PackVariant(f.source->Data()).toByteArray().size()) * 4 / 3 / 1024;
}
BENCHMARK(BM_SoapRoundTrip10000Rows)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    // The application object has to exist before the benchmarks run, because the first one starts
    // the Qt-based server.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
