// The product cache and page over 100,000 products, signed in to the stand-in server in process:
//  - BM_OpenProductPage: the cache takes the packet (unpack, rows, lists of values), the product
//    page opens on it (personal settings from the server, tree, sort, widths) and the grid is
//    painted once, against unpacking and opening the same packet in a bare data set. Target:
//    "ratio" at most 2.
//  - BM_ProductLookup: lookups by id and by code in the cache against a QHash lookup of the same
//    keys giving the same texts. Target: "ratio" at most 3.
// The packet, the keys and the hash are made before timing.

#include "grid_bench.h"
#include "targets.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/masterdata/FrameProductBrowse.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "toolkit/SumDBGrid.h"

#include <QHash>

#include <random>

using namespace Qt::StringLiterals;

namespace {

constexpr int Rows = 100000;

// The products as GetProduct answers them (the server's column types), packed.
QVariant ProductPacket(int rows) {
    TClientDataSet ds;
    auto* defs = ds.FieldDefs();
    defs->Add(u"ProductId"_s, ftGuid, 38);
    for (const auto& [name, size] : {std::pair{u"ProductType"_s, 30},
                                     {u"ProductSubType"_s, 30},
                                     {u"ProductBrand"_s, 30},
                                     {u"ProductName"_s, 60},
                                     {u"ProductEquip"_s, 60},
                                     {u"ShopProductName"_s, 100},
                                     {u"ProductCode"_s, 30},
                                     {u"ProductUnit"_s, 10},
                                     {u"ProductColor"_s, 10},
                                     {u"Note"_s, 300},
                                     {u"HasUniqueCode"_s, 10},
                                     {u"HasAuxCode"_s, 10},
                                     {u"State"_s, 10},
                                     {u"ModifyUser"_s, 30}})
        defs->Add(name, ftWideString, size);
    defs->Add(u"ModifyTime"_s, ftDateTime);
    ds.CreateDataSet();
    ds.setLogChanges(false);
    const QString types[] = {u"手机"_s, u"配件"_s, u"平板电脑"_s, u"智能穿戴"_s, u"电脑"_s, u"数码"_s};
    const QString colours[] = {u"黑色"_s, u"白色"_s, u"蓝色"_s, u"金色"_s, u"绿色"_s, u"紫色"_s, u"银色"_s};
    const QString equips[] = {u"128G"_s, u"256G"_s, u"512G"_s, u"8G+256G"_s, u"12G+512G"_s, QString()};
    const QDateTime when(QDate(2024, 3, 1), QTime(9, 0));
    for (int i = 0; i < rows; ++i) {
        ds.Append();
        const QString brand = u"品牌%1"_s.arg(i % 60);
        const QString model = u"型号 %1"_s.arg(i / 42);
        const QString colour = colours[i % 7];
        const QString equip = equips[i % 6];
        const auto set = [&](const QString& f, const QString& v) { ds.FieldByName(f)->setAsString(v); };
        set(u"ProductId"_s, u"{%1-0000-4000-8000-%2}"_s.arg(i % 65536, 8, 16, QLatin1Char('0'))
                                .arg(qlonglong(i) * 7919, 12, 10, QLatin1Char('0')));
        set(u"ProductType"_s, types[i % 6]);
        set(u"ProductSubType"_s, u"子类%1"_s.arg(i % 5));
        set(u"ProductBrand"_s, brand);
        set(u"ProductName"_s, model);
        set(u"ProductEquip"_s, equip);
        set(u"ShopProductName"_s, TDmProduct::EnCodeShopProductName(brand, model, colour, equip));
        set(u"ProductCode"_s, QString::number(6900000000000LL + qlonglong(i) * 37));
        set(u"ProductUnit"_s, i % 3 ? u"个"_s : u"台"_s);
        set(u"ProductColor"_s, colour);
        set(u"HasUniqueCode"_s, i % 3 ? u"无唯一码"_s : u"有唯一码"_s);
        set(u"HasAuxCode"_s, u"无附加码"_s);
        set(u"State"_s, i % 97 ? u"启用"_s : u"禁用"_s);
        set(u"ModifyUser"_s, u"admin"_s);
        ds.FieldByName(u"ModifyTime"_s)->setAsDateTime(when);
        ds.Post();
    }
    return PackVariant(ds.Data());
}

// A signed-in client of the stand-in server, its product cache filled with the packet.
struct Session {
    kvo::server::KvoServer server{[] {
        kvo::server::ServerOptions o;
        o.seedPasswords = {{kvo::server::demo_company::Admin, u"bench-pw"_s}};
        o.passwordIterations = 1000;
        return o;
    }()};
    TDmGlobal global;
    QVariant products = ProductPacket(Rows);
    QVariant cloudTypes;
    Session() {
        server.start();
        if (!global.Connect(server.serverIp())) throw EKvoError(u"stand-in server not reachable"_s);
        global.Login(kvo::server::demo_company::CompanyCode, kvo::server::demo_company::Admin, u"bench-pw"_s);
        cloudTypes = global.RIOSystemWeb()->GetCloudProductType(QString());
        global.DmProduct()->LoadData(products, cloudTypes);
    }
};

Session& session() {
    static Session s;
    return s;
}

void BM_OpenProductPage(benchmark::State& state) {
    Session& s = session();
    double tPage = 0, tOpen = 0;
    for (auto _ : state) {
        const auto a = gridbench::Clock::now();
        {
            TClientDataSet bare;
            bare.setData(UnpackVariant(s.products).toByteArray());
            benchmark::DoNotOptimize(bare.RecordCount());
        }
        const auto b = gridbench::Clock::now();
        s.global.DmProduct()->LoadData(s.products, s.cloudTypes);
        auto page = std::make_unique<TFrameProductBrowse>(nullptr);
        page->resize(1280, 800);
        page->Open();
        page->show();
        (void)page->findChild<TSumDBGrid*>(u"SumDBGrid1"_s)->grab();
        const auto c = gridbench::Clock::now();
        page.reset(); // storing the settings is the page's closing, not its opening
        tOpen += gridbench::Seconds(a, b);
        tPage += gridbench::Seconds(b, c);
        state.SetIterationTime(gridbench::Seconds(b, c));
        if (s.global.DmProduct()->CdsProduct()->RecordCount() != Rows) state.SkipWithError("rows lost");
    }
    const double n = double(state.iterations());
    state.counters["page_ms"] = tPage / n * 1e3;
    state.counters["open_ms"] = tOpen / n * 1e3;
    state.counters["ratio"] = tPage / tOpen;
    kvo::bench::Target(state, "ratio", 2);
}

void BM_ProductLookup(benchmark::State& state) {
    Session& s = session();
    TDmProduct* dm = s.global.DmProduct();
    TClientDataSet* cds = dm->CdsProduct();
    // 1,000 keys spread over the rows; the hash holds every row, as the cache does.
    QHash<QString, QString> codeById, idByCode;
    std::vector<QString> ids, codes;
    for (cds->First(); !cds->Eof(); cds->Next()) {
        const QString id = cds->FieldByName(u"ProductId"_s)->AsString();
        const QString code = cds->FieldByName(u"ProductCode"_s)->AsString();
        codeById.insert(id, code);
        idByCode.insert(code, id);
    }
    std::mt19937 random(42);
    for (int i = 0; i < 1000; ++i) {
        cds->setRecNo(1 + int(random() % Rows));
        ids.push_back(cds->FieldByName(u"ProductId"_s)->AsString());
        codes.push_back(cds->FieldByName(u"ProductCode"_s)->AsString());
    }
    cds->First();
    (void)dm->GetProductCode(ids[0]); // the indexes are built by the first lookup of each key
    (void)dm->GetProductId(codes[0]);

    double tCache = 0, tHash = 0;
    for (auto _ : state) {
        const auto a = gridbench::Clock::now();
        size_t length = 0;
        for (size_t i = 0; i < ids.size(); ++i) {
            length += dm->GetProductCode(ids[i]).size();
            length += dm->GetProductId(codes[i]).size();
        }
        const auto b = gridbench::Clock::now();
        size_t hashed = 0;
        for (size_t i = 0; i < ids.size(); ++i) {
            hashed += codeById.value(ids[i]).size();
            hashed += idByCode.value(codes[i]).size();
        }
        const auto c = gridbench::Clock::now();
        if (length != hashed) state.SkipWithError("cache and hash disagree");
        tCache += gridbench::Seconds(a, b);
        tHash += gridbench::Seconds(b, c);
        state.SetIterationTime(gridbench::Seconds(a, b));
    }
    const double n = double(state.iterations()) * 2000;
    state.counters["lookup_ns"] = tCache / n * 1e9;
    state.counters["hash_ns"] = tHash / n * 1e9;
    state.counters["ratio"] = tCache / tHash;
    kvo::bench::Target(state, "ratio", 3);
}

} // namespace

BENCHMARK(BM_OpenProductPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProductLookup)->UseManualTime()->Unit(benchmark::kMicrosecond);

GRID_BENCHMARK_MAIN()
