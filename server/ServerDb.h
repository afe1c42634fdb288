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

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kvo::server {

// Text form of stored date-times and dates.
QString dbDateTimeText(const QDateTime& dt);
QString dbDateText(const QDate& d);
QDateTime dbParseDateTime(const QString& text);

class ServerDb;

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
    qint64 integer(int i) const;
    double real(int i) const;
    QString text(int i) const;
    QByteArray blob(int i) const;
    QVariant value(int i) const; // by the stored type (integer, real, text, blob or null)

    sqlite3_stmt* handle() const { return m_stmt; }

private:
    ServerDb& m_db;
    sqlite3_stmt* m_stmt = nullptr;
    int m_bindIndex = 0;
};

class ServerDb {
public:
    // Opens (creating) the database file; ":memory:" for a private in-memory database.
    explicit ServerDb(const QString& path);
    ~ServerDb();
    ServerDb(const ServerDb&) = delete;
    ServerDb& operator=(const ServerDb&) = delete;

    void execScript(const QString& sql); // several statements, no parameters
    int exec(const QString& sql, const std::vector<QVariant>& params = {});
    // The first column of the first row; invalid QVariant when there is no row.
    QVariant scalar(const QString& sql, const std::vector<QVariant>& params = {});
    bool tableExists(const QString& name);
    qint64 lastInsertRowId() const;

    // One transaction; rolled back unless commit() was called.
    class Transaction {
    public:
        explicit Transaction(ServerDb& db);
        ~Transaction();
        void commit();

    private:
        ServerDb& m_db;
        bool m_done = false;
    };

    // Serialises the service calls that use this database.
    std::recursive_mutex& mutex() { return m_mutex; }
    sqlite3* handle() const { return m_db; }
    [[noreturn]] void raise(const QString& what) const;

private:
    sqlite3* m_db = nullptr;
    std::recursive_mutex m_mutex;
};

} // namespace kvo::server
