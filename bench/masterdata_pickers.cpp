// The partner check list over 20,000 vendors, signed in to the stand-in server in process:
//  - BM_MultiSelectFillAndTickAll: the check list takes the vendor cache's enabled names in name
//    order and 全选 ticks them all, against building a plain QStandardItemModel of the same
//    names (checkable, ticked, each with its id) in one append. Target: "ratio" at most 2.
// The vendors and the baseline's names are made before timing.

#include "grid_bench.h"
#include "targets.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/FormMultiSelectAddressBook.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"

#include <QStandardItemModel>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int Rows = 20000;

struct Session {
    kvo::server::KvoServer server{[] {
        kvo::server::ServerOptions o;
        o.seedPasswords = {{kvo::server::demo_company::Admin, u"bench-pw"_s}};
        o.passwordIterations = 1000;
        return o;
    }()};
    TDmGlobal global;
    std::vector<std::pair<QString, QString>> names; // (name, id) of the enabled, in name order
    Session() {
        server.start();
        if (!global.Connect(server.serverIp())) throw EKvoError(u"stand-in server not reachable"_s);
        global.Login(kvo::server::demo_company::CompanyCode, kvo::server::demo_company::Admin, u"bench-pw"_s);
        TClientDataSet* cds = global.DmVendor()->CdsAddressBook();
        // The cache as GetAddressBook would fill it with 20,000 vendors.
        cds->setLogChanges(false);
        cds->EmptyDataSet();
        const QString areas[] = {u"广东"_s, u"广西"_s, u"湖南"_s, u"福建"_s, u"浙江"_s};
        for (int i = 0; i < Rows; ++i) {
            cds->Append();
            const auto set = [&](const char16_t* f, const QString& v) {
                cds->FieldByName(QString::fromUtf16(f))->setAsString(v);
            };
            set(u"AddressBookName", u"供货商%1"_s.arg((i * 7919) % Rows, 5, 10, QLatin1Char('0')));
            set(u"Area", areas[i % 5]);
            set(u"AddressBookCode", u"V%1"_s.arg(i, 5, 10, QLatin1Char('0')));
            set(u"State", i % 50 ? u"启用"_s : u"禁用"_s);
            cds->Post();
        }
        cds->MergeChangeLog();
        cds->setLogChanges(true);
        TClientDataSet sorted;
        sorted.CloneCursor(cds, true);
        sorted.setIndexFieldNames(u"AddressBookName"_s);
        for (sorted.First(); !sorted.Eof(); sorted.Next())
            if (sorted.FieldByName(u"State"_s)->AsString() == u"启用")
                names.emplace_back(sorted.FieldByName(u"AddressBookName"_s)->AsString(),
                                   sorted.FieldByName(u"AddressBookId"_s)->AsString());
    }
};

Session& session() {
    static Session s;
    return s;
}

void BM_MultiSelectFillAndTickAll(benchmark::State& state) {
    Session& s = session();
    double tPicker = 0, tModel = 0;
    for (auto _ : state) {
        TFormMultiSelectAddressBook picker(nullptr);
        const auto a = gridbench::Clock::now();
        picker.SetAddressBookType(AddressBookVendor);
        picker.ButtonSelectAllClick();
        const auto b = gridbench::Clock::now();
        {
            QStandardItemModel model;
            QList<QStandardItem*> items;
            items.reserve(qsizetype(s.names.size()));
            for (const auto& [name, id] : s.names) {
                auto* item = new QStandardItem(name);
                item->setData(id, Qt::UserRole + 1);
                item->setCheckable(true);
                item->setCheckState(Qt::Checked);
                item->setEditable(false);
                items.append(item);
            }
            model.invisibleRootItem()->appendRows(items);
            benchmark::DoNotOptimize(model.rowCount());
        }
        const auto c = gridbench::Clock::now();
        if (picker.ItemCount() != int(s.names.size()) || !picker.Checked(picker.ItemCount() - 1))
            state.SkipWithError("the list lost rows");
        tPicker += gridbench::Seconds(a, b);
        tModel += gridbench::Seconds(b, c);
        state.SetIterationTime(gridbench::Seconds(a, b));
    }
    const double n = double(state.iterations());
    state.counters["picker_ms"] = tPicker / n * 1e3;
    state.counters["model_ms"] = tModel / n * 1e3;
    state.counters["ratio"] = tPicker / tModel;
    kvo::bench::Target(state, "ratio", 2);
}

} // namespace

BENCHMARK(BM_MultiSelectFillAndTickAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

GRID_BENCHMARK_MAIN()
