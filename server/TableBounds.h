#pragma once

// What each table of the database may hold for one company or user, in one place: a call's
// write adds rows however its method writes them (a change set, its own SQL, a trigger), and
// before its transaction commits the rows it added are counted per owner and table; a write that
// takes an owner past a table's bound is refused in words ("考勤申请太多，每个员工最多保存 3000 张")
// and nothing of it is kept. Every table of the schema has an entry, a bound or the reason it
// needs none; a table without one stops the server at start, so none is forgotten.

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;

namespace kvo::server {

class ServerDb;

enum class RowsOf {
    Company, // rows of one company (CompanyCode)
    User,    // rows of one employee of a company (CompanyCode and the entry's user column)
    Table,   // the whole table, a company's own (a CRM module's records)
    // No bound of its own, for the entry's reason:
    Parent,     // lines or ledger rows of something bounded itself
    Numbered,   // bills: their numbers bound them (9,999 of a kind a shop a day)
    OwnBound,   // a store bounded by its own figures (StoreLimits) or trimmed by the server
    ServerOnly, // written by the server itself or an administrator's route, never by a call
    Catalogue,  // read-only lists the server brings
};

struct TableBound {
    QString table; // a name, or a prefix ending in '*' (tables made at run time)
    RowsOf rows = RowsOf::Company;
    qint64 most = 0;    // Company, User, Table
    QString store;      // what the refusal calls the rows
    QString unit;       // and counts them in
    QString userColumn; // User
    QString why;        // the kinds without a bound
};

// The entry of every table.
const std::vector<TableBound>& TableBounds();
// The entry naming a table; null when none does.
const TableBound* TableBoundOf(const std::vector<TableBound>& bounds, QStringView table);
// Every table of the database has an entry, and a bound's columns are the table's: otherwise
// std::logic_error naming what is wrong (the server does not start).
void CheckTableBounds(ServerDb& db, const std::vector<TableBound>& bounds = TableBounds());

// The rows each owner keeps of each bounded table, as far as counted: a count is taken once
// (COUNT(*) of the owner's rows) and then moved by the rows committed calls add. Rows taken away
// are not followed, so a kept count is never below the truth; a write it would take past the
// bound counts afresh before it is refused. A commit that was not counted (the server's own
// writes, seeding) forgets the counts of the tables it added rows to.
class RowCounts {
public:
    // most: a table's bound in place of its entry's (tests lower them).
    explicit RowCounts(QHash<QString, qint64> most = {},
                       const std::vector<TableBound>& bounds = TableBounds());

    // The rows the open transaction of db added, per owner and table; raises EKvoError when
    // they take an owner past a bound. Run before the commit, under the write lock.
    struct Pending {
        QHash<QString, QHash<QString, qint64>> counts; // by table, then owner
        unsigned generation = 0;
    };
    Pending check(ServerDb& db);
    // The counts of a transaction checked and committed.
    void committed(const Pending& pending);
    // The counts of the tables a commit that was not counted added rows to.
    void forget(const QHash<QByteArray, std::vector<qint64>>& added);

private:
    qint64 mostOf(const TableBound& bound) const;

    const std::vector<TableBound>& m_bounds;
    QHash<QString, qint64> m_most;
    std::mutex m_mutex;
    QHash<QString, QHash<QString, qint64>> m_counts; // by table, then owner
    std::atomic<unsigned> m_generation = 0;
};

} // namespace kvo::server
