// The CRM record list against the stand-in server over SOAP and HTTP on loopback:
//  - BM_OpenList: a module of 20 columns holding 100,000 records; opening its list (the records
//    module opened on the module, its records asked for, the page built over them: columns, the
//    order AppendTime desc, sums, group tree) against the plain way of loading the same list (the
//    same call, its packet loaded into a bare client data set). Target: "ratio" at most 2.
//  - BM_FilterOneColumn: a module of 1,000,000 records filtered on one of its columns on the
//    server (about 100 records match), against the same indexed query run directly in SQLite on
//    the server's database (every column read). "ratio" is the whole call against SQLite;
//    "floor_ms" is the same call answering no record (the transport and the call's checks), and
//    "sql_ratio" the call less that floor against SQLite. Targets: "ratio" and "sql_ratio" at
//    most 2. Beside them "floor_ratio", the least the ratio can be on this machine: that floor
//    plus SQLite's own reading, against SQLite (the round trip weighs more where SQLite is
//    quicker); "ratio_to_floor", the ratio held to it (the call against the floor plus SQLite),
//    target at most 1.3.
//    "trip_ms" is a SOAP round trip that reads nothing (the server's clock): the transport alone;
//    "open_ms" the part of the call spent opening the answer on the client.
// Records are written before the server starts; nothing is made while timing.

#include "grid_bench.h"
#include "targets.h"

#include "core/DmGlobal.h"
#include "server_fixture.h"

#include "core/Global.h"
#include "core/KvoCrmWeb.h"
#include "crm/data/DmRecords.h"
#include "crm/form/FrameDataDetail.h"
#include "server/CrmStore.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"

#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

namespace dc = kvo::server::demo_company;
namespace crm = kvo::server::crm;
using kvo::bench::Password;
const QString ListModule = u"压测明细"_s, BigModule = u"压测大表"_s;
constexpr int ListRecords = 100000, BigRecords = 1000000;

std::vector<crm::Field> Fields(int count) {
    static const char16_t* const types[] = {u"字符串类型", u"字符串类型", u"整数类型", u"实数类型",
                                            u"日期类型"};
    std::vector<crm::Field> fields;
    for (int i = 0; i < count; ++i) {
        crm::Field f;
        f.fieldName = u"F%1"_s.arg(i + 1, 3, 10, QChar(u'0'));
        f.sequence = i + 1;
        f.displayLabel = u"列%1"_s.arg(i + 1);
        f.dataType = QString::fromUtf16(types[i % 5]);
        f.dataLength = 40;
        f.decimal = f.dataType == u"实数类型" ? 2 : 0;
        f.colWidth = 1;
        f.rowHeight = 1;
        f.controlType = u"单行文本框"_s;
        f.isSum = f.dataType == u"实数类型";
        fields.push_back(f);
    }
    return fields;
}

void AddModule(kvo::server::ServerDb& db, const QString& name, const QString& table, int columns,
               int records) {
    db.exec(u"INSERT INTO CrmModule (CompanyCode, ModuleName, TableName, GroupName, Sequence, Discribe) "
            "VALUES (?, ?, ?, '压测', 90, '')"_s,
            {dc::CompanyCode, name, table});
    const std::vector<crm::Field> fields = Fields(columns);
    for (const crm::Field& f : fields)
        db.exec(u"INSERT INTO CrmField (CompanyCode, TableName, FieldName, Sequence, DisplayLabel, DataType, "
                "DataLength, \"Decimal\", ColWidth, RowHeight, ControlType, SplitType, SplitCaption, IsSum, "
                "IsUnique, IsRequired, DefaultValue) VALUES (?,?,?,?,?,?,?,?,1,1,?,'','',?,0,0,'')"_s,
                {dc::CompanyCode, table, f.fieldName, f.sequence, f.displayLabel, f.dataType, f.dataLength,
                 f.decimal, f.controlType, f.isSum});
    crm::CreateRecordTable(db, table);
    crm::SyncRecordTable(db, table, {}, fields);
    QStringList names{u"Id"_s, u"AppendUser"_s, u"AppendTime"_s, u"ModifyUser"_s, u"ModifyTime"_s}, marks;
    for (const crm::Field& f : fields)
        names << crm::QuotedColumn(f.fieldName);
    for (int i = 0; i < names.size(); ++i)
        marks << u"?"_s;
    kvo::server::Statement st(db, u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(
                                      crm::RecordTable(table), names.join(u", "_s), marks.join(u", "_s)));
    const QDateTime start(QDate(2024, 1, 1), QTime(9, 0));
    for (int r = 0; r < records; ++r) {
        const QString when = kvo::server::dbDateTimeText(start.addSecs(qint64(r) * 60));
        std::vector<QVariant> values{u"{B0000000-0000-4000-8000-%1}"_s.arg(r, 12, 10, QChar(u'0')), dc::Admin,
                                     when, dc::Admin, when};
        for (size_t i = 0; i < fields.size(); ++i) {
            const QString& type = fields[i].dataType;
            if (type == u"整数类型")
                values.push_back(r % 1000);
            else if (type == u"实数类型")
                values.push_back(double(r % 10000) / 100);
            else if (type == u"日期类型")
                values.push_back(
                    kvo::server::dbDateTimeText(QDateTime(start.date().addDays(r % 700), QTime())));
            else
                values.push_back(u"客户%1-%2"_s.arg(r % 10000).arg(i));
        }
        st.reset();
        st.bindAll(values);
        st.exec();
    }
}

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<kvo::server::KvoServer> server;
    TDmGlobal global;
    QWidget host;
    std::unique_ptr<kvo::bench::TBaselineDb> baseline;
    sqlite3* base = nullptr;

    Fixture() {
        const kvo::server::ServerOptions o = kvo::bench::Options(dir.path());
        kvo::bench::SeedCompany(o);
        {
            kvo::server::ServerDb db(kvo::bench::DatabaseOf(dir.path()), false);
            kvo::server::ServerDb::Transaction tx(db);
            AddModule(db, ListModule, u"T90"_s, 20, ListRecords);
            AddModule(db, BigModule, u"T91"_s, 5, BigRecords);
            tx.commit();
            db.exec(u"ANALYZE"_s);
        }
        server = std::make_unique<kvo::server::KvoServer>(o);
        server->start();
        global.Connect(server->serverIp());
        global.Login(dc::CompanyCode, dc::Admin, Password);
        host.setProperty("DmGlobal", QVariant::fromValue<QObject*>(&global));
        baseline = std::make_unique<kvo::bench::TBaselineDb>(kvo::bench::DatabaseOf(dir.path()));
        base = baseline->get();
    }

    QVariant call(const QString& module, const QString& filter) {
        return global.RIOCrmWeb()->GetData(global.LoginId(), module, filter, false);
    }

    static constexpr const char* FilterSql =
        "SELECT * FROM \"CrmT91\" WHERE \"F001\" = ? COLLATE NOCASE ORDER BY AppendTime, Id";

    // Whether SQLite answers the filter through the column's index.
    bool indexed() {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(base, (std::string("EXPLAIN QUERY PLAN ") + FilterSql).c_str(), -1, &st, nullptr);
        bool found = false;
        while (sqlite3_step(st) == SQLITE_ROW)
            found = found || QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)))
                                 .contains(u"CrmT91_F001"_s);
        sqlite3_finalize(st);
        return found;
    }

    // The filter's query straight from SQLite, every column read.
    int direct(const QString& value) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(base, FilterSql, -1, &st, nullptr);
        const std::string v = value.toStdString();
        sqlite3_bind_text(st, 1, v.c_str(), -1, SQLITE_TRANSIENT);
        int rows = 0;
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i)
                benchmark::DoNotOptimize(sqlite3_column_text(st, i));
            ++rows;
        }
        sqlite3_finalize(st);
        return rows;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_OpenList(benchmark::State& state) {
    Fixture& f = fixture();
    double tPage = 0, tPlain = 0;
    int rows = 0;
    for (auto _ : state) {
        const auto a = gridbench::Clock::now();
        {
            auto* records = new TDmRecords(&f.global);
            records->Open(ListModule);
            records->GetData(QString());
            auto* page = new TFrameDataDetail(&f.host, records);
            rows = records->CdsRecords()->RecordCount();
            const auto b = gridbench::Clock::now();
            tPage += gridbench::Seconds(a, b);
            state.SetIterationTime(gridbench::Seconds(a, b));
            delete page;
            delete records;
        }
        const auto c = gridbench::Clock::now();
        TClientDataSet plain;
        plain.setData(UnpackVariant(f.call(ListModule, QString())).toByteArray());
        const auto d = gridbench::Clock::now();
        tPlain += gridbench::Seconds(c, d);
        if (plain.RecordCount() != rows) state.SkipWithError("the page and the plain load disagree");
    }
    const double n = double(state.iterations());
    state.counters["page_ms"] = tPage / n * 1e3;
    state.counters["plain_ms"] = tPlain / n * 1e3;
    state.counters["ratio"] = tPage / tPlain;
    kvo::bench::Target(state, "ratio", 2);
    state.counters["rows"] = rows;
}

// The value the filter asks for at an iteration.
QString FilterValue(int i) {
    return u"客户%1-0"_s.arg(i * 37 % 10000);
}

void BM_FilterOneColumn(benchmark::State& state) {
    Fixture& f = fixture();
    double tCall = 0, tSql = 0, tFloor = 0, tTrip = 0, tOpen = 0;
    int rows = 0, direct = 0, i = 0;
    // Both sides warmed alike on the values the loop asks for, before any is timed: the pages of
    // a value's records are otherwise read first by whichever side asks first.
    for (int k = 1; k <= int(state.max_iterations); ++k) {
        benchmark::DoNotOptimize(f.call(BigModule, u"F001 = '"_s + FilterValue(k) + u"'"_s));
        benchmark::DoNotOptimize(f.direct(FilterValue(k)));
    }
    for (auto _ : state) {
        const QString value = FilterValue(++i);
        // Whichever side reads a value's records second finds them in the processor's caches:
        // the sides take turns at going first.
        double sql = 0;
        const auto runDirect = [&] {
            const auto from = gridbench::Clock::now();
            direct = f.direct(value);
            sql = gridbench::Seconds(from, gridbench::Clock::now());
        };
        if (i % 2 == 0) runDirect();
        const auto a = gridbench::Clock::now();
        TClientDataSet answer;
        const QVariant packet = f.call(BigModule, u"F001 = '"_s + value + u"'"_s);
        const auto called = gridbench::Clock::now();
        answer.setData(UnpackVariant(packet).toByteArray());
        rows = answer.RecordCount();
        const auto b = gridbench::Clock::now();
        if (i % 2 == 1) runDirect();
        const auto c = gridbench::Clock::now();
        TClientDataSet none;
        none.setData(UnpackVariant(f.call(BigModule, u"F001 = 'nobody'"_s)).toByteArray());
        const auto d = gridbench::Clock::now();
        benchmark::DoNotOptimize(f.global.RIOSystemWeb()->GetDBServerDateTime());
        const auto e = gridbench::Clock::now();
        tCall += gridbench::Seconds(a, b);
        tSql += sql;
        tFloor += gridbench::Seconds(c, d);
        tTrip += gridbench::Seconds(d, e);
        tOpen += gridbench::Seconds(called, b);
        state.SetIterationTime(gridbench::Seconds(a, b));
        if (rows != direct) state.SkipWithError("the server and SQLite disagree");
    }
    const double n = double(state.iterations());
    state.counters["call_ms"] = tCall / n * 1e3;
    state.counters["sqlite_ms"] = tSql / n * 1e3;
    state.counters["floor_ms"] = tFloor / n * 1e3;
    state.counters["trip_ms"] = tTrip / n * 1e3;
    state.counters["open_ms"] = tOpen / n * 1e3;
    state.counters["ratio"] = tCall / tSql;
    kvo::bench::Target(state, "ratio", 2);
    state.counters["sql_ratio"] = std::max(0.0, tCall - tFloor) / tSql;
    kvo::bench::Target(state, "sql_ratio", 2);
    state.counters["floor_ratio"] = (tFloor + tSql) / tSql;
    state.counters["ratio_to_floor"] = tCall / (tFloor + tSql);
    kvo::bench::Target(state, "ratio_to_floor", 1.3);
    state.counters["indexed"] = f.indexed() ? 1 : 0;
    state.counters["rows"] = rows;
}

} // namespace

BENCHMARK(BM_OpenList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FilterOneColumn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

GRID_BENCHMARK_MAIN()
