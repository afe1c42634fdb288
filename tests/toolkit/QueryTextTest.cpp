/*
 * Checks the functions that turn typed keywords and dialog rows into filter, sort and group texts,
 * and those that read such texts back. Most tests share the field list from Fields(), whose
 * entries differ in kind, origin, visibility and label so that the rules for leaving a field out
 * have examples. Condition rows go through CheckConditions to BuildConditionFilter and back
 * through ParseConditionFilter, and a second build must repeat the text. Bad input surfaces in two
 * ways: CheckConditions returns a row and a message, while the filter builders and the condition
 * parser throw an EKvoError.
 */
#include "toolkit/QueryText.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using Kind = TQueryField::Kind;
using query_text::TConditionRow;

namespace {

// With an empty origin the filter texts use the field name; otherwise they use the origin, so Code
// appears as "p.Code".
TQueryField Field(const QString& name, const QString& label, Kind kind, const QString& origin = QString(),
                  bool visible = true) {
    TQueryField f;
    f.FieldName = name;
    f.DisplayLabel = label;
    f.Type = kind;
    f.Origin = origin;
    f.Visible = visible;
    return f;
}

// The order counts, because the clauses of a keyword filter follow it. Secret is hidden,
// CalcFieldX is left out of searches but can be grouped, Flag has a kind that neither offers, and
// Len has a "|" in its label, which bars it from grouping but not from searching.
TQueryFields Fields() {
    TQueryFields fs;
    fs.push_back(Field(u"Name"_s, u"名称"_s, Kind::String));
    fs.push_back(Field(u"Code"_s, u"编码"_s, Kind::String, u"p.Code"_s));
    fs.push_back(Field(u"Note"_s, u"备注"_s, Kind::String));
    fs.push_back(Field(u"Qty"_s, u"数量"_s, Kind::Integer));
    fs.push_back(Field(u"Price"_s, u"价格"_s, Kind::Float));
    fs.push_back(Field(u"BillDate"_s, u"单据日期"_s, Kind::DateTime, u"b.BillDate"_s));
    fs.push_back(Field(u"Secret"_s, u"隐藏"_s, Kind::String, QString(), false));
    fs.push_back(Field(u"CalcFieldX"_s, u"计算"_s, Kind::String));
    fs.push_back(Field(u"Flag"_s, u"标志"_s, Kind::Boolean));
    auto lookup = Field(u"LookupName"_s, u"查找"_s, Kind::String);
    // In all else this is an ordinary visible text field, so the flag alone keeps it out of the
    // search and group lists.
    lookup.IsData = false;
    fs.push_back(lookup);
    fs.push_back(Field(u"Len"_s, u"数据|数据长度"_s, Kind::Integer));
    return fs;
}

// An empty result means that f threw nothing, so a test expecting a message also fails when the
// input is accepted.
QString TextErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EKvoError& e) {
        return e.message();
    }
    return QString();
}

// QString::arg replaces every "%1" at once, so one call fills all three clauses. The percent signs
// around it are the pattern's own: "ab" gives '%ab%'.
const QString NameCode = u"(Name Like '%%1%') or (p.Code Like '%%1%') or (Note Like '%%1%')"_s;

} // namespace

TEST(KeywordFilter, BuildsOneGroupPerKeywordOverEverySearchableField) {
    const auto fs = Fields();
    // A whole number is tested for equality on integer fields and as a band of width one on float
    // fields: "-5" gives Qty = -5 and Price from -5 up to but not including -4. "12.7" gives only
    // the Price band from 12 to 13, as no integer equals it. A date covers its whole day through
    // an open upper end, so rows with a time of day are found too.
    struct Case {
        QString text;
        QString expected;
    } cases[] = {
        {u"ab cd"_s, u"("_s + NameCode.arg(u"ab"_s) + u") and ("_s + NameCode.arg(u"cd"_s) + u")"_s},
        {u"  ab   cd  "_s, u"("_s + NameCode.arg(u"ab"_s) + u") and ("_s + NameCode.arg(u"cd"_s) + u")"_s},
        {u"12.7"_s, u"("_s + NameCode.arg(u"12.7"_s) + u" or ((Price >= 12) and (Price < 13)))"_s},
        {u"-5"_s, u"("_s + NameCode.arg(u"-5"_s) +
                      u" or (Qty = -5) or ((Price >= -5) and (Price < -4)) or (Len = -5))"_s},
        {u"1000000000"_s, u"("_s + NameCode.arg(u"1000000000"_s) + u")"_s},
        // A number beyond the bound either way matches texts only.
        {u"-1e300"_s, u"("_s + NameCode.arg(u"-1e300"_s) + u")"_s},
        {u"2017/1/5"_s, u"("_s + NameCode.arg(u"2017/1/5"_s) +
                            u" or ((b.BillDate >= '2017-01-05') and (b.BillDate < '2017-01-06')))"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(query_text::BuildKeywordFilter(fs, c.text, QString()), c.expected) << c.text.toStdString();
}

TEST(KeywordFilter, NegativeDecimalsFallInTheirOwnWholeNumberBand) {
    TQueryFields fs{Field(u"Price"_s, u"价格"_s, Kind::Float)};
    // The band starts at the next whole number below, not at the number with its decimals cut off:
    // -12.7 lies between -13 and -12, while a band starting at -12 would miss it.
    EXPECT_EQ(query_text::BuildKeywordFilter(fs, u"-12.7"_s, QString()),
              u"(((Price >= -13) and (Price < -12)))"_s);
}

TEST(KeywordFilter, QuotesInKeywordsAreDoubled) {
    TQueryFields fs{Field(u"Name"_s, u"名称"_s, Kind::String)};
    EXPECT_EQ(query_text::BuildKeywordFilter(fs, u"O'Neil"_s, QString()), u"((Name Like '%O''Neil%'))"_s);
    // The text is split at blanks before quoting, so it becomes three keywords. The typed "or" and
    // the brackets end up inside quoted patterns and are only searched for.
    EXPECT_EQ(query_text::BuildKeywordFilter(fs, u"x') or (1=1"_s, QString()),
              u"((Name Like '%x'')%')) and ((Name Like '%or%')) and ((Name Like '%(1=1%'))"_s);
}

TEST(KeywordFilter, WildcardsInKeywordsMatchThemselves) {
    // A "%", "_" or "[" typed is that character, not a pattern (the shared quoting helper).
    TQueryFields fs{Field(u"Name"_s, u"名称"_s, Kind::String)};
    // Each special character is put in brackets of its own: "%" becomes "[%]" and "[" becomes
    // "[[]". A closing "]" needs no such treatment and stays.
    EXPECT_EQ(query_text::BuildKeywordFilter(fs, u"50%_[a]"_s, QString()),
              u"((Name Like '%50[%][_][[]a]%'))"_s);
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(u"Name"_s, ftWideString, 30);
    ds->CreateDataSet();
    // Read as a pattern, "50%_" would match both names, since "500 abc" also has 50 followed by
    // more characters. Only the first contains the typed characters themselves.
    for (const char16_t* name : {u"50%_[a] off", u"500 abc"}) {
        ds->Append();
        ds->FieldByName(u"Name"_s)->setAsString(QString::fromUtf16(name));
        ds->Post();
    }
    ds->setFilter(query_text::BuildKeywordFilter(fs, u"50%_"_s, QString()));
    ds->setFiltered(true);
    EXPECT_EQ(ds->RecordCount(), 1);
}

TEST(KeywordFilter, CutsTheTextAndLongKeywords) {
    TQueryFields fs{Field(u"Name"_s, u"名称"_s, Kind::String)};
    // Of the 50 characters the last 30 are kept, here twenty "a" and the ten digits, so the
    // distinctive end of a long number survives.
    const QString longWord = QString(40, u'a') + u"0123456789"_s; // 50 characters
    EXPECT_EQ(query_text::BuildKeywordFilter(fs, longWord, QString()),
              u"((Name Like '%"_s + longWord.right(30) + u"%'))"_s);
    // The text has 98 + 1 + 2 = 101 characters and is cut to 100 before it is split; the first
    // keyword is then shortened to 30.
    const QString text = QString(98, u'x') + u" yy"_s; // the second keyword is cut to "y"
    EXPECT_EQ(query_text::BuildKeywordFilter(fs, text, QString()),
              u"((Name Like '%"_s + QString(30, u'x') + u"%')) and ((Name Like '%y%'))"_s);
}

TEST(KeywordFilter, DefaultFieldLimitsTheSearchAndUnmatchableKeywordsAreRefused) {
    const auto fs = Fields();
    // The default field is found whatever its letter case, and the clause still uses its origin.
    EXPECT_EQ(query_text::BuildKeywordFilter(fs, u"ab"_s, u"code"_s), u"((p.Code Like '%ab%'))"_s);
    EXPECT_EQ(query_text::BuildKeywordFilter(fs, u"42"_s, u"Qty"_s), u"((Qty = 42))"_s);
    // An integer field has no clause for a word, and an empty group would not be a valid
    // condition, so the call throws.
    EXPECT_EQ(TextErrorOf([&] { query_text::BuildKeywordFilter(fs, u"ab"_s, u"Qty"_s); }),
              u"请输入正确的查询关键字"_s);
    // A later keyword that no field can match is refused too, instead of leaving "()".
    EXPECT_EQ(TextErrorOf([&] { query_text::BuildKeywordFilter(fs, u"12 ab"_s, u"Qty"_s); }),
              u"请输入正确的查询关键字"_s);
}

TEST(KeywordFilter, OffersTheListedKindsOfSearchableFields) {
    QStringList offered;
    for (const auto& f : Fields())
        if (query_text::IsOfferedForSearch(f)) offered.append(f.FieldName);
    // Secret, CalcFieldX, Flag and LookupName are missing, each for a different reason set up in
    // Fields().
    EXPECT_EQ(offered,
              (QStringList{u"Name"_s, u"Code"_s, u"Note"_s, u"Qty"_s, u"Price"_s, u"BillDate"_s, u"Len"_s}));
}

TEST(ConditionFilter, BuildsAndReadsBackItsOwnText) {
    const auto fs = Fields();
    // What is read back is the normalised form, not the typed one: dates are padded, "1e3" becomes
    // "1000", "12.50" becomes "12.5", outer blanks go and empty rows vanish. The "x and y" case
    // shows that the word "and" inside a quoted content does not split the condition.
    struct Case {
        std::vector<TConditionRow> rows;
        QString filter;
        std::vector<TConditionRow> readBack;
    } cases[] = {
        {{{u"单据日期"_s, u"大于或等于"_s, u"2017-1-1"_s}, {u"单据日期"_s, u"小于或等于"_s, u"2017/1/31"_s}},
         u"(b.BillDate >= '2017-01-01') and (b.BillDate <= '2017-01-31')"_s,
         {{u"单据日期"_s, u"大于或等于"_s, u"2017-01-01"_s},
          {u"单据日期"_s, u"小于或等于"_s, u"2017-01-31"_s}}},
        {{{u"备注"_s, u"不包含"_s, u"x"_s}}, u"( not Note like '%x%')"_s, {{u"备注"_s, u"不包含"_s, u"x"_s}}},
        {{{u"备注"_s, u"包含"_s, u" x "_s}}, u"(Note like '%x%')"_s, {{u"备注"_s, u"包含"_s, u"x"_s}}},
        // What is typed is looked for as it stands, and read back so.
        {{{u"备注"_s, u"包含"_s, u"9_5[x"_s}},
         u"(Note like '%9[_]5[[]x%')"_s,
         {{u"备注"_s, u"包含"_s, u"9_5[x"_s}}},
        {{{}, {u"数量"_s, u"大于"_s, u"1e3"_s}, {u"价格"_s, u"等于"_s, u"12.50"_s}},
         u"(Qty > 1000) and (Price = 12.5)"_s,
         {{u"数量"_s, u"大于"_s, u"1000"_s}, {u"价格"_s, u"等于"_s, u"12.5"_s}}},
        {{{u"备注"_s, u"包含"_s, u"x and y"_s}, {u"价格"_s, u"小于"_s, u"-3"_s}},
         u"(Note like '%x and y%') and (Price < -3)"_s,
         {{u"备注"_s, u"包含"_s, u"x and y"_s}, {u"价格"_s, u"小于"_s, u"-3"_s}}},
        {{{u"单据日期"_s, u"等于"_s, u"2017-3-5 14:30"_s}},
         u"(b.BillDate = '2017-03-05 14:30:00')"_s,
         {{u"单据日期"_s, u"等于"_s, u"2017-03-05 14:30:00"_s}}},
    };
    for (const auto& c : cases) {
        // The rows are checked first, with nothing required, as the dialog's rows must pass before
        // a filter is built from them.
        EXPECT_FALSE(query_text::CheckConditions(fs, c.rows, {}).has_value()) << c.filter.toStdString();
        const QString built = query_text::BuildConditionFilter(fs, c.rows);
        EXPECT_EQ(built, c.filter);
        const auto back = query_text::ParseConditionFilter(fs, built);
        // The sizes must agree before the loop indexes both lists.
        ASSERT_EQ(back.size(), c.readBack.size()) << c.filter.toStdString();
        for (size_t i = 0; i < back.size(); ++i) {
            EXPECT_EQ(back[i].Label, c.readBack[i].Label);
            EXPECT_EQ(back[i].Operator, c.readBack[i].Operator);
            EXPECT_EQ(back[i].Content, c.readBack[i].Content);
        }
        // Reading back and building again gives the same text.
        EXPECT_EQ(query_text::BuildConditionFilter(fs, back), c.filter);
    }
}

TEST(ConditionFilter, ReadsStoredTextsOfOtherForms) {
    const auto fs = Fields();
    // The joining word is accepted in any letter case, and "a.Price" finds the field Price
    // although its entry has no origin, so the prefix does not hinder the lookup.
    auto rows =
        query_text::ParseConditionFilter(fs, u"(Qty > 5) AND (Note like '%ab%') And (a.Price <= 3)"_s);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Label, u"数量"_s);
    EXPECT_EQ(rows[1].Operator, u"包含"_s);
    EXPECT_EQ(rows[1].Content, u"ab"_s);
    EXPECT_EQ(rows[2].Label, u"价格"_s);
    EXPECT_EQ(rows[2].Operator, u"小于或等于"_s);
    EXPECT_TRUE(query_text::ParseConditionFilter(fs, u"((Name Like '%a%') or (Code Like '%a%'))"_s).empty());
    // Neither A nor B is a known field, yet nothing is thrown: a condition with "or" is given up
    // before its names are looked up. A single unknown name, as below, is an error.
    EXPECT_TRUE(query_text::ParseConditionFilter(fs, u"(A = 1) or (B = 2)"_s).empty());
    EXPECT_EQ(TextErrorOf([&] { query_text::ParseConditionFilter(fs, u"(Missing = 1)"_s); }),
              u"字段名不存在: Missing"_s);
}

TEST(ConditionFilter, ChecksContentsDuplicatesAndRequiredRowsInOrder) {
    const auto fs = Fields();
    // The row is a zero-based index that counts empty rows, so "abc" after an empty row is
    // reported at 1, and of two equal rows the second is reported. A missing required row has no
    // place in the grid and gives -1. Required entries are written as label, dot, operator.
    struct Case {
        std::vector<TConditionRow> rows;
        QStringList required;
        int row;
        QString message;
    } cases[] = {
        {{{u"备注"_s, u"包含"_s, u"O'Neil"_s}}, {}, 0, u"内容不能包含特殊字符 '"_s},
        {{{u"备注"_s, u"包含"_s, u"a>b%"_s}}, {}, 0, u"内容不能包含特殊字符 >"_s},
        {{{}, {u"数量"_s, u"大于"_s, u"abc"_s}}, {}, 1, u"数值格式错误"_s},
        {{{u"数量"_s, u"大于"_s, u"1,000"_s}}, {}, 0, u"数值格式错误"_s},
        {{{u"数量"_s, u"大于"_s, u"5) or (1=1"_s}}, {}, 0, u"数值格式错误"_s},
        {{{u"单据日期"_s, u"等于"_s, u"2017-13-1"_s}}, {}, 0, u"日期格式错误"_s},
        {{{u"单据日期"_s, u"等于"_s, u"  "_s}}, {}, 0, u"内容不能空白"_s},
        {{{u"不存在"_s, u"等于"_s, u"1"_s}}, {}, 0, u"列名不存在: 不存在"_s},
        {{{u"单据日期"_s, u"大于或等于"_s, u"2017-1-1"_s}, {u"单据日期"_s, u"大于或等于"_s, u"2017-1-2"_s}},
         {},
         1,
         u"列和操作符不能多次设置：单据日期，大于或等于"_s},
        {{{u"单据日期"_s, u"大于或等于"_s, u"2017-1-1"_s}},
         {u"单据日期.大于或等于"_s, u"单据日期.小于或等于"_s},
         -1,
         u"必须设置查询条件：单据日期，小于或等于"_s},
    };
    for (const auto& c : cases) {
        const auto error = query_text::CheckConditions(fs, c.rows, c.required);
        // The error is only dereferenced below once it is known to exist.
        ASSERT_TRUE(error.has_value()) << c.message.toStdString();
        EXPECT_EQ(error->Row, c.row) << c.message.toStdString();
        EXPECT_EQ(error->Message, c.message);
    }
}

TEST(ConditionFilter, RefusesOperatorsTheTypeDoesNotAllow) {
    const auto fs = Fields();
    // The builder checks operators itself and does not rely on CheckConditions having run. The
    // message names the type of the column, so each of the three kinds has its own wording.
    EXPECT_EQ(TextErrorOf([&] {
                  query_text::BuildConditionFilter(fs, {{u"备注"_s, u"大于"_s, u"x"_s}});
              }),
              u"字符串类型的列不支持操作符: 大于"_s);
    EXPECT_EQ(TextErrorOf([&] {
                  query_text::BuildConditionFilter(fs, {{u"数量"_s, u"包含"_s, u"1"_s}});
              }),
              u"数值类型的列不支持操作符: 包含"_s);
    // Dates take "大于或等于" but not the plain "大于", which number columns accept.
    EXPECT_EQ(TextErrorOf([&] {
                  query_text::BuildConditionFilter(fs, {{u"单据日期"_s, u"大于"_s, u"2017-1-1"_s}});
              }),
              u"日期类型的列不支持操作符: 大于"_s);
}

TEST(ConditionFilter, ReadableTextJoinsRowsWithTheChineseAnd) {
    // This text is for reading, so the content stays as typed: the date is not padded, and the
    // leading blank of " x" shows as two blanks after the operator. The empty row is skipped
    // without leaving a second joining word.
    EXPECT_EQ(query_text::BuildReadableFilter(
                  {{u"单据日期"_s, u"大于或等于"_s, u"2017-1-1"_s}, {}, {u"备注"_s, u"包含"_s, u" x"_s}}),
              u"(单据日期 大于或等于 2017-1-1) 而且 (备注 包含  x)"_s);
}

TEST(SortAndGroupText, ReadAndWriteTheDialogRows) {
    const auto fs = Fields();
    // An unknown field keeps its place as a row with an empty label, so four entries give four
    // rows. A missing direction counts as ascending, and "DESC" is read in any letter case.
    auto rows = query_text::ParseSortText(fs, u"Name Asc,Missing desc,Qty DESC,Price"_s);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].Label, u"名称"_s);
    EXPECT_EQ(rows[0].Direction, u"从小到大"_s);
    EXPECT_TRUE(rows[1].Label.isEmpty());
    EXPECT_EQ(rows[2].Direction, u"从大到小"_s);
    EXPECT_EQ(rows[3].Direction, u"从小到大"_s);
    // Writing drops the row with the empty label, so the unknown field disappears from the text.
    EXPECT_EQ(query_text::BuildSortText(fs, rows), u"Name asc,Qty desc,Price asc"_s);

    const auto groups = query_text::ParseGroupText(fs, u"Name,Missing,Qty"_s);
    // Groups treat an unknown field the same way: an empty label holds its position, and the
    // writer leaves it out.
    EXPECT_EQ(groups, (std::vector<QString>{u"名称"_s, QString(), u"数量"_s}));
    EXPECT_EQ(query_text::BuildGroupText(fs, groups), u"Name,Qty"_s);

    // CalcFieldX can be grouped although it cannot be searched, so the two lists follow separate
    // rules. Secret, Flag and LookupName are missing from both.
    QStringList groupable;
    for (const auto& f : fs)
        if (query_text::IsOfferedForGroup(f)) groupable.append(f.FieldName);
    // No float column and no column whose label has a "|".
    EXPECT_EQ(groupable,
              (QStringList{u"Name"_s, u"Code"_s, u"Note"_s, u"Qty"_s, u"BillDate"_s, u"CalcFieldX"_s}));
}
