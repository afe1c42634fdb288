#include "server/ServerDb.h"

#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/DateCodec.h"

#include <QLoggingCategory>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

Q_LOGGING_CATEGORY(lcDb, "kvo.server.db")

// The columns of a unique key SQLite names ("UNIQUE constraint failed: T.CompanyCode, T.Name"),
// without the table and without the company, which every row shares.
QStringList uniqueColumns(const QString& message) {
    QStringList out;
    for (const QString& part : message.section(u"failed: "_s, 1).split(u',', Qt::SkipEmptyParts)) {
        const QString column = part.trimmed().section(u'.', -1);
        if (!column.isEmpty() && column.compare(u"CompanyCode", Qt::CaseInsensitive) != 0) out << column;
    }
    return out;
}

// What the caller is told of a failed statement: the kind of failure in the program's words,
// never the statement (the operator's log has that).
QString failureText(int code, const QString& message) {
    const QString detail = message.section(u"failed: "_s, 1).trimmed();
    switch (code) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE: {
        const QStringList columns = uniqueColumns(message);
        return columns.isEmpty() ? u"数据重复，不能保存"_s
                                 : u"数据重复，不能保存：%1 的值已经存在"_s.arg(columns.join(u"、"_s));
    }
    case SQLITE_CONSTRAINT_NOTNULL:
        return detail.isEmpty() ? u"缺少必填的数据，不能保存"_s
                                : u"缺少必填的数据，不能保存（%1）"_s.arg(detail);
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return u"数据仍被引用，或引用的数据不存在"_s;
    case SQLITE_CONSTRAINT_TRIGGER:
        // The schema's own triggers refuse in the server's words.
        return message;
    default:
        break;
    }
    switch (code & 0xFF) {
    case SQLITE_CONSTRAINT:
        return u"数据不符合要求，不能保存"_s;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return u"数据库正忙，请稍后再试"_s;
    case SQLITE_INTERRUPT:
        return u"操作用时太长或服务正在停止，已中止"_s;
    case SQLITE_TOOBIG:
        return u"查询条件或数据太大"_s;
    case SQLITE_NOMEM:
        return u"服务器内存不足"_s;
    case SQLITE_FULL:
        return u"服务器磁盘已满"_s;
    case SQLITE_READONLY:
        return u"数据库是只读的，不能保存"_s;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return u"数据库文件已损坏"_s;
    case SQLITE_ERROR:
        if (message.contains(u"too many"_s) || message.contains(u"too large"_s) ||
            message.contains(u"too deep"_s))
            return u"查询条件太复杂"_s;
        break;
    default:
        break;
    }
    return u"数据库操作失败（代码 %1）"_s.arg(code);
}

} // namespace

QString dbDateTimeText(const QDateTime& dt) {
    return dt.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
}

QString dbDateText(const QDate& d) {
    return d.toString(u"yyyy-MM-dd"_s) + u" 00:00:00.000"_s;
}

namespace {

// "yyyy-MM-dd HH:mm:ss.zzz" (or without ".zzz", or a date alone) read by hand: the stored form,
// read for every date cell of every answer, where QDateTime::fromString would be slow.
char16_t unitOf(QChar c) {
    return c.unicode();
}
char16_t unitOf(char c) {
    return char16_t(uchar(c));
}

// The numbers of the stored form; false when the text has not its shape. The text as UTF-16 or
// as stored (UTF-8): the form is ASCII either way.
struct StoredParts {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
};
template <class Text> bool parseStoredNumbers(const Text& text, StoredParts& p) {
    const qsizetype n = text.size();
    if (n != 10 && n != 19 && n != 23) return false;
    auto at = [&](qsizetype i) { return unitOf(text[i]); };
    auto number = [&](qsizetype from, qsizetype len, int& value) {
        value = 0;
        for (qsizetype i = from; i < from + len; ++i) {
            const char16_t ch = at(i);
            if (ch < u'0' || ch > u'9') return false;
            value = value * 10 + (ch - u'0');
        }
        return true;
    };
    if (at(4) != u'-' || at(7) != u'-' || !number(0, 4, p.y) || !number(5, 2, p.mo) || !number(8, 2, p.d))
        return false;
    if (n > 10 && (at(10) != u' ' || at(13) != u':' || at(16) != u':' || !number(11, 2, p.h) ||
                   !number(14, 2, p.mi) || !number(17, 2, p.sec)))
        return false;
    return n != 23 || (at(19) == u'.' && number(20, 3, p.ms));
}

template <class Text> bool parseStoredParts(const Text& text, QDate& date, QTime& time) {
    StoredParts p;
    if (!parseStoredNumbers(text, p)) return false;
    date = QDate(p.y, p.mo, p.d);
    time = QTime(p.h, p.mi, p.sec, p.ms);
    return date.isValid() && time.isValid();
}

// Days from 0001-01-01 to a valid date of the proleptic Gregorian calendar (QDate's), or -1 for
// a day that does not exist (year 0, month 13, 30 February…).
int64_t daysSinceDayOne(int y, int mo, int d) {
    if (y < 1 || mo < 1 || mo > 12 || d < 1) return -1;
    static constexpr int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    static constexpr int length[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > length[mo - 1] + (mo == 2 && leap ? 1 : 0)) return -1;
    const int64_t past = y - 1;
    return past * 365 + past / 4 - past / 100 + past / 400 + before[mo - 1] + (mo > 2 && leap ? 1 : 0) + d -
           1;
}

template <class Text> bool parseStoredForm(const Text& text, QDateTime& out, Qt::TimeSpec spec) {
    QDate date;
    QTime time;
    if (!parseStoredParts(text, date, time)) return false;
    out = QDateTime(date, time, spec);
    return out.isValid();
}

} // namespace

QDateTime dbParseDateTime(const QString& text) {
    QDateTime fast;
    if (parseStoredForm(text, fast, Qt::LocalTime)) return fast;
    static const QString formats[] = {u"yyyy-MM-dd HH:mm:ss.zzz"_s, u"yyyy-MM-dd HH:mm:ss"_s,
                                      u"yyyy-MM-dd HH:mm"_s, u"yyyy-MM-dd"_s};
    for (const QString& f : formats) {
        QDateTime dt = QDateTime::fromString(text, f);
        if (dt.isValid()) return dt;
    }
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

// A local time asks the C library for the zone, which re-reads /etc/localtime on every call;
// a wall-clock value needs no zone at all.
QDateTime dbParseWallClock(const QString& text) {
    QDateTime fast;
    if (parseStoredForm(text, fast, Qt::UTC)) return fast;
    QDateTime dt = dbParseDateTime(text);
    if (dt.isValid()) dt = QDateTime(dt.date(), dt.time(), Qt::UTC);
    return dt;
}

QDateTime dbParseWallClock(QByteArrayView utf8) {
    QDateTime fast;
    if (parseStoredForm(utf8, fast, Qt::UTC)) return fast;
    return dbParseWallClock(QString::fromUtf8(utf8));
}

bool dbParseWallClock(QByteArrayView utf8, QDate& date, QTime& time) {
    if (parseStoredParts(utf8, date, time)) return true;
    const QDateTime dt = dbParseWallClock(QString::fromUtf8(utf8));
    date = dt.date();
    time = dt.time();
    return dt.isValid();
}

bool dbWallClockMs(QByteArrayView utf8, int64_t& ms) {
    if (StoredParts p; parseStoredNumbers(utf8, p) && p.h < 24 && p.mi < 60 && p.sec < 60) {
        if (const int64_t days = daysSinceDayOne(p.y, p.mo, p.d); days >= 0) {
            ms = days * kvo::data::dates::MsPerDay + ((int64_t(p.h) * 60 + p.mi) * 60 + p.sec) * 1000 + p.ms;
            return true;
        }
    }
    QDate date;
    QTime time;
    if (!dbParseWallClock(utf8, date, time)) return false;
    ms = int64_t(kvo::data::dates::dayFromDate(date) - 1) * kvo::data::dates::MsPerDay +
         time.msecsSinceStartOfDay();
    return true;
}

Statement::Statement(ServerDb& db, const QString& sql) : m_db(db), m_sql(sql.toUtf8()) {
    m_stmt = db.takeStatement(m_sql);
    if (!m_stmt) db.raise(sql);
}

Statement::~Statement() {
    m_db.giveBack(std::move(m_sql), m_stmt);
}

Statement& Statement::bind(const QVariant& v) {
    const int i = ++m_bindIndex;
    int rc = SQLITE_OK;
    if (v.isNull() || !v.isValid()) {
        rc = sqlite3_bind_null(m_stmt, i);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(m_stmt, i, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(m_stmt, i, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, i, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob64(m_stmt, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate: {
            const QByteArray t = dbDateText(v.toDate()).toUtf8();
            rc = sqlite3_bind_text(m_stmt, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            const QByteArray t = dbDateTimeText(v.toDateTime()).toUtf8();
            rc = sqlite3_bind_text(m_stmt, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            if (v.metaType() == QMetaType::fromType<Currency>()) {
                rc = sqlite3_bind_int64(m_stmt, i, v.value<Currency>().raw());
                break;
            }
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK) m_db.raise(u"bind"_s);
    return *this;
}

Statement& Statement::bindAll(const std::vector<QVariant>& values) {
    for (const QVariant& v : values)
        bind(v);
    return *this;
}

bool Statement::next() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    m_db.raise(QString::fromUtf8(sqlite3_sql(m_stmt)));
}

int Statement::exec() {
    while (next()) {
    }
    return sqlite3_changes(m_db.handle());
}

void Statement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_bindIndex = 0;
}

int Statement::columnCount() const {
    return sqlite3_column_count(m_stmt);
}
QString Statement::columnName(int i) const {
    return QString::fromUtf8(sqlite3_column_name(m_stmt, i));
}
QString Statement::columnDeclType(int i) const {
    const char* t = sqlite3_column_decltype(m_stmt, i);
    return t ? QString::fromUtf8(t) : QString();
}
bool Statement::isNull(int i) const {
    return sqlite3_column_type(m_stmt, i) == SQLITE_NULL;
}
bool Statement::isInteger(int i) const {
    return sqlite3_column_type(m_stmt, i) == SQLITE_INTEGER;
}
Statement::Held Statement::held(int i) const {
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER:
        return Held::Integer;
    case SQLITE_FLOAT:
        return Held::Real;
    case SQLITE_TEXT:
        return Held::Text;
    case SQLITE_BLOB:
        return Held::Blob;
    default:
        return Held::Null;
    }
}
qint64 Statement::integer(int i) const {
    return sqlite3_column_int64(m_stmt, i);
}
double Statement::real(int i) const {
    return sqlite3_column_double(m_stmt, i);
}
QString Statement::text(int i) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, i)) : QString();
}
QStringView Statement::textView(int i) const {
    const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(m_stmt, i));
    return p ? QStringView(p, sqlite3_column_bytes16(m_stmt, i) / 2) : QStringView();
}
QByteArrayView Statement::utf8View(int i) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    return p ? QByteArrayView(p, sqlite3_column_bytes(m_stmt, i)) : QByteArrayView();
}
QByteArray Statement::blob(int i) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, i));
    return p ? QByteArray(p, sqlite3_column_bytes(m_stmt, i)) : QByteArray();
}
QVariant Statement::value(int i) const {
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER:
        return qint64(integer(i));
    case SQLITE_FLOAT:
        return real(i);
    case SQLITE_TEXT:
        return text(i);
    case SQLITE_BLOB:
        return blob(i);
    default:
        return {};
    }
}

namespace {

// MulDivHalfEven(a, b, c): a × b ÷ c of whole numbers rounded half to even, as the client rounds
// (SQLite's ROUND goes away from zero on halves, and on doubles); null when any is null or c is 0.
void mulDivHalfEven(sqlite3_context* ctx, int, sqlite3_value** argv) {
    for (int i = 0; i < 3; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const sqlite3_int64 c = sqlite3_value_int64(argv[2]);
    if (c == 0) return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx,
                         MulDivRoundHalfEven(sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]), c));
}

} // namespace

ServerDb::ServerDb(const QString& path, bool durable, Threads threads) {
    const QByteArray p = path.toUtf8();
    if (path != u":memory:") {
        // Readable by its owner only; SQLite gives its WAL files the same permissions. A file that
        // exists is never opened here, only changed by its name: closing any descriptor of it would
        // let go of every lock this process's connections hold on it (POSIX locks are the
        // process's, per file), and another process could then take the WAL away from under
        // them. A new file, created here, is one no connection can have open.
        const int fd = ::open(p.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
        for (const char* suffix : {"", "-wal", "-shm"})
            ::chmod((p + suffix).constData(), 0600);
    }
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                      (threads == Threads::OneAtATime ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX);
    if (sqlite3_open_v2(p.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw EDatabaseError(u"无法打开数据库 %1：%2"_s.arg(path, msg));
    }
    sqlite3_busy_timeout(m_db, 5000);
    sqlite3_progress_handler(m_db, 10000, &ServerDb::progress, this);
    sqlite3_create_function_v2(m_db, "MulDivHalfEven", 3,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               &mulDivHalfEven, nullptr, nullptr, nullptr);
    // Durable: every commit syncs the log before it returns, so a write answered survives a power
    // loss or a crash of the machine, not only of the process.
    execScript(durable ? u"PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"_s
                       : u"PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF;"_s);
}

int ServerDb::progress(void* self) {
    const auto* db = static_cast<const ServerDb*>(self);
    if (db->m_stop && db->m_stop->load(std::memory_order_relaxed)) return 1;
    return db->m_deadline != Clock::time_point::max() && Clock::now() > db->m_deadline ? 1 : 0;
}

ServerDb::~ServerDb() {
    for (sqlite3_stmt* st : std::as_const(m_statements))
        sqlite3_finalize(st);
    sqlite3_close(m_db);
}

namespace {
constexpr qsizetype KeptStatements = 200;
// What an idle pooled connection keeps of its page cache.
constexpr int KeptCacheBytes = 4 << 20;
} // namespace

sqlite3_stmt* ServerDb::takeStatement(const QByteArray& sql) {
    {
        const std::lock_guard lock(m_statementsMutex);
        if (sqlite3_stmt* kept = m_statements.take(sql)) return kept;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    return st;
}

void ServerDb::giveBack(QByteArray&& sql, sqlite3_stmt* st) {
    if (!st) return;
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    // A text already kept (the same text run inside itself) or a full cache: let it go.
    const std::lock_guard lock(m_statementsMutex);
    if (m_statements.size() >= KeptStatements || m_statements.contains(sql)) {
        sqlite3_finalize(st);
        return;
    }
    m_statements.insert(std::move(sql), st);
}

void ServerDb::raise(const QString& what) const {
    const int code = sqlite3_extended_errcode(m_db);
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    qCWarning(lcDb).noquote() << "SQLite error" << code << message << "in:" << what.left(2000);
    if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
        throw EDuplicateError(u"数据库错误："_s + failureText(code, message), uniqueColumns(message));
    throw EDatabaseError(u"数据库错误："_s + failureText(code, message));
}

void ServerDb::execScript(const QString& sql) {
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) raise(sql);
}

int ServerDb::exec(const QString& sql, const std::vector<QVariant>& params) {
    Statement st(*this, sql);
    st.bindAll(params);
    return st.exec();
}

QVariant ServerDb::scalar(const QString& sql, const std::vector<QVariant>& params) {
    Statement st(*this, sql);
    st.bindAll(params);
    if (!st.next()) return {};
    return st.value(0);
}

bool ServerDb::tableExists(const QString& name) {
    return scalar(u"SELECT 1 FROM sqlite_master WHERE name = ?"_s, {name}).isValid();
}

qint64 ServerDb::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(m_db);
}

ServerDb::Transaction::Transaction(ServerDb& db) : m_db(db), m_nested(!sqlite3_get_autocommit(db.handle())) {
    m_db.execScript(m_nested ? u"SAVEPOINT kvo_tx"_s : u"BEGIN IMMEDIATE"_s);
}

ServerDb::Transaction::~Transaction() {
    if (!m_done) {
        try {
            // An error that ended the whole transaction left no savepoint to go back to.
            if (!m_nested)
                m_db.execScript(u"ROLLBACK"_s);
            else if (!sqlite3_get_autocommit(m_db.handle()))
                m_db.execScript(u"ROLLBACK TO kvo_tx; RELEASE kvo_tx"_s);
        } catch (...) {
        }
    }
}

void ServerDb::Transaction::commit() {
    m_db.execScript(m_nested ? u"RELEASE kvo_tx"_s : u"COMMIT"_s);
    m_done = true;
}

void ServerDb::rowChanged(void* self, int op, const char* database, const char* table, long long rowid) {
    // A temporary table is the connection's own and goes with it.
    if (op == SQLITE_INSERT && std::strcmp(database, "main") == 0)
        static_cast<ServerDb*>(self)->m_added[QByteArray(table)].push_back(rowid);
}

void ServerDb::trackAddedRows(std::function<void(const AddedRows& added, bool counted)> onCommit) {
    m_onCommit = std::move(onCommit);
    sqlite3_update_hook(m_db, &ServerDb::rowChanged, this);
    sqlite3_commit_hook(
        m_db,
        [](void* self) {
            auto* db = static_cast<ServerDb*>(self);
            if (!db->m_added.isEmpty()) {
                db->m_onCommit(db->m_added, db->m_counted);
                db->m_added = {};
            }
            return 0;
        },
        this);
    sqlite3_rollback_hook(
        m_db, [](void* self) { static_cast<ServerDb*>(self)->m_added = {}; }, this);
}

bool ServerDb::inTransaction() const {
    return !sqlite3_get_autocommit(m_db);
}

void ServerDb::commitCounted() {
    m_counted = true;
    try {
        execScript(u"COMMIT"_s);
    } catch (...) {
        m_counted = false;
        throw;
    }
    m_counted = false;
}

ServerDb::ReadTransaction::ReadTransaction(ServerDb& db) : m_db(db) {
    // Inside a transaction already (a writer's), the reads are part of it.
    if (!sqlite3_get_autocommit(m_db.handle())) return;
    m_db.exec(u"BEGIN"_s);
    m_began = true;
}

ServerDb::ReadTransaction::~ReadTransaction() {
    if (!m_began || sqlite3_get_autocommit(m_db.handle())) return;
    try {
        m_db.exec(u"ROLLBACK"_s);
    } catch (...) {
    }
}

void ServerDb::ReadTransaction::end() {
    if (m_began && !sqlite3_get_autocommit(m_db.handle())) m_db.exec(u"COMMIT"_s);
    m_began = false;
}

int ServerDb::schemaVersion() {
    // A read snapshot's schema is that of its data version: asked several times a call, read once
    // per version (a writer's own changes may change it uncommitted, so it always reads).
    if (const std::optional<unsigned> version = readSnapshotVersion()) {
        const std::lock_guard lock(m_keptMutex);
        if (m_schemaOfData && m_schemaOfData->first == *version) return m_schemaOfData->second;
    }
    const int schema = int(scalar(u"PRAGMA schema_version"_s).toLongLong());
    if (const std::optional<unsigned> version = readSnapshotVersion()) {
        const std::lock_guard lock(m_keptMutex);
        m_schemaOfData = std::pair{*version, schema};
    }
    return schema;
}

std::optional<unsigned> ServerDb::readSnapshotVersion() {
    unsigned version = 0;
    if (sqlite3_get_autocommit(m_db) || sqlite3_txn_state(m_db, "main") != SQLITE_TXN_READ ||
        sqlite3_file_control(m_db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return std::nullopt;
    return version;
}

std::shared_ptr<const void> ServerDb::schemaKept(const QString& key) {
    const int version = schemaVersion();
    const bool writing = sqlite3_txn_state(m_db, nullptr) == SQLITE_TXN_WRITE;
    const std::lock_guard lock(m_keptMutex);
    if (version != m_keptVersion) {
        m_kept.clear();
        m_keptVersion = version;
        m_keptCommitted = !writing;
    } else if (!writing) {
        m_keptCommitted = true;
    }
    return m_kept.value(key);
}

void ServerDb::keepForSchema(const QString& key, std::shared_ptr<const void> value) {
    // A schema this connection changed and has not committed may yet be rolled back, and its
    // version then come again with other tables: only what was read of a committed one is kept
    // (a writer that changed no table reads the committed one).
    const bool writing = sqlite3_txn_state(m_db, nullptr) == SQLITE_TXN_WRITE;
    const std::lock_guard lock(m_keptMutex);
    if (writing && !m_keptCommitted) return;
    m_kept.insert(key, std::move(value));
}

std::optional<unsigned> ServerDb::snapshotDataVersion() {
    if (sqlite3_get_autocommit(m_db)) return std::nullopt;
    // A transaction that has read nothing yet takes its snapshot now.
    if (sqlite3_txn_state(m_db, "main") == SQLITE_TXN_NONE) schemaVersion();
    return readSnapshotVersion();
}

std::shared_ptr<const void> ServerDb::dataKept(const QString& key) {
    const std::optional<unsigned> version = snapshotDataVersion();
    if (!version) return nullptr;
    const std::lock_guard lock(m_keptMutex);
    if (*version != m_dataKeptVersion) {
        m_dataKept.clear();
        m_dataKeptVersion = *version;
    }
    return m_dataKept.value(key);
}

void ServerDb::keepForData(const QString& key, std::shared_ptr<const void> value) {
    const std::optional<unsigned> version = snapshotDataVersion();
    if (!version) return;
    const std::lock_guard lock(m_keptMutex);
    if (*version != m_dataKeptVersion) {
        m_dataKept.clear();
        m_dataKeptVersion = *version;
    }
    m_dataKept.insert(key, std::move(value));
}

DbPool::DbPool(QString path, bool durable, std::function<void(ServerDb&)> setup)
    : m_path(std::move(path)), m_durable(durable), m_setup(std::move(setup)) {}

DbPool::~DbPool() = default;

DbPool::Lease DbPool::acquire() {
    std::unique_lock lock(m_mutex);
    if (!m_idle.empty()) {
        ServerDb* db = m_idle.back();
        m_idle.pop_back();
        return Lease(*this, db);
    }
    lock.unlock();
    return Lease(*this, open());
}

ServerDb* DbPool::open() {
    // Opening takes a moment; others go on meanwhile.
    auto db = std::make_unique<ServerDb>(m_path, m_durable, ServerDb::Threads::OneAtATime);
    db->watchStop(&m_stopping);
    if (m_setup) m_setup(*db);
    std::lock_guard lock(m_mutex);
    m_all.push_back(std::move(db));
    return m_all.back().get();
}

DbPool::Lease DbPool::acquireWriter() {
    bool leased = false;
    {
        std::lock_guard lock(m_mutex);
        leased = m_writerLeased;
        if (m_writer && !leased) {
            m_writerLeased = true;
            return Lease(*this, m_writer);
        }
    }
    // Only a call holding the write lock asks, so the writer is free; should it not be, the call
    // writes through a connection of its own, as any call may.
    if (leased) return acquire();
    ServerDb* db = open();
    // A call's writes are one transaction and a method's own transactions savepoints of it, so
    // each savepoint journals the pages it changes; on disk that is a write for every page a sale
    // changes. The writer keeps them in memory: what one call changes is bounded (its change set's
    // rows, a bill's lines), and the writer runs no report's sort.
    db->execScript(u"PRAGMA temp_store = MEMORY"_s);
    std::lock_guard lock(m_mutex);
    m_writer = db;
    m_writerLeased = true;
    return Lease(*this, db);
}

DbPool::Lease::~Lease() {
    if (!m_db) return;
    m_db->setDeadline(ServerDb::Clock::time_point::max());
    bool writer = false;
    {
        std::lock_guard lock(m_pool.m_mutex);
        writer = m_db == m_pool.m_writer;
    }
    if (writer) {
        // The next writer starts outside any transaction, whatever this one left.
        if (!sqlite3_get_autocommit(m_db->handle()))
            sqlite3_exec(m_db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        std::lock_guard lock(m_pool.m_mutex);
        m_pool.m_writerLeased = false;
        return;
    }
    // A connection waiting in the pool keeps a few megabytes of pages, not all its call read
    // (up to its cache's 16 MB): the pool holds as many connections as calls ever ran at once.
    int used = 0, highest = 0;
    sqlite3_db_status(m_db->handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
    if (used > KeptCacheBytes) sqlite3_db_release_memory(m_db->handle());
    std::lock_guard lock(m_pool.m_mutex);
    m_pool.m_idle.push_back(m_db);
}

void DbPool::shrink(int keep) {
    std::vector<std::unique_ptr<ServerDb>> closing;
    {
        std::lock_guard lock(m_mutex);
        const auto close = [&](ServerDb* db) {
            const auto it =
                std::find_if(m_all.begin(), m_all.end(), [&](const auto& p) { return p.get() == db; });
            closing.push_back(std::move(*it));
            m_all.erase(it);
        };
        // The writer idle counts among those kept, and is kept first.
        const bool writerIdle = m_writer && !m_writerLeased;
        const int others = std::max(0, keep) - (writerIdle ? 1 : 0);
        while (int(m_idle.size()) > std::max(0, others)) {
            // The longest idle first: the most recently used stay (their statements are warm).
            ServerDb* db = m_idle.front();
            m_idle.erase(m_idle.begin());
            close(db);
        }
        if (writerIdle && keep <= 0) {
            close(m_writer);
            m_writer = nullptr;
        }
        for (ServerDb* db : m_idle)
            sqlite3_db_release_memory(db->handle());
        if (m_writer && !m_writerLeased) sqlite3_db_release_memory(m_writer->handle());
    }
    // Closed outside the lock: a call may take a connection meanwhile.
}

int DbPool::size() {
    std::lock_guard lock(m_mutex);
    return int(m_all.size());
}

void DbPool::stop() {
    m_stopping = true;
    std::lock_guard lock(m_mutex);
    for (const auto& db : m_all)
        sqlite3_interrupt(db->handle());
}

QString quoteIdent(const QString& name) {
    QString q = name;
    q.replace(u'"', u"\"\""_s);
    return u'"' + q + u'"';
}

QVariant toDb(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<Currency>()) return qlonglong(v.value<Currency>().raw());
    return v;
}

} // namespace kvo::server
