// The member list over 200,000 members of one company, as the page asks the stand-in server over
// SOAP and HTTP on loopback (the client opens the answer).
//
// BM_ThisMonth: the filter 本月注册 (about 10,000 members registered this month).
// BM_ThisMonthAndKeyword: the same with a keyword on the member's name.
//
// Each against the data-set filter of the same condition over the same 200,000 overview rows
// already held by a client data set (read before timing): what a page that held every member
// would pay to filter them. Target ratio: ≤ 2 with the keyword (the month alone: see over_floor).
//
// Where the time goes, per query: call_ms the SOAP call (the server's SQL, packet and
// compression, HTTP, the client's reading of the answer), open_ms the client's unpacking and
// opening of the packet; sqlite_ms the server's SQL alone (the same statement run directly in
// SQLite on a connection set up as the server's, every column read), deflate_ms the compression
// of the answer alone, packet_kb its size unpacked. floor_ms is the same round trip for the same
// rows kept in a plain table (no join, no condition, no sort): what carrying the answer costs
// whatever the query, and floor_ratio that floor against the filter. over_floor is the month's
// list against that floor (target ≤ 2): what the query itself adds to carrying its rows.

#include "server_fixture.h"
#include "targets.h"

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "erp/masterdata/MemberOverView.h"
#include "platform/data/ClientDataSet.h"
#include "server/ColumnRules.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/Packets.h"
#include "server/ServerDb.h"
#include "server/TableMethods.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
namespace dc = kvo::server::demo_company;

namespace {

using Clock = std::chrono::steady_clock;
using kvo::bench::Password;
constexpr int Members = 200000;

// The client of the plain-table method the bench adds to the server.
class BenchErpWeb : public IKvoErpWeb {
public:
    using IKvoErpWeb::IKvoErpWeb;
    KVO_SOAP_METHOD(QVariant, GetPlainMemberRows, (QString, LoginId), (QString, Filter),
                    (QString, SelectFields))
};

// This month's registrations as the server filters them.
QString monthCondition(bool keyword) {
    QString where = u"(\"CompanyCode\" = ?) AND ((\"RegisterDate\" >= ?) AND (\"RegisterDate\" <= ?))"_s;
    if (keyword)
        where += u" AND ((\"MemberName\" LIKE '%王丽%' ESCAPE char(92)) OR "
                 "(\"Mobile\" LIKE '%王丽%' ESCAPE char(92)))"_s;
    return where;
}

const char* const Surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
const char* const GivenNames[] = {"丽", "伟", "芳", "娜", "敏", "静", "强", "磊", "军", "洋", "勇", "艳"};

struct Fixture {
    Fixture() {
        {
            // The company's members, written before the server starts and before anything is timed.
            kvo::bench::SeedCompany(kvo::bench::Options(dir.path()));
        }
        {
            kvo::server::ServerDb db(kvo::bench::DatabaseOf(dir.path()), false);
            kvo::server::ServerDb::Transaction tx(db);
            kvo::server::Statement st(
                db,
                u"INSERT INTO Member (CompanyCode, MemberId, Mobile, MemberName, NodeId, BirthDay, Handler, "
                "RegisterAt, State, RegisterDate, ModifyUser, ModifyTime) "
                "VALUES (?, ?, ?, ?, ?, ?, 'admin', '门店', '启用', ?, 'admin', ?)"_s);
            const QDate today = QDate::currentDate();
            const QDate monthStart(today.year(), today.month(), 1);
            const QDateTime now = QDateTime::currentDateTime();
            for (int i = 0; i < Members; ++i) {
                const QDate registered =
                    i % 20 == 0 ? monthStart.addDays(i / 20 % today.day()) : today.addDays(-(40 + i % 2000));
                st.reset();
                st.bindAll(
                    {dc::CompanyCode, u"{D1000000-0000-4000-8000-%1}"_s.arg(i, 12, 10, QLatin1Char('0')),
                     u"150%1"_s.arg(i, 8, 10, QLatin1Char('0')),
                     QString::fromUtf8(Surnames[i % 10]) + QString::fromUtf8(GivenNames[(i / 10) % 12]),
                     i % 3 ? dc::RootNodeId : dc::WalkNodeId,
                     QDateTime(QDate(1970 + i % 40, 1 + i % 12, 1 + i % 28), QTime(0, 0)),
                     QDateTime(registered, QTime(0, 0)), now});
                st.exec();
            }
            // The month's overview rows in a plain table of the same columns, in the answer's order.
            QStringList columns;
            for (const kvo::server::TableColumn& c : kvo::server::TableColumns(db, u"vMemberOverView"_s)) {
                QString type;
                kvo::server::Statement info(db, u"SELECT type FROM pragma_table_info('vMemberOverView') "
                                                "WHERE name = ?"_s);
                info.bind(c.name);
                if (info.next()) type = info.text(0);
                if (type.isEmpty()) type = kvo::server::ViewColumnType(u"vMemberOverView"_s, c.name);
                columns << u'"' + c.name + u"\" "_s + type;
            }
            db.exec(u"CREATE TABLE PlainMemberRows ("_s + columns.join(u", "_s) + u')');
            const QDate first(today.year(), today.month(), 1);
            db.exec(u"INSERT INTO PlainMemberRows SELECT * FROM vMemberOverView WHERE "_s +
                        monthCondition(false) + u" ORDER BY \"Mobile\""_s,
                    {dc::CompanyCode, first.toString(u"yyyy-MM-dd"_s),
                     first.addMonths(1).addDays(-1).toString(u"yyyy-MM-dd"_s) + u" 00:00:00.000"_s});
            tx.commit();
            db.exec(u"ANALYZE"_s);
        }
        const kvo::server::ServerOptions o = kvo::bench::Options(dir.path());
        server = std::make_unique<kvo::server::KvoServer>(o);
        kvo::server::QuerySpec plain;
        plain.source = u"PlainMemberRows"_s;
        kvo::server::AddQueryMethod(*server, kvo::soap::ErpWebService, u"GetPlainMemberRows"_s, plain);
        server->start();
        system = std::make_unique<IKvoSystemWeb>(server->serverIp());
        erp = std::make_unique<BenchErpWeb>(server->serverIp());
        QDateTime at;
        system->Login(dc::CompanyCode, dc::Admin, Password, u"5.7.0.0"_s, u"WINDOWS"_s, loginId, at);
        baseline = std::make_unique<kvo::bench::TBaselineDb>(kvo::bench::DatabaseOf(dir.path()));
        base = baseline->get();
        all.reset(DeclareMemberOverView(nullptr, u"CdsAll"_s));
        all->setData(UnpackVariant(erp->GetMemberOverView(loginId, QString(), QString())).toByteArray());
    }

    // This month's rows of the view straight from SQLite as the server asks for them, every
    // column read.
    int direct(bool keyword) {
        const QDate today = QDate::currentDate();
        const QDate first(today.year(), today.month(), 1);
        sqlite3_stmt* st = nullptr;
        const QByteArray sql =
            (u"SELECT * FROM vMemberOverView WHERE "_s + monthCondition(keyword) + u" ORDER BY \"Mobile\""_s)
                .toUtf8();
        sqlite3_prepare_v2(base, sql.constData(), -1, &st, nullptr);
        const std::string company = dc::CompanyCode.toStdString(),
                          from = first.toString(u"yyyy-MM-dd"_s).toStdString() + " 00:00:00.000",
                          to = first.addMonths(1).addDays(-1).toString(u"yyyy-MM-dd"_s).toStdString() +
                               " 00:00:00.000";
        sqlite3_bind_text(st, 1, company.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, from.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, to.c_str(), -1, SQLITE_TRANSIENT);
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

    // The page's query, the answer opened as the page opens it; the packet is kept.
    int query(const QString& filter, Clock::time_point& called) {
        const QVariant answer = erp->GetMemberOverView(loginId, filter, QString());
        called = Clock::now();
        return open(answer);
    }
    int open(const QVariant& answer) {
        std::unique_ptr<TClientDataSet> cds(DeclareMemberOverView(nullptr, u"Cds"_s));
        packet = UnpackVariant(answer).toByteArray();
        cds->setData(packet);
        return cds->RecordCount();
    }
    // The month's rows carried from the plain table.
    int plain() { return open(erp->GetPlainMemberRows(loginId, QString(), QString())); }
    // The same condition as a filter over the rows held.
    int filter(const QString& condition) {
        all->setFilter(condition);
        all->setFiltered(true);
        const int n = all->RecordCount();
        all->setFiltered(false);
        return n;
    }

    QTemporaryDir dir;
    std::unique_ptr<kvo::server::KvoServer> server;
    std::unique_ptr<IKvoSystemWeb> system;
    std::unique_ptr<BenchErpWeb> erp;
    QString loginId;
    QByteArray packet;
    std::unique_ptr<TClientDataSet> all;
    std::unique_ptr<kvo::bench::TBaselineDb> baseline;
    sqlite3* base = nullptr;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void run(benchmark::State& state, const QString& condition, bool keyword) {
    Fixture& f = fixture();
    double serverSeconds = 0, filterSeconds = 0, callSeconds = 0, sqliteSeconds = 0, deflateSeconds = 0,
           floorSeconds = 0;
    int rows = 0, filtered = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Clock::time_point called;
        rows = f.query(condition, called);
        const auto t1 = Clock::now();
        filtered = f.filter(condition);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(f.direct(keyword));
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize(kvo::server::PackBytes(f.packet));
        const auto t4 = Clock::now();
        if (!keyword) benchmark::DoNotOptimize(f.plain());
        const auto t5 = Clock::now();
        serverSeconds += std::chrono::duration<double>(t1 - t0).count();
        callSeconds += std::chrono::duration<double>(called - t0).count();
        filterSeconds += std::chrono::duration<double>(t2 - t1).count();
        sqliteSeconds += std::chrono::duration<double>(t3 - t2).count();
        deflateSeconds += std::chrono::duration<double>(t4 - t3).count();
        floorSeconds += std::chrono::duration<double>(t5 - t4).count();
    }
    if (rows != filtered) state.SkipWithError("the server and the filter disagree");
    const double n = double(state.iterations());
    state.counters["ratio"] = serverSeconds / filterSeconds;
    // The month's 10,000 rows cost more to carry than a filter in memory costs (floor_ratio), so
    // its headline is over_floor; with a keyword the answer is small and the ratio is the headline.
    if (keyword) kvo::bench::Target(state, "ratio", 2);
    state.counters["server_ms"] = 1000 * serverSeconds / n;
    state.counters["filter_ms"] = 1000 * filterSeconds / n;
    state.counters["call_ms"] = 1000 * callSeconds / n;
    state.counters["open_ms"] = 1000 * (serverSeconds - callSeconds) / n;
    state.counters["sqlite_ms"] = 1000 * sqliteSeconds / n;
    state.counters["deflate_ms"] = 1000 * deflateSeconds / n;
    state.counters["packet_kb"] = double(f.packet.size()) / 1024;
    if (!keyword) {
        state.counters["floor_ms"] = 1000 * floorSeconds / n;
        state.counters["floor_ratio"] = floorSeconds / filterSeconds;
        state.counters["over_floor"] = serverSeconds / floorSeconds;
        kvo::bench::Target(state, "over_floor", 2);
    }
    state.counters["rows"] = rows;
}

void BM_ThisMonth(benchmark::State& state) {
    run(state, RegisteredInMonthFilter(QDate::currentDate()), false);
}
BENCHMARK(BM_ThisMonth)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ThisMonthAndKeyword(benchmark::State& state) {
    run(state,
        RegisteredInMonthFilter(QDate::currentDate()) +
            u" and ((MemberName Like '%王丽%') or (Mobile Like '%王丽%'))"_s,
        true);
}
BENCHMARK(BM_ThisMonthAndKeyword)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
