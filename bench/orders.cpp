// The orders on the stand-in server, over SOAP and HTTP on loopback.
//
// BM_ApproveOutBillExecuting1000OrderLines: approving a wholesale delivery (批发出库单) of 1,000
// lines that executes an approved wholesale order (批发订单) of 1,000 products, one line each:
// every line takes its goods from the oldest stock, is recorded as issued, counts into its order
// line and opens a receivable; the order's and the bill's states follow. Against the same reads
// and writes done directly in SQLite in one transaction on a copy of the same tables, made when
// the stock and the order are in place. Target ratio: ≤ 3.

#include "server_fixture.h"
#include "targets.h"

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "platform/data/ClientDataSet.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
namespace dc = kvo::server::demo_company;

namespace {

using Clock = std::chrono::steady_clock;
const QString MainDepot = u"{A1000000-0000-4000-8000-000000000001}"_s;
constexpr int Products = 1000;
constexpr int Ordered = 100; // of each product: enough for every delivery the bench makes
constexpr int InStock = 200;

// The stand-in server over a data folder, signed in as the administrator.
struct Server : kvo::bench::TSignedInServer {
    explicit Server(const QString& dataDir) : TSignedInServer(kvo::bench::Options(dataDir)) {}
};

using kvo::bench::Open;

void set(TClientDataSet& d, const char16_t* field, const QString& v) {
    d.FieldByName(QString::fromUtf16(field))->setAsString(v);
}

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// One prepared statement of the baseline, bound by text.
struct Sql {
    Sql(sqlite3* db, const char* text) { sqlite3_prepare_v2(db, text, -1, &st, nullptr); }
    ~Sql() { sqlite3_finalize(st); }
    Sql& bind(std::initializer_list<const std::string*> values) {
        sqlite3_reset(st);
        int i = 0;
        for (const std::string* v : values)
            sqlite3_bind_text(st, ++i, v->c_str(), int(v->size()), SQLITE_STATIC);
        return *this;
    }
    Sql& bindInt(int i, sqlite3_int64 v) {
        sqlite3_bind_int64(st, i, v);
        return *this;
    }
    // A failing step is a broken baseline, never a faster one.
    bool row() {
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            std::fprintf(stderr, "baseline: %s\n", sqlite3_errmsg(sqlite3_db_handle(st)));
            std::abort();
        }
        return rc == SQLITE_ROW;
    }
    sqlite3_int64 integer(int i) const { return sqlite3_column_int64(st, i); }
    std::string text(int i) const {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return t ? std::string(t) : std::string();
    }
    sqlite3_stmt* st = nullptr;
};

struct OrderFixture {
    OrderFixture() : server(dir.path()) {
        Server& s = server;
        vendor = addPartner(u"上游供货商"_s, u"压测供货商"_s);
        customer = addPartner(u"下游批发商"_s, u"压测批发商"_s);

        // A thousand accessories, counted rather than coded.
        auto products = Open(s.erp->GetProduct(s.loginId, u"1 = 0"_s, QString()));
        for (int i = 0; i < Products; ++i) {
            const QString id = newId();
            products->Append();
            set(*products, u"ProductId", id);
            set(*products, u"ProductType", u"配件"_s);
            set(*products, u"ProductSubType", u"充电器"_s);
            set(*products, u"ProductBrand", u"倍思"_s);
            set(*products, u"ProductName", u"压测配件%1"_s.arg(i, 4, 10, QLatin1Char('0')));
            set(*products, u"HasUniqueCode", u"无唯一码"_s);
            set(*products, u"HasAuxCode", u"无附加码"_s);
            set(*products, u"State", u"启用"_s);
            products->Post();
            ids << id;
        }
        s.erp->SetProduct(s.loginId, PackVariant(products->Delta()));

        // Their stock, then the customer's order of all of them.
        const QString receipt =
            s.erp->SetInout(s.loginId, PackVariant(inOut(u"采购入库单"_s, vendor, InStock, {})->Delta()));
        s.erp->ApproveInout(s.loginId, receipt);
        auto order = Open(s.erp->GetB2BIndent(s.loginId, QString()));
        fillHead(*order, u"批发订单"_s, customer);
        TClientDataSet* lines =
            static_cast<TDataSetField*>(order->FieldByName(u"AdsB2BIndentDtl"_s))->NestedDataSet();
        for (const QString& id : ids) {
            lines->Append();
            set(*lines, u"ProductId", id);
            lines->FieldByName(u"Quantity"_s)->setAsInteger(Ordered);
            set(*lines, u"Price", u"9"_s);
            lines->Post();
        }
        order->Post();
        orderNo = s.erp->SetB2BIndent(s.loginId, PackVariant(order->Delta()));
        s.erp->ApproveB2BIndent(s.loginId, orderNo);

        // The baseline's copy of the same tables, with the same stock and the same open order.
        sqlite3* live = nullptr;
        sqlite3_open_v2(kvo::bench::DatabaseOf(dir.path()).toUtf8().constData(), &live, SQLITE_OPEN_READONLY,
                        nullptr);
        const std::string copy = dir.filePath(u"baseline.db"_s).toStdString();
        sqlite3_exec(live, ("VACUUM INTO '" + copy + "'").c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(live);
        sqlite3_open_v2(copy.c_str(), &base, SQLITE_OPEN_READWRITE, nullptr);
        // Synced on every commit, as the server syncs its own.
        sqlite3_exec(base, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;",
                     nullptr, nullptr, nullptr);
        company = dc::CompanyCode.toStdString();
        node = dc::RootNodeId.toStdString();
        depot = MainDepot.toStdString();
        partner = customer.toStdString();
        order8 = orderNo.toStdString();
        for (const QString& id : ids)
            products8.push_back(id.toStdString());
    }
    ~OrderFixture() { sqlite3_close(base); }

    QString addPartner(const QString& kind, const QString& name) {
        auto book = Open(server.erp->GetAddressBook(server.loginId, kind, u"1 = 0"_s, QString()));
        const QString id = newId();
        book->Append();
        set(*book, u"AddressBookId", id);
        set(*book, u"AddressBookName", name);
        set(*book, u"State", u"启用"_s);
        book->Post();
        server.erp->SetAddressBook(server.loginId, kind, PackVariant(book->Delta()));
        return id;
    }

    void fillHead(TClientDataSet& cds, const QString& type, const QString& partner) {
        cds.Append();
        set(cds, u"BillType", type);
        set(cds, u"NodeId", dc::RootNodeId);
        set(cds, u"DepotId", MainDepot);
        set(cds, u"PartnerId", partner);
        set(cds, u"Handler", dc::Admin);
        cds.FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    }

    // A bill of every product, `quantity` of each, posted and ready to send.
    std::unique_ptr<TClientDataSet> inOut(const QString& type, const QString& partner, int quantity,
                                          const QString& order) {
        auto cds = Open(server.erp->GetInout(server.loginId, QString()));
        fillHead(*cds, type, partner);
        set(*cds, u"State", u"未审核"_s);
        if (!order.isEmpty()) set(*cds, u"IndentSerialNo", order);
        TClientDataSet* lines =
            static_cast<TDataSetField*>(cds->FieldByName(u"AdsInOutDtl"_s))->NestedDataSet();
        for (const QString& id : ids) {
            lines->Append();
            set(*lines, u"ProductId", id);
            lines->FieldByName(u"Quantity"_s)->setAsInteger(quantity);
            set(*lines, u"Price", u"9"_s);
            lines->Post();
        }
        cds->Post();
        return cds;
    }

    // The delivery's head and lines as the save left them, written into the copy untimed.
    std::string stageBaselineBill() {
        const std::string serial = "PFCK-B" + std::to_string(++bills);
        sqlite3_exec(base, "BEGIN", nullptr, nullptr, nullptr);
        Sql head(
            base,
            "INSERT INTO InOut (CompanyCode, SerialNo, NodeId, BillType, BillDate, PartnerId, DepotId, "
            "Handler, State, IndentSerialNo) VALUES (?, ?, ?, '批发出库单', '2026-01-01 00:00:00.000', ?, "
            "?, 'admin', '未审核', ?)");
        head.bind({&company, &serial, &node, &partner, &depot, &order8}).row();
        Sql line(base, "INSERT INTO InOutDtl (CompanyCode, SerialNo, ProductId, Quantity, Price, UniqueCode) "
                       "VALUES (?, ?, ?, 1, 90000, '')");
        for (const std::string& p : products8)
            line.bind({&company, &serial, &p}).row();
        sqlite3_exec(base, "COMMIT", nullptr, nullptr, nullptr);
        return serial;
    }

    // The approval's reads and writes straight in SQLite, in one transaction: per line the
    // oldest stock record taken and the issue recorded, the order line counted, the receivable
    // opened; then the order's and the bill's states.
    void baseline(const std::string& serial) {
        sqlite3_exec(base, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        Sql oldest(base,
                   "SELECT Id, InRemainQuantity, FirstInPrice, InPrice, FirstInBillDate, FirstPartnerId, "
                   "AuxCode FROM StockIn WHERE CompanyCode = ? AND ProductId = ? AND DepotId = ? AND "
                   "UniqueCode = '' AND InRemainQuantity > 0 ORDER BY InBillDate, Id");
        Sql take(base, "UPDATE StockIn SET InRemainQuantity = InRemainQuantity - 1 WHERE Id = ? AND "
                       "InRemainQuantity >= 1");
        Sql out(base,
                "INSERT INTO StockOut (CompanyCode, InId, NodeId, DepotId, ProductId, UniqueCode, AuxCode, "
                "OutBillType, OutSerialNo, OutBillDate, PartnerId, Handler, IndentSerialNo, OutQuantity, "
                "OutPrice, AppendTime) VALUES (?, ?, ?, ?, ?, '', ?, '批发出库单', ?, "
                "'2026-01-01 00:00:00.000', ?, 'admin', ?, 1, 90000, '2026-01-01 00:00:00.000')");
        Sql orderLine(base,
                      "SELECT LineId, Quantity, ExecuteQuantity FROM B2BIndentDtl WHERE CompanyCode = ? "
                      "AND SerialNo = ? AND ProductId = ? COLLATE NOCASE");
        Sql count(base, "UPDATE B2BIndentDtl SET ExecuteQuantity = ? WHERE LineId = ?");
        Sql owed(base,
                 "INSERT INTO IncBalance (CompanyCode, BalanceType, PartnerId, NodeId, IncBillType, "
                 "IncSerialNo, IncBillDate, ProductId, IncQuantity, IncTotal, IncRemainTotal, Handler) "
                 "VALUES (?, '应收账款', ?, ?, '批发出库单', ?, '2026-01-01 00:00:00.000', ?, 1, 90000, "
                 "90000, 'admin')");
        for (const std::string& p : products8) {
            oldest.bind({&company, &p, &depot});
            if (!oldest.row()) std::abort();
            const sqlite3_int64 inId = oldest.integer(0);
            const std::string aux = oldest.text(6);
            sqlite3_reset(oldest.st);
            take.bind({}).bindInt(1, inId);
            if (take.row() || sqlite3_changes(base) != 1) std::abort();
            out.bind({&company}).bindInt(2, inId);
            for (const auto& [i, v] : {std::pair<int, const std::string*>{3, &node},
                                       {4, &depot},
                                       {5, &p},
                                       {6, &aux},
                                       {7, &serial},
                                       {8, &partner},
                                       {9, &order8}})
                sqlite3_bind_text(out.st, i, v->c_str(), int(v->size()), SQLITE_STATIC);
            out.row();
            orderLine.bind({&company, &order8, &p});
            if (!orderLine.row() || orderLine.integer(2) + 1 > orderLine.integer(1)) std::abort();
            const sqlite3_int64 line = orderLine.integer(0), executed = orderLine.integer(2) + 1;
            sqlite3_reset(orderLine.st);
            count.bind({}).bindInt(1, executed).bindInt(2, line).row();
            owed.bind({&company, &partner, &node, &serial, &p}).row();
        }
        Sql open(base,
                 "SELECT 1 FROM B2BIndentDtl WHERE CompanyCode = ? AND SerialNo = ? AND ExecuteQuantity < "
                 "Quantity LIMIT 1");
        const bool stillOpen = open.bind({&company, &order8}).row();
        const std::string state = stillOpen ? "未执行" : "已完成";
        Sql orderState(base,
                       "UPDATE B2BIndent SET State = ? WHERE CompanyCode = ? AND SerialNo = ? AND State IN "
                       "('未执行', '已完成') AND Terminated = 0");
        orderState.bind({&state, &company, &order8}).row();
        Sql done(base, "UPDATE InOut SET Total = 90000000, State = '已完成', ApproveUser = 'admin', "
                       "Approvetime = '2026-01-01 00:00:00.000' WHERE CompanyCode = ? AND SerialNo = ?");
        done.bind({&company, &serial}).row();
        sqlite3_exec(base, "COMMIT", nullptr, nullptr, nullptr);
    }

    // What the order's lines have executed so far in one database.
    qint64 executed(const std::string& file) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        qint64 sum = -1;
        {
            Sql st(db,
                   "SELECT SUM(ExecuteQuantity) FROM B2BIndentDtl WHERE CompanyCode = ? AND SerialNo = ?");
            if (st.bind({&company, &order8}).row()) sum = st.integer(0);
        }
        sqlite3_close(db);
        return sum;
    }

    QTemporaryDir dir;
    Server server;
    QString vendor, customer, orderNo;
    QStringList ids;
    sqlite3* base = nullptr;
    std::string company, node, depot, partner, order8;
    std::vector<std::string> products8;
    int bills = 0;
};

void BM_ApproveOutBillExecuting1000OrderLines(benchmark::State& state) {
    // Each run (each repetition) from the same state: a company of its own with the same stock
    // and the same open order.
    OrderFixture f;
    // One delivery, its save untimed, approved on each side.
    auto deliver = [&f](double& engineSeconds, double& baselineSeconds) {
        auto bill = f.inOut(u"批发出库单"_s, f.customer, 1, f.orderNo);
        const QString serial = f.server.erp->SetInout(f.server.loginId, PackVariant(bill->Delta()));
        const std::string staged = f.stageBaselineBill();
        const auto t0 = Clock::now();
        f.server.erp->ApproveInout(f.server.loginId, serial);
        const auto t1 = Clock::now();
        f.baseline(staged);
        const auto t2 = Clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        baselineSeconds += std::chrono::duration<double>(t2 - t1).count();
    };
    // Both sides warmed alike by a first delivery, not counted: the server's connection has
    // read these tables while the fixture was made, the baseline's copy not yet.
    double warmEngine = 0, warmBaseline = 0;
    deliver(warmEngine, warmBaseline);
    double engineSeconds = 0, baselineSeconds = 0;
    for (auto _ : state)
        deliver(engineSeconds, baselineSeconds);
    // Both sides delivered the same: every order line counted once per bill, on each side.
    const qint64 server = f.executed(kvo::bench::DatabaseOf(f.dir.path()).toStdString());
    const qint64 copy = f.executed(f.dir.filePath(u"baseline.db"_s).toStdString());
    if (server != copy || server != qint64(Products) * qint64(state.iterations() + 1))
        state.SkipWithError("the approval and the baseline did not execute the same order lines");
    state.counters["ratio"] = engineSeconds / baselineSeconds;
    kvo::bench::Target(state, "ratio", 3);
    state.counters["engine_ms"] = 1000 * engineSeconds / double(state.iterations());
    state.counters["sqlite_ms"] = 1000 * baselineSeconds / double(state.iterations());
}
BENCHMARK(BM_ApproveOutBillExecuting1000OrderLines)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
