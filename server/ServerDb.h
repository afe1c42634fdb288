#pragma once

// A thin layer over one SQLite connection. Every value reaches SQL as a bound parameter.
// Storage conventions of the stand-in server's tables:
//   text            TEXT
//   Boolean         INTEGER 0/1
//   integer         INTEGER
//   float           REAL
//   currency        INTEGER of ten-thousandths (declared CURRENCY), so sums stay exact
//   date-time       TEXT "yyyy-MM-dd HH:mm:ss.zzz" (declared DATETIME; a date is its midnight),
//                   so text order is time order and the filter language's date literals compare

#include "platform/base/Errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kvo::server {

// Text form of stored date-times and dates.
QString dbDateTimeText(const QDateTime& dt);
QString dbDateText(const QDate& d);
QDateTime dbParseDateTime(const QString& text);
// The same as a wall-clock value (UTC spec, no time zone applied): what a packet carries, read
// without a time-zone look-up per value. Never bound back (dbDateTimeText reads local times).
QDateTime dbParseWallClock(const QString& text);
// The same from the stored text itself (UTF-8, Statement::utf8View): no text object per value.
QDateTime dbParseWallClock(QByteArrayView utf8);
// The same as its date and time of day, without a date-time object in between (an answer's every
// date cell); false for a text that is no date.
bool dbParseWallClock(QByteArrayView utf8, QDate& date, QTime& time);
// The same as the milliseconds since 0001-01-01 00:00 a packet's date-time holds, read straight
// from the digits (what a list's every date cell costs).
bool dbWallClockMs(QByteArrayView utf8, int64_t& ms);

class ServerDb;

// A row refused because it repeats the values of a unique key; columns are the key's columns
// besides the company, as the schema names them.
class EDuplicateError : public EDatabaseError {
public:
    EDuplicateError(const QString& message, QStringList columns)
        : EDatabaseError(message), m_columns(std::move(columns)) {}
    const QStringList& columns() const { return m_columns; }

private:
    QStringList m_columns;
};

class Statement {
public:
    Statement(ServerDb& db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds in order, from 1. QDate/QDateTime become stored text, bool 0/1, Currency its raw
    // ten-thousandths.
    Statement& bind(const QVariant& v);
    Statement& bindAll(const std::vector<QVariant>& values);
    // Steps once; true while a row is available.
    bool next();
    // Runs to the end; returns the number of changed rows.
    int exec();
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    QString columnDeclType(int i) const; // empty for expressions
    bool isNull(int i) const;
    bool isInteger(int i) const; // stored as an integer
    // What the column holds in this row: what isNull and isInteger ask, in one look.
    enum class Held { Null, Integer, Real, Text, Blob };
    Held held(int i) const;
    qint64 integer(int i) const;
    double real(int i) const;
    QString text(int i) const;
    // The text as SQLite's own UTF-16 copy, valid until the row or the column is read otherwise:
    // no text object per cell where a large answer only copies it on.
    QStringView textView(int i) const;
    // The text as stored (UTF-8), valid likewise: no conversion where the answer makes its own.
    // Null (no data) for a null: a text column needs no other look.
    QByteArrayView utf8View(int i) const;
    QByteArray blob(int i) const;
    QVariant value(int i) const; // by the stored type (integer, real, text, blob or null)

    sqlite3_stmt* handle() const { return m_stmt; }

private:
    ServerDb& m_db;
    QByteArray m_sql;
    sqlite3_stmt* m_stmt = nullptr;
    int m_bindIndex = 0;
};

class ServerDb {
public:
    using Clock = std::chrono::steady_clock;

    // Opens (creating) the database file, owner-only, in WAL mode; ":memory:" for a private
    // in-memory database. durable: each commit is synced to disk before it returns
    // (synchronous FULL); false trades that safety against power loss for speed (temporary
    // databases). A connection only one thread uses at a time (a pool's lease) is opened without
    // SQLite's lock around every call.
    enum class Threads { Shared, OneAtATime };
    explicit ServerDb(const QString& path, bool durable = true, Threads threads = Threads::Shared);
    ~ServerDb();
    ServerDb(const ServerDb&) = delete;
    ServerDb& operator=(const ServerDb&) = delete;

    void execScript(const QString& sql); // several statements, no parameters
    int exec(const QString& sql, const std::vector<QVariant>& params = {});
    // The first column of the first row; invalid QVariant when there is no row.
    QVariant scalar(const QString& sql, const std::vector<QVariant>& params = {});
    bool tableExists(const QString& name);
    qint64 lastInsertRowId() const;

    // One transaction; rolled back unless commit() was called. Inside a transaction already (a
    // call's write), a savepoint of it: its commit keeps its changes for the outer one's commit.
    class Transaction {
    public:
        explicit Transaction(ServerDb& db);
        ~Transaction();
        void commit();

    private:
        ServerDb& m_db;
        bool m_done = false;
        bool m_nested = false;
    };

    // The rows each table was given since the transaction began (their rowids, rows rolled back
    // to a savepoint among them), as SQLite reports them. onCommit runs as a transaction that added
    // rows commits, told whether the commit is a counted one (commitCounted).
    using AddedRows = QHash<QByteArray, std::vector<qint64>>;
    void trackAddedRows(std::function<void(const AddedRows& added, bool counted)> onCommit);
    const AddedRows& addedRows() const { return m_added; }
    bool inTransaction() const;
    // Commits the open transaction as one whose added rows were counted.
    void commitCounted();

    sqlite3* handle() const { return m_db; }
    [[noreturn]] void raise(const QString& what) const;

    // Statements running past the deadline, or while *stop is set, are interrupted (they fail
    // with SQLITE_INTERRUPT). No deadline: time_point::max().
    void setDeadline(Clock::time_point deadline) { m_deadline = deadline; }
    void watchStop(const std::atomic<bool>* stop) { m_stop = stop; }

    // One read of a consistent state: the statements between run without taking and letting go
    // of the file's locks each. Inside a transaction already, nothing happens. Rolled back unless
    // end() was called.
    class ReadTransaction {
    public:
        explicit ReadTransaction(ServerDb& db);
        ~ReadTransaction();
        void end();
        ReadTransaction(const ReadTransaction&) = delete;
        ReadTransaction& operator=(const ReadTransaction&) = delete;

    private:
        ServerDb& m_db;
        bool m_began = false;
    };

    // What a reader worked out from the schema (a table's columns), kept on this connection
    // under a key while the schema stays as it was: any change of the schema, by any connection,
    // changes its version and lets everything kept go.
    std::shared_ptr<const void> schemaKept(const QString& key);
    void keepForSchema(const QString& key, std::shared_ptr<const void> value);

    // What a reader read of the data (a user's row, a module's mask), kept on this connection
    // while the file's data stays as it was: any commit, by this connection or another, lets it
    // all go. Only on a read snapshot (inside a transaction that has written nothing): outside
    // one each statement may see a newer file, and a writer's rows may yet be rolled back, so
    // nothing is found there and nothing kept.
    std::shared_ptr<const void> dataKept(const QString& key);
    void keepForData(const QString& key, std::shared_ptr<const void> value);

private:
    static int progress(void* self);

    // Statements kept prepared by their text: a text run again is not parsed again. A statement
    // is out of the cache while a Statement holds it, and goes back reset and unbound.
    friend class Statement;
    sqlite3_stmt* takeStatement(const QByteArray& sql);
    void giveBack(QByteArray&& sql, sqlite3_stmt* st);
    QHash<QByteArray, sqlite3_stmt*> m_statements;
    std::mutex m_statementsMutex; // a shared connection's threads

    int schemaVersion();
    std::optional<std::pair<unsigned, int>> m_schemaOfData; // a read snapshot's data and schema versions
    QHash<QString, std::shared_ptr<const void>> m_kept;
    int m_keptVersion = -1;
    bool m_keptCommitted = false; // m_keptVersion is of a committed schema
    std::mutex m_keptMutex;

    // The file's data version as this connection's snapshot sees it; none off a read snapshot.
    std::optional<unsigned> snapshotDataVersion();
    // The data version of the read snapshot a transaction holds; none outside one or in a writer's.
    std::optional<unsigned> readSnapshotVersion();
    QHash<QString, std::shared_ptr<const void>> m_dataKept;
    unsigned m_dataKeptVersion = 0;

    static void rowChanged(void* self, int op, const char* database, const char* table, long long rowid);
    AddedRows m_added;
    std::function<void(const AddedRows&, bool)> m_onCommit;
    bool m_counted = false;

    sqlite3* m_db = nullptr;
    Clock::time_point m_deadline = Clock::time_point::max();
    const std::atomic<bool>* m_stop = nullptr;
};

// Connections to one database file, one per call running at a time, so that reads run side by
// side (WAL) while a writer works. A lease gives its connection back when it ends.
class DbPool {
public:
    // setup runs once on every new connection (limits, pragmas).
    DbPool(QString path, bool durable, std::function<void(ServerDb&)> setup);
    ~DbPool();
    DbPool(const DbPool&) = delete;
    DbPool& operator=(const DbPool&) = delete;

    class Lease {
    public:
        Lease(Lease&& other) noexcept : m_pool(other.m_pool), m_db(std::exchange(other.m_db, nullptr)) {}
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        ServerDb& db() const { return *m_db; }

    private:
        friend class DbPool;
        Lease(DbPool& pool, ServerDb* db) : m_pool(pool), m_db(db) {}
        DbPool& m_pool;
        ServerDb* m_db;
    };
    Lease acquire();
    // The connection every call holding the server's write lock writes through, one call at a
    // time: its page cache stays warm, as no other connection's commit clears it (a commit by
    // another connection makes each connection drop every page it had read).
    Lease acquireWriter();
    // Closes the idle connections but `keep` (what a connection keeps goes with it; the writer's
    // last) and lets the kept ones give back their caches; a later call opens a connection again.
    void shrink(int keep);
    // Connections open, leased or idle (for tests and diagnostics).
    int size();
    // Interrupts whatever runs on any connection and makes later statements fail at once, until
    // resume().
    void stop();
    void resume() { m_stopping = false; }

private:
    ServerDb* open();

    QString m_path;
    bool m_durable;
    std::function<void(ServerDb&)> m_setup;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<ServerDb>> m_all;
    std::vector<ServerDb*> m_idle;
    ServerDb* m_writer = nullptr; // among m_all, never among m_idle
    bool m_writerLeased = false;
    std::atomic<bool> m_stopping = false;
};

// A name quoted for SQL ("a""b").
QString quoteIdent(const QString& name);
// A value as SQLite stores it (money as its raw integer).
QVariant toDb(const QVariant& v);

} // namespace kvo::server
