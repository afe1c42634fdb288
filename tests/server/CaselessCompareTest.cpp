// Filters compare texts ignoring case; a text of no letters is compared without NOCASE so that a
// column's own index can serve it. In SQLite both forms must answer the same for every stored
// text, whatever its case.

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
                                u"9a"_s};
    for (const QString& v : stored)
        db.exec(u"INSERT INTO T (V) VALUES (?)"_s, {v});

    const char16_t* filters[] = {u"V = '2017-01-01'",
                                 u"V >= '2017-1-1'",
                                 u"V < '2017-01-01 00:00:00.000'",
                                 u"V <= '139'",
                                 u"V > '9'",
                                 u"V <> '13912345678'",
                                 u"V >= '@'",
                                 u"V < ' '",
                                 u"V Like '139'",
                                 u"V Not Like '2017-1-1'",
                                 u"V > '1391234567'",
                                 u"V >= ''"};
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
