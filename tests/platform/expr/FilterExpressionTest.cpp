/*
 * Runs filter texts through their whole path: FilterExpression::parse reads the text, bind ties
 * its names to the fields of a FieldResolver, and matches judges one RowSource at a time. The
 * order matters, since matching before binding throws. A small in-memory Table plays the resolver
 * and holds the rows, and its kept method performs the three steps and returns the surviving row
 * indexes as text, so a case is just a filter and an expected string. Failing filters are compared
 * by their full message, including a character position that starts at 1. LikePattern and the date
 * text functions are also tested directly, without a filter around them.
 */
#include "platform/expr/FilterExpression.h"
#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/expr/ExprDates.h"
#include "platform/expr/LikePattern.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <ostream>

using namespace Qt::StringLiterals;

using namespace kvo::expr;

namespace {

// A small table: one schema, rows of typed cells. Text cells own their QString so the views
// handed to the evaluator stay valid.
struct Cell {
    // The kind says which of the other members counts; the rest keep their defaults. A default
    // Cell is therefore a null.
    ValueKind kind = ValueKind::Null;
    QString text;
    int64_t integer = 0;
    double real = 0;
    bool boolean = false;
};

Cell nul() {
    return {};
}
Cell str(const char16_t* s) {
    return {ValueKind::String, QString::fromUtf16(s)};
}
Cell num(int64_t i) {
    return {ValueKind::Integer, {}, i};
}
Cell cur(const char* s) {
    // Money travels in the integer member as the raw value of Currency, with the kind telling it
    // apart from a plain integer. The text must be a valid amount, because the result is
    // dereferenced unchecked.
    return {ValueKind::Currency, {}, Currency::fromString(QString::fromLatin1(s))->raw()};
}
Cell flt(double d) {
    // The initializers are positional, so the text and the integer have to be filled in before the
    // real number can be given.
    return {ValueKind::Float, {}, 0, d};
}
Cell boo(bool b) {
    return {ValueKind::Boolean, {}, 0, 0, b};
}
// The text decides the kind: "1990-05-03" becomes a Date cell and "2017-01-01 10:00:00" a DateTime
// cell.
Cell dt(const char* text) {
    ValueKind k;
    int64_t ms = 0;
    EXPECT_TRUE(ParseTemporalText(QString::fromLatin1(text), k, ms)) << text;
    return {k, {}, ms};
}

class Table : public FieldResolver {
public:
    struct Row : RowSource {
        std::vector<Cell> cells;
        // Copies all members whatever the kind, leaving the evaluator to pick by kind. An index
        // beyond the cells throws from at().
        Value value(int i) const override {
            const Cell& c = cells.at(size_t(i));
            Value v;
            v.kind = c.kind;
            v.integer = c.integer;
            v.real = c.real;
            v.boolean = c.boolean;
            v.text = c.text;
            return v;
        }
    };

    Table(std::vector<std::pair<QString, ValueKind>> schema) : m_schema(std::move(schema)) {}
    // Names compare without regard to case and the first match wins. The index returned is the one
    // later passed to fieldKind and to Row::value, so cells must be stored in schema order.
    int fieldIndex(QStringView name) const override {
        for (size_t i = 0; i < m_schema.size(); ++i) {
            if (m_schema[i].first.compare(name, Qt::CaseInsensitive) == 0) return int(i);
        }
        // Tells bind that the field does not exist.
        return -1;
    }
    ValueKind fieldKind(int index) const override { return m_schema.at(size_t(index)).second; }

    std::vector<Row> rows;

    // The indexes of the rows a filter keeps, as "0,2".
    QString kept(const QString& filter, bool ci = false) const {
        // One parse and one bind serve all rows. Case folding is chosen at matches, not at parse,
        // so it is no part of the parsed expression.
        FilterExpression e = FilterExpression::parse(filter);
        e.bind(*this);
        QStringList out;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (e.matches(rows[i], ci)) out << QString::number(i);
        }
        return out.join(u',');
    }

private:
    std::vector<std::pair<QString, ValueKind>> m_schema;
};

// Builds four rows, referred to below by index 0 to 3. Many expected results depend on these exact
// values, so changing a cell or the row order means going through the cases again.
Table makeTable() {
    Table t({{u"Name"_s, ValueKind::String},
             {u"Code"_s, ValueKind::String},
             {u"Quantity"_s, ValueKind::Integer},
             {u"Price"_s, ValueKind::Currency},
             {u"Rate"_s, ValueKind::Float},
             {u"BillDate"_s, ValueKind::DateTime},
             {u"BirthDay"_s, ValueKind::Date},
             {u"Readed"_s, ValueKind::Boolean},
             {u"ExecuteQuantity"_s, ValueKind::Integer},
             {u"备注"_s, ValueKind::String},
             {u"Note"_s, ValueKind::String}});
    auto add = [&](std::vector<Cell> cells) {
        // Row has virtual functions and so is no aggregate; its cells are moved in after
        // construction.
        Table::Row r;
        r.cells = std::move(cells);
        t.rows.push_back(std::move(r));
    };
    // Name, Code, Quantity, Price, Rate, BillDate, BirthDay, Readed, ExecuteQuantity, 备注, Note
    add({str(u"华为Mate 8金(64G)"), str(u"ABC-001"), num(5), cur("1234.5"), flt(0.5),
         dt("2017-01-01 10:00:00"), dt("1990-05-03"), boo(false), num(3), str(u"老客户"), str(u"x_y%z")});
    // Midnight on the last day of January. The condition BillDate <= '2017-01-31' keeps this row
    // but drops row 3, which is at 23:59:59 on the same day, because a date without a time means
    // its midnight.
    add({str(u"小米 note"), str(u"abc-002"), num(0), cur("12.7"), flt(1.25), dt("2017-01-31 00:00:00"),
         dt("2000-12-31"), boo(true), num(0), str(u""), str(u"it's")});
    // Only Code and Quantity have values here, which makes this the row for the rules on nulls.
    add({nul(), str(u"XYZ"), num(-5), nul(), nul(), nul(), nul(), nul(), nul(), nul(), nul()});
    // Code starts with a character stored as two UTF-16 units. Code Like '_X' must still find it,
    // so the underscore has to stand for a whole character.
    add({str(u"OPPO R9"), str(u"𠀀X"), num(10), cur("13"), flt(12.999), dt("2017-01-31 23:59:59"),
         dt("1990-12-03"), boo(false), num(10), str(u"新客户"), str(u"Note")});
    return t;
}

struct KeepCase {
    const char16_t* filter;
    const char* kept;
    bool ci = false;
};

} // namespace

TEST(FilterExpression, KeepsTheRowsTheConditionHoldsFor) {
    const Table t = makeTable();
    // In row 2 the price is null, so Price > 100 is unknown, and so is its negation: not (Price >
    // 100) keeps rows 1 and 3 alone. An or with a true side still holds, which is how Code = 'XYZ'
    // brings row 2 back. For precedence, Quantity = 5 or Quantity = 0 and Code = 'XYZ' keeps just
    // row 0, since row 1 has quantity 0 but another code.
    const KeepCase cases[] = {
        // comparisons of each kind
        {u"(Quantity = 5)", "0"},
        {u"(Quantity <> 5)", "1,2,3"},
        {u"Quantity != 5", "1,2,3"},
        {u"(Quantity > 0) and (Quantity <= 10)", "0,3"},
        {u"Quantity >= -5", "0,1,2,3"},
        {u"(Quantity = -5)", "2"},
        {u"(Price = 1234.5)", "0"},
        {u"(Price >= 12) and (Price < 13)", "1"},
        {u"Price = 13", "3"},
        {u"Price = '13.0'", "3"},
        {u"Rate < 1", "0"},
        {u"Rate >= 12.999", "3"},
        {u"Rate = 1.25", "1"},
        // texts, Chinese, quotes, field names in brackets and with Chinese characters
        {u"Name = '华为Mate 8金(64G)'", "0"},
        {u"[备注] = '老客户'", "0"},
        {u"备注 = '新客户'", "3"},
        {u"(备注 <> '')", "0,3"},
        {u"Note = 'it''s'", "1"},
        {u"Code > 'X'", "1,2,3"},
        // case: sensitive by default, folded on request
        {u"Code = 'abc-001'", ""},
        {u"Code = 'abc-001'", "0", true},
        {u"Upper(Code) = 'ABC-002'", "1"},
        {u"Lower(Name) = 'oppo r9'", "3"},
        // Like: contains, prefix, suffix, exact, _ and %, not like
        {u"Name Like '%Mate%'", "0"},
        {u"Name like '%mate%'", ""},
        {u"Name like '%mate%'", "0", true},
        {u"Code Like 'ABC%'", "0"},
        {u"Code Like 'abc%'", "0,1", true},
        {u"Code Like '%002'", "1"},
        {u"Code Like 'XYZ'", "2"},
        {u"Code Like 'ABC-00_'", "0"},
        {u"Code Like '_BC%1'", "0"},
        {u"Code Like '_X'", "3"},
        {u"Code Like '%'", "0,1,2,3"},
        {u"Note Like 'x_y%z'", "0"},
        {u"Note Like '%''%'", "1"},
        {u"Name Like '%金(64G)'", "0"},
        {u"Name Like '%a%e%'", "0"},
        {u"Name Like '%e%e%'", ""},
        {u"Upper(Name) Like '%NOTE'", "1"},
        {u"( not Name like '%Mate%')", "1,3"},
        {u"Name not like '%Mate%'", "1,3"},
        {u"(Name Like '%R9%') or (Code Like '%R9%') or (备注 Like '%R9%')", "3"},
        // nulls: a comparison with null is neither true nor false
        {u"Name Is Null", "2"},
        {u"(Name Is Not Null) and (备注 is not null)", "0,1,3"},
        {u"not (Price > 100)", "1,3"},
        {u"(Price > 100) or (Code = 'XYZ')", "0,2"},
        // field against field
        {u"(Quantity > ExecuteQuantity)", "0"},
        {u"(ExecuteQuantity < Quantity)", "0"},
        {u"Quantity = ExecuteQuantity", "1,3"},
        // dates written yyyy-mm-dd or yyyy-m-d against date fields
        {u"(BillDate >= '2017-01-01') and (BillDate <= '2017-01-31')", "0,1"},
        {u"(BillDate >= '2017-1-1') and (BillDate < '2017-2-1')", "0,1,3"},
        {u"BillDate = '2017-01-01 10:00'", "0"},
        {u"BillDate > '2017-01-31 23:59:58'", "3"},
        {u"BirthDay = '1990-5-3'", "0"},
        {u"(Month(BirthDay) = 12) and (Day(BirthDay) = 31)", "1"},
        {u"(Month(BirthDay) = 5) and (Day(BirthDay) = 3)", "0"},
        {u" (Year(BillDate) = '2017') and  (Month(BillDate) = '1') ", "0,1,3"},
        {u"Month(BirthDay) = 12", "1,3"},
        {u"DateDiff(d, BirthDay, BillDate) > 9000", "0,3"},
        {u"DATEDIFF(d, BillDate, '2017-02-01') = 1", "1,3"},
        {u"DateDiff(m, BirthDay, BillDate) = 193", "1"},
        // Booleans against True/False and 1/0
        {u"Readed = True", "1"},
        {u"(Readed = 0)", "0,3"},
        {u"Readed = 1", "1"},
        {u"Readed = false", "0,3"},
        {u"Readed = 'True'", "1"},
        // and binds tighter than or; keywords in any case; literal conditions
        {u"Quantity = 5 or Quantity = 0 and Code = 'XYZ'", "0"},
        {u"(Quantity = 5 or Quantity = 0) AND Code Like 'abc%'", "1"},
        {u"((Code = 'XYZ') OR (Code = 'ABC-001'))", "0,2"},
        {u"(1=0)", ""},
        {u"1 = 1", "0,1,2,3"},
        {u"NOT NOT (Quantity = 10)", "3"},
        {u"", "0,1,2,3"},
        {u"   ", "0,1,2,3"},
    };
    // DateDiff counts calendar boundaries, not elapsed time. From 2000-12 to 2017-01 is 17 * 12 -
    // 11 = 193 months, and both 2017-01-31 00:00:00 and 23:59:59 lie one day before 2017-02-01.
    // The filter text is printed on failure because the expected indexes alone would not identify
    // the case.
    for (const auto& c : cases)
        EXPECT_EQ(t.kept(QString::fromUtf16(c.filter), c.ci), QString::fromLatin1(c.kept))
            << QString::fromUtf16(c.filter).toStdString() << (c.ci ? " (case-insensitive)" : "");
}

TEST(FilterExpression, TableQualifiedNamesBindToTheFieldName) {
    const Table t = makeTable();
    // The schema knows just Quantity, so the part before the dot must be ignored when the name is
    // looked up.
    EXPECT_EQ(t.kept(u"(PayO2OIndent.Quantity = 10)"_s), u"3"_s);
    FilterExpression e =
        FilterExpression::parse(u"(Year(SmsSuccess.BillDate) = '2017') and (Code = 'x') and (code <> 'y')");
    // The names are available without a bind. They keep their qualifier and the spelling met
    // first, and code is not listed again after Code.
    EXPECT_EQ(e.fieldNames(), (QStringList{u"SmsSuccess.BillDate"_s, u"Code"_s}));
}

// Shared by the parse errors and the bind errors, which are raised as the same exception type.
struct ErrorCase {
    const char16_t* filter;
    const char16_t* message; // the whole text raised
};

TEST(FilterExpression, MalformedTextsNameThePositionAndWhatWasExpected) {
    // A missing part is reported where it was expected: "(Quantity = 5" has 13 characters, so the
    // bracket is missed at 14. An unclosed string or field name is reported at its opening mark
    // instead, as in "(Name = 'abc)", where the quote is character 9.
    const ErrorCase cases[] = {
        {u"(Quantity = 5", u"过滤条件错误（第 14 个字符）：缺少右括号"},
        {u"(Name = 'abc)", u"过滤条件错误（第 9 个字符）：字符串缺少结束的单引号"},
        {u"Quantity = ", u"过滤条件错误（第 12 个字符）：缺少字段名或值"},
        {u"Quantity 5", u"过滤条件错误（第 10 个字符）：缺少比较运算符，此处为“5”"},
        {u"(Quantity = 5) (Code = 'x')", u"过滤条件错误（第 16 个字符）：缺少 and 或 or，此处为“(”"},
        {u"Quantity = 5)", u"过滤条件错误（第 13 个字符）：多余的右括号"},
        {u"()", u"过滤条件错误（第 2 个字符）：缺少字段名或值，此处为“)”"},
        {u"Name Is Nul", u"过滤条件错误（第 9 个字符）：缺少 Null"},
        {u"Name = Null", u"过滤条件错误（第 8 个字符）：与 Null 比较请用 Is Null 或 Is Not Null"},
        {u"Name not = 'x'", u"过滤条件错误（第 10 个字符）：缺少 Like"},
        {u"备注 = 'a' and", u"过滤条件错误（第 13 个字符）：缺少字段名或值"},
        {u"Quantity = 5; drop table x", u"过滤条件错误（第 13 个字符）：缺少 and 或 or，此处为“;”"},
        {u"Quantity = 5 -- x", u"过滤条件错误（第 14 个字符）：缺少 and 或 or，此处为“-”"},
        {u"Quantity = -x", u"过滤条件错误（第 13 个字符）：负号后缺少数值"},
        {u"Quantity /* x */ = 5", u"过滤条件错误（第 10 个字符）：无法识别的字符“/”"},
        {u"Sum(Quantity) > 5", u"过滤条件错误（第 1 个字符）：不支持的函数“Sum”"},
        {u"Month(BillDate, 1) = 5", u"过滤条件错误（第 15 个字符）：函数 Month 只有 1 个参数"},
        {u"DateDiff(w, BillDate, BillDate) = 1", u"过滤条件错误（第 10 个字符）：不支持的日期部分“w”"},
        {u"[Name = 'x'", u"过滤条件错误（第 1 个字符）：字段名缺少右方括号"},
        {u"Quantity = 12abc", u"过滤条件错误（第 12 个字符）：数值格式错误“12abc”"},
        {u"Quantity = 1.2.3", u"过滤条件错误（第 12 个字符）：数值格式错误“1.2.3”"},
    };
    for (const auto& c : cases) {
        try {
            FilterExpression::parse(QString::fromUtf16(c.filter));
            // Reached when parse accepts the text. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted: " << QString::fromUtf16(c.filter).toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf16(c.message))
                << QString::fromUtf16(c.filter).toStdString();
        }
    }
}

TEST(FilterExpression, BindingRefusesUnknownFieldsAndLiteralsOfTheWrongKind) {
    const Table t = makeTable();
    // These texts are well formed, and parse accepts them. They can be refused only once the field
    // kinds are known. The position points at the offending operand: the literal for a bad value,
    // the field for Like and Month.
    const ErrorCase cases[] = {
        {u"(Quantity = 5) and (Nothing = 1)", u"过滤条件错误（第 21 个字符）：字段“Nothing”不存在"},
        {u"BillDate >= '2017-13-01'", u"过滤条件错误（第 13 个字符）：“2017-13-01”不是有效的日期"},
        {u"BillDate >= 5", u"过滤条件错误（第 13 个字符）：日期只能与日期比较，“5”不是日期"},
        {u"Quantity = 'abc'", u"过滤条件错误（第 12 个字符）：“abc”不是有效的数值"},
        {u"Quantity Like '5%'", u"过滤条件错误（第 1 个字符）：Like 只能用于文本"},
        {u"Month(Quantity) = 1", u"过滤条件错误（第 7 个字符）：函数 Month 需要日期"},
    };
    for (const auto& c : cases) {
        // Stands outside the try block, so an error raised already at parsing fails the test
        // instead of being compared as a bind error.
        FilterExpression e = FilterExpression::parse(QString::fromUtf16(c.filter));
        try {
            e.bind(t);
            ADD_FAILURE() << "bound: " << QString::fromUtf16(c.filter).toStdString();
        } catch (const EDatabaseError& err) {
            EXPECT_EQ(err.message(), QString::fromUtf16(c.message))
                << QString::fromUtf16(c.filter).toStdString();
        }
    }
    FilterExpression unbound = FilterExpression::parse(u"Quantity = 1");
    EXPECT_THROW(unbound.matches(t.rows[0]), EDatabaseError);
}

TEST(FilterExpression, ErrorPositionsCountCharacters) {
    // A character outside the basic plane is one character, not two code units.
    try {
        // The text has 15 characters in 16 code units. The end is therefore position 16; counting
        // code units would give 17.
        FilterExpression::parse(u"[𠀀] = 'a' and (");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), u"过滤条件错误（第 16 个字符）：缺少字段名或值"_s);
    }
}

TEST(FilterExpression, RebindingFollowsTheNewSchema) {
    Table a({{u"X"_s, ValueKind::Integer}});
    Table b({{u"Y"_s, ValueKind::String}, {u"X"_s, ValueKind::DateTime}});
    Table::Row ra;
    ra.cells = {num(2017)};
    Table::Row rb;
    rb.cells = {str(u"y"), dt("2017-03-04")};
    // The field's kind decides how a quoted literal is read. Against the integer field of the
    // first table '2017' is the number 2017, so the row holding 2017 passes.
    FilterExpression e = FilterExpression::parse(u"X >= '2017'");
    e.bind(a);
    EXPECT_TRUE(e.matches(ra));
    EXPECT_THROW(e.bind(b), EDatabaseError); // '2017' is no date
    FilterExpression d = FilterExpression::parse(u"X >= '2017-03-04'");
    // X is the second field in this table. The row matches only if the index comes from this
    // schema, as index 0 would read the text cell.
    d.bind(b);
    EXPECT_TRUE(d.matches(rb));
}

TEST(LikePattern, ShapesAndTheGeneralMatcherAgree) {
    // Texts where the literal's first character comes early, again, or last too.
    const QStringList texts = {QString(),    u"abc"_s,    u"xabcx"_s, u"ABC"_s,   u"ab"_s,   u"a%c"_s,
                               u"中文abc"_s, u"abcabc"_s, u"ababc"_s, u"aabca"_s, u"xxab"_s, u"中中%"_s};
    const QStringList patterns = {u"abc"_s, u"abc%"_s, u"%abc"_s, u"%abc%"_s, u"%"_s,    u"%%"_s,
                                  u""_s,    u"a_c"_s,  u"%b%"_s,  u"__"_s,    u"%c%c"_s, u"中%"_s};
    for (const QString& p : patterns) {
        // Compiled once per pattern and then used for both case modes, so compiling must not
        // depend on the mode.
        const LikePattern compiled(p);
        for (const QString& t : texts) {
            for (bool ci : {false, true}) {
                // The general matcher serves as the reference for the 12 patterns on 12 texts in
                // both modes, 288 comparisons. Agreement does not prove either one right, which is
                // why fixed answers follow below.
                EXPECT_EQ(compiled.matches(t, ci), LikePattern::matchGeneral(t, p, ci, TextCase::AsIs))
                    << p.toStdString() << " / " << t.toStdString() << " ci=" << ci;
            }
        }
    }
    EXPECT_TRUE(LikePattern(u"%abc%").matches(u"xABcx", true));
    EXPECT_FALSE(LikePattern(u"%abc%").matches(u"xABcx", false));
    EXPECT_TRUE(LikePattern(u"%c%c").matches(u"abcabc", false));
    // The text holds a single c and does not end in it, whereas the pattern needs two, the second
    // at the very end.
    EXPECT_FALSE(LikePattern(u"%c%c").matches(u"abcab", false));
}

TEST(ExprDates, ReadsTheDateTextsFiltersUseAndWritesTheStoredForm) {
    struct Case {
        const char* text;
        ValueKind kind;
        const char* stored; // nullptr: refused
    } cases[] = {
        {"2017-01-05", ValueKind::Date, "2017-01-05 00:00:00.000"},
        {"2017-1-5", ValueKind::Date, "2017-01-05 00:00:00.000"},
        {"2017/1/5", ValueKind::Date, "2017-01-05 00:00:00.000"},
        {" 2016-02-29 23:59:59 ", ValueKind::DateTime, "2016-02-29 23:59:59.000"},
        {"2017-05-03 15:20", ValueKind::DateTime, "2017-05-03 15:20:00.000"},
        {"2017-05-03T15:20:01.5", ValueKind::DateTime, "2017-05-03 15:20:01.500"},
        {"0001-01-01", ValueKind::Date, "0001-01-01 00:00:00.000"},
        {"9999-12-31 23:59:59.999", ValueKind::DateTime, "9999-12-31 23:59:59.999"},
        {"08:30", ValueKind::Time, "08:30:00.000"},
        {"2017-02-29", ValueKind::Null, nullptr},
        {"2017-1-32", ValueKind::Null, nullptr},
        {"2017-01-05 24:00", ValueKind::Null, nullptr},
        {"17-1-5", ValueKind::Null, nullptr},
        {"2017-01", ValueKind::Null, nullptr},
        {"2017-01-05x", ValueKind::Null, nullptr},
        {"abc", ValueKind::Null, nullptr},
    };
    for (const auto& c : cases) {
        ValueKind k = ValueKind::Null;
        int64_t ms = 0;
        const bool ok = ParseTemporalText(QString::fromLatin1(c.text), k, ms);
        // A null stored text marks input that must be refused, so this line checks acceptance and
        // refusal alike.
        EXPECT_EQ(ok, c.stored != nullptr) << c.text;
        // Kind and milliseconds are looked at only for a text that was read and was meant to be.
        if (ok && c.stored) {
            EXPECT_EQ(k, c.kind) << c.text;
            EXPECT_EQ(StorageText(k, ms), QString::fromLatin1(c.stored)) << c.text;
        }
    }
    // The day count agrees with QDate over a wide range.
    for (QDate d(1, 1, 1); d.year() < 10000; d = d.addDays(997)) {
        // Times count in milliseconds from the first day of year 1, which is 0; the next date
        // tried is 997 * MsPerDay. Steps of 997 days land on varying months and days, leap years
        // included, while keeping the loop to a few thousand dates.
        EXPECT_EQ(TemporalFromDate(d), (QDate(1, 1, 1).daysTo(d)) * MsPerDay)
            << d.toString(Qt::ISODate).toStdString();
        // The way back must give the same date.
        EXPECT_EQ(DateTimeFromTemporal(TemporalFromDate(d)).date(), d);
    }
}

TEST(FilterExpression, LongTextsParseInOnePassWithExactPositions) {
    // 100,000 conditions (about 2.6 MB); each string holds a character outside the basic plane,
    // so every position below counts surrogate pairs as one character.
    const int terms = 100000;
    QString text;
    // A term with five digits and its " or " takes 22 code units, so this capacity holds the whole
    // text without moving it as it grows.
    text.reserve(terms * 26);
    for (int i = 0; i < terms; ++i) {
        if (i) text += u" or "_s;
        text += u"(Code = '𠀀%1')"_s.arg(i);
    }
    const Table t = makeTable();
    // A single field lets the rows below carry just one cell.
    Table one({{u"Code"_s, ValueKind::String}});
    Table::Row last;
    last.cells = {str(u"𠀀99999")};
    Table::Row none;
    // One past the number in the last term, so all terms have to be tried and none holds.
    none.cells = {str(u"𠀀100000")};
    FilterExpression e = FilterExpression::parse(text);
    e.bind(one);
    EXPECT_TRUE(e.matches(last));
    EXPECT_FALSE(e.matches(none));
    // The field occurs 100,000 times in the text but is listed once.
    EXPECT_EQ(e.fieldNames(), QStringList{u"Code"_s});

    const qsizetype characters = text.size() - terms; // one surrogate pair per term
    try {
        // Adds six characters, so the value is missed at the seventh, just past the end.
        FilterExpression::parse(text + u" and ("_s);
        FAIL();
    } catch (const EDatabaseError& err) {
        EXPECT_EQ(err.message(), u"过滤条件错误（第 %1 个字符）：缺少字段名或值"_s.arg(characters + 7));
    }
    try {
        // The open bracket is the 21st added character. It is refused while parsing, so bind is
        // never reached.
        FilterExpression::parse(text + u" and (Code = 5) and [x"_s).bind(t);
        FAIL();
    } catch (const EDatabaseError& err) {
        EXPECT_EQ(err.message(), u"过滤条件错误（第 %1 个字符）：字段名缺少右方括号"_s.arg(characters + 21));
    }
}

TEST(FilterExpression, BoundsOnLengthTermsAndNestingAreRefusedClearly) {
    // Joins n numbered conditions with or, to reach a chosen count of terms.
    auto chain = [](int n) {
        QStringList terms;
        for (int i = 0; i < n; ++i)
            terms << u"(Quantity = %1)"_s.arg(i);
        return terms.join(u" or "_s);
    };
    // The designated initializers set one limit and leave the others at their defaults. With at
    // most 3 terms, each "(Quantity = n)" plus " or " takes 18 characters, so the fourth begins at
    // 55 and its field name, where the refusal is reported, at 56. Under the default depth of 200,
    // the repeated "not " fills 800 characters before the 201st is refused at 801.
    struct Case {
        FilterLimits limits;
        QString filter;
        QString message; // empty: accepted
    } cases[] = {
        {{.maxLength = 20}, u"(Name = '12345678')"_s, {}},
        {{.maxLength = 20},
         u"(Name = '123456789012')"_s,
         u"过滤条件错误：条件太长（23 个字符），最多 20 个字符"_s},
        {{.maxTerms = 3}, chain(3), {}},
        {{.maxTerms = 3}, chain(4), u"过滤条件错误（第 56 个字符）：条件太多，最多 3 个"_s},
        {{.maxDepth = 5}, u"(((Quantity = 1)))"_s, {}},
        {{.maxDepth = 5},
         u"((((Quantity = 1))))"_s,
         u"过滤条件错误（第 5 个字符）：条件嵌套过深，最多 5 层"_s},
        {{},
         QString(5000, u'(') + u"Quantity = 1"_s + QString(5000, u')'),
         u"过滤条件错误（第 201 个字符）：条件嵌套过深，最多 200 层"_s},
        {{},
         QString(u"not "_s).repeated(300) + u"Quantity = 1"_s,
         u"过滤条件错误（第 801 个字符）：条件嵌套过深，最多 200 层"_s},
    };
    for (const Case& c : cases) {
        try {
            FilterExpression::parse(c.filter, c.limits);
            // Returning normally is right just for cases without a message.
            EXPECT_TRUE(c.message.isEmpty()) << "accepted: " << c.filter.left(60).toStdString();
        } catch (const EDatabaseError& e) {
            // A case meant to be accepted fails here if it throws, since its expected message is
            // empty. Filters are cut to 60 characters in the output because some run to thousands.
            EXPECT_EQ(e.message(), c.message) << c.filter.left(60).toStdString();
        }
    }
    // Without limits (as data sets parse) long texts stay welcome.
    EXPECT_NO_THROW(FilterExpression::parse(chain(20000)));
}
