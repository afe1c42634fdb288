// Filters compare texts ignoring case; a text of no letters (for an equality, of no Latin letters)
// is compared without NOCASE so that a column's own index can serve it. In SQLite both forms must answer the
// same for every stored text, whatever its case.

#include "platform/expr/FilterExpression.h"
#include "server/ServerDb.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace kvo;

TEST(CaselessCompare, TextsOfNoLettersCompareAlikeWithAndWithoutNocase) {
    QTemporaryDir dir;
    server::ServerDb db(dir.filePath(u"t.sqlite"_s), false);
    db.execScript(u"CREATE TABLE T (V TEXT);"_s);
    const QStringList stored = {u""_s,
                                u"2017-01-01"_s,
                                u"2017-01-01 00:00:00.000"_s,
                                u"2017-1-1"_s,
                                u"A"_s,
                                u"a"_s,
                                u"Z9"_s,
                                u"z9"_s,
                                u"@"_s,
                                u"["_s,
                                u"`"_s,
                                u"139"_s,
                                u"13912345678"_s,
                                u"1391234567X"_s,
                                u"1391234567x"_s,
                                u"中文"_s,
                                u" "_s,
                                u"-"_s,
                                u"9A"_s,
                                u"9a"_s,
                                u"中文a"_s,
                                u"中文A"_s,
                                u"１"_s,
                                u"台账客户17"_s,
                                u"台账客户17 "_s};
    for (const QString& v : stored)
        db.exec(u"INSERT INTO T (V) VALUES (?)"_s, {v});

    const char16_t* filters[] = {u"V = '2017-01-01'", u"V >= '2017-1-1'", u"V < '2017-01-01 00:00:00.000'",
                                 u"V <= '139'", u"V > '9'", u"V <> '13912345678'", u"V >= '@'", u"V < ' '",
                                 u"V Like '139'", u"V Not Like '2017-1-1'", u"V > '1391234567'", u"V >= ''",
                                 // Equalities of texts without Latin letters (others fold under
                                 // NOCASE no more than digits do).
                                 u"V = '中文'", u"V <> '中文'", u"V = '台账客户17'", u"V = '１'",
                                 u"V Like '台账客户17'", u"V Not Like '中文'", u"V = '['"};
    const auto column = [](QStringView f) {
        return f.compare(u"V", Qt::CaseInsensitive) == 0 ? u"V"_s : QString();
    };
    for (const char16_t* f : filters) {
        SCOPED_TRACE(QString::fromUtf16(f).toStdString());
        expr::SqlParams params;
        const QString where = expr::FilterExpression::parse(QString::fromUtf16(f)).toSql(column, params);
        ASSERT_FALSE(where.contains(u"NOCASE"_s)) << where.toStdString();
        // The same compare forced to ignore case, as texts with letters are sent.
        QString folded = where;
        folded.replace(u"?)"_s, u"? COLLATE NOCASE)"_s);
        const auto rows = [&](const QString& w) {
            return db
                .scalar(u"SELECT group_concat(rowid) FROM (SELECT rowid FROM T WHERE "_s + w +
                            u" ORDER BY rowid)"_s,
                        params)
                .toString();
        };
        EXPECT_EQ(rows(where), rows(folded)) << where.toStdString();
    }
}

// A long "or" of equalities of one field is asked as an IN list: it must answer the rows the
// equalities answer one by one, codes of letters (ignoring case) and of digits alike, with the
// other terms of the chain kept.
TEST(CaselessCompare, ALongListOfEqualitiesAnswersAsItsTermsDo) {
    QTemporaryDir dir;
    server::ServerDb db(dir.filePath(u"t.sqlite"_s), false);
    db.execScript(u"CREATE TABLE T (V TEXT, N INTEGER);"_s);
    for (int i = 0; i < 200; ++i) {
        db.exec(u"INSERT INTO T (V, N) VALUES (?, ?)"_s, {u"86%1"_s.arg(i, 13, 10, QLatin1Char('0')), i});
        db.exec(u"INSERT INTO T (V, N) VALUES (?, ?)"_s, {u"ab%1x"_s.arg(i), i});
    }
    QStringList terms;
    for (int i = 0; i < 200; i += 3) {
        terms << u"(V = '86%1')"_s.arg(i, 13, 10, QLatin1Char('0'));
        terms << u"(V = 'AB%1X')"_s.arg(i + 1);
        if (i % 30 == 0) terms << u"(N = %1)"_s.arg(i + 2);
    }
    terms << u"(V = 'nothing')"_s;
    const QString filter = terms.join(u" or "_s);
    const auto column = [](QStringView f) { return f.toString(); };
    expr::SqlParams params;
    const QString where = expr::FilterExpression::parse(filter).toSql(column, params);
    ASSERT_TRUE(where.contains(u"V IN ("_s)) << where.left(300).toStdString();
    ASSERT_TRUE(where.contains(u"V COLLATE NOCASE IN ("_s)) << where.left(300).toStdString();
    // The terms one by one, as SQLite is told them without the list.
    QStringList each;
    expr::SqlParams eachParams;
    for (const QString& t : terms) {
        expr::SqlParams p;
        each << expr::FilterExpression::parse(t).toSql(column, p);
        eachParams.insert(eachParams.end(), p.begin(), p.end());
    }
    const auto rows = [&](const QString& w, const expr::SqlParams& p) {
        return db
            .scalar(u"SELECT group_concat(rowid) FROM (SELECT rowid FROM T WHERE "_s + w +
                        u" ORDER BY rowid)"_s,
                    p)
            .toString();
    };
    const QString expected = rows(each.join(u" OR "_s), eachParams);
    EXPECT_EQ(expected.count(u','), 67 + 67 + 2 * 7 - 1);
    EXPECT_EQ(rows(where, params), expected);
}

// A Like with wildcards ignores the case of Latin letters on the server as the client's own
// filter does, whatever else the text holds: both answer the same rows.
TEST(CaselessCompare, ALikeWithWildcardsAnswersWhatTheClientsFilterAnswers) {
    QTemporaryDir dir;
    server::ServerDb db(dir.filePath(u"t.sqlite"_s), false);
    db.execScript(u"CREATE TABLE T (V TEXT);"_s);
    const QStringList stored = {u"王丽"_s,        u"王丽Ab"_s, u"aB王丽"_s,      u"ABC"_s,
                                u"abc"_s,         u"xAbCx"_s,  u"13912345678"_s, u"1391234567X"_s,
                                u"1391234567x"_s, u"a_b"_s,    u"A%B"_s,         u"中文A"_s,
                                u"中文a"_s,       u"Ä"_s,      u"ä"_s,           u""_s};
    for (const QString& v : stored)
        db.exec(u"INSERT INTO T (V) VALUES (?)"_s, {v});

    struct Fields : expr::FieldResolver {
        int fieldIndex(QStringView name) const override {
            return name.compare(u"V", Qt::CaseInsensitive) == 0 ? 0 : -1;
        }
        expr::ValueKind fieldKind(int) const override { return expr::ValueKind::String; }
    };
    struct Row : expr::RowSource {
        QString v;
        expr::Value value(int) const override { return expr::Value::fromText(v); }
    };
    const char16_t* filters[] = {u"V Like '%王丽%'",      u"V Like '%ab%'",    u"V Like 'AB%'",
                                 u"V Like '%x'",          u"V Not Like '%B%'", u"V Like '中文_'",
                                 u"V Like 'a[_]%'",       u"V Like '%[%]b'",   u"V Like '139%X'",
                                 u"not (V Like '%王丽%')"};
    for (const char16_t* f : filters) {
        SCOPED_TRACE(QString::fromUtf16(f).toStdString());
        expr::FilterExpression filter = expr::FilterExpression::parse(QString::fromUtf16(f));
        expr::SqlParams params;
        const QString where = filter.toSql([](QStringView c) { return c.toString(); }, params);
        const QString onServer = db.scalar(u"SELECT group_concat(rowid) FROM (SELECT rowid FROM T WHERE "_s +
                                               where + u" ORDER BY rowid)"_s,
                                           params)
                                     .toString();
        Fields fields;
        filter.bind(fields);
        QStringList inClient;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            Row row;
            row.v = stored[i];
            if (filter.matches(row, true)) inClient << QString::number(i + 1);
        }
        EXPECT_EQ(onServer, inClient.join(u','));
        EXPECT_FALSE(onServer.isEmpty());
    }
}
