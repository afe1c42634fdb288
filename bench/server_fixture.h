#pragma once

// What the benches against the stand-in server share: its options, the company written before
// the answering server starts, a running server signed in as the demo administrator, bulk writing
// of the bench's rows, and the same database opened read-only for the baselines.

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "platform/data/ClientDataSet.h"
#include "platform/soap/SoapEnvelope.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvo::bench {

using namespace Qt::StringLiterals;

inline const QString Password = u"bench-pw-1"_s;

// A braced id of its own for each kind letter and number.
inline QString Guid(char kind, int i) {
    return u"{%1%2-0000-4000-8000-%3}"_s.arg(QChar::fromLatin1(kind))
        .arg(i, 7, 10, QLatin1Char('0'))
        .arg(i, 12, 10, QLatin1Char('0'));
}

// The demo administrator (and any other user named) with the bench password; hashing cheap
// enough that signing in is not what is measured.
inline kvo::server::ServerOptions Options(const QString& dataDir, const QStringList& users = {}) {
    kvo::server::ServerOptions o;
    o.seedPasswords = {{kvo::server::demo_company::Admin, Password}};
    for (const QString& user : users)
        o.seedPasswords.insert(user, Password);
    o.passwordIterations = 1000;
    o.dataDir = dataDir;
    return o;
}

// The server's database file in a data folder.
inline QString DatabaseOf(const QString& DataDir) {
    return DataDir + u"/kvo-server.sqlite"_s;
}

// Writes the demo company into the data folder (a server started and stopped), so the bench's
// rows can go in before the server that answers starts.
inline void SeedCompany(const kvo::server::ServerOptions& Options) {
    kvo::server::KvoServer seed(Options);
}

// The first base of a fixture that is also its server: the folder is there before the server
// starts in it.
struct TDataFolder {
    QTemporaryDir dir;
};

// A running server and a client of its two services, signed in as a user with the bench password.
struct TSignedInServer {
    explicit TSignedInServer(const kvo::server::ServerOptions& Options,
                             const QString& User = kvo::server::demo_company::Admin)
        : server(std::make_unique<kvo::server::KvoServer>(Options)) {
        server->start();
        system = std::make_unique<IKvoSystemWeb>(server->serverIp());
        erp = std::make_unique<IKvoErpWeb>(server->serverIp());
        QDateTime at;
        system->Login(kvo::server::demo_company::CompanyCode, User, Password, u"5.7.0.0"_s, u"WINDOWS"_s,
                      loginId, at);
    }
    std::unique_ptr<kvo::server::KvoServer> server;
    std::unique_ptr<IKvoSystemWeb> system;
    std::unique_ptr<IKvoErpWeb> erp;
    QString loginId;
};

// Many rows written into the tables named: no journal, their indexes dropped first and made again
// (with the planner's statistics) by Finish, after the caller's transaction committed; Finish
// leaves them on disk.
class TBulkWrite {
public:
    TBulkWrite(kvo::server::ServerDb& Db, const QStringList& Tables) : m_db(Db) {
        m_db.execScript(u"PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"_s);
        {
            QStringList marks;
            std::vector<QVariant> names;
            for (const QString& table : Tables) {
                marks << u"?"_s;
                names.emplace_back(table);
            }
            kvo::server::Statement st(m_db,
                                      u"SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql "
                                      "IS NOT NULL AND tbl_name IN ("_s +
                                          marks.join(u", "_s) + u')');
            st.bindAll(names);
            while (st.next()) {
                m_names << st.text(0);
                m_indexes << st.text(1);
            }
        }
        for (const QString& name : m_names)
            m_db.exec(u"DROP INDEX \""_s + name + u'"');
    }
    void Finish() {
        for (const QString& index : m_indexes)
            m_db.exec(index);
        m_db.execScript(u"ANALYZE; PRAGMA journal_mode = WAL;"_s);
        // On disk before anything is timed: the kernel's write-back of a gigabyte would run
        // into the timed loop.
        ::sync();
    }

private:
    kvo::server::ServerDb& m_db;
    QStringList m_names, m_indexes;
};

// An ERP request handled by the server in process (read, session and rights, the SQL, the packet,
// its compression, the answer written), as the HTTP host hands it over; the answer's body.
inline QByteArray CallErp(kvo::server::KvoServer& Server, const QString& Method,
                          const kvo::soap::SoapParams& Params) {
    const kvo::soap::ServiceInfo& erp = kvo::soap::ErpWebService;
    const QByteArray body = kvo::soap::writeRequest(erp.nameSpace(), Method, Params);
    const auto answer =
        Server.handle(u'"' + erp.nameSpace() + u'#' + Method + u'"', erp.urlPath(), body, u"127.0.0.1"_s);
    if (answer.status != 200) throw std::runtime_error(answer.body.toStdString());
    return answer.body;
}

// The change set of one new vendor with a fresh id and the given name (its code left for the
// server to number).
inline QVariant NewVendor(const QString& Name) {
    TClientDataSet cds;
    cds.FieldDefs()->Add(u"AddressBookId"_s, ftGuid, 38);
    cds.FieldDefs()->Add(u"AddressBookName"_s, ftWideString, 60);
    cds.FieldDefs()->Add(u"State"_s, ftWideString, 10);
    cds.FieldDefs()->Add(u"AddressBookCode"_s, ftWideString, 30);
    cds.CreateDataSet();
    cds.Append();
    cds.Fields()->Fields(0)->setAsString(QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
    cds.Fields()->Fields(1)->setAsString(Name);
    cds.Fields()->Fields(2)->setAsString(u"启用"_s);
    cds.Post();
    return PackVariant(cds.Delta());
}

// A packet of `rows` rows written as two and the last repeated (the rows never built here): the
// count in its header (bytes 14-17) and the second row's bytes again and again.
inline QByteArray RepeatedRows(const std::function<QByteArray(int)>& Write, int Rows) {
    const QByteArray one = Write(1), two = Write(2);
    const QByteArray row = two.mid(one.size());
    QByteArray out = one;
    const uint32_t count = uint32_t(Rows);
    std::memcpy(out.data() + 14, &count, 4);
    out.reserve(one.size() + qsizetype(Rows) * row.size());
    for (int i = 1; i < Rows; ++i)
        out.append(row);
    return out;
}

// `Rows` attendance requests of today as the attendance page sends them, each with a note of
// `NoteChars` characters, the first without its type (so that the server reads them all and then
// refuses the first); with or without the bill kind's column.
inline QByteArray AttendanceRequests(int Rows, int NoteChars, bool WithBillType) {
    return RepeatedRows(
        [&](int n) {
            TClientDataSet cds;
            if (WithBillType) cds.FieldDefs()->Add(u"BillType"_s, ftWideString, 30);
            cds.FieldDefs()->Add(u"WorkExceptionType"_s, ftWideString, 30);
            cds.FieldDefs()->Add(u"FromDate"_s, ftDateTime);
            cds.FieldDefs()->Add(u"ToDate"_s, ftDateTime);
            cds.FieldDefs()->Add(u"SubmitNote"_s, ftWideString, 300);
            cds.CreateDataSet();
            const QDateTime day(QDate::currentDate(), QTime(0, 0));
            for (int i = 0; i < n; ++i) {
                cds.Append();
                if (WithBillType) cds.FieldByName(u"BillType"_s)->setAsString(u"考勤申请单"_s);
                if (i > 0) cds.FieldByName(u"WorkExceptionType"_s)->setAsString(u"事假"_s);
                cds.FieldByName(u"FromDate"_s)->setAsDateTime(day);
                cds.FieldByName(u"ToDate"_s)->setAsDateTime(day);
                cds.FieldByName(u"SubmitNote"_s)->setAsString(QString(NoteChars, u'假'));
                cds.Post();
            }
            return cds.Delta();
        },
        Rows);
}

// A client data set over a packed answer.
inline std::unique_ptr<TClientDataSet> Open(const QVariant& Packed) {
    auto cds = std::make_unique<TClientDataSet>();
    cds->setData(UnpackVariant(Packed).toByteArray());
    return cds;
}

// The packet of an answer, unpacked.
inline QByteArray PacketOf(const QByteArray& Answer) {
    const auto r = kvo::soap::parseResponse(Answer.constData(), size_t(Answer.size()));
    return UnpackVariant(QVariant(r.result()->bytes)).toByteArray();
}

// Writes the server database's whole schema (tables, indexes, views and triggers as the server
// holds them after every step) into an empty baseline database, so a baseline's writes meet the
// same keys, indexes and guards as the server's.
inline void CopySchema(sqlite3* Base, const QString& ServerDatabase) {
    kvo::server::ServerDb db(ServerDatabase);
    kvo::server::Statement st(db, u"SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE "
                                  "'sqlite_%' ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 "
                                  "WHEN 'view' THEN 2 ELSE 3 END, rowid"_s);
    while (st.next()) {
        char* error = nullptr;
        if (sqlite3_exec(Base, st.text(0).toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string text = error ? error : "baseline schema";
            sqlite3_free(error);
            throw std::runtime_error(text);
        }
    }
}

// The server's database opened read-only and set up as the server sets up its connection.
class TBaselineDb {
public:
    explicit TBaselineDb(const QString& Path) {
        sqlite3_open_v2(Path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(m_db, "PRAGMA mmap_size = 0; PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
    }
    ~TBaselineDb() { sqlite3_close(m_db); }
    TBaselineDb(const TBaselineDb&) = delete;
    TBaselineDb& operator=(const TBaselineDb&) = delete;
    sqlite3* get() const { return m_db; }

    // A statement run directly, every column of every row read; its row count.
    int Run(const QByteArray& Sql, const std::vector<std::string>& Params) const {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, Sql.constData(), -1, &st, nullptr);
        for (size_t i = 0; i < Params.size(); ++i)
            sqlite3_bind_text(st, int(i + 1), Params[i].c_str(), -1, SQLITE_TRANSIENT);
        int rows = 0;
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            ++rows;
        }
        sqlite3_finalize(st);
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
};

} // namespace kvo::bench
