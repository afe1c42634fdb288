// Shop transfers on the stand-in server, over SOAP and HTTP on loopback.
//
// BM_ApproveTransfer1000Imeis: a saved shop transfer of 1,000 IMEIs approved by the sending shop
// (every code issued from its depot into transit, the lines' costs written) and confirmed by the
// receiving shop (every code out of transit into its depot), each side timed against the same
// inserts, updates and deletes done directly in SQLite in one transaction, on the same tables,
// indexes and triggers. Target ratio of each side: ≤ 3. The purchase that fills the depot and the
// saving of the transfer are not timed.

#include "server_fixture.h"
#include "targets.h"

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "platform/data/ClientDataSet.h"
#include "server/BillSchema.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
namespace dc = kvo::server::demo_company;

namespace {

using Clock = std::chrono::steady_clock;
// IMEIs in one transfer. An iteration uses a fresh batch of this size, so the six iterations
// registered below move 6,000 codes in each database.
constexpr int Codes = 1000;
using kvo::bench::Password;
const QString MainDepot = u"{A1000000-0000-4000-8000-000000000001}"_s;
// The receiving shop's depot. The saved transfer names only the receiving node; this depot is
// supplied when the transfer is confirmed, and the baseline likewise writes ToDepotId only in its
// receiving step.
const QString WalkDepot = u"{A1000000-0000-4000-8000-000000000004}"_s;

using kvo::bench::Open;

// Values go in as text whatever the field holds, so a price is passed as "1999.5". The data set
// must already be on an appended or edited row.
void set(TClientDataSet& d, const char16_t* field, const QString& value) {
    d.FieldByName(QString::fromUtf16(field))->setAsString(value);
}

// The cast is unchecked, so the field named must be a nested data set field. The pointer is
// borrowed from the bill: use it only while the bill is alive, and do not delete it.
TClientDataSet* linesOf(TClientDataSet& bill, const QString& field) {
    return static_cast<TDataSetField*>(bill.FieldByName(field))->NestedDataSet();
}

// Every right of the shop transfers for a user.
QVariant transferRights() {
    // A rights table built in memory: the module name and one boolean per right. Every field has
    // to be defined before CreateDataSet, which makes the data set from those definitions.
    TClientDataSet cds;
    cds.FieldDefs()->Add(u"ModuleName"_s, ftWideString, 50);
    const char* flags[] = {"CanBrowse", "CanModify",  "CanDelete",   "CanPrint",
                           "CanExport", "CanApprove", "CanUnApprove"};
    for (const char* f : flags)
        cds.FieldDefs()->Add(QString::fromLatin1(f), ftBoolean);
    cds.CreateDataSet();
    cds.Append();
    // The module name is the same text as the transfer's BillType in savedTransfer, so the rights
    // are for that kind of bill.
    cds.FieldByName(u"ModuleName"_s)->setAsString(u"外部调拨单"_s);
    for (const char* f : flags)
        cds.FieldByName(QString::fromLatin1(f))->setAsBoolean(true);
    cds.Post();
    // Packs the whole data set with Data(), where the bills in this benchmark are sent as change
    // sets with Delta().
    return PackVariant(cds.Data());
}

// One signed-in user with his own pair of service clients. The benchmark keeps two, because the
// sending side is approved under one login and the receiving side confirmed under another.
struct Session {
    Session(kvo::server::KvoServer& server, const QString& user) {
        system = std::make_unique<IKvoSystemWeb>(server.serverIp());
        erp = std::make_unique<IKvoErpWeb>(server.serverIp());
        QDateTime at;
        // Login hands back the login id through loginId, and each later erp call passes it along.
        // The time it also returns is not used.
        system->Login(dc::CompanyCode, user, Password, u"5.7.0.0"_s, u"WINDOWS"_s, loginId, at);
    }
    std::unique_ptr<IKvoSystemWeb> system;
    std::unique_ptr<IKvoErpWeb> erp;
    QString loginId;
};

// Holds both sides of the comparison: the running server with its two sessions, and a separate
// SQLite database for the baseline. For one transfer the calls go savedTransfer and
// baselinePrepare first, then the server's two approvals, then baselineSend and baselineReceive,
// which both work on the bill that baselinePrepare left in serial.
struct Fixture {
    Fixture() {
        const kvo::server::ServerOptions o = kvo::bench::Options(dir.path(), {dc::ShopAssistant});
        server = std::make_unique<kvo::server::KvoServer>(o);
        server->start();
        admin = std::make_unique<Session>(*server, dc::Admin);
        // The admin grants the shop assistant the transfer rights before that user signs in on the
        // next line; his session is the one that confirms the transfers.
        admin->erp->SetPermission(admin->loginId, dc::ShopAssistant, transferRights());
        walk = std::make_unique<Session>(*server, dc::ShopAssistant);
        phone = Open(admin->erp->GetProduct(
                         admin->loginId, u"(HasUniqueCode = '有唯一码') and (HasAuxCode = '无附加码')"_s, {}))
                    ->FieldByName(u"ProductId"_s)
                    ->AsString();
        // The filter 1 = 0 matches no row, so the answer brings the address book's fields without
        // its entries, and the change set sent back holds just the vendor appended here.
        auto book = Open(admin->erp->GetAddressBook(admin->loginId, u"上游供货商"_s, u"1 = 0"_s, QString()));
        vendor = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        book->Append();
        set(*book, u"AddressBookId", vendor);
        set(*book, u"AddressBookName", u"调拨压测供货商"_s);
        set(*book, u"State", u"启用"_s);
        book->Post();
        admin->erp->SetAddressBook(admin->loginId, u"上游供货商"_s, PackVariant(book->Delta()));

        // The baseline file sits in the same temporary directory as the server's database, so both
        // are written to the same disk. Its schema can be copied only after the server has been
        // started above.
        sqlite3_open_v2(dir.filePath(u"baseline.db"_s).toUtf8().constData(), &base,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // The baseline's tables, indexes and triggers as the server's database holds them now.
        // Synced on every commit, as the server syncs its own.
        sqlite3_exec(base, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;", nullptr, nullptr,
                     nullptr);
        kvo::bench::CopySchema(base, kvo::bench::DatabaseOf(dir.path()));
    }
    // Runs before any member is destroyed, so the baseline file is closed before dir removes the
    // directory it lies in.
    ~Fixture() { sqlite3_close(base); }

    QStringList nextCodes() {
        QStringList out;
        // The counter lives in the fixture and is never set back, so batches do not overlap. The
        // number is padded to 13 digits after "86": the first code is 860000000000001, and the
        // second batch starts at 860000000001001.
        for (int i = 0; i < Codes; ++i)
            out << u"86%1"_s.arg(++code, 13, 10, QLatin1Char('0'));
        return out;
    }

    // The head office's depot receives the codes and a transfer of them to the walk shop is
    // saved: its number. Not timed.
    QString savedTransfer(const QStringList& codes) {
        // The purchase must be saved and approved before the transfer is made, since its approval
        // is what puts the codes into the depot they are to leave.
        auto purchase = Open(admin->erp->GetInout(admin->loginId, QString()));
        purchase->Append();
        set(*purchase, u"BillType", u"采购入库单"_s);
        set(*purchase, u"NodeId", dc::RootNodeId);
        set(*purchase, u"DepotId", MainDepot);
        set(*purchase, u"PartnerId", vendor);
        set(*purchase, u"Handler", dc::Admin);
        set(*purchase, u"State", u"未审核"_s);
        purchase->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        TClientDataSet* lines = linesOf(*purchase, u"AdsInOutDtl"_s);
        for (const QString& c : codes) {
            // Each line is posted on its own, and the head only after all of them, so the change
            // set taken from the head carries the complete bill.
            lines->Append();
            set(*lines, u"ProductId", phone);
            set(*lines, u"UniqueCode", c);
            lines->FieldByName(u"Quantity"_s)->setAsInteger(1);
            set(*lines, u"Price", u"1999.5"_s);
            lines->Post();
        }
        purchase->Post();
        // The inner call saves the bill and returns its number, which the outer call approves.
        admin->erp->ApproveInout(admin->loginId,
                                 admin->erp->SetInout(admin->loginId, PackVariant(purchase->Delta())));

        auto move = Open(admin->erp->GetMove(admin->loginId, QString()));
        move->Append();
        set(*move, u"BillType", u"外部调拨单"_s);
        set(*move, u"FromNodeId", dc::RootNodeId);
        set(*move, u"FromDepotId", MainDepot);
        set(*move, u"ToNodeId", dc::WalkNodeId);
        set(*move, u"Handler", dc::Admin);
        set(*move, u"State", u"未审核"_s);
        move->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        TClientDataSet* dtl = linesOf(*move, u"AdsMoveDtl"_s);
        // The lines carry no price: a transfer's costs are written when the sending side approves
        // it. The baseline's MoveDtl rows start without one for the same reason.
        for (const QString& c : codes) {
            dtl->Append();
            set(*dtl, u"ProductId", phone);
            set(*dtl, u"UniqueCode", c);
            dtl->FieldByName(u"Quantity"_s)->setAsInteger(1);
            dtl->Post();
        }
        move->Post();
        // Only saved here, still in state 未审核. Approving it is the first step that is timed.
        return admin->erp->SetMove(admin->loginId, PackVariant(move->Delta()));
    }

    // The baseline's depot holds the codes and a transfer of them is stored. Not timed.
    void baselinePrepare(const QStringList& codes) {
        // Names the bill for this round, "B1" for the first. baselineSend and baselineReceive find
        // their rows by this member, so this method has to run before them in every iteration.
        serial = "B" + std::to_string(++bills);
        sqlite3_exec(base, "BEGIN", nullptr, nullptr, nullptr);
        exec("INSERT INTO Move (CompanyCode, SerialNo, BillType, BillDate, State, FromNodeId, FromDepotId, "
             "ToNodeId, Handler) VALUES (?1, ?2, '外部调拨单', '2026-01-01 00:00:00.000', '未审核', ?3, ?4, "
             "?5, "
             "'admin')",
             {company(), serial, utf8(dc::RootNodeId), utf8(MainDepot), utf8(dc::WalkNodeId)});
        // The price 19995000 is the purchase's 1999.5 times 10,000, so both databases hold the
        // goods at the same cost. Each record starts with a remaining quantity of 1, which the
        // sending side takes down to 0.
        sqlite3_stmt* in = prepare(
            "INSERT INTO StockIn (CompanyCode, NodeId, DepotId, ProductId, UniqueCode, AuxCode, InBillType, "
            "InSerialNo, InBillDate, FirstInBillDate, PartnerId, FirstPartnerId, Handler, InQuantity, "
            "InRemainQuantity, FirstInPrice, InPrice, AppendTime) VALUES (?1, ?2, ?3, ?4, ?5, '', "
            "'采购入库单', "
            "'P', '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', NULL, NULL, 'admin', 1, 1, 19995000, "
            "19995000, '2026-01-01 00:00:00.000')");
        sqlite3_stmt* line =
            prepare("INSERT INTO MoveDtl (CompanyCode, SerialNo, ProductId, Quantity, UniqueCode) "
                    "VALUES (?1, ?2, ?3, 1, ?4)");
        for (const QString& c : codes) {
            // The same prefixed code, such as B860000000000001, goes into the stock record and the
            // transfer line. The two must agree, because baselineSend looks up the stock by the
            // line's code.
            const std::string code = utf8(u"B"_s + c);
            run(in, {company(), utf8(dc::RootNodeId), utf8(MainDepot), utf8(phone), code});
            run(line, {company(), serial, utf8(phone), code});
        }
        sqlite3_finalize(in);
        sqlite3_finalize(line);
        sqlite3_exec(base, "COMMIT", nullptr, nullptr, nullptr);
    }

    // The sending side straight into SQLite: each code's record taken, its issue, its goods in
    // transit, the line's costs, the bill's state.
    void baselineSend() {
        sqlite3_exec(base, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* lines =
            prepare("SELECT LineId, ProductId, UniqueCode FROM MoveDtl WHERE CompanyCode = ?1 "
                    "AND SerialNo = ?2 ORDER BY LineId");
        // The depot and the remaining quantity are part of the condition because a code can have
        // several stock records: after a transfer there is a spent one in the sending depot and a
        // new one in the receiving depot.
        sqlite3_stmt* find =
            prepare("SELECT Id, FirstInPrice, InPrice, FirstInBillDate FROM StockIn WHERE "
                    "CompanyCode = ?1 AND UniqueCode = ?2 AND DepotId = ?3 AND InRemainQuantity > 0");
        sqlite3_stmt* take =
            prepare("UPDATE StockIn SET InRemainQuantity = InRemainQuantity - 1 WHERE Id = ?1");
        sqlite3_stmt* out =
            prepare("INSERT INTO StockOut (CompanyCode, InId, NodeId, DepotId, ProductId, UniqueCode, "
                    "AuxCode, OutBillType, "
                    "OutSerialNo, OutBillDate, PartnerId, Handler, OutQuantity, OutPrice, AppendTime) VALUES "
                    "(?1, ?2, ?3, ?4, "
                    "?5, ?6, '', '外部调拨单', ?7, '2026-01-01 00:00:00.000', ?8, 'admin', 1, ?9, "
                    "'2026-01-01 00:00:00.000')");
        // OutId is taken from last_insert_rowid(), so this statement must run straight after the
        // StockOut insert, with no other insert between them. Inserts made by triggers do not
        // disturb it, as SQLite restores the value when a trigger ends. baselineReceive joins on
        // this id to get back to the stock record.
        sqlite3_stmt* way = prepare(
            "INSERT INTO StockOnWay (CompanyCode, OutId, NodeId, PartnerId, ProductId, UniqueCode, AuxCode, "
            "OnWayBillType, OnWaySerialNo, OnWayBillDate, OnWayQuantity, OnWayPrice, FirstInPrice, "
            "FirstInBillDate, "
            "AppendTime) VALUES (?1, last_insert_rowid(), ?2, ?3, ?4, ?5, '', '外部调拨单', ?6, "
            "'2026-01-01 00:00:00.000', 1, ?7, ?8, ?9, '2026-01-01 00:00:00.000')");
        sqlite3_stmt* cost = prepare("UPDATE MoveDtl SET Price = ?1, FirstInPrice = ?2 WHERE LineId = ?3");
        bind(lines, {company(), serial});
        // The loop updates MoveDtl while this query is still reading it. That does not upset the
        // walk, because only Price and FirstInPrice change, neither of which is selected, filtered
        // on or used for the order.
        while (sqlite3_step(lines) == SQLITE_ROW) {
            const std::string product = text(lines, 1), code = text(lines, 2);
            const sqlite3_int64 lineId = sqlite3_column_int64(lines, 0);
            // Passing false expects a row and leaves the statement standing on it, so the columns
            // can be read below. A code that is not in the depot gives no row and stops the bench.
            run(find, {company(), code, utf8(MainDepot)}, false);
            const sqlite3_int64 id = sqlite3_column_int64(find, 0);
            const sqlite3_int64 first = sqlite3_column_int64(find, 1), price = sqlite3_column_int64(find, 2);
            const std::string firstDate = text(find, 3);
            sqlite3_reset(take);
            sqlite3_bind_int64(take, 1, id);
            check(take, sqlite3_step(take), SQLITE_DONE);
            // The issue belongs to the sending node with the receiver as partner; the goods in
            // transit below have the two swapped, so the receiving side can select them by its own
            // NodeId.
            run(out, {company(), std::to_string(id), utf8(dc::RootNodeId), utf8(MainDepot), product, code,
                      serial, utf8(dc::WalkNodeId), std::to_string(price)});
            run(way, {company(), utf8(dc::WalkNodeId), utf8(dc::RootNodeId), product, code, serial,
                      std::to_string(price), std::to_string(first), firstDate});
            sqlite3_reset(cost);
            sqlite3_bind_int64(cost, 1, price);
            sqlite3_bind_int64(cost, 2, first);
            sqlite3_bind_int64(cost, 3, lineId);
            check(cost, sqlite3_step(cost), SQLITE_DONE);
        }
        // find still stands on its last row here. Finalizing it with the others ends that read
        // before the commit.
        for (sqlite3_stmt* st : {lines, find, take, out, way, cost})
            sqlite3_finalize(st);
        exec("UPDATE Move SET State = '未确认', FromApproveUser = 'admin', FromApproveTime = "
             "'2026-01-01 00:00:00.000' WHERE CompanyCode = ?1 AND SerialNo = ?2",
             {company(), serial});
        sqlite3_exec(base, "COMMIT", nullptr, nullptr, nullptr);
    }

    // The receiving side: the bill's goods out of transit, each into the depot at its cost.
    void baselineReceive() {
        sqlite3_exec(base, "BEGIN", nullptr, nullptr, nullptr);
        // Goes from the goods in transit through their issue back to the original stock record,
        // because the first price and first date are to follow the phone into the new depot.
        sqlite3_stmt* goods = prepare(
            "SELECT w.ProductId, w.UniqueCode, w.OnWayPrice, i.FirstInPrice, i.FirstInBillDate FROM "
            "StockOnWay w "
            "JOIN StockOut o ON o.Id = w.OutId JOIN StockIn i ON i.Id = o.InId WHERE w.CompanyCode = ?1 AND "
            "w.OnWaySerialNo = ?2 AND w.NodeId = ?3 ORDER BY w.Id");
        bind(goods, {company(), serial, utf8(dc::WalkNodeId)});
        // Prices are kept as text since they only pass from this query into the insert, and run
        // binds text.
        struct Row {
            std::string product, code, price, first, firstDate;
        };
        // All rows are read and the query is closed before the delete below, which removes the
        // very records the query walks over.
        std::vector<Row> rows;
        while (sqlite3_step(goods) == SQLITE_ROW)
            rows.push_back({text(goods, 0), text(goods, 1), text(goods, 2), text(goods, 3), text(goods, 4)});
        sqlite3_finalize(goods);
        exec("DELETE FROM StockOnWay WHERE CompanyCode = ?1 AND OnWaySerialNo = ?2", {company(), serial});
        sqlite3_stmt* in = prepare(
            "INSERT INTO StockIn (CompanyCode, NodeId, DepotId, ProductId, UniqueCode, AuxCode, InBillType, "
            "InSerialNo, InBillDate, FirstInBillDate, PartnerId, FirstPartnerId, Handler, InQuantity, "
            "InRemainQuantity, FirstInPrice, InPrice, AppendTime) VALUES (?1, ?2, ?3, ?4, ?5, '', "
            "'外部调拨单', ?6, "
            "'2026-01-01 00:00:00.000', ?7, ?8, NULL, 'admin', 1, 1, ?9, ?10, '2026-01-01 00:00:00.000')");
        // The received record's InPrice is the transit price, while FirstInPrice and
        // FirstInBillDate come from the original record. Its own InBillDate is the fixed date of
        // the transfer.
        for (const Row& r : rows)
            run(in, {company(), utf8(dc::WalkNodeId), utf8(WalkDepot), r.product, r.code, serial, r.firstDate,
                     utf8(dc::RootNodeId), r.first, r.price});
        sqlite3_finalize(in);
        exec("UPDATE Move SET State = '已完成', ToDepotId = ?3, ConfirmDate = '2026-01-01 00:00:00.000', "
             "ToApproveUser = 'admin', ToApproveTime = '2026-01-01 00:00:00.000' WHERE CompanyCode = ?1 AND "
             "SerialNo = ?2",
             {company(), serial, utf8(WalkDepot)});
        sqlite3_exec(base, "COMMIT", nullptr, nullptr, nullptr);
    }

    static std::string utf8(const QString& s) { return s.toStdString(); }
    static std::string company() { return dc::CompanyCode.toStdString(); }
    // Copies the value, because SQLite's pointer is valid only until the statement is stepped,
    // reset or finalized. NULL becomes an empty string, and an integer column comes back as its
    // decimal digits.
    static std::string text(sqlite3_stmt* st, int column) {
        const auto* t = sqlite3_column_text(st, column);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    }
    // The caller owns the statement and must finalize it. Those used once per line are prepared
    // before their loop and reused, so their SQL is parsed once per transfer and not 1,000 times.
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(base, sql, -1, &st, nullptr);
        return st;
    }
    // The reset comes first because SQLite refuses to bind to a statement that is in the middle of
    // a run. Parameters count from 1, so values[0] is ?1. SQLITE_TRANSIENT makes SQLite keep its
    // own copy, needed because the callers pass temporary vectors that are gone before a query's
    // later steps.
    static void bind(sqlite3_stmt* st, const std::vector<std::string>& values) {
        sqlite3_reset(st);
        for (size_t i = 0; i < values.size(); ++i)
            sqlite3_bind_text(st, int(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
    }
    // Binds and steps once (a row stays readable when Done is false).
    // A step that fails stops the bench: the baseline would measure the failure.
    static void run(sqlite3_stmt* st, const std::vector<std::string>& values, bool done = true) {
        bind(st, values);
        check(st, sqlite3_step(st), done ? SQLITE_DONE : SQLITE_ROW);
        // Not reset when a row was asked for, since that would take the row away from the caller;
        // the next bind resets it instead.
        if (done) sqlite3_reset(st);
    }
    // Compares with the one expected result, so a missing row counts as a failure just as an error
    // does. The message is read from the connection the statement belongs to, which lets this stay
    // static.
    static void check(sqlite3_stmt* st, int result, int expected) {
        if (result != expected) throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(st)));
    }
    // For statements that run once per bill: prepared, run to completion and finalized in one
    // call. It is not for queries, because run expects SQLITE_DONE here.
    void exec(const char* sql, const std::vector<std::string>& values) {
        sqlite3_stmt* st = prepare(sql);
        run(st, values);
        sqlite3_finalize(st);
    }

    // Declared first so that it is destroyed last: the sessions go before the server, and the
    // server before the directory that holds its database.
    QTemporaryDir dir;
    std::unique_ptr<kvo::server::KvoServer> server;
    std::unique_ptr<Session> admin, walk;
    QString phone, vendor;
    sqlite3* base = nullptr;
    std::string serial;
    int code = 0, bills = 0;
};

void BM_ApproveTransfer1000Imeis(benchmark::State& state) {
    // Static, so the server is started and the schema copied once per process, even if the library
    // calls this function again. The code and bill counters carry on in that case.
    static Fixture f;
    double sendSeconds = 0, receiveSeconds = 0, baseSendSeconds = 0, baseReceiveSeconds = 0;
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    for (auto _ : state) {
        // Both sides are prepared before the first clock reading, so the counters leave this work
        // out. The library's own time per iteration does include it, as the timer is not paused;
        // the figures to read are the counters.
        const QStringList codes = f.nextCodes();
        const QString move = f.savedTransfer(codes);
        f.baselinePrepare(codes);
        const auto t0 = Clock::now();
        f.admin->erp->ApproveMoveFrom(f.admin->loginId, move);
        const auto t1 = Clock::now();
        // Needs the sending approval above, which puts the goods in transit, and runs under the
        // receiving user's session. baselineSend and baselineReceive depend on each other in the
        // same order.
        f.walk->erp->ApproveMoveTo(f.walk->loginId, move, WalkDepot, today);
        const auto t2 = Clock::now();
        f.baselineSend();
        const auto t3 = Clock::now();
        f.baselineReceive();
        const auto t4 = Clock::now();
        sendSeconds += std::chrono::duration<double>(t1 - t0).count();
        receiveSeconds += std::chrono::duration<double>(t2 - t1).count();
        baseSendSeconds += std::chrono::duration<double>(t3 - t2).count();
        baseReceiveSeconds += std::chrono::duration<double>(t4 - t3).count();
    }
    const double n = double(state.iterations());
    // A ratio of summed times, not a mean of the ratios of single iterations, so slower iterations
    // weigh more. For example, 1.2 s against 0.6 s over six iterations gives 2.0, with send_ms at
    // 200 and sqlite_send_ms at 100.
    state.counters["ratio_send"] = sendSeconds / baseSendSeconds;
    // The name must match the counter's exactly: this adds "ratio_send_target", which is paired
    // with "ratio_send" by its prefix.
    kvo::bench::Target(state, "ratio_send", 3);
    state.counters["ratio_receive"] = receiveSeconds / baseReceiveSeconds;
    kvo::bench::Target(state, "ratio_receive", 3);
    state.counters["send_ms"] = 1000 * sendSeconds / n;
    state.counters["receive_ms"] = 1000 * receiveSeconds / n;
    state.counters["sqlite_send_ms"] = 1000 * baseSendSeconds / n;
    state.counters["sqlite_receive_ms"] = 1000 * baseReceiveSeconds / n;
}
// The count is fixed because each iteration leaves its rows behind in both databases. The
// baseline's StockIn, for one, grows by 2,000 records a time, half from the purchase and half from
// the receipt, so a varying count would measure tables of varying size.
BENCHMARK(BM_ApproveTransfer1000Imeis)->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

int main(int argc, char** argv) {
    // Created before any benchmark runs, as the fixture's server and clients are built on Qt and
    // Qt expects its application object to exist first.
    QCoreApplication app(argc, argv);
    // Takes the library's own flags, such as a benchmark filter, out of argv before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
