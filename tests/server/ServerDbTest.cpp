// The connection layer: what a connection keeps of the schema and of the data, and reads of one
// state.

#include "server/ServerDb.h"
#include "server/ColumnRules.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace kvo::server;

namespace {

QStringList names(ServerDb& db, const QString& table) {
    QStringList out;
    for (const TableColumn& c : TableColumns(db, table))
        out << c.name;
    return out;
}

// The columns a connection kept follow every change of the schema: by another connection, its
// own before the commit, and none left over from a change that was rolled back, even when a
// later change brings the schema's version back to the same number.
TEST(ServerDb, KeptColumnsFollowEverySchemaChange) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"t.sqlite"_s);
    ServerDb a(path, false), b(path, false);
    a.exec(u"CREATE TABLE T (Id INTEGER PRIMARY KEY, Name VARCHAR(20))"_s);
    EXPECT_EQ(names(a, u"T"_s), (QStringList{u"Id"_s, u"Name"_s}));

    b.exec(u"ALTER TABLE T ADD COLUMN Note TEXT"_s);
    EXPECT_EQ(names(a, u"t"_s), (QStringList{u"Id"_s, u"Name"_s, u"Note"_s}));
    {
        ServerDb::Transaction tx(a);
        EXPECT_EQ(names(a, u"T"_s), (QStringList{u"Id"_s, u"Name"_s, u"Note"_s}));
        a.exec(u"ALTER TABLE T ADD COLUMN Extra INTEGER"_s);
        EXPECT_EQ(names(a, u"T"_s), (QStringList{u"Id"_s, u"Name"_s, u"Note"_s, u"Extra"_s}));
    } // rolled back
    b.exec(u"ALTER TABLE T ADD COLUMN Other BLOB"_s);
    EXPECT_EQ(names(a, u"T"_s), (QStringList{u"Id"_s, u"Name"_s, u"Note"_s, u"Other"_s}));
    EXPECT_EQ(names(b, u"T"_s), names(a, u"T"_s));

    b.exec(u"DROP TABLE T"_s);
    EXPECT_THROW(TableColumns(a, u"T"_s), EDatabaseError);
}

// A read transaction reads one state until it ends; inside a writer's transaction it is part of it.
TEST(ServerDb, AReadTransactionReadsOneState) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"t.sqlite"_s);
    ServerDb a(path, false), b(path, false);
    a.exec(u"CREATE TABLE T (Id INTEGER PRIMARY KEY)"_s);
    const auto count = [&] { return a.scalar(u"SELECT count(*) FROM T"_s).toInt(); };
    {
        ServerDb::ReadTransaction read(a);
        EXPECT_EQ(count(), 0);
        b.exec(u"INSERT INTO T (Id) VALUES (1)"_s);
        EXPECT_EQ(count(), 0);
        read.end();
        EXPECT_EQ(count(), 1);
    }
    {
        ServerDb::Transaction tx(a);
        a.exec(u"INSERT INTO T (Id) VALUES (2)"_s);
        ServerDb::ReadTransaction read(a);
        EXPECT_EQ(count(), 2);
        read.end();
        tx.commit(); // the writer's transaction was left to its writer
    }
    EXPECT_EQ(b.scalar(u"SELECT count(*) FROM T"_s).toInt(), 2);
}

// What a reader kept of the data is found only on the snapshot it was read on or a later one
// with the same data: a commit by another connection or by its own lets it go, and nothing is
// found or kept outside a transaction or inside one that wrote.
TEST(ServerDb, KeptDataLastsUntilAnyCommit) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"t.sqlite"_s);
    ServerDb a(path, false), b(path, false);
    a.exec(u"CREATE TABLE T (Id INTEGER PRIMARY KEY)"_s);
    const auto keep = [&](int v) { a.keepForData(u"k"_s, std::make_shared<const int>(v)); };
    const auto kept = [&]() -> std::optional<int> {
        auto p = std::static_pointer_cast<const int>(a.dataKept(u"k"_s));
        return p ? std::optional<int>(*p) : std::nullopt;
    };
    const auto onSnapshot = [&](const std::function<void()>& f) {
        ServerDb::ReadTransaction read(a);
        f();
        read.end();
    };

    keep(1); // outside a transaction: not kept
    onSnapshot([&] { EXPECT_EQ(kept(), std::nullopt); });
    onSnapshot([&] { keep(1); });
    onSnapshot([&] { EXPECT_EQ(kept(), 1); });
    EXPECT_EQ(kept(), std::nullopt); // nor found outside one

    // Another connection's commit while a snapshot is open is seen by the next snapshot only.
    onSnapshot([&] {
        EXPECT_EQ(kept(), 1);
        b.exec(u"INSERT INTO T (Id) VALUES (1)"_s);
        EXPECT_EQ(kept(), 1);
    });
    onSnapshot([&] { EXPECT_EQ(kept(), std::nullopt); });

    // Its own commit.
    onSnapshot([&] { keep(2); });
    a.exec(u"INSERT INTO T (Id) VALUES (2)"_s);
    onSnapshot([&] { EXPECT_EQ(kept(), std::nullopt); });

    // A transaction that wrote finds and keeps nothing, and its rollback leaves nothing.
    onSnapshot([&] { keep(3); });
    {
        ServerDb::Transaction tx(a);
        a.exec(u"INSERT INTO T (Id) VALUES (3)"_s);
        EXPECT_EQ(kept(), std::nullopt);
        keep(4);
    }
    onSnapshot([&] { EXPECT_EQ(kept(), 3); });
}

} // namespace

// A stored date read from its UTF-8 bytes is the same wall clock as read from its text, in the
// stored forms and in the forms only the slow path knows; what is no date stays invalid.
TEST(ServerDb, WallClockFromStoredBytesAsFromText) {
    for (const char* stored : {"2024-02-29 23:59:58.123", "2024-02-29 23:59:58", "2024-02-29",
                               "2024-03-01 08:05", "2024-03-01T08:05:06", "2023-02-29", "2024-13-01 00:00:00",
                               "２０２４-01-01", "", "x024-01-01 00:00:00.000"}) {
        const QDateTime fromText = dbParseWallClock(QString::fromUtf8(stored));
        const QDateTime fromBytes = dbParseWallClock(QByteArrayView(stored));
        EXPECT_EQ(fromBytes, fromText) << stored;
        EXPECT_EQ(fromBytes.isValid(), fromText.isValid()) << stored;
        if (fromBytes.isValid()) {
            EXPECT_EQ(fromBytes.timeSpec(), Qt::UTC) << stored;
        }
    }
    EXPECT_EQ(dbParseWallClock(QByteArrayView("2024-02-29 23:59:58.123")),
              QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123), Qt::UTC));
}

// The milliseconds a packet holds, read straight from the digits, are those of the date and time
// the stored text reads as: across leap days and centuries, at both ends of the calendar, in the
// forms only the slow path knows; a day that does not exist is no date.
TEST(ServerDb, WallClockMillisecondsAsTheDateAndTimeRead) {
    std::vector<QByteArray> stored = {"0001-01-01 00:00:00.000",
                                      "0001-01-01",
                                      "9999-12-31 23:59:59.999",
                                      "2024-02-29 23:59:58.123",
                                      "2023-03-01 00:00:00",
                                      "1900-02-28 12:00:00",
                                      "2000-02-29 01:02:03.004",
                                      "1970-01-01",
                                      "1899-12-30 00:00:00.000",
                                      "2024-03-01 08:05",
                                      "2024-03-01T08:05:06",
                                      "2023-02-29",
                                      "1900-02-29",
                                      "2024-13-01 00:00:00",
                                      "2024-00-10",
                                      "2024-01-32",
                                      "0000-01-01",
                                      "2024-01-01 24:00:00",
                                      "2024-01-01 23:60:00",
                                      "2024-01-01 23:59:60",
                                      "２０２４-01-01",
                                      "",
                                      "x024-01-01 00:00:00.000"};
    // Every day of four years around a century that is no leap year and one that is.
    for (const QDate from : {QDate(1899, 1, 1), QDate(1999, 1, 1)})
        for (QDate d = from; d < from.addYears(4); d = d.addDays(1))
            stored.push_back(d.toString(u"yyyy-MM-dd"_s).toUtf8() + " 13:14:15.016");
    for (const QByteArray& text : stored) {
        QDate date;
        QTime time;
        const bool valid = dbParseWallClock(QByteArrayView(text), date, time);
        int64_t ms = -1;
        EXPECT_EQ(dbWallClockMs(QByteArrayView(text), ms), valid) << text.constData();
        if (valid) {
            EXPECT_EQ(ms, int64_t(date.toJulianDay() - QDate(1, 1, 1).toJulianDay()) * 86400000 +
                              time.msecsSinceStartOfDay())
                << text.constData();
        }
    }
    int64_t ms = 0;
    ASSERT_TRUE(dbWallClockMs(QByteArrayView("0001-01-02 00:00:01.500"), ms));
    EXPECT_EQ(ms, 86401500);
}
