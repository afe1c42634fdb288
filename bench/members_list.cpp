// The member list over 200,000 members of one company, as the page asks the stand-in server over
// SOAP and HTTP on loopback (the client opens the answer).
//
// BM_ThisMonth: the filter 本月注册 (about 10,000 members registered this month).
// BM_ThisMonthAndKeyword: the same with a keyword on the member's name.
//
// Each against the data-set filter of the same condition over the same 200,000 overview rows
// already held by a client data set (read before timing): what a page that held every member
// would pay to filter them. Target ratio: ≤ 2. For reference, sqlite_ms is the same view query run
// directly in SQLite with every column read (the server's share of the work).

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "erp/masterdata/MemberOverView.h"
#include "platform/data/ClientDataSet.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"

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
const QString Password = u"bench-pw-1"_s;
constexpr int Members = 200000;

const char* const Surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
const char* const GivenNames[] = {"丽", "伟", "芳", "娜", "敏", "静", "强", "磊", "军", "洋", "勇", "艳"};

struct Fixture {
    Fixture() {
        {
            // The company's members, written before the server starts and before anything is timed.
            kvo::server::ServerOptions o;
            o.seedPasswords = {{dc::Admin, Password}};
            o.passwordIterations = 1000;
            o.dataDir = dir.path();
            kvo::server::KvoServer seed(o);
        }
        {
            kvo::server::ServerDb db(dir.filePath(u"kvo-server.sqlite"_s), false);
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
            tx.commit();
            db.exec(u"ANALYZE"_s);
        }
        kvo::server::ServerOptions o;
        o.seedPasswords = {{dc::Admin, Password}};
        o.passwordIterations = 1000;
        o.dataDir = dir.path();
        server = std::make_unique<kvo::server::KvoServer>(o);
        server->start();
        system = std::make_unique<IKvoSystemWeb>(server->serverIp());
        erp = std::make_unique<IKvoErpWeb>(server->serverIp());
        QDateTime at;
        system->Login(dc::CompanyCode, dc::Admin, Password, u"5.7.0.0"_s, u"WINDOWS"_s, loginId, at);
        sqlite3_open_v2(dir.filePath(u"kvo-server.sqlite"_s).toUtf8().constData(), &base,
                        SQLITE_OPEN_READONLY, nullptr);
        all.reset(DeclareMemberOverView(nullptr, u"CdsAll"_s));
        all->setData(UnpackVariant(erp->GetMemberOverView(loginId, QString(), QString())).toByteArray());
    }

    ~Fixture() { sqlite3_close(base); }

    // This month's rows of the view straight from SQLite, every column read.
    int direct() {
        const QDate today = QDate::currentDate();
        const QDate first(today.year(), today.month(), 1);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(base,
                           "SELECT * FROM vMemberOverView WHERE CompanyCode = ? AND RegisterDate >= ? AND "
                           "RegisterDate <= ?",
                           -1, &st, nullptr);
        const std::string company = dc::CompanyCode.toStdString(),
                          from = first.toString(u"yyyy-MM-dd"_s).toStdString(),
                          to = first.addMonths(1).addDays(-1).toString(u"yyyy-MM-dd"_s).toStdString() + "~";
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

    // The page's query: the answer opened as the page opens it.
    int query(const QString& filter) {
        std::unique_ptr<TClientDataSet> cds(DeclareMemberOverView(nullptr, u"Cds"_s));
        cds->setData(UnpackVariant(erp->GetMemberOverView(loginId, filter, QString())).toByteArray());
        return cds->RecordCount();
    }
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
    std::unique_ptr<IKvoErpWeb> erp;
    QString loginId;
    std::unique_ptr<TClientDataSet> all;
    sqlite3* base = nullptr;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void run(benchmark::State& state, const QString& condition, bool direct) {
    Fixture& f = fixture();
    double serverSeconds = 0, filterSeconds = 0, sqliteSeconds = 0;
    int rows = 0, filtered = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        rows = f.query(condition);
        const auto t1 = Clock::now();
        filtered = f.filter(condition);
        const auto t2 = Clock::now();
        if (direct) benchmark::DoNotOptimize(f.direct());
        const auto t3 = Clock::now();
        serverSeconds += std::chrono::duration<double>(t1 - t0).count();
        filterSeconds += std::chrono::duration<double>(t2 - t1).count();
        sqliteSeconds += std::chrono::duration<double>(t3 - t2).count();
    }
    if (direct) state.counters["sqlite_ms"] = 1000 * sqliteSeconds / double(state.iterations());
    if (rows != filtered) state.SkipWithError("the server and the filter disagree");
    state.counters["ratio"] = serverSeconds / filterSeconds;
    state.counters["server_ms"] = 1000 * serverSeconds / double(state.iterations());
    state.counters["filter_ms"] = 1000 * filterSeconds / double(state.iterations());
    state.counters["rows"] = rows;
}

void BM_ThisMonth(benchmark::State& state) {
    run(state, RegisteredInMonthFilter(QDate::currentDate()), true);
}
BENCHMARK(BM_ThisMonth)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ThisMonthAndKeyword(benchmark::State& state) {
    run(state,
        RegisteredInMonthFilter(QDate::currentDate()) +
            u" and ((MemberName Like '%王丽%') or (Mobile Like '%王丽%'))"_s,
        false);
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
