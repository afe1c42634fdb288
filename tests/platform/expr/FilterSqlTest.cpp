/*
 * Checks how filter texts and select lists are turned into SQL. A filter goes through sql(), which
 * parses it, binds it to Schema when asked, and renders it with columnFor while its literals
 * collect in an SqlParams; describe() then flattens those values so that their types and order
 * compare as one string. Select lists go through SelectList::parse and toSql with the same
 * columnFor. Expected SQL in the tables is compared character for character, so a change of
 * spacing, quoting or parentheses in the generator shows up here. No database is opened: text and
 * parameters are all that is judged.
 */
#include "platform/base/Errors.h"
#include "platform/expr/FilterExpression.h"
#include "platform/expr/SelectList.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <ostream>

using namespace Qt::StringLiterals;

using namespace kvo::expr;

namespace {

// The server's side of the mapping: known fields become quoted columns, anything else is
// refused with an empty text.
QString columnFor(QStringView field) {
    // Holds more names than Schema: OutTotal, ProductType, O2OChat.MemberId and Id serve the
    // select list tests, which never use Schema. A bound filter on one of them would get -1 from
    // Schema::fieldIndex.
    static const QStringList known = {u"Name"_s,        u"Code"_s,   u"Quantity"_s,         u"BillDate"_s,
                                      u"BirthDay"_s,    u"Readed"_s, u"NodeId"_s,           u"OutTotal"_s,
                                      u"ProductType"_s, u"备注"_s,   u"O2OChat.MemberId"_s, u"Id"_s};
    for (const QString& k : known) {
        // The list's own spelling goes into the SQL, whatever case the filter used. A dot becomes
        // quote-dot-quote, so O2OChat.MemberId comes out as "O2OChat"."MemberId", two names quoted
        // apart instead of one name with a dot in it. The copy is needed because replace works in
        // place and k is const.
        if (k.compare(field, Qt::CaseInsensitive) == 0)
            return u'"' + QString(k).replace(u'.', u"\".\""_s) + u'"';
    }
    return QString();
}

// Tells bind() the position and kind of a field. names and kinds are parallel arrays, so a new
// field goes into both at the same place. The kinds decide expected parameters: Readed is Boolean,
// so 'true' is expected as qlonglong:1, and BillDate is DateTime, so '2017-1-1' is expected as
// 2017-01-01 00:00:00.000.
struct Schema : FieldResolver {
    // Linear search that ignores case. The position found is the index fieldKind takes: "quantity"
    // gives 2, and kinds[2] is Integer. A name outside the table gives -1.
    int fieldIndex(QStringView name) const override {
        for (int i = 0; i < int(std::size(names)); ++i) {
            if (name.compare(QString::fromUtf16(names[i]), Qt::CaseInsensitive) == 0) return i;
        }
        return -1;
    }
    // Reads the array without a range check, so index has to be one that fieldIndex found, not its
    // -1.
    ValueKind fieldKind(int index) const override { return kinds[index]; }
    static constexpr const char16_t* names[] = {u"Name",     u"Code",   u"Quantity", u"BillDate",
                                                u"BirthDay", u"Readed", u"NodeId",   u"备注"};
    static constexpr ValueKind kinds[] = {ValueKind::String,   ValueKind::String, ValueKind::Integer,
                                          ValueKind::DateTime, ValueKind::Date,   ValueKind::Boolean,
                                          ValueKind::String,   ValueKind::String};
};

// Each caller passes a fresh params for each filter, so what describe() shows afterwards belongs
// to that filter alone.
QString sql(const QString& filter, SqlParams& params, bool bind) {
    FilterExpression e = FilterExpression::parse(filter);
    // The Schema is a temporary that is gone when this statement ends, so bind() has to take what
    // it needs before it returns; toSql can no longer ask it.
    if (bind) e.bind(Schema());
    return e.toSql(columnFor, params);
}

// Writes the values in order as type:value with " | " between them, or NULL for a null value. The
// type name makes a number sent as text fail the comparison: QString:5 is not qlonglong:5. An
// empty list gives an empty string, as the cases without literals expect.
QString describe(const SqlParams& params) {
    QStringList out;
    // Type and value go into one arg call, so a value that itself holds something like %1 is not
    // searched again for placeholders.
    for (const QVariant& v : params)
        out << (v.isNull() ? u"NULL"_s : u"%1:%2"_s.arg(QString::fromLatin1(v.typeName()), v.toString()));
    return out.join(u" | "_s);
}

} // namespace

// Each row is one filter with the SQL and parameters it must give. Parameters stand in the order
// of their question marks: (Quantity > 5) and (Quantity <= 12.5) gives two marks and then
// qlonglong:5 | double:12.5, the whole number staying an integer.
TEST(FilterSql, BindsEveryLiteralAndMapsFields) {
    struct Case {
        const char16_t* filter;
        // True to bind Schema first; false renders with no field kinds to go by.
        bool bound;
        // Null when the filter must be refused; params is then not looked at.
        const char16_t* sql;
        const char16_t* params;
    } cases[] = {
        {u"(IsCSReply = 0)", false, nullptr, nullptr}, // unknown field: refused below
        {u"((NodeId = 'a') OR (NodeId = 'b'))", true,
         u"((\"NodeId\" = ? COLLATE NOCASE) OR (\"NodeId\" = ? COLLATE NOCASE))", u"QString:a | QString:b"},
        {u"(BillDate >= '2017-1-1') and (BillDate <= '2017-01-31')", true,
         u"((\"BillDate\" >= ?) AND (\"BillDate\" <= ?))",
         u"QString:2017-01-01 00:00:00.000 | QString:2017-01-31 00:00:00.000"},
        // Unbound, a date-shaped text against a column is still sent in the stored form; having
        // no letters, it needs no NOCASE (so the column's own index serves it).
        {u"(BillDate >= '2017-1-1')", false, u"(\"BillDate\" >= ?)", u"QString:2017-01-01 00:00:00.000"},
        {u"(Code = '139-1234 5678')", false, u"(\"Code\" = ?)", u"QString:139-1234 5678"},
        {u"(Code = '139a')", false, u"(\"Code\" = ? COLLATE NOCASE)", u"QString:139a"},
        {u"(Code <> '@')", true, u"(\"Code\" <> ?)", u"QString:@"},
        {u"(Code = 'A')", true, u"(\"Code\" = ? COLLATE NOCASE)", u"QString:A"},
        // An equality with a text of no Latin letters needs no NOCASE either (nothing else folds);
        // an order compare does, the text sorting above some letters.
        {u"(Code = '１')", true, u"(\"Code\" = ?)", u"QString:１"},
        {u"(Name = '台账客户17') and (Code <> '中文')", false, u"((\"Name\" = ?) AND (\"Code\" <> ?))",
         u"QString:台账客户17 | QString:中文"},
        {u"(Name >= '中文')", true, u"(\"Name\" >= ? COLLATE NOCASE)", u"QString:中文"},
        {u"(Name = '中文a')", true, u"(\"Name\" = ? COLLATE NOCASE)", u"QString:中文a"},
        {u"Code Like '12-3'", true, u"(\"Code\" = ?)", u"QString:12-3"},
        {u"(Quantity > 5) and (Quantity <= 12.5)", true, u"((\"Quantity\" > ?) AND (\"Quantity\" <= ?))",
         u"qlonglong:5 | double:12.5"},
        {u"(Readed = False) or (Readed = 'true')", true, u"((\"Readed\" = ?) OR (\"Readed\" = ?))",
         u"qlonglong:0 | qlonglong:1"},
        {u"( not Name like '%x%')", true, u"(NOT (\"Name\" LIKE ? ESCAPE char(92)))", u"QString:%x%"},
        // A backslash of the text is a character like any other.
        {u"Code Not Like 'a\\_%'", true, u"(NOT \"Code\" LIKE ? ESCAPE char(92))", u"QString:a\\\\_%"},
        // "[x]" is the character x itself; a pattern without wildcards is an equality.
        {u"Code Like 'a[%]b[_]'", true, u"(\"Code\" = ? COLLATE NOCASE)", u"QString:a%b_"},
        {u"Code Like '%[%]1[[]'", true, u"(\"Code\" LIKE ? ESCAPE char(92))", u"QString:%\\%1["},
        {u"Code Not Like 'AB12'", true, u"(\"Code\" <> ? COLLATE NOCASE)", u"QString:AB12"},
        {u"(Name Is Null) and ([备注] is not null)", true, u"((\"Name\" IS NULL) AND (\"备注\" IS NOT NULL))",
         u""},
        {u"(Month(BirthDay) = 5) and (Day(BirthDay) = 3)", true,
         u"((CAST(strftime('%m', \"BirthDay\") AS INTEGER) = ?) AND (CAST(strftime('%d', \"BirthDay\") AS "
         u"INTEGER) = ?))",
         u"qlonglong:5 | qlonglong:3"},
        {u"(Year(BillDate) = '2017')", false, u"(CAST(strftime('%Y', \"BillDate\") AS INTEGER) = ?)",
         u"qlonglong:2017"},
        {u"Upper(Name) = 'ABC'", true, u"(upper(\"Name\") = ? COLLATE NOCASE)", u"QString:ABC"},
        {u"Quantity > Quantity", true, u"(\"Quantity\" > \"Quantity\")", u""},
        {u"DATEDIFF(d, BillDate, GETDATE()) > 30", true,
         u"(CAST(julianday(date(strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime'))) - "
         u"julianday(date(\"BillDate\")) AS "
         u"INTEGER) > ?)",
         u"qlonglong:30"},
        {u"(1=0)", false, u"(? = ?)", u"qlonglong:1 | qlonglong:0"},
        {u"", false, u"1", u""},
    };
    for (const auto& c : cases) {
        const QString filter = QString::fromUtf16(c.filter);
        SqlParams params;
        if (!c.sql) {
            // The throw may come from parsing or from rendering, since sql() does both.
            EXPECT_THROW(sql(filter, params, c.bound), EDatabaseError) << filter.toStdString();
            continue;
        }
        // Has to run before describe(), because this call is what fills params.
        EXPECT_EQ(sql(filter, params, c.bound), QString::fromUtf16(c.sql)) << filter.toStdString();
        EXPECT_EQ(describe(params), QString::fromUtf16(c.params)) << filter.toStdString();
    }
}

// Two outcomes pass for each text: an EDatabaseError with the filter prefix, or SQL that shows no
// trace of the text's quotes, comments or keywords. The test does not fix which of the two a text
// gets, so the grammar may accept more or less without a change here.
TEST(FilterSql, HostileTextsAreRefusedOrTravelOnlyAsValues) {
    const char16_t* hostile[] = {
        u"Name = 'x''; DROP TABLE Bill; --'",
        u"Name = 'a'' OR ''1''=''1'",
        u"Name Like '%/* x */%' or Code = '--'",
        u"Name = '\"Code\"'",
        u"Name = 'x'; DELETE FROM Bill",
        u"Name = 'x' -- comment",
        u"Name = 'x' /* c */",
        u"[Name\"; DROP TABLE Bill; --] = 1",
        u"Secret = 1",
        u"sqlite_master.sql Like '%'",
        u"Name = x' OR '1'='1",
        u"Upper(Name) = 'a' union select 1",
    };
    for (const char16_t* h : hostile) {
        const QString filter = QString::fromUtf16(h);
        for (bool bound : {false, true}) {
            SqlParams params;
            QString text;
            try {
                text = sql(filter, params, bound);
            } catch (const EDatabaseError& e) {
                // The prefix is part of what is checked, so a refusal with some other message
                // fails. After it text is still empty, and continue skips the checks on it.
                EXPECT_TRUE(e.message().startsWith(u"过滤条件错误"_s)) << e.message().toStdString();
                continue;
            }
            // Accepted: no quote, comment or statement separator of the text reaches the SQL;
            // the only quotes are those columnFor put around known names.
            QString stripped = text;
            // Name and Code are the known fields these texts use as columns. Their quoted forms
            // have to go first, or the search for a double quote below would trip over columnFor's
            // own quoting.
            for (const QString& col : {u"\"Name\""_s, u"\"Code\""_s})
                stripped.remove(col);
            // Case is ignored because SQL keywords ignore it too: union would also be found as
            // UNION.
            for (const QString& bad :
                 {u"'"_s, u"\""_s, u";"_s, u"--"_s, u"/*"_s, u"DROP"_s, u"DELETE"_s, u"union"_s})
                EXPECT_FALSE(stripped.contains(bad, Qt::CaseInsensitive))
                    << filter.toStdString() << " -> " << text.toStdString();
            // Each text holds at least one literal, so an accepted one with no parameters would
            // have lost its value or put it into the SQL.
            EXPECT_FALSE(params.empty()) << filter.toStdString();
        }
    }
}

// Each row checks one parse three ways: items, column list and grouping. An alias is the field's
// part after the dot, so O2OChat.MemberId is named MemberId, and a name already taken gets a
// number, so Sum(OutTotal),Max(OutTotal) gives OutTotal and OutTotal_2.
TEST(SelectList, ParsesTheListsQueryMethodsTake) {
    struct Case {
        const char16_t* text;
        const char16_t* items; // function:field>alias, "*" for every field
        const char16_t* columns;
        // Empty unless an aggregate stands beside other items. It then repeats those other items
        // without their aliases; Month() is one of them, so its whole CAST expression is grouped
        // by.
        const char16_t* groupBy;
    } cases[] = {
        {u"*", u"*", u"*", u""},
        {u"", u"*", u"*", u""},
        {u"ProductType,Sum(OutTotal)", u"None:ProductType>ProductType Sum:OutTotal>OutTotal",
         u"\"ProductType\" AS \"ProductType\", SUM(\"OutTotal\") AS \"OutTotal\"", u"\"ProductType\""},
        {u"SUM(OutTotal)", u"Sum:OutTotal>OutTotal", u"SUM(\"OutTotal\") AS \"OutTotal\"", u""},
        {u"Name;Code", u"None:Name>Name None:Code>Code", u"\"Name\" AS \"Name\", \"Code\" AS \"Code\"", u""},
        {u"SUM(OutTotal), Name, Code;", u"Sum:OutTotal>OutTotal None:Name>Name None:Code>Code",
         u"SUM(\"OutTotal\") AS \"OutTotal\", \"Name\" AS \"Name\", \"Code\" AS \"Code\"",
         u"\"Name\", \"Code\""},
        {u"O2OChat.MemberId,Secret,Count(Id)", nullptr, nullptr, nullptr}, // Secret is refused by columnFor
        {u"O2OChat.MemberId,Count(Id),count(*)", u"None:O2OChat.MemberId>MemberId Count:Id>Id Count:>Count",
         u"\"O2OChat\".\"MemberId\" AS \"MemberId\", COUNT(\"Id\") AS \"Id\", COUNT(*) AS \"Count\"",
         u"\"O2OChat\".\"MemberId\""},
        {u"Name,Month(BillDate),Sum(OutTotal),Max(OutTotal)",
         u"None:Name>Name Month:BillDate>BillDate Sum:OutTotal>OutTotal Max:OutTotal>OutTotal_2",
         u"\"Name\" AS \"Name\", CAST(strftime('%m', \"BillDate\") AS INTEGER) AS \"BillDate\", "
         u"SUM(\"OutTotal\") AS "
         u"\"OutTotal\", MAX(\"OutTotal\") AS \"OutTotal_2\"",
         u"\"Name\", CAST(strftime('%m', \"BillDate\") AS INTEGER)"},
        {u"[备注],Avg(Quantity),Min(Quantity)",
         u"None:备注>备注 Avg:Quantity>Quantity Min:Quantity>Quantity_2",
         u"\"备注\" AS \"备注\", AVG(\"Quantity\") AS \"Quantity\", MIN(\"Quantity\") AS \"Quantity_2\"",
         u"\"备注\""},
    };
    // Indexed by the number of an item's function, so the order has to follow that enum: None is
    // 0, Sum is 1, Year is 8. A function added to the enum has to be added here at the same place,
    // or items print under a wrong name.
    static const char* fn[] = {"None", "Sum", "Count", "Max", "Min", "Avg", "Month", "Day", "Year"};
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // Parsed outside EXPECT_THROW because the text with Secret is well formed; the refusal is
        // expected from toSql, where columnFor is asked.
        const SelectList list = SelectList::parse(text);
        if (!c.items) {
            EXPECT_THROW(list.toSql(columnFor), EDatabaseError) << text.toStdString();
            continue;
        }
        QStringList items;
        for (const auto& i : list.items())
            items << u"%1:%2>%3"_s.arg(QLatin1String(fn[int(i.function)]), i.field, i.alias);
        // For a star list just the star is compared. An empty text counts as one, as the second
        // row shows.
        EXPECT_EQ(list.isStar() ? u"*"_s : items.join(u' '), QString::fromUtf16(c.items))
            << text.toStdString();
        const SelectSql s = list.toSql(columnFor);
        EXPECT_EQ(s.columns, QString::fromUtf16(c.columns)) << text.toStdString();
        EXPECT_EQ(s.groupBy, QString::fromUtf16(c.groupBy)) << text.toStdString();
    }
}

// Each text must fail in parse itself with exactly this message; toSql is not called, so it does
// not matter that columnFor does not know Total. Positions count from 1: Sum(Total has nine
// characters, and the missing parenthesis is reported at 10, just past the end. In "Name; DROP
// TABLE x" the semicolon separates as a comma does, DROP passes as a field, and the complaint
// falls on TABLE at character 12.
TEST(SelectList, RefusesAnythingElse) {
    const struct {
        const char16_t* text;
        const char16_t* message;
    } cases[] = {
        {u"Name,*", u"选择字段错误（第 6 个字符）：“*”不能与其他字段同用"},
        {u"*,Name", u"选择字段错误（第 2 个字符）：“*”不能与其他字段同用"},
        {u"Sum(Total", u"选择字段错误（第 10 个字符）：缺少右括号"},
        {u"Sum()", u"选择字段错误（第 5 个字符）：函数 Sum 缺少字段名"},
        {u"Sum(*)", u"选择字段错误（第 5 个字符）：函数 Sum 缺少字段名"},
        {u"Sum(Total + 1)", u"选择字段错误（第 11 个字符）：无法识别的字符“+”"},
        {u"DATEDIFF(d, InBillDate, GETDATE())",
         u"选择字段错误（第 1 个字符）：不支持的函数“DATEDIFF”，只能用 "
         u"Sum、Count、Max、Min、Avg、Month、Day、Year"},
        {u"Name Code", u"选择字段错误（第 6 个字符）：字段之间应以逗号分隔，此处为“Code”"},
        {u"Name; DROP TABLE x", u"选择字段错误（第 12 个字符）：字段之间应以逗号分隔，此处为“TABLE”"},
        {u"Name -- x", u"选择字段错误（第 6 个字符）：字段之间应以逗号分隔，此处为“-”"},
        {u"'Name'", u"选择字段错误（第 1 个字符）：缺少字段名，此处为'Name'"},
    };
    for (const auto& c : cases) {
        try {
            SelectList::parse(QString::fromUtf16(c.text));
            // Reached when parse returns normally.
            ADD_FAILURE() << "accepted: " << QString::fromUtf16(c.text).toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf16(c.message)) << QString::fromUtf16(c.text).toStdString();
        }
    }
}

TEST(FilterSql, LongOrListsNestShallowlyAndKeepTheirParameterOrder) {
    // 16 and 17 stay below the switch to an IN list, 1000 and 20000 lie above it.
    for (int n : {1, 16, 17, 1000, 20000}) {
        QStringList terms;
        for (int i = 0; i < n; ++i)
            terms << u"(NodeId = 'n%1')"_s.arg(i);
        SqlParams params;
        // "and" binds tighter than "or", so (Quantity > 1) joins the last NodeId term alone. That
        // leaves n - 1 plain equalities in the chain, the number the checks below work with.
        const QString text = sql(terms.join(u" or "_s) + u" and (Quantity > 1)"_s, params, true);
        // ASSERT rather than EXPECT, because the loop below reads params up to n - 1 and must not
        // run on a shorter list.
        ASSERT_EQ(int(params.size()), n + 1);
        // Question marks are filled by position, so the values must keep their written order even
        // where the equalities became an IN list.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(params[size_t(i)].toString(), u"n%1"_s.arg(i));
        // Deepest parenthesis and the longest run of ORs at one level: both stay small, so
        // SQLite's bound on expression depth (1,000) is never near.
        int depth = 0, deepest = 0;
        // Counting brackets in the text works because the literals are in params and the column
        // names hold none.
        for (QChar ch : text) {
            // Raised before it is compared, so the outermost parenthesis counts as depth 1.
            if (ch == u'(') deepest = std::max(deepest, ++depth);
            if (ch == u')') --depth;
        }
        EXPECT_EQ(depth, 0);
        EXPECT_LE(deepest, 20) << n;
        // More than a short chain of equalities of one field is asked as one IN list in their
        // place; the rest of the chain stays as written.
        if (n - 1 > 16) {
            // With n = 1000 the first 999 equalities share this one list.
            EXPECT_EQ(text.count(u"\"NodeId\" COLLATE NOCASE IN (?"_s), 1) << n;
            // The OR left over joins the IN list to the last equality with its Quantity condition.
            EXPECT_EQ(text.count(u" OR "_s), 1) << n;
        } else {
            // With n = 17, 16 equalities and the AND group make 17 operands and so 16 ORs; with n
            // = 1 there is none.
            EXPECT_EQ(text.count(u" OR "_s), n - 1);
        }
    }
    // A short chain reads as before.
    SqlParams params;
    // Three terms stand side by side in one pair of parentheses, not nested as ((a OR b) OR c).
    EXPECT_EQ(sql(u"(NodeId = 'a') or (NodeId = 'b') or (NodeId = 'c')"_s, params, true),
              u"((\"NodeId\" = ? COLLATE NOCASE) OR (\"NodeId\" = ? COLLATE NOCASE) OR "
              "(\"NodeId\" = ? COLLATE NOCASE))"_s);
}
